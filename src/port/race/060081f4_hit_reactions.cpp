// Module 0x060081F4..0x06008730: hit reactions and scripted motion.
#include "port/race/060081f4_hit_reactions.h"

#include "port/console_memory.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005ecc_race_set_up.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;
using namespace race;
using C = race::CarRecord;

namespace {

// Plays out what a hit does to a car: a short wobble after a side hit, or a scripted crash that
// lifts and turns it. f_060081f4 and f_06008318 turn side events into a timer that indexes a lean
// curve, for the viewed car and for CurrentCar. A crash begins in f_060086c0, which loads a script
// and its timers; f_06008730 then plays one step a call until CrashTimer is 0. Both work on
// CurrentCar, which must be set first.
constexpr u32 RaceFrameState = 17;
constexpr u32 GoalRunState = 21;
constexpr u32 ScriptedSceneState = 23;
constexpr u32 SideHitSound = 0xAE111BFF;
constexpr u32 WreckSound = 0xAE1102FF;
constexpr s32 PlayerWobbleTicks = 48;
constexpr s32 RivalWobbleTicks = 32;
constexpr u32 SideEvents = CarState::SideEventA | CarState::SideEventB;
// Camera control byte values of the crash.
constexpr u8 CameraDriving = 1, CameraOrbit = 4, CameraCrash = 7;
constexpr u32 CrashCameraSkipped = 0x20000;

bool in_state(u32 state) {
    return rd32(GameState) == state;
}
void clear_side_events(u32 car) {
    wr32(car + C::State, rd32(car + C::State) & ~SideEvents);
}
s32 wobble_direction(u32 car) {
    return (rd32(car + C::State) & CarState::SideEventB) != 0 ? -1 : 1;
}
bool crash_running(u32 car) {
    return get32(car, C::CrashTimer) > 0;
}
s32 rival_curve(s32 k) {
    return get(RivalWobbleCurve[as_u32(k)]);
}

} // namespace

void f_060081f4() {
    Machine& mc = *machine();
    const u32 v = rd32(ViewedCar);
    const u32 sub = subframe_of_pass();
    if (subframe_active() && sub != 0 && mc.wobbleLeanDelta != 0) {
        const s32 delta = mc.wobbleLeanDelta;
        // A delta of 100 goes in as 33, 33 and 34; the first 33 is added further down, when the
        // target is picked.
        const s32 share = sub == 1 ? delta / 3 : delta - 2 * (delta / 3);
        put32(v, C::Lean, add32(get32(v, C::Lean), share));
        if (sub == 2) {
            // The stored target replaces the sum, so the lean ends exact even if something else
            // moved it between passes.
            put32(v, C::Lean, mc.wobbleLeanTarget);
            mc.wobbleLeanDelta = 0;
        }
    }
    const s32 timer = get32(v, C::WobbleTimer);
    if (timer != 0) {
        // 75 + 75 + 77 = 227, so the loss over three sub-frames can match that of one whole tick.
        put32(v, C::Speed, sub32(get32(v, C::Speed), tick_constant(227, 75, 77)));
        if (is_real_tick()) {
            put32(v, C::WobbleTimer, sub32(timer, 1));
            const Table<s16> curve =
                (rd32(v + C::State) & CarState::SlideEvent) != 0 ? SlideWobbleCurve : WobbleCurve;
            // The index climbs as the timer falls: 48 reads entry 0 and 1 reads entry 47.
            const s32 m = get(curve[as_u32(sub32(PlayerWobbleTicks, timer))]);
            const s32 target = get32(v, C::WobbleDirection) < 0 ? m : neg32(m);
            if (!subframe_active()) {
                put32(v, C::Lean, target);
            } else {
                mc.wobbleLeanTarget = target;
                mc.wobbleLeanDelta = sext16(as_u32(sub32(target, get32(v, C::Lean))));
                put32(v, C::Lean, add32(get32(v, C::Lean), mc.wobbleLeanDelta / 3));
            }
        }
    } else if (get32(v, C::DisplaySpeed) >= 20 && get32(v, C::HitTimer) == 0 &&
               (rd32(v + C::State) & SideEvents) != 0) {
        put32(v, C::WobbleTimer, PlayerWobbleTicks);
        put32(v, C::WobbleDirection, wobble_direction(v));
        if (in_state(RaceFrameState)) post_sound_request(SideHitSound);
    }
    // Cleared on every pass, used or not, so a hit during a wobble does not start another one
    // later.
    clear_side_events(v);
}

// This curve is indexed by the timer itself, so it runs backwards to entry 0. On passes that are
// not real ticks a side event is left in place for the next one.
void f_06008318() {
    const u32 c = rd32(CurrentCar);
    const s32 h = get32(c, C::WobbleTimer);
    if (!is_real_tick()) {
        if (h == 0) return;
        const s32 i = as_s32(subframe_of_pass());
        // Blends toward the entry the next real tick will use: entries 30 and 24 give 28 at i = 1
        // and 26 at i = 2. Right after a start h is 32, so the curve needs an entry 32.
        const s32 v =
            add32(rival_curve(h), mul32(sub32(rival_curve(h - 1), rival_curve(h)), i) / 3);
        put32(c, C::Lean, get32(c, C::WobbleDirection) > 0 ? v : neg32(v));
        return;
    }
    if (h != 0) {
        put32(c, C::WobbleTimer, sub32(h, 1));
        const s32 v = rival_curve(sub32(h, 1));
        put32(c, C::Lean, get32(c, C::WobbleDirection) > 0 ? v : neg32(v));
    } else if (rd32(RaceTime) > 600 && get32(c, C::HitTimer) == 0 &&
               (rd32(c + C::State) & SideEvents) != 0) {
        put32(c, C::WobbleTimer, RivalWobbleTicks);
        put32(c, C::WobbleDirection, wobble_direction(c));
        wr32(LastSideHitCar, c);
        put16(c, C::HitCountdown, 40);
    }
    clear_side_events(c);
}

namespace {

// The wreck of the viewed car with the script record held at holder.
u32 wreck_viewed(u32 a, Word<u32> holder) {
    const u32 v = rd32(ViewedCar);
    if (crash_running(v)) return a;
    if (in_state(RaceFrameState)) post_sound_request(WreckSound);
    wr32(v + C::State, rd32(v + C::State) | CarState::DamagedModel);
    wr32(v + C::Damage, WreckDamage);
    return f_060084ca(rd32(holder));
}

} // namespace

void f_06008418() {
    wreck_viewed(0, CrashScripts[0]);
}

u32 f_06008460(u32 a) {
    return wreck_viewed(a, PlayerCrashScript);
}

// The crash count goes to ViewedCar but f_060086c0 loads the script into CurrentCar, so both must
// name the same car here. Only the first car of CarTable goes on to the crash camera.
u32 f_060084ca(u32 script) {
    const u32 v = rd32(ViewedCar);
    put32(v, C::CrashCount, add32(get32(v, C::CrashCount), 1));
    put32(v, C::ScriptCounter, 0);
    f_060086c0(script);
    if (v != CarTable) return v;
    const bool playback = rd16(InputSource) != 0 && rd8(RecordedRunRaceFlag) == 0;
    if (!in_state(RaceFrameState) || playback) return CrashCameraSkipped;
    wr16(frame::FirstCommandIndex, 3);
    wr8(modes::CameraControl, CameraCrash);
    start_chase_camera();
    // f_060086c0 has already played one step, so a duration of 100 is copied as 99.
    wr8(CrashTimerCopy, static_cast<u8>(rd32(v + C::CrashTimer)));
    return CrashTimerCopy.addr;
}

void f_060085b8() {
    const u32 c = rd32(CurrentCar);
    if (!crash_running(c) || !is_real_tick()) return;
    // Has to come before f_06008730, which takes HitTimer from 1 to 0: heading and line index are
    // matched to the car's present yaw and segment on that last tick.
    if (get32(c, C::HitTimer) == 1 && (rd8(c + C::LaneFlags) & 0x80) != 0) {
        put32(c, C::Heading, get32(c, C::Yaw));
        put32(c, C::LineIndex, get32(c, C::Segment));
    }
    f_06008730();
    // Holds when the timer reaches 1 and again when it reaches 0; after that crash_running ends
    // the function early.
    if (get32(c, C::CrashTimer) <= 1)
        wr8(modes::CameraControl,
            rd32(GameStateMask) == (1u << GoalRunState) ? CameraOrbit : CameraDriving);
}

void f_06008640() {
    if (!is_real_tick()) return;
    const u32 c = rd32(CurrentCar);
    if ((rd32(c + C::State) & CarState::CrashEvent) == 0) {
        if (crash_running(c)) f_06008730();
        return;
    }
    // The event is used up even while a crash runs, so the present script goes on and no second
    // one follows.
    wr32(c + C::State, rd32(c + C::State) & ~CarState::CrashEvent);
    if (crash_running(c)) {
        f_06008730();
        return;
    }
    put16(c, C::HitCountdown, 20);
    // f_060086c0 takes its bit 31 from the same RaceTime bit, so CrashScripts[1] chosen here
    // always comes with that bit set.
    const Word<u32> holder =
        in_state(ScriptedSceneState) ? SceneCrashScript : CrashScripts[rd32(RaceTime) & 1];
    f_060086c0(rd32(holder));
}

// HitTimer and LaneCountdown are set 40 below CrashTimer: a duration of 100 gives 60. The first
// step is played at once and one more on each later call, so the script must hold as many steps as
// its duration.
void f_060086c0(u32 script) {
    const u32 c = rd32(CurrentCar);
    const u32 t = rd32(RaceTime);
    u32 flip = rd32(c + C::ScriptFlip) & 0x3FFFFFFF;
    flip |= (t & 1) << 31;
    flip |= ((t >> 1) & 1) << 30;
    wr32(c + C::ScriptFlip, flip);
    wr32(c + C::ScriptStep, rd32(script + CrashScript::Steps));
    const s32 duration = as_s32(rd32(script + CrashScript::Duration));
    put32(c, C::CrashTimer, duration);
    put32(c, C::HitTimer, sub32(duration, 40));
    put32(c, C::LaneCountdown, sub32(duration, 40));
    f_06008730();
}

void f_06008730() {
    const u32 c = rd32(CurrentCar);
    if (get32(c, C::CrashTimer) > 0) put32(c, C::CrashTimer, get32(c, C::CrashTimer) - 1);
    if (get32(c, C::HitTimer) > 0) {
        put32(c, C::HitTimer, get32(c, C::HitTimer) - 1);
        if (get32(c, C::HitTimer) == 10) put16(c, C::HitCountdown, 10);
    }
    const u32 s = rd32(c + C::ScriptStep);
    wr32(c + C::ScriptStep, s + ScriptStep::Size);
    put32(c, C::Lift, get32(s, ScriptStep::Lift));
    s32 a = get16(s, ScriptStep::Pitch), b = get16(s, ScriptStep::Yaw),
        r = get16(s, ScriptStep::Roll);
    const u8 flip = rd8(c + C::ScriptFlip.off); // the word's top byte: bits 31, 30 are 0x80, 0x40
    // Bit 30 is tested first, so bit 31 counts only when alone. By the low two bits of RaceTime at
    // the start, 0 leaves the step as it is, 1 negates pitch and yaw, and 2 and 3 negate yaw and
    // roll.
    if ((flip & 0x40) != 0) {
        b = -b;
        r = -r;
    } else if ((flip & 0x80) != 0) {
        a = -a;
        b = -b;
    }
    put32(c, C::PitchOffset, a);
    put32(c, C::YawOffset, b);
    put32(c, C::RollOffset, r);
    if (as_u32(get32(c, C::Type)) == rd8(ScriptCarType)) {
        put32(c, C::ScriptCounter, add32(get32(c, C::ScriptCounter), 1));
        if (get16(s, ScriptStep::Limit) > 256) put32(c, C::ScriptCounter, 0);
        if (get32(c, C::CrashTimer) == 0) {
            wr8(CrashTimerCopy, 0);
            if (rd16(InputSource) == 0) wr16(frame::FirstCommandIndex, 4);
        }
    }
    // The last step's pose is overwritten at once, so the car ends with zero offsets whatever the
    // script's final entry holds.
    if (get32(c, C::CrashTimer) == 0) {
        put32(c, C::Lift, 0);
        put32(c, C::PitchOffset, 0);
        put32(c, C::YawOffset, 0);
        put32(c, C::RollOffset, 0);
    }
}

uint32_t entry_060081f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060081f4>(r4, r5, r6, r7);
}
uint32_t entry_06008318(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06008318>(r4, r5, r6, r7);
}
uint32_t entry_06008418(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06008418>(r4, r5, r6, r7);
}
uint32_t entry_06008460(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06008460>(r4, r5, r6, r7);
}
uint32_t entry_060084ca(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060084ca>(r4, r5, r6, r7);
}
uint32_t entry_060085b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060085b8>(r4, r5, r6, r7);
}
uint32_t entry_06008640(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06008640>(r4, r5, r6, r7);
}
uint32_t entry_060086c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060086c0>(r4, r5, r6, r7);
}
uint32_t entry_06008730(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06008730>(r4, r5, r6, r7);
}

} // namespace kel::vtr
