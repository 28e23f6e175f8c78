// The whole game flow of the game test, with no pictures: from the start-up's GameState 2
// through the attract demo, the title, the menu and the select screens to a race on
// each course with the goal, the scene, the results, the name entry and the save, back to the
// title. Fields per second of the whole game step, microseconds a field and its share of a
// field (16,683 us); the set-up of the image and the disc and the start-up are not timed.
#include "game_flow.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace kel::vtr::testing {
namespace {

using namespace flow;

void BM_WholeGameFlow(benchmark::State& state) {
    double us = 0, fields = 0, passes = 0;
    bool complete = true;
    for (auto _ : state) {
        state.PauseTiming();
        Machine::resetForTest();
        GameFlow flow;
        flow.set_up();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const FlowRun r = run_game_flow(3, 40000);
        us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                  .count();
        fields += static_cast<double>(r.fields);
        passes += static_cast<double>(r.passes);
        complete = complete && !r.stuck && r.courses.size() == 3 && r.states.back() == 5;
        state.PauseTiming();
        backup_device(0) = BackupDevice::internal();
        backup_device(1) = BackupDevice::cartridge();
        state.ResumeTiming();
    }
    constexpr double FieldUs = 16683.0;
    state.counters["fields"] = fields / static_cast<double>(state.iterations());
    state.counters["fields_per_s"] = fields / (us / 1e6);
    state.counters["us_per_field"] = us / fields;
    state.counters["us_per_pass"] = us / passes;
    state.counters["field_share"] = us / fields / FieldUs;
    if (!complete) state.SkipWithError("the flow did not come back to the title");
}
BENCHMARK(BM_WholeGameFlow)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace kel::vtr::testing

BENCHMARK_MAIN();
