// Module 0x06039250..0x0603AB46: ZRA1 command helpers, the peripheral and
// controller library.
#pragma once

#include <cstdint>

namespace kel::vtr {

// ---- Peripheral start-up ----

// Sets up the controller library's work area; the result of the first controller read.
uint32_t f_0603950c(uint32_t mode, uint32_t ports, uint32_t format, uint32_t size, uint32_t buffer,
                    uint32_t skip);

} // namespace kel::vtr
