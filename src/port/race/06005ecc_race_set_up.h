// Module 0x06005ECC..0x06006F3C: wheel contact, race set-up, course drawing by cell,
// V-blank-IN handler.
#pragma once

#include "port/arith.h"

#include <array>
#include <cstdint>

namespace kel::vtr {

// ---- Wheel contact ----

void f_06005ecc(); // ground contact of ViewedCar: points, height, pitch, roll
void f_060061c8(); // contact points of the computer car in CurrentCar

uint32_t entry_06005ecc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060061c8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06006838(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Race start ----

u32 f_0600629c(); // places the cars; gives the mirror byte (the result of f_060067c8)
u32 f_060067c8(); // button assignment and steering masks; gives the sign-extended mirror byte

// The chase camera from its start, as the race start, a crash of the viewed player car and the
// crash camera's return set it: mode 2, the screen priorities, distance, pitch and scroll bases.
void start_chase_camera();

uint32_t entry_0600629c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060067c8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Course drawing by cell ----

void f_06006868(); // first processor: the 3 x 3 cells round the focus, the course's extras
u32 f_06006cdc();  // second processor: the 11 x 11 window of the view direction
u32 f_06006a9c();  // second processor: the ring round the 3 x 3 for the in-car views

uint32_t entry_06006868(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06006cdc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06006a9c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Camera distance step ----

// A camera step record: the mode, then the deltas of the distance, the pitch offset, the
// screen-0 scroll, the eye height and the screen-1 scroll base.
using CameraStep = std::array<uint32_t, 6>;

// Distance step toward the chosen view, the near limits and the outside-view word.
void f_060064f2();
// The step of distance d toward t by distance band; false when none (d = t or an end).
bool camera_step_select(s32 d, s32 t, s32 screen1_step, CameraStep& step);
// Adds the step's deltas (their share of sub-frame index in sub-frame mode).
void camera_step_apply(const CameraStep& step, u32 index);
// Selects and applies a step; in sub-frame mode the three shares of one step are kept
// together through the machine's CameraStepCache.
void camera_step_driver(s32 d, s32 t, s32 screen1_step);

uint32_t entry_060064f2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- V-blank-IN handler ----

// V-blank-IN handler (vector 0x40): ZRA2 flush and frame pacing by the frame-change mode,
// then the one-off jobs of VblankRequestMask.
void f_06006f3c();

uint32_t entry_06006f3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
