#version 460
// An unsigned value per pixel: constants b0 (base) plus x + 16 y.
layout(push_constant) uniform PC { uint base; } pc;
layout(location = 0) out uvec4 outValue;
void main() {
    uvec2 p = uvec2(gl_FragCoord.xy);
    outValue = uvec4(pc.base + p.x + 16u * p.y, 0, 0, 0);
}
