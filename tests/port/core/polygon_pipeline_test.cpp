// Projection, bounds, on-screen rules, depth values and keys, the vertex cache, the
// clipping entries' near handling, the screen clamp and the model drawer.
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/06029740_polygon_pipeline.h"
#include "port/core/0603136e_collision_and_models.h"
#include "port/core/core_ram.h"
#include "vtr/machine_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace kel::vtr {
namespace {

constexpr u32 Polys = 0x06070000;
constexpr u32 Verts = 0x06071000;

TEST(Projection, FocalLengthAndSaturation) {
    struct Case {
        s32 x, y, z;
        s32 sx, sy;
    };
    const Case cases[] = {
        {0x10000, 0x10000, 0xA0000, 16, -16},        // 160 x 1/10
        {-0x10000, -0x10000, 0xA0000, -16, 16},      //
        {0x10000, 0, 0, 32767, 0},                   // z = 0: d = 0x7FFFFFFF
        {0x20000, 0, 0x140, 65535, 0},               // saturated: (0x20000 * 0x7FFFFFFF) >> 32
        {0x20000, 0, 0x141, 65331, 0},               // first unsaturated depth
        {0x10000, 0x10000, -0xA0000, -16, 16},       // behind: negative d
        {0x7FFFFFFF, 0, 1, 0x3FFFFFFF, 0},           //
        {0, as_s32(0x80000000u), 1, 0, -0x40000000}, // -y wraps for the most negative y
    };
    for (const Case& c : cases) {
        const ScreenPoint p = project(c.x, c.y, c.z);
        EXPECT_EQ(p.x, c.sx) << c.x << " " << c.z;
        EXPECT_EQ(p.y, c.sy) << c.y << " " << c.z;
    }
}

TEST(Projection, Bounds) {
    struct Case {
        s32 x, y, y_max;
        bool in;
    };
    const Case cases[] = {
        {400, 200, 200, true}, {-400, -400, 200, true}, {401, 0, 200, false},
        {-401, 0, 200, false}, {0, 201, 200, false},    {0, -401, 200, false},
        {0, 300, 300, true},   {0, 301, 300, false},    {400, 300, 300, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(projection_in_bounds({c.x, c.y}, c.y_max), c.in) << c.x << "," << c.y;
}

TEST(OnScreen, RulesWithAndWithoutTheRightEdge) {
    using Q = std::array<s32, 8>;
    struct Case {
        Q q;
        bool with_rule, without_rule;
    };
    const Case cases[] = {
        {{0, 0, 10, 0, 10, 10, 0, 10}, true, true},
        {{176, 0, 180, 0, 200, 10, 175, 10}, false, true}, // x0..x2 >= 176, x3 = 175
        {{176, 0, 180, 0, 200, 10, 176, 10}, true, false}, // all four >= 176
        {{-177, 0, -180, 0, -200, 10, -300, 10}, false, false},
        {{-177, 0, -180, 0, -200, 10, -176, 10}, true, true},
        {{0, -128, 5, -128, 5, -200, 0, -128}, false, false},
        {{0, -127, 5, -128, 5, -200, 0, -128}, true, true},
        {{0, 81, 5, 81, 5, 90, 0, 81}, false, false},
        {{0, 80, 5, 81, 5, 90, 0, 81}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quad_on_screen(c.q, true), c.with_rule) << c.q[0] << " " << c.q[6];
        EXPECT_EQ(quad_on_screen(c.q, false), c.without_rule) << c.q[0] << " " << c.q[6];
    }
}

TEST(Depth, ValuesByModeAndFamily) {
    const std::array<s32, 4> z = {0x30000, 0x10000, 0x40000, 0x20000};
    struct Case {
        u32 mode;
        u32 pipeline, model;
    };
    const Case cases[] = {
        {0, 0x28000, 0x28000},  {1, 0x10000, 0x10000},
        {2, 0x40000, 0x40000},  {3, 0x50000, 0x240000},
        {4, 0xF8000, 0x440000}, {0x18, 0x28000, 0x28000}, // only bits 0..2 choose the mode
    };
    for (const Case& c : cases) {
        EXPECT_EQ(depth_value(c.mode, z, DepthFamily::Pipeline, 0), c.pipeline) << c.mode;
        EXPECT_EQ(depth_value(c.mode, z, DepthFamily::Model, 0), c.model) << c.mode;
    }
    const std::array<s32, 4> big = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    EXPECT_EQ(depth_value(0, big, DepthFamily::Pipeline, 0), 0xFFFFFFFCu >> 2) << "sum wraps";
    const std::array<s32, 4> mixed = {-5, 3, 7, 1};
    EXPECT_EQ(depth_value(1, mixed, DepthFamily::Pipeline, 0), as_u32(-5)) << "signed";
    EXPECT_EQ(depth_key(0x10000), 0xFFF0);
    EXPECT_EQ(depth_key(0x20000), 0xFFE0) << "nearer polygons get larger keys";
    EXPECT_EQ(depth_key(0), 0);
}

using DepthDeathTest = testing::MachineTest;
TEST_F(DepthDeathTest, ModesFiveToSevenAreFatal) {
    const std::array<s32, 4> z = {1, 2, 3, 4};
    EXPECT_DEATH(depth_value(6, z, DepthFamily::Pipeline, 0x0602ABA4),
                 testing::literal("reached unported function f_0602abbc"));
}

class PipelineTest : public testing::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        for (u32 top : {MainMatrixTop.addr, SecondMatrixTop.addr}) {
            const u32 slot = top == MainMatrixTop.addr ? MainMatrixFirst : SecondMatrixFirst;
            m.write32(top, slot);
            for (u32 i = 0; i < 12; ++i)
                m.write32(slot + 4 * i, (i == 0 || i == 4 || i == 8) ? 0x10000u : 0u);
        }
        m.write32(MasterSortCount, 0);
        m.write32(SlaveSortCursor, SlaveSortFirst);
        m.write32(NearLimit, 0x8000);
        m.write32(NearLimitOneVertex, 0x8000);
    }
    void vertex(u32 list, u32 n, s32 x, s32 y, s32 z) {
        m.write32(list + 12 * n, as_u32(x));
        m.write32(list + 12 * n + 4, as_u32(y));
        m.write32(list + 12 * n + 8, as_u32(z));
    }
    // Polygon k: double-sided (no back-face test), depth mode `mode`.
    void polygon(u32 k, std::array<u16, 4> v, u16 texture = 5, u16 mode = 8) {
        const u32 p = Polys + 24 * k;
        for (u32 i = 0; i < 12; i += 4) m.write32(p + i, 0);
        m.write16(p + 12, mode);
        m.write16(p + 14, texture);
        for (u32 i = 0; i < 4; ++i) m.write16(p + 16 + 2 * i, v[i]);
    }
    s16 point(u32 index, u32 i) {
        return static_cast<s16>(m.read16(PolygonSortEntries + 24 * index + 8 + 2 * i));
    }
};

// A unit square at z = 10 projects to (0, 0) .. (16, -16).
TEST_F(PipelineTest, PlainEntryFillsTheSortEntry) {
    vertex(Verts, 0, 0, 0, 0xA0000);
    vertex(Verts, 1, 0x10000, 0, 0xA0000);
    vertex(Verts, 2, 0x10000, 0x10000, 0xA0000);
    vertex(Verts, 3, 0, 0x10000, 0xA0000);
    polygon(0, {0, 1, 2, 3}, 77, 0x38 | 2);
    EXPECT_EQ(f_0602a834(Polys, Verts, 0x103, 1), 1u);
    const u32 e = PolygonSortEntries;
    EXPECT_EQ(m.read8(e + 4), 3) << "mode word bits 4..7";
    EXPECT_EQ(m.read8(e + 5), 3) << "bank low byte";
    EXPECT_EQ(m.read16(e + 6), 77);
    const s16 want[8] = {0, 0, 16, 0, 16, -16, 0, -16};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(point(0, i), want[i]) << i;
    EXPECT_EQ(m.read16(PolygonSortKeys[0]), depth_key(0xA0000));
}

TEST_F(PipelineTest, VertexCacheHitsAndEvictions) {
    // Vertices 1 and 65 share cache entry 1; the cache entry holds the whole number.
    vertex(Verts, 0, 0, 0, 0xA0000);
    vertex(Verts, 1, 0x10000, 0, 0xA0000);
    vertex(Verts, 2, 0x10000, 0x10000, 0xA0000);
    vertex(Verts, 3, 0, 0x10000, 0xA0000);
    vertex(Verts, 65, 0x20000, 0, 0xA0000);
    polygon(1, {0, 1, 2, 3}); // drawn first (last to first)
    polygon(0, {0, 65, 2, 3});
    EXPECT_EQ(f_0602a834(Polys, Verts, 0, 2), 2u);
    EXPECT_EQ(point(0, 2), 16) << "vertex 1";
    EXPECT_EQ(point(1, 2), 32) << "vertex 65 evicted vertex 1";
    constexpr u32 Cache = 0x0608A820;
    EXPECT_EQ(m.read32(Cache + 16 * 1), 65u);
    EXPECT_EQ(m.read32(Cache + 16 * 2), 2u);
    EXPECT_EQ(m.read32(Cache + 16 * 3 + 12), 0xA0000u);

    // A hit takes the cached screen point even when the vertex list changed meanwhile,
    // within one call; a new call starts with an empty cache.
    polygon(1, {0, 2, 2, 3});
    polygon(0, {0, 2, 2, 3});
    m.write32(MasterSortCount, 0);
    f_0602a834(Polys, Verts, 0, 2);
    EXPECT_EQ(m.read32(Cache + 16 * 5), 0xFFFFFFFFu) << "tags reset on every call";
}

TEST_F(PipelineTest, NearLimitAndBoundsRejections) {
    vertex(Verts, 0, 0, 0, 0x8000); // exactly the near limit
    vertex(Verts, 1, 0x10000, 0, 0xA0000);
    vertex(Verts, 2, 0x10000, 0x10000, 0xA0000);
    vertex(Verts, 3, 0, 0x10000, 0xA0000);
    polygon(0, {0, 1, 2, 3});
    EXPECT_EQ(f_0602a834(Polys, Verts, 0, 1), 0u) << "plain: z = N rejects";

    // The clipping entry flags it near and pulls it in front of the limit.
    EXPECT_EQ(f_06029bf4(Polys, Verts, 0, 1), 1u);
    EXPECT_EQ(m.read16(0x0608A704), 1) << "near flag of vertex 0";
    EXPECT_GE(as_s32(m.read32(0x0608A70C + 8)), 0x8000);

    // Plain: a screen x of 401 is out of bounds (16 units per 0x10000 at this depth).
    vertex(Verts, 0, 0x191000, 0, 0xA0000); // x = 401
    EXPECT_EQ(f_0602a834(Polys, Verts, 0, 1), 1u) << "count unchanged from before";
    vertex(Verts, 0, 0x190000, 0, 0xA0000); // x = 400
    EXPECT_EQ(f_0602a834(Polys, Verts, 0, 1), 2u);
}

TEST_F(PipelineTest, ClippingEntriesIgnoreTheRightEdgeRule) {
    // x0..x2 >= 176, x3 = 175: not drawn by the plain entries, drawn by the clipping ones.
    const s32 z = 0xA00000;
    vertex(Verts, 0, 0xB00000, 0, z);
    vertex(Verts, 1, 0xC00000, 0, z);
    vertex(Verts, 2, 0xC00000, 0x10000, z);
    vertex(Verts, 3, 0xAF0000, 0x10000, z);
    polygon(0, {0, 1, 2, 3});
    EXPECT_EQ(f_0602a834(Polys, Verts, 0, 1), 0u);
    EXPECT_EQ(f_06029bf4(Polys, Verts, 0, 1), 1u);
    // All four at x >= 176: drawn by the plain entries, rejected by the clipping ones.
    vertex(Verts, 3, 0xB00000, 0x10000, z);
    m.write32(MasterSortCount, 0);
    EXPECT_EQ(f_0602a834(Polys, Verts, 0, 1), 1u);
    EXPECT_EQ(f_06029bf4(Polys, Verts, 0, 1), 1u);
}

TEST_F(PipelineTest, SecondProcessorEntriesCountFrom600) {
    vertex(Verts, 0, 0, 0, 0xA0000);
    vertex(Verts, 1, 0x10000, 0, 0xA0000);
    vertex(Verts, 2, 0x10000, 0x10000, 0xA0000);
    vertex(Verts, 3, 0, 0x10000, 0xA0000);
    polygon(0, {0, 1, 2, 3}, 12);
    EXPECT_EQ(f_0602abb8(Polys, Verts, 0, 1), 601u);
    EXPECT_EQ(m.read16(PolygonSortEntries + 24 * 600 + 6), 12);
}

TEST_F(PipelineTest, Texture151Rule) {
    vertex(Verts, 0, 0, 0, 0xA0000);
    vertex(Verts, 1, 0x10000, 0, 0xA0000);
    vertex(Verts, 2, 0x10000, 0x10000, 0xA0000);
    vertex(Verts, 3, 0, 0x10000, 0xA0000);
    polygon(0, {0, 1, 2, 3}, 151);
    m.write16(Texture151Skip, 1);
    EXPECT_EQ(f_0602a834(Polys, Verts, 0, 1), 0u);
    EXPECT_EQ(f_0602af3c(Polys, Verts, 0, 1), 0u) << "short-form vertices of zeros";
    m.write16(Texture151Skip, 0);
    EXPECT_EQ(f_0602a834(Polys, Verts, 0, 1), 1u);
}

TEST_F(PipelineTest, BackFaceTest) {
    vertex(Verts, 0, 0, 0, 0xA0000);
    vertex(Verts, 1, 0x10000, 0, 0xA0000);
    vertex(Verts, 2, 0x10000, 0x10000, 0xA0000);
    vertex(Verts, 3, 0, 0x10000, 0xA0000);
    polygon(0, {0, 1, 2, 3}, 5, 0);
    m.write32(Polys + 8, 0x10000); // normal +z, dot with vertex 0 > 0: drawn
    EXPECT_EQ(f_0602a834(Polys, Verts, 0, 1), 1u);
    m.write32(Polys + 8, as_u32(-0x10000));
    EXPECT_EQ(f_0602a834(Polys, Verts, 0, 1), 1u) << "facing away";
}

TEST_F(PipelineTest, ModelDrawerRejectsZeroDepth) {
    vertex(Verts, 0, 0, 0, 0xA0000);
    vertex(Verts, 1, 0x10000, 0, 0xA0000);
    vertex(Verts, 2, 0x10000, 0x10000, 0xA0000);
    vertex(Verts, 3, 0, 0x10000, 0);
    transform_model_vertices(m.read32(MainMatrixTop), Verts, MainModelVertices, 4);
    polygon(0, {0, 1, 2, 3}, 9, 8 | 3);
    f_06031a28(Polys, 0, 1);
    EXPECT_EQ(m.read32(MasterSortCount), 0u);
    vertex(Verts, 3, 0, 0x10000, 0xA0000);
    transform_model_vertices(m.read32(MainMatrixTop), Verts, MainModelVertices, 4);
    f_06031a28(Polys, 0, 1);
    EXPECT_EQ(m.read32(MasterSortCount), 1u);
    EXPECT_EQ(m.read16(PolygonSortKeys[0]), depth_key(0xA0000 + 0x200000)) << "model push";
}

TEST_F(PipelineTest, ScreenClampQuarterStepsAndWraps) {
    constexpr u32 S = 0x06072000, F = 0x06072100;
    const s32 pts[8] = {0, 0, 100, 0, 100, 50, 0x7FFFFFF0, 50}; // vertex 3 far off
    for (u32 i = 0; i < 8; ++i) m.write32(S + 4 * i, as_u32(pts[i]));
    for (u32 i = 0; i < 4; ++i) m.write16(F + 2 * i, i == 3 ? 1 : 0);
    EXPECT_EQ(f_06007e08(S, F), 3);
    const s32 x = as_s32(m.read32(S + 24)), y = as_s32(m.read32(S + 28));
    EXPECT_TRUE(x >= -405 && x <= 405 && y >= -405 && y <= 305) << x << "," << y;
}

TEST_F(PipelineTest, ScreenClampTargetAndFirstStep) {
    constexpr u32 S = 0x06072000, F = 0x06072100;
    struct Case {
        const char* what;
        s32 pts[8];
        u32 flagged;
        s32 x, y; // where the flagged vertex ends
    };
    const Case cases[] = {
        // Both neighbours inside at equal y: the tie goes to the previous one (0, 0); the
        // vertex lies inside the clamp range already and still takes one step.
        {"one step", {402, 0, 100, 0, 100, 50, 0, 0}, 0, 301, 0},
        // The next neighbour (vertex 0) is inside, the previous (500, 60) is not.
        {"inside neighbour", {0, 0, 100, 0, 500, 60, 1000, 0}, 3, 315, 0},
        // Both inside: the one with the smaller y wins, here the previous (0, 0).
        {"smaller y", {0, 0, 0, 1000, 10, 50, 100, 50}, 1, 0, 236},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 i = 0; i < 8; ++i) m.write32(S + 4 * i, as_u32(c.pts[i]));
        for (u32 i = 0; i < 4; ++i) m.write16(F + 2 * i, i == c.flagged ? 1 : 0);
        EXPECT_EQ(f_06007e08(S, F), c.flagged);
        EXPECT_EQ(as_s32(m.read32(S + 8 * c.flagged)), c.x);
        EXPECT_EQ(as_s32(m.read32(S + 8 * c.flagged + 4)), c.y);
    }
}

// A step that lands exactly on the limit is not past it: the vertex steps once more.
TEST_F(PipelineTest, ThreeNearVerticesStepPastTheLimit) {
    constexpr u32 A = 0x06072000, F = 0x06072100;
    for (u32 i = 0; i < 4; ++i) {
        vertex(A, i, 0, 0, i == 3 ? 0x100000 : 0);
        m.write16(F + 2 * i, i == 3 ? 0 : 1);
    }
    m.write32(NearLimit, 0x19994); // 0.1 x 16.0 + 4, the first step's z
    f_06029740(A, F);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(m.read32(A + 12 * i + 8), 0x30A32u) << i;
        EXPECT_EQ(m.read16(F + 2 * i), 0) << i;
    }
}

TEST_F(PipelineTest, NearFixUps) {
    constexpr u32 A = 0x06072000, F = 0x06072100;
    auto set = [&](u32 i, s32 z, u16 flag) {
        vertex(A, i, 0x10000 * static_cast<s32>(i), 0, z);
        m.write16(F + 2 * i, flag);
    };
    set(0, 0x100000, 0);
    set(1, 0x1000, 1);
    set(2, 0x2000, 1);
    set(3, 0x200000, 0);
    f_060279b0(A, F);
    EXPECT_GT(as_s32(m.read32(A + 12 + 8)), 0x8000);
    EXPECT_GT(as_s32(m.read32(A + 24 + 8)), 0x8000);
    EXPECT_EQ(m.read16(F + 2), 1) << "the flags are left alone";
    set(0, 0x100, 1);
    set(1, 0x1000, 1);
    set(2, 0x300000, 0); // the far vertex
    set(3, 0x0, 1);
    f_06029740(A, F);
    for (u32 i : {0u, 1u, 3u}) EXPECT_GT(as_s32(m.read32(A + 12 * i + 8)), 0x8000) << i;
    EXPECT_EQ(m.read16(F), 0);
    set(0, 0x100000, 0);
    set(1, 0x1000, 1);
    set(2, 0x300000, 0);
    set(3, 0x200000, 0);
    EXPECT_EQ(f_060276cc(A, F), 1u);
    EXPECT_GE(as_s32(m.read32(A + 12 + 8)), 0x8000);
}

TEST_F(PipelineTest, ShortFormVerticesAndTheDepthPush) {
    // Short form: s16 in units of 1/32 (<< 11); z = 10 is 320.
    auto short_vertex = [&](u32 n, s16 x, s16 y, s16 z) {
        m.write16(Verts + 6 * n, static_cast<u16>(x));
        m.write16(Verts + 6 * n + 2, static_cast<u16>(y));
        m.write16(Verts + 6 * n + 4, static_cast<u16>(z));
    };
    short_vertex(0, 0, -64, 320); // camera y = -2.0
    short_vertex(1, 32, -64, 320);
    short_vertex(2, 32, -32, 320);
    short_vertex(3, 0, -32, 320);
    polygon(0, {0, 1, 2, 3}, 5, 8 | 2);
    m.write32(DepthPushHeight, 0x10000); // -2.0 + 2.0 < 1.0: the push applies
    EXPECT_EQ(f_0602af3c(Polys, Verts, 0, 1), 1u);
    EXPECT_EQ(as_s32(m.read32(0x0602B310)), -0x20000) << "height word: vertex 0's camera y";
    EXPECT_EQ(m.read32(0x0602B304 + 8), 0xA0000u) << "expanded vertex";
    EXPECT_EQ(m.read16(PolygonSortKeys[0]), depth_key(0xA0000 + 0xA0000));
    EXPECT_EQ(point(0, 2), 16);
    m.write32(DepthPushHeight, 0);
    EXPECT_EQ(f_0602af3c(Polys, Verts, 0, 1), 2u);
    EXPECT_EQ(m.read16(PolygonSortKeys[1]), depth_key(0xA0000));
}

// Short-form entries: vertex 0's number is unsigned; the clipping entry's height word is
// vertex 2's model-space y.
TEST_F(PipelineTest, ShortFormVertexZeroNumberAndClipHeightWord) {
    auto short_vertex = [&](u32 n, s16 x, s16 y, s16 z) {
        m.write16(Verts + 6 * n, static_cast<u16>(x));
        m.write16(Verts + 6 * n + 2, static_cast<u16>(y));
        m.write16(Verts + 6 * n + 4, static_cast<u16>(z));
    };
    short_vertex(0x8000, 0, -64, 320);
    short_vertex(1, 32, -64, 320);
    short_vertex(2, 32, -32, 320);
    short_vertex(3, 0, -32, 320);
    polygon(0, {0x8000, 1, 2, 3});
    EXPECT_EQ(f_0602af3c(Polys, Verts, 0, 1), 1u);
    EXPECT_EQ(as_s32(m.read32(0x0602B310)), -0x20000);

    short_vertex(0, 0, -64, 320);
    polygon(0, {0, 1, 2, 3});
    f_0602b328(Polys, Verts, 0, 1);
    EXPECT_EQ(as_s32(m.read32(0x06094AE0)), -32 << 11);
}

TEST_F(PipelineTest, ClippingEntryPullsOneOffScreenVertexIn) {
    // Vertex 2 projects to x = 480: off-screen in bounds terms, the quad is still on screen.
    vertex(Verts, 0, 0, 0, 0xA0000);
    vertex(Verts, 1, 0x10000, 0, 0xA0000);
    vertex(Verts, 2, 0x1E0000, 0x10000, 0xA0000);
    vertex(Verts, 3, 0, 0x10000, 0xA0000);
    polygon(0, {0, 1, 2, 3});
    EXPECT_EQ(f_06029bf4(Polys, Verts, 0, 1), 1u);
    EXPECT_EQ(m.read16(0x0608A6FC + 4), 1) << "off-screen flag of vertex 2";
    EXPECT_LE(point(0, 4), 405);
    EXPECT_GT(point(0, 4), 16);
}

// A grid of quads of every depth mode, some of them one-sided, through both plain entries
// with the vertex cache: the same bytes in place as through the accessors (a set watch
// sends every store through them).
TEST_F(PipelineTest, AFrameLeavesTheSameBytesInPlaceAndThroughTheAccessors) {
    constexpr u32 Columns = 12, Rows = 6;
    for (u32 r = 0; r <= Rows; ++r)
        for (u32 c = 0; c <= Columns; ++c)
            vertex(Verts, r * (Columns + 1) + c, (static_cast<s32>(c) - 6) * 0x8000,
                   (3 - static_cast<s32>(r)) * 0x8000, 0xA0000 + static_cast<s32>(c) * 0x1000);
    for (u32 r = 0; r < Rows; ++r) {
        for (u32 c = 0; c < Columns; ++c) {
            const u16 v = static_cast<u16>(r * (Columns + 1) + c);
            const u16 mode = static_cast<u16>(((c & 1) ? 8 : 0) | ((r + c) % 5) | (c << 4));
            polygon(r * Columns + c,
                    {v, static_cast<u16>(v + 1), static_cast<u16>(v + Columns + 2),
                     static_cast<u16>(v + Columns + 1)},
                    static_cast<u16>(c), mode);
            // One-sided quads face the viewer on even rows only.
            m.write32(Polys + 24 * (r * Columns + c) + 8, (r & 1) ? 0xFFFF0000u : 0x10000u);
        }
    }
    const std::vector<u8> start(m.workRamHigh.begin(), m.workRamHigh.end());
    std::vector<u8> results[2];
    for (int watched = 0; watched < 2; ++watched) {
        std::copy(start.begin(), start.end(), m.workRamHigh.begin());
        if (watched) m.writeWatch = [](uint32_t, uint32_t) {};
        const u32 first = f_0602a834(Polys, Verts, 1, Rows * Columns);
        f_0602abb8(Polys, Verts, 2, Rows * Columns);
        EXPECT_GT(first, 0u);
        m.writeWatch = nullptr;
        results[watched].assign(m.workRamHigh.begin(), m.workRamHigh.end());
    }
    EXPECT_TRUE(results[0] == results[1]);
}

using PipelineDeathTest = PipelineTest;

// A polygon list or vertex running off the end of work RAM high ends in the accessors'
// fatal error at the first value outside it.
TEST_F(PipelineDeathTest, RecordsRunningOffWorkRamHighAreFatal) {
    vertex(Verts, 0, 0, 0, 0xA0000);
    polygon(0, {0, 0, 0, 0});
    EXPECT_EXIT(f_0602a834(0x060FFFF0, Verts, 0, 1), ::testing::ExitedWithCode(3),
                testing::literal("unmapped read of 2 bytes at 0x06100000"));
    EXPECT_EXIT(f_0602a834(Polys, 0x060FFFF8, 0, 1), ::testing::ExitedWithCode(3),
                testing::literal("unmapped read of 4 bytes at 0x06100000"));
}

} // namespace
} // namespace kel::vtr
