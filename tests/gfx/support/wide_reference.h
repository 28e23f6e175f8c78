// A CPU reference of the wide display's HUD columns: the display column a screen is read at in
// a widened picture, from the HUD mode, the HUD layer mask and the HUD grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx_test {

// The display column normal screen n is read at for wide column wx (0 .. nw + 2 extra - 1) in
// display row ny; false where a HUD layer is not drawn. A grid of another size than 0x3000
// cells counts as no cells.
bool reference_wide_column(int wx, int ny, int nw, int extra, int hudMode, int32_t layerMask,
                           int screen, const std::vector<int32_t>& grid, int& column);

} // namespace gfx_test
