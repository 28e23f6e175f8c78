// Module 0x0602EFCC..0x060302C6: player controls and drivetrain, drive force and
// resistances, the roll sine and cosine of the viewed car.
// Also used by the modes.
#include "port/race/0602efcc_controls_and_drivetrain.h"

#include "port/core/core_ram.h"
#include "port/core/maths_core.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/race/0602d08a_car_motion.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"

#include <algorithm>
#include <utility>

namespace kel::vtr {

using namespace mem;
using namespace race;
using C = race::CarRecord;

namespace {

// Raw pedal scale shared by the ramps and f_0602eff0: 56 is a released pedal and 184 a full
// throttle. PedalTop gates further increments rather than capping the value, so the brake ramp and
// the first-tick ramps can end above it; f_0602eff0 clamps before it scales.
constexpr s32 ThrottleReleased = 56;
constexpr s32 PedalTop = 184;
// Also bounds the torque lookup in f_0602f5b6: 8500 >> 7 = 66 is the highest index used there.
constexpr s32 RpmLimit = 8500;
// Layout of a recorded input byte: buttons in the high four bits, requested gear in the low two.
// Accelerating and steering right in gear 2 gives 0x80 + 0x10 + 2 = 0x92.
constexpr u8 InputAccelerate = 0x80;
constexpr u8 InputBrake = 0x40;
constexpr u8 InputLeft = 0x20;
constexpr u8 InputRight = 0x10;

u32 viewed() {
    return rd32(ViewedCar);
}

// Gear requests from newly pressed buttons: sequential with the shift buttons, else the
// first direct gear button found from gear 3 down.
void request_gear(u32 v, u32 pressed) {
    // Down is tested first, so it wins when both shift buttons are newly pressed, even at gear 0
    // where it changes nothing. Requests stay within gears 0 to 3.
    if (get(ShiftDownMask) >= 1) {
        const s32 g = get16(v, C::RequestedGear);
        if ((pressed & static_cast<u16>(get(ShiftDownMask))) != 0) {
            if (g != 0) put16(v, C::RequestedGear, g - 1);
        } else if ((pressed & rd16(ShiftUpMask)) != 0) {
            if (g != 3) put16(v, C::RequestedGear, g + 1);
        }
        return;
    }
    for (s32 k = 3; k >= 0; --k) {
        if ((pressed & rd16(GearMasks[as_u32(k)])) != 0) {
            put16(v, C::RequestedGear, k);
            return;
        }
    }
}

// 16.16 ratio of a gear from one of the gear tables.
s32 gear_entry(Table<s32> table, s32 gear) {
    // The gear is not range-checked here, so callers must pass an index that the table holds.
    return get(table[as_u32(gear)]);
}

} // namespace

// ---- Recorded input ----

namespace race {

// Keeps a side array next to the byte run: entry i / 2 holds the pair at byte index i plus the
// inputs of sub-passes 1 and 2. Bytes 0-1 are the recorded pair, bytes 2-3 and 4-5 the two
// sub-passes, and byte 6 has one presence bit for each sub-pass.
void record_input_pair(u32 i) {
    Machine& m = *machine();
    m.subframeInputWriteIndex = i;
    const u32 k = i / 2;
    if (subframe_active()) {
        // Entries exist only for indices a recording can reach: a run index read from
        // memory must not grow the host array without bound.
        if (i > RecordedRunLastIndex) return;
        if (m.subframeInputs.size() < k + 1) m.subframeInputs.resize(k + 1, 0);
        // A plain assignment, so sub-pass inputs and presence bits left from an earlier recording
        // at this index are dropped.
        m.subframeInputs[k] = u64{rd8(RecordedRun + i)} | (u64{rd8(RecordedRun + i + 1)} << 8);
    } else if (k < m.subframeInputs.size()) {
        // A pair recorded in whole ticks has no sub-pass inputs. Clearing byte 6 makes a replay
        // fall back to the pair instead of using old sub-pass data.
        m.subframeInputs[k] &= ~(u64{0xFF} << 48);
    }
}

// Fills the part of the current entry that belongs to sub-pass 1 or 2. It depends on
// record_input_pair having set the write index and the entry in pass 0; if that index was past the
// limit, no entry exists and the input is dropped.
void record_subframe_input(u8 input, u8 analog) {
    Machine& m = *machine();
    const u32 s = subframe_of_pass();
    const u32 k = m.subframeInputWriteIndex / 2;
    if (s == 0 || k >= m.subframeInputs.size()) return;
    u64& e = m.subframeInputs[k];
    // The old 16 bits are cleared before the new ones are merged in. For s = 2 this is bits 32 to
    // 47, and the presence bit set below is bit 49.
    e &= ~(u64{0xFFFF} << (16 * s));
    e |= (u64{input} | (u64{analog} << 8)) << (16 * s);
    e |= u64{1u << (s - 1)} << 48;
}

// Pass 0 reads the pair at RunIndex and remembers both the index and the matching side entry.
// Passes 1 and 2 work from those remembered values, because the caller has already advanced
// RunIndex by then.
std::pair<u8, u8> read_recorded_input() {
    Machine& m = *machine();
    const u32 s = subframe_of_pass();
    if (s == 1 || s == 2) {
        const u32 i = m.subframeInputReadIndex;
        u8 input = rd8(RecordedRun + i);
        u8 analog = rd8(RecordedRun + i + 1);
        const u64 e = m.subframeInputEntry;
        // Without its presence bit a sub-pass repeats the input of the whole pair.
        if ((input_entry_byte(e, 6) & (1u << (s - 1))) != 0) {
            input = input_entry_byte(e, 2 * s);
            analog = input_entry_byte(e, 2 * s + 1);
        }
        return {input, analog};
    }
    const u32 i = rd32(RunIndex);
    m.subframeInputReadIndex = i;
    const u8 input = rd8(RecordedRun + i);
    const u8 analog = rd8(RecordedRun + i + 1);
    m.subframeInputEntry = 0;
    const u32 k = i / 2;
    if (k < m.subframeInputs.size()) {
        const u64 e = m.subframeInputs[k];
        // The side entry counts only if its copy of the pair equals the bytes in the run. A run
        // that was replaced in memory would otherwise be replayed with sub-pass inputs from
        // another recording.
        if (input_entry_byte(e, 0) == input && input_entry_byte(e, 1) == analog)
            m.subframeInputEntry = e;
    }
    return {input, analog};
}

// ---- Pedals and steering ----

void pedal_ramps(u32 v, bool accel, bool brake) {
    s32 d = get32(v, C::ThrottleInput);
    if (accel) {
        if (d <= PedalTop) {
            d = add32(d, tick_constant(10, 3, 4));
            // Snaps to the top from 160 on. In whole ticks a press from 56 reaches 156 after ten
            // ticks, and the eleventh gives 166, which becomes 184. A held pedal goes to 194 and
            // back to 184.
            if (d >= 160) d = PedalTop;
        }
    } else if (d >= 176) {
        // A released throttle first lingers, losing 1 per tick from 184 down to 175, before the
        // faster decay. With sub-passes the 1 is taken in a single pass, so the delay keeps its
        // length.
        if (!subframe_active() || machine()->subframeIndex == 2) d = sub32(d, 1);
    } else {
        if (subframe_active())
            d = subframe_scale(0xF000, d);
        else
            d = sub32(d, as_s32(as_u32(d) / 16));
        // Ends the decay with a jump: 114 loses 7, and the resulting 107 is below 111, so it
        // becomes 56.
        if (d < 111) d = ThrottleReleased;
    }
    put32(v, C::ThrottleInput, d);

    s32 e = get32(v, C::BrakeInput);
    if (brake) {
        // In whole ticks the brake runs 56, 96, 136, 176, 216 and then stops growing. Anything
        // over 152 is already full brake in f_0602eff0, but it lengthens the release, which halves
        // from the raw value.
        if (e <= PedalTop) e = add32(e, tick_constant(40, 13, 14));
    } else {
        if (subframe_active())
            e = subframe_scale(0x8000, e);
        else
            e = sub32(e, as_s32(as_u32(e) >> 1));
        if (e < ThrottleReleased) e = ThrottleReleased;
    }
    put32(v, C::BrakeInput, e);
}

// Gentler, linear ramps for f_060302c6: in whole ticks the throttle gains 4 and loses 2, and the
// brake moves by 5 either way. There is no snap to the top and no delay on release.
void first_tick_pedal_ramps(u32 v, bool accel, bool brake) {
    s32 d = get32(v, C::ThrottleInput);
    if (accel) {
        if (d <= PedalTop) d = add32(d, tick_constant(4, 1, 2));
    } else {
        d = sub32(d, tick_constant(2, 0, 2));
        if (d < ThrottleReleased) d = ThrottleReleased;
    }
    put32(v, C::ThrottleInput, d);

    s32 e = get32(v, C::BrakeInput);
    if (brake) {
        if (e <= PedalTop) e = add32(e, tick_constant(5, 1, 3));
    } else {
        e = sub32(e, tick_constant(5, 1, 3));
        if (e < ThrottleReleased) e = ThrottleReleased;
    }
    put32(v, C::BrakeInput, e);
}

// Moves c one seventh of the way to t, so steering eases in: from 0 toward 112 the whole-tick
// values are 16, then 29. Once the distance is 6 or less the integer quotient is 0 and the value
// rests just short of the target.
s32 steer_toward(s32 c, s32 t) {
    const s32 d = sub32(t, c);
    if (!subframe_active()) return add32(c, div32(d, 7));
    const s32 size = abs32(d);
    s32 g = subframe_factor(0x2492, size);
    // A sub-pass share can round to 0 while the whole-tick rule would still move. The minimum of 1
    // keeps the value going until it is within 6 of the target.
    if (g == 0 && size > 6) g = 1;
    return add32(c, d < 0 ? neg32(g) : g);
}

// Steering against the current side restarts from 0 instead of unwinding: right to left gives -16
// at once in a whole tick. Releasing both buttons centres immediately, and left wins if both are
// set.
void digital_steering(u32 v, bool left, bool right) {
    const s32 s = get32(v, C::SteerInput);
    if (left)
        put32(v, C::SteerInput, s <= 0 ? steer_toward(s, -112) : steer_toward(0, -112));
    else if (right)
        put32(v, C::SteerInput, s >= 0 ? steer_toward(s, 112) : steer_toward(0, 112));
    else
        put32(v, C::SteerInput, 0);
}

// Returns the change to apply, not the new value. EngineValue follows Rpm + Wheelspin, with the
// change held between a lower and an upper bound for the current gear, so callers must update Gear
// and Rpm first.
s32 engine_value_step(u32 v) {
    const s32 d = sub32(add32(get32(v, C::Rpm), get32(v, C::Wheelspin)), get32(v, C::EngineValue));
    using B = EngineStepBound;
    const u32 b = EngineStepBounds + B::Size * as_u32(get16(v, C::Gear));
    const s32 lo = split_tick_step(get(b + B::Lower));
    const s32 hi = split_tick_step(get(b + B::Upper));
    if (d <= lo) return lo;
    return d < hi ? d : hi;
}

s32 manual_gear_change(u32 v) {
    const s32 g = get16(v, C::Gear);
    const s32 q = get16(v, C::RequestedGear);
    const s32 r = get32(v, C::Rpm);
    // The old gear was read before this store because the conversion needs the table entries of
    // both gears. The new rpm is stored and also returned, which lets f_0602f270 base the
    // downshift blip on it.
    put16(v, C::Gear, q);
    const s32 a = fixmul(shl32(r, 16), gear_entry(GearRatios, g));
    const s32 rpm = as_s32(core::fixed_divide(a, gear_entry(GearRatios, q)) >> 16);
    put32(v, C::Rpm, rpm);
    return rpm;
}

} // namespace race

// ---- Controls ----

void f_0602fda4() {
    // Live and replayed input share the same ramps and steering code, so a replay rebuilds pedal
    // and steering state from the buttons instead of storing it.
    const u32 v = viewed();
    const u32 s = subframe_of_pass();
    if (rd16(InputSource) != 0) {
        const auto [input, analog] = read_recorded_input();
        put16(v, C::RequestedGear, input & 3);
        pedal_ramps(v, (input & InputAccelerate) != 0, (input & InputBrake) != 0);
        // The first byte of the run, not of the current pair, decides whether the second byte of
        // each pair is an analog steering position centred on 128.
        if (rd8(RecordedRun) != 0)
            put32(v, C::SteerInput, s32{analog} - 128);
        else
            digital_steering(v, (input & InputLeft) != 0, (input & InputRight) != 0);
        // Advancing in pass 0 alone keeps a replay at one pair per tick when the tick is split
        // into passes.
        if (s == 0) wr32(RunIndex, rd32(RunIndex) + 2);
        return;
    }
    const u32 pressed = rd16(PadPressedWord);
    const u32 held = rd16(PadHeldWord);
    request_gear(v, pressed);
    const bool a = (held & rd16(AccelerateMask)) != 0;
    const bool b = (held & rd16(BrakeMask)) != 0;
    pedal_ramps(v, a, b);
    u8 input = static_cast<u8>(get16(v, C::RequestedGear));
    if (a) input |= InputAccelerate;
    if (b) input |= InputBrake;
    u8 analog = 0;
    const bool analogSteering = getu16(v, C::Analog) != 0;
    if (analogSteering) {
        const u32 x = rd16(PadAnalogWord) & 0xFF;
        // The position is recorded after mirroring, so the replay branch can use it without
        // looking at MirrorFlag. A reading of 0 with the flag clear gives 255, a SteerInput of
        // 127.
        const u32 t = rd8(MirrorFlag) != 0 ? x : 255 - x;
        put32(v, C::SteerInput, as_s32(t) - 128);
        analog = static_cast<u8>(t);
    } else {
        const bool left = (held & rd16(SteerLeftMask)) != 0;
        const bool right = (held & rd16(SteerRightMask)) != 0 && !left;
        digital_steering(v, left, right);
        if (left) input |= InputLeft;
        if (right) input |= InputRight;
    }
    // Passes 1 and 2 leave the byte run and RunIndex alone; their inputs go into the entry that
    // pass 0 opened.
    if (s == 1 || s == 2) {
        record_subframe_input(input, analog);
        return;
    }
    const u32 i = rd32(RunIndex);
    wr8(RecordedRun + i, input);
    if (analogSteering) wr8(RecordedRun + 1 + i, analog);
    // Has to follow the byte writes, since it copies the pair back out of the run. With digital
    // steering the second byte is whatever the run already held there.
    record_input_pair(i);
    // At the end of the buffer the index stays put, so further ticks overwrite the last pair
    // rather than memory beyond it.
    if (i + 2 <= RecordedRunLastIndex) wr32(RunIndex, i + 2);
}

// Counterpart of f_0602fda4 that uses the gentler pedal ramps and leaves SteerInput untouched. The
// pair still takes its place in the run, and on replay the steering byte is read and discarded.
void f_060302c6() {
    const u32 v = viewed();
    const u32 s = subframe_of_pass();
    if (rd16(InputSource) != 0) {
        const auto [input, analog] = read_recorded_input();
        (void)analog;
        put16(v, C::RequestedGear, input & 3);
        first_tick_pedal_ramps(v, (input & InputAccelerate) != 0, (input & InputBrake) != 0);
        if (s == 0) wr32(RunIndex, rd32(RunIndex) + 2);
        return;
    }
    const u32 pressed = rd16(PadPressedWord);
    const u32 held = rd16(PadHeldWord);
    request_gear(v, pressed);
    const bool a = (held & rd16(AccelerateMask)) != 0;
    const bool b = (held & rd16(BrakeMask)) != 0;
    first_tick_pedal_ramps(v, a, b);
    u8 input = static_cast<u8>(get16(v, C::RequestedGear));
    if (a) input |= InputAccelerate;
    if (b) input |= InputBrake;
    if (s == 1 || s == 2) {
        record_subframe_input(input, 0);
        return;
    }
    const u32 i = rd32(RunIndex);
    wr8(RecordedRun + i, input);
    record_input_pair(i);
    if (i + 2 < RecordedRunLastIndex) wr32(RunIndex, i + 2);
}

void f_0602eff0() {
    const u32 v = viewed();
    const s32 s = get32(v, C::SteerInput);
    // Dead zone of 5, then saturation at 75, so a raw position of 80 or more is full lock: 75 *
    // 255 / 150 = 127. The digital limit of 112 therefore also reaches full lock, while a raw 30
    // gives 25 * 255 / 150 = 42.
    const s32 m = sub32(abs32(s), 5);
    s32 b = m < 0 ? 0 : (m < 75 ? m : 75);
    if (s < 0) b = -b;
    // Saved before Steer is overwritten, so both the old and the new steering are available
    // afterwards.
    put32(v, C::PreviousSteer, get32(v, C::Steer));
    put32(v, C::Steer, div32(b * 255, 150));
    const s32 d = clamp32(get32(v, C::ThrottleInput), 56, 184);
    put32(v, C::Throttle, div32((d - 56) * 255, 128));
    // The brake is full at 152, earlier than the throttle at 184. A ramp value of 136 gives 80 *
    // 255 / 96 = 212.
    const s32 e = clamp32(get32(v, C::BrakeInput), 56, 152);
    put32(v, C::Brake, div32((e - 56) * 255, 96));
}

// Runs on the Steer, Brake and Throttle that f_0602eff0 produced. SmoothedSteer is in 1/256 steps
// and closes half the gap per tick: for Steer 127 the target is 32512, reached as 16256, 24384 and
// so on.
void f_0602f0e8() {
    const u32 v = viewed();
    s32 w = get32(v, C::SmoothedSteer);
    const s32 t = mul32(get32(v, C::Steer), 256);
    if (subframe_active())
        w = add32(w, subframe_factor(0x8000, sub32(t, w)));
    else
        w = asr32(add32(t, w), 1);
    put32(v, C::SmoothedSteer, w);
    // While either timer runs the driver has no control: the pedal ramps are reset and the
    // steering is drawn to 0 by 1820 per tick, stopping at 0 without crossing it. BrakeInUse and
    // ThrottleInUse keep their previous values in this branch.
    if (get32(v, C::WobbleTimer) != 0 || get32(v, C::CrashTimer) != 0) {
        put16(v, C::SlideCounter, 0);
        put32(v, C::BrakeInput, ThrottleReleased);
        put32(v, C::ThrottleInput, ThrottleReleased);
        const s32 step = tick_constant(1820, 606, 608);
        if (w > 0)
            w = w > step ? w - step : 0;
        else if (w < 0)
            w = w < -step ? w + step : 0;
        put32(v, C::SmoothedSteer, w);
    } else {
        put32(v, C::BrakeInUse, get32(v, C::Brake));
        put32(v, C::ThrottleInUse, get32(v, C::Throttle));
    }
}

// ---- Gearboxes ----

void f_0602f17c() {
    const u32 v = viewed();
    if (is_real_tick()) {
        const s32 t = get32(v, C::GearTimer);
        if (t > 0) put32(v, C::GearTimer, t - 1);
        if (t < 0) put32(v, C::GearTimer, t + 1);
    }
    const s32 g = get16(v, C::Gear);
    const s32 r = get32(v, C::Rpm);
    // At a displayed speed of 0 no upshift happens, however high the engine revs.
    if (get32(v, C::DisplaySpeed) != 0 && r > gear_entry(UpshiftRpm, g)) {
        put32(v, C::GearTimer, 5);
        put16(v, C::Gear, g + 1);
        put32(v, C::Rpm,
              as_s32(as_u32(fixmul(sext16(as_u32(r)), gear_entry(AutoRpmRatios, g))) & 0xFFFF));
    } else if (gear_entry(DownshiftRpm, g) >= r) {
        put32(v, C::GearTimer, -5);
        put16(v, C::Gear, g - 1);
        // A downshift divides by the entry that the opposite upshift multiplied by, so g to g + 1
        // and back share one ratio. The shifts amount to low * 65536 / ratio: an rpm of 3000 with
        // a ratio of 0x8000 gives 6000.
        const s32 ratio = gear_entry(AutoRpmRatios, g - 1);
        const s32 low = sext16(as_u32(r)); // the dividend: the rpm's low half
        const s64 scaled = mul64(low, 1) * (s64{1} << 32);
        const u32 q =
            ratio == 0 ? (low < 0 ? 0x80000000u : 0x7FFFFFFFu) : as_u32(sat32(scaled / ratio));
        put32(v, C::Rpm, as_s32(q >> 16));
    }
    // Comes after the shift so that the step uses the bounds of the new gear and the new rpm.
    put32(v, C::EngineValue, add32(get32(v, C::EngineValue), engine_value_step(v)));
}

// Manual gearbox. After a downshift the rpm is overridden by BlipRpm while the timer is negative:
// with a converted rpm r, whole ticks write r + 1250, r + 1000, down to r + 250. With sub-passes
// the same fall of 250 per tick is split over the passes, while the timer still moves once.
void f_0602f270() {
    const u32 v = viewed();
    const s32 t = get32(v, C::GearTimer);
    if (t < 0 && subframe_active()) {
        put32(v, C::Rpm, get32(v, C::BlipRpm));
        put32(v, C::BlipRpm, sub32(get32(v, C::BlipRpm), tick_constant(250, 83, 84)));
    }
    if (t != 0 && is_real_tick()) {
        if (t > 0) {
            put32(v, C::GearTimer, t - 1);
        } else {
            put32(v, C::GearTimer, t + 1);
            if (!subframe_active()) {
                put32(v, C::Rpm, get32(v, C::BlipRpm));
                put32(v, C::BlipRpm, sub32(get32(v, C::BlipRpm), 250));
            }
        }
    }
    const s32 g = get16(v, C::Gear);
    const s32 q = get16(v, C::RequestedGear);
    // A request several gears away is carried out in one change, because manual_gear_change
    // converts straight from the current to the requested gear.
    if (q > g && g != 3) {
        manual_gear_change(v);
        put32(v, C::GearTimer, 5);
    } else if (q < g && g != 0) {
        const s32 r = manual_gear_change(v);
        put32(v, C::BlipRpm, add32(r, 1250));
        put32(v, C::GearTimer, -5);
    }
    if (get32(v, C::Rpm) >= RpmLimit) {
        put32(v, C::Rpm, RpmLimit);
        // Hitting the limiter applies full brake, which f_0602f5b6 turns into brake force. This
        // must run after f_0602f0e8, which would otherwise replace the 255 with the pedal value.
        put32(v, C::BrakeInUse, 255);
    }
    put32(v, C::EngineValue,
          clamp32(add32(get32(v, C::EngineValue), engine_value_step(v)), 0, RpmLimit));
}

// ---- Display speed, countdowns, car ahead ----

void f_0602f3ec() {
    const u32 v = viewed();
    // Display speed is Speed * 9 / 8192: a Speed of 0x28000 shows as 180. The clamp to 0..344
    // below also bounds the resistance table lookups that use it as an index.
    const s32 k = sext16(static_cast<u32>(static_cast<u64>(mul64(get32(v, C::Speed), 9)) >> 13));
    s32 e;
    if (k <= 0) {
        put32(v, C::DisplaySpeed, 0);
        e = 0;
    } else if (k >= 344) {
        put32(v, C::DisplaySpeed, 344);
        e = 0x2AAA;
    } else {
        put32(v, C::DisplaySpeed, k);
        const s32 e64 = 64 * k;
        // Wheel rotation per tick is proportional up to a display speed of 42 (64 * 42 = 2688),
        // fixed at 0xAAA from 43 to 170, and 0x2AAA from 171 on.
        e = e64 <= 0xAAA ? e64 : (e64 <= 0x2AAA ? 0xAAA : 0x2AAA);
    }
    put32(v, C::FrontWheelAngle, sub32(get32(v, C::FrontWheelAngle), split_tick_step(e)));
    // Spinning rear wheels turn at the fastest step even when the car stands still.
    const s32 rear = get32(v, C::Wheelspin) != 0 ? 0x2AAA : e;
    put32(v, C::RearWheelAngle, sub32(get32(v, C::RearWheelAngle), split_tick_step(rear)));
}

void f_0602f474() {
    if (!is_real_tick()) return;
    const u32 v = viewed();
    const u32 c = as_u32(get16(v, C::HitCountdown));
    s32 k = 0;
    if (c != 0) {
        put16(v, C::HitCountdown, as_s32(c) - 1);
        const s32 sc = sext16(c);
        // The count before the decrement picks the term: 4 for a longer remainder, then 3, 2 and 1
        // for the last three ticks, and 0 when no countdown runs.
        k = (sc >= 1 && sc <= 3) ? sc : 4;
    }
    put32(v, C::Drag, get(DragTerms[as_u32(k)]));
}

// Looks for a car close in front and holds CarAheadTimer at 20 while one is found. f_0602f5b6 cuts
// the rolling resistance while the timer is positive, so the effect outlasts the contact by some
// ticks.
void f_0602f4b4() {
    if (rd32(RaceKind) != 0) return;
    const u32 v = viewed();
    if (is_real_tick()) {
        const s32 t = get16(v, C::CarAheadTimer);
        if (t > 0) put16(v, C::CarAheadTimer, t - 1);
    }
    const s32 x = get32(v, C::X), z = get32(v, C::Z);
    const u32 first = rd32(SecondCarPointer);
    // Rivals of the race, never past the table's 40 cars.
    for (u32 i = 1; i < rd32(CarCount) && i < CarCountMax; ++i) {
        const u32 o = first + C::Size * (i - 1);
        const s32 xo = get32(o, C::X), zo = get32(o, C::Z);
        const s32 a = abs32(sub32(x, xo)), b = abs32(sub32(z, zo));
        const s32 hi = a > b ? a : b, lo = a > b ? b : a;
        // Distance without a square root: the longer axis plus half the shorter, against 30 *
        // 65536. Offsets of 20 and 16 units give 28 and pass, where the true distance is about
        // 25.6.
        if (add32(hi, div32(lo, 2)) >= 0x1E0000) continue;
        const s32 dx = sub32(xo, x), dz = sub32(zo, z);
        s32 bearing;
        if (dz == 0) {
            bearing = dx >= 0 ? 0x4000 : 0xC000;
        } else {
            bearing = as_s32(f_06027378(core::fixed_divide(dx, dz)));
            // The quotient dx / dz is the same for opposite directions, so cars on the negative z
            // side need the half turn of 0x8000.
            if (zo < z) bearing = sub32(bearing, 0x8000);
        }
        // Heading runs opposite to the bearing, hence the sum. Cutting to 16 bits wraps the
        // difference to within half a turn either way, and 0x71C is about 10 degrees of a 0x10000
        // turn.
        const s32 off = sext16(as_u32(neg32(add32(bearing, get32(v, C::Heading)))));
        if (abs32(off) < 0x71C) {
            put16(v, C::CarAheadTimer, 20);
            return;
        }
    }
}

void f_0602f7bc() {
    if (!is_real_tick()) return;
    const u32 v = viewed();
    for (u32 off : {C::SlideCounter.off, C::SkidTimer.off}) {
        const u32 c = getu16(v, off);
        if (c != 0) put16(v, off, as_s32(c) - 1);
    }
    const u32 w = rd32(v + C::LaneCountdown);
    if (w != 0) wr32(v + C::LaneCountdown, w - 1);
}

// ---- Drive force and resistances ----

void f_0602f5b6() {
    const u32 v = viewed();
    auto curve = [](s32 i) { return get(ResponseCurve[as_u32(i)]); };
    // Maps the throttle curve c to 1.4 * c - 0.4: 1.0 stays 1.0, and 0 becomes -0.4, which
    // reverses the sign of the torque term for a closed throttle.
    const s32 t = sub32(fixmul(curve(get32(v, C::ThrottleInUse)), 0x16666), 0x6666);
    const s32 r = clamp32(get32(v, C::Rpm), 0, RpmLimit);
    // TorqueCurve holds the address of a table, so this is a double read. One entry covers 128
    // rpm, and the clamp above keeps the index within 0 to 66.
    const s32 e = as_s32(rd32(rd32(v + C::TorqueCurve) + 4 * as_u32(r >> 7)));
    const s32 ratio = gear_entry(GearRatios, get16(v, C::Gear));
    // Subtracts RpmExcess / 1.6 as a 16.16 value: an excess of 16 takes off about 10.0.
    const s64 excess = mul64(sext16(rd32(v + C::RpmExcess)), 1) * (s64{1} << 32);
    put32(v, C::DriveForce, sub32(fixmul(fixmul(e, ratio), t), sat32(excess / 0x19999)));
    const s32 b = curve(get32(v, C::BrakeInUse));
    // Squaring makes light braking weaker. The two factors, 2880 and 1920 in 16.16, split the
    // force 3 to 2 between front and rear.
    const s32 b2 = fixmul(b, b);
    put32(v, C::FrontBrakeForce, fixmul(b2, 0xB400000));
    put32(v, C::RearBrakeForce, fixmul(b2, 0x7800000));
    s32 p = get32(v, C::Pitch);
    // Positive pitch is halved before the sine, so equal slopes up and down do not give equal
    // forces.
    if (p > 0) p = asr32(p, 1);
    put32(v, C::SlopeForce, asr32(fixmul(sine(p), 0x6400000), 1));
    s32 w = get(RollingResistance[as_u32(get32(v, C::DisplaySpeed))]);
    // 0x7333 is about 0.45. The cut is made before the surface term is added, so a car ahead does
    // not reduce the drag of the ground.
    if (get16(v, C::CarAheadTimer) > 0) w = fixmul(w, 0x7333);
    put32(v, C::Resistance, asr32(add32(w, f_0602f71c()), 1));
}

// Extra resistance from the ground under the four wheels. It needs at least one wheel with bit
// 0x04, and a single wheel with bit 0x10 cancels it, as do models 4, 5 and 10 upward.
s32 f_0602f71c() {
    const u32 v = viewed();
    u32 c4 = 0, any = 0;
    for (u32 k = 0; k < 4; ++k) {
        const u32 s = rd32(v + C::Surfaces.off + 4 * k);
        if ((s & 0x04) != 0) ++c4;
        any |= s & 0xFF;
    }
    const s32 model = get16(v, C::Model);
    if (c4 == 0 || (any & 0x10) != 0 || model >= 10 || model == 4 || model == 5) return 0;
    const s32 ds = get32(v, C::DisplaySpeed);
    auto table = [](s32 i) { return get(SurfaceResistance[as_u32(i)]); };
    if (model == 8 || model == 9) return mul32(2, table(ds));
    // With one or two wheels affected the lookup moves to a second set of values, 512 entries
    // further on. Models 8 and 9 skip this distinction and take twice the first set instead of
    // half.
    return asr32(table(c4 <= 2 ? add32(ds, 512) : ds), 1);
}

// ---- Roll sine and cosine ----

void f_0602efcc() {
    const u32 v = viewed();
    f_06027358(rd32(v + C::Roll), v + C::RollSine.off, v + C::RollCosine.off);
}

// ---- Entry callbacks ----

// ---- Car sounds and cues ----

namespace {

constexpr u16 CueHold = 60;

bool sound_is_off() {
    return rd32(SoundOffFlag) != 0;
}

// With sound off the command is dropped, not queued, so callers that track their own state will
// not resend it later.
void send_if_changed(u32 type, u32 slot, u32 word) {
    if (!sound_is_off()) send_sound_command_if_changed(type, slot, word);
}

// Holding the timer at 60 blocks further cues, since f_0602f99c returns before speak_cue until it
// has run out.
void post_and_hold(u32 word) {
    post_sound_request(word);
    wr16(modes::VoiceCueTimer, CueHold);
}

u32 by_audio_output(u32 on, u32 off) {
    return rd8(modes::AudioOutput) != 0 ? on : off;
}

// A course's table header {s16 count, s16 byte offset}: the count and the first entry.
std::pair<s32, u32> course_table(u32 headers, u32 entries) {
    const u32 h = headers + CueList::Size * rd32(CourseNumber);
    return {get(h + CueList::Count), entries + as_u32(get(h + CueList::Offset))};
}

// Wall countdown: decremented; word_start at 5 -> 4, word_end at 1 -> 0.
void step_wall_countdown(u32 at, u32 word_start, u32 word_end) {
    const u8 v = rd8(at);
    wr8(at, static_cast<u8>(v - 1));
    if (v == 5) post_sound_request(word_start);
    if (v == 1) post_sound_request(word_end);
}

// Steps 6 to 11 of the cues; each returns once a cue is chosen.
void speak_cue(u32 a) {
    const u32 state = rd32(a + C::State);
    if ((state & CarState::WrongWay) != 0) return;
    if (rd32(RaceKind) == 0) {
        constexpr u32 Middle = 0x400000, AheadBits = 0x1000000, LevelBits = 0x2000000;
        const s32 others = sub32(as_s32(rd32(CarCount)), 1);
        u32 o = rd32(SecondCarPointer);
        s32 ahead = 0, level = 0;
        u32 last = o;
        bool scanned_all = true;
        // The rivals after the first car, never past the table's 40 cars.
        for (s32 i = 0; i < others && i < s32{CarCountMax} - 1; ++i, o += C::Size) {
            last = o;
            const u32 s = rd32(o + C::State);
            if ((s & AheadBits) != 0 && (s & (CarState::Near | Middle)) != 0) {
                // The second matching car ends the scan. Its hold byte counts down per scan that
                // gets this far, and the break also rules out the level-car cue for this call.
                if (++ahead == 2) {
                    scanned_all = false;
                    const u8 hold = rd8(CarSoundEngineByte);
                    if (hold != 0) {
                        wr8(CarSoundEngineByte, static_cast<u8>(hold - 1));
                    } else if (get32(a, C::Speed) >= get32(o, C::Speed)) {
                        wr8(CarSoundEngineByte, 10);
                        post_and_hold(0xAE1135FFu);
                        return;
                    }
                    break;
                }
            }
            // Level cars: both detail bits at once, which the order code never sets.
            if ((s & LevelBits) != 0 &&
                (s & (CarState::Near | Middle)) == (CarState::Near | Middle))
                ++level;
        }
        if (scanned_all && level != 0) {
            const u8 hold = rd8(LevelCueHold);
            if (hold != 0) {
                wr8(LevelCueHold, static_cast<u8>(hold - 1));
            } else {
                // The threshold is about 40 in display units (0x8E38 * 9 / 8192 = 39.99) and
                // selects between two words. A negative difference arms no hold and lets the later
                // cues have their turn.
                const s32 d = sub32(get32(last, C::Speed), get32(a, C::Speed));
                if (d >= 0) {
                    wr8(LevelCueHold, 3);
                    post_car_voice(d < 0x8E38 ? 0xAE113AFFu : 0xAE1130FFu);
                    return;
                }
            }
        }
    }
    if (get32(a, C::CrashTimer) == 1) {
        post_and_hold(0xAE1132FFu);
        return;
    }
    // f_0602f99c has already stepped the countdowns in this call. With one at 1 and the other at
    // 0, the end word of that wall countdown follows on the next call.
    if (sext8(rd8(WallCountdownFirst)) + sext8(rd8(WallCountdownSecond)) == 1) {
        post_and_hold(0xAE1137FFu);
        return;
    }
    const s32 segment = get32(a, C::Segment);
    const auto [count, entries] = course_table(SegmentCues, SegmentCueEntries);
    for (s32 i = 0; i < count; ++i) {
        const u32 e = entries + SegmentCue::Size * as_u32(i);
        if (get(e + SegmentCue::Segment) != segment) continue;
        const s32 kind = get(e + SegmentCue::Kind);
        const s32 shown = get32(a, C::DisplaySpeed);
        if (kind == 2) {
            if (shown >= 200 && get32(a, C::YawRate) >= 0x1800) {
                post_and_hold(0xAE1136FFu);
                return;
            }
        } else if (kind == 3) {
            if (shown >= 240) {
                post_and_hold(0xAE112CFFu);
                return;
            }
        } else {
            const s32 timers =
                add32(add32(get16(a, C::WallScrapeTimer), get16(a, C::SpinCountdown)),
                      add32(get32(a, C::CrashTimer), get32(a, C::WobbleTimer)));
            // Location cues are limited to odd Lap values and to a car with none of these four
            // timers pending, so they do not talk over an incident or repeat on consecutive laps.
            if (timers == 0 && (rd32(a + C::Lap) & 1) != 0) {
                post_car_voice(rd32(CueWords[as_u32(kind)]));
                return;
            }
        }
        // The first entry for the segment settles this step even if its conditions failed; the
        // checks after the loop still run.
        break;
    }
    if (get32(a, C::WobbleTimer) == 1 && get32(a, C::Speed) > 0x28000) {
        post_and_hold(0xAE1131FFu);
    } else if (rd32(CourseNumber) == 1 && (segment == 224 || segment == 225) &&
               get32(a, C::Y) > 0xA0000) {
        post_and_hold(0xAE112EFFu);
    }
}

} // namespace

// Bits 31 and 29 must both be set for a word to be posted. Any other word, such as a zero table
// entry, is silent but still holds back cues for 60 calls.
void post_car_voice(u32 w) {
    if ((w & 0xA0000000u) == 0xA0000000u) post_sound_request(w);
    wr16(modes::VoiceCueTimer, CueHold);
}

void send_tyre_channel(u32 car) {
    // The turn rate in steps of 1024, capped at 7, goes into the second-lowest byte: a YawRate of
    // 0x1800 gives 6 and the word 0xA17006FF.
    const u32 level = std::min<u32>(as_u32(abs32(get32(car, C::YawRate))) >> 10, 7);
    send_if_changed(2, modes::SoundSlotGroup1.addr, (level << 8) + 0xA17000FFu);
}

// Countdown-driven sounds come first and run regardless of the voice hold; speak_cue is reached
// only when that hold is 0. The second wall countdown waits until the first has finished.
void f_0602f99c() {
    const u32 a = viewed();
    for (u32 k = 0; k < 3; ++k) {
        const Word<u8> at = CarSoundState[k];
        const u8 v = rd8(at);
        if (v == 0) continue;
        wr8(at, static_cast<u8>(v - 1));
        if (v == 3) post_sound_request(k == 0 ? 0xAE1103FFu : 0xAE1104FFu);
    }
    if (rd8(WallCountdownFirst) != 0)
        step_wall_countdown(WallCountdownFirst.addr, 0xAE1110FFu, 0xAE1111FFu);
    else if (rd8(WallCountdownSecond) != 0)
        step_wall_countdown(WallCountdownSecond.addr, 0xAE1112FFu, 0xAE1113FFu);
    if (rd32(CourseNumber) == 0) {
        u8 f = rd8(StartAreaFlag);
        s32 c = get(StartAreaRepeat);
        const s32 segment = get32(a, C::Segment);
        // Inside segments 1 to 30 the request repeats every 21 calls: one that posts and 20 that
        // count down. After leaving, the remaining count runs out first, then the flag lets the
        // closing word go out once.
        if (c >= 1) {
            c -= 1;
        } else if (segment >= 1 && segment <= 30) {
            post_sound_request(0xAE1119FFu);
            c = 20;
            f = 1;
        } else if (f != 0) {
            f_0601d5f4(0, by_audio_output(0xAE113EFFu, 0xAE111AFFu));
            f = 0;
        }
        wr8(StartAreaFlag, f);
        wr8(StartAreaRepeat, static_cast<u8>(as_u32(c)));
    }
    const u16 hold = rd16(modes::VoiceCueTimer);
    if (hold != 0) {
        wr16(modes::VoiceCueTimer, static_cast<u16>(hold - 1));
        return;
    }
    speak_cue(a);
}

void f_0602f7ea() {
    const u32 a = viewed();
    const auto [ranges, entries] = course_table(LocationRanges, LocationRangeEntries);
    if (ranges != 0) {
        const s32 segment = get32(a, C::Segment);
        bool inside = false;
        for (s32 i = 0; i < ranges && !inside; ++i) {
            const u32 e = entries + LocationRange::Size * as_u32(i);
            inside =
                get(e + LocationRange::First) <= segment && segment <= get(e + LocationRange::Last);
        }
        constexpr u32 InLocation = 0x4000;
        const u32 state = rd32(a + C::State);
        if (inside) {
            // Entering needs both the segment range and a height above 16 * 65536, while leaving
            // depends on the segment alone. The state bit remembers which side was last announced,
            // so a dip in height inside the range does not toggle the mixer.
            if (get32(a, C::Y) > 0x100000 && (state & InLocation) == 0) {
                wr32(a + C::State, state | InLocation);
                send_if_changed(4, modes::SoundSlotMixer.addr, 0xAE0601FFu);
            }
        } else if ((state & InLocation) != 0) {
            wr32(a + C::State, state & ~InLocation);
            send_if_changed(4, modes::SoundSlotMixer.addr, 0xAE0600FFu);
        }
    }

    const s32 e = get32(a, C::EngineValue);
    s32 level = 127;
    if (e <= RpmLimit) {
        // 0x70800 is 1800 * 256, so the level is (e - 1800) * 128 / 5300, kept within 1 to 127. An
        // engine value of 5000 gives 77; from about 7059 the level stays at 127.
        const u32 scaled = as_u32(mul32(e < 1800 ? 1800 : e, 256) - 0x70800) >> 1;
        level = div32(as_s32(scaled), 5300);
        level = level <= 1 ? 1 : std::min(level, 127);
    }
    send_if_changed(1, modes::SoundSlotEngine.addr, (as_u32(level) << 8) + 0xA07000FFu);

    if (get32(a, C::CrashTimer) == 0) {
        // Matching exact counts works because f_0602f7bc lowers SlideCounter one at a time; a jump
        // past 10 or 3 would skip the sound.
        const s32 slide = get16(a, C::SlideCounter);
        if (slide == 10) post_sound_request(by_audio_output(0xAE1142FFu, 0xAE111EFFu));
        if (slide == 3) post_sound_request(by_audio_output(0xAE1140FFu, 0xAE111CFFu));
    }
    if (get32(a, C::WobbleTimer) == 44)
        post_sound_request(by_audio_output(0xAE113FFFu, 0xAE111BFFu));

    const u8 b = rd8(BrakeSqueal);
    // Blocks a restart in the call that sends the stop word, so the stop is not overridden at
    // once. Hard braking rearms the count to 10, and the stop word follows on the tenth call after
    // braking ends.
    bool released = false;
    if (b != 0) {
        wr8(BrakeSqueal, static_cast<u8>(b - 1));
        if (b == 1) {
            send_if_changed(3, modes::SoundSlotGroup2.addr, 0xA27000FFu);
            released = true;
        }
    }
    if (!released && get32(a, C::Speed) != 0 && get32(a, C::BrakeInUse) > 200) {
        wr8(BrakeSqueal, 10);
        send_if_changed(3, modes::SoundSlotGroup2.addr, 0xA27001FFu);
    }
    send_tyre_channel(a);
}

uint32_t entry_0602efcc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602efcc>(r4, r5, r6, r7);
}
uint32_t entry_060302c6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060302c6>(r4, r5, r6, r7);
}
uint32_t entry_0602fda4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602fda4>(r4, r5, r6, r7);
}
uint32_t entry_0602eff0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602eff0>(r4, r5, r6, r7);
}
uint32_t entry_0602f0e8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602f0e8>(r4, r5, r6, r7);
}
uint32_t entry_0602f17c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602f17c>(r4, r5, r6, r7);
}
uint32_t entry_0602f270(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602f270>(r4, r5, r6, r7);
}
uint32_t entry_0602f3ec(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602f3ec>(r4, r5, r6, r7);
}
uint32_t entry_0602f474(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602f474>(r4, r5, r6, r7);
}
uint32_t entry_0602f4b4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602f4b4>(r4, r5, r6, r7);
}
uint32_t entry_0602f7bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602f7bc>(r4, r5, r6, r7);
}
uint32_t entry_0602f5b6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602f5b6>(r4, r5, r6, r7);
}
// Goes through forward_result because f_0602f71c returns a value; the other functions wrapped here
// return nothing and use forward.
uint32_t entry_0602f71c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0602f71c>(r4, r5, r6, r7);
}
uint32_t entry_0602f7ea(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602f7ea>(r4, r5, r6, r7);
}
uint32_t entry_0602f99c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602f99c>(r4, r5, r6, r7);
}

} // namespace kel::vtr
