// Module 0x06004670..0x0600511E: display start-up and the graphic loaders.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Font table and graphic table (drawing library section) ----
void f_06004670(); // writes the 14 FontDescriptors
void f_06004f14(u32 block, u32 flags, u32 cell_data, u32 cell_count);
void f_0600508a(u32 block, u32 cell, u32 flags);

uint32_t entry_06004670(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06004f14(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600508a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
