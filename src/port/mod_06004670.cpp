// Module 0x06004670..0x0600511E: display start-up and the graphic loaders.
#include "port/mod_06004670.h"

#include "port/console_memory.h"
#include "port/mod_06026ce0.h"
#include "port/mod_060280c4.h"
#include "port/thunks.h"
#include "port/work_ram.h"

namespace kel::vtr {

using namespace mem;

// ---- Drawing library: font table and graphic registration ----

namespace {

// This is a host-side row, not a memory image: f_06004670 stores each field at its own descriptor
// offset and width.
struct FontRow {
    u32 glyphs;
    u16 cell_add;
    u8 width, height, stride, first_or_digits;
    u16 row_skip;
};
// In each row the stride is 2 * width * height, two bytes per map cell. Where row_skip is not 0 it
// is 128 - 2 * width * digits, the way from the end of one cell row to the start of the next: 128
// - 2 * 2 * 3 = 116. Rows 6 and 7 differ only in cell_add.
constexpr FontRow Fonts[14] = {
    {0x06042CEE, 0x2080, 1, 2, 4, 1, 126},  {0x06042CEE, 0x2080, 1, 2, 4, 2, 124},
    {0x06042D72, 0x1080, 2, 2, 8, 3, 116},  {0x06042D1A, 0x1080, 2, 2, 8, 3, 116},
    {0x06042DCA, 0x1080, 2, 3, 12, 2, 120}, {0x06042CBC, 0x1080, 1, 1, 2, 2, 124},
    {0x06042CD2, 0x1080, 1, 1, 2, 0, 0},    {0x06042CD2, 0x0080, 1, 1, 2, 0, 0},
    {0x06042E4E, 0xD116, 2, 2, 8, 32, 0},   {0x06042CBC, 0x7080, 1, 1, 2, 1, 126},
    {0x0604304E, 0xD116, 2, 2, 8, 0, 0},    {0x06042CBC, 0x0080, 1, 1, 2, 1, 126},
    {0x06059CC0, 0x01F7, 1, 2, 4, 32, 0},   {0x06059DC0, 0x91F7, 1, 2, 4, 0, 0},
};

constexpr u32 Bank0Cells = 0x25E00000;
constexpr u32 Bank1Cells = 0x25E20000;

// Flags 4: the block (header and cells) is copied to the scratch area and the copy is used.
u32 copy_block_to_scratch(u32 block) {
    // The header is two 16-bit dimensions, followed by two bytes per cell: a 4 by 3 block has 12
    // cells and takes 28 bytes.
    const u32 cells = (static_cast<u32>(rd16(block)) * rd16(block + 2)) & 0x7FFF;
    const u32 size = 2 * cells + 4;
    const u32 copy = rd32(GraphicScratch);
    f_0602761e(copy, block, size);
    // The scratch pointer only moves forward here, so earlier copies stay valid for the table
    // entries that refer to them.
    wr32(GraphicScratch, copy + size);
    wr32(GraphicScratchBytes, rd32(GraphicScratchBytes) + size);
    return copy;
}

// Entries are eight bytes, block address then first cell number, and the HUD code finds them by
// byte offset. Registration order therefore fixes each graphic's offset: the fifth one is at 32.
void add_graphic(u32 block, u32 cell) {
    const u32 count = rd32(GraphicCount);
    wr32(GraphicTable + 8 * count, block);
    wr32(GraphicTable + 8 * count + 4, cell);
    wr32(GraphicCount, count + 1);
}

} // namespace

void f_06004670() {
    for (u32 i = 0; i < 14; ++i) {
        const u32 a = FontTable + FontDescriptor::Size * i;
        const FontRow& f = Fonts[i];
        wr32(a + FontDescriptor::GlyphMap, f.glyphs);
        wr16(a + FontDescriptor::CellAdd, f.cell_add);
        wr8(a + FontDescriptor::Width, f.width);
        wr8(a + FontDescriptor::Height, f.height);
        wr8(a + FontDescriptor::Stride, f.stride);
        wr8(a + FontDescriptor::FirstOrDigits, f.first_or_digits);
        wr16(a + FontDescriptor::RowSkip, f.row_skip);
    }
}

void f_06004f14(u32 block, u32 flags, u32 cell_data, u32 cell_count) {
    if (flags & 4) block = copy_block_to_scratch(block);
    u32 cell;
    if (cell_data != 0) {
        const u32 next_word = (flags & 3) ? GraphicNextCell1 : GraphicNextCell0;
        const u32 base = (flags & 3) ? Bank1Cells : Bank0Cells;
        cell = rd32(next_word);
        // A cell is 32 bytes, so cell 0x100 of bank 1 lies at 0x25E22000.
        const u32 dest = base + 32 * cell;
        if (flags & 8)
            f_06028654(cell_data, dest);
        else
            f_0602761e(dest, cell_data, cell_count * 32);
        // The counter moves by cell_count in both branches, so with flag 8 the caller must still
        // pass the number of cells to reserve.
        wr32(next_word, cell + cell_count);
    } else {
        // Without cell data the new block shares the cells of the last registered graphic, so at
        // least one must already be in the table.
        cell = rd32(GraphicTable + 8 * (rd32(GraphicCount) - 1) + 4);
    }
    add_graphic(block, cell);
}

// The caller chooses the cell, so neither bank counter moves, and flag 4 is the only flag
// examined.
void f_0600508a(u32 block, u32 cell, u32 flags) {
    if (flags & 4) block = copy_block_to_scratch(block);
    add_graphic(block, cell);
}

uint32_t entry_06004670(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06004670>(r4, r5, r6, r7);
}
uint32_t entry_06004f14(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06004f14>(r4, r5, r6, r7);
}
uint32_t entry_0600508a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600508a>(r4, r5, r6, r7);
}

} // namespace kel::vtr
