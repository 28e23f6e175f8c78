#version 460
#extension GL_GOOGLE_include_directive : require
#include "rhi.glsl"
// "overlay ps": draw 0 lays black of the given opacity over the whole target (the blend darkens
// it); draw 1 lays the settings menu (straight alpha) over it, point-sampled.
// Push constants: the heap entry of the menu picture, the opacity (0..1), the draw number.
layout(push_constant) uniform PC {
    uint index;
    float opacity;
    uint draw;
} pc;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;
void main() {
    if (pc.draw == 0u)
        outColor = vec4(0.0, 0.0, 0.0, pc.opacity);
    else
        outColor = rhi_sample_0(pc.index, uv);
}
