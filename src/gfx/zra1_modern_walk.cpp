// The modern walk: the native walk's control flow and vertices, each quadrilateral and each
// line segment of the ZRA1 table made one flat scene polygon of the modern renderer, or replaced
// by the polygons recorded for its command.
#include "gfx/zra1_scene_walk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace kel::gfx {
namespace {

// Stores screen y negated, as flat polygons keep it, at depth 1 and with w 0. With focal length 1,
// dividing by that depth leaves the screen position unchanged.
void store_vertex(ScenePolygon& polygon, int k, float x, float y) {
    polygon.vertices[k][0] = x;
    polygon.vertices[k][1] = -y;
    polygon.vertices[k][2] = 1.0f;
    polygon.vertices[k][3] = 0.0f;
}

// The order is the list size before the push, so the first polygon of an emptied list gets 0. The
// polygon comes by value, so numbering it leaves a recorded replacement untouched.
void append(std::vector<ScenePolygon>& out, ScenePolygon polygon) {
    polygon.order = static_cast<uint32_t>(out.size());
    out.push_back(polygon);
}

} // namespace

// Leaves the vertices and Gouraud colours at zero for the caller to fill. emit_replacements calls
// it just for the clip rectangle.
ScenePolygon scene_polygon_from_primitive(const Zra1Primitive& primitive, int32_t textured) {
    ScenePolygon p{};
    p.textured = textured;
    p.drawMode = primitive.drawMode;
    p.colour = primitive.colour;
    p.textureAddress = primitive.textureAddress;
    p.textureWidth = primitive.textureWidth;
    p.textureHeight = primitive.textureHeight;
    p.flip = primitive.flip;
    p.focal = 1.0f;
    p.state = 3;
    for (int k = 0; k < 4; ++k) p.nativeClip[k] = primitive.systemClip[k];
    // User clip on, drawing inside the window.
    if ((primitive.drawMode & 0x600) == 0x400) {
        // Both rectangles are inclusive, so the tighter limit wins on each side: system 0 to 319
        // with user 40 to 400 gives 40 to 319. Windows that do not meet leave left above right or
        // top above bottom, an empty rectangle.
        p.nativeClip[0] = std::max(p.nativeClip[0], primitive.userClip[0]);
        p.nativeClip[1] = std::max(p.nativeClip[1], primitive.userClip[1]);
        p.nativeClip[2] = std::min(p.nativeClip[2], primitive.userClip[2]);
        p.nativeClip[3] = std::min(p.nativeClip[3], primitive.userClip[3]);
    }
    return p;
}

bool emit_replacements(ModernWalk& context, const Zra1Primitive& primitive, Zra1Point a) {
    const std::vector<ScenePolygon>& list = *context.replacements;
    // The binary search relies on the list being sorted by key. It finds the first entry of this
    // command, and the loop then runs through its equals.
    auto it =
        std::lower_bound(list.begin(), list.end(), context.commandOffset,
                         [](const ScenePolygon& p, uint32_t offset) { return p.key < offset; });
    bool replaced = false;
    for (; it != list.end() && it->key == context.commandOffset; ++it) {
        // A marker adds no polygon but still counts as a replacement, which keeps modern_quad from
        // drawing the command's own polygon.
        if (it->textured == -1) {
            replaced = true;
            continue;
        }
        const float* v = it->vertices[0];
        // Depth divides below, so zero and negative depths are skipped; the negated test catches
        // NaN too. A skipped entry does not count as a replacement.
        if (!(v[2] > 0.0f)) continue;
        ScenePolygon p = *it;
        // NaN in either offset asks for both to be worked out from the first vertex. Otherwise the
        // recorded offsets are relative to point a.
        if (std::isnan(p.offsetX) || std::isnan(p.offsetY)) {
            // Solves for the offset that projects the first vertex to the dot centre. With a.x
            // 100, v[0] 2, focal 160 and depth 8, the vertex projects to 40 and the offset becomes
            // 60.5, giving 100.5.
            p.offsetX = static_cast<float>(a.x) + 0.5f - v[0] * p.focal / v[2];
            p.offsetY = static_cast<float>(a.y) + 0.5f + v[1] * p.focal / v[2];
        } else {
            p.offsetX += static_cast<float>(a.x);
            p.offsetY += static_cast<float>(a.y);
        }
        // State 1 makes it a captured polygon, while its clip comes from the command being walked
        // and not from the record.
        p.state = 1;
        const ScenePolygon clip = scene_polygon_from_primitive(primitive, p.textured);
        std::copy(std::begin(clip.nativeClip), std::end(clip.nativeClip), p.nativeClip);
        append(*context.out, p);
        replaced = true;
    }
    return replaced;
}

// The primitive is recorded before any early return, so replaced commands and those without a
// texture size still appear in the walk.
void modern_quad(Zra1Walk& walk, ModernWalk& context, const Zra1Primitive& primitive,
                 const Zra1Point q[4], const uint32_t* gouraud) {
    walk.primitives.push_back(primitive);
    if (context.replacements && emit_replacements(context, primitive, q[0])) return;
    if (primitive.kind == 0 && (primitive.textureWidth == 0 || primitive.textureHeight == 0))
        return;
    ScenePolygon p = scene_polygon_from_primitive(primitive, primitive.kind == 0 ? 0 : 1);
    if (gouraud) {
        p.gouraud = 1;
        std::copy(gouraud, gouraud + 4, p.gouraudColours);
    }
    float x[4], y[4];
    for (int k = 0; k < 4; ++k) {
        x[k] = static_cast<float>(q[k].x);
        y[k] = static_cast<float>(q[k].y);
    }
    const Zra1Point &a = q[0], &b = q[1], &c = q[2], &d = q[3];
    if (a.y == b.y && d.y == c.y && a.x == d.x && b.x == c.x) {
        // A rectangle with a horizontal edge a-b: the vertices on its far sides move to the
        // far corners of their dots, so the polygon covers exactly the dots the chip fills.
        if (a.x > b.x) {
            // With a right of b, the right side is a and d. For x from 10 to 17 the far side moves
            // to 18, covering 8 dots; a rectangle of one column takes the other branch and becomes
            // one dot wide.
            x[0] += 1.0f;
            x[3] += 1.0f;
        } else {
            x[1] += 1.0f;
            x[2] += 1.0f;
        }
        if (a.y > d.y) {
            y[0] += 1.0f;
            y[1] += 1.0f;
        } else {
            y[2] += 1.0f;
            y[3] += 1.0f;
        }
    } else {
        // Other shapes run through dot centres. Bit 2 turns state 3 into 7, which has the renderer
        // widen them by half a dot.
        for (int k = 0; k < 4; ++k) {
            x[k] += 0.5f;
            y[k] += 0.5f;
        }
        p.state |= 4;
    }
    for (int k = 0; k < 4; ++k) store_vertex(p, k, x[k], y[k]);
    append(*context.out, p);
}

void modern_lines(Zra1Walk& walk, ModernWalk& context, const Zra1Primitive& primitive,
                  const Zra1Point q[4], int count) {
    walk.primitives.push_back(primitive);
    for (int k = 0; k < count; ++k) {
        // The mask closes the outline: after d comes a.
        const Zra1Point from = q[k], to = q[(k + 1) & 3];
        // Widened before subtracting, so distant end points cannot overflow.
        const int64_t dx = int64_t{to.x} - from.x, dy = int64_t{to.y} - from.y;
        const float px = static_cast<float>(from.x), py = static_cast<float>(from.y);
        const float qx = static_cast<float>(to.x), qy = static_cast<float>(to.y);
        ScenePolygon p = scene_polygon_from_primitive(primitive, 1);
        // A strip one dot wide from the outer edge of the first dot to that of the last.
        if (std::llabs(dx) >= std::llabs(dy)) {
            // The sign of e pushes both ends outward along the direction of travel. From x 10 to
            // 14 the strip runs 10 to 15, and from 14 to 10 it runs 15 to 10, the same five dots.
            // A segment of a single dot takes -0.5 and still spans one dot.
            const float e = dx > 0 ? 0.5f : -0.5f;
            store_vertex(p, 0, px + 0.5f - e, py);
            store_vertex(p, 1, qx + 0.5f + e, qy);
            store_vertex(p, 2, qx + 0.5f + e, qy + 1.0f);
            store_vertex(p, 3, px + 0.5f - e, py + 1.0f);
        } else {
            const float e = dy > 0 ? 0.5f : -0.5f;
            store_vertex(p, 0, px, py + 0.5f - e);
            store_vertex(p, 1, px + 1.0f, py + 0.5f - e);
            store_vertex(p, 2, qx + 1.0f, qy + 0.5f + e);
            store_vertex(p, 3, qx, qy + 0.5f + e);
        }
        append(*context.out, p);
    }
}

Zra1Walk walk_zra1_modern(const uint8_t* vram, ModernWalk& context, const Zra1ClipState& start) {
    struct Modern final : Zra1Drawer {
        explicit Modern(ModernWalk& c) : context(c) {}
        ModernWalk& context;
        Zra1Walk walk;
        void quad(const Zra1Primitive& p, const Zra1Point q[4], const uint32_t* gouraud) override {
            modern_quad(walk, context, p, q, gouraud);
        }
        void segments(const Zra1Primitive& p, const Zra1Point q[4], int count) override {
            modern_lines(walk, context, p, q, count);
        }
    } modern(context);
    Zra1ClipState state = start;
    follow_zra1_table(vram, [&](uint32_t position, uint32_t control) {
        // Set before the command is performed, because emit_replacements looks up its key through
        // the context.
        context.commandOffset = position;
        // Bit 0x4000 skips the drawing or state change, while the table's jumps are still
        // followed.
        if (!(control & 0x4000)) perform_zra1_command(vram, vram + position, state, modern);
    });
    return std::move(modern.walk);
}

} // namespace kel::gfx
