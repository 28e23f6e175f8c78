// The box pass on the CPU: each output pixel the area-weighted mean of the picture's texels under
// it, the rectangle filled, everything else black. And the nearest upscale the enhanced pictures
// are compared with.
#pragma once

#include "gfx/picture.h"

namespace gfx_test {

// rect: x, y, width, height in output pixels.
kel::gfx::Rgb24Picture reference_box(const kel::gfx::Rgb24Picture& picture, int outWidth,
                                     int outHeight, const float rect[4]);

// The picture n times as wide and as high, every dot a block of n x n.
kel::gfx::Rgb24Picture upscale(const kel::gfx::Rgb24Picture& picture, int n);

} // namespace gfx_test
