// Race start and start grid, the order lists, the all-cars updates, the player-car update
// with its off-course rescue and the opponent loop.
#include "fixtures/write_order.h"
#include "port/core/maths_core.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005ecc_race_set_up.h"
#include "port/race/0600d266_race_order.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace kel::vtr::testing {
namespace {

// Shared ground for the race loops. Most steps leave no return value to test, so the helpers turn
// words they write as a side effect, such as a countdown, the contact points or posted sound
// words, into evidence of which car was processed and how often.
class Loops : public RaceTest {
  protected:
    // The base set-up has to come first: the driving-line pointers copied below are read from the
    // table in console memory, and the base fixture's own car values would otherwise replace them.
    void SetUp() override {
        RaceTest::SetUp();
        // Every car on a driving line, as the start grid leaves them.
        for (u32 i = 0; i < race::CarCountMax; ++i)
            m.write32(car_at(i) + C::DrivingLine,
                      m.read32(race::DrivingLineTable[i % fixtures::OvalDrivingLines]));
    }
    // The course-line point between lateral points p and p + 1 of a segment (q quarters on).
    static fixtures::OvalPoint between(u32 segment, u32 p, s32 q) {
        // A linear blend in quarters: q = 0 gives point p, q = 4 gives point p + 1, and q = 2 the
        // middle. With x of 100 and 200 and q = 1, the sum is 200 + 300 = 500, and a quarter of it
        // is 125.
        const fixtures::OvalPoint a = fixtures::oval_point(segment, p),
                                  b = fixtures::oval_point(segment, p + 1);
        // The shift by 2 divides by four and rounds down, also for negative sums. The direction is
        // taken from point p and is not blended.
        return {asr32(add32(mul32(q, b.x), mul32(4 - q, a.x)), 2),
                asr32(add32(mul32(q, b.z), mul32(4 - q, a.z)), 2), a.direction};
    }
    // A console address for m.read32 and the car helpers, not a host pointer. There is no range
    // check, so i must stay below CarCountMax.
    static u32 car_at(u32 i) { return CarTable + C::Size * i; }
    // The speed step of a car counts its hit countdown +212 down by one on each real tick:
    // with every car's countdown at 100, a car's speed steps are 100 minus its countdown.
    void count_speed_steps() {
        // All cars are reset, even those beyond the current CarCount, so that a step on a car
        // outside the race shows too. Calling it again restarts the count from zero.
        for (u32 i = 0; i < race::CarCountMax; ++i) set16(C::HitCountdown, 100, car_at(i));
    }
    // Holds for up to 100 steps after count_speed_steps, and as long as nothing else writes the
    // countdown in between.
    s32 speed_steps(u32 i) const { return 100 - car16(C::HitCountdown, car_at(i)); }
    // Sums the whole table, so comparing it with the expected rivals' steps also shows that no
    // other car was stepped.
    s32 all_speed_steps() const {
        s32 n = 0;
        for (u32 i = 0; i < race::CarCountMax; ++i) n += speed_steps(i);
        return n;
    }
    // How far wheel point k of the last contact points lies from car i, along x.
    s32 contact_offset(u32 k, u32 i) const {
        // Distance without sign, as wheels lie on both sides of the car's centre. Tests place the
        // rivals 0x800000 apart and accept less than 0x40000, so a point can belong to one of them
        // alone.
        return abs32(sub32(
            race::get32(race::ContactPoints + race::WheelContactSize * k, race::WheelContact::X),
            car(C::X, car_at(i))));
    }
    // The engine notes among posted words: one per run of the car's channel sounds.
    static size_t engine_notes(const std::vector<u32>& words) {
        // The mask drops bits 8 to 15, which may vary from note to note: 0xA07012FF and 0xA0707FFF
        // both count, 0xA17000FF does not.
        return static_cast<size_t>(std::count_if(
            words.begin(), words.end(), [](u32 w) { return (w & 0xFFFF00FFu) == 0xA07000FFu; }));
    }
};

TEST_F(Loops, StartGridPlacesCarsFromTheirStartRecords) {
    m.write32(race::CarCount, 4);
    m.write32(race::CourseNumber, 0);
    m.write32(race::TransmissionChoice, 1);
    m.write16(race::ControllerChoice, 1);
    m.write32(race::CarChoice, 7);
    m.write32(PreviousGameState, 14);
    // Taken before the call and compared after it, this shows that the set-up gives back all the
    // port stack it takes.
    const fixtures::StackMarks before = fixtures::stack_marks();
    EXPECT_EQ(f_0600629c(), 0u);
    EXPECT_EQ(fixtures::stack_marks(), before);
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const u32 c = car_at(i);
        EXPECT_EQ(car(C::Type, c), static_cast<s32>(i));
        // The test's start records put the cars two segments apart, so cars 0 to 3 stand on
        // segments 0, 2, 4 and 6, and the previous segment must match or the first update would
        // see a jump.
        EXPECT_EQ(car(C::Segment, c), static_cast<s32>(2 * i));
        EXPECT_EQ(car(C::PreviousSegment, c), static_cast<s32>(2 * i));
        EXPECT_EQ(car(C::LineIndex, c), static_cast<s32>(2 * i));
        EXPECT_EQ(car(C::StartLane, c), static_cast<s32>(i));
        EXPECT_EQ(static_cast<u32>(car(C::DrivingLine, c)),
                  fixtures::DrivingLineData +
                      race::DrivingLinePoint::Size * fixtures::DrivingLinePoints * (i % 3));
        // The target is the start record's speed times a 16.16 level factor; at 1.0 it comes
        // through unchanged.
        EXPECT_EQ(car(C::TargetSpeed, c), 0x50000) << "level 0: factor 1.0";
        EXPECT_EQ(car(C::TopSpeed, c), fixmul(0x50000, 14127));
        EXPECT_EQ(car(C::Lap, c), 0);
        // Cars alternate between two lanes. On course 0 the even cars take lateral 384 and the odd
        // ones 1408.
        const bool even = i % 2 == 0;
        EXPECT_EQ(car(C::Lateral, c), even ? 384 : 1408);
        // Target equal to position means that no car starts out with a lane change.
        EXPECT_EQ(car(C::LateralTarget, c), car(C::Lateral, c));
        EXPECT_EQ(car(C::Speed, c), even ? 0x42000 : 0x42E38);
        // Car 0 is left out, as the expected values in the next line are those of the other cars.
        if (i != 0) {
            EXPECT_EQ(car(C::Rpm, c), even ? 6800 : 0);
        }
        // The course-line target at the start lane: lateral 384 or 1408, half-way between
        // two lateral points.
        const fixtures::OvalPoint at = between(2 * i, even ? 1 : 5, 2);
        // Lateral points are 256 apart: 384 is 1.5 spacings, half-way between points 1 and 2, and
        // 1408 is 5.5 spacings, half-way between 5 and 6. Hence the first point 1 or 5 and the two
        // quarters in the blend above.
        EXPECT_EQ(car(C::X, c), at.x);
        EXPECT_EQ(car(C::Z, c), at.z);
        EXPECT_EQ(car(C::Pitch, c), 0);
        // The course line stores a quarter of the direction, so the low two bits are lost. A
        // direction of 4662 is stored as 1165 and comes back as 4660. The division truncates
        // toward zero, so -6 becomes -4, and the result is sign-extended from 16 bits.
        EXPECT_EQ(car(C::DrawnYaw, c), sext16(as_u32(static_cast<s16>(at.direction) / 4) << 2));
        // Drawn yaw, yaw and heading must agree at the start, so the car begins without any slip
        // angle.
        EXPECT_EQ(car(C::Yaw, c), car(C::DrawnYaw, c));
        EXPECT_EQ(car(C::Heading, c), car(C::DrawnYaw, c));
        EXPECT_EQ(car(C::Roll, c), 0);
    }
    EXPECT_EQ(car16(C::Gear), 3) << "course 0 starts rolling in top gear";
    EXPECT_EQ(car16(C::Manual), 1);
    EXPECT_EQ(car16(C::Analog), 1);
    EXPECT_EQ(car16(C::Model), 7);
    EXPECT_EQ(car(C::ThrottleInput), 56);
    EXPECT_EQ(m.read32(race::RollingStart), 1u);
    // The camera starts behind the same yaw as the car, instead of turning to it in the first
    // frames.
    EXPECT_EQ(m.read32(race::CameraYaw), static_cast<u32>(car(C::DrawnYaw)));
    EXPECT_EQ(m.read32(race::CameraMode), 2u);
    EXPECT_EQ(m.read16(race::SteerLeftMask), 0x4000) << "the steering sense";
}

// The counterpart of the course 0 grid: a standing start with speed, rpm and gear at zero, the
// lanes swapped, and a segment offset that moves the whole field.
TEST_F(Loops, StartGridOnOtherCoursesAndInTheSecondHalf) {
    m.write32(race::CarCount, 2);
    m.write32(race::CourseNumber, 1);
    // The offset is picked by course number and added to each start record's segment, so car 0
    // stands on 40 and car 1 on 40 + 2 = 42.
    m.write16(race::StartSegmentOffsets[1], 40);
    f_0600629c();
    EXPECT_EQ(car(C::Segment), 40);
    // A car starting before the line has not begun lap 0 yet, so it gets -1 and the first crossing
    // brings it to 0.
    EXPECT_EQ(car(C::Lap), -1) << "a start in the second half of the lap";
    EXPECT_EQ(car(C::Segment, car_at(1)), 42);
    EXPECT_EQ(car(C::Lateral), 1408) << "courses 1 and 2: even cars outside";
    EXPECT_EQ(car(C::Lateral, car_at(1)), 384);
    EXPECT_EQ(car(C::Speed), 0);
    EXPECT_EQ(car(C::Rpm), 0);
    EXPECT_EQ(car16(C::Gear), 0);
    EXPECT_EQ(m.read32(race::RollingStart), 0u);

    // The second half starts at half the lap's 64 segments.
    for (const auto& [offset, lap] : {std::pair{32, -1}, std::pair{31, 0}}) {
        // Tests both sides of the limit: with 64 segments the half is 32, so offset 32 already
        // counts as the second half and 31 does not.
        m.write16(race::StartSegmentOffsets[1], static_cast<u16>(offset));
        f_0600629c();
        EXPECT_EQ(car(C::Lap), lap) << offset;
    }

    // The segment is normally wrapped by the lap length, so a length of zero needs its own path;
    // the offset of 31 left by the loop above must not come through.
    m.write32(race::SegmentsPerLap, 0);
    f_0600629c();
    EXPECT_EQ(car(C::Segment), 0) << "no segments: segment 0, no division";
}

TEST_F(Loops, StartGridTakesTheForcedLevelByTheFlagByteAlone) {
    // Forced level 4 is factor 1.25; without it the level is the mode index + offset 0.
    // The flag is one byte: the bytes after it never force the level.
    struct Case {
        u8 flag;
        u8 after;
        s32 target;
    };
    // The four cases separate a byte test from a wider one: a 32-bit read would take flag 0
    // followed by 0xFF bytes as set. Flag 0x80 shows that any non-zero byte counts, not just bit
    // 0.
    for (const Case& k : {Case{0, 0, 0x50000}, Case{0, 0xFF, 0x50000}, Case{1, 0, 0x64000},
                          Case{0x80, 0xFF, 0x64000}}) {
        m.write32(race::CarCount, 1);
        m.write8(race::ForcedLevelFlag, k.flag);
        for (u32 b = 1; b < 4; ++b) m.write8(race::ForcedLevelFlag.addr + b, k.after);
        f_0600629c();
        // Forced level 4 multiplies 0x50000, which is 5.0 in 16.16, by 1.25 and gives 6.25, or
        // 0x64000.
        EXPECT_EQ(car(C::TargetSpeed), k.target) << int{k.flag} << " " << int{k.after};
    }
}

TEST_F(Loops, StartGridLevelByCourseAndDifficulty) {
    // Level L = mode index + the byte at 0x06047DD0 + 5 x course + difficulty, or the byte at
    // 0x06047DDF + course when forced; factor L (at 0x06047D8C + 4L) is (L + 1) / 2 here, so
    // the target is the start record's 0x50000 x (L + 1) / 2.
    for (u32 i = 0; i < 15; ++i) m.write8(0x06047DD0 + i, static_cast<u8>(i));
    // The three forced levels follow the 15 offsets directly. Values 10 to 12 differ from the
    // level that the offsets would give in the forced cases, so a wrong table cannot pass.
    for (u32 k = 0; k < 3; ++k) m.write8(0x06047DDF + k, static_cast<u8>(10 + k));
    // Every level gets a different factor, which makes the level readable from the target speed.
    // The 17 words end at 0x06047DD0, where the offsets begin.
    for (u32 l = 0; l < 17; ++l) m.write32(0x06047D8C + 4 * l, 0x8000 * (l + 1));
    // A mode index other than zero shows that it is added for normal levels and left out for
    // forced ones.
    m.write32(race::ModeIndex, 1);
    m.write32(race::CarCount, 1);
    struct Case {
        u32 course, difficulty;
        u8 forced;
        s32 level;
    };
    // Each expected level can be traced by hand. Course 1 with difficulty 2 reads offset byte 5 +
    // 2 = 7 and adds mode index 1, giving 8. Course 2 with difficulty 4 reads the last byte, 14,
    // and gives 15. Forced on course 1 it is 11, whatever the difficulty.
    for (const Case& c : {Case{0, 0, 0, 1}, Case{0, 4, 0, 5}, Case{1, 2, 0, 8}, Case{2, 3, 0, 14},
                          Case{2, 4, 0, 15}, Case{1, 2, 1, 11}, Case{2, 0, 1, 12}}) {
        SCOPED_TRACE(::testing::Message() << "course " << c.course << " difficulty " << c.difficulty
                                          << " forced " << int{c.forced});
        m.write32(race::CourseNumber, c.course);
        m.write32(race::DifficultyOption, c.difficulty);
        m.write8(race::ForcedLevelFlag, c.forced);
        f_0600629c();
        // 0x28000 is half the start record's 0x50000, so level 8 expects 9 x 0x28000 = 0x168000.
        EXPECT_EQ(car(C::TargetSpeed), 0x28000 * (c.level + 1));
    }
}

TEST_F(Loops, StartGridHeightFromTheGround) {
    m.write32(race::CarCount, 1);
    fixtures::write_oval_course({.slope = true});
    // Moves car 0 alone to the sloped segment, after the course has been rewritten with the slope.
    m.write16(race::StartRecords + race::StartRecord::Segment, fixtures::SlopeSegment);
    // The target lies in the sloped cell: the start lane's two course-line points moved there.
    const fixtures::OvalPoint p = fixtures::oval_point(fixtures::SlopeSegment, 4);
    // Both neighbours of the start lane get the same position, so blending them gives exactly that
    // position, whatever the fraction between them.
    for (u32 k : {1u, 2u}) {
        const u32 a = race::CourseLineTable +
                      race::CourseLineSegment::Size * fixtures::SlopeSegment +
                      race::CourseLineSegment::PointSize * k;
        m.write32(a + race::CourseLineSegment::X, static_cast<u32>(p.x));
        m.write32(a + race::CourseLineSegment::Z, static_cast<u32>(p.z));
    }
    set(C::Y, 0);
    const fixtures::StackMarks before = fixtures::stack_marks();
    f_0600629c();
    EXPECT_EQ(fixtures::stack_marks(), before) << "the port-stack buffer is released";
    // Y was cleared before the call, so a value other than zero has to come from the ground
    // lookup.
    EXPECT_NE(car(C::Y), 0) << "the ground height of the sloped polygon";
}

TEST_F(Loops, OrderListsNameTheLastCarFirst) {
    // Covers the empty race, one car, a full table and two counts above it. Beyond 40 the lists
    // have to be cut off, as each has room for 40 entries.
    for (u32 n : {0u, 1u, 5u, 40u, 41u, 300u}) {
        m.write32(race::CarCount, n);
        // 0xEEEE is neither zero nor a car address, so a slot that the routine fails to write is
        // noticed.
        for (u32 j = 0; j < 80; ++j) m.write32(race::RaceOrderByDistance[j], 0xEEEE);
        f_0600d280();
        const u32 used = std::min(n, 40u);
        for (u32 j = 0; j < 40; ++j) {
            // With five cars, slot 0 holds car 4, slot 4 holds car 0, and slots 5 to 39 must be
            // cleared to zero.
            const u32 expect = j < used ? car_at(used - 1 - j) : 0;
            EXPECT_EQ(m.read32(race::RaceOrderByDistance[j]), expect) << n << " " << j;
            EXPECT_EQ(m.read32(race::RaceOrderByProgress[j]), expect) << n << " " << j;
        }
        EXPECT_EQ(m.read32(race::CarCount), n)
            << "a large count does not overwrite the words after";
    }
}

TEST_F(Loops, OpponentLoopWalksTheRivals) {
    // Step counts carry on through this test until the next reset, so the totals below add up over
    // several calls.
    count_speed_steps();
    // 7 is a marker: the wall check writes 0 or 1 here depending on its caller, so a 7 that
    // survives means no check ran.
    m.write16(race::WallCallerKind, 7);
    m.write32(race::CarCount, 1);
    EXPECT_EQ(f_0600e0c0(), 0u);
    EXPECT_EQ(all_speed_steps(), 0) << "CarCount 1: no rival";
    m.write32(race::CarCount, 5);
    m.write32(race::RaceKind, 1);
    f_0600e0c0();
    EXPECT_EQ(all_speed_steps(), 0) << "a race without rivals";
    m.write32(race::RaceKind, 0);
    m.write32(race::CarCount, 3);
    // The two rivals far apart, so that the wheel points tell whose they are.
    set(C::X, 0x100000, car_at(1));
    set(C::X, 0x900000, car_at(2));
    // Marks the wheel points in the same way: the value 5 stays as long as no ground contact is
    // computed.
    for (u32 k = 0; k < 4; ++k)
        race::put32(race::ContactPoints + race::WheelContactSize * k, race::WheelContact::X, 5);
    f_0600e0c0();
    EXPECT_EQ(race::get32(race::ContactPoints, race::WheelContact::X), 5)
        << "no near car: no contact points";
    EXPECT_EQ(m.read16(race::WallCallerKind), 7u) << "and no wall check";
    EXPECT_EQ(speed_steps(1), 1);
    EXPECT_EQ(speed_steps(2), 1);
    EXPECT_EQ(all_speed_steps(), 2);

    // Bit 0x80 in the record's second byte is what the loop takes as near. Near cars get wheel
    // contact points and a wall check; distant ones get just the cheaper steps.
    m.write8(car_at(1) + 1, 0x80); // car 1 is near
    f_0600e0c0();
    // Car 2 was processed last but is not near, so the contact points must still be those of car
    // 1.
    EXPECT_EQ(m.read32(CurrentCar), car_at(2)) << "left on the last car";
    for (u32 k = 0; k < 4; ++k)
        EXPECT_LT(contact_offset(k, 1), 0x40000) << "contact points only for the near car " << k;
    EXPECT_EQ(m.read16(race::WallCallerKind), 1u) << "its wall check, with argument 1";
    // The flag moves to the other rival, which shows that the choice is made per car and not by
    // its place in the loop.
    m.write8(car_at(1) + 1, 0);
    m.write8(car_at(2) + 1, 0x80); // car 2 is near
    f_0600e0c0();
    EXPECT_LT(contact_offset(0, 2), 0x40000);
    // Three calls with two rivals each have run since the reset: 3 x 2 = 6 steps, so being near
    // neither adds nor removes a speed step.
    EXPECT_EQ(all_speed_steps(), 6);

    count_speed_steps();
    m.write32(GameStateMask, 0x8000);
    set(C::Speed, 0x1000, car_at(1));
    m.write32(race::CourseNumber, 1);
    f_0600e0c0();
    // Held means that the speed is written to zero, not merely left alone: it was 0x1000 before
    // the call.
    EXPECT_EQ(car(C::Speed, car_at(1)), 0) << "the intro holds the rivals on courses 1 and 2";
    EXPECT_EQ(all_speed_steps(), 0);
}

// The count is a plain word in memory and can exceed the table, so both the opponent loop and the
// start grid have to stop at 40 cars.
TEST_F(Loops, CarCountAboveTheTableWalksOnlyItsCars) {
    count_speed_steps();
    m.write32(race::CarCount, 300);
    f_0600e0c0();
    EXPECT_EQ(m.read32(CurrentCar), car_at(39)) << "the last car of the table";
    // The walk starts at car 1; car 0 belongs to the player update.
    EXPECT_EQ(speed_steps(0), 0);
    for (u32 i = 1; i < race::CarCountMax; ++i) EXPECT_EQ(speed_steps(i), 1) << i;
    m.write32(race::CourseNumber, 1);
    for (u32 i = 0; i < race::CarCountMax; ++i) {
        set(C::X, 0, car_at(i));
        set(C::Z, 0, car_at(i));
    }
    // All positions were zeroed first, so a car with X or Z other than zero was really placed by
    // this call.
    f_0600629c();
    for (u32 i = 0; i < race::CarCountMax; ++i)
        EXPECT_TRUE(car(C::X, car_at(i)) != 0 || car(C::Z, car_at(i)) != 0)
            << "40 cars placed on the course line " << i;
    EXPECT_EQ(m.read32(race::CarCount), 300u) << "the race words after the table are intact";
}

TEST_F(Loops, OpponentLaneCountdownOnTheLastSubframe) {
    const u32 c = car_at(1);
    m.write32(CurrentCar, c);
    m.write32(c + C::DrivingLine, fixtures::DrivingLineData);
    set(C::LineIndex, 5, c);
    // Runs the same ticks with and without sub-frames: the countdown has to drop by one per tick,
    // not by one per sub-frame.
    for (bool sub : {false, true}) {
        subframes(sub);
        set(C::LaneCountdown, 2, c);
        set(C::LaneTimer, 0, c);
        // The first tick takes the countdown from 2 to 1. The second takes it to 0, and then the
        // lateral target comes from the driving line and the lane timer is reloaded with 1024.
        fixtures::run_tick([] { f_0600e71a(); });
        EXPECT_EQ(car(C::LaneCountdown, c), 1);
        fixtures::run_tick([] { f_0600e71a(); });
        EXPECT_EQ(car(C::LaneCountdown, c), 0);
        EXPECT_EQ(car(C::LateralTarget, c), 384) << "the driving line's lateral target";
        EXPECT_EQ(car(C::LaneTimer, c), 1024);
    }
}

// Puts car 0 at a known position on segment 4 with speed and physics running, so that the deltas
// of the rescue move can be worked out and a stop is visible.
class Rescue : public Loops {
  protected:
    void SetUp() override {
        Loops::SetUp();
        m.write32(race::PhysicsPhase, 2);
        set(C::Segment, 4);
        set(C::X, 0x100000);
        set(C::Z, 0x200000);
        set(C::Yaw, 0);
        set(C::Speed, 0x20000);
    }
    // Sets the surface word under each of the four wheels, one 32-bit word per wheel. The rescue
    // decision looks at all four together.
    void surfaces(u32 a, u32 b, u32 c, u32 d) {
        const u32 s[4] = {a, b, c, d};
        for (u32 k = 0; k < 4; ++k) m.write32(Car0 + C::Surfaces.off + 4 * k, s[k]);
    }
};

TEST_F(Rescue, WallsOrNoGroundStartTheRescueAtOnce) {
    struct Case {
        u32 s[4];
        bool rescue;
        // Starting from 7 tells three outcomes apart: 8 means the tick was counted as off the
        // road, 0 means the count was reset, and 0 together with a rescue means that the move has
        // begun.
        u32 counter; // off-road counter afterwards, from 7
    } cases[] = {{{0, 0, 0, 0}, true, 0},
                 {{0x80, 0x81, 0x90, 0x80}, true, 0},
                 {{0x04, 0x04, 0x04, 0x80}, false, 8},
                 {{0x01, 0x80, 0x80, 0x80}, false, 0},
                 {{0x02, 0x02, 0x02, 0x80}, false, 0},
                 {{0x04, 0x10, 0x04, 0x80}, false, 0},
                 {{0x04, 0x04, 0x20, 0x80}, false, 0},
                 {{0x04, 0x04, 0x40, 0x80}, false, 8}};
    // All wheels at zero, or all with bit 0x80, start the move at once. One wheel on 0x01, 0x02,
    // 0x10 or 0x20 resets the count, while wheels on 0x04, 0x40 and 0x80 together let it run on.
    for (const Case& c : cases) {
        // A rescue in one case leaves 16 steps behind, so both words are set anew for the next
        // one.
        m.write32(race::RescueSteps, 0);
        m.write32(race::OffRoadCounter, 7);
        surfaces(c.s[0], c.s[1], c.s[2], c.s[3]);
        f_0600ea18(Car0);
        EXPECT_EQ(m.read32(race::RescueSteps), c.rescue ? 16u : 0u) << std::hex << c.s[2];
        EXPECT_EQ(m.read32(race::OffRoadCounter), c.counter) << std::hex << c.s[2];
    }
    // The move aims at lateral point 3 of the car's current segment.
    const fixtures::OvalPoint p = fixtures::oval_point(4, 3);
    m.write32(race::RescueSteps, 0);
    surfaces(0, 0, 0, 0);
    f_0600ea18(Car0);
    // A sixteenth of the way per step. The shift rounds down, so the 16 steps together can end up
    // to 15 units below the target on each axis.
    EXPECT_EQ(as_s32(m.read32(race::RescueDeltaX)), (p.x - 0x100000) >> 4);
    EXPECT_EQ(as_s32(m.read32(race::RescueDeltaZ)), (p.z - 0x200000) >> 4);
    EXPECT_EQ(car(C::Speed), 0);
    // Overwriting the first wheel's surface with 1, one of the values that reset the count, keeps
    // the same ground from starting the rescue again.
    EXPECT_EQ(m.read32(Car0 + C::Surfaces), 1u);
    EXPECT_EQ(m.read32(race::OffRoadCounter), 0u);
}

TEST_F(Rescue, OffTheRoadFor160TicksStartsIt) {
    for (bool sub : {false, true}) {
        subframes(sub);
        m.write32(race::OffRoadCounter, 0);
        m.write32(race::RescueSteps, 0);
        int ticks = 0;
        // The limit of 200 ends the loop if the rescue does not begin, so the test fails on the
        // tick count instead of hanging.
        while (m.read32(race::RescueSteps) == 0 && ticks < 200) {
            fixtures::run_tick([&] {
                // The surfaces are written again in every pass, so the count does not depend on
                // what the previous pass left there.
                surfaces(0x04, 0x04, 0x04, 0x80);
                f_0600ea18(Car0);
            });
            ++ticks;
        }
        // With three sub-frames per tick, counting each pass would reach 160 in the 54th tick, so
        // equal results in both modes show that whole ticks are counted.
        EXPECT_EQ(ticks, 160) << (sub ? "counted on real ticks" : "");
    }
}

TEST_F(Rescue, MoveLastsSixteenTicksWithoutPhysics) {
    for (bool sub : {false, true}) {
        // Called again by hand because the first round has moved the car and stopped it; the
        // second needs the same position and speed to start from.
        SetUp();
        subframes(sub);
        surfaces(0, 0, 0, 0);
        f_0600ea18(Car0);
        // Read before the move begins, as the end position below is worked out from the step size
        // and not from the target point, which rounding may miss.
        const s32 dx = as_s32(m.read32(race::RescueDeltaX));
        const s32 dz = as_s32(m.read32(race::RescueDeltaZ));
        fixtures::recorded_calls().clear();
        int passes = 0;
        while (m.read32(race::RescueSteps) != 0 && passes < 100) {
            fixtures::run_tick([&] {
                f_0600e4f2();
                ++passes;
            });
        }
        // The update runs in each sub-frame, 16 x 3 = 48 passes, yet the car moves 16 steps in
        // both modes, so the step is taken once per tick.
        EXPECT_EQ(passes, sub ? 48 : 16);
        EXPECT_EQ(car(C::X), 0x100000 + 16 * dx);
        EXPECT_EQ(car(C::Z), 0x200000 + 16 * dz);
        EXPECT_EQ(car(C::Speed), 0) << "no physics during the move";
        EXPECT_EQ(car(C::Yaw), car(C::DrawnYaw));
        EXPECT_EQ(m.read32(race::CameraYaw), static_cast<u32>(car(C::DrawnYaw)));
        EXPECT_EQ(m.read32(race::RescueSteps), 0u);
    }
}

TEST_F(Loops, AllCarsUpdatesByState) {
    fixtures::MailboxObserver mailbox;
    m.write32(race::CarCount, 2);
    m.write8(race::PlayerPhysicsCars, 1);
    // Phase 0 has to pass through 1, the set-up, before it becomes 2, and all of that happens
    // within the one call below.
    m.write32(race::PhysicsPhase, 0);
    set(C::Speed, 0);
    for (u32 k = 0; k < 4; ++k) m.write32(Car0 + C::Surfaces.off + 4 * k, 1);
    count_speed_steps();
    f_0600de70();
    EXPECT_EQ(m.read32(race::PhysicsPhase), 2u) << "0 becomes 1, then the set-up tick";
    EXPECT_EQ(engine_notes(mailbox.take()), 1u) << "the channel sounds";
    // The count was reset just before the call, so one step for car 1 shows that the rival loop
    // ran once.
    EXPECT_EQ(speed_steps(1), 1) << "then the rival";

    // Variants 0 to 2 run the viewed car as an opponent (its wobble, then the computer-car
    // steps, speed among them) before the rivals.
    for (u32 variant : {0u, 1u, 2u, 3u}) {
        count_speed_steps();
        set(C::WobbleTimer, 0);
        set(C::HitTimer, 0);
        m.write8(race::DemoDrivingVariant, static_cast<u8>(variant));
        f_0600df66();
        // Variant 3 is the first value outside the range, so car 0 takes no computer-car step
        // there, while the rival below is stepped in every case.
        EXPECT_EQ(speed_steps(0), variant <= 2 ? 1 : 0) << variant;
        EXPECT_EQ(speed_steps(1), 1) << variant;
    }

    set(C::Speed, 0x42000);
    set(C::TargetSpeed, 0x42000); // no acceleration from the computer-car speed step
    set(C::TopSpeed, 0);
    f_0600de40();
    // Speed equals target speed, so the step leaves the speed at 0x42000 and the engine value can
    // be compared exactly.
    EXPECT_EQ(car(C::Rpm), 6752) << "the engine value of the speed";
    EXPECT_EQ(car(C::EngineValue), 6752);
}

// The player update's steps in the game's order, each seen by a word it writes: the hit
// reactions (the side events cleared from the state word, the crash timer's count), the
// spin and wall-scrape countdowns, the ground contact's wheel points, the checkpoint
// extension of a pass, the wrong-way blink, the segment, the wall check's caller kind, the
// lap and the lateral lane.
TEST_F(Loops, PlayerUpdateCallsInTheGameOrder) {
    // The crash motion follows a script pointer in the record, so it needs readable memory behind
    // it. With all steps zero the car stays in place, and the later position checks hold.
    constexpr u32 Script = 0x060FF000; // a still crash script: its steps all zero
    for (u32 k = 0; k < 64; k += 4) m.write32(Script + k, 0);
    // Gives each step something to write: running countdowns, a crash timer, a pass event and the
    // wall marker 7. A step with nothing to do would leave its word alone and drop out of the
    // recorded order.
    const auto arm = [&](u32 c) {
        m.write32(race::PhysicsPhase, 1);
        set16(C::SpinCountdown, 5, c);
        set16(C::WallScrapeTimer, 5, c);
        set(C::CrashTimer, 3, c);
        m.write32(c + C::ScriptStep, Script);
        // The event bit is added with OR, so the other flags of the state word are kept.
        m.write32(c + C::State, m.read32(c + C::State) | race::CarState::PassEvent);
        m.write16(race::WallCallerKind, 7);
    };
    // Each mark is one word that stands for one step, with its width given where it is two bytes.
    // The addresses depend on the car, so the list is built anew for the second half.
    const auto marks = [](u32 c) {
        return std::vector<fixtures::Mark>{
            {"hit reactions", c + C::State.off},
            {"crash motion", c + C::CrashTimer.off},
            {"spin countdown", c + C::SpinCountdown.off, 2},
            {"wall-scrape countdown", c + C::WallScrapeTimer.off, 2},
            {"ground contact", race::ContactPoints},
            {"checkpoint extension", race::ExtensionDisplayTimer.addr},
            {"wrong way", race::WrongWayBlink.addr, 2},
            {"segment", c + C::PreviousSegment.off},
            {"wall check", race::WallCallerKind.addr, 2},
            {"lap counting", c + C::Lap.off},
            {"lane", c + C::Lateral.off}};
    };
    set(C::Lap, 2);
    set(C::Segment, 5);
    arm(Car0);
    {
        // The recorder lives in its own block, so the watch ends before the checks and set-up that
        // follow.
        fixtures::WriteOrder order(marks(Car0));
        f_0600e4f2();
        EXPECT_EQ(order.order(),
                  (std::vector<std::string>{"hit reactions", "crash motion", "spin countdown",
                                            "wall-scrape countdown", "ground contact",
                                            "checkpoint extension", "wrong way", "segment",
                                            "wall check", "lap counting", "lane"}));
    }
    EXPECT_EQ(m.read16(race::WallCallerKind), 0u) << "the player's wall check, argument 0";
    EXPECT_EQ(m.read32(race::ExtensionDisplayTimer), 40u) << "the pass pays an extension";
    EXPECT_EQ(car(C::Segment), 0) << "the segment of the car's driving-line point";
    // The segment goes from 5 to 0, a step of -5, which lap counting takes as crossing the line
    // and not as driving backwards.
    EXPECT_EQ(car(C::Lap), 3) << "a step of -5 counts as a line crossing";
    // Distance is laps times the 64 segments of a lap plus the segment, here 3 x 64 + 0 = 192.
    EXPECT_EQ(car(C::Distance), 3 * 64);
    EXPECT_EQ(m.read32(race::ViewedCarCell), core::ground_cell(car(C::X), car(C::Z)));
    EXPECT_EQ(m.read16(race::ControllerKindCopy), m.read16(race::PadKindWord));

    // Another viewed car: no checkpoint extension, laps counted with argument 1 (a lap
    // completed on the line leaves the lap marker alone).
    const u32 other = car_at(1);
    // With the viewed car no longer the first one, the same update has to leave out what belongs
    // to the player alone.
    m.write32(ViewedCar, other);
    arm(other);
    m.write32(race::ExtensionDisplayTimer, 0);
    set(C::Lap, 2, other);
    set(C::Segment, 5, other);
    set(C::LinePointIndex, car(C::LinePointIndex), other); // the same line point: segment 0
    set(C::Progress, 64, other); // a full lap's progress, which lap counting 0 would complete
    {
        fixtures::WriteOrder order(marks(other));
        f_0600e4f2();
        // The pass event was armed for this car as well, so a silent timer shows that the step was
        // skipped and not that it lacked a cause.
        EXPECT_FALSE(order.written("checkpoint extension"));
    }
    EXPECT_EQ(m.read32(race::ExtensionDisplayTimer), 0u);
    EXPECT_EQ(m.read16(race::WallCallerKind), 0u);
    EXPECT_EQ(car(C::Lap, other), 3) << "the crossing counted";
    // The two lap-counting arguments differ here: the crossing raises the lap for both, but with
    // argument 1 the progress of 64 stays as it is.
    EXPECT_EQ(car(C::Progress, other), 64) << "lap counting 1: no lap completed";
}

TEST_F(Loops, OncePerTickWorkOfTheRaceFrameInSubframeMode) {
    fixtures::MailboxObserver mailbox;
    m.write16(modes::VoiceCueTimer, 10); // the cues count it down once a run
    // Each tick now runs the frame three times, so work meant for once per tick has to pick one
    // sub-frame.
    subframes(true);
    m.write32(race::CarCount, 2);
    m.write8(race::PlayerPhysicsCars, 1);
    m.write32(race::PhysicsPhase, 1);
    set(C::Speed, 0x10000, car_at(1));
    {
        // The animation step's counter, the viewed car's height from its ground contact
        // and the rival's display speed from its speed step.
        fixtures::WriteOrder marks({{"animation", race::CameraAnimation, 2},
                                    {"ground contact", Car0 + C::Y.off},
                                    {"rival speed", car_at(1) + C::DisplaySpeed.off}});
        fixtures::run_tick([] { f_0600de70(); });
        // The sets hold the sub-frame numbers in which a word was written: {0} is once per tick,
        // {0, 1, 2} is every pass.
        EXPECT_EQ(marks.subframes("animation"), std::set<int>{0})
            << "drawing and sound steps on sub-frame 0";
        EXPECT_EQ(marks.subframes("ground contact"), (std::set<int>{0, 1, 2}))
            << "the player update every sub-frame";
        EXPECT_EQ(marks.subframes("rival speed"), (std::set<int>{0, 1, 2}))
            << "the rival every sub-frame";
    }
    EXPECT_EQ(engine_notes(mailbox.take()), 1u) << "the channel sounds";
    // From 10 to 9 although three sub-frames ran; a cue step in each of them would have left 7.
    EXPECT_EQ(m.read16(modes::VoiceCueTimer), 9u) << "the spoken cues";
    m.write8(race::AlternateVehicle, 1);
    // Both sound slots are emptied first, so the word posted next comes from this tick and does
    // not depend on a sound that is still held there.
    m.write32(modes::SoundSlotEngine, 0);
    m.write32(modes::SoundSlotGroup1, 0);
    fixtures::run_tick([] { f_0600de70(); });
    // The whole posted list is compared, so this also shows that no engine note was sent
    // alongside.
    EXPECT_EQ(mailbox.take(), std::vector<u32>{0xA17000FFu})
        << "the alternate vehicle's sound instead";
    EXPECT_EQ(m.read16(modes::VoiceCueTimer), 8u);
}

TEST_F(Loops, RaceIntroRollingStart) {
    m.write32(race::CarCount, 1);
    m.write32(race::CourseNumber, 0);
    m.write32(race::RollingStart, 1);
    set(C::Speed, 0x42000);
    set(C::TargetSpeed, 0x42000);
    // On driving line 0, just past point 2 and heading for point 3, then at point 0.
    const u32 line = m.read32(race::DrivingLineTable[0]);
    // Puts car 0 exactly on a point of the driving line and sets the index it is heading for; the
    // two are separate because the car stands on one point while it aims at the next.
    const auto place_at = [&](u32 point, s32 index) {
        set(C::X,
            race::get32(line + race::DrivingLinePoint::Size * point, race::DrivingLinePoint::X));
        set(C::Z,
            race::get32(line + race::DrivingLinePoint::Size * point, race::DrivingLinePoint::Z));
        set(C::LineIndex, index);
    };
    m.write32(Car0 + C::DrivingLine, line);
    place_at(2, 3);
    f_0600de54();
    // The segment follows the line index of 3, not the point 2 that the car stands on.
    EXPECT_EQ(car(C::Segment), 3);
    EXPECT_EQ(car(C::DisplaySpeed), 297);
    EXPECT_EQ(car(C::Rpm), 6752);
    EXPECT_EQ(m.read32(race::RollingStart), 1u);
    // The point after the last segment combined with index 0 is the moment of crossing the line.
    place_at(fixtures::OvalSegments, 0);
    set(C::Lap, -1);
    f_0600de54();
    EXPECT_EQ(car(C::Segment), 0);
    EXPECT_EQ(m.read32(race::RollingStart), 0u) << "cleared at segment 0";
    // The lap goes from -1 to 0, so the rolling start before the line does not count as a finished
    // lap.
    EXPECT_EQ(car(C::Lap), 0);
    EXPECT_EQ(car(C::LaneTimer), 512);
}

} // namespace
} // namespace kel::vtr::testing
