// Module 0x0602C494..0x0602CDF6: tyre and grip; the depth sort of the sort list.
#include "port/mod_0602c494.h"

#include "port/console_memory.h"
#include "port/thunks.h"

namespace kel::vtr {

using namespace mem;

// ---- Depth sort section ----

namespace {

// Orders 16-bit keys with a three-pass radix sort of five bits a pass. Each pass distributes entry
// indices into 32 buckets by append, and radix_gather joins the buckets back into the caller's
// array. The counts must be zeroed between gathering and the next distribution.
void zero_counts() {
    for (u32 b = 0; b < 32; ++b) wr16(RadixCounts + 2 * b, 0);
}

void append(u32 digit, u32 index) {
    const u32 c = rd16(RadixCounts + 2 * digit);
    wr16(RadixBuckets + RadixBucketSize * digit + 2 * c, static_cast<u16>(index));
    wr16(RadixCounts + 2 * digit, static_cast<u16>(c + 1));
}

} // namespace

void radix_gather(u32 out) {
    for (u32 b = 0; b < 32; ++b) {
        const u32 c = rd16(RadixCounts + 2 * b);
        for (u32 t = 0; t < c; ++t, out += 2)
            wr16(out, rd16(RadixBuckets + RadixBucketSize * b + 2 * t));
    }
}

void f_0602c494(u32 count, u32 keys) {
    const u32 n = count == 0 ? 1 : count;
    wr32(RadixBucketBaseWord, RadixBuckets);
    // The caller's array is overwritten with indices after the first pass, so later digits are
    // read from this copy.
    for (u32 j = 0; j < n; ++j) wr16(RadixKeyCopy + 2 * j, rd16(keys + 2 * j));
    zero_counts();
    for (u32 j = 0; j < n; ++j) append(rd16(RadixKeyCopy + 2 * j) & 0x1F, j);
    // Keys 33, 1, 2 give the order 0, 1, 2 after the low digit and 1, 2, 0 after the next.
    for (unsigned shift = 5; shift <= 10; shift += 5) {
        radix_gather(keys);
        zero_counts();
        for (u32 p = 0; p < n; ++p) {
            const u32 i = rd16(keys + 2 * p);
            append((rd16(RadixKeyCopy + 2 * i) >> shift) & 0x1F, i);
        }
    }
    radix_gather(keys);
}

uint32_t entry_0602c494(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602c494>(r4, r5, r6, r7);
}

} // namespace kel::vtr
