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

// x times 2 in the field, bytes at a time (the form the compiler turns into vector code).
inline uint8_t times2(uint8_t x) {
    return uint8_t(uint8_t(x << 1) ^ (uint8_t(0 - (x >> 7)) & 0x1D));
}

// One parity block: major_count columns (or diagonals) of minor_count bytes each, all
// columns a step at a time; row(minor, v) fills v with byte minor of every column.
// Writes 2 * major_count parity bytes to dst.
template <uint32_t major_count, uint32_t minor_count, class Row>
void compute_block(Row&& row, uint8_t* dst) {
    const EccTables& t = tables();
    uint8_t a[major_count] = {}, b[major_count] = {};
    uint8_t v[major_count];
    for (uint32_t minor = 0; minor < minor_count; ++minor) {
        row(minor, v);
        for (uint32_t major = 0; major < major_count; ++major) {
            b[major] ^= v[major];
            a[major] = times2(uint8_t(a[major] ^ v[major]));
        }
    }
    for (uint32_t major = 0; major < major_count; ++major) {
        const uint8_t p = t.backward[uint8_t(times2(a[major]) ^ b[major])];
        dst[major] = p;
        dst[major + major_count] = uint8_t(p ^ b[major]);
    }
}

// Q diagonal `major` reads byte (major / 2) * 86 + major % 2 + 88 * minor, modulo 2236, of
// the bytes from 12 on. As 26 rows of 43 byte pairs, that is pair column `minor`, its rows
// turned by `minor`: step minor of all diagonals is column minor, rotated.
constexpr uint32_t kQRows = 26;
constexpr uint32_t kQColumns = 43;

} // namespace

void cd_generate_ecc(uint8_t* frame) {
    const uint8_t* src = frame + kSyncBytes;
    // P: 86 columns of 24 bytes, column c reading bytes c + 86 * minor.
    compute_block<86, 24>(
        [src](uint32_t minor, uint8_t* v) { std::memcpy(v, src + 86 * minor, 86); },
        frame + kEccPOffset);
    // Q: 52 diagonals of 43 bytes, over the bytes up to the end of P. The pair columns are
    // gathered once so that each step is two plain copies.
    uint8_t columns[kQColumns][2 * kQRows];
    for (uint32_t row = 0; row < kQRows; ++row)
        for (uint32_t column = 0; column < kQColumns; ++column) {
            columns[column][2 * row] = src[86 * row + 2 * column];
            columns[column][2 * row + 1] = src[86 * row + 2 * column + 1];
        }
    compute_block<2 * kQRows, kQColumns>(
        [&columns](uint32_t minor, uint8_t* v) {
            const uint8_t* c = columns[minor];
            const uint32_t turn = 2 * (minor % kQRows);
            std::memcpy(v, c + turn, 2 * kQRows - turn);
            std::memcpy(v + 2 * kQRows - turn, c, turn);
        },
        frame + kEccQOffset);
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
