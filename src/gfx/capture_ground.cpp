// The capture of the course ground: not attached yet; no ground is captured.
#include "gfx/capture.h"

namespace kel::gfx {

void capture_ground(std::vector<DrawItem>&) {}

} // namespace kel::gfx
