/*
 * Maps a column of a widened picture, nw plus extra on both sides, to a source column, or returns
 * false when none applies. Layer bit and mode decide first; otherwise the grid does.
 */
#include "support/wide_reference.h"

namespace gfx_test {

namespace {

// The cell of display column c in row ny: 192 x 64 cells of 4 x 4 dots, -1 outside the grid.
int32_t cell(const std::vector<int32_t>& grid, int c, int ny) {
    // Negative columns are not caught here; callers test them first.
    if (grid.size() != 0x3000 || c > 767 || ny > 255) return -1;
    return grid[size_t(ny / 4) * 192 + size_t(c / 4)];
}

} // namespace

bool reference_wide_column(int wx, int ny, int nw, int extra, int hudMode, int32_t layerMask,
                           int screen, const std::vector<int32_t>& grid, int& column) {
    // With nw 320 and extra 53, wx 213 gives 160.
    const int stretched = nw * wx / (nw + 2 * extra);
    if (!(layerMask >> screen & 1) || hudMode == 1) {
        column = wx - extra;
        return true;
    }
    if (hudMode == 2) {
        column = stretched;
        return true;
    }
    // The order matters: the first placement whose own cell agrees wins.
    if (0 <= wx && wx < nw && cell(grid, wx, ny) == 0) {
        column = wx; // left
    } else if (0 <= wx - extra && wx - extra < nw && cell(grid, wx - extra, ny) == 1) {
        column = wx - extra; // centre
    } else if (0 <= wx - 2 * extra && wx - 2 * extra < nw && cell(grid, wx - 2 * extra, ny) == 2) {
        column = wx - 2 * extra; // right
    } else if (cell(grid, stretched, ny) == 3) {
        column = stretched;
    } else {
        return false;
    }
    return true;
}

} // namespace gfx_test
