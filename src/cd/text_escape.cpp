/*
 * Turns bytes into printable ASCII: 0x1B becomes \x1b, and a backslash is doubled so that escapes
 * stay unambiguous.
 */
#include "cd/text_escape.h"

namespace kel::cd {

std::string escaped_text(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Unsigned, so 0xE9 compares as 233, not negative.
        const auto b = static_cast<unsigned char>(c);
        if (b == '\\') {
            out += "\\\\";
        } else if (b < 0x20 || b >= 0x7F) {
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace kel::cd
