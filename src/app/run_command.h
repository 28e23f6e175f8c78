// The run command: drives the game headless for a fixed number of fields and
// records what happens (scene changes, watched words, laps, write traps, dumps,
// pictures, the tripletest and pacetest), feeding the pads from an input
// script, fixed presses or the automatic driver.
#pragma once

#include "app/autodrive.h"
#include "app/run_dumps.h"
#include "app/run_files.h"
#include "app/run_options.h"
#include "app/tripletest.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kel::cd {
class ChdDisc;
class Iso9660;
} // namespace kel::cd

namespace kel::vtr {
class Machine;
struct RunProgram;
} // namespace kel::vtr

namespace kel::app {

// What the field hook works on; lives until the command returns.
struct RunState {
    RunOptions options;
    TripletestState triple;
    PacetestState pace;
    AutodriveState driver;
    RunPictures pictures;
    bool picturesWanted = false;
    TextFile scenes, watch, laps;
    bool sceneSeen = false;
    uint32_t lastScene = 0;
    std::array<uint32_t, 40> lastLaps{};
    std::optional<uint32_t> lastPass; // the game's frame counter last seen
    std::map<std::string, uint64_t> trapCounts;
    std::string writeFailure; // the message of the write that ended the run
};

// The machine's field hook: one call per field after the counter was raised.
void run_on_field(RunState& state, vtr::Machine& machine);

// The write watch of "--trap-write": counts the write under its address, size
// and caller chain.
void on_trap_write(RunState& state, vtr::Machine& machine, uint32_t address, uint32_t size);

// The callers of the write being trapped, innermost first, joined by " < ".
std::string trap_caller_chain();

// "run ..." with the words of the command ("run" first); the exit code.
int command_run(cd::ChdDisc& disc, const cd::Iso9660& files, const std::vector<std::string>& args);
// The same with another program in place of the game (tests, benchmarks).
int command_run(cd::ChdDisc& disc, const cd::Iso9660& files, const std::vector<std::string>& args,
                const vtr::RunProgram& program);

} // namespace kel::app
