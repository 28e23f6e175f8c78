// The per-course extras: the course-0 reel machine (stops by X, the two- and three-reel
// checks and their time bonus, the wrap, the ratchet in sub-frame mode) and the course-1
// texture animations, region words and ring of models.
#include "fixtures/race_rig.h"
#include "port/core/060170fc_tasks_and_extras.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kel::vtr::testing {
namespace {

using Words = std::vector<u32>;
using namespace race;

constexpr u32 kRaceMask = 0x20000;    // state 17
constexpr u32 kGoalRunMask = 0x80000; // state 19

class CourseExtrasTest : public RaceTest {
  protected:
    void SetUp() override {
        RaceTest::SetUp();
        observer = std::make_unique<fixtures::MailboxObserver>();
        m.write32(GameStateMask, kRaceMask);
        m.write32(LapsToRun, 3);
        // Texture entry numbers 1..17 for the words the extras name.
        u16 n = 1;
        for (u32 w :
             {ReelTextureNumbers[0].addr, ReelTextureNumbers[1].addr, ReelTextureNumbers[2].addr,
              Course1AnimatedA.addr, Course1AnimatedB.addr, Course1TwoFrame.addr})
            m.write16(w, n++);
        for (u32 w : kBlinkFirst) m.write16(w, n++);
        for (u32 w : kBlinkSecond) m.write16(w, n++);
        f_06026e02();
        f_060270c6();
        // Each sign: four vertices and one polygon of zeros in high work RAM.
        for (u32 s = 0; s < 3; ++s) {
            m.write32(ReelSignVertexLists[s], 0x060F0000 + 0x100 * s);
            m.write32(ReelSignModels[s], 0x060F1000 + 0x100 * s);
            m.write32(ReelSignPolygons[s], 1);
            m.write32(ReelSignVertices[s], 4);
        }
    }
    void TearDown() override {
        observer.reset();
        RaceTest::TearDown();
    }
    static constexpr u32 kBlinkFirst[5] = {0x06069BF4, 0x06069C0C, 0x06069C1E, 0x06069C2E,
                                           0x06069C3E};
    static constexpr u32 kBlinkSecond[5] = {0x06069BFC, 0x06069C04, 0x06069C14, 0x06069C26,
                                            0x06069C36};
    u32 location(u32 numberWord) { return m.read32(TextureEntries + 8 * m.read16(numberWord)); }
    void reels(u16 a, u16 b, u16 c) {
        m.write16(ReelA, a);
        m.write16(ReelB, b);
        m.write16(ReelC, c);
    }
    std::vector<u16> reels() { return {m.read16(ReelA), m.read16(ReelB), m.read16(ReelC)}; }
    void hold_x(bool held) { m.write16(frame::PadBlock + frame::PadHeld, held ? 0x40 : 0); }
    // One real tick of the machine with X held or not.
    void machine_tick(bool x) {
        hold_x(x);
        fixtures::StackMarks before = fixtures::stack_marks();
        f_06017814();
        EXPECT_EQ(fixtures::stack_marks(), before);
    }
    std::unique_ptr<fixtures::MailboxObserver> observer;
};

TEST_F(CourseExtrasTest, PressesOfXStopTheReelsInOrderAndAFourthSpinsThemAgain) {
    reels(30, 30, 30);
    machine_tick(false);
    EXPECT_EQ(reels(), (std::vector<u16>{29, 28, 27})) << "all spin: 1, 2 and 3 a tick";
    // press count -> stops after the tick; holding X counts once.
    const struct {
        bool x;
        u16 stops;
    } steps[] = {{true, 1},  {true, 1}, {false, 1}, {true, 2},
                 {false, 2}, {true, 3}, {false, 3}, {true, 0}};
    for (const auto& s : steps) {
        machine_tick(s.x);
        EXPECT_EQ(m.read16(ReelStops), s.stops);
    }
    // Outside the race and goal-run frames every reel spins again and the latch is open.
    m.write16(ReelStops, 2);
    m.write16(ReelButtonHeld, 1);
    m.write32(GameStateMask, 1u << 3);
    machine_tick(true);
    EXPECT_EQ(m.read16(ReelStops), 0);
    EXPECT_EQ(m.read16(ReelButtonHeld), 0);
    m.write32(GameStateMask, kGoalRunMask);
    machine_tick(true);
    EXPECT_EQ(m.read16(ReelStops), 1) << "the goal run takes presses";
}

TEST_F(CourseExtrasTest, StoppedReelsRoundToASymbolAndTheOthersSpinOn) {
    m.write16(ReelStops, 1);
    reels(28, 30, 30); // 28 rounds up to 30 (remainder 4)
    machine_tick(false);
    EXPECT_EQ(reels(), (std::vector<u16>{30, 28, 27}));
    m.write16(ReelStops, 2);
    reels(30, 25, 30); // 25 rounds down to 24 (remainder 1)
    machine_tick(false);
    EXPECT_EQ(reels(), (std::vector<u16>{30, 24, 27}));
    m.write16(ReelStops, 0);
    reels(5, 5, 2); // 2 - 3 wraps to 48
    machine_tick(false);
    EXPECT_EQ(reels(), (std::vector<u16>{4, 3, 48}));
    reels(1, 3, 3); // a reel that lands on 0 is below 1 and wraps; one on 1 stays
    machine_tick(false);
    EXPECT_EQ(reels(), (std::vector<u16>{48, 1, 48}));
}

TEST_F(CourseExtrasTest, MatchingReelsAddTimeOnceInTheRaceFrame) {
    const struct {
        u16 a, b, c;
        u32 added;
        Words second; // posts when the second reel stops
    } cases[] = {
        {42, 42, 42, 140, {0xAE1118FF}},
        {18, 18, 18, 100, {}},
        {42, 42, 18, 0, {0xAE1118FF}},
        {12, 12, 12, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.c);
        m.write8(ReelPairAnnounced, 0);
        m.write16(ReelBonusGiven, 0);
        m.write32(modes::TimeLeft, 1000);
        m.write16(ReelStops, 2);
        reels(c.a, c.b, c.c + 3);
        machine_tick(false);
        EXPECT_EQ(observer->take(), c.second);
        machine_tick(false);
        EXPECT_TRUE(observer->take().empty()) << "announced once";
        m.write16(ReelStops, 3);
        m.write16(ReelC, c.c);
        machine_tick(false);
        EXPECT_EQ(m.read32(modes::TimeLeft), 1000 + c.added);
        EXPECT_EQ(observer->take(), (Words{0xAE1117FF}));
        machine_tick(false);
        EXPECT_EQ(m.read32(modes::TimeLeft), 1000 + c.added) << "paid once";
        EXPECT_TRUE(observer->take().empty());
    }
}

TEST_F(CourseExtrasTest, AMatchOutsideTheRaceFramePaysAtItsFirstTick) {
    m.write32(modes::TimeLeft, 500);
    m.write16(ReelStops, 3);
    reels(42, 42, 42);
    m.write32(GameStateMask, kGoalRunMask);
    for (int i = 0; i < 3; ++i) machine_tick(false);
    EXPECT_EQ(m.read32(modes::TimeLeft), 500u);
    EXPECT_EQ(m.read16(ReelBonusGiven), 0);
    EXPECT_TRUE(observer->take().empty());
    m.write32(GameStateMask, kRaceMask);
    machine_tick(false);
    EXPECT_EQ(m.read32(modes::TimeLeft), 640u);
    EXPECT_EQ(observer->take(), (Words{0xAE1117FF}));
    // With the sound off the bonus is still given, without a post.
    m.write16(ReelBonusGiven, 0);
    m.write32(SoundOffFlag, 1);
    machine_tick(false);
    EXPECT_EQ(m.read32(modes::TimeLeft), 780u);
    EXPECT_TRUE(observer->take().empty());
}

TEST_F(CourseExtrasTest, ReelTexturesFollowTheReelsAndTheSignTheLaps) {
    m.write32(TextureReducedCursor, 0x1000);
    m.write16(ReelStops, 3);
    m.write16(ReelBonusGiven, 1);
    reels(6, 12, 18);
    const struct {
        u32 laps;
        u8 startFlag;
        u16 sign;
    } cases[] = {{0, 0, 1}, {0, 1, 0}, {2, 1, 2}, {5, 0, 2}};
    for (const auto& c : cases) {
        set(C::LapsDone, static_cast<s32>(c.laps));
        m.write8(modes::StartStepFlag, c.startFlag);
        machine_tick(false);
        EXPECT_EQ(m.read16(ReelSign), c.sign) << c.laps << " " << int(c.startFlag);
    }
    EXPECT_EQ(location(ReelTextureNumbers[0]), 0x1000u + 18);
    EXPECT_EQ(location(ReelTextureNumbers[1]), 0x1000u + 36);
    EXPECT_EQ(location(ReelTextureNumbers[2]), 0x1000u + 54);
}

TEST_F(CourseExtrasTest, TheRatchetSnapsBackOnceAndHoldsOnTheSubframesAfter) {
    m.write16(ReelBonusGiven, 1);
    m.write16(ReelStops, 3);
    reels(6, 6, 6);
    subframes(true);
    m.write16(ReelTicks, 10);
    m.write32(ReelRatchetAngle, 100000);
    m.write32(ReelRotorAngle, 0);
    fixtures::run_tick([&] { f_06017814(); });
    EXPECT_EQ(m.read32(ReelRatchetAngle), 100000u - 7371);
    EXPECT_EQ(m.read16(ReelTicks), 1);
    EXPECT_EQ(m.read32(ReelRotorAngle), 0u - 3 * 273);
    fixtures::run_tick([&] { f_06017814(); });
    EXPECT_EQ(m.read32(ReelRatchetAngle), 100000u - 7371 + 3 * 273);
    // Eleven plain ticks gain 10 steps and lose one snap: 819 net.
    subframes(false);
    m.write16(ReelTicks, 0);
    m.write32(ReelRatchetAngle, 0);
    for (int i = 0; i < 11; ++i) f_06017814();
    EXPECT_EQ(m.read32(ReelRatchetAngle), 819u);
    EXPECT_EQ(m.read16(ReelTicks), 1);
}

TEST_F(CourseExtrasTest, CourseOneAnimatesItsTexturesAndTheRingByTheSegment) {
    for (u32 k = 0; k < 7; ++k) m.write32(Course1Locations[k], 0x100 * (k + 1));
    set(C::Segment, 100);
    m.write16(ExtrasAnimation, 0);
    m.write16(Course1Ticks, 0);
    // Steps 1..5 move the pair by 144; the sixth puts them back.
    for (u32 i = 1; i <= 5; ++i) f_06017cec();
    EXPECT_EQ(location(Course1AnimatedA.addr), 5u * 144);
    EXPECT_EQ(location(Course1AnimatedB.addr), 5u * 144);
    f_06017cec();
    EXPECT_EQ(location(Course1AnimatedA.addr), 0x100u);
    EXPECT_EQ(location(Course1AnimatedB.addr), 0x300u);
    EXPECT_EQ(m.read16(ExtrasAnimation), 0);
    EXPECT_EQ(m.read16(TextureEntries + 8 * m.read16(Course1AnimatedA) + 6), 936);
    // The blink moves by 64 on ticks that are not multiples of 4 and starts again on the others.
    f_06017cec();
    EXPECT_EQ(location(kBlinkFirst[1]), 0x400u + 3 * 64) << "reset at tick 4, ticks 5..7 moved";
    f_06017cec();
    EXPECT_EQ(location(kBlinkFirst[0]), 0x400u);
    EXPECT_EQ(location(kBlinkSecond[4]), 0x500u);
    f_06017cec();
    EXPECT_EQ(location(kBlinkFirst[2]), 0x400u + 64);
    // The two-frame texture by bit 4 of the tick count.
    m.write16(Course1Ticks, 0x0F);
    f_06017cec();
    EXPECT_EQ(location(Course1TwoFrame.addr), 0x700u + 256);
    // Final lap: the other first frame and colour.
    set(C::LapsDone, 2);
    m.write16(ExtrasAnimation, 6);
    f_06017cec();
    EXPECT_EQ(location(Course1AnimatedA.addr), 0x200u);
    EXPECT_EQ(m.read16(TextureEntries + 8 * m.read16(Course1AnimatedA) + 6), 956);

    const struct {
        s32 segment;
        u16 region1, region2;
        bool ring;
    } cases[] = {{74, 0, 0, false},  {75, 0, 4, false}, {87, 0, 4, false}, {136, 0, 0, false},
                 {137, 0, 0, true},  {168, 1, 0, true}, {182, 1, 0, true}, {183, 1, 0, false},
                 {193, 1, 0, false}, {194, 0, 0, false}};
    for (const auto& c : cases) {
        set(C::Segment, c.segment);
        m.write32(Course1EvenAngle, 0);
        m.write32(Course1OddAngle, 0);
        const fixtures::StackMarks marks = fixtures::stack_marks();
        EXPECT_EQ(f_06017cec(), 0u);
        EXPECT_EQ(fixtures::stack_marks(), marks);
        EXPECT_EQ(m.read16(Texture151Skip), c.region1) << c.segment;
        EXPECT_EQ(m.read16(Course1Region), c.region2) << c.segment;
        EXPECT_EQ(m.read32(Course1EvenAngle), c.ring ? 819u : 0u) << c.segment;
        EXPECT_EQ(m.read32(Course1OddAngle), c.ring ? 1638u : 0u) << c.segment;
    }
    // In sub-frame mode the ring turns a third of a tick's step on each sub-frame.
    subframes(true);
    set(C::Segment, 150);
    m.write32(Course1EvenAngle, 0);
    m.write32(Course1OddAngle, 0);
    fixtures::run_tick([&] { f_06017cec(); });
    EXPECT_EQ(m.read32(Course1EvenAngle), 819u);
    EXPECT_EQ(m.read32(Course1OddAngle), 1638u);
}

} // namespace
} // namespace kel::vtr::testing
