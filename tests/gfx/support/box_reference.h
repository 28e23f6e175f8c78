// The box pass on the CPU: each output pixel the area-weighted mean of the picture's texels under
// it, the rectangle filled, everything else black.
#pragma once

#include "gfx/picture.h"

namespace gfx_test {

// rect: x, y, width, height in output pixels.
kel::gfx::Rgb24Picture reference_box(const kel::gfx::Rgb24Picture& picture, int outWidth,
                                     int outHeight, const float rect[4]);

} // namespace gfx_test
