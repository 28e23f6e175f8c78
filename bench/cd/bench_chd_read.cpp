// Reads every frame of a synthetic CD image of over 100 MB (a MODE1 data track
// with valid parity and two audio tracks, made by chdman with its default
// codecs), and runs `chdman extractcd` on the same image; prints the ratio.
#include "cd/chd_disc.h"
#include "fixtures/disc_builder.h"
#include "fixtures/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

fixtures::TempDir* work = nullptr;
std::string image;
double ours_seconds = 0, chdman_seconds = 0;

void make_image() {
    // Data sectors of a small alphabet, so that they compress like program data.
    std::string user(size_t(25000) * 2048, '\0');
    uint32_t x = 12345;
    for (char& c : user) {
        x = x * 1103515245u + 12345u;
        c = char("ABCDEFGHIJKLMNOP\0\0\0\0\1\2\3\x7f"[(x >> 16) % 24]);
    }
    std::vector<fixtures::CueTrack> tracks = {
        {"MODE1/2352", fixtures::mode1_raw_sectors(user)},
        {"AUDIO", fixtures::audio_frames(10000, 1), 150, false},
        {"AUDIO", fixtures::audio_frames(10000, 2), 150, true},
    };
    auto cue = fixtures::write_cue(*work, "big", tracks);
    image = (*work / "big.chd").string();
    fixtures::chdman_createcd(cue, image, "");
}

void BM_ReadEveryFrame(benchmark::State& state) {
    uint64_t bytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::string err;
        auto disc = kel::cd::ChdDisc::open(image, err);
        if (!disc) {
            state.SkipWithError(err.c_str());
            return;
        }
        uint8_t frame[2352];
        uint64_t sum = 0;
        for (const kel::cd::Track& t : disc->tracks()) {
            for (uint32_t i = 0; i < uint32_t(t.frames); ++i) {
                if (!disc->readTrackFrame(t, i, frame)) {
                    state.SkipWithError(disc->lastError().c_str());
                    return;
                }
                sum += frame[100];
                bytes += sizeof frame;
            }
        }
        benchmark::DoNotOptimize(sum);
        ours_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void BM_ChdmanExtractcd(benchmark::State& state) {
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const std::string out = (*work / "out").string();
        if (fixtures::run_command("chdman extractcd -f -i '" + image + "' -o '" + out +
                                  ".cue' -ob '" + out + ".bin' >/dev/null") != 0) {
            state.SkipWithError("chdman extractcd failed");
            return;
        }
        chdman_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
}

BENCHMARK(BM_ReadEveryFrame)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChdmanExtractcd)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fixtures::TempDir dir;
    work = &dir;
    make_image();
    std::printf("image: %s, %ju bytes\n", image.c_str(),
                uintmax_t(std::filesystem::file_size(image)));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ours_seconds > 0 && chdman_seconds > 0)
        std::printf("read every frame / chdman extractcd time: %.3f (%.3f s vs %.3f s)\n",
                    ours_seconds / chdman_seconds, ours_seconds, chdman_seconds);
    return 0;
}
