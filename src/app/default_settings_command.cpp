// "default-settings <out.ini>": a settings file with every key at its default.
#include "app/commands.h"
#include "app/file_io.h"
#include "app/settings.h"

#include <cstdio>

namespace kel::app {

int command_default_settings(const std::string& out_path) {
    std::string error;
    if (!write_file_atomic(out_path, make_settings_text(Settings(), ""), error)) {
        std::fprintf(stderr, "default-settings: %s\n", error.c_str());
        std::fflush(stderr);
        return 1;
    }
    return 0;
}

} // namespace kel::app
