// The walks of the modern and the wide picture: the ZRA1 command table turned into scene
// polygons (modern walk), or walked in widened coordinates with the 2D elements anchored to
// their edges and the captured scene's side-strip commands (wide walk).
#pragma once

#include "gfx/scene.h"
#include "gfx/zra1_walk.h"

#include <array>
#include <utility>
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

// ---- the wide walk's parts ----

// Where a group of 2D elements keeps to in the wide picture: x moved by 0, E or 2E (the extra
// columns a side), or scaled from the native width N to the wide width W.
enum HudAnchor : int32_t { HudLeft = 0, HudCentre = 1, HudRight = 2, HudStretch = 3 };

// The extent of one 2D element, inclusive: of a ZRA1 command (id its VRAM offset) or of a HUD
// layer rectangle of the scene (id kHudRectId + its index).
struct HudBox {
    uint32_t id = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
static_assert(sizeof(HudBox) == 20);
inline constexpr uint32_t kHudRectId = 0x80000000u;

// (id, anchor of its group), sorted by id, then anchor.
using HudAnchors = std::vector<std::pair<uint32_t, HudAnchor>>;

// One pass of the wide walk over the table.
struct WideWalk {
    const uint8_t* vram = nullptr;
    CapturedScene* scene = nullptr;
    Zra1Scale scale;                      // drawing pass
    std::vector<HudBox>* boxes = nullptr; // probing pass: the boxes collected
    HudAnchors anchors;                   // drawing pass
    int32_t n = 0, e = 0, w = 0;          // native width, extra columns a side, wide width
    Zra1ClipState start;
    // The working state. In the drawing pass the system clip x and y are the widened right and
    // bottom edges; user clip and local coordinates are as the table sets them.
    Zra1ClipState state;
    uint32_t activations = 0;
};

// Groups boxes lying within 8 dots of each other on both axes and anchors each group by its
// bounding rectangle; counts the groups per anchor.
HudAnchors classify_hud_groups(const std::vector<HudBox>& boxes, int32_t n,
                               std::array<int32_t, 4>& counts);
// The anchor of a 2D command by the scene's HUD mode: fixed centres, stretch stretches, race
// looks up its group (centred when it has none).
HudAnchor hud_anchor(const WideWalk& context, uint32_t offset);
// Switches on the scene polygons captured for the command at offset, in the order met.
void activate_scene_polygons(WideWalk& context, Zra1Walk& walk, uint32_t offset, uint32_t drawMode);
// The probing pass collects a box per 2D drawing command; the drawing pass draws the table with
// the scene's side-strip commands around the commands they go with.
void wide_probe_pass(WideWalk& context);
void wide_probe_command(WideWalk& context, uint32_t offset);
Zra1Walk wide_draw_pass(WideWalk& context);
void wide_draw_command(WideWalk& context, Zra1Walk& walk, uint32_t offset);
void wide_draw_inserted(WideWalk& context, Zra1Walk& walk, const SceneWideCommand& command);

} // namespace kel::gfx
