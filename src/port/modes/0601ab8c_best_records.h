// Module 0x0601AB8C..0x0601B074: the record decision and insertion after a race, and the
// attract records windows.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

u32 ranking_table(u32 course, u32 mode); // address of the 20-entry ranking
u32 record_block(u32 course, u32 kind);  // address of the best-lap RecordBlock

void f_0601ab8c(); // HUD record times
u32 f_0601abc6();  // record decision
u32 f_0601adb0();  // race-kind-1 record update
u32 f_0601ac7c();  // ranking insertion and best-lap record
u32 f_0601ae2c();  // car code of a record, 0..23
void f_0601ae80(); // attract records window set-up
void f_0601aeb6(); // attract records window sequence

uint32_t entry_0601ab8c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601abc6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601ac7c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601adb0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601ae2c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601ae80(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601aeb6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
