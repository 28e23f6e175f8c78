// The fatal exit of the console side: a crash report, the text on standard
// error and exit status 3, without unwinding or static destructors.
#pragma once

#include <string>

namespace kel::vtr {

// Folder of the crash reports; "logs" under the current folder until the
// application points it elsewhere.
extern std::string crash_folder;

// Creates the stack walker's state. Call once at start (never from a signal
// handler); the fatal exit also creates it on first use.
void prepare_crash_stack();

// The current stack, innermost frame first, one line a frame: "  name  file:line",
// "  name+0xoffset" or "  0x" and sixteen hexadecimal digits; skip drops the
// innermost frames.
std::string stack_text(int skip);

// The text of a report: the reason, the context text (given as is) and the stack.
std::string crash_report_text(const std::string& reason, const std::string& context,
                              const std::string& stack);

// Writes "crash-YYYYmmdd-HHMMSS.txt" into crash_folder (made when missing) and
// returns its path, or an empty path when it could not be written.
std::string write_crash_report(const std::string& reason);

// Writes the crash report, prints "pellix: " and the message to standard error,
// flushes standard output and ends the process with exit status 3.
[[noreturn]] void fatal_exit(const std::string& message);

} // namespace kel::vtr
