// The options of the run command: the option table, its number syntax and
// the usage errors.
#pragma once

#include "app/autodrive.h"
#include "app/input_script.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kel::app {

struct PressEntry {
    uint64_t first = 0, last = 0;
    uint16_t word = 0;
};

struct HoldEntry {
    uint32_t address = 0;
    uint32_t value = 0;
};

struct DumpEvent {
    uint32_t scene = 0;
    uint64_t delay = 0;
    bool fired = false;
};

// The input script's field following a reference run's scene changes.
struct InputAlignment {
    bool enabled = false;
    std::map<std::string, std::vector<uint64_t>> table; // scene or counter key -> fields
    std::map<std::string, uint64_t> seen;               // scene -> times it began so far
    int64_t offset = 0;
};

struct ShotPlan {
    uint64_t every = 0;        // K of "--shot-every"; 0 off
    uint64_t from = 0, to = 0; // "--shot-range"; to = 0 off
    std::vector<uint64_t> at;  // "--shot-at"
};

struct RunOptions {
    uint64_t fields = 0;
    std::string out;
    std::string saveram = "local/oracle/saveram/baseline.bin";
    std::string saveramOut;
    InputScript script;
    int64_t inputOffset = 0;
    InputAlignment alignment;
    std::vector<uint64_t> dumpAt;
    std::vector<DumpEvent> dumpEvents;
    std::vector<uint64_t> dumpAtPass;
    ShotPlan shots;
    bool shotOption = false; // any of "--shot-every", "--shot-range", "--shot-at"
    uint64_t zra1From = 0;
    std::vector<uint32_t> watch;
    uint64_t watchFrom = 0;
    bool trap = false; // "--trap-write" given with LO < HI
    uint32_t trapLow = 0, trapHigh = 0;
    uint64_t trapField = 0;
    std::vector<HoldEntry> holds;
    std::vector<PressEntry> presses;
    int tick = 0; // 30 or 60 from "--tick"; 0 leaves the machine's rate
    bool fullStep = false;
    uint64_t tickFrom = 0;
    bool fineGiven = false, fine = false;
    bool autodrive = false;
    AutodriveParams autodriveParams;
    bool laps = false;
    bool tripletest = false;
    uint64_t tripletestFrom = 0;
    uint32_t tripletestEvery = 7;
    uint32_t tripletestScene = 0x11;
    int tripletestMode = 0; // 0 thirds, 1 zero, 2 original
    bool pacetest = false;
    uint64_t pacetestFrom = 0;
    uint32_t pacetestTicks = 60;
    bool pacetestZero = false;
    bool pacetestPad = false;
    uint16_t pacetestPadWord = 0;
    uint64_t pacetestPadRelease = 0;
    uint64_t pacetestTrace = 0;
    std::vector<uint32_t> pacetestTraceOffsets{12, 252, 16, 24, 40};
};

enum class ParseResult {
    ok,
    usage, // print the usage text, exit code 2
    fatal, // print the error through report_fatal, exit code 1
};

// Reads the option pairs after "run" (args[0]). Files named by "--input" and
// "--input-align" are read at once.
ParseResult parse_run_options(const std::vector<std::string>& args, RunOptions& options,
                              std::string& error);

// The reference tables of "--input-align": the reference run's scenes.tsv and,
// from the same folder, its counters.tsv when there is one.
bool read_align_tables(InputAlignment& alignment, const std::string& path, std::string& error);
// Appends the field of every "field old new" line (the first line skipped) to
// table[prefix + new]; false when the file cannot be opened.
bool read_scene_table(const std::string& path, const std::string& prefix,
                      std::map<std::string, std::vector<uint64_t>>& table);

} // namespace kel::app
