// The ZRA1 command-table walk at an enhanced picture's scale: the native walk's control flow and
// vertices, with lines emitted in output pixels so that every native dot becomes a block of
// output pixels without gaps.
#include "gfx/zra1_walk.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace kel::gfx {
namespace {

// Division rounded up, exact for negative numerators too (d above 0).
int64_t ceil_div(int64_t n, int64_t d) {
    // Integer division truncates towards zero, which already rounds a negative quotient up: -7 / 2
    // gives -3, while 7 / 2 needs the added d - 1 to give 4.
    return n >= 0 ? (n + d - 1) / d : -((-n) / d);
}
// Saturates where a plain narrowing would wrap a far-off coordinate to the other side of the
// picture.
int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
// First output pixel of native dot v. From 320 to 800 columns, dot 1 starts at 2.5 rounded up,
// pixel 3.
int32_t near_of(int32_t v, int32_t from, int32_t to) {
    return clamp32(ceil_div(int64_t{v} * to, from));
}
// One pixel before the next dot's first, so neighbouring dots neither overlap nor leave a gap.
// From 320 to 800, dot 0 covers pixels 0 to 2 and dot 1 covers 3 to 4.
int32_t far_of(int32_t v, int32_t from, int32_t to) {
    return clamp32(ceil_div((int64_t{v} + 1) * to, from) - 1);
}

} // namespace

int32_t Zra1Scale::nearX(int32_t x) const {
    return near_of(x, w0, w1);
}
int32_t Zra1Scale::farX(int32_t x) const {
    return far_of(x, w0, w1);
}
int32_t Zra1Scale::nearY(int32_t y) const {
    return near_of(y, h0, h1);
}
int32_t Zra1Scale::farY(int32_t y) const {
    return far_of(y, h0, h1);
}

// w0 and h0 must not be zero, since they divide throughout. b counts native columns, so the right
// bound is the last output pixel of column b - 1.
Zra1Scale make_zra1_scale(int32_t w0, int32_t h0, int32_t w1, int32_t h1, int32_t b) {
    Zra1Scale s;
    s.w0 = w0;
    s.h0 = h0;
    s.w1 = w1;
    s.h1 = h1;
    s.b = b;
    s.rightBound = clamp32(ceil_div(int64_t{b} * w1, w0) - 1);
    // The last output row of native row 255, the same bottom limit the native walk uses.
    s.bottomBound = clamp32(ceil_div(int64_t{256} * h1, h0) - 1);
    const double area = double(w1) * double(h1) / (double(w0) * double(h0));
    // The chunk limit grows with the output area, but a picture smaller than the native one keeps
    // the native limit.
    s.chunkLimit = static_cast<uint64_t>(double(kZra1ChunkLimit) * std::max(1.0, area));
    return s;
}

Zra1Primitive scale_primitive(const Zra1Primitive& primitive, const Zra1Scale& scale) {
    Zra1Primitive p = primitive;
    // Both clips are inclusive, so left and top take the first pixel of their dot and right and
    // bottom the last. Doubling turns 0 to 319 into 0 to 639. Texture sizes stay in native dots.
    for (int32_t* r : {p.systemClip, p.userClip}) {
        r[0] = scale.nearX(r[0]);
        r[1] = scale.nearY(r[1]);
        r[2] = scale.farX(r[2]);
        r[3] = scale.farY(r[3]);
    }
    return p;
}

// Compares the vertex with the average of the four, multiplied by 4 to avoid a division. For x
// from 10 to 17 the sum is 54: 40 lies below and takes the near pixel, 68 lies above and takes the
// far one, so at double scale the span is 20 to 35.
Zra1Point scale_vertex(const Zra1Point points[4], int k, const Zra1Scale& scale) {
    int64_t sx = 0, sy = 0;
    for (int i = 0; i < 4; ++i) {
        sx += points[i].x;
        sy += points[i].y;
    }
    const int64_t x4 = 4 * int64_t{points[k].x}, y4 = 4 * int64_t{points[k].y};
    // Ties go right for b and c, down for c and d: the sides they stand on.
    const bool right = x4 > sx || (x4 == sx && (k == 1 || k == 2));
    const bool down = y4 > sy || (y4 == sy && (k == 2 || k == 3));
    return {right ? scale.farX(points[k].x) : scale.nearX(points[k].x),
            down ? scale.farY(points[k].y) : scale.nearY(points[k].y)};
}

// Replaces the many lines of a plain filled rectangle by one record. False sends the quadrilateral
// to quad_lines; true means it is dealt with, even if nothing was emitted.
bool emit_scaled_rectangle(Zra1Walk& walk, const Zra1Primitive& p, const Zra1Point q[4],
                           const Zra1Scale& scale) {
    if (p.kind != 1 || (p.drawMode & 7) == 4 || (p.drawMode & 0x100)) return false;
    const bool upright =
        q[0].x == q[3].x && q[1].x == q[2].x && q[0].y == q[1].y && q[2].y == q[3].y;
    // The same rectangle with a-b as a vertical side.
    const bool sideways =
        q[0].y == q[3].y && q[1].y == q[2].y && q[0].x == q[1].x && q[3].x == q[2].x;
    if (!upright && !sideways) return false;
    const auto [minX, maxX] = std::minmax({q[0].x, q[1].x, q[2].x, q[3].x});
    const auto [minY, maxY] = std::minmax({q[0].y, q[1].y, q[2].y, q[3].y});
    // The rectangle is cut to the clips here, unlike a line, whose end points are stored whole.
    int32_t left = std::max({minX, p.systemClip[0], 0});
    int32_t top = std::max({minY, p.systemClip[1], 0});
    int32_t right = std::min({maxX, p.systemClip[2], scale.rightBound});
    int32_t bottom = std::min({maxY, p.systemClip[3], scale.bottomBound});
    if (p.drawMode & 0x400) {
        if (p.drawMode & 0x200) return false; // drawn outside the window: the general path
        left = std::max(left, p.userClip[0]);
        top = std::max(top, p.userClip[1]);
        right = std::min(right, p.userClip[2]);
        bottom = std::min(bottom, p.userClip[3]);
    }
    // An empty intersection has nothing to draw, and a full chunk list drops the rectangle. Both
    // return true so that the general path does not try it again.
    if (left > right || top > bottom || walk.chunks.size() + 1 > scale.chunkLimit) return true;
    const uint32_t line = static_cast<uint32_t>(walk.lines.size());
    // The corners take the place of a line's two end points. The primitive index is that of the
    // last one pushed, so the caller must push the primitive first.
    walk.lines.push_back(
        {left, top, right, bottom, static_cast<uint32_t>(walk.primitives.size() - 1), 0, 0, 0});
    // One chunk suffices whatever the size; the constant stands where a line's chunk holds its
    // first dot.
    walk.chunks.push_back({line, kFilledRectangle});
    return true;
}

void scaled_quad_to_lines(Zra1Walk& walk, const Zra1Primitive& native, const Zra1Point points[4],
                          const uint32_t* gouraud, const Zra1Scale& scale) {
    const Zra1Primitive p = scale_primitive(native, scale);
    walk.primitives.push_back(p);
    Zra1Point q[4];
    for (int k = 0; k < 4; ++k) q[k] = scale_vertex(points, k, scale);
    if (emit_scaled_rectangle(walk, p, q, scale)) return;
    // The final true selects texture rows sampled for output lines instead of the native stepping.
    quad_lines(walk, p, q[0], q[1], q[2], q[3], gouraud,
               {scale.rightBound, scale.bottomBound, scale.chunkLimit, true});
}

void scaled_lines(Zra1Walk& walk, const Zra1Primitive& native, const Zra1Point points[4], int count,
                  const Zra1Scale& scale) {
    walk.primitives.push_back(scale_primitive(native, scale));
    // The reference stays valid in the loop because emit_zra1_line appends to lines and chunks,
    // not to primitives.
    const Zra1Primitive& p = walk.primitives.back();
    // Both ends use the first pixel of their dot, so consecutive segments meet in the same pixel.
    const auto near = [&](Zra1Point v) { return Zra1Point{scale.nearX(v.x), scale.nearY(v.y)}; };
    for (int k = 0; k < count; ++k)
        emit_zra1_line(walk, p, near(points[k]), near(points[(k + 1) & 3]), 0, 0, 0,
                       scale.rightBound, scale.bottomBound, scale.chunkLimit);
}

Zra1Walk walk_zra1_scaled(const uint8_t* vram, const Zra1Scale& scale, const Zra1ClipState& start) {
    struct Scaled final : Zra1Drawer {
        explicit Scaled(const Zra1Scale& s) : scale(s) {}
        // Held by reference, so the scale must outlive the walk.
        const Zra1Scale& scale;
        Zra1Walk walk;
        void quad(const Zra1Primitive& p, const Zra1Point q[4], const uint32_t* gouraud) override {
            scaled_quad_to_lines(walk, p, q, gouraud, scale);
        }
        void segments(const Zra1Primitive& p, const Zra1Point q[4], int count) override {
            scaled_lines(walk, p, q, count, scale);
        }
    } scaled(scale);
    walk_zra1_table(vram, start, scaled);
    return std::move(scaled.walk);
}

} // namespace kel::gfx
