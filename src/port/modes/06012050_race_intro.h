// Module 0x06012050..0x06012AFA: screen priority sets, race intro and start.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// Puts graphic entry entry_offset / 8 into plane p at the map offset with its cell number
// plus cell_add.
void put_graphic_entry(u32 p, u32 entry_offset, u32 offset, u32 cell_add);

// ---- Race intro and start ----
void f_060120c8();                        // intro set-up
void f_06012198();                        // one intro step by course
void f_0601228a();                        // intro frame of courses 1 and 2
void f_060122f4();                        // approach step of the intro object
void f_0601250c();                        // draw the approaching intro object
void f_060125d0();                        // countdown board and intro object
void f_06012710();                        // countdown voices
void f_060121a8();                        // start step of courses 1 and 2
void f_06012344();                        // move the four start objects
void f_06012400();                        // draw the four start objects
void f_06012450(u32 position, u32 index); // draw one start object
void f_060127e0();                        // course-0 start messages
void f_06012ac4();                        // blank the three message rows
void f_06012afa();                        // blinking message

// ---- Screen priority sets (fixed sequences of the priority-set body) ----
uint32_t entry_06012050(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06012080(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601209e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

uint32_t entry_060120c8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06012198(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060121a8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601228a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060122f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06012344(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06012400(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06012450(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601250c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060125d0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06012710(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060127e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06012ac4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06012afa(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
