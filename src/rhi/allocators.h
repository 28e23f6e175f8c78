// The range allocator of the shader-visible descriptor heap, the index allocator of growing
// descriptor pools, and the pool of command allocators with their busy-until fence values.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

namespace ostrel::rhi {

// First-fit ranges over [0, capacity), kept sorted and merged with their neighbours on release.
class RangeAllocator {
  public:
    struct Range {
        uint32_t start, count;
        bool operator==(const Range&) const = default;
    };
    explicit RangeAllocator(uint32_t capacity) : free_{{0, capacity}} {}
    // Raises "descriptor set of %u entries: the shader-visible descriptor heap has no room" for
    // 0 entries or when no free range is large enough.
    uint32_t allocate(uint32_t entries);
    void release(uint32_t start, uint32_t count);
    std::vector<Range> freeRanges();

  private:
    std::mutex lock_;
    std::vector<Range> free_;
};

// Indices handed out from pools of perHeap entries, at most maxHeaps pools, made on demand
// (grow is called with the new pool's number before its indices are handed out); the most
// recently freed index comes out first, a new pool's in increasing order.
class IndexAllocator {
  public:
    IndexAllocator(uint32_t perHeap, uint32_t maxHeaps, std::function<void(uint32_t)> grow)
        : perHeap_(perHeap), maxHeaps_(maxHeaps), grow_(std::move(grow)) {}
    // Raises "more CPU descriptor heaps than the table holds" when every pool is taken.
    uint32_t allocate();
    void free(uint32_t index);
    uint32_t heaps() const { return heaps_; }

  private:
    uint32_t perHeap_, maxHeaps_;
    std::function<void(uint32_t)> grow_;
    std::mutex lock_;
    uint32_t heaps_ = 0;
    std::vector<uint32_t> free_;
};

// Command allocators: busy-until 0 is free, kHandedOut is recording, any other value is in
// flight until the fence reaches it.
class AllocatorPool {
  public:
    static constexpr uint64_t kHandedOut = std::numeric_limits<uint64_t>::max();
    // The first allocator whose busy-until value is at most completed (create makes one when
    // none is), marked handed out. create may raise; nothing changes then.
    size_t acquire(uint64_t completed, const std::function<void()>& create);
    void release(size_t index);                   // free at once
    void submitted(size_t index, uint64_t value); // in flight until value
    uint64_t busyUntil(size_t index);
    size_t size();

  private:
    std::mutex lock_;
    std::vector<uint64_t> busy_;
};

} // namespace ostrel::rhi
