// Module 0x06003000..0x06003A3C: the game's entry, its system initialisation
// with the timer and exception-vector set-up, the distribution of the start-up
// graphics file and the main loop.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

void f_06003000(); // entry: the system initialisation, then the main loop
void f_060030fc(); // system initialisation
void f_06003218(); // on-chip free-running timer set-up
void f_06003274(); // CPU exception vectors
void f_06003578(); // distribution of the start-up graphics file

// One pass of the main loop: one game frame.
void main_loop_pass();
// The main loop: passes forever.
[[noreturn]] void main_loop();

// Whether state is a race state (16..23, 28..29).
bool is_race_state(uint32_t state);

// ---- Drawing library section: fixed texts, graphics and palettes ----
void f_060032d4();
void f_0600330a();
void f_0600338c(u32 flags, u32 row);
void f_06003430();
void f_060038d4(); // fixed palettes
void f_060039c8(); // chosen car's palette
void f_060039f2();
void f_06003a3c(); // graphic table reset and the 184 fixed graphics
// Colour-RAM copy of `words` u16 from `source` to 0x25F00200, then three map decodes.
void colour_copy_and_maps(u32 source, u32 words, u32 first, u32 second, u32 third);
inline constexpr u32 FixedGraphicCount = 184;

uint32_t entry_060032d4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600330a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600338c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060033e6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06003430(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06003466(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060034d4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06003508(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060038d4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060039c8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060039f2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06003a3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
