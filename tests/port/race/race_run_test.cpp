// The milestone runs: the player car accelerating for 300 ticks on the synthetic oval
// through the race frame's all-cars update, at the console rate and in sub-frame mode;
// four cars racing 600 ticks between walls with the collisions and the race order.
#include "port/core/core_ram.h"
#include "port/race/06005ecc_race_set_up.h"
#include "port/race/0600a474_car_drawing.h"
#include "port/race/0600d266_race_order.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kel::vtr::testing {
namespace {

// The speeds and gears get one entry per tick in either mode. The two memory images are copies, so
// they outlast the next run, which sets the machine up again.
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
        // The test framework has already called SetUp once, but a test may call run several times.
        // Setting up again gives each run the same starting state; otherwise the second would
        // carry on from the first one's cars and memory.
        SetUp();
        subframes(sub);
        m.write32(race::CourseNumber, 1);
        m.write32(race::CarCount, 4);
        m.write8(race::PlayerPhysicsCars, 1);
        m.write32(MainMatrixTop, MainMatrixFirst);
        m.write32(SecondMatrixTop, SecondMatrixFirst);
        f_0600629c();
        // This has to follow f_0600629c, which puts the car on the grid. Copied earlier, the
        // contact points would hold the position from before the placement.
        for (u32 k = 0; k < 4; ++k) {
            m.write32(race::ContactPoints + race::WheelContactSize * k + WheelContact::X,
                      static_cast<u32>(car(C::X)));
            m.write32(race::ContactPoints + race::WheelContactSize * k + WheelContact::Z,
                      static_cast<u32>(car(C::Z)));
        }
        // The marks are taken after the set-up and compared after 300 ticks, so a single
        // unbalanced push in a tick adds up and shows at the end.
        const fixtures::StackMarks before = fixtures::stack_marks();
        RunResult r;
        for (int tick = 0; tick < 300; ++tick) {
            fixtures::run_tick([&] {
                // The pad words are written inside the body, so each pass that run_tick makes
                // starts with the accelerator held, whatever the pass before did to them. Nothing
                // counts as newly pressed.
                m.write16(race::PadHeldWord, fixtures::PadAccelerate);
                m.write16(race::PadPressedWord, 0);
                f_0600de70();
            });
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
        // A sorted list may repeat values, so this allows a gear to be held but fails on a single
        // shift down. Gears count from 0, which makes 3 the fourth.
        EXPECT_TRUE(std::is_sorted(r.gears.begin(), r.gears.end())) << "gears only step up";
        EXPECT_EQ(r.gears.front(), 0);
        EXPECT_EQ(r.gears.back(), 3) << "all four gears within 300 ticks";
        EXPECT_GT(car(C::DisplaySpeed), 100);
        EXPECT_EQ(car(C::Rpm) > 0, true);
    }
}

// Equal speeds alone could hide a difference elsewhere, so both work RAM images are compared too.
// They are compared inside EXPECT_TRUE, and a mismatch prints the short message instead of two
// whole memory dumps.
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
    EXPECT_NEAR(a, b, a / 10) << "three sub-frames make about one tick";
}

// The per-tick checks cover the computer cars only, so index 0 of lineCrossings and progress stays
// 0. The laps are filled in for all four cars.
struct RaceRun {
    std::vector<u8> workRamHigh, workRamLow;
    u32 laps[4] = {}, lineCrossings[4] = {}, progress[4] = {};
    s32 worstOffLine = 0; // the computer cars' largest distance from the oval's middle
    bool placesPermutation = true, lapsAtTheLine = true;
};

class FourCarRace : public RaceTest {
  protected:
    fixtures::OvalOptions courseOptions() const override {
        fixtures::OvalOptions o;
        o.wall = true;
        return o;
    }
    // Four cars placed by the start grid near the end of the lap, so that every car crosses
    // the line; each pass runs the all-cars update, the collision sweep and the race order
    // (every drawing frame). The player holds the accelerator and steers a little left.
    RaceRun run(bool sub) {
        SetUp();
        fixtures::write_hit_tables();
        fixtures::MailboxObserver mailbox;
        subframes(sub);
        m.write32(race::CourseNumber, 1);
        m.write32(race::CarCount, 4);
        m.write8(race::PlayerPhysicsCars, 1);
        // The cars get segments 56, 58, 60 and 62. The records must be written before f_0600629c,
        // which places the cars from them.
        for (u32 t = 0; t < 4; ++t)
            m.write16(race::StartRecords + race::StartRecord::Size * t + race::StartRecord::Segment,
                      static_cast<u16>(56 + 2 * t));
        f_0600629c();
        const fixtures::StackMarks before = fixtures::stack_marks();
        RaceRun r;
        s32 lastSegment[4], firstLap[4];
        for (u32 i = 0; i < 4; ++i) {
            lastSegment[i] = car(C::Segment, car_at(i));
            firstLap[i] = car(C::Lap, car_at(i)); // -1 behind the line
        }
        for (int tick = 0; tick < 600; ++tick) {
            fixtures::run_tick([&] {
                m.write16(race::PadHeldWord,
                          static_cast<u16>(fixtures::PadAccelerate |
                                           (tick % 4 == 0 ? fixtures::PadLeft : 0)));
                m.write16(race::PadPressedWord, 0);
                f_0600de70();
                f_0600a914();
                f_0600d31c(0, 0, 0, 0);
                // Each place sets one bit, so four different places end as binary 1111 and a
                // repeated one finds its bit already set. A place of 4 or more fails first, and
                // the mask with 31 then keeps the shift within the width of the word.
                u32 seen = 0;
                for (u32 i = 0; i < 4; ++i) {
                    const u32 place = m.read32(car_at(i) + C::Position);
                    if (place >= 4 || (seen & 1u << place) != 0) r.placesPermutation = false;
                    seen |= 1u << (place & 31);
                }
            });
            for (u32 i = 1; i < 4; ++i) {
                const u32 c = car_at(i);
                const s32 seg = car(C::Segment, c);
                // Passing the line drops the segment from near the end of the lap to near 0, a
                // fall of almost a whole lap. A car knocked back a few segments gives only a small
                // fall and is not counted.
                if (lastSegment[i] - seg > s32(fixtures::OvalSegments) - 16) ++r.lineCrossings[i];
                // The oval is a circle around the origin, so a car's distance from the origin less
                // the radius is its distance from the middle of the road.
                const double d = std::hypot(double(car(C::X, c)), double(car(C::Z, c)));
                r.worstOffLine = std::max(r.worstOffLine, s32(std::fabs(d - fixtures::OvalRadius)));
                // The mask carries the count across the line: going from segment 62 to 1 is -61,
                // which becomes 3. A step back of one segment would add 63, so the total means
                // progress only while a car moves forward.
                r.progress[i] += as_u32(seg - lastSegment[i]) & 63;
                lastSegment[i] = seg;
                // This is compared after each tick, not just at the end, so a lap counted one tick
                // before or after the crossing already fails. The laps are taken relative to the
                // first because a car behind the line starts at -1.
                if (car(C::Lap, c) - firstLap[i] != s32(r.lineCrossings[i]))
                    r.lapsAtTheLine = false;
            }
        }
        for (u32 i = 0; i < 4; ++i) r.laps[i] = as_u32(car(C::Lap, car_at(i)) - firstLap[i]);
        EXPECT_EQ(fixtures::stack_marks(), before) << "stacks balanced";
        r.workRamHigh.assign(m.workRamHigh.begin(), m.workRamHigh.end());
        r.workRamLow.assign(m.workRamLow.begin(), m.workRamLow.end());
        return r;
    }
    static u32 car_at(u32 i) { return CarTable + C::Size * i; }
};

// Each rate is run twice. The first run is checked against the rules of the race, and the second
// has to leave the same bytes in both memories, which also covers the collisions and the order
// sort.
TEST_F(FourCarRace, SixHundredTicksAtBothRates) {
    for (bool sub : {false, true}) {
        SCOPED_TRACE(sub ? "sub-frame mode" : "console rate");
        const RaceRun a = run(sub);
        EXPECT_TRUE(a.placesPermutation) << "places 0..3, each once";
        EXPECT_TRUE(a.lapsAtTheLine) << "a computer car's lap counts when it crosses the line";
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(a.laps[i], 1u) << "each car crossed the line once";
        // The road cells reach 1.5 cells (0x300000) either side of the oval's middle.
        EXPECT_LT(a.worstOffLine, 0x300000) << "the computer cars keep to the road";
        for (u32 i = 1; i < 4; ++i) EXPECT_GE(a.progress[i], 40u) << "and along it";
        const RaceRun b = run(sub);
        EXPECT_TRUE(a.workRamHigh == b.workRamHigh) << "work RAM high differs";
        EXPECT_TRUE(a.workRamLow == b.workRamLow) << "work RAM low differs";
    }
}

} // namespace
} // namespace kel::vtr::testing
