// Finding the disc image for play: the command line, KEL_DISC, the settings,
// beside the program, then the "local" folders of a developer's working tree.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kel::app {

struct DiscChoice {
    bool found = false;
    std::filesystem::path path; // the chosen image
    std::string source;         // "--disc", "KEL_DISC", "settings", "beside the exe", "dev tree"
    std::vector<std::filesystem::path> tried; // every place looked at, in order
    std::string problem;                      // why a named place or the folder was not enough
};

// The search; settings_disc is the settings' disc text (empty when unset).
DiscChoice find_disc_image(const std::string& disc_option, const std::string& kel_disc,
                           const std::string& settings_disc,
                           const std::filesystem::path& settings_dir,
                           const std::filesystem::path& program_dir,
                           const std::filesystem::path& current_dir);

// Records path as the choice and as tried; found when it is a regular file,
// else a problem naming the source.
void make_disc_choice(DiscChoice& choice, const std::filesystem::path& path,
                      const std::string& source);

// True when the file name's extension is ".chd" in any letter case.
bool has_chd_extension(const std::filesystem::path& path);

// What the user is told when no image was found.
std::string disc_failure_text(const DiscChoice& choice, const std::filesystem::path& settings_path);

} // namespace kel::app
