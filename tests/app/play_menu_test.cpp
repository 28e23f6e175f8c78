// The settings menu inside play's field: when it opens (asked for, by itself at
// a first start, for a settings shot), its own loop with the game and sound
// standing still, the pads held when it closed, the restart, the window
// closing inside it; and the live effect of each applied setting.
#include "app/play_runtime.h"

#include "app/file_io.h"
#include "app/host_audio.h"
#include "app/host_window.h"
#include "app/settings_menu.h"
#include "fixtures/temp_dir.h"
#include "gfx/capture.h"
#include "vtr/machine_test.h"
#include "vtr/switches.h"

#include <gtest/gtest.h>

#include <deque>

namespace kel::app {
namespace {

constexpr uint32_t kGameState = 0x0605AD10;
// Masks for the pad words, which can be combined with a bitwise or. The scripts below write Up as
// a plain 0x1000.
constexpr uint16_t kA = 0x0400, kRight = 0x8000, kDown = 0x2000;

// A window whose pads, menu key and Esc follow a script, one entry a pump.
struct MenuWindow : HostWindow {
    // The steps are filled by position: {0, true} is the menu key, {0, false, true} is Esc and {0,
    // false, false, true} closes the window. An empty step releases everything.
    struct Step {
        uint16_t pad1 = 0;
        bool menuKey = false;
        bool escape = false;
        bool close = false;
    };
    std::deque<Step> script; // consumed by pumpEvents; the last state stays
    Step now;
    bool menuRequest = false;
    std::vector<std::string> calls;
    int32_t width = 1280, height = 720;

    void* nativeHandle() override { return nullptr; }
    void pixelSize(int32_t& w, int32_t& h) override {
        w = width;
        h = height;
    }
    bool pumpEvents() override {
        if (!script.empty()) {
            now = script.front();
            script.pop_front();
        }
        // The request is latched, so it outlives the step that raised it and waits until
        // takeMenuRequest collects it.
        if (now.menuKey) menuRequest = true;
        return !now.close;
    }
    void pads(uint16_t& p1, uint16_t& p2) override {
        p1 = now.pad1;
        p2 = 0;
    }
    void steeringAxes(int16_t& a1, int16_t& a2) override { a1 = a2 = 0; }
    double refreshRate() override { return 120; }
    // The key in the current step is cleared along with the request. Since the last step stays in
    // force once the script is empty, the next pump would otherwise raise the same request again.
    bool takeMenuRequest() override {
        const bool r = menuRequest;
        menuRequest = false;
        now.menuKey = false;
        return r;
    }
    void setMenuOpen(bool open) override { calls.push_back(open ? "menu open" : "menu closed"); }
    bool takeMenuEscape() override {
        const bool e = now.escape;
        // Cleared for the same reason as the menu key: one scripted Esc must count once, even when
        // its step stays current.
        now.escape = false;
        return e;
    }
    void setFullscreen(bool f) override { calls.push_back(f ? "fullscreen" : "windowed"); }
    // Only the call is recorded; width and height keep their values, so pixelSize goes on
    // reporting 1280 x 720 whatever size was asked for.
    void setSize(int32_t w, int32_t h) override {
        calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
};

struct PausingAudio : HostAudio {
    std::vector<std::string> calls;
    void pump(vtr::Machine&) override {}
    void setPaused(bool p) override { calls.push_back(p ? "paused" : "resumed"); }
    void setSpeed(double s) override { calls.push_back("speed " + std::to_string(s)); }
    HostAudioStats stats() const override { return {}; }
};

// Time moves by 1 microsecond at each reading and jumps to the target of a sleep, so loops that
// wait for a time come to an end without real waiting. The number of sleeps shows whether
// something waited.
struct StepClock : PaceClock {
    int64_t t = 0;
    int sleeps = 0;
    int64_t now() override { return t += 1000; }
    void sleepUntil(int64_t until) override {
        ++sleeps;
        if (until > t) t = until;
    }
    void pause() override {}
};

class PlayMenuTest : public vtr::testing::MachineTest {
  protected:
    MenuWindow window;
    PausingAudio audio;
    StepClock clock;
    // Must stay declared before ini, whose initialiser uses it.
    fixtures::TempDir dir;
    std::filesystem::path ini = dir / "pellix.ini";

    // Default settings with pacing off. The two beam tests build their own options, because the
    // beam is to run there and needs pacing.
    PlayOptions enhanced() {
        Settings s;
        PlayArgs a;
        a.paced = false;
        return make_play_options(s, a);
    }
    // The runtime receives only a raw pointer from attachMenu, so the caller must keep the
    // returned menu alive for as long as fields are run. Settings changes reach the file only when
    // mayWrite is true.
    std::unique_ptr<SettingsMenu> menu(const Settings& file, bool mayWrite,
                                       std::vector<std::string> locked = {}) {
        auto m = std::make_unique<SettingsMenu>(ini, file, file, std::move(locked), mayWrite,
                                                std::vector<std::string>{"geometry"});
        // Without this flag the menu does not open even on request, so the tests set it although
        // no glyphs were decoded.
        m->font.loaded = true; // the picture's looks are the drawing tests' business
        return m;
    }
    // The menu's own loop runs inside onField, so one call can use up several steps of the script
    // and returns only after the menu has closed, unless StopRun is thrown.
    void field(PlayRuntime& rt, uint64_t f) {
        m.fieldCounter = f;
        rt.onField(m);
    }
};

TEST_F(PlayMenuTest, AFirstStartOpensTheMenuByItselfOnceWithTheGameAndSoundStill) {
    // The file has to exist with the old value, so that the check on its text shows the menu
    // recording that it was shown.
    dir.write("pellix.ini", "[game]\nsettings_shown = false\n");
    Settings file; // settings_shown false
    auto mn = menu(file, true);
    PlayRuntime rt(m, window, &audio, nullptr, enhanced(), clock);
    rt.attachMenu(mn.get(), file, nullptr, 0, "", 0);
    // Field 1: the menu opens by itself and the player leaves it with Esc.
    window.script = {{}, {}, {0, false, true}};
    field(rt, 1);
    EXPECT_FALSE(mn->isOpen);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"menu open", "menu closed"}));
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"paused", "resumed"}));
    EXPECT_GE(clock.sleeps, 1); // 8 ms steps
    std::string text, e;
    ASSERT_TRUE(read_file(ini, text, e)) << e;
    EXPECT_EQ(text, "[game]\nsettings_shown = true\n");
    // Later fields do not open it again, even with settings_shown still false
    // in another menu's eyes.
    mn->edited.settings_shown = false;
    window.calls.clear();
    // The script is used up and its Esc was taken, so a menu opening by itself here would show up
    // as new window calls.
    field(rt, 2);
    field(rt, 3);
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(PlayMenuTest, NeverByItselfWithoutMayWriteOrAFontButAlwaysOnRequest) {
    Settings file;
    auto noWrite = menu(file, false);
    PlayRuntime rt(m, window, &audio, nullptr, enhanced(), clock);
    rt.attachMenu(noWrite.get(), file, nullptr, 0, "", 0);
    field(rt, 1);
    EXPECT_TRUE(window.calls.empty());
    // F1: open, then F1 again closes.
    window.script = {{0, true}, {}, {0, true}};
    field(rt, 2);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"menu open", "menu closed"}));
    // The file was never created, and opening and closing the menu must not create it when writing
    // is not allowed.
    EXPECT_FALSE(std::filesystem::exists(ini));

    // A missing font outweighs the request: the menu would have nothing to draw its text with, so
    // F1 is ignored.
    noWrite->font.loaded = false;
    window.calls.clear();
    window.script = {{0, true}};
    field(rt, 3);
    EXPECT_TRUE(window.calls.empty());
}

// The A that chose EXIT must not also reach the game. Only the buttons held at closing are masked,
// each until it is seen released, while other buttons pass through.
TEST_F(PlayMenuTest, AButtonHeldWhenTheMenuClosedWaitsUntilReleased) {
    Settings file;
    file.settings_shown = true;
    auto mn = menu(file, false);
    PlayRuntime rt(m, window, &audio, nullptr, enhanced(), clock);
    rt.attachMenu(mn.get(), file, nullptr, 0, "", 0);
    // Open with F1; on EXIT (Up from the first row) A closes it and stays held.
    window.script = {{0, true}, {}, {0x1000}, {}, {kA}};
    field(rt, 1);
    EXPECT_FALSE(mn->isOpen);
    // The script has run out, so its last step stays in force and keeps A down over the next field
    // as well.
    EXPECT_EQ(m.pads.words[0], 0); // A is still held
    field(rt, 2);
    EXPECT_EQ(m.pads.words[0], 0);
    window.script = {{kA | kRight}};
    field(rt, 3);
    EXPECT_EQ(m.pads.words[0], kRight); // a new button counts at once
    window.script = {{0}, {kA}};
    // This field only sees A released, which lifts the mask; the press in the following field is
    // then a new one and reaches the game.
    field(rt, 4);
    field(rt, 5);
    EXPECT_EQ(m.pads.words[0], kA); // released once, then pressed again
}

TEST_F(PlayMenuTest, ARestartThatStartsEndsTheRunAndOneThatFailsGoesOn) {
    for (const bool started : {true, false}) {
        Settings file;
        file.settings_shown = true;
        auto mn = menu(file, false);
        PlayRuntime rt(m, window, &audio, nullptr, enhanced(), clock);
        int restarts = 0;
        // The callback counts its calls and returns, through the comma operator, whether the new
        // program started. That result decides between ending this run and carrying on.
        rt.attachMenu(
            mn.get(), file, [&] { return ++restarts, started; }, 0, "", 0);
        // A change that needs a restart; from the first row Up gives EXIT, Up
        // again RESTART.
        mn->changeChoice(12, +1); // the renderer row: modern to vantor
        ASSERT_TRUE(mn->needsRestart());
        // An empty step follows each press of Up, so the menu sees two separate presses rather
        // than one held button.
        window.script = {{0, true}, {}, {0x1000}, {}, {0x1000}, {}, {kA}};
        testing::internal::CaptureStderr();
        if (started)
            EXPECT_THROW(field(rt, 1), vtr::Machine::StopRun);
        else
            field(rt, 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(restarts, 1);
        // The request is cleared after a failed start too, so the next field does not try again by
        // itself.
        EXPECT_FALSE(mn->restartRequested);
        EXPECT_EQ(err, started ? "" : "play: Pellix could not be started again\n");
    }
}

TEST_F(PlayMenuTest, ClosingTheWindowInsideTheMenuWritesThenStops) {
    dir.write("pellix.ini", "[video]\nhud = race\n");
    Settings file;
    file.settings_shown = true;
    auto mn = menu(file, true);
    PlayRuntime rt(m, window, &audio, nullptr, enhanced(), clock);
    rt.attachMenu(mn.get(), file, nullptr, 0, "", 0);
    // F1, then Down to the hud row, A changes it, then the window closes.
    window.script = {{0, true}, {}};
    // Each Down is followed by a release, which makes eight separate presses and moves the cursor
    // eight rows.
    for (int i = 0; i < 8; ++i) window.script.insert(window.script.end(), {{kDown}, {}});
    window.script.insert(window.script.end(), {{kA}, {}, {0, false, false, true}});
    // The closing step makes pumpEvents return false inside the menu's loop, and the run ends by
    // an exception that passes through the field. The change must be in the file and the menu
    // marked closed before that.
    EXPECT_THROW(field(rt, 1), vtr::Machine::StopRun);
    std::string text, e;
    ASSERT_TRUE(read_file(ini, text, e)) << e;
    EXPECT_EQ(text, "[video]\nhud = fixed\n");
    EXPECT_EQ(window.calls.back(), "menu closed");
    EXPECT_EQ(rt.applied().hud, 1); // applied as soon as it changed
}

TEST_F(PlayMenuTest, ASettingsShotOpensOnItsRowAtItsFieldAndEndsTheRun) {
    Settings file;
    file.settings_shown = true;
    auto mn = menu(file, false);
    PlayRuntime rt(m, window, &audio, nullptr, enhanced(), clock);
    // The last three arguments ask for a shot at field 3, its path and the row to start on. The
    // other tests pass 0, an empty path and 0, which asks for none.
    rt.attachMenu(mn.get(), file, nullptr, 3, (dir / "menu.ppm").string(), 99);
    window.script = {{kDown}, {kDown}, {kDown}}; // no input reaches a shot's menu
    field(rt, 1);
    field(rt, 2);
    EXPECT_TRUE(window.calls.empty());
    testing::internal::CaptureStderr();
    // The run ends even though no picture could be saved: this window never shows one, so only the
    // message tells of it.
    EXPECT_THROW(field(rt, 3), vtr::Machine::StopRun);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "play: no settings menu shot: no picture was shown\n");
    EXPECT_EQ(mn->cursor, int32_t(mn->selectable.size()) - 1); // row 99, clamped
    EXPECT_EQ(window.calls, (std::vector<std::string>{"menu open", "menu closed"}));
}

// applySettings only notes the wish; readPads carries it out once the game state allows. In states
// 14, 16 and 20 the old mode stays, and in 30 and 13 the new one is taken. Changing the mode in a
// race would swap the controls under the player.
TEST_F(PlayMenuTest, SteeringChangesWaitUntilTheGameLeavesTheRaceStates) {
    PlayRuntime rt(m, window, &audio, nullptr, enhanced(), clock);
    Settings s;
    // No menu is attached, so the test hands settings to applySettings directly and depends on no
    // cursor or script.
    rt.attachMenu(nullptr, s, nullptr, 0, "", 0);
    m.write32(kGameState, 20);
    s.steering = 1;
    rt.applySettings(s);
    rt.readPads(m);
    EXPECT_EQ(m.pads.analog[0].mode, 0);
    m.write32(kGameState, 14);
    rt.readPads(m);
    EXPECT_EQ(m.pads.analog[0].mode, 0);
    m.write32(kGameState, 30);
    rt.readPads(m);
    EXPECT_EQ(m.pads.analog[0].mode, 1);
    m.write32(kGameState, 16);
    s.steering = 0;
    rt.applySettings(s);
    rt.readPads(m);
    EXPECT_EQ(m.pads.analog[0].mode, 1); // back to digital only after the race too
    m.write32(kGameState, 13);
    rt.readPads(m);
    EXPECT_EQ(m.pads.analog[0].mode, 0);
}

// Percentages become fractions, 40 giving 0.4. Part of the effect lands in the runtime's options
// and part in switches of the vtr namespace, which outlive the runtime, so both the off and the on
// values are checked.
TEST_F(PlayMenuTest, ThePictureSettingsTakeEffectOnAnEnhancedPicture) {
    PlayRuntime rt(m, window, &audio, nullptr, enhanced(), clock);
    Settings s;
    rt.attachMenu(nullptr, s, nullptr, 0, "", 0);
    s.display = 1;
    s.crt_mask = 3;
    s.crt_strength = 40;
    s.crt_beam_brightness = 85;
    s.aspect = 21.0 / 9.0;
    s.hud = 2;
    s.renderer = 0;
    s.draw_distance = 0;
    s.texture_filter = 2;
    s.anisotropy = 16;
    // With the CRT display chosen, this value decides the resolution in force, which is why the
    // options report 1 although s.resolution was not touched.
    s.crt_resolution = 1;
    rt.applySettings(s);
    const PlayOptions& o = rt.options();
    EXPECT_EQ(o.resolution, 1); // the CRT's 1x
    EXPECT_EQ(o.crtDisplay, 1);
    EXPECT_EQ(o.crtMask, 3);
    EXPECT_FLOAT_EQ(o.crtStrength, 0.4f);
    EXPECT_FLOAT_EQ(o.crtBeamBrightness, 0.85f);
    EXPECT_EQ(o.aspect, 21.0 / 9.0);
    EXPECT_EQ(o.hud, 2);
    EXPECT_FALSE(o.modern);
    EXPECT_FALSE(vtr::capture_scene);
    EXPECT_EQ(vtr::draw_distance_cells, 0);
    EXPECT_FALSE(vtr::draw_distance_full);
    EXPECT_EQ(rt.textureFilter(), 2);
    EXPECT_EQ(rt.anisotropy(), 16);
    EXPECT_EQ(vtr::wide_extra_width, wide_extra_width_for(21.0 / 9.0));
    EXPECT_EQ(rt.applied().crt_mask, 3);

    s.aspect = 0; // fill: the window's 16:9
    s.renderer = 1;
    s.draw_distance = 1;
    rt.applySettings(s);
    EXPECT_EQ(vtr::wide_extra_width, wide_extra_width_for(1280.0 / 720.0));
    EXPECT_TRUE(vtr::capture_scene);
    EXPECT_EQ(vtr::draw_distance_cells, 63);
    EXPECT_TRUE(vtr::draw_distance_full);

    // Changed switches empty the scene capture: nothing of the old frames is drawn.
    gfx::wide_records.emplace_back();
    gfx::corner_banks[0].present.resize(2, true);
    gfx::capture_queue.emplace_back();
    s.renderer = 0;
    rt.applySettings(s);
    EXPECT_TRUE(gfx::wide_records.empty());
    EXPECT_TRUE(gfx::corner_banks[0].present.empty());
    EXPECT_TRUE(gfx::capture_queue.empty());
}

// Resolution 0 is the original picture and the other values are enhanced ones. A change across
// that line is ignored while running, so 2 to 0 stays 2, but 2 to 5 is within the enhanced side
// and takes effect at once.
TEST_F(PlayMenuTest, TheOriginalPictureAndAnEnhancedOneSwitchOnlyByARestart) {
    struct Case {
        int32_t start;
        int32_t chosen;
        int32_t after;
    };
    for (const Case c :
         {Case{-1, 0, -1}, Case{2, 0, 2}, Case{0, 4, 0}, Case{2, 5, 5}, Case{0, 0, 0}}) {
        Settings start;
        start.resolution = c.start;
        PlayArgs a;
        a.paced = false;
        PlayRuntime rt(m, window, &audio, nullptr, make_play_options(start, a), clock);
        rt.attachMenu(nullptr, start, nullptr, 0, "", 0);
        Settings s = start;
        s.resolution = c.chosen;
        // Differs from the mask of 1 that the original picture keeps, so the check below can tell
        // whether the setting was taken.
        s.crt_mask = 0;
        rt.applySettings(s);
        EXPECT_EQ(rt.options().resolution, c.after) << c.start << " " << c.chosen;
        // The original picture takes nothing of the enhanced picture's settings.
        EXPECT_EQ(rt.options().crtMask, c.after == 0 ? 1 : 0);
    }
}

// The rate is not switched in place: a differing wish is left in pendingTick, and 0 means that
// nothing is pending. Wanting 60 with 30 in force gives 60, and wanting 60 with 60 in force gives
// 0. With resolution 0 nothing is left pending, even when the rates differ.
TEST_F(PlayMenuTest, TheLogicRateWaitsAsThePendingRate) {
    struct Case {
        int32_t tick;
        int32_t resolution;
        uint8_t inForce;
        uint8_t pending;
    };
    for (const Case c : {Case{60, -1, 30, 60}, Case{60, -1, 60, 0}, Case{30, -1, 60, 30},
                         Case{60, 0, 30, 0}, Case{30, 2, 30, 0}}) {
        PlayRuntime rt(m, window, &audio, nullptr, enhanced(), clock);
        Settings s;
        rt.attachMenu(nullptr, s, nullptr, 0, "", 0);
        m.tick = c.inForce;
        // A value that no case expects, so applySettings must write the field even when the result
        // is that nothing is pending.
        m.pendingTick = 99;
        s.tick = c.tick;
        s.resolution = c.resolution;
        rt.applySettings(s);
        EXPECT_EQ(m.pendingTick, c.pending)
            << c.tick << " " << c.resolution << " " << int(c.inForce);
    }
}

TEST_F(PlayMenuTest, TheWindowFollowsFullScreenAndTheWindowSize) {
    struct Case {
        bool wasFull;
        int32_t oldScale;
        bool full;
        int32_t scale;
        double aspect;
        int32_t resolution;
        std::vector<std::string> calls;
    };
    // The height is 240 times the scale and the width follows the aspect: scale 2 gives 480, and
    // 480 * 16 / 9 is 853 with the fraction dropped. Resolution 0 and aspect 0 both use 4:3, hence
    // 640. The size is set only when the window ends up windowed, either after a changed scale or
    // on leaving full screen.
    const Case cases[] = {
        {true, 3, true, 2, 16.0 / 9.0, -1, {}},
        {true, 3, false, 3, 16.0 / 9.0, -1, {"windowed", "size 1280x720"}},
        {false, 3, false, 2, 16.0 / 9.0, -1, {"size 853x480"}},
        {false, 3, false, 2, 16.0 / 9.0, 0, {"size 640x480"}},
        {false, 3, false, 2, 4.0 / 3.0, -1, {"size 640x480"}},
        {false, 3, false, 2, 0, -1, {"size 640x480"}},
        {false, 3, false, 3, 16.0 / 9.0, -1, {}},
        {false, 3, true, 5, 16.0 / 9.0, -1, {"fullscreen"}},
    };
    for (const Case& c : cases) {
        PlayRuntime rt(m, window, &audio, nullptr, enhanced(), clock);
        Settings before;
        before.fullscreen = c.wasFull;
        before.scale = c.oldScale;
        rt.attachMenu(nullptr, before, nullptr, 0, "", 0);
        Settings s = before;
        s.fullscreen = c.full;
        s.scale = c.scale;
        s.aspect = c.aspect;
        s.resolution = c.resolution;
        // The window is shared by all the cases, so calls left from the previous one, or made
        // while setting up, must not be counted.
        window.calls.clear();
        rt.applySettings(s);
        EXPECT_EQ(window.calls, c.calls) << c.full << " " << c.scale << " " << c.aspect;
    }
}

TEST_F(PlayMenuTest, ChoosingTheHdVersionTurnsTheBeamOff) {
    Settings s;
    s.display = 1;
    s.crt_beam = true;
    PlayArgs a; // paced
    PlayRuntime rt(m, window, &audio, nullptr, make_play_options(s, a), clock);
    rt.attachMenu(nullptr, s, nullptr, 0, "", 0);
    ASSERT_TRUE(rt.beam().running());
    // A field of about 16.683 ms over a refresh of 8.333 ms at 120 Hz gives about 2.002 refreshes
    // a field.
    EXPECT_FLOAT_EQ(rt.options().crtBeamRefreshes, float(kFieldNs / (1e9 / 120)));
    s.display = 0;
    testing::internal::CaptureStderr();
    // crt_beam is still true in these settings; leaving the CRT display is enough to stop the
    // beam, and the refresh count must fall back to 0 with it.
    rt.applySettings(s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "play: crt_beam off: the settings menu chose the HD version\n");
    EXPECT_FALSE(rt.beam().running());
    EXPECT_EQ(rt.options().crtBeamRefreshes, 0.0f);
}

TEST_F(PlayMenuTest, WithoutFlipsTheBeamHoldsEachFieldThenTurnsOffAndPacingTakesOver) {
    Settings s;
    s.display = 1;
    s.crt_beam = true;
    PlayArgs a; // paced
    std::string error;
    auto log = open_frame_log((dir / "frames.csv").string(), error, true);
    ASSERT_TRUE(log) << error;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        PlayRuntime rt(m, window, &audio, log.get(), make_play_options(s, a), clock);
        // In fields 1 to 599 the beam sleeps once and holds each field for at least a full period.
        // Field 600 is where it gives up, having seen no flip, and returns without a sleep. Field
        // 601 runs without the beam, and its timing is left unchecked.
        for (uint64_t f = 1; f <= 601; ++f) {
            const int before = clock.sleeps;
            const int64_t start = clock.t;
            field(rt, f);
            if (f <= 600) {
                EXPECT_EQ(clock.sleeps, before + (f < 600 ? 1 : 0)) << f;
                if (f < 600) {
                    EXPECT_GE(clock.t, start + 16'683'333) << f;
                }
            }
            EXPECT_EQ(rt.beam().running(), f < 600) << f;
        }
    }
    // The log is released before its file is read, so that all rows have reached the disk.
    log.reset();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, "play: crt_beam off: the display does not pace the presents (no flip seen)\n");
    // A result of 0 from rfind with position 0 means that the output starts with this text. The
    // figures between this part and the ending checked next are left open.
    EXPECT_EQ(out.rfind("play: crt beam: 120.000 Hz measured (mode 120.000 Hz), 2.0020 refreshes "
                        "a field; 600 fields, ",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("sound rate 1.00000 (not measured); beam off at field 600\n"),
              std::string::npos)
        << out;
    std::string text;
    ASSERT_TRUE(read_file(dir / "frames.csv", text, error)) << error;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 602); // header and 601 rows
}

} // namespace
} // namespace kel::app
