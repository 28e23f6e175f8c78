// Module 0x0600F424..0x06011F92: front-end select screens and the race's car colours.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Car colours of the race ----
void f_06010994(); // chosen car's colours into the ZRA1 colour table
uint32_t entry_06010994(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
