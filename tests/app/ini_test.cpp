/*
 * Checks an INI reader and writer that keeps comments, blank lines and even lines it cannot parse.
 * Text becomes a document of classified lines, lookups and edits work on those lines, and
 * serializing turns them back into text. Syntax errors are collected beside the document and do
 * not stop the parsing. Comparing whole serialized texts shows that an edit left the other lines
 * alone.
 */
#include "app/ini.h"

#include <gtest/gtest.h>

namespace kel::app {
namespace {

IniDocument parse(std::string_view text, std::vector<IniError>* errors_out = nullptr) {
    std::vector<IniError> errors;
    IniDocument doc = parse_ini(text, errors);
    if (errors_out) *errors_out = errors;
    return doc;
}

TEST(IniTest, UnchangedTextRoundTrips) {
    struct Case {
        const char* name;
        std::string text;
        std::string written;
        bool crlf;
    };
    // The first line's ending is used for the whole output, so a = 1\n followed by two \r\n lines
    // comes out with \n throughout. A final \r without a line feed is dropped, and a last line
    // without an ending gets one, but empty text stays empty.
    const Case cases[] = {
        {"crlf", "a = 1\r\nb = 2\r\n", "a = 1\r\nb = 2\r\n", true},
        {"lf, final ending added", "a = 1\nb = 2", "a = 1\nb = 2\n", false},
        {"first line decides: lf", "a = 1\nb = 2\r\nc = 3\r\n", "a = 1\nb = 2\nc = 3\n", false},
        {"leading line feed is lf", "\na = 1\r\n", "\na = 1\n", false},
        {"no line feed", "a = 1\r", "a = 1\n", false},
        {"empty", "", "", false},
        {"comments, blanks, junk kept",
         "; top\n\n[game]  \n  # note\nodd line\n=5\n  key=v ; x\n[bad\n",
         "; top\n\n[game]  \n  # note\nodd line\n=5\n  key=v ; x\n[bad\n", false},
    };
    for (const Case& c : cases) {
        IniDocument doc = parse(c.text);
        EXPECT_EQ(doc.crlf, c.crlf) << c.name;
        EXPECT_EQ(ini_serialize(doc), c.written) << c.name;
    }
}

TEST(IniTest, ClassifiesLinesAndReportsSyntax) {
    std::vector<IniError> errors;
    // The first = splits key from value, so key = a = b has the value a = b. A semicolon after a
    // value stays part of it.
    IniDocument doc = parse("top = 0\n[ video ]\nkey = a = b\nempty =\nx = 1 ; note\n"
                            "[video] ; x\n=5\nplain words\nafter = 2\n[]\ninner = 3\n",
                            &errors);
    ASSERT_EQ(doc.lines.size(), 11u);
    EXPECT_EQ(doc.lines[0].section, "");
    EXPECT_EQ(doc.lines[1].section, "video") << "a header belongs to its own section";
    EXPECT_EQ(doc.lines[2].key, "key");
    EXPECT_EQ(doc.lines[2].value, "a = b");
    EXPECT_EQ(doc.lines[3].key, "empty");
    EXPECT_EQ(doc.lines[3].value, "");
    EXPECT_EQ(doc.lines[4].value, "1 ; note");
    EXPECT_EQ(doc.lines[8].section, "video") << "a malformed header keeps the section";
    EXPECT_EQ(doc.lines[10].section, "") << "an empty header opens the empty section";

    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].line, 6u);
    EXPECT_EQ(errors[0].message, "a section line must end with ]");
    EXPECT_EQ(errors[1].line, 7u);
    EXPECT_EQ(errors[1].message, "not a section, a comment or key = value");
    EXPECT_EQ(errors[2].line, 8u);
    EXPECT_EQ(errors[2].message, "not a section, a comment or key = value");
}

TEST(IniTest, LookupFoldsOnlyAsciiLettersAndTakesTheLast) {
    IniDocument doc = parse("[game]\ndisc = x\nDISC = y\n[video]\ndisc = other\n[GAME]\n"
                            "\xc3\x89t\xc3\xa9 = 1\n");
    EXPECT_EQ(ini_get(doc, "GAME", "Disc"), "y") << "last in the file, across blocks";
    EXPECT_EQ(ini_get(doc, "game", "\xc3\x89t\xc3\xa9"), "1");
    // 0x89 and 0xA9 differ by 0x20, just as A and a do, so folding bytes outside the ASCII letters
    // would make these two keys equal.
    EXPECT_EQ(ini_get(doc, "game", "\xc3\xa9t\xc3\xa9"), std::nullopt)
        << "bytes beyond A-Z compare exactly";
    EXPECT_EQ(ini_get(doc, "debug", "disc"), std::nullopt);
    EXPECT_TRUE(ascii_iequal("ABC", "abc"));
    EXPECT_FALSE(ascii_iequal("ab", "abc"));
}

TEST(IniTest, SetRewritesTheLastMatchingLineOnly) {
    IniDocument doc = parse("; mine\r\n[window]\r\n; keep me\r\nscale=2 ; mine\r\nScale   =  5\r\n"
                            "extra = yes\r\n");
    // The line rewritten is the one ini_get reads, the later Scale and not the earlier scale. It
    // is written anew with the caller's spelling and single spaces around =. The comment is
    // dropped because the key already exists.
    ini_set(doc, "Window", "scale", "3", "; unused comment");
    EXPECT_EQ(ini_serialize(doc), "; mine\r\n[window]\r\n; keep me\r\nscale=2 ; mine\r\n"
                                  "scale = 3\r\nextra = yes\r\n");
    EXPECT_EQ(ini_get(doc, "window", "scale"), "3");
}

TEST(IniTest, SetAddsKeysWhereTheyBelong) {
    // After the section's last non-blank line, before the blank lines that follow it.
    IniDocument doc = parse("[game]\ndisc = a\n\n\n[video]\nhud = race\n");
    ini_set(doc, "game", "tick", "60", "; rate\n; second line");
    EXPECT_EQ(ini_serialize(doc),
              "[game]\ndisc = a\n; rate\n; second line\ntick = 60\n\n\n[video]\nhud = race\n");

    // A new section after one blank line; none added when the last line is blank.
    IniDocument blank_end = parse("[game]\ndisc = a\n\n");
    ini_set(blank_end, "debug", "frame_log", "", "");
    EXPECT_EQ(ini_serialize(blank_end), "[game]\ndisc = a\n\n[debug]\nframe_log = \n");

    IniDocument empty = parse("");
    ini_set(empty, "game", "disc", "x", "; c");
    EXPECT_EQ(ini_serialize(empty), "[game]\n; c\ndisc = x\n");

    IniDocument crlf = parse("[game]\r\ndisc = a\r\n");
    // The comment is split at \n and written with the document's own ending, so callers pass \n
    // even for a CRLF document.
    ini_set(crlf, "video", "hud", "race", "; one\n; two");
    EXPECT_EQ(ini_serialize(crlf), "[game]\r\ndisc = a\r\n\r\n[video]\r\n; one\r\n; two\r\n"
                                   "hud = race\r\n");
}

// A line break inside a value would add lines of its own to the file.
TEST(IniTest, SetKeepsAValueOnItsLine) {
    IniDocument doc = parse("[game]\nupdate_notified = v1\n");
    ini_set(doc, "game", "update_notified", "v2\n[game]\ncheck_updates = false", "");
    std::string text = ini_serialize(doc);
    // The line feeds are dropped, not replaced by spaces. On the second parse everything after the
    // first = is one value, so check_updates is not found as a key.
    EXPECT_EQ(text, "[game]\nupdate_notified = v2[game]check_updates = false\n");
    std::vector<IniError> errors;
    IniDocument again = parse_ini(text, errors);
    EXPECT_EQ(ini_get(again, "game", "check_updates"), std::nullopt);
}

} // namespace
} // namespace kel::app
