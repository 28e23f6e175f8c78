#version 460
#extension GL_EXT_buffer_reference : require
// Root constants b0 (record number, pixel width); root buffer t0 bound at an offset of
// 184 x record: each pixel takes word x of that record.
layout(buffer_reference, std430, buffer_reference_align = 8) readonly buffer Record { uint w[46]; };
layout(push_constant) uniform PC {
    uint record;
    uint width;
    Record t0;
} pc;
layout(location = 0) out uvec4 outValue;
void main() {
    uint x = uint(gl_FragCoord.x);
    outValue = uvec4(pc.t0.w[x % 46u] + pc.record, 0, 0, 0);
}
