// One field of play on a scripted window and clock: the order of its steps,
// the frame-log row, pacing, the close, the pads into the machine and the
// input script after them; the analog steering and the wide-picture width.
#include "app/play_runtime.h"

#include "app/host_window.h"
#include "app/input_script.h"
#include "fixtures/temp_dir.h"
#include "gfx/capture.h"
#include "vtr/machine_test.h"
#include "vtr/switches.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kel::app {
namespace {

struct ScriptedWindow : HostWindow {
    bool open = true;
    uint16_t pad1 = 0, pad2 = 0;
    int16_t axis1 = 0;
    int pumps = 0;
    void* nativeHandle() override { return nullptr; }
    void pixelSize(int32_t& w, int32_t& h) override {
        w = 1280;
        h = 720;
    }
    bool pumpEvents() override {
        ++pumps;
        return open;
    }
    void pads(uint16_t& p1, uint16_t& p2) override {
        p1 = pad1;
        p2 = pad2;
    }
    void steeringAxes(int16_t& a1, int16_t& a2) override {
        a1 = axis1;
        a2 = 0;
    }
    double refreshRate() override { return 60; }
    bool takeMenuRequest() override { return false; }
    void setMenuOpen(bool) override {}
    bool takeMenuEscape() override { return false; }
    void setFullscreen(bool) override {}
    void setSize(int32_t, int32_t) override {}
};

// Every read advances 1 µs, so that each measured span is visible.
struct TickingClock : PaceClock {
    int64_t t = 0;
    std::vector<int64_t> sleeps;
    int64_t now() override { return t += 1000; }
    void sleepUntil(int64_t until) override {
        sleeps.push_back(until);
        if (until > t) t = until;
    }
    void pause() override { t += 10'000; }
};

std::vector<std::string> lines_of(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<int64_t> values_of(const std::string& line) {
    std::vector<int64_t> out;
    size_t start = 0;
    for (;;) {
        out.push_back(std::stoll(line.substr(start)));
        size_t comma = line.find(',', start);
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

enum Col {
    field,
    start_ns,
    game_ns,
    events_ns,
    present_ns,
    deadline_ns,
    wake_ns,
    late_ns,
    interval_ns,
    resync,
    shown_ns,
    spin_ns,
    missed,
    presents
};

class PlayRuntimeTest : public vtr::testing::MachineTest {
  protected:
    ScriptedWindow window;
    TickingClock clock;
    fixtures::TempDir dir;

    std::vector<std::vector<int64_t>> run_fields(PlayOptions options, int fields, int64_t game_ns) {
        std::string error;
        auto log = open_frame_log((dir / "frames.csv").string(), error, false);
        EXPECT_TRUE(log) << error;
        {
            PlayRuntime rt(m, window, nullptr, log.get(), options, clock);
            for (int f = 1; f <= fields; ++f) {
                m.fieldCounter = uint64_t(f);
                rt.onField(m);
                clock.t += game_ns; // the game computes the next field
            }
        }
        log.reset();
        auto lines = lines_of(dir / "frames.csv");
        std::vector<std::vector<int64_t>> rows;
        for (size_t i = 1; i < lines.size(); ++i) rows.push_back(values_of(lines[i]));
        return rows;
    }
};

TEST_F(PlayRuntimeTest, UnpacedRowsMeasureEachStepAndNeverWait) {
    PlayOptions o;
    o.paced = false;
    auto rows = run_fields(o, 3, 2'000'000);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][field], 1);
    EXPECT_EQ(rows[0][game_ns], 0); // nothing before the first field
    EXPECT_EQ(rows[0][interval_ns], 0);
    EXPECT_GT(rows[1][game_ns], 2'000'000);
    EXPECT_GT(rows[1][interval_ns], 2'000'000);
    for (const auto& r : rows) {
        EXPECT_EQ(r.size(), 14u);
        EXPECT_EQ(r[presents], 0); // no picture without a renderer
        EXPECT_EQ(r[missed], 0);
        EXPECT_EQ(r[spin_ns], 0);
        EXPECT_GT(r[events_ns], 0);
        EXPECT_LT(r[shown_ns], r[deadline_ns]); // the deadline is the time after the pads
        EXPECT_EQ(r[late_ns], r[wake_ns] - r[deadline_ns]);
    }
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(window.pumps, 3);
}

TEST_F(PlayRuntimeTest, PacedFieldsFollowTheDeadlineGridFromTheTimeBase) {
    PlayOptions o;
    o.paced = true;
    auto rows = run_fields(o, 3, 2'000'000);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][deadline_ns], 16'683'333);
    EXPECT_EQ(rows[1][deadline_ns], 33'366'666);
    EXPECT_EQ(rows[2][deadline_ns], 50'050'000);
    EXPECT_EQ(rows[0][spin_ns], 0); // the first field presents at once
    // Later fields wait for the present 6 ms after the last deadline.
    EXPECT_GE(rows[1][shown_ns], 16'683'333 + 6'000'000);
    EXPECT_GT(rows[1][spin_ns], 0);
    for (const auto& r : rows) {
        EXPECT_EQ(r[resync], 0);
        EXPECT_EQ(r[late_ns], 1000); // woken at the deadline: one clock read later
    }
}

TEST_F(PlayRuntimeTest, AClosedWindowStopsTheRunBeforeAnythingElse) {
    PlayOptions o;
    PlayRuntime rt(m, window, nullptr, nullptr, o, clock);
    window.open = false;
    window.pad1 = 0x8000;
    EXPECT_THROW(rt.onField(m), vtr::Machine::StopRun);
    EXPECT_EQ(m.pads.words[0], 0); // the pads were not read
}

TEST_F(PlayRuntimeTest, PadsGoIntoTheMachineAndTheInputScriptComesAfterThem) {
    PlayOptions o;
    o.paced = false;
    PlayRuntime rt(m, window, nullptr, nullptr, o, clock);
    window.pad1 = 0x0400;
    window.pad2 = 0x8000;
    m.fieldCounter = 5;
    play_on_field(rt, nullptr, 0, m);
    EXPECT_EQ(m.pads.words[0], 0x0400);
    EXPECT_EQ(m.pads.words[1], 0x8000);
    EXPECT_EQ(m.pads.analog[0].mode, 0);
    InputScript script;
    std::string error;
    ASSERT_TRUE(parse_input_script("7 P2_B\n", "t.inp", script, error)) << error;
    play_on_field(rt, &script, 2, m); // field 5 + offset 2
    EXPECT_EQ(m.pads.words[1], 1u << 8);
    EXPECT_EQ(m.pads.words[0], 0);
}

TEST_F(PlayRuntimeTest, AnalogSteeringMakesPadOneAnalogWithTheShouldersInTheRecord) {
    PlayOptions o;
    o.paced = false;
    o.steering = 1;
    PlayRuntime rt(m, window, nullptr, nullptr, o, clock);
    window.pad1 = (1u << 7) | (1u << 3) | (1u << 10); // R, L, A
    window.axis1 = 32767;
    rt.readPads(m);
    EXPECT_EQ(m.pads.analog[0].mode, 1);
    EXPECT_EQ(m.pads.analog[0].x, 255);
    EXPECT_EQ(m.pads.analog[0].y, 128);
    EXPECT_EQ(m.pads.analog[0].r, 255);
    EXPECT_EQ(m.pads.analog[0].l, 255);
    EXPECT_EQ(m.pads.words[0], 1u << 10);
    EXPECT_EQ(m.pads.analog[1].mode, 0); // pad 2 stays digital
}

TEST(AnalogSteering, DeadZoneEndsAndTheDigitalDirections) {
    const struct {
        int16_t axis;
        uint16_t pad;
        uint8_t x;
    } cases[] = {
        {0, 0, 128},          {-3000, 0, 128},        {-3001, 0, 128},    {-32768, 0, 0},
        {32767, 0, 255},      {0, 1u << 14, 0},       {0, 1u << 15, 255}, {3000, 1u << 14, 0},
        {17884, 0, 128 + 64}, {-17884, 1u << 15, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analog_steering_x(c.axis, c.pad), c.x) << c.axis << " " << c.pad;
}

TEST(WideExtraWidth, NothingUpToTenBySevenThenEvenColumns) {
    EXPECT_EQ(wide_extra_width_for(4.0 / 3.0), 0);
    EXPECT_EQ(wide_extra_width_for(10.0 / 7.0), 0);
    EXPECT_EQ(wide_extra_width_for(16.0 / 9.0), 44);
    EXPECT_EQ(wide_extra_width_for(21.0 / 9.0), 2 * 56);
}

TEST_F(PlayRuntimeTest, TheRunsSwitchesAreSetAndClearedWithTheRuntime) {
    PlayOptions o;
    o.resolution = 2;
    o.aspect = 0; // fill: the window's 16:9
    o.modern = true;
    o.drawDistanceFull = true;
    {
        PlayRuntime rt(m, window, nullptr, nullptr, o, clock);
        EXPECT_EQ(vtr::wide_extra_width, 44);
        EXPECT_TRUE(vtr::capture_scene);
        EXPECT_TRUE(vtr::precise_trig);
        EXPECT_EQ(vtr::draw_distance_cells, 63);
    }
    EXPECT_EQ(vtr::wide_extra_width, 0);
    EXPECT_FALSE(vtr::capture_scene);
    EXPECT_FALSE(vtr::precise_trig);
    EXPECT_EQ(vtr::draw_distance_cells, 63); // kept
    o.resolution = 0;
    PlayRuntime original(m, window, nullptr, nullptr, o, clock);
    EXPECT_EQ(vtr::wide_extra_width, 0);
    EXPECT_FALSE(vtr::capture_scene);
}

TEST_F(PlayRuntimeTest, TheSceneCaptureIsEmptiedWhenTheRuntimeIsMadeAndDestroyed) {
    const auto fill = [] {
        gfx::wide_records.emplace_back();
        gfx::corner_banks[1].corners.resize(3);
        gfx::corner_banks[1].present.resize(3, true);
        gfx::capture_queue.emplace_back();
    };
    const auto empty = [] {
        return gfx::wide_records.empty() && gfx::corner_banks[1].corners.empty() &&
               gfx::corner_banks[1].present.empty() && gfx::capture_queue.empty();
    };
    PlayOptions o;
    o.resolution = 2;
    o.modern = true;
    fill();
    {
        PlayRuntime rt(m, window, nullptr, nullptr, o, clock);
        EXPECT_TRUE(empty()) << "made";
        fill();
    }
    EXPECT_TRUE(empty()) << "destroyed";
}

TEST_F(PlayRuntimeTest, ShotsAreDueAtTheListedFieldsAndEveryKth) {
    PlayOptions o;
    PlayRuntime rt(m, window, nullptr, nullptr, o, clock);
    std::string error;
    EXPECT_FALSE(rt.shotDue(100)); // no folder, no shots
    ASSERT_TRUE(rt.setShots((dir / "a" / "b").string(), {100, 200}, 0, error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    EXPECT_TRUE(rt.shotDue(100));
    EXPECT_TRUE(rt.shotDue(200));
    EXPECT_FALSE(rt.shotDue(0)); // "--shot-every 0" takes none
    EXPECT_FALSE(rt.shotDue(150));
    ASSERT_TRUE(rt.setShots((dir / "a").string(), {7}, 50, error));
    EXPECT_TRUE(rt.shotDue(7));
    EXPECT_TRUE(rt.shotDue(100));
    EXPECT_FALSE(rt.shotDue(75));
    // A file where the folder should be.
    const auto file = dir.write("file", "x");
    EXPECT_FALSE(rt.setShots((file / "sub").string(), {}, 1, error));
    EXPECT_NE(error.find("cannot make the folder"), std::string::npos);
}

TEST_F(PlayRuntimeTest, TheCrashContextIsTheFieldCounter) {
    m.fieldCounter = 1234;
    EXPECT_EQ(crash_status_text(), "field: 1234\n");
}

} // namespace
} // namespace kel::app
