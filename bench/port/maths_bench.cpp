// Per-call cost of the matrix-by-vector product and of the runtime library's step division.
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/06034f08_runtime_library.h"
#include "port/core/runtime_core.h"
#include "vtr/machine.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace kel::vtr {
namespace {

// Room for 256 points of three 32-bit words: 12 bytes each, 0xC00 in all, so the product written
// at Points + 0x1000 never overwrites an input.
constexpr u32 Points = 0x06070000;

void BM_TransformPoint(benchmark::State& state) {
    f_06026e02();
    f_06026e2e(0x123456, as_u32(-0x10000), 0x7F0000);
    f_06026e60(0xF000, 0x11000, 0x10800);
    std::mt19937 rng(7);
    // The shift leaves 24 bits, so every coordinate is between 0 and 0xFFFFFF and none is negative
    // as a signed word.
    for (u32 i = 0; i < 3 * 256; ++i) machine()->write32(Points + 4 * i, rng() >> 8);
    u32 n = 0;
    for (auto _ : state) {
        // The mask wraps the index over the 256 points: call 256 reads point 0 again, call 257 the
        // one at Points + 12.
        const u32 p = Points + 12 * (n++ & 255);
        f_06026ffc(p, Points + 0x1000);
        benchmark::DoNotOptimize(machine()->read32(Points + 0x1000));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransformPoint);

std::vector<std::pair<u32, u32>> operands() {
    std::mt19937 rng(1102);
    std::vector<std::pair<u32, u32>> v(1024);
    for (auto& [d, n] : v) {
        // A shift of 0 to 30 leaves between 32 and 2 bits, so divisors of very different sizes
        // occur.
        d = static_cast<u32>(rng()) >> (rng() % 31);
        n = static_cast<u32>(rng());
        // A short remainder can be 0, as when a shift of 30 meets two clear top bits; no divisor
        // of 0 reaches the timed calls.
        if (d == 0) d = 3;
    }
    return v;
}

// The body as the game calls it.
void BM_StepDivision(benchmark::State& state) {
    const auto ops = operands();
    u32 i = 0;
    for (auto _ : state) {
        const auto& [d, n] = ops[i++ & 1023];
        benchmark::DoNotOptimize(f_06034ffc(d, n));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepDivision);

// The 32 DIV1 steps replayed.
void BM_StepDivisionReplay(benchmark::State& state) {
    // The fixed seed gives the same 1,024 pairs in the same order as BM_StepDivision, so the two
    // times compare directly.
    const auto ops = operands();
    u32 i = 0;
    for (auto _ : state) {
        const auto& [d, n] = ops[i++ & 1023];
        benchmark::DoNotOptimize(core::step_divide_signed(d, n));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepDivisionReplay);

} // namespace
} // namespace kel::vtr

BENCHMARK_MAIN();
