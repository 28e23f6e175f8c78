// Boot from the disc without a BIOS image: IP.BIN from the data track's first
// sectors to 0x06002000, the first file of the root directory to the address
// IP.BIN names, then the BIOS routine table.
#pragma once

#include <cstdint>
#include <string>

namespace kel::cd {
class SectorSource;
class Iso9660;
} // namespace kel::cd

namespace kel::vtr {

class Machine;

inline constexpr uint32_t kIpBinAddress = 0x06002000;
inline constexpr uint32_t kIpBinMaxSize = 0x8000;
inline constexpr uint32_t kIpSizeOffset = 0xE0;
inline constexpr uint32_t kFirstReadOffset = 0xF0;
inline constexpr char kSystemId[] = "QUEN QUENVANTOR "; // 16 bytes, the last a blank

struct BootInfo {
    uint32_t ipSize = 0;
    uint32_t firstReadAddress = 0;
    std::string firstProgram; // path as the file index stores it
    uint32_t firstProgramSize = 0;
};

// Loads IP.BIN and the first program and installs the BIOS table. The IP size
// and first-read address are stored once sector 0 has passed the system-ID
// check, also when a later step fails.
bool boot_from_disc(Machine& machine, cd::SectorSource& dataTrack, const cd::Iso9660& files,
                    BootInfo& out, std::string& err);

} // namespace kel::vtr
