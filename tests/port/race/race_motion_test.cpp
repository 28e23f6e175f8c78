// Speed, slide response, motion and spin, the pit-lane entry and the per-tick driver.
#include "port/race/0602d08a_car_motion.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

namespace kel::vtr::testing {
namespace {

using Motion = RaceTest;
using MotionDeathTest = RaceTest;

// PhysicsPhase picks an entry of PhysicsPhaseTable, so pointing entry 1 at an address with no
// ported routine makes the dispatch end the process with code 3 and name that address.
TEST_F(MotionDeathTest, UnknownPhysicsPhaseIsUnported) {
    m.write32(race::PhysicsPhaseTable[1], 0x0602F000);
    m.write32(race::PhysicsPhase, 1);
    EXPECT_EXIT(f_0602ecf2(), ::testing::ExitedWithCode(3), "reached unported function f_0602f000");
}

TEST_F(Motion, SetUpTickTakesTheModelsEntries) {
    // Per model m: slide bytes at 0x0602EE90 + 2m and 0x0602EE91 + 2m, the torque curve
    // address at 0x0602EDE8 + 4m, u16 slide-gain pairs at 0x0602EE58 + 4m (analog) or
    // 0x0602EE20 + 4m (digital). Every model's entries differ, so a misplaced index shows.
    for (u32 n = 0; n < 12; ++n) {
        m.write8(0x0602EE90 + 2 * n, static_cast<u8>(0xF0 + n));
        m.write8(0x0602EE91 + 2 * n, static_cast<u8>(0x10 + n));
        m.write32(0x0602EDE8 + 4 * n, fixtures::TorqueCurveData + 4 * n);
        m.write16(0x0602EE58 + 4 * n, static_cast<u16>(0xA000 + n));
        m.write16(0x0602EE5A + 4 * n, static_cast<u16>(0xA100 + n));
        m.write16(0x0602EE20 + 4 * n, static_cast<u16>(0xD000 + n));
        m.write16(0x0602EE22 + 4 * n, static_cast<u16>(0xD100 + n));
    }
    // The first, a middle and the last of the twelve models, each with both values of the analog
    // word, so both ends of every table are read.
    for (u32 model : {0u, 5u, 11u})
        for (u16 analog : {u16{0}, u16{1}}) {
            SCOPED_TRACE(::testing::Message() << "model " << model << " analog " << analog);
            // The tick moves the phase on to 2, so it has to be put back to 1 before each pass.
            m.write32(race::PhysicsPhase, 1);
            set16(C::Model, static_cast<s32>(model));
            m.write16(Car0 + C::Analog, analog);
            f_0602ecf2();
            EXPECT_EQ(m.read32(race::PhysicsPhase), 2u);
            EXPECT_EQ(m.read8(Car0 + C::FrontSlideByte), 0xF0 + model);
            EXPECT_EQ(m.read8(Car0 + C::RearSlideByte), 0x10 + model);
            EXPECT_EQ(m.read32(Car0 + C::TorqueCurve), fixtures::TorqueCurveData + 4 * model);
            // The analog word chooses the gain table: model 5 gives 0xA005 and 0xA105 when it is
            // set, 0xD005 and 0xD105 when it is clear.
            EXPECT_EQ(m.read16(Car0 + C::FrontSlideGain), (analog ? 0xA000 : 0xD000) + model);
            EXPECT_EQ(m.read16(Car0 + C::RearSlideGain), (analog ? 0xA100 : 0xD100) + model);
        }
}

// The carry is the change that really took place, not the acceleration asked for: 0x100 with
// -0x300 stops at 0 and carries -0x100, and a car already at 0 carries nothing.
TEST_F(Motion, SpeedStopsAtZeroAndGivesTheCarry) {
    struct Case {
        s32 speed, accel, after, carry;
    } cases[] = {{0x10000, 0x300, 0x10300, 0x300}, {0x100, -0x300, 0, -0x100}, {0, -1, 0, 0}};
    for (bool sub : {false, true}) {
        subframes(sub);
        for (const Case& c : cases) {
            set(C::Speed, c.speed);
            s32 carry = 0;
            // The acceleration is set again inside the callback because a pass that stops the car
            // clears it, and the carry is summed there because each pass leaves just its own
            // share.
            fixtures::run_tick([&] {
                set(C::Acceleration, c.accel);
                f_0602d814();
                carry += m.speedCarry;
            });
            EXPECT_EQ(car(C::Speed), c.after) << c.speed;
            EXPECT_EQ(carry, c.carry) << "the carries add up to the tick's change";
            if (c.after == 0) {
                EXPECT_EQ(car(C::Acceleration), 0);
            }
        }
    }
}

TEST_F(Motion, RpmFromSpeedAndTheRevLimitExcess) {
    // Gear 3 (ratio 3.0): find the speeds of 8500 and above.
    set16(C::Gear, 3);
    s32 exact = -1;
    // With no acceleration the pass leaves the speed alone, so each step tests exactly s. The loop
    // breaks at the first speed with an excess and leaves the car in that state.
    for (s32 s = 0x53000; s < 0x54000; s += 1) {
        set(C::Speed, s);
        set(C::Acceleration, 0);
        f_0602d814();
        if (car(C::Rpm) == 8500 && car(C::RpmExcess) == 0) exact = s;
        if (car(C::RpmExcess) > 0) break;
    }
    // The checks on Rpm and RpmExcess after this one read the car as the break left it, not at the
    // speed kept in exact: the rpm still reads 8500 while the excess has become 1.
    ASSERT_GE(exact, 0) << "a speed gives exactly 8500 rpm";
    EXPECT_EQ(car(C::Rpm), 8500);
    EXPECT_EQ(car(C::RpmExcess), 1) << "one above: the excess counts";
    set(C::Speed, 0);
    f_0602d814();
    EXPECT_EQ(car(C::Rpm), 0);
}

TEST_F(Motion, SlideAngleSaturatesAndFallsBackOnTheModelByte) {
    m.write8(Car0 + C::RearSlideByte, 0xF0);
    EXPECT_EQ(race::slide_angle(Car0, 5, 0, C::RearSlideByte), 0x4000) << "a = 0 saturates";
    EXPECT_EQ(race::slide_angle(Car0, -5, 0, C::RearSlideByte), -0x4000);
    // A zero angle is replaced by the model's byte, read as signed: 0xF0 gives -16.
    EXPECT_EQ(race::slide_angle(Car0, 0, 0x10000, C::RearSlideByte), -16)
        << "angle 0: the per-model byte";
}

// Slide start of each SlideParams: (mode, display speed, |turn|) -> countdown after the
// pass (the first step already taken with k = 1).
TEST_F(Motion, SlideParametersOfBothRecords) {
    // The speed limit is inclusive and the turn limit is not. Analog starts a slide at 260 but not
    // 259, and at a turn above 736 but not at 736 itself; digital does so at 240 and above 760. A
    // turn of 2000 gives the longest countdown here, 15 or 10 before the first step.
    struct Case {
        bool analog;
        s32 displaySpeed, turn, countdown;
    } cases[] = {
        {true, 260, 736 + 3, 4 - 1}, {true, 260, 736 + 9, 9 - 1}, {true, 260, 2000, 15 - 1},
        {true, 259, 2000, 0},        {true, 260, 736, 0},         {false, 240, 760 + 2, 4 - 1},
        {false, 240, 2000, 10 - 1},  {false, 239, 2000, 0},       {false, 240, 760, 0},
    };
    for (const Case& c : cases) {
        // The slide state lasts from pass to pass, so what the previous case left must go before
        // the next one.
        for (u32 off : {C::YawRate, C::TurnRateTarget, C::RearGrip}) set(off, 0);
        set16(C::SlideCounter, 0);
        set16(C::SlideCountdown, 0);
        set(C::DisplaySpeed, c.displaySpeed);
        set(C::LastTurn, c.turn);
        set(C::DriveForce, 5);
        set(C::SteerAngle, c.analog ? 0 : 0x100);
        set(C::RearGrip, 0x6000);
        // The two routines have their own limits and countdowns, so the analog flag of the case
        // has to match the routine called.
        if (c.analog)
            f_0602d08a();
        else
            f_0602d43c();
        EXPECT_EQ(car16(C::SlideCountdown), c.countdown)
            << c.analog << " " << c.displaySpeed << " " << c.turn;
    }
}

// The pass first takes 672 off the yaw rate of this standing car, so the first two cases land
// exactly on the limit of 0x3400. There the negative side counts as a hit and the positive side
// does not; 0x6000 is past the limit either way, so it is clamped and hits on both sides.
TEST_F(Motion, YawRateLimitSetsTheHitCountdown) {
    struct Case {
        s32 yawRate, after;
        s32 hit;
    } cases[] = {{-0x3400 - 672, -0x3400, 1},
                 {0x3400 + 672, 0x3400, 0},
                 {-0x6000, -0x3400, 1},
                 {0x6000, 0x3400, 1}};
    for (const Case& c : cases) {
        set(C::Speed, 0);
        set(C::DisplaySpeed, 0);
        set(C::LastTurn, 0);
        set(C::YawRate, c.yawRate);
        // A hit leaves 1 here, which would otherwise show up in the next case.
        set16(C::HitCountdown, 0);
        f_0602d43c();
        EXPECT_EQ(car(C::YawRate), c.after) << c.yawRate;
        EXPECT_EQ(car16(C::HitCountdown), c.hit) << c.yawRate;
    }
}

TEST_F(Motion, SlideEventsOnlyAboveSixtyFive) {
    // A standing car with a yaw rate of 0x4000 either way keeps it beyond 0x3280 after the
    // step: the slide events are set only above display speed 65.
    struct Case {
        s32 displaySpeed, yawRate;
        // Both events share bit 0x40000000; a negative yaw rate adds 0x10000000 and a positive one
        // 0x20000000.
        u32 state;
    } cases[] = {
        {66, -0x4000, 0x50000000}, {66, 0x4000, 0x60000000}, {65, -0x4000, 0}, {65, 0x4000, 0}};
    for (const Case& c : cases) {
        // Cleared for each case so that event bits from the one before cannot pass for new ones.
        m.write32(Car0 + C::State, 0);
        set(C::Speed, 0);
        set(C::DisplaySpeed, c.displaySpeed);
        set(C::LastTurn, 0);
        set(C::YawRate, c.yawRate);
        f_0602d43c();
        EXPECT_EQ(m.read32(Car0 + C::State), c.state) << c.displaySpeed << " " << c.yawRate;
    }
}

// For a moving car a counter of 0 restarts at 10, any other value tried below 4, negative
// included, goes to 7, and 4 is left as it is. With display speed 0 the counter stays at 0.
TEST_F(Motion, SlideCounterRestart) {
    struct Case {
        s32 displaySpeed, counter, after;
    } cases[] = {{1, 0, 10}, {1, 3, 7}, {1, 1, 7}, {1, -2, 7}, {1, 4, 4}, {0, 0, 0}};
    for (const Case& c : cases) {
        set(C::DisplaySpeed, c.displaySpeed);
        set16(C::SlideCounter, c.counter);
        f_0602d7e4();
        EXPECT_EQ(car16(C::SlideCounter), c.after) << c.displaySpeed << " " << c.counter;
    }
}

TEST_F(Motion, MotionSharesAddUpToTheTick) {
    for (bool sub : {false, true}) {
        subframes(sub);
        set(C::X, 0);
        set(C::Z, 0);
        set(C::Heading, 0x4000);
        set(C::Speed, 0x30000);
        // Cleared so that no carry from an earlier pass can bear on the distance, which must come
        // out as the speed alone.
        m.speedCarry = 0;
        fixtures::run_tick([] { f_0602d8bc(); });
        EXPECT_EQ(car(C::X), -0x30000) << "heading 0x4000 runs toward -x";
        EXPECT_EQ(car(C::Z), 0);
        // The step covers the whole tick even when it is run in sub-frames, not just the last
        // share.
        EXPECT_EQ(car(C::StepX), -0x30000);
    }
}

TEST_F(Motion, SpinningCarCrawlsAlongTheHeldHeading) {
    // A running spin countdown is what sends the motion down the spin path, where the car moves
    // along SpinHeading while its yaw turns separately.
    set16(C::SpinCountdown, 5);
    set(C::DisplaySpeed, 40);
    set(C::Speed, 0x20000);
    set(C::SpinHeading, 0);
    set(C::SpinTurn, 15 * 0x100);
    set(C::Yaw, 0x1000);
    f_0602d8bc();
    EXPECT_EQ(car(C::Z), 0x6AAA);
    EXPECT_EQ(car(C::X), 0);
    EXPECT_EQ(car(C::Yaw), 0x1000 - 0x100) << "turned by the spin";
    EXPECT_EQ(car(C::Heading), 0);
    // 0xE000 is 0.875 in 16.16, so 0x20000 drops to 0x1C000.
    EXPECT_EQ(car(C::Speed), fixmul(0xE000, 0x20000)) << "the spin decay";
    m.write32(CurrentCar, Car0);
    entry_0602d924(0, 0, 0, 0);
    // The second pass adds the same 0x6AAA although Speed has already decayed, so the crawl does
    // not shrink with it.
    EXPECT_EQ(car(C::Z), 2 * 0x6AAA) << "the entry spins the car CurrentCar names";
}

class PitEntry : public RaceTest {
  protected:
    // Sets up a car that meets every condition for entry: all four wheels on surface 0x41, heading
    // along the road, first lap. The tests below then spoil one condition at a time.
    void SetUp() override {
        RaceTest::SetUp();
        for (u32 k = 0; k < 4; ++k) m.write32(Car0 + C::Surfaces.off + 4 * k, 0x41);
        set(C::Heading, 0x1000);
        set(C::RoadDirection, 0x1000);
        set(C::Lap, 0);
    }
};

TEST_F(PitEntry, EntersOnceWithTheRightDirection) {
    f_0602d9f0();
    EXPECT_NE(m.read32(Car0) & race::CarState::InPitLane, 0u);
    EXPECT_EQ(m.read32(race::PitLaneTimer), 60u);
    EXPECT_EQ(m.read32(race::PitFlag), 1u);
    // A successful entry leaves the latch clear; the wrong-way test shows the case that sets it.
    EXPECT_EQ(m.read8(race::PitEntryLatch), 0);
}

TEST_F(PitEntry, HeadingWindowAroundTheRoadDirection) {
    // The heading may lie from 0x17FE before the road direction to 0x800 after it.
    struct Case {
        // Both ends are inclusive: 0x800 and -0x17FE still enter, and one unit further out on
        // either side does not.
        s32 off;
        u32 flag;
    } cases[] = {{0x800, 1}, {0x801, 0}, {-0x17FE, 1}, {-0x17FF, 0}};
    for (const Case& c : cases) {
        // An entry leaves PitFlag and the car's pit-lane bit set, so the whole fixture is rebuilt
        // for each case.
        SetUp();
        set(C::Heading, 0x1000 + c.off);
        f_0602d9f0();
        EXPECT_EQ(m.read32(race::PitFlag), c.flag) << std::hex << c.off;
    }
}

TEST_F(PitEntry, WrongWayKeepsTheLatch) {
    m.write32(Car0, race::CarState::WrongWay);
    f_0602d9f0();
    EXPECT_EQ(m.read8(race::PitEntryLatch), 0xFF);
    EXPECT_EQ(m.read32(Car0) & race::CarState::InPitLane, 0u);
    // With the wrong-way bit gone the car meets every condition again, so the latch alone is what
    // refuses the second call.
    m.write32(Car0, 0);
    f_0602d9f0();
    EXPECT_EQ(m.read8(race::PitEntryLatch), 0xFF) << "a set latch lets no entry through";
    EXPECT_EQ(m.read32(race::PitFlag), 0u);
}

TEST_F(PitEntry, ConditionsThatKeepTheCarOut) {
    std::vector<std::function<void()>> changes = {
        [&] { set(C::Lap, 2); },                      // the last lap (laps 3)
        [&] { set(C::Heading, 0x1000 + 0x1801); },    // turned away from the road
        [&] { m.write32(Car0 + C::Surfaces, 0x01); }, // one wheel on the road
        [&] { set16(C::SpinCountdown, 1); },
        [&] { set(C::CrashTimer, 1); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // The rebuild must come before the change, since it writes the lap, heading and surfaces
        // that some of the changes alter.
        SetUp();
        changes[i]();
        f_0602d9f0();
        EXPECT_EQ(m.read32(race::PitFlag), 0u) << i;
        // Unlike driving the wrong way, these conditions refuse the entry without setting the
        // latch, so a later pass is not blocked by it.
        EXPECT_EQ(m.read8(race::PitEntryLatch), 0) << i;
    }
}

} // namespace
} // namespace kel::vtr::testing
