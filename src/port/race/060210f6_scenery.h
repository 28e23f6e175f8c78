// Module 0x060210F6..0x06021450: per-course scenery (the knockable objects' tables and the
// shared flight table), the background screen's line-scroll variants and the course-1
// region palette swap.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

void f_060210f6(); // line-scroll variant 0 of the background screen (outside the race)
void f_06021128(); // line-scroll variant 1 (the race); clears the wall and damage bytes
u32 f_06021178();  // course-1 region palette swap; 0
void f_06021450(); // scenery tables of CourseNumber

// One arc height of the flight table: trunc(K (v i - 4.9 i^2)), in this order of
// rounding through the runtime library's doubles; v and K are IEEE binary64 bit patterns.
s32 flight_arc_height(u32 i, u64 v, u64 k);

uint32_t entry_060210f6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06021128(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06021178(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06021450(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
