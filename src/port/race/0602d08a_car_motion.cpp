// Module 0x0602D08A..0x0602ECF2: car motion (slide response, speed, motion, spin, pit-lane
// entry, the per-tick physics driver of the player car) and the pit stop.
#include "port/race/0602d08a_car_motion.h"

#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/06034f08_runtime_library.h"
#include "port/core/core_ram.h"
#include "port/core/maths_core.h"
#include "port/modes/06012050_race_intro.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/race/060081f4_hit_reactions.h"
#include "port/race/0600c302_computer_cars.h"
#include "port/race/0600d266_race_order.h"
#include "port/race/0602c494_tyres_and_sort.h"
#include "port/race/0602efcc_controls_and_drivetrain.h"
#include "port/race/0603053c_walls.h"
#include "port/race/060321c0_pit_figures.h"
#include "port/race/06033020_course_map.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"

namespace kel::vtr {

using namespace mem;
using namespace race;
using C = race::CarRecord;

namespace {

constexpr s32 RpmLimit = 8500;
// 2^32 / 120.1: the rpm of a wheel speed (bits 32..47 of the product).
constexpr s32 RpmOfWheelSpeed = 35761297;

u32 viewed() {
    return rd32(ViewedCar);
}

// Engine rpm and rev-limit excess of a car from its speed and gear.
void rpm_from_speed(u32 car) {
    // The masked product keeps only 16 bits, so hi lies in 0..65535. It is split into a capped rpm
    // and the remainder: a wheel value of 1201000 gives hi 9999, stored as Rpm 8500 and RpmExcess
    // 1499. Below the limit the excess is 0.
    const s32 ratio = get(GearRatios[as_u32(get16(car, C::Gear))]);
    const s32 wheel = fixmul(ratio, get32(car, C::Speed));
    const s32 hi =
        as_s32(static_cast<u32>(static_cast<u64>(mul64(wheel, RpmOfWheelSpeed)) >> 32) & 0xFFFF);
    const s32 rpm = hi == 0 ? 0 : (hi < RpmLimit ? hi : RpmLimit);
    put32(car, C::Rpm, rpm);
    put32(car, C::RpmExcess, hi - rpm > 0 ? hi - rpm : 0);
}

// The set-up tick of the physics: per-model values into the car, then the first controls.
void physics_set_up(u32 v) {
    wr8(CarSoundEngineByte, 80);
    // Moving the phase on here makes the next tick read the following entry of PhysicsPhaseTable,
    // so the set-up does not repeat.
    wr32(PhysicsPhase, rd32(PhysicsPhase) + 1);
    put32(v, C::YawRate, 0);
    put32(v, C::FrontGrip, 0x10000);
    put32(v, C::RearGrip, 0x10000);
    for (u32 k = 0; k < 4; ++k) wr32(v + C::Surfaces.off + 4 * k, 1);
    put32(v, C::WallDirection, -0x10000);
    // The per-model tables for slide bytes and gains hold pairs: entry 2 * m is the front value
    // and 2 * m + 1 the rear one. Model 3 uses entries 6 and 7.
    const u32 m = as_u32(get16(v, C::Model));
    set(v + C::FrontSlideByte, get(ModelSlideBytes[2 * m]));
    set(v + C::RearSlideByte, get(ModelSlideBytes[2 * m + 1]));
    wr32(v + C::TorqueCurve, rd32(TorqueCurves[m]));
    // The gains follow the same Analog field by which f_0602ecf2 later picks f_0602d08a or
    // f_0602d43c, so the table and the handler have to stay paired.
    const Table<u16> gains = getu16(v, C::Analog) != 0 ? SlideGainsAnalog : SlideGainsDigital;
    wr16(v + C::FrontSlideGain, rd16(gains[2 * m]));
    wr16(v + C::RearSlideGain, rd16(gains[2 * m + 1]));
    f_060302c6();
}

// (a * b) >> 24 of a 16-bit gain and a 32-bit force, the product in 64 bits.
s32 gain_product(s32 gain, s32 force) {
    // A 16-bit by 32-bit product has at most 48 significant bits, so the shift by 24 leaves a
    // value that fits 32 bits and the casts lose nothing. The shift is arithmetic and rounds
    // negative products down.
    return as_s32(static_cast<u32>(static_cast<u64>(asr64(mul64(gain, force), 24))));
}

} // namespace

// ---- Per-tick physics ----

void f_0602ecf2() {
    const u32 v = viewed();
    // The table yields a handler address, which is compared with the known ones instead of being
    // called. An address that matches neither goes to raise_unported.
    const u32 step = rd32(PhysicsPhaseTable[rd32(PhysicsPhase)]);
    if (step == PhysicsSetUp)
        physics_set_up(v);
    else if (step == PhysicsRunning)
        f_0602fda4();
    else
        raise_unported(step);

    f_0602eff0();
    wr32(PitLaneTimer, 0);
    // Taken before the steps below, so SpinAtStart holds the countdown as it stood when the tick
    // began.
    put16(v, C::SpinAtStart, get16(v, C::SpinCountdown));

    f_0602f3ec();
    f_0602f7bc();
    f_0602f0e8();
    if (getu16(v, C::Manual) != 0)
        f_0602f270();
    else
        f_0602f17c();
    f_0602f474();
    f_0602f4b4();

    f_0602f5b6();
    f_06027358(rd32(v + C::Roll), v + C::RollSine.off, v + C::RollCosine.off);
    // These three must come before the slide response, which reads the force limits, grip factors,
    // drive force and steer angle they produce for this tick.
    f_0602c690();
    f_0602c8e2();
    f_0602ca84();

    if (getu16(v, C::Analog) != 0)
        f_0602d08a();
    else
        f_0602d43c();

    f_0602cdf6();
    // Speed is integrated first because the motion step after it uses both the new Speed and the
    // speedCarry left by f_0602d814.
    f_0602d814();
    f_0602d8bc();

    // The contact bits are cleared last, so everything called above still sees those set since the
    // previous tick.
    wr32(v + C::State, rd32(v + C::State) & ~CarState::ContactBits);
}

// ---- Slide response ----

namespace race {

// Turns the ratio f / a into a signed 16-bit angle. The divisor a must not be zero; slide_response
// calls this only when the squared speed is at least 1.
s16 slide_angle(u32 car, s32 f, s32 a, u32 o) {
    const u32 angle = f_06027378(core::fixed_divide(f, a));
    // An angle whose low 16 bits are zero is replaced by the car's slide byte at offset o, which
    // physics_set_up loaded from the model table.
    if (sext16(angle) == 0) return static_cast<s16>(get8(car, o));
    return static_cast<s16>(sext16(angle));
}

// Works in a fixed order: arm or run the slide countdown, which lowers RearGrip; derive the new
// YawRate from the lowered grip; then derive TurnRateTarget from the new YawRate. Moving a stage
// would feed it values from the previous tick. The analog and digital modes share the code and
// differ in the trigger, the countdown rate, the speed factor and one shift.
void slide_response(const SlideParams& p) {
    const u32 v = viewed();
    const s32 t = get32(v, C::LastTurn);
    const bool analog = p.mode == 1;

    if (get16(v, C::SlideCounter) <= 0 && get32(v, C::DisplaySpeed) >= p.minimum) {
        // Adding 0x300 and comparing unsigned tests both ends at once: yaw rates from -0x300 to
        // 0x300 pass, while -0x301 wraps to a huge value and fails.
        const bool trigger = analog
                                 ? as_u32(get32(v, C::YawRate)) + 0x300 <= 0x600
                                 : get32(v, C::SteerAngle) != 0 && get32(v, C::RearGrip) <= 0x6800;
        const s32 size = abs32(t);
        if (trigger && size > p.limit) {
            const s32 d = size - p.limit;
            // The countdown starts at the excess over the limit, held between 4 and p.steps. An
            // excess of 2 still gives 4 ticks.
            put16(v, C::SlideCountdown, d <= 4 ? 4 : (d < p.steps ? d : p.steps));
        }
    }

    s32 n = get16(v, C::SlideCountdown);
    if (n > 0) {
        const s32 drive = get32(v, C::DriveForce);
        // The countdown runs three times as fast when the drive force is negative in analog mode,
        // or exactly zero in digital mode.
        const s32 k = (analog ? drive < 0 : drive == 0) ? 3 : 1;
        if (is_real_tick()) n -= k;
        put16(v, C::SlideCountdown, n);
        // e is the elapsed part of the countdown in 16.16, and RearGrip is scaled by e / steps.
        // With 20 steps and n at 4, the grip is multiplied by 16/20; a larger n means less grip.
        s32 e = mul32(p.steps - n, 65536);
        // 0x5555 is one third in 16.16. Index 0 takes back two thirds of k, index 1 one third and
        // index 2 nothing, so the grip ramp moves in thirds of a tick. This can make e negative,
        // which the next statement turns into zero grip.
        if (subframe_active()) e = sub32(e, mul32(mul32(2 - machine()->subframeIndex, k), 0x5555));
        put32(v, C::RearGrip,
              e >= 0
                  ? as_s32(core::fixed_divide(fixmul(get32(v, C::RearGrip), e), shl32(p.steps, 16)))
                  : 0);
        f_0602d7e4();
    }

    const s32 yawRate = get32(v, C::YawRate);
    const s32 c = sext16(as_u32(fixmul(sext16(as_u32(t)), cosine(yawRate))));

    // Uses RearGrip after the countdown above has reduced it, so a running slide also narrows the
    // rear angle limit.
    const s32 rb = gain_product(get16(v, C::RearSlideGain),
                                fixmul(get32(v, C::RearGrip), get32(v, C::RearLimit)));
    const s32 s = get32(v, C::Speed);
    s32 w;
    s32 a;
    // 256 is the smallest speed whose fixed-point square is not zero: 256 * 256 >> 16 is 1, while
    // 255 * 255 >> 16 is 0. The branch therefore also guards the division in slide_angle, and a ==
    // 0 marks the case for the front axle below.
    if (s < 256) {
        w = rb < 0 ? -0x4000 : 0x4000;
        a = 0;
    } else {
        a = fixmul(s, s);
        w = slide_angle(v, rb, a, C::RearSlideByte.off);
    }

    const s32 steer = get32(v, C::SteerAngle);
    // Steering against the yaw rate at low speed, while SlideCounter runs, shrinks the rear limit
    // by the cosine of 4.5 times the steer angle. A steer of 3640 gives 16380, almost a quarter
    // turn, so w falls close to 0; negative results become 0.
    if (get16(v, C::SlideCounter) > 0 && get32(v, C::DisplaySpeed) < 70 &&
        signs_differ(steer, yawRate)) {
        const s32 cut = sext16(as_u32(fixmul(w, cosine(mul32(9, asr32(steer, 1))))));
        w = cut > 0 ? cut : 0;
    }

    // The yaw rate is pulled toward -c, with -yawRate first held within three times w and the
    // change then held within 768. Unlimited, seven eighths of the gap closes per tick: yawRate
    // 256 and c -100 give d -156 and a step of -136, leaving 120.
    const s32 w3 = mul32(3, sext16(as_u32(w)));
    const s32 y = neg32(yawRate);
    const s32 cl = y >= 0 ? (y < w3 ? y : w3) : (y > neg32(w3) ? y : neg32(w3));
    s32 d = sub32(cl, c);
    bool flag;
    if (d <= -768) {
        d = -768;
        flag = true;
    } else if (d >= 768) {
        d = 768;
        flag = true;
    } else {
        flag = cl != y;
    }
    // 0xE000 is 7/8 in 16.16, the same share as d - d / 8 below. The flag marks a limited change,
    // which is a constant amount and is split evenly over the sub-frames instead.
    if (subframe_active() && !flag)
        put32(v, C::YawRate, add32(yawRate, subframe_factor(0xE000, d)));
    else
        put32(v, C::YawRate, add32(yawRate, split_tick_step(d - asr32(d, 3))));

    const s32 fb = gain_product(get16(v, C::FrontSlideGain),
                                fixmul(get32(v, C::FrontGrip), get32(v, C::FrontLimit)));
    const s32 r = a != 0 ? slide_angle(v, fb, a, C::FrontSlideByte.off) : 0x4000;

    // Maps display speeds 50..250 to q 0..256. At 150, q is 128 and nn is 1024 in analog mode or
    // 896 in digital mode. nn never falls below 512, so the later division by it cannot be by
    // zero.
    const s32 ds = clamp32(get32(v, C::DisplaySpeed), 50, 250);
    const s32 q = sext16(as_u32(div32((ds - 50) << 8, 200)));
    const s32 nn = q * (analog ? 4 : 3) + 512;

    const s32 newYawRate = get32(v, C::YawRate);
    const s32 m = sub32(steer, newYawRate);
    const s32 prod = mul32(sext16(as_u32(r)), sext16(as_u32(nn)));
    // The two shifts differ for a negative product: -256 becomes -1 in analog mode but 0xFFFFFF in
    // digital mode. They cannot be merged into one.
    s32 o = analog ? asr32(prod, 8) : as_s32(as_u32(prod) >> 8);
    // Here the yaw rate has gone beyond the steer angle on the same side. The front limit then
    // fades as steer nears 4064: a steer of 1016 keeps three quarters of o, and 4064 leaves none.
    if (signs_differ(steer, m)) {
        const s32 pp = steer < 0 ? -4064 : 4064;
        o = div32(mul32(sub32(pp, steer), o), pp);
    }
    // Limits o to the size of m and gives it the sign of m.
    if (m >= 0)
        o = o < m ? o : m;
    else
        o = neg32(o) > m ? neg32(o) : m;

    // With m and o both 400 and nn 1024, x is 100 - 400 = -300. Both branches below move
    // TurnRateTarget seven eighths of the way to x.
    const s32 x = sub32(div32(mul32(o, 256), nn), m);
    const s32 target = get32(v, C::TurnRateTarget);
    if (subframe_active())
        put32(v, C::TurnRateTarget, add32(target, subframe_factor(0xE000, sub32(x, target))));
    else
        put32(v, C::TurnRateTarget, sub32(x, asr32(sub32(x, target), 3)));

    if (get32(v, C::DisplaySpeed) > 65) {
        if (newYawRate <= -0x3280) wr32(v + C::State, rd32(v + C::State) | 0x50000000);
        if (newYawRate >= 0x3280) wr32(v + C::State, rd32(v + C::State) | 0x60000000);
    }
    // The clamp comes after TurnRateTarget was computed, so that value still reflects the
    // unclamped rate. The ends differ: exactly -0x3400 sets HitCountdown, exactly 0x3400 does not.
    if (newYawRate <= -0x3400) {
        put32(v, C::YawRate, -0x3400);
        put16(v, C::HitCountdown, 1);
    } else if (newYawRate > 0x3400) {
        put32(v, C::YawRate, 0x3400);
        put16(v, C::HitCountdown, 1);
    }
}

// ---- Motion ----

void motion_step(u32 car, u16 angle, s32 s, s32 x) {
    // The old position must be saved before X and Z change. StepX and StepZ keep the movement of a
    // whole tick at speed s, while the position advances only by this call's share. The correction
    // x enters the position alone, so the stored step does not include it.
    put32(car, C::LastX, get32(car, C::X));
    put32(car, C::LastZ, get32(car, C::Z));
    const s32 sn = sine(angle), cs = cosine(angle);
    const s32 dx = fixmul(sn, s), dz = fixmul(cs, s);
    put32(car, C::StepX, dx);
    put32(car, C::StepZ, dz);
    const s32 mx = x != 0 ? fixmul(sn, add32(s, x)) : dx;
    const s32 mz = x != 0 ? fixmul(cs, add32(s, x)) : dz;
    put32(car, C::X, add32(get32(car, C::X), split_tick_step(mx)));
    put32(car, C::Z, add32(get32(car, C::Z), split_tick_step(mz)));
}

} // namespace race

void f_0602d08a() {
    slide_response(AnalogSlide);
}
void f_0602d43c() {
    slide_response(DigitalSlide);
}

void f_0602d7e4() {
    const u32 v = viewed();
    if (get32(v, C::DisplaySpeed) < 1) return;
    const s32 c = get16(v, C::SlideCounter);
    // A counter above 3 is left to run. Zero is loaded with 10 and other values up to 3 with 7, so
    // repeated calls during a slide keep the counter positive, and slide_response cannot arm a new
    // countdown until it has run out.
    if (c <= 3) put16(v, C::SlideCounter, c != 0 ? 7 : 10);
}

void f_0602d814() {
    const u32 v = viewed();
    const s32 before = get32(v, C::Speed);
    const s32 after = add32(before, split_tick_step(get32(v, C::Acceleration)));
    if (after < 0) {
        put32(v, C::Speed, 0);
        put32(v, C::Acceleration, 0);
    } else {
        put32(v, C::Speed, after);
    }
    // Taken after the clamp at zero, so it is the change that really happened: speed 100 with a
    // step of -300 gives a carry of -100. f_0602d8bc passes it to motion_step as the correction in
    // sub-frame mode.
    machine()->speedCarry = sub32(get32(v, C::Speed), before);
    rpm_from_speed(v);
}

// Same calculation as at the end of f_0602d814, but for the car in CurrentCar, which the pit-lane
// step works on.
void f_0602d82a() {
    rpm_from_speed(rd32(CurrentCar));
}

void f_0602d8bc() {
    const u32 v = viewed();
    // A spinning car takes its yaw, heading, speed and position from f_0602d924 alone; running the
    // normal motion as well would move it twice.
    if (get16(v, C::SpinCountdown) != 0) {
        f_0602d924(v);
        return;
    }
    put32(v, C::DrawnYaw, get32(v, C::Yaw));
    // Heading is stored in the opposite sense to the angle motion_step expects, hence the
    // negation.
    motion_step(v, static_cast<u16>(as_u32(neg32(get32(v, C::Heading)))), get32(v, C::Speed),
                subframe_active() ? machine()->speedCarry : 0);
}

void f_0602d924(u32 c) {
    // One fifteenth of SpinTurn is applied per tick. Only Yaw and DrawnYaw turn; Heading is held
    // at SpinHeading, so the car rotates while travelling in a straight line.
    const s32 w = split_tick_step(div32(get32(c, C::SpinTurn), 15));
    const s32 yaw = get32(c, C::Yaw);
    put32(c, C::Yaw,
          (rd32(c + C::State) & CarState::SpinLeft) != 0 ? add32(yaw, w) : sub32(yaw, w));
    put32(c, C::DrawnYaw, get32(c, C::Yaw));
    put32(c, C::Heading, get32(c, C::SpinHeading));

    const u32 f = rd32(SpinDecay[as_u32(get16(c, C::SpinCountdown))]);
    put32(c, C::Speed, subframe_scale(f, get32(c, C::Speed)));

    // Speed has decayed only as far as this sub-frame. The loop applies the decays still to come
    // up to index 2, twice from index 0 and once from index 1, and x is the difference. Each
    // sub-frame thus moves the car by a share of the same end-of-tick speed.
    s32 x = 0;
    if (subframe_active() && machine()->subframeIndex < 2) {
        s32 ahead = get32(c, C::Speed);
        for (u32 k = machine()->subframeIndex; k < 2; ++k) ahead = subframe_scale(f, ahead);
        x = sub32(ahead, get32(c, C::Speed));
    }

    const u16 heading = static_cast<u16>(as_u32(neg32(get32(c, C::SpinHeading))));
    // At low display speed the car covers a fixed distance per tick, however far Speed has
    // decayed.
    if (get32(c, C::DisplaySpeed) <= 40)
        motion_step(c, heading, 0x6AAA, 0);
    else
        motion_step(c, heading, get32(c, C::Speed), x);
}

void f_0602d9f0() {
    const u32 v = viewed();
    bool flag = false;
    // ANDing the four words leaves the bits common to all wheels. Entry needs exactly 0x41, so one
    // wheel lacking either bit blocks it.
    u32 all = 0xFFFFFFFFu;
    for (u32 k = 0; k < 4; ++k) all &= rd32(v + C::Surfaces.off + 4 * k);
    const bool course = rd32(CourseNumber) != 1 || get32(v, C::Z) < -0x1000000;
    // Entry is refused on the last lap: with LapsToRun 3, Lap may be at most 1. Crash, wobble,
    // wall-scrape and spin timers must all have run out.
    if (get32(v, C::Lap) < sub32(as_s32(rd32(LapsToRun)), 1) && course &&
        get32(v, C::CrashTimer) == 0 && get32(v, C::WobbleTimer) == 0 &&
        get16(v, C::WallScrapeTimer) == 0 && get16(v, C::SpinCountdown) == 0 && all == 0x41) {
        const u32 cur = rd32(CurrentCar);
        const s32 off = sext16(as_u32(sub32(get32(cur, C::Heading), get32(cur, C::RoadDirection))));
        // One unsigned comparison accepts headings from -0x17FE to 0x800 relative to the road, a
        // deliberately uneven window that must keep its offset.
        if (as_u32(add32(off, 0x17FE)) <= 0x1FFE) {
            flag = true;
            if ((rd32(v + C::State) & CarState::WrongWay) == 0 && rd8(PitEntryLatch) == 0) {
                wr32(v + C::State, rd32(v + C::State) | CarState::InPitLane);
                wr32(PitLaneTimer, 60);
                wr32(PitFlag, 1);
                flag = false;
            }
        }
    }
    // The latch is set when the conditions hold but entry was refused, for example for a car going
    // the wrong way. It stays set until the conditions fail once, so turning round on the spot
    // does not start a pit stop.
    wr8(PitEntryLatch, flag ? 0xFF : 0);
}

// Sets the reference pair that f_0602e610 compares against, so that the next comparison starts
// without a change of neighbours.
void f_0602e5e4() {
    const u32 v = viewed();
    wr32(CarAheadCopy, rd32(v + C::CarAhead));
    wr32(CarBehindCopy, rd32(v + C::CarBehind));
}

// ---- Overtaking cue ----

void f_0602e610() {
    const u32 a = rd32(ViewedCar);
    const u32 ahead = rd32(a + C::CarAhead), behind = rd32(a + C::CarBehind);
    const u32 was_ahead = rd32(CarAheadCopy), was_behind = rd32(CarBehindCopy);
    u32 other = 0;
    // Only a direct exchange counts: the car now ahead was behind, or the car now behind was
    // ahead. Any other change of neighbour leaves other at 0 and gives no cue.
    if (ahead != was_ahead) {
        if (ahead == was_behind)
            other = ahead; // it has passed the viewed car
        else if (behind == was_ahead)
            other = behind; // the viewed car has passed it
    }
    if (other != 0) {
        const s32 d = abs32(sub32(get32(other, C::DisplaySpeed), get32(a, C::DisplaySpeed)));
        const s32 dx = sub32(get32(other, C::X), get32(a, C::X));
        const s32 dz = sub32(get32(other, C::Z), get32(a, C::Z));
        const s32 r = car_distance(dx, dz);
        if (abs32(r) < 0xF0000) {
            const u32 g = f_0602744c(as_u32(dx), as_u32(dz));
            // The added 0x10000 keeps t negative for headings 0..0xFFFF, so abs32 does not fold
            // left onto right. For heading 0x3000 and bearing 0x1000, abs32(t) is 0xE000 and side
            // is false; without the addition it would be 0x2000 and side true.
            const s32 t = sub32(get32(a, C::Heading), as_s32(((0u - g) & 0xFFFF) + 0x10000));
            bool side = (as_u32(abs32(t)) & 0xFFFF) < 0x8000;
            if (rd8(MirrorFlag) != 0) side = !side;
            u32 word = side ? 0xAE1105FFu : 0xAE1106FFu;
            // A speed difference of 80 or more selects another pair of requests: 0xAE1105FF
            // becomes 0xAE1109FF and 0xAE1106FF becomes 0xAE110AFF.
            if (d >= 80) word += 0x400;
            f_0601d5f4(0, word);
        }
    }
    // Updated on every call, even when the other car was too far away, so one exchange is
    // considered only once.
    wr32(CarAheadCopy, ahead);
    wr32(CarBehindCopy, behind);
}

// ---- Pit stop ----

namespace {

// The five handlers of the state table, by their SH-2 addresses.
constexpr u32 PitApproach = 0x0602DC58;
constexpr u32 PitLoadStep = 0x0602DD10;
constexpr u32 PitRunStep = 0x0602DE60;
constexpr u32 PitFinish = 0x0602E078;
constexpr u32 PitEnd = 0x0602E108;

// Equal to 250 * 910, the scale f_0602e4bc applies to the target speeds of the pit points.
constexpr s32 PitEntrySpeed = 227500;

bool sound_on() {
    return rd32(SoundOffFlag) == 0;
}

u32 course_word(u32 table) {
    return rd32(table + 4 * rd32(CourseNumber));
}

// One camera value of a step: its flag, value word, target word and step word, and the
// offset of its target in a PitCameraStep. Plain addresses: one loop walks words of both signs.
struct PitValue {
    u32 flag, value, target, step, source;
};
constexpr PitValue PitValues[] = {
    {PitStepBit::EyeX, PitCameraOffsetX.addr, PitTargetEyeX.addr, PitStepEyeX.addr,
     PitCameraStep::EyeX},
    {PitStepBit::EyeZ, PitCameraOffsetZ.addr, PitTargetEyeZ.addr, PitStepEyeZ.addr,
     PitCameraStep::EyeZ},
    {PitStepBit::Pitch, CameraPitch.addr, PitTargetPitch.addr, PitStepPitch.addr,
     PitCameraStep::Pitch},
    {PitStepBit::Yaw, CameraYaw.addr, PitTargetYaw.addr, PitStepYaw.addr, PitCameraStep::Yaw},
    {PitStepBit::Distance, CameraDistance.addr, PitTargetDistance.addr, PitStepDistance.addr,
     PitCameraStep::Distance},
};

// Moves the value toward the target by the step (its share in sub-frame mode), never past
// it; taken in 64 bits so that a step as large as a jump cannot wrap.
void pit_value_approach(u32 target, u32 value, u32 step) {
    // The step is a magnitude and the direction comes from comparing value with target. From 90
    // toward 100 with step 20, the result is 100, not 110.
    const s64 t = as_s32(rd32(target)), v = as_s32(rd32(value));
    const s64 s = split_tick_step(as_s32(rd32(step)));
    const s64 r = t < v ? (v - s > t ? v - s : t) : (v + s < t ? v + s : t);
    wr32(value, as_u32(static_cast<s32>(r)));
}

void pit_approach() {
    const u32 v = rd32(CurrentCar);
    if (is_real_tick()) {
        wr32(PitApproachCounter, rd32(PitApproachCounter) + 1);
        // The test is for equality so that f_060321c0 runs once per stop. pit_lane_car_step runs
        // after this and calls f_0603226c from the same count on.
        if (rd32(PitApproachCounter) == 40) {
            f_060321c0();
            wr8(PitViewKind, 1);
        }
    }
    const s32 y = as_s32(course_word(PitYaws.addr));
    const s32 yaw = as_s32(rd32(CameraYaw));
    // A yaw below the course's value climbs by 256 a tick, or 85, 85 and 86 over three sub-frames;
    // a yaw above it is set to the course's value at once.
    if (y > yaw) {
        const s32 turned = add32(yaw, tick_constant(256, 85, 86));
        wr32(CameraYaw, as_u32(turned >= y ? y : turned));
    } else {
        wr32(CameraYaw, as_u32(y));
    }
    if (is_real_tick() && get32(v, C::DisplaySpeed) == 0) {
        wr8(FigureCounting, 255);
        wr8(PitViewKind, 2);
        wr32(PitState, 1);
    }
}

// Runs the current camera step; false when it had no ticks left and the next one is due.
bool pit_run_step_once() {
    if (is_real_tick()) {
        f_06012afa();
        // The zero test precedes the decrement, so a step loaded with N ticks moves its values on
        // N real ticks, and the next real tick advances the index.
        if (rd32(PitStepTicks) == 0) {
            wr32(PitStepIndex, rd32(PitStepIndex) + 1);
            wr32(PitState, 1);
            return false;
        }
        wr32(PitStepTicks, rd32(PitStepTicks) - 1);
    }
    const u32 flags = rd32(PitStepFlags);
    for (const PitValue& p : PitValues)
        if ((flags & p.flag) != 0) pit_value_approach(p.target, p.value, p.step);
    return true;
}

// Loads the camera step at the index and runs it; a step that runs out at once loads the
// next one (a loop here, so that a run of steps without ticks cannot deepen the stack).
void pit_load_step() {
    for (;;) {
        const u32 s = course_word(PitCameraSteps.addr) + PitCameraStep::Size * rd32(PitStepIndex);
        const u32 flags = rd32(s + PitCameraStep::Flags);
        // The end marker returns before any target is loaded, so pit_finish still finds the
        // targets of the last real step.
        if (flags == 0xFFFFFFFFu) {
            wr32(PitStepIndex, 0);
            wr32(PitState, 3);
            return;
        }
        wr32(PitState, 2);
        wr32(PitStepFlags, flags);
        const u32 ticks = rd32(s + PitCameraStep::Ticks);
        wr32(PitStepTicks, ticks);
        // All five targets are loaded, including those whose flag is clear, because pit_finish
        // copies every one of them.
        for (const PitValue& p : PitValues) wr32(p.target, rd32(s + p.source));
        for (const PitValue& p : PitValues) {
            if ((flags & p.flag) == 0) continue;
            // The pitch is reduced to 0..0xFFFF before the difference is taken; otherwise surplus
            // high bits would enlarge the step.
            if (p.flag == PitStepBit::Pitch) wr32(CameraPitch, rd32(CameraPitch) & 0xFFFF);
            if (ticks == 0) {
                // No division: the error word as the game's division would leave it, a step
                // of the error word's address, and the value jumps to its target.
                wr32(RuntimeErrorWord, RuntimeDivideByZero);
                wr32(p.step, RuntimeErrorWord.addr);
                wr32(p.value, rd32(p.target));
            } else {
                const s32 d = sub32(as_s32(rd32(p.target)), as_s32(rd32(p.value)));
                // The divisor is the first argument. A distance of -1000 over 40 ticks gives a
                // step of 25; the sign is dropped because pit_value_approach finds the direction
                // itself.
                wr32(p.step, as_u32(abs32(as_s32(f_06034ffc(ticks, as_u32(d))))));
            }
        }
        if (pit_run_step_once()) return;
    }
}

void pit_run_step() {
    if (!pit_run_step_once()) pit_load_step();
}

void pit_finish() {
    f_06012ac4();
    // Puts the values exactly on their targets, whatever the division into steps left over.
    wr32(PitCameraOffsetX, rd32(PitTargetEyeX));
    wr32(PitCameraOffsetZ, rd32(PitTargetEyeZ));
    wr32(CameraPitch, rd32(PitTargetPitch));
    wr32(CameraYaw, as_u32(sext16(rd32(PitTargetYaw))));
    wr32(CameraDistance, rd32(PitTargetDistance));
    wr32(CameraPitchOffset, 0xF300);
    wr32(CameraParamA, 0x6E0000);
    wr32(PitState, 4);
}

void pit_end() {
    const u32 v = rd32(CurrentCar);
    wr32(PitFlag, 0);
    wr32(CameraTargetMode, rd32(PitSavedMode));
    wr32(PitLaneTimer, 1);
    put32(v, C::Lift, 0);
    put16(v, C::Gear, 0);
    put16(v, C::RequestedGear, 0);
    wr32(PitState, 0);
}

// The state step: the handler named by the game's table for the state.
void pit_state_step() {
    const u32 state = rd32(PitState);
    // Between real ticks only states 0 and 2 run, as they move camera values by shares. The others
    // make one-time changes and wait for a real tick.
    if (!is_real_tick() && state != 0 && state != 2) return;
    const u32 handler = rd32(PitHandlerTable[state]);
    switch (handler) {
    case PitApproach: pit_approach(); break;
    case PitLoadStep: pit_load_step(); break;
    case PitRunStep: pit_run_step(); break;
    case PitFinish: pit_finish(); break;
    case PitEnd: pit_end(); break;
    default: raise_unported(handler);
    }
}

s32 countdown(s32 v) {
    return v != 0 ? v - 1 : v;
}

void pit_lane_car_step() {
    const u32 c = rd32(CurrentCar);
    if (is_real_tick() && rd32(BrakeDipTimer) != 0) {
        // The table is read before the decrement, so a timer started at 16 uses entries 16 down to
        // 1.
        wr32(BrakeDip, rd32(BrakeDipValues[rd32(BrakeDipTimer)]));
        wr32(BrakeDipTimer, rd32(BrakeDipTimer) - 1);
    }
    f_0600db64();
    // Past the last pit point the stop ends here, whatever state the camera sequence has reached;
    // PitState returns to 0 for the next stop.
    if (rd32(c + C::PitPoint) >= PitTargetCount) {
        wr32(CameraTargetMode, rd32(PitSavedMode));
        wr32(PitState, 0);
        wr32(PitFlag, 0);
        wr32(PitLaneTimer, 1);
        put32(c, C::Lift, 0);
        if (is_real_tick()) put32(c, C::LaneCountdown, countdown(get32(c, C::LaneCountdown)));
    } else if (is_real_tick()) {
        wr32(PitLaneTimer, rd32(PitLaneTimer) - 1);
        // Counting down from the 200 set by f_0602db00, this is reached after 160 real ticks and
        // clears the low byte of Damage.
        if (rd32(PitLaneTimer) == 40) wr32(c + C::Damage, rd32(c + C::Damage) & ~0xFFu);
        put32(c, C::LaneCountdown, countdown(get32(c, C::LaneCountdown)));
    }

    put32(c, C::Wheelspin, 0);
    f_0602f3ec();
    f_0602f7bc();
    f_06030a06();
    f_06030ee0();
    f_060085b8();
    f_0600c4f8();
    f_0602d82a();
    f_0602f17c();

    const s32 r = clamp32(get32(c, C::EngineValue), 1800, 8500);
    // 0x70800 is 1800 * 256, so 1800 gives 0, raised to 1, and 5000 gives 77. From about 7059
    // upward the result stays at 127. It fills bits 8..15 of the command: 77 makes 0xA0704DFF.
    const s32 k = clamp32(div32(asr32(sub32(mul32(r, 256), 0x70800), 1), 5300), 1, 127);
    if (is_real_tick() && sound_on())
        send_sound_command_if_changed(1, modes::SoundSlotEngine.addr,
                                      0xA07000FFu + (as_u32(k) << 8));

    // The car moves along its present heading first; f_0602e4bc then steers from the new position,
    // so its turn takes effect on the next call.
    f_0602e450(rd32(c + C::Heading));
    f_0602e4bc();
    f_0600ce66();
    f_0603053c(0);
    f_0600d780(0);
    put32(c, C::DrawnYaw, get32(c, C::Yaw));

    if (rd32(PitApproachCounter) >= 40) {
        if ((rd8(FigureFlags) & FigureFlag::Finished) != 0)
            wr8(PitViewKind, 0);
        else
            f_0603226c();
    }
}

} // namespace

void f_0602db00() {
    const u32 c = rd32(CurrentCar);
    if (sound_on()) {
        send_sound_command_if_changed(2, modes::SoundSlotGroup1.addr, 0xA17000FFu);
        send_sound_command_if_changed(3, modes::SoundSlotGroup2.addr, 0xA27000FFu);
    }
    wr32(PitState, 0);
    wr8(PitViewKind, 0);
    wr32(MessageBlinkCounter, 0);
    wr32(PitStepIndex, 0);
    wr32(PitLaneTimer, 200);
    for (u32 off : {C::Drag.off, C::SmoothedSteer.off, C::SteerAngle.off, C::PitPoint.off,
                    C::TurnRateTarget.off, C::YawRate.off, C::RearDemand.off})
        put32(c, off, 0);
    wr32(PitApproachCounter, 0);
    const s32 road = get32(c, C::RoadDirection);
    put32(c, C::Yaw, road);
    put32(c, C::Heading, road);
    // Only a car above 249 is slowed at once; a slower one keeps its speed and just receives the
    // target.
    if (get32(c, C::DisplaySpeed) > 249) put32(c, C::Speed, PitEntrySpeed);
    put32(c, C::TargetSpeed, PitEntrySpeed);
    wr32(PitFlag, 2);
    // The mode must be saved before the target mode is overwritten, since both ways out of the pit
    // lane restore it from here.
    wr32(PitSavedMode, rd32(CameraMode));
    wr32(CameraTargetMode, 2);
    f_0602dc18();
}

void f_0602dc18() {
    pit_state_step();
    pit_lane_car_step();
}

void f_0602e450(u32 h) {
    const u32 c = rd32(CurrentCar);
    if (get16(c, C::SpinCountdown) != 0) {
        f_0602d924(c);
        return;
    }
    motion_step(c, static_cast<u16>(0u - h), get32(c, C::Speed), 0);
}

void f_0602e4bc() {
    const u32 c = rd32(CurrentCar);
    const u32 p = course_word(PitTargets.addr) + PitTarget::Size * rd32(c + C::PitPoint);
    const s32 h = bearing_negated(get32(c, C::X), get32(c, C::Z), get32(p, PitTarget::X),
                                  get32(p, PitTarget::Z));
    const s32 travel = get32(c, C::Heading);
    // Wrapping to 16 bits picks the shorter way round: bearing 0x0100 and heading 0xFF00 give a
    // turn of 0x200. The turn is then limited to 256 a tick.
    const s32 e = sext16(as_u32(sub32(h, travel)));
    const s32 limit = tick_constant(256, 85, 86);
    const s32 turn = clamp32(e, neg32(limit), limit);
    const s32 turned = sext16(as_u32(add32(travel, turn)));
    put32(c, C::Yaw, turned);
    put32(c, C::Heading, turned);
    // The table speed is 16.16 and is scaled by 910: an entry of 250.0 gives 227500. The product
    // needs 64 bits before the shift.
    put32(c, C::TargetSpeed,
          as_s32(static_cast<u32>(
              static_cast<u64>(asr64(mul64(get32(p, PitTarget::Speed), 910), 16)))));
    // Waiting for the timer to reach zero keeps a car that stays too fast from restarting the dip
    // on every call.
    if (get32(c, C::Speed) > get32(c, C::TargetSpeed) && rd32(BrakeDipTimer) == 0) {
        wr32(BrakeDipTimer, 16);
        f_0602ccd0();
    }
    // The sum is negative once the bearing to the point is about a quarter turn or more off the
    // road direction, meaning the point has been passed. An offset of 0 gives 0x3FFF and keeps the
    // point; 0x5000 gives 0x8FFF, negative as 16 bits, and selects the next.
    if (sext16(as_u32(add32(sub32(h, get32(c, C::RoadDirection)), 0x3FFF))) < 0)
        put32(c, C::PitPoint, add32(get32(c, C::PitPoint), 1));
}

// ---- Entry callbacks ----

uint32_t entry_0602ecf2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602ecf2>(r4, r5, r6, r7);
}
uint32_t entry_0602d08a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602d08a>(r4, r5, r6, r7);
}
uint32_t entry_0602d43c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602d43c>(r4, r5, r6, r7);
}
uint32_t entry_0602d7e4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602d7e4>(r4, r5, r6, r7);
}
uint32_t entry_0602d814(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602d814>(r4, r5, r6, r7);
}
uint32_t entry_0602d82a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602d82a>(r4, r5, r6, r7);
}
uint32_t entry_0602d8bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602d8bc>(r4, r5, r6, r7);
}
// Inline: the spin motion of the car CurrentCar points to.
uint32_t entry_0602d924(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_0602d924(rd32(CurrentCar));
    return 0;
}
uint32_t entry_0602d9f0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602d9f0>(r4, r5, r6, r7);
}
uint32_t entry_0602e5e4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602e5e4>(r4, r5, r6, r7);
}
uint32_t entry_0602e610(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602e610>(r4, r5, r6, r7);
}

uint32_t entry_0602db00(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602db00>(r4, r5, r6, r7);
}
uint32_t entry_0602dc18(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602dc18>(r4, r5, r6, r7);
}
uint32_t entry_0602e450(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    // f_0602e450 is the one forwarded function here that takes an argument, the heading h.
    return forward<f_0602e450>(r4, r5, r6, r7);
}
uint32_t entry_0602e4bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602e4bc>(r4, r5, r6, r7);
}

} // namespace kel::vtr
