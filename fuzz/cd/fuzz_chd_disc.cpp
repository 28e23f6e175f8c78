// Opens the input as a CHD disc image, reads frames of every track and
// sectors of the data track, and builds the file index.
#include "cd/chd_disc.h"
#include "cd/iso9660.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string err;
    auto disc =
        kel::cd::ChdDisc::openMemory(std::vector<uint8_t>(data, data + size), "fuzz.chd", err);
    if (!disc) return 0;
    uint8_t frame[2352];
    // A few frames of each track: the first ones, the last one and one past it,
    // so that the work stays bounded whatever sizes the header claims.
    size_t reads = 0;
    for (const kel::cd::Track& t : disc->tracks()) {
        if (reads >= 64) break;
        for (uint32_t i = 0; i < 12; ++i, ++reads) disc->readTrackFrame(t, i, frame);
        disc->readTrackFrame(t, uint32_t(t.frames) - 1, frame);
        disc->readTrackFrame(t, uint32_t(t.frames), frame);
    }
    uint8_t sector[2048];
    for (uint32_t lba = 0; lba < 20; ++lba) disc->readSector(lba, sector);
    std::vector<uint8_t> bytes;
    disc->readBytes(0, 3 * 2048 + 5, bytes, err);
    kel::cd::CdToc toc;
    kel::cd::build_toc(toc, *disc);
    if (auto index = kel::cd::Iso9660::open(*disc, err)) {
        if (!index->entries().empty()) {
            const auto& e = index->entries().front();
            if (e.size <= (1u << 20)) disc->readBytes(e.lba, e.size, bytes, err);
        }
        index->find("APROG.BIN");
    }
    return 0;
}
