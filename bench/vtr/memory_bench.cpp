// The machine's 32-bit accessors through the page table beside a plain
// byte-swapped load and store on a host array, and the ratio of the two.
#include "vtr/machine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using kel::vtr::machine;

// Each benchmark makes this many accesses per iteration and multiplies it by the iteration count
// for SetItemsProcessed, so the items-per-second figures count single accesses.
constexpr size_t kAccesses = 4096;

// Word offsets inside 1 MB in a fixed random order, so that neither side can
// turn the loop into vector loads.
const std::vector<uint32_t>& offsets() {
    static const std::vector<uint32_t> list = [] {
        std::mt19937 rng(12345);
        std::vector<uint32_t> out(kAccesses);
        // The remainder is 0 to 0x3FFFF, so offsets run from 0 to 0xFFFFC in steps of 4: each word
        // is aligned and its last byte stays inside the 1 MB block. Offsets may repeat, and the
        // fixed seed gives the same list on every run.
        for (uint32_t& o : out) o = (rng() % (0x100000 / 4)) * 4;
        return out;
    }();
    return list;
}

std::vector<uint8_t>& host_block() {
    static std::vector<uint8_t> block(0x100000, 0x5A);
    return block;
}

void BM_PlainLoad32(benchmark::State& state) {
    const uint8_t* host = host_block().data();
    const auto& list = offsets();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t o : list) {
            uint32_t v;
            // The memcpy makes the 4-byte load legal whatever the array's alignment, and compilers
            // reduce it to a single load, so it adds no call to the baseline.
            std::memcpy(&v, host + o, 4);
            sum += __builtin_bswap32(v);
        }
        // Without a use of the sum, the optimizer could delete the whole load loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kAccesses));
}
BENCHMARK(BM_PlainLoad32);

void BM_Read32(benchmark::State& state) {
    const auto& list = offsets();
    for (auto _ : state) {
        uint32_t sum = 0;
        // machine() is called for each access, so its cost is part of the measured time.
        for (uint32_t o : list) sum += machine()->read32(0x26000000 + o);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kAccesses));
}
BENCHMARK(BM_Read32);

void BM_PlainStore32(benchmark::State& state) {
    uint8_t* host = host_block().data();
    const auto& list = offsets();
    uint32_t value = 0;
    for (auto _ : state) {
        for (uint32_t o : list) {
            uint32_t v = __builtin_bswap32(value++);
            std::memcpy(host + o, &v, 4);
        }
        // Makes the stores count as observed; otherwise the compiler could drop those that the
        // next pass overwrites.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kAccesses));
}
BENCHMARK(BM_PlainStore32);

void BM_Write32(benchmark::State& state) {
    const auto& list = offsets();
    uint32_t value = 0;
    for (auto _ : state) {
        for (uint32_t o : list) machine()->write32(0x26000000 + o, value++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kAccesses));
}
BENCHMARK(BM_Write32);

// Keeps each benchmark's time per iteration for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The names are the keys that main looks up, so renaming a benchmark means changing the
        // strings there too. When a name is reported again, the later time replaces the earlier
        // one.
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* mine, const char* plain) {
        auto a = reporter.times.find(mine);
        auto b = reporter.times.find(plain);
        // A benchmark left out by a command-line filter has no entry, so its ratio line is
        // skipped; the last test prevents a division by zero.
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return;
        // With 3.0 ns against 2.0 ns this prints 1.50. The goal is only printed: a higher ratio
        // doesn't change the exit status.
        std::printf("%s / %s = %.2f (goal: at most 2)\n", mine, plain, a->second / b->second);
    };
    ratio("BM_Read32", "BM_PlainLoad32");
    ratio("BM_Write32", "BM_PlainStore32");
    benchmark::Shutdown();
    return 0;
}
