// Module 0x06036E90..0x06037660: ZRA2 screen library, scroll-screen descriptors.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Screen operations ----
// Back-screen colour: count (1, or the line count for one colour per line) words from
// source into ZRA2 VRAM at address.
void f_06036e90(u32 address, u32 count, u32 source);
// TV mode: interlace type, line-count code, horizontal mode index.
void f_06036f0c(u32 interlace, u32 lines, u32 horizontal);

// ---- Scroll-screen and rotation-RAM descriptors ----
void f_06037660(u32 screen, u32 descriptor); // ScrollScreenDescriptor into the image
void f_06037618(u32 descriptor);             // clear a ScrollScreenDescriptor
void f_060370e4(u32 descriptor);             // place the coefficient tables
void f_060370c0(u32 descriptor);             // clear a RotationRamDescriptor

uint32_t entry_06036e90(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06036f0c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060370c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060370e4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06037618(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06037660(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
