// Entry callbacks of routines whose bodies live outside the game's module files.
#include "port/thunks.h"
#include "vtr/machine.h"

namespace kel::vtr {

// f_06035844 forwards to the machine's placeholder, which reports it unported.
uint32_t entry_06035844(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06035844>(r4, r5, r6, r7);
}

} // namespace kel::vtr
