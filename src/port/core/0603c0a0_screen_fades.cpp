// Module 0x0603C0A0..0x0603EC40: scroll-screen resets and fades.
#include "port/core/0603c0a0_screen_fades.h"

#include "port/console_memory.h"
#include "port/core/06034f08_runtime_library.h"
#include "port/core/core_ram.h"
#include "port/core/maths_core.h"
#include "port/thunks.h"

#include <cstddef>

namespace kel::vtr {

// Resets the colour and priority groups of the ZRA2 register image in work RAM and answers two
// small queries from that RAM. The whole reset runs six group resets, each a constant table passed
// through one helper that edits the words in place and marks the group dirty, so the hardware
// registers are not touched here. The division beside them takes both words as signed and leaves
// saturation to the shared fixed-point divide. The entry functions adapt the same routines to a
// four-register call.
u32 f_0603c0a0(u32 a, u32 b) {
    return core::fixed_divide(as_s32(a), as_s32(b));
}

uint32_t entry_0603c0a0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0603c0a0>(r4, r5, r6, r7);
}

// ---- Register-image group resets and the colour-offset fade ----
// Every word a reset writes sets its group's dirty bit, so the next flush's colour step
// copies the group out.

namespace {

using namespace mem;

// A group word: the new value is (w & keep) | set.
struct GroupWord {
    u32 address;
    // A keep of 0 replaces the whole word, so its old contents do not matter.
    u16 keep;
    u16 set;
};

void reset_words(const GroupWord* words, std::size_t n, u32 code) {
    for (std::size_t i = 0; i < n; ++i) {
        const GroupWord& g = words[i];
        wr16(g.address, static_cast<u16>((rd16(g.address) & g.keep) | g.set));
        // The high byte of code counts the group's bit down from the top of the dirty byte: 0x301
        // marks 0x10 and 0x401 marks 0x08.
        f_06034f78(1, code, zra2::GroupDirty.addr);
    }
}

// Takes the length from the table itself, so a row can be added without changing a count.
template <std::size_t N> void reset_words(const GroupWord (&words)[N], u32 code) {
    reset_words(words, N, code);
}

} // namespace

void f_0603c104() {
    f_0603cd5c();
    f_0603d2cc();
    f_0603d3a8();
    f_0603d438();
    f_0603d514();
    f_0603d5d0();
    // The bound is inclusive: nine words are cleared, 0x060A4D60 up to 0x060A4D80.
    for (u32 i = 0; i <= 8; ++i) mem::wr32(zra2::FadeWork[i], 0);
    mem::wr8(zra2::FadeMode, 0);
}

void f_0603cd5c() {
    // A first word of 0xFFFF becomes 0x0FC0 | 0x3027 = 0x3FE7.
    static constexpr GroupWord words[] = {
        {0x060A4D18, 0x0FC0, 0x3027}, {0x060A4D1A, 0xFEC0, 0}, {0x060A4D1C, 0, 0},
        {0x060A4D1E, 0xFF00, 0},      {0x060A4D20, 0xFFC0, 0}, {0x060A4D22, 0xFC00, 0},
        {0x060A4D24, 0x0880, 0x0100}, {0x060A4D26, 0xFC00, 0},
    };
    reset_words(words, 0x001);
}

void f_0603d2cc() {
    // Clears the low four bits of each byte and keeps the high four, so 0x1234 becomes 0x1030.
    static constexpr GroupWord words[] = {
        {0x060A4D28, 0xF0F0, 0},
        {0x060A4D2A, 0xF0F0, 0},
        {0x060A4D2C, 0xF0F0, 0},
        {0x060A4D2E, 0xF0F0, 0},
    };
    reset_words(words, 0x101);
}

void f_0603d3a8() {
    static constexpr GroupWord words[] = {
        {0x060A4D30, 0, 0x0203}, {0x060A4D32, 0, 0x0001}, {0x060A4D34, 0, 0x0004}};
    reset_words(words, 0x201);
}

void f_0603d438() {
    static constexpr GroupWord words[] = {
        {0x060A4D36, 0, 0}, {0x060A4D38, 0, 0}, {0x060A4D3A, 0, 0}, {0x060A4D3C, 0xFF00, 0}};
    reset_words(words, 0x301);
}

void f_0603d514() {
    static constexpr GroupWord words[] = {
        {0x060A4D3E, 0, 0}, {0x060A4D40, 0, 0}, {0x060A4D42, 0, 0}, {0x060A4D44, 0, 0}};
    reset_words(words, 0x401);
}

void f_0603d5d0() {
    // The first two words keep bits 7 to 15; the other six are zeroed whole.
    static constexpr GroupWord words[] = {
        {0x060A4D46, 0xFF80, 0}, {0x060A4D48, 0xFF80, 0}, {0x060A4D4A, 0, 0}, {0x060A4D4C, 0, 0},
        {0x060A4D4E, 0, 0},      {0x060A4D50, 0, 0},      {0x060A4D52, 0, 0}, {0x060A4D54, 0, 0},
    };
    reset_words(words, 0x501);
}

// The fade engine runs only in a non-zero mode, which nothing in the game sets.
u32 f_0603c728() {
    return mem::rd8(zra2::FadeMode);
}

u32 f_0603c156() {
    // Reads the work-RAM image, not the register; bits 12 and 13 give 0 to 3, so 0x1000 yields 1.
    return (mem::rd16(zra2::Image + zra2::RamControl) >> 12) & 3;
}

uint32_t entry_0603c104(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603c104>(r4, r5, r6, r7);
}
uint32_t entry_0603c156(uint32_t, uint32_t, uint32_t, uint32_t) {
    return f_0603c156();
}
uint32_t entry_0603c728(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0603c728>(r4, r5, r6, r7);
}
uint32_t entry_0603cd5c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603cd5c>(r4, r5, r6, r7);
}
uint32_t entry_0603d2cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603d2cc>(r4, r5, r6, r7);
}
uint32_t entry_0603d3a8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603d3a8>(r4, r5, r6, r7);
}
uint32_t entry_0603d438(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603d438>(r4, r5, r6, r7);
}
uint32_t entry_0603d514(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603d514>(r4, r5, r6, r7);
}
uint32_t entry_0603d5d0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603d5d0>(r4, r5, r6, r7);
}

} // namespace kel::vtr
