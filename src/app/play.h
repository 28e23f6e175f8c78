// The play command: its options over a copy of the settings, the start-up
// (saves, hooks, crash reports, window, audio, frame log, the runtime, the
// field hook), the game's run until it is stopped, the end report and the
// shut-down in reverse order.
#pragma once

#include "app/play_options.h"
#include "vtr/run.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kel::cd {
class ChdDisc;
class Iso9660;
} // namespace kel::cd

namespace kel::app {

class HostWindow;
class HostAudio;
struct UpdateCheck;

// What play makes its host objects with and what the run executes: the SDL2
// window, FAudio and the game's program; tests put their own in.
struct PlayHosts {
    std::function<std::unique_ptr<HostWindow>(const std::string& title, int32_t width,
                                              int32_t height, bool fullscreen, bool hidden,
                                              std::string& error)>
        openWindow;
    std::function<std::unique_ptr<HostAudio>(const cd::ChdDisc& disc, std::string& error)>
        openAudio;
    vtr::RunProgram program;
};

PlayHosts default_play_hosts();

// Plays the game on the opened disc; args[0] is "play". Returns 0, 1 or 2.
int play(cd::ChdDisc& disc, const cd::Iso9660& files, const std::vector<std::string>& args,
         PlaySettings settings, const std::vector<std::string>& restart, UpdateCheck& update);

// The same with other host objects or another program.
int play(cd::ChdDisc& disc, const cd::Iso9660& files, const std::vector<std::string>& args,
         PlaySettings settings, const std::vector<std::string>& restart, UpdateCheck& update,
         const PlayHosts& hosts);

} // namespace kel::app
