// Module 0x06004670..0x0600511E: the display and system start-up (and the
// graphic loaders, carried over separately).
#pragma once

#include <cstdint>

namespace kel::vtr {

void f_06004a98(); // display and system start-up

// The fixed flag bytes and the four map-plane addresses of a scroll-screen descriptor.
void scroll_descriptor_flags(uint32_t descriptor);
void scroll_descriptor_planes(uint32_t descriptor, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

} // namespace kel::vtr
