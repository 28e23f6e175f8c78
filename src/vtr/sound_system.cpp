#include "vtr/sound_system.h"

#include <algorithm>

namespace kel::vtr {

SoundSystem::SoundSystem(uint8_t* ram) : sound_ram(ram), audx(ram) {}

void detect_sound_driver(SoundSystem&) {}

void sound_field_tick(SoundSystem&) {}

void run_sound(SoundSystem& sound, uint32_t n) {
    sound.output_queue.insert(sound.output_queue.end(), 2 * static_cast<size_t>(n), 0);
}

uint64_t take_sound_output(SoundSystem& sound, StereoFrame* dest, uint64_t max_frames) {
    uint64_t k = std::min<uint64_t>(max_frames, sound.output_queue.size() / 2);
    for (uint64_t i = 0; i < k; ++i)
        dest[i] = {sound.output_queue[2 * i], sound.output_queue[2 * i + 1]};
    sound.output_queue.erase(sound.output_queue.begin(),
                             sound.output_queue.begin() + static_cast<std::ptrdiff_t>(2 * k));
    return k;
}

} // namespace kel::vtr
