/*
 * Turns window size, native size and present options into rectangles, drawn sizes and shader
 * constants, keeping no state between calls. fit_aspect is the base: fit_integer falls back to it,
 * original_rect picks between the two, and enhanced_fit rounds its result to whole pixels and
 * stretches it for hidden rows. crt_constants packs such a rectangle with clamped settings for the
 * CRT pass.
 */
#include "gfx/present_fit.h"

#include <algorithm>
#include <cmath>

namespace kel::gfx {

FitRect fit_aspect(int W, int H, double a) {
    // The negated test also catches a NaN aspect, so the division below never sees zero or NaN.
    if (!(a > 0) || W <= 0 || H <= 0) return {0, 0, float(W), float(H)};
    double w = W, h = H;
    // A target wider than the aspect gets bars at the sides: 1920 x 1080 at 4/3 gives 1440 x 1080
    // at x 240.
    if (W > a * H)
        w = a * H;
    else
        h = W / a;
    return {float((W - w) / 2), float((H - h) / 2), float(w), float(h)};
}

FitRect fit_integer(int W, int H, int w, int h) {
    if (W < 1 || H < 1 || w < 1 || h < 1) return {};
    // The smaller quotient fits both ways: 320 x 224 in 1920 x 1080 gives min(4, 6) = 4, so 1280 x
    // 896 at 320, 92.
    const unsigned n = std::min(unsigned(H) / unsigned(h), unsigned(W) / unsigned(w));
    if (n >= 1) {
        const int sw = w * int(n), sh = h * int(n);
        return {float((W - sw) / 2), float((H - sh) / 2), float(sw), float(sh)};
    }
    return fit_aspect(W, H, double(w) / double(h));
}

FitRect original_rect(int W, int H, int w, int h, const PresentOptions& options) {
    return options.integerScale ? fit_integer(W, H, w, h) : fit_aspect(W, H, options.aspect);
}

EnhancedFit enhanced_fit(int W, int H, int nw, int nh, int resolution,
                         const PresentOptions& options, bool modern) {
    EnhancedFit f;
    const double a = options.aspect;
    // The drawn size.
    if (resolution >= 1) {
        const int n = std::min(resolution, 8);
        f.width = n * nw;
        f.height = n * nh;
    } else if (resolution == -1) {
        if (a > 0 && W > 0 && H > 0) {
            if (a * H < W) {
                f.width = int(a * H + 0.5);
                f.height = H;
            } else {
                f.width = W;
                f.height = int(W / a + 0.5);
            }
        } else {
            f.width = W;
            f.height = H;
        }
    } else {
        f.width = nw;
        f.height = nh;
    }
    // std::clamp needs ordered bounds, so the native sizes must not be negative.
    f.width = std::clamp(f.width, nw, 8 * nw);
    f.height = std::clamp(f.height, nh, 8 * nh);

    // The rectangle on whole pixels.
    FitRect r = fit_aspect(W, H, a);
    r = {std::floor(r.x + 0.5f), std::floor(r.y + 0.5f), std::max(1.0f, std::floor(r.width + 0.5f)),
         std::max(1.0f, std::floor(r.height + 0.5f))};
    // Rows hidden: the kept rows fill the rectangle, the hidden ones lie beyond it.
    const int t = options.hiddenTop, b = options.hiddenBottom;
    const int kept = nh - b - t;
    if ((t > 0 || b > 0) && kept > 0) {
        // With 8 rows hidden at each end of 224 and a height of 1080 at y 0, s is 1080 / 208 =
        // 5.19, y becomes -42 and the height 1163.
        const double s = double(r.height) / kept;
        r.y = float(std::floor(r.y - t * s + 0.5));
        r.height = float(std::floor(nh * s + 0.5));
    }
    f.rect = r;

    // Whole-number snap of the dot-drawing layer; modern polygons take the rectangle's size.
    if (resolution == -1) {
        // Taken after hidden rows stretched the rectangle, so this size can pass the 8 times limit
        // above.
        if (modern) {
            // A side rounded to nothing (a 1 x 1 window, a wide aspect) is no picture to draw.
            f.width = std::max(1, int(r.width));
            f.height = std::max(1, int(r.height));
        } else if (nh > 0 && f.height % nh != 0) {
            // One factor serves both sides: 1080 over 224 rows is 4.82, so n is 5 and 320 dots
            // become 1600.
            const int n = std::clamp(int(std::lround(double(r.height) / nh)), 1, 8);
            f.width = n * nw;
            f.height = n * nh;
        }
    }
    return f;
}

double roundEven(double value) {
    const double down = std::floor(value);
    // Floor keeps this in 0 to 1 for negatives too: -2.5 gives -3 and 0.5, and odd -3 moves up to
    // -2.
    const double rest = value - down;
    if (rest < 0.5) return down;
    if (rest > 0.5) return down + 1;
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

CrtConstants crt_constants(uint32_t current, uint32_t previous, const FitRect& rect,
                           int nativeWidth, int nativeHeight, const CrtParams& crt,
                           const BeamParams& beam) {
    CrtConstants c;
    c.current = current;
    c.previous = previous;
    c.rect[0] = rect.x;
    c.rect[1] = rect.y;
    c.rect[2] = rect.width;
    c.rect[3] = rect.height;
    c.nativeHeight = float(nativeHeight);
    c.nativeWidth = float(nativeWidth);
    c.mask = std::clamp(crt.mask, 0, 3);
    c.strength = std::clamp(crt.strength, 0.0f, 1.0f);
    c.refreshesPerField = crt.refreshesPerField;
    c.phase = beam.phase;
    c.persistence = std::clamp(crt.persistence, 0.0001f, 0.99f);
    c.span = std::max(1.0f, beam.span);
    c.brightness = std::clamp(crt.brightness, 0.0f, 1.0f);
    c.index = beam.index;
    c.late = beam.late ? 1 : 0;
    return c;
}

} // namespace kel::gfx
