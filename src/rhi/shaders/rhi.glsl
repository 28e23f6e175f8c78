// The descriptor heap as shaders see it (set 0), shared by every pipeline.
// Entry i of the heap is texture i of the float table (textures of float and normalised formats)
// and of the unsigned table (R16U, R32U), storage image i and storage buffer i. Without
// descriptor indexing the tables are small fixed arrays that must be selected with constant
// indices: use the rhi_* helpers, which switch over every entry.
// Samplers: 0 point clamp, 1 point wrap, 2 linear clamp, 3 linear wrap, 4 anisotropic clamp,
// 5 anisotropic wrap.
// Push constants: the layout's slots in slot order, RootConstants as 32-bit values at 4-byte
// alignment, RootSrv/RootUav as 64-bit buffer device addresses at 8-byte alignment.
#ifndef RHI_GLSL
#define RHI_GLSL

#extension GL_EXT_samplerless_texture_functions : require

#define RHI_HEAP_SIZE 28

layout(set = 0, binding = 0) uniform texture2D rhi_textures[RHI_HEAP_SIZE];
layout(set = 0, binding = 1) uniform utexture2D rhi_utextures[RHI_HEAP_SIZE];
layout(set = 0, binding = 2) uniform sampler rhi_samplers[6];

#define RHI_C4(b, X) X(b + 0) X(b + 1) X(b + 2) X(b + 3)
#define RHI_C16(b, X) RHI_C4(b, X) RHI_C4(b + 4, X) RHI_C4(b + 8, X) RHI_C4(b + 12, X)
#define RHI_CASES(X) RHI_C16(0, X) RHI_C4(16, X) RHI_C4(20, X) RHI_C4(24, X)

#define RHI_FETCH_U(i) case i: return texelFetch(rhi_utextures[i], p, lod);
uvec4 rhi_fetch_u(uint index, ivec2 p, int lod) {
    switch (index) { RHI_CASES(RHI_FETCH_U) }
    return uvec4(0);
}

#define RHI_FETCH_F(i) case i: return texelFetch(rhi_textures[i], p, lod);
vec4 rhi_fetch(uint index, ivec2 p, int lod) {
    switch (index) { RHI_CASES(RHI_FETCH_F) }
    return vec4(0);
}

#define RHI_SAMPLE(i) case i: return texture(sampler2D(rhi_textures[i], rhi_samplers[SAMPLER]), uv);
#define RHI_SAMPLE_FN(SAMPLER)                                                                     \
    vec4 rhi_sample_##SAMPLER(uint index, vec2 uv) {                                               \
        switch (index) { RHI_CASES(RHI_SAMPLE) }                                                   \
        return vec4(0);                                                                            \
    }
#define SAMPLER 0
RHI_SAMPLE_FN(0)
#undef SAMPLER
#define SAMPLER 1
RHI_SAMPLE_FN(1)
#undef SAMPLER
#define SAMPLER 2
RHI_SAMPLE_FN(2)
#undef SAMPLER
#define SAMPLER 3
RHI_SAMPLE_FN(3)
#undef SAMPLER
#define SAMPLER 4
RHI_SAMPLE_FN(4)
#undef SAMPLER
#define SAMPLER 5
RHI_SAMPLE_FN(5)
#undef SAMPLER

#endif
