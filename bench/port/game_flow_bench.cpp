// The whole game flow of the game test, with no pictures: from the start-up's GameState 2
// through the attract demo, the title, the menu and the select screens to a race on
// each course with the goal, the scene, the results, the name entry and the save, back to the
// title. Fields per second of the whole game step, microseconds a field and its share of a
// field (16,683 us); the set-up of the image and the disc and the start-up are not timed.
// Its label gives a hash of the work RAMs the flow leaves. Beside it the title loop on a CHD
// image of the flow's disc, and the flow's fields by GameState.
#include "game_flow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace kel::vtr::testing {
namespace {

using namespace flow;

void BM_WholeGameFlow(benchmark::State& state) {
    double us = 0, fields = 0, passes = 0;
    bool complete = true;
    uint64_t hash = 0;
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
        // FNV-1a 64 of the work RAMs the flow leaves: the same every pass, and before and
        // after any change that keeps the game's behaviour.
        hash = 0xcbf29ce484222325ull;
        for (const auto* block : {&r.workRamHigh, &r.workRamLow})
            for (const uint8_t b : *block) hash = (hash ^ b) * 0x100000001b3ull;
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
    char text[40];
    std::snprintf(text, sizeof text, "work RAM %016llx", static_cast<unsigned long long>(hash));
    state.SetLabel(text);
    if (!complete) state.SkipWithError("the flow did not come back to the title");
}
BENCHMARK(BM_WholeGameFlow)->Unit(benchmark::kMillisecond)->Iterations(3);

// Microseconds a field while the game is in one GameState: the main loop's passes from the
// start-up's GameState 2 until the field count, each pass's time and fields counted to the
// state it began in.
struct StateTimes {
    std::map<uint32_t, double> us, fields;
    double per_field(std::initializer_list<uint32_t> states) const {
        double t = 0, f = 0;
        for (uint32_t s : states) {
            if (auto it = us.find(s); it != us.end()) t += it->second;
            if (auto it = fields.find(s); it != fields.end()) f += it->second;
        }
        return f == 0 ? 0 : t / f;
    }
};

void run_timed_passes(uint64_t field_count, StateTimes& times) {
    Machine& m = *machine();
    m.write32(GameState, 2);
    try {
        while (m.fieldCounter < field_count) {
            const uint32_t s = m.read32(GameState);
            const uint64_t f0 = m.fieldCounter;
            const auto start = std::chrono::steady_clock::now();
            main_loop_pass();
            times.us[s] +=
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count();
            times.fields[s] += static_cast<double>(m.fieldCounter - f0);
        }
    } catch (const Machine::StopRun&) {
    }
}

// The title loop with its disc loads: no button is pressed, so the logo, the attract demo (its
// course load) and the title follow each other; the disc is a CHD image of raw MODE1 sectors
// that chdman compressed, read through the disc layer as the run command reads a game disc
// (argument 1), or the same sectors held in memory (0). Microseconds a field over the loop,
// and in the title (5) and the attract demo (3) alone.
void BM_TitleLoop(benchmark::State& state) {
    StateTimes times;
    double us = 0, fields = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Machine::resetForTest();
        GameFlow flow;
        flow.chdImage = state.range(0) != 0;
        flow.set_up();
        player().handsOff = true;
        const uint64_t f0 = machine()->fieldCounter;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        run_timed_passes(f0 + 6000, times);
        us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                  .count();
        fields += static_cast<double>(machine()->fieldCounter - f0);
        state.PauseTiming();
        backup_device(0) = BackupDevice::internal();
        backup_device(1) = BackupDevice::cartridge();
        state.ResumeTiming();
    }
    state.counters["fields"] = fields / static_cast<double>(state.iterations());
    state.counters["us_per_field"] = us / fields;
    state.counters["title_us_per_field"] = times.per_field({5});
    state.counters["attract_us_per_field"] = times.per_field({3});
    std::string seen = "states";
    for (const auto& [s, f] : times.fields) {
        seen += ' ';
        seen += std::to_string(s);
    }
    state.SetLabel((state.range(0) != 0 ? "CHD image, " : "sectors in memory, ") + seen);
}
BENCHMARK(BM_TitleLoop)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole flow's fields by GameState: the main menu (7) is the yardstick of a screen's
// field; the title loop's states beside it.
void BM_FlowFieldsByState(benchmark::State& state) {
    StateTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        Machine::resetForTest();
        GameFlow flow;
        flow.set_up();
        state.ResumeTiming();
        // The flow's own loop, timed pass by pass: the same passes as run_game_flow.
        Machine& m = *machine();
        m.write32(GameState, 2);
        uint32_t round = 0, last = 0xFFFFFFFF;
        try {
            for (uint64_t passes = 0; passes < 40000; ++passes) {
                const uint32_t s = m.read32(GameState);
                if (s != last) {
                    if (s == 4 && last == 30) player().course = ++round;
                    if (s == 5 && round == 3) break;
                    last = s;
                }
                const uint64_t f0 = m.fieldCounter;
                const auto start = std::chrono::steady_clock::now();
                main_loop_pass();
                times.us[s] += std::chrono::duration<double, std::micro>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
                times.fields[s] += static_cast<double>(m.fieldCounter - f0);
            }
        } catch (const Machine::StopRun&) {
        }
        state.PauseTiming();
        backup_device(0) = BackupDevice::internal();
        backup_device(1) = BackupDevice::cartridge();
        state.ResumeTiming();
    }
    state.counters["menu_us_per_field"] = times.per_field({7});
    state.counters["title_us_per_field"] = times.per_field({5});
    state.counters["attract_us_per_field"] = times.per_field({3});
    state.counters["race_us_per_field"] = times.per_field({17});
}
BENCHMARK(BM_FlowFieldsByState)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace kel::vtr::testing

BENCHMARK_MAIN();
