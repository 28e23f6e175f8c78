// Arithmetic of the game's runtime library on plain values: the SH-2 step division and its
// equivalent quotients, remainders, counted shifts, the software doubles as binary64 bit
// patterns and the bit-field insert. The bodies in 06034f08_runtime_library.cpp add the
// console-memory side (error word, doubles in memory).
#pragma once

#include "port/arith.h"

#include <bit>

namespace kel::vtr::core {

// One SH-2 DIV1 step on the partial remainder r1 with divisor d and the flags Q, M, T.
struct Div1 {
    u32 r1 = 0;
    bool q = false, m = false, t = false;

    constexpr void step(u32 d) {
        bool old_q = q;
        bool top = (r1 >> 31) != 0;
        r1 = (r1 << 1) | (t ? 1u : 0u);
        bool c;
        if (old_q == m) {
            u32 before = r1;
            r1 = before - d;
            c = r1 > before; // borrow
        } else {
            u32 before = r1;
            r1 = before + d;
            c = r1 < before; // carry
        }
        q = (top != c) != m;
        t = q == m;
    }
};

// Rotate r2 left through T (ROTCL).
constexpr void rotcl(u32& r2, bool& t) {
    bool out = (r2 >> 31) != 0;
    r2 = (r2 << 1) | (t ? 1u : 0u);
    t = out;
}

// Signed 32 / 32 step division (d != 0): the replay of the SH-2 sequence, bit for bit.
constexpr u32 step_divide_signed(u32 d, u32 n) {
    bool t = (n >> 31) != 0;
    Div1 s;
    s.r1 = 0u - (t ? 1u : 0u);
    u32 r2 = n - (t ? 1u : 0u);
    s.q = (s.r1 >> 31) != 0;
    s.m = (d >> 31) != 0;
    s.t = s.q != s.m;
    for (int i = 0; i < 32; ++i) {
        rotcl(r2, s.t);
        s.step(d);
    }
    rotcl(r2, s.t);
    return r2 + (s.t ? 1u : 0u);
}

// Unsigned 32 / 32 step division (d != 0).
constexpr u32 step_divide_unsigned(u32 d, u32 n) {
    Div1 s;
    u32 r2 = n;
    for (int i = 0; i < 32; ++i) {
        rotcl(r2, s.t);
        s.step(d);
    }
    rotcl(r2, s.t);
    return r2;
}

// The same results by host division (d != 0): the signed quotient truncated toward zero,
// 0x80000000 / -1 giving 0x80000000; the unsigned quotient.
constexpr u32 quotient_signed(u32 d, u32 n) {
    return as_u32(div32(as_s32(n), as_s32(d)));
}
constexpr u32 quotient_unsigned(u32 d, u32 n) {
    return n / d;
}

// The saturating signed division: d == 0 gives 0x7FFFFFFF (n >= 0) or 0x80000000 (n < 0).
constexpr u32 saturating_quotient(u32 d, u32 n) {
    if (d == 0) return as_s32(n) < 0 ? 0x80000000u : 0x7FFFFFFFu;
    return quotient_signed(d, n);
}

// Signed remainder with the sign of the dividend; 0 for d == 0 and for d == -1.
constexpr u32 remainder_signed(u32 d, u32 n) {
    return as_u32(rem32(as_s32(n), as_s32(d)));
}

// Counted shifts: a negative count leaves the value; 32 and more shift everything out.
constexpr u32 shift_left_counted(u32 v, s32 count) {
    if (count < 0) return v;
    if (count >= 32) return 0;
    return v << count;
}
constexpr u32 shift_right_arith_counted(u32 v, s32 count) {
    if (count < 0) return v;
    if (count >= 32) return as_u32(asr32(as_s32(v), 31));
    return as_u32(asr32(as_s32(v), static_cast<unsigned>(count)));
}

// ---- Doubles: IEEE binary64 as a 64-bit pattern, high word = sign, exponent, top 20
// mantissa bits ----

constexpr u64 make_double(u32 high, u32 low) {
    return (static_cast<u64>(high) << 32) | low;
}
constexpr u32 double_high(u64 d) {
    return static_cast<u32>(d >> 32);
}
constexpr u32 double_low(u64 d) {
    return static_cast<u32>(d);
}

inline constexpr u64 DoubleNaN = 0x7FF0000000000001ull; // the library's NaN
inline constexpr u64 DoubleInfinity = 0x7FF0000000000000ull;

// b - a, IEEE round to nearest.
inline u64 double_subtract(u64 a, u64 b) {
    return std::bit_cast<u64>(std::bit_cast<double>(b) - std::bit_cast<double>(a));
}

// a * b with the library's own special cases ahead of the IEEE product.
inline u64 double_multiply(u64 a, u64 b) {
    const u64 sign = (a ^ b) & 0x8000000000000000ull;
    const u32 ea = static_cast<u32>(a >> 52) & 0x7FF;
    const u32 eb = static_cast<u32>(b >> 52) & 0x7FF;
    const bool ma = (a & 0x000FFFFFFFFFFFFFull) != 0;
    const bool mb = (b & 0x000FFFFFFFFFFFFFull) != 0;
    const bool a_nan = ea == 2047 && ma, b_nan = eb == 2047 && mb;
    const bool a_inf = ea == 2047 && !ma, b_inf = eb == 2047 && !mb;
    const bool a_zero = ea == 0 && !ma, b_zero = eb == 0 && !mb;
    if (a_nan) return DoubleNaN;
    if (a_inf) return (b_nan || b_zero) ? DoubleNaN : (DoubleInfinity | sign);
    if (b_nan) return DoubleNaN;
    if (b_inf) return a_zero ? DoubleNaN : (DoubleInfinity | sign);
    if (a_zero || b_zero) return sign;
    if (ea + eb >= 3070) return DoubleInfinity | sign;
    if (ea + eb < 970) return sign;
    return std::bit_cast<u64>(std::bit_cast<double>(a) * std::bit_cast<double>(b));
}

// Truncation to a 32-bit integer: |x| < 1, NaN, infinity and exponents above 1106 give 0;
// values of 2^31 and above wrap.
constexpr u32 double_to_int(u32 high, u32 low) {
    const u32 e = (high >> 20) & 0x7FF;
    if (e < 1023 || e > 1106) return 0;
    const u32 m = (high & 0xFFFFF) | 0x100000;
    const s32 k = static_cast<s32>(e) - 1043;
    u32 v;
    if (k < 0)
        v = m >> static_cast<unsigned>(-k);
    else if (k == 0)
        v = m;
    else if (k < 32)
        v = (m << k) | (low >> (32 - k));
    else
        v = low << (k - 32); // k <= 63
    return (high >> 31) != 0 ? 0u - v : v;
}

// Exact conversion of an unsigned 32-bit value.
inline u64 uint_to_double(u32 v) {
    return std::bit_cast<u64>(static_cast<double>(v));
}

// ---- Bit-field store ----

// Inserts the low `width` bits of v into word at the field of code (position << 8) | width,
// positions counted from the most significant bit. A width of 0 acts as 1. Fields that do
// not fit in the word (position + width above 32) leave the word unchanged.
constexpr u32 bitfield_insert(u32 word, u32 v, u32 code) {
    u32 w = code & 0xFF;
    const u32 p = (code >> 8) & 0xFF;
    if (w == 0) w = 1;
    if (p + w > 32) return word;
    const u32 low_mask = w >= 32 ? 0xFFFFFFFFu : (1u << w) - 1u;
    const u32 shift = 32 - p - w;
    const u32 mask = low_mask << shift;
    return (word & ~mask) | ((v & low_mask) << shift);
}

} // namespace kel::vtr::core
