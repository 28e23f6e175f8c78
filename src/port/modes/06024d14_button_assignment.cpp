// Module 0x06024D14..0x060268B0: button-assignment screen. The player picks one of four
// preset layouts or the custom one, which is edited button by button: an item button picks
// the item, the navigation buttons step the function given to it, START ends the editing and
// asks whether to keep it. The pairs of routines of the two layout codes share one body each,
// driven by the code's ButtonLayoutDescriptor.
// Also used by the race.
#include "port/modes/06024d14_button_assignment.h"

#include "port/console_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/core_ram.h"
#include "port/modes/06019324_menu_and_options.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

// Runs one frame of the button-assignment screen per call of f_06024d14, steered by
// ButtonSubState: 0 sets up, 1 chooses a layout, 4 edits the custom one, 5 asks whether to keep
// it, 6 carries out the answer and 2 leaves. Assignments exist in two forms, selection tables that
// give each item its function and mask words that give each function its buttons. Editing touches
// the selection table alone; keeping it turns the table into working, live and saved masks, and
// discarding rebuilds the table from the saved masks.
constexpr u16 kRight = 0x8000, kLeft = 0x4000, kDown = 0x2000, kUp = 0x1000;
constexpr u16 kStart = 0x0800, kA = 0x0400, kC = 0x0200, kB = 0x0100;
constexpr u32 kPlane2 = 8, kPlane3 = 12;
constexpr u32 kFont = 144, kConnectorFont = 96;
constexpr u32 kDisplayOn = 0x40000000, kTextCopy = 4;
constexpr u32 kNone = 180; // function id of no function
constexpr u32 kCustom = 4;
constexpr u32 kLastFunction = 14;
constexpr u16 kKeepRow = 18, kDiscardRow = 20;

constexpr u32 kHeaderEditing = 0x060590B8, kHeaderChoice = 0x060590E0, kHeaderLayouts = 0x06059104;
constexpr u32 kKeepLine = 0x0605912C, kDiscardLine = 0x06059134;
constexpr u32 kKeepBlank = 0x0605913C, kDiscardBlank = 0x06059144;
constexpr u32 kConnectorText = 0x06049E54, kConnectorEnd = 0x06049E58;

u16 pad_new() {
    return rd16(frame::PadBlock + frame::PadNew);
}
void request(u32 bits) {
    wr32(frame::VblankRequestMask, rd32(frame::VblankRequestMask) | bits);
}
void put_graphic(u32 p, u32 n, u32 offset, u32 palette_bits) {
    const u32 g = GraphicTable + GraphicEntry::Size * n;
    f_06028400(p, rd32(g + GraphicEntry::Block), offset,
               rd32(g + GraphicEntry::Cell) + palette_bits);
}
// The table holds column and row byte pairs, turned into a map offset: column 5, row 3 gives 2 x 5
// + 128 x 3 = 394.
u32 place(u32 table, u32 i) {
    return 2 * rd8(table + 2 * i) + 128 * rd8(table + 2 * i + 1);
}
u8 sub_state() {
    return rd8(ButtonSubState);
}
u32 function(u32 k) {
    return ButtonFunctions + ButtonFunction::Size * k;
}
// The function record stores the address of its mask word, not the mask, so callers need a further
// rd16 or wr16.
u32 working_word(u32 k) {
    return rd32(function(k) + ButtonFunction::Working);
}
u32 live_word(u32 k) {
    return rd32(function(k) + ButtonFunction::Live);
}
u16 function_id(u32 k) {
    return rd16(function(k) + ButtonFunction::Id);
}
u32 entry(u32 table, u32 i) {
    return table + ButtonSelection::Size * i;
}
// As with the function records, this gives an address: the saved masks are reached through
// pointers 8 bytes apart.
u32 saved_word(const ButtonLayoutDescriptor& d, u32 k) {
    return rd32(d.savedWords + 8 * k);
}
// The value is signed because -1 stands for no item picked yet.
s32 edited() {
    return get(ButtonEditedItem);
}
// The edited item when it is one of the code's items.
bool editing(const ButtonLayoutDescriptor& d) {
    const s32 i = edited();
    return i >= 0 && static_cast<u32>(i) < d.count;
}
void draw_arrows() {
    put_graphic(kPlane2, 134, 672, 0x7000);
    put_graphic(kPlane2, 135, 692, 0x7000);
}
void clear_functions() {
    for (u32 k = 0; k < ButtonFunctionCount; ++k) {
        wr16(live_word(k), 0);
        wr16(working_word(k), 0);
    }
}

// The item's name graphic and the function's name beside it, in the item's plane.
void draw_item(const ButtonLayoutDescriptor& d, u32 i, u32 id) {
    // An item record is a graphic number followed by a plane number; times 4 gives the plane value
    // used by the drawing calls, so 2 becomes 8. An item without a function gets other palette
    // bits.
    const u32 g = d.itemGraphics + 8 * i;
    const u32 p = 4 * rd32(g + 4);
    put_graphic(p, rd32(g), place(d.itemPlaces, i), 0x8000);
    put_graphic(p, id, place(d.functionPlaces, i), id == kNone ? 0x9000 : 0x8000);
}

void redraw(const ButtonLayoutDescriptor& d, u32 n) {
    // The header depends on the sub-state, so callers must write ButtonSubState before they ask
    // for a redraw.
    if (sub_state() == 4) {
        f_060284ae(kPlane2, 3080, kFont, kHeaderEditing);
        put_graphic(kPlane2, 178, 3134, 0);
    } else {
        f_060284ae(kPlane2, 3080, kFont, sub_state() == 5 ? kHeaderChoice : kHeaderLayouts);
        put_graphic(kPlane2, 178, 3124, 0);
        put_graphic(kPlane2, 178, 3150, 0);
    }
    f_060284ae(kPlane2, 676, kFont, ButtonLayoutNames + 8 * n);
    put_graphic(kPlane2, 133, 16, 0x6000);
    draw_arrows();
    const u32 preset = rd32(d.presets + 4 * n);
    for (u32 i = 0; i < d.count; ++i) {
        f_0601a3f4(i, d.code);
        const u32 id = rd16(entry(preset, i) + ButtonSelection::Id);
        // Items without a function are left out while layouts are being browsed, but drawn during
        // editing and the question, where the player must see that they are empty.
        if (id != kNone || sub_state() == 4 || sub_state() == 5) draw_item(d, i, id);
    }
}

// Both group forms in use by the entries other than the skipped one.
void group_forms(u32 table, u32 count, u32 skipped) {
    wr16(ButtonGroupAForm, 0);
    wr16(ButtonGroupBForm, 0);
    for (u32 i = 0; i < count; ++i) {
        if (i == skipped) continue;
        const u32 id = rd16(entry(table, i) + ButtonSelection::Id);
        // Each group has a form of two functions and a form of four: 138 and 139 against 142 to
        // 145 for A, 140 and 141 against 146 to 149 for B.
        if (id == 138 || id == 139) wr16(ButtonGroupAForm, 1);
        if (id == 140 || id == 141) wr16(ButtonGroupBForm, 1);
        if (id >= 142 && id <= 145) wr16(ButtonGroupAForm, 2);
        if (id >= 146 && id <= 149) wr16(ButtonGroupBForm, 2);
    }
}

// The group form words of the game from a selection table.
void form_words(u32 table, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        const u32 id = rd16(entry(table, i) + ButtonSelection::Id);
        if (id == 138 || id == 139) wr16(GroupAFormWord, 0);
        if (id == 140 || id == 141) wr16(GroupBFormWord, 0);
        if (id >= 142 && id <= 145) wr16(GroupAFormWord, 0x8000);
        if (id >= 146 && id <= 149) wr16(GroupBFormWord, 0x8000);
    }
}

// The selection table of the code from the saved custom masks.
void rebuild(const ButtonLayoutDescriptor& d) {
    for (u32 i = 0; i < d.count; ++i) {
        const u32 e = entry(d.selection, i);
        wr32(e + ButtonSelection::Target, 0);
        wr16(e + ButtonSelection::Mask, 0);
        wr16(e + ButtonSelection::Id, kNone);
        wr16(working_word(i), 0);
    }
    // One function may belong to several items: a saved mask of 0x0300 fills the entries for bits
    // 0x0100 and 0x0200. If two functions claim the same bit, the later one gets the entry.
    for (u32 k = 0; k < ButtonFunctionCount; ++k) {
        const u16 saved = rd16(saved_word(d, k));
        for (u32 i = 0; i < d.count; ++i) {
            const u16 bit = rd16(d.bits + 2 * i);
            if ((saved & bit) == 0) continue;
            const u32 e = entry(d.selection, i);
            wr32(e + ButtonSelection::Target, working_word(k));
            wr16(e + ButtonSelection::Mask, bit);
            wr16(e + ButtonSelection::Id, function_id(k));
            wr16(working_word(k), static_cast<u16>(rd16(working_word(k)) | bit));
        }
    }
}

// The saved words take the selection the game's data set up: the last entry of each
// function gives its bit.
void save_default_selection(const ButtonLayoutDescriptor& d) {
    for (u32 k = 0; k < ButtonFunctionCount; ++k)
        for (u32 i = 0; i < d.count; ++i) {
            const u32 e = entry(d.selection, i);
            if (rd16(e + ButtonSelection::Id) == function_id(k))
                wr16(saved_word(d, k), rd16(e + ButtonSelection::Mask));
        }
}

// The function index after a navigation press, with the skips of the forms in use.
s32 step_function(const ButtonLayoutDescriptor& d, u16 w, s32 index) {
    const u16 a = rd16(ButtonGroupAForm), b = rd16(ButtonGroupBForm);
    if ((w & d.next) != 0) {
        if (++index > 14) index = 0;
        // Form A is tested before form B because one jump can land on the other: with A in form 1
        // and B in form 2, index 3 goes to 4, then 8, then 10.
        if (a == 1 && index == 4) index = 8;
        if (a == 2 && index == 2) index = 4;
        if (b == 1 && index == 10) index = 14;
        if (b == 2 && index == 8) index = 10;
    } else if ((w & d.previous) != 0) {
        if (--index < 0) index = 14;
        // Going back, B comes first for the same reason: with A in form 1 and B in form 2, index
        // 10 goes to 9, then 7, then 3.
        if (b == 1 && index == 13) index = 9;
        if (b == 2 && index == 9) index = 7;
        if (a == 1 && index == 7) index = 3;
        if (a == 2 && index == 3) index = 1;
    }
    return index;
}

// Picks the item whose button is pressed; false when the press is no item's button.
bool pick_item(const ButtonLayoutDescriptor& d, u16 w) {
    for (u32 i = 0; i < d.count; ++i) {
        if ((w & rd16(d.bits + 2 * i)) == 0) continue;
        wr32(ButtonEditedItem, i);
        d.groupForms(i);
        const u16 id = rd16(entry(d.selection, i) + ButtonSelection::Id);
        // Used when the item's id is not in the function table.
        u32 index = kLastFunction;
        for (u32 k = 0; k < ButtonFunctionCount; ++k)
            if (function_id(k) == id) {
                index = k;
                break;
            }
        wr32(ButtonFunctionIndex, index);
        return true;
    }
    return false;
}

// Off for 6 and on for 10 of every 16 frames.
bool lit() {
    return (rd16(ButtonFrame) & 15) > 5;
}

// In phase 0 the whole layout blinks until an item or START is pressed; in phase 1 just the edited
// item blinks. Changes go to the selection table, and the masks stay as they are until the player
// keeps the layout.
void custom_editing(const ButtonLayoutDescriptor& d) {
    const u16 w = pad_new();
    if (rd8(ButtonEditPhase) == 0) {
        for (u32 i = 0; i < d.count; ++i) {
            f_0601a3f4(i, d.code);
            if (lit()) draw_item(d, i, rd16(entry(d.selection, i) + ButtonSelection::Id));
        }
        // The press that ends phase 0 is handled by the block below in the same call, so it
        // already picks its item or, with START, opens the question. Navigation does not start the
        // editing.
        if (w != 0 && (w & d.navigation) == 0) wr8(ButtonEditPhase, 1);
    }
    if (rd8(ButtonEditPhase) == 1 && w != 0) {
        bool changed = false;
        // Sub-state 5 is set before the redraw, which takes its header from it. The cursor starts
        // on the keep row.
        if ((w & kStart) != 0) {
            wr8(ButtonSubState, 5);
            wr16(ButtonChoiceRow, kKeepRow);
            wr8(ButtonEditPhase, 0);
            d.redraw(kCustom);
            return;
        }
        if ((w & d.navigation) != 0) {
            // Navigation before an item has been picked has nothing to change and is ignored.
            if (editing(d)) {
                const s32 index = get(ButtonFunctionIndex);
                wr32(ButtonFunctionIndex, as_u32(step_function(d, w, index)));
                changed = true;
            }
        } else {
            changed = pick_item(d, w);
        }
        if (changed) {
            // Reached only after a successful step or pick, so the edited item is a valid index
            // here. The entry gets the item's own button bit and the working word of the chosen
            // function.
            const u32 i = static_cast<u32>(edited());
            const u32 k = rd32(ButtonFunctionIndex);
            const u32 e = entry(d.selection, i);
            wr32(e + ButtonSelection::Target, working_word(k));
            wr16(e + ButtonSelection::Mask, rd16(d.bits + 2 * i));
            wr16(e + ButtonSelection::Id, function_id(k));
            d.redraw(kCustom);
        }
    }
    // Runs on frames without a press too, since the blink depends on calling f_0601a3f4 and then
    // leaving out the drawing on unlit frames.
    if (editing(d)) {
        const u32 i = static_cast<u32>(edited());
        f_0601a3f4(i, d.code);
        if (lit()) draw_item(d, i, function_id(rd32(ButtonFunctionIndex)));
    }
}

// Builds the masks from one layout's entries. All words are cleared first, because the bits are
// then combined: two items with the same function must both end up in its mask.
void apply(const ButtonLayoutDescriptor& d, u32 n) {
    clear_functions();
    if (n == kCustom) form_words(d.selection, d.count);
    const u32 preset = rd32(d.presets + 4 * n);
    for (u32 i = 0; i < d.count; ++i) {
        const u32 e = entry(preset, i);
        const u32 target = rd32(e + ButtonSelection::Target);
        // Target 0 marks an item without a function.
        if (target != 0)
            wr16(target, static_cast<u16>(rd16(target) | rd16(e + ButtonSelection::Mask)));
    }
    // Custom entries point at the working words, so their result still has to be copied to the
    // live ones. Presets get no such copy.
    if (n == kCustom)
        for (u32 k = 0; k < ButtonFunctionCount; ++k) wr16(live_word(k), rd16(working_word(k)));
}

// START has a meaning on the custom layout alone. A or C stores the shown layout and leaves, B
// leaves with the stored one unchanged, and left and right go around the five layouts, from 4 to 0
// and from 0 to 4.
void layout_choice() {
    f_06026518(rd16(ButtonFrame));
    const u16 w = pad_new();
    if (w == 0) return;
    const s32 shown = get(ButtonLayoutShown);
    if (shown == static_cast<s32>(kCustom) && (w & kStart) != 0) {
        // Must come before the redraw below, which uses the sub-state for the header and for
        // showing empty items. The item is set to -1 so that nothing can be stepped until one is
        // picked.
        wr8(ButtonSubState, 4);
        wr32(ButtonEditedItem, as_u32(-1));
        wr16(ButtonGroupAForm, 0);
        wr16(ButtonGroupBForm, 0);
        draw_arrows();
        redraw_button_layout();
    } else if ((w & (kA | kC)) != 0) {
        wr8(ButtonPage, static_cast<u8>(shown));
        wr8(ButtonSubState, 2);
    } else if ((w & kB) != 0) {
        wr8(ButtonSubState, 2);
    } else if ((w & (kRight | kLeft)) != 0) {
        s32 n = shown;
        if ((w & kRight) != 0) {
            if (++n > 4) n = 0;
        } else if (--n < 0) {
            n = 4;
        }
        wr32(ButtonLayoutShown, as_u32(n));
        redraw_button_layout();
    }
}

// The layout code is read once here and kept in ButtonLayoutCode for the rest of the visit.
// Sub-state 1 is already in place when the first redraw runs.
void first_frame() {
    wr8(ButtonSubState, 1);
    post_sound_request(0xAE0003FF);
    request(kDisplayOn | kTextCopy);
    f_0602761e(0x25F000C0, 0x0605CF9C, 128);
    f_0602761e(0x25F006C0, 0x0605CF9C, 128);
    f_0602761e(0x25F00000, 0x0605CD9C, 32);
    f_0602761e(0x25F00600, 0x0605CD9C, 32);
    f_06028654(0x25E76EFC, 0x25E17700);
    wr16(ButtonLayoutCode, static_cast<u16>(f_0601a5f8()));
    wr16(ButtonFrame, 0);
    wr32(ButtonLayoutShown, rd8(ButtonPage));
    // Both selection tables are rebuilt, whichever code is in use, so edits left in them do not
    // carry over.
    f_06025070();
    f_06025148();
    redraw_button_layout();
}

// Editing starts from the custom layout, so the layout shown at this point is still the custom
// one.
void apply_or_discard() {
    const ButtonLayoutDescriptor& d = button_layout(rd16(ButtonLayoutCode));
    if (rd16(ButtonChoiceResult) == 1) {
        // Must run before the loop: it computes the working words that the loop then saves. In the
        // other order the masks from before the edit would be saved.
        f_06026590(rd32(ButtonLayoutShown), d.code);
        for (u32 k = 0; k < ButtonFunctionCount; ++k) wr16(saved_word(d, k), rd16(working_word(k)));
    } else {
        // The saved masks were not touched by the editing, so rebuilding from them undoes it.
        rebuild(d);
    }
    redraw_button_layout();
    wr8(ButtonSubState, 1);
}

// Sub-state 0 makes the next visit start with first_frame again, and the cleared phase makes the
// next editing start with the whole layout blinking.
void leave_screen() {
    wr8(ButtonSubState, 0);
    wr8(ButtonEditPhase, 0);
    request(kTextCopy);
    f_0602853e(kPlane2);
    f_0602853e(kPlane3);
    text_buffer_clear();
    wr8(ControllerPage, static_cast<u8>(rd8(ControllerPage) + 1));
}

void mark(u16 row, bool shown) {
    // Row 18 gives offset 2338, two cells to the left of the keep line at 2342; row 20 gives 2594
    // beside the discard line at 2598.
    const u32 at = 128 * row + 34;
    if (shown)
        put_graphic(kPlane2, 135, at, 0x7000);
    else
        f_060284ae(kPlane2, at, kFont, ButtonBlankText);
}

// The ten-item layout, code 169. Of its button masks, 0xC000 is the two single directions 0x8000
// and 0x4000 together.
const ButtonLayoutDescriptor kPadLayout = {
    169,         10,         0x06061170, 0x06060F2C, 0x06059094, 0x06058FBC,
    0x0605904C,  0x06059060, 0xC000,     0x8000,     0x4000,     &f_06025224,
    &f_060262c0, 0x06060D7C, 0x06049C1E, 0x06049C14, 0x06049B36,
};
// The eight-item layout, code 168. Each direction has two bits here, 0x8080 and 0x4008, and 0xC088
// is their union.
const ButtonLayoutDescriptor kAnalogLayout = {
    168,         8,          0x06061184, 0x0606107C, 0x060590A8, 0x0605900C,
    0x06059074,  0x06059084, 0xC088,     0x8080,     0x4008,     &f_06025478,
    &f_060263ec, 0x06060D80, 0x06049CD4, 0x06049CCC, 0x06049C28,
};

} // namespace

// Every code other than 168 gets the ten-item layout, so a valid descriptor comes back for any
// value.
const ButtonLayoutDescriptor& button_layout(u32 code) {
    return code == 168 ? kAnalogLayout : kPadLayout;
}

void redraw_button_layout() {
    button_layout(rd16(ButtonLayoutCode)).redraw(rd32(ButtonLayoutShown));
}

// The order of the tests decides what shares a frame. Set-up is followed at once by the layout
// choice, and an answer or a leave request is carried out in the call that made it. Going from
// choice to editing waits for the next call, so the START that opened the editing is not also read
// as its end.
void f_06024d14() {
    if (sub_state() == 0) first_frame();
    if (sub_state() == 1)
        layout_choice();
    else if (sub_state() == 4)
        button_layout(rd16(ButtonLayoutCode)).code == 168 ? f_06025bf4() : f_060256cc();
    else if (sub_state() == 5)
        f_060266cc();
    if (sub_state() == 6) apply_or_discard();
    if (sub_state() == 2) leave_screen();
    // This counter drives the blinking of arrows, items and cursor, so it advances once per call
    // in every sub-state.
    wr16(ButtonFrame, static_cast<u16>(rd16(ButtonFrame) + 1));
    request(kTextCopy);
    wr32(frame::VblanksThisFrame, 0);
    wr32(frame::FrameReady, 1);
    f_06026ce0();
}

void f_06025070() {
    rebuild(kPadLayout);
}
void f_06025148() {
    rebuild(kAnalogLayout);
}
void f_06025224(u32 layout) {
    redraw(kPadLayout, layout);
}
void f_06025478(u32 layout) {
    redraw(kAnalogLayout, layout);
}
void f_060256cc() {
    custom_editing(kPadLayout);
}
void f_06025bf4() {
    custom_editing(kAnalogLayout);
}

// The sub-state and phase are reset on every call, but the words are taken over once, guarded by
// ButtonTakenOver. Each code is judged by itself: one non-zero saved word is enough to rebuild
// from the saved masks, otherwise its present selection becomes the saved one.
void f_06026110() {
    wr8(ButtonSubState, 0);
    wr8(ButtonEditPhase, 0);
    if (rd8(ButtonTakenOver) != 0) return;
    wr8(ButtonTakenOver, 1);
    clear_functions();
    for (const ButtonLayoutDescriptor* d : {&kPadLayout, &kAnalogLayout}) {
        bool any = false;
        for (u32 k = 0; k < ButtonFunctionCount; ++k) any = any || rd16(saved_word(*d, k)) != 0;
        if (any)
            rebuild(*d);
        else
            save_default_selection(*d);
    }
}

// An index at or above the item count skips nothing, so every entry is then looked at.
void f_060262c0(u32 skipped) {
    group_forms(kPadLayout.selection, kPadLayout.count, skipped);
}
void f_060263ec(u32 skipped) {
    group_forms(kAnalogLayout.selection, kAnalogLayout.count, skipped);
}
void f_06026362() {
    form_words(kPadLayout.selection, kPadLayout.count);
}
void f_0602648e() {
    form_words(kAnalogLayout.selection, kAnalogLayout.count);
}

// Four counts with arrows, four without: 0 to 3 draw them, 4 to 7 blank the same two places.
void f_06026518(u32 counter) {
    if ((counter & 4) != 0) {
        f_060284ae(kPlane2, 672, kFont, ButtonBlankText);
        f_060284ae(kPlane2, 692, kFont, ButtonBlankText);
    } else {
        draw_arrows();
    }
}

void f_06026590(u32 layout, u32 code) {
    apply(button_layout(code), layout);
}

// The answer goes to ButtonChoiceResult, 1 for keep and 0 for discard, while the return value is 0
// in both cases. Without a press, the cursor just blinks.
u32 f_060266cc() {
    f_060284ae(kPlane2, 2342, kFont, kKeepLine);
    f_060284ae(kPlane2, 2598, kFont, kDiscardLine);
    const u16 w = pad_new();
    u16 row = rd16(ButtonChoiceRow);
    if (w == 0) {
        mark(row, (rd16(ButtonFrame) & 4) == 0);
        return 0;
    }
    s32 result = -1;
    // START, A or C confirms even together with other buttons; B and the up and down moves count
    // only when pressed alone. B discards whatever row is marked.
    if ((w & (kStart | kA | kC)) != 0) {
        result = row == kKeepRow ? 1 : 0;
    } else if (w == kB) {
        result = 0;
    } else if (w == kUp || w == kDown) {
        // The mark is removed from the old row before the row changes, or it would stay on the
        // screen.
        mark(row, false);
        row = static_cast<u16>(w == kUp ? row - 2 : row + 2);
        // Two rows that wrap: down from 20 gives 22 and returns to 18, up from 18 gives 16 and
        // goes to 20.
        if (row > kDiscardRow) row = kKeepRow;
        if (row < kKeepRow) row = kDiscardRow;
        wr16(ButtonChoiceRow, row);
    }
    // Still -1 when no decision was made, so the question stays open.
    if (result < 0) return 0;
    wr16(ButtonChoiceResult, static_cast<u16>(result));
    // f_06024d14 tests for 6 after this call, so the answer takes effect in the same frame. The
    // cursor and both lines are blanked first.
    wr8(ButtonSubState, 6);
    mark(row, false);
    f_060284ae(kPlane2, 2342, kFont, kKeepBlank);
    f_060284ae(kPlane2, 2598, kFont, kDiscardBlank);
    return 0;
}

uint32_t entry_06024d14(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06024d14>(r4, r5, r6, r7);
}
uint32_t entry_06025070(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06025070>(r4, r5, r6, r7);
}
uint32_t entry_06025148(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06025148>(r4, r5, r6, r7);
}
uint32_t entry_06025224(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06025224>(r4, r5, r6, r7);
}
uint32_t entry_06025478(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06025478>(r4, r5, r6, r7);
}
uint32_t entry_060256cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060256cc>(r4, r5, r6, r7);
}
uint32_t entry_06025bf4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06025bf4>(r4, r5, r6, r7);
}
uint32_t entry_06026110(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026110>(r4, r5, r6, r7);
}
uint32_t entry_060262c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060262c0>(r4, r5, r6, r7);
}
uint32_t entry_060263ec(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060263ec>(r4, r5, r6, r7);
}
uint32_t entry_06026362(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026362>(r4, r5, r6, r7);
}
uint32_t entry_0602648e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602648e>(r4, r5, r6, r7);
}
uint32_t entry_06026518(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026518>(r4, r5, r6, r7);
}
uint32_t entry_06026590(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026590>(r4, r5, r6, r7);
}
uint32_t entry_060266cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060266cc>(r4, r5, r6, r7);
}

} // namespace kel::vtr
