// Module 0x0602EFCC..0x060302C6: player controls and drivetrain, drive force and
// resistances, the roll sine and cosine of the viewed car.
#pragma once

#include "port/arith.h"

#include <cstdint>
#include <utility>

namespace kel::vtr {

// ---- Controls and drivetrain (all on ViewedCar) ----
void f_0602efcc(); // sine and cosine of the roll +36 into +256 and +260
void f_060302c6(); // controls of the set-up tick: gears and pedals
void f_0602fda4(); // controls of every later tick: gears, pedals, steering
void f_0602eff0(); // input scaling
void f_0602f0e8(); // steering smoothing; pedals released while thrown about
void f_0602f17c(); // automatic gearbox
void f_0602f270(); // manual gearbox
void f_0602f3ec(); // display speed and wheel rotation angles
void f_0602f474(); // hit countdown and drag term
void f_0602f4b4(); // car-ahead timer
void f_0602f7bc(); // countdowns of +358, +338 and +520

// ---- Drive force and resistances (tyre model) ----
void f_0602f5b6(); // drive force +284, brake forces, slope force, resistance
s32 f_0602f71c();  // surface resistance
void f_0602f7ea(); // engine, slide, brake and tyre channels, the location flag
void f_0602f99c(); // spoken cues of the viewed car
// Tyre channel of the viewed car from its yaw rate (type 2 request).
void send_tyre_channel(u32 car);
// Posts w when it is a sound command; the voice hold := 60 in any case.
void post_car_voice(u32 w);

namespace race {

void pedal_ramps(u32 car, bool accel, bool brake);
void first_tick_pedal_ramps(u32 car, bool accel, bool brake);
void digital_steering(u32 car, bool left, bool right);
s32 steer_toward(s32 current, s32 target);
s32 engine_value_step(u32 car);
s32 manual_gear_change(u32 car);
void record_input_pair(u32 runIndex);
void record_subframe_input(u8 input, u8 analog);
std::pair<u8, u8> read_recorded_input();

// Byte k of a sub-frame input entry is bits 8k..8k+7 of its u64.
inline u8 input_entry_byte(u64 entry, unsigned k) {
    return static_cast<u8>(entry >> (8 * k));
}

} // namespace race

uint32_t entry_0602efcc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060302c6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602fda4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602eff0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602f0e8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602f17c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602f270(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602f3ec(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602f474(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602f4b4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602f7bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602f5b6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602f71c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602f7ea(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602f99c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
