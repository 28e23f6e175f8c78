/*
 * Computes a CRT-style picture pixel by pixel. Pass::colour turns one picture into linear light at
 * an output pixel, and reference_crt encodes that directly when refreshes is not positive.
 * Otherwise it also takes the previous picture's colour, replays the decaying light of both
 * through successive refresh windows and dithers the last one. No state passes between pixels, and
 * the noise depends only on index, row and column, so equal inputs give equal output.
 */
#include "support/crt_reference.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gfx_test {
namespace {

using Colour = std::array<double, 3>;

// Coordinates outside the picture repeat its edge texel, so the glow samples need no bounds
// checks.
double texel(const kel::gfx::Rgb24Picture& p, int x, int y, int k) {
    x = std::clamp(x, 0, p.width - 1);
    y = std::clamp(y, 0, p.height - 1);
    return p.pixels[(size_t(y) * p.width + x) * 3 + k] / 255.0;
}

// A closed-form approximation of the error function; the sign is put back at the end because the
// formula works on x squared.
double erf_approx(double x) {
    const double x2 = x * x;
    const double t = 1 - std::exp(-x2 * (4 / M_PI + 0.147 * x2) / (1 + 0.147 * x2));
    return (x > 0 ? 1 : x < 0 ? -1 : 0) * std::sqrt(std::max(0.0, t));
}

// Unsigned wrap-around is intended. Each step is invertible, so different inputs never give the
// same result.
uint32_t mix(uint32_t z) {
    z ^= z >> 16;
    z *= 0x6C8E9CF5u;
    z ^= z >> 13;
    z *= 0x9E3779B1u;
    z ^= z >> 16;
    return z;
}

// Keeps a reference, so the inputs must outlive it.
struct Pass {
    const CrtInputs& in;

    // Steps 1 to 6: the pixel's linear colour from one picture.
    Colour colour(const kel::gfx::Rgb24Picture& pic, int x, int y) const {
        const double nw = in.nativeWidth, nh = in.nativeHeight;
        const double u = (x + 0.5 - in.rect[0]) / in.rect[2];
        const double v = (y + 0.5 - in.rect[1]) / in.rect[3];
        const double X = u * nw, Y = v * nh;
        // p is output pixels per native line and h half a pixel's height in native lines: 960
        // pixels over 240 lines give p = 4 and h = 0.125.
        const double p = in.rect[3] / nh, h = 0.5 / p;
        // Picture texels per native dot, at least 1, so an enlarged picture is averaged back to
        // dots: 640 texels over 320 dots give 2.
        const int sx = std::max(1, int(std::nearbyint(pic.width / nw)));
        const int sy = std::max(1, int(std::nearbyint(pic.height / nh)));
        // The mean is taken after the 2.2 power, in linear light; averaging the encoded values
        // would give a darker dot.
        const auto dot = [&](int c, int n) {
            Colour s{0, 0, 0};
            for (int j = 0; j < sy; ++j)
                for (int i = 0; i < sx; ++i)
                    for (int k = 0; k < 3; ++k)
                        s[k] += std::pow(std::max(texel(pic, c * sx + i, n * sy + j, k), 0.0), 2.2);
            for (double& c2 : s) c2 /= sx * sy;
            return s;
        };
        // Blends the three dots nearest X with a Gaussian. Dividing by the weight sum keeps a flat
        // colour unchanged wherever X falls between dots.
        const auto line = [&](int n) {
            const int k0 = int(std::nearbyint(X - 0.5));
            Colour s{0, 0, 0};
            double wsum = 0;
            for (int c = k0 - 1; c <= k0 + 1; ++c) {
                const double d = c - (X - 0.5);
                const double w = std::exp(-d * d / (2 * 0.36 * 0.36));
                const Colour dc = dot(std::clamp(c, 0, in.nativeWidth - 1), n);
                for (int k = 0; k < 3; ++k) s[k] += w * dc[k];
                wsum += w;
            }
            for (double& c2 : s) c2 /= wsum;
            return s;
        };
        // Beam widths for a dark and a full channel. At strength 1 they are 0.17 and 0.42 lines,
        // so bright lines spread and close the gaps; at strength 0 they are 0.5 and 0.55.
        const double a = 0.5 - 0.33 * in.strength, b = 0.55 - 0.13 * in.strength;
        Colour scan{0, 0, 0};
        const int fy = int(std::floor(Y));
        for (int n = fy - 1; n <= fy + 1; ++n) {
            // Lines beyond the top and bottom add no light, unlike columns, which repeat the edge
            // dot.
            if (n < 0 || n >= in.nativeHeight) continue;
            const Colour L = line(n);
            const double m = n + 0.5;
            for (int k = 0; k < 3; ++k) {
                // The width is chosen per channel. The difference of the two erf terms below
                // integrates the line's Gaussian over the pixel's height, and dividing by 2h makes
                // it a mean.
                const double sigma = a + (b - a) * std::clamp(L[k], 0.0, 1.0);
                const double q = sigma * std::sqrt(2.0);
                scan[k] += L[k] * 0.5 *
                           (erf_approx((Y + h - m) / q) - erf_approx((Y - h - m) / q)) / (2 * h);
            }
        }
        // Glow: bilinear samples, clamped at the edges.
        Colour glow{0, 0, 0};
        // Nine samples 1.5 native dots apart; the weight products sum to 16, which the blend below
        // divides out. Filtering happens on encoded values, before the 2.2 power.
        const double wts[3] = {1, 2, 1};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const double tx = (X + 1.5 * (i - 1)) / nw * pic.width - 0.5;
                const double ty = (Y + 1.5 * (j - 1)) / nh * pic.height - 0.5;
                const int x0 = int(std::floor(tx)), y0 = int(std::floor(ty));
                const double fx = tx - x0, fyy = ty - y0;
                for (int k = 0; k < 3; ++k) {
                    const double s = (1 - fx) * (1 - fyy) * texel(pic, x0, y0, k) +
                                     fx * (1 - fyy) * texel(pic, x0 + 1, y0, k) +
                                     (1 - fx) * fyy * texel(pic, x0, y0 + 1, k) +
                                     fx * fyy * texel(pic, x0 + 1, y0 + 1, k);
                    glow[k] += wts[i] * wts[j] * std::pow(std::max(s, 0.0), 2.2);
                }
            }
        Colour c;
        for (int k = 0; k < 3; ++k) c[k] = scan[k] + 0.07 * (glow[k] / 16 - scan[k]);
        // The mask needs at least 4.5 output pixels per native line; below that the colour stays
        // unmasked.
        if (in.mask != 0 && p >= 4.5) {
            const bool big = p >= 8;
            const int T = big ? 6 : 3;
            int s = 0;
            double f = 1;
            if (in.mask == 2) {
                const int Sh = big ? 8 : 4;
                // Every other triad is shifted by half the period so the dark gaps alternate. A
                // quarter of the rows are dark at either size.
                const int o = (x / T) % 2 == 1 ? Sh / 2 : 0;
                f = (y + o) % Sh < (big ? 2 : 1) ? 0 : 1;
            } else if (in.mask == 3) {
                const int rowH = big ? 3 : 2;
                if ((y / rowH) % 2 == 1) s = big ? 3 : 2;
                if (big && y % 3 == 2) f = 0.5;
            }
            // The channel lit in this column: with T = 6 and no shift, x = 9 gives 3 / 2 = 1,
            // green.
            const int lit = ((x + s) % T) / (T / 3);
            const double luma = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
            // Bright colours are masked less: at strength 1, d is 0.65 for black and 0.39 for
            // white.
            const double d = in.strength * 0.65 * (1 - 0.4 * std::clamp(luma, 0.0, 1.0));
            // The average of the mask factor over its pattern. Dividing by it keeps the overall
            // brightness, so a change to the pattern above needs a matching change here.
            const double mean = in.mask == 2            ? 0.75 * (1 - d) + 0.25
                                : (in.mask == 3 && big) ? (13 * (1 - d) + 5) / 18
                                                        : (2 * (1 - d) + 1) / 3;
            for (int k = 0; k < 3; ++k) c[k] *= (k == lit ? (1 - d) + d * f : 1 - d) / mean;
        }
        return c;
    }
};

} // namespace

kel::gfx::Rgb24Picture reference_crt(const CrtInputs& in) {
    kel::gfx::Rgb24Picture out;
    out.width = in.outWidth;
    out.height = in.outHeight;
    out.pixels.assign(size_t(out.width) * out.height * 3, 0);
    const Pass pass{in};
    for (int y = 0; y < out.height; ++y) {
        if (y + 0.5 < in.rect[1] || y + 0.5 >= in.rect[1] + in.rect[3]) continue;
        for (int x = 0; x < out.width; ++x) {
            if (x + 0.5 < in.rect[0] || x + 0.5 >= in.rect[0] + in.rect[2]) continue;
            uint8_t* o = &out.pixels[(size_t(y) * out.width + x) * 3];
            Colour C = pass.colour(*in.current, x, y);
            // The previous picture is not read on this path, so it may be null here.
            if (!(in.refreshes > 0)) {
                for (int k = 0; k < 3; ++k)
                    o[k] =
                        uint8_t(std::lround(std::pow(std::clamp(C[k], 0.0, 1.0), 1 / 2.2) * 255));
                continue;
            }
            Colour Q = pass.colour(*in.previous, x, y);
            for (int k = 0; k < 3; ++k) {
                C[k] = std::clamp(C[k], 0.0, 1.0);
                Q[k] = std::clamp(Q[k], 0.0, 1.0);
            }
            // Time is counted in refreshes: a picture lasts R, and the beam reaches this row at R
            // * v.
            const double R = in.refreshes, P = in.phase, S = std::max(1.0, in.span);
            const double kp = std::max(in.persistence, 0.0001);
            const double v = (y + 0.5 - in.rect[1]) / in.rect[3];
            const double tNow = R * v, tPrev = tNow - R;
            // Scales the decay so that one picture's light over R refreshes adds up to R times its
            // colour, before brightness. For R = 2 and persistence 0.3, N is about 2.198 and the
            // two intervals after the beam passes give 1.538 and 0.462.
            const double N = R / (1 - std::pow(kp, R));
            // Replay starts at the window holding the previous picture's beam pass, at most 64
            // back, so that clipped light has built up by window 0.
            const int j0 = std::max(-64, std::min(0, int(std::floor(tPrev - P))));
            Colour carry{0, 0, 0}, shown{0, 0, 0};
            for (int j = j0; j <= 0; ++j) {
                const double start = P + j, end = start + (j == 0 ? S : 1);
                Colour sum = carry;
                double lo = std::max(start, tPrev), hi = std::min(end, tNow);
                if (lo < hi)
                    for (int k = 0; k < 3; ++k)
                        sum[k] += N * in.brightness *
                                  (std::pow(kp, lo - tPrev) - std::pow(kp, hi - tPrev)) * Q[k];
                lo = std::max(start, tNow);
                hi = std::min(end, tNow + R);
                if (lo < hi)
                    for (int k = 0; k < 3; ++k)
                        sum[k] += N * in.brightness *
                                  (std::pow(kp, lo - tNow) - std::pow(kp, hi - tNow)) * C[k];
                for (int k = 0; k < 3; ++k) {
                    // shown still holds the preceding window's light here, so this must come
                    // before it is overwritten.
                    if (j == 0 && in.late) sum[k] -= shown[k];
                    const double s = std::clamp(sum[k], 0.0, 1.0);
                    // Light above 1 moves to the next window: 1.538 shows 1 and carries 0.538. A
                    // negative sum is carried too.
                    carry[k] = sum[k] - s;
                    shown[k] = s;
                }
            }
            const uint32_t r0 = mix(uint32_t(in.index) * 0x9E3779B1u + 0x632BE5ABu);
            const uint32_t r1 = mix(r0 ^ uint32_t(y));
            const uint32_t r2 = mix(r1 ^ uint32_t(x));
            const uint32_t r3 = mix(r2 + 0x7F4A7C15u);
            for (int k = 0; k < 3; ++k) {
                double value = std::pow(shown[k], 1 / 2.2);
                // Two 10-bit fields per channel add triangular noise from -1 to just under +1
                // output step. Exact black and white are left out so they stay flat.
                if (shown[k] > 0 && shown[k] < 1)
                    value += ((r2 >> (10 * k) & 1023) + (r3 >> (10 * k) & 1023)) / (1024.0 * 255) -
                             1 / 255.0;
                o[k] = uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255));
            }
        }
    }
    return out;
}

} // namespace gfx_test
