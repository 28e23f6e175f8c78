// Module 0x06005174..0x06005DD4: pad block, view matrix, camera paths, race HUD fields.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Pad block ----
void f_06005174(); // clear the eight PadBlock words
void f_06005198(); // pad reader (every V-blank-OUT): the peripheral records into PadBlock

// ---- Race HUD fields (text plane 8) ----
u32 f_06005dd4(s32 t); // TimeCells for t (1/100 s); gives their address
void f_06005788();     // fixed parts of the HUD, once per race start
void f_06005928();     // flash of the lap just finished
void f_06005a22();     // blinking message
void f_06005ae8();     // lap, speed, position, gear, time left and its beep
void f_06005c98();     // lap board

uint32_t entry_06005174(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005198(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005788(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060058fa(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005928(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005a22(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005ae8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005c98(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005dd4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
