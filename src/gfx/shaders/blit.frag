#version 460
#extension GL_GOOGLE_include_directive : require
#include "rhi.glsl"
// "blit ps": the texture at heap entry b0[0], point-sampled and clamped, with alpha 1.
layout(push_constant) uniform PC { uint index; } pc;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(rhi_sample_0(pc.index, uv).rgb, 1.0); }
