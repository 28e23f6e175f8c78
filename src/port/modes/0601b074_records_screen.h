// Module 0x0601B074..0x0601BE64: records screen windows and the race's backdrop counters.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

u32 f_0601b074();                                 // the attract window 0 over the whole screen
void f_0601b09a(u32 course, u32 mode, u32 first); // five ranking rows from map row 6
void f_0601b0d8();                                // the attract window's five-line text frame
void f_0601b160();                                // records screen set-up
u32 f_0601b418();                                 // one records frame; gives the leave flag
void f_0601b48c();                                // page 0: selection set-up
void f_0601b4d6();                                // page 1: selection
void f_0601b566();                                // page 2
void f_0601b584();                                // page 3: list set-up
void f_0601b644();                                // page 4: list
void f_0601b6dc();                                // entry choice
void f_0601b7f4();                                // value cycling and selection drawing
void f_0601ba50(u32 course, u32 mode, u32 first); // the records list page
// Five ranking rows of the table from entry first, three map rows apart from map row row.
u32 f_0601bbcc(u32 table, u32 first, u32 row);

uint32_t entry_0601b074(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601b09a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601b0d8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601b160(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601b418(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601b48c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601b4d6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601b566(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601b584(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601b644(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601b6dc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601b7f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601ba50(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601bbcc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Backdrop scroll counters of a race ----
void f_0601bdec(); // speed counter 0..80 and turn counter 0..160 from the viewed car
uint32_t entry_0601bdec(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
