// Module 0x0603EDC4..0x06042BFC: ZRA2 flush tail (the rest was never carried over).
#include "port/core/0603edc4_zra2_flush.h"

#include "port/console_memory.h"
#include "port/thunks.h"

namespace kel::vtr {

using namespace mem;

namespace {

// Edits up to eight control bytes in place, one per selected layer group; table order decides
// which byte is returned as the last.
struct LayerGroup {
    u32 layers;
    u32 offset;
};

// In processing order.
constexpr LayerGroup kLayerGroups[] = {
    {0x06, 1}, {0x88, 0}, {0x10, 3}, {0x20, 2}, {0x01, 5}, {0x100, 4}, {0x10000, 7}, {0x20000, 6},
};

} // namespace

u32 f_0603edc4(u32 set, u32 select, u32 base, u32 on, u32 off) {
    // With no group selected, off comes back unmasked, not cut to a byte.
    u32 last = off;
    for (const LayerGroup& g : kLayerGroups) {
        if ((select & g.layers) == 0) continue;
        const u32 a = base + g.offset;
        const u8 byte = rd8(a);
        // One bit of a group is enough: select 0x02 with set 0x04 still ORs on into byte 1.
        last = (set & g.layers) != 0 ? (byte | on) & 0xFF : byte & off & 0xFF;
        wr8(a, static_cast<u8>(last));
    }
    return last;
}

uint32_t entry_0603edc4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0603edc4>(r4, r5, r6, r7);
}

} // namespace kel::vtr
