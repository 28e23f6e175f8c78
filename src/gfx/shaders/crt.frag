#version 460
#extension GL_GOOGLE_include_directive : require
#include "rhi.glsl"
// "crt ps": the scaled picture as a CRT shows it, in linear light: native dots, a Gaussian along
// each line, scanlines whose width follows the brightness, a little glow, the phosphor mask and,
// with the beam, the light of the refreshes of this field and the last one.
// Push constants: the heap entries of the current and the previous picture, the rectangle
// (x, y, width, height), native height and width, mask kind, strength, refreshes a field, beam
// phase, persistence, beam span, beam brightness, refresh index, late flag.
layout(push_constant) uniform PC {
    uint current;
    uint previous;
    float rx, ry, rw, rh;
    float nativeHeight, nativeWidth;
    int mask;
    float strength, refreshes, phase, persistence, span, brightness;
    int index;
    int late;
} pc;
layout(location = 0) out vec4 outColor;

#define CRT_SIZE(i) case i: return textureSize(rhi_textures[i], 0);
ivec2 picture_size(uint index) {
    switch (index) { RHI_CASES(CRT_SIZE) }
    return ivec2(1);
}

int round_even(float v) { return int(roundEven(v)); }

// The mean of max(texel, 0)^2.2 over native dot (c, n)'s block of sx x sy texels.
vec3 native_dot(uint tex, ivec2 size, int sx, int sy, int c, int n) {
    vec3 sum = vec3(0.0);
    for (int j = 0; j < sy; ++j)
        for (int i = 0; i < sx; ++i) {
            ivec2 t = clamp(ivec2(c * sx + i, n * sy + j), ivec2(0), size - 1);
            sum += pow(max(rhi_fetch(tex, t, 0).rgb, vec3(0.0)), vec3(2.2));
        }
    return sum / float(sx * sy);
}

// A line's colour at X: three dots weighed by a Gaussian 0.36 dots wide.
vec3 line_colour(uint tex, ivec2 size, int sx, int sy, float X, int n) {
    int nw = int(pc.nativeWidth);
    int k = round_even(X - 0.5);
    vec3 sum = vec3(0.0);
    float weights = 0.0;
    for (int c = k - 1; c <= k + 1; ++c) {
        float d = float(c) - (X - 0.5);
        float w = exp(-d * d / (2.0 * 0.36 * 0.36));
        sum += w * native_dot(tex, size, sx, sy, clamp(c, 0, nw - 1), n);
        weights += w;
    }
    return sum / weights;
}

float erf_approx(float x) {
    float x2 = x * x;
    float t = 1.0 - exp(-x2 * (4.0 / 3.14159265358979 + 0.147 * x2) / (1.0 + 0.147 * x2));
    return sign(x) * sqrt(max(0.0, t));
}

// Steps 1 to 6 for one picture, in linear light.
vec3 crt_colour(uint tex, vec2 pixel, ivec2 ipixel) {
    ivec2 size = picture_size(tex);
    float u = (pixel.x - pc.rx) / pc.rw, v = (pixel.y - pc.ry) / pc.rh;
    float X = u * pc.nativeWidth, Y = v * pc.nativeHeight;
    float p = pc.rh / pc.nativeHeight, h = 0.5 / p;
    int sx = max(1, round_even(float(size.x) / pc.nativeWidth));
    int sy = max(1, round_even(float(size.y) / pc.nativeHeight));

    float a = 0.5 - 0.33 * pc.strength, b = 0.55 - 0.13 * pc.strength;
    vec3 scan = vec3(0.0);
    int fy = int(floor(Y));
    for (int n = fy - 1; n <= fy + 1; ++n) {
        if (n < 0 || n > int(pc.nativeHeight) - 1) continue;
        vec3 L = line_colour(tex, size, sx, sy, X, n);
        float m = float(n) + 0.5;
        for (int ch = 0; ch < 3; ++ch) {
            float sigma = a + (b - a) * clamp(L[ch], 0.0, 1.0);
            float q = sigma * sqrt(2.0);
            scan[ch] += L[ch] * 0.5 * (erf_approx((Y + h - m) / q) - erf_approx((Y - h - m) / q)) /
                        (2.0 * h);
        }
    }

    vec3 glow = vec3(0.0);
    const float wts[3] = float[3](1.0, 2.0, 1.0);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            vec2 uv = vec2((X + 1.5 * float(i - 1)) / pc.nativeWidth,
                           (Y + 1.5 * float(j - 1)) / pc.nativeHeight);
            glow += wts[i] * wts[j] * pow(max(rhi_sample_2(tex, uv).rgb, vec3(0.0)), vec3(2.2));
        }
    vec3 colour = scan + 0.07 * (glow / 16.0 - scan);

    if (pc.mask != 0 && p >= 4.5) {
        bool big = p >= 8.0;
        int T = big ? 6 : 3;
        int s = 0;
        float f = 1.0;
        int x = ipixel.x, y = ipixel.y;
        if (pc.mask == 2) {
            int Sh = big ? 8 : 4;
            int o = ((x / T) & 1) != 0 ? Sh / 2 : 0;
            int r = (y + o) % Sh;
            f = r < (big ? 2 : 1) ? 0.0 : 1.0;
        } else if (pc.mask == 3) {
            int rowH = big ? 3 : 2;
            if (((y / rowH) & 1) != 0) s = big ? 3 : 2;
            if (big && y % 3 == 2) f = 0.5;
        }
        int lit = ((x + s) % T) / (T / 3);
        float luma = dot(colour, vec3(0.2126, 0.7152, 0.0722));
        float d = pc.strength * 0.65 * (1.0 - 0.4 * clamp(luma, 0.0, 1.0));
        for (int ch = 0; ch < 3; ++ch)
            colour[ch] *= ch == lit ? (1.0 - d) + d * f : 1.0 - d;
        float mean = pc.mask == 2             ? 0.75 * (1.0 - d) + 0.25
                     : (pc.mask == 3 && big) ? (13.0 * (1.0 - d) + 5.0) / 18.0
                                             : (2.0 * (1.0 - d) + 1.0) / 3.0;
        colour /= mean;
    }
    return colour;
}

uint mix_hash(uint z) {
    z ^= z >> 16;
    z *= 0x6C8E9CF5u;
    z ^= z >> 13;
    z *= 0x9E3779B1u;
    z ^= z >> 16;
    return z;
}

void main() {
    ivec2 ip = ivec2(gl_FragCoord.xy);
    vec2 pixel = vec2(ip) + 0.5;
    vec3 C = crt_colour(pc.current, pixel, ip);
    if (!(pc.refreshes > 0.0)) {
        outColor = vec4(pow(clamp(C, 0.0, 1.0), vec3(1.0 / 2.2)), 1.0);
        return;
    }
    C = clamp(C, 0.0, 1.0);
    vec3 Q = clamp(crt_colour(pc.previous, pixel, ip), 0.0, 1.0);
    float R = pc.refreshes, P = pc.phase, S = pc.span, k = max(pc.persistence, 0.0001);
    float v = (pixel.y - pc.ry) / pc.rh;
    float tNow = R * v, tPrev = tNow - R;
    float N = R / (1.0 - pow(k, R));
    int j0 = max(-64, min(0, int(floor(tPrev - P))));
    vec3 carry = vec3(0.0), shown = vec3(0.0);
    for (int j = j0; j <= 0; ++j) {
        float start = P + float(j), end = start + (j == 0 ? S : 1.0);
        vec3 sum = carry;
        float lo = max(start, tPrev), hi = min(end, tNow);
        if (lo < hi) sum += N * pc.brightness * (pow(k, lo - tPrev) - pow(k, hi - tPrev)) * Q;
        lo = max(start, tNow);
        hi = min(end, tNow + R);
        if (lo < hi) sum += N * pc.brightness * (pow(k, lo - tNow) - pow(k, hi - tNow)) * C;
        if (j == 0 && pc.late != 0) sum -= shown; // what the window before showed
        shown = clamp(sum, 0.0, 1.0);
        carry = sum - shown;
    }
    vec3 outc = pow(shown, vec3(1.0 / 2.2));
    uint r0 = mix_hash(uint(pc.index) * 0x9E3779B1u + 0x632BE5ABu);
    uint r1 = mix_hash(r0 ^ uint(ip.y));
    uint r2 = mix_hash(r1 ^ uint(ip.x));
    uint r3 = mix_hash(r2 + 0x7F4A7C15u);
    for (int ch = 0; ch < 3; ++ch) {
        if (shown[ch] > 0.0 && shown[ch] < 1.0) {
            uint sh = uint(ch) * 10u;
            float a = float((r2 >> sh) & 1023u), b = float((r3 >> sh) & 1023u);
            outc[ch] += (a + b) / (1024.0 * 255.0) - 1.0 / 255.0;
        }
    }
    outColor = vec4(outc, 1.0);
}
