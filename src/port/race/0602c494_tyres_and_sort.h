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

// ---- Tyre and grip section (all on ViewedCar) ----
namespace race {
// Grip of an axle from the OR of its two wheels' surface words.
s32 surface_grip(u32 car, u32 surfaceBits);
} // namespace race
void f_0602c690(); // front and rear force limits +320, +324
void f_0602c8e2(); // slide timers and the drive-force cut
void f_0602ca84(); // grip factors, rear demand, steer angle, acceleration
void f_0602ccd0(); // skid-sound timer
void f_0602ccec(); // wheelspin
void f_0602cdf6(); // slip-angle dynamics

uint32_t entry_0602c690(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602c8e2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602ca84(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602ccd0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602ccec(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602cdf6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
