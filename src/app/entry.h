// Program entry: the argument lists, the disc option, command dispatch and the
// small services every command shares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kel::app {

// Set once by the entry when the program plays without a command and its
// standard error is not a terminal (started from a desktop or a launcher,
// where no one reads it): failures are then shown in a message box too.
extern bool console_released;

// Shows a failure's text in a message box titled "Pellix" and waits until it
// is closed; the SDL box by default, a recorder in tests.
inline bool (*error_box_shower)(const std::string& text) = nullptr;

// The command line as the entry sees it.
struct CommandLine {
    std::vector<std::string> args;    // arguments after the program name, disc option removed
    std::vector<std::string> restart; // program path, then every argument as received
    std::string disc;                 // value of the first "--disc" that has one, or empty
    bool noCommand = false;           // nothing but the disc option: play was taken
};

// Whether the entry sets console_released for this command line.
bool releases_console(const CommandLine& line, bool stderr_is_terminal);

// Builds both lists from argc/argv and takes out the disc option.
CommandLine parse_command_line(int argc, char** argv);

// Removes the first "--disc" that has a value behind it (and the value) from
// args; returns true and stores the value in disc when one was found.
bool take_disc_option(std::vector<std::string>& args, std::string& disc);

// Writes the usage text to standard error; returns 2.
int print_usage();

// True for a name the entry or the disc commands take as a command.
bool is_command_name(const std::string& word);

// For a word that is not a command name: "pellix: unknown command 'word'" on
// standard error; then the usage text either way. Returns 2.
int unknown_command_usage(const std::string& word);

// True for a word that begins with "--": an option, never a file name.
bool is_option_word(const std::string& word);

// Writes "pellix: <text>" to standard error, and shows the text in a message
// box when console_released is set; returns 1.
int report_fatal(const std::string& text);

// Splits a text at every comma, keeping empty pieces.
std::vector<std::string> split_list(const std::string& text);

// Numbers on the command line are whole: digits only (no sign, blank, prefix
// or trailing text) and at most high; anything else is false.
bool parse_decimal(const std::string& text, uint64_t high, uint64_t& value);
bool parse_hex(const std::string& text, uint64_t high, uint64_t& value);
// An optional "-" before a whole decimal of at most limit.
bool parse_signed_decimal(const std::string& text, uint64_t limit, int64_t& value);
// Field numbers and counts of fields given on the command line: 32 bits
// (over two years of game time), so that no value makes a run endless.
constexpr uint64_t kMaxField = 0xFFFFFFFF;

// The folder that holds the running program.
std::filesystem::path exe_directory();

// The first ".chd" file (by path order) in folder/local, or empty.
std::filesystem::path find_local_chd(const std::filesystem::path& folder);

// The disc image path of every command but play: the option, else KEL_DISC,
// else local/ of the current folder, else local/ of the program's folder and
// its parents (never the root). Empty when nothing is found.
std::string resolve_disc_path(const std::string& disc_option);
std::string resolve_disc_path(const std::string& disc_option, const std::string& kel_disc,
                              const std::filesystem::path& current_dir,
                              const std::filesystem::path& program_dir);

// The whole program: returns the exit code.
int run_main(int argc, char** argv);

// The usage text, exactly as print_usage writes it.
extern const char* const usage_text;

} // namespace kel::app
