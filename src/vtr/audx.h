// Model of the AUDX sound processor: 32 slots over the 512 KB sound RAM.
#pragma once

#include <cstdint>

namespace kel::vtr {

struct AudxModel {
    explicit AudxModel(uint8_t* sound_ram);

    uint8_t* sound_ram = nullptr; // 512 KB, big-endian console bytes, not owned
    bool dsp_enabled = true;
};

// Zeroes the register file, releases all 32 slots and clears the effect state.
void audx_reset(AudxModel& model);

struct StereoOut {
    int16_t left = 0;
    int16_t right = 0;
};

// One output sample at 44,100 Hz with the given CD-DA input.
StereoOut audx_sample(AudxModel& model, int16_t cdda_left, int16_t cdda_right);

} // namespace kel::vtr
