// Sub-frame (60 Hz) mode: the helpers through which carried-over routines ask
// whether this pass is a real game tick and split one tick's work over the three
// fields of a three-field state, the once-per-tick car-pair masks, the catch-up
// on a game-state change, and the precise-trigonometry switch.
#pragma once

#include "vtr/switches.h"

#include <cstdint>

namespace kel::vtr {

// Work RAM read by the helpers.
inline constexpr uint32_t kGameStateAddress = 0x0605AD10;    // u32 GameState
inline constexpr uint32_t kVblanksPerTickTable = 0x06059F58; // u8 per game state
inline constexpr uint32_t kTaskSpriteRecords = 0x06085498;   // 12 records of 24 bytes
inline constexpr uint32_t kTaskSpriteRecordSize = 24;
inline constexpr uint32_t kCarTableAddress = 0x06078900; // 40 cars of 616 bytes
inline constexpr uint32_t kCarRecordSize = 616;
inline constexpr uint32_t kCarTableSize = 0x6040;

// Whether this pass runs one third of a game tick.
bool subframe_active();
// Whether this pass is a game step: outside sub-frame mode, or sub-frame 0.
bool is_real_tick();
// v on a real pass; v/3, v/3, v - 2(v/3) on sub-frames 0, 1, 2.
int split_tick_step(int v);
// The share of x that a per-tick blend factor f (16.16) gives on this sub-frame.
int subframe_factor(uint32_t f, int x);
// x times the per-sub-frame equivalent of the per-tick factor f (16.16).
int subframe_scale(uint32_t f, int x);
// Whether the impulse (car address, bit) may be applied now; claims it when so.
bool claim_tick_impulse(uint32_t car, uint32_t bit);
// Stores value into all 40 car-pair masks.
void reset_car_masks(uint64_t value);
// Applies the task sprite deltas that the interrupted tick still owes.
void finish_subframes();

// The multipliers (32.32 fixed point) behind subframe_factor and
// subframe_scale, computed without the caches.
uint64_t subframe_blend_multiplier(uint32_t f);
uint64_t subframe_scale_multiplier(uint32_t f);
// x times a 32.32 multiplier, in 32 bits.
int apply_subframe_multiplier(uint64_t g, int x);

// Open scopes of the routines that use precise values (0 outside them).
extern int precise_trig_scope;

// Overwrites the table sine and cosine words at sinAddr and cosAddr with host
// values when precise trigonometry is on inside a scope.
void precise_sincos(uint16_t angle, uint32_t sinAddr, uint32_t cosAddr);
void enter_precise_trig();
void leave_precise_trig();

// Holds one precise-trigonometry scope for a routine's whole run.
class PreciseTrigScope {
  public:
    PreciseTrigScope() { enter_precise_trig(); }
    ~PreciseTrigScope() { leave_precise_trig(); }
    PreciseTrigScope(const PreciseTrigScope&) = delete;
    PreciseTrigScope& operator=(const PreciseTrigScope&) = delete;
};

} // namespace kel::vtr
