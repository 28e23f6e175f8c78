// Module 0x0603C0A0..0x0603EC40: scroll-screen resets and fades.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// Saturating 16.16 quotient a / b (the results of f_0602755c); no error word.
u32 f_0603c0a0(u32 a, u32 b);

uint32_t entry_0603c0a0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
