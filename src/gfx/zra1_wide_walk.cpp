// The wide walk: not attached yet; it draws nothing.
#include "gfx/zra1_scene_walk.h"

namespace kel::gfx {

Zra1Walk walk_zra1_wide(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                        CapturedScene& scene, const Zra1ClipState&) {
    scene.hudGrid.assign(kHudGridCells, 255);
    return {};
}

} // namespace kel::gfx
