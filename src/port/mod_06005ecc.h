// Module 0x06005ECC..0x06006F3C: wheel contact, race set-up, course drawing by cell,
// V-blank-IN handler.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- V-blank-IN handler ----

// V-blank-IN handler (vector 0x40): ZRA2 flush and frame pacing by the frame-change mode,
// then the one-off jobs of VblankRequestMask.
void f_06006f3c();

uint32_t entry_06006f3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
