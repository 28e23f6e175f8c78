// Module 0x0600A474..0x0600C170: player and rival car drawing, car-to-car collision, race
// camera, world step, second-processor jobs. Carried over so far: the car-to-car sweep.
#include "port/mod_0600a474.h"

#include "port/mod_0603136e.h"
#include "port/race_car.h"
#include "port/thunks.h"
#include "vtr/machine.h"

namespace kel::vtr {

using namespace mem;
using namespace race;
using C = race::CarRecord;

namespace {

constexpr u32 PlayerContact = 0x06030FC0; // the player car against a computer car

u32 car_address(u32 i) {
    return CarTable + C::Size * i;
}

bool visible(u32 car) {
    return (rd32(car + C::State) & CarState::AnyDetail) != 0;
}

// Segments at most 20 apart, close enough, and the second car not lifted off the road.
bool may_touch(u32 a, u32 b, s32& d) {
    if (as_u32(add32(sub32(get32(a, C::Segment), get32(b, C::Segment)), 20)) > 40) return false;
    d = octagonal_distance(a, b);
    return d < ContactDistance && get32(b, C::Lift) < 0x10000;
}

} // namespace

namespace race {

s32 octagonal_distance(u32 a, u32 b) {
    const s32 dx = abs32(sub32(get32(b, C::X), get32(a, C::X)));
    const s32 dz = abs32(sub32(get32(b, C::Z), get32(a, C::Z)));
    const s32 hi = dx > dz ? dx : dz, lo = dx > dz ? dz : dx;
    return add32(hi, asr32(lo, 2));
}

} // namespace race

void f_0600a914() {
    if (rd32(RaceKind) != 0) return;
    const u32 n = rd32(CarCount) < CarCountMax ? rd32(CarCount) : CarCountMax;
    s32 d = 0;
    for (u32 i = 1; n >= 3 && i + 2 <= n; ++i) {
        const u32 a = car_address(i);
        wr32(CurrentCar, a);
        if (!visible(a)) continue;
        for (u32 j = i + 1; j < n; ++j) {
            const u32 b = car_address(j);
            if (may_touch(a, b, d)) f_060316c4(a, b, d);
        }
    }
    const u32 player = car_address(0);
    wr32(CurrentCar, player);
    for (u32 j = 1; j < n; ++j) {
        const u32 b = car_address(j);
        if (visible(b) && may_touch(player, b, d))
            machine()->call(PlayerContact, player, b, as_u32(d));
    }
}

uint32_t entry_0600a914(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600a914>(r4, r5, r6, r7);
}

} // namespace kel::vtr
