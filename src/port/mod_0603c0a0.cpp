// Module 0x0603C0A0..0x0603EC40: scroll-screen resets and fades.
#include "port/mod_0603c0a0.h"

#include "port/maths_core.h"
#include "port/thunks.h"

namespace kel::vtr {

u32 f_0603c0a0(u32 a, u32 b) {
    return core::fixed_divide(as_s32(a), as_s32(b));
}

uint32_t entry_0603c0a0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0603c0a0>(r4, r5, r6, r7);
}

} // namespace kel::vtr
