// Module 0x0603053C..0x06031340: wheel contact and walls, the player's car against a
// computer car.
#include "port/race/0603053c_walls.h"

#include "port/console_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/0603136e_collision_and_models.h"
#include "port/core/maths_core.h"
#include "port/modes/modes_ram.h"
#include "port/race/060081f4_hit_reactions.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;
using namespace race;
using C = race::CarRecord;

// ---- Walls ----

namespace {

// Keeps cars out of walls and settles contacts between the player's car and a computer car.
// f_0603053c reads the surface under the four wheels, picks a contact point and stores a push
// direction; f_06030b68 then treats the contact as glancing or passes it to f_0603072e, while a
// car with all wheels on the wall goes to f_06030a9c. These paths move the car through f_06030dfe,
// which reads WallPushDirection, so that word has to be written first. f_06030fc0 handles car
// against car on its own. Speed changes are claimed once a tick, because the checks can run more
// often than the game ticks.
constexpr u32 HardWallSound = 15;
constexpr u32 ComputerKind = 1;
// f_06030fc0 claims bits by the other car's index through the same call, so these two numbers have
// to stay above the highest car index.
constexpr u32 WallResponseBit = 62; // the player's wreck at a hard wall, once a tick
constexpr u32 WallPushBit = 63;     // the speed loss of a push, once a tick

u32 point_at(u32 n) {
    return ContactPoints + WheelContactSize * n;
}
s32 road_direction(u32 point) {
    return get32(point, WheelContact::Direction);
}
// Tells the kind that f_0603053c stored for the present check; non-zero means that a crash is only
// flagged, without the player's wreck routines.
bool computer_caller() {
    return rd16(WallCallerKind) != 0;
}
void crash(u32 car) {
    wr32(car + C::State, rd32(car + C::State) | CarState::CrashEvent);
}

// Glancing contacts by wheel: the state bit, the contact point, the sound byte.
struct GlanceRow {
    u32 bit, point, sound;
};
// Indexed by wheel. Wheels 0 and 2 share one sound countdown, 1 and 3 the other. f_06030fc0 sets
// the same four state bits for contacts with a car.
constexpr GlanceRow GlanceRows[4] = {
    {0x40, 0x06063E9C, WallCountdownFirst.addr},
    {0x80, 0x06063EB0, WallCountdownSecond.addr},
    {0x100, 0x06063EC4, WallCountdownFirst.addr},
    {0x200, 0x06063ED8, WallCountdownSecond.addr},
};
constexpr u8 SideCrashSounds[4] = {1, 2, 4, 8};
// Wheel k marks bits 3-k and 7-k: wheel 0 gives 0x88, wheel 3 gives 0x11.
constexpr u32 SideDamageBits[4] = {0x88, 0x44, 0x22, 0x11};

// Which side of the wall edge the car is on: the edge's value at the car, then the push
// side the wall routines pass on.
s32 push_side(u32 car, const WallEdge& e) {
    s32 v = add32(e.offset, fixmul(e.slope, get32(car, C::X)));
    if (e.zTerm) v = add32(v, get32(car, C::Z));
    const u32 reversed = (rd32(e.polygon + GroundPolygon::Flags) >> 8) & 1;
    return as_s32(reversed ^ (v < 1 ? 1u : 0u));
}

} // namespace

namespace race {

// The edge is the line slope * x + offset + z = 0. Flag bit 24 drops the z term, which leaves a
// line of constant x.
WallEdge wall_edge(u32 point) {
    const u32 polygon = GroundPolygons + GroundPolygon::Size * getu16(point, WheelContact::Polygon);
    WallEdge e;
    e.polygon = polygon;
    e.slope = get32(polygon, GroundPolygon::Edges);
    e.offset = get32(polygon, GroundPolygon::Edges.off + 4);
    e.zTerm = (rd32(polygon + GroundPolygon::Flags) & 0x01000000) == 0;
    return e;
}

s32 wall_distance(u32 car, const WallEdge& e) {
    const s32 x = get32(car, C::X), z = get32(car, C::Z), s = e.slope, o = e.offset;
    // A zero slope has to be taken first, as the next case divides by it.
    if (s == 0) return abs32(add32(z, o));
    if (!e.zTerm) return abs32(sub32(x, as_s32(core::fixed_divide(neg32(o), s))));
    // General case: h is the x of the foot of the perpendicular from the car, (x + ns * (z + o)) /
    // (ns * ns + 1), with ns the negated slope.
    const s32 ns = neg32(s);
    const s64 f = mul64(ns, add32(z, o));
    const s32 g = add32(fixmul(ns, ns), 0x10000);
    const s32 fHigh = static_cast<s32>(asr64(f, 32));
    s32 h;
    // When the whole part of the product nears the 16-bit limit, the sum would overflow 16.16. The
    // numerator is then built 8 bits smaller and the quotient shifted back, at the cost of its low
    // 8 bits.
    if (fHigh < -0x7FFE || fHigh > 0x7FFE) {
        const s32 n = add32(asr32(x, 8), static_cast<s32>(static_cast<u32>(asr64(f, 24))));
        h = as_s32(shl32(f_0602755c(as_u32(n), as_u32(g)), 8));
    } else {
        const s32 n = add32(x, static_cast<s32>(static_cast<u32>(asr64(f, 16))));
        h = as_s32(f_0602755c(as_u32(n), as_u32(g)));
    }
    const s32 a = abs32(sub32(h, x));
    const s32 b = abs32(sub32(sub32(fixmul(ns, h), o), z));
    // Length without a square root: the larger part plus a quarter of the smaller. Parts of 3.0
    // and 4.0 give 4.75 where the true length is 5.
    const s32 hi = a > b ? a : b, lo = a > b ? b : a;
    return add32(hi, asr32(lo, 2));
}

// Folds the angle between heading and wall to within a quarter turn of the nearer wall direction,
// then turns by 5/4 of it, so the held heading ends beyond the wall line. Heading 0x3000 at wall
// 0x1000: d = 0x2000, turn = 0x2800, held heading 0x0800.
s32 spin_setup(u32 car, u32 wallAngle) {
    s32 d = sext16(as_u32(sub32(get32(car, C::Heading), as_s32(wallAngle))));
    if (d < 0) d += 0x8000;
    if (d > 0x4000) d -= 0x8000;
    const s32 turn = d + asr32(d, 2);
    put32(car, C::SpinTurn, turn);
    put32(car, C::SpinHeading, sub32(get32(car, C::Heading), turn));
    put16(car, C::SpinCountdown, 10);
    return get32(car, C::SpinHeading);
}

// The road direction may be stored either way round; it is flipped when it lies a quarter turn or
// more from the car's yaw. With yaw 0, sideOffset 0x4000 and add 0xC000, directions 0x1000 and
// 0x9000 both give a push direction of 0xD000.
void wall_angle(u32 car, u32 point, u32 sideOffset, u32 add) {
    s32 e = road_direction(point);
    const s32 d = abs32(add32(sub32(get32(car, C::Yaw), 0x4000), sub32(as_s32(sideOffset), e)));
    const u32 low = as_u32(d) & 0xFFFF;
    if (low >= 0x4000 && low <= 0xC000) e = add32(e, 0x8000);
    wr16(WallPushDirection, static_cast<u16>(as_u32(add32(e, as_s32(add)))));
}

} // namespace race

void f_0603053c(u32 callerKind) {
    const u32 c = rd32(CurrentCar);
    wr16(WallCallerKind, static_cast<u16>(callerKind));
    u32 s[4], any = 0, all = 0xFF;
    for (u32 k = 0; k < 4; ++k) {
        s[k] = rd32(c + C::Surfaces.off + 4 * k) & 0xFF;
        any |= s[k];
        all &= s[k];
    }
    // Bit 0x80 of a surface marks a wheel on the wall. Without one there is nothing to do, and the
    // same holds when all four wheels share bit 1.
    if ((any & 0x80) == 0) return;
    if ((all & 1) != 0) return;
    if ((all & 0x80) != 0) {
        f_06030a9c(point_at(2), as_u32(road_direction(point_at(2))));
        return;
    }
    // With bit 4 under all four wheels the wall gives no push, only the counter-steer time.
    if ((all & 4) != 0) {
        put16(c, C::CounterSteerTimer, 15);
        return;
    }
    put32(c, C::LaneCountdown, 8);
    u32 w = 0;
    for (u32 k = 0; k < 4; ++k) w |= (s[k] & 0x80) != 0 ? 1u << k : 0u;
    struct Pick {
        u32 wheel, point, sideOffset, add;
    } pick;
    // Pairs 0+1 and 2+3 come first, then 0+2 with or without a third wheel. After that wheel 1 or
    // 3 decides if either is on the wall, and wheel 0 or 2 only when alone. Example: wheels 0 and
    // 3 make w = 9, which picks wheel 3. Apart from the first two pairs, wheels 0 and 2 add 0xC000
    // and wheels 1 and 3 add 0x4000, so they push opposite ways.
    if (w == 3)
        pick = {0, point_at(0), 0x8000, 0x4000};
    else if (w == 12)
        pick = {2, point_at(2), 0, 0x4000};
    else if ((w & 5) == 5)
        pick = {0, point_at(0), 0x4000, 0xC000};
    else if ((w & 5) == 0 || (w & 0xA) != 0)
        pick = (s[1] & 0x80) != 0 ? Pick{1, point_at(1), 0x4000, 0x4000}
                                  : Pick{3, point_at(3), 0x4000, 0x4000};
    else
        pick = (s[0] & 0x80) != 0 ? Pick{0, point_at(0), 0x4000, 0xC000}
                                  : Pick{2, point_at(2), 0x4000, 0xC000};
    // Has to run before the contact call, which ends in f_06030dfe and moves the car along the
    // direction stored here.
    wall_angle(c, pick.point, pick.sideOffset, pick.add);
    f_06030b68(pick.wheel, as_u32(road_direction(pick.point)), pick.point);
}

void f_0603072e(u32 sideIndex, u32 wallAngle, u32 point) {
    const u32 c = rd32(CurrentCar);
    const s32 angle = as_s32(zext16(wallAngle));
    // The same wall is answered once: a repeat leaves before the sound, the damage and the push.
    // f_06030a06 ends this by storing -0x10000, which no 16-bit angle equals.
    if (angle == get32(c, C::WallDirection)) return;
    put32(c, C::WallDirection, angle);
    wr8(CrashSound, SideCrashSounds[sideIndex & 3]);
    wr8(modes::HardHitEvent, 1);
    if (get32(c, C::DisplaySpeed) > 100)
        wr32(c + C::Damage, rd32(c + C::Damage) | SideDamageBits[sideIndex & 3]);
    spin_setup(c, as_u32(road_direction(point)));
    // While the hit timer runs, no new crash is judged, but the spin and the push still happen.
    // The crash count modulo 16 picks the speed limits.
    if (get32(c, C::HitTimer) == 0) {
        const u32 k = as_u32(get32(c, C::CrashCount)) & 0xF;
        const s32 wreckSpeed = get(WallWreckSpeeds[k]);
        const s32 crashSpeed = get(WallCrashSpeeds[k]);
        const s32 v = get32(c, C::DisplaySpeed);
        // Either limit is enough for a computer car to crash. For the player, reaching the first
        // calls f_06008460, and passing only the second calls f_06008418.
        if (v >= wreckSpeed || v > crashSpeed) {
            if (computer_caller())
                crash(c);
            else if (v >= wreckSpeed)
                f_06008460(0);
            else
                f_06008418();
        }
    }
    const WallEdge e = wall_edge(point);
    const s32 dist = wall_distance(c, e);
    f_06030dfe(push_side(c, e), true, angle, dist);
}

void f_06030a06() {
    if (!is_real_tick()) return;
    const u32 c = rd32(CurrentCar);
    const u32 n = as_u32(get16(c, C::SpinCountdown));
    if (n == 0) return;
    put16(c, C::SpinCountdown, as_s32(n - 1));
    // The countdown starts at 10, so the release below comes on the tenth real tick.
    if (n - 1 != 0) return;
    put32(c, C::WallDirection, -0x10000);
    // Bit 0x200000 of the word at +352 is bit 0x20 of the lane byte +353.
    if ((rd32(c + C::LaneFlags.off) & 0x200000) != 0) {
        put32(c, C::LineIndex, get32(c, C::Segment));
        put32(c, C::Heading, get32(c, C::Yaw));
    }
}

void f_06030a9c(u32 point, u32 wallAngle) {
    const u32 c = rd32(CurrentCar);
    const s32 held = spin_setup(c, wallAngle);
    wr8(CrashSound, HardWallSound);
    wr8(modes::HardHitEvent, 1);
    wr32(c + C::Damage, rd32(c + C::Damage) | WreckDamage);
    const WallEdge e = wall_edge(point);
    // The computer car's event bit can be set again without effect, so only the player's wreck
    // needs the claim.
    if (computer_caller())
        crash(c);
    else if (claim_tick_impulse(c, WallResponseBit))
        f_06008460(0);
    // The push follows the held heading from spin_setup, not a direction from wall_angle. Side 0
    // adds the distance, so the car is always moved.
    wr16(WallPushDirection, static_cast<u16>(as_u32(held)));
    f_06030dfe(0, false, wallAngle, wall_distance(c, e));
}

void f_06030b68(u32 wheelIndex, u32 wallAngle, u32 point) {
    const u32 c = rd32(CurrentCar);
    const s32 d = sext16(as_u32(sub32(as_s32(wallAngle), get32(c, C::Heading))));
    // An angle of more than 0x1000 (22.5 degrees) to the wall line, in either direction, is a side
    // crash. A difference of 0x2000 crashes; 0x0800 or 0x7800 only glances.
    if ((d > 0x1000 && d < 0x6FFF) || (d >= -0x6FFE && d <= -0x1001)) {
        f_0603072e(wheelIndex, wallAngle, point);
        return;
    }
    wr8(modes::HardHitEvent, 1);
    put16(c, C::WallScrapeTimer, 4);
    const GlanceRow& row = GlanceRows[wheelIndex < 3 ? wheelIndex : 3];
    wr32(c + C::State, rd32(c + C::State) | row.bit);
    // From here the contact point of the row is used; the parameter served the side crash alone.
    const s32 m = road_direction(row.point);
    // A running countdown is left alone, so a long scrape does not restart its sound on each
    // check.
    if (rd8(row.sound) == 0) wr8(row.sound, 5);
    const s32 r = sub32(get32(c, C::Heading), m);
    // The subtraction wraps below 0x4000, so one compare tests for less than a quarter turn on
    // both sides. The car is then lined up with the wall in the direction it was already going:
    // heading 0x0400 on a wall at 0 gives 0, heading 0x7C00 gives the reverse.
    const bool along = (as_u32(abs32(r)) & 0xFFFF) - 0x4000u > 0x8000u;
    const s32 t = sext16(as_u32(along ? m : sub32(m, 0x8000)));
    put32(c, C::Yaw, t);
    put32(c, C::Heading, t);
    const WallEdge e = wall_edge(row.point);
    const s32 dist = wall_distance(c, e);
    f_06030dfe(push_side(c, e), false, 0, dist);
}

// Moves the car to a margin from the edge: 1.2 units (0x13333), or 3.5 times the sine of the angle
// between yaw and wall. With that fixed margin and a distance of 0.5, side 0 moves it 1.7 and side
// 1 moves it 0.7. On side 1 a car already at the margin or farther is left alone and keeps its
// speed.
void f_06030dfe(s32 side, bool useAngle, u32 angle, s32 distance) {
    const u32 d = rd32(CurrentCar);
    s32 e = 0x13333;
    if (useAngle) e = asr32(mul32(abs32(sine(sub32(get32(d, C::Yaw), as_s32(angle)))), 7), 1);
    if (side < 1) {
        e = add32(e, distance);
    } else {
        e = sub32(e, distance);
        if (e < 1) return;
    }
    const s32 f = as_s32(rd16(WallPushDirection));
    // Saved before the move, as f_06030fc0 takes the earlier side of the car from these fields.
    put32(d, C::LastX, get32(d, C::X));
    put32(d, C::LastZ, get32(d, C::Z));
    put32(d, C::X, add32(get32(d, C::X), fixmul(e, sine(neg32(f)))));
    put32(d, C::Z, add32(get32(d, C::Z), fixmul(e, cosine(f))));
    if (claim_tick_impulse(d, WallPushBit)) {
        const u32 model = as_u32(get16(d, C::Model));
        // Share of the speed kept: about 0.87 for models up to 5, 0.98 for 6 and 7, and 0.75 for
        // the others.
        const s32 k = model <= 5 ? 0xDEB8 : (model <= 7 ? 0xFAE1 : 0xC000);
        put32(d, C::Speed, fixmul(k, get32(d, C::Speed)));
    }
}

void f_06030ee0() {
    if (!is_real_tick()) return;
    const u32 c = rd32(CurrentCar);
    const s32 t = get16(c, C::WallScrapeTimer);
    if (t > 0) put16(c, C::WallScrapeTimer, t - 1);
}

// ---- The player's car against a computer car ----

namespace {

// Front-or-back flag of the last contact of the player's car.
void f_06031340(u32 m) {
    wr16(ContactFrontFlag, m < 0xC000 ? 1 : 0);
}

// The other car's bearing seen from the player's car: (M, side, sine, radius index, zone).
struct SideView {
    u32 m;
    bool side;
    s32 q;
    u32 k;
    bool zone;
};
// For a yaw below 0x10000 the difference is negative or zero, so the absolute value gives bearing
// minus yaw round the turn and keeps left and right apart. Yaw 0x1000 and bearing 0x3000 give
// 0x2000; swapped, they give 0xE000.
u32 off_yaw(s32 yaw, s32 bearing) {
    return as_u32(abs32(sub32(yaw, as_s32(zext16(as_u32(bearing)) + 0x10000)))) & 0xFFFF;
}
// Folds the angle to a half turn and cuts it into 64 steps for the radius table. The zone, steps
// 11 to 54, covers about 31 to 155 degrees, so the other car is beside rather than ahead or
// behind. M = 0xC000 gives n = 0x4000, step 32, in the zone.
SideView side_view(s32 yaw, s32 bearing) {
    SideView v;
    v.m = off_yaw(yaw, bearing);
    v.side = v.m < 0x8000;
    const u32 n = v.m >= 0x8000 ? v.m - 0x8000 : v.m;
    v.q = sine(as_s32(n));
    v.k = n >> 9;
    v.zone = v.k >= 11 && v.k <= 54;
    return v;
}

s32 bearing_of(s32 dx, s32 dz) {
    return sext16(as_u32(neg32(as_s32(f_0602744c(as_u32(dx), as_u32(dz))))));
}

// True for differences from 0x4001 to 0xBFFF; the wrap of the subtraction makes one compare
// enough.
bool opposite_headings(u32 a, u32 b) {
    return zext16(as_u32(sub32(get32(a, C::Heading), get32(b, C::Heading)))) - 0x4001u <= 0x7FFEu;
}

// w is set even when the result is false; the caller takes its cosine to scale the speed exchange.
bool heads_within_quarter(s32 heading, s32 bearing, s32& w) {
    w = as_s32(zext16(as_u32(sub32(heading, bearing))));
    return w <= 0x4000 || w >= 0xC000;
}

// The hard hit of the player's car: the other car crashes, the player's car is wrecked
// when the tick allows it. Gives the wreck's result or the hard-hit speed gap.
u32 car_hit_wreck(u32 a, u32 b, bool granted) {
    crash(b);
    u32 r = as_u32(PlayerCrashSpeedGap);
    if (granted) r = f_06008460(as_u32(PlayerCrashSpeedGap));
    wr32(a + C::Damage, WreckDamage);
    return r;
}

void sound_once(u32 byte) {
    if (rd8(byte) == 0) wr8(byte, 3);
}

} // namespace

void f_06030fc0(u32 a, u32 b, s32 dist) {
    const s32 sa = get32(a, C::Speed), sb = get32(b, C::Speed);
    // Only a faster player's car is handled here; otherwise the general collision routine takes
    // over.
    if (sb >= sa) {
        f_0603136e(a, b, dist);
        return;
    }
    const s32 u =
        bearing_of(sub32(get32(b, C::X), get32(a, C::X)), sub32(get32(b, C::Z), get32(a, C::Z)));
    const s32 up = bearing_of(sub32(get32(b, C::LastX), get32(a, C::LastX)),
                              sub32(get32(b, C::LastZ), get32(a, C::LastZ)));
    const s32 yaw = get32(a, C::Yaw);
    const SideView v = side_view(yaw, u);
    f_06031340(v.m);
    const bool sidePrev = off_yaw(yaw, up) < 0x8000;
    s32 overlap = dist; // a car that passed through the other's side is pushed by dist
    // If the other car changed sides while beside, the cars went through each other and the radius
    // test no longer tells the depth, so it is skipped.
    if (!(sidePrev != v.side && v.zone)) {
        overlap = sub32(add32(get(CarRadiusTable[v.k]), car_radius(b, C::Yaw.off, u)), dist);
        if (overlap <= 0) return;
    }
    const u32 indexB = (b - CarTable) / C::Size;
    const bool granted = claim_tick_impulse(a, indexB);
    // The wreck's result replaces the threshold, as the game leaves it in the register.
    u32 limit = as_u32(PlayerCrashSpeedGap);
    if (opposite_headings(a, b)) {
        if (add32(sa, sb) > as_s32(limit)) car_hit_wreck(a, b, granted);
    } else {
        const s32 gap = sub32(sa, sb);
        if (gap > as_s32(limit)) limit = car_hit_wreck(a, b, granted);
        s32 w = 0;
        // A fast contact at the nose or tail only raises a side event; the speeds are then left
        // alone.
        if (!v.zone && gap >= as_s32(limit >> 1)) {
            wr32(a + C::State,
                 rd32(a + C::State) | (sidePrev ? CarState::SideEventB : CarState::SideEventA));
        } else if (heads_within_quarter(get32(a, C::Heading), u, w)) {
            if (v.zone) {
                put32(b, C::Yaw, get32(a, C::Yaw));
                put32(b, C::LaneCountdown, 8);
            }
            if (granted) {
                // The exchange is an eighth of the gap times the cosine: a gap of 0x800 met
                // straight on moves 0x100 from the player's speed to the other car's target speed.
                const s32 x = asr32(fixmul(as_s32(as_u32(gap) >> 2), cosine(w)), 1);
                put32(b, C::TargetSpeed, add32(sb, x));
                put32(a, C::Speed, sub32(get32(a, C::Speed), x));
            }
        }
    }
    s32 p = overlap;
    u32 theta = as_u32(u);
    if (!v.zone) {
        sound_once(CarContactSound.addr);
    } else {
        const bool g = rd16(ContactFrontFlag) != 0;
        u32 bit, sound;
        if (sidePrev) {
            bit = g ? 0x100 : 0x40;
            sound = SideContactSoundA.addr;
        } else {
            bit = g ? 0x200 : 0x80;
            sound = SideContactSoundB.addr;
        }
        wr32(a + C::State, rd32(a + C::State) | bit);
        sound_once(sound);
        // Only the sideways part of the overlap counts. After a pass-through 0.85 (0xD999) is
        // added, and theta points to the side the other car was on before, so it is put back
        // there.
        p = fixmul(overlap, v.q);
        if (sidePrev != v.side) p = add32(p, 0xD999);
        theta = as_u32(get16(a, C::YawLow)) + 0x4000 + (sidePrev ? 0 : 0x8000);
    }
    const s32 model = get16(a, C::Model);
    const u32 share = as_u32(p);
    u32 own, other;
    // Models from 8 up take the whole push themselves, 6 and 7 give it all to the other car, and
    // the rest split it: 0x1000 becomes 0x400 for the player's car and 0xC00 for the other.
    if (model >= 8) {
        own = share;
        other = 0;
    } else if (model == 6 || model == 7) {
        own = 0;
        other = share;
    } else {
        own = share >> 2;
        other = (share >> 1) + (share >> 2);
    }
    push_car(b, theta, as_s32(other));
    push_car(a, theta + 0x8000, as_s32(own));
}

uint32_t entry_0603053c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603053c>(r4, r5, r6, r7);
}
uint32_t entry_0603072e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603072e>(r4, r5, r6, r7);
}
uint32_t entry_06030a06(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06030a06>(r4, r5, r6, r7);
}
uint32_t entry_06030a9c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06030a9c>(r4, r5, r6, r7);
}
uint32_t entry_06030b68(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06030b68>(r4, r5, r6, r7);
}
uint32_t entry_06030dfe(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06030dfe>(r4, r5, r6, r7);
}
uint32_t entry_06030ee0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06030ee0>(r4, r5, r6, r7);
}
uint32_t entry_06030fc0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06030fc0>(r4, r5, r6, r7);
}
uint32_t entry_06031340(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    f_06031340(r4);
    return 0;
}

} // namespace kel::vtr
