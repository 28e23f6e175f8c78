// Module 0x0603AC1C..0x0603C08C: the game's CD file-system library: its three routines are provided
// natively by the machine; these are their entries.
#include "port/thunks.h"
#include "vtr/flx.h"

namespace kel::vtr {

uint32_t entry_0603ac1c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0603ac1c>(r4, r5, r6, r7);
}

uint32_t entry_0603ae08(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0603ae08>(r4, r5, r6, r7);
}

uint32_t entry_0603b1b6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0603b1b6>(r4, r5, r6, r7);
}

} // namespace kel::vtr
