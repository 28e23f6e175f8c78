// Arithmetic of the game's fixed-point maths library on plain values: sine-table indexing,
// the piecewise arc tangent, the two-argument arc tangent, the square root, the saturating
// 16.16 division and the ground-grid tests. The bodies in 06026ce0_fixed_point_maths.cpp read the
// tables and records from console memory.
#pragma once

#include "port/arith.h"

namespace kel::vtr::core {

// SineTable entry of an angle (low 16 bits): rounded to the nearest of 4096 steps.
constexpr u32 sine_index(u32 angle) {
    return ((zext16(angle) + 8) >> 4) & 0xFFF;
}
// The cosine is the sine a quarter turn later.
constexpr u32 cosine_index(u32 angle) {
    return ((zext16(angle) + 0x4008) >> 4) & 0xFFF;
}

// One segment of the arc tangent above a tangent of 16: start d (integer tangent),
// base angle e, slope f.
struct AtanSegment {
    u32 start;
    s32 base;
    s32 slope;
};
inline constexpr AtanSegment AtanSegments[] = {
    {16, 15732, 0x15B6DB}, {30, 16036, 0x8B333}, {40, 16123, 0x53333},
    {50, 16175, 0x2F333},  {70, 16234, 0x18000}, {100, 16279, 0xB333},
    {150, 16314, 0x47AE},  {250, 16342, 0x1581}, {500, 16363, 0xAC0},
};

// Arc tangent of a 16.16 tangent as an angle, sign-extended to 32 bits. table(i) gives
// ArcTangentTable entry i (0..4095) as a signed 16-bit angle.
template <class Table> constexpr u32 arc_tangent(u32 t, Table&& table) {
    const bool negative = as_s32(t) < 0;
    u32 u = negative ? 0u - t : t;
    u += 0x80;
    s32 angle;
    if (u < 0x100000) {
        angle = table(u >> 8);
    } else {
        const u32 h = u >> 16;
        if (h >= 1000) return negative ? 0xFFFFC000u : 0x4000u;
        const AtanSegment* seg = &AtanSegments[0];
        for (const AtanSegment& s : AtanSegments)
            if (h >= s.start) seg = &s;
        const s32 offset = as_s32(u - seg->start * 0x10000u);
        const s64 product = mul64(offset, seg->slope);
        angle = add32(seg->base, sext16(static_cast<u32>(static_cast<u64>(product) >> 32)));
    }
    return as_u32(negative ? neg32(angle) : angle);
}

// Saturating 16.16 quotient a / b: b == 0 gives 0x7FFFFFFF (a >= 0) or 0x80000000.
constexpr u32 fixed_divide(s32 a, s32 b) {
    if (b == 0) return a < 0 ? 0x80000000u : 0x7FFFFFFFu;
    return as_u32(sat32(mul64(a, 0x10000) / b));
}

// Angle of the vector (x, y), sign-extended from 16 bits.
template <class Table> constexpr u32 arc_tangent2(s32 y, s32 x, Table&& table) {
    if (x == 0) return y >= 0 ? 0x4000u : 0xFFFFC000u;
    u32 a = arc_tangent(fixed_divide(y, x), table);
    if (x < 0) a -= 0x8000;
    return as_u32(sext16(a));
}

// Square root of a 16.16 value as a 16.16 value: the integer root of v times 256; 0 for
// v <= 0.
constexpr u32 fixed_sqrt(s32 v) {
    if (v <= 0) return 0;
    const u32 uv = as_u32(v);
    u32 r = 0;
    for (u32 d = 0x8000; d != 0; d >>= 1) {
        const u32 c = r + d;
        const u32 sq = c * c;
        if (sq == uv) {
            r = c;
            break;
        }
        if (sq <= uv) r = c;
    }
    return r << 8;
}

// CourseGrid cell of a point, in unsigned 32-bit arithmetic.
constexpr u32 ground_cell(s32 x, s32 z) {
    return ((as_u32(x) + 0x4000000u) >> 21) + ((0x3FFFFFFu - as_u32(z)) >> 21) * 64;
}

// Edge i of a GroundPolygon with the given flags: value = fixmul(slope, x) + offset (+ z
// unless the edge has no z term); inside when value <= 0 for a reversed edge, else >= 0.
constexpr bool ground_edge_inside(u32 flags, unsigned i, s32 slope, s32 offset, s32 x, s32 z) {
    s32 v = add32(fixmul(slope, x), offset);
    if ((flags & (1u << (24 + i))) == 0) v = add32(v, z);
    return (flags & (1u << (8 + i))) != 0 ? v <= 0 : v >= 0;
}

// Ground height under (x, z) on a polygon.
constexpr s32 ground_height(s32 slope_x, s32 slope_z, s32 height, s32 x, s32 z) {
    return add32(add32(fixmul(slope_z, z), fixmul(slope_x, x)), height);
}

} // namespace kel::vtr::core
