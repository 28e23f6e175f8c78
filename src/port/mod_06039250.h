// Module 0x06039250..0x0603AB46: ZRA1 command helpers, peripheral and controller library.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- ZRA1 set-up (drawing section) ----
u32 f_06039250(u32 base_word);                          // initialisation; gives the ready value 1
u16 f_0603931c(u32 mode, u32 index, u32 double_height); // gives mode & 7
void f_060393fc(u32 colour, u32 x1, u32 y1, u32 x2, u32 y2);
void set_tv_mode_register(u32 mode); // shadow and register

uint32_t entry_06039250(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603931c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060393fc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
