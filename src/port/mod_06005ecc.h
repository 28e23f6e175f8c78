// Module 0x06005ECC..0x06006F3C: wheel contact, race set-up, course drawing by cell,
// V-blank-IN handler.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Race start ----

u32 f_0600629c(); // places the cars; gives the mirror byte (the result of f_060067c8)
u32 f_060067c8(); // button assignment and steering masks; gives the sign-extended mirror byte

uint32_t entry_0600629c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060067c8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- V-blank-IN handler ----

// V-blank-IN handler (vector 0x40): ZRA2 flush and frame pacing by the frame-change mode,
// then the one-off jobs of VblankRequestMask.
void f_06006f3c();

uint32_t entry_06006f3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
