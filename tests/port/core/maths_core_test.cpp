#include "port/core/maths_core.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kel::vtr::core {
namespace {

// A synthetic arc tangent table whose entries tell their index.
s32 table_entry(u32 i) {
    return static_cast<s32>(i) * 4 - 3;
}
auto table = [](u32 i) { return table_entry(i); };

TEST(SineIndex, RoundsAndWraps) {
    struct Case {
        u32 angle, sine, cosine;
    };
    const Case cases[] = {
        {0, 0, 0x400},          {7, 0, 0x400},
        {8, 1, 0x401},          {0x10008, 1, 0x401}, // only the low 16 bits count
        {0xFFF8, 0, 0x400},                          // wraps to entry 0
        {0xFFF7, 0xFFF, 0x3FF}, {0x4000, 0x400, 0x800},
        {0xC000, 0xC00, 0},     {0xBFF8, 0xC00, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sine_index(c.angle), c.sine) << std::hex << c.angle;
        EXPECT_EQ(cosine_index(c.angle), c.cosine) << std::hex << c.angle;
    }
}

TEST(ArcTangent, TableAndLimits) {
    EXPECT_EQ(arc_tangent(0, table), as_u32(table_entry(0)));
    EXPECT_EQ(arc_tangent(as_u32(-0x10000), table), as_u32(-table_entry(256)));
    EXPECT_EQ(arc_tangent(0x10000, table), as_u32(table_entry(256)));
    EXPECT_EQ(arc_tangent(0x7F, table), as_u32(table_entry(0)));
    EXPECT_EQ(arc_tangent(0x80, table), as_u32(table_entry(1)));
    EXPECT_EQ(arc_tangent(0xFFF7F, table), as_u32(table_entry(0xFFF)));
    EXPECT_EQ(arc_tangent(0xFFF80, table), 15732u);
    EXPECT_EQ(arc_tangent(as_u32(-0xFFF80), table), as_u32(-15732));
    EXPECT_EQ(arc_tangent(0x3E7FF7F, table), 16383u);
    EXPECT_EQ(arc_tangent(0x3E7FF80, table), 0x4000u);
    EXPECT_EQ(arc_tangent(as_u32(-0x3E7FF80), table), 0xFFFFC000u);
    EXPECT_EQ(arc_tangent(0x7FFFFFFF, table), 0x4000u);
    EXPECT_EQ(arc_tangent(0x80000000u, table), 0xFFFFC000u);
}

// Each segment starts at its base angle and follows its slope up to the next segment.
TEST(ArcTangent, Segments) {
    for (const AtanSegment& s : AtanSegments) {
        const u32 t0 = s.start * 0x10000 - 0x80; // u = start exactly
        EXPECT_EQ(arc_tangent(t0, table), as_u32(s.base)) << s.start;
        EXPECT_EQ(arc_tangent(0u - t0, table), as_u32(-s.base)) << s.start;
        // Half a unit of tangent further: base + slope / 2^17.
        const u32 t1 = t0 + 0x8000;
        const s32 expect = s.base + static_cast<s32>((static_cast<s64>(0x8000) * s.slope) >> 32);
        EXPECT_EQ(arc_tangent(t1, table), as_u32(expect)) << s.start;
    }
    // Just below a segment start the previous segment applies.
    EXPECT_EQ(
        arc_tangent(30 * 0x10000 - 0x81, table),
        as_u32(15732 + static_cast<s32>((static_cast<s64>(14 * 0x10000 - 1) * 0x15B6DB) >> 32)));
    // The segment values stay monotonic and below a quarter turn.
    u32 last = 0;
    for (u32 t = 0x100000; t < 1000u * 0x10000; t += 0x1000) {
        u32 a = arc_tangent(t, table);
        ASSERT_GE(a, last) << std::hex << t;
        ASSERT_LT(a, 0x4000u);
        last = a;
    }
}

TEST(ArcTangent2, SpecialCasesAndQuadrants) {
    EXPECT_EQ(arc_tangent2(5, 0, table), 0x4000u);
    EXPECT_EQ(arc_tangent2(0, 0, table), 0x4000u);
    EXPECT_EQ(arc_tangent2(-5, 0, table), 0xFFFFC000u);
    // (0, -1): table entry 0 minus half a turn, as a signed 16-bit value.
    EXPECT_EQ(arc_tangent2(0, -1, table), as_u32(sext16(as_u32(table_entry(0) - 0x8000))));
    EXPECT_EQ(arc_tangent2(3, 3, table), as_u32(table_entry(256)));
    EXPECT_EQ(arc_tangent2(-3, 3, table), as_u32(-table_entry(256)));
    // (3, -3): tangent -1, then minus half a turn: -1021 - 0x8000 wraps into 16 bits.
    EXPECT_EQ(arc_tangent2(3, -3, table), as_u32(sext16(as_u32(-table_entry(256) - 0x8000))));
    // A huge quotient saturates and reaches the quarter turn.
    EXPECT_EQ(arc_tangent2(0x7FFFFFFF, 1, table), 0x4000u);
    EXPECT_EQ(arc_tangent2(INT32_MIN, 1, table), 0xFFFFC000u);
    EXPECT_EQ(arc_tangent2(INT32_MIN, -1, table), 0xFFFFC000u); // 0x4000 - 0x8000
}

TEST(FixedDivide, Saturates) {
    struct Case {
        s32 a, b;
        u32 q;
    };
    const Case cases[] = {
        {5, 0, 0x7FFFFFFFu},
        {0, 0, 0x7FFFFFFFu},
        {-5, 0, 0x80000000u},
        {0x7FFFFFFF, 1, 0x7FFFFFFFu},
        {INT32_MIN, 1, 0x80000000u},
        {INT32_MIN, -1, 0x7FFFFFFFu},
        {-1, 3, as_u32(-21845)},
        {0x30000, 0x20000, 0x18000u},
        {-0x30000, 0x20000, as_u32(-0x18000)},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed_divide(c.a, c.b), c.q) << c.a << " / " << c.b;
}

TEST(FixedSqrt, Values) {
    struct Case {
        s32 v;
        u32 root;
    };
    const Case cases[] = {
        {0x10000, 0x10000},     {0x20000, 0x16A00}, {0, 0},     {-5, 0},
        {INT32_MIN, 0},         {1, 0x100},         {3, 0x100}, {4, 0x200},
        {0x7FFFFFFF, 0xB50400}, {0x40000, 0x20000},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed_sqrt(c.v), c.root) << c.v;
    for (s32 v = 1; v < 200000; v += 7) {
        u32 r = static_cast<u32>(std::sqrt(static_cast<double>(v)));
        ASSERT_EQ(fixed_sqrt(v), r << 8) << v;
    }
}

TEST(GroundGrid, CellAndEdges) {
    EXPECT_EQ(ground_cell(0, 0), 32u + 31u * 64u);
    EXPECT_EQ(ground_cell(-0x4000000, 0x3FFFFFF), 0u);
    EXPECT_EQ(ground_cell(0x3FFFFFF, -0x4000000), 63u + 63u * 64u);
    EXPECT_EQ(ground_cell(0x200000 - 0x4000000, 0x3FFFFFF), 1u);

    // Edge 1: slope 0x20000 (x * 2), offset -10; normal sense needs value >= 0.
    const u32 plain = 0, reversed = 1u << 9, no_z = 1u << 25;
    EXPECT_TRUE(ground_edge_inside(plain, 1, 0x20000, -10, 5, 0)); // value 0
    EXPECT_TRUE(ground_edge_inside(reversed, 1, 0x20000, -10, 5, 0));
    EXPECT_FALSE(ground_edge_inside(plain, 1, 0x20000, -10, 4, 0));
    EXPECT_TRUE(ground_edge_inside(reversed, 1, 0x20000, -10, 4, 0));
    EXPECT_TRUE(ground_edge_inside(plain, 1, 0x20000, -10, 4, 2));    // z added
    EXPECT_FALSE(ground_edge_inside(no_z, 1, 0x20000, -10, 4, 2));    // z left out
    EXPECT_TRUE(ground_edge_inside(1u << 24, 1, 0x20000, -10, 4, 2)); // edge 0's bit only
    EXPECT_EQ(ground_height(0x10000, 0x8000, 100, 10, 20), 120);
}

} // namespace
} // namespace kel::vtr::core
