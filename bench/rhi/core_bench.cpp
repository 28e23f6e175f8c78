// Recording-time costs of the neutral core: state tracking with barrier batching, and the
// descriptor range allocator.
#include "rhi/allocators.h"
#include "rhi/tracker.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ostrel::rhi;

struct Fake : Object {
    ObjectKind kind() const override { return ObjectKind::Texture; }
};

// A frame's worth of uses: 16 textures flipping between render target and sampled.
void BM_TrackAndBatch(benchmark::State& state) {
    size_t issued = 0;
    // The callback only adds up the barriers it is handed, so no graphics device takes part in the
    // time.
    BarrierBatch batch([&](const std::vector<Barrier>& b) { issued += b.size(); });
    std::vector<std::shared_ptr<Fake>> owners;
    // Four mip states for each of the 16 textures, kept across passes: each pass starts from the
    // states the last one left.
    std::vector<std::vector<uint32_t>> mips(16, std::vector<uint32_t>(4, 0));
    for (int i = 0; i < 16; ++i) owners.push_back(std::make_shared<Fake>());
    std::vector<Transition> scratch;
    StateUndoLog undo;
    bool flip = false;
    for (auto _ : state) {
        const uint32_t s = flip ? StateRenderTarget : (StatePixelShader | StateNonPixelShader);
        for (size_t i = 0; i < mips.size(); ++i) {
            // Emptied for each texture, since the batch is given the whole list together with this
            // texture's states.
            scratch.clear();
            track_mip_states(mips[i], s, -1, "t", scratch, owners[i], &undo);
            batch.addTransitions(&mips[i], true, scratch);
        }
        batch.flush();
        // Emptied every pass, so the log does not carry entries from one frame into the next.
        undo.clear();
        flip = !flip;
    }
    benchmark::DoNotOptimize(issued);
}
BENCHMARK(BM_TrackAndBatch);

void BM_RangeAllocateRelease(benchmark::State& state) {
    RangeAllocator r(262144);
    std::vector<uint32_t> bases;
    for (auto _ : state) {
        // At most 64 ranges of 11 are held at once, 704 of the 262,144, so the allocator stays far
        // from full.
        for (int i = 0; i < 64; ++i) bases.push_back(r.allocate(11));
        // Every second range goes back first, while the ones allocated between are still held; the
        // next loop then returns those.
        for (size_t i = 0; i < bases.size(); i += 2) r.release(bases[i], 11);
        for (size_t i = 1; i < bases.size(); i += 2) r.release(bases[i], 11);
        bases.clear();
    }
}
BENCHMARK(BM_RangeAllocateRelease);

} // namespace

BENCHMARK_MAIN();
