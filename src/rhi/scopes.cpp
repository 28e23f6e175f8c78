/*
 * Numbers the timing scopes of a list as query pairs and later turns the ticks of those pairs into
 * named durations. The recorder hands out queries 2i and 2i + 1, while the timer lends a query set
 * through acquire and queues it with its fence value through push. collect drains that queue from
 * the front up to the completed fence and frees each set for the next acquire. One mutex guards
 * the queue and the free list.
 */
#include "rhi/scopes.h"

namespace ostrel::rhi {

uint64_t ticks_to_ns(uint64_t t, uint64_t f) {
    if (f == 0) return 0;
    // t = 25 at f = 10 gives 2 x 1e9 + 5 x 1e9 / 10 = 2500000000 ns.
    return (t / f) * 1000000000ull + ((t % f) * 1000000000ull) / f;
}

uint32_t ScopeRecorder::begin(const char* name) {
    if (depth_ >= kMaxScopeDepth) RHI_RULE("beginScope: scopes nest at most kMaxScopeDepth deep");
    if (count_ >= kMaxScopesPerList)
        RHI_RULE("beginScope: at most kMaxScopesPerList scopes in one list");
    const uint32_t i = count_;
    names_[i] = name;
    count_ = i + 1;
    stack_[depth_++] = i;
    return 2 * i;
}

uint32_t ScopeRecorder::end() {
    if (depth_ == 0) RHI_RULE("endScope: no scope is open");
    // Scopes close innermost first: with scopes 0 and 1 open, the two ends return 3, then 1.
    return 2 * stack_[--depth_] + 1;
}

ScopeTimerCore::Set ScopeTimerCore::acquire(const std::function<Set()>& make) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!free_.empty()) {
            Set s = free_.back();
            free_.pop_back();
            return s;
        }
    }
    return make(); // outside the lock: making a set takes locks of its own
}

void ScopeTimerCore::release(Set set) {
    std::lock_guard<std::mutex> g(lock_);
    if (set) free_.push_back(set);
}

void ScopeTimerCore::push(const Pending& p) {
    std::lock_guard<std::mutex> g(lock_);
    pending_.push_back(p);
}

void ScopeTimerCore::collect(uint64_t completed, std::vector<ScopeResult>& out,
                             const std::function<const uint64_t*(Set, uint32_t)>& read,
                             const std::function<std::optional<ClockCalibration>()>& calibrate) {
    // read and calibrate run under this lock, so they must not call back into the timer.
    std::lock_guard<std::mutex> g(lock_);
    bool first = true;
    std::optional<ClockCalibration> cal;
    while (!pending_.empty() && pending_.front().fence <= completed) {
        const Pending& p = pending_.front();
        if (first) {
            first = false;
            if (calibrate && frequency_ != 0) cal = calibrate();
        }
        const uint64_t* ticks = read(p.set, p.count);
        for (uint32_t i = 0; i < p.count; ++i) {
            const uint64_t b = ticks[2 * i], e = ticks[2 * i + 1];
            ScopeResult r;
            r.name = p.names[i];
            r.fence = p.fence;
            // The ticks are unsigned: an end before its begin would wrap to a huge duration, so it
            // gives 0.
            r.durationNs = e > b ? ticks_to_ns(e - b, frequency_) : 0;
            r.beginNs = ticks_to_ns(b, frequency_);
            r.endNs = ticks_to_ns(e, frequency_);
            if (cal) {
                const int64_t gpuNs = static_cast<int64_t>(ticks_to_ns(cal->gpuTicks, frequency_));
                // A hostNs of 5000, a GPU clock at 3000 ns and an end at 2900 ns give 4900.
                const int64_t host = cal->hostNs - gpuNs + static_cast<int64_t>(r.endNs);
                r.hostEndNs = host > 0 ? host : 0;
            }
            out.push_back(r);
        }
        // p refers into the deque and must not be used after pop_front.
        free_.push_back(p.set);
        pending_.pop_front();
    }
}

size_t ScopeTimerCore::pending() {
    std::lock_guard<std::mutex> g(lock_);
    return pending_.size();
}

size_t ScopeTimerCore::freeSets() {
    std::lock_guard<std::mutex> g(lock_);
    return free_.size();
}

} // namespace ostrel::rhi
