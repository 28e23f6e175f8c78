// The game's runtime library (module 0x06034F08..0x06036E1C): step divisions and
// remainders, counted shifts, absolute value, software doubles in console memory, byte
// and word copies, string routines and the bit-field store.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// Bit-field store: the low bits of value into the field (position << 8 | width, positions
// from the most significant bit) of the 32-bit word at addr.
void f_06034f78(u32 value, u32 code, u32 addr);
// Saturating signed quotient dividend / divisor: divisor 0 gives 0x7FFFFFFF or 0x80000000
// by the dividend's sign, divisor -1 gives -dividend (0x80000000 stays). Also f_0602eccc.
u32 f_06034fe0(u32 divisor, u32 dividend);
// Signed step division; divisor 0 sets RuntimeErrorWord to 1102 and gives 0.
u32 f_06034ffc(u32 divisor, u32 dividend);
// Unsigned remainder; divisor 0 sets RuntimeErrorWord to 1102 and gives 0.
u32 f_060350b0(u32 divisor, u32 dividend);
inline u32 unsigned_modulo(u32 divisor, u32 dividend) {
    return f_060350b0(divisor, dividend);
}
// floor(count / 4) 32-bit words from source to dest.
void f_06035168(u32 count, u32 dest, u32 source);
// count bytes from source to dest.
void f_06035228(u32 count, u32 dest, u32 source);
// value << count; count < 0 leaves the value, count >= 32 gives 0.
u32 f_06035280(u32 value, u32 count);
// value >> count (arithmetic); count < 0 leaves the value, count >= 32 gives the sign.
u32 f_06035340(u32 value, u32 count);
// |value|; 0x80000000 stays.
u32 f_06035438(u32 value);
// dest := b - a, doubles given as (high, low) words.
void f_06035460(u32 dest, u32 a_high, u32 a_low, u32 b_high, u32 b_low);
// The double (high, low) truncated to a 32-bit integer (wrapping above 2^31).
u32 f_060357b8(u32 high, u32 low);
// dest := a * b, doubles given as (high, low) words.
void f_060359e4(u32 dest, u32 a_high, u32 a_low, u32 b_high, u32 b_low);
// dest := the exact double of an unsigned value.
void f_06035bc8(u32 value, u32 dest);
// Copies the NUL-ended string at source to dest, NUL included.
void f_06035c08(u32 dest, u32 source);
// Bytes before the first NUL.
u32 f_06035c1c(u32 str);
// Signed remainder with the dividend's sign; 0 for divisor 0 and divisor -1.
u32 f_06035c2c(u32 divisor, u32 dividend);
// Unsigned step division; divisor 0 sets RuntimeErrorWord to 1102 and gives 0.
u32 f_06035f44(u32 divisor, u32 dividend);

// Entry callbacks.
uint32_t entry_06034f78(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602eccc(uint32_t r4, uint32_t r5, uint32_t r6,
                        uint32_t r7); // f_0602eccc and f_06034fe0
uint32_t entry_06034ffc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060350b0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06035168(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06035228(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06035280(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06035340(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06035438(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06035460(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060357b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060359e4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06035bc8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06035c08(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06035c1c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06035c2c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06035f44(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
