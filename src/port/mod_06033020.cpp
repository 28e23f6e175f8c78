// Module 0x06033020..0x060349C4: course-side animated objects, the course map, the
// alternate vehicle's sounds.
#include "port/mod_06033020.h"

#include "port/mod_0601d5f4.h"
#include "port/mod_0602efcc.h"
#include "port/race_car.h"
#include "port/thunks.h"
#include "port/work_ram.h"

namespace kel::vtr {

using namespace mem;
using namespace race;
using C = race::CarRecord;

// Provides an integer square root, a distance between cars built on it, and the sound step of the
// alternate vehicle.
u32 isqrt_bits(u32 q) {
    u32 root = 0;
    // Tries bits from the top down and keeps those whose square does not exceed q, so the root is
    // rounded down.
    for (u32 bit = 0x8000; bit != 0; bit >>= 1) {
        const u32 t = root | bit;
        const u32 square = t * t;
        if (square == q) return t;
        if (square < q) root = t;
    }
    return root;
}

s32 car_distance(s32 dx, s32 dz) {
    const u32 q = static_cast<u32>(static_cast<u64>(mul64(dz, dz)) >> 16) +
                  static_cast<u32>(static_cast<u64>(mul64(dx, dx)) >> 16);
    // A sum with the top bit set is quartered first, and the larger shift doubles the root again.
    // Otherwise 3.0 and 4.0 sum to 0x190000, whose root 0x500 becomes 0x50000, or 5.0.
    if (as_s32(q) < 0) return as_s32(isqrt_bits(q >> 2) << 9);
    return as_s32(isqrt_bits(q) << 8);
}

// ---- Alternate vehicle ----

void f_06034900() {
    const u32 a = rd32(ViewedCar);
    if (get32(a, C::WobbleTimer) == 44 || get32(a, C::CrashTimer) == 40)
        post_sound_request(0xAE1128FFu);
    send_tyre_channel(a);
}

uint32_t entry_06034900(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06034900>(r4, r5, r6, r7);
}

} // namespace kel::vtr
