// Module 0x0600D266..0x0600EC78: race order and level of detail, car update loops, course
// load and start grid.
// Also used by the modes.
#include "port/race/0600d266_race_order.h"

#include "port/compound_thunks.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/06012b58_file_layer.h"
#include "port/core/0602304c_course_textures.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/06034f08_runtime_library.h"
#include "port/core/06036e90_screen_library.h"
#include "port/core/core_ram.h"
#include "port/core/maths_core.h"
#include "port/modes/060088cc_game_states.h"
#include "port/modes/06018166_race_init.h"
#include "port/modes/0601c3e4_logo_and_title.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005ecc_race_set_up.h"
#include "port/race/060081f4_hit_reactions.h"
#include "port/race/0600a474_car_drawing.h"
#include "port/race/0600c302_computer_cars.h"
#include "port/race/060210f6_scenery.h"
#include "port/race/0602d08a_car_motion.h"
#include "port/race/0602efcc_controls_and_drivetrain.h"
#include "port/race/0603053c_walls.h"
#include "port/race/06033020_course_map.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"

namespace kel::vtr {

using namespace mem;
using namespace race;
using C = race::CarRecord;

namespace {

// Cars taking part: CarCount, never more than the table holds.
bool in_race(u32 i) {
    return i < rd32(CarCount) && i < CarCountMax;
}

u32 car_address(u32 i) {
    return CarTable + C::Size * i;
}

// Sorting key of f_0600d37c, so it is refreshed after the segment and lap have been updated. A car
// that starts behind the line has lap -1 and a negative distance: with 100 segments, lap -1 and
// segment 95 give -5.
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
    return !subframe_active() || machine()->subframeIndex == 2;
}

} // namespace

namespace race {

// Scales by 107283891 / 2^32, about 0.025, by keeping the high word of the 64-bit product. A speed
// of 0x42000 (270336) gives 6752. The result is cut to a signed 16-bit value, so a speed above
// about 1.31 million would come out negative.
s32 engine_value_of_speed(s32 speed) {
    return sext16(static_cast<u32>(static_cast<u64>(mul64(speed, 107283891)) >> 32));
}

// The cell under the car is stored before the contact step runs. The samples flag is false during
// a rescue glide, when the car is moved by fixed steps and its wheels are not sampled.
void viewed_car_ground_contact(bool samples) {
    const u32 v = rd32(ViewedCar);
    wr32(ViewedCarCell, core::ground_cell(get32(v, C::X), get32(v, C::Z)));
    f_06005ecc();
    if (samples) wheel_samples();
}

} // namespace race

// ---- Start grid ----

void f_0600d280() {
    for (u32 j = 0; j < CarCountMax; ++j) {
        wr32(RaceOrderByDistance[j], 0);
        wr32(RaceOrderByProgress[j], 0);
    }
    for (u32 w = 0; w < 3; ++w) wr32(RaceOrderWords[w], 0);
    // The lists hold 40 cars: a larger count from the course data counts as 40.
    const u32 n = rd32(CarCount) < CarCountMax ? rd32(CarCount) : CarCountMax;
    // The lists start in reverse record order: with 40 cars, slot 0 holds record 39 and slot 39
    // holds record 0. Slots past the count keep the zero written above.
    for (u32 j = 0; j < n; ++j) {
        const u32 car = car_address(n - 1 - j);
        wr32(RaceOrderByDistance[j], car);
        wr32(RaceOrderByProgress[j], car);
    }
}

// Places CurrentCar on the grid from the start record of its type. CurrentCar, CourseNumber and
// SegmentsPerLap must be set beforehand, and the record's Type must survive until here because it
// picks the start record.
void f_0600e1d4() {
    const u32 c = rd32(CurrentCar);
    const u32 k = rd32(CourseNumber);
    const u32 t = rd32(c + C::Type);
    put32(c, C::PitPoint, 0);
    const u32 r = StartRecords + StartRecord::Size * t;
    const u32 s0 = rd16(r + StartRecord::Segment);
    // PreviousSegment and Progress take the record's own segment, before the course offset is
    // added below.
    put32(c, C::PreviousSegment, as_s32(s0));
    put32(c, C::Progress, as_s32(s0));
    const u32 spl = rd32(SegmentsPerLap);
    // The offset wraps round the lap: with 100 segments, 95 plus an offset of 10 gives 5. A course
    // with no segments gives 0 instead of dividing by zero.
    const u32 s = spl == 0 ? 0 : (s0 + rd16(StartSegmentOffsets[k])) % spl;
    put32(c, C::Segment, as_s32(s));

    wr32(c + C::DrivingLine, rd32(DrivingLineTable[rd16(r + StartRecord::Line)]));
    put32(c, C::StartLane, as_s32(u32{rd16(r + StartRecord::Lane)}));

    // A forced level comes straight from the course's entry. Otherwise the mode number is the
    // base, and a table with five difficulty columns per course adds to it.
    const u32 level = rd8(ForcedLevelFlag) != 0
                          ? rd8(ForcedLevels[k])
                          : rd32(ModeIndex) + rd8(LevelOffsets[5 * k + rd32(DifficultyOption)]);
    const s32 target = fixmul(as_s32(rd32(r + StartRecord::TopSpeed)), get(SpeedLevels[level]));
    put32(c, C::TargetSpeed, target);
    // Derived from the target that the level has already scaled, so a change of level moves both
    // speeds together.
    put32(c, C::TopSpeed, fixmul(target, 14127));

    // A car placed in the second half of the lap has still to cross the line, so it starts on lap
    // -1 and the crossing brings it to 0. With 100 segments, a start on 95 gives -1 and a start on
    // 10 gives 0.
    put32(c, C::Lap, as_s32(s) >= div32(as_s32(spl), 2) ? -1 : 0);
    put32(c, C::LineIndex, as_s32(s));

    const bool odd = (t & 1) != 0;
    // Odd and even types take opposite sides, and the sides are swapped between course 0 and
    // courses 1 and 2. Course 0 starts with the cars already moving; on the other two f_0600e906
    // holds the speed at 0 during the intro.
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
    // With the target equal to the position, the car has no sideways move pending when it starts.
    put32(c, C::LateralTarget, get32(c, C::Lateral));

    // The target is taken at the car's lateral position, so Lateral has to be settled before this
    // call. Position, pitch, direction and roll are then all read from the same target.
    f_0600ca96(SteerTargetAddress);
    wr32(c + C::X, rd32(SteerTargetAddress + SteerTarget::X));
    wr32(c + C::Z, rd32(SteerTargetAddress + SteerTarget::Z));
    // Type 0 on course 2 gets a fixed direction in place of the computed one. This has to come
    // before the direction is read below, since every heading field is copied from it.
    if (t == 0 && k == 2) wr16(SteerTargetAddress + SteerTarget::Direction, 0x1EC0);

    {
        // The guard gives the 8 bytes of scratch space back at the end of this block; the result
        // left in them is not read here.
        restore_port_stack guard;
        const u32 buffer = port_stack_alloc(8);
        f_06027ede(core::ground_cell(get32(c, C::X), get32(c, C::Z)), c + C::X.off, buffer);
    }

    put32(c, C::Pitch, get16(SteerTargetAddress, SteerTarget::Pitch));
    put32(c, C::DrawnYaw, get16(SteerTargetAddress, SteerTarget::Direction));
    put32(c, C::Roll, get16(SteerTargetAddress, SteerTarget::Roll));
    const s32 yaw = get32(c, C::DrawnYaw);
    put32(c, C::Yaw, yaw);
    put32(c, C::Heading, yaw);
    put32(c, C::KeptHeading, yaw);
}

// ---- All-cars updates ----

void f_0600de70() {
    for (u32 i = 0; i < rd8(PlayerPhysicsCars); ++i) {
        if (rd32(PhysicsPhase) == 0) wr32(PhysicsPhase, 1);
        f_0600e4f2();
    }
    if (is_real_tick()) {
        f_0600a8bc();
        if (rd8(AlternateVehicle) != 0) {
            f_06034900();
        } else {
            f_0602f7ea();
        }
        f_0602f99c();
    }
    f_0600e0c0();
}

void f_0600de54() {
    // f_0600e906, reached through f_0600e99c, works on CurrentCar, so it must be set first. The
    // opponents come last because their loop moves CurrentCar on.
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
    // A variant above 2 leaves the viewed car where it is and updates only the opponents.
    if (variant <= 2) f_0600e410();
    f_0600e0c0();
}

// ---- Player car ----

void f_0600e4f2() {
    const u32 p = rd32(ViewedCar);
    wr16(ControllerKindCopy, rd16(PadKindWord));
    wr32(CurrentCar, p);
    wr32(SecondCarPointer, SecondCar);

    f_060081f4();
    f_060085b8();
    f_06030a06();
    f_06030ee0();

    if (as_s32(rd32(RescueSteps)) < 1) {
        f_0602ecf2();
        viewed_car_ground_contact(true);
    } else {
        // The counter falls once per tick, while each move below is split over the sub-frames.
        // Sixteen ticks therefore add up to sixteen full steps in either mode. The counter may
        // reach 0 here and the last step is still made.
        if (last_subframe_of_tick()) wr32(RescueSteps, rd32(RescueSteps) - 1);
        put32(p, C::X, add32(get32(p, C::X), split_tick_step(as_s32(rd32(RescueDeltaX)))));
        put32(p, C::Z, add32(get32(p, C::Z), split_tick_step(as_s32(rd32(RescueDeltaZ)))));
        put32(p, C::DrawnYaw, add32(get32(p, C::DrawnYaw), split_tick_step(get(RescueTurn))));
        const s32 yaw = get32(p, C::DrawnYaw);
        put32(p, C::Yaw, yaw);
        put32(p, C::Heading, yaw);
        wr32(CameraYaw, as_u32(yaw));
        viewed_car_ground_contact(false);
    }
    // Taken after both branches, so it holds the yaw this step ended with.
    put32(p, C::KeptHeading, get32(p, C::DrawnYaw));

    // Only record 0 earns extra time. The pass bit tested here was set by f_0600d9bc in an earlier
    // step, because the checkpoint test comes further down.
    if (p == CarTable) f_0600db64();
    f_0600da7c();
    f_0600ce66();
    f_0603053c(0);
    // A viewed car other than record 0 passes 1: its lap number still changes, but it completes no
    // laps and passes no checkpoints.
    f_0600d780(p != CarTable ? 1 : 0);
    race_distance(p);
    f_0600c994();
    if (as_s32(rd32(RescueSteps)) < 1) f_0600ea18(p);
    if (rd8(AlternateVehicle) == 0) f_0602d9f0();
}

// Starts a rescue when the car has been off the road too long. Surface words with a bit of 0x33 on
// at least one wheel reset the wait; otherwise it takes 160 ticks. If all four words are zero, or
// all four carry 0x80, the rescue starts at once.
void f_0600ea18(u32 c) {
    u32 any = 0, all = 0xFFFFFFFFu;
    for (u32 k = 0; k < 4; ++k) {
        const u32 s = rd32(c + C::Surfaces.off + 4 * k);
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
    // The glide aims at point 3 of the car's current segment on the course line.
    const u32 point = rd32(CourseLinePointer) + CourseLineSegment::Size * rd32(c + C::Segment) +
                      CourseLineSegment::PointSize * 3;
    wr32(RescueSteps, 16);
    // A sixteenth of the way per step, rounded down, so the car can stop up to 15 units short: a
    // gap of 100 gives 6 per step and 96 in all.
    wr32(RescueDeltaX, as_u32(asr32(sub32(get32(point, CourseLineSegment::X), get32(c, C::X)), 4)));
    wr32(RescueDeltaZ, as_u32(asr32(sub32(get32(point, CourseLineSegment::Z), get32(c, C::Z)), 4)));
    // The stored yaw is in quarter units, hence the factor 4. Cutting the difference to a signed
    // 16-bit value picks the shorter way round: from 0xF000 to 0x1000 it is 0x2000, so each of the
    // 16 steps turns by 0x200.
    const s32 turn = sub32(mul32(4, get16(point, CourseLineSegment::QuarterYaw)), get32(c, C::Yaw));
    wr16(RescueTurn, static_cast<u16>(as_u32(asr32(sext16(as_u32(turn)), 4))));
    for (u32 off : {C::Speed.off, C::DisplaySpeed.off, C::Rpm.off, C::EngineValue.off})
        put32(c, off, 0);
    // Surface 1 passes the 0x33 test above, so the old off-road values cannot start another rescue
    // when the test runs again at the end of the glide.
    for (u32 k = 0; k < 4; ++k) wr32(c + C::Surfaces.off + 4 * k, 1);
}

// ---- Opponents ----

u32 f_0600e0c0() {
    if (rd32(RaceKind) != 0) return 0;
    for (u32 i = 1; in_race(i); ++i) {
        const u32 car = SecondCar + C::Size * (i - 1);
        wr32(CurrentCar, car);
        f_06030a06();
        f_06030ee0();
        if ((rd32(GameStateMask) & 0x8000) != 0) {
            f_0600e906();
        } else {
            f_0600e71a();
            // Ground contact, wheel samples and walls are worked out only for cars with this bit
            // set; the others just follow their driving step.
            if ((rd8(car + 1) & 0x80) != 0) {
                f_060061c8();
                wheel_samples();
                f_0603053c(1);
            }
        }
    }
    return 0;
}

// One driving step of a computer car: speed, then movement, then the lane countdown, then the
// segment and laps. The distance comes last because it is built from the lap and segment that
// f_0600ceba settles.
void f_0600e71a() {
    const u32 c = rd32(CurrentCar);
    f_06008318();
    f_06008640();
    f_0600c4f8();
    f_0600c5d6();
    if (last_subframe_of_tick() && get32(c, C::LaneCountdown) > 0) {
        const s32 left = get32(c, C::LaneCountdown) - 1;
        put32(c, C::LaneCountdown, left);
        // Only the step from 1 to 0 gets here, so the return to the driving line's own lateral
        // target happens once. A countdown already at 0 stays idle and leaves the target to the
        // lane rules.
        if (left == 0) {
            const u32 point =
                rd32(c + C::DrivingLine) + DrivingLinePoint::Size * rd32(c + C::LineIndex);
            put32(c, C::LateralTarget, get16(point, DrivingLinePoint::LateralTarget));
            put32(c, C::LaneTimer, 1024);
        }
    }
    f_0600ceba();
    race_distance(c);
}

// Intro step of CurrentCar. Courses 1 and 2 have a standing start, so the car is only held still;
// on course 0 it drives up to the line.
void f_0600e906() {
    const u32 c = rd32(CurrentCar);
    const u32 course = rd32(CourseNumber);
    if (course == 1 || course == 2) {
        put32(c, C::Speed, 0);
        return;
    }
    if (course != 0) return;
    f_0600c74e();
    // The displayed speed is 9/8192 of the speed: 0x42000 (270336) shows as 297.
    put32(c, C::DisplaySpeed,
          sext16(static_cast<u32>(static_cast<u64>(mul64(get32(c, C::Speed), 9)) >> 13)));
    put32(c, C::Yaw, get32(c, C::DrawnYaw));
    f_0600ceba();
    race_distance(c);
    // Laps counted on the way to the line are dropped once the car is on segment 0.
    if (get32(c, C::Segment) == 0) {
        put32(c, C::LapsDone, 0);
        put32(c, C::LaneTimer, 512);
    }
}

// Intro step for the viewed car, which the caller must have put in CurrentCar. When the car
// reaches segment 0 the rolling start ends, and the lap number is set to 0 whatever the approach
// had counted.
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

// Lets the computer drive the viewed car. The revs are worked out from the speed, so this has to
// follow f_0600e71a, which sets the speed for the step.
void f_0600e410() {
    const u32 v = rd32(ViewedCar);
    wr32(CurrentCar, v);
    f_060081f4();
    f_060085b8();
    f_06030a06();
    f_06030ee0();
    f_0600e71a();
    const s32 e = engine_value_of_speed(get32(v, C::Speed));
    put32(v, C::EngineValue, e);
    put32(v, C::Rpm, e);
}

// ---- Pit-stop all-cars updates ----

void f_0600dfd0() {
    wr32(CurrentCar, rd32(ViewedCar));
    wr32(SecondCarPointer, SecondCar);
    f_0602db00();
    viewed_car_ground_contact(true);
    f_0600e0c0();
}

void f_0600e060() {
    wr32(CurrentCar, rd32(ViewedCar));
    wr32(SecondCarPointer, SecondCar);
    f_0602dc18();
    viewed_car_ground_contact(true);
    // Passes the address of the car's height and not its value, after ground contact has been
    // worked out.
    f_06033020(rd32(ViewedCar) + C::Y.off);
    f_0600e0c0();
}

// ---- Race reset and scene load ----

namespace {

// This is the address of a pointer to the routine, so f_0600ec78 reads it before each call.
constexpr u32 BiosChangeMask = 0x06000344;

// The three textures after the fixed list, and their aliases.
struct SceneTexture {
    u32 id, size, colour, source;
};
constexpr SceneTexture SceneExtraTextures[] = {
    {257, 0xB40, 120, 0x002A4B46}, {258, 0xB40, 124, 0x002A5313}, {259, 0xB40, 128, 0x002A5B86}};
// In these rows the size field holds the id of the texture to share: 260 reuses 257. The textures
// above must therefore be registered first. The source field is not used.
constexpr SceneTexture SceneExtraAliases[] = {
    {260, 257, 132, 0}, {261, 258, 136, 0}, {262, 259, 140, 0}};

// Colour blocks copied into ZRA2 colour RAM, in this order: destination, source, u16 count.
struct ColourBlock {
    u32 dest, source, words;
};
// The order matters where blocks overlap. The first row fills 0x25F00060 to 0x25F0011F, and the
// later 16-word row at 0x25F000C0 replaces 32 bytes in the middle; the other way round, those
// colours would be lost.
constexpr ColourBlock SceneColourBlocks[] = {
    {0x25F00060, 0x060484EC, 96}, {0x25F00460, 0x060484EC, 96}, {0x25F00520, 0x0604870C, 16},
    {0x25F00540, 0x0604870C, 16}, {0x25F001A0, 0x0604842C, 32}, {0x25F007A0, 0x0604842C, 32},
    {0x25F001E0, 0x0604846C, 16}, {0x25F007E0, 0x0604846C, 16}, {0x25F005A0, 0x0605CA5C, 32},
    {0x25F00000, 0x0604814C, 48}, {0x25F00600, 0x0604814C, 48}, {0x25F006A0, 0x060484CC, 16},
    {0x25F00120, 0x060487AC, 64}, {0x25F00720, 0x060487AC, 64}, {0x25F00680, 0x060487CC, 16},
    {0x25F00140, 0x060487CC, 16}, {0x25F000C0, 0x060483EC, 16}, {0x25F006C0, 0x060483EC, 16},
};

void reset_matrix_stack(u32 top, u32 first) {
    wr32(top, first);
    // Twelve words make a matrix of nine rotation terms and three offsets. Words 0, 4 and 8 are
    // the diagonal and get 1.0 (0x10000). The test would also match word 12, but the loop stops at
    // 11.
    for (u32 k = 0; k < 12; ++k) wr32(first + 4 * k, k % 4 == 0 ? 0x10000u : 0u);
}

} // namespace

void f_0600eb14() {
    for (u32 a = CarTable; a < CarTable + C::Size * CarCountMax; a += 4) wr32(a, 0);
    reset_matrix_stack(MainMatrixTop.addr, MainMatrixFirst);
    reset_matrix_stack(SecondMatrixTop.addr, SecondMatrixFirst);
    f_0600629c();
    // The wipe above left these words at zero, and four zero surfaces would make f_0600ea18 start
    // a rescue at once. Record 0 therefore begins with all wheels on surface 1.
    for (u32 k = 0; k < 4; ++k) wr32(CarTable + C::Surfaces.off + 4 * k, 1);

    wr16(CameraAnimation, 0);
    for (u32 a :
         {PhysicsPhase.addr, RaceWordE8.addr, RaceWordEC.addr, RaceTime.addr, RaceFinished.addr})
        wr32(a, 0);
    wr8(modes::CameraControl, 5);
    for (u32 a : {PitFlag.addr, PitState.addr, ExtensionDisplayTimer.addr, LapDisplayTimer.addr})
        wr32(a, 0);
    wr8(PitEntryLatch, 0);
    wr8(PitViewKind, 0);
    wr32(MessageBlinkCounter, 0);
    wr32(PitStepIndex, 0);
    wr8(DemoDrivingVariant, 0);
    for (u32 a : {BrakeDipTimer.addr, BrakeDip.addr, PreviousCrossingTime.addr}) wr32(a, 0);
    wr16(modes::CueIndex, 0);
    wr8(modes::StartCueFlag, 0);
    wr8(ReverseLapFlag, 0);
    wr32(WrongWayVoiceCount, 0);
    wr32(RescueSteps, 0);
    wr8(ReelPairAnnounced, 0);
    wr8(modes::CueArming, 0);
    // The ten sound bytes are cleared as five halfwords, as the game does.
    for (u32 k = 0; k < 5; ++k) wr16(CarSoundState.addr + 2 * k, 0);

    f_06021450();
    f_06018634();
}

void f_0600ec78() {
    f_0600a140();
    const u32 base = rd32(CommandTableBase);
    // The location counts in units of 8 bytes from the start of the command table.
    const u32 a = base + 8 * rd32(ColourTableLocation);
    wr32(SlotAColours, a + 64);
    wr32(SlotBColours, a + 256);
    wr32(PictureColours[0], a + 960);
    wr32(PictureColours[1], a + 992);
    wr32(PictureColours[2], a + 1024);
    wr32(TextureEntryCount, 0);
    wr32(TextureCursor, 0x20D8);

    // The two calls belong together: this one adds the bits 0x83 to the mask, and the one after
    // the load removes them, since 0xFFFFFF7C is the complement of 0x83. The bits are set only
    // while the file loads.
    machine()->call(rd32(BiosChangeMask), 0xFFFFFFFFu, 0x83, 0);
    f_06012c3c(modes::NameEntryFileName, CommonTextureData);
    machine()->call(rd32(BiosChangeMask), 0xFFFFFF7Cu, 0, 0);

    // Three templates of 32 bytes fill the 96 bytes, so the count is 3 and the word straight after
    // them ends the list.
    f_0602766c(base, CommandTemplates, 96);
    wr32(CommandCountWord, 3);
    wr16(base + 96, 0x8000);

    wr16(TextureBankTable[0], 0);
    register_fixed_textures();
    wr16(TextureBankTable[1], 1);
    alias_fixed_textures();
    for (const SceneTexture& t : SceneExtraTextures) f_06007658(t.id, t.size, t.colour, t.source);
    for (const SceneTexture& t : SceneExtraAliases) f_06007540(t.id, t.size, t.colour);

    wr16(modes::LogoBackColour, 0x8000);
    f_06036e90(0x25F00FFE, 1, modes::LogoBackColour.addr);

    wr16(zra2::Image, static_cast<u16>(rd16(zra2::Image) & 0x7FFF));
    wr16(zra2::DirtyFlag, 1);
    f_0600a026();
    f_0601d2dc();

    for (const ColourBlock& b : SceneColourBlocks)
        for (u32 k = 0; k < b.words; ++k) wr16(b.dest + 2 * k, rd16(b.source + 2 * k));

    wr16(modes::FrontSpriteCount, 0);
    wr8(modes::TitleSubState, 0);
    wr32(frame::VblankRequestMask, rd32(frame::VblankRequestMask) | 0x40000000u);
    wr32(frame::FrameReady, 1);
    f_06026ce0();
    wr32(frame::VblanksThisFrame, 0);
}

// ---- Race order, laps, checkpoints and level of detail ----

namespace {

// Bit-field codes of the state word (positions from the most significant bit).
constexpr u32 NearField = 0x0801, MiddleField = 0x0901, FarField = 0x0A01;
constexpr u32 AheadField = 0x0701, BesideField = 0x0601;
constexpr u32 PassField = 0x1501, WrongWayField = 0x1C01;

u32 cars_in_race() {
    const u32 n = rd32(CarCount);
    return n < CarCountMax ? n : CarCountMax;
}
u32 slot(Table<u32> list, u32 j) {
    return rd32(list[j]);
}
void put_slot(Table<u32> list, u32 j, u32 car) {
    wr32(list[j], car);
}
u32 segment_of(u32 car) {
    return rd32(car + C::Segment);
}
void set_field(u32 car, u32 code, u32 value) {
    f_06034f78(value, code, car + C::State.off);
}

// One pass of descending order: a car that fell behind sinks any number of places, one
// that gained rises one place. With places, +548 gets each slot's number.
template <class Key> void bubble_pass(Table<u32> list, u32 n, Key key, bool places) {
    if (n == 0) return;
    auto v = key(slot(list, 0));
    for (u32 i = 0; i + 1 < n; ++i) {
        const u32 next = slot(list, i + 1);
        const auto w = key(next);
        if (w > v) {
            const u32 here = slot(list, i);
            put_slot(list, i, next);
            put_slot(list, i + 1, here);
        } else {
            v = w;
        }
        if (places) wr32(slot(list, i) + C::Position, i);
    }
    if (places) wr32(slot(list, n - 1) + C::Position, n - 1);
}

// The lap completes: passed bits full, the line's pass, the lap time.
void complete_lap(u8 reverse) {
    const u32 c = rd32(CurrentCar);
    put32(c, C::Progress, 0);
    wr32(CheckpointPassed, rd32(CheckpointFullMask));
    f_0600d9bc(0);
    f_0600d92c();
    wr8(ReverseLapFlag, reverse);
}

void blank_wrong_way_rows() {
    f_060284ae(8, 0xABC, 0x60, BlankText);
    f_060284ae(8, 0xBBC, 0x60, BlankText);
}

void section_time() {
    const s32 t = get(CrossingTime);
    wr32(SectionTime, as_u32(sub32(t, get(PreviousCrossingTime))));
    wr32(PreviousCrossingTime, as_u32(t));
}

} // namespace

namespace race {

// Works back from the current time to the moment the car passed the point. The distance is the sum
// of the X and Z gaps, and dividing it by the speed gives the time since the crossing, in fifths
// of a RaceTime unit. With RaceTime 1000, distance 0x30000 and speed 0x10000, the result is 5000 -
// 3 = 4997.
void line_crossing_time(u32 car, u32 point) {
    const s32 d = add32(abs32(sub32(get32(point, 0), get32(car, C::X))),
                        abs32(sub32(get32(point, 4), get32(car, C::Z))));
    // A car standing or rolling back at a crossing gets no time from its speed: a quotient
    // of 0x7FFFFFFF would make the crossing time, and so a lap time, negative.
    const s32 v = get32(car, C::Speed);
    const s32 q = v <= 0 ? 0 : div32(d, v);
    put32(TicksSinceTiming.addr, 0, q);
    put32(CrossingTime.addr, 0, sub32(mul32(as_s32(rd32(RaceTime)), 5), q));
}

} // namespace race

u32 f_0600d31c(u32, u32, u32, u32) {
    // While this state bit is set the placings stay frozen, but the ring and the detail levels are
    // still updated.
    if ((rd32(GameStateMask) & (1u << 21)) == 0) f_0600d37c();
    f_0600d3c4();
    f_0600d50c();
    return 0;
}

void f_0600d37c() {
    bubble_pass(
        RaceOrderByDistance, cars_in_race(), [](u32 car) { return get32(car, C::Distance); }, true);
}

// Keeps the cars in a ring sorted by segment alone, whatever their lap, so that neighbours in the
// ring are neighbours on the road. RingTailSegment holds the last car's segment from the previous
// call and must be stored after the reordering.
void f_0600d3c4() {
    const u32 n = cars_in_race();
    if (n == 0) return;
    const Table<u32> ring = RaceOrderByProgress;
    const u32 tail = rd32(RingTailSegment);
    if (segment_of(slot(ring, 0)) < tail) {
        // The head crossed the line: the run of up to three such cars goes just before the
        // last car.
        u32 r = 1;
        while (r < 3 && r < n && segment_of(slot(ring, r)) < tail) ++r;
        // Segments 2, 98, 97, 95 with a tail of 95 become 98, 97, 2, 95 here, and the next call's
        // pass swaps the last two. The three words of RaceOrderWords hold the moved run, which is
        // why it is limited to three. With fewer than two cars behind the run, nothing moves.
        if (n - r >= 2) {
            for (u32 k = 0; k < r; ++k) put_slot(RaceOrderWords, k, slot(ring, k));
            for (u32 k = r; k + 1 < n; ++k) put_slot(ring, k - r, slot(ring, k));
            for (u32 k = 0; k < r; ++k) put_slot(ring, n - 1 - r + k, slot(RaceOrderWords, k));
        }
    } else if (n > 1) {
        bubble_pass(ring, n, segment_of, false);
    }
    // Links; the last car's writes come last, so a single car ends with itself behind it
    // and the word before the ring ahead of it.
    const u32 first = slot(ring, 0);
    // The first and last cars are linked to each other, so f_0600d50c can walk from any car in
    // either direction without meeting an end.
    wr32(first + C::CarAhead, slot(ring, n - 1));
    wr32(first + C::CarBehind, slot(ring, 1));
    for (u32 j = 1; j + 1 < n; ++j) {
        wr32(slot(ring, j) + C::CarAhead, slot(ring, j - 1));
        wr32(slot(ring, j) + C::CarBehind, slot(ring, j + 1));
    }
    const u32 last = slot(ring, n - 1);
    // Entry n - 2: for a single car the word before the ring (the other list's last entry).
    wr32(last + C::CarAhead, rd32(ring.addr + 4 * (n - 1) - 4));
    wr32(last + C::CarBehind, slot(ring, 0));
    wr32(RingTailSegment, segment_of(last));
}

// Gives each car its detail level and its place relative to the viewed car. It follows the links
// made by f_0600d3c4, so that must run first. The bits are all cleared before any is set, because
// the steps below only ever set them.
void f_0600d50c() {
    const u32 n = cars_in_race();
    wr32(LineTargetCount, 0);
    for (u32 j = 0; j < n; ++j) {
        const u32 car = slot(RaceOrderByDistance, j);
        wr32(car + C::NearPlace, 0);
        for (u32 code : {NearField, MiddleField, FarField, AheadField, BesideField})
            set_field(car, code, 0);
    }
    const u32 v = rd32(ViewedCar);
    s32 rx, rz;
    {
        restore_port_stack guard;
        const u32 buf = port_stack_alloc(8);
        // Distances are measured from a point in front: 5.0 ahead of the viewed car in these
        // states, otherwise 7.0 ahead of the focus point along the camera's yaw. Forward for a
        // heading is (-sin, cos), hence the subtraction in X and the addition in Z.
        if ((rd32(GameStateMask) & 0x10060000u) != 0) {
            f_06027358(rd32(v + C::DrawnYaw), buf, buf + 4);
            rx = sub32(get32(v, C::X), fixmul(as_s32(rd32(buf)), 0x50000));
            rz = add32(get32(v, C::Z), fixmul(as_s32(rd32(buf + 4)), 0x50000));
        } else {
            f_06027358(rd32(CameraYaw), buf, buf + 4);
            rx = sub32(get(FocusPoint[0]), fixmul(as_s32(rd32(buf)), 0x70000));
            rz = add32(get(FocusPoint[2]), fixmul(as_s32(rd32(buf + 4)), 0x70000));
        }
    }
    u32 a = v, b = v, nearCount = 0, middleCount = 0;
    // Both walks visit all the other cars, so each car's place is written twice and the later,
    // smaller number stays. With five cars, the direct neighbours first get 5 and end with 2, and
    // the next pair ends with 3. The viewed car keeps 0.
    for (u32 k = n; k >= 2; --k) {
        a = rd32(a + C::CarAhead);
        b = rd32(b + C::CarBehind);
        wr32(a + C::NearPlace, k);
        wr32(b + C::NearPlace, k);
        const s32 d = add32(abs32(sub32(rx, get32(a, C::X))), abs32(sub32(rz, get32(a, C::Z))));
        // Only the forward walk sets detail, which handles each car once. At most three cars are
        // near and seven are middle; when a level is full the car drops to the next one. From
        // 0x780000 on no detail bit is set. The limits fill in ring order, starting with the cars
        // ahead.
        if (d < 0xC0000 && nearCount < 3) {
            set_field(a, NearField, 1);
            ++nearCount;
        } else if (d < 0x230000) {
            if (middleCount < 7) {
                set_field(a, MiddleField, 1);
                ++middleCount;
            } else {
                set_field(a, FarField, 1);
            }
        } else if (d < 0x780000) {
            set_field(a, FarField, 1);
        }
    }
    set_field(v, NearField, 1);
    const s32 vs = get32(v, C::Segment);
    for (u32 i = 1; i < n; ++i) {
        const u32 car = car_address(i);
        const s32 d = sub32(get32(car, C::Segment), vs);
        if (d == 1 || d == 2) set_field(car, AheadField, 1);
        if (d == 0 || d == -1) set_field(car, BesideField, 1);
    }
}

// Sorts a segment change by its size. A step of one is normal driving, while a jump of two or more
// means that the line was crossed: with 100 segments, going from 100 to 1 is -99 and adds a lap,
// and the way back is +99 and takes one off.
void f_0600d780(u32 skip) {
    const u32 c = rd32(CurrentCar);
    const s32 d = sub32(get32(c, C::Segment), get32(c, C::PreviousSegment));
    if (d == 0) return;
    const s32 spl = as_s32(rd32(SegmentsPerLap));
    if (d <= -2) {
        put32(c, C::Lap, add32(get32(c, C::Lap), 1));
        // The lap number changes at every crossing, but the lap is completed only if the progress
        // marker has climbed to the end. A car that skipped part of the course has left the marker
        // behind and gets no lap time.
        if (get32(c, C::Progress) == spl && skip == 0) complete_lap(0);
    } else if (d >= 2) {
        put32(c, C::Lap, sub32(get32(c, C::Lap), 1));
        if (get32(c, C::Progress) >= div32(spl, 2) && skip == 0) complete_lap(1);
    } else if (skip == 0) {
        f_0600d84c();
        f_0600d8a4(0);
    }
}

void f_0600d84c() {
    const u32 c = rd32(CurrentCar);
    const s32 seg = get32(c, C::Segment), marker = get32(c, C::Progress);
    // The unsigned comparison accepts only a segment 1 to 15 ahead of the marker. With the marker
    // at 20, segments 21 to 35 pass, while 20 or less wraps to a huge number and fails.
    if (as_u32(sub32(sub32(seg, marker), 1)) <= 14) {
        put32(c, C::Progress, seg);
        return;
    }
    const s32 half = div32(as_s32(rd32(SegmentsPerLap)), 2);
    // Half-way round, a marker that was left behind catches up whatever the gap. The lap number is
    // noted as well, so f_0600d9bc counts a lap only if the number has changed since.
    if (seg == half || seg == add32(half, 2)) {
        put32(c, C::Progress, seg);
        wr32(LapMarker, rd32(c + C::Lap));
    }
}

void f_0600d8a4(u32 skip) {
    const u32 c = rd32(CurrentCar);
    const u32 entry = rd32(CheckpointTablePointer);
    const u32 count = rd32(entry), list = rd32(entry + 4);
    for (u32 i = 0; i < count; ++i) {
        if (rd32(list + 4 * i) != segment_of(c) || skip != 0) continue;
        // Checkpoints are numbered from 1, because number 0 stands for the start line.
        f_0600d9bc(i + 1);
        if ((rd32(rd32(ViewedCar) + C::State) & CarState::WrongWay) != 0)
            wr32(WrongWayAtCheckpoint, 1);
    }
}

// Records the passing of line n as bit n of CheckpointPassed. A lap counts when all bits are set
// and the lap number differs from the noted one; the bits are then cleared for the next lap,
// except after the last one.
void f_0600d9bc(u32 n) {
    const u32 c = rd32(CurrentCar);
    if (n == 0 && rd32(CheckpointPassed) == rd32(CheckpointFullMask) &&
        rd32(c + C::Lap) != rd32(LapMarker)) {
        wr32(LapMarker, rd32(c + C::Lap));
        const u32 laps = rd32(LapsCounted) + 1;
        wr32(LapsCounted, laps);
        wr32(c + C::LapsDone, laps);
        if (laps < rd32(LapsToRun)) wr32(CheckpointPassed, 0);
    }
    const u32 bit = shl32(1u, n);
    const u32 passedBits = rd32(CheckpointPassed);
    // A bit that is already set ends the call, so driving over the same checkpoint twice in a lap
    // counts once.
    if ((passedBits & bit) != 0) return;
    wr32(CheckpointPassed, passedBits | bit);
    set_field(c, PassField, 1);
    wr32(c + C::Checkpoints, rd32(c + C::Checkpoints) + 1);
    // Section times are taken only at real checkpoints and in the right direction. The start line
    // is timed by f_0600d92c instead.
    if (rd32(CourseNumber) != 0 && n != 0 && (rd32(c + C::State) & CarState::WrongWay) == 0)
        f_0600dd88(n);
}

void f_0600d92c() {
    const u32 c = rd32(CurrentCar);
    const u32 done = rd32(c + C::LapsDone);
    // Means at least LapsToRun laps. With LapsToRun 0 the unsigned subtraction wraps and the race
    // does not finish here. The passing is counted here because the bits stay full after the last
    // lap and f_0600d9bc can return before its own count.
    if (done > rd32(LapsToRun) - 1) {
        wr32(RaceFinished, 3);
        wr32(c + C::Checkpoints, rd32(c + C::Checkpoints) + 1);
    }
    wr32(LapDisplayTimer, 40);
    // Has to come first, since it writes the crossing time that all the values below are built
    // from.
    f_0600dcc8();
    const s32 t = get(CrossingTime);
    const s32 lap = sub32(t, get32(c, C::LapStartTime));
    put32(c, C::LapStartTime, t);
    wr32(RaceTotal, as_u32(t));
    put32(c, C::LastLapTime, lap);
    // Lap times lie in the words after RaceFinished: lap 1 goes to the first word after it. This
    // relies on LapsDone being at least 1, as index 0 is RaceFinished itself.
    wr32(RaceFinished.addr + 4 * rd32(c + C::LapsDone), as_u32(lap));
    const s32 best = get32(c, C::BestLap);
    // A best lap of 0 means that none has been set yet.
    if (lap < best || best == 0) put32(c, C::BestLap, lap);
}

void f_0600db64() {
    const u32 c = rd32(CurrentCar);
    // Clearing the bit straight after the test makes each pass give its extra time once.
    if ((rd32(c + C::State) & CarState::PassEvent) == 0) return;
    set_field(c, PassField, 0);
    wr32(c + C::TimeExtensions, rd32(c + C::TimeExtensions) + 1);
    wr32(ExtensionDisplayTimer, 40);
    wr32(TimeLeft, rd32(TimeLeft) + rd32(TimeExtension));
    f_0601d7d0();
}

void f_0600da7c() {
    const u32 c = rd32(CurrentCar);
    // While the car wobbles its angles are not tested: a warning already showing carries on, and
    // no new one starts.
    if (get32(c, C::WobbleTimer) != 0) {
        if (rd16(WrongWayWarning) == 0) return;
        set_field(c, WrongWayField, 1);
        if (is_real_tick()) wr16(WrongWayBlink, static_cast<u16>(rd16(WrongWayBlink) + 1));
        f_0600db9e();
        return;
    }
    const u32 point = rd32(c + C::DrivingLine) + DrivingLinePoint::Size * rd32(c + C::LineIndex);
    const s32 along = shl32(get16(point, DrivingLinePoint::QuarterDirection), 2);
    const u32 e = zext16(as_u32(sub32(get32(c, C::Heading), along)));
    const u32 f = zext16(as_u32(sub32(get32(c, C::DrawnYaw), along)));
    // Both the direction of travel and the drawn direction must be at least a quarter turn off the
    // driving line, so a car that slides sideways but still travels forward gets no warning. With
    // the line at 0x1000 and a heading of 0x9000, the difference is 0x8000, straight against it.
    if (e >= 0x4000 && e <= 0xC000 && f >= 0x4000 && f <= 0xC000) {
        set_field(c, WrongWayField, 1);
        if (is_real_tick()) wr16(WrongWayBlink, static_cast<u16>(rd16(WrongWayBlink) + 1));
        wr16(WrongWayWarning, 1);
        f_0600db9e();
        return;
    }
    set_field(c, WrongWayField, 0);
    wr16(WrongWayBlink, 0);
    wr16(WrongWayWarning, 0);
    blank_wrong_way_rows();
}

u32 f_0600db9e() {
    const u32 blink = rd16(WrongWayBlink);
    const bool second = rd32(MessageVariant) == 1;
    // The text shows for four ticks and is blank for the next four.
    if ((blink & 7) < 4) {
        const u32 entry = second ? WrongWayTextA : WrongWayTextB;
        f_06028400(8, rd32(entry + WrongWayText::Block), second ? 0xAC0 : 0xB3C,
                   rd32(entry + WrongWayText::Cell) + 0x4000);
    } else {
        blank_wrong_way_rows();
    }
    // The voice comes every 64 ticks. The real-tick test is needed because the counter keeps its
    // value during the sub-frames, which would repeat the request.
    if ((blink & 0x3F) != 0 || !is_real_tick()) return 0;
    const u32 count = rd32(WrongWayVoiceCount) + 1;
    wr32(WrongWayVoiceCount, count);
    if (count < 7 && rd32(SoundOffFlag) == 0) {
        f_0601db84();
        wr32(SoundMailboxWord, 0xAE1138FF);
        wr32(SoundMailboxCopy, 0xAE1138FF);
    }
    // Six calls go straight to the sound mailbox and the seventh goes through f_0601d5f4, after
    // which the count starts again.
    if (count == 7) {
        f_0601d5f4(/*type=*/0, second ? 0xAE1139FF : 0xAE1138FF);
        wr16(VoiceCueTimer, 40);
        wr32(WrongWayVoiceCount, 0);
    }
    return 0;
}

u32 f_0600dcc8() {
    const u32 c = rd32(CurrentCar);
    // The finish line is the driving-line point at index SegmentsPerLap, one past the last segment
    // counted from 0.
    line_crossing_time(c, rd32(c + C::DrivingLine) + DrivingLinePoint::Size * rd32(SegmentsPerLap));
    if (rd32(CourseNumber) != 0) section_time();
    return rd32(CourseNumber);
}

// n must be at least 1, because it is turned into an index from 0 in the checkpoint list.
void f_0600dd88(u32 n) {
    const u32 c = rd32(CurrentCar);
    const u32 list = rd32(rd32(CheckpointTablePointer) + 4);
    const u32 index = rd32(list + 4 * (n - 1));
    line_crossing_time(c, rd32(c + C::DrivingLine) + DrivingLinePoint::Size * index);
    section_time();
}

// ---- Entry callbacks ----

uint32_t entry_0600d37c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    // The entries give each routine the common four-argument form. Routines that return a value
    // use forward_result, and f_0600d31c already has this form and is called directly.
    return forward<f_0600d37c>(r4, r5, r6, r7);
}
uint32_t entry_0600d3c4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600d3c4>(r4, r5, r6, r7);
}
uint32_t entry_0600d50c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600d50c>(r4, r5, r6, r7);
}
uint32_t entry_0600d780(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600d780>(r4, r5, r6, r7);
}
uint32_t entry_0600d84c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600d84c>(r4, r5, r6, r7);
}
uint32_t entry_0600d8a4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600d8a4>(r4, r5, r6, r7);
}
uint32_t entry_0600d9bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600d9bc>(r4, r5, r6, r7);
}
uint32_t entry_0600d92c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600d92c>(r4, r5, r6, r7);
}
uint32_t entry_0600db64(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600db64>(r4, r5, r6, r7);
}
uint32_t entry_0600da7c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600da7c>(r4, r5, r6, r7);
}
uint32_t entry_0600db9e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0600db9e>(r4, r5, r6, r7);
}
// The blank line of the game's texts drawn at two places of the message plane.
uint32_t entry_0600dc74(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_0600dc74<f_060284ae>(r4, r5, r6, r7);
}
uint32_t entry_0600dcc8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0600dcc8>(r4, r5, r6, r7);
}
uint32_t entry_0600dd88(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600dd88>(r4, r5, r6, r7);
}
uint32_t entry_0600d31c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return f_0600d31c(r4, r5, r6, r7);
}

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

uint32_t entry_0600dfd0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600dfd0>(r4, r5, r6, r7);
}
uint32_t entry_0600e060(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600e060>(r4, r5, r6, r7);
}
uint32_t entry_0600eb14(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600eb14>(r4, r5, r6, r7);
}
uint32_t entry_0600ec78(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600ec78>(r4, r5, r6, r7);
}

} // namespace kel::vtr
