// Render speed of the sound command's block renderer against real time, on the
// synthetic Brume bank: eight looped notes, a group sound and a drum track.
#include "app/sound_command.h"
#include "fixtures/brume_image.h"
#include "vtr/sound_system.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace {

void BM_SoundCommandRender(benchmark::State& state) {
    using namespace fixtures;
    std::vector<uint8_t> ram = brume_sound_ram();
    put_bytes(ram, kList11Entries,
              {0x80, 0x90, 48,   100,  0x80 | 0x00, 0x90, 52,   0xE4, 0x90, 55,
               0xE4, 0x90, 60,   0xE4, 0x90,        64,   0xE4, 0x90, 67,   0xE4,
               0x90, 72,   0xE4, 0x90, 76,          0x64, 0x00, 0xFF, 0x2F});
    put_bytes(ram, kList11Entries + 0x100,
              {0x80, 0x99, 36, 100, 0x10, 0x99, 37, 100, 0x10, 0x89, 37, 0, 0x10, 0xFF, 0x2F});
    kel::vtr::SoundSystem sound(ram.data());
    sound.keep_all_output = 0;
    kel::vtr::detect_sound_driver(sound);
    kel::app::SoundRenderContext ctx;
    ctx.sound = &sound;
    for (uint32_t word : {0xAE0600FFu, 0xAE0001FFu, 0xAE1100FFu, 0xAE1101FFu, 0xA0700AFFu})
        kel::app::post_sound_command(ram.data(), sound, word);
    const uint64_t samples = 44100;
    int peak = 0;
    for (auto _ : state) {
        kel::app::render_sound_blocks(ctx, samples);
        kel::vtr::StereoFrame sink[2048];
        uint64_t n = 0;
        while ((n = kel::vtr::take_sound_output(sound, sink, 2048)) != 0)
            for (uint64_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(int{sink[i].left}));
    }
    state.counters["peak"] = peak; // shows that the scene sounds
    // Seconds of sound rendered per second of wall time.
    state.counters["sound_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * samples / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundCommandRender)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
