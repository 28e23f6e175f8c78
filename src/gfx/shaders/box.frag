#version 460
#extension GL_GOOGLE_include_directive : require
#include "rhi.glsl"
// "box ps": every output pixel is the area-weighted mean of the source texels under it, read
// without a sampler; a magnified picture keeps each texel sharp and blends two only across a
// texel edge. Push constants: the heap entry of the source, then the rectangle it fills
// (x, y, width, height in target pixels).
layout(push_constant) uniform PC {
    uint index;
    float rx, ry, rw, rh;
} pc;
layout(location = 0) out vec4 outColor;

#define BOX_SIZE(i) case i: return textureSize(rhi_textures[i], 0);
ivec2 source_size(uint index) {
    switch (index) { RHI_CASES(BOX_SIZE) }
    return ivec2(0);
}

// The texels [first, last] under an output pixel along one axis and the footprint (start, width).
void footprint(float centre, float origin, float scale, int size, out int first, out int last,
               out float start, out float width) {
    start = (centre - 0.5 - origin) * scale;
    width = scale;
    if (scale > 9.0) {
        width = 9.0;
        start += (scale - 9.0) * 0.5;
    }
    first = int(floor(max(start, 0.0)));
    last = min(int(ceil(min(start + width, float(size)))) - 1, first + 9);
}

void main() {
    ivec2 size = source_size(pc.index);
    float sx = float(size.x) / pc.rw, sy = float(size.y) / pc.rh;
    int x0, x1, y0, y1;
    float u, wx, v, wy;
    footprint(gl_FragCoord.x, pc.rx, sx, size.x, x0, x1, u, wx);
    footprint(gl_FragCoord.y, pc.ry, sy, size.y, y0, y1, v, wy);
    vec3 sum = vec3(0.0);
    if (x1 >= x0 && y1 >= y0) {
        for (int j = y0; j <= y1; ++j) {
            float wj = (min(v + wy, float(j + 1)) - max(v, float(j))) / wy;
            vec3 row = vec3(0.0);
            for (int k = x0; k <= x1; ++k) {
                float wk = (min(u + wx, float(k + 1)) - max(u, float(k))) / wx;
                row += wk * rhi_fetch(pc.index, ivec2(k, j), 0).rgb;
            }
            sum += wj * row;
        }
    }
    outColor = vec4(sum, 1.0);
}
