// The sound system with each driver, one field at a time as the machine renders it:
// samples per second as a multiple of real time (44,100 samples a second). Kovex plays
// 32 voices with vibrato on the synthetic Kovex bank; Brume plays the synthetic Brume
// bank's scene of eight looped notes, a group sound and a drum track.
#include "fixtures/brume_image.h"
#include "fixtures/kovex_image.h"
#include "vtr/brume.h"
#include "vtr/sound_system.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace kel::vtr;

namespace {

void run_fields(benchmark::State& state, SoundSystem& sound) {
    std::vector<StereoFrame> out(2048);
    uint64_t remainder = 0, samples = 0;
    int peak = 0;
    for (auto _ : state) {
        sound_field_tick(sound);
        remainder += 44144100;
        const uint32_t n = static_cast<uint32_t>(remainder / 60000);
        remainder %= 60000;
        run_sound(sound, n);
        samples += n;
        const uint64_t got = take_sound_output(sound, out.data(), out.size());
        for (uint64_t i = 0; i < got; ++i) peak = std::max(peak, std::abs(int{out[i].left}));
    }
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["peak"] = peak; // shows that the scene sounds
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(samples) / 44100.0, benchmark::Counter::kIsRate);
}

void BM_KovexVoices(benchmark::State& state) {
    std::vector<uint8_t> ram = fixtures::kovex_sound_ram("Ver1.00");
    SoundSystem sound(ram.data());
    detect_sound_driver(sound);
    auto post = [&](std::initializer_list<uint8_t> block) {
        std::copy(block.begin(), block.end(), ram.begin() + kKovexCommandBlocks);
        sound_field_tick(sound);
    };
    post({0x08, 0, 0});
    for (uint8_t c = 0; c < 16; ++c) post({0x09, 0, 4, c, 4, 0}); // program 4: vibrato
    for (uint8_t v = 0; v < 32; ++v)
        post({0x09, 0, 1, static_cast<uint8_t>(v & 15), static_cast<uint8_t>(36 + v), 100});
    if (sound.kovex.free_count != 0) state.SkipWithError("not all 32 voices are in use");
    run_fields(state, sound);
}
BENCHMARK(BM_KovexVoices);

void BM_BrumeScene(benchmark::State& state) {
    using namespace fixtures;
    std::vector<uint8_t> ram = brume_sound_ram();
    put_bytes(ram, kList11Entries,
              {0x80, 0x90, 48,   100,  0x80 | 0x00, 0x90, 52,   0xE4, 0x90, 55,
               0xE4, 0x90, 60,   0xE4, 0x90,        64,   0xE4, 0x90, 67,   0xE4,
               0x90, 72,   0xE4, 0x90, 76,          0x64, 0x00, 0xFF, 0x2F});
    put_bytes(ram, kList11Entries + 0x100,
              {0x80, 0x99, 36, 100, 0x10, 0x99, 37, 100, 0x10, 0x89, 37, 0, 0x10, 0xFF, 0x2F});
    SoundSystem sound(ram.data());
    detect_sound_driver(sound);
    for (uint32_t word : {0xAE0600FFu, 0xAE0001FFu, 0xAE1100FFu, 0xAE1101FFu, 0xA0700AFFu}) {
        sound_ram_write32(ram.data(), kBrumeMailbox, word);
        sound_field_tick(sound);
    }
    run_fields(state, sound);
}
BENCHMARK(BM_BrumeScene);

} // namespace

BENCHMARK_MAIN();
