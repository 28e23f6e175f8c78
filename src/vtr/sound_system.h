// The sound side of the machine: sound RAM, the AUDX model, the driver state,
// the output queue and the CD-DA queue. A plain value: snapshots copy it whole,
// and a copy never points into its source (the model's sound RAM pointer is set
// again from the record's own before every render).
#pragma once

#include "vtr/audx.h"
#include "vtr/brume.h"
#include "vtr/kovex.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kel::vtr {

// One stereo sample pair: the unit of the output and CD-DA queues.
struct StereoFrame {
    int16_t left = 0;
    int16_t right = 0;
    friend bool operator==(const StereoFrame&, const StereoFrame&) = default;
};

// The most frames the output queue keeps after a render (one second), unless all
// output is kept.
inline constexpr size_t kSoundOutputLimit = 44100;

// Ring of rendered frames, oldest first. Taking from the head moves an index, never
// the remaining frames.
class SoundOutputQueue {
  public:
    size_t size() const { return count_; } // frames
    bool empty() const { return count_ == 0; }
    // The i-th oldest frame (i below size()).
    StereoFrame operator[](size_t i) const { return buf_[(head_ + i) & (buf_.size() - 1)]; }

    // Room for at least this many frames in all, keeping the order.
    void reserve(size_t frames);
    void push(StereoFrame frame) {
        if (count_ == buf_.size()) reserve(count_ + 1);
        buf_[(head_ + count_) & (buf_.size() - 1)] = frame;
        ++count_;
    }
    // Appends n frames, as n pushes do.
    void append(const StereoOut* frames, size_t n);
    // Moves up to max frames from the head into dest; returns the count.
    size_t take(StereoFrame* dest, size_t max);
    // Removes the oldest n frames (all when n is larger).
    void drop(size_t n);
    void clear() { head_ = count_ = 0; }

    // Equal when both hold the same frames in the same order.
    friend bool operator==(const SoundOutputQueue& a, const SoundOutputQueue& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i])) return false;
        return true;
    }

  private:
    std::vector<StereoFrame> buf_; // size 0 or a power of two
    size_t head_ = 0;
    size_t count_ = 0;
};

struct SoundSystem {
    explicit SoundSystem(uint8_t* sound_ram);

    uint8_t* sound_ram = nullptr; // 512 KB, not owned
    AudxModel audx;
    BrumeDriver brume; // its two pointers are set again before every call into it
    uint8_t kovex_version_kind = 0;
    uint8_t kovex_active = 0;
    uint8_t brume_active = 0;
    uint8_t keep_all_output = 0; // no one-second trim of the output queue
    uint32_t kovex_voice_count = 0;
    uint32_t kovex_timer_count = 0;
    KovexDriver kovex;
    SoundOutputQueue output_queue;
    std::vector<StereoFrame> cdda_queue; // appended by the host, consumed from the head
    uint64_t cdda_consumed = 0;          // frames of cdda_queue already mixed
    // Samples whose Kovex driver steps have run but which the AUDX model has not yet
    // rendered; 0 outside run_sound (see audx_catch_up).
    uint32_t audx_behind = 0;
};

// Starts the driver that the game loaded into sound RAM (ORMA sound-on).
void detect_sound_driver(SoundSystem& sound);

// One tick of the active driver: takes the host's posted messages (Brume) or command
// blocks (Kovex).
void sound_field_tick(SoundSystem& sound);

// Renders n samples at 44,100 Hz into the output queue, mixing one CD-DA frame into
// each; with no driver active the output is silent and the CD-DA frames are dropped.
void run_sound(SoundSystem& sound, uint32_t n);

// Renders the samples the AUDX model is behind the Kovex driver. Within run_sound the
// driver's steps run at their samples while the model renders in blocks that span steps;
// the driver calls this before it reads what rendering writes (the slots' state, the
// bytes from 0xEC0) or changes what it reads (a register byte, a key execution, a sound
// RAM byte), so the output is as if every step ran between two rendered samples.
void audx_catch_up(SoundSystem& sound);

// Moves up to max_frames frames from the head of the output queue; returns the count.
uint64_t take_sound_output(SoundSystem& sound, StereoFrame* dest, uint64_t max_frames);

// One register byte of a slot (slot 0-31, offset 0-31) by the byte rule; other slots
// and offsets are ignored.
void audx_write_slot_byte(SoundSystem& sound, uint32_t slot, uint32_t offset, uint8_t value);

} // namespace kel::vtr
