// Module 0x0603C0A0..0x0603EC40: scroll-screen resets and fades.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// Saturating 16.16 quotient a / b (the results of f_0602755c); no error word.
u32 f_0603c0a0(u32 a, u32 b);

uint32_t entry_0603c0a0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Register-image group resets and the colour-offset fade ----
void f_0603c104(); // whole reset: the six group resets, then the fade work area
void f_0603cd5c(); // group 0x80 (0x060A4D18..0x060A4D27)
void f_0603d2cc(); // sprite priorities
void f_0603d3a8(); // screen priorities
void f_0603d438(); // group 0x10
void f_0603d514(); // group 0x08
void f_0603d5d0(); // colour offsets
u32 f_0603c728();  // fade engine; gives the fade mode byte
u32 f_0603c156();  // colour-RAM mode of the image's RAM control

uint32_t entry_0603c104(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603c156(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603c728(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603cd5c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603d2cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603d3a8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603d438(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603d514(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603d5d0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
