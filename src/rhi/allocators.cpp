/*
 * Hands out descriptor ranges, descriptor indices and command-allocator slots as plain numbers,
 * without touching a GPU object itself. The methods here hold their object's mutex while they read
 * or change its lists, so the grow and create callbacks run under it and must not call back into
 * the same object. A command-allocator slot goes from acquire to submitted once its work has a
 * fence value, or to release when it is free at once.
 */
#include "rhi/allocators.h"

#include "rhi/error.h"

namespace ostrel::rhi {

// The lock's scope ends before the raise; a request for 0 entries skips the search and ends there
// too.
uint32_t RangeAllocator::allocate(uint32_t entries) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (entries > 0) {
            for (size_t i = 0; i < free_.size(); ++i) {
                Range& r = free_[i];
                if (r.count < entries) continue;
                const uint32_t base = r.start;
                // Taking entries off the front keeps the list sorted: with {0, 4} and {10, 20}
                // free, a request for 6 returns 10 and leaves {16, 14}.
                r.start += entries;
                r.count -= entries;
                if (r.count == 0) free_.erase(free_.begin() + static_cast<ptrdiff_t>(i));
                return base;
            }
        }
    }
    RHI_RULE("descriptor set of %u entries: the shader-visible descriptor heap has no room",
             entries);
}

void RangeAllocator::release(uint32_t start, uint32_t count) {
    std::lock_guard<std::mutex> g(lock_);
    size_t i = 0;
    while (i < free_.size() && free_[i].start < start) ++i;
    free_.insert(free_.begin() + static_cast<ptrdiff_t>(i), Range{start, count});
    // Merging with the following range first keeps i valid for the second merge: with {0, 4} and
    // {8, 8} free, releasing 4 entries at 4 gives {4, 12}, then {0, 16}.
    if (i + 1 < free_.size() && start + count == free_[i + 1].start) {
        free_[i].count += free_[i + 1].count;
        free_.erase(free_.begin() + static_cast<ptrdiff_t>(i + 1));
    }
    if (i > 0 && free_[i - 1].start + free_[i - 1].count == start) {
        free_[i - 1].count += free_[i].count;
        free_.erase(free_.begin() + static_cast<ptrdiff_t>(i));
    }
}

std::vector<RangeAllocator::Range> RangeAllocator::freeRanges() {
    std::lock_guard<std::mutex> g(lock_);
    return free_;
}

uint32_t IndexAllocator::allocate() {
    std::lock_guard<std::mutex> g(lock_);
    if (free_.empty()) {
        if (heaps_ >= maxHeaps_) RHI_RULE("more CPU descriptor heaps than the table holds");
        // Runs before heaps_ and free_ change, so a raise here leaves the same pool number for the
        // next attempt.
        if (grow_) grow_(heaps_);
        const uint32_t h = heaps_++;
        // Pushed in descending order because the back is taken first: pool 1 of 4 entries pushes
        // 7, 6, 5, 4 and hands out 4.
        for (uint32_t k = perHeap_; k-- > 0;) free_.push_back(h * perHeap_ + k);
    }
    const uint32_t i = free_.back();
    free_.pop_back();
    return i;
}

void IndexAllocator::free(uint32_t index) {
    std::lock_guard<std::mutex> g(lock_);
    free_.push_back(index);
}

size_t AllocatorPool::acquire(uint64_t completed, const std::function<void()>& create) {
    std::lock_guard<std::mutex> g(lock_);
    size_t which = busy_.size();
    for (size_t i = 0; i < busy_.size(); ++i) {
        // With busy values {7, kHandedOut, 5} and completed at 5, slot 2 is taken.
        if (busy_[i] <= completed) {
            which = i;
            break;
        }
    }
    if (which == busy_.size()) {
        if (create) create();
        busy_.push_back(0);
    }
    busy_[which] = kHandedOut;
    return which;
}

void AllocatorPool::release(size_t index) {
    std::lock_guard<std::mutex> g(lock_);
    if (index < busy_.size()) busy_[index] = 0;
}

void AllocatorPool::submitted(size_t index, uint64_t value) {
    std::lock_guard<std::mutex> g(lock_);
    if (index < busy_.size()) busy_[index] = value;
}

uint64_t AllocatorPool::busyUntil(size_t index) {
    std::lock_guard<std::mutex> g(lock_);
    return index < busy_.size() ? busy_[index] : 0;
}

size_t AllocatorPool::size() {
    std::lock_guard<std::mutex> g(lock_);
    return busy_.size();
}

} // namespace ostrel::rhi
