// The modern walk: one flat scene polygon per quadrilateral (on dot corners for rectangles, on
// dot centres otherwise) and per line segment, the draw words and clip rectangle of the
// primitive, and the replacement polygons recorded for a command.
#include "gfx/zra1_scene_walk.h"
#include "support/zra1_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace kel::gfx;
using gfx_test::quad;
using gfx_test::sprite;
using gfx_test::Zra1Command;
using gfx_test::Zra1Table;

using Corners = std::array<std::array<float, 2>, 4>; // x, y as stored (y negated)

// Drops z and w, so a test can compare the outline by itself. The comparison with == is exact: the
// expected positions are whole or half dots, which a float holds without rounding, and -0 equals
// 0, so a negated y of 0 still matches.
Corners corners(const ScenePolygon& p) {
    Corners c;
    for (int k = 0; k < 4; ++k) c[k] = {p.vertices[k][0], p.vertices[k][1]};
    return c;
}

// Pairs the walk's own result with the polygons it wrote, so a test can tell a command that
// counted as a primitive from one that also produced something to draw.
struct Walked {
    Zra1Walk walk;
    std::vector<ScenePolygon> polygons;
};

// The context borrows both the output vector and the replacement list by pointer, and both outlive
// the call. The clip state is passed by value, so a test can walk with the same one several times.
Walked modern(const Zra1Table& t, const std::vector<ScenePolygon>* replacements = nullptr,
              Zra1ClipState clip = {}) {
    Walked w;
    ModernWalk context;
    context.out = &w.polygons;
    context.replacements = replacements;
    w.walk = walk_zra1_modern(t.vram.data(), context, clip);
    return w;
}

// Walks a table holding just this command. The end entry has to follow it, since it closes the
// list the walk reads.
Walked one(const Zra1Command& c, Zra1ClipState clip = {}) {
    Zra1Table t;
    t.add(c);
    t.end();
    return modern(t, nullptr, clip);
}

// Corners come out in the order the command lists them, so a rectangle listed from the right keeps
// its mirrored winding. On dot corners the far edges move out by one dot to cover the last column
// and row: x 10 to 20 becomes 10 to 21. On dot centres every corner gets half a dot instead, so
// (10, 2) becomes (10.5, -2.5).
TEST(Zra1ModernWalk, QuadrilateralVertices) {
    struct Case {
        const char* name;
        Zra1Command command;
        uint32_t state;
        // Reads opposite to its name: 0 is expected for sprites, which take their dots from a
        // texture, and 1 for polygons, which have a flat colour.
        int32_t textured;
        Corners want;
    };
    // State 3 goes with corners on dot corners and 7 with corners on dot centres. The one-dot case
    // shows why the far edges move: without the extra dot its four equal points would enclose no
    // area. The normal sprite spans 8 x 2 dots from (3, 4), so its far corner is (11, -6).
    const Case cases[] = {
        {"rectangle",
         quad(4, {10, 10, 20, 10, 20, 30, 10, 30}, 0, 1),
         3,
         1,
         {{{10, -10}, {21, -10}, {21, -31}, {10, -31}}}},
        {"listed from the right",
         quad(4, {20, 10, 10, 10, 10, 30, 20, 30}, 0, 1),
         3,
         1,
         {{{21, -10}, {10, -10}, {10, -31}, {21, -31}}}},
        {"listed from the bottom",
         quad(4, {10, 30, 20, 30, 20, 10, 10, 10}, 0, 1),
         3,
         1,
         {{{10, -31}, {21, -31}, {21, -10}, {10, -10}}}},
        {"one dot",
         quad(4, {5, 7, 5, 7, 5, 7, 5, 7}, 0, 1),
         3,
         1,
         {{{5, -7}, {6, -7}, {6, -8}, {5, -8}}}},
        {"sheared",
         quad(4, {10, 2, 20, 2, 21, 5, 10, 5}, 0, 1),
         7,
         1,
         {{{10.5f, -2.5f}, {20.5f, -2.5f}, {21.5f, -5.5f}, {10.5f, -5.5f}}}},
        // Edge a-b vertical: not the rectangle shape, so it stays on dot centres.
        {"sideways rectangle",
         quad(4, {10, 2, 10, 5, 20, 5, 20, 2}, 0, 1),
         7,
         1,
         {{{10.5f, -2.5f}, {10.5f, -5.5f}, {20.5f, -5.5f}, {20.5f, -2.5f}}}},
        {"normal sprite 8 x 2",
         sprite(3, 4, 1, 2, 0x10, 0x20, 0x1234),
         3,
         0,
         {{{3, -4}, {11, -4}, {11, -6}, {3, -6}}}},
        {"distorted sprite",
         quad(2, {0, 0, 8, 1, 8, 9, 0, 8}, 0, 0),
         7,
         0,
         {{{0.5f, -0.5f}, {8.5f, -1.5f}, {8.5f, -9.5f}, {0.5f, -8.5f}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zra1Command command = c.command;
        // The distorted sprite is built by quad(), which is given no texture size, and a sprite
        // without one yields no polygon. The normal sprite already has these values.
        if (c.textured == 0) {
            command.width8 = 1;
            command.height = 2;
        }
        const Walked w = one(command);
        // The size checks are ASSERTs because polygons[0] is read below; an EXPECT would carry on
        // and index an empty vector.
        ASSERT_EQ(w.walk.primitives.size(), 1u);
        EXPECT_TRUE(w.walk.lines.empty());
        EXPECT_TRUE(w.walk.chunks.empty());
        ASSERT_EQ(w.polygons.size(), 1u);
        const ScenePolygon& p = w.polygons[0];
        EXPECT_EQ(corners(p), c.want);
        EXPECT_EQ(p.state, c.state);
        EXPECT_EQ(p.textured, c.textured);
        for (int k = 0; k < 4; ++k) {
            // Depth 1 with focal length 1 leaves x and y unchanged by the perspective division, so
            // flat polygons can share the form of projected ones.
            EXPECT_EQ(p.vertices[k][2], 1.0f);
            EXPECT_EQ(p.vertices[k][3], 0.0f);
        }
        EXPECT_EQ(p.order, 0u);
        EXPECT_EQ(p.focal, 1.0f);
        EXPECT_EQ(p.gouraud, 0u);
    }
}

TEST(Zra1ModernWalk, DrawWordsAndGouraud) {
    Zra1Table t;
    Zra1Command s = sprite(0, 0, 2, 3, 0x40, 0x84, 0x7C00);
    s.control = 0x30; // both flips
    s.gouraud = 0x200;
    t.add(s);
    t.end();
    // Gouraud word 0x200 counts units of 8 bytes, hence the table at 0x1000. Bit 15 is set in each
    // entry to show that the walk strips it: 0x8111 is expected back as 0x111.
    for (uint32_t k = 0; k < 4; ++k) t.be16(0x1000 + 2 * k, uint16_t(0x8000 | (0x111 * (k + 1))));
    const Walked w = modern(t);
    ASSERT_EQ(w.polygons.size(), 1u);
    const ScenePolygon& p = w.polygons[0];
    EXPECT_EQ(p.drawMode, 0x84u);
    EXPECT_EQ(p.colour, 0x7C00u);
    // Texture word 0x40 times 8 gives 0x200, and a width of 2 units of 8 dots gives 16. The flip
    // value is control bits 4 and 5 shifted down, so 0x30 becomes 3.
    EXPECT_EQ(p.textureAddress, 0x200u);
    EXPECT_EQ(p.textureWidth, 16u);
    EXPECT_EQ(p.textureHeight, 3u);
    EXPECT_EQ(p.flip, 3u);
    EXPECT_EQ(p.gouraud, 1u);
    EXPECT_EQ((std::array{p.gouraudColours[0], p.gouraudColours[1], p.gouraudColours[2],
                          p.gouraudColours[3]}),
              (std::array<uint32_t, 4>{0x111, 0x222, 0x333, 0x444}));
    EXPECT_EQ(p.key, 0u);
    EXPECT_EQ(p.nearDepth, 0.0f);
    EXPECT_EQ(p.words[0], 0u);
}

// A sprite with zero width or height still counts as a primitive but adds no polygon, so the two
// lists can differ in length and an index into one does not serve for the other.
TEST(Zra1ModernWalk, EmptySpritesKeepTheirPrimitive) {
    Zra1Table t;
    t.add(sprite(0, 0, 1, 0, 0, 0));          // height 0
    t.add(sprite(0, 0, 0, 4, 0, 0));          // width 0
    t.add(quad(1, {0, 0, 0, 0, 0, 0}, 0, 0)); // scaled sprite without a texture
    Zra1Command polygon = quad(4, {0, 0, 3, 0, 3, 3, 0, 3}, 0, 1);
    t.add(polygon); // a polygon has no texture to lack
    t.end();
    const Walked w = modern(t);
    EXPECT_EQ(w.walk.primitives.size(), 4u);
    ASSERT_EQ(w.polygons.size(), 1u);
    EXPECT_EQ(w.polygons[0].textured, 1);
    // The order is 0 although three primitives came first: it numbers the polygons written, not
    // the commands walked.
    EXPECT_EQ(w.polygons[0].order, 0u);
}

// A segment becomes a band one dot thick that includes both end dots. It is thickened in y when
// the x distance is at least the y distance, otherwise in x. The diagonal from (0, 0) to (4, 4) is
// such a tie: its left side runs from y 0 to 1, its right side at x 5 from y 4 to 5. A single
// point takes the corner order of a leftwards line.
TEST(Zra1ModernWalk, LineSegments) {
    struct Case {
        const char* name;
        uint16_t code;
        std::array<int16_t, 8> xy;
        std::vector<Corners> want;
    };
    // Code 6 is a single line and 5 a polyline, which closes back to its first point and so gives
    // four segments. Neighbouring segments both cover the dot they share, as each includes its two
    // ends. Coordinates left out of a list are zero.
    const Case cases[] = {
        {"horizontal", 6, {0, 5, 9, 5}, {{{{0, -5}, {10, -5}, {10, -6}, {0, -6}}}}},
        {"leftwards", 6, {9, 5, 0, 5}, {{{{10, -5}, {0, -5}, {0, -6}, {10, -6}}}}},
        {"downwards", 6, {3, 0, 4, 6}, {{{{3, 0}, {4, 0}, {5, -7}, {4, -7}}}}},
        {"upwards", 6, {3, 6, 3, 0}, {{{{3, -7}, {4, -7}, {4, 0}, {3, 0}}}}},
        {"diagonal", 6, {0, 0, 4, 4}, {{{{0, 0}, {5, -4}, {5, -5}, {0, -1}}}}},
        {"one dot", 6, {2, 2, 2, 2}, {{{{3, -2}, {2, -2}, {2, -3}, {3, -3}}}}},
        {"polyline",
         5,
         {0, 0, 4, 0, 4, 2, 0, 2},
         {{{{0, 0}, {5, 0}, {5, -1}, {0, -1}}},
          {{{4, 0}, {5, 0}, {5, -3}, {4, -3}}},
          {{{5, -2}, {0, -2}, {0, -3}, {5, -3}}},
          {{{0, -3}, {1, -3}, {1, 0}, {0, 0}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zra1Command command;
        command.control = c.code;
        command.drawMode = 4; // Gouraud mode: lines carry no colours
        command.colour = 0x1F;
        for (int k = 0; k < 8; ++k) command.v[k] = c.xy[k];
        const Walked w = one(command);
        EXPECT_EQ(w.walk.primitives.size(), 1u);
        ASSERT_EQ(w.polygons.size(), c.want.size());
        for (size_t k = 0; k < c.want.size(); ++k) {
            SCOPED_TRACE(k);
            const ScenePolygon& p = w.polygons[k];
            EXPECT_EQ(corners(p), c.want[k]);
            EXPECT_EQ(p.textured, 1);
            EXPECT_EQ(p.state, 3u);
            EXPECT_EQ(p.gouraud, 0u);
            EXPECT_EQ(p.drawMode, 4u);
            EXPECT_EQ(p.colour, 0x1Fu);
            // All segments of a polyline belong to one primitive, yet each takes its own place in
            // the order.
            EXPECT_EQ(p.order, uint32_t(k));
        }
    }
}

TEST(Zra1ModernWalk, ClipRectangleOfThePrimitive) {
    struct Case {
        const char* name;
        uint16_t mode;
        std::array<int32_t, 4> clip;
    };
    // Mode bit 0x400 turns the user window on and 0x200 selects its outside. Drawing inside
    // intersects the two rectangles: the window's bottom of 230 is cut to the system limit of 200.
    // The outside of a window is not one rectangle, so the polygon keeps the system rectangle
    // there, and 0x200 without 0x400 has no effect.
    const Case cases[] = {
        {"no user clip", 0, {0, 0, 300, 200}},
        {"inside the user window", 0x400, {10, 20, 250, 200}},
        {"outside the user window", 0x600, {0, 0, 300, 200}},
        {"outside without the window on", 0x200, {0, 0, 300, 200}},
    };
    Zra1ClipState clip;
    clip.systemClipX = 300;
    clip.systemClipY = 200;
    clip.userClipX1 = 10;
    clip.userClipY1 = 20;
    clip.userClipX2 = 250;
    clip.userClipY2 = 230;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked w = one(quad(4, {0, 0, 3, 0, 3, 3, 0, 3}, c.mode, 1), clip);
        ASSERT_EQ(w.polygons.size(), 1u);
        const ScenePolygon& p = w.polygons[0];
        EXPECT_EQ((std::array{p.nativeClip[0], p.nativeClip[1], p.nativeClip[2], p.nativeClip[3]}),
                  c.clip);
    }
}

TEST(Zra1ModernWalk, WalkOrderAndLocalCoordinates) {
    // Clip and local commands and skipped commands make no polygons; the order follows the list.
    Zra1Table t;
    // The later commands are relative to this point: the polygon's far corner (1, 1) becomes (101,
    // 51), then (102, -52) with the extra dot and y negated.
    Zra1Command local = quad(10, {100, 50}, 0, 0);
    t.add(local);
    t.add(quad(4, {0, 0, 1, 0, 1, 1, 0, 1}, 0, 1));
    Zra1Command skipped = quad(4, {0, 0, 1, 0, 1, 1, 0, 1}, 0, 1);
    // Bit 0x4000 makes the walk pass over the command entirely: it adds neither a primitive nor a
    // polygon and leaves no gap in the order.
    skipped.control |= 0x4000;
    t.add(skipped);
    t.add(quad(6, {0, 0, 3, 0}, 0, 2));
    t.end();
    const Walked w = modern(t);
    EXPECT_EQ(w.walk.primitives.size(), 2u);
    ASSERT_EQ(w.polygons.size(), 2u);
    EXPECT_EQ(corners(w.polygons[0]), (Corners{{{100, -50}, {102, -50}, {102, -52}, {100, -52}}}));
    EXPECT_EQ(corners(w.polygons[1]), (Corners{{{100, -50}, {104, -50}, {104, -51}, {100, -51}}}));
    EXPECT_EQ(w.polygons[0].order, 0u);
    EXPECT_EQ(w.polygons[1].order, 1u);
}

// Builds a record for the command at byte offset key. Only the first vertex is filled in, the one
// used to place the record when an offset is NaN. The colour 0x5555 occurs in none of the table's
// commands, so it identifies a replacement in the output.
ScenePolygon replacement(uint32_t key, float x, float y, float z, float offsetX, float offsetY) {
    ScenePolygon p;
    p.key = key;
    p.textured = 1;
    p.vertices[0][0] = x;
    p.vertices[0][1] = y;
    p.vertices[0][2] = z;
    p.focal = 160.0f;
    p.offsetX = offsetX;
    p.offsetY = offsetY;
    p.colour = 0x5555;
    return p;
}

TEST(Zra1ModernWalk, Replacements) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Offsets: 0 local coordinates (5, 6), 32 a polygon at (20, 10) inside the user window, 64 a
    // sprite, 96 a polygon, 128 a line.
    Zra1Table t;
    t.add(quad(10, {5, 6}, 0, 0));
    t.add(quad(4, {20, 10, 30, 10, 30, 20, 20, 20}, 0x400, 1));
    t.add(sprite(0, 0, 1, 1, 0, 0));
    t.add(quad(4, {0, 0, 1, 0, 1, 1, 0, 1}, 0, 1));
    t.add(quad(6, {0, 0, 5, 0}, 0, 1));
    t.end();
    Zra1ClipState clip;
    clip.userClipX1 = 24;

    struct Case {
        const char* name;
        std::vector<ScenePolygon> list;
        // polygon colours in output order (0x5555 a replacement; the walk's own: 1 or 0)
        std::vector<uint32_t> colours;
    };
    ScenePolygon marker = replacement(64, 0, 0, 1, 0, 0);
    // A record with textured -1 draws nothing itself but still suppresses the polygon of its
    // command, here the sprite at 64, whose colour 0 is missing from the expected list.
    marker.textured = -1;
    // Commands are 32 bytes apart, so key 40 matches none of them. A record whose first vertex has
    // depth 0 cannot be projected, and the command then keeps its own polygon. Several records
    // with one key are all written, in list order, at the command's place, and the order numbers
    // after them move up.
    const Case cases[] = {
        {"none", {}, {1, 0, 1, 1}},
        {"marker", {marker}, {1, 1, 1}},
        {"other keys untouched", {replacement(40, 0, 0, 1, 0, 0)}, {1, 0, 1, 1}},
        {"behind the camera", {replacement(32, 1, 1, 0, 0, 0)}, {1, 0, 1, 1}},
        {"two for one",
         {replacement(32, 0, 0, 1, 0, 0), replacement(32, 0, 0, 2, nan, 0)},
         {0x5555, 0x5555, 0, 1, 1}},
        {"a line is never replaced", {replacement(128, 0, 0, 1, 0, 0)}, {1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked w = modern(t, &c.list, clip);
        // Replacing or suppressing polygons leaves the primitives alone, so this count is the same
        // in every case.
        EXPECT_EQ(w.walk.primitives.size(), 4u);
        ASSERT_EQ(w.polygons.size(), c.colours.size());
        for (size_t k = 0; k < c.colours.size(); ++k) {
            EXPECT_EQ(w.polygons[k].colour, c.colours[k]) << k;
            EXPECT_EQ(w.polygons[k].order, uint32_t(k)) << k;
        }
    }

    // The copies: state 1, the command's clip rectangle, offsets moved to its first point.
    const std::vector<ScenePolygon> list = {
        replacement(32, 0, 0, 1, 0, 0),       // offsets (0, 0) + a
        replacement(32, 2, 3, 4, 1.5f, 2.5f), // (1.5, 2.5) + a
        replacement(32, 2, 3, 4, nan, 7),     // projected: a + 0.5 - 2 * 160 / 4, ...
        replacement(32, -8, 1, 2, 0, nan),    // a.x + 0.5 + 640, a.y + 0.5 + 80
    };
    const Walked w = modern(t, &list, clip);
    // Four replacements for the first polygon, then the sprite, the second polygon and the line,
    // so the copies are at indices 0 to 3.
    ASSERT_EQ(w.polygons.size(), 7u);
    const float want[4][2] = {
        {25, 16}, {26.5f, 18.5f}, {25.5f - 80, 16.5f + 120}, {25.5f + 640, 16.5f + 80}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const ScenePolygon& p = w.polygons[k];
        EXPECT_EQ(p.state, 1u);
        EXPECT_EQ(p.key, 32u);
        EXPECT_EQ(p.offsetX, want[k][0]);
        EXPECT_EQ(p.offsetY, want[k][1]);
        EXPECT_EQ(p.vertices[0][0], list[k].vertices[0][0]); // the record itself is kept
        EXPECT_EQ(p.focal, 160.0f);
        EXPECT_EQ((std::array{p.nativeClip[0], p.nativeClip[1], p.nativeClip[2], p.nativeClip[3]}),
                  (std::array{24, 0, 511, 255}));
    }
}

} // namespace
