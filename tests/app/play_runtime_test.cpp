// One field of play on a scripted window and clock: the order of its steps,
// the frame-log row, pacing, the close, the pads into the machine and the
// input script after them; the analog steering and the wide-picture width; the wide picture
// handed to the renderer and its shot.
#include "app/play_runtime.h"

#include "app/host_window.h"
#include "app/input_script.h"
#include "fixtures/temp_dir.h"
#include "gfx/capture.h"
#include "gfx/renderer.h"
#include "vtr/machine_test.h"
#include "vtr/switches.h"
#include "vtr/zra1.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kel::app {
namespace {

// Drives PlayRuntime with a scripted window, a clock that moves only when it is used and, for wide
// pictures, a renderer that records its calls. A field pumps the window's events, reads the pads
// into the machine, presents and logs a row; the tests then look at the machine, the log, the
// recorded calls and the shots. The runtime also sets switches in vtr and empties capture lists in
// gfx, all of them global, when it is made and destroyed. A test must therefore queue a capture or
// change a switch after it has made the runtime.
struct ScriptedWindow : HostWindow {
    bool open = true;
    uint16_t pad1 = 0, pad2 = 0;
    int16_t axis1 = 0;
    int pumps = 0;
    void* nativeHandle() override { return nullptr; }
    // 1280 by 720 is 16:9, which is the shape a runtime with aspect 0 takes from the window.
    void pixelSize(int32_t& w, int32_t& h) override {
        w = 1280;
        h = 720;
    }
    // Counts its calls, so that a test can tell that each field pumps once; setting open to false
    // plays a closed window.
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
    // The step comes before the value is returned: the first read gives 1000, and no two reads are
    // equal.
    int64_t now() override { return t += 1000; }
    // The request is recorded even if its time has passed, but time never runs backwards: it moves
    // only when the target lies ahead.
    void sleepUntil(int64_t until) override {
        sleeps.push_back(until);
        if (until > t) t = until;
    }
    // A pause moves time by 10 µs, so a loop that spins until a given time gets there.
    void pause() override { t += 10'000; }
};

// A file that cannot be opened gives an empty list and no failure here, so callers have to check
// how many lines they got.
std::vector<std::string> lines_of(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// std::stoll stops at the comma, so each substring may run on to the end of the line: "12,0" gives
// 12, then 0 from position 3. Text that is not a number throws, so the log's heading must not be
// passed in.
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

// Positions in a log row, so the order has to match the columns as they are written. An unscoped
// enum lets the names index a row directly; presents is 13, the last of 14.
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
    // The runtime works on the window and clock it was given and sees later changes to them, so
    // they belong to the fixture, which outlives a runtime made inside a test.
    ScriptedWindow window;
    TickingClock clock;
    fixtures::TempDir dir;

    // Plays the fields 1 to fields on the fixture's machine and returns one row of numbers for
    // each, read back from the log file. game_ns stands for the time the game takes between two
    // fields.
    std::vector<std::vector<int64_t>> run_fields(PlayOptions options, int fields, int64_t game_ns) {
        std::string error;
        auto log = open_frame_log((dir / "frames.csv").string(), error, false);
        EXPECT_TRUE(log) << error;
        {
            // The runtime holds a bare pointer to the log, so the inner block ends its life before
            // the log is closed.
            PlayRuntime rt(m, window, nullptr, log.get(), options, clock);
            for (int f = 1; f <= fields; ++f) {
                // No game runs here, so the counter that the runtime logs has to be moved by hand.
                m.fieldCounter = uint64_t(f);
                rt.onField(m);
                clock.t += game_ns; // the game computes the next field
            }
        }
        // Closing the log first makes sure that its last rows are in the file before it is read.
        log.reset();
        auto lines = lines_of(dir / "frames.csv");
        std::vector<std::vector<int64_t>> rows;
        // Starts at 1 to skip the heading line, which values_of cannot convert.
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
    // Strictly more than the 2 ms added by hand, because the clock reads in between add 1 µs each.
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
    // Without pacing the runtime must not ask the clock to sleep, not even for a time already
    // past.
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(window.pumps, 3);
}

TEST_F(PlayRuntimeTest, PacedFieldsFollowTheDeadlineGridFromTheTimeBase) {
    PlayOptions o;
    o.paced = true;
    auto rows = run_fields(o, 3, 2'000'000);
    ASSERT_EQ(rows.size(), 3u);
    // The deadlines are multiples of 1001/60000 s, cut to whole nanoseconds. The third is exactly
    // 50,050,000, whereas adding the rounded 16,683,333 three times would give 50,049,999, so each
    // must be worked out from the base and not from the one before.
    EXPECT_EQ(rows[0][deadline_ns], 16'683'333);
    EXPECT_EQ(rows[1][deadline_ns], 33'366'666);
    EXPECT_EQ(rows[2][deadline_ns], 50'050'000);
    EXPECT_EQ(rows[0][spin_ns], 0); // the first field presents at once
    // Later fields wait for the present 6 ms after the last deadline.
    EXPECT_GE(rows[1][shown_ns], 16'683'333 + 6'000'000);
    EXPECT_GT(rows[1][spin_ns], 0);
    for (const auto& r : rows) {
        EXPECT_EQ(r[resync], 0);
        // sleepUntil leaves the clock exactly at the deadline and the next read adds 1000, so a
        // larger value would mean extra reads or a late wake.
        EXPECT_EQ(r[late_ns], 1000); // woken at the deadline: one clock read later
    }
}

TEST_F(PlayRuntimeTest, AClosedWindowStopsTheRunBeforeAnythingElse) {
    PlayOptions o;
    PlayRuntime rt(m, window, nullptr, nullptr, o, clock);
    window.open = false;
    // A pressed button that would show up in the machine if the pads were read before the close
    // was noticed.
    window.pad1 = 0x8000;
    // The close leaves onField as an exception, so none of the later steps of that field run.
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
    // With no script, the window's two pad words reach the machine unchanged.
    play_on_field(rt, nullptr, 0, m);
    EXPECT_EQ(m.pads.words[0], 0x0400);
    EXPECT_EQ(m.pads.words[1], 0x8000);
    EXPECT_EQ(m.pads.analog[0].mode, 0);
    InputScript script;
    std::string error;
    ASSERT_TRUE(parse_input_script("7 P2_B\n", "t.inp", script, error)) << error;
    // The script's line is for field 7 and the machine is at 5, so only the offset of 2 makes it
    // apply.
    play_on_field(rt, &script, 2, m); // field 5 + offset 2
    EXPECT_EQ(m.pads.words[1], 1u << 8);
    // The window still reports 0x0400 for pad 1. The script replaces both pads, also the one its
    // line does not name.
    EXPECT_EQ(m.pads.words[0], 0);
}

TEST_F(PlayRuntimeTest, AnalogSteeringMakesPadOneAnalogWithTheShouldersInTheRecord) {
    PlayOptions o;
    o.paced = false;
    o.steering = 1;
    PlayRuntime rt(m, window, nullptr, nullptr, o, clock);
    window.pad1 = (1u << 7) | (1u << 3) | (1u << 10); // R, L, A
    window.axis1 = 32767;
    // Called directly, since the pads are the only step under test; no field has to be presented.
    rt.readPads(m);
    EXPECT_EQ(m.pads.analog[0].mode, 1);
    EXPECT_EQ(m.pads.analog[0].x, 255);
    EXPECT_EQ(m.pads.analog[0].y, 128);
    EXPECT_EQ(m.pads.analog[0].r, 255);
    EXPECT_EQ(m.pads.analog[0].l, 255);
    // The two shoulder bits have moved into the l and r values as full presses, so only A is left
    // in the word. Leaving them in both places would report each press twice.
    EXPECT_EQ(m.pads.words[0], 1u << 10);
    EXPECT_EQ(m.pads.analog[1].mode, 0); // pad 2 stays digital
}

TEST(AnalogSteering, DeadZoneEndsAndTheDigitalDirections) {
    // Travel counts from the edge of the dead zone: -3001 is just outside it and still gives 128,
    // without a jump. 17884 is half way from 3000 to 32767 and gives half the throw, 64. Bits 14
    // and 15 are left and right; they act only while the axis is in the dead zone, so in the last
    // row the axis wins over right.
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
    // 352 columns fill 10:7, so 16:9 needs about 438, or 43 more on each side; half of that,
    // 21.51, is rounded to 22 and doubled to keep the count even, giving 44.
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
        // The inner scope ends the runtime early, so that the values it leaves behind can be
        // checked.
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
    // The wide aspect and the modern renderer stay on, which shows that resolution 0 alone keeps
    // both the widening and the scene capture off.
    o.resolution = 0;
    PlayRuntime original(m, window, nullptr, nullptr, o, clock);
    EXPECT_EQ(vtr::wide_extra_width, 0);
    EXPECT_FALSE(vtr::capture_scene);
}

TEST_F(PlayRuntimeTest, TheSceneCaptureIsEmptiedWhenTheRuntimeIsMadeAndDestroyed) {
    // Puts at least one entry into each list that empty looks at, so that a list the runtime
    // forgets is noticed.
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
    // Leftovers from before the runtime, such as an earlier run would leave, must not reach its
    // first picture.
    fill();
    {
        PlayRuntime rt(m, window, nullptr, nullptr, o, clock);
        EXPECT_TRUE(empty()) << "made";
        // Filled again, because the constructor has just emptied the lists and the destructor
        // needs something to clear.
        fill();
    }
    EXPECT_TRUE(empty()) << "destroyed";
}

TEST_F(PlayRuntimeTest, ShotsAreDueAtTheListedFieldsAndEveryKth) {
    PlayOptions o;
    PlayRuntime rt(m, window, nullptr, nullptr, o, clock);
    std::string error;
    EXPECT_FALSE(rt.shotDue(100)); // no folder, no shots
    // The folder and its missing parent are both created here, before any shot is due.
    ASSERT_TRUE(rt.setShots((dir / "a" / "b").string(), {100, 200}, 0, error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    EXPECT_TRUE(rt.shotDue(100));
    EXPECT_TRUE(rt.shotDue(200));
    EXPECT_FALSE(rt.shotDue(0)); // "--shot-every 0" takes none
    EXPECT_FALSE(rt.shotDue(150));
    // A second call replaces the first plan. Field 100 is now due because it is a multiple of 50,
    // no longer because it is listed.
    ASSERT_TRUE(rt.setShots((dir / "a").string(), {7}, 50, error));
    EXPECT_TRUE(rt.shotDue(7));
    EXPECT_TRUE(rt.shotDue(100));
    EXPECT_FALSE(rt.shotDue(75));
    // A file where the folder should be.
    const auto file = dir.write("file", "x");
    // A folder cannot be made below a plain file, so the call fails and names the reason in the
    // error.
    EXPECT_FALSE(rt.setShots((file / "sub").string(), {}, 1, error));
    EXPECT_NE(error.find("cannot make the folder"), std::string::npos);
}

TEST_F(PlayRuntimeTest, TheCrashContextIsTheFieldCounter) {
    m.fieldCounter = 1234;
    // The function takes no argument, so it has to find the running machine by itself; no runtime
    // is needed for that.
    EXPECT_EQ(crash_status_text(), "field: 1234\n");
}

TEST(WidePictureColumns, EvenColumnsForTheRowsShown) {
    // The result is the number of columns for each side. Fewer rows make the picture wider
    // already, so 208 rows need 28 where 224 need 44. The row with 0 rows shows that an empty
    // picture is left alone.
    const struct {
        int32_t width, rows;
        double aspect;
        int32_t columns;
    } cases[] = {
        {352, 224, 16.0 / 9.0, 44},                               // 2 × round(21.51)
        {352, 224, 4.0 / 3.0, 0},   {352, 224, 320.0 / 224.0, 0}, // not wider than the rows
        {352, 224, 1.43, 0},        // less than half a column on each side
        {352, 208, 16.0 / 9.0, 28}, // 16 letterbox rows: 2 × round(13.69)
        {320, 240, 16.0 / 9.0, 54}, {352, 0, 16.0 / 9.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wide_picture_columns(c.width, c.rows, c.aspect), c.columns)
            << c.width << " x " << c.rows << " at " << c.aspect;
}

// Records what the runtime hands to the renderer; its enhanced pictures have the row number
// in every byte of a row.
class RecordingRenderer : public gfx::Renderer {
  public:
    int presents = 0;
    gfx::PresentOptions presentOptions;
    // Kept to compare addresses: it tells whether the runtime handed over its own scene or none.
    const gfx::CapturedScene* presentScene = nullptr;
    // A copy taken during the call, so that the values can be checked as they were at the present,
    // whatever the runtime does with its scene afterwards.
    gfx::CapturedScene sceneSeen;
    int drawWidth = 0, drawHeight = 0;
    const gfx::CapturedScene* drawScene = nullptr;

    bool presentEnhanced(void*, const gfx::DisplayState&, const gfx::Zra1FrameRef*, uint64_t, int,
                         const gfx::PresentOptions& options, std::string&,
                         const gfx::CapturedScene* scene) override {
        ++presents;
        presentOptions = options;
        presentScene = scene;
        if (scene) sceneSeen = *scene;
        return true;
    }
    bool drawEnhanced(const gfx::DisplayState&, const gfx::Zra1FrameRef*, uint64_t, int width,
                      int height, gfx::Rgb24Picture& out, std::string&,
                      const gfx::CapturedScene* scene) override {
        drawWidth = width;
        drawHeight = height;
        drawScene = scene;
        out.width = width;
        out.height = height;
        out.pixels.resize(size_t(width) * size_t(height) * 3);
        // Marks every byte of a row with its row number, so that the first byte of a cropped shot
        // tells how many rows were cut. The number wraps after 255, so row 288 looks like row 32.
        for (int y = 0; y < height; ++y)
            std::fill_n(out.pixels.begin() + ptrdiff_t(size_t(y) * size_t(width) * 3),
                        size_t(width) * 3, uint8_t(y));
        return true;
    }
    // The remaining methods only satisfy the interface: the calls that would draw or read a
    // picture report failure, and the setters ignore their values.
    bool drawDisplay(const gfx::DisplayState&, gfx::Rgb24Picture&, std::string&) override {
        return false;
    }
    bool drawZra1Frame(const gfx::Zra1FrameRef&, std::vector<uint16_t>&, std::string&,
                       uint64_t*) override {
        return false;
    }
    bool presentOriginal(void*, const gfx::DisplayState&, const gfx::PresentOptions&,
                         std::string&) override {
        return false;
    }
    bool readPresented(gfx::Rgb24Picture&, std::string&) override { return false; }
    double gpuFrameMilliseconds() override { return -1; }
    gfx::FrameCounters frameCounters() override { return {}; }
    void resetFrameCounters() override {}
    void setModern(bool) override {}
    void setExtraPolygons(const std::vector<gfx::ScenePolygon>&) override {}
    int setDepthTest(int) override { return 2; }
    void setTextureFilter(int, int) override {}
    gfx::DepthStats depthStats() override { return {}; }
    void setCrt(const gfx::CrtParams&) override {}
    void setDeferredPresent(bool) override {}
    bool presentDeferred(std::string&) override { return true; }
    bool waitFrameLatency(int64_t&, bool&) override { return false; }
    void setBeam(const gfx::BeamParams&) override {}
    bool redrawBeam(const gfx::BeamParams&, std::string&) override { return false; }
    int hdrOutput() override { return -1; }
    bool crtPicture(const gfx::Rgb24Picture&, const gfx::Rgb24Picture*, int, int, int, int,
                    const int[4], const gfx::CrtParams&, const gfx::BeamParams&, gfx::Rgb24Picture&,
                    std::string&) override {
        return false;
    }
    bool boxPicture(const gfx::Rgb24Picture&, int, int, const int[4], gfx::Rgb24Picture&,
                    std::string&) override {
        return false;
    }
    bool presentOverlay(void*, int, int, const gfx::OverlayPicture&, std::string&,
                        gfx::Rgb24Picture*) override {
        return false;
    }
};

// Writes the high byte first, the order in which the machine's memory holds its words. Bits above
// 16 are dropped, and both bytes must lie inside the vector, which is not checked.
void put16(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t v) {
    bytes[offset] = uint8_t(v >> 8);
    bytes[offset + 1] = uint8_t(v);
}

// A latched 352 x 224 display, a shown ZRA1 list of 20 polygons and its capture, queued once
// the runtime is made.
class WidePictureTest : public PlayRuntimeTest {
  protected:
    RecordingRenderer renderer;
    // Byte offset of the list in the video memory; its commands start 32 bytes later, at 0x2020.
    static constexpr uint32_t kTable = 0x2000;

    void SetUp() override {
        PlayRuntimeTest::SetUp();
        // The devices must be mapped before zra1_device is asked for its chip below.
        m.mapDevices();
        m.zra2.registers.assign(288, 0);
        m.zra2.registers[1] = 0x01; // 352 dots, 224 lines
        m.zra2.vram.assign(0x80000, 0);
        m.zra2.colourRam.assign(0x1000, 0);
        // Stops the set-up here if there is no device, because showList goes through the pointer
        // without a check.
        ASSERT_NE(zra1_device(m), nullptr);
        showList(20);
    }
    void TearDown() override {
        // The queue is global, so an entry left in it would reach the next test.
        gfx::capture_queue.clear();
        PlayRuntimeTest::TearDown();
    }

    // The shown list of count polygons and its capture, alone in the queue.
    void showList(uint32_t count) {
        // Written to the displayed side, because a capture is matched with the list on screen.
        std::vector<uint8_t>& vram = zra1_device(m)->displayed.vram;
        vram.assign(vtr::kZra1VramSize, 0);
        gfx::CaptureFrame f;
        f.tableOffset = kTable;
        f.commandCount = count;
        // Each command takes 32 bytes, and its number k + 1 makes it differ from the others. With
        // 20 commands the last one starts at 0x2280.
        for (uint32_t k = 0; k < count; ++k) {
            vram[kTable + 32 + 32 * k + 1] = 0x04;
            put16(vram, kTable + 32 + 32 * k + 2, k + 1);
        }
        // Copied from the same memory, 640 bytes for 20 commands, so the capture and the shown
        // list agree byte for byte.
        f.commands.assign(vram.begin() + kTable + 32, vram.begin() + kTable + 32 + 32 * count);
        // Only kept here and not queued, as SetUp runs before the test makes its runtime.
        shownCapture = f;
    }
    // Queues the shown list's capture alone (after the runtime was made: it empties the queue).
    void queueCapture() {
        gfx::capture_queue.clear();
        gfx::capture_queue.push_back(shownCapture);
    }
    gfx::CaptureFrame shownCapture;

    // Screen 0 above the sprites, its cells drawn in the first rows rows.
    void hudRows(int32_t rows) {
        std::vector<uint8_t>& r = m.zra2.registers;
        r[0x21] = 0x01;
        r[0xF9] = 1;
        put16(r, 0x30, 0x8000); // one-word names
        r[0x41] = 8;            // plane A at page 8
        // A cell is 8 rows high and the map is 64 cells wide, of which 44 cover the 352 dots. 16
        // rows therefore fill 2 × 44 = 88 cells; rows that do not make up a full 8 are left out.
        for (int32_t row = 0; row < rows / 8; ++row)
            for (uint32_t column = 0; column < 44; ++column)
                put16(m.zra2.vram, 8 * 8192 + (uint32_t(row) * 64 + column) * 2, 0x0200);
        // The names written above point at cell 0x200, 32 bytes each. One byte other than zero
        // keeps that cell from being blank, so that its rows count as drawn.
        m.zra2.vram[0x200 * 32] = 1;
    }

    // Resolution 2 doubles the picture in each direction, which is the factor 2 in the expected
    // shot sizes. Pacing is off so that no test waits for a deadline.
    PlayOptions enhanced(double aspect, bool modern = false) {
        PlayOptions o;
        o.paced = false;
        o.resolution = 2;
        o.aspect = aspect;
        o.modern = modern;
        return o;
    }
};

TEST_F(WidePictureTest, AWidePictureGoesToTheRendererWithItsScene) {
    PlayRuntime rt(m, window, nullptr, nullptr, enhanced(16.0 / 9.0), clock, &renderer);
    queueCapture();
    std::string error;
    ASSERT_TRUE(rt.setShots((dir / "shots").string(), {1}, 0, error)) << error;
    m.fieldCounter = 1;
    rt.onField(m);
    ASSERT_EQ(renderer.presents, 1);
    ASSERT_EQ(renderer.presentScene, &rt.scene());
    EXPECT_TRUE(rt.widePicture());
    EXPECT_EQ(renderer.sceneSeen.nativeWidth, 352);
    EXPECT_EQ(renderer.sceneSeen.extraColumns, 44);
    EXPECT_EQ(renderer.sceneSeen.commandOffsets.size(), 20u);
    EXPECT_DOUBLE_EQ(renderer.presentOptions.aspect, 16.0 / 9.0);
    EXPECT_EQ(renderer.presentOptions.hiddenTop, 0);
    EXPECT_EQ(renderer.presentOptions.hiddenBottom, 0);
    // The shot: the widened width at the scale, with the scene.
    EXPECT_EQ(renderer.drawWidth, (352 + 88) * 2);
    EXPECT_EQ(renderer.drawHeight, 448);
    EXPECT_EQ(renderer.drawScene, &rt.scene());
    EXPECT_EQ(rt.shotsWritten(), 1);
}

TEST_F(WidePictureTest, LetterboxRowsStayOutOfTheWideningAndTheShot) {
    hudRows(16);
    PlayRuntime rt(m, window, nullptr, nullptr, enhanced(16.0 / 9.0), clock, &renderer);
    queueCapture();
    std::string error;
    ASSERT_TRUE(rt.setShots((dir / "shots").string(), {1}, 0, error)) << error;
    m.fieldCounter = 1;
    rt.onField(m);
    ASSERT_NE(renderer.presentScene, nullptr);
    // The aspect is now to be filled by 224 - 16 rows, which takes fewer columns than the 44 of
    // the full height.
    EXPECT_EQ(renderer.sceneSeen.extraColumns, 28); // for the 208 rows left
    EXPECT_EQ(renderer.sceneSeen.letterboxTop, 16);
    EXPECT_EQ(renderer.sceneSeen.letterboxBottom, 0);
    EXPECT_EQ(renderer.sceneSeen.hudRects.size(), 88u);
    EXPECT_EQ(renderer.presentOptions.hiddenTop, 16);
    EXPECT_EQ(renderer.presentOptions.hiddenBottom, 0);
    EXPECT_DOUBLE_EQ(renderer.presentOptions.aspect, 16.0 / 9.0);
    EXPECT_EQ(renderer.drawWidth, (352 + 56) * 2);
    // The renderer is still asked for the full height; the hidden rows are cut from the finished
    // picture before it is written.
    EXPECT_EQ(renderer.drawHeight, 448);
    // The shot lost the 2 × 16 hidden rows at its top.
    std::ifstream in(dir / "shots" / "frame_1.ppm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, depth = 0;
    in >> magic >> w >> h >> depth;
    // Skips the single whitespace byte that ends the header, so that the next read is the first
    // byte of the picture.
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(w, 816);
    EXPECT_EQ(h, 416);
    // Each row carries its own number, so 32 proves that the cut was made at the top and not at
    // the bottom.
    EXPECT_EQ(in.get(), 32); // the first row kept
}

TEST_F(WidePictureTest, OtherwiseTheDisplayKeepsItsWidthAndRows) {
    struct Case {
        const char* name;
        double aspect;
        bool modern;
        int32_t gameColumns; // wide_extra_width after the runtime set it (-1: kept)
        bool emptyQueue;
        bool wide;
        int32_t columns;
    };
    const Case cases[] = {
        {"4:3", 4.0 / 3.0, false, -1, false, false, 0},
        {"4:3 with the scene capture", 4.0 / 3.0, true, -1, false, true, 0},
        {"the game drew narrower", 16.0 / 9.0, false, 26, false, false, 0},
        {"no capture of the shown list", 16.0 / 9.0, false, -1, true, false, 0},
    };
    for (const Case& c : cases) {
        // The letterbox rows are there in every case, so a hidden count of 0 shows that they were
        // kept on purpose and not merely absent.
        hudRows(16);
        PlayRuntime rt(m, window, nullptr, nullptr, enhanced(c.aspect, c.modern), clock, &renderer);
        queueCapture();
        if (c.emptyQueue) gfx::capture_queue.clear();
        // Must come after the constructor, which sets this switch. With 208 rows the picture needs
        // 28 columns, so a game that drew 26 has too few.
        if (c.gameColumns >= 0) vtr::wide_extra_width = c.gameColumns;
        std::string error;
        ASSERT_TRUE(rt.presentFrame(m, error)) << c.name;
        EXPECT_EQ(rt.widePicture(), c.wide) << c.name;
        EXPECT_EQ(renderer.presentScene != nullptr, c.wide) << c.name;
        if (c.wide) {
            EXPECT_EQ(renderer.sceneSeen.extraColumns, c.columns) << c.name;
            EXPECT_EQ(renderer.sceneSeen.letterboxTop, 0) << c.name; // 4:3 needs every row
        }
        // The fallback is the plain 320 by 224 shape, also in the case that passes a scene.
        EXPECT_DOUBLE_EQ(renderer.presentOptions.aspect, 320.0 / 224.0) << c.name;
        EXPECT_EQ(renderer.presentOptions.hiddenTop, 0) << c.name;
    }
}

TEST_F(WidePictureTest, NineteenCommandsAreNeverWide) {
    // Replaces the 20 commands from SetUp in both the shown list and its capture. The two still
    // match, so the count is the only reason left for a normal picture: 20 is enough in the tests
    // above and 19 is not.
    showList(19);
    PlayRuntime rt(m, window, nullptr, nullptr, enhanced(16.0 / 9.0), clock, &renderer);
    queueCapture();
    std::string error;
    ASSERT_TRUE(rt.presentFrame(m, error));
    EXPECT_FALSE(rt.widePicture());
    EXPECT_EQ(renderer.presentScene, nullptr);
}

} // namespace
} // namespace kel::app
