// The commands the entry dispatches to. Each lives in its own source file.
#pragma once

#include <string>
#include <vector>

namespace kel::app {

struct CommandLine;

// "compose" and "zra1" with the whole argument list (the command first).
int command_compose(const std::vector<std::string>& args);
int command_zra1(const std::vector<std::string>& args);

// "default-settings <out.ini>".
int command_default_settings(const std::string& out_path);

// "play": finds the disc, then plays.
int command_play(const CommandLine& line);

// Every other command: opens the image at disc_path and runs the disc,
// tool and inspection commands named by args[0].
int command_on_disc(const std::string& disc_path, const CommandLine& line);

} // namespace kel::app
