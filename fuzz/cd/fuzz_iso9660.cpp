// Builds the ISO 9660 file index over the input taken as 2048-byte sectors.
#include "cd/iso9660.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

class BytesSource : public kel::cd::SectorSource {
  public:
    // Rounds up to whole sectors: 1 byte gives 2048, 2049 give 4096, and none gives no sectors.
    // The tail past the input stays zero.
    BytesSource(const uint8_t* data, size_t size) : bytes_((size + 2047) / 2048 * 2048) {
        if (size) std::memcpy(bytes_.data(), data, size);
    }
    uint32_t sectorCount() const override { return uint32_t(bytes_.size() / 2048); }
    bool readSector(uint32_t lba, uint8_t* dst) const override {
        // This check keeps the copy inside bytes_, since the sector number may come from the
        // fuzzed data.
        if (lba >= sectorCount()) return false;
        std::memcpy(dst, bytes_.data() + size_t(lba) * 2048, 2048);
        return true;
    }

  private:
    std::vector<uint8_t> bytes_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BytesSource source(data, size);
    std::string err;
    if (auto index = kel::cd::Iso9660::open(source, err)) {
        // Looks up the paths the index itself reports, then one fixed path with mixed separators;
        // the results are ignored.
        for (const auto& e : index->entries()) index->find(e.path);
        index->find("/data\\file.bin");
    }
    return 0;
}
