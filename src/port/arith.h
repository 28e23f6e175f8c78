// Arithmetic helpers of the carried-over game code: 32-bit register arithmetic as the SH-2
// does it (wrapping sums and products, arithmetic and logical shifts, sign extension) and
// the 64-bit products of the fixed-point code. None of them has undefined behaviour: no
// signed overflow, no shift by 32 or more, no INT_MIN / -1 trap.
#pragma once

#include <cstdint>

namespace kel::vtr {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s8 = std::int8_t;
using s16 = std::int16_t;
using s32 = std::int32_t;
using s64 = std::int64_t;

// Register views: the same 32 bits as signed or unsigned (two's complement).
constexpr s32 as_s32(u32 v) {
    return static_cast<s32>(v);
}
constexpr u32 as_u32(s32 v) {
    return static_cast<u32>(v);
}

// Sign and zero extension of a register's low bits.
constexpr s32 sext8(u32 v) {
    return static_cast<s8>(static_cast<u8>(v));
}
constexpr s32 sext16(u32 v) {
    return static_cast<s16>(static_cast<u16>(v));
}
constexpr u32 zext8(u32 v) {
    return v & 0xFFu;
}
constexpr u32 zext16(u32 v) {
    return v & 0xFFFFu;
}

// Wrapping 32-bit arithmetic.
constexpr s32 add32(s32 a, s32 b) {
    return as_s32(as_u32(a) + as_u32(b));
}
constexpr s32 sub32(s32 a, s32 b) {
    return as_s32(as_u32(a) - as_u32(b));
}
constexpr s32 mul32(s32 a, s32 b) {
    return as_s32(as_u32(a) * as_u32(b));
}
constexpr s32 neg32(s32 a) {
    return as_s32(0u - as_u32(a));
}
// |a|; 0x80000000 stays 0x80000000.
constexpr s32 abs32(s32 a) {
    return a < 0 ? neg32(a) : a;
}

// Shifts: callers pass counts 0..31; the count is masked so that a wrong one cannot
// become undefined behaviour.
constexpr u32 shl32(u32 v, unsigned n) {
    return v << (n & 31u);
}
constexpr u32 shr32(u32 v, unsigned n) {
    return v >> (n & 31u);
}
constexpr s32 shl32(s32 v, unsigned n) {
    return as_s32(as_u32(v) << (n & 31u));
}
// Arithmetic shift right (sign bits shifted in).
constexpr s32 asr32(s32 v, unsigned n) {
    n &= 31u;
    u32 u = as_u32(v);
    return as_s32(v < 0 ? ~(~u >> n) : u >> n);
}
constexpr s64 asr64(s64 v, unsigned n) {
    n &= 63u;
    u64 u = static_cast<u64>(v);
    return static_cast<s64>(v < 0 ? ~(~u >> n) : u >> n);
}

// 32 x 32 -> 64-bit products (the SH-2's DMULS.L and DMULU.L).
constexpr s64 mul64(s32 a, s32 b) {
    return static_cast<s64>(a) * static_cast<s64>(b);
}
constexpr u64 mulu64(u32 a, u32 b) {
    return static_cast<u64>(a) * static_cast<u64>(b);
}

// 16.16 product: bits 16..47 of the 64-bit product.
constexpr s32 fixmul(s32 a, s32 b) {
    return as_s32(static_cast<u32>(static_cast<u64>(mul64(a, b)) >> 16));
}

// Row product: three 64-bit products summed (wrapping in 64 bits, which leaves the kept
// bits intact), then bits 16..47 kept.
constexpr s32 fixdot3(s32 a0, s32 b0, s32 a1, s32 b1, s32 a2, s32 b2) {
    u64 sum = static_cast<u64>(mul64(a0, b0)) + static_cast<u64>(mul64(a1, b1)) +
              static_cast<u64>(mul64(a2, b2));
    return as_s32(static_cast<u32>(sum >> 16));
}
constexpr s32 fixdot2(s32 a0, s32 b0, s32 a1, s32 b1) {
    u64 sum = static_cast<u64>(mul64(a0, b0)) + static_cast<u64>(mul64(a1, b1));
    return as_s32(static_cast<u32>(sum >> 16));
}

// Clamp of a 64-bit value to the signed 32-bit range.
constexpr s32 sat32(s64 v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<s32>(v);
}

// Signed 32-bit quotient and remainder truncated toward zero, with the two cases a host
// division cannot take: d == 0 gives 0, and INT_MIN / -1 gives INT_MIN (remainder 0).
constexpr s32 div32(s32 n, s32 d) {
    if (d == 0) return 0;
    if (d == -1) return neg32(n);
    return n / d;
}
constexpr s32 rem32(s32 n, s32 d) {
    if (d == 0 || d == -1) return 0;
    return n % d;
}

} // namespace kel::vtr
