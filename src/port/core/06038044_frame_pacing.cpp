// Module 0x06038044..0x06039100: ZRA2 register image and flush, frame pacing.
// Also used by the race and the modes.
#include "port/core/06038044_frame_pacing.h"

#include "port/console_memory.h"
#include "port/core/06034f08_runtime_library.h"
#include "port/core/0603c0a0_screen_fades.h"
#include "port/core/0603edc4_zra2_flush.h"
#include "port/core/core_ram.h"
#include "port/thunks.h"

namespace kel::vtr {

using namespace mem;
using namespace zra2;

namespace {

u32 img(u32 offset) {
    return Image + offset;
}

// One of the six colour and priority groups: its dirty bit, the bit-field code of that bit
// in the word at GroupDirty, the word holding its register address, source and size.
struct ColourGroup {
    u8 bit;
    u32 code;
    u32 destinationWord;
    u32 source;
    u32 bytes;
};

// bit and code must name the same bit, counted from the top of the byte: 0x10 is position 3, hence
// 0x301. The sources lie back to back, so a changed size moves the rows after it.
constexpr ColourGroup kGroups[] = {
    {0x80, 0x001, 0x0606360C, 0x060A4D18, 16}, {0x40, 0x101, 0x06063610, 0x060A4D28, 8},
    {0x20, 0x201, 0x06063614, 0x060A4D30, 6},  {0x10, 0x301, 0x06063618, 0x060A4D36, 8},
    {0x08, 0x401, 0x0606361C, 0x060A4D3E, 8},  {0x04, 0x501, 0x06063620, 0x060A4D46, 16},
};

// These codes match the second and third rows of kGroups, whose sources f_06038bd4 edits.
constexpr u32 kSpriteGroupCode = 0x101;
constexpr u32 kScreenGroupCode = 0x201;

// The scroll words of the rotation parameter sets and their recomputation words.
struct RotationSet {
    // The Word members name console memory locations, so the two constants below hold no state and
    // each use reads the current value.
    u32 parameters;
    Word<u32> destination;
    Word<u32> offset;
    Word<u32> noRecompute;
    Word<u32> accumulated;
};

constexpr RotationSet kSetA{RotationSetA, CoefficientDestA, CoefficientOffsetA, NoRecomputeA,
                            AccumulatedOffsetA};
constexpr RotationSet kSetB{RotationSetB, CoefficientDestB, CoefficientOffsetB, NoRecomputeB,
                            AccumulatedOffsetB};

// Whether the set's coefficient table must be recomputed for an offset: only with a table
// placed and unless both condition words say the offset needs none.
bool needs_recompute(const RotationSet& set) {
    return rd32(set.destination) != 0 && !(rd32(set.offset) != 0 && rd32(set.noRecompute) != 0);
}

// Replaces the scroll position and the accumulated offset. An offset of 0, or a table that needs
// no recomputation, leaves the accumulated word at 0 and skips the call to f_0603ddfc.
void set_rotation_scroll(const RotationSet& set, u32 x, u32 y, u32 offset) {
    wr32(set.accumulated, needs_recompute(set) ? offset : 0);
    wr32(set.parameters + 0x44, x);
    wr32(set.parameters + 0x48, y);
    if (rd32(set.accumulated) != 0) f_0603ddfc();
}

// Adds to the position and to the accumulated offset. When no recomputation is needed the sum
// drops to 0, so a later one starts afresh.
void add_rotation_scroll(const RotationSet& set, u32 dx, u32 dy, u32 offset) {
    wr32(set.parameters + 0x44, rd32(set.parameters + 0x44) + dx);
    wr32(set.parameters + 0x48, rd32(set.parameters + 0x48) + dy);
    wr32(set.accumulated, needs_recompute(set) ? rd32(set.accumulated) + offset : 0);
    if (rd32(set.accumulated) != 0) f_0603ddfc();
}

// 0x100000000 / v, truncated toward zero and saturated to 32 bits.
u32 coordinate_increment(u32 v) {
    // In 16.16 fixed point this is 1 / v: 0x20000 (2.0) gives 0x8000 (0.5). The 64-bit numerator
    // is needed because 2^32 does not fit in 32 bits, and v = 1 would give 2^32 itself, so it
    // saturates to 0x7FFFFFFF.
    const s64 d = as_s32(v);
    if (d == 0) return 0x7FFFFFFF;
    const s64 q = (s64{1} << 32) / d;
    if (q > 0x7FFFFFFF) return 0x7FFFFFFF;
    if (q < -s64{0x80000000}) return 0x80000000;
    return static_cast<u32>(q);
}

// The limits are 0.25 and 255.0 in 16.16, so the increments lie between 0x101 and 0x40000. The
// comparison is signed, so a negative zoom becomes 0.25.
u32 clamp_zoom(u32 v) {
    const s32 s = as_s32(v);
    if (s < 0x4000) return 0x4000;
    if (s > 0xFF0000) return 0xFF0000;
    return v;
}

void write_image_words(u32 offset, u32 bytes, u16 value) {
    for (u32 k = 0; k < bytes; k += 2) wr16(img(offset + k), value);
}

// The sum wraps at 16 bits, which makes adding 0xFFFF a step of -1.
void add16(u32 a, u32 v) {
    wr16(a, static_cast<u16>(rd16(a) + v));
}

// f_06038ac8 clears the bit again once it has copied the group.
void set_group_bit(u32 code) {
    f_06034f78(1, code, GroupDirty.addr);
}

} // namespace

// ---- Register image editing ----

void mark_zra2_image_dirty() {
    // A pending 2 must not fall to 1, because only 2 makes f_060389a6 copy the line and cell
    // scroll tables.
    if (rd16(DirtyFlag) == 0) wr16(DirtyFlag, 1);
}

void zra2_display_off() {
    wr16(img(DisplayMode), static_cast<u16>(rd16(img(DisplayMode)) & 0x7FFF));
    wr16(DirtyFlag, 1);
}

void zra2_display_on() {
    wr16(img(DisplayMode), static_cast<u16>(rd16(img(DisplayMode)) | 0x8000));
    wr16(DirtyFlag, 1);
}

// The image is not marked dirty here, so the patterns reach the registers only with a flush that
// another call has asked for.
void f_06038044(u32 source) {
    for (u32 k = 0; k < 8; ++k) wr16(img(CyclePatterns + 2 * k), rd16(source + 2 * k));
}

void f_06038300() {
    f_06038f34();
    for (u32 a = 0x060A4C60; a <= 0x060A4C6C; a += 4) wr32(a, 0);
    wr32(AccumulatedOffsetA, 0);
    wr32(AccumulatedOffsetB, 0);
    wr16(CoefficientPendingA, 0);
    wr16(CoefficientPendingB, 0);
    wr16(0x060A4C54, 0);
    wr16(0x060A4C56, 0);
    // This clears every word between the two addresses, so it relies on CoefficientDestA being the
    // lowest of the block and CoefficientOffsetB the highest.
    for (u32 a = CoefficientDestA.addr; a <= CoefficientOffsetB.addr; a += 4) wr32(a, 0);
    f_0603c104();
    // f_060388c0 copies the image to the address held here, so it must be set before the first
    // flush.
    wr32(RegisterBase, Registers);

    wr16(img(DisplayMode), 0x8000);
    wr16(img(0x02), 0);
    wr16(img(0x06), 0);
    wr16(img(0x0C), 0);
    // This selects colour RAM mode 2, in the bits that f_06038a64 replaces.
    wr16(img(RamControl), 0x2000);
    write_image_words(CyclePatterns, 16, 0xFFFF);
    write_image_words(0x20, 0x50, 0); // +0x20..+0x6E
    for (u32 screen = 0; screen < 2; ++screen) {
        const u32 base = 0x70 + 0x10 * screen;
        wr32(img(base), 0);
        wr32(img(base + 4), 0);
        // 0x10000 is 1.0 in 16.16, so both zoomable screens start unscaled. These are the words
        // f_06038794 writes.
        wr32(img(base + 8), 0x10000);
        wr32(img(base + 12), 0x10000);
    }
    write_image_words(0x90, 0x50, 0); // scrolls, tables, rotation mode, windows, line windows
    mark_zra2_image_dirty();
}

// Opens an edit: the screen chosen here steers the scroll, zoom and line-scroll calls that follow.
// A pending 1 is withdrawn so that a flush during the edit leaves the image alone until f_06038520
// marks it again; a pending 2 stays.
void f_0603850c(u32 screen) {
    if (rd16(DirtyFlag) == 1) wr16(DirtyFlag, 0);
    wr32(ScreenSelect, screen);
}

void f_06038520() {
    if (rd16(DirtyFlag) == 0) wr16(DirtyFlag, 1);
}

void f_0603853c(u32 x, u32 y, u32 offset) {
    // Positions are 16.16. Screens 4 and 8 keep the fraction, screens 16 and 32 only the whole
    // part: 0x00128000 (18.5) is stored as 0x12. offset matters only to the rotation sets, and any
    // other selection changes nothing.
    switch (rd32(ScreenSelect)) {
    case 4:
        wr32(img(0x70), x);
        wr32(img(0x74), y);
        break;
    case 8:
        wr32(img(0x80), x);
        wr32(img(0x84), y);
        break;
    case 16:
        wr16(img(0x90), static_cast<u16>(x >> 16));
        wr16(img(0x92), static_cast<u16>(y >> 16));
        break;
    case 32:
        wr16(img(0x94), static_cast<u16>(x >> 16));
        wr16(img(0x96), static_cast<u16>(y >> 16));
        break;
    case 1: set_rotation_scroll(kSetA, x, y, offset); break;
    case 2: set_rotation_scroll(kSetB, x, y, offset); break;
    default: break;
    }
}

u32 f_06038642(u32 dx, u32 dy, u32 offset) {
    switch (rd32(ScreenSelect)) {
    case 4:
    case 8: {
        const u32 base = rd32(ScreenSelect) == 4 ? img(0x70) : img(0x80);
        wr32(base, rd32(base) + dx);
        wr32(base + 4, rd32(base + 4) + dy);
        break;
    }
    case 16:
        // The fraction is dropped on each call and does not build up: repeated steps of 0.5 never
        // move the screen, while -0.5 (0xFFFF8000) moves it by a whole -1.
        add16(img(0x90), dx >> 16);
        add16(img(0x92), dy >> 16);
        break;
    case 32:
        add16(img(0x94), dx >> 16);
        add16(img(0x96), dy >> 16);
        break;
    case 1: add_rotation_scroll(kSetA, dx, dy, offset); break;
    case 2: add_rotation_scroll(kSetB, dx, dy, offset); break;
    default: break;
    }
    return 0;
}

void f_06038794(u32 zoom_x, u32 zoom_y) {
    const u32 s = rd32(ScreenSelect);
    // Only screens 4 and 8 have a limited zoom range. The rotation sets take zero and negative
    // values, and coordinate_increment saturates those that do not fit.
    if (s == 4 || s == 8) {
        zoom_x = clamp_zoom(zoom_x);
        zoom_y = clamp_zoom(zoom_y);
    }
    if (s != 1 && s != 2 && s != 4 && s != 8) return;
    const u32 ix = coordinate_increment(zoom_x);
    const u32 iy = coordinate_increment(zoom_y);
    switch (s) {
    case 4:
        wr32(img(0x78), ix);
        wr32(img(0x7C), iy);
        break;
    case 8:
        wr32(img(0x88), ix);
        wr32(img(0x8C), iy);
        break;
    case 1:
        wr32(RotationSetA + 0x4C, ix);
        wr32(RotationSetA + 0x50, iy);
        // Set A's switch is the second byte of the word and set B's the first, the same order as
        // the bank bytes in f_060370e4.
        if (rd8(img(CoefficientSwitches + 1)) != 0) f_0603ddfc();
        break;
    default:
        wr32(RotationSetB + 0x4C, ix);
        wr32(RotationSetB + 0x50, iy);
        if (rd8(img(CoefficientSwitches)) != 0) f_0603ddfc();
        break;
    }
}

void f_06038bd4(u32 screens, u32 priority) {
    // Bits 8 to 15 of screens pick the eight sprite priorities, two to a word with the even one in
    // the low byte: 0x0400 is the low byte of the second word. Only a nibble is cleared for each,
    // so priority has to fit in four bits.
    const u32 v = priority & 0xFF;
    for (u32 k = 0; k < 4; ++k) {
        const u32 a = SpritePriorities + 2 * k;
        if ((screens & (0x100u << (2 * k))) != 0) {
            wr16(a, static_cast<u16>((rd16(a) & 0xFFF0) | v));
            set_group_bit(kSpriteGroupCode);
        }
        if ((screens & (0x200u << (2 * k))) != 0) {
            wr16(a, static_cast<u16>((rd16(a) & 0xF0FF) | v << 8));
            set_group_bit(kSpriteGroupCode);
        }
    }
    // Screens 2 and 4 share one priority byte, just as they share their other registers.
    if ((screens & 0x06) != 0) {
        wr16(ScreenPriorities, static_cast<u16>((rd16(ScreenPriorities) & 0xFF00) | v));
        set_group_bit(kScreenGroupCode);
    }
    if ((screens & 0x88) != 0) {
        wr16(ScreenPriorities, static_cast<u16>(v << 8 | (rd16(ScreenPriorities) & 0xFF)));
        set_group_bit(kScreenGroupCode);
    }
    if ((screens & 0x10) != 0) {
        // Memory is big-endian, so +3 is the low byte of the second word and +2 the high byte.
        wr8(ScreenPriorities + 3, static_cast<u8>(priority));
        set_group_bit(kScreenGroupCode);
    }
    if ((screens & 0x20) != 0) {
        wr8(ScreenPriorities + 2, static_cast<u8>(priority));
        set_group_bit(kScreenGroupCode);
    }
    if ((screens & 0x01) != 0) {
        wr16(ScreenPriorities + 4, static_cast<u16>(v));
        set_group_bit(kScreenGroupCode);
    }
}

u32 f_06038a64(u32 mode) {
    // A mode above 2 is handed back and nothing is written; otherwise the result is the new word.
    if (mode > 2) return mode;
    // The mask clears bits 12 to 15, so 0x2003 with mode 1 becomes 0x1003. Bit 0x8000, which
    // f_060370e4 may set, is lost too, so that call has to come after this one.
    const u32 w = (rd16(img(RamControl)) & 0x0FFF) | mode << 12;
    wr16(img(RamControl), static_cast<u16>(w));
    mark_zra2_image_dirty();
    return w;
}

void f_0603806c(u32 d) {
    // Layout: five switch bytes, two table addresses at +8 and +12, 512 entries of 12 bytes from
    // +16, then 64 cell words at 0x1810, which is 16 + 512 * 12.
    for (u32 k = 0; k <= 4; ++k) wr8(d + k, 0);
    wr32(d + 8, 0);
    wr32(d + 12, 0);
    restore_port_stack guard;
    // The double routines return results through console memory, so each needs eight bytes of
    // scratch there.
    const u32 line = port_stack_alloc(8);
    const u32 product = port_stack_alloc(8);
    for (u32 i = 0; i < 512; ++i) {
        const u32 entry = d + 16 + 12 * i;
        // y = i * 65536.0 in the game's doubles, truncated.
        f_06035bc8(i, line);
        // 0x40F00000 and 0 are the two words of 65536.0. Entry 3 gets 0x30000, so the lines start
        // one pixel apart with a zoom of 1.0.
        f_060359e4(product, rd32(line), rd32(line + 4), 0x40F00000, 0);
        wr32(entry, 0);
        wr32(entry + 4, f_060357b8(rd32(product), rd32(product + 4)));
        wr32(entry + 8, 0x10000);
        if (i < 64) wr32(d + 0x1810 + 4 * i, 0);
    }
}

void f_06038120(u32 d) {
    const u32 s = rd32(ScreenSelect);
    if (s != 4 && s != 8) return;
    const u32 zoom = rd8(d) & 1;
    const u32 vertical = rd8(d + 1) & 1;
    const u32 horizontal = rd8(d + 2) & 1;
    const u32 cells = rd8(d + 3) & 1;
    const u32 interval = rd8(d + 4) & 3;
    const u32 control = interval << 4 | zoom << 3 | vertical << 2 | horizontal << 1 | cells;
    // The word is replaced whole, so setting up one screen turns line scroll off for the other.
    // Interval 1 with horizontal scroll alone gives 0x12 for screen 4 and 0x1200 for screen 8.
    wr16(img(0x9A), static_cast<u16>(s == 8 ? control << 8 : control));

    wr32(LineScrollDest, rd32(d + 8));
    wr32(CellScrollDest, rd32(d + 12));
    wr32(LineScrollSource, LineScrollBuild.addr);
    wr32(CellScrollSource, CellScrollBuild.addr);
    // ZRA2 takes table addresses in 16-bit units, hence the halving, while LineScrollDest keeps
    // the full address for the copy.
    wr32(img(s == 4 ? 0xA0 : 0xA4), (rd32(d + 8) >> 1) & 0x7FFFF);
    wr32(img(0x9C), (rd32(d + 12) >> 1) & 0x7FFFF);

    // Interval 2 takes every fourth line, so 128 of the 512 entries are used.
    const u32 step = 1u << interval;
    u32 count = 0;
    auto append_line = [&](u32 value) { wr32(LineScrollBuild[count++], value); };
    for (u32 i = 0; i < 512; i += step) {
        const u32 entry = d + 16 + 12 * i;
        // The table is packed: a value that is switched off takes no room, and the order within a
        // line must stay horizontal, vertical, zoom to suit the hardware.
        if (horizontal != 0) append_line(rd32(entry));
        if (vertical != 0) append_line(rd32(entry + 4));
        if (zoom != 0) append_line(rd32(entry + 8));
    }
    // The count is in 32-bit words, at most 1536; f_060389a6 turns it into bytes.
    wr16(LineScrollCount, static_cast<u16>(count));

    u32 cellCount = 0;
    if (cells != 0) {
        for (u32 j = 0; j < 64; ++j) wr32(CellScrollBuild[cellCount++], rd32(d + 0x1810 + 4 * j));
    }
    wr16(CellScrollCount, static_cast<u16>(cellCount));
    // 2 asks for the tables as well as the image, and replaces a pending 1.
    wr16(DirtyFlag, 2);
}

u32 f_06039100(u32 n, u32 modes, u32 layers, u32 areas, u32 x0, u32 y0, u32 x1, u32 y1) {
    n &= 0xFF;
    if (n > 1) return n;
    // A zero here turns off the line window table, so the rectangle below applies.
    wr32(img(LineWindows + 4 * n), 0);
    // Window x positions count half dots in the 320 and 352 dot modes, so a right edge of 319 is
    // stored as 638.
    if (rd16(HorizontalDots) < 353) {
        x0 *= 2;
        x1 *= 2;
    }
    const u32 w = img(Windows + 8 * n);
    wr16(w, static_cast<u16>(x0));
    wr16(w + 2, static_cast<u16>(y0));
    wr16(w + 4, static_cast<u16>(x1));
    wr16(w + 6, static_cast<u16>(y1));
    const u32 control = img(WindowControl);
    if ((modes | layers) != 0) f_0603edc4(modes, layers, control, 0x80, 0x7F);
    // Window 0 uses bits 1 and 2 for area and enable, window 1 bits 4 and 8. The last argument is
    // the complement that keeps the other bits: 0xFB for bit 4.
    const u32 area = n == 0 ? 1 : 4;
    if ((layers | areas) != 0) f_0603edc4(areas, layers, control, area, ~area & 0xFF);
    const u32 enable = n == 0 ? 2 : 8;
    const u32 last = f_0603edc4(layers, 0xFFFFFFFF, control, enable, ~enable & 0xFF);
    // Bit 16 of layers selects rotation mode 3; without it the default mode is put back, so a mode
    // 3 from an earlier call does not linger.
    wr16(img(RotationMode), (layers & 0x10000) != 0 ? 3 : rd16(DefaultRotationMode));
    mark_zra2_image_dirty();
    return last;
}

// ---- Flush ----

void f_060389a6() {
    // 0 means nothing to copy, 1 the image, 2 the scroll tables and then the image. The colour and
    // priority groups have their own dirty bits and are handled on each call.
    const u16 flag = rd16(DirtyFlag);
    if (flag == 2) {
        f_06038a48(rd32(LineScrollDest), rd32(LineScrollSource), 4 * rd16(LineScrollCount));
        f_06038a48(rd32(CellScrollDest), rd32(CellScrollSource), 4 * rd16(CellScrollCount));
    }
    if (flag == 1 || flag == 2) {
        f_060388c0();
        wr16(DirtyFlag, 0);
    }
    f_06038ac8();
}

void f_060388c0() {
    // The pending word stays set while no destination exists, so the table is copied by the first
    // image flush after one is placed. The count is in 16-bit entries, hence the factor of 2.
    if (rd16(CoefficientPendingA) != 0 && rd32(CoefficientDestA) != 0) {
        f_06038a48(rd32(CoefficientDestA), CoefficientsA, 2 * rd32(CoefficientCountA));
        wr16(CoefficientPendingA, 0);
    }
    if (rd16(CoefficientPendingB) != 0 && rd32(CoefficientDestB) != 0) {
        f_06038a48(rd32(CoefficientDestB), CoefficientsB, 2 * rd32(CoefficientCountB));
        wr16(CoefficientPendingB, 0);
    }
    const u16 sets = rd16(RotationSetsInUse);
    // One parameter set takes 128 bytes. The 256-byte copy starts at set A as well, so set B must
    // follow it directly in memory.
    if (sets == 1) f_06038a48(rd32(RotationParameterTable), RotationSetA, 128);
    if (sets == 2) f_06038a48(rd32(RotationParameterTable), RotationSetA, 256);
    const u32 base = rd32(RegisterBase);
    f_06038a48(base, Image, ImageBytes);
}

void f_06038ac8() {
    f_0603c728();
    for (const ColourGroup& g : kGroups) {
        // Only a copied group has its bit cleared, and that happens after the copy, so the bits of
        // the other groups stay as they were.
        if ((rd8(GroupDirty) & g.bit) == 0) continue;
        f_06038a48(rd32(g.destinationWord), g.source, g.bytes);
        f_06034f78(0, g.code, GroupDirty.addr);
    }
}

void f_06038a48(u32 dest, u32 source, u32 bytes) {
    // Copies in 16-bit units: 7 bytes move three of them and leave the last byte, and 0 bytes move
    // nothing.
    for (u32 k = 0; k + 1 < bytes; k += 2) wr16(dest + k, rd16(source + k));
}

// ---- Frame pacing ----

void f_06038e54(u32 n) {
    using namespace frame;
    n &= 0xFFFF;
    Machine& m = *machine();
    const u16 shadow = rd16(Zra1FrameControlShadow);
    // These two values must be caught before the mask below, which would turn 0xFFFF into a
    // divisor of 0x7FFF.
    if (n == 0xFFFF || n == 0xFFFE) {
        wr16(FrameChangeMode, n == 0xFFFF ? 2 : 3);
        wr32(EarlyErase, 0);
        m.write16(Zra1RegFrameControl, static_cast<u16>(shadow | 3));
        wr32(ModeDivisor, n);
        return;
    }
    // Bit 14 of n turns the early erase off.
    wr32(EarlyErase, (n & 0x4000) == 0 ? 1 : 0);
    const u32 divisor = n & 0x7FFF;
    wr32(ModeDivisor, divisor);
    // Divisors 0 and 1 need no counting, so the register gets the shadow value unchanged. From 2
    // up its two low bits are set for a frame change by hand; the shadow itself is not altered.
    const bool counted = divisor != 0 && divisor != 1;
    wr16(FrameChangeMode, counted ? 1 : 0);
    m.write16(Zra1RegFrameControl, counted ? static_cast<u16>(shadow | 3) : shadow);
}

void f_06038f34() {
    using namespace frame;
    // Mode, early erase and divisor get the values that f_06038e54 stores for n = 0, but the
    // hardware register is not written here.
    wr16(FrameChangeMode, 0);
    wr32(EarlyErase, 1);
    wr32(ModeDivisor, 0);
    wr32(ModeCount, 0);
    wr32(FrameReady, 0);
    wr32(PacingSpare, 0);
}

// ---- Entry callbacks ----

uint32_t entry_06038044(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06038044>(r4, r5, r6, r7);
}
uint32_t entry_0603806c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603806c>(r4, r5, r6, r7);
}
uint32_t entry_06038120(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06038120>(r4, r5, r6, r7);
}
uint32_t entry_06038300(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06038300>(r4, r5, r6, r7);
}
uint32_t entry_0603850c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603850c>(r4, r5, r6, r7);
}
uint32_t entry_06038520(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06038520>(r4, r5, r6, r7);
}
uint32_t entry_0603853c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603853c>(r4, r5, r6, r7);
}
uint32_t entry_06038642(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06038642>(r4, r5, r6, r7);
}
uint32_t entry_06038794(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06038794>(r4, r5, r6, r7);
}
uint32_t entry_060388c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060388c0>(r4, r5, r6, r7);
}
uint32_t entry_060389a6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060389a6>(r4, r5, r6, r7);
}
uint32_t entry_06038a48(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06038a48>(r4, r5, r6, r7);
}
uint32_t entry_06038a64(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06038a64>(r4, r5, r6, r7);
}
uint32_t entry_06038ac8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06038ac8>(r4, r5, r6, r7);
}
uint32_t entry_06038bd4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06038bd4>(r4, r5, r6, r7);
}
uint32_t entry_06038e54(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06038e54>(r4, r5, r6, r7);
}
uint32_t entry_06038f34(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06038f34>(r4, r5, r6, r7);
}
// The routine takes eight arguments and the registers carry only the first four, so the window
// corners do not come from r4 to r7.
uint32_t entry_06039100(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06039100>(r4, r5, r6, r7);
}

} // namespace kel::vtr
