// Module 0x06004670..0x0600511E: the display and system start-up (and the
// graphic loaders, carried over separately).
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

void f_06004a98(); // display and system start-up

// The fixed flag bytes and the four map-plane addresses of a scroll-screen descriptor.
void scroll_descriptor_flags(uint32_t descriptor);
void scroll_descriptor_planes(uint32_t descriptor, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

// ---- Font table and graphic table (drawing library section) ----
void f_06004670(); // writes the 14 FontDescriptors
void f_06004f14(u32 block, u32 flags, u32 cell_data, u32 cell_count);
void f_0600508a(u32 block, u32 cell, u32 flags);

uint32_t entry_0600511e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06004670(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06004f14(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600508a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
