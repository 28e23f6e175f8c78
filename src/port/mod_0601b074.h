// Module 0x0601B074..0x0601BE64: records screen windows and the race's backdrop counters.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Backdrop scroll counters of a race ----
void f_0601bdec(); // speed counter 0..80 and turn counter 0..160 from the viewed car
uint32_t entry_0601bdec(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
