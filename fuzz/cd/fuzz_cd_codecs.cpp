// Expands the input as one compressed CD hunk: the first byte picks the codec
// and the hunk size (1 to 8 frames), the rest is the hunk's data.
#include "cd/cd_ecc.h"
#include "cd/chd_codecs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const uint32_t codecs[] = {kel::cd::kCodecCdZlib, kel::cd::kCodecCdLzma,
                                      kel::cd::kCodecCdFlac, kel::cd::kCodecCdZstd};
    static kel::cd::CdCodecs decoder;
    const uint32_t codec = codecs[data[0] & 3];
    const uint32_t hunkBytes = (1 + ((data[0] >> 2) & 7)) * kel::cd::kChdFrameBytes;
    std::vector<uint8_t> hunk(hunkBytes);
    std::string err;
    decoder.decompress(codec, data + 1, size - 1, hunk.data(), hunkBytes, err);
    return 0;
}
