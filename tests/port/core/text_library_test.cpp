// The LZSS decoder, number formatting, the map-plane writers and the graphic table.
#include "port/core/06003000_main_loop.h"
#include "port/core/06004670_display_start_up.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/core_ram.h"
#include "vtr/machine_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace kel::vtr {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr u32 Src = 0x06070000;
constexpr u32 Dst = 0x06078000;
constexpr u32 Map = 0x06090000; // plane map used by the writers
constexpr u32 MapHolder = 0x0608F000;

class TextLibraryTest : public testing::MachineTest {
  protected:
    void put(u32 a, const Bytes& b) {
        for (u32 i = 0; i < b.size(); ++i) m.write8(a + i, b[i]);
    }
    Bytes get(u32 a, u32 n) {
        Bytes b(n);
        for (u32 i = 0; i < n; ++i) b[i] = m.read8(a + i);
        return b;
    }
    // Plane p's writer and fill tables point at MapHolder, which holds Map.
    void set_plane(u32 p, u32 fill = 0) {
        m.write32(MapPlaneWriterBases + p, MapHolder);
        m.write32(MapPlaneFillBases + p, MapHolder);
        m.write32(MapPlaneFillValues + p, fill);
        m.write32(MapHolder, Map);
    }
    u16 cell(u32 offset) { return m.read16(Map + offset); }
};

// A greedy encoder of the decoder's format: a match names its source as an offset forward
// from the ring position at the match, i.e. 4096 - distance back.
Bytes lzss_encode(const Bytes& in) {
    Bytes out;
    size_t pos = 0;
    while (true) {
        const size_t flag_at = out.size();
        out.push_back(0);
        for (int bit = 0; bit < 8; ++bit) {
            if (pos >= in.size()) {
                out.push_back(0);
                out.push_back(0);
                return out;
            }
            size_t best_len = 0, best_dist = 0;
            for (size_t dist = 1; dist <= std::min<size_t>(pos, 4095); ++dist) {
                size_t len = 0;
                while (len < 18 && pos + len < in.size() && in[pos + len - dist] == in[pos + len])
                    ++len;
                if (len > best_len) best_len = len, best_dist = dist;
            }
            if (best_len >= 3) {
                const u32 offset = (4096 - best_dist) & 0xFFF;
                out.push_back(static_cast<uint8_t>(offset & 0xFF));
                out.push_back(static_cast<uint8_t>(((best_len - 3) << 4) | (offset >> 8)));
                pos += best_len;
            } else {
                out[flag_at] |= static_cast<uint8_t>(1u << bit);
                out.push_back(in[pos++]);
            }
        }
    }
}

TEST_F(TextLibraryTest, LzssVectors) {
    put(Src, {0x00, 0x00, 0x00});
    m.write8(Dst, 0x77);
    f_06028654(Src, Dst);
    EXPECT_EQ(m.read8(Dst), 0x77) << "an empty stream writes nothing";

    put(Src, {0x01, 0x41, 0xFF, 0xFF, 0x00, 0x00});
    m.write8(Dst + 19, 0x77);
    f_06028654(Src, Dst);
    Bytes want(19, 0x41);
    want.push_back(0x77);
    EXPECT_EQ(get(Dst, 20), want);
    EXPECT_EQ(m.read8(LzssRing), 0x41);
    EXPECT_EQ(m.read8(LzssRing + 18), 0x41);
}

TEST_F(TextLibraryTest, LzssRingCarriesOverBetweenDecodes) {
    // First decode leaves "ABC" at ring positions 0..2.
    put(Src, {0x07, 'A', 'B', 'C', 0x00, 0x00});
    f_06028654(Src, Dst);
    // Second decode: a literal 'x' at ring 0, then a match of 4 at offset 0 from ring
    // position 1: 'B', 'C' left by the first decode, then two bytes never written (0).
    put(Src, {0x01, 'x', 0x00, 0x10, 0x00, 0x00});
    m.write8(Dst + 5, 0x55);
    f_06028654(Src, Dst);
    EXPECT_EQ(get(Dst, 6), (Bytes{'x', 'B', 'C', 0, 0, 0x55}));
}

TEST_F(TextLibraryTest, LzssRoundTrip) {
    std::mt19937 rng(7);
    Bytes data;
    while (data.size() < 6000) { // repeats near and far, beyond the 4 KB ring
        if (rng() % 3 == 0 && data.size() > 20) {
            const size_t back = 1 + rng() % std::min<size_t>(data.size(), 4000);
            const size_t len = 3 + rng() % 30;
            for (size_t i = 0; i < len; ++i) data.push_back(data[data.size() - back]);
        } else {
            data.push_back(static_cast<uint8_t>(rng() % 6));
        }
    }
    const Bytes packed = lzss_encode(data);
    ASSERT_LT(packed.size(), data.size());
    put(Src, packed);
    f_06028654(Src, Dst);
    EXPECT_EQ(get(Dst, static_cast<u32>(data.size())), data);
}

TEST_F(TextLibraryTest, NumberFormatting) {
    struct Case {
        u32 n;
        bool digits;
        Bytes want;
    };
    const Case cases[] = {
        {as_u32(-5), false, {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x2D, 0x20, 5}},
        {0, false, {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0}},
        {1234567, true, {0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 1, 2, 3, 4, 5, 6, 7}},
        {0x80000000, true, {0x2D, 0x0A, 2, 1, 4, 7, 4, 8, 3, 6, 4, 8}},
        {0x7FFFFFFF, false, {0x20, 0x20, 2, 1, 4, 7, 4, 8, 3, 6, 4, 7}},
    };
    for (const Case& c : cases) {
        const u32 buf = c.digits ? f_06028306(c.n) : f_060282c0(c.n);
        EXPECT_EQ(buf, NumberBuffer);
        EXPECT_EQ(get(NumberBuffer, 12), c.want) << c.n;
    }
}

TEST_F(TextLibraryTest, CellWriters) {
    set_plane(8, 0x11112222);
    EXPECT_EQ(f_0602853e(8), Map + 8192);
    EXPECT_EQ(m.read32(Map + 8188), 0x11112222u);

    // Cell block 2 x 2: rows 128 bytes apart; result = add + last cell.
    put(Src, {0, 2, 0, 2, 0, 1, 0, 2, 0, 3, 0, 4});
    EXPECT_EQ(f_06028400(8, Src, 10, 0x1000), 0x1004u);
    EXPECT_EQ(cell(10), 0x1001);
    EXPECT_EQ(cell(12), 0x1002);
    EXPECT_EQ(cell(138), 0x1003);
    EXPECT_EQ(cell(140), 0x1004);

    // Raw string cells: the character is signed.
    put(Src, {'A', 0xF0, 0});
    EXPECT_EQ(f_060283e0(8, 0, 0x100, Src), Map + 4);
    EXPECT_EQ(cell(0), 0x141);
    EXPECT_EQ(cell(2), 0x00F0);

    // Four cells of the number text.
    EXPECT_EQ(f_0602834a(8, 200, 0x30, as_u32(-42)), 8u);
    EXPECT_EQ(cell(200), 0x30 + 0x2D);
    EXPECT_EQ(cell(202), 0x30 + 0x20);
    EXPECT_EQ(cell(204), 0x34);
    EXPECT_EQ(cell(206), 0x32);
}

// The start-up's fourteen fonts: glyph map, cell add, width x height, stride, the byte +9 (first
// code or digit count) and the bytes after a row.
TEST_F(TextLibraryTest, TheFontTableHoldsTheGamesFourteenFonts) {
    struct Font {
        u32 glyphs;
        u16 add;
        u8 width, height, stride, byte9;
        u16 rowSkip;
    } fonts[14] = {
        {0x06042CEE, 0x2080, 1, 2, 4, 1, 126},  {0x06042CEE, 0x2080, 1, 2, 4, 2, 124},
        {0x06042D72, 0x1080, 2, 2, 8, 3, 116},  {0x06042D1A, 0x1080, 2, 2, 8, 3, 116},
        {0x06042DCA, 0x1080, 2, 3, 12, 2, 120}, {0x06042CBC, 0x1080, 1, 1, 2, 2, 124},
        {0x06042CD2, 0x1080, 1, 1, 2, 0, 0},    {0x06042CD2, 0x0080, 1, 1, 2, 0, 0},
        {0x06042E4E, 0xD116, 2, 2, 8, 32, 0},   {0x06042CBC, 0x7080, 1, 1, 2, 1, 126},
        {0x0604304E, 0xD116, 2, 2, 8, 0, 0},    {0x06042CBC, 0x0080, 1, 1, 2, 1, 126},
        {0x06059CC0, 0x01F7, 1, 2, 4, 32, 0},   {0x06059DC0, 0x91F7, 1, 2, 4, 0, 0},
    };
    for (u32 i = 0; i < 14 * 12; ++i) m.write8(0x06063690 + i, 0xEE);
    f_06004670();
    for (u32 i = 0; i < 14; ++i) {
        SCOPED_TRACE(::testing::Message() << "font offset " << 12 * i);
        const u32 a = 0x06063690 + 12 * i;
        const Font& f = fonts[i];
        EXPECT_EQ(m.read32(a), f.glyphs);
        EXPECT_EQ(m.read16(a + 4), f.add);
        EXPECT_EQ(m.read8(a + 6), f.width);
        EXPECT_EQ(m.read8(a + 7), f.height);
        EXPECT_EQ(m.read8(a + 8), f.stride);
        EXPECT_EQ(m.read8(a + 9), f.byte9);
        EXPECT_EQ(m.read16(a + 10), f.rowSkip);
    }
}

TEST_F(TextLibraryTest, FontWriters) {
    set_plane(12);
    f_06004670();
    // Font 96: 2 x 2 cells, stride 8, first code 32, add 0xD116. Glyph g's cells g*8 + ...
    constexpr u32 Glyphs = 0x06042E4E;
    for (u32 i = 0; i < 64; ++i) m.write16(Glyphs + 2 * i, static_cast<u16>(i));
    put(Src, {'!', '"', 0});
    f_060284ae(12, 4, 96, Src);
    // Row 0: glyph 1 cells 4, 5; glyph 2 cells 8, 9. Row 1 starts a map row later.
    EXPECT_EQ(cell(4), 0xD116 + 4);
    EXPECT_EQ(cell(6), 0xD116 + 5);
    EXPECT_EQ(cell(8), 0xD116 + 8);
    EXPECT_EQ(cell(10), 0xD116 + 9);
    EXPECT_EQ(cell(132), 0xD116 + 6);
    EXPECT_EQ(cell(138), 0xD116 + 11);
    m.write16(Map + 300, 0xBEEF);
    put(Src, {0});
    f_060284ae(12, 300, 96, Src);
    EXPECT_EQ(cell(300), 0xBEEF) << "an empty string draws nothing";
    // A code below the first one wraps as a 16-bit glyph index: glyph 0xFFFF.
    m.write16(Glyphs + 0xFFFF * 8, 0x0123);
    put(Src, {0x1F, 0});
    f_060284ae(12, 400, 96, Src);
    EXPECT_EQ(cell(400), 0xD116 + 0x0123);

    // Font 0: 1 x 2 cells, stride 4, one digit, 126 bytes after each row.
    constexpr u32 Digits = 0x06042CEE;
    for (u32 i = 0; i < 64; ++i) m.write16(Digits + 2 * i, static_cast<u16>(0x100 + i));
    f_06028430(12, 20, 0, 7);
    EXPECT_EQ(cell(20), 0x2080 + 0x100 + 14);
    EXPECT_EQ(cell(148), 0x2080 + 0x100 + 15);
}

TEST_F(TextLibraryTest, GraphicRegistration) {
    m.write32(GraphicScratch, 0x060F0000);
    m.write32(GraphicNextCell0, 128);
    m.write32(GraphicNextCell1, 1);
    put(Src, {0, 1, 0, 1, 0xAB, 0xCD});
    for (u32 i = 0; i < 3 * 32 + 2; i += 2) m.write16(0x06071000 + i, static_cast<u16>(0x100 + i));
    f_06004f14(Src, 4 | 2, 0x06071000, 3); // bank 1, copied cells, block copied
    EXPECT_EQ(m.read32(GraphicTable), 0x060F0000u);
    EXPECT_EQ(m.read32(GraphicTable + 4), 1u);
    EXPECT_EQ(m.read32(GraphicNextCell1), 4u);
    EXPECT_EQ(m.read16(0x060F0004), 0xABCD);
    EXPECT_EQ(m.read32(GraphicScratch), 0x060F0006u);
    EXPECT_EQ(m.read32(GraphicScratchBytes), 6u);
    // The three cells go to bank 1's cell 1 as they are, and no further.
    EXPECT_EQ(m.read16(0x25E20000 + 32), 0x100);
    EXPECT_EQ(m.read16(0x25E20000 + 32 + 94), 0x100 + 94);
    EXPECT_EQ(m.read16(0x25E20000 + 128), 0);
    f_06004f14(Src, 0, 0, 0);
    EXPECT_EQ(m.read32(GraphicTable + 8), Src);
    EXPECT_EQ(m.read32(GraphicTable + 12), 1u) << "no cell data: the previous entry's cell";
    EXPECT_EQ(m.read32(GraphicCount), 2u);

    // Flags 8: the cells are the decoded stream, into bank 0 (flags & 3 clear). The stream
    // of one literal and an 18-byte match gives 19 bytes 0x41.
    put(0x06072000, {0x01, 0x41, 0xFF, 0xFF, 0x00, 0x00});
    f_06004f14(Src, 8, 0x06072000, 1);
    EXPECT_EQ(m.read32(GraphicTable + 20), 128u);
    EXPECT_EQ(m.read32(GraphicNextCell0), 129u);
    EXPECT_EQ(m.read8(0x25E00000 + 32 * 128 + 18), 0x41);
    EXPECT_EQ(m.read8(0x25E00000 + 32 * 128 + 19), 0);

    // A block copy takes (w x h) & 0x7FFF cells: 0x100 x 0x81 is 0x8100, so 0x100 cells.
    const u32 scratch = m.read32(GraphicScratch);
    put(Src, {0x01, 0x00, 0x00, 0x81});
    f_0600508a(Src, 2560, 4);
    EXPECT_EQ(m.read32(GraphicTable + 24), scratch);
    EXPECT_EQ(m.read32(GraphicTable + 28), 2560u);
    EXPECT_EQ(m.read32(GraphicScratch), scratch + 0x204);
    EXPECT_EQ(m.read32(GraphicScratchBytes), 6u + 0x204);
    EXPECT_EQ(m.read32(GraphicCount), 4u);
}

TEST_F(TextLibraryTest, FixedGraphics) {
    f_06003a3c();
    EXPECT_EQ(m.read32(GraphicCount), FixedGraphicCount);
    EXPECT_EQ(m.read32(GraphicTable + 8 * 65 + 4), 2560u);
    EXPECT_EQ(m.read32(GraphicTable + 8 * 0 + 4), 128u);
    EXPECT_EQ(m.read32(GraphicTable + 8 * 1 + 4), 278u);
    EXPECT_EQ(m.read32(GraphicTable + 8 * 183), 0x06059DF8u);
}

// Graphic k is a one-cell block of cell k at cell number 0x10 * k; every plane maps to Map.
TEST_F(TextLibraryTest, FixedScreenTextsAndGraphics) {
    constexpr u32 Blocks = 0x06071000;
    for (u32 k : {8u, 9u, 109u, 110u, 111u, 112u}) {
        m.write16(Blocks + 8 * k, 1);
        m.write16(Blocks + 8 * k + 2, 1);
        m.write16(Blocks + 8 * k + 4, static_cast<u16>(k));
        m.write32(GraphicTable + 8 * k, Blocks + 8 * k);
        m.write32(GraphicTable + 8 * k + 4, 0x10 * k);
    }
    auto graphic = [](u32 k, u32 palette) { return static_cast<u16>(0x10 * k + k + palette); };
    for (u32 p : {4u, 8u, 12u}) set_plane(p);

    f_0600330a();
    EXPECT_EQ(cell(3016), graphic(109, 0x3000));
    EXPECT_EQ(cell(198), graphic(111, 0x4000));
    EXPECT_EQ(cell(3074), graphic(110, 0x5000));

    f_06003430();
    EXPECT_EQ(cell(2304), graphic(9, 0));
    m.write8(0x06083255, 1); // the extra vehicle
    f_06003430();
    EXPECT_EQ(cell(1168), graphic(8, 0));

    m.write16(PadHeldPort2, 0x200);
    f_0600338c(0x04, 3);
    EXPECT_EQ(cell(3 * 128 + 22), 0) << "port 2 holds bit 0x200";
    m.write16(PadHeldPort2, 0);
    f_0600338c(0x04, 3);
    EXPECT_EQ(cell(3 * 128 + 22), graphic(112, 0x5000));

    put(0x06059ECE, {'A', 'B', 0});
    f_060032d4();
    for (u32 at : {0u, 0xD00u, 0xD80u}) {
        EXPECT_EQ(cell(at), 0xF041) << at;
        EXPECT_EQ(cell(at + 2), 0xF042) << at;
    }
}

} // namespace
} // namespace kel::vtr
