// SHA-1 (FIPS 180-1) over bytes given in pieces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kel::cd {

class Sha1 {
  public:
    // The processor's SHA instructions are used for whole blocks when it has
    // them, unless allowHardware is false (the portable code alone).
    Sha1();
    explicit Sha1(bool allowHardware);

    // Adds message bytes; any number of calls with any lengths.
    void update(const void* bytes, size_t length);

    // Finishes the message and returns the digest as 40 lower-case hexadecimal
    // digits. The state is spent afterwards: a digest is taken once.
    std::string hexDigest();

    // The compression function on one 64-byte block (message words big-endian).
    void transform(const uint8_t* block);

    // True when this processor has the SHA instructions.
    static bool hardwareAvailable();

  private:
    void transformBlocks(const uint8_t* data, size_t blocks);

    std::array<uint32_t, 5> h;
    std::array<uint8_t, 64> block;
    uint64_t buffered = 0;
    uint64_t total = 0;
    bool hardware = false;
};

} // namespace kel::cd
