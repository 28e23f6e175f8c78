#version 460
#extension GL_GOOGLE_include_directive : require
// "zra1m scan reset ps": zeroes the scan's two counter words (drawn over one pixel).
#include "zra1m_scan.glsl"
void main() {
    pc.depth.w[pc.counterOffset / 4u] = 0u;
    pc.depth.w[pc.counterOffset / 4u + 1u] = 0u;
}
