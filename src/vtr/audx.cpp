#include "vtr/audx.h"

namespace kel::vtr {

AudxModel::AudxModel(uint8_t* ram) : sound_ram(ram) {
    audx_reset(*this);
}

void audx_reset(AudxModel&) {}

StereoOut audx_sample(AudxModel&, int16_t, int16_t) {
    return {};
}

} // namespace kel::vtr
