// Steps 1 to 5 of a modern polygon's pixel: the clip rectangle and mesh, the quad coordinates of
// the pixel's view-space point, the ellipse cut, the dot value (texel or colour) and Gouraud.
// With ZRA1M_BILINEAR also the colour-layer word of the filtered texture.
layout(location = 0) in vec3 VIEW;
layout(location = 1) flat in uint POLY;
layout(location = 2) flat in uint TRI;

float zra1m_cross(vec2 a, vec2 b) { return a.x * b.y - a.y * b.x; }

// Inverts P = A + s (B - A) + t (D - A) + s t (A - B + C - D) at v in the plane of the two view
// axes other than the one in which the normal is largest; both clamped to 0 .. 1.
vec2 zra1m_quad_coordinates(uint p, vec3 v) {
    vec3 A = poly_vertex(p, 0u), B = poly_vertex(p, 1u), C = poly_vertex(p, 2u),
         D = poly_vertex(p, 3u);
    vec3 n = abs(cross(C - A, D - B));
    vec3 E = B - A, F = D - A, G = A - B + C - D, H = v - A;
    vec2 e, f, g, h;
    if (n.x >= n.y && n.x >= n.z) {
        e = E.yz; f = F.yz; g = G.yz; h = H.yz;
    } else if (n.y >= n.z) {
        e = E.xz; f = F.xz; g = G.xz; h = H.xz;
    } else {
        e = E.xy; f = F.xy; g = G.xy; h = H.xy;
    }
    float k2 = zra1m_cross(g, f);
    float k1 = zra1m_cross(e, f) + zra1m_cross(h, g);
    float k0 = zra1m_cross(h, e);
    float t;
    if (abs(k2) < 1e-6 * max(abs(k1), 1e-20)) {
        t = -k0 / k1;
    } else {
        float q = -0.5 * (k1 + (k1 >= 0.0 ? 1.0 : -1.0) * sqrt(max(0.0, k1 * k1 - 4.0 * k0 * k2)));
        float r1 = q / k2;
        float r2 = abs(q) <= 1e-30 ? r1 : k0 / q;
        t = abs(r2 - 0.5) < abs(r1 - 0.5) ? r2 : r1;
    }
    vec2 den = e + g * t, num = h - f * t;
    float s = abs(den.x) >= abs(den.y) ? num.x / den.x : num.y / den.y;
    return clamp(vec2(s, t), 0.0, 1.0);
}

#ifdef ZRA1M_BILINEAR
// The colour-layer word of a textured polygon's pixel: the texture's 16-bit colour dots around
// (s, t) weighted bilinearly, with up to the anisotropy taps along the footprint's longer axis.
// Bit 31 set, red, green and blue in bits 16-23, 8-15 and 0-7 (rounded weighted means of the
// taps), bit 24 the colour's top bit; 0 (the dot keeps its own colour) for colour-bank dots and
// untextured polygons. Taps that are dropped count with no weight; with the dust filter (bit 0
// of the switches) a pixel whose kept taps weigh less than half keeps its own colour, and with
// the edge dither (bit 1) the means are rounded by a 2 x 2 ordered pattern.
uint zra1m_colour_tap(uint p, int column, int row, out bool kept) {
    uint Wt = poly_word(p, kTexWidth), Ht = poly_word(p, kTexHeight), flip = poly_word(p, kFlip);
    uint c = uint(clamp(column, 0, int(Wt) - 1)), r = uint(clamp(row, 0, int(Ht) - 1));
    if ((flip & 1u) != 0u) c = Wt - 1u - c;
    if ((flip & 2u) != 0u) r = Ht - 1u - r;
    uint value;
    kept = zra1m_texel(p, c, r, value);
    return value;
}

uint zra1m_colour_word(uint p, vec2 st, vec2 dx, vec2 dy, uint dot) {
    uint mode = poly_word(p, kDrawMode);
    uint m = (mode >> 3) & 7u;
    // Only dots that are colours of their own (the lookup-table and 16-bit modes) filter.
    if (poly_word(p, kTextured) != 0u || (m != 1u && m != 5u) || (dot & 0x8000u) == 0u) return 0u;
    if ((mode & 7u) == 4u && poly_word(p, kGouraud) == 1u) return 0u;
    vec2 size = vec2(float(poly_word(p, kTexWidth)), float(poly_word(p, kTexHeight)));
    vec2 at = st * size - 0.5;
    dx *= size;
    dy *= size;
    float lx = length(dx), ly = length(dy);
    vec2 major = lx >= ly ? dx : dy;
    float ratio = max(lx, ly) / max(min(lx, ly), 1e-6);
    uint taps = uint(clamp(ceil(ratio), 1.0, float(max(pc.anisotropy, 1u))));
    vec3 sum = vec3(0.0);
    float weight = 0.0, all = 0.0;
    // The loop runs to the anisotropy (a push constant) for every pixel alike.
    for (uint i = 0u; i < max(pc.anisotropy, 1u); ++i) {
        vec2 q = at + major * ((float(i) + 0.5) / float(taps) - 0.5);
        vec2 b = floor(q), f = q - b;
        for (uint k = 0u; k < 4u; ++k) {
            ivec2 o = ivec2(int(k & 1u), int(k >> 1));
            float w = i < taps ? (o.x == 1 ? f.x : 1.0 - f.x) * (o.y == 1 ? f.y : 1.0 - f.y) : 0.0;
            all += w;
            bool kept;
            uint v = zra1m_colour_tap(p, int(b.x) + o.x, int(b.y) + o.y, kept);
            if (kept && (v & 0x8000u) != 0u && w > 0.0) {
                sum += w * vec3(float(v & 31u), float((v >> 5) & 31u), float((v >> 10) & 31u)) *
                       (255.0 / 31.0);
                weight += w;
            }
        }
    }
    if (weight <= 0.0 || ((pc.switches & 1u) != 0u && weight < 0.5 * all)) return 0u;
    vec3 mean = sum / weight;
    float bias = 0.5;
    if ((pc.switches & 2u) != 0u) {
        uvec2 xy = uvec2(gl_FragCoord.xy) & 1u;
        bias = (float(xy.x * 2u + (xy.x ^ xy.y)) + 0.5) / 4.0;
    }
    uvec3 c = uvec3(clamp(floor(mean + bias), 0.0, 255.0));
    return 0x80000000u | 0x01000000u | c.r << 16 | c.g << 8 | c.b;
}
#endif

// The pixel's dot value (and colour-layer word); false when the pixel is not drawn.
bool zra1m_shade(out uint value, out uint colourWord) {
    uint p = POLY;
    value = 0u;
    colourWord = 0u;
    // The quad coordinates (and their footprint) before any pixel leaves.
    vec2 st = zra1m_quad_coordinates(p, VIEW);
#ifdef ZRA1M_BILINEAR
    vec2 dx = dFdx(st), dy = dFdy(st);
#endif
    ivec2 xy = ivec2(gl_FragCoord.xy);
    uint b = p * kPolyWords + kOutClip;
    if (xy.x < int(pc.polys.w[b]) || xy.y < int(pc.polys.w[b + 1u]) ||
        xy.x > int(pc.polys.w[b + 2u]) || xy.y > int(pc.polys.w[b + 3u]))
        return false;
    uint mode = poly_word(p, kDrawMode);
    if ((mode & 0x100u) != 0u && ((xy.x ^ xy.y) & 1) != 0) return false;
    float a = poly_float(p, kEllipse);
    if (a > 0.0) {
        vec2 r = (2.0 * st - 1.0) / vec2(a, poly_float(p, kEllipse + 1u));
        if (dot(r, r) > 1.0) return false;
    }
    if (poly_word(p, kTextured) == 0u) {
        uvec2 texel = zra1m_texel_at(p, st.x, st.y);
        if (!zra1m_texel(p, texel.x, texel.y, value)) return false;
    } else {
        value = poly_word(p, kColour) & 0xFFFFu;
    }
    if ((mode & 7u) == 4u && poly_word(p, kGouraud) == 1u && (value & 0x8000u) != 0u) {
        uint shaded = 0x8000u;
        for (uint sh = 0u; sh <= 10u; sh += 5u) {
            float c[4];
            for (uint k = 0u; k < 4u; ++k)
                c[k] = float((poly_word(p, kGouraudColours + k) >> sh) & 31u);
            float s = st.x, t = st.y;
            float g = (1.0 - s) * ((1.0 - t) * c[0] + t * c[3]) + s * ((1.0 - t) * c[1] + t * c[2]);
            int gi = clamp(int(floor(g + 0.5)), 0, 31);
            int ch = clamp(int((value >> sh) & 31u) - 16 + gi, 0, 31);
            shaded |= uint(ch) << sh;
        }
        value = shaded;
    }
#ifdef ZRA1M_BILINEAR
    colourWord = zra1m_colour_word(p, st, dx, dy, value);
#endif
    return true;
}

// The pixel's depth bits, two lowest cleared.
uint zra1m_fragment_depth() { return floatBitsToUint(VIEW.z) & ~3u; }
