/*
 * Parses the command line, sends the command to its function and holds helpers the commands share:
 * error reports, usage, number parsing and the search for an image. run_main first takes --disc
 * out of the arguments and sets up the error box for a start without a terminal, and only then
 * dispatches, so that failures inside the commands can already be shown. report_fatal gives exit
 * code 1 and print_usage 2. console_released links the two ends: run_main sets it, report_fatal
 * reads it.
 */
#include "app/entry.h"

#include "app/commands.h"
#include "app/file_io.h"
#include "app/host_window.h"
#include "vtr/hooks.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace kel::app {

bool console_released = false;

const char* const usage_text =
    "usage: pellix [--disc <path.chd>] [play] | info | ls | sha1 <file|track:N> | extract <file> "
    "<out> | boot\n"
    "       (no command: play; pellix help prints this)\n"
    "       pellix run --fields N [--out DIR] [--saveram FILE] [--dump-at F,...] "
    "[--dump-at-event SCENE+K,...]\n"
    "                  [--shot-every K] [--shot-range A,B] [--shot-at F,...] [--zra1-from F]\n"
    "                  [--input FILE.inp [--input-offset K | --input-align ORACLE/scenes.tsv]]\n"
    "                  [--watch ADDR,... [--watch-from F]] [--saveram-out FILE]\n"
    "                  [--tick original | 60 | full-step] [--dump-at-pass N,...]\n"
    "                  [--tripletest F [--tripletest-every K] [--tripletest-scene S]\n"
    "                   [--tripletest-mode thirds | zero | original]] [--trap-write "
    "LO[-HI][@FIELD]]\n"
    "                  [--autodrive 1 | key=value,...] [--laps 1] [--pacetest F "
    "[--pacetest-ticks K]]\n"
    "                  [--hold ADDR=VALUE,...] [--press F[-G]=HEX,...] [--tick-from F]\n"
    "       pellix play [--settings FILE] [--scale N | --window WxH] [--fullscreen | --windowed] "
    "[--pixel-exact]\n"
    "                   [--save FILE] [--saveram SEED] [--fields N] [--frame-log FILE]\n"
    "                   [--input FILE.inp [--input-offset K]] [--out DIR --shot-at F,... | "
    "--shot-every K]\n"
    "                   [--warp] [--unpaced] [--hidden] [--mute]\n"
    "                   [--aspect W:H|fill] [--hud race|fixed|stretch] [--renderer "
    "modern|vantor]\n"
    "                   [--texture-filter nearest|bilinear|anisotropic] [--draw-distance "
    "full|game]\n"
    "                   [--tick original|60] [--steering digital|analog]\n"
    "                   [--settings-shot F [--settings-row N] [--settings-shot-out FILE.ppm]]\n"
    "       pellix compose <zra2regs> <zra2> <cram> <out.ppm> [--zra1 FILE | --fb ZRA1FB N] "
    "[--no-offset] [--hw]\n"
    "       pellix zra1 <zra1.bin> <out.bin> [--erase WORD] [--local X,Y] [--sysclip X,Y] "
    "[--userclip X0,Y0,X1,Y1]\n"
    "       (compose --zra1 takes --local, --sysclip, --userclip too)\n"
    "       pellix default-settings <out.ini>\n"
    "       pellix sound --bank NAME --out FILE.wav [--seconds S] [--post HEX[@T]]... [--sweep "
    "BASE,FROM,TO,SECONDS[,START]] [--bare] [--dry] [--cdda TRACK]\n";

// Removes the first --disc and its value wherever they stand, so "--disc a.chd info" leaves
// "info". A --disc in last place has no value and stays in args, as does a second one.
bool take_disc_option(std::vector<std::string>& args, std::string& disc) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--disc") {
            disc = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i + 2));
            return true;
        }
    }
    return false;
}

static std::string program_path(const char* argv0) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.string();
    return argv0 ? std::string(argv0) : std::string();
}

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) line.args.emplace_back(argv[i]);
    // restart is filled before --disc is taken out, so it repeats the arguments as given, behind
    // the program's path.
    line.restart.push_back(program_path(argc > 0 ? argv[0] : nullptr));
    line.restart.insert(line.restart.end(), line.args.begin(), line.args.end());
    take_disc_option(line.args, line.disc);
    // After this, args holds at least one word, which run_main and command_on_disc rely on when
    // they call front().
    if (line.args.empty()) {
        line.args.emplace_back("play");
        line.noCommand = true;
    }
    return line;
}

// noCommand is also true when only --disc was given, so such a start can release the console too.
bool releases_console(const CommandLine& line, bool stderr_is_terminal) {
    return line.noCommand && !stderr_is_terminal;
}

int print_usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

// Keep this list in step with the dispatch in run_main and command_on_disc: a command absent here
// would be called unknown when only its arguments are wrong.
bool is_command_name(const std::string& word) {
    static const char* const names[] = {"help", "compose", "zra1",    "default-settings",
                                        "play", "run",     "sound",   "info",
                                        "ls",   "sha1",    "extract", "boot"};
    for (const char* name : names)
        if (word == name) return true;
    return false;
}

int unknown_command_usage(const std::string& word) {
    if (!is_command_name(word))
        std::fprintf(stderr, "pellix: unknown command '%s'\n", word.c_str());
    return print_usage();
}

bool is_option_word(const std::string& word) {
    return word.rfind("--", 0) == 0;
}

// Standard error gets the line in either case; the box is added only once run_main has released
// the console. The fixed result 1 lets a caller return this call directly as its exit code.
int report_fatal(const std::string& text) {
    std::fprintf(stderr, "pellix: %s\n", text.c_str());
    std::fflush(stderr);
    if (console_released && error_box_shower) error_box_shower(text);
    return 1;
}

// Empty pieces are kept: "a,,b" gives three pieces with an empty one in the middle, and an empty
// text gives one empty piece, so the result is never empty.
std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

namespace {

// Accepts digits alone: a sign, a blank or a 0x prefix fails. value is written only on success, so
// a caller's default survives bad input.
bool parse_whole(const std::string& text, unsigned base, uint64_t high, uint64_t& value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return false;
        // Tests v * base + digit against high without computing it, since that could wrap. With
        // high 255 in base 10, v 25 and digit 5 pass because (255 - 5) / 10 is 25; digit 6 gives
        // 24 and fails. Testing digit against high first keeps the subtraction from going below
        // zero.
        if (digit > high || v > (high - digit) / base) return false; // past high, no wrap
        v = v * base + digit;
    }
    value = v;
    return true;
}

} // namespace

bool parse_decimal(const std::string& text, uint64_t high, uint64_t& value) {
    return parse_whole(text, 10, high, value);
}

bool parse_hex(const std::string& text, uint64_t high, uint64_t& value) {
    return parse_whole(text, 16, high, value);
}

// limit bounds the magnitude for both signs. Capping it at INT64_MAX keeps the cast and the
// negation in range, which leaves out INT64_MIN. A lone minus fails as an empty number.
bool parse_signed_decimal(const std::string& text, uint64_t limit, int64_t& value) {
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    if (!parse_decimal(negative ? text.substr(1) : text, std::min<uint64_t>(limit, INT64_MAX),
                       magnitude))
        return false;
    value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}

std::filesystem::path exe_directory() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

// Takes the first .chd in path order, so the result does not depend on how the folder is listed.
// Unlike has_chd_extension it matches lower case only, and several images are no error here, as
// they are beside the program in find_disc_image.
std::filesystem::path find_local_chd(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path local = folder / "local";
    if (!std::filesystem::is_directory(local, ec)) return {};
    std::vector<std::filesystem::path> found;
    for (std::filesystem::directory_iterator it(local, ec), end; !ec && it != end;
         it.increment(ec)) {
        // A separate error code, so that an entry whose type cannot be read is skipped and does
        // not end the loop through ec.
        std::error_code type_ec;
        if (it->is_regular_file(type_ec) && it->path().extension() == ".chd")
            found.push_back(it->path());
    }
    if (found.empty()) return {};
    std::sort(found.begin(), found.end());
    return found.front();
}

// A path from the option or KEL_DISC is returned unchecked; command_on_disc reports a wrong one
// when it opens the image. An empty result means that no local folder held an image either.
std::string resolve_disc_path(const std::string& disc_option, const std::string& kel_disc,
                              const std::filesystem::path& current_dir,
                              const std::filesystem::path& program_dir) {
    if (!disc_option.empty()) return disc_option;
    if (!kel_disc.empty()) return kel_disc;
    if (auto p = find_local_chd(current_dir); !p.empty()) return p.string();
    for (std::filesystem::path dir = program_dir; !dir.empty() && dir != dir.root_path();
         dir = dir.parent_path()) {
        if (auto p = find_local_chd(dir); !p.empty()) return p.string();
        if (dir.parent_path() == dir) break;
    }
    return {};
}

std::string resolve_disc_path(const std::string& disc_option) {
    const char* env = std::getenv("KEL_DISC");
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return resolve_disc_path(disc_option, env ? env : "", cwd, exe_directory());
}

int run_main(int argc, char** argv) {
    // A file size limit then fails the write with its reason, which the
    // command reports, instead of ending the program with a partial file.
    std::signal(SIGXFSZ, SIG_IGN);
    CommandLine line = parse_command_line(argc, argv);
    const std::string& command = line.args.front();
    // A function set earlier is kept. The hook below calls error_box_shower without testing it, so
    // one must be in place by then.
    if (!error_box_shower) error_box_shower = show_error_box;
    if (releases_console(line, ::isatty(STDERR_FILENO) == 1)) {
        // Started from a desktop: no one reads standard error, so failures
        // and the console side's fatal errors are shown in a box as well.
        console_released = true;
        vtr::fatal_message_hook = [](const std::string& text) { error_box_shower(text); };
    }

    if (command == "help" || command == "--help") return print_usage();
    // The commands that do not read the disc still never write over it.
    if (command == "compose" || command == "zra1" || command == "default-settings")
        guard_file(resolve_disc_path(line.disc), file_role::disc);
    if (command == "compose") {
        int rc = command_compose(line.args);
        if (rc == 2) print_usage();
        return rc;
    }
    if (command == "zra1") {
        int rc = command_zra1(line.args);
        if (rc == 2) print_usage();
        return rc;
    }
    if (command == "default-settings" && line.args.size() == 2) {
        if (is_option_word(line.args[1])) return print_usage();
        return command_default_settings(line.args[1]);
    }
    // Dispatched before the disc search below, because command_play finds its own image.
    if (command == "play") return command_play(line);

    std::string disc_path = resolve_disc_path(line.disc);
    if (disc_path.empty())
        return report_fatal(
            "no disc image: pass --disc <path.chd>, set KEL_DISC, or put the .chd in local/");
    // Words that are no command come here as well; command_on_disc answers them with the usage
    // once the image is open.
    return command_on_disc(disc_path, line);
}

} // namespace kel::app
