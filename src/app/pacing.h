// Pacing of play's fields at 59.94 a second: the deadline grid with its resync,
// the present placed at a lead after each deadline, and the lead that follows
// the recent present costs. The clock and the sleeps are injectable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kel::app {

struct FrameLogRow;

// The host's time source: nanoseconds after a time base.
class PaceClock {
  public:
    virtual ~PaceClock() = default;
    virtual int64_t now() = 0;
    // Sleeps until t; returns at once when t is not in the future.
    virtual void sleepUntil(int64_t t) = 0;
    // One processor pause between two clock reads of a spin.
    virtual void pause() = 0;
};

// steady_clock from construction; clock_nanosleep on the monotonic clock.
class SteadyPaceClock final : public PaceClock {
  public:
    SteadyPaceClock();
    int64_t now() override;
    void sleepUntil(int64_t t) override;
    void pause() override;

  private:
    int64_t base_; // CLOCK_MONOTONIC nanoseconds of the time base
};

// The field's deadline after n fields: base + n × 50,050,000 / 3 ns, in whole
// integers so that the grid never drifts.
inline int64_t field_deadline(int64_t base, int64_t n) {
    return base + n * 50'050'000 / 3;
}

inline constexpr int64_t kResyncLimitNs = 100'000'000; // more behind restarts the grid
inline constexpr int64_t kSpinBeforeNs = 500'000;      // the last stretch before a present
inline constexpr int64_t kLeadStartNs = 6'000'000;
inline constexpr int64_t kLeadMaxNs = 13'000'000;
inline constexpr size_t kLeadRingSize = 240;

// The present lead: re-evaluated every 240 recorded costs from their 236th
// smallest + 1 ms (6..13 ms); it follows rises at once and falls only by
// more than 2 ms.
class PresentLead {
  public:
    int64_t lead() const { return lead_; }
    void noteCost(int64_t cost_ns);

  private:
    int64_t lead_ = kLeadStartNs;
    std::vector<int64_t> ring_;
    size_t index_ = 0;
};

// The deadline state of the per-field loop.
class FieldPacer {
  public:
    // Waits for the present target (last deadline + lead): sleeps to 0.5 ms
    // before it, then spins. Fills the row's missed and spin times; nothing
    // waits before the first deadline.
    void waitForPresent(PaceClock& clock, FrameLogRow& row);
    // Advances to the next deadline and sleeps until it (no spin); a deadline
    // more than 100 ms in the past restarts the grid at now (row.resync).
    // Returns the deadline.
    int64_t waitForDeadline(PaceClock& clock, FrameLogRow& row);
    // Restarts the grid at t with no last deadline (after the settings menu).
    void restart(int64_t t);

    int64_t lastDeadline() const { return last_; }
    const PresentLead& lead() const { return lead_; }

  private:
    int64_t base_ = 0;
    int64_t n_ = 0;
    int64_t last_ = -1;
    PresentLead lead_;
};

} // namespace kel::app
