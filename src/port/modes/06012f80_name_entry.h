// Module 0x06012F80..0x060149E0: name entry, screen helpers.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Name entry ----
void f_06012f80(); // name-entry screen set-up
void f_06013c58(); // result text screen
void f_0601389e(); // name-entry frame
// Sub-state routines.
void f_06013930(); // 1: fly-in start
void f_06013948(); // fly-in step, 2 at its end
void f_06013a74(); // entry step
void f_06013ada(); // 5: read-back start
void f_06013b04(); // read-back step
void f_06013c10(); // 7: shrink start
void f_06013c20(); // shrink step
// The entry.
void f_06014466();               // cursor by analog steering
void f_0601450c();               // cursor by pad
void f_060145bc();               // take the cursor character
void f_060146d2();               // end of the entry, name into the record candidates
u32 f_0601476c(u32 number_word); // special-name check: 255 when the name was replaced
// Letter drawing on the main matrix stack.
void f_06014360(); // the ring
void f_0601416c(); // the entered letters
void f_0601424c(); // the cursor frame
void f_060140c4(); // the cursor letter
void f_06013e3c(); // the scatter
void f_06013fc4(); // the shrink
void f_06013e12(); // spin step of the cursor letter
void f_0601444c(); // the entry timer in seconds
uint32_t entry_06012f80(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601389e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06013930(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06013948(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06013a74(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06013ada(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06013b04(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06013c10(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06013c20(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06013c58(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06013e12(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06013e3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06013fc4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060140c4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601416c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601424c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06014360(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601444c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06014466(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601450c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060145bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060146d2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601476c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Screen helpers of the game states ----
void f_06014868(u32 screens, u32 x, u32 y); // zoom of the screens in the ScreenMask
void f_06014884(u32 screens, u32 x, u32 y); // scroll of the screens in the ScreenMask
void f_060148a2();                          // the six priorities of the priority table
void f_0601492c();                          // the fixed priorities
uint32_t entry_06014868(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06014884(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060148a2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601492c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Screen priority sets (fixed sequences of the priority-set body) ----
uint32_t entry_060148fc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06014994(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Display on and off in the register image (bit 0x8000 of its first word, image dirty) ----
void f_060149cc();
void f_060149e0();
uint32_t entry_060149cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060149e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
