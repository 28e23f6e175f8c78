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

} // namespace kel::vtr
