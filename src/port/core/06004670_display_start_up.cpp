// Module 0x06004670..0x0600511E: the display start-up: ZRA2 memory and screens, the first field,
// the V-blank handlers, the peripherals and the start-up graphics.

#include "port/core/06004670_display_start_up.h"

#include "port/arith.h"
#include "port/console_memory.h"
#include "port/core/06003000_main_loop.h"
#include "port/core/06012b58_file_layer.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/06036e90_screen_library.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/06039250_controller_library.h"
#include "port/core/core_ram.h"
#include "port/modes/060088cc_game_states.h"
#include "port/thunks.h"
#include "vtr/machine.h"

namespace kel::vtr {

namespace {

// Brings the display up from cleared video memory, then keeps the font and graphic tables that
// drawing code looks up. f_06004a98 drives the start-up in a fixed order: interrupts are masked,
// the V-blank handlers installed, one descriptor on the port stack refilled for screen after
// screen, and the graphics file loaded once a frame wait has passed with the display bit cleared.
// The table functions keep their state in console RAM: an append-only graphic table with its
// count, a scratch pointer and a next-cell counter for either cell bank. The order of registration
// therefore decides both a graphic's index and its cells.
constexpr uint32_t kBiosSetMxuVector = 0x06000300;
constexpr uint32_t kBiosChangeMask = 0x06000344;

constexpr uint32_t kZra2DisplayRegister = 0x060A3D88;
constexpr uint32_t kZra2RamControl = 0x060A3D96;
constexpr uint32_t kZra2CyclePatterns = 0x060A3D98;
constexpr uint32_t kZra2ImageDirty = 0x060635AC;
constexpr uint32_t kZra2ScreenSelect = 0x060635A8;
constexpr uint32_t kFrameReady = 0x060635C4;
constexpr uint32_t kLineScroll = 0x06087C84;

// The routine's address is read from RAM at the moment of the call. Mask bits missing from `keep`
// are cleared first, then the bits in `set` are raised.
void change_mask(uint32_t keep, uint32_t set) {
    Machine& m = *machine();
    m.call(m.read32(kBiosChangeMask), keep, set, 0);
}

// The dirty-flag handshake: the flag goes from `from` to `to` when it reads `from`.
void dirty_flag(uint16_t from, uint16_t to) {
    Machine& m = *machine();
    if (m.read16(kZra2ImageDirty) == from) m.write16(kZra2ImageDirty, to);
}

void display_off() {
    Machine& m = *machine();
    // Bit 15 alone is cleared, so 0x8123 would become 0x0123. The dirty flag is raised after the
    // edit, once the new value is in place.
    m.write16(kZra2DisplayRegister, static_cast<uint16_t>(m.read16(kZra2DisplayRegister) & 0x7FFF));
    m.write16(kZra2ImageDirty, 1);
}

void wait_for_frame() {
    // 0xFFFFFF7C is the complement of 0x83, so this reopens the three bits that f_06004a98 closed.
    // It has to precede the wait, because the V-blank handlers cannot run while they are masked.
    change_mask(0xFFFFFF7C, 0);
    machine()->write32(kFrameReady, 1);
    f_06026ce0();
}

// Clears the descriptor in place: bytes +0..+8, halfword +10 and 16 words from +12.
void clear_descriptor_in_place(uint32_t d) {
    // The last word ends at +76, the size f_06004a98 allocates for the descriptor. Byte +9 is not
    // written.
    Machine& m = *machine();
    for (uint32_t i = 0; i <= 8; ++i) m.write8(d + i, 0);
    m.write16(d + 10, 0);
    for (uint32_t i = 0; i < 16; ++i) m.write32(d + 12 + 4 * i, 0);
}

// A normal screen whose four planes share one map: the screens 2 and 3.
void plain_screen(uint32_t d, uint32_t mapWord, uint32_t mask, uint32_t reg, uint16_t value) {
    Machine& m = *machine();
    clear_descriptor_in_place(d);
    scroll_descriptor_flags(d);
    const uint32_t map = m.read32(mapWord);
    scroll_descriptor_planes(d, map, map, map, map);
    f_06037660(mask, d);
    m.write16(reg, value);
}

} // namespace

// Bytes +4 and +7 are left as they were, so the descriptor must be prepared beforehand;
// plain_screen does this by zeroing it.
void scroll_descriptor_flags(uint32_t d) {
    Machine& m = *machine();
    m.write8(d + 0, 1);
    m.write8(d + 1, 0);
    m.write8(d + 2, 1);
    m.write8(d + 3, 0);
    m.write8(d + 5, 0);
    m.write8(d + 6, 0);
    m.write8(d + 8, 1);
}

void scroll_descriptor_planes(uint32_t d, uint32_t a, uint32_t b, uint32_t c, uint32_t e) {
    Machine& m = *machine();
    m.write32(d + 12, a);
    m.write32(d + 16, b);
    m.write32(d + 20, c);
    m.write32(d + 24, e);
}

void f_06004a98() {
    Machine& m = *machine();
    // The guard gives both allocations back on return, so nothing may hold on to d or e after this
    // function.
    restore_port_stack guard(m);
    const uint32_t d = port_stack_alloc(76); // scroll-screen descriptor
    const uint32_t e = port_stack_alloc(16);

    change_mask(0xFFFFFFFF, 0x83);
    // Covers 0x80000 bytes, the 512 KB of VRAM, as 131072 word writes, before any map or cell is
    // placed there.
    for (uint32_t a = 0x25E00000; a < 0x25E80000; a += 4) m.write32(a, 0);
    f_06038300();
    f_06036f0c(0, 0, 1);
    // Replaces the top four bits with 1 and keeps the lower twelve: 0xF3FF would become 0x13FF.
    m.write16(kZra2RamControl,
              static_cast<uint16_t>((m.read16(kZra2RamControl) & 0x0FFF) | 0x1000));
    dirty_flag(0, 1);
    m.write16(0x06086028, 0x8000);
    f_06036e90(0x25F00FFE, 1, 0x06086028);
    m.write32(0x25FE00A4, 2);
    m.vblankOut(); // the display period of the first field begins
    // Both handlers go in while change_mask still holds their interrupts back. The second address,
    // 0x06007268, is the handler that counts V-blanks and grants frame changes.
    m.call(m.read32(kBiosSetMxuVector), 0x40, 0x06006F3C, 0);
    m.call(m.read32(kBiosSetMxuVector), 0x41, 0x06007268, 0);
    f_0603950c(2, 2, 16, 5, 0x06063DA8, 0);
    f_06038e54(1);

    // Normal screen 0.
    m.write32(0x06061294, 0x25E58000);
    m.write32(0x060612AC, 0x25E58000);
    f_06037618(d);
    scroll_descriptor_flags(d);
    const uint32_t g = m.read32(0x060612AC);
    // The offset is signed: a halfword of 0xF800 would place h 0x800 bytes below g, not 0xF800
    // above it. The planes then alternate g, h, g, h.
    const uint32_t h = g + static_cast<uint32_t>(sext16(m.read16(0x06004BC0)));
    scroll_descriptor_planes(d, g, h, g, h);
    f_06037660(4, d);
    m.write16(0x060A3DB8, 0xC024);
    // The flag is lowered before the screen is selected and changed, and raised again afterwards.
    // The same bracket surrounds the later updates of screen 1.
    dirty_flag(1, 0);
    m.write32(kZra2ScreenSelect, 4);
    f_06038794(0x10000, 0x10000);
    dirty_flag(0, 1);

    // Normal screen 1, with its line scroll.
    m.write32(0x06061298, 0x25E5C000);
    m.write32(0x060612B0, 0x25E5C000);
    f_06037618(d);
    scroll_descriptor_flags(d);
    const uint32_t map1 = m.read32(0x060612B0);
    scroll_descriptor_planes(d, map1, map1, map1, map1);
    f_06037660(8, d);
    m.write16(0x060A3DBA, 0xC044);
    dirty_flag(1, 0);
    m.write32(kZra2ScreenSelect, 8);
    f_0603806c(kLineScroll);
    dirty_flag(0, 1);
    dirty_flag(1, 0);
    m.write32(kZra2ScreenSelect, 8);
    // These fields are set between f_0603806c and f_06038120, which both receive the same block.
    // The two addresses written next belong to it as well, at +8 and +12.
    m.write8(kLineScroll + 0, 0);
    m.write8(kLineScroll + 1, 0);
    m.write8(kLineScroll + 2, 0);
    m.write8(kLineScroll + 3, 1);
    m.write8(kLineScroll + 4, 0);
    m.write32(0x06087C8C, 0x25E5FE80);
    m.write32(0x06087C90, 0x25E5FF00);
    for (uint32_t a = 0x06089494; a < 0x06089594; a += 4) m.write32(a, 0);
    f_06038120(kLineScroll);
    f_06038794(0x10000, 0x10000);
    dirty_flag(0, 1);

    // Normal screens 2 (the text buffer) and 3.
    m.write32(0x0606129C, 0x060612C4);
    // Here the two words differ: the first holds a work-RAM address, the second the VRAM map.
    // plain_screen is given the second, so the planes point into VRAM.
    m.write32(0x060612B4, 0x25E5E000);
    plain_screen(d, 0x060612B4, 16, 0x060A3DBC, 0xC000);
    m.write32(0x060612A0, 0x25E7E000);
    m.write32(0x060612B8, 0x25E7E000);
    plain_screen(d, 0x060612B8, 32, 0x060A3DBE, 0xC060);

    m.write32(e + 0, 0);
    m.write32(e + 4, 0);
    m.write8(e + 8, 1);
    m.write8(e + 9, 1);
    for (uint32_t i = 10; i <= 13; ++i) m.write8(e + i, 0);
    f_060370e4(e);

    for (uint32_t i = 0; i < 16; i += 2)
        m.write16(kZra2CyclePatterns + i, m.read16(0x06059F20 + i));
    for (uint32_t mask : {0x100u, 4u, 8u, 16u, 32u, 1u}) f_06038bd4(mask, 0);
    display_off();
    wait_for_frame();

    // The interrupts are closed again for the load and table set-up below; the final
    // wait_for_frame reopens them.
    change_mask(0xFFFFFFFF, 0x83);
    // The load must come first, since f_06003578 distributes the contents of this file. f_06003a3c
    // then resets the graphic table, so anything registered earlier would be lost.
    f_06012c3c(GraphicsFileName, 0x002A0000);
    f_06003578();
    f_06003a3c();
    f_06004670();
    f_0600a026();

    m.write16(0x060A3DA8, 15);
    m.write16(kZra2ImageDirty, 1);
    wait_for_frame();
}

uint32_t entry_06004a98(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06004a98>(r4, r5, r6, r7);
}

using namespace mem;

// ---- Drawing library: font table and graphic registration ----

namespace {

// Host-side image of one font descriptor; f_06004670 writes it out field by field, so the layout
// here need not match the one in console RAM.
struct FontRow {
    u32 glyphs;
    u16 cell_add;
    u8 width, height, stride, first_or_digits;
    u16 row_skip;
};
// In these rows stride is 2 * width * height, and a non-zero row_skip is 128 - 2 * width *
// first_or_digits. The third row has width 2, height 2 and 3 digits: stride 8, skip 128 - 12 =
// 116. Keep these in step when changing a size.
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
// Bank 1 starts 0x20000 bytes after bank 0, which is 4096 cells of 32 bytes.
constexpr u32 Bank1Cells = 0x25E20000;

// Flags 4: the block (header and cells) is copied to the scratch area and the copy is used.
u32 copy_block_to_scratch(u32 block) {
    // The first two halfwords are the dimensions, followed by one halfword per cell. A 4 by 3
    // block has 12 cells and takes 2 * 12 + 4 = 28 bytes.
    const u32 cells = (static_cast<u32>(rd16(block)) * rd16(block + 2)) & 0x7FFF;
    const u32 size = 2 * cells + 4;
    const u32 copy = rd32(GraphicScratch);
    f_0602761e(copy, block, size);
    wr32(GraphicScratch, copy + size);
    wr32(GraphicScratchBytes, rd32(GraphicScratchBytes) + size);
    return copy;
}

void add_graphic(u32 block, u32 cell) {
    // The old count is the new graphic's index; it is raised last, after both fields are filled.
    const u32 count = rd32(GraphicCount);
    wr32(GraphicTable + GraphicEntry::Size * count + GraphicEntry::Block, block);
    wr32(GraphicTable + GraphicEntry::Size * count + GraphicEntry::Cell, cell);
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
    // From here on `block` is the copy, so the table entry does not depend on the caller's buffer.
    if (flags & 4) block = copy_block_to_scratch(block);
    u32 cell;
    if (cell_data != 0) {
        // Counter and base address are picked by the same test and must stay paired. With bank 0
        // at cell 100, data goes to 0x25E00000 + 3200 = 0x25E00C80; six cells then move the
        // counter to 106.
        const Word<u32> next_word = (flags & 3) ? GraphicNextCell1 : GraphicNextCell0;
        const u32 base = (flags & 3) ? Bank1Cells : Bank0Cells;
        cell = rd32(next_word);
        const u32 dest = base + 32 * cell;
        if (flags & 8)
            f_06028654(cell_data, dest);
        else
            f_0602761e(dest, cell_data, cell_count * 32);
        // The counter moves by cell_count for decoded data too, so the caller must pass the
        // decoded size in cells.
        wr32(next_word, cell + cell_count);
    } else {
        // Without cell data the new block shares the cells of the graphic registered just before
        // it, so at least one must already exist.
        cell =
            rd32(GraphicTable + GraphicEntry::Size * (rd32(GraphicCount) - 1) + GraphicEntry::Cell);
    }
    add_graphic(block, cell);
}

// For cells already placed by other means: the caller names the cell, and neither next-cell
// counter moves.
void f_0600508a(u32 block, u32 cell, u32 flags) {
    if (flags & 4) block = copy_block_to_scratch(block);
    add_graphic(block, cell);
}

// Graphic data into ZRA2 VRAM: R5 is the offset from VRAM (from VRAM + 0x20000 when R7 & 3
// is non-zero); with R7 & 8 the source is decoded, else R6 bytes are copied as 32-bit words.
uint32_t entry_0600511e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    // R5 counts bytes, not cells: 0x100 gives 0x25E00100 or 0x25E20100. Nothing is registered and
    // no counter moves.
    const uint32_t dest = r5 + ((r7 & 3) != 0 ? 0x25E20000u : 0x25E00000u);
    if ((r7 & 8) != 0)
        f_06028654(r4, dest);
    else
        f_06027630(dest, r4, r6);
    return 0;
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
