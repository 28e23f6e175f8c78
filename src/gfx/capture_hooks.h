// Scene-capture hooks that the carried-over drawing code calls at fixed points. The
// capture itself belongs to the renderer; until it is attached these do nothing, and
// they never touch console memory.
#pragma once

#include "vtr/switches.h"

#include <cstdint>

namespace kel::gfx {

// Packages the frame's ZRA1 commands for the modern renderer; first_count is the first
// processor's polygon count before the second processor's half was merged.
inline void capture_frame(std::uint32_t first_count) {
    if (!kel::vtr::capture_scene) return;
    (void)first_count;
}

} // namespace kel::gfx
