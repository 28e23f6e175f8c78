// The "boot" command: boots the disc on the machine without running the game
// and prints what IP.BIN and the first program say.
#pragma once

#include <cstdint>
#include <string>

namespace kel::cd {
class ChdDisc;
class Iso9660;
} // namespace kel::cd

namespace kel::vtr {
class Machine;
}

namespace kel::app {

// Returns the exit code: 0, or 1 after "pellix: <boot error>".
int boot_report(cd::ChdDisc& disc, const cd::Iso9660& files);

// The printable text of the IP.BIN field at offset, length bytes long, as
// loaded at 0x06002000: bytes outside 32..126 become blanks, trailing blanks go.
std::string read_ip_text(vtr::Machine& machine, uint32_t offset, uint32_t length);

} // namespace kel::app
