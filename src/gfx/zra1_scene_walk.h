// The walks of the modern and the wide picture: the ZRA1 command table turned into scene
// polygons (modern walk), or walked in widened coordinates with the 2D elements anchored to
// their edges and the captured scene's side-strip commands (wide walk).
#pragma once

#include "gfx/scene.h"
#include "gfx/zra1_walk.h"

#include <vector>

namespace kel::gfx {

// The modern walk's context: the output list (emptied by the caller), an optional replacement
// list sorted by key, and the VRAM offset of the command being walked.
struct ModernWalk {
    std::vector<ScenePolygon>* out = nullptr;
    const std::vector<ScenePolygon>* replacements = nullptr;
    uint32_t commandOffset = 0;
};

// The walk holding the primitives only; one polygon per quadrilateral and per line segment
// appended to the context's list (or the replacement polygons recorded for a command).
Zra1Walk walk_zra1_modern(const uint8_t* vram, ModernWalk& context, const Zra1ClipState& start);

// The polygon of a primitive: draw words from it, state 3, focal length 1, its clip rectangle.
ScenePolygon scene_polygon_from_primitive(const Zra1Primitive& primitive, int32_t textured);

// The modern walk's emitters. A quadrilateral: its primitive appended, then the replacements
// recorded for the command or its one polygon. A line or polyline: its primitive, then one
// polygon a pixel wide per segment (count 1: a-b; 4: a-b, b-c, c-d, d-a).
void modern_quad(Zra1Walk& walk, ModernWalk& context, const Zra1Primitive& primitive,
                 const Zra1Point points[4], const uint32_t* gouraud);
void modern_lines(Zra1Walk& walk, ModernWalk& context, const Zra1Primitive& primitive,
                  const Zra1Point points[4], int count);
// Appends the replacement polygons keyed at the context's command offset, projected so that the
// first vertex lands on the centre of the command's first point a; true when the command is
// replaced (a polygon appended or a marker met).
bool emit_replacements(ModernWalk& context, const Zra1Primitive& primitive, Zra1Point a);

// The ZRA1 walk of a wide picture at the scale of the five numbers (as make_zra1_scale takes
// them), in output pixels; completes the scene (HUD grid, class counts, polygon activation).
Zra1Walk walk_zra1_wide(const uint8_t* vram, int32_t w0, int32_t h0, int32_t w1, int32_t h1,
                        int32_t b, CapturedScene& scene, const Zra1ClipState& start);

} // namespace kel::gfx
