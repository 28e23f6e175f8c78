// The ZRA1 walk at a picture's scale: the coordinate maps, the bounds and chunk limit, vertices
// moved to their blocks' outer edges, the filled-rectangle shortcut and when it does not apply,
// texture rows at the scale, and lines one output pixel wide.
#include "gfx/zra1_walk.h"
#include "support/zra1_table.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace kel::gfx;
using gfx_test::quad;
using gfx_test::sprite;
using gfx_test::Zra1Command;
using gfx_test::Zra1Table;

Zra1Walk scaled(const Zra1Table& t, const Zra1Scale& s, Zra1ClipState clip = {}) {
    return walk_zra1_scaled(t.vram.data(), s, clip);
}

TEST(Zra1ScaledWalk, ScaleBoundsAndLimit) {
    struct Case {
        int32_t w0, h0, w1, h1, b;
        int32_t right, bottom;
        uint64_t limit;
    };
    const Case cases[] = {
        {320, 224, 320, 224, 512, 511, 255, 0x400000},         // one to one
        {320, 240, 1280, 960, 512, 2047, 1023, 0x400000 * 16}, // four times
        {712, 240, 1424, 480, 712, 1423, 511, 0x400000 * 4},   // 704 dots and 4 a side
        {320, 224, 1000, 700, 512, 1599, 799, 40960000},       // area 9.765625 times
        {320, 224, 160, 112, 512, 255, 127, 0x400000},         // smaller: the limit stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w1 << "x" << c.h1);
        const Zra1Scale s = make_zra1_scale(c.w0, c.h0, c.w1, c.h1, c.b);
        EXPECT_EQ(s.rightBound, c.right);
        EXPECT_EQ(s.bottomBound, c.bottom);
        EXPECT_EQ(s.chunkLimit, c.limit);
    }
}

TEST(Zra1ScaledWalk, NearAndFarMaps) {
    const Zra1Scale one = make_zra1_scale(320, 224, 320, 224, 512);
    const Zra1Scale two = make_zra1_scale(320, 224, 640, 448, 512);
    const Zra1Scale half = make_zra1_scale(2, 2, 3, 3, 512); // one and a half times
    for (int32_t x : {-5, 0, 3, 511}) {
        EXPECT_EQ(one.nearX(x), x);
        EXPECT_EQ(one.farX(x), x);
        EXPECT_EQ(one.nearY(x), x);
        EXPECT_EQ(one.farY(x), x);
    }
    EXPECT_EQ(two.nearX(3), 6);
    EXPECT_EQ(two.farX(3), 7);
    EXPECT_EQ(two.nearX(-3), -6); // exact ceilings below 0 too
    EXPECT_EQ(two.farX(-3), -5);
    const int32_t nears[] = {-3, -1, 0, 2, 3}, fars[] = {-2, -1, 1, 2, 4};
    for (int32_t x = -2; x <= 2; ++x) {
        EXPECT_EQ(half.nearX(x), nears[x + 2]) << x;
        EXPECT_EQ(half.farX(x), fars[x + 2]) << x;
    }
}

TEST(Zra1ScaledWalk, SpriteLinesCoverTheirBlocks) {
    // An 8 x 2 sprite at (0, 1) at twice the size: 4 lines from x 0 to 15, rows 0, 0, 1, 1; the
    // primitive's clip rectangles mapped to their blocks' outer edges.
    Zra1Table t;
    t.add(sprite(0, 1, 1, 2, 0, 0));
    t.end();
    Zra1ClipState clip;
    clip.systemClipX = 99;
    clip.userClipX1 = 10;
    clip.userClipY1 = 20;
    clip.userClipX2 = 30;
    clip.userClipY2 = 40;
    const Zra1Walk w = scaled(t, make_zra1_scale(320, 224, 640, 448, 512), clip);
    ASSERT_EQ(w.primitives.size(), 1u);
    const Zra1Primitive& p = w.primitives[0];
    EXPECT_EQ(p.systemClip[0], 0);
    EXPECT_EQ(p.systemClip[1], 0);
    EXPECT_EQ(p.systemClip[2], 199);
    EXPECT_EQ(p.systemClip[3], 511);
    EXPECT_EQ(p.userClip[0], 20);
    EXPECT_EQ(p.userClip[1], 40);
    EXPECT_EQ(p.userClip[2], 61);
    EXPECT_EQ(p.userClip[3], 81);
    ASSERT_EQ(w.lines.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(w.lines[k].x0, 0);
        EXPECT_EQ(w.lines[k].x1, 15);
        EXPECT_EQ(w.lines[k].y0, 2 + k);
        EXPECT_EQ(w.lines[k].textureRow, uint32_t(k / 2));
    }
    EXPECT_EQ(w.chunks.size(), 8u); // two chunks a 16-dot line
}

TEST(Zra1ScaledWalk, VerticesMoveOutwardFromTheCentroid) {
    const Zra1Scale s = make_zra1_scale(320, 224, 960, 672, 512); // three times
    // A one-dot quadrilateral: every coordinate ties with the centroid; b and c go right, c and
    // d down, so the four corners cover the dot's whole block.
    const Zra1Point dot[4] = {{5, 7}, {5, 7}, {5, 7}, {5, 7}};
    const Zra1Point want[4] = {{15, 21}, {17, 21}, {17, 23}, {15, 23}};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(scale_vertex(dot, k, s), want[k]) << k;
    // A sheared quadrilateral: each vertex to its own side of the centroid.
    const Zra1Point shear[4] = {{10, 0}, {20, 2}, {16, 9}, {4, 7}};
    const Zra1Point sheared[4] = {{30, 0}, {62, 6}, {50, 29}, {12, 23}};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(scale_vertex(shear, k, s), sheared[k]) << k;
}

TEST(Zra1ScaledWalk, FlatRectanglesBecomeOneRecord) {
    const Zra1Scale s = make_zra1_scale(320, 224, 960, 672, 512);
    struct Case {
        const char* name;
        Zra1Command command;
        Zra1ClipState clip;
        size_t lines; // 1: the filled rectangle {x0, y0, x1, y1}; 0: clipped away
        int32_t rect[4];
    };
    Zra1ClipState clip;
    Zra1ClipState narrow = clip;
    narrow.systemClipX = 14; // through output column 44
    Zra1ClipState user = clip;
    user.userClipX1 = 12;
    user.userClipX2 = 13;
    const Case cases[] = {
        {"upright", quad(4, {10, 2, 20, 2, 20, 5, 10, 5}, 0, 1), clip, 1, {30, 6, 62, 17}},
        {"listed from the right",
         quad(4, {20, 2, 10, 2, 10, 5, 20, 5}, 0, 1),
         clip,
         1,
         {30, 6, 62, 17}},
        {"sideways", quad(4, {10, 2, 10, 5, 20, 5, 20, 2}, 0, 1), clip, 1, {30, 6, 62, 17}},
        {"system clip", quad(4, {10, 2, 20, 2, 20, 5, 10, 5}, 0, 1), narrow, 1, {30, 6, 44, 17}},
        {"off the frame's left",
         quad(4, {-10, 2, 2, 2, 2, 5, -10, 5}, 0, 1),
         clip,
         1,
         {0, 6, 8, 17}},
        {"inside the user window",
         quad(4, {10, 2, 20, 2, 20, 5, 10, 5}, 0x400, 1),
         user,
         1,
         {36, 6, 41, 17}},
        {"outside the user window", quad(4, {10, 2, 20, 2, 20, 5, 10, 5}, 0x600, 1), user, 12, {}},
        {"Gouraud", quad(4, {10, 2, 20, 2, 20, 5, 10, 5}, 4, 1), clip, 12, {}},
        {"mesh", quad(4, {10, 2, 20, 2, 20, 5, 10, 5}, 0x100, 1), clip, 12, {}},
        {"sheared", quad(4, {10, 2, 20, 2, 21, 5, 10, 5}, 0, 1), clip, 12, {}},
        {"a sprite", quad(2, {10, 2, 20, 2, 20, 5, 10, 5}, 0, 1), clip, 12, {}},
        {"clipped away", quad(4, {15, 2, 20, 2, 20, 5, 15, 5}, 0x400, 1), user, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zra1Table t;
        t.add(c.command);
        t.end();
        const Zra1Walk w = scaled(t, s, c.clip);
        ASSERT_EQ(w.primitives.size(), 1u);
        ASSERT_EQ(w.lines.size(), c.lines);
        if (c.lines == 0) {
            EXPECT_TRUE(w.chunks.empty());
        }
        if (c.lines != 1) {
            for (const Zra1Chunk& k : w.chunks) EXPECT_NE(k.first, kFilledRectangle);
            continue;
        }
        const Zra1Line& l = w.lines[0];
        EXPECT_EQ((std::array{l.x0, l.y0, l.x1, l.y1}),
                  (std::array{c.rect[0], c.rect[1], c.rect[2], c.rect[3]}));
        ASSERT_EQ(w.chunks.size(), 1u);
        EXPECT_EQ(w.chunks[0].first, kFilledRectangle);
    }
}

TEST(Zra1ScaledWalk, TextureRowsAtTheScale) {
    // Row (2v + 1) h / (2N + 2), at most h - 1, for every line count: the texel under each
    // line's centre (the native walk steps 2 rows over 3 lines as 0, 0, 1).
    struct Case {
        uint8_t height;
        int16_t lines; // native lines of the quadrilateral
        int times;
        bool flip;
        std::vector<uint32_t> rows;
    };
    const Case cases[] = {
        {8, 3, 2, false, {0, 2, 3, 4, 6, 7}},
        {8, 3, 2, true, {7, 6, 4, 3, 2, 0}},
        {2, 3, 1, false, {0, 1, 1}},
        {3, 3, 3, false, {0, 0, 0, 1, 1, 1, 2, 2, 2}},
        {0, 2, 1, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.height) << " rows over " << c.lines << ", "
                                        << c.times << " times, flip " << c.flip);
        Zra1Table t;
        const int16_t y = int16_t(c.lines - 1);
        Zra1Command d = quad(2, {0, 0, 7, 0, 7, y, 0, y}, 0, 0);
        d.control |= c.flip ? 0x20 : 0;
        d.width8 = 1;
        d.height = c.height;
        t.add(d);
        t.end();
        const Zra1Walk w = scaled(t, make_zra1_scale(320, 224, 320 * c.times, 224 * c.times, 512));
        std::vector<uint32_t> rows;
        for (const auto& l : w.lines) rows.push_back(l.textureRow);
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(Zra1ScaledWalk, LinesStayOnePixelWide) {
    Zra1Table t;
    t.add(quad(6, {0, 5, 9, 5}, 4, 1));
    t.add(quad(5, {1, 1, 3, 1, 3, 3, 1, 3}, 0, 1));
    t.end();
    const Zra1Walk w = scaled(t, make_zra1_scale(320, 224, 640, 448, 512));
    ASSERT_EQ(w.primitives.size(), 2u);
    ASSERT_EQ(w.lines.size(), 5u);
    EXPECT_EQ((std::array{w.lines[0].x0, w.lines[0].y0, w.lines[0].x1, w.lines[0].y1}),
              (std::array{0, 10, 18, 10}));
    EXPECT_EQ(w.lines[0].gouraud0, 0u);
    EXPECT_EQ(w.lines[1].primitive, 1u);
    EXPECT_EQ((std::array{w.lines[4].x0, w.lines[4].y0, w.lines[4].x1, w.lines[4].y1}),
              (std::array{2, 6, 2, 2}));
}

TEST(Zra1ScaledWalk, ControlFlowIsTheNativeWalks) {
    // Local coordinates, a skipped command, a call and its return, as the native walk.
    Zra1Table t;
    t.add(quad(10, {3, 4}, 0, 0));
    Zra1Command call = sprite(0, 0, 1, 1, 0, 0);
    call.control |= 0x2000;
    call.link = 10 * 4;
    t.add(call);
    Zra1Command skip = sprite(40, 0, 1, 1, 0, 0);
    skip.control |= 0x4000;
    t.add(skip);
    t.end();
    Zra1Command ret = sprite(20, 0, 1, 1, 0, 0);
    ret.control |= 0x3000;
    t.put(10, ret);
    const Zra1Scale one = make_zra1_scale(320, 224, 320, 224, 512);
    const Zra1Walk native = walk_zra1_commands(t.vram.data(), {});
    const Zra1Walk w = scaled(t, one);
    ASSERT_EQ(w.primitives.size(), 2u);
    ASSERT_EQ(w.lines.size(), native.lines.size());
    for (size_t k = 0; k < w.lines.size(); ++k) {
        EXPECT_EQ(w.lines[k].x0, native.lines[k].x0);
        EXPECT_EQ(w.lines[k].y0, native.lines[k].y0);
        EXPECT_EQ(w.lines[k].x1, native.lines[k].x1);
    }
    EXPECT_EQ(w.lines[1].x0, 23);
}

TEST(Zra1ScaledWalk, ChunkLimitDropsTheRectangle) {
    Zra1Table t;
    t.add(quad(4, {0, 0, 9, 0, 9, 9, 0, 9}, 0, 1));
    t.add(quad(4, {0, 0, 9, 0, 9, 9, 0, 9}, 0, 1));
    t.end();
    Zra1Scale s = make_zra1_scale(320, 224, 320, 224, 512);
    s.chunkLimit = 1;
    const Zra1Walk w = scaled(t, s);
    EXPECT_EQ(w.primitives.size(), 2u);
    EXPECT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.chunks.size(), 1u);
}

} // namespace
