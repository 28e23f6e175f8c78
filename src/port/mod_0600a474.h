// Module 0x0600A474..0x0600C170: player and rival car drawing, car-to-car collision, race
// camera, world step, second-processor jobs. Carried over so far: the car-to-car sweep.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Car-to-car sweep ----
void f_0600a914(); // pairs of cars close enough to touch, and their responses

namespace race {
// Octagonal distance between two cars: the larger axis gap plus a quarter of the smaller.
s32 octagonal_distance(u32 a, u32 b);
} // namespace race

uint32_t entry_0600a914(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
