// Commands whose bodies are not built yet. Each one leaves this file when it lands.
#include "app/commands.h"
#include "app/entry.h"

#include <array>
#include <string_view>

namespace kel::app {

int command_not_built(const std::string& name) {
    return report_fatal("the " + name + " command is not built yet");
}

int command_compose(const std::vector<std::string>&) {
    return command_not_built("compose");
}

int command_zra1(const std::vector<std::string>&) {
    return command_not_built("zra1");
}

int command_play(const CommandLine&) {
    return command_not_built("play");
}

int command_on_disc(const std::string&, const CommandLine& line) {
    static constexpr std::array<std::string_view, 7> known = {"boot", "run",  "sound",  "info",
                                                              "ls",   "sha1", "extract"};
    const std::string& command = line.args.front();
    for (std::string_view name : known)
        if (command == name) return command_not_built(command);
    return print_usage();
}

} // namespace kel::app
