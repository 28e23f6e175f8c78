#version 460
#extension GL_EXT_buffer_reference : require
// Fills root storage buffer u0 with value b0[0] + index.
layout(local_size_x = 64) in;
layout(buffer_reference, std430, buffer_reference_align = 4) buffer Words { uint w[]; };
layout(push_constant) uniform PC {
    uint value;
    uint pad;
    Words u0;
} pc;
void main() { pc.u0.w[gl_GlobalInvocationID.x] = pc.value + gl_GlobalInvocationID.x; }
