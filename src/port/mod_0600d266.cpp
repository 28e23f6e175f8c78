// Module 0x0600D266..0x0600EC78: race order and level of detail, car update loops, course
// load and start grid.
#include "port/mod_0600d266.h"

#include "port/maths_core.h"
#include "port/mod_0602d08a.h"
#include "port/race_car.h"
#include "port/thunks.h"

namespace kel::vtr {

using namespace mem;
using namespace race;
using C = race::CarRecord;

namespace {

// Routines of other race modules not carried over here, reached by address.
constexpr u32 SideHitWobble = 0x06008318;
constexpr u32 EventReaction = 0x06008640;
constexpr u32 PlayerHitReactions = 0x060081F4;
constexpr u32 PlayerEventReaction = 0x060085B8;
constexpr u32 SpinCountdown = 0x06030A06;
constexpr u32 WallScrapeCountdown = 0x06030EE0;
constexpr u32 WallCheck = 0x0603053C;
constexpr u32 GroundContact = 0x06005ECC;
constexpr u32 OpponentContactPoints = 0x060061C8;
constexpr u32 CheckpointExtension = 0x0600DB64;
constexpr u32 WrongWayState = 0x0600DA7C;
constexpr u32 SegmentFromLine = 0x0600CE66;
constexpr u32 LapCounting = 0x0600D780;
constexpr u32 ViewedCarLane = 0x0600C994;
constexpr u32 ComputerSpeed = 0x0600C4F8;
constexpr u32 ComputerDriving = 0x0600C5D6;
constexpr u32 ComputerIntroDriving = 0x0600C74E;
constexpr u32 CourseProgress = 0x0600CEBA;
constexpr u32 CourseLineTarget = 0x0600CA96;
constexpr u32 WheelEffectsStep = 0x0600A8BC;
constexpr u32 AlternateVehicleSound = 0x06034900;
constexpr u32 CarChannelSounds = 0x0602F7EA;
constexpr u32 CarCueSounds = 0x0602F99C;

// Most routines are called with r4 at 0. It carries a choice in some: WallCheck gets 0 for the
// viewed car and 1 for an opponent.
void call_port(u32 address, u32 r4 = 0) {
    machine()->call(address, r4, 0, 0);
}

// Cars taking part: CarCount, never more than the table holds.
bool in_race(u32 i) {
    // Both limits are needed: CarCount comes from the course data and may exceed the table.
    return i < rd32(CarCount) && i < CarCountMax;
}

u32 car_address(u32 i) {
    return CarTable + C::Size * i;
}

// Distance in segments since the start of lap 0. A car on the grid behind the line has lap -1:
// with 100 segments per lap, segment 90 gives -10, so it ranks behind a car that has crossed.
void race_distance(u32 c) {
    put32(c, C::Distance,
          add32(mul32(get32(c, C::Lap), as_s32(rd32(SegmentsPerLap))), get32(c, C::Segment)));
}

// The four wheel samples, in the order of the game's contact points.
void wheel_samples() {
    f_06027ca4(ContactPoints + WheelContactSize * 1, 0);
    f_06027ca4(ContactPoints + WheelContactSize * 0, 1);
    f_06027ca4(ContactPoints + WheelContactSize * 3, 2);
    f_06027ca4(ContactPoints + WheelContactSize * 2, 3);
}

// Every tick outside sub-frame mode, only on sub-frame 2 in it.
bool last_subframe_of_tick() {
    // Countdowns use this so that they fall once per tick, after all three part-steps of the
    // movement have been made.
    return !subframe_active() || machine()->subframeIndex == 2;
}

} // namespace

namespace race {

// Keeps the upper half of a 64-bit product, which multiplies by about 0.025 without overflowing:
// speed 0x42000 gives 6752. The result is then cut to a signed 16-bit value.
s32 engine_value_of_speed(s32 speed) {
    return sext16(static_cast<u32>(static_cast<u64>(mul64(speed, 107283891)) >> 32));
}

// Call this after the car has moved, since the cell is looked up from its present X and Z before
// the contact routine runs. The samples are left out while a rescue is carrying the car.
void viewed_car_ground_contact(bool samples) {
    const u32 v = rd32(ViewedCar);
    wr32(ViewedCarCell, core::ground_cell(get32(v, C::X), get32(v, C::Z)));
    call_port(GroundContact);
    if (samples) wheel_samples();
}

} // namespace race

// ---- Start grid ----

void f_0600d280() {
    // Clears all places first, so that those beyond the last car hold 0 and no car of an earlier
    // race.
    for (u32 j = 0; j < CarCountMax; ++j) {
        wr32(RaceOrderByDistance + 4 * j, 0);
        wr32(RaceOrderByProgress + 4 * j, 0);
    }
    for (u32 w = 0; w < 3; ++w) wr32(RaceOrderWords + 4 * w, 0);
    // The lists hold 40 cars: a larger count from the course data counts as 40.
    const u32 n = rd32(CarCount) < CarCountMax ? rd32(CarCount) : CarCountMax;
    for (u32 j = 0; j < n; ++j) {
        // Fills both lists from the highest car down: three cars give 2, 1, 0, which puts the car
        // at the head of CarTable last.
        const u32 car = car_address(n - 1 - j);
        wr32(RaceOrderByDistance + 4 * j, car);
        wr32(RaceOrderByProgress + 4 * j, car);
    }
}

// Places CurrentCar on the grid from the start record chosen by its Type; the caller must have set
// both, and CourseNumber too. Segment, driving line and lateral place are written first, then
// CourseLineTarget is called and its SteerTarget result supplies the position and angles.
void f_0600e1d4() {
    const u32 c = rd32(CurrentCar);
    const u32 k = rd32(CourseNumber);
    const u32 t = rd32(c + C::Type);
    put32(c, C::PitPoint, 0);
    const u32 r = StartRecords + StartRecord::Size * t;
    const u32 s0 = rd16(r + StartRecord::Segment);
    put32(c, C::PreviousSegment, as_s32(s0));
    put32(c, C::Progress, as_s32(s0));
    const u32 spl = rd32(SegmentsPerLap);
    // The sum wraps at the lap's end: start segment 95 with offset 10 on a 100-segment lap gives
    // 5. A lap length of 0 gives segment 0 instead of a division by zero. PreviousSegment and
    // Progress keep the start segment without the offset.
    const u32 s = spl == 0 ? 0 : (s0 + rd16(StartSegmentOffsets + 2 * k)) % spl;
    put32(c, C::Segment, as_s32(s));

    wr32(c + C::DrivingLine, rd32(DrivingLineTable + 4 * u32{rd16(r + StartRecord::Line)}));
    put32(c, C::StartLane, as_s32(u32{rd16(r + StartRecord::Lane)}));

    // A forced level depends on the course alone. Otherwise the mode is added to a table entry
    // with five difficulty places per course, so course 1 with difficulty 2 reads entry 7.
    const u32 level = rd32(ForcedLevelFlag) != 0
                          ? rd8(ForcedLevels + k)
                          : rd32(ModeIndex) + rd8(LevelOffsets + 5 * k + rd32(DifficultyOption));
    const s32 target =
        fixmul(as_s32(rd32(r + StartRecord::TopSpeed)), as_s32(rd32(SpeedLevels + 4 * level)));
    put32(c, C::TargetSpeed, target);
    put32(c, C::TopSpeed, fixmul(target, 14127));

    // A car in the second half of the lap is standing before the line and starts at lap -1; with
    // 100 segments, segment 60 gives -1 and segment 40 gives 0.
    put32(c, C::Lap, as_s32(s) >= div32(as_s32(spl), 2) ? -1 : 0);
    put32(c, C::LineIndex, as_s32(s));

    // Even and odd cars take opposite sides, and the sides on course 0 are the reverse of those on
    // courses 1 and 2. Only course 0 gives a speed here, as its cars start on the move.
    const bool odd = (t & 1) != 0;
    if (k == 1 || k == 2) {
        put32(c, C::Lateral, odd ? 384 : 1408);
        put32(c, C::Rpm, 0);
        put32(c, C::EngineValue, 0);
    } else if (k == 0) {
        if (!odd) {
            put32(c, C::Lateral, 384);
            put32(c, C::Speed, 0x42000);
            put32(c, C::Rpm, 0x1A90);
            put32(c, C::EngineValue, 0x1A90);
        } else {
            put32(c, C::Lateral, 1408);
            put32(c, C::Speed, 0x42E38);
        }
    }
    // Target equals present place, so the car has no sideways move pending at the start.
    put32(c, C::LateralTarget, get32(c, C::Lateral));

    call_port(CourseLineTarget, SteerTargetAddress);
    wr32(c + C::X, rd32(SteerTargetAddress + SteerTarget::X));
    wr32(c + C::Z, rd32(SteerTargetAddress + SteerTarget::Z));
    // Replaces the computed direction for the first car on course 2; it must come before Direction
    // is copied into the yaw fields below.
    if (t == 0 && k == 2) wr16(SteerTargetAddress + SteerTarget::Direction, 0x1EC0);

    {
        restore_port_stack guard;
        // The buffer is only working space for the call: nothing here reads it, and the guard
        // releases it at the end of the block.
        const u32 buffer = port_stack_alloc(8);
        f_06027ede(core::ground_cell(get32(c, C::X), get32(c, C::Z)), c + C::X, buffer);
    }

    put32(c, C::Pitch, get16(SteerTargetAddress, SteerTarget::Pitch));
    put32(c, C::DrawnYaw, get16(SteerTargetAddress, SteerTarget::Direction));
    put32(c, C::Roll, get16(SteerTargetAddress, SteerTarget::Roll));
    // All heading fields start equal, so the car does not begin with a difference between where it
    // points and where it moves.
    const s32 yaw = get32(c, C::DrawnYaw);
    put32(c, C::Yaw, yaw);
    put32(c, C::Heading, yaw);
    put32(c, C::KeptHeading, yaw);
}

// ---- All-cars updates ----

void f_0600de70() {
    // The byte is a repeat count, not a car index: f_0600e4f2 works on ViewedCar in every pass,
    // and 0 skips the player's step altogether.
    for (u32 i = 0; i < rd8(PlayerPhysicsCars); ++i) {
        if (rd32(PhysicsPhase) == 0) wr32(PhysicsPhase, 1);
        f_0600e4f2();
    }
    // Effects and sounds run once per tick, not once per sub-frame.
    if (is_real_tick()) {
        call_port(WheelEffectsStep);
        call_port(rd8(AlternateVehicle) != 0 ? AlternateVehicleSound : CarChannelSounds);
        call_port(CarCueSounds);
    }
    f_0600e0c0();
}

void f_0600de54() {
    // f_0600e99c works on CurrentCar, so it has to be set here; f_0600e410, used by the other
    // drivers, sets it itself.
    wr32(CurrentCar, rd32(ViewedCar));
    f_0600e99c();
    f_0600e0c0();
}

void f_0600de40() {
    f_0600e410();
    f_0600e0c0();
}

void f_0600df66() {
    // Variants 1 and 2 would reach an unported routine at every finish; they take the
    // variant-0 step as well.
    const u32 variant = rd8(DemoDrivingVariant);
    // Higher variants leave the viewed car alone, but the opponents below still move.
    if (variant <= 2) f_0600e410();
    f_0600e0c0();
}

// ---- Player car ----

void f_0600e4f2() {
    // One step of the viewed car: hit reactions and countdowns, then either normal physics or a
    // rescue move, then segment, lap and distance. CurrentCar is set before the calls, and the
    // distance is taken after the segment and lap routines because it is built from the stored Lap
    // and Segment.
    const u32 p = rd32(ViewedCar);
    wr16(ControllerKindCopy, rd16(PadKindWord));
    wr32(CurrentCar, p);
    wr32(SecondCarPointer, SecondCar);

    call_port(PlayerHitReactions);
    call_port(PlayerEventReaction);
    call_port(SpinCountdown);
    call_port(WallScrapeCountdown);

    // RescueSteps above 0 means the car is being carried back to the course: physics is replaced
    // by fixed steps of position and yaw. f_0600ea18 prepares these with 16 steps.
    if (as_s32(rd32(RescueSteps)) < 1) {
        f_0602ecf2();
        viewed_car_ground_contact(true);
    } else {
        // In sub-frame mode the moves below are split over the tick, so the count may fall only on
        // its last part; otherwise the rescue would end short of its goal.
        if (last_subframe_of_tick()) wr32(RescueSteps, rd32(RescueSteps) - 1);
        put32(p, C::X, add32(get32(p, C::X), split_tick_step(as_s32(rd32(RescueDeltaX)))));
        put32(p, C::Z, add32(get32(p, C::Z), split_tick_step(as_s32(rd32(RescueDeltaZ)))));
        put32(p, C::DrawnYaw,
              add32(get32(p, C::DrawnYaw), split_tick_step(sext16(rd16(RescueTurn)))));
        const s32 yaw = get32(p, C::DrawnYaw);
        // Yaw, heading and camera all follow the drawn yaw, so no slip or camera lag builds up
        // while the car is carried.
        put32(p, C::Yaw, yaw);
        put32(p, C::Heading, yaw);
        wr32(CameraYaw, as_u32(yaw));
        viewed_car_ground_contact(false);
    }
    put32(p, C::KeptHeading, get32(p, C::DrawnYaw));

    if (p == CarTable) call_port(CheckpointExtension);
    call_port(WrongWayState);
    call_port(SegmentFromLine);
    call_port(WallCheck, 0);
    // The argument is 0 for the car at the head of the table and 1 for another viewed car.
    call_port(LapCounting, p != CarTable ? 1 : 0);
    race_distance(p);
    call_port(ViewedCarLane);
    // Tested again because the count may have just reached 0 above; a rescue under way must not be
    // prepared a second time.
    if (as_s32(rd32(RescueSteps)) < 1) f_0600ea18(p);
    if (rd8(AlternateVehicle) == 0) f_0602d9f0();
}

// Starts a rescue when the car has left the course. It starts at once if all four surface words
// are 0 or if bit 0x80 is set under every wheel. Otherwise one wheel on a surface with a bit of
// 0x33 clears the counter, and without one the rescue comes at 160 counted ticks.
void f_0600ea18(u32 c) {
    u32 any = 0, all = 0xFFFFFFFFu;
    for (u32 k = 0; k < 4; ++k) {
        const u32 s = rd32(c + C::Surfaces + 4 * k);
        any |= s;
        all &= s;
    }
    if (any != 0 && (all & 0x80) == 0) {
        if ((any & 0x33) != 0) {
            wr32(OffRoadCounter, 0);
            return;
        }
        if (is_real_tick()) wr32(OffRoadCounter, rd32(OffRoadCounter) + 1);
        if (as_s32(rd32(OffRoadCounter)) < 160) return;
    }
    wr32(OffRoadCounter, 0);
    // The goal is the fourth point (index 3) of the car's present segment.
    const u32 point = rd32(CourseLinePointer) + CourseLineSegment::Size * rd32(c + C::Segment) +
                      CourseLineSegment::PointSize * 3;
    wr32(RescueSteps, 16);
    // Each step is a sixteenth of the gap, rounded down: a gap of 1600 gives 100, and 16 steps
    // cover it exactly, while 1605 also gives 100 and ends 5 short.
    wr32(RescueDeltaX, as_u32(asr32(sub32(get32(point, CourseLineSegment::X), get32(c, C::X)), 4)));
    wr32(RescueDeltaZ, as_u32(asr32(sub32(get32(point, CourseLineSegment::Z), get32(c, C::Z)), 4)));
    const s32 turn = sub32(mul32(4, get16(point, CourseLineSegment::QuarterYaw)), get32(c, C::Yaw));
    // Cutting the difference to signed 16 bits turns the car the shorter way: 0xC000 becomes
    // -0x4000, or -0x400 per step.
    wr16(RescueTurn, static_cast<u16>(as_u32(asr32(sext16(as_u32(turn)), 4))));
    for (u32 off : {C::Speed, C::DisplaySpeed, C::Rpm, C::EngineValue}) put32(c, off, 0);
    // Surface 1 is among the 0x33 bits, so these stale words cannot set off another rescue by
    // themselves.
    for (u32 k = 0; k < 4; ++k) wr32(c + C::Surfaces + 4 * k, 1);
}

// ---- Opponents ----

u32 f_0600e0c0() {
    // Only race kind 0 has opponents. They start at index 1, with SecondCar as the first, and
    // CurrentCar is left on the last one handled.
    if (rd32(RaceKind) != 0) return 0;
    for (u32 i = 1; in_race(i); ++i) {
        const u32 car = SecondCar + C::Size * (i - 1);
        wr32(CurrentCar, car);
        call_port(SpinCountdown);
        call_port(WallScrapeCountdown);
        if ((rd32(GameStateMask) & 0x8000) != 0) {
            f_0600e906();
        } else {
            f_0600e71a();
            // Ground contact, wheel samples and the wall check are done only for cars with this
            // bit set; the others move without them.
            if ((rd8(car + 1) & 0x80) != 0) {
                call_port(OpponentContactPoints);
                wheel_samples();
                call_port(WallCheck, 1);
            }
        }
    }
    return 0;
}

// Computer driving for CurrentCar, used for opponents and, through f_0600e410, for the viewed car.
// The distance comes last, after the course progress call.
void f_0600e71a() {
    const u32 c = rd32(CurrentCar);
    call_port(SideHitWobble);
    call_port(EventReaction);
    call_port(ComputerSpeed);
    call_port(ComputerDriving);
    // The test for more than 0 lets the end of the countdown act once: going from 1 to 0 takes the
    // lateral target from the driving line and sets the timer, and later ticks at 0 do nothing.
    if (last_subframe_of_tick() && get32(c, C::LaneCountdown) > 0) {
        const s32 left = get32(c, C::LaneCountdown) - 1;
        put32(c, C::LaneCountdown, left);
        if (left == 0) {
            const u32 point =
                rd32(c + C::DrivingLine) + DrivingLinePoint::Size * rd32(c + C::LineIndex);
            put32(c, C::LateralTarget, get16(point, DrivingLinePoint::LateralTarget));
            put32(c, C::LaneTimer, 1024);
        }
    }
    call_port(CourseProgress);
    race_distance(c);
}

// Movement before the race proper: on courses 1 and 2 the car is held at speed 0, on course 0 it
// drives the rolling start, and for other numbers nothing is changed.
void f_0600e906() {
    const u32 c = rd32(CurrentCar);
    const u32 course = rd32(CourseNumber);
    if (course == 1 || course == 2) {
        put32(c, C::Speed, 0);
        return;
    }
    if (course != 0) return;
    call_port(ComputerIntroDriving);
    // Speed times 9 / 8192, with a 64-bit product: 0x42000 gives 297.
    put32(c, C::DisplaySpeed,
          sext16(static_cast<u32>(static_cast<u64>(mul64(get32(c, C::Speed), 9)) >> 13)));
    put32(c, C::Yaw, get32(c, C::DrawnYaw));
    call_port(CourseProgress);
    race_distance(c);
    // Reaching segment 0 clears the completed laps, so the run-up to the line does not count.
    if (get32(c, C::Segment) == 0) {
        put32(c, C::LapsDone, 0);
        put32(c, C::LaneTimer, 512);
    }
}

// The viewed car's version of f_0600e906, which expects CurrentCar to be that car already. It adds
// the engine values on course 0 and, once the car is in segment 0, ends the rolling start and sets
// the lap to 0, replacing the -1 a car may have from the grid.
void f_0600e99c() {
    f_0600e906();
    const u32 c = rd32(CurrentCar);
    if (rd32(CourseNumber) == 0) {
        const s32 e = engine_value_of_speed(get32(c, C::Speed));
        put32(c, C::EngineValue, e);
        put32(c, C::Rpm, e);
    }
    const u32 v = rd32(ViewedCar);
    if (get32(v, C::Segment) == 0) {
        wr32(RollingStart, 0);
        put32(v, C::Lap, 0);
        put32(v, C::LapsDone, 0);
    }
}

// Drives the viewed car with the opponents' logic. The player physics of f_0602ecf2 is not run
// here, so engine value and revs are derived from the speed afterwards.
void f_0600e410() {
    const u32 v = rd32(ViewedCar);
    wr32(CurrentCar, v);
    call_port(PlayerHitReactions);
    call_port(PlayerEventReaction);
    call_port(SpinCountdown);
    call_port(WallScrapeCountdown);
    f_0600e71a();
    const s32 e = engine_value_of_speed(get32(v, C::Speed));
    put32(v, C::EngineValue, e);
    put32(v, C::Rpm, e);
}

// ---- Entry callbacks ----

uint32_t entry_0600d280(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600d280>(r4, r5, r6, r7);
}
uint32_t entry_0600e1d4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600e1d4>(r4, r5, r6, r7);
}
uint32_t entry_0600de40(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600de40>(r4, r5, r6, r7);
}
uint32_t entry_0600de54(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600de54>(r4, r5, r6, r7);
}
uint32_t entry_0600de70(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600de70>(r4, r5, r6, r7);
}
uint32_t entry_0600df66(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600df66>(r4, r5, r6, r7);
}
uint32_t entry_0600e0c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    // f_0600e0c0 gives a value, 0 on both paths, so this entry uses the forwarding form that hands
    // back a result.
    return forward_result<f_0600e0c0>(r4, r5, r6, r7);
}
uint32_t entry_0600e410(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600e410>(r4, r5, r6, r7);
}
uint32_t entry_0600e4f2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600e4f2>(r4, r5, r6, r7);
}
uint32_t entry_0600e71a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600e71a>(r4, r5, r6, r7);
}
uint32_t entry_0600e906(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600e906>(r4, r5, r6, r7);
}
uint32_t entry_0600e99c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600e99c>(r4, r5, r6, r7);
}
uint32_t entry_0600ea18(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600ea18>(r4, r5, r6, r7);
}

} // namespace kel::vtr
