// Module 0x060349C4..0x06034E58: CD-block calls, peripheral start.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Peripheral start ----
// Sends the two ORMA commands of the game's data; gives the flag's bit 0 afterwards.
u8 f_06034e58();

uint32_t entry_06034e58(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
