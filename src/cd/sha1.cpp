/*
 * Computes SHA-1 over data fed in pieces and returns the digest as lower-case hex. update gathers
 * bytes into 64-byte blocks and passes them to transformBlocks, which runs either the SHA
 * instruction path or the portable rounds, as settled once at construction. Both paths read and
 * write the same five state words in h, so they are interchangeable. hexDigest pads through update
 * itself, which makes it the last call on an object.
 */
#include "cd/sha1.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace kel::cd {

namespace {

// n must be 1 to 31, as a shift by 32 is undefined; the callers use 1, 5 and 30.
inline uint32_t rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

inline uint32_t load_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

#if defined(__x86_64__)
// Whole blocks with the SHA extensions: ABCD in one register (A in the top
// lane), E in the top lane of another; four rounds an instruction.
__attribute__((target("sha,sse4.1"))) void transform_sha_ni(uint32_t* state, const uint8_t* data,
                                                            size_t blocks) {
    // Reverses all 16 bytes of a load, which turns the big-endian words into native ones and puts
    // the first word in the top lane, where the SHA instructions expect it.
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    // Only the top lane carries E; the others stay zero so that adding w[0] leaves the other
    // message words intact.
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdSave = abcd;
        const __m128i eSave = e0;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), mask);
        // The first group adds E as it is, because sha1nexte would rotate it by 30 first; later
        // groups need exactly that rotation.
        __m128i e = _mm_add_epi32(e0, w[0]);
        __m128i previous = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
// Group g runs rounds 4g to 4g + 3. From group 4 on, the oldest of the four message vectors is
// replaced by the next four schedule words, so groups must run in ascending order. E for a group
// is the A from before the preceding group, rotated by 30, which is why previous is saved before
// abcd moves on.
#define KEL_SHA1_GROUP(g, f)                                                                       \
    do {                                                                                           \
        if ((g) >= 4)                                                                              \
            w[(g) % 4] = _mm_sha1msg2_epu32(                                                       \
                _mm_xor_si128(_mm_sha1msg1_epu32(w[(g) % 4], w[((g) + 1) % 4]), w[((g) + 2) % 4]), \
                w[((g) + 3) % 4]);                                                                 \
        e = _mm_sha1nexte_epu32(previous, w[(g) % 4]);                                             \
        previous = abcd;                                                                           \
        abcd = _mm_sha1rnds4_epu32(abcd, e, f);                                                    \
    } while (0)
        KEL_SHA1_GROUP(1, 0);
        KEL_SHA1_GROUP(2, 0);
        KEL_SHA1_GROUP(3, 0);
        KEL_SHA1_GROUP(4, 0);
        // The last argument picks the round function and constant, which change every 20 rounds,
        // thus every five groups: 0 to 4, 5 to 9, 10 to 14 and 15 to 19.
        KEL_SHA1_GROUP(5, 1);
        KEL_SHA1_GROUP(6, 1);
        KEL_SHA1_GROUP(7, 1);
        KEL_SHA1_GROUP(8, 1);
        KEL_SHA1_GROUP(9, 1);
        KEL_SHA1_GROUP(10, 2);
        KEL_SHA1_GROUP(11, 2);
        KEL_SHA1_GROUP(12, 2);
        KEL_SHA1_GROUP(13, 2);
        KEL_SHA1_GROUP(14, 2);
        KEL_SHA1_GROUP(15, 3);
        KEL_SHA1_GROUP(16, 3);
        KEL_SHA1_GROUP(17, 3);
        KEL_SHA1_GROUP(18, 3);
        KEL_SHA1_GROUP(19, 3);
#undef KEL_SHA1_GROUP
        // Rotates the last saved A into E and adds the block's starting E in one step.
        e0 = _mm_sha1nexte_epu32(previous, eSave);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}
#endif

} // namespace

bool Sha1::hardwareAvailable() {
#if defined(__x86_64__)
    // CPUID leaf 7 EBX bit 29: SHA; leaf 1 ECX bits 9 and 19: SSSE3 and SSE4.1.
    static const bool available = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        // The byte shuffle needs SSSE3 and the final lane extract SSE4.1, so the SHA bit alone is
        // not enough.
        if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 9)) || !(c & (1u << 19))) return false;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        return (b & (1u << 29)) != 0;
    }();
    return available;
#else
    return false;
#endif
}

Sha1::Sha1() : Sha1(true) {}

// Passing false forces the portable rounds even where the CPU has the instructions.
Sha1::Sha1(bool allowHardware)
    : h{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u}, block{},
      hardware(allowHardware && hardwareAvailable()) {}

// data must hold blocks * 64 readable bytes; it need not be aligned.
void Sha1::transformBlocks(const uint8_t* data, size_t blocks) {
#if defined(__x86_64__)
    if (hardware) {
        transform_sha_ni(h.data(), data, blocks);
        return;
    }
#endif
    for (; blocks > 0; --blocks, data += 64) transform(data);
}

void Sha1::transform(const uint8_t* data) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(data + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];

    // Fully unrolled rounds: the five working words rotate through the macro
    // arguments instead of being moved; the schedule lives in a 16-word ring.
#define KEL_W(i)                                                                                   \
    (w[(i)&15] = rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
// The sum uses x before its rotation. (x & (y ^ z)) ^ z takes the bit of y where x is 1 and of z
// where x is 0.
#define KEL_R0(v, x, y, z, u, i)                                                                   \
    u += ((x & (y ^ z)) ^ z) + w[i] + 0x5A827999u + rol(v, 5), x = rol(x, 30)
#define KEL_R1(v, x, y, z, u, i)                                                                   \
    u += ((x & (y ^ z)) ^ z) + KEL_W(i) + 0x5A827999u + rol(v, 5), x = rol(x, 30)
#define KEL_R2(v, x, y, z, u, i)                                                                   \
    u += (x ^ y ^ z) + KEL_W(i) + 0x6ED9EBA1u + rol(v, 5), x = rol(x, 30)
// The majority function: a result bit is 1 when at least two of x, y and z have it set.
#define KEL_R3(v, x, y, z, u, i)                                                                   \
    u += (((x | y) & z) | (x & y)) + KEL_W(i) + 0x8F1BBCDCu + rol(v, 5), x = rol(x, 30)
#define KEL_R4(v, x, y, z, u, i)                                                                   \
    u += (x ^ y ^ z) + KEL_W(i) + 0xCA62C1D6u + rol(v, 5), x = rol(x, 30)
// After five rounds the roles are back where they began, so each use can start again from a, b, c,
// d, e.
#define KEL_FIVE(R, i)                                                                             \
    R(a, b, c, d, e, (i) + 0);                                                                     \
    R(e, a, b, c, d, (i) + 1);                                                                     \
    R(d, e, a, b, c, (i) + 2);                                                                     \
    R(c, d, e, a, b, (i) + 3);                                                                     \
    R(b, c, d, e, a, (i) + 4)
    KEL_FIVE(KEL_R0, 0);
    KEL_FIVE(KEL_R0, 5);
    KEL_FIVE(KEL_R0, 10);
    // Round 15 is the last to read a message word directly; 16 to 19 keep the same function but
    // need the schedule, so this group of five is written out.
    KEL_R0(a, b, c, d, e, 15);
    KEL_R1(e, a, b, c, d, 16);
    KEL_R1(d, e, a, b, c, 17);
    KEL_R1(c, d, e, a, b, 18);
    KEL_R1(b, c, d, e, a, 19);
    KEL_FIVE(KEL_R2, 20);
    KEL_FIVE(KEL_R2, 25);
    KEL_FIVE(KEL_R2, 30);
    KEL_FIVE(KEL_R2, 35);
    KEL_FIVE(KEL_R3, 40);
    KEL_FIVE(KEL_R3, 45);
    KEL_FIVE(KEL_R3, 50);
    KEL_FIVE(KEL_R3, 55);
    KEL_FIVE(KEL_R4, 60);
    KEL_FIVE(KEL_R4, 65);
    KEL_FIVE(KEL_R4, 70);
    KEL_FIVE(KEL_R4, 75);
#undef KEL_FIVE
#undef KEL_R4
#undef KEL_R3
#undef KEL_R2
#undef KEL_R1
#undef KEL_R0
#undef KEL_W

    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

// With 60 bytes buffered and 200 arriving, 4 complete the block, 192 are hashed in place as three
// blocks and 4 are kept. Between calls buffered stays below 64.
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
        // Still short of a block, so all input has been used up.
        if (buffered < 64) return;
        transformBlocks(block.data(), 1);
        buffered = 0;
    }
    if (length >= 64) {
        const size_t blocks = length / 64;
        transformBlocks(p, blocks);
        p += blocks * 64;
        length -= blocks * 64;
    }
    if (length > 0) {
        std::memcpy(block.data(), p, length);
        buffered = length;
    }
}

std::string Sha1::hexDigest() {
    // Taken before padding, because update adds the padding bytes to total as well.
    const uint64_t bits = total * 8;
    static const uint8_t one = 0x80;
    static const uint8_t zero = 0;
    // A 0x80 byte, then zeros until 8 bytes are left in a block. A 3-byte message gets 52 zeros; a
    // 60-byte one gets 3 to finish its block and 56 in the next.
    update(&one, 1);
    while (buffered != 56) update(&zero, 1);
    uint8_t length_bytes[8];
    for (int i = 0; i < 8; ++i) length_bytes[i] = uint8_t(bits >> (56 - 8 * i));
    // These 8 big-endian bytes fill the block to 64, which triggers the last transform and leaves
    // h final.
    update(length_bytes, 8);

    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(40);
    for (uint32_t word : h)
        for (int shift = 28; shift >= 0; shift -= 4) out.push_back(digits[(word >> shift) & 15]);
    return out;
}

} // namespace kel::cd
