// The entry's play command: the settings, the disc image, then play.
#include "app/commands.h"
#include "app/disc_discovery.h"
#include "app/entry.h"
#include "app/file_io.h"
#include "app/host_window.h"
#include "app/play.h"
#include "app/update_check.h"
#include "cd/chd_disc.h"
#include "cd/iso9660.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace kel::app {

int command_play(const CommandLine& line) {
    PlaySettings settings = load_play_settings(line.args);
    // The ".old" program of an earlier update goes, and the check starts; the
    // entry keeps it for the whole command.
    UpdateCheck update;
    start_update_for_play(update, line.args, line.restart, settings.settings);
    const char* kel_disc = std::getenv("KEL_DISC");
    std::error_code ec;
    const DiscChoice choice = find_disc_image(line.disc, kel_disc ? kel_disc : "",
                                              settings.settings.disc, settings.path.parent_path(),
                                              exe_directory(), std::filesystem::current_path(ec));
    if (!choice.found) {
        const std::string text = disc_failure_text(choice, settings.path);
        std::fprintf(stderr, "play: %s", text.c_str());
        // Also when standard error is not a terminal: a launcher shows no text.
        if ((console_released || ::isatty(STDERR_FILENO) != 1) && error_box_shower)
            error_box_shower(text);
        return 2;
    }
    std::printf("play: disc %s (%s)\n", choice.path.string().c_str(), choice.source.c_str());
    std::fflush(stdout);
    std::string err;
    auto disc = cd::ChdDisc::open(choice.path.string(), err);
    if (!disc) return report_fatal(err);
    guard_file(choice.path, file_role::disc);
    auto files = cd::Iso9660::open(*disc, err);
    if (!files) return report_fatal(err);
    return play(*disc, *files, line.args, std::move(settings), line.restart, update);
}

} // namespace kel::app
