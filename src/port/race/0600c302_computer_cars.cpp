// Module 0x0600C302..0x0600D266: computer cars: steering targets along the course line and
// the driving lines, lane choice, speed, steering and body; the race camera's view buttons.
// Also used by the modes and the renderer.
#include "port/race/0600c302_computer_cars.h"

#include "port/capture_hooks.h"
#include "port/core/core_ram.h"
#include "port/core/maths_core.h"
#include "port/modes/modes_ram.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kel::vtr {

using namespace mem;
using namespace race;
using C = race::CarRecord;
using Seg = race::CourseLineSegment;
using Pt = race::DrivingLinePoint;
using T = race::SteerTarget;

namespace {

// Functions here without a car parameter work on the record whose address CurrentCar holds, so the
// caller must set that word before calling them.
u32 current_car() {
    return rd32(CurrentCar);
}

// Lateral point p of a course-line segment.
u32 course_point(s32 segment, u32 p) {
    return rd32(CourseLinePointer) + Seg::Size * as_u32(segment) + Seg::PointSize * p;
}

// x and z at a lateral position w of the car's segment: point p, with q quarters of the
// way to point p + 1 when q is not 0 and p is at most limit.
void lateral_xz(s32 segment, u32 w, u32 limit, u32 target) {
    // The high byte of w picks the point and bits 6 and 7 the quarter; the low six bits have no
    // effect. For w = 704 (0x2C0), p is 2 and q is 3, so x becomes (3 * x of point 3 + x of point
    // 2) >> 2. With the callers' limit of 6, the blend reads no further than point 7.
    const u32 p = (w >> 8) & 0xFF, q = (w >> 6) & 3;
    const u32 a = course_point(segment, p);
    s32 x = get32(a, Seg::X), z = get32(a, Seg::Z);
    if (q != 0 && p <= limit) {
        const u32 b = a + Seg::PointSize;
        const s32 wq = as_s32(q), wr = as_s32(4 - q);
        x = asr32(add32(mul32(wq, get32(b, Seg::X)), mul32(wr, x)), 2);
        z = asr32(add32(mul32(wq, get32(b, Seg::Z)), mul32(wr, z)), 2);
    }
    put32(target, T::X, x);
    put32(target, T::Z, z);
}

u32 line_point(u32 car, s32 index) {
    return rd32(car + C::DrivingLine) + Pt::Size * as_u32(index);
}

u32 index_entry(s32 lineIndex) {
    return rd32(CourseLineIndexPointer) + 4 * as_u32(lineIndex);
}

// |h - d| above a quarter turn, on the sign-extended values without wrapping.
bool passed(s32 h, s32 d) {
    return abs32(sub32(h, d)) > 0x4000;
}

// Lateral target set by a lane rule, kept on the road.
void set_lane(u32 car, s32 target, s32 timer) {
    put32(car, C::LateralTarget, clamp32(target, 0, LateralMax));
    put32(car, C::LaneTimer, timer);
}

bool near_or_middle(u32 car) {
    return (rd32(car + C::State) & CarState::NearOrMiddle) != 0;
}

} // namespace

namespace race {

void lane_approach(u32 car, s32 step) {
    const s32 d = sub32(get32(car, C::LateralTarget), get32(car, C::Lateral));
    // Snapping is left to the first sub-frame of a tick, as in a whole-tick pass. Later sub-frames
    // rely on the clamp below instead. Whole-tick steps need no clamp: the callers pass 4 or 8,
    // and the remaining gap is at least 8 here.
    if ((!subframe_active() || machine()->subframeIndex == 0) && abs32(d) <= 7) {
        put32(car, C::Lateral, get32(car, C::LateralTarget));
        return;
    }
    s32 s = d <= 0 ? neg32(step) : step;
    if (subframe_active()) {
        s = split_tick_step(s);
        // A split step may exceed what is left of the gap, so it stops at the target. With d = 0
        // the step is negative or zero and the clamp turns it into 0.
        s = d > 0 ? (s < d ? s : d) : (s > d ? s : d);
    }
    put32(car, C::Lateral, add32(get32(car, C::Lateral), s));
}

s32 bearing_direct(s32 cx, s32 cz, s32 px, s32 pz) {
    const s32 dz = sub32(pz, cz), dx = sub32(px, cx);
    // This case comes first because the quotient below needs a divisor other than 0. Coinciding
    // points also land here and give 0x4000.
    if (dz == 0) return dx > 0 ? -0x4000 : 0x4000;
    s32 a = as_s32(f_06027378(core::fixed_divide(neg32(dx), dz)));
    // The quotient is the same for opposite directions, so a point on the negative z side is
    // turned by half a circle; 0x10000 is a full turn.
    if (dz < 0) a = sub32(a, 0x8000);
    return sext16(as_u32(a));
}

// Uses the same angle convention as bearing_direct but negates after the wrap to 16 bits. The
// results differ at the edges: half a turn can come out as +0x8000, and coinciding points give
// -0x4000 instead of 0x4000. Callers that subtract a heading wrap the difference again.
s32 bearing_negated(s32 cx, s32 cz, s32 px, s32 pz) {
    const s32 dz = sub32(pz, cz), dx = sub32(px, cx);
    s32 g;
    if (dz == 0) {
        g = dx < 0 ? -0x4000 : 0x4000;
    } else {
        g = as_s32(f_06027378(core::fixed_divide(dx, dz)));
        if (dz < 0) g = sub32(g, 0x8000);
        g = sext16(as_u32(g));
    }
    return neg32(g);
}

} // namespace race

// ---- Targets ----

void f_0600ca96(u32 target) {
    const u32 c = current_car();
    lane_approach(c, 4);
    const u32 w = as_u32(get32(c, C::Lateral));
    const s32 segment = get32(c, C::Segment);
    lateral_xz(segment, w, 6, target);
    const u32 a = course_point(segment, (w >> 8) & 0xFF);
    put16(target, T::Pitch, get16(a, Seg::Pitch));
    // Stored angles are in quarter units to fit the table, so they are multiplied by 4 to reach
    // the 0x10000-per-turn scale.
    put16(target, T::Direction, shl32(get16(a, Seg::QuarterYaw), 2));
    put16(target, T::Roll, get16(a, Seg::Roll));
    put16(target, T::YawOffset, 0);
    // The source number tells line_angles_at where to look up pitch and roll ahead of the car: 1
    // for the course line, 2 for the driving line.
    machine()->rivalDrive.targetSource = 1;
}

void f_0600cc38(u32 point, u32 target) {
    const u32 c = current_car();
    // The order matters: Lateral first eases towards the target stored by an earlier call, and
    // then this point's lateral becomes the new target. The aim itself uses the point's lateral
    // directly, so Lateral only trails behind, ready for a later switch to f_0600ca96.
    lane_approach(c, 8);
    put32(c, C::LateralTarget, get16(point, Pt::LateralTarget));
    lateral_xz(get32(c, C::Segment), as_u32(get16(point, Pt::LateralTarget)), 6, target);
    put16(target, T::Pitch, get16(point, Pt::Pitch));
    put16(target, T::Direction, shl32(get16(point, Pt::QuarterDirection), 2));
    put16(target, T::Roll, get16(point, Pt::Roll));
    put16(target, T::YawOffset, get16(point, Pt::YawOffset));
    machine()->rivalDrive.targetSource = 2;
}

// Takes a position counted in half segments. An even value gives the segment's own point, an odd
// one the midpoint to the next segment: half = 7 averages segments 3 and 4. Angles come from the
// lower segment in both cases, and targetSource is left as it was.
void f_0600cb90(u32 target, u32 half) {
    const u32 c = current_car();
    const s32 segment = as_s32(half >> 1);
    const u32 p = as_u32(asr32(get32(c, C::LateralTarget), 8));
    const u32 a = course_point(segment, p);
    s32 x = get32(a, Seg::X), z = get32(a, Seg::Z);
    if ((half & 1) != 0) {
        u32 next = (half >> 1) + 1;
        // SegmentsPerLap is itself a valid index, the last one, so the wrap happens only beyond
        // it.
        if (next > rd32(SegmentsPerLap)) next = 0;
        const u32 b = course_point(as_s32(next), p);
        x = asr32(add32(x, get32(b, Seg::X)), 1);
        z = asr32(add32(z, get32(b, Seg::Z)), 1);
    }
    put32(target, T::X, x);
    put32(target, T::Z, z);
    put16(target, T::Pitch, get16(a, Seg::Pitch));
    put16(target, T::Direction, shl32(get16(a, Seg::QuarterYaw), 2));
    put16(target, T::Roll, get16(a, Seg::Roll));
    put16(target, T::YawOffset, 0);
}

// ---- Driving-line advance and step back ----

u32 f_0600cd40() {
    const u32 c = current_car();
    const s32 index = get32(c, C::LineIndex);
    const u32 p = line_point(c, index);
    put32(c, C::LinePointIndex, as_s32(getu16(p, Pt::LineIndex)));
    const s32 h = bearing_direct(get32(c, C::X), get32(c, C::Z), get32(p, Pt::X), get32(p, Pt::Z));
    const s32 d = shl32(get16(p, Pt::QuarterDirection), 2);
    if (passed(h, d)) {
        s32 next = add32(index, 1);
        if (next > as_s32(rd32(SegmentsPerLap))) next = 0;
        put32(c, C::LineIndex, next);
    }
    return p;
}

// The mirror of f_0600cd40 for a car going backwards. It takes the bearing from the previous point
// to the car; more than a quarter turn off the current point's direction means the car has fallen
// behind that previous point, and the index goes back to it. The point returned is again the one
// from before the step.
u32 f_0600cdd0() {
    const u32 c = current_car();
    const s32 index = get32(c, C::LineIndex);
    const u32 p = line_point(c, index);
    put32(c, C::LinePointIndex, as_s32(getu16(p, Pt::LineIndex)));
    // Stepping back from index 0 leads to SegmentsPerLap, matching the wrap in f_0600cd40.
    const s32 e = index == 0 ? as_s32(rd32(SegmentsPerLap)) : sub32(index, 1);
    const u32 q = line_point(c, e);
    const s32 h = bearing_direct(get32(q, Pt::X), get32(q, Pt::Z), get32(c, C::X), get32(c, C::Z));
    const s32 d = shl32(get16(p, Pt::QuarterDirection), 2);
    if (passed(h, d)) put32(c, C::LineIndex, e);
    return p;
}

// ---- Segments and laps ----

void f_0600ce66() {
    const u32 c = current_car();
    put32(c, C::PreviousSegment, get32(c, C::Segment));
    if ((rd32(c + C::State) & CarState::WrongWay) != 0) {
        f_0600cdd0();
    } else {
        f_0600cd40();
    }
    put32(c, C::Segment, as_s32(rd16(index_entry(get32(c, C::LinePointIndex)))));
}

// Refreshes the segment without moving along the line, so it relies on LinePointIndex from an
// earlier f_0600cd40 or f_0600cdd0. A course-line index entry is four bytes: the segment in the
// first two, then the two lane flag bytes. The previous flags are saved before they are
// overwritten.
void f_0600ceba() {
    const u32 c = current_car();
    const s32 old = get32(c, C::Segment);
    put32(c, C::PreviousSegment, old);
    const u32 e = index_entry(get32(c, C::LinePointIndex));
    const s32 now = as_s32(rd16(e));
    put32(c, C::Segment, now);
    wr8(c + C::PreviousLaneFlags, rd8(c + C::LaneFlags));
    wr8(c + C::PreviousLaneFlags.off + 1, rd8(c + C::LaneFlags.off + 1));
    wr8(c + C::LaneFlags, rd8(e + 2));
    wr8(c + C::LaneFlags.off + 1, rd8(e + 3));
    const s32 d = sext16(as_u32(sub32(old, now)));
    // A lap is a drop from the end of the range to its start. With 100 segments per lap, going
    // from 99 to 2 drops 97, which is above 84, and counts; rolling back from 5 to 3 drops 2 and
    // does not. Crossing the line backwards makes d negative and leaves the lap count alone.
    if (d > 0 && d > sub32(as_s32(rd32(SegmentsPerLap)), 16)) {
        const s32 lap = add32(get32(c, C::Lap), 1);
        put32(c, C::Lap, lap);
        put32(c, C::LapsDone, lap);
        const s32 now_time = as_s32(rd32(RaceTime));
        put32(c, C::LastLapTime, sub32(now_time, get32(c, C::LapStartTime)));
        put32(c, C::LapStartTime, now_time);
    }
}

// Puts the viewed car's Lateral on the course-line point of the next segment that best continues
// the road: the one whose bearing from the car differs least from the direction at point 3. The
// result is a whole point, a multiple of 256, and a tie keeps the lower index.
void f_0600c994() {
    const u32 v = rd32(ViewedCar);
    const s32 next = add32(get32(v, C::Segment), 1);
    const s32 u = sext16(shl32(as_u32(get16(course_point(next, 3), Seg::QuarterYaw.off)), 2));
    const s32 cx = get32(v, C::X), cz = get32(v, C::Z);
    // The start value is above any 16-bit difference, so the first point is accepted in every
    // case.
    u32 best = 0, bestDiff = 0x10000;
    for (u32 i = 0; i < Seg::Points; ++i) {
        const u32 a = course_point(next, i);
        const s32 h = bearing_negated(cx, cz, get32(a, Seg::X), get32(a, Seg::Z));
        const u32 diff = zext16(as_u32(abs32(sext16(as_u32(sub32(h, u))))));
        if (diff < bestDiff) {
            bestDiff = diff;
            best = i;
        }
    }
    put32(v, C::Lateral, as_s32(256 * best));
}

// Adds to Speed on each call, so the effect accumulates. The caller must run it once per tick,
// which is why f_0600c74e holds it back to real ticks.
void f_0600c970(u32 car) {
    const s32 s = get32(car, C::Segment);
    if (s < 69 || s > 98) return;
    put32(car, C::Speed, add32(get32(car, C::Speed), get(SegmentSpeedTable[as_u32(s)])));
}

// ---- Lane choice ----

void f_0600cf58() {
    const u32 c = current_car(), v = rd32(ViewedCar);
    restore_port_stack guard;
    const u32 copy = port_stack_alloc(4);
    wr32(copy, rd32(c + C::State));
    const u32 state = rd32(copy);
    if (get32(c, C::Type) == 0) {
        f_0600d12c();
        return;
    }
    const s32 mine = get32(c, C::DisplaySpeed), theirs = get32(v, C::DisplaySpeed);
    if (mine <= 150) return;
    if ((state & CarState::NearOrMiddle) == 0) return;
    const u32 behaviour = rd32(c + C::StartLane);
    if (behaviour == 0) {
        f_0600d0b8();
        return;
    }
    if ((state & CarState::BesideViewed) != 0) {
        if (theirs >= mine) {
            // The viewed car is alongside and at least as fast, so the car holds the lateral
            // position it has now instead of finishing a lane change into it.
            set_lane(c, get32(c, C::Lateral), 128);
        } else {
            f_0600d12c();
        }
        return;
    }
    if (theirs < mine) return;
    if ((state & CarState::AheadOfViewed) == 0) {
        f_0600d12c();
        return;
    }
    if (behaviour == 2) {
        if (theirs > 2800 && rd32(c + C::Position) < 10) {
            f_0600d210();
        } else {
            f_0600d12c();
        }
    } else if (behaviour == 1) {
        // Lateral / 256 is the point index. If both cars are on the low side, this one goes to
        // 768, and if both are on the high side, to 1024: towards the middle from either edge. In
        // other combinations the lane stays as it is.
        const u32 vl = as_u32(get32(v, C::Lateral)) >> 8, cl = as_u32(get32(c, C::Lateral)) >> 8;
        if (vl < 2 && cl < 3) {
            set_lane(c, 768, 128);
        } else if (vl > 5 && cl > 4) {
            set_lane(c, 1024, 128);
        }
    }
}

void f_0600d0b8() {
    const u32 c = current_car(), v = rd32(ViewedCar);
    if (!near_or_middle(c)) return;
    const s32 vl = get32(v, C::Lateral), cl = get32(c, C::Lateral);
    // Keeps 512 away from the viewed car on the side this car is already on. With the viewed car
    // at 1000 and this one at 1200, the target is 1512; equal positions go to the lower side.
    set_lane(c, vl < cl ? add32(vl, 512) : sub32(vl, 512), 512);
}

// Lane change round another car. FollowedCar is tried first with the shorter reach, then LaneCar
// with the longer one. The new lane is three points away from the obstacle, on the higher side
// when the obstacle is at 1024 or below, otherwise on the lower side.
void f_0600d12c() {
    const u32 c = current_car();
    const s32 cx = get32(c, C::X), cz = get32(c, C::Z);
    const auto ahead = [&](u32 o) {
        // This is a signed sum of the x and z differences, not a distance, so a negative sum
        // passes the reach tests below whatever its size.
        return add32(sub32(get32(o, C::X), cx), sub32(get32(o, C::Z), cz));
    };
    u32 candidate = 0;
    const u32 f = rd32(c + C::FollowedCar), r = rd32(c + C::LaneCar);
    if (f != 0 && ahead(f) < 0x80000) {
        candidate = f;
    } else if (r != 0 && ahead(r) < 0xF0000) {
        candidate = r;
    } else {
        return;
    }
    const s32 t = get32(candidate, C::Lateral), cl = get32(c, C::Lateral);
    // One unsigned comparison tests both ends of -768..768: a difference below -768 stays negative
    // after the addition and becomes a huge unsigned value. For t = 500 and cl = 1400 the sum is
    // -132, so the car is clear and nothing changes.
    if (as_u32(add32(sub32(t, cl), 768)) > 1536) return;
    set_lane(c, t <= 1024 ? add32(t, 768) : sub32(t, 768), 256);
    // The avoided car becomes the followed one, so a car found through LaneCar is tried first,
    // with the shorter reach, next time.
    wr32(c + C::FollowedCar, candidate);
}

// Unlike f_0600d0b8, this moves almost onto the viewed car's line. It aims 16 past it on the far
// side, and only when the two are within 768 of each other. The short timer of 64 makes the rule
// expire early.
void f_0600d210() {
    const u32 c = current_car(), v = rd32(ViewedCar);
    const s32 vl = get32(v, C::Lateral), cl = get32(c, C::Lateral);
    if (as_u32(add32(sub32(vl, cl), 768)) > 1536) return;
    set_lane(c, cl <= vl ? add32(vl, 16) : sub32(vl, 16), 64);
}

// ---- Speed, steering and body ----

namespace {

constexpr u32 IntroState = 15; // GameState of the race intro

bool in_intro() {
    return rd32(GameState) == IntroState;
}

// Speed band of the body's turn: 3 above 280 km/h, 2 above 250, 1 above 220.
unsigned speed_band(u32 car) {
    const s32 v = get32(car, C::DisplaySpeed);
    return v > 280 ? 3u : v > 250 ? 2u : v > 220 ? 1u : 0u;
}

// Index of a CarTable car; 40 or more for an address outside the table.
u32 table_index(u32 car) {
    return (car - CarTable) / C::Size;
}

s64 round_half_away(double v) {
    return std::llround(v);
}

// Length of (dx, dz): the squares summed in 64 bits, the root in double, rounded.
s64 rounded_length(s32 ax, s32 az, s32 bx, s32 bz) {
    // Unsigned magnitudes: a square of positions more than 2^31.5 apart is beyond s64.
    const s64 dx = static_cast<s64>(bx) - ax, dz = static_cast<s64>(bz) - az;
    const u64 mx = static_cast<u64>(dx < 0 ? -dx : dx), mz = static_cast<u64>(dz < 0 ? -dz : dz);
    const u64 sq = mx * mx + mz * mz;
    return round_half_away(std::sqrt(static_cast<double>(sq)));
}

// The negation matches the bearing functions: a heading of 0x4000 points to lower x. Heading must
// be final before this runs, because the movement that follows uses StepX and StepZ.
void step_direction(u32 car) {
    const s32 travel = get32(car, C::Heading);
    put32(car, C::StepX, sine(neg32(travel)));
    put32(car, C::StepZ, cosine(neg32(travel)));
}

void ground_sample(u32 car) {
    restore_port_stack guard;
    // The guard releases these eight bytes on return, and nothing here reads them back.
    const u32 buffer = port_stack_alloc(8);
    f_06027ede(core::ground_cell(get32(car, C::X), get32(car, C::Z)), car + C::X.off, buffer);
}

} // namespace

namespace race {

// Gives the speed the car will have at the end of the tick, so that all three sub-frames plan with
// the same value. It assumes f_0600c4f8 has already added this sub-frame's share. With an
// acceleration of 10 the shares are 3, 3 and 4, so 7 is still owed in sub-frame 0, 4 in sub-frame
// 1 and nothing in the last. The intro leaves Speed unaccelerated, so nothing is owed there.
s32 predicted_speed(u32 car) {
    const s32 v = get32(car, C::Speed);
    if (!subframe_active() || in_intro()) return v;
    const s32 a = get32(car, C::Acceleration);
    const s32 third = div32(a, 3), last = sub32(a, mul32(2, third));
    const u32 sf = machine()->subframeIndex;
    const s32 owed = sf == 0 ? add32(third, last) : sf == 1 ? last : 0;
    const s32 sum = add32(v, owed);
    return sum > 0 ? sum : 0;
}

void rival_move(u32 car) {
    s32 v = predicted_speed(car);
    const s32 f = machine()->rivalDrive.curveFactor;
    // Sub-frames follow a curve in short pieces, and the factor that steer_predictor derives
    // lengthens the path a little to match. f_0600c8cc clears it before steering, so it belongs to
    // the car being steered.
    if (subframe_active() && f != 0) v = add32(v, fixmul(v, f));
    put32(car, C::X, add32(get32(car, C::X), split_tick_step(fixmul(get32(car, C::StepX), v))));
    put32(car, C::Z, add32(get32(car, C::Z), split_tick_step(fixmul(get32(car, C::StepZ), v))));
}

// Spreads the heading error over the way to the target instead of turning at a fixed rate. With t
// as the distance per sub-frame, the turn is error * 2t / d: an error of 1000 at d = 20t gives
// 100. A result of 0 tells f_0600c8cc to use its limited turn, as happens for a stopped car or a
// target within 2t.
s32 steer_predictor(u32 car, u32 target, s32 error) {
    const s64 d = rounded_length(get32(car, C::X), get32(car, C::Z), get32(target, T::X),
                                 get32(target, T::Z));
    const s64 t = predicted_speed(car) / 3;
    if (t <= 0 || d <= 2 * t) return 0;
    const s64 u = static_cast<s64>(error) * t * 2 / d;
    // The division can round a small error down to 0, which the caller would take as no
    // prediction, so at least one unit in the right direction is returned.
    if (u == 0) return error > 0 ? 1 : error < 0 ? -1 : 0;
    // Curve correction: the road's length over this segment against the target distance.
    const s32 segment = get32(car, C::Segment);
    const u32 p = (as_u32(get32(car, C::Lateral)) >> 8) & 0xFF;
    const u32 p1 = course_point(segment, p);
    // Segment 0 has no predecessor at index -1, so the spacing between 0 and 1 stands in for it.
    const u32 p0 = course_point(segment == 0 ? 1 : sub32(segment, 1), p);
    const double sx = static_cast<double>(get32(p1, Seg::X)) - get32(p0, Seg::X);
    const double sz = static_cast<double>(get32(p1, Seg::Z)) - get32(p0, Seg::Z);
    const double length = std::sqrt(sx * sx + sz * sz);
    // On a circular arc the direction changes by twice the angle between heading and chord, hence
    // the doubled error, here converted to radians.
    const double turn = 2.0 * error * 2.0 * std::numbers::pi / 65536.0;
    double q = std::fabs(length * turn / static_cast<double>(d));
    if (q > 0.6) q = 0.6;
    // An arc of angle q is longer than its chord by about q * q / 24. The cap of 0.6 limits this
    // to 0.015, or 983 in 16.16 fixed point.
    machine()->rivalDrive.curveFactor = static_cast<s32>(round_half_away(q * q / 24.0 * 65536.0));
    return static_cast<s32>(u < -512 ? -512 : u > 512 ? 512 : u);
}

// Projects the vector from car to point onto the point's direction, (-sin, cos) in this
// convention. The result is positive while the point is still ahead and negative once the car has
// passed it.
double line_distance_along(u32 car, u32 index) {
    const u32 q = rd32(car + C::DrivingLine) + Pt::Size * index;
    const double theta = get16(q, Pt::QuarterDirection) * 4 * 2.0 * std::numbers::pi / 65536.0;
    return std::sin(theta) * (static_cast<double>(get32(car, C::X)) - get32(q, Pt::X)) +
           std::cos(theta) * (static_cast<double>(get32(q, Pt::Z)) - get32(car, C::Z));
}

void line_angles_at(u32 car, s64 index, s32& pitch, s32& roll) {
    const s64 n = static_cast<s64>(as_s32(rd32(SegmentsPerLap))) + 1;
    // Indices run from 0 to SegmentsPerLap, so the period is one more. The second remainder brings
    // negative values into range: with n = 100, index -1 becomes 99.
    const u32 jj = static_cast<u32>(((index % n) + n) % n);
    const u32 q = rd32(car + C::DrivingLine) + Pt::Size * jj;
    if (machine()->rivalDrive.targetSource == 2) {
        pitch = get16(q, Pt::Pitch);
        roll = get16(q, Pt::Roll);
        return;
    }
    const s32 g = as_s32(rd16(index_entry(as_s32(getu16(q, Pt::LineIndex)))));
    // The game reads the lateral word's low half only.
    const u32 a = course_point(g, getu16(car, C::Lateral.off + 2) >> 8);
    pitch = get16(a, Seg::Pitch);
    roll = get16(a, Seg::Roll);
}

// Finds pitch and roll between line points so that they change smoothly through the sub-frames.
// The car's place is the distance o past the previous point as a share of the spacing r, shifted
// back by k and by half an index either way depending on the target source. On false the outputs
// are untouched, so the caller's target angles stay in force.
bool ground_angle_predictor(u32 car, s32& pitch, s32& roll) {
    const s32 source = machine()->rivalDrive.targetSource;
    const s32 n = as_s32(rd32(SegmentsPerLap));
    const u32 i = rd32(car + C::LineIndex);
    if (rd32(car + C::DrivingLine) == 0 || n <= 0 || i > as_u32(n)) return false;
    const double h = line_distance_along(car, i);
    const u32 previous = i == 0 ? as_u32(n) : i - 1;
    const double o = std::max(0.0, -line_distance_along(car, previous));
    const double r = std::max(0.0, h) + o;
    // A spacing under 1.0 in 16.16 is too small to divide by meaningfully.
    if (r < 65536.0) return false;
    const double k = (source == 2 ? 1.0 : 4.0) * predicted_speed(car) / 3.0;
    const double w = (o - k) / r + i + (source == 2 ? 0.5 : -0.5);
    const double j = std::floor(w), f = w - j;
    s32 e0, r0, e1, r1;
    line_angles_at(car, static_cast<s64>(j), e0, r0);
    line_angles_at(car, static_cast<s64>(j) + 1, e1, r1);
    // The difference is wrapped to 16 bits before scaling, so blending takes the short way round:
    // from 0x7FF0 to -0x7FF0 is a step of 0x20, not nearly a full turn.
    pitch = sext16(
        as_u32(add32(e0, static_cast<s32>(round_half_away(sext16(as_u32(sub32(e1, e0))) * f)))));
    roll = sext16(
        as_u32(add32(r0, static_cast<s32>(round_half_away(sext16(as_u32(sub32(r1, r0))) * f)))));
    return true;
}

// Keeps a smooth heading for a car whose drawn yaw may jump. Without a detail bit f_0600c5d6 sets
// DrawnYaw straight to the target direction, so the estimate is eased separately with the same
// formula as f_0600c7d4. It must run after DrawnYaw is written for this pass.
void rival_heading_update(u32 car) {
    const u32 n = table_index(car);
    if (n >= CarCountMax) return;
    RivalHeadingEntry& e = machine()->rivalDrive.rivalHeading[n];
    const u64 f = machine()->fieldCounter;
    const s32 h = sext16(as_u32(get32(car, C::DrawnYaw)));
    const bool drawn = (rd32(car + C::State) & CarState::AnyDetail) != 0;
    // An unused entry, a field counter that went back or a gap of more than 3 fields makes the old
    // estimate useless, so it restarts from the drawn yaw.
    if (e.field == ~u64{0} || f < e.field || f - e.field > 3) {
        e.field = f;
        e.inStep = drawn ? 1 : 0;
        e.estimate = h;
        return;
    }
    e.field = f;
    if (drawn && e.inStep != 0) {
        e.estimate = h;
        return;
    }
    e.inStep = 0;
    const unsigned shift = speed_band(car);
    const s32 a = asr32(neg32(get16(SteerTargetAddress, T::YawOffset)), 2);
    const s32 gap = sext16(
        as_u32(sub32(add32(get32(car, C::Heading), mul32(as_s32(1u << shift), a)), e.estimate)));
    e.estimate = sext16(as_u32(add32(e.estimate, subframe_factor(0x10000u >> shift, gap))));
    // Once the car is drawn in detail again, the estimate rejoins DrawnYaw only when within 16
    // units, which keeps the switch from showing as a jump.
    if (drawn && abs32(sext16(as_u32(sub32(h, e.estimate)))) <= 16) {
        e.inStep = 1;
        e.estimate = h;
    }
}

// Spreads the turn of an intro car evenly over a segment, taking the number of fields spent in the
// previous segment as the forecast for this one. The caller stores field and heading afterwards,
// so on entry e.heading still holds the last field's result, which becomes the starting point when
// the segment changes.
s32 intro_heading_update(IntroHeadingEntry& e, u32 car) {
    const u64 f = machine()->fieldCounter;
    const s32 h = sext16(as_u32(get32(car, C::DrawnYaw)));
    const s32 g = get32(car, C::Segment);
    if (e.field == ~u64{0} || f < e.field || f - e.field > 3) {
        e = IntroHeadingEntry{};
        e.segment = g;
        e.changeField = f;
        return h;
    }
    if (g != e.segment) {
        e.segment = g;
        const u64 d = f - e.changeField;
        e.changeField = f;
        e.headingAtChange = e.heading;
        // Spans outside 3 to 30 fields are no useful forecast; 0 switches the smoothing off and
        // the drawn yaw is returned until the next change.
        e.span = d >= 3 && d <= 30 ? static_cast<s32>(d) : 0;
    }
    if (e.span == 0) return h;
    const u64 k = f - e.changeField + 1;
    if (k >= static_cast<u64>(e.span)) return h;
    s32 b = bearing_negated(get32(car, C::X), get32(car, C::Z), get32(SteerTargetAddress, T::X),
                            get32(SteerTargetAddress, T::Z));
    // The same fixed heading as f_0600c74e uses on these segments, so the forecast ends where the
    // car will really point.
    if (g >= 46 && g <= 59) b = 0x4000;
    const s32 gap =
        sext16(as_u32(sub32(sub32(add32(h, b), get32(car, C::Heading)), e.headingAtChange)));
    // With a gap of 200 and a span of 10, the third field has turned 60. The product is formed in
    // 64 bits before the division.
    const s64 step = static_cast<s64>(gap) * static_cast<s64>(k) / e.span;
    return sext16(as_u32(add32(e.headingAtChange, static_cast<s32>(step))));
}

// For a car the sub-frame caches hold this field, the height the scene capture puts on its
// ground.
s32 car_draw_height(u32 car) {
    const u32 n = table_index(car);
    const s32 y = get32(car, C::Y);
    if (n >= CarCountMax || !subframe_active()) return y;
    const RivalDriveState& d = machine()->rivalDrive;
    const u64 f = machine()->fieldCounter;
    if (d.introHeading[n].field != f && d.rivalHeading[n].field != f) return y;
    return capture::car_ground_offset(car, y);
}

s32 car_draw_heading(u32 car) {
    const u32 n = table_index(car);
    if (n < CarCountMax) {
        const RivalDriveState& d = machine()->rivalDrive;
        const u64 f = machine()->fieldCounter;
        // Entries count only if stamped with the current field, so stale ones need no clearing.
        // The intro entry takes precedence over the race one.
        if (d.introHeading[n].field == f) return d.introHeading[n].heading;
        if (d.rivalHeading[n].field == f) return d.rivalHeading[n].estimate;
    }
    return get32(car, C::DrawnYaw);
}

} // namespace race

// Derives the engine value from the throttle and keeps two launch timers, each of which clears the
// other when set. They count down on real ticks but are set back to 18 on each call in gear 0
// while the pedals qualify, so the countdown effectively begins on release or on leaving that
// gear.
void f_0600c302() {
    const u32 v = rd32(ViewedCar);
    const s32 revs = shl32(get32(v, C::ThrottleInUse), 5);
    put32(v, C::Rpm, revs);
    put32(v, C::EngineValue, revs);
    if (is_real_tick()) {
        for (u32 off : {C::LaunchCutTimer.off, C::LaunchHoldTimer.off})
            if (get16(v, off) > 0) put16(v, off, get16(v, off) - 1);
    }
    if (get16(v, C::Gear) != 0) return;
    if (get32(v, C::ThrottleInUse) >= 230) {
        put16(v, C::LaunchCutTimer, 18);
        put16(v, C::LaunchHoldTimer, 0);
    } else if (get32(v, C::BrakeInUse) >= 140 && get32(v, C::ThrottleInUse) >= 156) {
        put16(v, C::LaunchCutTimer, 0);
        put16(v, C::LaunchHoldTimer, 18);
    }
}

// ---- View selection ----

void f_0600c3a8(u32 pressed) {
    const u32 p = pressed & 0xFFFF;
    const bool alternate = rd8(AlternateVehicle) != 0;
    const u32 target = rd32(CameraTargetMode);
    const auto mask = [](u32 view) { return static_cast<u32>(rd16(modes::ViewMasks[view])); };
    // This value of the layout mark selects direct buttons. With other values the mark doubles as
    // the button mask for stepping to the previous view.
    if (rd16(modes::ViewLayoutMark) == 0x8000) {
        // Direct scheme: the first view button that is pressed decides.
        if ((p & mask(0)) != 0)
            wr32(CameraTargetMode, 0);
        else if ((p & mask(1)) != 0) {
            if (!alternate) wr32(CameraTargetMode, 1);
        } else if ((p & mask(2)) != 0)
            wr32(CameraTargetMode, 2);
        else if ((p & mask(3)) != 0)
            wr32(CameraTargetMode, 3);
    } else if ((p & rd16(modes::ViewLayoutMark)) != 0 &&
               target > 0) { // also the previous-view mask
        // The alternate vehicle has no view 1, so stepping jumps over it: 2 goes to 0 here, and 0
        // goes to 2 below.
        wr32(CameraTargetMode, target - (alternate && target == 2 ? 2 : 1));
    } else if ((p & rd16(NextViewMask)) != 0 && target < as_u32(get8(modes::HighestView.addr, 0))) {
        wr32(CameraTargetMode, target + (alternate && target == 0 ? 2 : 1));
    }
    if (rd16(InputSource) != 0)
        wr16(frame::FirstCommandIndex, rd32(CameraMode) + rd32(CameraTargetMode) <= 6 ? 4 : 3);
}

void f_0600c4f8() {
    const u32 c = current_car();
    const bool real = is_real_tick();
    if (real && get16(c, C::HitCountdown) > 0)
        put16(c, C::HitCountdown, get16(c, C::HitCountdown) - 1);
    if (in_intro()) return;
    if (real) {
        // The acceleration is decided once per tick and shared out to the sub-frames below, so
        // Speed must not feed back into it in between.
        s32 a;
        if (get32(c, C::HitTimer) > 0 || get32(c, C::WobbleTimer) != 0) {
            a = -4014;
        } else {
            const u32 i = as_u32(get32(c, C::DisplaySpeed));
            const s32 drag = get(RollingResistance[i]);
            const s32 drive = as_s32(rd32(DriveTermTable[i]));
            const s32 k = asr32(sub32(sub32(drive, drag), 0x1400000), 16);
            const s32 most = asr32(
                as_s32(static_cast<u32>(static_cast<u64>(mul64(get32(c, C::TopSpeed), k)) >> 16)),
                1);
            const s32 gap = sub32(get32(c, C::TargetSpeed), get32(c, C::Speed));
            // The gap to the target speed is the wish, limited by the braking rate of -4014 below
            // and by the available drive above. A car 10000 too fast loses 4014 this tick; one 50
            // too slow gains 50 if the drive allows it.
            a = gap < -4014 ? -4014 : (most < gap ? most : gap);
        }
        put32(c, C::Acceleration, a);
    }
    s32 v = add32(get32(c, C::Speed), split_tick_step(get32(c, C::Acceleration)));
    if (v < 0) v = 0;
    put32(c, C::Speed, v);
    // Speed * 9 / 8192 is the scale of the speed tables and bands: 0x40000 becomes 288, which is
    // in the top band of speed_band.
    put32(c, C::DisplaySpeed, sext16(as_u32(asr32(mul32(v, 9), 13))));
}

// One pass for a race car: follow the line, choose a target, set the target speed, steer, then
// move. Steering precedes both movement branches because they derive the step from Heading.
void f_0600c5d6() {
    const u32 c = current_car();
    const bool real = is_real_tick();
    // The line index advances on the first pass of a tick; the others reread the point, so a tick
    // moves on by at most one.
    const u32 p = subframe_of_pass() != 0 ? line_point(c, get32(c, C::LineIndex)) : f_0600cd40();
    const u32 next = p + Pt::Size;
    const u32 script = rd16(CarScriptState);
    if (script == 2 || get32(c, C::CrashTimer) > 0 || get32(c, C::WobbleTimer) > 0) {
        // A car that has crashed or wobbles, or script state 2, follows the course line at its own
        // lateral position and does not consult the lane rules.
        f_0600ca96(SteerTargetAddress);
    } else if ((rd32(rd32(ViewedCar) + C::State) & CarState::WrongWay) != 0 ||
               get32(c, C::LaneCountdown) > 0 || (rd8(c + C::LaneFlags.off + 1) & 0x20) != 0) {
        f_0600cc38(next, SteerTargetAddress);
    } else {
        // A new choice is allowed once the timer is below 102, so a lease of 128 is held for a
        // while before it can be replaced. The shared count, raised below for each car steered by
        // a lane rule, stops new choices above 10.
        if (real && rd32(LineTargetCount) <= 10 && get32(c, C::LaneTimer) < 102) f_0600cf58();
        if (get32(c, C::LaneTimer) <= 0) {
            f_0600cc38(next, SteerTargetAddress);
        } else {
            if (real) put32(c, C::LaneTimer, sub32(get32(c, C::LaneTimer), 2));
            f_0600ca96(SteerTargetAddress);
            wr32(LineTargetCount, rd32(LineTargetCount) + 1);
        }
    }
    if (script == 3 && real)
        put32(c, C::TargetSpeed, fixmul(get32(c, C::TopSpeed), get32(next, Pt::SpeedFactor)));
    f_0600c8cc(c, SteerTargetAddress);
    if ((rd32(c + C::State) & CarState::AnyDetail) != 0) {
        f_0600c928(c);
        f_0600c7d4(c, SteerTargetAddress);
        ground_sample(c);
    } else {
        // The cheap branch for a car without a detail bit: it takes the target's direction at once
        // and skips wheels, body angles and ground height.
        put32(c, C::DrawnYaw, get16(SteerTargetAddress, T::Direction));
        step_direction(c);
        rival_move(c);
        put32(c, C::Y, 0);
    }
    if (subframe_active()) rival_heading_update(c);
}

// The intro counterpart of f_0600c5d6: course-line targets only, no lane rules and no target
// speed.
void f_0600c74e() {
    const u32 c = current_car();
    const bool real = is_real_tick();
    if (real) f_0600cd40();
    f_0600ca96(SteerTargetAddress);
    const s32 segment = get32(c, C::Segment);
    if (segment >= 46 && segment <= 59) {
        put32(c, C::Heading, 0x4000);
    } else {
        f_0600c8cc(c, SteerTargetAddress);
    }
    // Starting the body at Heading leaves no gap to close in f_0600c7d4, because f_0600ca96 sets
    // the yaw offset to 0. Intro cars therefore show no body lag.
    put32(c, C::DrawnYaw, get32(c, C::Heading));
    if (get32(c, C::Type) == 0 && real) f_0600c970(c);
    f_0600c928(c);
    f_0600c7d4(c, SteerTargetAddress);
    if (subframe_active()) {
        const u32 n = table_index(c);
        if (n < CarCountMax) {
            IntroHeadingEntry& e = machine()->rivalDrive.introHeading[n];
            const s32 h = intro_heading_update(e, c);
            e.field = machine()->fieldCounter;
            e.heading = h;
        }
    }
    ground_sample(c);
}

// Turns Heading towards the target and returns the bearing with the opposite sign. The error is
// wrapped to 16 bits so the car turns the short way. In sub-frames steer_predictor decides first,
// and the limited turn is the fallback.
u32 f_0600c8cc(u32 car, u32 target) {
    const s32 h = bearing_negated(get32(car, C::X), get32(car, C::Z), get32(target, T::X),
                                  get32(target, T::Z));
    const s32 g = neg32(h);
    const s32 travel = get32(car, C::Heading);
    const s32 e = sext16(as_u32(sub32(h, travel)));
    machine()->rivalDrive.curveFactor = 0;
    if (subframe_active()) {
        const s32 u = steer_predictor(car, target, e);
        if (u != 0) {
            put32(car, C::Heading, sext16(as_u32(add32(travel, u))));
            return as_u32(g);
        }
    }
    // Three sub-frames of 512 add up to the 1536 allowed in a whole tick.
    const s32 limit = subframe_active() ? 512 : 1536;
    if (e > limit) {
        put32(car, C::Heading, sext16(as_u32(add32(travel, limit))));
    } else if (e < -limit) {
        put32(car, C::Heading, sext16(as_u32(sub32(travel, limit))));
    } else {
        put32(car, C::Heading, h);
    }
    return as_u32(g);
}

void f_0600c928(u32 car) {
    const u32 d = zext16(as_u32(get32(car, C::Speed)) >> 9);
    // Rolls the wheels in proportion to speed, with at most 0x2000 per tick, an eighth of a turn.
    // A speed of 0x2000 gives 0xFFF, while 0x4200 gives 8447 and is cut to 8192.
    const u32 w = zext16(as_u32(asr32(mul32(as_s32(d), 0xFFFF), 8)));
    const s32 s = split_tick_step(as_s32(w < 0x2000 ? w : 0x2000u));
    const s32 angle = sub32(get32(car, C::FrontWheelAngle), s);
    put32(car, C::FrontWheelAngle, angle);
    put32(car, C::RearWheelAngle, angle);
}

void f_0600c7d4(u32 car, u32 target) {
    s32 body = get32(car, C::DrawnYaw);
    put32(car, C::KeptHeading, body);
    const unsigned shift = speed_band(car);
    const s32 y = get16(target, T::YawOffset);
    const s32 a = asr32(neg32(y), 2);
    const s32 travel = get32(car, C::Heading);
    const s32 lean = get32(car, C::Lean);
    if (!subframe_active()) {
        // The body closes a half, quarter or eighth of the gap to Heading per tick as speed rises,
        // and the whole gap in band 0, so faster cars swing round later.
        body = sext16(as_u32(add32(body, asr32(sext16(as_u32(sub32(travel, body))), shift))));
        put32(car, C::Yaw, sext16(as_u32(sub32(sub32(body, lean), y))));
        put32(car, C::Pitch,
              asr32(sext16(as_u32(add32(get16(target, T::Pitch), get32(car, C::Pitch)))), 1));
        put32(car, C::Roll,
              asr32(sext16(as_u32(add32(get16(target, T::Roll), get32(car, C::Roll)))), 1));
        put32(car, C::LastX, get32(car, C::X));
        put32(car, C::LastZ, get32(car, C::Z));
        put32(car, C::DrawnYaw, sext16(as_u32(add32(body, a))));
        step_direction(car);
        put32(car, C::X,
              add32(get32(car, C::X), fixmul(get32(car, C::StepX), get32(car, C::Speed))));
        put32(car, C::Z,
              add32(get32(car, C::Z), fixmul(get32(car, C::StepZ), get32(car, C::Speed))));
        return;
    }
    // The yaw offset is folded into the goal here instead of added afterwards. In band 2, a = 10
    // moves the goal by 40, and a quarter of that is the 10 the whole-tick branch adds.
    const s32 gap = sext16(as_u32(sub32(add32(mul32(as_s32(1u << shift), a), travel), body)));
    body = sext16(as_u32(add32(body, subframe_factor(0x10000u >> shift, gap))));
    put32(car, C::DrawnYaw, body);
    // The body already contains a in this branch, so it is taken out again to match the Yaw of the
    // whole-tick branch.
    put32(car, C::Yaw, sext16(as_u32(sub32(sub32(sub32(body, lean), a), y))));
    s32 e = get16(target, T::Pitch), r = get16(target, T::Roll);
    if (machine()->rivalDrive.targetSource != 0) ground_angle_predictor(car, e, r);
    const s32 pitch = get32(car, C::Pitch), roll = get32(car, C::Roll);
    put32(car, C::Pitch,
          sext16(as_u32(add32(pitch, subframe_factor(0x8000, sext16(as_u32(sub32(e, pitch))))))));
    put32(car, C::Roll,
          sext16(as_u32(add32(roll, subframe_factor(0x8000, sext16(as_u32(sub32(r, roll))))))));
    // The last position must be saved before rival_move changes X and Z.
    put32(car, C::LastX, get32(car, C::X));
    put32(car, C::LastZ, get32(car, C::Z));
    step_direction(car);
    rival_move(car);
}

// ---- Entry callbacks ----

uint32_t entry_0600c302(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600c302>(r4, r5, r6, r7);
}
uint32_t entry_0600c3a8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600c3a8>(r4, r5, r6, r7);
}
uint32_t entry_0600c4f8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600c4f8>(r4, r5, r6, r7);
}
uint32_t entry_0600c5d6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600c5d6>(r4, r5, r6, r7);
}
uint32_t entry_0600c74e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600c74e>(r4, r5, r6, r7);
}
uint32_t entry_0600c8cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0600c8cc>(r4, r5, r6, r7);
}
uint32_t entry_0600c928(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600c928>(r4, r5, r6, r7);
}
uint32_t entry_0600c7d4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600c7d4>(r4, r5, r6, r7);
}

uint32_t entry_0600ca96(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600ca96>(r4, r5, r6, r7);
}
uint32_t entry_0600cc38(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600cc38>(r4, r5, r6, r7);
}
uint32_t entry_0600cb90(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600cb90>(r4, r5, r6, r7);
}
uint32_t entry_0600cd40(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0600cd40>(r4, r5, r6, r7);
}
uint32_t entry_0600cdd0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0600cdd0>(r4, r5, r6, r7);
}
uint32_t entry_0600ce66(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600ce66>(r4, r5, r6, r7);
}
uint32_t entry_0600ceba(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600ceba>(r4, r5, r6, r7);
}
uint32_t entry_0600c994(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600c994>(r4, r5, r6, r7);
}
uint32_t entry_0600c970(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600c970>(r4, r5, r6, r7);
}
uint32_t entry_0600cf58(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600cf58>(r4, r5, r6, r7);
}
uint32_t entry_0600d0b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600d0b8>(r4, r5, r6, r7);
}
uint32_t entry_0600d12c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600d12c>(r4, r5, r6, r7);
}
uint32_t entry_0600d210(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600d210>(r4, r5, r6, r7);
}

} // namespace kel::vtr
