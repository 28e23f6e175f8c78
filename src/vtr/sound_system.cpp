#include "vtr/sound_system.h"

#include "vtr/kovex_io.h"

#include <algorithm>
#include <cstring>

namespace kel::vtr {

void SoundOutputQueue::reserve(size_t frames) {
    if (frames <= buf_.size()) return;
    size_t cap = buf_.empty() ? 4096 : buf_.size();
    while (cap < frames) cap *= 2;
    std::vector<StereoFrame> next(cap);
    for (size_t i = 0; i < count_; ++i) next[i] = (*this)[i];
    buf_.swap(next);
    head_ = 0;
}

void SoundOutputQueue::append(const StereoOut* frames, size_t n) {
    if (count_ + n > buf_.size()) reserve(count_ + n);
    const size_t mask = buf_.size() - 1;
    const size_t tail = (head_ + count_) & mask;
    const size_t first = std::min(n, buf_.size() - tail); // up to the end of the ring
    StereoFrame* to = buf_.data();
    for (size_t i = 0; i < first; ++i) to[tail + i] = {frames[i].left, frames[i].right};
    for (size_t i = first; i < n; ++i) to[i - first] = {frames[i].left, frames[i].right};
    count_ += n;
}

size_t SoundOutputQueue::take(StereoFrame* dest, size_t max) {
    size_t k = std::min(max, count_);
    if (k == 0) return 0;
    size_t first = std::min(k, buf_.size() - head_);
    std::memcpy(dest, buf_.data() + head_, first * sizeof(StereoFrame));
    std::memcpy(dest + first, buf_.data(), (k - first) * sizeof(StereoFrame));
    drop(k);
    return k;
}

void SoundOutputQueue::drop(size_t n) {
    n = std::min(n, count_);
    if (n == 0) return;
    head_ = (head_ + n) & (buf_.size() - 1);
    count_ -= n;
}

SoundSystem::SoundSystem(uint8_t* ram) : sound_ram(ram), audx(ram) {}

namespace {

// The drivers' steps between output samples.
// Every 88 Kovex samples: the driver's timer tick, then its event processing, so the
// events the players posted are performed at once.
void driver_kovex_timer(SoundSystem& sound) {
    kovex_timer_tick(sound);
    kovex_process_events(sound);
}
// Every 178 Kovex samples: the driver's voice tick.
void driver_kovex_voice(SoundSystem& sound) {
    kovex_voice_tick(sound);
}

// The next k samples (at most kAudxBlockSamples) into the output queue, each with its
// CD-DA frame (the first one not yet mixed, or silence); no driver step runs between them.
void render_block(SoundSystem& sound, uint32_t k) {
    // Written whole before they are read, so kept off the stack and never cleared.
    thread_local StereoOut cd[kAudxBlockSamples];
    thread_local StereoOut out[kAudxBlockSamples];
    const size_t queued = sound.cdda_queue.size();
    const uint64_t consumed = sound.cdda_consumed;
    const uint32_t have =
        consumed < queued ? static_cast<uint32_t>(std::min<uint64_t>(k, queued - consumed)) : 0;
    const StereoFrame* from = sound.cdda_queue.data() + (have ? consumed : 0);
    for (uint32_t i = 0; i < have; ++i) cd[i] = {from[i].left, from[i].right};
    for (uint32_t i = have; i < k; ++i) cd[i] = {};
    sound.cdda_consumed = consumed + have;
    audx_render(sound.audx, cd, out, k);
    sound.output_queue.append(out, k);
}

// Samples left before a step every period samples, given the count since the last one.
inline uint32_t until_step(uint32_t count, uint32_t period) {
    return count + 1 >= period ? 1 : period - count;
}

} // namespace

// Driver hooks.
namespace {

void point_brume(SoundSystem& sound) {
    sound.brume.sound_ram = sound.sound_ram;
    sound.brume.audx = &sound.audx;
}

bool holds_brume(const SoundSystem& sound) {
    return std::memcmp(sound.sound_ram + kBrumeIdText, "Brume", 5) == 0;
}

} // namespace

void detect_sound_driver(SoundSystem& sound) {
    if (holds_brume(sound)) {
        audx_reset(sound.audx);
        point_brume(sound);
        brume_start(sound.brume);
        sound.kovex_active = 0;
        sound.brume_active = 1;
        return;
    }
    // Anything else is taken as the Kovex driver; its text tells the version.
    const uint8_t* id = sound.sound_ram + kKovexIdText;
    if (std::memcmp(id, "Kovex ", 6) == 0)
        sound.kovex_version_kind = 1;
    else if (std::memcmp(id, "Ver1.40-c<KOVEX>", 16) == 0)
        sound.kovex_version_kind = 2;
    else if (std::memcmp(id, "Ver1.", 5) == 0)
        sound.kovex_version_kind = 0;
    kovex_start_audx(sound);
    kovex_start_state(sound);
    sound.kovex_voice_count = 0;
    sound.kovex_timer_count = 0;
    sound.kovex.tick_count = 0;
    static constexpr uint8_t kWork[8] = {0x00, 0x07, 0xF0, 0x00, 0x00, 0x00, 0x08, 0x00};
    std::memcpy(sound.sound_ram + kKovexStreamArea, kWork, sizeof kWork);
    sound.kovex_active = 1;
}

void sound_field_tick(SoundSystem& sound) {
    if (sound.brume_active) {
        point_brume(sound);
        brume_field_step(sound.brume);
        return;
    }
    if (!sound.kovex_active) return;
    uint8_t* ram = sound.sound_ram;
    const bool handshake = (ram[kKovexHandshakeMode] & 0x80) != 0;
    if (handshake && (ram[kKovexHostHandshake] & 0x80) == 0) return;
    for (uint32_t b = kKovexCommandBlocks; b < kKovexCommandBlocks + 0x80; b += 16) {
        if (ram[b] == 0) continue;
        kovex_log_command(sound, b);
        kovex_execute_command(sound, b);
        ram[b] = ram[b + 1] = 0;
    }
    if (handshake) ram[kKovexHostHandshake] &= 0x7F;
    kovex_process_events(sound);
}

void run_sound(SoundSystem& sound, uint32_t n) {
    sound.audx.sound_ram = sound.sound_ram;
    sound.output_queue.reserve(sound.output_queue.size() + n);
    if (sound.brume_active) {
        point_brume(sound);
        // A block ends with the first sample whose tick may fire a timer; the ticks of
        // the samples before it only count down, so they may run after the block.
        for (uint32_t i = 0; i < n;) {
            const uint32_t quiet = brume_quiet_ticks(sound.brume);
            const uint32_t up_to = quiet == UINT32_MAX ? quiet : quiet + 1;
            const uint32_t k = std::min({n - i, kAudxBlockSamples, up_to});
            render_block(sound, k);
            // After every sample the driver's sample tick (its pointers are set to this
            // system's sound RAM and model before the loop); only the last may fire.
            brume_sample_ticks(sound.brume, k);
            i += k;
        }
    } else if (sound.kovex_active) {
        // Every step runs after its own sample: the samples up to the next step due are
        // counted as behind, and the model renders them when the driver first needs it
        // to (audx_catch_up) or once they fill a block.
        for (uint32_t i = 0; i < n;) {
            const uint32_t k = std::min({n - i, kAudxBlockSamples - sound.audx_behind,
                                         until_step(sound.kovex_timer_count, 88),
                                         until_step(sound.kovex_voice_count, 178)});
            sound.audx_behind += k;
            // The counts of the samples before the last of these reach neither period.
            sound.kovex_timer_count += k - 1;
            sound.kovex_voice_count += k - 1;
            if (++sound.kovex_timer_count >= 88) {
                sound.kovex_timer_count = 0;
                driver_kovex_timer(sound);
            }
            if (++sound.kovex_voice_count >= 178) {
                sound.kovex_voice_count = 0;
                driver_kovex_voice(sound);
            }
            if (sound.audx_behind == kAudxBlockSamples) audx_catch_up(sound);
            i += k;
        }
        audx_catch_up(sound);
    } else {
        for (uint32_t i = 0; i < n; ++i) sound.output_queue.push({});
        sound.cdda_consumed = std::min<uint64_t>(sound.cdda_consumed + n, sound.cdda_queue.size());
    }

    if (!sound.keep_all_output && sound.output_queue.size() > kSoundOutputLimit)
        sound.output_queue.drop(sound.output_queue.size() - kSoundOutputLimit);

    if (sound.cdda_consumed != 0) {
        // The host may have raised the count past the queue: never erase beyond it.
        size_t used =
            static_cast<size_t>(std::min<uint64_t>(sound.cdda_consumed, sound.cdda_queue.size()));
        sound.cdda_queue.erase(sound.cdda_queue.begin(),
                               sound.cdda_queue.begin() + static_cast<std::ptrdiff_t>(used));
        sound.cdda_consumed = 0;
    }
}

void audx_catch_up(SoundSystem& sound) {
    const uint32_t k = sound.audx_behind;
    if (k == 0) return;
    sound.audx_behind = 0;
    render_block(sound, k);
}

uint64_t take_sound_output(SoundSystem& sound, StereoFrame* dest, uint64_t max_frames) {
    if (dest == nullptr) return 0;
    size_t max = static_cast<size_t>(std::min<uint64_t>(max_frames, sound.output_queue.size()));
    return sound.output_queue.take(dest, max);
}

void audx_write_slot_byte(SoundSystem& sound, uint32_t slot, uint32_t offset, uint8_t value) {
    if (slot >= kAudxSlots || offset >= 0x20) return;
    kovex::reg_byte(sound, 0x20 * slot + offset, value); // the model catches up first if need be
}

} // namespace kel::vtr
