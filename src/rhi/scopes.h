// Named GPU timing scopes: the per-list recording state, and the timer that keeps the query sets
// of submitted lists until the GPU has passed them and turns their ticks into durations.
#pragma once

#include "rhi/rhi.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace ostrel::rhi {

// Ticks to nanoseconds without overflow: (t / f) x 1e9 + (t mod f) x 1e9 / f. A frequency of 0
// cannot be converted and gives 0.
uint64_t ticks_to_ns(uint64_t ticks, uint64_t frequency);

// The scopes of one list: query pairs numbered in the order scopes begin.
class ScopeRecorder {
  public:
    // Checks the limits first and raises without changing anything; returns the query 2i.
    uint32_t begin(const char* name);
    // Raises "endScope: no scope is open"; returns the query 2i + 1.
    uint32_t end();
    void reset() { count_ = depth_ = 0; }
    uint32_t count() const { return count_; }
    uint32_t depth() const { return depth_; }
    const char* const* names() const { return names_; }

  private:
    const char* names_[kMaxScopesPerList] = {};
    uint32_t count_ = 0;
    uint32_t stack_[kMaxScopeDepth] = {};
    uint32_t depth_ = 0;
};

// A clock calibration: one GPU tick and the steady-clock nanoseconds at the same moment.
struct ClockCalibration {
    uint64_t gpuTicks = 0;
    int64_t hostNs = 0;
};

class ScopeTimerCore {
  public:
    using Set = void*;
    struct Pending {
        Set set = nullptr;
        const char* names[kMaxScopesPerList] = {};
        uint32_t count = 0;
        uint64_t fence = 0;
    };
    explicit ScopeTimerCore(uint64_t frequency) : frequency_(frequency) {}
    // The most recently freed set, or a new one from make.
    Set acquire(const std::function<Set()>& make);
    void release(Set set);
    void push(const Pending& p);
    // Appends every scope of the lists whose fence has completed, in submit order. read gives
    // the 2 x count ticks of a set (it may raise: the record stays at the front).
    void collect(uint64_t completed, std::vector<ScopeResult>& out,
                 const std::function<const uint64_t*(Set, uint32_t)>& read,
                 const std::function<std::optional<ClockCalibration>()>& calibrate);
    size_t pending();
    size_t freeSets();

  private:
    uint64_t frequency_;
    std::mutex lock_;
    std::vector<Set> free_;
    std::deque<Pending> pending_;
};

} // namespace ostrel::rhi
