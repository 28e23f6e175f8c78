#include "vtr/hooks.h"

namespace kel::vtr {

std::function<void()> saves_changed_hook;
std::function<std::string()> crash_context_hook;

} // namespace kel::vtr
