// A CPU reference of the zra2 pass: the display dot by dot from the registers, VRAM, colour RAM
// and the sprite layer, following the composition rules as written (independent of the shader).
#pragma once

#include "gfx/renderer.h"

namespace gfx_test {

// The native picture of the display state (RBG0 lines from kel::gfx::rbg0_lines).
kel::gfx::Rgb24Picture reference_zra2(const kel::gfx::DisplayState& state);

} // namespace gfx_test
