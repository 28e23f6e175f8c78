#version 460
#extension GL_GOOGLE_include_directive : require
// "zra1m scan ps": a pixel is a sliver when, along either axis, the nearest pixels on both
// sides (within kx columns or ky rows, inside tw x th) that lie clearly in front of it
// (depth below 0.95 d - 0.5) have depths within a quarter of each other: a hole (empty depth,
// counter word 0, value 0xFC00) or a far surface showing through (word 1, value 0x83E0).
#include "zra1m_scan.glsl"
layout(location = 0) out uint outWord;

float depth_at(ivec2 q) { return abs(uintBitsToFloat(pc.depth.w[uint(q.y) * pc.W + uint(q.x)])); }

// The first pixel in front within n steps of direction step, or a negative depth for none.
float nearest_in_front(ivec2 from, ivec2 step, uint n, float limit) {
    for (uint i = 1u; i <= n; ++i) {
        ivec2 q = from + step * int(i);
        if (q.x < 0 || q.y < 0 || q.x >= int(pc.tw) || q.y >= int(pc.th)) break;
        float d = depth_at(q);
        if (d < limit) return d;
    }
    return -1.0;
}

bool pair(float a, float b) { return a >= 0.0 && b >= 0.0 && abs(a - b) < 0.25 * max(a, b); }

void main() {
    ivec2 xy = ivec2(gl_FragCoord.xy);
    float d0 = depth_at(xy);
    float limit = 0.95 * d0 - 0.5;
    bool sliver =
        pair(nearest_in_front(xy, ivec2(0, 1), pc.ky, limit), nearest_in_front(xy, ivec2(0, -1), pc.ky, limit)) ||
        pair(nearest_in_front(xy, ivec2(1, 0), pc.kx, limit), nearest_in_front(xy, ivec2(-1, 0), pc.kx, limit));
    if (!sliver) discard;
    bool hole = d0 >= 1e38;
    atomicAdd(pc.depth.w[pc.counterOffset / 4u + (hole ? 0u : 1u)], 1u);
    outWord = hole ? 0xFC00u : 0x83E0u;
}
