// Module 0x06012F80..0x060149E0: name entry, screen helpers.
#include "port/mod_06012f80.h"

#include "port/compound_thunks.h"
#include "port/console_memory.h"
#include "port/mod_06038044.h"
#include "port/thunks.h"
#include "port/work_ram.h"

namespace kel::vtr {

// ---- Screen helpers of the game states ----

namespace {

// One edit of the register image: the dirty word cleared while it is 1, the screens
// selected, the setter, the dirty word set while it is 0.
template <typename Setter> void edit_screens(u32 screens, Setter set) {
    using namespace mem;
    if (rd16(zra2::DirtyFlag) == 1) wr16(zra2::DirtyFlag, 0);
    wr32(zra2::ScreenSelect, screens);
    set();
    if (rd16(zra2::DirtyFlag) == 0) wr16(zra2::DirtyFlag, 1);
}

} // namespace

void f_06014868(u32 screens, u32 x, u32 y) {
    edit_screens(screens, [&] { f_06038794(x, y); });
}

void f_06014884(u32 screens, u32 x, u32 y) {
    edit_screens(screens, [&] { f_0603853c(x, y, 0); });
}

void f_060148a2() {
    static constexpr u32 layers[] = {0x100, 4, 8, 16, 32, 1};
    for (u32 i = 0; i < 6; ++i) f_06038bd4(layers[i], mem::rd8(modes::PriorityTable + i));
}

void f_0601492c() {
    static constexpr PrioritySet sets[] = {{0x100, 4}, {4, 1}, {8, 5}, {16, 6}, {32, 7}, {1, 0}};
    run_priority_sets<f_06038bd4>(sets);
}

uint32_t entry_06014868(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06014868>(r4, r5, r6, r7);
}
uint32_t entry_06014884(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06014884>(r4, r5, r6, r7);
}
uint32_t entry_060148a2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060148a2>(r4, r5, r6, r7);
}
uint32_t entry_0601492c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601492c>(r4, r5, r6, r7);
}

// ---- Screen priority sets (fixed sequences of the priority-set body) ----

uint32_t entry_060148fc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_060148fc<f_06038bd4>(r4, r5, r6, r7);
}
uint32_t entry_06014994(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06014994<f_06038bd4>(r4, r5, r6, r7);
}

} // namespace kel::vtr
