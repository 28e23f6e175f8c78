// Resource-state tracking while recording: per-mip and per-buffer states, the batch of barriers
// issued right before the next command that needs them, and the undo log that lets a list that
// never runs put the states back.
#pragma once

#include "rhi/rhi.h"

#include <functional>
#include <memory>
#include <vector>

namespace ostrel::rhi {

struct Transition {
    int32_t sub; // mip level, -1 = every level
    uint32_t before, after;
};

// Remembers the tracked states a list changed so that they can be restored if it is dropped.
class StateUndoLog {
  public:
    void changed(const std::shared_ptr<Object>& owner, uint32_t* slot, uint32_t old) {
        entries_.push_back({owner, slot, old});
    }
    // Restores every change in reverse order, skipping resources that are gone.
    void rollback();
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        std::weak_ptr<Object> owner;
        uint32_t* slot;
        uint32_t old;
    };
    std::vector<Entry> entries_;
};

// Moves a texture's mip states to state s and appends the transitions (in mip order). A mip at or
// past the texture's levels raises "use: mip %d is past the %u mips of texture '%s'" (a texture
// of one level takes any mip as the whole texture).
void track_mip_states(std::vector<uint32_t>& mipStates, uint32_t s, int32_t mip,
                      const char* textureName, std::vector<Transition>& out,
                      const std::shared_ptr<Object>& owner, StateUndoLog* undo);

struct Barrier {
    enum class Kind : uint8_t { Transition, Uav };
    Kind kind = Kind::Transition;
    bool image = false;
    const void* resource = nullptr; // null with Uav: all storage work
    int32_t sub = -1;
    uint32_t before = 0, after = 0;
};

class BarrierBatch {
  public:
    using Issue = std::function<void(const std::vector<Barrier>&)>;
    explicit BarrierBatch(Issue issue) : issue_(std::move(issue)) {}
    // Appends the transitions of one resource; a transition of a subresource already in the
    // batch (the same mip, or either one "all") flushes the batch first.
    void addTransitions(const void* resource, bool image, const std::vector<Transition>& t);
    void addUav(const void* resource);
    // Issues the whole batch in one call and empties it; an empty batch issues nothing.
    void flush();
    void clear() { batch_.clear(); }
    const std::vector<Barrier>& pending() const { return batch_; }

  private:
    Issue issue_;
    std::vector<Barrier> batch_;
};

} // namespace ostrel::rhi
