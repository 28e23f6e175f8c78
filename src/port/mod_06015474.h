// Module 0x06015474..0x06016DD8: result actors and their task handlers.
#pragma once

#include <cstdint>

namespace kel::vtr {

// ---- Task slot free by entry ----
uint32_t entry_06015474(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
