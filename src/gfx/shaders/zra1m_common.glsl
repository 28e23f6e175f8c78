// What the modern polygon shaders share: the push constants of the zra1m layouts, the polygon
// records (184 bytes, 46 words) and ZRA1 VRAM access.
// Push constants, b0: sw, sh (floats), W, the depth tolerance (float), the pass (1 first of
// two, else 0), the fragment capacity, the byte offset of the counters in "modern depth";
// t0 ZRA1 VRAM, t1 the polygons, u0 "modern depth", u1 the fragments; with the colour layer
// (ZRA1M_BILINEAR) also b1: the anisotropy and 2 x edge dither + dust filter, t2 colour RAM,
// t3 the ZRA2 registers. The bilinear slots follow the common ones, so the shaders that do not
// use them serve both layouts.
#extension GL_EXT_buffer_reference : require

layout(buffer_reference, std430, buffer_reference_align = 4) readonly buffer Zra1mWords { uint w[]; };
layout(buffer_reference, std430, buffer_reference_align = 4) coherent buffer Zra1mRwWords { uint w[]; };

layout(push_constant) uniform PC {
    float sw;
    float sh;
    uint W;
    float tolerance;
    uint pass;
    uint capacity;
    uint counterOffset;
    Zra1mWords vram;
    Zra1mWords polys;
    Zra1mRwWords depth;
    Zra1mRwWords frags;
#ifdef ZRA1M_BILINEAR
    uint anisotropy;
    uint switches;
    Zra1mWords colourRam;
    Zra1mWords registers;
#endif
} pc;

// Words of a polygon record.
const uint kPolyWords = 46u;
const uint kTextured = 16u, kDrawMode = 17u, kColour = 18u, kTexAddress = 19u, kTexWidth = 20u,
           kTexHeight = 21u, kFlip = 22u, kGouraud = 23u, kGouraudColours = 24u, kFocal = 28u,
           kOffsetX = 29u, kOffsetY = 30u, kNear = 31u, kOutClip = 32u, kState = 37u,
           kEllipse = 44u;

uint poly_word(uint p, uint i) { return pc.polys.w[p * kPolyWords + i]; }
float poly_float(uint p, uint i) { return uintBitsToFloat(poly_word(p, i)); }
vec3 poly_vertex(uint p, uint k) {
    uint b = p * kPolyWords + 4u * k;
    return vec3(uintBitsToFloat(pc.polys.w[b]), uintBitsToFloat(pc.polys.w[b + 1u]),
                uintBitsToFloat(pc.polys.w[b + 2u]));
}
// Vertex C's w: not 0 for a polygon of a car.
bool poly_is_car(uint p) { return poly_float(p, 11u) != 0.0; }

// A byte of console-order memory held as little-endian 32-bit words, address wrapped to 512 KB.
uint zra1m_vram_byte(uint address) {
    address &= 0x7FFFFu;
    return (pc.vram.w[address >> 2] >> ((address & 3u) * 8u)) & 0xFFu;
}
// A big-endian 16-bit word at an even address.
uint zra1m_vram_be16(uint address) {
    address &= 0x7FFFEu;
    uint h = (pc.vram.w[address >> 2] >> ((address & 2u) * 8u)) & 0xFFFFu;
    return (h & 0xFFu) << 8 | h >> 8;
}

// The dot value of texel (column, row) of polygon p's texture by the colour modes, end codes
// and transparent codes of the dot pass; false when the texel is dropped.
bool zra1m_texel(uint p, uint column, uint row, out uint value) {
    uint mode = poly_word(p, kDrawMode), colour = poly_word(p, kColour);
    uint address = poly_word(p, kTexAddress), Wt = poly_word(p, kTexWidth);
    uint e = column + Wt * row;
    uint m = (mode >> 3) & 7u;
    bool endCode, clear;
    if (m <= 1u) {
        uint b = zra1m_vram_byte(address + e / 2u);
        uint code = (e & 1u) == 0u ? b >> 4 : b & 15u;
        endCode = code == 15u;
        clear = code == 0u;
        value = m == 0u ? (colour & 0xFFF0u) | code : zra1m_vram_be16(colour * 8u + code * 2u);
    } else if (m <= 4u) {
        uint b = zra1m_vram_byte(address + e);
        uint mask = m == 2u ? 63u : m == 3u ? 127u : 255u;
        endCode = b == 255u;
        clear = b == 0u;
        value = (colour & ~mask & 0xFFFFu) | (b & mask);
    } else {
        uint word = zra1m_vram_be16(address + 2u * e);
        endCode = word == 0x7FFFu;
        clear = (word & 0x8000u) == 0u;
        value = word;
    }
    value &= 0xFFFFu;
    return !((endCode && (mode & 0x80u) == 0u) || (clear && (mode & 0x40u) == 0u));
}

// The texel under quad coordinates (s, t), mirrored by the flip bits.
uvec2 zra1m_texel_at(uint p, float s, float t) {
    uint Wt = poly_word(p, kTexWidth), Ht = poly_word(p, kTexHeight), flip = poly_word(p, kFlip);
    uint column = min(uint(s * float(Wt)), max(Wt, 1u) - 1u);
    uint row = min(uint(t * float(Ht)), max(Ht, 1u) - 1u);
    if ((flip & 1u) != 0u) column = Wt - 1u - column;
    if ((flip & 2u) != 0u) row = Ht - 1u - row;
    return uvec2(column, row);
}
