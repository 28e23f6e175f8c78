// The display rules of the zra2 pixel shaders: one display dot composed from the sprite layer,
// RBG0, normal screens 0 to 3 and the back screen, with priorities, windows, colour calculation
// and colour offset. Shared by "zra2 ps" (the native size) and the enhanced shaders:
// ZRA2_SCALED ("zra2x ps"): a target of tw x th, each target pixel showing the native dot under
// it, the sprite dot read from the scaled frame buffer at the pixel itself and RBG0 at the
// pixel's own position; ZRA2_WIDE ("zra2w ps", with ZRA2_SCALED): the source is the native
// width plus E extra columns a side, the screens continue into the side strips and the HUD
// layers are read at their HUD column; ZRA2_COLOUR ("zra2xc ps", "zra2wc ps"): the sprite
// colours of the ZRA1 colour layer and, with the plane flag, the filtered RBG0.
// Every buffer holds console-order bytes (or, for the lines, little-endian records) read as
// 32-bit words.
layout(buffer_reference, std430, buffer_reference_align = 4) readonly buffer Words { uint w[]; };
layout(buffer_reference, std430, buffer_reference_align = 4) readonly buffer Cells { int c[]; };
layout(push_constant) uniform PC {
    uint spritePresent;
    uint baseIndex;
#ifdef ZRA2_SCALED
    uint targetWidth;
    uint targetHeight;
    uint nativeWidth; // the source width: with ZRA2_WIDE the display's plus 2 E
    uint nativeHeight;
    uint frameWidth;
    uint frameHeight;
#else
    uint unused0;
    uint unused1;
#endif
#ifdef ZRA2_WIDE
    uint extraColumns;
    uint displayWidth;
    uint layerMask;
    uint hudMode;
#endif
#ifdef ZRA2_COLOUR
    uint colourIndex;
    uint planeFilter;
#endif
    Words vram;
    Words cram;
    Words regs;
    Words lines;
#ifdef ZRA2_WIDE
    Cells grid; // 192 x 64 HUD cells of 4 x 4 dots; -1 none
#endif
} pc;
layout(location = 0) out vec4 outColor;

uint byte_of(Words b, uint a) { return (b.w[a >> 2] >> ((a & 3u) * 8u)) & 0xFFu; }
// A big-endian 16-bit value at an even byte address: both bytes lie in one 32-bit word.
uint be16_of(Words b, uint a) {
    uint h = (b.w[a >> 2] >> ((a & 2u) * 8u)) & 0xFFFFu;
    return (h & 0xFFu) << 8 | h >> 8;
}
uint V8(uint a) { return byte_of(pc.vram, a & 0x7FFFFu); }
uint V16(uint a) { return be16_of(pc.vram, a & 0x7FFFEu); }
uint C8(uint a) { return byte_of(pc.cram, a & 0xFFFu); }
uint R(uint o) { return be16_of(pc.regs, o); }
bool RB(uint o, uint b) { return ((R(o) >> b) & 1u) != 0u; }
uint bits(uint v, uint low, uint count) { return (v >> low) & ((1u << count) - 1u); }

struct Sample {
    bool present;
    ivec3 rgb;
    int prio;
    bool calc;
    int ratio;
    bool offset;
    bool offsetB;
    bool msb;
    bool back;
    bool rbg; // the RBG0 dot
};

// The dot the window tests look at (with ZRA2_WIDE: the column clamped to the display).
ivec2 winDot;
// The rotation table RBG0 took at this pixel.
uint rbgTable = 0u;

Sample none() {
    Sample s;
    s.present = false;
    s.rgb = ivec3(0);
    s.prio = 0;
    s.calc = false;
    s.ratio = 0;
    s.offset = false;
    s.offsetB = false;
    s.msb = false;
    s.back = false;
    s.rbg = false;
    return s;
}

void from15(uint c, inout Sample s) {
    s.rgb = ivec3(int(c & 31u) * 8, int((c >> 5) & 31u) * 8, int((c >> 10) & 31u) * 8);
    s.msb = (c & 0x8000u) != 0u;
}

void lookup(uint k, inout Sample s) {
    uint mode = bits(R(0x0Eu), 12u, 2u);
    if (mode >= 2u) {
        uint a = (4u * k) & 0xFFCu;
        s.rgb = ivec3(int(C8(a + 3u)), int(C8(a + 2u)), int(C8(a + 1u)));
        s.msb = (C8(a) & 0x80u) != 0u;
    } else {
        k &= mode == 0u ? 0x3FFu : 0x7FFu;
        uint a = (2u * k) & 0xFFEu;
        from15(C8(a) << 8 | C8(a + 1u), s);
    }
}

bool window_in(uint k, ivec2 p) {
    uint r = 0xC0u + 8u * k;
    int l = int(R(r) & 0x3FFu), t = int(R(r + 2u) & 0x3FFu);
    int rt = int(R(r + 4u) & 0x3FFu), b = int(R(r + 6u) & 0x3FFu);
    if (!RB(0u, 1u)) { l >>= 1; rt >>= 1; }
    return l <= p.x && p.x <= rt && t <= p.y && p.y <= b;
}

// Whether a layer with window control byte w is masked at p.
bool masked(uint w, ivec2 p) {
    bool use0 = (w & 2u) != 0u, use1 = (w & 8u) != 0u;
    if (!use0 && !use1) return false;
    bool in0 = window_in(0u, p) != ((w & 1u) != 0u);
    bool in1 = window_in(1u, p) != ((w & 4u) != 0u);
    if ((w & 0x80u) != 0u) return (!use0 || in0) && (!use1 || in1);
    return (use0 && in0) || (use1 && in1);
}

// Dot n of the data at base by colour count; bitmap dots take pal << 8 for indexed counts.
bool fetch_dot(uint base, uint n, uint count, uint pal, bool bitmap, bool T, uint cramOff,
               inout Sample s) {
    uint index;
    if (count == 0u) {
        uint byte = V8(base + n / 2u);
        uint v = (n & 1u) != 0u ? byte & 15u : byte >> 4;
        if (v == 0u && !T) return false;
        index = bitmap ? v | pal << 8 : v | pal << 4;
    } else if (count == 1u) {
        uint v = V8(base + n);
        if (v == 0u && !T) return false;
        index = bitmap ? v | pal << 8 : v | ((pal << 4) & 0x700u);
    } else if (count == 2u) {
        index = V16(base + 2u * n) & 0x7FFu;
        if (index == 0u && !T) return false;
    } else if (count == 3u) {
        uint c = V16(base + 2u * n);
        if ((c & 0x8000u) == 0u && !T) return false;
        from15(c, s);
        return true;
    } else if (count == 4u) {
        uint a = base + 4u * n;
        if ((V8(a) & 0x80u) == 0u && !T) return false;
        s.rgb = ivec3(int(V8(a + 3u)), int(V8(a + 2u)), int(V8(a + 1u)));
        s.msb = true;
        return true;
    } else {
        return false;
    }
    lookup(index + 256u * cramOff, s);
    return true;
}

// The map entry and cell dot at (X, Y): fills s; false when the dot is invisible.
bool cell_sample(uint P, uint mapNum, uint planeW, uint planeH, bool big, uint count, bool T,
                 uint cramOff, uint X, uint Y, inout Sample s, out bool prioBit, out bool calcBit) {
    uint cd = big ? 16u : 8u, perRow = big ? 32u : 64u;
    uint page = mapNum + ((Y & (planeH - 1u)) >> 9) * (planeW / 512u) + ((X & (planeW - 512u)) >> 9);
    uint col = (X & 511u) / cd, row = (Y & 511u) / cd;
    uint cellIndex = (page * perRow + row) * perRow + col;
    uint chr, pal;
    bool hf = false, vf = false;
    if ((P & 0x8000u) != 0u) {
        uint w = V16(cellIndex * 2u);
        uint sup = P & 31u;
        prioBit = (P & 0x200u) != 0u;
        calcBit = (P & 0x100u) != 0u;
        pal = count == 0u ? (w >> 12) | bits(P, 5u, 3u) << 4 : bits(w, 12u, 3u) << 4;
        if ((P & 0x4000u) == 0u) {
            vf = (w & 0x800u) != 0u;
            hf = (w & 0x400u) != 0u;
            uint n = w & 0x3FFu;
            chr = big ? (sup >> 2) << 12 | n << 2 | (sup & 3u) : n | sup << 10;
        } else {
            uint n = w & 0xFFFu;
            chr = big ? (sup >> 4) << 14 | n << 2 | (sup & 3u) : n | (sup >> 2) << 12;
        }
    } else {
        uint w1 = V16(cellIndex * 4u), w2 = V16(cellIndex * 4u + 2u);
        vf = (w1 & 0x8000u) != 0u;
        hf = (w1 & 0x4000u) != 0u;
        prioBit = (w1 & 0x2000u) != 0u;
        calcBit = (w1 & 0x1000u) != 0u;
        pal = w1 & 0x7Fu;
        chr = w2 & 0x7FFFu;
    }
    uint m = cd - 1u;
    uint dx = X & m, dy = Y & m;
    if (hf) dx = m - dx;
    if (vf) dy = m - dy;
    uint cell = (dy >> 3) * 2u + (dx >> 3);
    uint u = count == 0u ? 1u : count == 1u ? 2u : count <= 3u ? 4u : 8u;
    return fetch_dot((chr + u * cell) * 32u, (dy & 7u) * 8u + (dx & 7u), count, pal, false, T,
                     cramOff, s);
}

// Priority, calculation, ratio and offset of a screen's visible dot.
void finish(uint prioReg, uint prioShift, uint charPrioShift, uint calcBitNo, uint modeShift,
            uint ratioReg, uint ratioShift, uint offsetBit, bool prioBit, bool calcBit,
            inout Sample s) {
    int p = int(bits(R(prioReg), prioShift, 3u));
    if (bits(R(0xEAu), charPrioShift, 2u) == 1u) p = (p & 6) | (prioBit ? 1 : 0);
    s.prio = p;
    bool en = RB(0xECu, calcBitNo);
    uint mode = bits(R(0xEEu), modeShift, 2u);
    s.calc = mode == 1u ? en && calcBit : mode == 3u ? en && s.msb : en;
    s.ratio = int(bits(R(ratioReg), ratioShift, 5u));
    s.offset = RB(0x110u, offsetBit);
    s.offsetB = RB(0x112u, offsetBit);
    s.present = true;
}

// The sprite dot of native dot p, read at frame-buffer pixel q.
Sample sprite_layer(ivec2 p, ivec2 q) {
    Sample s = none();
#ifdef ZRA2_SCALED
    if (pc.spritePresent == 0u || q.x >= int(pc.frameWidth) || q.y >= int(pc.frameHeight)) return s;
#else
    if (pc.spritePresent == 0u || q.x > 511 || q.y > 255) return s;
#endif
    if (masked(R(0xD4u) >> 8, winDot)) return s;
    uint d = rhi_fetch_u(pc.baseIndex, q, 0).r & 0xFFFFu;
    if (d == 0u) return s;
    uint pn = 0u, cn = 0u;
    if (RB(0xE0u, 5u) && (d & 0x8000u) != 0u) {
        from15(d, s);
        s.msb = true;
    } else {
        uint t = R(0xE0u) & 15u;
        uint code;
        if (t == 0u) { pn = bits(d, 14u, 2u); cn = bits(d, 11u, 3u); code = d & 0x7FFu; }
        else if (t == 1u) { pn = bits(d, 13u, 3u); cn = bits(d, 11u, 2u); code = d & 0x7FFu; }
        else if (t == 2u) { pn = bits(d, 14u, 1u); cn = bits(d, 11u, 3u); code = d & 0x7FFu; }
        else if (t == 3u) { pn = bits(d, 13u, 2u); cn = bits(d, 11u, 2u); code = d & 0x7FFu; }
        else if (t == 4u) { pn = bits(d, 13u, 2u); cn = bits(d, 10u, 3u); code = d & 0x3FFu; }
        else if (t == 5u) { pn = bits(d, 12u, 3u); cn = bits(d, 11u, 1u); code = d & 0x7FFu; }
        else if (t == 6u) { pn = bits(d, 12u, 3u); cn = bits(d, 10u, 2u); code = d & 0x3FFu; }
        else { pn = bits(d, 12u, 3u); cn = bits(d, 9u, 3u); code = d & 0x1FFu; }
        if (code == 0u) return s;
        lookup(code + 256u * bits(R(0xE6u), 4u, 3u), s);
    }
#ifdef ZRA2_COLOUR
    // A colour-layer word with bit 31 set gives the dot's colour and, in bit 24, its top bit.
    uint cw = rhi_fetch_u(pc.colourIndex, q, 0).r;
    if ((cw & 0x80000000u) != 0u) {
        s.rgb = ivec3(int(bits(cw, 16u, 8u)), int(bits(cw, 8u, 8u)), int(cw & 0xFFu));
        s.msb = (cw & 0x01000000u) != 0u;
    }
#endif
    s.prio = int(bits(R(0xF0u + 2u * (pn / 2u)), (pn & 1u) * 8u, 3u));
    if (s.prio == 0) return s;
    int n = int(bits(R(0xE0u), 8u, 3u));
    uint sel = bits(R(0xE0u), 12u, 2u);
    bool cond = sel == 0u ? s.prio <= n : sel == 1u ? s.prio == n : sel == 2u ? s.prio >= n : s.msb;
    s.calc = RB(0xECu, 6u) && cond;
    s.ratio = int(bits(R(0x100u + 2u * (cn / 2u)), (cn & 1u) * 8u, 5u));
    s.offset = RB(0x110u, 6u);
    s.offsetB = RB(0x112u, 6u);
    s.present = true;
    return s;
}

#ifdef ZRA2_SCALED
// Division rounded down (d above 0).
int64_t floor_div(int64_t n, int64_t d) { return n >= 0l ? n / d : -((-n + d - 1l) / d); }
#endif

// The plane position of RBG0 under native dot p (target pixel q). At the native size: the
// line's start plus p.x steps. At a larger size the pixel's own position fx = (X + 0.5) nw / tw -
// 0.5, fy likewise, with the line values interpolated between line fy and the next, so that the
// plane turns smoothly; in 16.16 fixed point, exact at the native size. A wide picture counts fx
// from the display's first column, so that the plane continues into the side strips.
#ifdef ZRA2_SCALED
i64vec2 rbg0_fixed(uint tb, ivec2 q) {
    int64_t tw = int64_t(pc.targetWidth), th = int64_t(pc.targetHeight);
    int64_t fx = floor_div((int64_t(2 * q.x + 1) * int64_t(pc.nativeWidth) - tw) * 65536l, 2l * tw);
#ifdef ZRA2_WIDE
    fx -= int64_t(pc.extraColumns) << 16;
#endif
    int64_t fy = floor_div((int64_t(2 * q.y + 1) * int64_t(pc.nativeHeight) - th) * 65536l, 2l * th);
    fy = max(fy, 0l);
    uint L = uint(min(fy >> 16, 255l));
    int64_t f = fy - (int64_t(L) << 16);
    uint e0 = (256u * tb + L) * 4u, e1 = (256u * tb + min(L + 1u, 255u)) * 4u;
    int64_t v[4];
    for (uint k = 0u; k < 4u; ++k) {
        int64_t a = int64_t(int(pc.lines.w[e0 + k])), b = int64_t(int(pc.lines.w[e1 + k]));
        v[k] = a + (((b - a) * f) >> 16);
    }
    return i64vec2(v[0] + ((fx * v[2]) >> 16), v[1] + ((fx * v[3]) >> 16));
}
#endif

ivec2 rbg0_position(uint tb, ivec2 p, ivec2 q) {
#ifdef ZRA2_SCALED
    i64vec2 f = rbg0_fixed(tb, q);
    return ivec2(int(f.x >> 16), int(f.y >> 16));
#else
    uint e = (256u * tb + uint(min(p.y, 255))) * 4u;
    int xs = int(pc.lines.w[e]), ys = int(pc.lines.w[e + 1u]);
    int dxs = int(pc.lines.w[e + 2u]), dys = int(pc.lines.w[e + 3u]);
    return ivec2((dxs * p.x + xs) >> 16, (dys * p.x + ys) >> 16);
#endif
}

// The RBG0 dot at plane position (X, Y) of table tb; false when there is none.
bool rbg0_dot(uint tb, int X, int Y, inout Sample s) {
    uint plane = bits(R(0x3Au), tb == 1u ? 12u : 8u, 2u);
    int planeW = (plane & 1u) != 0u ? 1024 : 512, planeH = (plane & 2u) != 0u ? 1024 : 512;
    int mapW = 4 * planeW, mapH = 4 * planeH;
    uint outside = bits(R(0x3Au), tb == 1u ? 14u : 10u, 2u);
    bool out_ = outside == 3u ? (X < 0 || Y < 0 || X > 511 || Y > 511)
                              : (X < 0 || Y < 0 || X >= mapW || Y >= mapH);
    if (outside >= 2u && out_) return false;
    if (outside < 2u) { X &= mapW - 1; Y &= mapH - 1; }
    uint count = bits(R(0x2Au), 12u, 3u);
    bool T = RB(0x20u, 12u);
    uint cramOff = R(0xE6u) & 7u;
    uint mapOff = bits(R(0x3Eu), 4u * tb, 3u);
    bool prioBit, calcBit;
    if (RB(0x2Au, 9u)) {
        uint rowMask = RB(0x2Au, 10u) ? 511u : 255u;
        if (!fetch_dot(mapOff * 0x20000u, (uint(Y) & rowMask) * 512u + (uint(X) & 511u), count,
                       R(0x2Eu) & 7u, true, T, cramOff, s)) return false;
        prioBit = RB(0x2Eu, 4u);
        calcBit = RB(0x2Eu, 5u);
    } else {
        uint i = uint(Y >> (planeH == 1024 ? 10 : 9)) * 4u + uint(X / planeW);
        uint mapNum = bits(R(0x50u + 16u * tb + 2u * (i / 2u)), 8u * (i & 1u), 6u) | mapOff << 6;
        if (planeW == 1024) mapNum &= ~1u;
        if (planeH == 1024) mapNum &= ~2u;
        if (!cell_sample(R(0x38u), mapNum, uint(planeW), uint(planeH), RB(0x2Au, 8u), count, T,
                         cramOff, uint(X), uint(Y), s, prioBit, calcBit)) return false;
    }
    finish(0xFCu, 0u, 8u, 4u, 8u, 0x10Cu, 0u, 4u, prioBit, calcBit, s);
    s.rbg = true;
    return true;
}

Sample rbg0_layer(ivec2 p, ivec2 q) {
    Sample s = none();
    if (!RB(0x20u, 4u) || (R(0xFCu) & 7u) == 0u) return s;
    if (masked(R(0xD4u) & 0xFFu, winDot)) return s;
    uint sel = R(0xB0u) & 3u;
    uint tb = sel == 1u ? 1u : sel == 3u ? (masked(R(0xD6u) & 0xFFu, winDot) ? 1u : 0u) : 0u;
    rbgTable = tb;
    ivec2 pos = rbg0_position(tb, p, q);
    if (!rbg0_dot(tb, pos.x, pos.y, s)) return none();
    return s;
}

#ifdef ZRA2_COLOUR
// The topmost RBG0 dot filtered: the four plane dots around the pixel's plane position less
// half a dot, weighted bilinearly; taps without a dot (transparent or outside) leave the mean
// of the others.
ivec3 rbg0_filtered(ivec2 q, ivec3 own) {
    i64vec2 f = rbg0_fixed(rbgTable, q) - i64vec2(32768l);
    int X0 = int(f.x >> 16), Y0 = int(f.y >> 16);
    float ax = float(int(f.x & 0xFFFFl)) / 65536.0, ay = float(int(f.y & 0xFFFFl)) / 65536.0;
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            Sample t = none();
            if (!rbg0_dot(rbgTable, X0 + i, Y0 + j, t)) continue;
            float w = (i == 0 ? 1.0 - ax : ax) * (j == 0 ? 1.0 - ay : ay);
            sum += w * vec3(t.rgb);
            total += w;
        }
    return total > 0.0 ? ivec3(floor(sum / total + 0.5)) : own;
}
#endif

Sample normal_layer(uint k, ivec2 p) {
    Sample s = none();
    uint prioReg = k < 2u ? 0xF8u : 0xFAu, prioShift = (k & 1u) * 8u;
    if (!RB(0x20u, k) || bits(R(prioReg), prioShift, 3u) == 0u) return s;
    uint winReg = k < 2u ? 0xD0u : 0xD2u;
    if (masked(bits(R(winReg), (k & 1u) * 8u, 8u), winDot)) return s;
    uint count, big;
    if (k == 0u) { count = bits(R(0x28u), 4u, 3u); big = R(0x28u) & 1u; }
    else if (k == 1u) { count = bits(R(0x28u), 12u, 2u); big = bits(R(0x28u), 8u, 1u); }
    else if (k == 2u) { count = bits(R(0x2Au), 1u, 1u); big = R(0x2Au) & 1u; }
    else { count = bits(R(0x2Au), 5u, 1u); big = bits(R(0x2Au), 4u, 1u); }
    bool T = RB(0x20u, 8u + k);
    uint cramOff = bits(R(0xE4u), 4u * k, 3u);
    uint mapOff = bits(R(0x3Cu), 4u * k, 3u);
    uint plane = bits(R(0x3Au), 2u * k, 2u);
    uint planeW = (plane & 1u) != 0u ? 1024u : 512u, planeH = (plane & 2u) != 0u ? 1024u : 512u;
    uint X, Y;
    bool bitmap = false;
    if (k < 2u) {
        uint r0 = k == 0u ? 0x70u : 0x80u;
        uint sx = (R(r0) & 0x7FFu) << 8 | R(r0 + 2u) >> 8;
        uint sy = (R(r0 + 4u) & 0x7FFu) << 8 | R(r0 + 6u) >> 8;
        uint zx = (R(r0 + 8u) & 7u) << 8 | R(r0 + 10u) >> 8;
        uint zy = (R(r0 + 12u) & 7u) << 8 | R(r0 + 14u) >> 8;
        uint ctl = bits(R(0x9Au), 8u * k, 8u);
        if ((ctl & 0xEu) != 0u) {
            uint tr = k == 0u ? 0xA0u : 0xA4u;
            uint table = 2u * ((R(tr) & 7u) << 16 | (R(tr + 2u) & 0xFFFEu));
            uint size = 4u * (bits(ctl, 1u, 1u) + bits(ctl, 2u, 1u) + bits(ctl, 3u, 1u));
            uint a = table + (uint(p.y) >> bits(ctl, 4u, 2u)) * size;
            if ((ctl & 2u) != 0u) { sx += V16(a) << 8 | V16(a + 2u) >> 8; a += 4u; }
            if ((ctl & 4u) != 0u) { sy += V16(a) << 8 | V16(a + 2u) >> 8; a += 4u; }
            if ((ctl & 8u) != 0u) zx = (V16(a) & 7u) << 8 | V16(a + 2u) >> 8;
        }
        X = (zx * uint(p.x) + sx) >> 8;
        Y = (sy + zy * uint(p.y)) >> 8;
        bitmap = RB(0x28u, k == 0u ? 1u : 9u);
    } else {
        X = (R(k == 2u ? 0x90u : 0x94u) & 0x7FFu) + uint(p.x);
        Y = (R(k == 2u ? 0x92u : 0x96u) & 0x7FFu) + uint(p.y);
    }
    bool prioBit, calcBit;
    if (bitmap) {
        uint width = RB(0x28u, k == 0u ? 3u : 11u) ? 1024u : 512u;
        uint rows = RB(0x28u, k == 0u ? 2u : 10u) ? 511u : 255u;
        if (!fetch_dot(mapOff * 0x20000u, (Y & rows) * width + (X & (width - 1u)), count,
                       bits(R(0x2Cu), 8u * k, 3u), true, T, cramOff, s)) return s;
        prioBit = RB(0x2Cu, 4u + 8u * k);
        calcBit = RB(0x2Cu, 5u + 8u * k);
    } else {
        X &= 2u * planeW - 1u;
        Y &= 2u * planeH - 1u;
        uint i = (Y >> (planeH == 1024u ? 10u : 9u)) * 2u + X / planeW;
        uint reg = R(0x40u + 4u * k + (i >= 2u ? 2u : 0u));
        uint mapNum = bits(reg, (i & 1u) * 8u, 6u) | mapOff << 6;
        if (planeW == 1024u) mapNum &= ~1u;
        if (planeH == 1024u) mapNum &= ~2u;
        if (!cell_sample(R(0x30u + 2u * k), mapNum, planeW, planeH, big != 0u, count, T, cramOff, X,
                         Y, s, prioBit, calcBit)) return s;
    }
    finish(prioReg, prioShift, 2u * k, k, 2u * k, k < 2u ? 0x108u : 0x10Au, (k & 1u) * 8u, k,
           prioBit, calcBit, s);
    return s;
}

Sample back_screen(int y) {
    Sample s = none();
    uint a = 2u * ((R(0xACu) & 3u) << 16 | R(0xAEu));
    if (RB(0xACu, 15u)) a += 2u * uint(y);
    from15(V16(a), s);
    s.present = true;
    s.back = true;
    s.ratio = int(bits(R(0x10Eu), 8u, 5u));
    s.offset = RB(0x110u, 5u);
    s.offsetB = RB(0x112u, 5u);
    return s;
}

#ifdef ZRA2_WIDE
// The grid cell of native column c (c >= 0) in native row ny; 255 past the grid.
int hud_cell(int c, int ny) {
    if (c > 767 || ny > 255) return 255;
    return pc.grid.c[(ny / 4) * 192 + c / 4];
}

// The column a HUD layer is read at for wide column wx; false: not drawn there.
bool hud_column(int wx, int ny, int nw, int E, out int column) {
    int stretched = nw * wx / (nw + 2 * E);
    column = stretched;
    if (pc.hudMode == 2u) return true;
    column = wx - E;
    if (pc.hudMode == 1u) return true;
    // Race: left, centre, right or stretched by the cell under the column it would take.
    for (int a = 0; a < 3; ++a) {
        column = wx - a * E;
        if (0 <= column && column < nw && hud_cell(column, ny) == a) return true;
    }
    column = stretched;
    return hud_cell(stretched, ny) == 3;
}
#endif

void main() {
    // q: the target pixel (and the frame-buffer pixel under it); p: the native dot it shows.
    ivec2 q = ivec2(gl_FragCoord.xy);
#ifdef ZRA2_SCALED
    ivec2 p = ivec2(uvec2(q) * uvec2(pc.nativeWidth, pc.nativeHeight) /
                    uvec2(pc.targetWidth, pc.targetHeight));
#else
    ivec2 p = q;
#endif
#ifdef ZRA2_WIDE
    // p.x: the display column of wide column wx, outside 0 .. nw - 1 in the side strips.
    int E = int(pc.extraColumns), nw = int(pc.displayWidth);
    int wx = p.x;
    p.x = wx - E;
    winDot = ivec2(clamp(p.x, 0, nw - 1), p.y);
#else
    winDot = p;
#endif
    if (!RB(0u, 15u)) {
        outColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    Sample back = back_screen(p.y);
    Sample spr = sprite_layer(p, q);
    Sample top = spr.present && spr.prio > 0 ? spr : back;
    Sample second = back;
    for (uint k = 0u; k < 5u; ++k) {
        Sample s;
        if (k == 0u) {
            s = rbg0_layer(p, q);
        } else {
#ifdef ZRA2_WIDE
            int column;
            if (((pc.layerMask >> (k - 1u)) & 1u) == 0u)
                s = normal_layer(k - 1u, p);
            else if (hud_column(wx, p.y, nw, E, column))
                s = normal_layer(k - 1u, ivec2(column, p.y));
            else
                s = none();
#else
            s = normal_layer(k - 1u, p);
#endif
        }
        if (!s.present || s.prio <= 0) continue;
        if (top.back || s.prio > top.prio) {
            second = top;
            top = s;
        } else if (second.back || s.prio > second.prio) {
            second = s;
        }
    }
#ifdef ZRA2_COLOUR
    if (pc.planeFilter != 0u && top.rbg) top.rgb = rbg0_filtered(q, top.rgb);
#endif
    ivec3 c = top.rgb;
    if (!top.back && top.calc) {
        if (RB(0xECu, 8u)) {
            c = min(c + second.rgb, ivec3(255));
        } else {
            int r = RB(0xECu, 9u) ? second.ratio : top.ratio;
            c = ((31 - r) * c + (r + 1) * second.rgb) >> 5;
        }
    }
    if (top.offset) {
        uint base = top.offsetB ? 0x11Au : 0x114u;
        for (uint k = 0u; k < 3u; ++k) {
            int v = int(R(base + 2u * k) & 0x1FFu);
            if ((v & 0x100) != 0) v -= 0x200;
            c[k] = clamp(c[k] + v, 0, 255);
        }
    }
    outColor = vec4(vec3(c) / 255.0, 1.0);
}
