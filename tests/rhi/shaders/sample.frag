#version 460
#extension GL_GOOGLE_include_directive : require
#include "rhi.glsl"
// Samples heap texture b0[0] with sampler b0[1] at uv = pixel / 8 + b0[2..3] (floats).
layout(push_constant) uniform PC {
    uint index;
    uint sampler_;
    vec2 shift;
} pc;
layout(location = 0) out vec4 outColor;
void main() {
    vec2 uv = gl_FragCoord.xy / 8.0 + pc.shift;
    switch (pc.sampler_) {
    case 0: outColor = rhi_sample_0(pc.index, uv); break;
    case 1: outColor = rhi_sample_1(pc.index, uv); break;
    case 2: outColor = rhi_sample_2(pc.index, uv); break;
    case 3: outColor = rhi_sample_3(pc.index, uv); break;
    case 4: outColor = rhi_sample_4(pc.index, uv); break;
    default: outColor = rhi_sample_5(pc.index, uv); break;
    }
}
