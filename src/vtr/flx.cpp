/*
 * Serves the program's file calls from the disc's file index and sector source: a check at
 * initialisation, a lookup from name to id, and a load that finishes inside the call. Ids are
 * index positions plus 2, so they hold only as long as the same index is attached. Mistakes in the
 * program's arguments give a return value, while a disc that can't be read or a destination that
 * doesn't fit ends in raise_fatal.
 */
#include "vtr/flx.h"

#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "vtr/machine.h"

#include <cstdio>
#include <vector>

namespace kel::vtr {

const cd::Iso9660* flx_index = nullptr;
const cd::SectorSource* flx_source = nullptr;

namespace {

constexpr uint64_t kSectorBytes = 2048;

int32_t entry_count() {
    return flx_index == nullptr ? 0 : static_cast<int32_t>(flx_index->entries().size());
}

} // namespace

int32_t f_0603ac1c(uint32_t openFiles, uint32_t workArea) {
    if (flx_index == nullptr) raise_fatal("FLX_Init before a disc was attached");
    // The subtraction is unsigned, so 0 wraps to a huge value and is refused with the rest; 1 to
    // 24 pass.
    if (openFiles - 1 > 23) return kFlxBadOpenCount;
    if ((workArea & 3) != 0) return kFlxBadWorkArea;
    return entry_count() + kFlxFirstFileId;
}

int32_t f_0603ae08(uint32_t nameAddress) {
    const std::string name = read_guest_string(nameAddress);
    if (flx_index == nullptr) return kFlxNoSuchFile;
    // The path must match exactly, including case, and the first match wins.
    const auto& entries = flx_index->entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].path == name) return static_cast<int32_t>(i) + kFlxFirstFileId;
    return kFlxNoSuchFile;
}

int32_t f_0603b1b6(int32_t fileId, int32_t firstSector, uint32_t dest, int32_t limit) {
    // With no index attached entry_count is 0 and the range of valid ids is empty, so this test
    // also guards the index access below.
    if (fileId < kFlxFirstFileId || fileId >= entry_count() + kFlxFirstFileId) return kFlxBadFileId;
    // Must come before the cast to unsigned, which would turn a negative sector into a huge one.
    if (firstSector < 0) return 0;
    const cd::Iso9660::Entry& entry = flx_index->entries()[fileId - kFlxFirstFileId];
    // Sector numbers and sizes are 64-bit: a large first sector must not wrap
    // back into the file.
    const uint64_t skipped = static_cast<uint64_t>(firstSector) * kSectorBytes;
    if (skipped >= entry.size) return 0;
    const uint64_t remaining = entry.size - skipped;
    // For a file of 5000 bytes read from sector 1, 2952 bytes remain: a limit of -1 loads them all
    // from two sectors, and a limit of 100 takes 100 bytes from one.
    const uint64_t count = limit >= 0 && static_cast<uint64_t>(limit) < remaining
                               ? static_cast<uint64_t>(limit)
                               : remaining;
    if (count == 0) return 0;
    const uint64_t sectors = (count + kSectorBytes - 1) / kSectorBytes;
    const uint64_t start = uint64_t{entry.lba} + static_cast<uint64_t>(firstSector);
    // The whole extent must lie on the data track, and its bytes in one block of
    // console memory, before anything is allocated.
    if (flx_source == nullptr || start + sectors > flx_source->sectorCount())
        raise_fatal("FLX: cannot read a sector of " + entry.path);
    if (machine()->hostPointer(dest, static_cast<uint32_t>(count)) == nullptr) {
        char where[96];
        std::snprintf(where, sizeof where, " (%llu bytes) does not fit in console memory at 0x%08X",
                      static_cast<unsigned long long>(count), static_cast<unsigned>(dest));
        raise_fatal("FLX: " + entry.path + where);
    }
    // Whole sectors go into this buffer and only count bytes go on to the console, so memory after
    // the requested bytes is untouched, and a failed read leaves the destination as it was.
    std::vector<uint8_t> buffer(sectors * kSectorBytes, 0);
    for (uint64_t k = 0; k < sectors; ++k) {
        if (!flx_source->readSector(static_cast<uint32_t>(start + k),
                                    buffer.data() + k * kSectorBytes))
            raise_fatal("FLX: cannot read a sector of " + entry.path);
    }
    write_guest_block(dest, buffer.data(), static_cast<uint32_t>(count));
    return static_cast<int32_t>(count);
}

} // namespace kel::vtr
