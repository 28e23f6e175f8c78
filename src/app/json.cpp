/*
 * Recursive descent over one string view: each reader takes the shared cursor pos, moves it past
 * what it accepted and returns false at the first thing it can't accept. parse_json starts at
 * depth 0 and parse_json_value calls itself for members and items, handing quoted text, member
 * names included, to parse_json_string. On failure the cursor and the output stay where the error
 * left them, so a caller must drop both; parse_json does so by returning nothing.
 */
#include "app/json.h"

namespace kel::app {
namespace {

void skip_space(std::string_view text, size_t& pos) {
    while (pos < text.size() &&
           (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
        ++pos;
}

// Lower-case letters are let in so that true, false and null are read by the same loop as numbers
// such as -1.5e+3. The set decides only where a token ends, not whether it is well formed.
bool is_token_char(char c) {
    return c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E' || (c >= '0' && c <= '9') ||
           (c >= 'a' && c <= 'z');
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_utf8(std::string& out, unsigned u) {
    if (u >= 0xD800 && u <= 0xDFFF) {
        out += '?'; // half of a surrogate pair
    } else if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

} // namespace

// A linear search in document order, so the first of several equal names wins. The pointer refers
// into members and holds only while that vector is unchanged.
const JsonValue* JsonValue::find(std::string_view name) const {
    for (const JsonMember& member : members)
        if (member.name == name) return &member.value;
    return nullptr;
}

bool parse_json_string(std::string_view text, size_t& pos, std::string& out, bool& escaped) {
    if (pos >= text.size() || text[pos] != '"') return false;
    ++pos;
    escaped = false;
    out.clear();
    for (;;) {
        if (pos >= text.size()) return false;
        unsigned char c = static_cast<unsigned char>(text[pos++]);
        if (c == '"') return true;
        // Raw control characters must be written as escapes. The unsigned type matters here: as a
        // signed char, UTF-8 bytes from 0x80 up would be negative and be refused too.
        if (c < 0x20) return false;
        if (c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        // Set for every backslash, even one whose escape then proves invalid, so the caller can
        // tell decoded text from text that stood in the document as is.
        escaped = true;
        if (pos >= text.size()) return false;
        char e = text[pos++];
        switch (e) {
        case '"':
        case '/':
        case '\\': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            // pos is at most text.size() here, so the subtraction can't wrap, and the four reads
            // below stay inside the text.
            if (text.size() - pos < 4) return false;
            unsigned u = 0;
            for (int i = 0; i < 4; ++i) {
                int h = hex_value(text[pos++]);
                if (h < 0) return false;
                u = u * 16 + static_cast<unsigned>(h);
            }
            append_utf8(out, u);
            break;
        }
        default: return false;
        }
    }
}

bool parse_json_value(std::string_view text, size_t& pos, int depth, JsonValue& out) {
    // The recursion uses the call stack, so this bound keeps deeply nested input from exhausting
    // it. A value at depth 64 is still read; one at depth 65 fails, and the failure passes up
    // through every level.
    if (depth > json_max_depth) return false;
    skip_space(text, pos);
    if (pos >= text.size()) return false;
    // Clears what a reused out held before, so old members or items can't mix with the new ones.
    out = JsonValue();
    char c = text[pos];
    if (c == '"') {
        out.kind = JsonKind::String;
        return parse_json_string(text, pos, out.text, out.escaped);
    }
    if (c == '{') {
        out.kind = JsonKind::Object;
        ++pos;
        skip_space(text, pos);
        // The empty object is handled before the loop because the loop demands a name. That is
        // also why a comma before the closing brace fails: after it, a quote must follow.
        if (pos < text.size() && text[pos] == '}') {
            ++pos;
            return true;
        }
        for (;;) {
            skip_space(text, pos);
            std::string name;
            bool name_escaped = false;
            if (!parse_json_string(text, pos, name, name_escaped)) return false;
            skip_space(text, pos);
            if (pos >= text.size() || text[pos] != ':') return false;
            ++pos;
            JsonValue value;
            if (!parse_json_value(text, pos, depth + 1, value)) return false;
            out.members.push_back({std::move(name), std::move(value)});
            skip_space(text, pos);
            if (pos >= text.size()) return false;
            if (text[pos] == ',') {
                ++pos;
                continue;
            }
            if (text[pos] == '}') {
                ++pos;
                return true;
            }
            return false;
        }
    }
    if (c == '[') {
        out.kind = JsonKind::Array;
        ++pos;
        skip_space(text, pos);
        if (pos < text.size() && text[pos] == ']') {
            ++pos;
            return true;
        }
        for (;;) {
            JsonValue item;
            // A comma before the closing bracket fails here, since ']' is no token character and
            // the token read below comes out empty.
            if (!parse_json_value(text, pos, depth + 1, item)) return false;
            out.items.push_back(std::move(item));
            skip_space(text, pos);
            if (pos >= text.size()) return false;
            if (text[pos] == ',') {
                ++pos;
                continue;
            }
            if (text[pos] == ']') {
                ++pos;
                return true;
            }
            return false;
        }
    }
    size_t begin = pos;
    while (pos < text.size() && is_token_char(text[pos])) ++pos;
    // An empty token means a character that starts no value; without this test it would pass as a
    // Token with no text.
    if (pos == begin) return false;
    out.text = std::string(text.substr(begin, pos - begin));
    out.kind = out.text == "null" ? JsonKind::Null : JsonKind::Token;
    return true;
}

std::optional<JsonValue> parse_json(std::string_view text) {
    size_t pos = 0;
    JsonValue value;
    if (!parse_json_value(text, pos, 0, value)) return std::nullopt;
    skip_space(text, pos);
    // Anything but whitespace after the value, or a top-level array, string or token, rejects the
    // whole text.
    if (pos != text.size() || value.kind != JsonKind::Object) return std::nullopt;
    return value;
}

} // namespace kel::app
