/*
 * Picks the disc image to play and keeps a trail of the search for the failure message.
 * find_disc_image settles on the first of --disc, KEL_DISC and settings that is not empty, even
 * when it names no file, so a mistyped path is reported and not silently replaced by another
 * image. Only without these does it look beside the program and then in the local folders.
 * disc_failure_text turns tried and problem into the user's message.
 */
#include "app/disc_discovery.h"

#include <algorithm>
#include <system_error>

namespace kel::app {

namespace {

const char* const kExpectedName = "Belvane GTR (USA).chd";
const char* const kGameTitle = "Belvane GTR (USA)";
const char* const kProgramName = "pellix";

bool is_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// Leaves choice untouched when path is no regular file, so the search can go on; the caller adds
// the path to tried itself.
bool choose(DiscChoice& choice, const std::filesystem::path& path, const char* source) {
    if (!is_file(path)) return false;
    choice.found = true;
    choice.path = path;
    choice.source = source;
    return true;
}

// Compares spelling only, without reading the file system: a/./b equals a/b, but a link and its
// target differ.
bool same_place(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.lexically_normal() == b.lexically_normal();
}

} // namespace

void make_disc_choice(DiscChoice& choice, const std::filesystem::path& path,
                      const std::string& source) {
    choice.path = path;
    choice.source = source;
    choice.tried.push_back(path);
    choice.found = is_file(path);
    if (!choice.found)
        choice.problem = source + " names " + path.string() + ", which is not a file";
}

// The last dot counts, so game.v2.CHD passes, while a file called just .chd has its dot at 0 and
// is refused.
bool has_chd_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext == ".chd";
}

DiscChoice find_disc_image(const std::string& disc_option, const std::string& kel_disc,
                           const std::string& settings_disc,
                           const std::filesystem::path& settings_dir,
                           const std::filesystem::path& program_dir,
                           const std::filesystem::path& current_dir) {
    DiscChoice choice;
    if (!disc_option.empty()) {
        make_disc_choice(choice, std::filesystem::path(disc_option), "--disc");
        return choice;
    }
    if (!kel_disc.empty()) {
        make_disc_choice(choice, std::filesystem::path(kel_disc), "KEL_DISC");
        return choice;
    }
    if (!settings_disc.empty()) {
        std::filesystem::path p(settings_disc);
        // A relative path counts from settings_dir, not from the current folder, so it means the
        // same wherever the program is started.
        if (!p.is_absolute()) p = settings_dir / p;
        make_disc_choice(choice, p.lexically_normal(), "settings");
        return choice;
    }

    const std::filesystem::path expected = program_dir / kExpectedName;
    choice.tried.push_back(expected);
    if (choose(choice, expected, "beside the exe")) return choice;

    std::vector<std::filesystem::path> images;
    std::error_code ec;
    // With the error_code forms an unreadable folder does not throw; the loop ends with the images
    // found so far.
    for (std::filesystem::directory_iterator it(program_dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (has_chd_extension(it->path()) && is_file(it->path())) images.push_back(it->path());
    }
    std::sort(images.begin(), images.end());
    choice.tried.push_back(program_dir / "*.chd");
    if (images.size() == 1) {
        choose(choice, images.front(), "beside the exe");
        return choice;
    }
    // Several images with none of the expected name end the search here, so the local folders are
    // not tried.
    if (images.size() > 1) {
        choice.problem = std::to_string(images.size()) + " .chd files beside " + kProgramName +
                         " and none named " + kExpectedName + "; set disc= to the one to play";
        return choice;
    }

    // The working tree: the current folder, then the program's folder and its
    // parents up to (not including) a root.
    std::vector<std::filesystem::path> folders{current_dir};
    // For /opt/a/b this adds /opt/a/b, /opt/a and /opt, then stops at the root.
    for (std::filesystem::path dir = program_dir; !dir.empty() && dir != dir.root_path();
         dir = dir.parent_path()) {
        folders.push_back(dir);
        if (dir.parent_path() == dir) break;
    }
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path candidate = folder / "local" / kExpectedName;
        bool seen = false;
        for (const auto& t : choice.tried) seen = seen || same_place(t, candidate);
        // The same place can come up twice, for instance when the current folder is also the
        // program's; it is then neither checked nor listed again.
        if (seen) continue;
        choice.tried.push_back(candidate);
        if (choose(choice, candidate, "dev tree")) return choice;
    }
    return choice;
}

std::string disc_failure_text(const DiscChoice& choice,
                              const std::filesystem::path& settings_path) {
    std::string text = "No disc image found";
    text += choice.problem.empty() ? "." : ": " + choice.problem + ".";
    text += std::string("\nPellix needs your own ") + kGameTitle +
            " disc image as a .chd file. Either put it beside " + kProgramName +
            ", or set its full path in " + settings_path.string() +
            " (section [game], disc = /path/to/image.chd).\nLooked at:";
    for (const auto& t : choice.tried) text += "\n  " + t.string();
    text += "\n";
    return text;
}

} // namespace kel::app
