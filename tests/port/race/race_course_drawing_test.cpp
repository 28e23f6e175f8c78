// Course drawing by CourseGrid cell: the 3 x 3 cells, the direction windows and the
// in-car ring at the grid's edges, the direction rounding, the sort limit of the second
// processor's half and the drawn-cell marks.
#include "fixtures/screen_memory.h"
#include "fixtures/write_order.h"
#include "port/capture_hooks.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005174_view_and_hud.h"
#include "port/race/06005ecc_race_set_up.h"
#include "port/race/0600a474_car_drawing.h"
#include "port/race/0600d266_race_order.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kel::vtr::testing {
namespace {

constexpr u32 Counts1 = 0x00250000, Counts2 = 0x00252000;
constexpr u32 Pointers1 = 0x00254000, Pointers2 = 0x00258000;
constexpr u32 Polys1 = 0x0025C000, Polys2 = 0x0025D000, Verts = 0x0025E000;
constexpr u32 WindowOffset = 0x1000;
constexpr u32 List1Texture = 12, List2Texture = 99;

class CourseDrawing : public RaceTest {
  protected:
    void SetUp() override {
        RaceTest::SetUp();
        m.write32(CourseNumber, 0);
        m.write32(race::CourseListBase1[0], Polys1);
        m.write32(race::CourseListBase2[0], Polys2);
        m.write32(race::CourseVertices1[0], Verts);
        m.write32(race::CourseVertices2[0], Verts);
        m.write32(race::CourseCellHeaders + 0, Counts1);
        m.write32(race::CourseCellHeaders + 4, Pointers1);
        m.write32(race::CourseCellHeaders + 8, Counts2);
        m.write32(race::CourseCellHeaders + 12, Pointers2);
        m.write16(race::CourseWindowOffset, WindowOffset);
        for (u32 n = 0; n < 4096; ++n) {
            m.write16(Counts1 + 2 * n, 0);
            m.write16(Counts2 + 2 * n, 0);
            m.write32(Pointers1 + 4 * n, 0);
            m.write32(Pointers2 + 4 * n, 0);
        }
        // A unit square ten units ahead of an identity view: every polygon is entered.
        const s32 v[4][3] = {{0, 0, 0xA0000},
                             {0x10000, 0, 0xA0000},
                             {0x10000, 0x10000, 0xA0000},
                             {0, 0x10000, 0xA0000}};
        for (u32 i = 0; i < 4; ++i)
            for (u32 k = 0; k < 3; ++k)
                m.write32(Verts + 12 * i + 4 * k, static_cast<u32>(v[i][k]));
        for (u32 k = 0; k < 64; ++k) {
            polygon(Polys1 + 24 * k, List1Texture);
            polygon(Polys2 + 24 * k, List2Texture);
        }
        f_06026e02();
        f_060270c6();
        m.write32(MasterSortCount, 0);
        m.write32(SlaveSortCursor, 600);
        m.write32(NearLimit, 0x8000);
        m.write32(NearLimitOneVertex, 0x8000);
        capture_scene = true;
        draw_distance_cells = 63;
        capture::drawn_cell_set() = {};
    }
    void TearDown() override {
        capture::drawn_cell_set() = {};
        RaceTest::TearDown();
    }
    void polygon(u32 p, u32 texture) {
        for (u32 i = 0; i < 12; i += 4) m.write32(p + i, 0);
        m.write16(p + 12, 8);
        m.write16(p + 14, static_cast<u16>(texture));
        for (u32 i = 0; i < 4; ++i) m.write16(p + 16 + 2 * i, static_cast<u16>(i));
    }
    void focus(int column, int row) {
        m.write32(race::FocusPoint[0], (static_cast<u32>(column) << 21) - 0x4000000u);
        m.write32(race::FocusPoint[2], 0x3FFFFFFu - (static_cast<u32>(row) << 21));
    }
    void counts(u32 n, s16 k, s16 l) {
        m.write16(Counts1 + 2 * n, static_cast<u16>(k));
        m.write16(Counts2 + 2 * n, static_cast<u16>(l));
    }
    void every_cell(s16 k) {
        for (u32 n = 0; n < 4096; ++n) counts(n, k, 0);
    }
    u32 window(u32 d) const {
        return race::CourseWindows + WindowOffset + race::CourseWindowSize * d;
    }
    // Direction d's window: every cell of the 11 x 11 but the focus cell.
    void full_window(u32 d) {
        for (int i = 0; i < 11; ++i)
            for (int j = 0; j < 11; ++j)
                m.write16(window(d) + 2 * static_cast<u32>(11 * i + j),
                          static_cast<u16>((i - 5) * 64 + (j - 5)));
    }
    std::set<u32> marked() const {
        std::set<u32> s;
        for (u32 n = 0; n < 4096; ++n)
            if (capture::drawn_cell_set().bits.test(n)) s.insert(n);
        return s;
    }
    static std::set<u32> block(int c0, int c1, int r0, int r1, bool skip_centre = false, int cc = 0,
                               int cr = 0) {
        std::set<u32> s;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (!(skip_centre && c == cc && r == cr)) s.insert(static_cast<u32>(c + 64 * r));
        return s;
    }
};

TEST_F(CourseDrawing, ThreeByThreeAndWindowAtTheGridEdges) {
    every_cell(1);
    full_window(0);
    struct Case {
        int column, row;
        std::set<u32> near, window;
    } cases[] = {
        {0, 30, block(0, 1, 29, 31), block(0, 5, 25, 35, true, 0, 30)},
        {30, 63, block(29, 31, 62, 63), block(25, 35, 58, 63, true, 30, 63)},
        {63, 0, block(62, 63, 0, 1), block(58, 63, 0, 5, true, 63, 0)},
    };
    for (const Case& c : cases) {
        focus(c.column, c.row);
        capture::drawn_cell_set() = {};
        const fixtures::StackMarks before = fixtures::stack_marks();
        f_06006868();
        EXPECT_EQ(fixtures::stack_marks(), before);
        EXPECT_EQ(marked(), c.near) << c.column << "," << c.row;
        EXPECT_EQ(m.read32(MasterSortCount), c.near.size());
        capture::drawn_cell_set() = {};
        m.write32(SlaveSortCursor, 600);
        f_06006cdc();
        EXPECT_EQ(marked(), c.window) << c.column << "," << c.row;
        EXPECT_EQ(m.read32(SlaveSortCursor), 600 + c.window.size());
        m.write32(MasterSortCount, 0);
    }
}

TEST_F(CourseDrawing, InCarRingRoundTheThreeByThree) {
    every_cell(1);
    for (auto [column, row] : {std::pair{20, 20}, std::pair{0, 63}}) {
        focus(column, row);
        capture::drawn_cell_set() = {};
        m.write32(SlaveSortCursor, 600);
        f_06006a9c();
        std::set<u32> want;
        for (int r = row - 2; r <= row + 2; ++r)
            for (int c = column - 2; c <= column + 2; ++c)
                if (r >= 0 && r < 64 && c >= 0 && c < 64 &&
                    (r == row - 2 || r == row + 2 || c == column - 2 || c == column + 2))
                    want.insert(static_cast<u32>(c + 64 * r));
        EXPECT_EQ(marked(), want) << column << "," << row;
        EXPECT_EQ(m.read32(SlaveSortCursor), 600 + want.size());
    }
}

TEST_F(CourseDrawing, ViewDirectionRoundsToTheNearestSixteenth) {
    every_cell(1);
    // Direction d's window holds a single cell: d + 1 to the right of the focus.
    for (u32 d = 0; d < 16; ++d) {
        for (u32 w = 0; w < 121; ++w) m.write16(window(d) + 2 * w, 0);
        m.write16(window(d), static_cast<u16>(d + 1));
    }
    focus(20, 20);
    const u32 focus_cell = 20 + 64 * 20;
    for (auto [yaw, d] :
         {std::pair{0xF800u, 0u}, {0x7FFu, 0u}, {0x800u, 1u}, {0x1FFFEu, 0u}, {0x8800u, 9u}}) {
        m.write32(race::CameraYaw, yaw);
        capture::drawn_cell_set() = {};
        f_06006cdc();
        EXPECT_EQ(marked(), (std::set<u32>{focus_cell + d + 1})) << std::hex << yaw;
    }
}

TEST_F(CourseDrawing, SecondHalfStopsAtTheSortLimit) {
    for (u32 w = 0; w < 121; ++w) m.write16(window(0) + 2 * w, 0);
    m.write16(window(0) + 0, 1);
    m.write16(window(0) + 2, 2);
    m.write16(window(0) + 4, 3);
    focus(20, 20);
    const u32 n = 20 + 64 * 20;
    counts(n + 1, 4, 2);  // fits: marked
    counts(n + 2, 20, 5); // list 1 cut to the room, list 2 skipped, not marked
    counts(n + 3, 1, 0);  // no room left
    m.write32(SlaveSortCursor, 1584);
    m.write32(race::CameraYaw, 0);
    f_06006cdc();
    EXPECT_EQ(m.read32(SlaveSortCursor), 1600u);
    EXPECT_EQ(marked(), (std::set<u32>{n + 1}));
    std::vector<u32> textures;
    for (u32 i = 1584; i < 1600; ++i) textures.push_back(m.read16(PolygonSortEntries + 24 * i + 6));
    std::vector<u32> want(4, List1Texture);
    want.insert(want.end(), 2, List2Texture);
    want.insert(want.end(), 10, List1Texture);
    EXPECT_EQ(textures, want);
    // Lists that fill the sort list exactly up to its limit still mark their cell.
    capture::drawn_cell_set() = {};
    counts(n + 1, 10, 6);
    m.write32(SlaveSortCursor, 1584);
    f_06006cdc();
    EXPECT_EQ(m.read32(SlaveSortCursor), 1600u);
    EXPECT_EQ(marked(), (std::set<u32>{n + 1}));
}

TEST_F(CourseDrawing, NoMarksWithTheCaptureOff) {
    every_cell(1);
    full_window(0);
    focus(20, 20);
    for (auto [scene, cells] : {std::pair{false, 63}, std::pair{true, 0}}) {
        capture_scene = scene;
        draw_distance_cells = cells;
        f_06006868();
        f_06006cdc();
        f_06006a9c();
        EXPECT_TRUE(marked().empty());
    }
}

// ---- World step ----

// The world step's callees, each seen by a word it writes: the race order's places, the
// course-order ring's tail, the level of detail's line-target count, the overtaking cue's
// copy of the car ahead, the player car made the current car, the lap board's lap number
// and the panel's speed in the HUD plane, the extension blink and the lap flash counting
// down, the reels' rotor angle, a landing trackside object, the backdrop counters; the
// rivals by the capture's car hook on the main and the second stack.
class WorldStep : public CourseDrawing {
  protected:
    struct Rivals : capture::CaptureRecorder {
        fixtures::WriteOrder* order = nullptr;
        void carModel(u8 view, u32, u8) override {
            order->event(view == 0 ? "main-stack rivals" : "second-stack rivals");
        }
        void objectModel(u8, u32, u16) override {}
        void corners(u8, u32) override {}
    };
    void SetUp() override {
        CourseDrawing::SetUp();
        m.mapDevices(); // the job's start and end registers, the on-chip timer
        m.write32(race::CarCount, 4);
        f_0600629c(); // the start grid: cars placed and the order lists the race order walks
        m.write32(GameStateMask, 1u << 17);
        every_cell(1);
        full_window(0);
        focus(20, 20);
        // The HUD's laps to run and two counters running; one trackside object landing
        // from its flight beside the player car.
        // The rivals beside the player car, near enough for a level of detail.
        for (u32 i = 1; i < 4; ++i) {
            set(C::X, add32(car(C::X), 0x20000 * static_cast<s32>(i)), CarTable + C::Size * i);
            set(C::Z, car(C::Z), CarTable + C::Size * i);
        }
        fixtures::write_screen_data(); // the HUD's fonts
        m.write32(race::LapsToRun, 3);
        m.write32(race::LapDisplayTimer, 5);
        m.write32(race::ExtensionDisplayTimer, 5);
        m.write32(race::SceneryObjectCount, 1);
        m.write32(race::SceneryObjectList + race::SceneryObject::X.off, m.read32(Car0 + C::X));
        m.write32(race::SceneryObjectList + race::SceneryObject::Z.off, m.read32(Car0 + C::Z));
        m.write32(race::SceneryState[0], 1);
        m.write32(race::SceneryFlightStep[0], 50);
    }
    void TearDown() override {
        capture::capture_recorder = nullptr;
        CourseDrawing::TearDown();
    }
    // The names of the steps, in the order of their first marks, while step runs.
    std::vector<std::string> steps(const std::function<void()>& step) {
        const u32 plane = m.read32(m.read32(MapPlaneWriterBases + 8));
        fixtures::WriteOrder order({{"race order", Car0 + C::Position.off},
                                    {"course-order ring", race::RingTailSegment.addr},
                                    {"level of detail", race::LineTargetCount.addr},
                                    {"overtaking cue", race::CarAheadCopy.addr},
                                    {"player car", race::CurrentCar, 4, Car0},
                                    {"lap board", plane + 642, 8},
                                    {"extension blink", race::ExtensionDisplayTimer.addr},
                                    {"lap flash", race::LapDisplayTimer.addr},
                                    {"panel", plane + 800, 8},
                                    {"reels", race::ReelRotorAngle.addr},
                                    {"trackside objects", race::SceneryFlightStep[0]},
                                    {"backdrop counters", frame::BackdropScrollY.addr}});
        Rivals rivals;
        rivals.order = &order;
        capture::capture_recorder = &rivals;
        step();
        capture::capture_recorder = nullptr;
        return order.order();
    }
};

TEST_F(WorldStep, OrderOfTheRaceFrameWithTheJobFirst) {
    m.write32(race::CameraStartFlag, 0);
    m.write8(race::RivalCountRamp, 1);
    const fixtures::StackMarks before = fixtures::stack_marks();
    const std::vector<std::string> order = steps([] { f_0600bffc(); });
    EXPECT_EQ(fixtures::stack_marks(), before);
    EXPECT_EQ(precise_trig_scope, 0);
    EXPECT_EQ(order, (std::vector<std::string>{
                         "race order", "course-order ring", "level of detail", "overtaking cue",
                         "player car", "second-stack rivals", "lap board", "extension blink",
                         "lap flash", "panel", "reels", "trackside objects", "main-stack rivals",
                         "backdrop counters"}));
    // The job's window went into the second half, the 3 x 3 into the first.
    EXPECT_EQ(m.read32(SlaveSortCursor), 600u + 120u);
    EXPECT_EQ(m.read32(MasterSortCount), 9u);
    EXPECT_EQ(m.read32(race::SecondJob), 0u);
    EXPECT_EQ(m.read16(race::SecondFirstCar), 2u) << "half the cars in view 0";
    EXPECT_EQ(m.read8(race::RivalCountRamp), 2u);
}

TEST_F(WorldStep, OutsideViewSplitsByTheRampAndInCarViewsDrawTheRing) {
    m.write32(race::CameraStartFlag, 1);
    m.write8(race::RivalCountRamp, 4);
    m.write32(race::CameraMode, 4);
    m.write32(race::CameraTargetMode, 4);
    m.write32(GameStateMask, 1u << 25);
    // No level of detail in this state: the rivals keep a far one. The second stack's
    // rivals start at car 4, so none is drawn there.
    for (u32 i = 1; i < 4; ++i)
        m.write32(CarTable + C::Size * i + C::State,
                  m.read32(CarTable + C::Size * i + C::State) | 0x00200000u);
    const std::vector<std::string> order = steps([] { f_0600bffc(); });
    EXPECT_EQ(m.read16(race::SecondFirstCar), 4u);
    EXPECT_EQ(m.read8(race::RivalCountRamp), 4u) << "the ramp stops at the car count";
    EXPECT_EQ(m.read32(SlaveSortCursor), 600u + 16u);
    EXPECT_EQ(order, (std::vector<std::string>{"player car", "reels", "trackside objects",
                                               "main-stack rivals"}));
}

TEST_F(WorldStep, PitStopDriver) {
    m.write8(race::PitViewKind, 2);
    const fixtures::StackMarks before = fixtures::stack_marks();
    const std::vector<std::string> order = steps([] { f_0600c218(); });
    EXPECT_EQ(fixtures::stack_marks(), before);
    EXPECT_EQ(precise_trig_scope, 0);
    EXPECT_EQ(m.read32(SlaveSortCursor), 600u) << "no course in this pit view";
    EXPECT_EQ(order, (std::vector<std::string>{"race order", "course-order ring", "level of detail",
                                               "player car", "lap board", "extension blink",
                                               "lap flash", "panel", "reels", "trackside objects",
                                               "backdrop counters"}));
}

// ---- The race with the camera and the world step every frame ----

constexpr u32 CourseLineTarget = 0x0600CA96;

constexpr u32 RadixSort = 0x0602C494;

// The rivals the capture was handed, per frame.
struct CarCapture : capture::CaptureRecorder {
    std::vector<u32> cars;
    u32 frameCars = 0;
    void carModel(u8, u32, u8) override { ++frameCars; }
    void objectModel(u8, u32, u16) override {}
    void corners(u8, u32) override {}
    void endFrame() {
        cars.push_back(frameCars);
        frameCars = 0;
    }
};

// Polygons of the rivals' shadow model in both halves of the sort list.
u32 shadow_polygons() {
    Machine& m = *machine();
    u32 n = 0;
    const auto count = [&](u32 from, u32 to) {
        for (u32 i = from; i < to; ++i)
            if (m.read16(PolygonSortEntries + PolygonSortEntry::Size * i +
                         PolygonSortEntry::TextureId.off) == fixtures::CarModelTexture + 10)
                ++n;
    };
    count(0, m.read32(MasterSortCount));
    count(SlaveSortFirst, m.read32(SlaveSortCursor));
    return n;
}

// The frame end's merge of the two halves, sort and command emission, without its wait
// for the picture; the commands built this frame.
u32 build_commands() {
    Machine& m = *machine();
    const u32 first = m.read32(MasterSortCount);
    const u32 second = m.read32(SlaveSortCursor) - SlaveSortFirst;
    for (u32 i = 0; i < second; ++i) {
        for (u32 o = 0; o < PolygonSortEntry::Size; o += 4)
            m.write32(
                PolygonSortEntries + PolygonSortEntry::Size * (first + i) + o,
                m.read32(PolygonSortEntries + PolygonSortEntry::Size * (SlaveSortFirst + i) + o));
        m.write16(PolygonSortKeys[first + i], m.read16(PolygonSortKeys[SlaveSortFirst + i]));
    }
    m.write32(MasterSortCount, first + second);
    m.call(RadixSort, first + second, PolygonSortKeys.addr, 0);
    m.write32(CommandWritePointer, CommandStagingBuffer);
    m.write32(CommandCountWord, 1);
    f_06007bcc();
    return m.read32(CommandCountWord) - 1;
}

struct FrameRun {
    std::vector<u32> firstCounts, secondCounts, cellsDrawn, commands, rivalsCaptured,
        shadowPolygons;
    std::vector<u8> workRamHigh, workRamLow;
    s32 topSpeed = 0;
    u32 rescues = 0; // rescue moves started when the car left the course
};

class WorldRace : public WorldStep {
  protected:
    // The player car accelerating on the oval for 600 ticks with three rivals placed by
    // the start grid; every drawing frame runs the camera, the view matrix, the world step
    // with the course and car drawing, and the frame end's sort and command emission.
    // Leaving the road it is put back by the off-course rescue, which stops it.
    FrameRun run(bool sub) {
        SetUp();
        // The HUD graphics, for the time extension of a checkpoint the car reaches.
        fixtures::write_screen_data();
        subframes(sub);
        m.write32(race::CarCount, 4);
        m.write8(race::PlayerPhysicsCars, 1);
        m.write8(modes::CameraControl, 1);
        const u32 views[4] = {0, 0x58000, 0x78000, 0xF8000};
        for (u32 k = 0; k < 4; ++k) m.write32(race::ViewDistances[k], views[k]);
        for (u32 d = 0; d < 16; ++d) full_window(d);
        fixtures::stand_in_action() = [](u32 address, u32 r4, u32) {
            if (address != CourseLineTarget) return;
            const u32 c = machine()->read32(CurrentCar);
            const fixtures::OvalPoint p =
                fixtures::oval_point(machine()->read32(c + C::Segment), 3);
            machine()->write32(r4 + race::SteerTarget::X, static_cast<u32>(p.x));
            machine()->write32(r4 + race::SteerTarget::Z, static_cast<u32>(p.z));
            machine()->write16(r4 + race::SteerTarget::Direction, static_cast<u16>(p.direction));
        };
        f_0600629c();
        for (u32 k = 0; k < 4; ++k) {
            m.write32(race::ContactPoints + race::WheelContactSize * k + WheelContact::X,
                      static_cast<u32>(car(C::X)));
            m.write32(race::ContactPoints + race::WheelContactSize * k + WheelContact::Z,
                      static_cast<u32>(car(C::Z)));
        }
        // Car models, the capture's stand-in, the world step (with its car drawers) checked
        // for balanced stacks and the commands of every frame.
        fixtures::write_car_models();
        CarCapture standIn;
        capture::capture_recorder = &standIn;
        int unbalanced_steps = 0;
        const fixtures::StackMarks before = fixtures::stack_marks();
        FrameRun r;
        for (int tick = 0; tick < 600; ++tick)
            fixtures::run_tick([&] {
                m.write16(race::PadHeldWord, fixtures::PadAccelerate);
                m.write16(race::PadPressedWord, 0);
                const u32 rescueSteps = m.read32(race::RescueSteps);
                f_0600de70();
                if (rescueSteps == 0 && m.read32(race::RescueSteps) != 0) ++r.rescues;
                r.topSpeed = std::max(r.topSpeed, car(C::Speed));
                f_0600bb94();
                f_06026e02();
                f_060053ac(modes::ViewEye.addr, race::CameraPitch, m.read32(race::CameraDistance));
                m.write32(MasterSortCount, 0);
                m.write32(SlaveSortCursor, 600);
                capture::drawn_cell_set() = {};
                const fixtures::StackMarks step_before = fixtures::stack_marks();
                f_0600bffc();
                if (!(fixtures::stack_marks() == step_before)) ++unbalanced_steps;
                // The player only accelerates and leaves the oval, and at last the grid: only
                // frames whose focus lies inside the grid count.
                const u32 column = (m.read32(race::FocusPoint[0]) + 0x4000000u) >> 21;
                const u32 row = (0x3FFFFFFu - m.read32(race::FocusPoint[2])) >> 21;
                if (column < 64 && row < 64)
                    r.cellsDrawn.push_back(
                        static_cast<u32>(capture::drawn_cell_set().bits.count()));
                r.firstCounts.push_back(m.read32(MasterSortCount));
                r.secondCounts.push_back(m.read32(SlaveSortCursor) - 600);
                standIn.endFrame();
                r.shadowPolygons.push_back(shadow_polygons());
                r.commands.push_back(build_commands());
                f_06026df8();
                EXPECT_EQ(precise_trig_scope, 0);
            });
        capture::capture_recorder = nullptr;
        r.rivalsCaptured = standIn.cars;
        EXPECT_EQ(unbalanced_steps, 0) << "stacks balanced after every world step";
        f_06026e02();
        EXPECT_EQ(fixtures::stack_marks().port, before.port);
        EXPECT_EQ(fixtures::stack_marks().secondTop, before.secondTop);
        r.workRamHigh.assign(m.workRamHigh.begin(), m.workRamHigh.end());
        r.workRamLow.assign(m.workRamLow.begin(), m.workRamLow.end());
        return r;
    }
};

TEST_F(WorldRace, SixHundredTicksDrawEveryFrameAndRepeat) {
    for (bool sub : {false, true}) {
        SCOPED_TRACE(sub ? "sub-frame mode" : "console rate");
        const FrameRun a = run(sub);
        ASSERT_EQ(a.firstCounts.size(), sub ? 1800u : 600u);
        // The 3 x 3 and the window round the focus are drawn every frame; whether their
        // polygons are entered depends on the test course's geometry, not counted here.
        EXPECT_GT(a.cellsDrawn.size(), 100u);
        EXPECT_TRUE(std::all_of(a.cellsDrawn.begin(), a.cellsDrawn.end(), [](u32 n) {
            return n > 0;
        })) << "course cells drawn in every frame over the grid";
        EXPECT_TRUE(std::all_of(a.secondCounts.begin(), a.secondCounts.end(),
                                [](u32 n) { return n <= 1000; }));
        EXPECT_GT(a.topSpeed, 0x20000) << a.rescues << " rescues";
        EXPECT_TRUE(std::all_of(a.commands.begin(), a.commands.end(), [](u32 n) { return n > 0; }))
            << "a command list every frame";
        // The rivals start round the player: near ones are captured with their shadows.
        EXPECT_GT(a.rivalsCaptured.front(), 0u);
        EXPECT_GT(a.shadowPolygons.front(), 0u);
        const FrameRun b = run(sub);
        EXPECT_EQ(a.firstCounts, b.firstCounts);
        EXPECT_EQ(a.secondCounts, b.secondCounts);
        EXPECT_EQ(a.commands, b.commands);
        EXPECT_EQ(a.rivalsCaptured, b.rivalsCaptured);
        EXPECT_EQ(a.cellsDrawn, b.cellsDrawn);
        EXPECT_TRUE(a.workRamHigh == b.workRamHigh) << "work RAM high differs";
        EXPECT_TRUE(a.workRamLow == b.workRamLow) << "work RAM low differs";
    }
}

} // namespace
} // namespace kel::vtr::testing
