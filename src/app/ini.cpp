/*
 * Turns ini text into a list of lines and back, and does lookups and edits on that list. parse_ini
 * stores each line both as raw text and as section, key and value; ini_get reads only the parsed
 * fields, while ini_serialize writes only raw. An edit therefore has to change both, as ini_set
 * does, or lookups and the written text drift apart. An empty key marks a header, comment, blank
 * or faulty line, which lookups pass over.
 */
#include "app/ini.h"

namespace kel::app {
namespace {

// Bytes outside A to Z come back unchanged, so accented letters match only when their bytes are
// equal, and the locale plays no part.
char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A key or value written into a key line must stay on that line: a line break
// in it would add lines of its own to the file.
std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

} // namespace

std::string trim_ini_spaces(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    size_t end = text.size();
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
        --end;
    return std::string(text.substr(begin, end - begin));
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

IniDocument parse_ini(std::string_view text, std::vector<IniError>& errors) {
    IniDocument doc;
    size_t first_lf = text.find('\n');
    // The first line feed decides for the whole document: "a\r\nb\n" sets crlf, and b is then
    // written back with CR LF too.
    doc.crlf = first_lf != std::string_view::npos && first_lf > 0 && text[first_lf - 1] == '\r';

    std::string section;
    size_t number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view raw = text.substr(pos, end - pos);
        if (lf != std::string_view::npos && !raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        ++number;

        IniLine line;
        line.raw = std::string(raw);
        std::string trimmed = trim_ini_spaces(raw);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') {
            // blank or comment
        } else if (trimmed[0] == '[') {
            // After a faulty header the section stays as it was, so the keys below it join the
            // section above.
            if (trimmed.back() == ']' && trimmed.size() >= 2)
                section = trim_ini_spaces(std::string_view(trimmed).substr(1, trimmed.size() - 2));
            else
                errors.push_back({number, "a section line must end with ]"});
        } else {
            size_t eq = trimmed.find('=');
            if (eq == std::string::npos || eq == 0) {
                errors.push_back({number, "not a section, a comment or key = value"});
            } else {
                // The first "=" splits the line, so "a = b=c" gives key "a" and value "b=c". A ";"
                // after the value stays part of it.
                line.key = trim_ini_spaces(std::string_view(trimmed).substr(0, eq));
                line.value = trim_ini_spaces(std::string_view(trimmed).substr(eq + 1));
            }
        }
        line.section = section;
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

std::optional<std::string> ini_get(const IniDocument& doc, std::string_view section,
                                   std::string_view key) {
    std::optional<std::string> found;
    for (const IniLine& line : doc.lines) {
        if (line.key.empty()) continue;
        if (ascii_iequal(line.section, section) && ascii_iequal(line.key, key)) found = line.value;
    }
    return found;
}

void ini_set(IniDocument& doc, std::string_view section, std::string_view key,
             std::string_view value, std::string_view comment) {
    std::string key_text = one_line(key);
    std::string value_text = one_line(value);
    std::string raw = key_text + " = " + value_text;

    // Searching from the end finds the line whose value ini_get returns when a key occurs twice.
    for (size_t i = doc.lines.size(); i-- > 0;) {
        IniLine& line = doc.lines[i];
        if (!line.key.empty() && ascii_iequal(line.section, section) &&
            ascii_iequal(line.key, key)) {
            line.raw = std::move(raw);
            line.value = std::move(value_text);
            return;
        }
    }

    size_t insert_at = doc.lines.size();
    bool have_section = false;
    for (size_t i = doc.lines.size(); i-- > 0;) {
        const IniLine& line = doc.lines[i];
        // The header counts as a line of its section, so a section without keys takes its first
        // one below the header. With "[A]", "x = 1", "", "[B]", a new key for A goes in at index
        // 2, ahead of the blank line.
        if (ascii_iequal(line.section, section) && !trim_ini_spaces(line.raw).empty()) {
            insert_at = i + 1;
            have_section = true;
            break;
        }
    }

    std::vector<IniLine> added;
    const std::string section_text(section);
    if (!have_section) {
        if (!doc.lines.empty() && !trim_ini_spaces(doc.lines.back().raw).empty())
            added.push_back({"", section_text, "", ""});
        added.push_back({"[" + section_text + "]", section_text, "", ""});
    }
    // One entry may hold several comment lines; its empty key keeps lookups off it, and
    // ini_serialize breaks it at the line feeds.
    if (!comment.empty()) added.push_back({std::string(comment), section_text, "", ""});
    added.push_back({std::move(raw), section_text, std::move(key_text), std::move(value_text)});
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insert_at),
                     std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

std::string ini_serialize(const IniDocument& doc) {
    const char* ending = doc.crlf ? "\r\n" : "\n";
    std::string out;
    for (const IniLine& line : doc.lines) {
        for (char c : line.raw) {
            // CRs inside raw are dropped so that doc.crlf alone decides how a line ends.
            if (c == '\r') continue;
            if (c == '\n')
                out += ending;
            else
                out += c;
        }
        out += ending;
    }
    return out;
}

} // namespace kel::app
