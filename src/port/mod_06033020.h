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

} // namespace kel::vtr
