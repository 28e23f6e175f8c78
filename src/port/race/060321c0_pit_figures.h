// Module 0x060321C0..0x06033020: the animated pit-crew figures (scripts, key-framed poses,
// joints and drawing).
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

void f_060321c0();                  // restart all six figures
void f_0603226c();                  // figure frame: run the six figures, then count the tick
void f_060322e8();                  // count the tick only
void f_06032304(u32 i);             // figure i: its due commands, then its drawing
void f_0603253c(u32 figure);        // frame step
void f_06032584(u32 figure);        // draw the 13 parts
void f_0603268c(u32 figure);        // joint matrices
void f_06032d90(u32 figure);        // start pose
void f_06032e18(u32 m, u32 figure); // start motion m
void f_06032e6c(u32 figure);        // pose of the current frame
void f_06032ea4(u32 figure);        // carried items

// Copies the main matrix stack's top matrix to figure + offset.
void store_top_matrix(u32 figure, u32 offset);

uint32_t entry_060321c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603226c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060322e8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06032304(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603253c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06032584(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603268c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06032d90(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06032e18(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06032e6c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06032ea4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
