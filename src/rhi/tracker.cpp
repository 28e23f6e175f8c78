/*
 * Compares requested resource states with the tracked ones and collects the differences as
 * barriers to be issued together. track_mip_states updates the tracked states at once and logs the
 * old ones, while its transitions wait in the batch, through addTransitions, until flush. rollback
 * writes the logged states back for a list that never runs.
 */
#include "rhi/tracker.h"

namespace ostrel::rhi {

void StateUndoLog::rollback() {
    // Newest first: a slot that went from 1 to 2 to 4 gets 2 back, then 1.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (auto alive = it->owner.lock()) *it->slot = it->old;
    entries_.clear();
}

void track_mip_states(std::vector<uint32_t>& states, uint32_t s, int32_t mip, const char* name,
                      std::vector<Transition>& out, const std::shared_ptr<Object>& owner,
                      StateUndoLog* undo) {
    auto set = [&](size_t i) {
        if (undo) undo->changed(owner, &states[i], states[i]);
        states[i] = s;
    };
    if (mip >= 0 && states.size() > 1) {
        if (static_cast<size_t>(mip) >= states.size())
            RHI_RULE("use: mip %d is past the %u mips of texture '%s'", static_cast<int>(mip),
                     static_cast<unsigned>(states.size()), name ? name : "?");
        const size_t i = static_cast<size_t>(mip);
        if (states[i] != s) {
            out.push_back({mip, states[i], s});
            set(i);
        }
        return;
    }
    // Equal mips move with a single transition for sub -1. With states 1, 4, 1 and s = 4, mips 0
    // and 2 get one each and mip 1 none.
    bool same = true;
    for (uint32_t st : states) same = same && st == states[0];
    if (same) {
        if (!states.empty() && states[0] != s) {
            out.push_back({-1, states[0], s});
            for (size_t i = 0; i < states.size(); ++i) set(i);
        }
        return;
    }
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i] == s) continue;
        out.push_back({static_cast<int32_t>(i), states[i], s});
        set(i);
    }
}

void BarrierBatch::addTransitions(const void* resource, bool image,
                                  const std::vector<Transition>& t) {
    for (const Transition& tr : t) {
        for (const Barrier& b : batch_) {
            if (b.kind == Barrier::Kind::Transition && b.resource == resource &&
                (b.sub == tr.sub || b.sub == -1 || tr.sub == -1)) {
                flush();
                // flush has emptied batch_, so the loop over it cannot go on.
                break;
            }
        }
        Barrier b;
        b.kind = Barrier::Kind::Transition;
        b.image = image;
        b.resource = resource;
        b.sub = tr.sub;
        b.before = tr.before;
        b.after = tr.after;
        batch_.push_back(b);
    }
}

void BarrierBatch::addUav(const void* resource) {
    Barrier b;
    b.kind = Barrier::Kind::Uav;
    b.resource = resource;
    batch_.push_back(b);
}

void BarrierBatch::flush() {
    if (batch_.empty()) return;
    std::vector<Barrier> out;
    // Emptied before the call, so issue_ finds no pending barriers if it reaches the batch again.
    out.swap(batch_);
    issue_(out);
}

} // namespace ostrel::rhi
