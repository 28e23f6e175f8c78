// The CRT beam lock of play: with the beam on, every refresh of a fast display
// is presented and the field clock follows the display's flips, locked to a
// whole number of refreshes a field when the display's rate allows it, else a
// fractional clock; the sound's speed is trimmed to the locked rate, and the
// beam turns itself off when the display does not keep up. The logic works on
// the flip times a BeamHost reports, so it runs on scripted times in tests.
#pragma once

#include "app/frame_log.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kel::app {

// One refresh for the CRT pass: how far into the field it lies (in refreshes),
// 1 + the refreshes missed before it, whether the field started a refresh
// late, and the low 32 bits of the refresh counter.
struct BeamRefresh {
    float phase = 0;
    float span = 1;
    uint8_t late = 0;
    int32_t index = 0;
};

// What the beam needs of the renderer, the audio and the clock.
class BeamHost {
  public:
    virtual ~BeamHost() = default;
    // Waits (at most 100 ms) until the swap chain takes another present; the
    // time after the wait (the runtime's time base) and whether it blocked.
    virtual bool waitFrameLatency(int64_t& after_ns, bool& blocked) = 0;
    virtual void setBeam(const BeamRefresh& refresh) = 0;
    // Draws the field's new picture with the CRT pass and presents it.
    virtual bool presentFrame() = 0;
    // The CRT pass again over the last picture, presented at once.
    virtual bool redrawBeam(const BeamRefresh& refresh) = 0;
    // The CRT parameters' refreshes a field (0 = beam off) to the renderer.
    virtual void setCrtRefreshes(float refreshes) = 0;
    // 0 SDR, 1 HDR, anything else unknown.
    virtual int hdrOutput() = 0;
    // The sound's playback speed; ignored without audio.
    virtual void setSoundSpeed(double ratio) = 0;
    // Buffers queued in the host audio; 0 without audio.
    virtual int32_t audioQueued() = 0;
    // The beam turned off: ordinary presents and pacing from the next field.
    virtual void beamStopped() = 0;
    virtual int64_t now() = 0;
    virtual void sleepUntil(int64_t t) = 0;
};

struct BeamEpisode {
    uint64_t field = 0;
    int32_t missed = 0;
    bool stall = false;
};

inline constexpr double kFieldNs = 16683333.333333334; // 50,050,000 / 3
inline constexpr size_t kBeamRing = 240;
inline constexpr size_t kBeamEpisodesKept = 32;

class BeamLock {
  public:
    // Starts the beam clock for a display of refresh_hz (0 = unknown: 240 Hz assumed).
    void start(double refresh_hz, BeamHost& host);
    bool running() const { return running_; }
    bool requested() const { return requested_; }

    // One field with the beam clock running (field: the machine's field
    // number): the presents, the lock check and the wait. The caller reads the
    // pads afterwards and takes the row's deadline from firstFlip().
    void field(uint64_t field, int64_t field_start, FrameLogRow& row, BeamHost& host);
    void countRefresh(FrameLogRow& row, BeamHost& host);
    void lockCheck(FrameLogRow& row, BeamHost& host);
    void setSoundRate(double rate, BeamHost& host);
    void off(const std::string& reason, BeamHost& host);
    void noteEpisode(uint64_t field, int32_t missed, bool stall);
    // After the settings menu: the clock starts again at the next field.
    void afterMenu();
    // The end report; empty when the beam counted no field.
    std::string report() const;

    int64_t firstFlip() const { return firstFlip_; }
    double refreshesPerField() const { return R_; }
    int32_t lockedRefreshes() const { return n_; }
    double soundRate() const { return soundRate_; }
    uint64_t offField() const { return offField_; }
    uint64_t fields() const { return fields_; }
    uint64_t stalls() const { return stalls_; }
    uint64_t fieldsRestarted() const { return restarts_; }
    uint64_t fieldsLate() const { return lateFields_; }
    uint64_t longFields() const { return longFields_; }
    uint64_t missedTotal() const { return missedTotal_; }
    uint64_t refreshIndex() const { return refreshIndex_; }
    double medianInterval() const { return median_; }
    double longRunPeriod() const { return longPeriod_; }
    const std::vector<BeamEpisode>& episodes() const { return episodes_; }
    uint64_t episodeCount() const { return episodeCount_; }
    const std::string& lockText() const { return lockText_; }

  private:
    void passRefresh(FrameLogRow& row, BeamRefresh* out);
    void restartClock(FrameLogRow* row);

    bool requested_ = false;
    bool running_ = false;
    bool checked_ = false;
    bool locked_ = false;
    bool restartNext_ = true;
    bool late_ = false;
    bool restartHappened_ = false;
    double R_ = 4.0;
    double pos_ = 0;
    double B_ = 0;
    double lastPhase_ = 0;
    int32_t m_ = 0;
    int32_t k_ = 0;
    float crtRefreshes_ = 0;
    double modePeriod_ = 0;
    std::array<double, kBeamRing> ring_{};
    size_t ringIndex_ = 0;
    uint64_t intervals_ = 0;
    double median_ = 0;
    double longPeriod_ = 0;
    int64_t longStartFlip_ = -1;
    uint64_t longStartCount_ = 0;
    uint64_t counted_ = 0; // refreshes counted from the flips
    int64_t lastFlip_ = -1;
    uint64_t presentsAtLastFlip_ = 0;
    uint64_t presents_ = 0;
    int64_t firstFlip_ = -1;
    bool flipSeen_ = false;
    int64_t blocked_ = 0;
    uint64_t beamFields_ = 0;
    uint64_t fields_ = 0;
    uint64_t refreshIndex_ = 0;
    uint64_t missedTotal_ = 0;
    uint64_t longFields_ = 0;
    uint64_t lateFields_ = 0;
    uint64_t restarts_ = 0;
    uint64_t stalls_ = 0;
    uint64_t windowPresented_ = 0;
    uint64_t windowMissed_ = 0;
    int32_t n_ = 0;
    int hdr_ = -1;
    std::string lockText_;
    double soundRate_ = 1.0;
    int64_t rateStartFlip_ = -1;
    uint64_t rateStartFields_ = 0;
    uint64_t rateStartCount_ = 0;
    uint64_t rateStartLate_ = 0;
    uint64_t rateStartRestarts_ = 0;
    double fieldsPerSecond_ = 0;
    double refreshesPerSecond_ = 0;
    uint64_t rateSetField_ = 0;
    uint64_t currentField_ = 0;
    uint64_t offField_ = 0;
    std::vector<BeamEpisode> episodes_;
    uint64_t episodeCount_ = 0;
};

} // namespace kel::app
