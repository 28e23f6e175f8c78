// The host audio of play: the field's sound from the machine's output queue to
// the speakers through a ring of eight 2048-frame buffers (at most seven
// queued), and the CD-DA stream that keeps the machine's CD-DA queue filled
// from the disc's audio tracks at the drive's play position. FAudio plays.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace kel::cd {
class ChdDisc;
struct CdDriveState;
} // namespace kel::cd

namespace kel::vtr {
class Machine;
struct SoundSystem;
} // namespace kel::vtr

namespace kel::app {

struct HostAudioStats {
    uint32_t queued = 0;      // buffers queued as last reported, plus one just submitted
    uint32_t cddaBacklog = 0; // whole sectors of unread CD-DA frames
    uint64_t dropped = 0;     // fields whose sound found the queue full
    uint64_t underruns = 0;   // the queue ran empty after earlier submissions
    uint64_t cddaResyncs = 0; // the stream restarted while it was streaming a playing drive
};

class HostAudio {
  public:
    virtual ~HostAudio() = default;
    // Moves the field's new sound to the output and feeds the CD-DA queue.
    virtual void pump(vtr::Machine& machine) = 0;
    virtual void setPaused(bool paused) = 0;
    // The playback speed ratio (1.0 = 44,100 Hz; at most 2.0).
    virtual void setSpeed(double ratio) = 0;
    virtual HostAudioStats stats() const = 0;
};

// What the ring submits to: a source voice of 16-bit stereo at 44,100 Hz.
class AudioVoice {
  public:
    virtual ~AudioVoice() = default;
    virtual uint32_t queuedBuffers() = 0;
    // Queues bytes (whole stereo frames) that stay untouched until played.
    virtual void submit(const uint8_t* bytes, uint32_t size) = 0;
};

inline constexpr size_t kAudioBuffers = 8;
inline constexpr size_t kAudioBufferFrames = 2048;
inline constexpr uint32_t kAudioMaxQueued = 7; // the buffer being filled is never one still played

class AudioRing {
  public:
    // Takes up to 2048 frames from the output queue into the next buffer and
    // submits them, or drops them when seven buffers are queued.
    void pump(vtr::SoundSystem& sound, AudioVoice& voice, HostAudioStats& stats);
    size_t nextIndex() const { return next_; }
    const uint8_t* buffer(size_t i) const { return buffers_[i].data(); }

  private:
    std::array<std::array<uint8_t, kAudioBufferFrames * 4>, kAudioBuffers> buffers_{};
    size_t next_ = 0;
    bool submittedBefore_ = false;
};

inline constexpr uint32_t kCddaAhead = 3;         // sectors read ahead of the play position
inline constexpr uint32_t kCddaSlack = 5;         // a larger move restarts the stream
inline constexpr size_t kCddaMaxUnread = 8 * 588; // frames kept unread

// The CD-DA stream's position and flag.
struct CddaStream {
    uint32_t next = 0;      // the next sector to read, counted like the drive's positions
    bool streaming = false; // sectors were appended since the last resync
};

// One step after the field's sound was rendered: restarts the stream when the
// drive stopped or moved by more than 5 sectors, then reads sectors until 3 lie
// ahead of the play position (never past the play range's end). A sector
// outside the disc's audio tracks, or one that cannot be read, is silence.
void stream_cdda(CddaStream& stream, const cd::CdDriveState& drive, vtr::SoundSystem& sound,
                 const cd::ChdDisc& disc, HostAudioStats& stats);

// FAudio's engine, mastering voice and one source voice, made and started.
// Null with "FAudioCreate failed", "no audio output device" or
// "CreateSourceVoice failed" in error.
std::unique_ptr<HostAudio> open_host_audio(const cd::ChdDisc& disc, std::string& error);

} // namespace kel::app
