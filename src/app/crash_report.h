// Crash reports for faults of the host program during play: handlers for the
// fatal signals write the same report as the console side's fatal exit (reason,
// game context, stack), then let the signal end the process. No minidump.
#pragma once

#include <string>

namespace kel::app {

// The reason line of a signal's report: "unhandled signal SIGSEGV at 0x...",
// the address being the faulting instruction.
std::string signal_crash_reason(int signal_number, const void* instruction);

// Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an
// alternate signal stack (so that a stack overflow is reported too) and makes
// the stack walker's state now, outside any handler. A fault inside a report
// ends the process by the signal at once; a second thread that faults while a
// report is written waits for the first report to end the process.
void install_crash_handlers();

} // namespace kel::app
