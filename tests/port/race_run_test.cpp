// The milestone runs: the player car accelerating for 300 ticks on the synthetic oval
// through the race frame's all-cars update, at the console rate and in sub-frame mode.
#include "port/mod_06005ecc.h"
#include "port/mod_0600d266.h"
#include "race_rig_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kel::vtr::testing {
namespace {

// Drives one car for 300 ticks with the accelerator held and checks the speed and gear history,
// byte-exact repetition, and agreement between the two tick rates. The fixture's run method sets
// the race up, steps the ticks and returns one speed and one gear per tick plus a copy of both
// work RAMs. The tests compare those results, and the first also reads the live machine, which
// then holds the state of the latest run.
constexpr u32 CourseLineTarget = 0x0600CA96;

struct RunResult {
    std::vector<s32> speeds;
    std::vector<s32> gears;
    std::vector<u8> workRamHigh;
    std::vector<u8> workRamLow;
};

class AccelerationRun : public RaceTest {
  protected:
    // A race on course 1 (standing start) with three rivals, the player holding the
    // accelerator; the four contact points sit on the road where the car starts.
    RunResult run(bool sub) {
        // The framework has already called SetUp once; it is repeated because a test calls run
        // several times and each run must start from the same state.
        SetUp();
        subframes(sub);
        m.write32(race::CourseNumber, 1);
        m.write32(race::CarCount, 4);
        m.write8(race::PlayerPhysicsCars, 1);
        m.write32(MainMatrixTop, MainMatrixFirst);
        m.write32(SecondMatrixTop, SecondMatrixFirst);
        // Calls to other addresses return without writing. For this one the target follows the
        // current car's own segment, so it moves along the oval with the car.
        fixtures::stand_in_action() = [](u32 address, u32 r4, u32) {
            if (address != CourseLineTarget) return;
            const u32 c = machine()->read32(CurrentCar);
            const u32 seg = machine()->read32(c + C::Segment);
            const fixtures::OvalPoint p = fixtures::oval_point(seg, 3);
            machine()->write32(r4 + race::SteerTarget::X, static_cast<u32>(p.x));
            machine()->write32(r4 + race::SteerTarget::Z, static_cast<u32>(p.z));
            machine()->write16(r4 + race::SteerTarget::Direction, static_cast<u16>(p.direction));
        };
        f_0600629c();
        // All four points take the car's own X and Z, read after the call above.
        for (u32 k = 0; k < 4; ++k) {
            m.write32(race::ContactPoints + race::WheelContactSize * k + WheelContact::X,
                      static_cast<u32>(car(C::X)));
            m.write32(race::ContactPoints + race::WheelContactSize * k + WheelContact::Z,
                      static_cast<u32>(car(C::Z)));
        }
        const fixtures::StackMarks before = fixtures::stack_marks();
        RunResult r;
        for (int tick = 0; tick < 300; ++tick) {
            fixtures::run_tick([&] {
                m.write16(race::PadHeldWord, fixtures::PadAccelerate);
                // With the pressed word at 0 the accelerator counts as held, not as newly pressed.
                m.write16(race::PadPressedWord, 0);
                f_0600de70();
            });
            // Entry n is the value after tick n + 1, so speeds[299] is the final speed.
            r.speeds.push_back(car(C::Speed));
            r.gears.push_back(car16(C::Gear));
        }
        EXPECT_EQ(fixtures::stack_marks(), before) << "stacks balanced";
        r.workRamHigh.assign(m.workRamHigh.begin(), m.workRamHigh.end());
        r.workRamLow.assign(m.workRamLow.begin(), m.workRamLow.end());
        return r;
    }
};

TEST_F(AccelerationRun, SpeedRisesAndGearsStepUp) {
    for (bool sub : {false, true}) {
        SCOPED_TRACE(sub ? "sub-frame mode" : "console rate");
        const RunResult r = run(sub);
        EXPECT_EQ(m.read32(race::PhysicsPhase), 2u);
        EXPECT_GT(r.speeds[299], r.speeds[30]);
        EXPECT_GT(r.speeds[299], 0x20000);
        // Equal neighbours pass, so a gear may last many ticks, but a single down-shift fails.
        EXPECT_TRUE(std::is_sorted(r.gears.begin(), r.gears.end())) << "gears only step up";
        EXPECT_EQ(r.gears.front(), 0);
        EXPECT_EQ(r.gears.back(), 3) << "all four gears within 300 ticks";
        EXPECT_GT(car(C::DisplaySpeed), 100);
        EXPECT_EQ(car(C::Rpm) > 0, true);
    }
}

TEST_F(AccelerationRun, RunsRepeatByteForByte) {
    for (bool sub : {false, true}) {
        SCOPED_TRACE(sub ? "sub-frame mode" : "console rate");
        const RunResult a = run(sub);
        const RunResult b = run(sub);
        EXPECT_EQ(a.speeds, b.speeds);
        EXPECT_TRUE(a.workRamHigh == b.workRamHigh) << "work RAM high differs";
        EXPECT_TRUE(a.workRamLow == b.workRamLow) << "work RAM low differs";
    }
}

TEST_F(AccelerationRun, BothRatesReachAboutTheSameSpeed) {
    const RunResult console = run(false);
    const RunResult sub = run(true);
    const s32 a = console.speeds[299], b = sub.speeds[299];
    // The tolerance is a tenth of the console speed in integer division: 131072 would allow 13107.
    EXPECT_NEAR(a, b, a / 10) << "three sub-frames make about one tick";
}

} // namespace
} // namespace kel::vtr::testing
