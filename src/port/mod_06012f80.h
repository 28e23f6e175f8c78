// Module 0x06012F80..0x060149E0: name entry, screen helpers.
#pragma once

#include <cstdint>

namespace kel::vtr {

// ---- Screen priority sets (fixed sequences of the priority-set body) ----
uint32_t entry_060148fc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06014994(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
