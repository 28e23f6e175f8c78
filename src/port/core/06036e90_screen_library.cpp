// Module 0x06036E90..0x06037660: ZRA2 screen library, scroll-screen descriptors.
// Also used by the race and the modes.
#include "port/core/06036e90_screen_library.h"

#include "port/console_memory.h"
#include "port/core/06034f08_runtime_library.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/thunks.h"

namespace kel::vtr {

using namespace mem;
using namespace zra2;

namespace {

// Offsets into the image equal register offsets, because f_060388c0 copies the image to the
// register base as one block.
u32 img(u32 offset) {
    return Image + offset;
}

// (w & keep) | set on the image word at offset.
void merge16(u32 offset, u32 keep, u32 set) {
    // set is not trimmed here, so callers must mask it to the field or it spills into the
    // neighbouring bits.
    wr16(img(offset), static_cast<u16>((rd16(img(offset)) & keep) | set));
}

// Only the lowest bit counts, so a descriptor byte of 2 reads as off.
u32 bit0(u32 descriptor, u32 field) {
    return rd8(descriptor + field) & 1u;
}

constexpr u32 kBiosChangeClock = 0x06000320; // BIOS table word
constexpr u32 kClockWord = 0x06000324;

// Each of these words holds one four-bit map offset per screen: screens 4, 8, 16 and 32 from the
// low end in the first, rotation sets A and B in the second.
constexpr u32 kMapOffsetsNormal = 0x3C;
constexpr u32 kMapOffsetsRotation = 0x3E;

} // namespace

// ---- Screen operations ----

void f_06036e90(u32 address, u32 count, u32 source) {
    count &= 0xFFFF;
    // Any other count is dropped without a write, so f_06036f0c has to set LineCount before a
    // table with one colour per line is accepted.
    if (count != 1 && count != rd16(LineCount)) return;
    // Only the offset within VRAM is kept. Address 0x25E40000 gives 0x40000, and the table word
    // below holds 0x20000 because ZRA2 counts table addresses in 16-bit units. The top bit marks a
    // table with one colour per line.
    const u32 vram = address & 0x7FFFF;
    for (u32 k = 0; k < count; ++k) wr16((Vram | vram) + 2 * k, rd16(source + 2 * k));
    wr32(img(BackScreenTable), vram >> 1 | (count != 1 ? 0x80000000u : 0u));
    mark_zra2_image_dirty();
}

void f_06036f0c(u32 interlace, u32 lines, u32 horizontal) {
    static constexpr u16 kDots[8] = {320, 352, 640, 704, 320, 352, 640, 704};
    // The old word is kept apart from three fields that are cleared and rebuilt in turn: lines
    // (0x30), interlace (0xC0) and horizontal mode (0x0F). Codes (3, 1, 0) give 480 lines, 320
    // dots and the bits 0xD0.
    u32 mode = rd16(img(DisplayMode)) & ~0x30u;
    if (lines == 0) {
        wr16(LineCount, 224);
    } else if (lines == 1) {
        wr16(LineCount, 240);
        mode |= 0x10;
    } else if (lines == 2) {
        wr16(LineCount, 256);
        mode |= 0x20;
    }
    mode &= ~0xC0u;
    if (interlace == 2) {
        mode |= 0x80;
    } else if (interlace == 3) {
        // The doubling works on the count stored just above, so it must follow the line code: 224
        // becomes 448.
        wr16(LineCount, static_cast<u16>(rd16(LineCount) * 2));
        mode |= 0xC0;
    }
    mode &= ~0x0Fu;
    if (horizontal < 8) {
        // Odd indexes are the 352 and 704 dot modes, which run on the other system clock. The BIOS
        // is called only when the clock word differs from the one needed.
        const u32 clock = horizontal & 1;
        if (clock != rd32(kClockWord)) machine()->call(rd32(kBiosChangeClock), clock, 0, 0);
        wr16(HorizontalDots, kDots[horizontal]);
        // Indexes 4 to 7 force 480 lines over both the line code and the interlace doubling, so
        // this has to come last.
        if (horizontal > 3) wr16(LineCount, 480);
        mode |= horizontal;
    }
    wr16(img(DisplayMode), static_cast<u16>(mode));
    mark_zra2_image_dirty();
}

// ---- Scroll-screen and rotation-RAM descriptors ----

void f_06037660(u32 screen, u32 d) {
    // Only the lowest bit of byte 2 survives the 16-bit mask, as bit 15. With 1 there, bit 14
    // clear and 0x000C at +10, the word is 0x800C.
    const u32 pn = ((rd8(d + 2) << 15) | bit0(d, 8) << 14 | (rd16(d + 10) & 0x3FFF)) & 0xFFFF;
    const u32 d1 = bit0(d, 1);
    const u32 d3 = rd8(d + 3) & 3;
    const u32 d4 = rd8(d + 4);
    const u32 d5 = rd8(d + 5);
    const u32 d6 = bit0(d, 6);

    // Where the map words go: a map-offset word and up to two runs of map words.
    u32 mapOffsetWord = 0;
    u32 mapWords = 0; // image offset of the first run, 0 = none
    u32 mapCount = 0; // words per run
    bool bothSets = false;
    const u8 setA = rd8(RotationSetAInUse);
    const u8 setB = rd8(RotationSetBScreen);
    bool mapped = true;

    // screen is a single bit, not a mask: 12 does not mean screens 4 and 8 but falls to the
    // default. Each case also clears its own nibble of the map-offset word, which the code after
    // the switch only ORs into.
    switch (screen) {
    case 1:
        merge16(ScreenEnable, ~0x10u, bit0(d, 0) << 4);
        wr16(img(0x38), static_cast<u16>(pn));
        merge16(0x3A, ~0x0F00u, ((rd8(d + 7) & 3) << 2 | d3) << 8);
        merge16(0x2A, 0x88FF, d1 << 8 | d6 << 9 | (d4 & 1) << 10 | (d5 & 7) << 12);
        mapOffsetWord = kMapOffsetsRotation;
        mapCount = 8;
        // Set A's map words start at 0x50 and set B's at 0x60. When both sets show this screen,
        // A's run is filled and copied to B's; when neither does, the control words are still
        // written but no map.
        if (setA == 1) {
            merge16(kMapOffsetsRotation, ~0x000Fu, 0);
            mapWords = 0x50;
            bothSets = setB == 1;
        } else if (setB == 1) {
            merge16(kMapOffsetsRotation, ~0x00F0u, 0);
            mapWords = 0x60;
        } else {
            mapped = false;
        }
        break;
    case 2:
        // This screen needs set A in use and set B showing screen 2. It shares the words at 0x30
        // and 0x28 with screen 4, so the later of two such calls wins.
        if (setA != 1 || setB != 2) {
            mapped = false;
            break;
        }
        merge16(ScreenEnable, ~0x20u, rd8(d) != 0 ? 0x20 : 0);
        wr16(img(0x30), static_cast<u16>(pn));
        merge16(0x3A, ~0x0003u, d3);
        merge16(0x28, 0xFF8C, d1 | (d5 & 7) << 4);
        merge16(kMapOffsetsRotation, ~0x00F0u, 0);
        mapOffsetWord = kMapOffsetsRotation;
        mapWords = 0x60;
        mapCount = 8;
        break;
    case 4:
        merge16(ScreenEnable, ~0x01u, bit0(d, 0));
        wr16(img(0x30), static_cast<u16>(pn));
        merge16(0x3A, ~0x0003u, d3);
        merge16(0x28, 0xFF80, d1 | d6 << 1 | (d4 & 3) << 2 | (d5 & 7) << 4);
        merge16(kMapOffsetsNormal, ~0x000Fu, 0);
        mapOffsetWord = kMapOffsetsNormal;
        mapWords = 0x40;
        mapCount = 2;
        break;
    case 8:
        merge16(ScreenEnable, 0xFFFF, 0x202);
        wr16(img(0x32), static_cast<u16>(pn));
        merge16(0x3A, ~0x000Cu, d3 << 2);
        merge16(0x28, 0xC0FF, (d1 | d6 << 1 | (d4 & 3) << 2 | (d5 & 3) << 4) << 8);
        merge16(kMapOffsetsNormal, ~0x00F0u, 0);
        mapOffsetWord = kMapOffsetsNormal;
        mapWords = 0x44;
        mapCount = 2;
        break;
    case 16:
        merge16(ScreenEnable, ~0x04u, bit0(d, 0) << 2);
        wr16(img(0x34), static_cast<u16>(pn));
        merge16(0x3A, ~0x0030u, d3 << 4);
        merge16(0x2A, ~0x0003u, d1 | (d5 & 1) << 1);
        merge16(kMapOffsetsNormal, ~0x0F00u, 0);
        mapOffsetWord = kMapOffsetsNormal;
        mapWords = 0x48;
        mapCount = 2;
        break;
    case 32:
        merge16(ScreenEnable, ~0x08u, bit0(d, 0) << 3);
        wr16(img(0x36), static_cast<u16>(pn));
        merge16(0x3A, ~0x00C0u, d3 << 6);
        merge16(0x2A, ~0x0030u, d1 << 4 | (d5 & 1) << 5);
        merge16(kMapOffsetsNormal, ~0xF000u, 0);
        mapOffsetWord = kMapOffsetsNormal;
        mapWords = 0x4C;
        mapCount = 2;
        break;
    default: mapped = false; break;
    }

    if (mapped) {
        // Page size and map offset of the first plane.
        const u32 plane0 = rd32(d + 12);
        u32 page = 0;
        u32 offset = 0;
        if (rd8(d + 6) == 1) {
            offset = (plane0 >> 17) & 7;
            page = offset;
        } else {
            // A page of 64 by 64 one-word names takes 0x2000 bytes. A nonzero byte 1 cuts it to 32
            // by 32 names (0x800), and two-word names double either size.
            const bool oneWordNames = rd8(d + 2) == 1;
            const bool smallCharacters = rd8(d + 1) != 0;
            page = oneWordNames ? (smallCharacters ? 0x800 : 0x2000)
                                : (smallCharacters ? 0x1000 : 0x4000);
            // The page number is split: its low six bits go into the map words below and the next
            // three into the map offset. A plane 0x40000 into VRAM with 0x800-byte pages is page
            // 0x80, so offset 2 and map value 0.
            offset = (f_06035f44(page, plane0 - Vram) >> 6) & 7;
        }
        const u32 shift = rd8(d + 8);
        // A shift of 32 or more is undefined in C++, so such values are skipped.
        if (shift < 32) merge16(mapOffsetWord, 0xFFFF, (offset << shift) & 0xFFFF);
        // Set B gets set A's offset, so this must follow the merge above: 0x0002 becomes 0x0022.
        if (bothSets) {
            const u32 w = rd16(img(kMapOffsetsRotation));
            wr16(img(kMapOffsetsRotation), static_cast<u16>((w & 0xF) | (w & 0xF) << 4));
        }
        // Each word holds two planes, the even one in the low byte: two words cover 4 planes,
        // eight cover 16. The offset came from the first plane alone, so all planes must share its
        // upper page bits.
        for (u32 i = 0; i < mapCount; ++i) {
            const u32 lo = f_06035f44(page, rd32(d + 12 + 8 * i) - Vram) & 0x3F;
            const u32 hi = f_06035f44(page, rd32(d + 16 + 8 * i) - Vram) & 0x3F;
            const u16 word = static_cast<u16>(hi << 8 | lo);
            wr16(img(mapWords + 2 * i), word);
            if (bothSets) wr16(img(0x60 + 2 * i), word);
        }
    }
    mark_zra2_image_dirty();
}

// Byte 9 is not touched; the sixteen words from +12 are the plane addresses that f_06037660 reads.
void f_06037618(u32 d) {
    for (u32 k = 0; k <= 8; ++k) wr8(d + k, 0);
    wr16(d + 10, 0);
    for (u32 k = 0; k < 16; ++k) wr32(d + 12 + 4 * k, 0);
}

// The two words are the table offsets for sets A and B; bytes 10 to 13 are the codes of the four
// VRAM banks.
void f_060370c0(u32 r) {
    wr32(r, 0);
    wr32(r + 4, 0);
    for (u32 k = 8; k <= 14; ++k) wr8(r + k, 0);
}

void f_060370e4(u32 r) {
    // A destination of 0 means no table is placed, and needs_recompute and f_060388c0 test for
    // that. RotationSetAInUse and RotationSetBScreen must be set before this call, as the
    // fallbacks below read them.
    wr32(CoefficientDestA, 0);
    wr32(CoefficientDestB, 0);
    wr32(CoefficientOffsetA, rd32(r));
    wr32(CoefficientOffsetB, rd32(r + 4));
    const u32 control = img(RamControl);
    const u32 banks = img(CoefficientBanks);
    // Each bank k owns two bits of the word: bank 2 uses the mask 0x30.
    auto set_field = [&](u32 k, u32 v) { merge16(RamControl, ~(3u << (2 * k)), v << (2 * k)); };

    // Bit 0x8000 is cleared up front and comes back only if the colour RAM fallback below is
    // taken.
    u32 rc = rd16(control) & ~0x8100u;
    if (rd8(r + 8) == 1) rc |= 0x100;
    if (rd8(r + 9) == 1)
        rc |= 0x200;
    else
        rc &= ~0x200u;
    wr16(control, static_cast<u16>(rc));

    u32 remembered = 0; // k + 1 of the field to clear later
    bool tableA = false;
    for (u32 k = 0; k < 4; ++k) {
        const u8 code = rd8(r + 10 + k);
        const u32 bank = Vram + 0x20000 * k;
        if (code <= 3) {
            set_field(k, code);
            if (code != 1) continue;
            // The first bank with code 1 takes table A and the next one table B. With an offset of
            // 0 the bank is remembered as k + 1, which leaves 0 free to mean none.
            if (!tableA) {
                if (rd32(CoefficientOffsetA) != 0)
                    set_field(k, 0);
                else
                    remembered = k + 1;
                wr8(banks + 1, static_cast<u8>(k));
                wr32(CoefficientDestA, rd32(CoefficientOffsetA) + bank);
                tableA = true;
            } else {
                if (rd32(CoefficientOffsetB) != 0) set_field(k, 0);
                wr8(banks, static_cast<u8>(k));
                wr32(CoefficientDestB, rd32(CoefficientOffsetB) + bank);
            }
        } else if (code == 4 && (k < 2 || rd32(CoefficientOffsetB) != 0)) {
            wr8(banks, static_cast<u8>(k));
            wr32(CoefficientDestB, rd32(CoefficientOffsetB) + bank);
        }
    }

    // Everything below is a fallback for when no bank gave table B a place.
    if (rd32(CoefficientDestB) != 0) return;
    // The table goes into the upper half of colour RAM, which needs colour RAM mode 1, so
    // f_06038a64 has to set the mode before this call.
    if (rd8(r + 14) == 1 && rd32(CoefficientDestA) == 0 && ((rd16(control) >> 12) & 3) == 1) {
        merge16(RamControl, 0xFFFF, 0x8000);
        wr32(CoefficientDestA, 0x25F00800);
    } else if (rd32(CoefficientDestA) != 0 && rd8(RotationSetBScreen) != 0) {
        // Table B shares A's bank. With both offsets 0, B's offset becomes 1024 and its table
        // starts 1024 bytes after A's. This must run before the next line replaces a zero offset A
        // with 0xFFFFFFFF.
        if (rd32(CoefficientOffsetB) == 0)
            wr32(CoefficientOffsetB, rd32(CoefficientOffsetA) + 1024);
        if (rd32(CoefficientOffsetA) == 0) wr32(CoefficientOffsetA, 0xFFFFFFFF);
        wr32(CoefficientDestB, rd32(CoefficientDestA) + rd32(CoefficientOffsetB));
        wr8(banks, rd8(banks + 1));
        if (remembered != 0) set_field(remembered - 1, 0);
    } else if (rd32(CoefficientDestA) == 0) {
        // With no bank chosen, the offsets count from the start of VRAM and the bank follows from
        // 128 KB steps: 0x45000 lies in bank 2.
        const u32 offA = rd32(CoefficientOffsetA);
        if (offA != 0 && rd8(RotationSetAInUse) != 0) {
            wr8(banks + 1, static_cast<u8>(f_06034ffc(0x20000, offA)));
            wr32(CoefficientDestA, offA + Vram);
        }
        const u32 offB = rd32(CoefficientOffsetB);
        if (offB != 0 && rd8(RotationSetBScreen) != 0) {
            wr8(banks, static_cast<u8>(f_06034ffc(0x20000, offB)));
            wr32(CoefficientDestB, offB + Vram);
        }
    }
}

uint32_t entry_06036e90(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06036e90>(r4, r5, r6, r7);
}
uint32_t entry_06036f0c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06036f0c>(r4, r5, r6, r7);
}
uint32_t entry_060370c0(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    f_060370c0(r4);
    return 0;
}
uint32_t entry_060370e4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060370e4>(r4, r5, r6, r7);
}
uint32_t entry_06037618(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06037618>(r4, r5, r6, r7);
}
uint32_t entry_06037660(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06037660>(r4, r5, r6, r7);
}

} // namespace kel::vtr
