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
#include <ctime>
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

// Microseconds of the game thread's processor time a field while the game is in one
// GameState (the machine is shared and loaded: wall time counts other programs' turns too).
// The clock is read at every change of state, and the time and fields since go to the state
// left.
double thread_cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

struct StateTimes {
    std::map<uint32_t, double> us, fields;
    uint32_t state = 0xFFFFFFFF;
    double since = 0;
    uint64_t fieldsSince = 0;

    // The main loop is about to run a pass of GameState s at field f.
    void pass(uint32_t s, uint64_t f) {
        if (s == state) return;
        close(f);
        state = s;
        since = thread_cpu_us();
        fieldsSince = f;
    }
    void close(uint64_t f) {
        if (state == 0xFFFFFFFF) return;
        us[state] += thread_cpu_us() - since;
        fields[state] += static_cast<double>(f - fieldsSince);
        state = 0xFFFFFFFF;
    }
    double per_field(std::initializer_list<uint32_t> states) const {
        double t = 0, n = 0;
        for (uint32_t s : states) {
            if (auto it = us.find(s); it != us.end()) t += it->second;
            if (auto it = fields.find(s); it != fields.end()) n += it->second;
        }
        return n == 0 ? 0 : t / n;
    }
    double all_per_field() const {
        double t = 0, n = 0;
        for (const auto& [s, v] : us) t += v;
        for (const auto& [s, v] : fields) n += v;
        return n == 0 ? 0 : t / n;
    }
};

// The timed runs of the main loop from GameState 2, one a benchmark iteration, each on a new
// flow: set_up(flow) makes the flow and gives the run's go-on test, asked with the GameState
// and the passes so far before each pass; the passes' processor time goes to times by state.
// The set-up and putting the backup devices back are not timed.
template <class SetUp>
void time_main_loop(benchmark::State& state, StateTimes& times, const SetUp& set_up) {
    for (auto _ : state) {
        state.PauseTiming();
        Machine::resetForTest();
        GameFlow flow;
        auto go_on = set_up(flow);
        state.ResumeTiming();
        Machine& m = *machine();
        m.write32(GameState, 2);
        try {
            for (uint64_t passes = 0;; ++passes) {
                const uint32_t s = m.read32(GameState);
                if (!go_on(s, passes)) break;
                times.pass(s, m.fieldCounter);
                main_loop_pass();
            }
        } catch (const Machine::StopRun&) {
        }
        times.close(m.fieldCounter);
        state.PauseTiming();
        backup_device(0) = BackupDevice::internal();
        backup_device(1) = BackupDevice::cartridge();
        state.ResumeTiming();
    }
}

// The title loop with its disc loads: no button is pressed, so the logo, the attract demo (its
// course load) and the title follow each other; the disc is a CHD image of raw MODE1 sectors
// that chdman compressed, read through the disc layer as the run command reads a game disc
// (argument 1), or the same sectors held in memory (0). Processor microseconds a field over
// 6,000 fields of the loop, and in the title (5) and the attract demo (3) alone.
void BM_TitleLoop(benchmark::State& state) {
    StateTimes times;
    time_main_loop(state, times, [&](GameFlow& flow) {
        flow.chdImage = state.range(0) != 0;
        flow.set_up();
        player().handsOff = true;
        const uint64_t end = machine()->fieldCounter + 6000;
        return [end](uint32_t, uint64_t) { return machine()->fieldCounter < end; };
    });
    state.counters["cpu_us_per_field"] = times.all_per_field();
    state.counters["title_cpu_us_per_field"] = times.per_field({5});
    state.counters["attract_cpu_us_per_field"] = times.per_field({3});
    std::string seen = "states";
    for (const auto& [s, f] : times.fields) {
        seen += ' ';
        seen += std::to_string(s);
    }
    state.SetLabel((state.range(0) != 0 ? "CHD image, " : "sectors in memory, ") + seen);
}
BENCHMARK(BM_TitleLoop)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole flow's fields by GameState, in processor time: the main menu (7) is the yardstick
// of a screen's field; the title loop's states and the race beside it.
void BM_FlowFieldsByState(benchmark::State& state) {
    StateTimes times;
    time_main_loop(state, times, [](GameFlow& flow) {
        flow.set_up();
        // The passes of run_game_flow.
        return [round = 0u, last = 0xFFFFFFFFu](uint32_t s, uint64_t passes) mutable {
            if (passes >= 40000) return false;
            if (s != last) {
                if (s == 4 && last == 30) player().course = ++round;
                if (s == 5 && round == 3) return false;
                last = s;
            }
            return true;
        };
    });
    state.counters["menu_cpu_us_per_field"] = times.per_field({7});
    state.counters["title_cpu_us_per_field"] = times.per_field({5});
    state.counters["attract_cpu_us_per_field"] = times.per_field({3});
    state.counters["race_cpu_us_per_field"] = times.per_field({17});
}
BENCHMARK(BM_FlowFieldsByState)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace kel::vtr::testing

BENCHMARK_MAIN();
