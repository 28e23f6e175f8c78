// The sliver scan over the modern depth words (KEL_SLIVER_SCAN). Push constants: W,
// kx = ceil(tw / sw), ky = ceil(th / sh), the byte offset of the counters, tw, th; u0 "modern
// depth".
#extension GL_EXT_buffer_reference : require
layout(buffer_reference, std430, buffer_reference_align = 4) coherent buffer ScanWords { uint w[]; };
layout(push_constant) uniform PC {
    uint W;
    uint kx;
    uint ky;
    uint counterOffset;
    uint tw;
    uint th;
    ScanWords depth;
} pc;
