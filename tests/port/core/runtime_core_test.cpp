/*
 * Checks integer division, remainders, shifts, double arithmetic on raw bit patterns and bit-field
 * insertion against fixed results, mostly at the edges where plain C++ would overflow or be
 * undefined. The division routines take the divisor first and the dividend second, the reverse of
 * how a quotient is read. Division is also compared with 64-bit host arithmetic over random and
 * boundary operands, so the step-by-step and the direct routines must both agree with the same
 * reference. Doubles travel as u64 patterns, or as a high and a low word for the conversion to
 * integer.
 */
#include "port/core/runtime_core.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

namespace kel::vtr::core {
namespace {

// Plain references: 64-bit host division.
u32 ref_signed(u32 d, u32 n) {
    // Widening to 64 bits first matters for 0x80000000 / -1: the quotient 2^31 does not fit an
    // s32, and a 32-bit division would be undefined. The divisor must not be zero, so callers skip
    // that case.
    s64 q = static_cast<s64>(as_s32(n)) / static_cast<s64>(as_s32(d));
    return static_cast<u32>(static_cast<u64>(q)); // 2^31 wraps to 0x80000000
}
u32 ref_unsigned(u32 d, u32 n) {
    return static_cast<u32>(static_cast<u64>(n) / d);
}

// The fields run dividend, divisor, result, while the calls pass d before n. The remainder test
// reuses the struct with q holding the remainder.
struct DivCase {
    u32 n, d, q;
};

// Signed quotients truncate toward zero, so -7 / 2 is -3 and -1 / 2 is 0. The one quotient that
// overflows, 0x80000000 / -1, wraps back to 0x80000000.
TEST(StepDivision, SignedCases) {
    const DivCase cases[] = {
        {7, 2, 3},
        {as_u32(-7), 2, as_u32(-3)},
        {7, as_u32(-2), as_u32(-3)},
        {as_u32(-7), as_u32(-2), 3},
        {0x80000000u, 0xFFFFFFFFu, 0x80000000u},
        {0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000001u},
        {0, 5, 0},
        {as_u32(-1), 2, 0},
        {0x80000000u, 1, 0x80000000u},
        {0x80000000u, 0x80000000u, 1},
        {0x7FFFFFFFu, 0x80000000u, 0},
        {as_u32(-6), 3, as_u32(-2)},
        {100, 7, 14},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(step_divide_signed(c.d, c.n), c.q) << c.n << " / " << c.d;
        EXPECT_EQ(quotient_signed(c.d, c.n), c.q) << c.n << " / " << c.d;
    }
}

// Operands with the top bit set count as large positive numbers here: 0xFFFFFFFF / 0x80000000 is
// 1, where the signed reading, -1 / -2^31, would give 0.
TEST(StepDivision, UnsignedCases) {
    const DivCase cases[] = {
        {0xFFFFFFFFu, 1, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 0x80000000u, 1},
        {7, 2, 3},
        {0, 9, 0},
        {5, 0xFFFFFFFFu, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 1},
        {0x80000000u, 3, 0x2AAAAAAAu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(step_divide_unsigned(c.d, c.n), c.q) << c.n << " / " << c.d;
        EXPECT_EQ(quotient_unsigned(c.d, c.n), c.q) << c.n << " / " << c.d;
    }
}

// The step replay beside the plain quotient over random operands of every magnitude.
TEST(StepDivision, ReplayMatchesPlainQuotient) {
    // The fixed seed makes each run draw the same operands, so a failure can be reproduced.
    std::mt19937 rng(1102);
    auto draw = [&rng] {
        u32 v = static_cast<u32>(rng());
        // The shift count stays within 0..31, because shifting a u32 by 32 would be undefined.
        return v >> (rng() % 32); // spread over magnitudes
    };
    for (int i = 0; i < 100000; ++i) {
        u32 n = draw(), d = draw();
        // Negating after the shift also yields small negative values, which the shift alone rarely
        // gives: 5 becomes 0xFFFFFFFB, that is -5 signed or a value just below 2^32 unsigned.
        if (rng() & 1) n = 0u - n;
        if (rng() & 1) d = 0u - d;
        if (d == 0) continue;
        ASSERT_EQ(step_divide_signed(d, n), ref_signed(d, n)) << n << " / " << d;
        ASSERT_EQ(step_divide_unsigned(d, n), ref_unsigned(d, n)) << n << " / " << d;
        ASSERT_EQ(quotient_signed(d, n), ref_signed(d, n));
        ASSERT_EQ(quotient_unsigned(d, n), ref_unsigned(d, n));
    }
}

// Every pair of boundary operands.
TEST(StepDivision, ReplayOnBoundaryOperands) {
    const u32 values[] = {0,          1,          2,          3,          0x7FFF,     0x8000,
                          0xFFFF,     0x10000,    0x7FFFFFFE, 0x7FFFFFFF, 0x80000000, 0x80000001,
                          0xFFFF0000, 0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF};
    for (u32 n : values)
        for (u32 d : values) {
            // Dropping the zero divisor leaves 16 x 15 = 240 pairs, among them 0x80000000 /
            // 0xFFFFFFFF.
            if (d == 0) continue;
            EXPECT_EQ(step_divide_signed(d, n), ref_signed(d, n)) << n << " / " << d;
            EXPECT_EQ(step_divide_unsigned(d, n), ref_unsigned(d, n)) << n << " / " << d;
        }
}

// A zero divisor saturates by the sign of the dividend, and 0 / 0 counts as positive. Dividing
// 0x80000000 by -1 wraps to 0x80000000 instead of saturating to 0x7FFFFFFF.
TEST(SaturatingDivision, ZeroAndMinusOne) {
    EXPECT_EQ(saturating_quotient(0, 5), 0x7FFFFFFFu);
    EXPECT_EQ(saturating_quotient(0, 0), 0x7FFFFFFFu);
    EXPECT_EQ(saturating_quotient(0, as_u32(-5)), 0x80000000u);
    EXPECT_EQ(saturating_quotient(0xFFFFFFFFu, 0x80000000u), 0x80000000u);
    EXPECT_EQ(saturating_quotient(0xFFFFFFFFu, 5), as_u32(-5));
    EXPECT_EQ(saturating_quotient(2, as_u32(-7)), as_u32(-3));
}

// The remainder takes the sign of the dividend: -7 by 2 leaves -1, 7 by -2 leaves 1. A zero
// divisor gives 0, not the dividend.
TEST(SignedRemainder, Cases) {
    const DivCase cases[] = {
        {as_u32(-7), 2, as_u32(-1)},          {7, as_u32(-2), 1},
        {0x80000000u, 0xFFFFFFFFu, 0},        {12345, 0, 0},
        {as_u32(-7), as_u32(-2), as_u32(-1)}, {9, 3, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(remainder_signed(c.d, c.n), c.q) << c.n << " % " << c.d;
}

// Counts of zero or less leave the value unchanged. From 32 up, a left shift gives 0 and a right
// shift fills the word with the sign bit; a plain C++ shift is undefined for negative counts and
// for 32 or more.
TEST(CountedShifts, Counts) {
    const u32 v = 0x80000003u;
    struct Case {
        s32 count;
        u32 left, right;
    };
    const Case cases[] = {
        {-1, v, v},           {0, v, v},
        {1, 6, 0xC0000001u},  {31, 0x80000000u, 0xFFFFFFFFu},
        {32, 0, 0xFFFFFFFFu}, {1000, 0, 0xFFFFFFFFu},
        {INT32_MIN, v, v},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shift_left_counted(v, c.count), c.left) << c.count;
        EXPECT_EQ(shift_right_arith_counted(v, c.count), c.right) << c.count;
    }
    EXPECT_EQ(shift_right_arith_counted(0x40000000u, 31), 0u);
    EXPECT_EQ(shift_right_arith_counted(0x40000000u, 32), 0u);
}

// Comparing patterns tells -0.0 from 0.0 and lets a NaN equal itself, which comparing doubles
// would not.
u64 bits(double d) {
    return std::bit_cast<u64>(d);
}

// A NaN on either side, or infinity times zero, must give exactly the DoubleNaN pattern. Overflow
// and underflow keep the product's sign, so -1e-200 x 1e-200 ends as negative zero.
TEST(SoftDouble, Multiply) {
    struct Case {
        u64 a, b, product;
    };
    const u64 nan_other = 0x7FF8000000000000ull;
    const Case cases[] = {
        {bits(-2.0), bits(0.0), 0x8000000000000000ull},
        {bits(0.0), DoubleInfinity, DoubleNaN},
        {DoubleInfinity, bits(0.0), DoubleNaN},
        {bits(1e200), bits(1e200), DoubleInfinity},
        {bits(-1e200), bits(1e200), DoubleInfinity | 0x8000000000000000ull},
        {bits(1e-200), bits(1e-200), 0},
        {bits(-1e-200), bits(1e-200), 0x8000000000000000ull},
        {nan_other, bits(2.0), DoubleNaN},
        {bits(2.0), nan_other, DoubleNaN},
        {DoubleInfinity, nan_other, DoubleNaN},
        {bits(-3.0), DoubleInfinity, DoubleInfinity | 0x8000000000000000ull},
        {DoubleInfinity, bits(-3.0), DoubleInfinity | 0x8000000000000000ull},
        {bits(1.5), bits(2.5), bits(3.75)},
        {bits(0.1), bits(0.2), bits(0.1 * 0.2)},
        {bits(-0.0), bits(-4.0), 0},
        // Exponent sums just inside the two limits take the IEEE product: 2^1023 stays
        // finite, and a product of 0.77 of the least subnormal rounds up to it.
        {0x7FE0000000000000ull, bits(1.0), 0x7FE0000000000000ull},
        {bits(std::ldexp(1.75, -538)), bits(std::ldexp(1.75, -538)), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(double_multiply(c.a, c.b), c.product) << std::hex << c.a << " * " << c.b;
}

TEST(SoftDouble, SubtractIsSecondMinusFirst) {
    EXPECT_EQ(double_subtract(bits(1.0), bits(3.5)), bits(2.5));
    EXPECT_EQ(double_subtract(bits(0.1), bits(0.3)), bits(0.3 - 0.1));
    EXPECT_EQ(double_subtract(bits(1.0), bits(1.0)), bits(0.0));
    // Only the exponent field is compared, so the sign and the mantissa of the result are left
    // open.
    EXPECT_EQ(double_subtract(DoubleInfinity, DoubleInfinity) & 0x7FF0000000000000ull,
              0x7FF0000000000000ull);
    EXPECT_EQ(double_subtract(bits(-2.0), DoubleInfinity), DoubleInfinity);
}

// The conversion drops the fraction toward zero and keeps the low 32 bits of the integer, so large
// values wrap instead of saturating. The 9.3e18 case lies above 2^63, hence the unsigned literal
// for its expected value.
TEST(SoftDouble, ToInteger) {
    struct Case {
        double v;
        u32 result;
    };
    const Case cases[] = {
        {2.9, 2},
        {-2.9, as_u32(-2)},
        {0.5, 0},
        {-0.5, 0},
        {1.0, 1},
        {2147483648.0, 0x80000000u},
        {4294967301.0, 5}, // 2^32 + 5 wraps
        {1048576.75, 1048576},
        {-123456789.0, as_u32(-123456789)},
        {9.3e18, static_cast<u32>(9300000000000000000ull)},
        {1e26, 0}, // exponent above 1106
        {-1e26, 0},
        {4503599627370503.0, 7}, // 2^52 + 7: the low word alone
    };
    for (const auto& c : cases) {
        u64 b = bits(c.v);
        EXPECT_EQ(double_to_int(double_high(b), double_low(b)), c.result) << c.v;
    }
    // Exponent 1106 is the last that converts (the low word's bit 0 becomes bit 31).
    EXPECT_EQ(double_to_int(0x45200000u, 1), 0x80000000u);
    // With exponent 1107 the lowest mantissa bit weighs 2^(1107 - 1023 - 52) = 2^32, so nothing
    // reaches the low word. Infinity and NaN, with exponent 2047, give 0 as well.
    EXPECT_EQ(double_to_int(0x45300000u, 1), 0u);
    EXPECT_EQ(double_to_int(0x7FF00000u, 0), 0u);
    EXPECT_EQ(double_to_int(0x7FF00000u, 1), 0u);
}

// Each u32 fits the 53-bit significand, so the conversion is exact, and 0xFFFFFFFF becomes
// 4294967295.0, not -1.0.
TEST(SoftDouble, FromUnsigned) {
    EXPECT_EQ(uint_to_double(0), 0u);
    EXPECT_EQ(uint_to_double(1), bits(1.0));
    EXPECT_EQ(uint_to_double(0xFFFFFFFFu), bits(4294967295.0));
    EXPECT_EQ(uint_to_double(0x80000000u), bits(2147483648.0));
}

// The code's high byte is the field's offset from the most significant bit and its low byte the
// width. For 0x1C04 the offset is 28 and the width 4, so the field sits 32 - 28 - 4 = 0 bits up
// and the low four bits become 5. Value bits beyond the width are ignored.
TEST(BitField, Insert) {
    struct Case {
        u32 word, value, code, result;
    };
    const Case cases[] = {
        {0, 1, 0x0801, 0x00800000u},
        {0xFFFFFFFFu, 0, 0x0801, 0xFF7FFFFFu},
        {0x12345678u, 1, 0x0801, 0x12B45678u},
        {0, 1, 0x0001, 0x80000000u},
        {0, 1, 0x0101, 0x40000000u},
        {0, 1, 0x1C01, 0x00000008u},
        {0, 3, 0x0000, 0x80000000u}, // width 0 acts as 1
        {0xFFFFFFFFu, 0x5, 0x1C04, 0xFFFFFFF5u},
        {0, 0xFFFFFFFFu, 0x0020, 0xFFFFFFFFu},
        {0xAAAAAAAAu, 1, 0x2001, 0xAAAAAAAAu}, // outside the word: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(bitfield_insert(c.word, c.value, c.code), c.result) << std::hex << c.code;
}

} // namespace
} // namespace kel::vtr::core
