// Module 0x0602C494..0x0602CDF6: tyre and grip; the depth sort of the sort list.
// Also used by the core and the renderer.
#include "port/race/0602c494_tyres_and_sort.h"

#include "port/console_memory.h"
#include "port/core/maths_core.h"
#include "port/core/runtime_core.h"
#include "port/race/0602d08a_car_motion.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"

namespace kel::vtr {

using namespace mem;

// ---- Depth sort section ----

namespace {

// The sort's work areas, each checked once per call (see Run). A bucket that receives
// more than its 800 indices runs on into the next one (and the last into the key copy),
// as the game's does; the buckets' run reaches as far as a 16-bit count can.
struct RadixAreas {
    Record<2 * 32> counts{RadixCounts};
    Record<RadixBucketSize * 31 + 2 * 0x10000> buckets{RadixBuckets};
};

// Clearing the counts is enough to empty the buckets, because gather reads no further than each
// count.
[[gnu::always_inline]] inline void zero_counts(const RadixAreas& w) {
    for (u32 b = 0; b < 32; ++b) w.counts.put16(2 * b, 0);
}

// Adds at the end of the bucket, so indices with the same digit keep their order of arrival. The
// passes of the sort depend on that.
[[gnu::always_inline]] inline void append(const RadixAreas& w, u32 digit, u32 index) {
    const u32 c = w.counts.get16(2 * digit);
    w.buckets.put16(RadixBucketSize * digit + 2 * c, static_cast<u16>(index));
    w.counts.put16(2 * digit, static_cast<u16>(c + 1));
}

// Writes the buckets out one after another, lowest digit first. The counts are summed beforehand
// so that the output range can be set up once at its full length.
[[gnu::always_inline]] inline void gather(const RadixAreas& w, u32 out) {
    u32 total = 0;
    for (u32 b = 0; b < 32; ++b) total += w.counts.get16(2 * b);
    const Run to(out, 2 * total);
    u32 o = 0;
    for (u32 b = 0; b < 32; ++b) {
        const u32 c = w.counts.get16(2 * b);
        for (u32 t = 0; t < c; ++t, o += 2)
            to.put16(o, w.buckets.get16(RadixBucketSize * b + 2 * t));
    }
}

} // namespace

// Works on the counts and buckets as they stand in memory, so they must have been filled
// beforehand.
void radix_gather(u32 out) {
    gather(RadixAreas{}, out);
}

// Radix sort in three passes of 5 bits, lowest digit first, over bits 0 to 14; bit 15 has no
// effect. The keys are replaced by their indices in ascending key order: 7, 3, 5 becomes 1, 2, 0.
// Equal keys keep their order.
void f_0602c494(u32 count, u32 keys) {
    // A count of 0 is handled as 1, so the first halfword at keys is overwritten with index 0 even
    // then.
    const u32 n = count == 0 ? 1 : count;
    wr32(RadixBucketBaseWord, RadixBuckets);
    const RadixAreas w;
    const Run copy(RadixKeyCopy, 2 * n);
    const Run order(keys, 2 * n);
    // The first gather overwrites the keys, and the later passes still need them, so they are read
    // from this copy.
    for (u32 j = 0; j < n; ++j) copy.put16(2 * j, order.get16(2 * j));
    zero_counts(w);
    for (u32 j = 0; j < n; ++j) append(w, copy.get16(2 * j) & 0x1F, j);
    for (unsigned shift = 5; shift <= 10; shift += 5) {
        // Must come before the counts are cleared, since it needs them to read the last pass's
        // buckets.
        gather(w, keys);
        zero_counts(w);
        for (u32 p = 0; p < n; ++p) {
            // Walking the previous order, not the plain index, is what keeps the lower digits
            // sorted within each new bucket.
            const u32 i = order.get16(2 * p);
            append(w, (copy.get16(2 * i) >> shift) & 0x1F, i);
        }
    }
    gather(w, keys);
}

uint32_t entry_0602c494(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602c494>(r4, r5, r6, r7);
}

} // namespace kel::vtr

// ---- Tyre and grip section ----

namespace kel::vtr {

using namespace race;

namespace {

using C = race::CarRecord;

u32 viewed() {
    return rd32(ViewedCar);
}

// SurfaceGripTable: road surfaces in search order with their grip index.
struct SurfaceGrip {
    // The index selects an entry of ResponseCurve; it is not itself a grip value.
    u32 bit;
    s32 index;
};
constexpr SurfaceGrip SurfaceGripTable[] = {
    {0x01, 238}, {0x04, 180}, {0x02, 210}, {0x10, 246}, {0x20, 250},
};
constexpr s32 OtherSurfaceIndex = 150;

s32 curve(s32 index) {
    return get(ResponseCurve[as_u32(index)]);
}

s32 max32(s32 a, s32 b) {
    return a > b ? a : b;
}
s32 min32(s32 a, s32 b) {
    return a < b ? a : b;
}

} // namespace

namespace race {

// Averages the indices of the surfaces touched, then looks the average up in the curve. Bits 0x05
// give (238 + 180) / 2 = 209. Up to a display speed of 10 the grip is 1.0 whatever the surface.
s32 surface_grip(u32 car, u32 bits) {
    if (get32(car, C::DisplaySpeed) <= 10) return 0x10000;
    s32 sum = 0, n = 0;
    for (const SurfaceGrip& row : SurfaceGripTable) {
        if ((bits & row.bit) != 0) {
            sum += row.index;
            ++n;
        }
        bits &= ~row.bit;
    }
    // All bits outside the table count together as one surface: 0x09 gives (238 + 150) / 2 = 194.
    if (bits != 0) {
        sum += OtherSurfaceIndex;
        ++n;
    }
    if (n == 0) return 0;
    const s32 avg = n == 1 ? sum : n == 2 ? sum >> 1 : n == 4 ? sum >> 2 : div32(sum, n);
    return curve(avg);
}

} // namespace race

// Estimates the load on each axle from roll, pitch and acceleration, multiplies it by the surface
// grip, and moves FrontLimit and RearLimit toward the result. f_0602ca84 later divides these
// limits by the forces asked of the tyres.
void f_0602c690() {
    const u32 v = viewed();
    const s32 gf = surface_grip(v, rd32(v + C::Surfaces) | rd32(v + C::Surfaces.off + 4));
    const s32 gr = surface_grip(v, rd32(v + C::Surfaces.off + 8) | rd32(v + C::Surfaces.off + 12));
    const s32 ff = neg32(get32(v, C::FrontLateral));
    const s32 fr = neg32(get32(v, C::RearLateral));
    s32 sn = get32(v, C::RollSine);
    // The test looks at the front force alone, but the cleared sine counts for the rear load as
    // well.
    if (signs_differ(sn, ff)) sn = 0;
    const s32 cs = get32(v, C::RollCosine);
    // A negative pitch counts as 0, so just one direction of slope shifts load.
    const s32 p = fixmul(sine(asr32(max32(get32(v, C::Pitch), 0), 1)), 1605);
    const s32 a = get32(v, C::Acceleration);
    constexpr s32 K = 0x251B1285;
    // The front loses load with acceleration and the rear gains it. The shares 880.0 and 720.0 are
    // the same ones that f_0602ca84 uses for the roll.
    const s32 lf = add32(sub32(fixmul(ff, sn), fixmul(add32(p, a), K)), fixmul(cs, 0x3700000));
    const s32 lr =
        add32(add32(fixmul(fr, sn), fixmul(cs, 0x2D00000)), fixmul(add32(mul32(2, p), a), K));
    // Multiplies by 2.5. The bounds are 0.4 and 3.5 times the axle's share: 352.0 and 3080.0 in
    // front, 288.0 and 2520.0 at the rear.
    const s32 vf = clamp32(asr32(mul32(fixmul(gf, lf), 5), 1), 0x1600000, 0xC080000);
    const s32 vr = clamp32(asr32(mul32(fixmul(gr, lr), 5), 1), 0x1200000, 0x9D80000);
    const s32 front = get32(v, C::FrontLimit), rear = get32(v, C::RearLimit);
    if (!subframe_active()) {
        // Moves a quarter of the way per tick: from 1000 toward 2000 gives 1250.
        put32(v, C::FrontLimit, add32(front, asr32(sub32(vf, front), 2)));
        put32(v, C::RearLimit, add32(rear, asr32(sub32(vr, rear), 2)));
        return;
    }
    put32(v, C::FrontLimit, add32(front, subframe_factor(0x4000, sub32(vf, front))));
    // Does in one step what whole ticks do in two: a quarter of the way here, then the halving in
    // f_0602c8e2. Together those keep 3/8 of the old limit and add 1/8 of the target, which
    // settles at a fifth of the target at a rate of 5/8, or 0xA000.
    if (get16(v, C::LaunchCutTimer) > 0)
        put32(v, C::RearLimit, add32(rear, subframe_factor(0xA000, sub32(div32(vr, 5), rear))));
    else
        put32(v, C::RearLimit, add32(rear, subframe_factor(0x4000, sub32(vr, rear))));
}

// Sets and runs the car's handling timers, then lets those still running override forces and
// limits. Each timer is set above the place that reads it, so it acts in the same pass. Countdowns
// move on sub-frame 0 alone, which keeps their length in ticks.
void f_0602c8e2() {
    const u32 v = viewed();
    const u32 s = subframe_of_pass();
    const s32 steer = get32(v, C::SteerAngle);
    // Steering against the present yaw rate counts as no steering in the hard-cornering test.
    const s32 q = signs_differ(steer, get32(v, C::YawRate)) ? 0 : abs32(steer);
    const s32 ds = get32(v, C::DisplaySpeed);
    if (ds > 70 && signs_differ(get32(v, C::FrontLateral), get32(v, C::RearLateral)) &&
        get32(v, C::SmoothedSteer) > -4096)
        put16(v, C::CounterSteerTimer, 10);
    const bool hard = ds >= 100 && q >= 0xE00;
    if (get16(v, C::HitCountdown) != 0) put16(v, C::RearHoldTimer, 16);
    if (get32(v, C::Pitch) > 1280 && (((rd32(v + C::Surfaces.off + 8) & 4) != 0 && steer < 0) ||
                                      ((rd32(v + C::Surfaces.off + 12) & 4) != 0 && steer >= 0)))
        put16(v, C::CounterSteerTimer, 20);

    // Hard cornering adds back the one that the countdown takes, so the counter holds: 3 becomes 4
    // and is stored as 3. From the idle value -1 it reaches 0, which is enough to enter the block.
    const s32 c = get16(v, C::DriveCutCounter) + (hard && s == 0 ? 1 : 0);
    if (c >= 0) {
        put16(v, C::DriveCutCounter, s == 0 ? c - 1 : c);
        const s32 d = get32(v, C::DriveForce);
        // Squares are compared by their high words: the drive force against the rear lateral force
        // and the rear limit together. With k at 0 the drive force falls to 0; with k at 1, t
        // equals d and the force stays.
        const s32 a = as_s32(static_cast<u32>(static_cast<u64>(asr64(mul64(d, d), 32))));
        const s32 rl = get32(v, C::RearLateral), lim = get32(v, C::RearLimit);
        const s32 b = add32(as_s32(static_cast<u32>(static_cast<u64>(asr64(mul64(rl, rl), 32)))),
                            as_s32(static_cast<u32>(static_cast<u64>(asr64(mul64(lim, lim), 32)))));
        const s32 k = as_s32(core::saturating_quotient(as_u32(b), as_u32(a)));
        s32 t = mul32(sext16(as_u32(k)), d);
        if (t < 0) t = 0;
        put32(v, C::DriveForce, d > 0 ? min32(d, t) : 0);
    }
    const s32 counter = get16(v, C::CounterSteerTimer);
    // This timer includes 0 and comes to rest at -1, unlike the three below, which rest at 0.
    if (counter >= 0) {
        if (s == 0) put16(v, C::CounterSteerTimer, counter - 1);
        put16(v, C::SlideCountdown, 0);
    }
    const s32 hold = get16(v, C::RearHoldTimer);
    if (hold > 0) {
        if (s == 0) put16(v, C::RearHoldTimer, hold - 1);
        // The upper bound of RearLimit in f_0602c690, so the rear has its full limit while the
        // timer runs.
        put32(v, C::RearLimit, 0x9D80000);
    }
    const s32 cut = get16(v, C::LaunchCutTimer);
    if (cut > 0) {
        if (s == 0) {
            put16(v, C::LaunchCutTimer, cut - 1);
            // Left out on sub-frames, where f_0602c690 has already worked this halving into its
            // target and rate.
            if (!subframe_active()) put32(v, C::RearLimit, asr32(get32(v, C::RearLimit), 1));
        }
        put32(v, C::SlopeForce, 0);
    }
    const s32 launch = get16(v, C::LaunchHoldTimer);
    if (launch > 0) {
        if (s == 0) put16(v, C::LaunchHoldTimer, launch - 1);
        const s32 d = get32(v, C::DriveForce);
        // f_0602ca84 subtracts SlopeForce at both axles, so this negative value adds d to each. It
        // comes after the block above and so wins over its 0 when both timers run.
        if (d >= 0) put32(v, C::SlopeForce, neg32(d));
    }
}

// Compares the force each axle is asked for with its limit, turns that into a grip factor of at
// most 1.0, and sums the forces that get through into Acceleration.
void f_0602ca84() {
    const u32 v = viewed();
    const s32 sn = get32(v, C::RollSine), cs = get32(v, C::RollCosine);
    const s32 f = fixmul(get32(v, C::FrontLateral), neg32(cs));
    const s32 g = fixmul(get32(v, C::RearLateral), neg32(cs));
    s32 e880 = fixmul(neg32(sn), 0x3700000);
    s32 e720 = fixmul(neg32(sn), 0x2D00000);
    // Gives the roll term the opposite sign to the lateral force, so it works against that force
    // whichever way the car leans.
    if (!signs_differ(e880, f)) e880 = neg32(e880);
    if (!signs_differ(e720, g)) e720 = neg32(e720);
    const s32 yf = add32(f, e880);
    const s32 yr = add32(g, e720);
    put32(v, C::RearDemand, yr);

    const s32 d = abs32(sub32(get32(v, C::FrontBrakeForce), get32(v, C::Resistance)));
    const s32 a = abs32(yf);
    // The same estimate of a vector's length as elsewhere, longer part plus a quarter of the
    // shorter: 400 and 300 give 475 in place of 500.
    const s32 n = add32(max32(a, d), asr32(min32(a, d), 2));
    const s32 front = get32(v, C::FrontLimit);
    // A limit of 300 against a demand of 400 gives 0xC000, or 0.75. With a positive limit a demand
    // of 0 takes the first case and is not divided by.
    put32(v, C::FrontGrip, front > n ? 0x10000 : as_s32(core::fixed_divide(front, n)));

    const s32 b =
        sub32(sub32(get32(v, C::RearBrakeForce), get32(v, C::DriveForce)), get32(v, C::Resistance));
    const s32 y = abs32(yr);
    // Set when the rear force is on the braking side and at least as large as the lateral one. It
    // is needed below, where grip at or under 0.8 then starts a skid unless GearTimer is running.
    bool dominant = false;
    s32 m;
    if (b >= 0) {
        if (b >= y) {
            m = add32(b, asr32(y, 2));
            dominant = true;
        } else {
            m = add32(asr32(b, 2), y);
        }
    } else {
        const s32 nb = neg32(b);
        m = add32(max32(nb, y), asr32(min32(nb, y), 2));
    }
    const s32 rear = get32(v, C::RearLimit);
    put32(v, C::RearGrip, rear >= m ? 0x10000 : as_s32(core::fixed_divide(rear, m)));

    if (dominant && get32(v, C::RearGrip) <= 0xCCCC && get32(v, C::GearTimer) <= 0) f_0602ccd0();
    put32(v, C::SteerAngle, asr32(neg32(get32(v, C::SmoothedSteer)), 3));
    if (get16(v, C::WallScrapeTimer) != 0) {
        const s32 yaw = neg32(get32(v, C::YawRate));
        // Takes a quarter off the yaw rate and moves the target by the same amount, so the
        // difference between the two stays: 400 becomes 300 and the target drops by 100.
        const s32 damp = subframe_active() ? subframe_factor(0x4000, yaw) : asr32(yaw, 2);
        put32(v, C::TurnRateTarget, add32(get32(v, C::TurnRateTarget), damp));
        put32(v, C::YawRate, add32(get32(v, C::YawRate), damp));
        put32(v, C::FrontLateral, 0);
        put32(v, C::RearLateral, 0);
    }
    if (get16(v, C::SpinCountdown) != 0) {
        for (u32 off : {C::SteerAngle.off, C::TurnRateTarget.off, C::YawRate.off,
                        C::FrontLateral.off, C::RearLateral.off})
            put32(v, off, 0);
        // f_0602ccec subtracts this from RearGrip, so a loss of -1.0 lifts the grip to its
        // ceiling. It has to be stored before that call.
        put32(v, C::GripLoss, -0x10000);
    }
    // Must run before the sum below, because it takes the wheelspin loss out of RearGrip.
    f_0602ccec();
    const s32 brake = get32(v, C::FrontBrakeForce), slope = get32(v, C::SlopeForce);
    const s32 res = get32(v, C::Resistance);
    const s32 v1 = neg32(add32(add32(brake, slope), res));
    const s32 v2 =
        sub32(sub32(sub32(get32(v, C::DriveForce), get32(v, C::RearBrakeForce)), slope), res);
    const s32 model = get16(v, C::Model);
    // 320 against 256 makes these two models accelerate 1.25 times as much for the same force.
    const s32 scale = (model == 4 || model == 5) ? 320 : 256;
    const s32 sum =
        sub32(add32(fixmul(get32(v, C::FrontGrip), v1), fixmul(get32(v, C::RearGrip), v2)),
              get32(v, C::Drag));
    // With scale 256 the product and the shift together divide by 65536: a sum of 0x1000000 gives
    // 0x100.
    put32(v, C::Acceleration, asr32(fixmul(sum, scale), 8));
}

// A timer still above 4 is left to run down, so a lasting skid renews it from time to time and not
// on every call.
void f_0602ccd0() {
    const u32 v = viewed();
    if (get16(v, C::SkidTimer) <= 4 && get32(v, C::DisplaySpeed) > 20) put16(v, C::SkidTimer, 10);
}

// Finds wheelspin from the ratio of drive force to rear grip, then takes the loss off RearGrip and
// lets it fade. Below a display speed of 1 there is no new spin, but the old loss still applies
// and fades.
void f_0602ccec() {
    const u32 v = viewed();
    s32 ws = 0;
    if (get32(v, C::DisplaySpeed) >= 1) {
        const s32 rpm = get32(v, C::Rpm);
        // 0x2134 is 8500, so h is 1 - rpm / 8500: 0.5 at 4250 and 0 at 8500. The drive force
        // therefore counts for less the higher the engine turns.
        const s32 h = as_s32(core::fixed_divide(sub32(0x21340000, shl32(rpm, 16)), 0x21340000));
        const s32 t = fixmul(get32(v, C::RearGrip), get32(v, C::RearLimit));
        const s32 o = as_s32(core::fixed_divide(fixmul(get32(v, C::DriveForce), h), t));
        const s32 m = get16(v, C::Model), g = get16(v, C::Gear);
        // Models 2, 3 and those from 10 up are tested above gear 2 alone, the others in every
        // gear. The limits have four entries per model: model 4 in gear 1 reads entry 17.
        if ((m < 10 && m != 2 && m != 3) || g > 2) {
            const s32 limit = as_s32(u32{rd16(TractionLimits[as_u32(add32(mul32(4, m), g))])});
            if (o >= limit) {
                f_0602d7e4();
                if (get16(v, C::CounterSteerTimer) <= 0) {
                    // Gives rpm / 9000 in 16.16, so 4500 makes a loss of 0x8000. While
                    // CounterSteerTimer runs, neither the loss nor the wheelspin is set.
                    put32(v, C::GripLoss, sat32(mul64(rpm, 1) * (s64{1} << 32) / 0x23280000));
                    ws = mul32(2, rpm);
                }
            }
        }
    }
    const s32 loss = get32(v, C::GripLoss);
    // The floor 0x2B85 is about 0.17, so some rear grip remains at any loss.
    put32(v, C::RearGrip, clamp32(sub32(get32(v, C::RearGrip), loss), 0x2B85, 0x10000));
    // The loss fades by 1474 a tick, split as 491 + 491 + 492 on sub-frames. It stops once below
    // 0, so the -1.0 set during a spin does not fade here.
    if (loss >= 0) put32(v, C::GripLoss, sub32(loss, tick_constant(1474, 491, 492)));
    put32(v, C::Wheelspin, ws);
}

// Treats the car as a front and a rear wheel 2.75 apart. Lines at right angles to their directions
// meet at the turning centre, whose distance and the speed give the turn. Heading, lateral forces,
// camera and road alignment then follow from the new yaw, in that order.
void f_0602cdf6() {
    const u32 v = viewed();
    const s32 st = get32(v, C::SteerAngle), yr = get32(v, C::YawRate);
    const s32 u = add32(get32(v, C::TurnRateTarget), st);
    const s32 h = u > yr ? 0x4000 : -0x4000;
    const s32 m = add32(u, h), a2 = add32(yr, h);
    s32 t = 0;
    s32 dir = m;
    const s32 g = sine(sub32(u, yr));
    // A sine of 0 means the two lines are parallel and have no centre: the car goes straight, with
    // t at 0.
    if (g != 0) {
        // The sine rule gives the distance from the front wheel to the centre. Adding 0x16000
        // below, half of 0x2C000, moves the origin to the middle of the car.
        const s32 c = abs32(as_s32(core::fixed_divide(fixmul(sine(a2), 0x2C000), g)));
        const s32 p = fixmul(sine(m), c);
        const s32 q = add32(fixmul(cosine(m), c), 0x16000);
        const s32 dirA = as_s32(f_0602744c(as_u32(p), as_u32(q)));
        const s32 f = sine(dirA);
        if (f != 0) {
            // Kept in 64 bits because a small sine can push the quotient past the 32-bit range; it
            // is bounded before use.
            const s64 big = mul64(p, 0x10000) / f;
            s32 vv;
            if (big < INT32_MIN) {
                vv = INT32_MIN;
            } else {
                vv = big > INT32_MAX ? INT32_MAX : static_cast<s32>(big);
                vv = u > yr ? abs32(vv) : neg32(abs32(vv));
            }
            if (vv != 0) {
                const s32 rc = as_s32(f_0602755c(rd32(v + C::Speed), as_u32(vv)));
                // The factor is 1 / (2 pi) as a 32-bit fraction. It turns radians in 16.16 into
                // 65536 units per turn: 0x10000, one radian, becomes 10430.
                const u32 mag =
                    static_cast<u32>(mulu64(as_u32(abs32(rc)), 0x28BE60DBu) >> 32) & 0xFFFF;
                t = rc < 0 ? neg32(as_s32(mag)) : as_s32(mag);
                dir = dirA;
            }
        }
    }
    put32(v, C::Yaw, sext16(as_u32(add32(get32(v, C::Yaw), split_tick_step(t)))));
    put32(v, C::LastTurn, t);

    if (a2 == m) dir = m;
    // Takes the right angle off again, which leaves the direction of travel relative to the yaw.
    dir = sub32(dir, h);
    if (get16(v, C::SpinAtStart) == 1)
        dir = get32(v, C::SlipDirection);
    else
        put32(v, C::SlipDirection, dir);

    const s32 old = get32(v, C::Heading);
    put32(v, C::Heading, sext16(as_u32(add32(get32(v, C::Yaw), dir))));
    s32 delta = sub32(get32(v, C::Heading), old);
    // Cut to 16 bits first, so a step across the half turn stays small: from 0x7FF0 to -0x7FF0 is
    // 32, not -65504. Three times that is the change for a whole tick, which the force below is
    // based on.
    if (subframe_active()) delta = mul32(sext16(as_u32(delta)), 3);

    // One target for both axles, from the change of heading and the speed; each force then goes a
    // quarter of the way to it per tick.
    const s32 j = fixmul(fixmul(fixmul(sine(delta), get32(v, C::Speed)), 0x28D0FA), 0x3200000);
    for (u32 off : {C::FrontLateral.off, C::RearLateral.off}) {
        const s32 cur = get32(v, off);
        const s32 step =
            subframe_active() ? subframe_factor(0x4000, sub32(j, cur)) : asr32(sub32(j, cur), 2);
        put32(v, off, add32(cur, step));
    }

    const s32 heading = get32(v, C::Heading), yaw = get32(v, C::Yaw);
    const s32 r = add32(add32(heading, asr32(get32(v, C::SmoothedSteer), 5)),
                        asr32(sext16(as_u32(sub32(yaw, heading))), 2));
    s32 cam = as_s32(rd32(CameraYaw));
    // Rewrites the camera angle as the same angle on the target's side of the half turn, so the
    // average does not swing the long way round. With cam 0x7F00 and r -0x7F00, cam becomes
    // -0x8100 and the result is -0x8000.
    if (abs32(cam) >= 0x4000 && signs_differ(cam, r))
        cam = cam >= 0 ? as_s32(as_u32(cam) | 0xFFFF0000u) : as_s32(as_u32(cam) & 0xFFFFu);
    const s32 follow = subframe_active() ? add32(cam, subframe_factor(0x8000, sub32(r, cam)))
                                         : asr32(add32(cam, r), 1);
    wr32(CameraYaw, as_u32(follow));

    s32 w = get32(v, C::RoadDirection);
    // One unsigned comparison for both ends: the yaw must be between 0x443 below and 0x444 above
    // the road direction, about 6 degrees either way.
    if (as_u32(add32(sub32(yaw, w), 0x443)) > 0x887) {
        // Tries the opposite direction, so driving the road the other way also counts. The added
        // 0x10000 keeps w in signed 16 bits: 0x1000 becomes -0x7000.
        w = add32(sub32(w, 0x8000), w < 0 ? 0x10000 : 0);
        if (as_u32(add32(sub32(yaw, w), 0x443)) > 0x887) {
            put32(v, C::RoadAlignment, 0);
            return;
        }
    }
    // Counts whole ticks, so the help below begins on the second aligned tick in a row at any
    // frame rate.
    if (is_real_tick()) put32(v, C::RoadAlignment, add32(get32(v, C::RoadAlignment), 1));
    if (get32(v, C::RoadAlignment) >= 2) {
        // 20 on each of three sub-frames makes the same 60 at most per tick.
        const s32 l = subframe_active() ? 20 : 60;
        put32(v, C::Yaw, add32(yaw, clamp32(sub32(w, heading), -l, l)));
    }
}

uint32_t entry_0602c690(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602c690>(r4, r5, r6, r7);
}
uint32_t entry_0602c8e2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602c8e2>(r4, r5, r6, r7);
}
uint32_t entry_0602ca84(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602ca84>(r4, r5, r6, r7);
}
uint32_t entry_0602ccd0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602ccd0>(r4, r5, r6, r7);
}
uint32_t entry_0602ccec(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602ccec>(r4, r5, r6, r7);
}
uint32_t entry_0602cdf6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602cdf6>(r4, r5, r6, r7);
}

} // namespace kel::vtr
