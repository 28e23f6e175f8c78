#include "app/json.h"

#include <gtest/gtest.h>

namespace kel::app {
namespace {

// The arrays sit inside one object, so levels counts only the square brackets: 2 gives {"a":[[]]}.
// The cases below pin the limit at 64 such arrays; 65 is refused, and 100000 must come back as an
// ordinary refusal too.
std::string nested_arrays(int levels) {
    return "{\"a\":" + std::string(static_cast<size_t>(levels), '[') +
           std::string(static_cast<size_t>(levels), ']') + "}";
}

TEST(JsonTest, AcceptsOnlyOneObject) {
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"", false},
        {" \t\r\n", false},
        {"[]", false},
        {"\"s\"", false},
        {"{}", true},
        {" \n{ } \r\n", true},
        {"{} x", false},
        {"{}{}", false},
        {"{\"a\":1,}", false},
        {"{\"a\":[1,]}", false},
        {"{\"a\" 1}", false},
        {"{a:1}", false},
        {"{\"a\":}", false},
        {"{\"a\":True}", false},
        {"{\"a\":NULL}", false},
        {"{\"a\":1", false},
        {"{\"a\":[1 2]}", false},
        {"{\"a\":\"x}", false},
        {"{\"a\":\"tab\there\"}", false},
        {"{\"a\":\"line\nfeed\"}", false},
        {"{\"a\":\"\\x\"}", false},
        {"{\"a\":\"\\u12\"}", false},
        {"{\"a\":\"\\u12", false},
        {"{\"a\":\"\\u12g4\"}", false},
        {"{\"a\":\"\\", false},
        {nested_arrays(64), true},
        {nested_arrays(65), false},
        {nested_arrays(100000), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_json(c.text).has_value(), c.ok) << c.text.substr(0, 80);
}

TEST(JsonTest, BuildsTheTree) {
    auto v = parse_json(R"({"tag_name":"v1.2.3","n":-0.5e+3,"t":true,"f":false,"z":null,)"
                        R"("w":truex,"list":[1,"two",{"k":[]},[]],"o":{},"tag_name":"second",)"
                        R"("esc":"a\tb\n\"\\\/\b\f\r"})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->kind, JsonKind::Object);
    // Both tag_name entries are kept, which makes ten members; find returns the earlier one, and
    // the later one is read here by its place, index 8.
    ASSERT_EQ(v->members.size(), 10u);
    EXPECT_EQ(v->find("tag_name")->text, "v1.2.3") << "the first of a duplicated name";
    EXPECT_FALSE(v->find("tag_name")->escaped);
    EXPECT_EQ(v->members[8].value.text, "second");
    EXPECT_EQ(v->find("n")->kind, JsonKind::Token);
    EXPECT_EQ(v->find("n")->text, "-0.5e+3");
    EXPECT_EQ(v->find("t")->kind, JsonKind::Token);
    EXPECT_EQ(v->find("f")->text, "false");
    EXPECT_EQ(v->find("z")->kind, JsonKind::Null);
    EXPECT_EQ(v->find("z")->text, "null");
    EXPECT_EQ(v->find("w")->text, "truex");
    const JsonValue* list = v->find("list");
    ASSERT_EQ(list->kind, JsonKind::Array);
    ASSERT_EQ(list->items.size(), 4u);
    EXPECT_EQ(list->items[1].kind, JsonKind::String);
    EXPECT_EQ(list->items[2].find("k")->kind, JsonKind::Array);
    EXPECT_EQ(v->find("o")->kind, JsonKind::Object);
    EXPECT_EQ(v->find("esc")->text, "a\tb\n\"\\/\b\f\r");
    EXPECT_TRUE(v->find("esc")->escaped);
    EXPECT_EQ(v->find("missing"), nullptr);
    EXPECT_EQ(v->find("TAG_NAME"), nullptr);
}

TEST(JsonTest, UnicodeEscapes) {
    struct Case {
        const char* escape;
        std::string bytes;
    };
    const Case cases[] = {
        {"\\u00e9", "\xc3\xa9"},
        {"\\u00E9", "\xc3\xa9"},
        {"\\u20ac", "\xe2\x82\xac"},
        {"\\u0000", std::string(1, '\0')},
        {"\\u007f", "\x7f"},
        {"\\u0080", "\xc2\x80"},
        {"\\u07ff", "\xdf\xbf"},
        {"\\u0800", "\xe0\xa0\x80"},
        {"\\uffff", "\xef\xbf\xbf"},
        {"\\ud83d\\ude00", "??"},
        {"raw \xf0\x9f\x98\x80 \xff", "raw \xf0\x9f\x98\x80 \xff"},
    };
    for (const Case& c : cases) {
        auto v = parse_json(std::string("{\"s\":\"") + c.escape + "\"}");
        ASSERT_TRUE(v) << c.escape;
        EXPECT_EQ(v->find("s")->text, c.bytes) << c.escape;
    }
}

} // namespace
} // namespace kel::app
