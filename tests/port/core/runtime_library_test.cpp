/*
 * Checks the ported arithmetic, shift, double, copy, string, bit-field and DMA routines against
 * literal results or values worked out on the host. Each test starts from a reset machine whose
 * runtime error word holds a marker, so a routine that leaves the word alone can be told from one
 * that reports a fault. Memory operands are written into console memory first, the routine is
 * called through its entry or its body, and the result is read back from memory or from the return
 * value. Argument order differs between routines, so the calls are not interchangeable. The last
 * test goes through the port map by address.
 */
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/06034f08_runtime_library.h"
#include "port/core/0603c0a0_screen_fades.h"
#include "port/core/core_ram.h"
#include "port/registry.h"
#include "vtr/machine.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>

namespace kel::vtr {
namespace {

// Written to the error word before the calls; finding it afterwards shows that the routine stored
// nothing there.
constexpr u32 Untouched = 0xDEADBEEF;
constexpr u32 Buf = 0x06070000; // scratch area of work RAM high for the tests

class RuntimeLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        Machine::resetForTest();
        // The marker goes in after the reset, so it is what the first routine of every test finds.
        machine()->write32(RuntimeErrorWord, Untouched);
    }
    static u32 error_word() { return machine()->read32(RuntimeErrorWord); }
    static void fill(u32 addr, u32 n, u8 v) {
        for (u32 i = 0; i < n; ++i) machine()->write8(addr + i, v);
    }
    static void write_double(u32 addr, double d) {
        u64 b = std::bit_cast<u64>(d);
        machine()->write32(addr, static_cast<u32>(b >> 32));
        machine()->write32(addr + 4, static_cast<u32>(b));
    }
    // The high word is at the lower address: 3.25 reads as 0x400A0000, then 0. Comparing bits
    // rather than doubles also tells -0.0 from 0.0.
    static u64 read_double_bits(u32 addr) {
        return (static_cast<u64>(machine()->read32(addr)) << 32) | machine()->read32(addr + 4);
    }
};

// Every division and remainder routine of the library, through its registered entry (R4 the
// divisor, R5 the dividend), and whether it sets the runtime error word.
TEST_F(RuntimeLibrary, DivisionsAndRemaindersWithTheErrorWord) {
    using Entry = uint32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t);
    struct Case {
        const char* routine;
        Entry entry;
        // Operands and result are raw 32-bit words; whether they count as signed depends on the
        // routine.
        u32 divisor, dividend, result;
        bool sets_error;
    };
    const u32 m7 = as_u32(-7), m2 = as_u32(-2), m5 = as_u32(-5);
    // Signed quotients truncate towards zero (-7 / 2 is -3) and 0x80000000 / -1 wraps to itself.
    // Signed remainders take the dividend's sign: -7 by 2 leaves -1, 7 by -2 leaves 1. A zero
    // divisor gives 0 with the error word set, except that f_06035c2c gives 0 silently, and
    // f_06034fe0 silently saturates by the dividend's sign.
    const Case cases[] = {
        {"f_06034ffc", entry_06034ffc, 2, 7, 3, false},
        {"f_06034ffc", entry_06034ffc, 2, m7, as_u32(-3), false},
        {"f_06034ffc", entry_06034ffc, m2, 7, as_u32(-3), false},
        {"f_06034ffc", entry_06034ffc, m2, m7, 3, false},
        {"f_06034ffc", entry_06034ffc, 0xFFFFFFFF, 0x80000000, 0x80000000, false},
        {"f_06034ffc", entry_06034ffc, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000001, false},
        {"f_06034ffc", entry_06034ffc, 0, 5, 0, true},
        {"f_06035f44", entry_06035f44, 1, 0xFFFFFFFF, 0xFFFFFFFF, false},
        {"f_06035f44", entry_06035f44, 0x80000000, 0xFFFFFFFF, 1, false},
        {"f_06035f44", entry_06035f44, 0, 0xFFFFFFFF, 0, true},
        {"f_060350b0", entry_060350b0, 3, 0xFFFFFFFF, 0, false},
        {"f_060350b0", entry_060350b0, 10, 0xFFFFFFF5, 5, false},
        {"f_060350b0", entry_060350b0, 0, 9, 0, true},
        {"f_06035c2c", entry_06035c2c, 2, m7, as_u32(-1), false},
        {"f_06035c2c", entry_06035c2c, m2, 7, 1, false},
        {"f_06035c2c", entry_06035c2c, 0xFFFFFFFF, 0x80000000, 0, false},
        {"f_06035c2c", entry_06035c2c, 0, 12345, 0, false},
        {"f_06034fe0", entry_0602eccc, 0, 5, 0x7FFFFFFF, false},
        {"f_06034fe0", entry_0602eccc, 0, m5, 0x80000000, false},
        {"f_06034fe0", entry_0602eccc, 0xFFFFFFFF, 0x80000000, 0x80000000, false},
        {"f_06034fe0", entry_0602eccc, 0xFFFFFFFF, 5, m5, false},
        {"f_06034fe0", entry_0602eccc, 2, m7, as_u32(-3), false},
    };
    for (const Case& c : cases) {
        // The marker is restored for each case, since a zero divisor in an earlier one leaves
        // RuntimeDivideByZero behind.
        machine()->write32(RuntimeErrorWord, Untouched);
        EXPECT_EQ(c.entry(c.divisor, c.dividend, 0, 0), c.result)
            << c.routine << " " << c.dividend << " / " << c.divisor;
        EXPECT_EQ(error_word(), c.sets_error ? RuntimeDivideByZero : Untouched)
            << c.routine << " " << c.dividend << " / " << c.divisor;
    }
    // The unsigned remainder called directly is the same routine.
    EXPECT_EQ(unsigned_modulo(7, 23), 2u);
}

// The 16.16 saturating divisions: the runtime library's and the maths library's agree and
// never touch the error word.
TEST_F(RuntimeLibrary, SaturatingFixedDivisions) {
    // q is a * 65536 / b, truncated towards zero and clamped to the signed 32-bit range.
    struct Case {
        s32 a, b;
        u32 q;
    };
    // -1 / 3 is -65536 / 3, or -21845 after truncation, and 1.0 / 2.0 gives 0x8000. A zero divisor
    // clamps by the sign of a, like a quotient that is too large.
    const Case cases[] = {
        {5, 0, 0x7FFFFFFF},           {-5, 0, 0x80000000},        {0x7FFFFFFF, 1, 0x7FFFFFFF},
        {-1, 3, as_u32(-21845)},      {INT32_MIN, 1, 0x80000000}, {0x10000, 0x20000, 0x8000},
        {0x7FFFFFFF, -1, 0x80000000},
    };
    for (const Case& c : cases) {
        // The dividend comes first here, the reverse of the integer divisions above.
        EXPECT_EQ(entry_0603c0a0(as_u32(c.a), as_u32(c.b), 0, 0), c.q) << c.a << " / " << c.b;
        EXPECT_EQ(entry_0602755c(as_u32(c.a), as_u32(c.b), 0, 0), c.q) << c.a << " / " << c.b;
    }
    // One check after the loop is enough: nothing restores the marker in between, so a store by
    // any of the calls would still show.
    EXPECT_EQ(error_word(), Untouched);
}

TEST_F(RuntimeLibrary, CountedShiftsAndAbsoluteValue) {
    // The top bit shows whether a right shift copies the sign; the low bits show what a left shift
    // carries up.
    const u32 v = 0x80000003;
    // A negative count leaves the value as it is. A count of 32 shifts every bit out instead of
    // wrapping to 0, which a plain C++ shift would not guarantee.
    EXPECT_EQ(entry_06035280(v, as_u32(-1), 0, 0), v);
    EXPECT_EQ(entry_06035280(v, 0, 0, 0), v);
    EXPECT_EQ(entry_06035280(v, 31, 0, 0), 0x80000000u);
    EXPECT_EQ(entry_06035280(v, 32, 0, 0), 0u);
    // The right shift is arithmetic, so at 32 only copies of the sign remain: all ones for v, 0
    // for 0x7FFFFFFF.
    EXPECT_EQ(entry_06035340(v, as_u32(-1), 0, 0), v);
    EXPECT_EQ(entry_06035340(v, 0, 0, 0), v);
    EXPECT_EQ(entry_06035340(v, 31, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(entry_06035340(v, 32, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(entry_06035340(0x7FFFFFFF, 32, 0, 0), 0u);
    EXPECT_EQ(entry_06035438(as_u32(-9), 0, 0, 0), 9u);
    EXPECT_EQ(entry_06035438(9, 0, 0, 0), 9u);
    // The most negative value has no positive counterpart in 32 bits and comes back unchanged.
    EXPECT_EQ(entry_06035438(0x80000000, 0, 0, 0), 0x80000000u);
}

TEST_F(RuntimeLibrary, DoublesInConsoleMemory) {
    // (-2.0) · 0.0 is -0.0; 0 · infinity the library's NaN; 1e200 · 1e200 infinity.
    struct Mul {
        double a, b;
        // The expected product is given as two words because a NaN compares unequal even to
        // itself, so a comparison of doubles could not check it.
        u32 high, low;
    };
    const Mul products[] = {
        {-2.0, 0.0, 0x80000000, 0},
        {0.0, std::bit_cast<double>(0x7FF0000000000000ull), 0x7FF00000, 1},
        {1e200, 1e200, 0x7FF00000, 0},
        {1.5, -2.5, 0xC00E0000, 0},
    };
    for (const Mul& m : products) {
        const u64 a = std::bit_cast<u64>(m.a), b = std::bit_cast<u64>(m.b);
        // The 0xAA filler keeps an unwritten word from passing for an expected zero.
        fill(Buf, 8, 0xAA);
        // The destination address comes first, then each operand as high word and low word.
        f_060359e4(Buf, u32(a >> 32), u32(a), u32(b >> 32), u32(b));
        EXPECT_EQ(machine()->read32(Buf), m.high) << m.a << " * " << m.b;
        EXPECT_EQ(machine()->read32(Buf + 4), m.low) << m.a << " * " << m.b;
    }
    // The subtraction writes b - a.
    const u64 a = std::bit_cast<u64>(0.25), b = std::bit_cast<u64>(1.0 / 3.0);
    f_06035460(Buf, u32(a >> 32), u32(a), u32(b >> 32), u32(b));
    EXPECT_EQ(read_double_bits(Buf), std::bit_cast<u64>(1.0 / 3.0 - 0.25));
    // Through the entries the low word of b is 0: 3.5 (0x400C0000 00000000) keeps its value.
    entry_06035460(Buf, u32(a >> 32), u32(a), 0x400C0000);
    // 3.5 - 0.25 is 3.25; the product below is 0.25 * 3.5 = 0.875.
    EXPECT_EQ(read_double_bits(Buf), std::bit_cast<u64>(3.25));
    entry_060359e4(Buf, u32(a >> 32), u32(a), 0x400C0000);
    EXPECT_EQ(read_double_bits(Buf), std::bit_cast<u64>(0.875));
    // Unsigned to double: 0 writes two zero words.
    fill(Buf, 8, 0xAA);
    entry_06035bc8(0, Buf, 0, 0);
    EXPECT_EQ(read_double_bits(Buf), 0u);
    // The source is taken as unsigned: all ones becomes 4294967295.0, not -1.0.
    entry_06035bc8(0xFFFFFFFF, Buf, 0, 0);
    EXPECT_EQ(read_double_bits(Buf), std::bit_cast<u64>(4294967295.0));
    // Double to integer through the entry (R4 high word, R5 low word).
    const u64 x = std::bit_cast<u64>(-2.9);
    // The fraction is dropped towards zero, so -2.9 gives -2 and not -3.
    EXPECT_EQ(entry_060357b8(u32(x >> 32), u32(x), 0, 0), as_u32(-2));
    const u64 big = std::bit_cast<u64>(4294967301.0);
    // 4294967301 is 2^32 + 5. A value too large for 32 bits keeps its low word and is not clamped.
    EXPECT_EQ(entry_060357b8(u32(big >> 32), u32(big), 0, 0), 5u);
}

// Copies: how many units each one moves, beyond which the destination stays.
TEST_F(RuntimeLibrary, CopyLengths) {
    using Entry = uint32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t);
    struct Case {
        const char* routine;
        Entry entry;
        bool count_first; // (count, dest, source) instead of (dest, source, count)
        s32 count;
        // Length of the copied prefix in bytes, which can differ from count because some routines
        // move whole units.
        u32 bytes_copied;
    };
    // The first three routines move units of 1, 2 and 4 bytes, round the count up and move at
    // least one unit even for zero or negative counts: 5 becomes 5, 6 and 8 bytes. f_06035168
    // rounds down to whole 4-byte units, so 7 copies 4 and 3 copies nothing. f_06035228 copies
    // exactly count bytes.
    const Case cases[] = {
        {"f_0602760c", entry_0602760c, false, 0, 1},
        {"f_0602760c", entry_0602760c, false, -5, 1},
        {"f_0602760c", entry_0602760c, false, INT32_MIN, 1},
        {"f_0602760c", entry_0602760c, false, 5, 5},
        {"f_0602761e", entry_0602761e, false, 5, 6},
        {"f_0602761e", entry_0602761e, false, 4, 4},
        {"f_0602761e", entry_0602761e, false, 0, 2},
        {"f_06027630", entry_06027630, false, 5, 8},
        {"f_06027630", entry_06027630, false, 8, 8},
        {"f_06027630", entry_06027630, false, -1, 4},
        {"f_06035168", entry_06035168, true, 7, 4},
        {"f_06035168", entry_06035168, true, 3, 0},
        {"f_06035168", entry_06035168, true, 8, 8},
        {"f_06035228", entry_06035228, true, 0, 0},
        {"f_06035228", entry_06035228, true, 3, 3},
    };
    const u32 src = Buf, dst = Buf + 0x100;
    // The source bytes run from 1 to 32; none is 0, so a cleared destination byte cannot be
    // mistaken for a copied one.
    for (u32 i = 0; i < 32; ++i) machine()->write8(src + i, static_cast<u8>(i + 1));
    for (const Case& c : cases) {
        fill(dst, 32, 0);
        if (c.count_first)
            c.entry(as_u32(c.count), dst, src, 0);
        else
            c.entry(dst, src, as_u32(c.count), 0);
        // The length is measured as the run of bytes matching the source. The loop after it
        // requires zeros from there on, which also catches a stray write beyond a gap.
        u32 copied = 0;
        while (copied < 32 && machine()->read8(dst + copied) == copied + 1) ++copied;
        EXPECT_EQ(copied, c.bytes_copied) << c.routine << " count " << c.count;
        for (u32 i = copied; i < 32; ++i) ASSERT_EQ(machine()->read8(dst + i), 0) << c.routine;
    }
}

// An overlapping copy to a higher address repeats the first units: each unit is read just
// before it is written.
TEST_F(RuntimeLibrary, OverlappingCopiesRepeat) {
    for (u32 i = 0; i < 16; ++i) machine()->write8(Buf + i, static_cast<u8>(i + 1));
    // Six bytes move up by one, so the 1 at offset 0 is carried through offsets 1 to 6, and offset
    // 7 keeps its 8.
    f_06035228(6, Buf + 1, Buf);
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(machine()->read8(Buf + i), 1) << i;
    EXPECT_EQ(machine()->read8(Buf + 7), 8);
    for (u32 i = 0; i < 16; ++i) machine()->write8(Buf + i, static_cast<u8>(i + 1));
    // With 4-byte units and a distance of 4, the first unit (1, 2, 3, 4) fills all 16 bytes.
    f_06027630(Buf + 4, Buf, 12);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(machine()->read8(Buf + i), (i & 3) + 1) << i;
}

// Unit copies at every distance between the spans, in work RAM high (where whole copies go
// on the host bytes) and in work RAM low (value by value), against a model that reads each
// unit just before it writes it.
TEST_F(RuntimeLibrary, CopiesAtEveryDistanceMatchUnitByUnitOrder) {
    struct Routine {
        void (*copy)(u32, u32, u32);
        u32 step;
    } routines[] = {{f_0602761e, 2}, {f_06027630, 4}};
    // The destination starts between 6 and 66 and ends at 90 at most, so each copy stays inside
    // the span with at least 6 bytes to spare on either side. Count is a multiple of both steps,
    // so no rounding occurs, and distances beyond 24 cover separate spans.
    constexpr u32 Span = 96, Count = 24;
    for (const u32 base : {Buf, 0x00240000u}) {
        for (const Routine& r : routines) {
            for (s32 distance = -30; distance <= 30; ++distance) {
                SCOPED_TRACE(::testing::Message() << std::hex << base << std::dec << " step "
                                                  << r.step << " distance " << distance);
                std::array<u8, Span> model{};
                for (u32 i = 0; i < Span; ++i) {
                    // 7 is odd, so the 96 values are all different modulo 256 and a byte from the
                    // wrong place shows up.
                    model[i] = static_cast<u8>(i * 7 + 1);
                    machine()->write8(base + i, model[i]);
                }
                const u32 source = 36, dest = as_u32(36 + distance);
                for (u32 o = 0; o < Count; o += r.step) {
                    // The whole unit is read before any of it is written. This matters when the
                    // distance is smaller than the step, such as 1 with 4-byte units, where a
                    // byte-by-byte model would read its own output.
                    u8 unit[4];
                    for (u32 j = 0; j < r.step; ++j) unit[j] = model[source + o + j];
                    for (u32 j = 0; j < r.step; ++j) model[dest + o + j] = unit[j];
                }
                r.copy(base + dest, base + source, Count);
                // The whole span is compared, so a write outside the destination fails too.
                for (u32 i = 0; i < Span; ++i) ASSERT_EQ(machine()->read8(base + i), model[i]) << i;
            }
        }
    }
}

TEST_F(RuntimeLibrary, Strings) {
    // sizeof text is 8 because it includes the NUL; the length routine is expected to return 7.
    const char text[] = "BELVANE";
    for (u32 i = 0; i < sizeof text; ++i) machine()->write8(Buf + i, static_cast<u8>(text[i]));
    EXPECT_EQ(entry_06035c1c(Buf, 0, 0, 0), 7u);
    // Buf + 7 is the NUL itself, the empty string.
    EXPECT_EQ(f_06035c1c(Buf + 7), 0u);
    fill(Buf + 0x40, 16, 0xEE);
    // The destination comes first. The 0xEE filler shows where the copy stops.
    entry_06035c08(Buf + 0x40, Buf, 0, 0);
    for (u32 i = 0; i < sizeof text; ++i)
        EXPECT_EQ(machine()->read8(Buf + 0x40 + i), static_cast<u8>(text[i])) << i;
    EXPECT_EQ(machine()->read8(Buf + 0x40 + sizeof text), 0xEE) << "nothing after the NUL";
}

TEST_F(RuntimeLibrary, BitFieldStore) {
    machine()->write32(Buf, 0x12345678);
    // The high byte of the second argument is the bit position counted from the most significant
    // bit: 8 selects 0x00800000, turning 0x1234 into 0x12B4. Position 0 is the top bit, and 0x1C
    // (28) is the bit worth 8.
    entry_06034f78(1, 0x0801, Buf, 0);
    EXPECT_EQ(machine()->read32(Buf), 0x12B45678u);
    f_06034f78(0, 0x0801, Buf);
    EXPECT_EQ(machine()->read32(Buf), 0x12345678u);
    f_06034f78(1, 0x0001, Buf);
    EXPECT_EQ(machine()->read32(Buf), 0x92345678u);
    f_06034f78(0xFFFFFFFE, 0x1C01, Buf); // only the value's low bit counts
    EXPECT_EQ(machine()->read32(Buf), 0x92345670u);
}

// The DMA copy programs MXU level 0 and the device runs it at once (here into colour RAM,
// as the game's palette copies do).
TEST_F(RuntimeLibrary, DmaCopyRunsThroughTheMxu) {
    machine()->mapDevices();
    const u32 colour_ram = 0x25F00000;
    for (u32 i = 0; i < 64; ++i) machine()->write8(Buf + i, static_cast<u8>(0x40 + i));
    // 80 bytes are cleared for a 64-byte copy, so the byte just past the end has a known value to
    // check.
    fill(colour_ram, 80, 0);
    entry_0602766c(colour_ram, Buf, 64, 0);
    for (u32 i = 0; i < 64; ++i) ASSERT_EQ(machine()->read8(colour_ram + i), 0x40 + i) << i;
    EXPECT_EQ(machine()->read8(colour_ram + 64), 0);
    // The level 0 registers still hold the programmed words after the transfer, so the set-up can
    // be checked as well as its effect.
    EXPECT_EQ(machine()->read32(MxuDma0AddressAdd), 0x101u);
    EXPECT_EQ(machine()->read32(MxuDma0Mode), 7u);
}

// Through the port map: the registered entries reach the bodies, with R0 the body's result
// only where the routine returns one.
TEST_F(RuntimeLibrary, RegisteredEntriesReachTheBodies) {
    register_ports(*machine());
    Machine& m = *machine();
    EXPECT_EQ(m.call(0x06034ffc, 2, 7, 0), 3u);
    EXPECT_EQ(m.call(0x06035f44, 0, 7, 0), 0u);
    EXPECT_EQ(error_word(), RuntimeDivideByZero);
    // Both addresses give the saturating division: with a zero divisor, -5 yields the minimum and
    // 5 the maximum.
    EXPECT_EQ(m.call(0x06034fe0, 0, as_u32(-5), 0), 0x80000000u);
    EXPECT_EQ(m.call(0x0602eccc, 0, 5, 0), 0x7FFFFFFFu);
    // In 16.16, 3.0 / 2.0 is 1.5 (0x18000), and in the next call 1.5 * 1.5 is 2.25 (0x24000).
    EXPECT_EQ(m.call(0x0603c0a0, 0x30000, 0x20000, 0), 0x18000u);
    EXPECT_EQ(m.call(0x06027552, 0x18000, 0x18000, 0), 0x24000u);

    m.call(0x06026e02, 0, 0, 0);
    EXPECT_EQ(m.call(0x06026e60, 0x20000, 0x20000, 0x30000), 0x30000u) << "R0 = the new R22";
    EXPECT_EQ(m.call(0x06026e2e, 0x10000, 0, 0), 0u) << "R0 = 0";
    m.call(0x060270c6, 0, 0, 0);
    EXPECT_EQ(m.call(0x060270f2, 0, 0, 0x50000), 0x50000u) << "R0 = the new Tz";
}

} // namespace
} // namespace kel::vtr
