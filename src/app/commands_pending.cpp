// Commands whose bodies are not built yet. Each one leaves this file when it lands.
#include "app/commands.h"
#include "app/entry.h"

#include <array>
#include <string_view>

namespace kel::app {

int command_not_built(const std::string& name) {
    return report_fatal("the " + name + " command is not built yet");
}


} // namespace kel::app
