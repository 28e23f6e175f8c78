// The game's run: boot_and_run with the game's own program.
#pragma once

#include "vtr/run.h"

#include <string>

namespace kel::vtr {

// The game's routines, its entry f_06003000 and its resume at the frame end.
RunProgram game_program();

// Boots the disc and runs the game until a stop ends the run (true); false
// with err set when a preparation step failed.
bool boot_and_run(Machine& machine, cd::ChdDisc& disc, const cd::Iso9660& files, std::string& err);

} // namespace kel::vtr
