// Objects kept alive until a fence value completes, then destroyed at a paced rate.
#pragma once

#include "rhi/rhi.h"

#include <deque>
#include <functional>
#include <mutex>

namespace ostrel::rhi {

class RetireQueue {
  public:
    // now gives steady-clock nanoseconds (tests pass their own clock).
    explicit RetireQueue(double budgetMs, std::function<int64_t()> now = {});
    void retire(std::shared_ptr<Object> object, uint64_t value);
    // Run by every begin: frees what the fence passed; heavy objects whose last reference was
    // here wait in the deferred list and are destroyed within the budget.
    void releaseRetired(uint64_t completed);
    // Run by a wait before it blocks: destroys deferred objects while done() is false.
    void drainWhileWaiting(const std::function<bool()>& done);
    void releaseAll();
    QueueStats stats();

  private:
    int64_t now() const;

    double budget_;
    std::function<int64_t()> now_;
    std::mutex lock_;
    std::deque<std::pair<uint64_t, std::shared_ptr<Object>>> retired_;
    std::vector<std::shared_ptr<Object>> deferred_;
    uint64_t destroyed_ = 0, destroyedWhileWaiting_ = 0, pacedPasses_ = 0;
    int64_t lastPass_ = 0;
    double credit_ = 0;
};

} // namespace ostrel::rhi
