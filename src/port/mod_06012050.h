// Module 0x06012050..0x06012AFA: screen priority sets, race intro.
#pragma once

#include <cstdint>

namespace kel::vtr {

// ---- Screen priority sets (fixed sequences of the priority-set body) ----
uint32_t entry_06012050(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06012080(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601209e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
