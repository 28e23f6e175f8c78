// The CRT pass on the CPU, in double precision: native dots, the line Gaussian, scanlines, glow,
// the phosphor masks and the beam's refresh windows with their dither.
#pragma once

#include "gfx/picture.h"
#include "gfx/renderer.h"

namespace gfx_test {

// The picture (and the previous one, the same size) drawn into rect (x, y, width, height) of an
// output of outWidth x outHeight; the values as the pass receives them (already clamped).
struct CrtInputs {
    const kel::gfx::Rgb24Picture* current = nullptr;
    const kel::gfx::Rgb24Picture* previous = nullptr;
    int nativeWidth = 0, nativeHeight = 0;
    int outWidth = 0, outHeight = 0;
    double rect[4] = {0, 0, 0, 0};
    int mask = 0;
    double strength = 0, refreshes = 0, phase = 0, persistence = 0.3, span = 1, brightness = 1;
    int index = 0;
    bool late = false;
};

kel::gfx::Rgb24Picture reference_crt(const CrtInputs& in);

} // namespace gfx_test
