#version 460
#extension GL_GOOGLE_include_directive : require
// "zra1m lists clear ps": every pixel's list head to 0xFFFFFFFF (no fragment); the pixel (0, 0)
// also zeroes the four counter words (its colour targets are masked).
#include "zra1m_common.glsl"

void main() {
    uvec2 xy = uvec2(gl_FragCoord.xy);
    pc.depth.w[xy.y * pc.W + xy.x] = 0xFFFFFFFFu;
    if (xy.x == 0u && xy.y == 0u)
        for (uint i = 0u; i < 4u; ++i) pc.depth.w[pc.counterOffset / 4u + i] = 0u;
}
