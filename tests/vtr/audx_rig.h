// A sound RAM and an AUDX model over it, with helpers to set up slots.
#pragma once

#include "vtr/audx.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace audx_rig {

using namespace kel::vtr;

// Slot register offsets and bits used by the tests.
inline constexpr uint16_t kKeyOnExecute = 0x1800;
inline constexpr uint16_t kKeyOffExecute = 0x1000;
inline constexpr uint16_t kEightBit = 0x0010;
inline constexpr uint16_t kDirect = 0x0100;
inline constexpr uint16_t kCentre = 0xE000; // direct send level 7, centred

inline uint16_t octave_bits(int octave) {
    return static_cast<uint16_t>((static_cast<unsigned>(octave) & 15) << 11);
}

struct Rig {
    std::vector<uint8_t> ram = std::vector<uint8_t>(kSoundRamSize);
    AudxModel m{ram.data()};

    Rig() { audx_write(m, 0x400, uint16_t{0x000F}); } // master volume: unity

    void word(uint32_t slot, uint32_t offset, uint16_t value) {
        audx_write(m, 0x20 * slot + offset, value);
    }
    void put16(uint32_t address, int32_t value) {
        ram[address] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8);
        ram[address + 1] = static_cast<uint8_t>(value);
    }
    std::pair<int, int> sample(int16_t cd_left = 0, int16_t cd_right = 0) {
        int l = 0, r = 0;
        audx_sample(m, l, r, cd_left, cd_right);
        return {l, r};
    }
    // A slot playing 16-bit samples at address (below 0x10000) through the centred direct
    // send; control holds the loop mode and format bits. Keys the slot on last.
    void play(uint32_t slot, uint32_t address, uint16_t control, uint16_t loop_start,
              uint16_t loop_end, uint16_t pitch, uint16_t level_word) {
        word(slot, 0x02, static_cast<uint16_t>(address));
        word(slot, 0x04, loop_start);
        word(slot, 0x06, loop_end);
        word(slot, 0x0C, level_word);
        word(slot, 0x10, pitch);
        word(slot, 0x16, kCentre);
        word(slot, 0x00, static_cast<uint16_t>(control | kKeyOnExecute));
    }
};

} // namespace audx_rig
