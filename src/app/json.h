// A small, lenient JSON reader for the release service's answers: strings are
// decoded to UTF-8, every other scalar is kept as its text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel::app {

enum class JsonKind { Null = 0, Token = 1, String = 2, Array = 3, Object = 4 };

struct JsonMember;

struct JsonValue {
    JsonKind kind = JsonKind::Null;
    std::string text;     // String: decoded; Token and Null: as written; containers: empty
    bool escaped = false; // String: it held a backslash escape
    std::vector<JsonValue> items;
    std::vector<JsonMember> members; // in document order, duplicates kept

    // The first member of that exact name, or null.
    const JsonValue* find(std::string_view name) const;
};

struct JsonMember {
    std::string name; // decoded like a string
    JsonValue value;
};

// Values nest at most this deep below the top-level object.
constexpr int json_max_depth = 64;

// The text as one object with only whitespace around it, or nothing.
std::optional<JsonValue> parse_json(std::string_view text);

// The reader's two steps on a cursor over the text.
bool parse_json_value(std::string_view text, size_t& pos, int depth, JsonValue& out);
bool parse_json_string(std::string_view text, size_t& pos, std::string& out, bool& escaped);

} // namespace kel::app
