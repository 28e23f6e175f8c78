// Computer-car targets: course-line, driving-line and placement targets, the driving-line
// advance and step back, segments, lane flags and laps, the viewed car's lateral position,
// the lane approach and the lane choice with its rules.
#include "port/race/0600c302_computer_cars.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

namespace kel::vtr::testing {
namespace {

using Seg = race::CourseLineSegment;
using Pt = race::DrivingLinePoint;
using ST = race::SteerTarget;
// The target functions write their result to this RAM record, and the tests read it back from
// there.
constexpr u32 Target = race::SteerTargetAddress;
// The second record of the car table. The lane tests make it the deciding car and record 0 the
// viewed one.
constexpr u32 Car1 = CarTable + race::CarRecord::Size;
constexpr u32 SpareLine = 0x060DA000; // a hand-made driving line

// Expected positions are read from the course line in RAM instead of being written out as
// constants, so they follow whatever course the rig has loaded.
class Targets : public RaceTest {
  protected:
    // There is no range check. Point 8 of a segment falls on point 0 of the next one, because the
    // rows lie end to end.
    static u32 point(u32 segment, u32 lateral) {
        return race::CourseLineTable + Seg::Size * segment + Seg::PointSize * lateral;
    }
    s32 px(u32 segment, u32 lateral) const {
        return race::get32(point(segment, lateral), Seg::X.off);
    }
    s32 pz(u32 segment, u32 lateral) const {
        return race::get32(point(segment, lateral), Seg::Z.off);
    }
    s32 target(u32 off) const { return race::get32(Target, off); }
    s32 target16(u32 off) const { return race::get16(Target, off); }
    // The direction is stored as a quarter of its value, so only multiples of 4 survive the round
    // trip. The line index wraps, so the extra point at OvalSegments gets index 0 again.
    void line_point(u32 base, u32 i, s32 x, s32 z, s32 direction) {
        const u32 p = base + Pt::Size * i;
        race::put32(p, Pt::X, x);
        race::put32(p, Pt::Z, z);
        race::put16(p, Pt::QuarterDirection, direction / 4);
        race::put16(p, Pt::LineIndex, static_cast<s32>(i % fixtures::OvalSegments));
    }
};

TEST_F(Targets, CourseLineTargetInterpolatesByQuarters) {
    struct Case {
        s32 lateral;
        // Points lie 256 lateral units apart and a quarter is 64 units: 1600 = 6 * 256 + 64 gives
        // point 6, quarter 1.
        u32 p, q; // the point and the quarters toward the next
        // From point 7 on the position is that of the point itself, whatever the quarter: 1856 and
        // 2047 both give point 7.
        bool interpolated;
    };
    const Case cases[] = {
        {0, 0, 0, false},    {64, 0, 1, true},    {128, 0, 2, true},   {192, 0, 3, true},
        {1600, 6, 1, true},  {1856, 7, 1, false}, {2047, 7, 3, false}, {1792, 7, 0, false},
        {2048, 8, 0, false}, // point 8 of segment 5 is point 0 of segment 6
    };
    set(C::Segment, 5);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lateral);
        set(C::Lateral, k.lateral);
        set(C::LateralTarget, k.lateral);
        // A junk value, so that a call which leaves X unwritten fails the comparison.
        m.write32(Target + ST::X, 0x12345678);
        f_0600ca96(Target);
        // Lateral 2048 is the far edge, which is read as the first point of the following segment.
        const u32 seg = k.p == 8 ? 6 : 5, pp = k.p == 8 ? 0 : k.p;
        s32 x = px(seg, pp), z = pz(seg, pp);
        if (k.interpolated) {
            const s32 q = static_cast<s32>(k.q);
            // Weighted mean in quarters: at lateral 64 this is (1 * point 1 + 3 * point 0) >> 2.
            // The arithmetic shift rounds negative sums down, so a plain division could differ by
            // one.
            x = asr32(add32(mul32(q, px(5, k.p + 1)), mul32(4 - q, x)), 2);
            z = asr32(add32(mul32(q, pz(5, k.p + 1)), mul32(4 - q, z)), 2);
        }
        EXPECT_EQ(target(ST::X.off), x);
        EXPECT_EQ(target(ST::Z.off), z);
        // The direction is not interpolated. It comes from the lower point alone, times 4 and
        // wrapped to a signed 16-bit angle.
        const s32 quarter = race::get16(point(seg, pp), Seg::QuarterYaw.off);
        EXPECT_EQ(target16(ST::Direction.off), sext16(as_u32(quarter) << 2));
        EXPECT_EQ(target16(ST::YawOffset.off), 0);
        EXPECT_EQ(car(C::Lateral), k.lateral) << "on its target: the lane approach holds";
    }
    // The course line reports itself as source 1 and the driving line as source 2.
    EXPECT_EQ(m.rivalDrive.targetSource, 1);
}

TEST_F(Targets, DrivingLineTargetTakesThePointsLateralTarget) {
    set(C::Segment, 9);
    set(C::Lateral, 1000);
    set(C::LateralTarget, 1024);
    const u32 p = SpareLine;
    race::put16(p, Pt::Pitch, -0x120);
    // Stored in quarters: 0x1001 * 4 gives the 0x4004 expected below, while pitch, roll and yaw
    // offset pass through unscaled.
    race::put16(p, Pt::QuarterDirection, 0x1001);
    race::put16(p, Pt::Roll, 0x40);
    race::put16(p, Pt::YawOffset, -0x300);
    race::put16(p, Pt::LateralTarget, 448); // point 1, three quarters... of 192 / 64
    // The order shows in the results: the car first moves toward the old target 1024, and only
    // then is 448 taken from the point. The other way round, the lateral position would fall below
    // 1000.
    f_0600cc38(p, Target);
    EXPECT_EQ(car(C::Lateral), 1008) << "step 8 toward the old lateral target";
    EXPECT_EQ(car(C::LateralTarget), 448);
    // The position comes from the course line of segment 9 at the new lateral target 448, not from
    // the car's own lateral position and not from X and Z of the driving-line point.
    EXPECT_EQ(target(ST::X.off), asr32(add32(mul32(3, px(9, 2)), px(9, 1)), 2));
    EXPECT_EQ(target(ST::Z.off), asr32(add32(mul32(3, pz(9, 2)), pz(9, 1)), 2));
    EXPECT_EQ(target16(ST::Pitch.off), -0x120);
    EXPECT_EQ(target16(ST::Direction.off), 0x4004);
    EXPECT_EQ(target16(ST::Roll.off), 0x40);
    EXPECT_EQ(target16(ST::YawOffset.off), -0x300);
    EXPECT_EQ(m.rivalDrive.targetSource, 2);
}

// The second argument counts half segments: 20 is segment 10 itself and 21 lies midway between
// segments 10 and 11. The lateral target 768 selects point 3, as 3 * 256 = 768.
TEST_F(Targets, PlacementTargetAveragesOddHalfSegments) {
    set(C::LateralTarget, 768);
    // Preset to a value other than the course line's 1, so that a change by the placement would
    // show.
    m.rivalDrive.targetSource = 2;
    f_0600cb90(Target, 20);
    EXPECT_EQ(target(ST::X.off), px(10, 3));
    EXPECT_EQ(target(ST::Z.off), pz(10, 3));
    f_0600cb90(Target, 21);
    EXPECT_EQ(target(ST::X.off), asr32(add32(px(10, 3), px(11, 3)), 1));
    EXPECT_EQ(target(ST::Z.off), asr32(add32(pz(10, 3), pz(11, 3)), 1));
    // Past the last segment the next one is segment 0.
    m.write32(race::SegmentsPerLap, 10);
    // The count works as the highest valid index here: with 10 stored, segment 10 still exists and
    // the one after it is 0.
    f_0600cb90(Target, 21);
    EXPECT_EQ(target(ST::X.off), asr32(add32(px(10, 3), px(0, 3)), 1));
    EXPECT_EQ(m.rivalDrive.targetSource, 2) << "the placement leaves the source alone";
}

TEST_F(Targets, AdvancePassesAPointOnlyBeyondAQuarterTurn) {
    // Find car positions whose bearing to the point is 0 or 1 modulo 4, so that a point
    // direction (a multiple of 4) sits exactly 0x4000 and 0x4001 off it.
    m.write32(CurrentCar, Car0);
    m.write32(Car0 + C::DrivingLine, SpareLine);
    // Remainder 0 puts the point exactly a quarter turn (0x4000) off, where it is kept. Remainder
    // 1 puts it one unit further, where it counts as passed.
    for (s32 wanted : {0, 1}) {
        s32 h = 0, dx = 0;
        // Moving the point sideways changes its bearing from the origin until the low two bits
        // fit. The stored direction has no such bits, so the bearing has to supply them.
        for (dx = 0x1000; dx < 0x400000; dx += 0x1357) {
            h = race::bearing_direct(0, 0, dx, 0x100000);
            if ((h & 3) == wanted) break;
        }
        // The search can run out without a match, and the geometry below would then be wrong.
        ASSERT_EQ(h & 3, wanted);
        SCOPED_TRACE(wanted);
        line_point(SpareLine, 3, dx, 0x100000, h - wanted - 0x4000); // h - d = 0x4000 + wanted
        set(C::X, 0);
        set(C::Z, 0);
        set(C::LineIndex, 3);
        // The call returns the point it started from even when it moves the index on, so the new
        // point is first used on the next call.
        EXPECT_EQ(f_0600cd40(), SpareLine + 3 * Pt::Size);
        EXPECT_EQ(car(C::LineIndex), wanted == 0 ? 3 : 4);
        EXPECT_EQ(car(C::LinePointIndex), 3);
    }
}

TEST_F(Targets, IndexWrapsAtTheLapLineBothWays) {
    // The line holds n + 1 points, 0 to n, so index n is valid and is the last one before the
    // wrap.
    const u32 n = fixtures::OvalSegments;
    m.write32(CurrentCar, Car0);
    m.write32(Car0 + C::DrivingLine, SpareLine);
    // Forwards: the last point lies behind the car.
    line_point(SpareLine, n, 0, 0x100000, 0);
    set(C::X, 0);
    set(C::Z, 0x200000);
    set(C::LineIndex, static_cast<s32>(n));
    // The point at z 0x100000 lies behind the car at 0x200000, so it is passed and the index goes
    // from n to 0, not to n + 1.
    f_0600cd40();
    EXPECT_EQ(car(C::LineIndex), 0);
    // Backwards from index 0: the previous point is the last one, ahead of the car.
    line_point(SpareLine, 0, 0, 0x300000, 0);
    set(C::LineIndex, 0);
    // The returned address is that of point 0, the current index, although the comparison is made
    // with point n.
    EXPECT_EQ(f_0600cdd0(), SpareLine);
    EXPECT_EQ(car(C::LineIndex), 0) << "the car lies ahead of point n: kept";
    set(C::Z, 0x80000);
    f_0600cdd0();
    EXPECT_EQ(car(C::LineIndex), static_cast<s32>(n)) << "behind point n: stepped back";
}

TEST_F(Targets, DrivingBackwardsStepsBackOnceBehindThePreviousPoint) {
    m.write32(CurrentCar, Car0);
    m.write32(Car0 + C::DrivingLine, SpareLine);
    // Points stand 0x100000 apart along z with direction 0, so point i is at z = i * 0x100000 and
    // "behind" simply means a smaller z.
    for (u32 i = 0; i < 6; ++i) line_point(SpareLine, i, 0, static_cast<s32>(0x100000 * i), 0);
    set(C::X, 0);
    set(C::LineIndex, 4);
    m.write32(Car0 + C::State, race::CarState::WrongWay);
    struct Case {
        s32 z;
        s32 index;
    };
    // The cases run in order and the index carries over. From index 4 the limit is point 3 at
    // 0x300000: level with it the index stays, one unit behind it drops to 3. Repeating 0x2FFFFF
    // changes nothing, since the limit is now point 2 at 0x200000.
    for (const Case k : {Case{0x3F0000, 4}, Case{0x300001, 4}, Case{0x300000, 4}, Case{0x2FFFFF, 3},
                         Case{0x2FFFFF, 3}, Case{0x1FFFFF, 2}}) {
        SCOPED_TRACE(k.z);
        set(C::Z, k.z);
        f_0600ce66();
        EXPECT_EQ(car(C::LineIndex), k.index) << "at most one point per call";
    }
    // The last call began at index 3 and ended at 2, yet the segment is 3. The call before it also
    // began at 3, which is why the previous segment matches.
    EXPECT_EQ(car(C::Segment), 3) << "the segment of the point before the step";
    EXPECT_EQ(car(C::PreviousSegment), 3);
}

TEST_F(Targets, ComputerSegmentCountsLapsAndKeepsTheLaneFlags) {
    m.write32(race::SegmentsPerLap, 250);
    // Bytes 2 and 3 of a four-byte entry hold the two lane flags. Entry 3 is the one selected by
    // the line point index below, and its bytes read together as 0x1120.
    m.write8(race::CourseLineIndexTable + 4 * 3 + 2, 0x11);
    m.write8(race::CourseLineIndexTable + 4 * 3 + 3, 0x20);
    m.write32(race::RaceTime, 5000);
    struct Case {
        s32 from;
        bool lap;
    };
    // A lap is told from the size of the fall in the segment number: 238 to 3 counts and 237 to 3
    // does not. Small steps back or forward near the line leave the lap count alone.
    for (const Case k : {Case{240, true}, Case{238, true}, Case{237, false}, Case{203, false},
                         Case{3, false}, Case{2, false}}) {
        SCOPED_TRACE(k.from);
        set(C::Segment, k.from);
        set(C::LinePointIndex, 3);
        set(C::Lap, 4);
        set(C::LapsDone, 4);
        set(C::LapStartTime, 1200);
        set(C::LastLapTime, 0);
        m.write16(Car0 + C::LaneFlags.off, 0x0102); // both lane bytes in one store
        f_0600ceba();
        EXPECT_EQ(car(C::Segment), 3);
        EXPECT_EQ(car(C::PreviousSegment), k.from);
        // The old flags must be saved before the new ones overwrite them, otherwise both fields
        // would read 0x1120.
        EXPECT_EQ(m.read16(Car0 + C::PreviousLaneFlags.off), 0x0102);
        EXPECT_EQ(m.read16(Car0 + C::LaneFlags.off), 0x1120);
        EXPECT_EQ(car(C::Lap), k.lap ? 5 : 4);
        EXPECT_EQ(car(C::LapsDone), k.lap ? 5 : 4);
        // The lap time is the race time less the lap start, 5000 - 1200 = 3800. The start then
        // moves to 5000 for the next lap.
        EXPECT_EQ(car(C::LastLapTime), k.lap ? 3800 : 0);
        EXPECT_EQ(car(C::LapStartTime), k.lap ? 5000 : 1200);
    }
}

TEST_F(Targets, ViewedCarTakesTheLateralPointOfTheSmallestBearingGap) {
    // Segment 21: a hand-made row of points ahead of the car along +z (direction 0).
    set(C::Segment, 20);
    set(C::X, 0);
    set(C::Z, 0);
    // All points share one z, so the smallest sideways offset also has the smallest angle. Points
    // 4 and 5 are equal at 0x80000, and point 3 at -0xC0000 is further off.
    const s32 xs[8] = {-0x300000, -0x200000, -0x100000, -0xC0000,
                       0x80000,   0x80000,   0x100000,  0x200000};
    for (u32 i = 0; i < 8; ++i) {
        race::put32(point(21, i), Seg::X.off, xs[i]);
        race::put32(point(21, i), Seg::Z.off, 0x400000);
        race::put16(point(21, i), Seg::QuarterYaw.off, 0);
    }
    // The car is on segment 20 but is measured against the row of segment 21, the next one. The
    // result is a whole point number times 256, with no interpolation.
    f_0600c994();
    EXPECT_EQ(car(C::Lateral), 4 * 256) << "points 4 and 5 tie: the lower";
    // Straight ahead the gap is zero, so point 5 now beats point 4.
    race::put32(point(21, 5), Seg::X.off, 0);
    f_0600c994();
    EXPECT_EQ(car(C::Lateral), 5 * 256);
}

TEST_F(Targets, SegmentSpeedAdjustmentOnlyOnSegments69To98) {
    // The entries outside 69 to 98 are filled as well, so an unchanged speed at 68 and 99 proves
    // the range check and not an empty entry.
    for (u32 s = 60; s < 110; ++s) m.write16(race::SegmentSpeedTable[s], static_cast<u16>(-3));
    for (s32 s : {68, 69, 98, 99}) {
        SCOPED_TRACE(s);
        set(C::Segment, s);
        set(C::Speed, 100);
        f_0600c970(Car0);
        EXPECT_EQ(car(C::Speed), s == 69 || s == 98 ? 97 : 100);
    }
}

TEST_F(Targets, LaneApproachSharesItsStepWithoutOvershoot) {
    // Console rate: within 7 the position snaps; else a whole step.
    set(C::Lateral, 1000);
    set(C::LateralTarget, 1007);
    // The distance of 7 is larger than the step of 4, yet the car lands on the target: snapping
    // depends on the distance left, not on the step.
    race::lane_approach(Car0, 4);
    EXPECT_EQ(car(C::Lateral), 1007);
    set(C::LateralTarget, 900);
    race::lane_approach(Car0, 4);
    EXPECT_EQ(car(C::Lateral), 1003);
    // Sub-frame mode: 1, 1 and 2 of a step of 4.
    subframes(true);
    set(C::Lateral, 1000);
    set(C::LateralTarget, 1100);
    // The shares add up to the whole step, 1 + 1 + 2 = 4, so three sub-frames cover the same
    // ground as one full tick.
    const s32 expect[3] = {1001, 1002, 1004};
    for (u8 s = 0; s < 3; ++s) {
        on_subframe(s, [] { race::lane_approach(CarTable, 4); });
        EXPECT_EQ(car(C::Lateral), expect[s]);
    }
    // Sub-frames 1 and 2 do not snap but never pass the target.
    set(C::Lateral, 1000);
    set(C::LateralTarget, 999);
    // The target is one unit away while the step is 8, so the share is cut to the remaining
    // distance, here downwards and below upwards.
    on_subframe(1, [] { race::lane_approach(CarTable, 8); });
    EXPECT_EQ(car(C::Lateral), 999);
    set(C::LateralTarget, 1001);
    on_subframe(2, [] { race::lane_approach(CarTable, 8); });
    EXPECT_EQ(car(C::Lateral), 1001);
    on_subframe(0, [] { race::lane_approach(CarTable, 8); });
    EXPECT_EQ(car(C::Lateral), 1001);
}

// ---- Lane choice ----

class Lanes : public Targets {
  protected:
    // The lane functions take no arguments and find both cars through RAM, so car 1 decides and
    // car 0 is the viewed car. Both start in the middle of the road at 1024.
    void SetUp() override {
        Targets::SetUp();
        m.write32(ViewedCar, Car0);
        m.write32(CurrentCar, Car1);
        set(C::Type, 1, Car1);
        set(C::Lateral, 1024, Car1);
        set(C::LateralTarget, 1024, Car1);
        set(C::LaneTimer, 0, Car1);
        set(C::Lateral, 1024, Car0);
    }
};

TEST_F(Lanes, ChoiceFollowsTheDetailBitsSpeedsAndBehaviour) {
    using namespace race::CarState;
    // Rows expecting 1024 and 0 leave the target and timer at the values set before the call, so
    // rows named "rule 2" read the same as rows named "nothing".
    struct Case {
        const char* what;
        s32 type;
        u32 state;
        u32 behaviour;
        s32 mine, theirs; // display speeds of the car and of the viewed car
        s32 viewedLateral, myLateral;
        u32 place;
        s32 lateralTarget, timer; // afterwards
    };
    // Rule 1 gives 1200 - 512 = 688 and rule 3 gives 1100 + 16 = 1116. The hold takes the car's
    // own lateral position, 1000, as target. For type 1 ahead with the viewed car on the right,
    // the target equals its starting value, so only the timer of 128 shows the choice.
    const Case cases[] = {
        {"150 or slower: nothing", 1, Near, 1, 150, 200, 1024, 1024, 0, 1024, 0},
        {"150, behaviour 0: nothing", 1, Near, 0, 150, 200, 1200, 1024, 0, 1024, 0},
        {"151, behaviour 0: rule 1", 1, Near, 0, 151, 200, 1200, 1024, 0, 688, 512},
        {"not near or middle: nothing", 1, 0x200000, 1, 200, 200, 1024, 1024, 0, 1024, 0},
        {"behaviour 0: rule 1", 1, Near, 0, 200, 200, 1200, 1024, 0, 688, 512},
        {"beside, viewed as fast: hold", 1, Near | BesideViewed, 1, 200, 200, 1024, 1000, 0, 1000,
         128},
        {"beside, viewed slower: rule 2", 1, Near | BesideViewed, 1, 200, 199, 1024, 1024, 0, 1024,
         0},
        {"viewed slower: nothing", 1, Near, 1, 200, 199, 0, 1024, 0, 1024, 0},
        {"behind the viewed car: rule 2", 1, Near, 1, 200, 200, 0, 1024, 0, 1024, 0},
        {"ahead, type 1, viewed left", 1, Near | AheadOfViewed, 1, 200, 200, 511, 767, 0, 768, 128},
        {"ahead, type 1, left, car mid", 1, Near | AheadOfViewed, 1, 200, 200, 511, 768, 0, 1024,
         0},
        {"ahead, type 1, viewed right", 1, Near | AheadOfViewed, 1, 200, 200, 1536, 1280, 0, 1024,
         128},
        {"ahead, type 1, right, car mid", 1, Near | AheadOfViewed, 1, 200, 200, 1536, 1279, 0, 1024,
         0},
        {"ahead, type 2, fast viewed", 1, 0x400000 | AheadOfViewed, 2, 200, 2801, 1100, 1024, 9,
         1116, 64},
        {"ahead, type 2, 2800: rule 2", 1, Near | AheadOfViewed, 2, 200, 2800, 1100, 1024, 9, 1024,
         0},
        {"ahead, type 2, place 10: rule 2", 1, Near | AheadOfViewed, 2, 200, 2801, 1100, 1024, 10,
         1024, 0},
        {"ahead, type 3: nothing", 1, Near | AheadOfViewed, 3, 200, 2801, 1100, 1024, 0, 1024, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set(C::Type, k.type, Car1);
        m.write32(Car1 + C::State, k.state);
        // The choice reads its behaviour number from the StartLane field.
        m.write32(Car1 + C::StartLane, k.behaviour);
        set(C::DisplaySpeed, k.mine, Car1);
        set(C::DisplaySpeed, k.theirs, Car0);
        set(C::Lateral, k.viewedLateral, Car0);
        set(C::Lateral, k.myLateral, Car1);
        // Behaviour 2 depends on it: place 9 may still move beside the viewed car, place 10 may
        // not.
        m.write32(Car1 + C::Position, k.place);
        set(C::LateralTarget, 1024, Car1);
        set(C::LaneTimer, 0, Car1);
        // Taken just before the call, so that a path through the choice which leaves the marks
        // changed fails under its own case name.
        const fixtures::StackMarks before = fixtures::stack_marks();
        f_0600cf58();
        EXPECT_EQ(fixtures::stack_marks(), before);
        EXPECT_EQ(car(C::LateralTarget, Car1), k.lateralTarget);
        EXPECT_EQ(car(C::LaneTimer, Car1), k.timer);
    }
}

TEST_F(Lanes, TypeZeroRunsRuleTwoWhateverItsSpeed) {
    const u32 ahead = CarTable + 2 * C::Size;
    set(C::Type, 0, Car1);
    set(C::DisplaySpeed, 0, Car1);
    m.write32(Car1 + C::FollowedCar, ahead);
    set(C::X, 0x40000, ahead);
    set(C::Lateral, 1100, ahead);
    // A display speed of 0 would end the choice for the type 1 car above. Here rule 2 still runs
    // and passes the car at 1100 on its lower side: 1100 - 768 = 332.
    f_0600cf58();
    EXPECT_EQ(car(C::LateralTarget, Car1), 332);
    EXPECT_EQ(car(C::LaneTimer, Car1), 256);
}

TEST_F(Lanes, RuleOneKeepsAwayWithinTheRoad) {
    m.write32(Car1 + C::State, race::CarState::Near);
    // The target lies 512 from the viewed car on the side where the car already is, and equal
    // positions count as the lower side. It is then limited to the road: 1900 + 512 becomes 2048
    // and 300 - 512 becomes 0.
    for (const auto& [viewed, mine, expect] :
         {std::tuple{1024, 1200, 1536}, std::tuple{1024, 1024, 512}, std::tuple{1900, 2000, 2048},
          std::tuple{300, 200, 0}}) {
        set(C::Lateral, viewed, Car0);
        set(C::Lateral, mine, Car1);
        f_0600d0b8();
        EXPECT_EQ(car(C::LateralTarget, Car1), expect);
        EXPECT_EQ(car(C::LaneTimer, Car1), 512);
    }
    m.write32(Car1 + C::State, 0);
    set(C::LaneTimer, 0, Car1);
    f_0600d0b8();
    EXPECT_EQ(car(C::LaneTimer, Car1), 0) << "far cars keep their lane";
}

TEST_F(Lanes, RuleTwoFollowsWithinItsSummedDistance) {
    const u32 followed = CarTable + 2 * C::Size, neighbour = CarTable + 3 * C::Size;
    set(C::X, 0x100000, Car1);
    set(C::Z, 0x200000, Car1);
    set(C::Lateral, 1000, followed);
    set(C::Lateral, 1500, neighbour);
    m.write32(Car1 + C::FollowedCar, followed);
    m.write32(Car1 + C::LaneCar, neighbour);
    struct Case {
        s32 fx, fz, nx; // offsets of the followed car and the neighbour
        s32 laneTarget; // afterwards (1024: unchanged)
        u32 follows;
    };
    // The x and z offsets are added with their signs: 0x100000 - 0x80001 = 0x7FFFF is still near
    // enough. The followed car must be below 0x80000, otherwise the neighbour is tried with the
    // wider limit 0xF0000. The targets are 1000 + 768 = 1768 and 1500 - 768 = 732.
    const Case cases[] = {
        {0x7FFFF, 0, 0, 1768, followed},       {0x40000, 0x3FFFF, 0, 1768, followed},
        {0x80000, 0, 0, 732, neighbour},       {0x100000, -0x80001, 0, 1768, followed},
        {0x80000, 0, 0xF0000, 1024, followed}, {0x80000, 0, 0xEFFFF, 732, neighbour},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fx);
        // Taking the neighbour overwrites this field, so it has to be restored for each case.
        m.write32(Car1 + C::FollowedCar, followed);
        set(C::X, 0x100000 + k.fx, followed);
        set(C::Z, 0x200000 + k.fz, followed);
        set(C::X, 0x100000 + k.nx, neighbour);
        set(C::Z, 0x200000, neighbour);
        set(C::LateralTarget, 1024, Car1);
        f_0600d12c();
        EXPECT_EQ(car(C::LateralTarget, Car1), k.laneTarget);
        EXPECT_EQ(m.read32(Car1 + C::FollowedCar), k.follows);
    }
    // A candidate more than 768 to the side is left alone.
    m.write32(Car1 + C::FollowedCar, followed);
    set(C::X, 0x100000, followed);
    set(C::Lateral, 1793, followed);
    set(C::LateralTarget, 1024, Car1);
    set(C::LaneTimer, 7, Car1);
    // The car is at 1024, so 1793 is 769 to the side. The neighbour is still within its own limits
    // but is not tried instead, because the side check comes after the candidate is chosen. The 7
    // marks an untouched timer.
    f_0600d12c();
    EXPECT_EQ(car(C::LaneTimer, Car1), 7);
    set(C::Lateral, 1792, followed);
    f_0600d12c();
    // 1792 - 768 gives 1024, the value it had before, so the timer of 256 is what proves that the
    // rule acted.
    EXPECT_EQ(car(C::LateralTarget, Car1), 1024);
    EXPECT_EQ(car(C::LaneTimer, Car1), 256);
    // A candidate up to the middle (1024) is passed on its far side, beyond it on the near.
    for (const auto& [lateral, target] : {std::pair{1024, 1792}, std::pair{1025, 257}}) {
        set(C::Lateral, lateral, followed);
        f_0600d12c();
        EXPECT_EQ(car(C::LateralTarget, Car1), target) << lateral;
    }
}

TEST_F(Lanes, RuleThreeSitsBesideTheViewedCar) {
    // The target lies 16 past the viewed car as seen from this car: 1100 + 16 = 1116, but 900 - 16
    // = 884, and equal positions go up. 2040 + 16 is limited to 2048. The last two viewed cars are
    // 769 away, one more than the rule accepts, so the target and timer keep their values.
    for (const auto& [viewed, mine, target, timer] :
         {std::tuple{1100, 1000, 1116, 64}, std::tuple{1000, 1000, 1016, 64},
          std::tuple{900, 1000, 884, 64}, std::tuple{2040, 2000, 2048, 64},
          std::tuple{1769, 1000, 1024, 0}, std::tuple{231, 1000, 1024, 0}}) {
        SCOPED_TRACE(viewed);
        set(C::Lateral, viewed, Car0);
        set(C::Lateral, mine, Car1);
        set(C::LateralTarget, 1024, Car1);
        set(C::LaneTimer, 0, Car1);
        f_0600d210();
        EXPECT_EQ(car(C::LateralTarget, Car1), target);
        EXPECT_EQ(car(C::LaneTimer, Car1), timer);
    }
}

} // namespace
} // namespace kel::vtr::testing
