#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_ARB_fragment_shader_interlock : require
// "zra1m clear ps": every pixel's depth word to the empty word, inside the pixel's interlock so
// that it comes before the polygons drawn after it (its colour targets are masked).
#include "zra1m_common.glsl"
#include "zra1m_depth.glsl"
layout(pixel_interlock_ordered) in;

void main() {
    uint index = uint(gl_FragCoord.y) * pc.W + uint(gl_FragCoord.x);
    beginInvocationInterlockARB();
    pc.depth.w[index] = kEmptyDepth;
    endInvocationInterlockARB();
}
