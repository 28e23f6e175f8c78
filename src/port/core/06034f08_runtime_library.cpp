// Module 0x06034F08..0x06036E1C: the game's runtime library (module 0x06034F08..0x06036E1C).
// Also used by the race and the modes.
#include "port/core/06034f08_runtime_library.h"

#include "port/console_memory.h"
#include "port/core/core_ram.h"
#include "port/core/runtime_core.h"
#include "port/thunks.h"

namespace kel::vtr {

using namespace mem;

// The whole word is read, changed and written back, so neighbouring fields survive. Code 0x101
// means position 1, width 1: value 1 sets 0x40000000, which a byte read at addr sees as 0x40,
// since console memory is big-endian.
void f_06034f78(u32 value, u32 code, u32 addr) {
    wr32(addr, core::bitfield_insert(rd32(addr), value, code));
}

u32 f_06034fe0(u32 divisor, u32 dividend) {
    return core::saturating_quotient(divisor, dividend);
}

// The step division replays SH-2 DIV1 steps; the host quotient gives the same results
// (checked beside the replay in the tests) at a fraction of the cost.
u32 f_06034ffc(u32 divisor, u32 dividend) {
    // This test must stay ahead of the division, because a host division by zero is undefined. The
    // error word is only ever set here; a later good division does not clear it.
    if (divisor == 0) {
        wr32(RuntimeErrorWord, RuntimeDivideByZero);
        return 0;
    }
    return core::quotient_signed(divisor, dividend);
}

// Both operands count as unsigned: 0xFFFFFFFF by 16 leaves 15, where the signed f_06035c2c leaves
// -1.
u32 f_060350b0(u32 divisor, u32 dividend) {
    if (divisor == 0) {
        wr32(RuntimeErrorWord, RuntimeDivideByZero);
        return 0;
    }
    return dividend % divisor;
}

// The offset is 64 bits wide because off + 4 would wrap to 0 for a count close to 2^32 and the
// loop would not end. A count of 10 copies two words and leaves the last two bytes alone.
void f_06035168(u32 count, u32 dest, u32 source) {
    for (u64 off = 0; off + 4 <= count; off += 4) {
        const u32 o = static_cast<u32>(off);
        wr32(dest + o, rd32(source + o));
    }
}

// Bytes go one at a time in rising order, so a dest one above source spreads the first byte over
// the whole range.
void f_06035228(u32 count, u32 dest, u32 source) {
    for (u32 off = 0; off < count; ++off) wr8(dest + off, rd8(source + off));
}

// The count is read as signed: 0xFFFFFFFF is -1 and leaves the value, and is not taken as a huge
// shift.
u32 f_06035280(u32 value, u32 count) {
    return core::shift_left_counted(value, as_s32(count));
}

// The sign bit fills in from the left: 0x80000000 shifted by 4 gives 0xF8000000.
u32 f_06035340(u32 value, u32 count) {
    return core::shift_right_arith_counted(value, as_s32(count));
}

u32 f_06035438(u32 value) {
    return as_u32(abs32(as_s32(value)));
}

namespace {

// The high word goes first, the order in which f_0603806c reads the pair back for its next call.
void write_double(u32 dest, u64 d) {
    wr32(dest, core::double_high(d));
    wr32(dest + 4, core::double_low(d));
}

} // namespace

void f_06035460(u32 dest, u32 a_high, u32 a_low, u32 b_high, u32 b_low) {
    write_double(dest, core::double_subtract(core::make_double(a_high, a_low),
                                             core::make_double(b_high, b_low)));
}

u32 f_060357b8(u32 high, u32 low) {
    return core::double_to_int(high, low);
}

void f_060359e4(u32 dest, u32 a_high, u32 a_low, u32 b_high, u32 b_low) {
    write_double(dest, core::double_multiply(core::make_double(a_high, a_low),
                                             core::make_double(b_high, b_low)));
}

// dest comes second here but first in the other double routines, so swapped arguments would write
// eight bytes at an address made from the value.
void f_06035bc8(u32 value, u32 dest) {
    write_double(dest, core::uint_to_double(value));
}

// The NUL is written before the test, so an empty string still writes one byte and dest needs room
// for the length plus one. dest must not lie inside the source string past its start, or the NUL
// is overwritten before it is read.
void f_06035c08(u32 dest, u32 source) {
    for (u32 off = 0;; ++off) {
        const u8 c = rd8(source + off);
        wr8(dest + off, c);
        if (c == 0) return;
    }
}

u32 f_06035c1c(u32 str) {
    u32 n = 0;
    while (rd8(str + n) != 0) ++n;
    return n;
}

// Unlike its neighbours this one writes no error word, so a result of 0 does not tell a zero
// divisor from an exact division.
u32 f_06035c2c(u32 divisor, u32 dividend) {
    return core::remainder_signed(divisor, dividend);
}

// Values with the top bit set count as large: 0x80000000 by 2 gives 0x40000000, while the signed
// f_06034ffc gives 0xC0000000.
u32 f_06035f44(u32 divisor, u32 dividend) {
    if (divisor == 0) {
        wr32(RuntimeErrorWord, RuntimeDivideByZero);
        return 0;
    }
    return core::quotient_unsigned(divisor, dividend);
}

// ---- Entry callbacks ----

// f_0602eccc and f_06034fe0 share one callback.
uint32_t entry_0602eccc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06034fe0>(r4, r5, r6, r7);
}
// f_06035460 and f_060359e4 took the low word of b from the SH-2 stack: 0 through the entry.
uint32_t entry_06034f78(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06034f78>(r4, r5, r6, r7);
}
// In these entries forward wraps the routines that return nothing and forward_result those that
// return a value.
uint32_t entry_06034ffc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06034ffc>(r4, r5, r6, r7);
}
uint32_t entry_060350b0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060350b0>(r4, r5, r6, r7);
}
uint32_t entry_06035168(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06035168>(r4, r5, r6, r7);
}
uint32_t entry_06035228(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06035228>(r4, r5, r6, r7);
}
uint32_t entry_06035280(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06035280>(r4, r5, r6, r7);
}
uint32_t entry_06035340(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06035340>(r4, r5, r6, r7);
}
uint32_t entry_06035438(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06035438>(r4, r5, r6, r7);
}
uint32_t entry_06035460(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06035460>(r4, r5, r6, r7);
}
uint32_t entry_060357b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060357b8>(r4, r5, r6, r7);
}
uint32_t entry_060359e4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060359e4>(r4, r5, r6, r7);
}
uint32_t entry_06035bc8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06035bc8>(r4, r5, r6, r7);
}
uint32_t entry_06035c08(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06035c08>(r4, r5, r6, r7);
}
uint32_t entry_06035c1c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06035c1c>(r4, r5, r6, r7);
}
uint32_t entry_06035c2c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06035c2c>(r4, r5, r6, r7);
}
uint32_t entry_06035f44(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06035f44>(r4, r5, r6, r7);
}

} // namespace kel::vtr
