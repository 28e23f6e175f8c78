// The per-dot work of the ZRA1 chunk vertex shaders, shared by "zra1 vs" (the 512 x 256 frame
// buffer) and "zra1x vs" (ZRA1_SCALED: a frame buffer of W x H at a picture's scale, given in
// the first two push constants, with texture columns taken under each dot's centre).
layout(buffer_reference, std430, buffer_reference_align = 4) readonly buffer Zra1Words { uint w[]; };

// A byte of console-order memory held as little-endian 32-bit words, address wrapped to 512 KB.
uint vram_byte(Zra1Words vram, uint address) {
    address &= 0x7FFFFu;
    return (vram.w[address >> 2] >> ((address & 3u) * 8u)) & 0xFFu;
}
// A big-endian 16-bit word at an even address (both bytes lie in one 32-bit word).
uint vram_be16(Zra1Words vram, uint address) {
    address &= 0x7FFFEu;
    uint h = (vram.w[address >> 2] >> ((address & 2u) * 8u)) & 0xFFFFu;
    return (h & 0xFFu) << 8 | h >> 8;
}

// Position j of 0..m when the values 0..d are spread over them, unsigned 32-bit arithmetic.
uint span_value(uint j, uint m, uint d) {
    if (d + 1u > m + 1u) return (2u * j + 1u) * (d + 1u) / (2u * (m + 1u));
    if (m == 0u) return 0u;
    return (2u * j * d + m - 1u) / (2u * m);
}

layout(push_constant) uniform PC {
#ifdef ZRA1_SCALED
    uint frameWidth;
    uint frameHeight;
    uint unused0;
    uint unused1;
#endif
    Zra1Words vram;
    Zra1Words prims;
    Zra1Words lines;
    Zra1Words chunks;
} pc;

layout(location = 0) flat out uint WORD;

int sgn(int v) { return v < 0 ? -1 : 1; }

// The minor offset of dot n on a line of major + 1 dots; 32-bit arithmetic whenever the
// product fits (majors below 32768), which is every line a 13-bit command makes.
int minor_offset(int n, int major, int minor) {
    if (major == 0) return 0;
    if (major < 32768) return int((2u * uint(n) * uint(minor) + uint(major) - 1u) / (2u * uint(major)));
    return int((2L * int64_t(n) * int64_t(minor) + int64_t(major) - 1L) / (2L * int64_t(major)));
}

ivec2 line_dot(ivec2 p0, ivec2 s, bool xMajor, int n, int t) {
    return xMajor ? ivec2(p0.x + s.x * n, p0.y + s.y * t) : ivec2(p0.x + s.x * t, p0.y + s.y * n);
}

// The frame buffer's last column and row.
#ifdef ZRA1_SCALED
#define kRight (int(pc.frameWidth) - 1)
#define kBottom (int(pc.frameHeight) - 1)
#else
#define kRight 511
#define kBottom 255
#endif

void emit(vec2 corner, uint value) {
    vec2 half_size = vec2(float(kRight + 1), float(kBottom + 1)) * 0.5;
    gl_Position = vec4(corner.x / half_size.x - 1.0, corner.y / half_size.y - 1.0, 0.0, 1.0);
    WORD = value;
}

void hide() {
    gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
    WORD = 0u;
}

void main() {
    uint v = uint(gl_VertexIndex) % 48u;
    uint chunk = uint(gl_InstanceIndex) + uint(gl_VertexIndex) / 48u;
    uint lineIndex = pc.chunks.w[2u * chunk];
    uint first = pc.chunks.w[2u * chunk + 1u];
    uint L = lineIndex * 8u;
    ivec2 p0 = ivec2(int(pc.lines.w[L]), int(pc.lines.w[L + 1u]));
    ivec2 p1 = ivec2(int(pc.lines.w[L + 2u]), int(pc.lines.w[L + 3u]));
    uint P = pc.lines.w[L + 4u] * 16u;
    uint kind = pc.prims.w[P];
    uint mode = pc.prims.w[P + 1u];
    uint colour = pc.prims.w[P + 2u];

    if (first == 0xFFFFFFFFu) {
        // A filled rectangle: two triangles over (x0, y0) .. (x1 + 1, y1 + 1).
        if (v >= 6u) {
            emit(vec2(p0), colour);
            return;
        }
        const uvec2 corners[6] = uvec2[6](uvec2(0, 0), uvec2(1, 0), uvec2(0, 1), uvec2(1, 0),
                                         uvec2(1, 1), uvec2(0, 1));
        uvec2 k = corners[v];
        vec2 size = vec2(p1 - p0 + ivec2(1));
        emit(vec2(p0) + vec2(k) * size, colour);
        return;
    }

    int n = int(first + v / 6u);
    bool gap = ((v / 3u) & 1u) == 1u;
    uint corner = v % 3u;
    int dx = p1.x - p0.x, dy = p1.y - p0.y;
    ivec2 s = ivec2(sgn(dx), sgn(dy));
    int adx = abs(dx), ady = abs(dy);
    int major = max(adx, ady), minor = min(adx, ady);
    bool xMajor = adx >= ady;
    if (n > major) { hide(); return; }

    int t = minor_offset(n, major, minor);
    ivec2 q = line_dot(p0, s, xMajor, n, t);
    ivec2 dot = q;
    if (gap) {
        if (n == 0 || major == 0 || kind == 2u) { hide(); return; }
        int tp = minor_offset(n - 1, major, minor);
        if (t == tp) { hide(); return; }
        ivec2 p = line_dot(p0, s, xMajor, n - 1, tp);
        dot = s.x == s.y ? ivec2(q.x, p.y) : ivec2(p.x, q.y);
    }

    // System clip, user clip, mesh.
    int left = int(pc.prims.w[P + 8u]), top = int(pc.prims.w[P + 9u]);
    int right = int(pc.prims.w[P + 10u]), bottom = int(pc.prims.w[P + 11u]);
    if (dot.x < max(left, 0) || dot.y < max(top, 0) || dot.x > min(right, kRight) ||
        dot.y > min(bottom, kBottom)) { hide(); return; }
    if ((mode & 0x400u) != 0u) {
        bool inside = int(pc.prims.w[P + 12u]) <= dot.x && dot.x <= int(pc.prims.w[P + 14u]) &&
                      int(pc.prims.w[P + 13u]) <= dot.y && dot.y <= int(pc.prims.w[P + 15u]);
        if (inside == ((mode & 0x200u) != 0u)) { hide(); return; }
    }
    if ((mode & 0x100u) != 0u && ((dot.x ^ dot.y) & 1) != 0) { hide(); return; }

    uint value = colour;
    if (kind == 0u) {
        uint address = pc.prims.w[P + 3u];
        uint W = pc.prims.w[P + 4u];
        uint flip = pc.prims.w[P + 6u];
        uint row = pc.lines.w[L + 5u];
        uint umajor = uint(major);
        uint j = (flip & 1u) != 0u ? umajor - uint(n) : uint(n);
#ifdef ZRA1_SCALED
        // The texel under the dot's centre: a line scaled up repeats texels evenly.
        uint c = min((2u * j + 1u) * W / (2u * umajor + 2u), max(W, 1u) - 1u);
#else
        uint c = span_value(j, umajor, W - 1u);
        if ((mode & 0x1000u) != 0u && umajor + 1u < W) c = 2u * span_value(j, umajor, W / 2u - 1u);
#endif
        uint e = c + W * row;
        uint m = (mode >> 3) & 7u;
        bool endCode, clear;
        if (m <= 1u) {
            uint b = vram_byte(pc.vram, address + e / 2u);
            uint code = (e & 1u) == 0u ? b >> 4 : b & 15u;
            endCode = code == 15u;
            clear = code == 0u;
            value = m == 0u ? (colour & 0xFFF0u) | code : vram_be16(pc.vram, colour * 8u + code * 2u);
        } else if (m <= 4u) {
            uint b = vram_byte(pc.vram, address + e);
            uint mask = m == 2u ? 63u : m == 3u ? 127u : 255u;
            endCode = b == 255u;
            clear = b == 0u;
            value = (colour & ~mask & 0xFFFFu) | (b & mask);
        } else {
            uint word = vram_be16(pc.vram, address + 2u * e);
            endCode = word == 0x7FFFu;
            clear = (word & 0x8000u) == 0u;
            value = word;
        }
        if ((endCode && (mode & 0x80u) == 0u) || (clear && (mode & 0x40u) == 0u)) { hide(); return; }
    }
    value &= 0xFFFFu;

    if ((mode & 7u) == 4u && (value & 0x8000u) != 0u) {
        uint g0 = pc.lines.w[L + 6u], g1 = pc.lines.w[L + 7u];
        uint umajor = uint(major), un = uint(n);
        uint shaded = 0x8000u;
        for (uint sh = 0u; sh <= 10u; sh += 5u) {
            uint a = (g0 >> sh) & 31u, b = (g1 >> sh) & 31u;
            uint g = b >= a ? a + span_value(un, umajor, b - a) : b + span_value(umajor - un, umajor, a - b);
            int ch = clamp(int((value >> sh) & 31u) - 16 + int(g), 0, 31);
            shaded |= uint(ch) << sh;
        }
        value = shaded;
    }

    vec2 base = vec2(dot);
    emit(base + (corner == 1u ? vec2(1.5, 0.0) : corner == 2u ? vec2(0.0, 1.5) : vec2(0.0)), value);
}
