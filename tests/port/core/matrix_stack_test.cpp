/*
 * Checks the fixed-point matrix, angle and root routines, with the expected results worked out by
 * plain 64-bit arithmetic or read from the table entry that should be picked. The routines work on
 * the emulated machine's memory: a matrix is twelve 32-bit words, and each of the two stacks has a
 * pointer word to its current top. A test writes operands there, calls a routine and reads the
 * words back. The f_ and entry_ functions act on the same memory, so tests mix them freely. The
 * fixture has to reset the machine, write the tables and reset both stacks before any of this
 * works.
 */
#include "fixtures/maths_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"
#include "vtr/switches.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace kel::vtr {
namespace {

using M12 = std::array<s32, 12>;

// Work area for operands passed by address: a matrix, a point with its result 0x20 bytes further
// on, or a sine and cosine pair.
constexpr u32 Buf = 0x06070000;

// Words 0 to 8 are the 3 x 3 part row by row, so row r, column k is word 3 * r + k; words 9 to 11
// are the translation.
M12 read_matrix(u32 addr) {
    M12 m;
    for (u32 i = 0; i < 12; ++i) m[i] = as_s32(machine()->read32(addr + 4 * i));
    return m;
}
void write_matrix(u32 addr, const M12& m) {
    for (u32 i = 0; i < 12; ++i) machine()->write32(addr + 4 * i, as_u32(m[i]));
}
// Read from memory at each call because a push or pop moves the top by 48 bytes, the size of one
// matrix; an address kept across such a call would name the wrong level.
u32 main_top() {
    return machine()->read32(MainMatrixTop);
}
u32 second_top() {
    return machine()->read32(SecondMatrixTop);
}
s32 table_sine(u32 i) {
    return as_s32(machine()->read32(SineTable[i]));
}

// 0x10000 is 1.0 in 16.16.
constexpr M12 Identity = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 0, 0, 0};
// A matrix with every word distinct, large enough to carry into the high bits.
constexpr M12 Sample = {0x0000F000, -0x00003000, 0x00001800, 0x00002000, 0x0000E800,  -0x00004400,
                        0x00000C00, 0x00005000,  0x0000EC00, 0x01234567, -0x00ABCDEF, 0x00345678};

// Plain references: products of 16.16 values in 64 bits, bits 16..47 kept.
s32 ref_row(s64 a0, s64 b0, s64 a1, s64 b1, s64 a2, s64 b2) {
    // The shift comes after the sum, so the fractions of the three products can carry: three
    // products of 0x8000 add up to 0x18000 and give 1, where shifting each first would give 0. The
    // result is rounded down, not toward zero: a sum of -1 gives -1.
    return static_cast<s32>(static_cast<u32>(static_cast<u64>(a0 * b0 + a1 * b1 + a2 * b2) >> 16));
}
// Computes t x m for column vectors, so a point sent through the result goes through m first and
// then t. The translation is m's translation turned by t's rows, plus t's own.
M12 ref_multiply(const M12& t, const M12& m) {
    M12 p{};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            p[3 * r + k] = ref_row(t[3 * r], m[k], t[3 * r + 1], m[3 + k], t[3 * r + 2], m[6 + k]);
        // Added as unsigned words so that an overflow wraps as a 32-bit register does; signed
        // overflow would be undefined in C++.
        p[9 + r] = static_cast<s32>(
            static_cast<u32>(t[9 + r]) +
            static_cast<u32>(ref_row(t[3 * r], m[9], t[3 * r + 1], m[10], t[3 * r + 2], m[11])));
    }
    return p;
}

// Gives each test a fresh machine with both tables written and both stacks holding one identity
// matrix. The trig switch is cleared before and after, so a test that sets it, even one that
// fails, cannot change the results of the next.
class MatrixStack : public ::testing::Test {
  protected:
    void SetUp() override {
        Machine::resetForTest();
        fixtures::write_sine_table();
        fixtures::write_arc_tangent_table();
        precise_trig = false;
        // These reset the main and the second stack. They must follow the machine reset, since
        // they store the top pointers and first matrices in its memory.
        f_06026e02();
        f_060270c6();
    }
    void TearDown() override { precise_trig = false; }
};

// Takes both stacks through reset, push, identity and pop or a second reset. Sample in the lower
// level shows whether a routine touches more than the top.
TEST_F(MatrixStack, ResetPushPopAndIdentity) {
    EXPECT_EQ(main_top(), MainMatrixFirst);
    EXPECT_EQ(read_matrix(MainMatrixFirst), Identity);
    write_matrix(MainMatrixFirst, Sample);
    entry_06026dbc(0, 0, 0, 0);
    EXPECT_EQ(main_top(), MainMatrixFirst + 48);
    EXPECT_EQ(read_matrix(main_top()), Sample) << "push copies the old top";
    f_06026e0c();
    EXPECT_EQ(read_matrix(main_top()), Identity);
    EXPECT_EQ(read_matrix(MainMatrixFirst), Sample) << "only the top changes";
    entry_06026df8(0, 0, 0, 0);
    EXPECT_EQ(main_top(), MainMatrixFirst);
    EXPECT_EQ(read_matrix(main_top()), Sample);

    EXPECT_EQ(second_top(), SecondMatrixFirst);
    write_matrix(SecondMatrixFirst, Sample);
    f_06027080();
    EXPECT_EQ(second_top(), SecondMatrixFirst + 48);
    EXPECT_EQ(read_matrix(second_top()), Sample);
    f_060270d0();
    EXPECT_EQ(read_matrix(second_top()), Identity);
    // Called one level up with Sample still in the first matrix, so the checks below show that the
    // reset moves the pointer back and also writes the identity there, which a pop does not do.
    f_060270c6();
    EXPECT_EQ(second_top(), SecondMatrixFirst);
    EXPECT_EQ(read_matrix(SecondMatrixFirst), Identity);
}

TEST_F(MatrixStack, TranslateAndScaleOnTheTop) {
    write_matrix(main_top(), Sample);
    // With z the largest positive word, the products need far more than 32 bits before bits 16 to
    // 47 are taken.
    const s32 x = 0x30000, y = -0x18000, z = 0x7FFFFFFF;
    // The routine returns the last word it stores, the third translation word.
    const u32 last = f_06026e2e(as_u32(x), as_u32(y), as_u32(z));
    M12 want = Sample;
    for (int r = 0; r < 3; ++r)
        want[9 + r] = static_cast<s32>(static_cast<u32>(Sample[9 + r]) +
                                       static_cast<u32>(ref_row(Sample[3 * r], x, Sample[3 * r + 1],
                                                                y, Sample[3 * r + 2], z)));
    EXPECT_EQ(read_matrix(main_top()), want);
    EXPECT_EQ(last, as_u32(want[11]));
    // The arguments are also left in the scratch area, one word each, and the second stack's
    // routines have a scratch area of their own.
    EXPECT_EQ(machine()->read32(MainMatrixScratch), as_u32(x));
    EXPECT_EQ(machine()->read32(MainMatrixScratch + 8), as_u32(z));

    write_matrix(main_top(), Sample);
    // The factors are 0.5, 2 and -1. Each multiplies one row of three words, and the returned
    // value is again the last word stored, here word 8 times -1.
    EXPECT_EQ(entry_06026e60(0x8000, 0x20000, as_u32(-0x10000), 0), as_u32(-Sample[8]));
    M12 scaled = Sample;
    for (int k = 0; k < 3; ++k) {
        // Exact, because the first three words of Sample are even; an odd negative word would be
        // rounded toward zero here but down by the shift.
        scaled[k] = Sample[k] / 2;
        scaled[3 + k] = Sample[3 + k] * 2;
        scaled[6 + k] = -Sample[6 + k];
    }
    EXPECT_EQ(read_matrix(main_top()), scaled) << "rows scaled, translation kept";
}

// The identity rotated about each axis by a gives the rotation matrix of the table sine s
// and cosine c, and the scratch words hold the axis's 2 x 2 block.
TEST_F(MatrixStack, RotationsOfTheIdentity) {
    const u32 a = 0x1234;
    // A turn is 65536 angle units over 4096 entries, so 16 units share an entry and adding 8
    // rounds to the nearest. The cosine is the sine a quarter turn, 0x4000 units, ahead: 0x1234
    // reads entries 0x123 and 0x523.
    const s32 s = table_sine(((a + 8) >> 4) & 0xFFF), c = table_sine(((a + 0x4008) >> 4) & 0xFFF);
    const s32 one = 0x10000;
    struct Case {
        void (*rotate)(u32);
        M12 want;
        std::array<s32, 4> block;
    };
    // The middle case has the sine's signs the other way round, both in the matrix and in the
    // scratch block.
    const Case cases[] = {
        {f_06026e94, {one, 0, 0, 0, c, s, 0, -s, c, 0, 0, 0}, {c, -s, s, c}},
        {f_06026ede, {c, 0, -s, 0, one, 0, s, 0, c, 0, 0, 0}, {c, s, -s, c}},
        {f_06026f2a, {c, s, 0, -s, c, 0, 0, 0, one, 0, 0, 0}, {c, -s, s, c}},
    };
    for (const Case& k : cases) {
        write_matrix(main_top(), Identity);
        k.rotate(a);
        M12 got = read_matrix(main_top());
        // c·1.0 and s·1.0 keep their values exactly.
        EXPECT_EQ(got, k.want);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(as_s32(machine()->read32(MainMatrixScratch + 4 * i)), k.block[i]) << i;
    }
    // Only the low 16 bits of the angle count.
    write_matrix(main_top(), Sample);
    // 8 is the smallest angle that rounds up to entry 1, so the result differs from angle 0 and
    // 0x10008 has to match it by dropping the high bits.
    f_06026ede(8);
    const M12 by8 = read_matrix(main_top());
    write_matrix(main_top(), Sample);
    entry_06026ede(0x10008, 0, 0, 0);
    EXPECT_EQ(read_matrix(main_top()), by8);
}

// Rotations post-multiply: rotating the top equals multiplying it by the rotated identity.
TEST_F(MatrixStack, RotationIsPostMultiplication) {
    // Tripling 0xC123 gives 0x24369, which also puts an angle above 16 bits through the routines.
    for (u32 angle : {0x0000u, 0x2345u, 0x8000u, 0xC123u}) {
        write_matrix(main_top(), Identity);
        f_06026e94(angle);
        f_06026ede(angle * 3);
        const M12 r = read_matrix(main_top());
        write_matrix(main_top(), Sample);
        f_06026e94(angle);
        f_06026ede(angle * 3);
        const M12 rotated = read_matrix(main_top());
        // Within one unit per product of rounding, the same as Sample x R.
        const M12 product = ref_multiply(Sample, r);
        // The two ways drop fractions at different points, once per rotation on one side and in R
        // and then the product on the other, so exact equality cannot be asked for.
        for (int i = 0; i < 12; ++i) EXPECT_NEAR(rotated[i], product[i], 3) << angle << " " << i;
    }
}

TEST_F(MatrixStack, MultiplyByAMatrixAndByItself) {
    write_matrix(main_top(), Sample);
    write_matrix(Buf, Identity);
    f_06026f72(Buf);
    EXPECT_EQ(read_matrix(main_top()), Sample);

    M12 m = Sample;
    // Makes the operand differ from Sample, so a product taken in the wrong order would not match;
    // the large word 10 makes the translation products need 64 bits.
    std::swap(m[0], m[4]);
    m[10] = 0x7FFF0000;
    write_matrix(Buf, m);
    entry_06026f72(Buf, 0, 0, 0);
    EXPECT_EQ(read_matrix(main_top()), ref_multiply(Sample, m));
    // The product is also left in its own work matrix.
    EXPECT_EQ(read_matrix(MainMatrixProduct), ref_multiply(Sample, m));

    write_matrix(main_top(), Sample);
    // The operand is the top itself, so the whole product must be formed before the top is
    // overwritten; otherwise later rows would be computed from words already replaced.
    f_06026f72(main_top());
    EXPECT_EQ(read_matrix(main_top()), ref_multiply(Sample, Sample)) << "M = top is harmless";
}

TEST_F(MatrixStack, TransformPoint) {
    write_matrix(main_top(), Sample);
    const s32 p[3] = {0x123456, -0x654321, 0x10000};
    for (u32 i = 0; i < 3; ++i) machine()->write32(Buf + 4 * i, as_u32(p[i]));
    entry_06026ffc(Buf, Buf + 0x20, 0, 0);
    for (int r = 0; r < 3; ++r) {
        const s32 want =
            static_cast<s32>(static_cast<u32>(Sample[9 + r]) +
                             static_cast<u32>(ref_row(Sample[3 * r], p[0], Sample[3 * r + 1], p[1],
                                                      Sample[3 * r + 2], p[2])));
        EXPECT_EQ(as_s32(machine()->read32(Buf + 0x20 + 4 * r)), want) << r;
        EXPECT_EQ(as_s32(machine()->read32(MainMatrixPoint + 4 * r)), want) << r;
    }
    // In place: the output may be the point itself.
    f_06026ffc(Buf, Buf);
    // The first result at Buf + 0x20 is the reference. It would differ if x were stored over the
    // point before y and z were computed.
    for (u32 r = 0; r < 3; ++r)
        EXPECT_EQ(machine()->read32(Buf + 4 * r), machine()->read32(Buf + 0x20 + 4 * r)) << r;
}

// The second stack's operations give the main stack's results on its own top and scratch.
TEST_F(MatrixStack, SecondStackMatchesMainStack) {
    // Both tops start from the same matrix and take the same steps, so the main stack, checked by
    // the other tests, serves as the reference.
    write_matrix(main_top(), Sample);
    write_matrix(second_top(), Sample);
    f_06026e94(0x1111);
    f_06027158(0x1111);
    f_06026ede(0x9876);
    f_060271a2(0x9876);
    f_06026f2a(0xF00F);
    f_060271ee(0xF00F);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(machine()->read32(SecondMatrixScratch + 4 * i),
                  machine()->read32(MainMatrixScratch + 4 * i));
    // C++ leaves the order of these two calls open, which does no harm because each changes only
    // its own stack.
    EXPECT_EQ(f_060270f2(0x40000, 0x50000, as_u32(-0x60000)),
              f_06026e2e(0x40000, 0x50000, as_u32(-0x60000)));
    EXPECT_EQ(entry_060270f2(1, 2, 3, 0), f_06026e2e(1, 2, 3));
    f_06027124(0x18000, 0xC000, 0x10000);
    f_06026e60(0x18000, 0xC000, 0x10000);
    EXPECT_EQ(read_matrix(second_top()), read_matrix(main_top()));
}

TEST_F(MatrixStack, PreciseTrigOnlyInsideAScope) {
    const u32 a = 0x1234;
    write_matrix(main_top(), Identity);
    f_06026ede(a);
    const M12 table = read_matrix(main_top());

    // The switch alone must change nothing; exact values need both the switch and an open scope.
    precise_trig = true;
    write_matrix(main_top(), Identity);
    f_06026ede(a);
    EXPECT_EQ(read_matrix(main_top()), table) << "no scope open: table values";

    {
        PreciseTrigScope scope;
        write_matrix(main_top(), Identity);
        f_06026ede(a);
        write_matrix(second_top(), Identity);
        f_060271a2(a);
    }
    // The exact path uses all 16 bits of the angle, while the table sees 0x1234 as entry 0x123,
    // the angle 0x1230.
    const double t = a * 2.0 * std::numbers::pi / 65536.0;
    const s32 s = static_cast<s32>(std::lround(std::sin(t) * 65536.0));
    const s32 c = static_cast<s32>(std::lround(std::cos(t) * 65536.0));
    const M12 want = {c, 0, -s, 0, 0x10000, 0, s, 0, c, 0, 0, 0};
    EXPECT_EQ(read_matrix(main_top()), want);
    EXPECT_EQ(read_matrix(second_top()), want);
    // The plain sine and cosine keep the table.
    EXPECT_EQ(as_s32(f_06027348(a)), table_sine(((a + 8) >> 4) & 0xFFF));
}

TEST_F(MatrixStack, SineAndCosineIndexing) {
    struct Case {
        u32 angle, sine_entry, cosine_entry;
    };
    // 0xFFF8 plus 8 carries out of 16 bits and wraps to entry 0, while 0xFFF7 still rounds to the
    // last entry, 0xFFF.
    const Case cases[] = {
        {0, 0, 0x400},          {8, 1, 0x401},           {0xFFF8, 0, 0x400},
        {0xFFF7, 0xFFF, 0x3FF}, {0x14000, 0x400, 0x800}, {0xC000, 0xC00, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(as_s32(entry_06027348(c.angle, 0, 0, 0)), table_sine(c.sine_entry)) << c.angle;
        EXPECT_EQ(as_s32(entry_06027344(c.angle, 0, 0, 0)), table_sine(c.cosine_entry)) << c.angle;
        entry_06027358(c.angle, Buf, Buf + 4, 0);
        EXPECT_EQ(as_s32(machine()->read32(Buf)), table_sine(c.sine_entry));
        EXPECT_EQ(as_s32(machine()->read32(Buf + 4)), table_sine(c.cosine_entry));
    }
    // The sine is written first, then the cosine.
    f_06027358(0x1000, Buf, Buf);
    // Both outputs share one address, so what remains is the later write: the cosine of 0x1000,
    // entry 0x100 + 0x400.
    EXPECT_EQ(as_s32(machine()->read32(Buf)), table_sine(0x500));
}

TEST_F(MatrixStack, ArcTangentsThroughTheTable) {
    // Entries are signed 16-bit angles, hence the sign extension.
    auto entry = [](u32 i) { return sext16(machine()->read16(ArcTangentTable[i])); };
    EXPECT_EQ(entry_06027378(as_u32(-0x10000), 0, 0, 0), as_u32(-entry(256)));
    EXPECT_EQ(entry(256), 0x2000) << "the fixture's tangent 1 is an eighth of a turn";
    // Tangents are rounded to steps of 0x100, so 0xFFF7F is the last one to use the table; from
    // 0xFFF80 on, the segments take over, starting at 15732.
    EXPECT_EQ(f_06027378(0xFFF7F), as_u32(entry(0xFFF)));
    EXPECT_EQ(f_06027378(0xFFF80), 15732u);
    EXPECT_EQ(f_06027378(0x3E7FF7F), 16383u);
    EXPECT_EQ(f_06027378(0x3E7FF80), 0x4000u);
    EXPECT_EQ(f_06027378(0x80000000), 0xFFFFC000u);

    struct Case {
        s32 y, x;
    };
    const Case cases[] = {{5, 0},          {0, 0},          {-5, 0},   {0, -1},
                          {3, 3},          {-3, 3},         {3, -3},   {-3, -3},
                          {0x7FFFFFFF, 1}, {1, 0x7FFFFFFF}, {100, -7}, {INT32_MIN, -1}};
    for (const Case& c : cases) {
        const u32 body = f_0602744c(as_u32(c.y), as_u32(c.x));
        EXPECT_EQ(entry_0602744c(as_u32(c.y), as_u32(c.x), 0, 0), body) << c.y << ", " << c.x;
    }
    EXPECT_EQ(f_0602744c(5, 0), 0x4000u);
    EXPECT_EQ(f_0602744c(as_u32(-5), 0), 0xFFFFC000u);
    EXPECT_EQ(f_0602744c(0, as_u32(-1)), as_u32(sext16(as_u32(entry(0) - 0x8000))));
    EXPECT_EQ(f_0602744c(3, 3), 0x2000u);
    // -0x2000 - 0x8000 is -0xA000, which wraps in 16 bits to 0x6000, three eighths of a turn.
    EXPECT_EQ(f_0602744c(3, as_u32(-3)), as_u32(sext16(as_u32(-0x2000 - 0x8000))));
}

TEST_F(MatrixStack, SquareRootAndFixedHelpers) {
    EXPECT_EQ(entry_06027476(0x10000, 0, 0, 0), 0x10000u);
    // The root is the whole-number root of the raw word shifted left by 8: 0x20000 gives 362, or
    // 0x16A, so the low 8 bits of a root are zero.
    EXPECT_EQ(entry_06027476(0x20000, 0, 0, 0), 0x16A00u);
    EXPECT_EQ(entry_06027476(0, 0, 0, 0), 0u);
    EXPECT_EQ(entry_06027476(as_u32(-5), 0, 0, 0), 0u);
    // The whole part is rounded down, so -1.5 gives -2.
    EXPECT_EQ(entry_0602754c(as_u32(-0x18000), 0, 0, 0), as_u32(-2));
    EXPECT_EQ(entry_0602754c(0x7FFFFFFF, 0, 0, 0), 0x7FFFu);
    EXPECT_EQ(entry_06027552(0x18000, as_u32(-0x20000), 0, 0), as_u32(-0x30000));
    EXPECT_EQ(entry_06027552(0x80000000, 0x80000000, 0, 0), 0u) << "bits 16..47 of 2^62";
    // The square is 2^62 - 2^32 + 1; bits 16 to 47 of it are 0xFFFF0000, with no saturation.
    EXPECT_EQ(entry_06027552(0x7FFFFFFF, 0x7FFFFFFF, 0, 0), 0xFFFF0000u);
}

} // namespace
} // namespace kel::vtr
