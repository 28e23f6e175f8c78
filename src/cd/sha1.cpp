#include "cd/sha1.h"

#include <cstring>

namespace kel::cd {

namespace {

inline uint32_t rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

inline uint32_t load_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

Sha1::Sha1() : h{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u}, block{} {}

void Sha1::transform(const uint8_t* data) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(data + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];

    // The message schedule lives in a 16-word ring, extended as the rounds need it.
#define KEL_SHA1_W(i)                                                                              \
    (w[(i)&15] = rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
#define KEL_SHA1_ROUND(f, k, wi)                                                                   \
    do {                                                                                           \
        uint32_t t = rol(a, 5) + (f) + e + (k) + (wi);                                             \
        e = d;                                                                                     \
        d = c;                                                                                     \
        c = rol(b, 30);                                                                            \
        b = a;                                                                                     \
        a = t;                                                                                     \
    } while (0)

    for (int i = 0; i < 16; ++i) KEL_SHA1_ROUND((b & c) | (~b & d), 0x5A827999u, w[i]);
    for (int i = 16; i < 20; ++i) KEL_SHA1_ROUND((b & c) | (~b & d), 0x5A827999u, KEL_SHA1_W(i));
    for (int i = 20; i < 40; ++i) KEL_SHA1_ROUND(b ^ c ^ d, 0x6ED9EBA1u, KEL_SHA1_W(i));
    for (int i = 40; i < 60; ++i)
        KEL_SHA1_ROUND((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, KEL_SHA1_W(i));
    for (int i = 60; i < 80; ++i) KEL_SHA1_ROUND(b ^ c ^ d, 0xCA62C1D6u, KEL_SHA1_W(i));
#undef KEL_SHA1_ROUND
#undef KEL_SHA1_W

    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

void Sha1::update(const void* bytes, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    total += length;
    if (buffered > 0) {
        size_t take = 64 - buffered;
        if (take > length) take = length;
        std::memcpy(block.data() + buffered, p, take);
        buffered += take;
        p += take;
        length -= take;
        if (buffered < 64) return;
        transform(block.data());
        buffered = 0;
    }
    while (length >= 64) {
        transform(p);
        p += 64;
        length -= 64;
    }
    if (length > 0) {
        std::memcpy(block.data(), p, length);
        buffered = length;
    }
}

std::string Sha1::hexDigest() {
    const uint64_t bits = total * 8;
    static const uint8_t one = 0x80;
    static const uint8_t zero = 0;
    update(&one, 1);
    while (buffered != 56) update(&zero, 1);
    uint8_t length_bytes[8];
    for (int i = 0; i < 8; ++i) length_bytes[i] = uint8_t(bits >> (56 - 8 * i));
    update(length_bytes, 8);

    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(40);
    for (uint32_t word : h)
        for (int shift = 28; shift >= 0; shift -= 4) out.push_back(digits[(word >> shift) & 15]);
    return out;
}

} // namespace kel::cd
