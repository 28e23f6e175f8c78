/*
 * Spreads one game tick over three passes so that together they move things about as far as one
 * whole tick would. The split helpers ask subframe_active first and return the whole-tick result
 * when it is false. Otherwise subframeIndex, 0 to 2, selects the share. Car-pair masks and task
 * deltas live in the Machine and carry what was done from one pass to the next.
 */
#include "vtr/subframe.h"

#include "vtr/machine.h"

#include <cmath>
#include <numbers>
#include <unordered_map>

namespace kel::vtr {

int precise_trig_scope = 0;

namespace {

// Low 32 bits of (f * x) >> 16, the product in 64 bits: the per-tick step.
int per_tick_product(uint32_t f, int x) {
    // The shift rounds toward minus infinity: f = 0x8000 and x = -3 give -2.
    const int64_t product = static_cast<int64_t>(f) * x;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(product >> 16)));
}

uint64_t round_multiplier(double g) {
    return static_cast<uint64_t>(std::llround(g));
}

} // namespace

// Three passes must leave 1 - f of the distance, so each leaves its cube root. For f = 0x8000 each
// pass covers about 0.206 of what remains: 1000 shrinks to 794, 630, then 500.
uint64_t subframe_blend_multiplier(uint32_t f) {
    const int32_t sf = static_cast<int32_t>(f);
    if (sf <= 0) return 0;
    if (f > 0x10000) return uint64_t{1} << 32;
    return round_multiplier((1.0 - std::cbrt(1.0 - f / 65536.0)) * 4294967296.0);
}

// Three scalings multiply together, hence the cube root: f = 0x2000 (0.125) gives 0.5, taking 800
// to 400, 200, 100.
uint64_t subframe_scale_multiplier(uint32_t f) {
    if (static_cast<int32_t>(f) <= 0) return 0;
    return round_multiplier(std::cbrt(f / 65536.0) * 4294967296.0);
}

// Multiplying the two halves of g separately keeps each product within 64 bits.
int apply_subframe_multiplier(uint64_t g, int x) {
    const int64_t low = (static_cast<int64_t>(x) * static_cast<int64_t>(g & 0xFFFFFFFFu)) >> 32;
    const int64_t high = static_cast<int64_t>(x) * static_cast<int64_t>(g >> 32);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(low + high)));
}

// The thirds only add up in a state lasting three fields, so the table entry for the current game
// state must be 3.
bool subframe_active() {
    Machine& m = *machine();
    if (m.subframeOn == 0 || m.fullStep != 0 || m.inRealTick != 0) return false;
    const uint32_t state = m.read32(kGameStateAddress);
    return m.read8(kVblanksPerTickTable + state) == 3;
}

bool is_real_tick() {
    return !subframe_active() || machine()->subframeIndex == 0;
}

// The last pass takes the remainder, so the sum is exact: 10 splits into 3, 3, 4.
int split_tick_step(int v) {
    if (!subframe_active()) return v;
    const int third = v / 3;
    return machine()->subframeIndex < 2 ? third : v - 2 * third;
}

int subframe_factor(uint32_t f, int x) {
    if (!subframe_active()) return per_tick_product(f, x);
    // A full blend is spread evenly, provided x is the distance still left: 90/3, 60/2, 30/1. The
    // multiplier would cover it all on the first pass. The index must stay below 3.
    if (f == 0x10000) return x / (3 - machine()->subframeIndex);
    static std::unordered_map<uint32_t, uint64_t> cache;
    auto it = cache.find(f);
    if (it == cache.end()) it = cache.emplace(f, subframe_blend_multiplier(f)).first;
    return apply_subframe_multiplier(it->second, x);
}

int subframe_scale(uint32_t f, int x) {
    if (!subframe_active()) return per_tick_product(f, x);
    // Kept apart from the cache in subframe_factor, since the same f has a different multiplier
    // there.
    static std::unordered_map<uint32_t, uint64_t> cache;
    auto it = cache.find(f);
    if (it == cache.end()) it = cache.emplace(f, subframe_scale_multiplier(f)).first;
    return apply_subframe_multiplier(it->second, x);
}

// False means this impulse was already claimed, and it stays so until reset_car_masks clears the
// bit. Addresses outside the car table are allowed without being recorded.
bool claim_tick_impulse(uint32_t car, uint32_t bit) {
    if (!subframe_active()) return true;
    if (car < kCarTableAddress || car - kCarTableAddress >= kCarTableSize) return true;
    // Only bits 0..63 exist; a larger number can never be recorded.
    if (bit > 63) return true;
    uint64_t& mask = machine()->carPairMasks[(car - kCarTableAddress) / kCarRecordSize];
    const uint64_t b = uint64_t{1} << bit;
    if ((mask & b) != 0) return false;
    mask |= b;
    return true;
}

void reset_car_masks(uint64_t value) {
    for (uint64_t& mask : machine()->carPairMasks) mask = value;
}

void finish_subframes() {
    Machine& m = *machine();
    const uint8_t first = m.subframeIndex;
    // The index is the first sub-frame still owed, and 0 owes nothing. With a delta of 10 and
    // index 1, the loop adds 3 and then 4.
    if (first == 1 || first == 2) {
        for (uint8_t i = first; i <= 2; ++i) {
            for (uint32_t n = 0; n < 12; ++n) {
                for (uint32_t k = 0; k < 8; ++k) {
                    const int d = m.taskDeltas[n][k];
                    const int share = i < 2 ? d / 3 : d - 2 * (d / 3);
                    const uint32_t addr = kTaskSpriteRecords + kTaskSpriteRecordSize * n + 2 * k;
                    m.write16(addr, static_cast<uint16_t>(m.read16(addr) + share));
                }
            }
        }
    }
    // Cleared even when nothing was owed, so a second call adds nothing.
    for (auto& record : m.taskDeltas)
        for (auto& d : record) d = 0;
}

// A full circle is 65536 and results are 16.16: angle 0x4000 writes 65536 and 0.
void precise_sincos(uint16_t angle, uint32_t sinAddr, uint32_t cosAddr) {
    if (!precise_trig || precise_trig_scope <= 0) return;
    const double a = angle * (2.0 * std::numbers::pi) / 65536.0;
    Machine& m = *machine();
    m.write32(sinAddr, static_cast<uint32_t>(std::lround(std::sin(a) * 65536.0)));
    m.write32(cosAddr, static_cast<uint32_t>(std::lround(std::cos(a) * 65536.0)));
}

// A count instead of a flag lets scopes nest; each entry needs one matching leave.
void enter_precise_trig() {
    ++precise_trig_scope;
}

void leave_precise_trig() {
    --precise_trig_scope;
}

} // namespace kel::vtr
