/*
 * Starts a game from its disc by copying two pieces into the machine's memory and then installing
 * the BIOS routines. Sector 0 identifies the disc and supplies the size of the first piece and the
 * load address of the second. A failed step sets err and returns false, leaving whatever was
 * already copied in memory.
 */
#include "vtr/boot.h"

#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "vtr/bios.h"
#include "vtr/machine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kel::vtr {

namespace {

uint32_t big_endian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

constexpr uint32_t kSectorBytes = 2048;

} // namespace

bool boot_from_disc(Machine& machine, cd::SectorSource& dataTrack, const cd::Iso9660& files,
                    BootInfo& out, std::string& err) {
    std::array<uint8_t, kSectorBytes> sector{};
    if (!dataTrack.readSector(0, sector.data()) || std::memcmp(sector.data(), kSystemId, 16) != 0) {
        err = "sector 0 of the data track is not a Vantor IP.BIN";
        return false;
    }
    // Both fields are taken now because the loop below reuses the sector buffer.
    out.ipSize = big_endian32(sector.data() + kIpSizeOffset);
    out.firstReadAddress = big_endian32(sector.data() + kFirstReadOffset);
    if (out.ipSize == 0 || out.ipSize > kIpBinMaxSize) {
        err = "IP.BIN size out of range";
        return false;
    }
    for (uint32_t i = 0; i * kSectorBytes < out.ipSize; ++i) {
        if (!dataTrack.readSector(i, sector.data())) {
            err = "cannot read IP.BIN sector " + std::to_string(i);
            return false;
        }
        // The last sector is cut to the stated size: 5000 bytes copy as 2048, 2048 and 904.
        const uint32_t n = std::min(out.ipSize - kSectorBytes * i, kSectorBytes);
        uint8_t* dest = machine.hostPointer(kIpBinAddress + kSectorBytes * i, n);
        std::memcpy(dest, sector.data(), n);
    }

    const cd::Iso9660::Entry* first = nullptr;
    for (const cd::Iso9660::Entry& entry : files.entries()) {
        // A path without a slash lies in the root directory; the first such entry in index order
        // is used.
        if (entry.path.find('/') == std::string::npos) {
            first = &entry;
            break;
        }
    }
    if (first == nullptr) {
        err = "no file in the root directory";
        return false;
    }
    // The span is checked before the file is read, so that a damaged size never
    // makes a buffer larger than the RAM it is to fill.
    uint8_t* dest = machine.hostPointer(out.firstReadAddress, first->size);
    if (dest == nullptr) {
        err = "first-read address does not fit in work RAM";
        return false;
    }
    std::vector<uint8_t> program;
    if (!files.source().readBytes(first->lba, first->size, program, err)) return false;
    // The copy is held to the span checked above, even if more bytes were returned.
    if (!program.empty())
        std::memcpy(dest, program.data(), std::min<std::size_t>(program.size(), first->size));
    out.firstProgram = first->path;
    out.firstProgramSize = first->size;

    // Stubs go in first because the table installer registers its seven routines at addresses the
    // stubs also use. The table is written after both loads, so neither can overwrite it.
    install_unported_bios_stubs(machine);
    install_bios_table(machine);
    return true;
}

} // namespace kel::vtr
