#version 460
#extension GL_EXT_buffer_reference : require
// Writes value b0[0] + pixel number into root storage buffer u0 (one word a pixel).
layout(buffer_reference, std430, buffer_reference_align = 4) buffer Words { uint w[]; };
layout(push_constant) uniform PC {
    uint value;
    uint width;
    Words u0;
} pc;
layout(location = 0) out uvec4 outValue;
void main() {
    uvec2 p = uvec2(gl_FragCoord.xy);
    pc.u0.w[p.x + pc.width * p.y] = pc.value + p.x + pc.width * p.y;
    outValue = uvec4(0);
}
