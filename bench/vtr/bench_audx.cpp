// The AUDX model with 8, 16 or 32 active slots and a native effect running: output
// samples per second, and the same as a multiple of real time (44,100 samples a second),
// one sample a call, a field (735 samples) a call and a field in shorter blocks (what a
// block costs beside its samples).
#include "vtr/sound_system.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace kel::vtr;

namespace {

void setup(AudxModel& m, std::vector<uint8_t>& ram, AudxDspEffect kind, uint32_t voices = 32) {
    for (uint32_t i = 0; i < 0x8000; ++i) {
        int v = static_cast<int>(12000 * std::sin(i * 0.05) + 3000 * std::sin(i * 0.31));
        ram[0x10000 + 2 * i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
        ram[0x10001 + 2 * i] = static_cast<uint8_t>(v);
    }
    audx_write(m, 0x400, uint16_t{0x000F});
    for (uint32_t s = 0; s < 32; ++s) {
        const uint32_t b = 0x20 * s;
        audx_write(m, b + 0x02, static_cast<uint16_t>(0x0000 + 0x200 * s));
        audx_write(m, b + 0x04, uint16_t{0x0100});
        audx_write(m, b + 0x06, uint16_t{0x4000});
        audx_write(m, b + 0x08, static_cast<uint16_t>((2 << 11) | (4 << 6) | 24));
        audx_write(m, b + 0x0A, static_cast<uint16_t>((15 << 10) | (28 << 5) | 10));
        audx_write(m, b + 0x0C, static_cast<uint16_t>(s & 7));
        // A quarter of the slots frequency-modulated by their neighbours.
        if (s % 4 == 3) audx_write(m, b + 0x0E, static_cast<uint16_t>((6 << 12) | (31 << 6) | 30));
        audx_write(m, b + 0x10,
                   static_cast<uint16_t>((((s % 5) - 2) & 15) << 11 | (s * 29 % 1024)));
        audx_write(m, b + 0x12,
                   static_cast<uint16_t>((s * 3 % 32) << 10 | (2 << 8) | (2 << 5) | (s % 3)));
        audx_write(m, b + 0x14, static_cast<uint16_t>((s % 4) << 3 | 5));
        audx_write(m, b + 0x16,
                   static_cast<uint16_t>(0xA000 | (s & 0x1F) << 8 | 0xC0 | (s & 0x1F)));
        // Slots from voices on stay released and silent.
        audx_write(m, b + 0x00,
                   static_cast<uint16_t>((s < voices ? 0x1800 : 0x1000) | (1 << 5) | 0x1));
    }
    for (uint32_t k = 0; k < 64; ++k)
        audx_write(m, 0x700 + 2 * k, static_cast<uint16_t>((k * 977) & 0x7FF8));
    for (uint32_t k = 0; k < 32; ++k) audx_write(m, 0x780 + 2 * k, static_cast<uint16_t>(k * 251));
    audx_write(m, 0x402, uint16_t{1 << 7});
    m.effect.kind = kind;
}

void BM_AudxSample(benchmark::State& state) {
    std::vector<uint8_t> ram(kSoundRamSize);
    AudxModel m(ram.data());
    setup(m, ram, static_cast<AudxDspEffect>(state.range(0)));
    int left = 0, right = 0;
    for (auto _ : state) {
        audx_sample(m, left, right, 1000, -1000);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AudxSample)->DenseRange(0, 8);

// One field in one call, with (range 1) this many voices and (range 0) this effect.
void BM_AudxField(benchmark::State& state) {
    std::vector<uint8_t> ram(kSoundRamSize);
    AudxModel m(ram.data());
    setup(m, ram, static_cast<AudxDspEffect>(state.range(0)),
          static_cast<uint32_t>(state.range(1)));
    std::vector<StereoOut> cdda(735, StereoOut{1000, -1000}), out(735);
    for (auto _ : state) {
        audx_render(m, cdda.data(), out.data(), 735);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 735);
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 735 / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AudxField)->ArgsProduct({{0, 2, 5, 8}, {8, 16, 32}});

// One field in blocks of at most range(0) samples, with 32 voices and (range 1) this effect.
void BM_AudxFieldBlocks(benchmark::State& state) {
    std::vector<uint8_t> ram(kSoundRamSize);
    AudxModel m(ram.data());
    setup(m, ram, static_cast<AudxDspEffect>(state.range(1)));
    const auto block = static_cast<uint32_t>(state.range(0));
    std::vector<StereoOut> cdda(735, StereoOut{1000, -1000}), out(735);
    for (auto _ : state) {
        for (uint32_t i = 0; i < 735; i += block)
            audx_render(m, cdda.data() + i, out.data() + i, std::min(block, 735 - i));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 735 / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AudxFieldBlocks)->ArgsProduct({{128, 55, 8}, {0, 5}});

// One field of output through the sound system, as the machine renders it.
void BM_RunSoundField(benchmark::State& state) {
    std::vector<uint8_t> ram(kSoundRamSize);
    SoundSystem sound(ram.data());
    setup(sound.audx, ram, AudxDspEffect::BelvaneRace);
    sound.kovex_active = 1;
    std::vector<StereoFrame> out(2048);
    for (auto _ : state) {
        run_sound(sound, 735);
        take_sound_output(sound, out.data(), out.size());
    }
    state.SetItemsProcessed(state.iterations() * 735);
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 735 / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunSoundField);

} // namespace

BENCHMARK_MAIN();
