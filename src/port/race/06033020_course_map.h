// Module 0x06033020..0x060349C4: course-side animated objects, the course map, the
// alternate vehicle's sounds.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// Bit-by-bit integer square root from bit 0x8000 down; an exact root is taken at once.
u32 isqrt_bits(u32 q);
// Distance of (dx, dz) (16.16) as the game measures it: the root of the summed squares
// (each >> 16), the sum quartered first (as an unsigned value) when its top bit is set.
s32 car_distance(s32 dx, s32 dz);

void f_06034900(); // alternate vehicle: one-shot sound and tyre channel

// ---- Course map HUD ----
u32 f_060333d8();                         // course map sprites and the radar picture
void f_06033354();                        // V-blank job: radar colours and the copy into ZRA2 VRAM
void map_marker_position(u32 car, u32 p); // p: the marker's +12
void draw_map_marker(u32 marker);
void plot_map_pixel(s32 x, s32 y, u32 colour);
void plot_rival_marks();

// Pit-stop lift: CarLift toward its target, then added to the height word at h.
void f_06033020(u32 h);

uint32_t entry_06033020(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06034900(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060333d8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06033354(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Course-side animated objects ----
void f_06033aac();               // set-up of the 45 objects and the two animation records
u32 f_06033bc8();                // course 2's objects by the viewed car's segment; 0
void f_06033f54(u32 n);          // update and draw object n
void f_06034000(u32 o, u32 car); // motion by kind
void f_06034168(u32 o);          // draw by kind
void f_0603446c();               // modes of objects 0..4 back to normal
void f_0603449c(u32 o, u32 car); // closeness test of a running kind
void f_06034560(u32 o, u32 car); // start running off in the car's direction
void f_0603458c(u32 o);          // run off
void f_06034640(u32 o);          // draw a running object
void f_060346c0(u32 o);          // animation frame
void f_06034708(u32 record);     // step a speed-driven animation record
// Ground height under the object's x and z (the scratch point's y when none is found).
s32 course_object_ground(u32 o);
// Push the main stack, translate, rotate about Y.
void push_translate_turn(s32 x, s32 y, s32 z, u32 angle);

uint32_t entry_06033aac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06033bc8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06033f54(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06034000(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06034168(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603446c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603449c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06034560(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603458c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06034640(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060346c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06034708(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
