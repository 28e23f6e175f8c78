// The sound side of the machine: sound RAM, the AUDX model, the driver state,
// the output queue and the CD-DA queue. A plain value: snapshots copy it whole.
#pragma once

#include "vtr/audx.h"

#include <cstdint>
#include <vector>

namespace kel::vtr {

// One stereo sample pair: the unit of the output and CD-DA queues.
struct StereoFrame {
    int16_t left = 0;
    int16_t right = 0;
};

struct SoundSystem {
    explicit SoundSystem(uint8_t* sound_ram);

    uint8_t* sound_ram = nullptr; // 512 KB, not owned
    AudxModel audx;
    uint8_t kovex_version_kind = 0;
    uint8_t kovex_active = 0;
    uint8_t brume_active = 0;
    uint8_t keep_all_output = 0;
    uint32_t kovex_voice_count = 0;
    uint32_t kovex_timer_count = 0;
    std::vector<int16_t> output_queue; // left and right interleaved
    std::vector<StereoFrame> cdda_queue;
    uint64_t cdda_consumed = 0;
};

// Starts the driver that the game loaded into sound RAM (ORMA sound-on).
void detect_sound_driver(SoundSystem& sound);

// One tick of the active driver: takes the host's posted messages.
void sound_field_tick(SoundSystem& sound);

// Renders n samples at 44,100 Hz into the output queue, mixing the CD-DA queue.
void run_sound(SoundSystem& sound, uint32_t n);

// Moves up to max_frames frames from the head of the output queue; returns the count.
uint64_t take_sound_output(SoundSystem& sound, StereoFrame* dest, uint64_t max_frames);

} // namespace kel::vtr
