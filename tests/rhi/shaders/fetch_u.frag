#version 460
#extension GL_GOOGLE_include_directive : require
#include "rhi.glsl"
// Copies heap texture b0[0] (unsigned) to the target pixel for pixel.
layout(push_constant) uniform PC { uint index; } pc;
layout(location = 0) out uvec4 outValue;
void main() { outValue = rhi_fetch_u(pc.index, ivec2(gl_FragCoord.xy), 0); }
