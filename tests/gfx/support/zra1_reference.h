// A CPU reference of the zra1 pass: draws the records of a walk into 512 x 256 dots, dot by
// dot in drawing order, following the dot rules as written (independent of the shader).
#pragma once

#include "gfx/zra1_walk.h"

#include <cstdint>
#include <vector>

namespace gfx_test {

// Draws walk onto pixels (512 x 256, host order), reading textures from the 512 KB vram.
void reference_zra1(const uint8_t* vram, const kel::gfx::Zra1Walk& walk,
                    std::vector<uint16_t>& pixels);

} // namespace gfx_test
