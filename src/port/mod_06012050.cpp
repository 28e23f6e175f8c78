// Module 0x06012050..0x06012AFA: screen priority sets, race intro.
#include "port/mod_06012050.h"

#include "port/mod_06038044.h"
#include "port/compound_thunks.h"

namespace kel::vtr {

// ---- Screen priority sets (fixed sequences of the priority-set body) ----

uint32_t entry_06012050(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012050<f_06038bd4>(r4, r5, r6, r7);
}
uint32_t entry_06012080(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012080<f_06038bd4>(r4, r5, r6, r7);
}
uint32_t entry_0601209e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_0601209e<f_06038bd4>(r4, r5, r6, r7);
}

} // namespace kel::vtr
