// play's per-field loop outside the game step: the host side of one field
// (events of an SDL window, the audio ring and the CD-DA stream through
// FAudio, pads, the frame-log row) in CPU time, the frame-to-frame jitter of
// paced fields, and the start-up of the window and the audio.
//
// Run headless: SDL_VIDEODRIVER=dummy (or under Xvfb started with -noreset, since
// each start-up connects to the X server again) and SDL_AUDIODRIVER=dummy.
#include "app/frame_log.h"
#include "app/host_audio.h"
#include "app/host_window.h"
#include "app/pacing.h"
#include "app/play_runtime.h"
#include "cd/chd_disc.h"
#include "fixtures/disc_builder.h"
#include "vtr/machine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
// After every other header: Xlib's macros (None, Bool, Status) break them.
#include <X11/Xlib.h>

using namespace kel;

namespace {

std::unique_ptr<cd::ChdDisc> bench_disc() {
    std::string err;
    return cd::ChdDisc::open(fixtures::shared_disc_images().chd("none").string(), err);
}

void render_field(vtr::Machine& m) {
    for (int i = 0; i < 735; ++i) m.sound.output_queue.push({int16_t(i), int16_t(-i)});
}

// CPU time of the host side of one unpaced field; the CD plays track 2, so
// that every field also streams CD-DA sectors.
void BM_FieldHostSide(benchmark::State& state) {
    auto disc = bench_disc();
    app::SdlWindow window;
    std::string error;
    if (!disc || !app::open_sdl_window(window, "Pellix", 640, 480, false, true, error)) {
        state.SkipWithError("no disc or window");
        return;
    }
    auto audio = app::open_host_audio(*disc, error);
    auto log = app::open_frame_log("/dev/null", error, false);
    vtr::Machine& m = vtr::Machine::instance();
    cd::build_toc(m.cd.toc, *disc);
    m.cd.status = 3;
    m.cd.track = 2;
    m.cd.position = m.cd.toc.entries[2].start;
    m.cd.end = m.cd.toc.entries[2].end;
    app::PlayOptions options;
    options.paced = false;
    app::SteadyPaceClock clock;
    app::PlayRuntime runtime(m, window, audio.get(), log.get(), options, clock);
    for (auto _ : state) {
        render_field(m);
        m.cd.position = m.cd.toc.entries[2].start + uint32_t(m.fieldCounter % 200);
        ++m.fieldCounter;
        runtime.onField(m);
    }
    state.counters["audio"] = audio ? 1 : 0;
}
BENCHMARK(BM_FieldHostSide)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// 600 paced fields, each with 4 ms of game work: the spread of the intervals
// between the fields' wake times around 16.683 ms.
void BM_PacedJitter(benchmark::State& state) {
    app::SdlWindow window;
    std::string error;
    if (!app::open_sdl_window(window, "Pellix", 640, 480, false, true, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    vtr::Machine& m = vtr::Machine::instance();
    app::PlayOptions options;
    options.paced = true;
    for (auto _ : state) {
        app::SteadyPaceClock clock;
        app::PlayRuntime runtime(m, window, nullptr, nullptr, options, clock);
        std::vector<int64_t> wakes;
        for (int f = 0; f < 600; ++f) {
            const int64_t work_end = clock.now() + 4'000'000;
            while (clock.now() < work_end) {
            }
            ++m.fieldCounter;
            runtime.onField(m);
            wakes.push_back(clock.now());
        }
        double sum = 0, sq = 0, worst = 0;
        const double period = 50'050'000.0 / 3.0;
        for (size_t i = 2; i < wakes.size(); ++i) {
            const double d = double(wakes[i] - wakes[i - 1]) - period;
            sum += d;
            sq += d * d;
            worst = std::max(worst, std::abs(d));
        }
        const double n = double(wakes.size() - 2);
        state.counters["mean_us"] = (sum / n + period) / 1000.0;
        state.counters["stddev_us"] = std::sqrt(sq / n - (sum / n) * (sum / n)) / 1000.0;
        state.counters["worst_us"] = worst / 1000.0;
    }
}
BENCHMARK(BM_PacedJitter)->Iterations(1)->Unit(benchmark::kMillisecond);

// The host part of play's start-up: SDL's video and gamepads, the window and
// FAudio's voices (the renderer's part is not here yet).
void BM_WindowAndAudioStartUp(benchmark::State& state) {
    auto disc = bench_disc();
    // An X server started without -noreset (xvfb-run's default) resets whenever its last
    // client leaves and drops the connections made meanwhile, so that every start-up after
    // the first lost its window. A connection of the benchmark's own stays open until the
    // process ends, across the repetitions.
    static Display* const hold = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    (void)hold;
    for (auto _ : state) {
        app::SdlWindow window;
        std::string error;
        if (!app::open_sdl_window(window, "Pellix", 640, 480, false, true, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        auto audio = disc ? app::open_host_audio(*disc, error) : nullptr;
        benchmark::DoNotOptimize(audio);
    }
}
BENCHMARK(BM_WindowAndAudioStartUp)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
