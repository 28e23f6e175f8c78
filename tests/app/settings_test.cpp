/*
 * Runs the settings code against real files in temporary folders: loading, rewriting, saving and
 * the calls that handle one key. The loader tests go through load_text, which writes a text to
 * pellix.ini and returns what load_settings gave; they then compare values, warnings and, in
 * places, a rewrite made from the result. Two outcomes are kept apart throughout: a bad value
 * costs a warning and falls back to the default, while an unreadable path is an error and stays as
 * it was. Defaults and key order are spelled out in the expected texts, so changing either in the
 * key table means changing tests here.
 */
#include "app/commands.h"
#include "app/file_io.h"
#include "app/settings.h"

#include "fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <sys/stat.h>

namespace kel::app {
namespace {

// A failed read is a non-fatal check, so the caller still gets whatever read_file left in out and
// goes on.
std::string slurp(const std::filesystem::path& p) {
    std::string out, error;
    EXPECT_TRUE(read_file(p, out, error)) << error;
    return out;
}

struct Loaded {
    bool ok;
    Settings settings;
    std::vector<std::string> warnings;
    std::string error;
};

// Calls with the same tmp write the same pellix.ini again, so a test can load several texts in
// turn. Warnings begin with that path, which is why expected warnings are built from tmp /
// "pellix.ini".
Loaded load_text(const fixtures::TempDir& tmp, std::string_view text) {
    auto path = tmp.write("pellix.ini", text);
    Loaded r;
    r.ok = load_settings(path, r.settings, r.warnings, r.error);
    return r;
}

TEST(SettingsTest, AMissingFileIsWrittenFreshWithEveryKey) {
    fixtures::TempDir tmp;
    auto path = tmp / "sub/pellix.ini";
    Settings s;
    // Differs from the default 3, which proves that the load resets the caller's struct instead of
    // leaving old values in it.
    s.scale = 7;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(load_settings(path, s, warnings, error)) << error;
    EXPECT_EQ(s.scale, 3) << "the defaults are used";
    EXPECT_TRUE(warnings.empty());

    std::string text = slurp(path);
    // rfind from position 0 can match at 0 alone, so this is a starts-with test. settings_header
    // has to end with its own newline, or the blank line before [game] that the walk below looks
    // for would be missing.
    EXPECT_EQ(text.rfind(std::string(settings_header) + "\n[game]\n; Your own disc image", 0), 0u)
        << text;
    EXPECT_NE(text.find("; Pellix settings. The settings menu"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos) << "a fresh file has LF endings";

    // Every key stands once, in its section, right under its own comment.
    size_t last = 0;
    // Empty at first, so the first row already looks up its section header. Rows of one section
    // must stand together in the table: on a return to an earlier section, the search would start
    // behind its header and fail.
    std::string section;
    for (const SettingKey& row : setting_keys()) {
        if (row.section != section) {
            section = row.section;
            // last stands just past the newline that ended the previous block. That newline is the
            // first of the two in the pattern, hence the step back by one. At 0 there is nothing
            // to step over, and last - 1 would wrap to the largest size_t.
            size_t header = text.find("\n\n[" + section + "]\n", last ? last - 1 : 0);
            ASSERT_NE(header, std::string::npos) << section;
            last = header;
        }
        std::string block = row.comment + "\n" + row.key + " = " + row.format(Settings()) + "\n";
        size_t at = text.find(block, last);
        ASSERT_NE(at, std::string::npos) << row.key;
        // The next search starts behind this block, so the file must keep the order of
        // setting_keys().
        last = at + block.size();
    }
    EXPECT_EQ(last, text.size());
    for (const char* line :
         {"\naspect = 16:9\n", "\nresolution = window\n", "\ncrt_resolution = 2x\n", "\ndisc = \n",
          "\ntick = 60\n", "\ncrt_beam = off\n", "\nfullscreen = true\n",
          "\n; The console version: sharp (the HD version"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(setting_keys().size(), 24u);
    // The comments speak of this system: no drive letters, no ".exe".
    EXPECT_EQ(text.find(":\\"), std::string::npos);
    // The word "exe" alone, between non-letters.
    for (size_t at = text.find("exe"); at != std::string::npos; at = text.find("exe", at + 1)) {
        // isalnum is undefined for negative values and char may be signed, hence the cast.
        // "executable" passes because a c follows; digits count as letters here.
        const bool letter_before = at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1]));
        const bool letter_after =
            at + 3 < text.size() && std::isalnum(static_cast<unsigned char>(text[at + 3]));
        EXPECT_TRUE(letter_before || letter_after) << "the word exe at " << at;
    }
    EXPECT_NE(text.find("e.g. disc = /home/you/games/Game.chd.\n"), std::string::npos);

    // Loading the fresh file gives the defaults without a warning.
    Loaded again = load_text(tmp, text);
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.warnings.empty());
    EXPECT_EQ(make_settings_text(again.settings, text), text);

    // default-settings writes the same bytes.
    ASSERT_EQ(command_default_settings((tmp / "out/default.ini").string()), 0);
    EXPECT_EQ(slurp(tmp / "out/default.ini"), text);
}

TEST(SettingsTest, DefaultSettingsReportsAFailedWrite) {
    fixtures::TempDir tmp;
    // A regular file where a folder is needed makes the command fail even for root, which removed
    // permissions would not.
    auto blocker = tmp.write("file", "x");
    testing::internal::CaptureStderr();
    int rc = command_default_settings((blocker / "out.ini").string());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(err.rfind("default-settings: cannot make the folder of " +
                            (blocker / "out.ini").string() + ": ",
                        0),
              0u)
        << err;
    EXPECT_EQ(err.back(), '\n');
}

// A FIFO, a device or a folder in the target's place is refused with one
// line and stays what it was.
TEST(SettingsTest, DefaultSettingsReplacesOnlyARegularFile) {
    fixtures::TempDir tmp;
    // Opening a FIFO for writing waits for a reader, and there is none here. A command that opened
    // it before looking at its type would hang this test.
    ASSERT_EQ(::mkfifo((tmp / "fifo.ini").c_str(), 0666), 0);
    std::filesystem::create_symlink("/dev/null", tmp / "device.ini");
    std::filesystem::create_directories(tmp / "folder.ini");
    for (const char* name : {"fifo.ini", "device.ini", "folder.ini"}) {
        // status follows links, so device.ini counts as the character device behind it. That the
        // link itself survives is checked after the loop.
        const auto before = std::filesystem::status(tmp / name).type();
        testing::internal::CaptureStderr();
        int rc = command_default_settings((tmp / name).string());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 1) << name;
        EXPECT_EQ(err, "default-settings: cannot replace " + (tmp / name).string() +
                           ": it is not a regular file\n");
        EXPECT_EQ(std::filesystem::status(tmp / name).type(), before) << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / "device.ini"));
}

// Only "no such file" is a missing file; anything else is reported and the
// path is never written over.
TEST(SettingsTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    fixtures::TempDir tmp;
    std::filesystem::create_directories(tmp / "folder.ini/inside");
    auto blocker = tmp.write("plain", "keep");
    // 6 + 1048577 bytes, just over 1 MiB, which the settings code must refuse. slurp reads the
    // same file back below, so read_file as called there accepts that size.
    const std::string huge_text = "; big\n" + std::string((1 << 20) + 1, ' ');
    auto huge = tmp.write("huge.ini", huge_text);
    const std::filesystem::path paths[] = {tmp / "folder.ini", blocker / "pellix.ini", huge,
                                           "/dev/null"};
    for (const auto& path : paths) {
        Settings s;
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(load_settings(path, s, warnings, error)) << path;
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        // Without the clear, the message left by the failed load could satisfy the check on the
        // save.
        error.clear();
        EXPECT_FALSE(save_settings_keys(path, s, {"scale"}, error)) << path;
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    }
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "folder.ini/inside"));
    EXPECT_EQ(slurp(blocker), "keep");
    EXPECT_EQ(slurp(huge), huge_text);
}

TEST(SettingsTest, ValuesAreReadWithTheirKeysRules) {
    struct Case {
        const char* line; // under its section
        bool valid;
        std::string written; // the value a rewrite writes back
    };
    // An aspect is kept as one number, so 64:18 (3.555...) comes back as 32:9. 1e308:1e-308 has
    // two finite parts, but their quotient overflows to infinity and is refused. scale accepts 8
    // but neither 0 nor 9, and the file may put an x after the number. A refused value is written
    // back as the default.
    const Case cases[] = {
        {"[window]\nfullscreen = yes", true, "fullscreen = true"},
        {"[window]\nfullscreen = Yes", false, "fullscreen = true"},
        {"[video]\ncrt_beam = 1", true, "crt_beam = on"},
        {"[game]\ntick = 30", true, "tick = original"},
        {"[game]\ntick = original", true, "tick = original"},
        {"[game]\ntick = 45", false, "tick = 60"},
        {"[video]\naspect = 2.39:1", true, "aspect = 2.39:1"},
        {"[video]\naspect = 32:9", true, "aspect = 32:9"},
        {"[video]\naspect = 64:18", true, "aspect = 32:9"},
        {"[video]\naspect = fill", true, "aspect = fill"},
        {"[video]\naspect = 16:0", false, "aspect = 16:9"},
        {"[video]\naspect = 16", false, "aspect = 16:9"},
        {"[video]\naspect = :9", false, "aspect = 16:9"},
        {"[video]\naspect = 16:9x", false, "aspect = 16:9"},
        {"[video]\naspect = -4:3", false, "aspect = 16:9"},
        {"[video]\naspect = inf:1", false, "aspect = 16:9"},
        {"[video]\naspect = 1e308:1e-308", false, "aspect = 16:9"},
        {"[video]\nresolution = 8x", true, "resolution = 8x"},
        {"[video]\nresolution = original", true, "resolution = original"},
        {"[video]\nresolution = 9x", false, "resolution = window"},
        {"[video]\nresolution = 8X", false, "resolution = window"},
        {"[video]\nresolution = 10x", false, "resolution = window"},
        {"[window]\nscale = 3x", true, "scale = 3"},
        {"[window]\nscale = 8", true, "scale = 8"},
        {"[window]\nscale = 0", false, "scale = 3"},
        {"[window]\nscale = 9", false, "scale = 3"},
        {"[window]\nscale = 99999999999999999999", false, "scale = 3"},
        {"[video]\nanisotropy = 3", true, "anisotropy = 3"},
        {"[video]\nanisotropy = 8 x", false, "anisotropy = 8"},
        {"[video]\nanisotropy = 17", false, "anisotropy = 8"},
        {"[video]\ncrt_strength = +100", true, "crt_strength = 100"},
        {"[video]\ncrt_strength = -1", false, "crt_strength = 70"},
        {"[video]\ncrt_beam_brightness = 24", false, "crt_beam_brightness = 60"},
        {"[video]\ncrt_mask = shadow", true, "crt_mask = shadow"},
        {"[video]\ndepth = fallback", true, "depth = fallback"},
        {"[video]\nhud = Stretch", false, "hud = race"},
        {"[input]\nsteering = analog", true, "steering = analog"},
        {"[video]\nrenderer = vantor", true, "renderer = vantor"},
        {"[video]\ngeometry = game", true, "geometry = game"},
        {"[video]\ntexture_filter = anisotropic", true, "texture_filter = anisotropic"},
    };
    for (const Case& c : cases) {
        fixtures::TempDir tmp;
        std::string text = std::string(c.line) + "\n";
        Loaded r = load_text(tmp, text);
        ASSERT_TRUE(r.ok) << c.line;
        // The split relies on the table's layout: one newline after the section and one blank on
        // either side of the equals sign. "[video]\naspect = 16:9x" gives the key aspect and the
        // value 16:9x.
        std::string key_line = std::string(c.line).substr(std::string(c.line).find('\n') + 1);
        std::string key = key_line.substr(0, key_line.find(' '));
        std::string value = key_line.substr(key_line.find('=') + 2);
        if (c.valid) {
            EXPECT_TRUE(r.warnings.empty()) << c.line;
        } else {
            ASSERT_EQ(r.warnings.size(), 1u) << c.line;
            EXPECT_EQ(r.warnings[0], (tmp / "pellix.ini").string() + ": " + key + " = " + value +
                                         " is not valid; the default is used");
        }
        std::string rewritten = make_settings_text_for_keys(r.settings, text, {key});
        // The newlines on both sides pin the whole line: an untouched "scale = 3x" contains "scale
        // = 3", but not with a newline right behind it.
        EXPECT_NE(rewritten.find("\n" + c.written + "\n"), std::string::npos) << c.line << " gave\n"
                                                                              << rewritten;
    }
}

TEST(SettingsTest, LoaderDetails) {
    fixtures::TempDir tmp;
    // [Window] is taken for [window]: case does not matter in a section name, unlike in a value
    // such as Yes or 8X.
    Loaded r = load_text(tmp, "[Window]\nScale = 4\nscale = 5\n[video]\nscale = 2\n"
                              "aspect = 16:9\n[game]\ndisc = \"C:/my games/x.chd\"\n"
                              "update_notified = \"v1\"\n[debug]\nframe_log = \"log.csv\"\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.settings.scale, 5) << "the last of duplicates; [video] scale is ignored";
    EXPECT_NEAR(r.settings.aspect, 16.0 / 9.0, 1e-12);
    // disc loses its enclosing quotes, while update_notified and frame_log keep theirs, so the
    // removal depends on the key and is not part of the file syntax.
    EXPECT_EQ(r.settings.disc, "C:/my games/x.chd");
    EXPECT_EQ(r.settings.update_notified, "\"v1\"");
    EXPECT_EQ(r.settings.frame_log, "\"log.csv\"");

    // One quote mark is the first and the last character at once, but not a pair, so it stays.
    EXPECT_EQ(load_text(tmp, "[game]\ndisc = \"\n").settings.disc, "\"");

    // Warnings: syntax first, then bad values in the loader's order, two blanks for an empty one.
    Loaded bad =
        load_text(tmp, "[game]\ntick = 1\n[window\nplain\n[window]\nscale = \n[video]\nhud = x\n");
    std::string p = (tmp / "pellix.ini").string();
    EXPECT_EQ(bad.warnings,
              (std::vector<std::string>{p + ":3: a section line must end with ]",
                                        p + ":4: not a section, a comment or key = value",
                                        p + ": scale =  is not valid; the default is used",
                                        p + ": hud = x is not valid; the default is used",
                                        p + ": tick = 1 is not valid; the default is used"}));

    // crt_resolution follows the resolution only when it is absent and the display is crt.
    EXPECT_EQ(load_text(tmp, "[video]\ndisplay = crt\nresolution = 1x\n").settings.crt_resolution,
              1);
    EXPECT_EQ(load_text(tmp, "[video]\ndisplay = sharp\nresolution = 1x\n").settings.crt_resolution,
              2);
    // An invalid crt_resolution still counts as present: it falls to its own default 2 instead of
    // following the resolution to 1.
    Loaded bad_crt =
        load_text(tmp, "[video]\ndisplay = crt\nresolution = 1x\ncrt_resolution = 3x\n");
    EXPECT_EQ(bad_crt.settings.crt_resolution, 2);
    EXPECT_EQ(bad_crt.warnings.size(), 1u);
}

TEST(SettingsTest, RewritesKeepTheUsersText) {
    const std::string user = "; my own notes\r\n[game]\r\ndisc = D:/x.chd\r\n\r\n"
                             "[window]\r\n# window things\r\nscale=2 ; mine\r\nmystery = 42\r\n\r\n"
                             "[custom]\r\nfoo = bar\r\n";
    Settings s;
    s.scale = 3;
    // settings_shown is missing from the text, so it goes in behind the last line of [game],
    // before the blank line, with its comment. scale is there already, so its line is replaced
    // whole, which evens out the blanks and drops "; mine". nokey is skipped. disc is not listed,
    // so the file's value stays although s.disc is empty.
    std::string out = make_settings_text_for_keys(s, user, {"settings_shown", "scale", "nokey"});
    const std::string shown_comment =
        "; false: the settings menu opens by itself at the next start, once (closing it writes "
        "true).";
    EXPECT_EQ(out, "; my own notes\r\n[game]\r\ndisc = D:/x.chd\r\n" + shown_comment +
                       "\r\nsettings_shown = false\r\n\r\n"
                       "[window]\r\n# window things\r\nscale = 3\r\nmystery = 42\r\n\r\n"
                       "[custom]\r\nfoo = bar\r\n");

    // With an empty text: the header and the listed keys only.
    EXPECT_EQ(make_settings_text_for_keys(s, "", {"scale"}),
              std::string(settings_header) + "\n[window]\n" + setting_keys()[6].comment +
                  "\nscale = 3\n");

    // A full rewrite keeps everything and stays CR LF.
    std::string full = make_settings_text(s, user);
    // A blank line in CR LF text reads \r\n\r\n, so two LFs side by side would betray a line ended
    // with LF alone.
    EXPECT_EQ(full.find("\n\n"), std::string::npos) << "no bare LF in a CR LF file";
    EXPECT_NE(full.find("mystery = 42\r\n"), std::string::npos);
    EXPECT_NE(full.find("[custom]\r\nfoo = bar\r\n"), std::string::npos);
    EXPECT_NE(full.find("; my own notes\r\n"), std::string::npos);
}

TEST(SettingsTest, SaveKeysWritesIntoTheFile) {
    fixtures::TempDir tmp;
    auto path = tmp.write("pellix.ini", "[window]\nscale = 2\n# mine\n");
    Settings s;
    s.scale = 6;
    std::string error;
    ASSERT_TRUE(save_settings_keys(path, s, {"scale"}, error)) << error;
    EXPECT_EQ(slurp(path), "[window]\nscale = 6\n# mine\n");

    // new.ini does not exist, which a save treats as an empty text. The new file gets the header
    // and the listed key, not the full set of defaults that a first load writes.
    ASSERT_TRUE(save_settings_keys(tmp / "new.ini", s, {"scale"}, error)) << error;
    EXPECT_EQ(slurp(tmp / "new.ini"), make_settings_text_for_keys(s, "", {"scale"}));
}

TEST(SettingsTest, PerKeyOperations) {
    Settings s;
    EXPECT_TRUE(set_setting("renderer", "modern", s));
    EXPECT_EQ(s.renderer, 1);
    // Back to 0, so that a refused "Modern" that still stored its 1 would show in the check below.
    s.renderer = 0;
    EXPECT_FALSE(set_setting("renderer", "Modern", s));
    EXPECT_FALSE(set_setting("volume", "3", s));
    // The file loader accepts the same 3x, so its number rule is looser than this one.
    EXPECT_FALSE(set_setting("scale", "3x", s)) << "whole-text numbers only";
    EXPECT_EQ(s.renderer, 0);
    EXPECT_EQ(s.scale, 3);
    EXPECT_TRUE(set_setting("disc", "\"q\"", s));
    EXPECT_EQ(s.disc, "\"q\"") << "no quote removal outside the file";
    EXPECT_TRUE(set_setting("aspect", "21:9", s));
    EXPECT_EQ(setting_text(s, "aspect"), "21:9");
    EXPECT_EQ(setting_text(s, "volume"), "");

    Settings other;
    // Just the named field moves: other.disc must stay empty although s.disc is set by now.
    copy_setting(s, other, "aspect");
    EXPECT_EQ(other.aspect, s.aspect);
    EXPECT_EQ(other.disc, "");
    copy_setting(s, other, "volume");

    int32_t tick = 0;
    EXPECT_FALSE(parse_tick("fast", tick));
    EXPECT_EQ(tick, 0);
    // A stored 0 means fill for an aspect and original for a resolution. A resolution out of
    // range, such as 9, also reads as original.
    EXPECT_EQ(format_aspect(0), "fill");
    EXPECT_EQ(format_aspect(2.39), "2.39:1");
    EXPECT_EQ(format_resolution(0), "original");
    EXPECT_EQ(format_resolution(9), "original");
    EXPECT_EQ(setting_key_names().front(), "disc");
    EXPECT_EQ(setting_key_names().back(), "frame_log");
}

} // namespace
} // namespace kel::app
