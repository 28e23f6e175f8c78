// Module 0x06005174..0x06005DD4: pad block, view matrix, camera paths, race HUD fields.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Pad block ----
void f_06005174(); // clear the eight PadBlock words
void f_06005198(); // pad reader (every V-blank-OUT): the peripheral records into PadBlock

// ---- View matrix ----
// View matrix of the eye (3 words), the angles (pitch, yaw, roll words) and the distance
// on the main stack's top, and the FocusPoint the camera looks at.
void f_060053ac(u32 eye, u32 angles, u32 distance);

uint32_t entry_06005174(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06005198(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060053ac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
