// Module 0x06018166..0x060190B8: race and course set-up, CD music, the sound start-up and
// the sound-bank switches.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// Polls of the driver's start word (each after a sound tick) before the start-up gives up.
inline constexpr uint32_t kDriverStartPolls = 60;

void f_06018a3c(); // race initialisation
void f_06018738(); // course loader, course 0
void f_06018834(); // course loader, course 1
void f_06018938(); // course loader, course 2
void f_06018634(); // zero the current course's extra words
u32 f_06018278();  // course-1 pad sequence; gives 0
void f_06018166(); // course-2 extras
void f_06018320(); // course-2 side object

void f_06018ddc(u32 first, u32 last, u32 repeat); // CD play
void f_06018e1e(u32 track);                       // CD seek to a track, paused
u32 f_06018e70();                                 // CD pause at the current position
u32 f_06018eac();                                 // CD drive status (low 5 bits)
void f_06018ec8();                                // CD audio level
void f_06018ee4();                                // sound start-up
void f_06018fa4();                                // select sound bank
void f_06018ff8();                                // standard (start-up) sound bank
void f_06019058();                                // scene sound bank

uint32_t entry_06018166(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018278(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018320(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060185d8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018634(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018738(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018834(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018938(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018a3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018ddc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018e1e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018e70(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018eac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018ec8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018ee4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018fa4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06018ff8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06019058(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
