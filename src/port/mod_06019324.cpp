// Module 0x06019324..0x0601AAE8: main menu and options. The main menu has four entries: the
// timed and the untimed race, the options and the records screen; Up and Down move between
// them, the current one blinks, A or C takes it and B goes back to the title. The options
// screens are still to be carried over; the output-mode request is built.
#include "port/mod_06019324.h"

#include "port/console_memory.h"
#include "port/mod_06012f80.h"
#include "port/mod_0601d5f4.h"
#include "port/mod_06026ce0.h"
#include "port/mod_060280c4.h"
#include "port/mod_06038044.h"
#include "port/thunks.h"
#include "port/work_ram.h"
#include "vtr/machine.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

// Routines of other modules, still to be carried over.
constexpr u32 kButtonScreenReset = 0x06026110;

constexpr u16 kDown = 0x2000, kUp = 0x1000, kA = 0x0400, kC = 0x0200, kB = 0x0100;
constexpr u32 kPlane1 = 4, kPlane3 = 12;
constexpr u32 kFont = 144;
constexpr u32 kDisplayOn = 0x40000000, kDisplayOff = 0x80000000, kTextCopy = 4;

u16 pad_new() {
    return rd16(frame::PadBlock + frame::PadNew);
}
// Adds to the mask, so requests already pending are kept.
void request(u32 bits) {
    wr32(frame::VblankRequestMask, rd32(frame::VblankRequestMask) | bits);
}
void frame_wait() {
    wr32(frame::FrameReady, 1);
    f_06026ce0();
}
// Read as signed so that the step up from entry 0 gives -1 and can be tested against 0.
s32 entry() {
    return sext8(rd8(MenuEntry));
}
void set_entry(s32 e) {
    wr8(MenuEntry, static_cast<u8>(e));
}
// Graphic entry n into plane p at the offset, with its cell number plus the palette bits.
void put_graphic(u32 p, u32 n, u32 offset, u32 palette_bits) {
    const u32 g = GraphicTable + 8 * n;
    f_06028400(p, rd32(g), offset, rd32(g + 4) + palette_bits);
}
// Each place is a column byte and a row byte; a cell takes 2 bytes and a row 128. Column 10, row 5
// gives 20 + 640 = 660.
u32 entry_offset(u32 e) {
    return 2 * rd8(MenuEntryPlaces + 2 * e) + 128 * rd8(MenuEntryPlaces + 2 * e + 1);
}
// The count should be even, as an odd one copies a byte more.
void copy_words(u32 dest, u32 source, u32 bytes) {
    for (u32 k = 0; k < bytes; k += 2) wr16(dest + k, rd16(source + k));
}
// The flag, counter and variant are written on every call, before f_060197f4 looks for a press.
// Both race entries lead to state 12, and only RaceVariant tells them apart.
void race_entry(u8 variant) {
    wr8(MirrorFlag, 0);
    wr32(MirrorCounter, 0);
    wr8(RaceVariant, variant);
    f_060197f4(12);
}

} // namespace

// Callers add 0x4000 for the highlighted look and 0x2000 for the resting one.
void draw_menu_entry(u32 e, u32 cell_add) {
    put_graphic(kPlane3, rd16(MenuEntryGraphics + 2 * e), entry_offset(e), cell_add);
}

// The display is requested on last, after all six priorities are set.
void f_06019324() {
    static constexpr struct {
        u32 screens, priority;
    } kPriorities[] = {{256, 1}, {4, 4}, {8, 5}, {16, 6}, {32, 7}, {1, 0}};
    for (const auto& p : kPriorities) f_06038bd4(p.screens, p.priority);
    request(kDisplayOn);
}

// The destinations lie in VDP2 colour RAM. The third and fourth blocks join up: 32 + 224 bytes
// fill 0x600 to 0x6FF.
void f_0601938c() {
    copy_words(0x25F00540, 0x0605CE9C, 32);
    copy_words(0x25F00000, 0x0605CD9C, 32);
    copy_words(0x25F00600, 0x0605CF9C, 32);
    copy_words(0x25F00620, 0x0605CEBC, 224);
    copy_words(0x25F00780, 0x06049DC4, 128);
}

// Clears MenuFrozen, which leaving with B sets, and asks for a full redraw by f_0601950c.
// MenuEntry is left alone, so the menu opens on the entry last kept there.
void f_060193f4() {
    wr8(OptionsCursor, 0);
    wr8(OptionsRedraw, 1);
    wr8(ControllerPage, 0);
    wr8(OptionsLock, 0);
    wr8(MenuFrozen, 0);
    post_sound_request(0xAE0003FF);
    // The off request and two frame waits come before the loads, so that colours and graphics are
    // not replaced in view; f_06019324 asks for the display again at the end.
    request(kDisplayOff);
    frame_wait();
    frame_wait();
    f_0601938c();
    f_0601a73e();
    f_06028654(0x25E76174, 0x25E34000);
    f_06028654(0x25E761FC, 0x25E17700);
    for (u32 screens : {8u, 16u, 32u}) f_06014884(screens, 0, 0);
    f_0602853e(kPlane1);
    f_0602853e(kPlane3);
    request(kTextCopy);
    text_buffer_clear();
    put_graphic(kPlane1, 117, 0, 0xA000);
    f_06019324();
}

// A redraw puts the other entries in their resting look, which also restores one left blank by the
// blink when the cursor moved off it. The current entry is drawn by the blink part alone.
void f_0601950c() {
    const u32 current = static_cast<u32>(entry());
    if (rd8(OptionsRedraw) != 0) {
        put_graphic(kPlane3, 118, 20, 0x1000);
        for (u32 e = 0; e < 4; ++e)
            if (e != current) draw_menu_entry(e, 0x2000);
        wr8(OptionsRedraw, 0);
    }
    // Tested after the redraw, so a frozen menu still finishes a pending redraw but no longer
    // blinks.
    if (rd8(MenuFrozen) != 0) return;
    const u8 blink = rd8(MenuBlink);
    if (blink <= 15) {
        draw_menu_entry(current, 0x4000);
    } else {
        // Counts 16 to 31 blank the entry, and 31 restarts the cycle. The second blank text goes
        // two map rows lower, 256 / 128 = 2.
        const u32 offset = entry_offset(current);
        f_060284ae(kPlane3, offset, kFont, rd32(MenuBlankText));
        f_060284ae(kPlane3, offset + 256, kFont, rd32(MenuBlankText));
        if (blink > 30) wr8(MenuBlink, 0);
    }
}

// B is handled first and returns, so it wins over a move or a selection in the same frame.
// Otherwise the cursor moves before the entry's handler is called, so A or C pressed together with
// Down takes the new entry.
void f_060196a4() {
    machine()->call(kButtonScreenReset, 0, 0, 0);
    const u16 w = pad_new();
    if ((w & kB) != 0) {
        draw_menu_entry(static_cast<u32>(entry()), 0x2000);
        // Entries 2 and 3 fall back to 0, while 0 and 1 are remembered for the next visit.
        if (entry() > 1) set_entry(0);
        wr32(frame::VblanksThisFrame, 0);
        wr8(MenuBlink, 0);
        wr32(GameState, 4);
        wr8(OptionsRedraw, 1);
        wr8(MenuFrozen, 1);
        return;
    }
    if ((w & kDown) != 0) {
        wr8(OptionsRedraw, 1);
        // A count of 5 lies in the visible part of the blink, so the newly chosen entry shows at
        // once.
        wr8(MenuBlink, 5);
        // Wraps at both ends: Down from 3 gives 0, Up from 0 gives 3. With both pressed, Down
        // wins.
        set_entry(entry() + 1 > 3 ? 0 : entry() + 1);
    } else if ((w & kUp) != 0) {
        wr8(OptionsRedraw, 1);
        wr8(MenuBlink, 5);
        set_entry(entry() - 1 < 0 ? 3 : entry() - 1);
    }
    wr8(MenuRepeat, static_cast<u8>(rd8(MenuRepeat) + 1));
    wr8(MenuBlink, static_cast<u8>(rd8(MenuBlink) + 1));
    // The handler table is indexed by the entry, which must stay within 0 to 3; the handler
    // receives the address of MenuRepeat, not its value.
    machine()->call(rd32(MenuEntryHandlers + 4 * static_cast<u32>(entry())), MenuRepeat, 0, 0);
}

// Does nothing without a new press of A or C. The entry is drawn highlighted before the frame
// wait, as the press may have come while the blink had it blanked.
void f_060197f4(u32 next_state) {
    if ((pad_new() & (kA | kC)) == 0) return;
    wr32(frame::VblanksThisFrame, 0);
    wr8(MenuBlink, 0);
    wr32(GameState, next_state);
    draw_menu_entry(static_cast<u32>(entry()), 0x4000);
    frame_wait();
}

void f_060198a4() {
    race_entry(0);
}
void f_060198b8() {
    race_entry(1);
}
void f_060198cc() {
    f_060197f4(8);
}
void f_060198d0() {
    f_060197f4(10);
}

// f_060193f4 calls this on each menu set-up, so the sound driver is told the current setting
// again. Any nonzero setting sends the same request.
void f_0601a73e() {
    post_sound_request(rd8(modes::AudioOutput) != 0 ? 0xAE0007FF : 0xAE0006FF);
}

uint32_t entry_06019324(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06019324>(r4, r5, r6, r7);
}
uint32_t entry_0601938c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601938c>(r4, r5, r6, r7);
}
uint32_t entry_060193f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060193f4>(r4, r5, r6, r7);
}
uint32_t entry_0601950c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601950c>(r4, r5, r6, r7);
}
uint32_t entry_060196a4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060196a4>(r4, r5, r6, r7);
}
uint32_t entry_060197f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060197f4>(r4, r5, r6, r7);
}
uint32_t entry_060198a4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060198a4>(r4, r5, r6, r7);
}
uint32_t entry_060198b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060198b8>(r4, r5, r6, r7);
}
uint32_t entry_060198cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060198cc>(r4, r5, r6, r7);
}
uint32_t entry_060198d0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060198d0>(r4, r5, r6, r7);
}
uint32_t entry_0601a73e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601a73e>(r4, r5, r6, r7);
}

} // namespace kel::vtr
