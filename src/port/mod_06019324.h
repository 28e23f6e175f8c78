// Module 0x06019324..0x0601AAE8: main menu and options.
#pragma once

#include <cstdint>

namespace kel::vtr {

void f_0601a73e(); // output mode of the audio output setting

uint32_t entry_0601a73e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
