// The play command: its options over a copy of the settings, the start-up
// (saves, hooks, crash reports, window, audio, frame log, the runtime, the
// field hook), the game's run until it is stopped, the end report and the
// shut-down in reverse order.
#pragma once

#include "app/play_options.h"

#include <string>
#include <vector>

namespace kel::cd {
class ChdDisc;
class Iso9660;
} // namespace kel::cd

namespace kel::vtr {
struct RunProgram;
}

namespace kel::app {

// Plays the game on the opened disc; args[0] is "play". Returns 0, 1 or 2.
int play(cd::ChdDisc& disc, const cd::Iso9660& files, const std::vector<std::string>& args,
         PlaySettings settings, const std::vector<std::string>& restart);

// The same with the program the run executes in place of the game's (tests).
int play(cd::ChdDisc& disc, const cd::Iso9660& files, const std::vector<std::string>& args,
         PlaySettings settings, const std::vector<std::string>& restart,
         const vtr::RunProgram& program);

} // namespace kel::app
