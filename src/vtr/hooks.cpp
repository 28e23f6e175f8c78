/*
 * Gives the process-wide hooks their single storage, empty at start.
 */
#include "vtr/hooks.h"

namespace kel::vtr {

std::function<void()> saves_changed_hook;
std::function<std::string()> crash_context_hook;
std::function<void(const std::string&)> fatal_message_hook;

} // namespace kel::vtr
