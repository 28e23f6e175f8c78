// Module 0x06012F80..0x060149E0: name entry, screen helpers.
#include "port/mod_06012f80.h"

#include "port/mod_06038044.h"
#include "port/compound_thunks.h"

namespace kel::vtr {

// ---- Screen priority sets (fixed sequences of the priority-set body) ----

uint32_t entry_060148fc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_060148fc<f_06038bd4>(r4, r5, r6, r7);
}
uint32_t entry_06014994(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06014994<f_06038bd4>(r4, r5, r6, r7);
}

} // namespace kel::vtr
