#include "cd/cd_ecc.h"

#include <array>
#include <cstring>

namespace kel::cd {

namespace {

// GF(2^8) with the polynomial x^8 + x^4 + x^3 + x^2 + 1: multiplication by 2
// (forward) and the inverse of the map x -> x ^ 2x (backward).
struct EccTables {
    std::array<uint8_t, 256> forward{};
    std::array<uint8_t, 256> backward{};
    EccTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t f = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            forward[i] = uint8_t(f);
            backward[i ^ f] = uint8_t(i);
        }
    }
};

const EccTables& tables() {
    static const EccTables t;
    return t;
}

constexpr uint8_t kSync[kSyncBytes] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// One parity block: major_count columns (or diagonals) of minor_count bytes
// each, read from src starting at byte 12 of the frame; writes 2 * major_count
// parity bytes to dst.
void compute_block(const uint8_t* src, uint32_t major_count, uint32_t minor_count,
                   uint32_t major_mult, uint32_t minor_inc, uint8_t* dst) {
    const EccTables& t = tables();
    const uint32_t size = major_count * minor_count;
    for (uint32_t major = 0; major < major_count; ++major) {
        uint32_t index = (major >> 1) * major_mult + (major & 1);
        uint8_t a = 0, b = 0;
        for (uint32_t minor = 0; minor < minor_count; ++minor) {
            uint8_t v = src[index];
            index += minor_inc;
            if (index >= size) index -= size;
            a ^= v;
            b ^= v;
            a = t.forward[a];
        }
        a = t.backward[t.forward[a] ^ b];
        dst[major] = a;
        dst[major + major_count] = a ^ b;
    }
}

} // namespace

void cd_generate_ecc(uint8_t* frame) {
    compute_block(frame + kSyncBytes, 86, 24, 2, 86, frame + kEccPOffset);
    compute_block(frame + kSyncBytes, 52, 43, 86, 88, frame + kEccQOffset);
}

void cd_restore_sync_and_ecc(uint8_t* frame) {
    std::memcpy(frame, kSync, kSyncBytes);
    cd_generate_ecc(frame);
}

bool cd_ecc_matches(const uint8_t* frame) {
    if (std::memcmp(frame, kSync, kSyncBytes) != 0) return false;
    uint8_t copy[kFrameBytes];
    std::memcpy(copy, frame, kFrameBytes);
    cd_generate_ecc(copy);
    return std::memcmp(copy + kEccPOffset, frame + kEccPOffset, kEccPBytes + kEccQBytes) == 0;
}

} // namespace kel::cd
