// Process-wide hooks that the application installs and the console side calls.
#pragma once

#include <functional>
#include <string>

namespace kel::vtr {

// Called by the backup library after every change of a backup device; empty
// until the application sets it.
extern std::function<void()> saves_changed_hook;

// Gives the game context of a crash report (for example "field: 1234\n");
// empty until the application sets it.
extern std::function<std::string()> crash_context_hook;

// Shows the text of a fatal error somewhere besides standard error (a message
// box when the program was started from a desktop); empty unless the
// application sets it. Never called from a signal handler.
extern std::function<void(const std::string&)> fatal_message_hook;

} // namespace kel::vtr
