// Fields per second of a plain "run --fields N" (no pictures, no outputs) on
// a synthetic disc whose test program steps one field a pass, and the same
// with scenes.tsv and a watched word, and with a picture of every field on the
// software renderer (its creation included); the share of a field's time (1001/60000 s)
// that one headless field costs.
#include "app/run_command.h"
#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "fixtures/temp_dir.h"
#include "vtr/machine.h"
#include "vtr/run.h"
#include "vtr/snapshot.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

[[noreturn]] void test_loop() {
    kel::vtr::Machine& m = kel::vtr::Machine::instance();
    for (;;) {
        m.framePoint = kel::vtr::kFramePoint;
        m.write32(0x0605AD10, static_cast<uint32_t>((m.fieldCounter / 600) % 4));
        m.write32(0x06050000, static_cast<uint32_t>(m.fieldCounter));
        ++m.gameStepCounter;
        m.vblankOut();
        m.vblankIn();
    }
}

void run_fields(benchmark::State& state, std::vector<std::string> extra) {
    fixtures::TempDir dir;
    std::string err;
    auto chd = kel::cd::ChdDisc::open(
        fixtures::write_boot_disc(dir, {{"APROG.BIN", fixtures::pattern_bytes(2048, 1)}}).string(),
        err);
    std::optional<kel::cd::Iso9660> files = kel::cd::Iso9660::open(*chd, err);
    kel::vtr::RunProgram program;
    program.start = test_loop;
    program.resume = test_loop;
    const uint64_t fields = static_cast<uint64_t>(state.range(0));
    std::vector<std::string> args{"run", "--fields", std::to_string(fields), "--saveram",
                                  (dir / "none.sav").string()};
    for (std::string& word : extra) args.push_back(word == "OUT" ? (dir / "out").string() : word);

    // The stop line of every run goes nowhere.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    int code = 0;
    for (auto _ : state) {
        kel::vtr::Machine::resetForTest();
        code |= kel::app::command_run(*chd, *files, args, program);
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);
    if (code != 0) state.SkipWithError("run failed");

    const double total = static_cast<double>(state.iterations()) * double(fields);
    state.counters["fields_per_s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    // Seconds of host time per field over the field's own time, in percent.
    state.counters["field_share_pct"] =
        benchmark::Counter(total / (60000.0 / 1001.0) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RunPlain(benchmark::State& state) {
    run_fields(state, {});
}
BENCHMARK(BM_RunPlain)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_RunScenesAndWatch(benchmark::State& state) {
    run_fields(state, {"--out", "OUT", "--watch", "6050000,605AD10"});
}
BENCHMARK(BM_RunScenesAndWatch)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_RunShotEveryField(benchmark::State& state) {
    run_fields(state, {"--out", "OUT", "--shot-every", "1"});
}
// Wall time: the software renderer draws on threads of its own.
BENCHMARK(BM_RunShotEveryField)->Arg(300)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
