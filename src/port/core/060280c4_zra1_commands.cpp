// Module 0x060280C4..0x06028654: ZRA1 command builders, map-plane writers, number
// formatting and the LZSS decoder.
// Also used by the race and the modes.
#include "port/core/060280c4_zra1_commands.h"

#include "port/console_memory.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/thunks.h"

namespace kel::vtr {

using namespace mem;

namespace {

// p is a byte offset into a table of pointers. The table entry holds the address of a word, and
// that word holds the map's base, so both levels are read on each call and a rewritten base takes
// effect at the next write.
u32 plane_map(u32 p) {
    return rd32(rd32(MapPlaneWriterBases + p));
}

// Decimal digits of |n| from +11 downward, then the sign byte two places below the
// highest digit (one below +11 for 0).
u32 format_number(u32 number, u8 pad) {
    // The digits are stored as values 0 to 9. The first lands on +11, over the 0 written there,
    // and for number 0 that 0 is itself the one digit. -42 gives 2 at +11, 4 at +10, pad at +9 and
    // 0x2D at +8.
    for (u32 i = 0; i < 12; ++i) wr8(NumberBuffer + i, pad);
    wr8(NumberBuffer + 11, 0);
    const bool negative = as_s32(number) < 0;
    // Negating as unsigned keeps 0x80000000 defined: it gives 2147483648, whose ten digits fill
    // +11 down to +2 and put the sign at +0, the first byte of the buffer.
    u32 m = negative ? 0u - number : number;
    u32 q = NumberBuffer + 11;
    while (m != 0) {
        wr8(q, static_cast<u8>(m % 10));
        m /= 10;
        --q;
    }
    wr8(q - 1, negative ? 0x2D : pad);
    return NumberBuffer;
}

} // namespace

void copy_command_points(u32 entry, u32 command) {
    const Record<16> from(entry + PolygonSortEntry::Points);
    const Record<16> to(command + Zra1Command::Points);
    // The block copy needs direct access to both ranges and no overlap between them. Otherwise the
    // eight halfwords go one at a time in ascending order through the accessors.
    if (from.readable() && to.writable() && apart(from.readable(), to.writable(), 16)) {
        std::memcpy(to.writable(), from.readable(), 16); // big-endian both sides
        return;
    }
    for (u32 i = 0; i < 16; i += 2) to.put16(i, from.get16(i));
}

// The id word goes into the colour field as it is, with no table lookup. The Location and
// TextureSize words of the command are not written and keep what they held.
void f_060280c4(u32 entry, u32 command) {
    wr16(command + Zra1Command::Control, 4);
    wr16(command + Zra1Command::DrawMode, 0x14C0);
    wr16(command + Zra1Command::Colour, rd16(entry + PolygonSortEntry::TextureId));
    copy_command_points(entry, command);
}

// Bank and id select a TextureIdMap halfword, which in turn selects the TextureEntry that supplies
// colour, location and size. Each bank spans 64 ids, so bank 2 with id 5 reads element 133, and an
// id of 64 or more reaches into the next bank's ids.
void f_060280f8(u32 entry, u32 command) {
    const Record<PolygonSortEntry::Size> from(entry);
    const u32 bank = from.get8(PolygonSortEntry::Bank);
    const u32 id = from.get16(PolygonSortEntry::TextureId);
    const u32 mode = from.get8(PolygonSortEntry::Mode);
    const u32 e = rd16(TextureIdMap[64 * bank + id]);
    const Record<TextureEntry::Size> tex(TextureEntries + TextureEntry::Size * e);
    const Record<Zra1Command::Points> to(command);
    // The Mode byte holds bits 4 to 7 of the polygon's mode word, as fill_sort_entry stores them.
    // Its bits 2 and 3 choose the control word here and its bit 0 the draw mode below.
    to.put16(Zra1Command::Control, static_cast<u16>(rd32(CommandControlWords[(mode >> 2) & 3])));
    to.put16(Zra1Command::DrawMode,
             rd16((mode & 1) ? CommandDrawModeAlternate : CommandDrawModePlain));
    // The texture's colour is relative to a base read from memory for each command, and the sum is
    // cut to 16 bits.
    to.put16(Zra1Command::Colour,
             static_cast<u16>(rd32(ColourTableLocation) + tex.get16(TextureEntry::Colour)));
    to.put16(Zra1Command::Location, static_cast<u16>(tex.get32(TextureEntry::Location)));
    to.put16(Zra1Command::TextureSize, tex.get16(TextureEntry::SizeWord));
    copy_command_points(entry, command);
}

// The entry supplies nothing but the points here. The colour comes from the caller and loses its
// upper 16 bits.
void f_060281b8(u32 entry, u32 command, u32 colour) {
    wr16(command + Zra1Command::Control, 4);
    wr16(command + Zra1Command::DrawMode, 0x5C0);
    wr16(command + Zra1Command::Colour, static_cast<u16>(colour));
    copy_command_points(entry, command);
}

u32 f_060282c0(u32 number) {
    return format_number(number, 0x20);
}
// The pad 0x0A comes right after digit value 9, so f_06028430 can use pad bytes as glyph numbers:
// leading places draw glyph 10.
u32 f_06028306(u32 number) {
    return format_number(number, 0x0A);
}

u32 f_0602834a(u32 p, u32 offset, u32 cell_add, u32 number) {
    f_060282c0(number);
    const u32 dest = plane_map(p) + offset;
    // Bytes +8 to +11 are the last four places, so higher digits are dropped: 12345 writes 2, 3,
    // 4, 5, while 42 writes two pads, then 4 and 2. The result 8 is the size in bytes of the four
    // cells.
    for (u32 i = 0; i < 4; ++i)
        wr16(dest + 2 * i, static_cast<u16>(cell_add + as_u32(sext8(rd8(NumberBuffer + 8 + i)))));
    return 8;
}

u32 f_060283e0(u32 p, u32 offset, u32 cell_add, u32 string) {
    u32 dest = plane_map(p) + offset;
    for (u32 s = string;; ++s) {
        const u8 c = rd8(s);
        if (c == 0) break;
        // The character is added as a signed byte, so codes from 0x80 up lower the cell number:
        // 0x80 gives cell_add - 128. The terminator writes no cell, and an empty string returns
        // the start address.
        wr16(dest, static_cast<u16>(cell_add + as_u32(sext8(c))));
        dest += 2;
    }
    return dest;
}

u32 f_06028400(u32 p, u32 block, u32 offset, u32 cell_add) {
    // The block starts with its width and height as halfwords, followed by the cells row by row
    // without gaps.
    const u32 w = rd16(block);
    const u32 h = rd16(block + 2);
    const u32 map = plane_map(p) + offset;
    u32 src = block + 4;
    u32 last = cell_add;
    for (u32 r = 0; r < h; ++r) {
        for (u32 c = 0; c < w; ++c) {
            // The sum is kept at 32 bits for the return value although the map gets the low 16. If
            // either dimension is 0, the function returns cell_add unchanged.
            last = cell_add + rd16(src);
            wr16(map + 128 * r + 2 * c, static_cast<u16>(last));
            src += 2;
        }
    }
    return last;
}

void f_06028430(u32 p, u32 offset, u32 font, u32 number) {
    f_06028306(number);
    const u32 f = FontTable + font;
    const u32 glyphs = rd32(f + FontDescriptor::GlyphMap);
    const u32 add = rd16(f + FontDescriptor::CellAdd);
    const u32 w = rd8(f + FontDescriptor::Width);
    const u32 h = rd8(f + FontDescriptor::Height);
    const u32 stride = rd8(f + FontDescriptor::Stride);
    const u32 digits = rd8(f + FontDescriptor::FirstOrDigits);
    const u32 skip = rd16(f + FontDescriptor::RowSkip);
    // The field gives how many trailing buffer bytes to draw, so the number is right-aligned: with
    // 3 digits, 42 uses 0x0A, 4, 2. It must not exceed 12, or the read would start before the
    // buffer.
    const u32 first = NumberBuffer + 12 - digits;
    u32 dest = plane_map(p) + offset;
    // Each map row is written across all digits before the next row starts, so a glyph is
    // revisited h times. The stride separates glyphs in bytes, and a glyph's rows are 2 * w bytes
    // apart.
    for (u32 y = 0; y < h; ++y) {
        for (u32 d = 0; d < digits; ++d) {
            const u32 v = rd8(first + d);
            for (u32 x = 0; x < w; ++x) {
                wr16(dest, static_cast<u16>(add + rd16(glyphs + v * stride + y * 2 * w + 2 * x)));
                dest += 2;
            }
        }
        dest += skip;
    }
}

void f_060284ae(u32 p, u32 offset, u32 font, u32 string) {
    u32 length = 0;
    while (rd8(string + length) != 0) ++length;
    // An empty string returns before the font descriptor is read or the map is touched.
    if (length == 0) return;
    const u32 f = FontTable + font;
    const u32 glyphs = rd32(f + FontDescriptor::GlyphMap);
    const u32 add = rd16(f + FontDescriptor::CellAdd);
    const u32 w = rd8(f + FontDescriptor::Width);
    const u32 h = rd8(f + FontDescriptor::Height);
    const u32 stride = rd8(f + FontDescriptor::Stride);
    const u32 first = rd8(f + FontDescriptor::FirstOrDigits);
    u32 dest = plane_map(p) + offset;
    for (u32 y = 0; y < h; ++y) {
        for (u32 i = 0; i < length; ++i) {
            // The same descriptor byte that f_06028430 takes as a digit count is the first
            // character code here. Characters must not lie below it, since the 16-bit difference
            // would wrap to a very large glyph number.
            const u32 g = static_cast<u16>(rd8(string + i) - first);
            for (u32 x = 0; x < w; ++x) {
                wr16(dest, static_cast<u16>(add + rd16(glyphs + g * stride + y * 2 * w + 2 * x)));
                dest += 2;
            }
        }
        // This lands on the same column one row down, 128 bytes after the row's start. Ten
        // characters of width 2 write 40 bytes and skip 88. When the text is wider than 64 cells,
        // the wrapped value steps back to that same place.
        dest += (64 - length * w) * 2; // wraps as the console's 32-bit add does
    }
}

u32 f_0602853e(u32 p) {
    // One 32-bit value covers two map cells, so the 2048 writes fill 8192 bytes, a map of 64 by 64
    // cells. The bases come from a table separate from the one plane_map uses.
    const u32 value = rd32(MapPlaneFillValues + p);
    u32 dest = rd32(rd32(MapPlaneFillBases + p));
    for (u32 i = 0; i < 2048; ++i, dest += 4) wr32(dest, value);
    return dest;
}

u32 text_buffer_clear() {
    for (u32 i = 0; i < modes::TextBufferWords; ++i)
        wr32(modes::TextBuffer[i], modes::TextBufferFill);
    return modes::TextBuffer.addr + 4 * modes::TextBufferWords;
}

// Flag bits least significant first, 1 = literal; a match {b0, b1} copies (b1 >> 4) + 3
// bytes from the ring at (start + offset), the offset counted from the ring position at the
// start of the match. The ring position restarts at 0; the ring's contents carry over.
void f_06028654(u32 source, u32 dest) {
    u32 s = source;
    u32 d = dest;
    u32 r = 0;
    for (;;) {
        const u8 flags = rd8(s++);
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (flags & (1u << bit)) {
                const u8 v = rd8(s++);
                wr8(d++, v);
                wr8(LzssRing + r, v);
                r = (r + 1) & 0xFFF;
                continue;
            }
            const u8 b0 = rd8(s);
            const u8 b1 = rd8(s + 1);
            s += 2;
            // The pair {0, 0} ends the stream, even with flag bits left over. It is the sole exit,
            // so the source must contain it, and a match of offset 0 and length 3 cannot be
            // encoded.
            if (b0 == 0 && b1 == 0) return;
            // The offset runs forward round the 4096-byte ring, so the distance back is 4096 -
            // offset. The bytes 0xFE, 0x2F give offset 0xFFE and length 5, which repeats the last
            // two bytes as a, b, a, b, a.
            const u32 offset = (static_cast<u32>(b1 & 0x0F) << 8) | b0;
            const u32 length = (b1 >> 4) + 3u;
            const u32 start = r;
            for (u32 i = 0; i < length; ++i) {
                // Each byte enters the ring before the next is read. A match longer than its
                // distance back depends on this, because it reads bytes it has just written; a
                // block copy would break it.
                const u8 v = rd8(LzssRing + ((start + offset + i) & 0xFFF));
                wr8(d++, v);
                wr8(LzssRing + r, v);
                r = (r + 1) & 0xFFF;
            }
        }
    }
}

uint32_t entry_060280c4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060280c4>(r4, r5, r6, r7);
}
uint32_t entry_060280f8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060280f8>(r4, r5, r6, r7);
}
uint32_t entry_060281b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060281b8>(r4, r5, r6, r7);
}
// Functions that return a value go through forward_result, and void ones through forward.
uint32_t entry_060282c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060282c0>(r4, r5, r6, r7);
}
uint32_t entry_06028306(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06028306>(r4, r5, r6, r7);
}
uint32_t entry_0602834a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0602834a>(r4, r5, r6, r7);
}
uint32_t entry_060283e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060283e0>(r4, r5, r6, r7);
}
uint32_t entry_06028400(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06028400>(r4, r5, r6, r7);
}
uint32_t entry_06028430(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06028430>(r4, r5, r6, r7);
}
uint32_t entry_060284ae(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060284ae>(r4, r5, r6, r7);
}
uint32_t entry_0602853e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0602853e>(r4, r5, r6, r7);
}
uint32_t entry_06028560(uint32_t, uint32_t, uint32_t, uint32_t) {
    return text_buffer_clear();
}
uint32_t entry_06028654(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06028654>(r4, r5, r6, r7);
}

} // namespace kel::vtr
