// The ini document: the user's file kept line by line, so that a rewrite
// changes only the keys it sets and keeps comments, order, unknown keys and
// line endings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel::app {

// One line of the file.
struct IniLine {
    std::string raw;     // as written, without its line ending; added lines may hold line feeds
    std::string section; // the section it belongs to (a header belongs to the one it opens)
    std::string key;     // key lines only: the text before the first "=", trimmed
    std::string value;   // key lines only: the text after it, trimmed
};

struct IniDocument {
    std::vector<IniLine> lines;
    bool crlf = false; // lines end with CR LF rather than LF
};

struct IniError {
    size_t line = 0; // 1-based, every line counted
    std::string message;
};

// Removes spaces and tabs at the start, spaces, tabs and CRs at the end.
std::string trim_ini_spaces(std::string_view text);

// Equal length and equal bytes once A to Z are folded to lower case.
bool ascii_iequal(std::string_view a, std::string_view b);

// Syntax problems are appended to errors; every line is kept whatever it holds.
IniDocument parse_ini(std::string_view text, std::vector<IniError>& errors);

// The value of the last matching key line (section and key compared without
// regard to the case of A to Z), or nothing.
std::optional<std::string> ini_get(const IniDocument& doc, std::string_view section,
                                   std::string_view key);

// Sets the key's value. An existing key line (the one ini_get reads) is
// rewritten in place as "key = value"; a missing key is added after the last
// non-blank line of its section, under its comment (the complete comment
// lines, markers included, joined by line feeds; empty for none); a missing
// section is added at the end.
void ini_set(IniDocument& doc, std::string_view section, std::string_view key,
             std::string_view value, std::string_view comment);

// The document's text; every line ends with the document's line ending.
std::string ini_serialize(const IniDocument& doc);

} // namespace kel::app
