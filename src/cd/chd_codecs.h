// The CD codecs of CHD images: a hunk of F frames holds F x 2352 bytes of
// sector data and F x 96 bytes of subcode, compressed apart and put back
// together frame by frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kel::cd {

constexpr uint32_t fourcc(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

constexpr uint32_t kCodecCdZlib = fourcc("cdzl"); // deflate sectors, deflate subcode
constexpr uint32_t kCodecCdLzma = fourcc("cdlz"); // LZMA sectors, deflate subcode
constexpr uint32_t kCodecCdFlac = fourcc("cdfl"); // FLAC sectors, deflate subcode
constexpr uint32_t kCodecCdZstd = fourcc("cdzs"); // zstd sectors, zstd subcode

// The four characters of a codec tag, non-printable bytes as '?'.
std::string fourcc_text(uint32_t tag);

// True for the four CD codecs above.
bool is_cd_codec(uint32_t tag);

// Decoders of one image, each set up once and reused for every hunk.
class CdCodecs {
  public:
    CdCodecs();
    ~CdCodecs();
    CdCodecs(const CdCodecs&) = delete;
    CdCodecs& operator=(const CdCodecs&) = delete;

    // Expands one compressed hunk of hunkBytes (a whole number of 2448-byte
    // frames) into dst. False with error on damaged data. The image drops the sync
    // pattern and parity of MODE1 frames that can be made again: they are made again,
    // unless dropped is given ((frames + 7) / 8 bytes): then those bytes stay cleared and
    // bit f % 8 of dropped[f / 8] tells that frame f was left so.
    bool decompress(uint32_t codec, const uint8_t* src, size_t srcBytes, uint8_t* dst,
                    uint32_t hunkBytes, std::string& error, uint8_t* dropped = nullptr);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace kel::cd
