// Module 0x060268B0..0x06026CE0: the timed course text of the race states.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

void f_060268b0(u32 reset);             // one step of the course text; non-zero low half resets
void f_06026ca4(u32 string, u32 index); // character index of the row text, in its second colour

uint32_t entry_060268b0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026ca4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
