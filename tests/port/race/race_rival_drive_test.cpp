// Computer-car speed, steering, body and motion, the sub-frame predictors and heading
// caches, and the drawing accessors that read them.
#include "port/race/0600c302_computer_cars.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"
#include "vtr/snapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kel::vtr::testing {
namespace {

using ST = race::SteerTarget;
constexpr u32 Target = race::SteerTargetAddress;
constexpr u32 Car1 = CarTable + race::CarRecord::Size;

// Car 1 becomes the current car because f_0600c4f8 takes no argument and has to find its car
// through CurrentCar. The other routines are handed Car1 directly, and the heading caches hold the
// same car at index 1.
class RivalDrive : public RaceTest {
  protected:
    void SetUp() override {
        RaceTest::SetUp();
        m.write32(CurrentCar, Car1);
        set(C::Type, 1, Car1);
    }
    void target_at(s32 x, s32 z) {
        race::put32(Target, ST::X, x);
        race::put32(Target, ST::Z, z);
    }
};

// The call changes the speed and the display speed, so each case writes all of its inputs again.
// Without that, a case would start from the result of the one before.
TEST_F(RivalDrive, AccelerationFollowsTheTablesUnlessHit) {
    struct Case {
        const char* what;
        s32 hit, wobble, speed, target;
        s32 accel;
    };
    // At display speed 0: k = 0x2000, so the most is ((top * 0x2000) >> 16) >> 1.
    const s32 top = 0x11000, most = ((top * 0x2000) >> 16) >> 1;
    // With top = 0x11000 the product is 0x22000000, shifted down to 0x2200 and then halved to
    // 0x1100, so the gain is at most 4352 a tick. A gap of 100 lies below that and is taken whole.
    // In the other direction the loss stops at -4014, and a running hit or wobble timer forces
    // that value even though the target is far above the speed.
    const Case cases[] = {
        {"gap above the most", 0, 0, 0, 0x40000, most},
        {"gap below the most", 0, 0, 0, 100, 100},
        {"far below the speed", 0, 0, 0x3000, 0, -4014},
        {"just within -4014", 0, 0, 4014, 0, -4014},
        {"hit timer runs", 5, 0, 0, 0x40000, -4014},
        {"wobble runs", 0, -1, 0, 0x40000, -4014},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set(C::HitTimer, k.hit, Car1);
        set(C::WobbleTimer, k.wobble, Car1);
        set(C::Speed, k.speed, Car1);
        set(C::DisplaySpeed, 0, Car1);
        set(C::TargetSpeed, k.target, Car1);
        set(C::TopSpeed, top, Car1);
        f_0600c4f8();
        EXPECT_EQ(car(C::Acceleration, Car1), k.accel);
        // The speed stops at zero while the stored acceleration keeps its full -4014. In the third
        // case 12288 - 4014 = 8274, and 8274 * 9 >> 13 gives a display speed of 9.
        const s32 v = std::max(0, k.speed + k.accel);
        EXPECT_EQ(car(C::Speed, Car1), v);
        EXPECT_EQ(car(C::DisplaySpeed, Car1), (v * 9) >> 13);
    }
}

// A gain of 10 does not divide by three, so the sub-frames add 3, 3 and 4 and the last one brings
// the tick to exactly 1010. The stored acceleration remains the whole tick's 10 throughout.
TEST_F(RivalDrive, SpeedTakesThirdsOfTheTickInSubframeMode) {
    subframes(true);
    set(C::Speed, 1000, Car1);
    set(C::TargetSpeed, 1010, Car1);
    set(C::TopSpeed, 0x100000, Car1);
    set16(C::HitCountdown, 2, Car1);
    const s32 speeds[3] = {1003, 1006, 1010};
    const s32 predicted[3] = {1010, 1010, 1010};
    for (u8 s = 0; s < 3; ++s) {
        on_subframe(s, [] { f_0600c4f8(); });
        EXPECT_EQ(car(C::Acceleration, Car1), 10);
        EXPECT_EQ(car(C::Speed, Car1), speeds[s]);
        // The prediction is made outside on_subframe, so the index is set by hand and put back to
        // 0 afterwards. Whichever sub-frame has just run, the answer is the speed at the end of
        // the tick: 7 still to come after the first, 4 after the second, none after the third.
        m.subframeIndex = s;
        EXPECT_EQ(race::predicted_speed(Car1), predicted[s]);
        m.subframeIndex = 0;
    }
    EXPECT_EQ(car16(C::HitCountdown, Car1), 1) << "counted down once a tick";
    // The intro changes nothing but the countdown.
    m.write32(GameState, 15);
    set(C::Speed, 500, Car1);
    // The hit countdown goes from 1 to 0 here although the speed stays at 500, so the intro must
    // not skip the whole routine. The prediction adds nothing either.
    on_subframe(0, [] { f_0600c4f8(); });
    EXPECT_EQ(car(C::Speed, Car1), 500);
    EXPECT_EQ(car16(C::HitCountdown, Car1), 0);
    EXPECT_EQ(race::predicted_speed(Car1), 500);
}

// The pairs sit on both sides of the limits 220, 250 and 280. The gap from 0x100 to 0x900 is
// 0x800, and the bands take all, a half, a quarter or an eighth of it, so the drawn yaw ends at
// 0x900, 0x500, 0x300 or 0x200.
TEST_F(RivalDrive, BodyTurnsByTheSpeedBand) {
    for (const auto& [display, shift] : {std::pair{220, 0}, std::pair{221, 1}, std::pair{250, 1},
                                         std::pair{251, 2}, std::pair{280, 2}, std::pair{281, 3}}) {
        SCOPED_TRACE(display);
        set(C::DisplaySpeed, display, Car1);
        set(C::DrawnYaw, 0x100, Car1);
        set(C::Heading, 0x900, Car1);
        set(C::Speed, 0, Car1);
        // A yaw offset would add its own share to the drawn yaw, so it is held at 0 to leave the
        // band's shift alone in the result.
        race::put16(Target, ST::YawOffset, 0);
        f_0600c7d4(Car1, Target);
        // KeptHeading receives the drawn yaw from before the turn, so it has to be saved before
        // DrawnYaw is overwritten.
        EXPECT_EQ(car(C::KeptHeading, Car1), 0x100);
        EXPECT_EQ(car(C::DrawnYaw, Car1), 0x100 + (0x800 >> shift));
    }
}

TEST_F(RivalDrive, ConsoleBodyStepAngles) {
    set(C::DisplaySpeed, 100, Car1);
    set(C::DrawnYaw, 0x100, Car1);
    set(C::Heading, 0x300, Car1);
    set(C::Lean, 0x10, Car1);
    set(C::Pitch, 0x40, Car1);
    set(C::Roll, -0x40, Car1);
    set(C::X, 0x100000, Car1);
    set(C::Z, 0x200000, Car1);
    set(C::Speed, 0x20000, Car1);
    race::put16(Target, ST::YawOffset, 0x80);
    race::put16(Target, ST::Pitch, 0x20);
    race::put16(Target, ST::Roll, 0x21);
    f_0600c7d4(Car1, Target);
    // Yaw takes off the lean and the full offset: 0x300 - 0x10 - 0x80 = 0x270. At display speed
    // 100 the drawn yaw closes the whole gap to 0x300, then loses a quarter of the offset and ends
    // at 0x2E0.
    EXPECT_EQ(car(C::Yaw, Car1), 0x300 - 0x10 - 0x80);
    EXPECT_EQ(car(C::DrawnYaw, Car1), 0x300 + (-0x80 >> 2));
    // Pitch and roll move half-way to the target's values. The roll sum is -31, and the arithmetic
    // shift gives -16 where a division would give -15, so the two are not interchangeable.
    EXPECT_EQ(car(C::Pitch, Car1), 0x30);
    EXPECT_EQ(car(C::Roll, Car1), (0x21 - 0x40) >> 1);
    EXPECT_EQ(car(C::LastX, Car1), 0x100000);
    EXPECT_EQ(car(C::LastZ, Car1), 0x200000);
    // The step follows the negated travel heading, not the yaw or the drawn yaw. StepX holds the
    // bare sine, and the speed of 0x20000, 2.0 in 16.16, is multiplied in only for the position.
    // LastX and LastZ keep the place the car left.
    const s32 sx = race::sine(-0x300), cz = race::cosine(-0x300);
    EXPECT_EQ(car(C::StepX, Car1), sx);
    EXPECT_EQ(car(C::X, Car1), 0x100000 + fixmul(sx, 0x20000));
    EXPECT_EQ(car(C::Z, Car1), 0x200000 + fixmul(cz, 0x20000));
}

TEST_F(RivalDrive, ConsoleSteeringSnapsWithin1536) {
    // A target straight ahead along +z: the bearing is 0.
    set(C::X, 0, Car1);
    set(C::Z, 0, Car1);
    target_at(0, 0x400000);
    // Up to 1536 units the heading jumps straight to the bearing; beyond that it turns by 1536 and
    // keeps the rest. So 1537 leaves 1, and 0x7000 (28672) becomes 27136.
    for (const auto& [travel, after] : {std::pair{1536, 0}, std::pair{1537, 1}, std::pair{-1536, 0},
                                        std::pair{-1537, -1}, std::pair{0x7000, 0x7000 - 1536}}) {
        SCOPED_TRACE(travel);
        set(C::Heading, travel, Car1);
        EXPECT_EQ(f_0600c8cc(Car1, Target), 0u);
        EXPECT_EQ(car(C::Heading, Car1), after);
    }
    // Off to the right and ahead: the travel heading snaps to H, the result is G = -H.
    target_at(0x252000, 0x199000);
    // The target lies further to the side than ahead, so the bearing passes 45 degrees, which is
    // 0x2000 in 16-bit angle units. The heading starts 0x100 away, well inside the 1536 limit, and
    // one call is enough to reach it.
    const s32 h = race::bearing_negated(0, 0, 0x252000, 0x199000);
    EXPECT_LT(h, -0x2000);
    set(C::Heading, h + 0x100, Car1);
    EXPECT_EQ(f_0600c8cc(Car1, Target), as_u32(-h));
    EXPECT_EQ(car(C::Heading, Car1), h);
}

// The turn is the error times two sub-frame steps, divided by the distance to the target. It is
// limited to 512 either way, and a non-zero error gives at least one unit of its own sign.
TEST_F(RivalDrive, SteeringPredictorRefusalsAndLimits) {
    subframes(true);
    set(C::X, 0, Car1);
    set(C::Z, 0, Car1);
    set(C::Segment, 10, Car1);
    set(C::Lateral, 896, Car1);
    set(C::Acceleration, 0, Car1);
    struct Case {
        const char* what;
        s32 speed, tz, error;
        s32 turn;
    };
    // Speed 0x30000 is 0x10000 a sub-frame, so two steps are 0x20000. A target at exactly that
    // distance is refused; one unit further, 0x10 * 0x20000 / 0x20001 gives 15. An error of 1 at
    // 0x4000000 would divide down to 0 and is raised to 1, while 0x7000 at 0x40000 gives 14336 and
    // is cut to 512.
    const Case cases[] = {
        {"not moving", 0, 0x400000, 0x800, 0},
        {"within two sub-frame steps", 0x30000, 0x20000, 0x800, 0},
        {"just beyond two steps", 0x30000, 0x20001, 0x10, 0x200000 / 0x20001},
        {"no error", 0x30000, 0x400000, 0, 0},
        {"tiny error: one unit", 0x30000, 0x4000000, 1, 1},
        {"tiny negative error", 0x30000, 0x4000000, -1, -1},
        {"large error: at most 512", 0x30000, 0x40000, 0x7000, 512},
        {"large negative error", 0x30000, 0x40000, -0x7000, -512},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set(C::Speed, k.speed, Car1);
        target_at(0, k.tz);
        // The factor is cleared before each call because it stays in the machine from one case to
        // the next. A refusal or a turn of one unit has to leave it at 0.
        m.rivalDrive.curveFactor = 0;
        const s32 turn = race::steer_predictor(Car1, Target, k.error);
        EXPECT_EQ(turn, k.turn);
        if (std::abs(turn) <= 1) {
            EXPECT_EQ(m.rivalDrive.curveFactor, 0);
        }
    }
    // A usable target with an error of 0: the console rule snaps to the bearing.
    set(C::Speed, 0x30000, Car1);
    target_at(0, 0x400000);
    set(C::Heading, 0, Car1);
    f_0600c8cc(Car1, Target);
    EXPECT_EQ(car(C::Heading, Car1), 0);
    // A large error: the predictor's turn, never more than 512 a sub-frame.
    set(C::Heading, 0x3000, Car1);
    target_at(0, 0x40000);
    f_0600c8cc(Car1, Target);
    EXPECT_EQ(car(C::Heading, Car1), 0x3000 - 512);
    EXPECT_GT(m.rivalDrive.curveFactor, 0);
    // The upper limit works out as 0.015 * 65536 = 983.04, rounded to 983.
    EXPECT_LE(m.rivalDrive.curveFactor, static_cast<s32>(std::llround(0.36 / 24 * 65536)));
}

// The position differences themselves do not fit a signed 32-bit value, and 0xC0000000 squared is
// 9 * 2^60, just above 2^63 but below 2^64. Arithmetic too narrow in either place would spoil the
// distance and with it the turn.
TEST_F(RivalDrive, SteeringPredictorOverFarApartPositions) {
    // 0xC0000000 apart: the square lies beyond the signed 64-bit range.
    subframes(true);
    set(C::Segment, 10, Car1);
    set(C::Lateral, 896, Car1);
    set(C::Acceleration, 0, Car1);
    set(C::Speed, 0x3000000, Car1); // t = 0x1000000
    struct Case {
        s32 cx, cz, tx, tz, error, turn;
    };
    const Case cases[] = {
        {-0x60000000, 0, 0x60000000, 0, 1000, 10}, // 1000 x 2^25 / 3 x 2^30
        {0, 0x60000000, 0, -0x60000000, -1000, -10},
        {0x60000000, 0, -0x60000000, 0, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.error);
        set(C::X, k.cx, Car1);
        set(C::Z, k.cz, Car1);
        target_at(k.tx, k.tz);
        EXPECT_EQ(race::steer_predictor(Car1, Target, k.error), k.turn);
    }
}

TEST_F(RivalDrive, GroundAnglePredictorRefusesMissingOrShortLines) {
    subframes(true);
    m.rivalDrive.targetSource = 2;
    const u32 line = m.read32(race::DrivingLineTable[0]);
    s32 e = 7, r = 8;
    // Each refusal below spoils one input and puts it back before the next, so a failure points at
    // a single condition: no line, an index past its end, or a lap without segments.
    m.write32(Car1 + C::DrivingLine, 0);
    EXPECT_FALSE(race::ground_angle_predictor(Car1, e, r));
    m.write32(Car1 + C::DrivingLine, line);
    set(C::LineIndex, static_cast<s32>(fixtures::OvalSegments) + 1, Car1);
    EXPECT_FALSE(race::ground_angle_predictor(Car1, e, r)) << "index past the line";
    set(C::LineIndex, 5, Car1);
    m.write32(race::SegmentsPerLap, 0);
    EXPECT_FALSE(race::ground_angle_predictor(Car1, e, r)) << "no segments";
    m.write32(race::SegmentsPerLap, fixtures::OvalSegments);
    // Standing on point 4 while heading for point 5: the weight lies half-way between the
    // angles of points 5 and 6 (a driving-line target is the point after the index).
    using Pt = race::DrivingLinePoint;
    const u32 p4 = line + Pt::Size * 4, p5 = line + Pt::Size * 5;
    set(C::X, race::get32(p4, Pt::X), Car1);
    set(C::Z, race::get32(p4, Pt::Z), Car1);
    // Between point 5 at 0x80 and point 6 at 0x101 the difference is 0x81, or 129. Half of it is
    // 64.5, which rounds to 65 (0x41) and makes the pitch 0xC1. The roll runs from -0x20 half-way
    // toward 0.
    race::put16(p5, Pt::Pitch, 0x80);
    race::put16(line + Pt::Size * 6, Pt::Pitch, 0x101);
    race::put16(p5, Pt::Roll, -0x20);
    set(C::Speed, 0, Car1);
    EXPECT_TRUE(race::ground_angle_predictor(Car1, e, r));
    EXPECT_EQ(e, 0x80 + 0x41) << "0x81 * 0.5 rounds half away from zero";
    EXPECT_EQ(r, -0x20 + 0x10);
    // Two points on top of each other: no span, refused.
    race::put32(p5, Pt::X, race::get32(p4, Pt::X));
    race::put32(p5, Pt::Z, race::get32(p4, Pt::Z));
    EXPECT_FALSE(race::ground_angle_predictor(Car1, e, r));
}

TEST_F(RivalDrive, RivalHeadingCacheContinuesForThreeFieldsOnly) {
    subframes(true);
    m.write32(Car1 + C::State, 0); // not drawn: the cache steps its own estimate
    set(C::DrawnYaw, 0x1000, Car1);
    set(C::Heading, 0x2000, Car1);
    set(C::DisplaySpeed, 100, Car1);
    m.fieldCounter = 100;
    // The entry was last used long before field 100, so the first update starts the estimate from
    // the drawn yaw. The later checks compare against that starting value of 0x1000.
    race::rival_heading_update(Car1);
    const RivalHeadingEntry& e = m.rivalDrive.rivalHeading[1];
    EXPECT_EQ(e.field, 100u);
    EXPECT_EQ(e.estimate, 0x1000);
    m.fieldCounter = 103;
    race::rival_heading_update(Car1);
    EXPECT_EQ(e.field, 103u);
    EXPECT_NE(e.estimate, 0x1000) << "3 fields later: continued toward the travel heading";
    EXPECT_GT(e.estimate, 0x1000);
    m.fieldCounter = 107;
    race::rival_heading_update(Car1);
    EXPECT_EQ(e.estimate, 0x1000) << "4 fields later: restarted";
    m.fieldCounter = 106;
    race::rival_heading_update(Car1);
    EXPECT_EQ(e.estimate, 0x1000) << "an earlier field restarts too";
    // A drawn car rejoins its own heading once within 16.
    m.write32(Car1 + C::State, race::CarState::Near);
    set(C::Heading, 0x1000, Car1);
    // One field after the update at 106 the entry still continues. Estimate, drawn yaw and heading
    // all stand at 0x1000, so the difference is 0 and the entry is marked as in step.
    m.fieldCounter = 107;
    race::rival_heading_update(Car1);
    EXPECT_EQ(e.inStep, 1);
    EXPECT_EQ(e.estimate, 0x1000);
}

TEST_F(RivalDrive, IntroSpanOnlyBetween3And30Fields) {
    subframes(true);
    IntroHeadingEntry e;
    set(C::DrawnYaw, 0x100, Car1);
    set(C::Heading, 0x100, Car1);
    set(C::Segment, 10, Car1);
    m.fieldCounter = 50;
    EXPECT_EQ(race::intro_heading_update(e, Car1), 0x100);
    // The gap is the number of fields between two segment changes. Values 2 and 3, then 30 and 31,
    // test both ends of the range; outside it the span is 0.
    for (const auto& [gap, span] :
         {std::pair{2, 0}, std::pair{3, 3}, std::pair{30, 30}, std::pair{31, 0}}) {
        SCOPED_TRACE(gap);
        // Keep the entry fresh field by field, then change segment after gap fields.
        e.field = m.fieldCounter;
        const u64 start = m.fieldCounter;
        e.changeField = start;
        set(C::Segment, car(C::Segment, Car1) + 1, Car1);
        m.fieldCounter = start + static_cast<u64>(gap);
        // The entry is dated one field back, as though it had been updated all along. Left at the
        // start field, a gap of 30 would look like an entry gone stale, which is a different
        // condition from the one under test.
        e.field = m.fieldCounter - 1;
        race::intro_heading_update(e, Car1);
        EXPECT_EQ(e.span, span);
    }
    // Within a span the heading moves from the one given at the change toward the body's.
    e = IntroHeadingEntry{};
    m.fieldCounter = 200;
    set(C::Segment, 50, Car1); // segments 46..59 steer to 0x4000
    set(C::DrawnYaw, 0x4000, Car1);
    set(C::Heading, 0x4000, Car1);
    race::intro_heading_update(e, Car1);
    e.field = 200;
    e.heading = 0x3000;
    e.changeField = 190;
    m.fieldCounter = 201;
    set(C::Segment, 51, Car1);
    // The last change was at field 190 and this one is at 201, so the span is 11 fields. The first
    // of them already moves one eleventh of the way: 0x1000 / 11 = 372 units above 0x3000.
    EXPECT_EQ(race::intro_heading_update(e, Car1), 0x3000 + (0x1000 * 1) / 11);
    EXPECT_EQ(e.span, 11);
    EXPECT_EQ(e.headingAtChange, 0x3000);
}

// An entry counts only when its field equals the current one. The intro cache is asked first, then
// the rival cache, and the record's own drawn yaw serves when neither matches.
TEST_F(RivalDrive, DrawAccessorsReadTheCachesOfThisFieldOnly) {
    subframes(true);
    m.fieldCounter = 77;
    set(C::DrawnYaw, 0x111, Car1);
    set(C::Y, 0x5000, Car1);
    EXPECT_EQ(race::car_draw_heading(Car1), 0x111);
    m.rivalDrive.rivalHeading[1] = {77, 0x222, 0};
    EXPECT_EQ(race::car_draw_heading(Car1), 0x222);
    m.rivalDrive.introHeading[1].field = 77;
    m.rivalDrive.introHeading[1].heading = 0x333;
    EXPECT_EQ(race::car_draw_heading(Car1), 0x333) << "the intro cache first";
    m.fieldCounter = 78;
    EXPECT_EQ(race::car_draw_heading(Car1), 0x111) << "last field's values are stale";
    EXPECT_EQ(race::car_draw_height(Car1), 0x5000);
    // Below the table: not a table car, whatever the caches hold.
    const u32 below = CarTable - C::Size;
    set(C::DrawnYaw, 0x444, below);
    // Entry 39 is the last one and is marked as current. If the address one record below the table
    // were turned into that index, the call would return the entry's estimate instead of 0x444.
    // The record at index 40, just past the end, has to fall back in the same way.
    m.rivalDrive.rivalHeading[39].field = 78;
    EXPECT_EQ(race::car_draw_heading(below), 0x444);
    EXPECT_EQ(race::car_draw_heading(CarTable + 40 * C::Size),
              race::get32(CarTable + 40 * C::Size, C::DrawnYaw));
}

// In gear 0 the revs are the throttle times 32, so 230 gives 7360. Full throttle loads the cut
// timer with 18 and clears the hold timer; throttle 156 together with brake 140 does the reverse.
// The last call keeps both pedals down, yet in gear 1 the hold timer falls to 17 instead of being
// loaded again.
TEST_F(RivalDrive, StartGridRevsOfTheViewedCar) {
    set(C::ThrottleInUse, 230);
    set16(C::Gear, 0);
    set16(C::LaunchHoldTimer, 5);
    f_0600c302();
    EXPECT_EQ(car(C::Rpm), 230 << 5);
    EXPECT_EQ(car(C::EngineValue), 230 << 5);
    EXPECT_EQ(car16(C::LaunchCutTimer), 18);
    EXPECT_EQ(car16(C::LaunchHoldTimer), 0);
    set(C::ThrottleInUse, 156);
    set(C::BrakeInUse, 140);
    f_0600c302();
    EXPECT_EQ(car16(C::LaunchCutTimer), 0);
    EXPECT_EQ(car16(C::LaunchHoldTimer), 18);
    set16(C::Gear, 1);
    f_0600c302();
    EXPECT_EQ(car16(C::LaunchHoldTimer), 17) << "in gear the timers only count down";
}

TEST_F(RivalDrive, WheelRollIsCappedAndShared) {
    set(C::Speed, 0x20000, Car1);
    set(C::FrontWheelAngle, 0x5000, Car1);
    f_0600c928(Car1);
    // 0x20000 >> 9 is 0x100, and the product shifted down gives 0xFFFF. That is cut to 0x2000, so
    // the angle goes from 0x5000 to 0x3000.
    const s32 w = ((0x20000 >> 9) * 0xFFFF) >> 8;
    EXPECT_EQ(car(C::FrontWheelAngle, Car1), 0x5000 - std::min(w & 0xFFFF, 0x2000));
    EXPECT_EQ(car(C::RearWheelAngle, Car1), car(C::FrontWheelAngle, Car1));
    set(C::Speed, 0x4000, Car1);
    set(C::FrontWheelAngle, 0, Car1);
    subframes(true);
    // At this speed the roll is 8191, one below the cap. The first two sub-frames take 2730 each
    // and the last takes the remaining 2731, so no unit is lost over the tick.
    const s32 w2 = ((0x4000 >> 9) * 0xFFFF) >> 8 & 0xFFFF;
    on_subframe(2, [] { f_0600c928(CarTable + C::Size); });
    EXPECT_EQ(car(C::FrontWheelAngle, Car1), -(w2 - 2 * (w2 / 3)));
}

} // namespace
} // namespace kel::vtr::testing
