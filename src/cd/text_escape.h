// Texts taken from an image (track metadata, file names) as they may be shown
// in messages: a damaged or crafted image must not send terminal controls.
#pragma once

#include <string>
#include <string_view>

namespace kel::cd {

// The bytes with every control byte, DEL, byte above 0x7F and backslash
// written as an escape ("\x1b", "\\"); printable ASCII stays as it is.
std::string escaped_text(std::string_view bytes);

} // namespace kel::cd
