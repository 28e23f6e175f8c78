// Where a picture goes in the window and at what size an enhanced picture is drawn: pure
// arithmetic, shared by the presents, the pictures off-screen and their tests.
#pragma once

#include "gfx/renderer.h"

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

} // namespace kel::gfx
