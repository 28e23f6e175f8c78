// Module 0x0600C302..0x0600D266: computer cars: steering targets along the course line and
// the driving lines, lane choice, speed, steering and body; the race camera's view buttons.
#pragma once

#include "port/arith.h"
#include "vtr/machine.h"

#include <cstdint>

namespace kel::vtr {

// ---- Targets, driving-line advance, segments and laps ----
void f_0600ca96(u32 target);            // course-line target at the lateral position
void f_0600cc38(u32 point, u32 target); // driving-line target from a point
void f_0600cb90(u32 target, u32 half);  // placement target at a half-segment
u32 f_0600cd40();                       // advance along the driving line; the point
u32 f_0600cdd0();                       // step back along the driving line; the point
void f_0600ce66();                      // player car's segment
void f_0600ceba();                      // computer car's segment, lane flags and laps
void f_0600c994();                      // lateral position of the viewed car
void f_0600c970(u32 car);               // speed adjustment on segments 69..98

// ---- Lane choice ----
void f_0600cf58(); // lane choice near the viewed car
void f_0600d0b8(); // lane rule 1: keep away
void f_0600d12c(); // lane rule 2: pull out beside the car ahead
void f_0600d210(); // lane rule 3: sit beside the viewed car

// ---- View selection ----
void f_0600c3a8(u32 pressed); // the view buttons of the newly pressed pad word

// ---- Speed, steering and body ----
void f_0600c302();                    // start-grid revs of the viewed car
void f_0600c4f8();                    // speed of CurrentCar
void f_0600c5d6();                    // driving step of CurrentCar in race states
void f_0600c74e();                    // driving step of CurrentCar in the race intro
u32 f_0600c8cc(u32 car, u32 target);  // steering; the bearing to the target (negated form)
void f_0600c928(u32 car);             // wheel roll
void f_0600c7d4(u32 car, u32 target); // body angles and motion of a drawn car

namespace race {
// Speed at the end of the current tick.
s32 predicted_speed(u32 car);
// Motion along the car's step direction (+396, +400).
void rival_move(u32 car);
// Per-sub-frame turn toward the target; 0 leaves the console rule in force.
s32 steer_predictor(u32 car, u32 target, s32 error);
// Pitch and roll targets along the driving line; false leaves the target's in force.
bool ground_angle_predictor(u32 car, s32& pitch, s32& roll);
void line_angles_at(u32 car, s64 index, s32& pitch, s32& roll);
double line_distance_along(u32 car, u32 index);
void rival_heading_update(u32 car);
s32 intro_heading_update(IntroHeadingEntry& entry, u32 car);
// Height and heading a car is drawn with: the sub-frame caches' values of this field.
s32 car_draw_height(u32 car);
s32 car_draw_heading(u32 car);

// Moves the car's lateral position toward its lateral target by step (a share of it
// per sub-frame, never past the target).
void lane_approach(u32 car, s32 step);
// Headings H from a car at (cx, cz) to a point (px, pz) (forward along H is (-sin H, cos H)):
// the direct form, and the negated form H = -G of the game's bearing G.
s32 bearing_direct(s32 cx, s32 cz, s32 px, s32 pz);
s32 bearing_negated(s32 cx, s32 cz, s32 px, s32 pz);
} // namespace race

uint32_t entry_0600c302(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600c3a8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600c4f8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600c5d6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600c74e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600c8cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600c928(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600c7d4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600ca96(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600cc38(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600cb90(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600cd40(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600cdd0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600ce66(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600ceba(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600c994(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600c970(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600cf58(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600d0b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600d12c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600d210(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
