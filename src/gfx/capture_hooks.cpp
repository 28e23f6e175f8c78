// Until the renderer's scene capture lands, the hooks keep to their switches and record
// nothing.
#include "gfx/capture_hooks.h"

#include "vtr/switches.h"

namespace kel::gfx {

bool capture_car_model_flag = false;

void capture_corners(std::uint8_t bank, std::uint32_t index, const CornerRecord&) {
    if (!vtr::capture_scene) return;
    if (capture_recorder != nullptr) capture_recorder->corners(bank, index);
}

void capture_wide_record(std::uint8_t, std::uint32_t, const std::array<std::int32_t, 8>&,
                         std::uint16_t, std::uint16_t, std::uint8_t, std::uint32_t,
                         const CornerRecord&) {
    if (vtr::wide_extra_width == 0) return;
}

DrawnCellSet& drawn_cell_set() {
    static DrawnCellSet set;
    return set;
}

} // namespace kel::gfx
