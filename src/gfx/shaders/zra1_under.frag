#version 460
#extension GL_GOOGLE_include_directive : require
#include "rhi.glsl"
// "zra1 under ps": the scaled ZRA1 frame buffer's starting contents from the kept native pixels.
// Target pixel (X, Y) lies over source column s = sw X / tw and row sh Y / th; columns x <= s <
// sw - x show kept pixel (s - x, row), the side columns (and those beyond the source) the
// erase/write word. Push constants: b0 the kept pixels' heap index, sw, sh, tw, th, x, the
// erase/write word.
layout(push_constant) uniform PC {
    uint keptIndex;
    uint sourceWidth;
    uint sourceHeight;
    uint targetWidth;
    uint targetHeight;
    uint extraColumns;
    uint eraseWrite;
} pc;
layout(location = 0) out uint outWord;

void main() {
    uvec2 p = uvec2(gl_FragCoord.xy);
    uint s = pc.sourceWidth * p.x / pc.targetWidth;
    uint row = pc.sourceHeight * p.y / pc.targetHeight;
    if (pc.extraColumns <= s && s < pc.sourceWidth - pc.extraColumns)
        outWord = rhi_fetch_u(pc.keptIndex, ivec2(int(s - pc.extraColumns), int(row)), 0).r;
    else
        outWord = pc.eraseWrite;
}
