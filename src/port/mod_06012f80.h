// Module 0x06012F80..0x060149E0: name entry, screen helpers.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Screen helpers of the game states ----
void f_06014868(u32 screens, u32 x, u32 y); // zoom of the screens in the ScreenMask
void f_06014884(u32 screens, u32 x, u32 y); // scroll of the screens in the ScreenMask
void f_060148a2();                          // the six priorities of the priority table
void f_0601492c();                          // the fixed priorities
uint32_t entry_06014868(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06014884(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060148a2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601492c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Screen priority sets (fixed sequences of the priority-set body) ----
uint32_t entry_060148fc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06014994(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
