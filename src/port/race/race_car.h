// Shared helpers of the race modules: CarRecord field access through the machine's
// accessors, the table sine and cosine, and the sub-frame shares of per-tick constants.
#pragma once

#include "port/arith.h"
#include "port/console_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/race/race_ram.h"
#include "vtr/subframe.h"

namespace kel::vtr::race {

// Field of a car (or of any record) at address car + off.
inline s32 get32(u32 car, u32 off) {
    return as_s32(mem::rd32(car + off));
}
inline void put32(u32 car, u32 off, s32 v) {
    mem::wr32(car + off, as_u32(v));
}
inline s32 get16(u32 car, u32 off) {
    return sext16(mem::rd16(car + off));
}
inline u32 getu16(u32 car, u32 off) {
    return mem::rd16(car + off);
}
inline void put16(u32 car, u32 off, s32 v) {
    mem::wr16(car + off, static_cast<u16>(as_u32(v)));
}
inline s32 get8(u32 car, u32 off) {
    return sext8(mem::rd8(car + off));
}

// The same by typed field, at the field's width: get16 and get8 read signed fields
// (sign-extended), getu16 unsigned ones; get32 and the stores take either sign.
template <class T>
requires(sizeof(T) == 4) inline s32 get32(u32 car, Field<T> f) {
    return get32(car, f.off);
}
template <class T>
requires(sizeof(T) == 4) inline void put32(u32 car, Field<T> f, s32 v) {
    put32(car, f.off, v);
}
inline s32 get16(u32 car, Field<s16> f) {
    return get16(car, f.off);
}
inline u32 getu16(u32 car, Field<u16> f) {
    return getu16(car, f.off);
}
template <class T>
requires(sizeof(T) == 2) inline void put16(u32 car, Field<T> f, s32 v) {
    put16(car, f.off, v);
}
inline s32 get8(u32 car, Field<s8> f) {
    return get8(car, f.off);
}
// Any other width or sign is refused.
template <class T> s32 get32(u32, Field<T>) = delete;
template <class T> void put32(u32, Field<T>, s32) = delete;
template <class T> s32 get16(u32, Field<T>) = delete;
template <class T> u32 getu16(u32, Field<T>) = delete;
template <class T> void put16(u32, Field<T>, s32) = delete;
template <class T> s32 get8(u32, Field<T>) = delete;

// SineTable look-ups of an angle's low 16 bits.
inline s32 sine(s32 angle) {
    return as_s32(f_06027348(as_u32(angle)));
}
inline s32 cosine(s32 angle) {
    return as_s32(f_06027344(as_u32(angle)));
}

// The sub-frame of this pass in sub-frame mode, else 0.
inline u32 subframe_of_pass() {
    return subframe_active() ? machine()->subframeIndex : 0u;
}

// A per-tick constant: full outside sub-frame mode, else the fixed share of the
// sub-frame (first two shares equal, the third the rest).
inline s32 tick_constant(s32 full, s32 first, s32 last) {
    if (!subframe_active()) return full;
    return machine()->subframeIndex < 2 ? first : last;
}

inline s32 clamp32(s32 v, s32 lo, s32 hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Sign test of the game code: true when a and b differ in sign (zero counts positive).
inline bool signs_differ(s32 a, s32 b) {
    return (as_u32(a) ^ as_u32(b)) >> 31 != 0;
}

} // namespace kel::vtr::race
