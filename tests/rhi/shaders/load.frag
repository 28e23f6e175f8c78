#version 460
#extension GL_EXT_buffer_reference : require
// Outputs the word of root storage buffer u0 at the pixel (written by an earlier draw).
layout(buffer_reference, std430, buffer_reference_align = 4) buffer Words { uint w[]; };
layout(push_constant) uniform PC {
    uint value;
    uint width;
    Words u0;
} pc;
layout(location = 0) out uvec4 outValue;
void main() {
    uvec2 p = uvec2(gl_FragCoord.xy);
    outValue = uvec4(pc.u0.w[p.x + pc.width * p.y], 0, 0, 0);
}
