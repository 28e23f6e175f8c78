// Module 0x0601B074..0x0601BE64: records screen and the race's backdrop counters. The player picks
// a course and a mode, with the three course pictures turning below, and reads the rankings five
// rows a page with the course's best lap. The attract demo's records window draws its rows with the
// same routines.
// Also used by the race.
#include "port/modes/0601b074_records_screen.h"

#include "port/console_memory.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/06012b58_file_layer.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/06039250_controller_library.h"
#include "port/core/core_ram.h"
#include "port/modes/0600f424_select_screens.h"
#include "port/modes/06012f80_name_entry.h"
#include "port/modes/06018166_race_init.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005174_view_and_hud.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

// ---- Backdrop scroll counters of a race ----

// The V-blank side turns the two counters into the backdrop's line-table address. The turn
// counter steps only on real ticks; a step below 0 or past 160 puts it back to 0.
void f_0601bdec() {
    const u32 car = rd32(ViewedCar);
    // The 1 keeps the backdrop moving when the car stands still. A display speed of 320 gives 320
    // / 32 + 1 = 11, which split_tick_step turns into the step of this pass.
    const s32 e = add32(div32(as_s32(rd32(car + FlowCar::DisplaySpeed)), 32), 1);
    // From here on, speed holds the new scroll counter and not the speed of the car.
    const u32 speed = rd32(frame::BackdropScrollY) + as_u32(split_tick_step(e));
    wr32(frame::BackdropScrollY, speed);
    if (race::subframe_of_pass() != 0) {
        // The counter wraps by one subtraction: 81 becomes 1 and 80 stays. This holds the range
        // only while a single step is 80 or less.
        if (speed > 80) wr32(frame::BackdropScrollY, speed - 80);
        // Leaving before the heading is read keeps PreviousHeading at the last real tick, so the
        // next turn is measured over the whole tick.
        return;
    }
    const u32 heading = rd32(car + 32);
    // The difference is taken unsigned and then read as signed, so the sign stays right when the
    // heading wraps: from 1 to 0xFFFFFFFF gives 2, not a huge turn.
    const s32 turn = as_s32(rd32(PreviousHeading) - heading);
    u32 counter = rd32(frame::BackdropScrollX);
    if (turn > 0) counter += 2;
    if (turn < 0) counter -= 2;
    if (speed > 80) wr32(frame::BackdropScrollY, speed - 80);
    // One unsigned test catches both ends: 0 - 2 wraps to 0xFFFFFFFE and 160 + 2 is 162, and both
    // become 0.
    wr32(frame::BackdropScrollX, counter > 160 ? 0u : counter);
    wr32(PreviousHeading, heading);
}

uint32_t entry_0601bdec(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601bdec>(r4, r5, r6, r7);
}

namespace {

constexpr u16 kRight = 0x8000, kLeft = 0x4000, kDown = 0x2000, kUp = 0x1000;
constexpr u16 kStart = 0x0800, kA = 0x0400, kC = 0x0200, kB = 0x0100;
constexpr u32 kPlane1 = 4, kPlane2 = 8, kPlane3 = 12;
constexpr u32 kTextFont = 96, kTimeFont = 120;
// Fonts are passed to f_060284ae as byte offsets from FontTable, hence the subtraction.
constexpr u32 kWindowFont = 0x060636F0 - FontTable; // the font entry of the window's lines
constexpr u32 kDisplayOn = 0x40000000, kDisplayOff = 0x80000000;
constexpr u32 kCourses = 3;
constexpr u32 kRowsPerPage = 5;

u16 pad_new() {
    return rd16(frame::PadBlock + frame::PadNew);
}
void request(u32 bits) {
    // The bits are added to the mask so that requests still waiting for the V-blank are kept.
    wr32(frame::VblankRequestMask, rd32(frame::VblankRequestMask) | bits);
}
void frame_wait() {
    wr32(frame::FrameReady, 1);
    f_06026ce0();
}
// Graphic entry n into plane p at the offset, with its cell number plus the palette bits.
void put_graphic(u32 p, u32 n, u32 offset, u32 palette_bits) {
    const u32 g = GraphicTable + GraphicEntry::Size * n;
    // The palette number sits in the top four bits of a map word, so 0xC000 is palette 12. The
    // bits are added, not masked, so a cell number of 0x1000 or more would change the palette.
    f_06028400(p, rd32(g + GraphicEntry::Block), offset,
               rd32(g + GraphicEntry::Cell) + palette_bits);
}
u32 place(u32 column, u32 row) {
    // A map cell takes 2 bytes and a row has 64 cells, which is 128 bytes. The offset 3206 used
    // below is column 3, row 25.
    return 2 * column + 128 * row;
}
void copy_words(u32 dest, u32 source, u32 bytes) {
    for (u32 k = 0; k < bytes; k += 2) wr16(dest + k, rd16(source + k));
}
s32 choice(u32 n) {
    return get(RecordsChoice[n]);
}
s32 cursor() {
    return get(RecordsCursor);
}
u32 ranking_table(u32 course, u32 mode) {
    // RecordsPairIndex picks one of the two tables kept for each course and mode.
    return rd32(RankingList[2 * (3 * course + mode) + rd8(RecordsPairIndex)]);
}
// A 4-byte text of the game's data on the port stack, as the drawing reads it from there.
u32 stack_text(u32 source) {
    // The copy lasts only until the caller's restore_port_stack goes out of scope, so each caller
    // needs one. The text and its end mark must fit in 4 bytes.
    const u32 at = port_stack_alloc(4);
    wr32(at, rd32(source));
    return at;
}
void draw_time(u32 p, u32 offset, u32 time) {
    f_060284ae(p, offset, kTimeFont, f_06005dd4(as_s32(time)));
}
void draw_list() {
    f_0601ba50(static_cast<u32>(choice(0)), static_cast<u32>(choice(1)),
               static_cast<u32>(get(RecordsFirstRow)));
}
void leave() {
    // f_0601b418 returns this flag at the end of the same pass, after its remaining drawing.
    wr8(RecordsLeave, 1);
    f_06018e70();
}

} // namespace

u32 f_0601b074() {
    // Start and end are the same point, 352, 256, outside the 352 by 224 picture, so the window
    // covers none of it.
    return f_06039100(0, 48, 48, 0, 352, 256, 352, 256);
}

void f_0601b09a(u32 course, u32 mode, u32 first) {
    // The attract window starts its rows at map row 6; the records screen starts them at row 10.
    f_0601bbcc(ranking_table(course, mode), first, 6);
}

void f_0601b0d8() {
    for (u32 i = 0; i < 5; ++i) {
        // 384 bytes is three map rows, the spacing of the ranking rows. 772 is column 2, row 6,
        // where f_0601bbcc puts the first rank for the attract window.
        const u32 step = 384 * i;
        f_060284ae(kPlane2, 772 + step, kWindowFont, RecordsWindowLine);
        f_060284ae(kPlane2, 962 + step, kTextFont, RecordsMarkBlank);
        f_060284ae(kPlane3, 842 + step, kTextFont, RecordsMarkBlank);
    }
}

void f_0601b160() {
    wr32(TextureEntryCount, 0);
    wr32(TextureCursor, 0x20D8);
    f_06039250(CommandTableBase.addr);
    f_060393fc(0, 0, 0, 351, 223);
    wr32(CommandCountWord, 0);
    // 0x8000 in the first word of a VDP1 command ends the list, so the table starts out empty.
    wr16(rd32(CommandTableBase), 0x8000);
    f_06012c3c(RecordsTextureFile, CommonTextureData);
    // The table location counts in units of 8 bytes. The colours come from the start of the file
    // just loaded, so the load has to come first.
    const u32 colours = rd32(CommandTableBase) + 8 * rd32(ColourTableLocation);
    for (u32 k = 0; k < 1600; k += 4) wr32(colours + k, rd32(CommonTextureData + k));
    static constexpr struct {
        u32 id, colour, data;
    } kPictures[kCourses] = {
        {257, 0x78, 0x002A4B46}, {258, 0x7C, 0x002A5313}, {259, 0x80, 0x002A5B86}};
    // The second set shows the same pictures with other colours, for courses that aren't chosen.
    // Each alias names an existing texture, so the pictures are registered before the aliases.
    static constexpr struct {
        u32 id, existing, colour;
    } kAliases[kCourses] = {{260, 257, 0x84}, {261, 258, 0x88}, {262, 259, 0x8C}};
    for (int n = 0; n < 3; ++n) {
        for (const auto& t : kPictures) f_06007658(t.id, 0xB40, t.colour, t.data);
        for (const auto& a : kAliases) f_06007540(a.id, a.existing, a.colour);
    }
    wr16(FrontSpriteCount, 0);
    // The display goes off before the palettes and maps are rewritten. The request is only a mask
    // bit for the V-blank side, so frames have to pass before it takes effect.
    request(kDisplayOff);
    frame_wait();
    frame_wait();
    f_0602766c(0x25F00540, 0x0604842C, 64);
    f_0602766c(0x25F001A0, 0x060487EC, 32);
    f_06028654(0x25E6F9C4, 0x25E37700);
    f_06028654(0x25E75DDC, TitleMap);
    f_06028400(kPlane1, TitleMap, 0, 0xB000);
    f_06014884(16, 0, 0);
    f_06014884(32, 0, 0);
    static constexpr struct {
        u32 screens, priority;
    } kPriorities[] = {{256, 7}, {4, 0}, {8, 1}, {16, 6}, {32, 5}, {1, 0}};
    // VDP2 doesn't show a screen whose priority is 0.
    for (const auto& p : kPriorities) f_06038bd4(p.screens, p.priority);
    f_0602853e(kPlane3);
    text_buffer_clear();
    // The display comes back only after maps, priorities and the text buffer are ready, so
    // half-built contents aren't seen.
    request(kDisplayOn);
    // The choices of course and mode are not reset here, so they keep the values they had before.
    wr8(RecordsPage, 0);
    wr8(RecordsLeave, 0);
    wr8(RecordsCursor, 0);
    f_06018ddc(4, 4, 15);
}

u32 f_0601b418() {
    // Each page function picks the one for the next pass by writing RecordsPage. Set-up pages move
    // on by themselves: f_0601b48c writes 1, f_0601b566 writes 3 and f_0601b584 writes 4.
    // f_0601b644 goes back to 0.
    machine()->call(rd32(RecordsPages[rd8(RecordsPage)]), 0, 0, 0);
    f_06011af4(0x1000000, 0x1000000, 0x200000, 0x200000, 0x8000, 0x10000, 257);
    f_060078dc();
    // This counter times the blinking: bit 4 changes every 4 passes and bit 8 every 8.
    wr16(RecordsFrame, static_cast<u16>(rd16(RecordsFrame) + 1));
    return rd8(RecordsLeave);
}

void f_0601b48c() {
    // The list page writes its own colours over this range, so they are put back each time the
    // choice page is set up.
    copy_words(0x25F00020, 0x060485EC, 128);
    copy_words(0x25F00180, 0x060485CC, 32);
    text_buffer_clear();
    f_0602853e(kPlane3);
    put_graphic(kPlane2, 47, 22, 0xC000);
    wr8(RecordsPage, 1);
}

void f_0601b4d6() {
    // B is tested first and wins over the other buttons; the choices and the cursor stay as they
    // were.
    if ((pad_new() & kB) != 0) {
        leave();
        return;
    }
    // The choice is stepped before the cursor moves, so Left or Right pressed together with Up or
    // Down changes the item the cursor was on. The test for 2 below sees the new cursor.
    f_0601b7f4();
    f_0601b6dc();
    if ((pad_new() & (kStart | kA | kC)) == 0) return;
    // Entry 2 is the exit. The course and mode entries both open the list.
    if (cursor() == 2)
        leave();
    else
        wr8(RecordsPage, 2);
}

void f_0601b566() {
    wr8(RecordsPage, 3);
}

void f_0601b584() {
    copy_words(0x25F006C0, 0x0604866C, 96);
    copy_words(0x25F00720, 0x0604862C, 32);
    copy_words(0x25F00740, 0x060485EC, 32);
    // These 384 bytes cover 0x25F00000 to 0x25F0017F, including the colours that f_0601b48c wrote
    // at 0x25F00020.
    f_0602766c(0x25F00000, 0x0604996C, 384);
    f_0602853e(kPlane3);
    text_buffer_clear();
    put_graphic(kPlane2, 47, 22, 0xC000);
    // The first row has to be set before draw_list, which reads it.
    wr8(RecordsFirstRow, 0);
    draw_list();
    f_06014884(16, 0, 0);
    f_06014884(32, 0, 0);
    wr8(RecordsPage, 4);
}

void f_0601b644() {
    const u16 w = pad_new();
    if ((w & (kStart | kA | kC | kB)) != 0) {
        // Page 0 runs the set-up again, which restores the colours and clears what the list has
        // drawn.
        wr8(RecordsPage, 0);
        return;
    }
    s32 first = get(RecordsFirstRow);
    if ((w & kDown) != 0) {
        // The first row takes the values 0, 5, 10 and 15. Down from 15 gives 20 and wraps to 0; Up
        // from 0 gives -5 and wraps to 15.
        first += kRowsPerPage;
        if (first > 19) first = 0;
    } else if ((w & kUp) != 0) {
        first -= kRowsPerPage;
        if (first < 0) first = 15;
    } else {
        // Without a page change nothing is redrawn; the rows stay in the map planes.
        return;
    }
    wr8(RecordsFirstRow, static_cast<u8>(first));
    draw_list();
}

void f_0601b6dc() {
    const u16 w = pad_new();
    s32 c = cursor();
    if ((w & kUp) != 0) {
        c -= 1;
        if (c < 0) c = 2;
    } else if ((w & kDown) != 0) {
        c += 1;
        if (c > 2) c = 0;
    }
    wr8(RecordsCursor, static_cast<u8>(c));
    const bool lit = (rd16(RecordsFrame) & 4) != 0;
    for (u32 i = 0; i < 3; ++i) {
        // The entry under the cursor alternates between palettes 1 and 2, four passes each. The
        // others stay at 2.
        const u32 palette = static_cast<s32>(i) == c && lit ? 1 : 2;
        const u32 at = place(rd8(RecordsEntryColumns[i]), rd8(RecordsEntryRows[i]));
        put_graphic(kPlane2, 54 + i, at, palette << 12);
    }
}

void f_0601b7f4() {
    const u16 w = pad_new();
    const u32 n = static_cast<u32>(cursor());
    // The cursor can be 2, so the limits and the choices both need a third element even though
    // only the first two are drawn.
    const s32 limit = rd8(RecordsChoiceLimits[n]);
    s32 v = choice(n);
    if ((w & kLeft) != 0) {
        // The value wraps within 0 to limit - 1: with a limit of 3, Left from 0 gives 2 and Right
        // from 2 gives 0.
        v -= 1;
        if (v < 0) v = limit - 1;
    } else if ((w & kRight) != 0) {
        v += 1;
        if (v >= limit) v = 0;
    }
    wr8(RecordsChoice[n], static_cast<u8>(v));
    const s32 course = choice(0), mode = choice(1);
    const bool bright = (rd16(RecordsFrame) & 8) != 0;
    for (u32 i = 0; i < kCourses; ++i) {
        const bool chosen = static_cast<s32>(i) == course;
        // Course pictures: x, y = -44.0, half-sizes 47.0 and 28.0, texture 257 + i for the
        // chosen course and 260 + i for the others.
        f_06011af4(rd32(RecordsPictureX[i]), 0xFFD40000, 0x2F0000, 0x1C0000, 0x8000, 0x10000,
                   (chosen ? 257 : 260) + i);
        // The chosen label blinks between palettes 3 and 4 only while the cursor is on the course
        // line. With the cursor elsewhere it stays at 3, so the choice remains visible.
        const u32 palette = chosen && (bright || cursor() != 0) ? 3 : 4;
        put_graphic(kPlane2, 48 + i, place(rd8(RecordsLabelColumns[i]), rd8(RecordsCourseRow)),
                    palette << 12);
    }
    for (u32 j = 0; j < 3; ++j) {
        const bool chosen = static_cast<s32>(j) == mode;
        const u32 palette = chosen && (bright || cursor() != 1) ? 3 : 4;
        put_graphic(kPlane2, 51 + j, place(rd8(RecordsLabelColumns[j]), rd8(RecordsModeRow)),
                    palette << 12);
    }
}

void f_0601ba50(u32 course, u32 mode, u32 first) {
    // This gives the port stack space of the blank text back on return.
    restore_port_stack keep;
    const u32 blank = stack_text(RecordsListBlank);
    put_graphic(kPlane3, 54, 656, 0xA000);
    put_graphic(kPlane3, 55, 684, 0xA000);
    // The same graphics as on the choice page, so 48 + course and 51 + mode repeat what was picked
    // there.
    put_graphic(kPlane3, 48 + course, 912, 0x9000);
    put_graphic(kPlane3, 51 + mode, 940, 0x9000);
    // The five rows start at map rows 10, 13, 16, 19 and 22. The best lap follows at row 25, in
    // the same spacing.
    f_0601bbcc(ranking_table(course, mode), first, 10);
    put_graphic(kPlane3, 59, 3206, 0x6000);
    const u32 b = rd32(RecordBlockList[2 * course + rd8(RecordsPairIndex)]);
    // The blank goes down first, so an earlier name is gone even when this block has none.
    f_060284ae(kPlane2, 3236, kTextFont, blank);
    if (rd8(b + RecordBlock::Name) != 0)
        f_060284ae(kPlane2, 3236, kTextFont, b + RecordBlock::Name);
    draw_time(kPlane2, 3250, rd32(b + RecordBlock::BestLap));
}

u32 f_0601bbcc(u32 table, u32 first, u32 row) {
    restore_port_stack keep;
    const u32 blank = stack_text(RecordsRowBlank);
    for (u32 k = 0; k < kRowsPerPage; ++k) {
        // first is not checked here. It must be 15 or less, as the ranking has 20 entries and five
        // are read.
        const u32 i = first + k;
        const u32 e = table + RankingEntry::Size * i;
        // m is the start of the map row: with row 10 and k 2 it is 128 * 16 = 2048. The offsets
        // added to it are two bytes a column.
        const u32 m = 128 * (row + 3 * k);
        f_060284ae(kPlane2, m + 4, kTextFont, rd32(RankTexts[i]));
        // The previous page's name is still in the plane, so it is blanked before the new one is
        // drawn.
        f_060284ae(kPlane2, m + 18, kTextFont, blank);
        if (rd8(e + RankingEntry::Name) != 0) f_060284ae(kPlane2, m + 18, kTextFont, e);
        draw_time(kPlane2, m + 32, rd32(e + RankingEntry::Total));
        const u32 c = rd8(e + RankingEntry::Car);
        const u32 t = c < 12 ? c : c - 12;
        // Codes from 12 up are mirror cars, and t of 10 or 11 is the alternate vehicle. Code 15
        // gives t 3, graphic 61 and palette 3; code 23 gives t 11, graphic 63 and palette 11.
        const u32 mark = c < 12 ? (t < 10 ? 60 : 62) : (t < 10 ? 61 : 63);
        put_graphic(kPlane2, mark, m + 66, t << 12);
        // The mark below is drawn only for a nonzero kind, so the one from the previous page has
        // to be cleared here.
        f_060284ae(kPlane3, m + 74, kTextFont, RecordsMarkBlank);
        if (rd8(e + RankingEntry::Kind) != 0)
            put_graphic(kPlane3, rd32(MessageVariant) == 1 ? 57 : 183, m + 74, 0x7000);
        if (rd8(e + RankingEntry::ReverseLap) != 0) put_graphic(kPlane3, 58, m + 80, 0x8000);
    }
    return 0;
}

uint32_t entry_0601b074(uint32_t, uint32_t, uint32_t, uint32_t) {
    return f_0601b074();
}
uint32_t entry_0601b09a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601b09a>(r4, r5, r6, r7);
}
uint32_t entry_0601b0d8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601b0d8>(r4, r5, r6, r7);
}
uint32_t entry_0601b160(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601b160>(r4, r5, r6, r7);
}
uint32_t entry_0601b418(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601b418>(r4, r5, r6, r7);
}
// The page functions take no arguments and have no result, so this entry and the next two call
// them directly and return 0.
uint32_t entry_0601b48c(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_0601b48c();
    return 0;
}
uint32_t entry_0601b4d6(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_0601b4d6();
    return 0;
}
uint32_t entry_0601b566(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_0601b566();
    return 0;
}
uint32_t entry_0601b584(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601b584>(r4, r5, r6, r7);
}
uint32_t entry_0601b644(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601b644>(r4, r5, r6, r7);
}
uint32_t entry_0601b6dc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601b6dc>(r4, r5, r6, r7);
}
uint32_t entry_0601b7f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601b7f4>(r4, r5, r6, r7);
}
uint32_t entry_0601ba50(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601ba50>(r4, r5, r6, r7);
}
uint32_t entry_0601bbcc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601bbcc>(r4, r5, r6, r7);
}

} // namespace kel::vtr
