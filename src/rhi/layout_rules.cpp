/*
 * Compares layouts and works out where their slots live. plan_layout validates a layout while
 * inverting it into register-to-slot tables, then takes the byte offsets from
 * push_constant_offsets. Nothing is kept between calls.
 */
#include "rhi/layout_rules.h"

#include <cstring>

namespace ostrel::rhi {

// The name is ignored. LayoutSlot is four one-byte fields without padding, so comparing bytes
// compares values.
bool layouts_equal(const Layout& a, const Layout& b) {
    if (a.graphics != b.graphics || a.slotCount != b.slotCount) return false;
    const unsigned n = a.slotCount < kMaxLayoutSlots ? a.slotCount : kMaxLayoutSlots;
    return std::memcmp(a.slots, b.slots, n * sizeof(LayoutSlot)) == 0;
}

// Three constants, a buffer and one more constant land at 0, 16 and 24 and return 28: the buffer
// skips bytes 12 to 15 for alignment.
uint32_t push_constant_offsets(const Layout& layout, uint32_t* offsets) {
    uint32_t at = 0;
    const unsigned n = layout.slotCount < kMaxLayoutSlots ? layout.slotCount : kMaxLayoutSlots;
    for (unsigned i = 0; i < n; ++i) {
        const LayoutSlot& s = layout.slots[i];
        if (s.kind == SlotKind::RootConstants) {
            offsets[i] = at;
            at += 4u * s.count;
        } else {
            at = (at + 7u) & ~7u;
            offsets[i] = at;
            at += 8;
        }
    }
    return at;
}

LayoutPlan plan_layout(const Layout& layout, uint32_t maxPushBytes) {
    LayoutPlan p;
    p.constantsSlot.fill(-1);
    p.srvSlot.fill(-1);
    p.uavSlot.fill(-1);
    bool ok = layout.slotCount <= kMaxLayoutSlots;
    uint32_t cost = 2;
    for (unsigned i = 0; ok && i < layout.slotCount; ++i) {
        const LayoutSlot& s = layout.slots[i];
        // Must come before the table lookup, since each table has 32 entries.
        if (s.reg >= 32) {
            ok = false;
            break;
        }
        std::array<int8_t, 32>* table = nullptr;
        switch (s.kind) {
        case SlotKind::RootConstants: table = &p.constantsSlot; break;
        case SlotKind::RootSrv: table = &p.srvSlot; break;
        case SlotKind::RootUav: table = &p.uavSlot; break;
        }
        if (!table || (*table)[s.reg] != -1) {
            ok = false;
            break;
        }
        (*table)[s.reg] = static_cast<int8_t>(i);
        cost += s.kind == SlotKind::RootConstants ? s.count : 2u;
    }
    // The cost leaves out alignment padding, so the byte size is checked separately below. 50
    // constants and 6 buffers cost 2 + 50 + 12 = 64 and just pass.
    if (ok && cost > 64) ok = false;
    if (ok) {
        p.pushBytes = push_constant_offsets(layout, p.offsets);
        if (p.pushBytes > maxPushBytes) ok = false;
    }
    if (!ok)
        RHI_RULE("layout '%s' is not valid (limits or a register used twice)",
                 layout.name ? layout.name : "?");
    return p;
}

} // namespace ostrel::rhi
