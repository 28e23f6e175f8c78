// A run of the machine: map the devices, build the CD table of contents, boot,
// check the first program, fill the port map, attach the disc to FLX and run
// the program until a stop ends it; a restore puts a snapshot back and resumes
// the program at its frame point.
#pragma once

#include "vtr/snapshot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kel::cd {
class ChdDisc;
class Iso9660;
} // namespace kel::cd

namespace kel::vtr {

class Machine;

// What a run executes on the booted machine. The game's program is one of
// these (its routines, its entry f_06003000, its resume at the frame end); a
// test may run a native program of its own in its place.
struct RunProgram {
    std::function<void(Machine&)> registerRoutines;                         // fills the port map
    uint32_t (*memoInit)(uint32_t, uint32_t, uint32_t, uint32_t) = nullptr; // "bios-memo-init"
    std::function<void()> start;                                            // the program's entry
    std::function<void()> resume; // the rest of the frame wait, then the main loop
};

inline constexpr uint32_t kFirstProgramAddress = 0x06003000;
inline constexpr char kFirstProgramName[] = "APROG.BIN";

// True when a stop ended the run (or the program returned); false with err
// set when a preparation step failed.
bool boot_and_run(Machine& machine, cd::ChdDisc& disc, const cd::Iso9660& files,
                  const RunProgram& program, std::string& err);

} // namespace kel::vtr
