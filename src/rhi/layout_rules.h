// Layout rules: equality, validity and where each slot lives in the push-constant block.
#pragma once

#include "rhi/rhi.h"

#include <array>

namespace ostrel::rhi {

bool layouts_equal(const Layout& a, const Layout& b);

// The checked form of a layout: the byte offset of every slot in the push-constant block and the
// slot index of each register per slot kind (-1 for none).
struct LayoutPlan {
    uint32_t offsets[kMaxLayoutSlots] = {};
    uint32_t pushBytes = 0;
    std::array<int8_t, 32> constantsSlot;
    std::array<int8_t, 32> srvSlot;
    std::array<int8_t, 32> uavSlot;
};

// Byte offsets of the slots in the push-constant block: RootConstants count x 4 bytes at 4-byte
// alignment, buffer slots an 8-byte device address at 8-byte alignment, in slot order.
uint32_t push_constant_offsets(const Layout& layout, uint32_t* offsets);

// Checks the limits (at most 16 slots, registers below 32 used once per kind, known kinds, a cost
// of 2 + constants + 2 per buffer slot of at most 64 and a push-constant block of at most
// maxPushBytes) and raises "layout '%s' is not valid (limits or a register used twice)".
LayoutPlan plan_layout(const Layout& layout, uint32_t maxPushBytes);

} // namespace ostrel::rhi
