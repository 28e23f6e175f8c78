/*
 * Holds references until their fence value completes, then spreads costly destruction over time.
 * Objects enter through retire, and releaseRetired either drops them or moves them to the deferred
 * list, which it empties as time credit allows. drainWhileWaiting empties that list without regard
 * to credit. One mutex guards the lists and counters, and references are dropped outside it, so a
 * destructor may call back into the queue.
 */
#include "rhi/retire.h"

#include <algorithm>
#include <chrono>

namespace ostrel::rhi {

RetireQueue::RetireQueue(double budgetMs, std::function<int64_t()> now)
    : budget_(budgetMs), now_(std::move(now)) {}

int64_t RetireQueue::now() const {
    if (now_) return now_();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RetireQueue::retire(std::shared_ptr<Object> object, uint64_t value) {
    std::lock_guard<std::mutex> g(lock_);
    retired_.emplace_back(value, std::move(object));
}

void RetireQueue::releaseRetired(uint64_t completed) {
    std::vector<std::shared_ptr<Object>> batch;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Stops at the first unfinished entry, so values should be retired in rising order; a low
        // value behind a high one waits for it.
        while (!retired_.empty() && retired_.front().first <= completed) {
            batch.push_back(std::move(retired_.front().second));
            retired_.pop_front();
        }
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        const bool large = batch.size() >= 64;
        for (auto& o : batch) {
            if (!o) continue;
            const ObjectKind k = o->kind();
            const bool heavy =
                k == ObjectKind::Buffer || k == ObjectKind::Texture || k == ObjectKind::Pipeline;
            // In a batch of 64 or more even light objects are deferred. With another owner left,
            // dropping this reference destroys nothing, so there is no cost to spread.
            if ((heavy || large) && o.use_count() == 1 && !o->isSwapchainBuffer())
                deferred_.push_back(std::move(o));
        }
    }
    batch.clear();
    const int64_t t = now();
    {
        std::lock_guard<std::mutex> g(lock_);
        if (lastPass_ != 0) {
            const double elapsedMs = static_cast<double>(t - lastPass_) / 1e6;
            // Credit grows by one budget per 16.667 ms and is capped at one budget: with 0.5, a
            // gap of 8.33 ms adds about 0.25 ms.
            credit_ = std::min(budget_, credit_ + elapsedMs * budget_ / 16.667);
        }
        lastPass_ = t;
        if (deferred_.empty() || budget_ <= 0 || credit_ <= 0) return;
        ++pacedPasses_;
    }
    const int64_t start = now();
    double spent = 0;
    // Destroys at least one object, so credit can go negative: 0.25 ms of credit and a 2 ms
    // destruction leave -1.75, and later passes destroy nothing until elapsed time repays it.
    for (;;) {
        std::shared_ptr<Object> o;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (deferred_.empty()) break;
            o = std::move(deferred_.back());
            deferred_.pop_back();
            ++destroyed_;
        }
        o.reset();
        spent = static_cast<double>(now() - start) / 1e6;
        std::lock_guard<std::mutex> g(lock_);
        if (!(credit_ > spent)) break;
    }
    std::lock_guard<std::mutex> g(lock_);
    credit_ -= spent;
}

// Returns once the list is empty even if done() is still false, so the caller must still wait.
void RetireQueue::drainWhileWaiting(const std::function<bool()>& done) {
    while (!done()) {
        std::shared_ptr<Object> o;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (deferred_.empty()) return;
            o = std::move(deferred_.back());
            deferred_.pop_back();
            ++destroyed_;
            ++destroyedWhileWaiting_;
        }
        o.reset();
    }
}

// Ignores fence values, so the GPU must have finished with the objects first.
void RetireQueue::releaseAll() {
    std::deque<std::pair<uint64_t, std::shared_ptr<Object>>> r;
    std::vector<std::shared_ptr<Object>> d;
    {
        std::lock_guard<std::mutex> g(lock_);
        r.swap(retired_);
        d.swap(deferred_);
    }
    r.clear();
    d.clear();
}

QueueStats RetireQueue::stats() {
    std::lock_guard<std::mutex> g(lock_);
    QueueStats s;
    s.retirePending = retired_.size();
    s.deferred = deferred_.size();
    // Counts objects taken from the deferred list by the two draining loops, not those dropped
    // directly or by releaseAll.
    s.destroyed = destroyed_;
    s.destroyedWhileWaiting = destroyedWhileWaiting_;
    s.pacedPasses = pacedPasses_;
    return s;
}

} // namespace ostrel::rhi
