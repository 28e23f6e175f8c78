// Module 0x0602D08A..0x0602ECF2: car motion (slide response, speed, motion, spin, pit-lane
// entry, the per-tick physics driver of the player car) and the pit stop.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

namespace race {

// Parameter record of the slide response.
struct SlideParams {
    u8 mode;     // 1 analog steering, 0 digital
    s32 minimum; // minimum display speed of a slide start
    s32 limit;   // slip limit
    s32 steps;   // steps of the rear-grip recovery
};
inline constexpr SlideParams AnalogSlide{1, 260, 736, 15};
inline constexpr SlideParams DigitalSlide{0, 240, 760, 10};

void slide_response(const SlideParams& p);
s16 slide_angle(u32 car, s32 force, s32 speedSquared, u32 byteOffset);
void motion_step(u32 car, u16 angle, s32 speed, s32 extra);

} // namespace race

void f_0602ecf2();        // per-tick physics of the viewed car
void f_0602d08a();        // slide response, analog steering
void f_0602d43c();        // slide response, digital steering
void f_0602d7e4();        // restart the slide counter
void f_0602d814();        // speed integration and engine rpm of the viewed car
void f_0602d82a();        // engine rpm of CurrentCar from its speed
void f_0602d8bc();        // motion of the viewed car
void f_0602d924(u32 car); // spin motion of a car
void f_0602d9f0();        // pit-lane entry check
void f_0602e5e4();        // car ahead and behind of the viewed car into their copies
void f_0602e610();        // overtaking cue of the viewed car

// ---- Pit stop (on CurrentCar, the player's car) ----
void f_0602db00();      // entry, then the first step
void f_0602dc18();      // one step of the state machine, then the pit-lane car step
void f_0602e450(u32 h); // moves the car along heading h (the spin motion while it spins)
void f_0602e4bc();      // steers and paces the car toward its pit-lane target

uint32_t entry_0602ecf2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602d08a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602d43c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602d7e4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602d814(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602d82a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602d8bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602d924(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602d9f0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602e5e4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602e610(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602db00(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602dc18(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602e450(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602e4bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
