/*
 * Holds a field loop to a fixed grid of deadlines and delays each present to a point a little
 * after the last one. waitForDeadline sets last_, and the next waitForPresent measures from it how
 * long the field took, feeds that to PresentLead and waits out the resulting lead. All times are
 * nanoseconds on the clock passed in, so one pacer must keep to one clock.
 */
#include "app/pacing.h"

#include "app/frame_log.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace kel::app {
namespace {

int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

// steady_clock is CLOCK_MONOTONIC on Linux; reading it directly keeps the
// sleeps and the clock on one time line.
SteadyPaceClock::SteadyPaceClock() : base_(monotonic_ns()) {}

int64_t SteadyPaceClock::now() {
    return monotonic_ns() - base_;
}

void SteadyPaceClock::sleepUntil(int64_t t) {
    const int64_t at = base_ + t;
    timespec ts{};
    ts.tv_sec = at / 1'000'000'000;
    ts.tv_nsec = at % 1'000'000'000;
    // The wake time is absolute, so a sleep broken by a signal can be repeated with the same value
    // without ending later.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void SteadyPaceClock::pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void PresentLead::noteCost(int64_t cost) {
    // Costs over the largest lead are left out: no permitted lead could cover them, and they would
    // only push the estimate up.
    if (cost > kLeadMaxNs) return;
    if (ring_.size() < kLeadRingSize)
        ring_.push_back(cost);
    else
        ring_[index_] = cost;
    index_ = (index_ + 1) % kLeadRingSize;
    if (ring_.size() != kLeadRingSize || index_ != 0) return;
    std::vector<int64_t> sorted = ring_;
    // Index 235 leaves four of the 240 costs above it, so a few outliers don't set the lead. A
    // value of 8.2 ms gives 9.2 ms.
    std::nth_element(sorted.begin(), sorted.begin() + 235, sorted.end());
    const int64_t candidate = std::clamp(sorted[235] + 1'000'000, kLeadStartNs, kLeadMaxNs);
    if (candidate > lead_ || candidate < lead_ - 2'000'000) lead_ = candidate;
}

void FieldPacer::waitForPresent(PaceClock& clock, FrameLogRow& row) {
    if (last_ < 0) return;
    const int64_t start = clock.now();
    // Recorded before the target is computed, so a late field counts too and a raised lead applies
    // at once.
    lead_.noteCost(start - last_);
    const int64_t target = last_ + lead_.lead();
    if (start > target) {
        row.missed = 1;
        return;
    }
    if (target - start > kSpinBeforeNs) clock.sleepUntil(target - kSpinBeforeNs);
    while (clock.now() < target) clock.pause();
    row.spin_ns = clock.now() - start;
}

int64_t FieldPacer::waitForDeadline(PaceClock& clock, FrameLogRow& row) {
    ++n_;
    int64_t deadline = field_deadline(base_, n_);
    const int64_t now = clock.now();
    // A smaller delay keeps the grid: overdue deadlines return without sleeping until the loop has
    // caught up.
    if (now - deadline > kResyncLimitNs) {
        base_ = deadline = now;
        n_ = 0;
        row.resync = true;
    }
    if (deadline > now) clock.sleepUntil(deadline);
    // The planned deadline, not the actual wake time, so a late wake-up counts towards the next
    // cost.
    last_ = deadline;
    return deadline;
}

void FieldPacer::restart(int64_t t) {
    base_ = t;
    n_ = 0;
    // Makes the next waitForPresent return at once, so the time spent away from the loop isn't
    // recorded as a cost. The learned lead is kept.
    last_ = -1;
}

} // namespace kel::app
