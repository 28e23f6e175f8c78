/*
 * Resamples a picture into a rectangle of a black output by area coverage, in double precision.
 * taps finds the texels and weights along one axis; reference_box multiplies a row list by a
 * column list for each output pixel, which works because the footprint is a rectangle. upscale is
 * separate and repeats dots without filtering.
 */
#include "support/box_reference.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace gfx_test {
namespace {

struct Tap {
    int index;
    double weight;
};

// The texels under the output pixel whose centre is at c along one axis: a footprint of
// `scale` texels (at most 9, centred), each texel weighed by its covered share.
std::vector<Tap> taps(double c, double origin, double scale, int size) {
    double start = (c - 0.5 - origin) * scale, width = scale;
    // Past 9 texels only the middle 9 are kept: scale 12 moves start in by 1.5. Such a width can
    // still touch 10 texels, hence the loop's limit.
    if (scale > 9) {
        start += (scale - 9) / 2;
        width = 9;
    }
    const double end = start + width;
    std::vector<Tap> out;
    const int first = int(std::floor(std::max(start, 0.0)));
    const int last = int(std::ceil(std::min(end, double(size)))) - 1;
    // Weights divide by the full width, so a footprint hanging over the picture's edge sums to
    // less than 1 and darkens the pixel. Start 0 with scale 2.5 gives 0.4, 0.4 and 0.2.
    for (int k = first; k <= last && k < first + 10; ++k)
        out.push_back({k, (std::min(end, k + 1.0) - std::max(start, double(k))) / width});
    return out;
}

} // namespace

kel::gfx::Rgb24Picture reference_box(const kel::gfx::Rgb24Picture& in, int W, int H,
                                     const float rect[4]) {
    kel::gfx::Rgb24Picture out;
    out.width = W;
    out.height = H;
    out.pixels.assign(size_t(W) * H * 3, 0);
    const double sx = in.width / double(rect[2]), sy = in.height / double(rect[3]);
    for (int y = 0; y < H; ++y) {
        // A pixel is drawn when its centre lies in the rectangle, near edge included, far edge
        // excluded.
        if (y + 0.5 < rect[1] || y + 0.5 >= rect[1] + rect[3]) continue;
        const std::vector<Tap> rows = taps(y + 0.5, rect[1], sy, in.height);
        for (int x = 0; x < W; ++x) {
            if (x + 0.5 < rect[0] || x + 0.5 >= rect[0] + rect[2]) continue;
            const std::vector<Tap> cols = taps(x + 0.5, rect[0], sx, in.width);
            double sum[3] = {0, 0, 0};
            for (const Tap& r : rows)
                for (const Tap& c : cols)
                    for (int k = 0; k < 3; ++k)
                        sum[k] += r.weight * c.weight *
                                  in.pixels[(size_t(r.index) * in.width + c.index) * 3 + k] / 255.0;
            for (int k = 0; k < 3; ++k)
                out.pixels[(size_t(y) * W + x) * 3 + k] =
                    uint8_t(std::lround(std::clamp(sum[k], 0.0, 1.0) * 255));
        }
    }
    return out;
}

kel::gfx::Rgb24Picture upscale(const kel::gfx::Rgb24Picture& p, int n) {
    kel::gfx::Rgb24Picture o;
    o.width = p.width * n;
    o.height = p.height * n;
    o.pixels.resize(size_t(o.width) * o.height * 3);
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x)
            for (int k = 0; k < 3; ++k)
                o.pixels[(size_t(y) * o.width + x) * 3 + k] =
                    p.pixels[(size_t(y / n) * p.width + x / n) * 3 + k];
    return o;
}

} // namespace gfx_test
