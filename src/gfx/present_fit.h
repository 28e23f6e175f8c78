// Where a picture goes in the window and at what size an enhanced picture is drawn: pure
// arithmetic, shared by the presents, the pictures off-screen and their tests.
#pragma once

#include "gfx/renderer.h"

#include <cstdint>

namespace kel::gfx {

// A rectangle in target pixels.
struct FitRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const FitRect&) const = default;
};

// The largest rectangle of the aspect centred in W x H; the whole target when the aspect, W or
// H is not above 0.
FitRect fit_aspect(int targetWidth, int targetHeight, double aspect);

// The picture at the largest whole-number scale that fits, centred on whole pixels; the aspect
// fit of w / h when even scale 1 does not fit; all zeros when a size is below 1.
FitRect fit_integer(int targetWidth, int targetHeight, int width, int height);

// The rectangle of the original picture (w x h dots) in the swap chain (W x H).
FitRect original_rect(int targetWidth, int targetHeight, int width, int height,
                      const PresentOptions& options);

// The size an enhanced picture is drawn at and where it goes in the swap chain.
struct EnhancedFit {
    int width = 0, height = 0; // the drawn picture
    FitRect rect;              // in the swap chain, on whole pixels
};

// For a swap chain of W x H, a native picture of nw (extra columns included) x nh dots, the
// resolution (-1 the window, n >= 1 n times, anything else native) and the options' aspect and
// rows hidden; modern: the ZRA1 layer is drawn by modern polygons (drawn at the rectangle's
// size rather than at a whole multiple).
EnhancedFit enhanced_fit(int targetWidth, int targetHeight, int nativeWidth, int nativeHeight,
                         int resolution, const PresentOptions& options, bool modern);

// Rounding to the nearest whole number, halves to the even neighbour.
double roundEven(double value);

// The 17 push constants of the CRT pass: the heap indices of the current and the previous
// picture, the rectangle, the native height and width, then the CRT and beam values with their
// clamps (mask 0..3, strength 0..1, persistence 0.0001..0.99, span at least 1, brightness 0..1).
struct CrtConstants {
    uint32_t current = 0, previous = 0;
    float rect[4] = {0, 0, 0, 0};
    float nativeHeight = 0, nativeWidth = 0;
    int32_t mask = 0;
    float strength = 0, refreshesPerField = 0, phase = 0, persistence = 0, span = 0, brightness = 0;
    int32_t index = 0;
    int32_t late = 0;
};
static_assert(sizeof(CrtConstants) == 17 * 4);
CrtConstants crt_constants(uint32_t current, uint32_t previous, const FitRect& rect,
                           int nativeWidth, int nativeHeight, const CrtParams& crt,
                           const BeamParams& beam);

} // namespace kel::gfx
