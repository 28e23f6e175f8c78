// The modern walk: not attached yet; it makes no polygons.
#include "gfx/zra1_scene_walk.h"

namespace kel::gfx {

Zra1Walk walk_zra1_modern(const uint8_t*, ModernWalk&, const Zra1ClipState&) {
    return {};
}

ScenePolygon scene_polygon_from_primitive(const Zra1Primitive&, int32_t textured) {
    ScenePolygon p;
    p.textured = textured;
    p.state = 3;
    return p;
}

} // namespace kel::gfx
