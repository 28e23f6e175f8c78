// Module 0x06019324..0x0601AAE8: main menu and options. The main menu has four entries: the
// timed and the untimed race, the options and the records screen; Up and Down move between
// them, the current one blinks, A or C takes it and B goes back to the title. The options
// have eight items: mode, time and difficulty, the audio output, the CD music test, the
// sound test (which switches between its two banks in sound RAM), the controller pages and
// the exit, which saves. B moves to the exit first.
#include "port/modes/06019324_menu_and_options.h"

#include "port/console_memory.h"
#include "port/core/06012b58_file_layer.h"
#include "port/core/060190b8_sound_upload.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/modes/060088cc_game_states.h"
#include "port/modes/06012f80_name_entry.h"
#include "port/modes/06018166_race_init.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/06024d14_button_assignment.h"
#include "port/modes/modes_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

// Runs the main menu and the options as frame functions over shared bytes in the machine's memory.
// A set-up call blanks the display, fills planes and colours and raises OptionsRedraw; each frame
// then moves the cursor, counts MenuRepeat and MenuBlink up and calls the current item's handler
// through a table of addresses. Handlers change their value and redraw it, using those two
// counters for key repeat and blinking. The controller item is a small sequence of its own:
// ControllerPage picks the step, and OptionsLock holds the options cursor until the last step
// clears both.
constexpr u16 kRight = 0x8000, kLeft = 0x4000, kDown = 0x2000, kUp = 0x1000;
constexpr u16 kA = 0x0400, kC = 0x0200, kB = 0x0100, kResetButtons = 0x00F8;
// Plane numbers are byte offsets into a table of 32-bit pointers, as write_line shows, hence the
// steps of 4.
constexpr u32 kPlane1 = 4, kPlane2 = 8, kPlane3 = 12;
constexpr u32 kFont = 144, kConnectorFont = 96;
constexpr u32 ConnectorText = 0x06049E54, ConnectorEndText = 0x06049E58;
constexpr u32 kDisplayOn = 0x40000000, kDisplayOff = 0x80000000, kTextCopy = 4;

u16 pad_new() {
    return rd16(frame::PadBlock + frame::PadNew);
}
u16 pad_held() {
    return rd16(frame::PadBlock + frame::PadHeld);
}
// The bits are added to the mask, so requests still waiting from earlier calls are kept.
void request(u32 bits) {
    wr32(frame::VblankRequestMask, rd32(frame::VblankRequestMask) | bits);
}
void frame_wait() {
    wr32(frame::FrameReady, 1);
    f_06026ce0();
}
s32 entry() {
    return get(MenuEntry);
}
void set_entry(s32 e) {
    wr8(MenuEntry, static_cast<u8>(e));
}
// Graphic entry n into plane p at the offset, with its cell number plus the palette bits.
void put_graphic(u32 p, u32 n, u32 offset, u32 palette_bits) {
    const u32 g = GraphicTable + GraphicEntry::Size * n;
    f_06028400(p, rd32(g + GraphicEntry::Block), offset,
               rd32(g + GraphicEntry::Cell) + palette_bits);
}
// A map row is 64 cells of two bytes, 128 bytes in all. Column 10 in row 3 gives 20 + 384 = 404.
u32 entry_offset(u32 e) {
    const u32 place = MenuEntryPlaces + MenuEntryPlace::Size * e;
    return 2 * rd8(place + MenuEntryPlace::Column) + 128 * rd8(place + MenuEntryPlace::Row);
}
// Copies 16 bits at a time, so the byte count should be even; an odd one would be rounded up.
void copy_words(u32 dest, u32 source, u32 bytes) {
    for (u32 k = 0; k < bytes; k += 2) wr16(dest + k, rd16(source + k));
}
u32 cursor() {
    return as_u32(get(OptionsCursor));
}
u32 caption_place(u32 i) {
    return OptionCaptionPlaces + OptionCaptionPlace::Size * i;
}
u32 caption_offset(u32 i) {
    const u32 place = caption_place(i);
    return 2 * rd8(place + OptionCaptionPlace::Column) + 128 * rd8(place + OptionCaptionPlace::Row);
}
u8 blink() {
    return rd8(MenuBlink);
}
// The chosen value blinks while the cursor is on its list; the others are dimmed elsewhere.
void draw_value_list(u32 list, u32 value, u32 count, u32 numbers, u32 positions) {
    const s32 chosen = as_s32(rd32(value));
    for (u32 i = 0; i < count; ++i) {
        u32 palette;
        if (static_cast<s32>(i) == chosen) {
            palette = 6;
            // Under the cursor the chosen value has palette 6 while MenuBlink is 0 to 7 and
            // palette 7 from 8 on, and 17 or more restarts the count. Only the list under the
            // cursor resets the counter, so the lists do not disturb each other's rhythm.
            if (cursor() == list && blink() > 7) {
                palette = 7;
                if (blink() > 16) wr8(MenuBlink, 0);
            }
        } else {
            palette = cursor() == list ? 3 : 5;
        }
        const u32 offset = 2 * rd8(positions + 2 * i) + 128 * rd8(positions + 2 * i + 1);
        put_graphic(kPlane3, rd16(numbers + 2 * i), offset, palette << 12);
    }
}
// A text as map cells of plane 3: each character code plus add (16 bits).
void write_line(u32 text, u32 offset, u32 add) {
    // The plane's table entry points to a word that holds the map address, so two reads are
    // needed.
    const u32 map = rd32(rd32(MapPlaneWriterBases + kPlane3)) + offset;
    for (u32 i = 0;; ++i) {
        const u8 c = rd8(text + i);
        if (c == 0) return;
        wr16(map + 2 * i, static_cast<u16>(c + add));
    }
}
void write_test_lines(Word<u32> first, Word<u32> second, u32 at_first, u32 at_second) {
    // Both rows are blanked first, or a short title would leave the end of a longer one on screen.
    write_line(TestBlankLine, at_first, 0);
    write_line(TestBlankLine, at_second, 0);
    // The sum is cut to 16 bits, so this add puts 0xE in the top four bits: character 0x41 becomes
    // cell 0xE041.
    write_line(rd32(first), at_first, 0x10000 - 0x2000);
    write_line(rd32(second), at_second, 0x10000 - 0x2000);
}
void clamp(u32 address, s32 low, s32 high) {
    const s32 v = as_s32(rd32(address));
    if (v > high) wr32(address, as_u32(high));
    if (v < low) wr32(address, as_u32(low));
}
void display_off_two_frames() {
    request(kDisplayOff);
    frame_wait();
    frame_wait();
}
// Shared by the menu set-up and the return from the controller pages, which both need the planes
// emptied before they draw.
void menu_maps() {
    f_06028654(0x25E76174, 0x25E34000);
    f_06028654(0x25E761FC, 0x25E17700);
    for (u32 screens : {8u, 16u, 32u}) f_06014884(screens, 0, 0);
    f_0602853e(kPlane1);
    f_0602853e(kPlane3);
    request(kTextCopy);
    text_buffer_clear();
}

// Runs in each frame in which a race entry is current, not just when it is taken, so RaceVariant
// follows the cursor. The button test comes last, in f_060197f4. The race reads the variant in
// f_06018320.
void race_entry(u8 variant) {
    wr8(MirrorFlag, 0);
    wr32(MirrorCounter, 0);
    wr8(RaceVariant, variant);
    f_060197f4(12);
}

} // namespace

// The value added to the cell number carries the palette in its top four bits: callers pass 0x4000
// for the current entry and 0x2000 for the others.
void draw_menu_entry(u32 e, u32 cell_add) {
    put_graphic(kPlane3, rd16(MenuEntryGraphics[e]), entry_offset(e), cell_add);
}

void f_06019324() {
    static constexpr struct {
        u32 screens, priority;
    } kPriorities[] = {{256, 1}, {4, 4}, {8, 5}, {16, 6}, {32, 7}, {1, 0}};
    for (const auto& p : kPriorities) f_06038bd4(p.screens, p.priority);
    // This only posts a request bit, so callers such as f_0601a574 can still write colours after
    // this call.
    request(kDisplayOn);
}

// Fills parts of VDP2 colour RAM. f_0601a344 writes over the part at 0x25F00620, which is why
// f_0601a574 calls this again on the way back.
void f_0601938c() {
    copy_words(0x25F00540, 0x0605CE9C, 32);
    copy_words(0x25F00000, 0x0605CD9C, 32);
    copy_words(0x25F00600, 0x0605CF9C, 32);
    copy_words(0x25F00620, 0x0605CEBC, 224);
    copy_words(0x25F00780, 0x06049DC4, 128);
}

// Resets the options state but not MenuEntry, so the menu opens on the entry used last. The
// display is off for two frames before colours and maps change, which keeps half-drawn planes off
// the screen. Nothing of the entries is drawn here; OptionsRedraw leaves that to f_0601950c.
void f_060193f4() {
    wr8(OptionsCursor, 0);
    wr8(OptionsRedraw, 1);
    wr8(ControllerPage, 0);
    wr8(OptionsLock, 0);
    wr8(MenuFrozen, 0);
    post_sound_request(0xAE0003FF);
    request(kDisplayOff);
    frame_wait();
    frame_wait();
    f_0601938c();
    f_0601a73e();
    menu_maps();
    put_graphic(kPlane1, 117, 0, 0xA000);
    f_06019324();
}

void f_0601950c() {
    const u32 current = static_cast<u32>(entry());
    if (rd8(OptionsRedraw) != 0) {
        put_graphic(kPlane3, 118, 20, 0x1000);
        // The current entry is left out because the blink code below draws it in each frame that
        // is not frozen.
        for (u32 e = 0; e < 4; ++e)
            if (e != current) draw_menu_entry(e, 0x2000);
        wr8(OptionsRedraw, 0);
    }
    // After B the entry was drawn dimmed and must stay so while the state changes; blinking on
    // would draw over it.
    if (rd8(MenuFrozen) != 0) return;
    const u8 blink = rd8(MenuBlink);
    // Shown for counts 0 to 15 and blank from 16 to 31, where the count restarts. Two blank texts
    // are needed to cover an entry, the second two map rows (256 bytes) lower.
    if (blink <= 15) {
        draw_menu_entry(current, 0x4000);
    } else {
        const u32 offset = entry_offset(current);
        f_060284ae(kPlane3, offset, kFont, rd32(MenuBlankText));
        f_060284ae(kPlane3, offset + 256, kFont, rd32(MenuBlankText));
        if (blink > 30) wr8(MenuBlink, 0);
    }
}

// Order matters here: B returns before any handler runs, and a move takes effect before the
// dispatch, so the handler of the new entry runs in the same frame.
void f_060196a4() {
    f_06026110();
    const u16 w = pad_new();
    if ((w & kB) != 0) {
        draw_menu_entry(static_cast<u32>(entry()), 0x2000);
        // Entries 2 and 3 go back to 0, while entry 0 or 1 stays selected for the next visit.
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
        // Starting at 5 puts the new entry in the visible part of the blink, so the move shows at
        // once. Down wins if both directions arrive together.
        wr8(MenuBlink, 5);
        set_entry(entry() + 1 > 3 ? 0 : entry() + 1);
    } else if ((w & kUp) != 0) {
        wr8(OptionsRedraw, 1);
        wr8(MenuBlink, 5);
        set_entry(entry() - 1 < 0 ? 3 : entry() - 1);
    }
    wr8(MenuRepeat, static_cast<u8>(rd8(MenuRepeat) + 1));
    wr8(MenuBlink, static_cast<u8>(rd8(MenuBlink) + 1));
    // The table holds machine addresses, so the call goes through the machine and reaches the
    // handlers by their entry_ functions.
    machine()->call(rd32(MenuEntryHandlers[static_cast<u32>(entry())]), MenuRepeat.addr, 0, 0);
}

// Shared end of the menu handlers: does nothing unless A or C is newly pressed. The entry is drawn
// steady and one frame is waited for, so a blank blink phase is not what remains on screen.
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

// ---- Options ----

void f_060198e0() {
    f_0602853e(kPlane3);
    text_buffer_clear();
    wr8(OptionsRedraw, 1);
    // Only marks the two bank files as wanted; f_0601a940 loads them on the first play. Bank 255
    // matches neither 0 nor 1, so that first play also uploads a bank.
    wr8(SoundTestBanksToLoad, 1);
    wr8(SoundTestBank, 255);
    f_06019928();
    f_0601a80c();
    f_0601a940();
}

void f_06019a48() {
    // The lock stops cursor moves only. Counters and dispatch below go on, since the controller
    // pages run through the item's handler.
    if (rd8(OptionsLock) == 0) {
        const u16 w = pad_new();
        if ((w & kB) != 0) {
            clear_option_highlight();
            if (cursor() == 7) {
                // The dispatch below still runs in this frame, so a handler that takes B, as
                // f_0601aae8 does, can replace this state.
                wr32(GameState, 7);
            } else {
                wr8(OptionsCursor, 7);
                wr8(OptionsRedraw, 1);
                wr32(frame::VblanksThisFrame, 0);
                frame_wait();
            }
        } else if ((w & kDown) != 0) {
            clear_option_highlight();
            // The cursor wraps over items 0 to 7. It is unsigned here, so Up has to test for 0
            // before it subtracts.
            wr8(OptionsCursor, static_cast<u8>(cursor() + 1 > 7 ? 0 : cursor() + 1));
            wr8(OptionsRedraw, 1);
        } else if ((w & kUp) != 0) {
            clear_option_highlight();
            wr8(OptionsCursor, static_cast<u8>(cursor() == 0 ? 7 : cursor() - 1));
            wr8(OptionsRedraw, 1);
        }
    }
    wr8(MenuRepeat, static_cast<u8>(rd8(MenuRepeat) + 1));
    wr8(MenuBlink, static_cast<u8>(blink() + 1));
    machine()->call(rd32(OptionHandlers[cursor()]), MenuBlink.addr, 0, 0);
}

void f_06019928() {
    // Full redraw of the options, done only when the flag is exactly 1 and cleared at the end.
    // Callers have to set OptionsRedraw first, as f_060198e0 and f_0601a574 do.
    if (rd8(OptionsRedraw) != 1) return;
    request(kTextCopy);
    for (u32 i = 0; i < 8; ++i)
        f_060284ae(kPlane2, caption_offset(i), kFont, rd32(OptionCaptions[i]));
    const u32 c = cursor();
    // All captions are on plane 2, and the current one is drawn a second time on plane 3 with the
    // arrow in column 1 of its row.
    f_060284ae(kPlane3, caption_offset(c), kFont, rd32(OptionCaptions[c]));
    f_060284ae(kPlane3, 2 + 128 * rd8(caption_place(c) + OptionCaptionPlace::Row), kFont,
               OptionArrowText);
    // Item 6 has a prompt beside its caption. Under the cursor f_0601a1ba draws and blinks it, so
    // it is left out here.
    if (c != 6) f_060284ae(kPlane3, caption_offset(6) + 26, kFont, rd32(OptionHighlightText));
    f_06019bc8();
    f_06019db8();
    f_06019fb2();
    f_0601a65e();
    wr8(OptionsRedraw, 0);
}

// The position tables hold two bytes per choice and touch the next table: 3 choices from
// 0x06049B0C end at 0x06049B12, and the two lists of 5 end at 0x06049B22 and 0x06049B2C. A higher
// count would read the next table's bytes.
void f_06019bc8() {
    draw_value_list(0, ModeIndex.addr, 3, 0x06049B12, 0x06049B0C);
}
void f_06019db8() {
    draw_value_list(1, TimeSetting.addr, 5, 0x06049B2C, 0x06049B18);
}
void f_06019fb2() {
    draw_value_list(2, DifficultyOption.addr, 5, 0x06049B2C, 0x06049B22);
}

// A new press steps at once; a held direction steps when MenuRepeat equals delay. The counter
// restarts only on a step, so with delay 25 a held key gives one step every 25 frames. The result
// has no limits here; each caller wraps or clamps it.
void step_option_value(u32 address, u32 delay) {
    const u16 w = pad_new();
    const u16 h = pad_held();
    s32 step = 0;
    if ((w & kRight) != 0)
        step = 1;
    else if ((w & kLeft) != 0)
        step = -1;
    else if (rd8(MenuRepeat) == delay) {
        if ((h & kRight) != 0)
            step = 1;
        else if ((h & kLeft) != 0)
            step = -1;
    }
    if (step == 0) return;
    wr32(address, as_u32(add32(as_s32(rd32(address)), step)));
    wr8(MenuRepeat, 0);
}

void f_06019d14() {
    step_option_value(ModeIndex.addr, 25);
    const s32 v = get(ModeIndex);
    // The mode wraps round: 3 becomes 0 and -1 becomes 2. Time and difficulty stop at their ends
    // instead.
    if (v > 2) wr32(ModeIndex, 0);
    if (v < 0) wr32(ModeIndex, 2);
    f_06019bc8();
}

void f_06019ef0() {
    // While bit 0 of the held word is set, the value repeats every 6 frames rather than every 25.
    step_option_value(TimeSetting.addr, (pad_held() & 1) != 0 ? 6 : 25);
    clamp(TimeSetting.addr, 0, 4);
    f_06019db8();
}

void f_0601a0f0() {
    step_option_value(DifficultyOption.addr, (pad_held() & 1) != 0 ? 6 : 25);
    clamp(DifficultyOption.addr, 0, 4);
    f_06019fb2();
}

void f_0601a7ac() {
    const u16 w = pad_new();
    // Left picks 0 and right 1; left wins if both are new. The matching sound request is posted on
    // each call, changed or not.
    if ((w & (kLeft | kRight)) != 0) wr8(AudioOutput, (w & kLeft) != 0 ? 0 : 1);
    f_0601a65e();
    f_0601a73e();
}

void f_0601a65e() {
    // a is the palette of the chosen output and b that of the other. Off the cursor they are 6 and
    // 5; under it the other one is 3 and the chosen one changes between 6 and 7 with the blink.
    u32 a = 6, b = 3;
    if (cursor() != 3) {
        b = 5;
    } else if (blink() >= 8) {
        a = 7;
        if (blink() > 16) wr8(MenuBlink, 0);
    }
    const bool second = rd8(AudioOutput) == 1;
    // Offset 1572 is 12 * 128 + 36, so row 12, column 18; 1596 is column 30 of the same row.
    put_graphic(kPlane3, 131, 1572, (second ? b : a) << 12);
    put_graphic(kPlane3, 132, 1596, (second ? a : b) << 12);
}

void f_0601a80c() {
    step_option_value(CdTestValue.addr, 20);
    const u16 w = pad_new();
    if ((w & kResetButtons) != 0) wr32(CdTestValue, 0);
    const s32 v = get(CdTestValue);
    if (v > 20) wr32(CdTestValue, 0);
    if (v < 0) wr32(CdTestValue, 20);
    // Read again after the wrap, so the value is 0 to 20 before it indexes the titles. It plays
    // track value + 2, so 0 gives track 2 and 20 gives track 22, once each. Value 3 uses titles 6
    // and 7 for its two rows.
    const u32 value = rd32(CdTestValue);
    if ((w & (kA | kC)) != 0) f_06018ddc(value + 2, value + 2, 0);
    write_test_lines(CdTestTitles[2 * value], CdTestTitles[2 * value + 1], 1948, 2076);
}

void f_0601a940() {
    const u16 w = pad_new();
    const u16 h = pad_held();
    s32 e = get(SoundTestEntry);
    s32 step = 0;
    if ((w & kRight) != 0)
        step = 1;
    else if ((w & kLeft) != 0)
        step = -1;
    else if (rd8(MenuRepeat) == 20) {
        if ((h & kRight) != 0)
            step = 1;
        else if ((h & kLeft) != 0)
            step = -1;
    }
    if (step != 0 || (w & (kRight | kLeft)) != 0) wr8(MenuRepeat, 0);
    e += step;
    // The entry is kept signed until here so that a step down from 0 is seen as -1 and wraps to
    // 49. It is stored as a byte only once it is in range.
    if (e >= 50) e = 0;
    if (e < 0) e = 49;
    if ((w & kResetButtons) != 0) e = 0;
    wr8(SoundTestEntry, static_cast<u8>(e));
    if ((w & (kA | kC)) != 0) {
        // Both files are staged once, so later switches need no file access. The course loaders
        // read from 0x00200000 too, so a staged copy does not outlast a race; f_060198e0 asks for
        // the load again at each options set-up.
        if (rd8(SoundTestBanksToLoad) != 0) {
            f_06012c3c(StartupBankName, 0x00200000);
            f_06012c3c(SelectBankName, 0x0026D000);
            wr8(SoundTestBanksToLoad, 0);
        }
        // Entries 0 to 35 need the first bank and 36 to 49 the second. The upload is skipped when
        // the right bank is already in place.
        if (e > 35) {
            if (rd8(SoundTestBank) != 1) {
                f_060190b8(copy_second_staged_bank);
                wr8(SoundTestBank, 1);
            }
        } else if (rd8(SoundTestBank) != 0) {
            f_060190b8(copy_first_staged_bank);
            wr8(SoundTestBank, 0);
        }
        post_sound_request(0xAE0001FF);
        const u32 word = rd32(SoundTestWords[static_cast<u32>(e)]);
        // Only words with bits 31 and 29 both set are posted. For any other word the request
        // before this one is all that is sent.
        if ((word & 0xA0000000) == 0xA0000000) post_sound_request(word);
    }
    const u32 n = static_cast<u32>(e);
    write_test_lines(SoundTestNames[2 * n], SoundTestNames[2 * n + 1], 2332, 2460);
}

// Runs the current step of the controller sequence. The steps raise ControllerPage themselves, so
// each frame continues where the last one stopped, and f_0601a574 sets it back to 0.
void f_0601a1a8() {
    machine()->call(rd32(ControllerPages[rd8(ControllerPage)]), 0, 0, 0);
}

void f_0601a1ba() {
    if ((pad_new() & (kA | kC)) != 0) {
        wr8(ControllerPage, static_cast<u8>(rd8(ControllerPage) + 1));
        // From 0 to 1, which makes f_06019a48 ignore the direction keys and B until f_0601a574
        // clears the lock.
        wr8(OptionsLock, static_cast<u8>(rd8(OptionsLock) + 1));
        wr32(frame::VblanksThisFrame, 0);
        request(kDisplayOff);
        frame_wait();
        wr8(OptionsRedraw, 1);
    }
    // 26 bytes are 13 cells to the right of the caption, the same place f_06019928 uses for this
    // text.
    const u32 at = caption_offset(6) + 26;
    if (blink() < 8) {
        f_060284ae(kPlane3, at, kFont, ControllerPromptText);
    } else {
        f_060284ae(kPlane3, at, kFont, rd32(OptionHighlightText));
        if (blink() > 16) wr8(MenuBlink, 0);
    }
}

// Empties the planes with the display off and moves on to the next step; f_0601a344 later turns
// the display on again.
void f_0601a2bc() {
    display_off_two_frames();
    for (u32 p : {kPlane1, kPlane2, kPlane3}) f_0602853e(p);
    text_buffer_clear();
    f_06028654(0x25E76EFC, 0x25E17700);
    f_06028654(0x25E77B18, 0x25E37700);
    wr8(ControllerPage, static_cast<u8>(rd8(ControllerPage) + 1));
}

void f_0601a344() {
    copy_words(0x25F00020, 0x0605CF9C, 96);
    copy_words(0x25F00620, 0x0605CF9C, 96);
    copy_words(0x25F00400, 0x0605D01C, 64);
    f_06019324();
    // Pad kind 16 gets graphic 168 and other kinds 169, the same two numbers that f_0601a5f8
    // returns as 0xA8 and 0xA9.
    if (rd16(frame::PadBlock + frame::PadKind) == 16)
        put_graphic(kPlane1, 168, 0, 0);
    else
        put_graphic(kPlane1, 169, 0, 0x1000);
    frame_wait();
    wr8(ControllerPage, static_cast<u8>(rd8(ControllerPage) + 1));
}

void f_0601a574() {
    wr32(frame::VblanksThisFrame, 0);
    display_off_two_frames();
    menu_maps();
    put_graphic(kPlane1, 117, 0, 0xA000);
    // Has to be set before f_06019928, which would otherwise return without drawing the captions
    // on the planes just cleared.
    wr8(OptionsRedraw, 1);
    f_06019928();
    f_0601a65e();
    f_0601a80c();
    f_0601a940();
    wr8(ControllerPage, 0);
    wr8(OptionsLock, 0);
    f_06019324();
    f_0601938c();
}

// Leaves the options on A, B or C. Page, lock and cursor go back to 0 so that the next visit
// starts clean. The redraw flag is shared with the main menu, so the f_0601950c call below draws
// all of its entries. The last two calls stop a test sound and pause a CD track that may still be
// playing.
void f_0601aae8() {
    if ((pad_new() & (kA | kB | kC)) == 0) return;
    wr32(GameState, 30);
    wr8(OptionsExitFlag, 1);
    wr8(OptionsCursor, 0);
    wr8(OptionsRedraw, 1);
    wr8(ControllerPage, 0);
    wr8(OptionsLock, 0);
    f_0602853e(kPlane3);
    request(kTextCopy);
    text_buffer_clear();
    f_0601950c();
    post_sound_request(0xAE0001FF);
    f_06018e70();
}

void f_0601a73e() {
    post_sound_request(rd8(modes::AudioOutput) != 0 ? 0xAE0007FF : 0xAE0006FF);
}

// ---- Button-assignment helpers ----

u32 f_0601a5f8() {
    return rd16(frame::PadBlock + frame::PadKind) == 16 ? 0xA8 : 0xA9;
}

// Draws the line from one button to its label: a run of single cells, then an end piece. code is
// the number from f_0601a5f8, and 168 selects the analog pad's tables.
void f_0601a3f4(u32 item, u32 code) {
    const bool analog = code == 168;
    const u32 first = analog ? 0x06049CD4 : 0x06049C1E;
    const u32 lengths = analog ? 0x06049CCC : 0x06049C14;
    const u32 places = analog ? 0x06049C28 : 0x06049B36;
    const u32 ends = analog ? 0x06059084 : 0x06059060;
    // These items are drawn on plane 2, the rest on plane 3, so lines on different planes can
    // cross without erasing each other's cells.
    const bool second = analog ? (item == 1 || item == 4) : (item == 5 || item == 8);
    const u32 p = second ? kPlane2 : kPlane3;
    const u32 start = rd8(first + item);
    for (u32 j = 0; j < rd8(lengths + item); ++j) {
        // A place is a column and a row byte. With a first index of 4 and a length of 3, pairs 4,
        // 5 and 6 are used, beginning 8 bytes into the table. A length of 0 draws only the end
        // piece.
        const u32 at = places + 2 * (start + j);
        f_060283e0(p, 2 * rd8(at) + 128 * rd8(at + 1), 0, ConnectorText);
    }
    const u32 end = 2 * rd8(ends + 2 * item) + 128 * rd8(ends + 2 * item + 1);
    f_060284ae(second ? kPlane2 : kPlane3, end, kConnectorFont, ConnectorEndText);
}

// Entry points by address for the functions above; the handler tables of the menu and the options
// hold such addresses.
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
uint32_t entry_060198e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060198e0>(r4, r5, r6, r7);
}
uint32_t entry_06019928(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06019928>(r4, r5, r6, r7);
}
uint32_t entry_06019a48(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06019a48>(r4, r5, r6, r7);
}
uint32_t entry_06019bc8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06019bc8>(r4, r5, r6, r7);
}
uint32_t entry_06019d14(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06019d14>(r4, r5, r6, r7);
}
uint32_t entry_06019db8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06019db8>(r4, r5, r6, r7);
}
uint32_t entry_06019ef0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06019ef0>(r4, r5, r6, r7);
}
uint32_t entry_06019fb2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06019fb2>(r4, r5, r6, r7);
}
uint32_t entry_0601a0f0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601a0f0>(r4, r5, r6, r7);
}
uint32_t entry_0601a1a8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601a1a8>(r4, r5, r6, r7);
}
uint32_t entry_0601a1ba(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601a1ba>(r4, r5, r6, r7);
}
uint32_t entry_0601a2bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601a2bc>(r4, r5, r6, r7);
}
uint32_t entry_0601a344(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601a344>(r4, r5, r6, r7);
}
uint32_t entry_0601a574(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601a574>(r4, r5, r6, r7);
}
uint32_t entry_0601a65e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601a65e>(r4, r5, r6, r7);
}
uint32_t entry_0601a7ac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601a7ac>(r4, r5, r6, r7);
}
uint32_t entry_0601a80c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601a80c>(r4, r5, r6, r7);
}
uint32_t entry_0601a940(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601a940>(r4, r5, r6, r7);
}
uint32_t entry_0601aae8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601aae8>(r4, r5, r6, r7);
}
uint32_t entry_0601a73e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601a73e>(r4, r5, r6, r7);
}
uint32_t entry_0601a3f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601a3f4>(r4, r5, r6, r7);
}
// Called directly, since the function takes no arguments and its value is the result.
uint32_t entry_0601a5f8(uint32_t, uint32_t, uint32_t, uint32_t) {
    return f_0601a5f8();
}

} // namespace kel::vtr
