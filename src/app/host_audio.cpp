/*
 * Moves one field's sound from the machine to the host's speakers and refills the machine's CD
 * audio from the disc. Each pump first drains the machine's output into a ring buffer and hands it
 * to the FAudio voice, then compares the drive's play position with the CD stream and appends the
 * missing sectors. The ring and the stream keep their place between calls. The voice plays
 * straight from the ring's memory, so a buffer must not be refilled while it is queued.
 */
#include "app/host_audio.h"

#include "cd/chd_disc.h"
#include "vtr/machine.h"
#include "vtr/sound_system.h"

#include <FAudio.h>

#include <cstring>

namespace kel::app {

void AudioRing::pump(vtr::SoundSystem& sound, AudioVoice& voice, HostAudioStats& stats) {
    static_assert(sizeof(vtr::StereoFrame) == 4);
    auto* dest = reinterpret_cast<vtr::StereoFrame*>(buffers_[next_].data());
    // The frames leave the sound queue before the voice is asked, so a full voice loses this
    // field's sound instead of letting delay build up. On a drop next_ stays put and the same
    // buffer is overwritten next time.
    const uint64_t taken = vtr::take_sound_output(sound, dest, kAudioBufferFrames);
    if (taken == 0) return;
    const uint32_t queued = voice.queuedBuffers();
    stats.queued = queued;
    // At most seven of the eight buffers are queued, so buffers_[next_] was free to write even
    // before this check.
    if (queued >= kAudioMaxQueued) {
        ++stats.dropped;
        return;
    }
    if (queued == 0 && submittedBefore_) ++stats.underruns;
    voice.submit(buffers_[next_].data(), uint32_t(taken * 4));
    submittedBefore_ = true;
    next_ = (next_ + 1) % kAudioBuffers;
    stats.queued = queued + 1;
}

namespace {

constexpr uint32_t kSectorFrames = 588;

// The 2352 bytes of a CD position, or false for silence.
bool read_cd_sector(const cd::CdDriveState& drive, const cd::ChdDisc& disc, uint32_t sector,
                    uint8_t* out) {
    // The drive's own track is the fallback for a sector that no table entry covers.
    int track = drive.track;
    for (int n = 99; n >= 1; --n) {
        const cd::CdTocEntry& e = drive.toc.entries[size_t(n)];
        if (e.end != 0 && e.start <= sector && sector < e.end) {
            track = n;
            break;
        }
    }
    if (track < 1 || track > 99) return false;
    for (const cd::Track& t : disc.tracks()) {
        if (t.number != track || t.type != "AUDIO") continue;
        // With a table start of 1000 and 150 stored pregap frames, base is 850 and sector 900
        // reads frame 50. The check against base comes before the subtraction, which would wrap in
        // unsigned numbers.
        uint32_t base = drive.toc.entries[size_t(track)].start;
        if (t.pregapStored()) base -= uint32_t(t.pregap); // the image holds the pregap
        if (sector < base) return false;
        const uint32_t index = sector - base;
        if (index >= uint32_t(t.frames)) return false;
        return disc.readTrackFrame(t, index, out);
    }
    return false;
}

} // namespace

void stream_cdda(CddaStream& s, const cd::CdDriveState& drive, vtr::SoundSystem& sound,
                 const cd::ChdDisc& disc, HostAudioStats& stats) {
    const bool playing = drive.status == 3;
    const uint32_t pos = drive.position;
    // The slack is added on either side rather than subtracted, so a position near 0 can't wrap.
    // With next at 103, positions 98 to 108 carry on, while 97 or 109 restart the stream.
    if (!playing || pos + kCddaSlack < s.next || s.next + kCddaSlack < pos) {
        if (sound.cdda_queue.size() != sound.cdda_consumed || s.streaming) {
            sound.cdda_queue.clear();
            sound.cdda_consumed = 0;
        }
        if (playing && s.streaming) ++stats.cddaResyncs;
        s.streaming = false;
        s.next = pos;
        if (!playing) {
            stats.cddaBacklog = 0;
            return;
        }
    }
    uint8_t bytes[2352];
    // From position 100 a fresh stream reads sectors 100 to 102; one sector of progress then costs
    // one read.
    while (s.next < pos + kCddaAhead && s.next < drive.end) {
        if (!read_cd_sector(drive, disc, s.next, bytes)) std::memset(bytes, 0, sizeof bytes);
        for (uint32_t i = 0; i < kSectorFrames; ++i) {
            const uint8_t* p = bytes + 4 * i;
            vtr::StereoFrame f;
            f.left = int16_t(uint16_t(p[0] | (p[1] << 8)));
            f.right = int16_t(uint16_t(p[2] | (p[3] << 8)));
            sound.cdda_queue.push_back(f);
        }
        const size_t unread = sound.cdda_queue.size() - size_t(sound.cdda_consumed);
        if (unread > kCddaMaxUnread) sound.cdda_consumed += unread - kCddaMaxUnread;
        ++s.next;
        s.streaming = true;
    }
    stats.cddaBacklog =
        uint32_t((sound.cdda_queue.size() - size_t(sound.cdda_consumed)) / kSectorFrames);
}

namespace {

class SourceVoice final : public AudioVoice {
  public:
    FAudioSourceVoice* voice = nullptr;
    uint32_t queuedBuffers() override {
        FAudioVoiceState state{};
        FAudioSourceVoice_GetState(voice, &state, FAUDIO_VOICE_NOSAMPLESPLAYED);
        return state.BuffersQueued;
    }
    void submit(const uint8_t* bytes, uint32_t size) override {
        FAudioBuffer buffer{};
        buffer.AudioBytes = size;
        // The voice reads the samples through this pointer while playing; just the small
        // descriptor may go out of scope after the call.
        buffer.pAudioData = bytes;
        FAudioSourceVoice_SubmitSourceBuffer(voice, &buffer, nullptr);
    }
};

class FAudioAudio final : public HostAudio {
  public:
    explicit FAudioAudio(const cd::ChdDisc& disc) : disc_(disc) {}
    // Voices go before the engine, and the source voice before the mastering voice it feeds. ring_
    // is destroyed after this body, so its bytes last until playback has ended.
    ~FAudioAudio() override {
        if (voice_.voice) FAudioVoice_DestroyVoice(voice_.voice);
        if (master_) FAudioVoice_DestroyVoice(master_);
        if (engine_) FAudio_Release(engine_);
    }

    // A failed step sets its pointer back to null, so the destructor releases just what the
    // earlier steps made.
    bool open(std::string& error) {
        if (FAudioCreate(&engine_, 0, FAUDIO_DEFAULT_PROCESSOR) != 0) {
            engine_ = nullptr;
            error = "FAudioCreate failed";
            return false;
        }
        if (FAudio_CreateMasteringVoice(engine_, &master_, FAUDIO_DEFAULT_CHANNELS,
                                        FAUDIO_DEFAULT_SAMPLERATE, 0, 0, nullptr) != 0) {
            master_ = nullptr;
            error = "no audio output device";
            return false;
        }
        FAudioWaveFormatEx format{};
        format.wFormatTag = FAUDIO_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = 44100;
        format.nAvgBytesPerSec = 176400;
        format.nBlockAlign = 4;
        format.wBitsPerSample = 16;
        if (FAudio_CreateSourceVoice(engine_, &voice_.voice, &format, 0, 2.0f, nullptr, nullptr,
                                     nullptr) != 0) {
            voice_.voice = nullptr;
            error = "CreateSourceVoice failed";
            return false;
        }
        FAudioSourceVoice_Start(voice_.voice, 0, FAUDIO_COMMIT_NOW);
        return true;
    }

    void pump(vtr::Machine& machine) override {
        ring_.pump(machine.sound, voice_, stats_);
        stream_cdda(stream_, machine.cd, machine.sound, disc_, stats_);
    }
    // Stopping keeps the queued buffers, so playback resumes where it stopped; pumping meanwhile
    // would fill the queue and then drop sound.
    void setPaused(bool paused) override {
        if (!voice_.voice) return;
        if (paused)
            FAudioSourceVoice_Stop(voice_.voice, 0, FAUDIO_COMMIT_NOW);
        else
            FAudioSourceVoice_Start(voice_.voice, 0, FAUDIO_COMMIT_NOW);
    }
    void setSpeed(double ratio) override {
        if (voice_.voice)
            FAudioSourceVoice_SetFrequencyRatio(voice_.voice, float(ratio), FAUDIO_COMMIT_NOW);
    }
    HostAudioStats stats() const override { return stats_; }

  private:
    const cd::ChdDisc& disc_;
    FAudio* engine_ = nullptr;
    FAudioMasteringVoice* master_ = nullptr;
    SourceVoice voice_;
    AudioRing ring_;
    CddaStream stream_;
    HostAudioStats stats_;
};

} // namespace

std::unique_ptr<HostAudio> open_host_audio(const cd::ChdDisc& disc, std::string& error) {
    auto audio = std::make_unique<FAudioAudio>(disc);
    if (!audio->open(error)) return nullptr;
    return audio;
}

} // namespace kel::app
