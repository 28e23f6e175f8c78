// play's option table over a copy of the settings, the values the run takes
// from both, and the settings file's path.
#include "app/play_options.h"

#include "fixtures/temp_dir.h"

#include <gtest/gtest.h>

namespace kel::app {
namespace {

// Feeds argument lists to parse_play_options and checks the OptionsResult together with the
// Settings and PlayArgs that it fills. Settings takes values such as scale and tick, while
// PlayArgs takes those of one run, such as the stop field and the output paths, and lists in
// keysSet the settings given on the command line. Later tests pass both structures on to
// apply_window_options and make_play_options, in that order of use: parse first, then derive. The
// settings file's path is found separately, by a scan of the same arguments. with_play puts the
// command word in front, so element 0 of a parsed list is "play".
std::vector<std::string> with_play(std::vector<std::string> rest) {
    rest.insert(rest.begin(), "play");
    return rest;
}

TEST(PlayOptions, RejectedOptionsGiveTheUsage) {
    // The row {"play"} becomes "play play" and shows that a second bare word is refused.
    // "--fields" and "--out" alone lack their value. 99999999999999999999 is above the largest
    // 64-bit number, 18446744073709551615, so it must be refused and not wrapped.
    const std::vector<std::vector<std::string>> cases = {
        {"--tick", "fast"},
        {"--steering", "wheel"},
        {"--aspect", "wide"},
        {"--hud", "none"},
        {"--renderer", "gpu"},
        {"--texture-filter", "cubic"},
        {"--draw-distance", "far"},
        {"--window", "640"},
        {"--window", "0x480"},
        {"--window", "640x-1"},
        {"--fields"},
        {"--out"},
        {"--bogus"},
        {"play"},
        {"--disc", "x.chd"},
        // Numbers are whole and in range: "abc" is not "no limit", "10x" not 10.
        {"--fields", "abc"},
        {"--fields", "10x"},
        {"--fields", "-5"},
        {"--fields", "99999999999999999999"},
        {"--shot-at", "100,200,"},
        {"--shot-at", "1e3"},
        {"--shot-every", "-1"},
        {"--input-offset", "5x"},
        {"--input-offset", "--5"},
        {"--settings-shot", "x"},
        {"--settings-row", "3.5"},
    };
    for (const auto& c : cases) {
        // Fresh structures for each row, so that nothing accepted in one row can affect the next.
        Settings s;
        PlayArgs a;
        std::string error;
        // The label is the option's name, so every row needs at least one element. Rows that share
        // an option print the same label.
        EXPECT_EQ(parse_play_options(with_play(c), s, a, error), OptionsResult::usage) << c[0];
    }
}

TEST(PlayOptions, ValuesAndTheKeysSetOnTheCommandLine) {
    Settings s;
    // Starting from true means that the false expected below must have been written by an option.
    s.fullscreen = true;
    PlayArgs a;
    std::string error;
    // An assertion, because the values below mean nothing after a failed parse. "-5" is taken as
    // the value of --input-offset although it starts with a dash, while "--5" is refused in the
    // test above.
    ASSERT_EQ(parse_play_options(with_play({"--scale",
                                            "12",
                                            "--window",
                                            "640x480",
                                            "--fullscreen",
                                            "--windowed",
                                            "--pixel-exact",
                                            "--aspect",
                                            "16:9",
                                            "--tick",
                                            "60",
                                            "--steering",
                                            "analog",
                                            "--fields",
                                            "600",
                                            "--shot-at",
                                            "100,200,0",
                                            "--shot-every",
                                            "0",
                                            "--out",
                                            "shots",
                                            "--input-offset",
                                            "-5",
                                            "--save",
                                            "a.sav",
                                            "--saveram",
                                            "seed.sav",
                                            "--settings",
                                            "other.ini",
                                            "--frame-log",
                                            "f.csv",
                                            "--settings-shot",
                                            "9",
                                            "--settings-row",
                                            "3",
                                            "--settings-shot-out",
                                            "m.ppm",
                                            "--warp",
                                            "--unpaced",
                                            "--hidden",
                                            "--mute",
                                            "--renderer",
                                            "modern"}),
                                 s, a, error),
              OptionsResult::ok);
    // The 12 from the command line is lowered to the upper limit of 8 and is not an error.
    EXPECT_EQ(s.scale, 8);
    EXPECT_EQ(a.windowWidth, 640);
    EXPECT_EQ(a.windowHeight, 480);
    EXPECT_FALSE(s.fullscreen); // the later one wins
    EXPECT_TRUE(a.pixelExact);
    EXPECT_NEAR(s.aspect, 16.0 / 9.0, 1e-9);
    EXPECT_EQ(s.tick, 60);
    // Words are stored as numbers: "analog" gives 1 here, and "modern" gives 1 for the renderer.
    EXPECT_EQ(s.steering, 1);
    EXPECT_EQ(s.renderer, 1);
    EXPECT_EQ(a.stopField, 600u);
    // The list keeps its order and its zero; it is neither sorted nor filtered.
    EXPECT_EQ(a.shotAt, (std::vector<uint64_t>{100, 200, 0}));
    EXPECT_EQ(a.shotEvery, 0u);
    EXPECT_EQ(a.outDir, "shots");
    EXPECT_EQ(a.inputOffset, -5);
    EXPECT_EQ(a.savePath, "a.sav");
    EXPECT_EQ(a.seedPath, "seed.sav");
    EXPECT_EQ(a.frameLogPath, "f.csv");
    EXPECT_EQ(a.settingsShotField, 9u);
    EXPECT_EQ(a.settingsRow, 3);
    EXPECT_EQ(a.settingsShotPath, "m.ppm");
    EXPECT_TRUE(a.warp && a.hidden && a.mute);
    EXPECT_FALSE(a.paced);
    // Keys stand in the order in which they were first set, without repeats: --fullscreen and
    // --windowed leave one "fullscreen". --pixel-exact adds both resolution keys, which is why
    // they come before "aspect".
    EXPECT_EQ(a.keysSet,
              (std::vector<std::string>{"scale", "fullscreen", "resolution", "crt_resolution",
                                        "aspect", "tick", "steering", "renderer"}));
}

TEST(PlayOptions, ScaleReadsTheLeadingNumberClampedToOneToEight) {
    // Unlike --fields, where "10x" is refused, --scale accepts trailing text: "3x" gives 3. A
    // value without a leading number gives 1, the same as one below the range.
    const struct {
        const char* value;
        int32_t scale;
    } cases[] = {{"0", 1}, {"x", 1}, {"3", 3}, {"3x", 3}, {"12", 8}, {"-4", 1}};
    for (const auto& c : cases) {
        Settings s;
        PlayArgs a;
        std::string error;
        ASSERT_EQ(parse_play_options(with_play({"--scale", c.value}), s, a, error),
                  OptionsResult::ok);
        EXPECT_EQ(s.scale, c.scale) << c.value;
    }
}

TEST(PlayOptions, AnInputScriptIsReadWhereItsOptionStands) {
    fixtures::TempDir dir;
    const auto good = dir.write("pads.inp", "10-20 P1_A\n");
    Settings s;
    PlayArgs a;
    std::string error;
    ASSERT_EQ(parse_play_options(with_play({"--input", good.string()}), s, a, error),
              OptionsResult::ok)
        << error;
    EXPECT_TRUE(a.inputLoaded);
    EXPECT_FALSE(a.input.lines.empty());
    // A second PlayArgs, because the first already has inputLoaded set and would hide a failed
    // load.
    PlayArgs b;
    // A script that cannot be read is fatal, not a usage error: the option itself was well formed,
    // and the error text carries the reason.
    EXPECT_EQ(parse_play_options(with_play({"--input", (dir / "none.inp").string()}), s, b, error),
              OptionsResult::fatal);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(b.inputLoaded);
}

TEST(PlayOptions, AWindowSizeOrAHiddenWindowMeansAWindowUnlessFullscreenWasAskedFor) {
    const struct {
        std::vector<std::string> args;
        bool fullscreen;
    } cases[] = {
        {{"--window", "640x480"}, false},
        {{"--window", "640x480", "--fullscreen"}, true},
        {{"--hidden"}, false},
        {{}, true}, // the file's setting
    };
    for (const auto& c : cases) {
        Settings file;
        file.fullscreen = true;
        // The run works on a copy, so that a window forced for one run does not alter the stored
        // record.
        Settings run = file;
        PlayArgs a;
        std::string error;
        ASSERT_EQ(parse_play_options(with_play(c.args), run, a, error), OptionsResult::ok);
        // Has to follow the parse, since it decides from the window size, the hidden flag and the
        // keys that the parse left in the arguments.
        apply_window_options(run, a);
        // The rows have 2, 3, 1 and 0 arguments, so the count is enough to tell which one failed.
        EXPECT_EQ(run.fullscreen, c.fullscreen) << c.args.size();
        EXPECT_TRUE(file.fullscreen); // the file's record is not changed
        if (!c.args.empty()) {
            // The key is present once whether fullscreen was asked for or a window was implied;
            // the second row has both options and must not list it twice.
            EXPECT_EQ(std::count(a.keysSet.begin(), a.keysSet.end(), "fullscreen"), 1);
        }
    }
}

TEST(PlayValues, ResolutionLogicRateAndPicture) {
    // With display 0 the resolution comes from the resolution setting, with display 1 from
    // crt_resolution. A resolution of 0 holds the rate at 30 even with tick 60, as in the third
    // row; -1 still counts as enhanced.
    const struct {
        int32_t display, crtResolution, resolution, tick;
        bool pixelExact;
        int32_t optionResolution;
        uint8_t rate;
        const char* picture;
    } cases[] = {
        {0, 2, 2, 60, true, 0, 60, "the original"}, // --pixel-exact keeps the rate
        {0, 2, 2, 60, false, 2, 60, "the enhanced"},
        {0, 2, 0, 60, false, 0, 30, "the original"},
        {0, 2, -1, 30, false, -1, 30, "the enhanced"},
        {1, 1, 0, 60, false, 1, 60, "the enhanced CRT"},
        {1, 2, 0, 30, false, 2, 30, "the enhanced CRT"},
    };
    for (const auto& c : cases) {
        Settings s;
        s.display = c.display;
        s.crt_resolution = c.crtResolution;
        s.resolution = c.resolution;
        s.tick = c.tick;
        PlayArgs a;
        a.pixelExact = c.pixelExact;
        const PlayOptions o = make_play_options(s, a);
        EXPECT_EQ(o.resolution, c.optionResolution);
        // The rate is worked out from the settings alone, so the pixelExact argument cannot lower
        // it: the first row draws at 0 but still runs at 60.
        EXPECT_EQ(play_logic_rate(s), c.rate);
        EXPECT_EQ(picture_kind(s, o), c.picture);
    }
    Settings s;
    // The settings hold percentages and the options hold fractions: 40 becomes 0.4 and 75 becomes
    // 0.75. crtFixed is 0.3 without this test setting anything for it.
    s.crt_strength = 40;
    s.crt_beam_brightness = 75;
    s.draw_distance = 1;
    const PlayOptions o = make_play_options(s, PlayArgs{});
    EXPECT_FLOAT_EQ(o.crtStrength, 0.4f);
    EXPECT_FLOAT_EQ(o.crtBeamBrightness, 0.75f);
    EXPECT_FLOAT_EQ(o.crtFixed, 0.3f);
    EXPECT_TRUE(o.drawDistanceFull);
}

TEST(PlaySettingsPath, TheLastSettingsPairBetweenTheFirstAndLastArgumentWins) {
    const std::filesystem::path dir = "/opt/pellix";
    EXPECT_EQ(play_settings_path({"play"}, dir), dir / "pellix.ini");
    // The given path comes back as written and is not joined to the folder, unlike the default
    // name above.
    EXPECT_EQ(play_settings_path({"play", "--settings", "a.ini", "--settings", "b.ini"}, dir),
              "b.ini");
    // A "--settings" as the last element has no value.
    EXPECT_EQ(play_settings_path({"play", "--mute", "--settings"}, dir), dir / "pellix.ini");
}

} // namespace
} // namespace kel::app
