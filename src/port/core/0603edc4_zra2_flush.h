// Module 0x0603EDC4..0x06042BFC: ZRA2 flush tail (the rest was never carried over).
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// Window-control merge: for each layer group selected in select, the group's byte at
// base + offset becomes (byte | on) when set has the group, else (byte & off). Gives the
// last byte written, or off when none was.
u32 f_0603edc4(u32 set, u32 select, u32 base, u32 on, u32 off);

uint32_t entry_0603edc4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
