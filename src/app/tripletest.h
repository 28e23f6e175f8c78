// The two experiments of the run command over machine snapshots. Both start
// at the game's frame point while the previous-state word holds their scene,
// run the game one way, restore the snapshot, run it another way, compare,
// and restore again so that the run goes on as if nothing had happened.
//
// Tripletest: one game step done as a full step against the same step as
// three thirds ("thirds"), against a second full step ("zero") or against the
// game's own pace ("original"); compares the player's car, the other cars in
// view and the halfwords of work RAM high.
// Pacetest: K game steps of the automatic driver at the game's own pace, then
// the same pads replayed in the sub-frame mode; compares where the car got to.
#pragma once

#include "app/autodrive.h"
#include "app/run_files.h"
#include "vtr/snapshot.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kel::app {

inline constexpr uint32_t kCarWords = 154; // a CarRecord as 32-bit words
using CarObject = std::array<uint32_t, kCarWords>;

// The 154 words of the CarRecord at address.
CarObject capture_car_object(vtr::Machine& machine, uint32_t address);

struct WordStats {
    std::array<std::vector<float>, kCarWords> samples; // ratio samples per word
    std::array<uint64_t, kCarWords> largest{};         // largest |full - now|
};

struct TripletestState {
    int mode = 0; // 0 thirds, 1 zero, 2 original
    bool enabled = false;
    uint64_t startField = 0;
    uint32_t every = 7;
    uint32_t scene = 0x11;
    int phase = 0; // 0 idle, 1 first pass, 2 second pass
    uint32_t passStart = 0;
    uint32_t lastSample = 0;
    std::shared_ptr<const vtr::Snapshot> snapshot;
    std::vector<uint32_t> cars; // the player's car first
    std::vector<CarObject> startCopies, fullCopies;
    std::vector<uint8_t> startRam, fullRam;
    std::vector<uint32_t> halfwordCounts; // made on first use
    WordStats player, cpu;
    uint64_t points = 0;
    uint64_t differingWords = 0;
};

// Where the player's car got to.
struct CarSample {
    double x = 0, z = 0, speed = 0;
    int32_t yaw = 0;
    int32_t segment = 0;
    int64_t walls = 0;
};

struct PacetestState {
    bool enabled = false;
    uint64_t startField = 0;
    uint32_t ticks = 60; // K
    uint32_t scene = 17;
    int phase = 0; // 0 idle, 1 own pace, 2 sub-frame mode
    uint32_t windowStart = 0;
    uint32_t last = 0;
    std::shared_ptr<const vtr::Snapshot> startSnapshot, afterSnapshot;
    std::map<uint32_t, uint16_t> recordedPads; // field from the window start -> pad 1
    uint16_t replayPad = 0;
    CarSample start, first, second;
    bool padOption = false;
    uint16_t padWord = 0;
    uint64_t padReleaseFields = 0;
    int64_t wallCounter = 0;
    uint64_t windowStartField = 0;
    TextFile file; // pacetest.tsv
    std::string path;
    uint64_t windowsWritten = 0;
    uint64_t traceWindows = 0;
    std::vector<uint32_t> traceOffsets{12, 252, 16, 24, 40};
    TextFile traceFile; // pacetest_trace.tsv
    bool zero = false;
};

inline constexpr char kPacetestHeader[] =
    "field\tsection\tspeed0\tdist\talong\tspeed_orig\tspeed_60\tpace\tacross\twalls_orig\twalls_"
    "60\tturn_orig\tturn_60\n";

// What the field hook does next after an experiment's step.
enum class HookFlow { go_on, end };

// The tripletest in progress (throws vtr::RestoreRun at the end of a pass).
HookFlow tripletest_progress(TripletestState& state, vtr::Machine& machine);
// The tripletest start test; a sample that starts ends the hook.
HookFlow tripletest_start(TripletestState& state, vtr::Machine& machine);
void tripletest_select(TripletestState& state, vtr::Machine& machine);
void tripletest_compare(TripletestState& state, vtr::Machine& machine);
void tripletest_ram_compare(TripletestState& state, vtr::Machine& machine);
// tripletest.tsv and tripletest_ram.tsv into folder, and the summary lines.
// False when a table could not be written; failure holds the message.
bool tripletest_report(const TripletestState& state, const std::string& folder,
                       std::string& failure);

CarSample car_sample(vtr::Machine& machine);
// The pacetest in progress (may throw vtr::RestoreRun); ends the hook in the second pass.
HookFlow pacetest_progress(PacetestState& state, vtr::Machine& machine);
void pacetest_start(PacetestState& state, vtr::Machine& machine);
// The pad override and recording of the first pass (field hook step 10).
void pacetest_pads(PacetestState& state, vtr::Machine& machine);
void pacetest_row(PacetestState& state);

// The machine's after-restore hook of run.
void run_after_restore(TripletestState& triple, PacetestState& pace, AutodriveState& driver,
                       vtr::Machine& machine);

} // namespace kel::app
