// The pit-crew figures: restart and start poses, the script commands and their batches,
// the restart from a script, poses between frames in sub-frame mode, the joint pass and
// the drawing by figure number, and the pit-stop lift.
#include "port/core/0603136e_collision_and_models.h"
#include "port/core/core_ram.h"
#include "port/figure_rig.h"
#include "port/race/060321c0_pit_figures.h"
#include "port/race/06033020_course_map.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kel::vtr::testing {
namespace {

using F = race::FigureRecord;
using Cmd = FigureRig::Command;

class Figures : public RaceTest {
  protected:
    void SetUp() override {
        RaceTest::SetUp();
        m.write32(SoundOffFlag, 1);
        rig.write();
    }
    u32 fig(u32 i) const { return FigureRig::figure(i); }
    u32 flags(u32 i) const { return m.read16(fig(i) + F::Flags); }
    s32 field(u32 i, u32 off) const { return static_cast<s32>(m.read32(fig(i) + off)); }
    // Restarts the figures, counting from the given tick.
    void start(u32 counter = 0) {
        f_060321c0();
        m.write8(race::FigureCounting, 255);
        m.write32(race::FigureScriptCounter, counter);
    }
    FigureRig rig;
};
using FiguresDeathTest = Figures;

TEST_F(Figures, RestartPutsEveryFigureAtItsStartPose) {
    m.write32(race::FigureScriptCounter, 77);
    m.write8(race::FigureCounting, 255);
    m.write8(race::FigureFlags, 7);
    m.write16(fig(3) + F::Flags, 0x1F);
    f_060321c0();
    for (u32 i = 0; i < race::FigureCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.read8(fig(i) + F::Number), i);
        EXPECT_EQ(field(i, F::X.off), static_cast<s32>(0x10000 * (i + 1) + 0x100));
        EXPECT_EQ(field(i, F::Y.off), 0x2000 + 0x200);
        EXPECT_EQ(field(i, F::Z.off), -0x10000 * static_cast<s32>(i) + 0x300);
        EXPECT_EQ(m.read16(fig(i) + F::Heading), 0x1000 * i);
        EXPECT_EQ(m.read8(fig(i) + F::Kind), FigureRig::kind_of(i));
        EXPECT_EQ(m.read32(fig(i) + F::Script), FigureRig::script_of(FigureRig::kind_of(i)));
        EXPECT_EQ(flags(i), race::FigureBit::ItemA);
        EXPECT_EQ(field(i, F::Motion.off), 0);
        EXPECT_EQ(field(i, F::Frame.off), 1);
        EXPECT_EQ(field(i, F::FrameCount.off), 4);
        EXPECT_EQ(m.read8(fig(i) + F::PartModels + 12), 16 * i + 12);
    }
    EXPECT_EQ(m.read32(race::FigureScriptCounter), 0u);
    EXPECT_EQ(m.read8(race::FigureCounting), 0u);
    EXPECT_EQ(m.read8(race::FigureFlags), 0u);
}

TEST_F(Figures, CommandsChangeFlagsMotionsPartsAndTheSharedWords) {
    struct Case {
        const char* what;
        Cmd command;
        u16 flagsBefore;
        u16 flagsAfter;
        s32 motion, frame; // after the command; the frame is 2 before it
    } cases[] = {
        {"play forward a new motion", {0, 0, 1}, 0x07, 0x04, 1, 1},
        {"play reversed a new motion", {0, 3, 1}, 0x05, 0x06, 1, 3},
        {"play the motion already playing", {0, 0, 0}, 0x07, 0x04, 0, 2},
        {"stop", {0, 1, 0}, 0x04, 0x05, 0, 2},
        {"flags on", {0, 5, 0x10018}, 0x04, 0x1C, 0, 2},
        {"flags off", {0, 6, 0x0C}, 0x1C, 0x10, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FigureRig::script(0, {c.command});
        start();
        m.write16(fig(0) + F::Flags, c.flagsBefore);
        m.write32(fig(0) + F::Frame, 2);
        f_06032304(0);
        EXPECT_EQ(flags(0), c.flagsAfter);
        EXPECT_EQ(field(0, F::Motion.off), c.motion);
        // The frame is stepped once after the pose unless the figure stands.
        const s32 e = (c.flagsAfter & 1) != 0 ? 0 : ((c.flagsAfter & 2) != 0 ? -1 : 1);
        EXPECT_EQ(field(0, F::Frame.off), c.frame + e);
    }

    FigureRig::script(0, {{0, 4, 0x000C0033}, {0, 8, 0}, {0, 11, 0}});
    start();
    m.write32(race::CarLift, 0x1234);
    f_06032304(0);
    EXPECT_EQ(m.read8(fig(0) + F::PartModels + 12), 0x33u);
    EXPECT_EQ(m.read8(race::FigureFlags), race::FigureFlag::Lift | race::FigureFlag::Service);
    EXPECT_EQ(m.read32(race::CarLift), 0u);

    FigureRig::script(0, {{0, 9, 0}, {0, 10, 0}});
    start();
    m.write8(race::FigureFlags, 3);
    f_06032304(0);
    EXPECT_EQ(m.read8(race::FigureFlags), 0u);

    FigureRig::script(0, {{0, 12, 0}});
    start();
    m.write32(Car0 + C::State, 0x10010);
    f_06032304(0);
    EXPECT_EQ(m.read32(Car0 + C::State), 0x10u);
    EXPECT_EQ(m.read8(race::FigureCounting), 0u);
    EXPECT_EQ(m.read8(race::FigureFlags), race::FigureFlag::Finished);
}

TEST_F(Figures, SameStampCommandsRunInOneTickAndPastStampsNever) {
    // Two at tick 2 in list order (the second restarts the motion it chose reversed), then
    // one stamped 1 that the counter has already passed when it is reached.
    FigureRig::script(0, {{2, 0, 1}, {2, 3, 0}, {1, 1, 0}});
    start(1);
    f_06032304(0);
    EXPECT_EQ(m.read32(fig(0) + F::Script), FigureRig::script_of(0));
    m.write32(race::FigureScriptCounter, 2);
    f_06032304(0);
    EXPECT_EQ(field(0, F::Motion.off), 0);
    EXPECT_EQ(flags(0) & 3, 2u);
    EXPECT_EQ(m.read32(fig(0) + F::Script), FigureRig::script_of(0) + 24);
    for (u32 t = 3; t < 8; ++t) {
        m.write32(race::FigureScriptCounter, t);
        f_06032304(0);
    }
    EXPECT_EQ(flags(0) & 1, 0u) << "the stop stamped 1 never runs";
    EXPECT_EQ(m.read32(fig(0) + F::Script), FigureRig::script_of(0) + 24);
}

TEST_F(Figures, CommandsRunOnRealTicksOnly) {
    subframes(true);
    FigureRig::script(0, {{0, 1, 0}});
    start();
    on_subframe(1, [] { f_06032304(0); });
    EXPECT_EQ(flags(0) & 1, 0u);
    on_subframe(0, [] { f_06032304(0); });
    EXPECT_EQ(flags(0) & 1, 1u);
}

TEST_F(Figures, ScriptRestartStartsEveryScriptAgainAndRunsTheStampZeroCommands) {
    // Kind 0: a flag at 0, the restart at 3. Kind 1: a stop at 0, a part change at 5.
    FigureRig::script(0, {{0, 5, 0x08}, {3, 2, 0}});
    FigureRig::script(1, {{0, 1, 0}, {5, 4, 0x00010099}});
    start();
    f_0603226c();
    for (u32 t = 1; t <= 3; ++t) {
        m.write32(race::FigureScriptCounter, t);
        f_06032304(0);
    }
    EXPECT_EQ(m.read32(race::FigureScriptCounter), 0u);
    EXPECT_EQ(m.read8(race::FigureCounting), 0u);
    // Figure 0 went on at once with its stamp-0 command; the others are back at their start.
    EXPECT_EQ(m.read32(fig(0) + F::Script), FigureRig::script_of(0) + 12);
    EXPECT_EQ(flags(0), race::FigureBit::ItemA | race::FigureBit::ItemB);
    for (u32 i = 1; i < race::FigureCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.read32(fig(i) + F::Script), FigureRig::script_of(FigureRig::kind_of(i)));
        EXPECT_EQ(flags(i), race::FigureBit::ItemA);
    }
    // The counter stands until the counting flag is set again.
    f_0603226c();
    EXPECT_EQ(m.read32(race::FigureScriptCounter), 0u);
}

TEST_F(Figures, StampZeroRestartRepeatsOnceATick) {
    FigureRig::script(0, {{0, 5, 0x08}, {0, 2, 0}});
    start();
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        m.write16(fig(0) + F::Flags, 0);
        f_06032304(0);
        // Restarted, then the flag command again; the restart waits for the next tick.
        EXPECT_EQ(m.read32(fig(0) + F::Script), FigureRig::script_of(0) + 12);
        EXPECT_EQ(flags(0), race::FigureBit::ItemA | race::FigureBit::ItemB);
        EXPECT_EQ(m.read32(race::FigureScriptCounter), 0u);
    }
}

TEST_F(Figures, SoundCommandsPostOnlyRequestWords) {
    fixtures::MailboxObserver mailbox;
    m.write32(SoundOffFlag, 0);
    FigureRig::script(0, {{0, 7, 0xA1234567}, {0, 7, 0x81234567}, {0, 7, 0xAE1100FF}});
    start();
    f_06032304(0);
    EXPECT_EQ(mailbox.take(), (std::vector<u32>{0xA1234567, 0xAE1100FF}));
    m.write32(SoundOffFlag, 1);
    start();
    f_06032304(0);
    EXPECT_TRUE(mailbox.take().empty());
}

TEST_F(FiguresDeathTest, OpcodeAboveTwelveIsUnported) {
    m.write32(race::FigureOpcodeTable[13], 0x06032A10);
    FigureRig::script(0, {{0, 13, 0}});
    start();
    EXPECT_EXIT(f_06032304(0), ::testing::ExitedWithCode(3),
                "reached unported function f_06032a10");
}

TEST_F(Figures, PoseMovesByThirdsBetweenTicksInSubframeMode) {
    subframes(true);
    start();
    // Forward on frame 2 (after one step from 1), reversed on frame 1 (from 2), stopped.
    struct Case {
        const char* what;
        u16 flags;
        s32 frame, previous;
    } cases[] = {{"forward", 0x04, 2, 1}, {"reversed", 0x06, 1, 2}, {"stopped", 0x05, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.write16(fig(0) + F::Flags, c.flags);
        for (u8 k = 0; k < 3; ++k) {
            SCOPED_TRACE(static_cast<int>(k));
            m.write32(fig(0) + F::Frame, static_cast<u32>(c.frame));
            on_subframe(k, [&] { f_06032e6c(fig(0)); });
            // Sub-frame 0 shows the frame itself, 1 and 2 a third and two thirds of the
            // way from the previous frame.
            for (u32 w = 0; w < 3; ++w) {
                const s64 p = FigureRig::root(0, c.previous, w), q = FigureRig::root(0, c.frame, w);
                EXPECT_EQ(field(0, F::Root.off + 4 * w),
                          static_cast<s32>(k == 0 ? q : p + (q - p) * k / 3));
            }
            for (u32 a = 0; a < 28; ++a) {
                const s32 p = FigureRig::angle(0, c.previous, a),
                          q = FigureRig::angle(0, c.frame, a);
                EXPECT_EQ(static_cast<s16>(m.read16(fig(0) + F::Root.off + 12 + 2 * a)),
                          static_cast<s16>(k == 0 ? q : p + k * static_cast<s16>(q - p) / 3));
            }
        }
    }
    // Outside sub-frame mode the frame is copied as it is, and the step moves it on real
    // ticks only.
    subframes(false);
    m.write16(fig(0) + F::Flags, 0x04);
    m.write32(fig(0) + F::Frame, 3);
    f_06032e6c(fig(0));
    EXPECT_EQ(field(0, F::Root.off), FigureRig::root(0, 3, 0));
    f_0603253c(fig(0));
    EXPECT_EQ(field(0, F::Frame.off), 4);
    subframes(true);
    on_subframe(1, [&] { f_0603253c(fig(0)); });
    EXPECT_EQ(field(0, F::Frame.off), 4);
}

TEST_F(Figures, JointPassBalancesTheStackAndPlacesTheJoints) {
    start();
    f_06032e6c(fig(0));
    for (u32 a = 0; a < 28; ++a) m.write16(fig(0) + F::Root.off + 12 + 2 * a, 0);
    const fixtures::StackMarks before = fixtures::stack_marks();
    f_0603268c(fig(0));
    EXPECT_EQ(fixtures::stack_marks(), before);
    // Without angles each matrix is a translation: the root, then the joints' offsets
    // along the push and pop structure of the joint table.
    const s32 r[3] = {FigureRig::root(0, 1, 0), FigureRig::root(0, 1, 1), FigureRig::root(0, 1, 2)};
    auto translation = [&](u32 off, u32 k) { return field(0, off + 36 + 4 * k); };
    EXPECT_EQ(translation(F::Matrices, 0), r[0]);
    EXPECT_EQ(translation(F::Matrices, 1), r[1]);
    EXPECT_EQ(translation(132, 0), r[0] + 0x1000);                   // joint 1
    EXPECT_EQ(translation(180, 0), r[0] + 0x3000);                   // joints 1 and 2
    EXPECT_EQ(translation(276, 0), r[0] + 0x3000 + 0x3000 + 0x4000); // down to joint 4
    EXPECT_EQ(translation(324, 0), r[0] + 0x1000 + 0x5000);          // after one pop: 1, 5
    EXPECT_EQ(translation(516, 0), r[0] + 0x8000 + 0x9000);          // pushed after joint 8
    EXPECT_EQ(translation(612, 1), r[1] + 0x800 * 2);                // joints 8 and 11
    EXPECT_EQ(static_cast<s32>(m.read32(fig(0) + F::Matrices)), 0x10000);
}

// A joint turns about X, then Z, then Y: its matrix is the one the matrix routines build in
// that order on the root's.
TEST_F(Figures, JointAnglesTurnAboutXThenZThenY) {
    start();
    f_06032e6c(fig(0));
    for (u32 a = 0; a < 28; ++a) m.write16(fig(0) + F::Root.off + 12 + 2 * a, 0);
    m.write16(fig(0) + 34, 0x1000);
    m.write16(fig(0) + 36, 0x2000);
    m.write16(fig(0) + 38, 0x3000);
    f_0603268c(fig(0));
    f_06026dbc();
    f_06026e0c();
    f_06026e2e(m.read32(fig(0) + F::Root), m.read32(fig(0) + F::Root.off + 4),
               m.read32(fig(0) + F::Root.off + 8));
    f_06026dbc();
    f_06026e2e(m.read32(race::FigureJointOffsets[3]), m.read32(race::FigureJointOffsets[4]),
               m.read32(race::FigureJointOffsets[5]));
    f_06026e94(0x1000);
    f_06026f2a(0x3000);
    f_06026ede(0x2000);
    const u32 top = m.read32(MainMatrixTop);
    for (u32 w = 0; w < 12; ++w)
        EXPECT_EQ(m.read32(fig(0) + 132 + 4 * w), m.read32(top + 4 * w)) << w;
    f_06026df8();
    f_06026df8();
}

// Models that name themselves by their vertex counts: objects-A model k has k + 1 vertices
// (model 5 none: its table words stand for model -16, which has 50), the first car model
// 40; no polygons. Every drawn model transforms its vertices into the main model's vertex
// buffer, from vertex 0 on, so the runs of stores there give the drawn models in order.
class DrawnModels {
  public:
    static constexpr s32 FirstCarModel = 1000;
    static void write() {
        Machine& m = *machine();
        constexpr u32 Vertices = 0x060FF000; // 64 zero vertices, shared by every model
        for (u32 k = 0; k < 12 * 64; k += 4) m.write32(Vertices + k, 0);
        const race::ModelTableSet& a = race::ObjectModelsA;
        for (u32 k = 0; k < 21; ++k) {
            m.write32(a.vertices + 4 * k, Vertices);
            m.write32(a.vertexCounts + 4 * k, k == 5 ? 0 : k + 1);
            m.write32(a.polygonCounts + 4 * k, 0);
        }
        // Index -16 reads its vertex count, vertex list and polygon count from the words of
        // model 5 in the vertex-list, polygon-list and vertex-count tables.
        m.write32(a.vertices + 4 * 5, 50);
        m.write32(a.polygons + 4 * 5, Vertices);
        m.write32(race::CarModels.vertices + 4, Vertices);
        m.write32(race::CarModels.vertexCounts + 4, 40);
        m.write32(race::CarModels.polygonCounts + 4, 0);
    }
    DrawnModels() {
        Machine& m = *machine();
        m.watchLow = MainModelVertices & 0x0FFFFFFF;
        m.watchHigh = m.watchLow + 12 * 64;
        m.writeWatch = [this](u32 address, u32) {
            const u32 vertex = ((address & 0x0FFFFFFF) - (MainModelVertices & 0x0FFFFFFF)) / 12;
            if (address == MainModelVertices) counts.push_back(0);
            if (!counts.empty() && counts.back() < vertex + 1) counts.back() = vertex + 1;
        };
    }
    ~DrawnModels() { machine()->writeWatch = nullptr; }
    // The models drawn so far, in order.
    std::vector<s32> models() const {
        std::vector<s32> v;
        for (u32 n : counts) v.push_back(n == 40 ? FirstCarModel : n == 50 ? -16 : s32(n) - 1);
        return v;
    }
    std::vector<u32> counts;
};

TEST_F(Figures, DrawingByFigureNumber) {
    // Number 0: pose, step, joints, parts and items; 1..3: parts and items; 4 and 5:
    // pose, step, joints and parts from their own matrices. The parts draw their models
    // in order; items A and B the first car model, item C model 0.
    struct Case {
        u32 figure;
        bool steps, items;
        u32 base;
    } cases[] = {
        {0, true, true, race::FigurePartMatrices},
        {2, false, true, race::FigurePartMatrices},
        {4, true, false, FigureRig::figure(4) + F::Matrices},
        {5, true, false, FigureRig::figure(5) + F::Matrices},
    };
    DrawnModels::write();
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.figure);
        std::vector<s32> want;
        for (u32 k = 0; k < race::FigureParts; ++k) {
            const u32 model = (k + 3 * c.figure) % 13 + 8; // 8..20, from part to part
            m.write8(fig(c.figure) + F::PartModels + k, static_cast<u8>(model));
            want.push_back(static_cast<s32>(model));
        }
        if (c.items)
            want.insert(want.end(), {DrawnModels::FirstCarModel, DrawnModels::FirstCarModel, 0});
        m.write16(fig(c.figure) + F::Flags, 0x1C);
        const fixtures::StackMarks before = fixtures::stack_marks();
        DrawnModels drawn;
        f_06032304(c.figure);
        EXPECT_EQ(fixtures::stack_marks(), before);
        EXPECT_EQ(field(c.figure, F::Frame.off), c.steps ? 2 : 1);
        EXPECT_EQ(drawn.models(), want);
        EXPECT_EQ(m.read32(fig(c.figure) + F::MatrixBase), c.base + 13 * 48);
    }
    // A part's model index is signed: 0xF0 is model -16.
    m.write8(fig(2) + F::PartModels, 0xF0);
    m.write16(fig(2) + F::Flags, 0);
    DrawnModels drawn;
    f_06032304(2);
    ASSERT_EQ(drawn.models().size(), 13u) << "no items";
    EXPECT_EQ(drawn.models().front(), -16);
}

TEST_F(Figures, FrameCountsRealTicksWhileTheCounterRuns) {
    start();
    f_0603226c();
    EXPECT_EQ(m.read32(race::FigureScriptCounter), 1u);
    subframes(true);
    on_subframe(1, [] { f_060322e8(); });
    EXPECT_EQ(m.read32(race::FigureScriptCounter), 1u);
    m.write8(race::FigureCounting, 0);
    f_060322e8();
    EXPECT_EQ(m.read32(race::FigureScriptCounter), 1u);
}

TEST_F(Figures, LiftHalvesItsWayToTheTarget) {
    const u32 h = Car0 + C::Y.off;
    m.write8(race::FigureFlags, race::FigureFlag::Lift);
    const s32 up[] = {0x1999, 0x2666, 0x2CCC, 0x2FFF};
    for (s32 expected : up) {
        m.write32(h, 0x50000);
        f_06033020(h);
        EXPECT_EQ(static_cast<s32>(m.read32(race::CarLift)), expected);
        EXPECT_EQ(static_cast<s32>(m.read32(h)), 0x50000 + expected);
    }
    m.write8(race::FigureFlags, 0);
    f_06033020(h);
    EXPECT_EQ(static_cast<s32>(m.read32(race::CarLift)), 0x17FF);
    // In sub-frame mode three sub-frames move it as far as one tick.
    subframes(true);
    m.write32(race::CarLift, 0);
    m.write8(race::FigureFlags, race::FigureFlag::Lift);
    fixtures::run_tick([&] { f_06033020(h); });
    EXPECT_NEAR(static_cast<s32>(m.read32(race::CarLift)), 0x1999, 2);
}

} // namespace
} // namespace kel::vtr::testing
