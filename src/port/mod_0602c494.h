// Module 0x0602C494..0x0602CDF6: tyre and grip; the depth sort of the sort list.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Depth sort section ----
inline constexpr u32 RadixBuckets = 0x06094FA8; // 32 buckets of 800 u16
inline constexpr u32 RadixBucketSize = 1600;    // bytes a bucket
inline constexpr u32 RadixKeyCopy = 0x060A17A8;
inline constexpr u32 RadixCounts = 0x060A2428; // 32 u16
inline constexpr u32 RadixBucketBaseWord = 0x060A2468;
// Stable sort of bits 0..14 of the count u16 keys at keys; the array receives the entry
// indices in ascending key order. A count of 0 is processed as 1.
void f_0602c494(u32 count, u32 keys);
void radix_gather(u32 out);

uint32_t entry_0602c494(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
