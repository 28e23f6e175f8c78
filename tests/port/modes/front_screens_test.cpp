// The button-assignment screen, the records screen and the car script on a synthetic memory
// image with the screens' game data (front_data.h); the routines of other modules run under
// logging spies, pads are set before each frame.
#include "fixtures/race_course.h"
#include "fixtures/screen_memory.h"
#include "port/attached_disc.h"
#include "port/core/core_ram.h"
#include "port/front_data.h"
#include "port/modes/0601b074_records_screen.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/0601fd74_car_scene.h"
#include "port/modes/06024d14_button_assignment.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"
#include "port/race/race_ram.h"

#include <array>

namespace kel::vtr::testing {
namespace {

using namespace modes;

// The direction bits of the pressed word, the second of the three words that set_pads takes. The
// cases below combine them with kA, kB, kC and kStart, as in kB | kUp.
constexpr uint16_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x4000, kRight = 0x8000;

// The image is built in layers: the base rig first, then the sound side, then the data of the
// screens, the buttons and the records. Tests overwrite single words of that image afterwards, so
// a derived SetUp has to call this one before it changes anything.
class FrontScreensTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        start_sound_side(m);
        fixtures::write_screen_data();
        write_button_data(m);
        write_records_data(m);
    }
    // The offset is in bytes. A map row takes 128 bytes and a cell two, so column 14 of row 20 is
    // read at 2 * 14 + 128 * 20 = 2588.
    uint16_t cell(uint32_t p, uint32_t offset) {
        return m.read16(fixtures::screen_map(p) + offset);
    }
    // The palette sits in the top four bits of the cell: palette 3 adds 0x3000, palette 11 adds
    // 0xB000. The graphic's number is counted from kGraphicCellBase.
    uint16_t graphic(uint32_t n, uint32_t palette) {
        return static_cast<uint16_t>(fixtures::kGraphicCellBase + n + (palette << 12));
    }
};

// ---- Button assignment ----

class ButtonScreenTest : public FrontScreensTest {
  protected:
    // The live and working words lie two bytes apart per function, the saved masks four bytes
    // apart. Reading saved masks with the step of the live words would give wrong functions from k
    // = 1 on.
    uint16_t live(uint32_t k) { return m.read16(kLiveWords + 2 * k); }
    uint16_t working(uint32_t k) { return m.read16(kWorkingWords + 2 * k); }
    uint16_t saved(uint32_t k, bool analog = false) {
        return m.read16((analog ? kSavedAnalog : kSavedPad) + 4 * k);
    }
    // A selection record has 8 bytes: at 0 the 32-bit address of the function's working word, at 4
    // the item's button bit, at 6 the function id. Ten items make the 80 bytes that selection()
    // copies for comparing before and after.
    uint16_t selection_id(uint32_t i) { return m.read16(kPadSelection + 8 * i + 6); }
    std::array<uint8_t, 80> selection() {
        std::array<uint8_t, 80> out{};
        for (uint32_t b = 0; b < out.size(); ++b) out[b] = m.read8(kPadSelection + b);
        return out;
    }
    // Custom editing of the pad code with item `item` being edited at function `index`.
    void editing(int32_t item, uint32_t index, uint16_t a = 0, uint16_t b = 0) {
        // Sub-state 4 is the custom editing, and phase 1 means that it is already open. The form
        // arguments say which form of each group the other items use: 0 none, 1 the two-function
        // form, 2 the four-function form.
        m.write8(ButtonSubState, 4);
        m.write8(ButtonEditPhase, 1);
        m.write32(ButtonEditedItem, as_u32(item));
        m.write32(ButtonFunctionIndex, index);
        m.write16(ButtonGroupAForm, a);
        m.write16(ButtonGroupBForm, b);
    }
    // Runs only the editing step of the pad code, so a test can set the state by hand. frame()
    // below goes through the whole screen instead and lets the sub-state choose the step.
    void edit(uint16_t pressed) {
        set_pads(m, {0, pressed, 0});
        f_060256cc();
    }
    void frame(uint16_t pressed = 0) {
        set_pads(m, {0, pressed, 0});
        f_06024d14();
    }
};

TEST_F(ButtonScreenTest, ApplyingALayoutOrsItsMasksIntoClearedLiveWords) {
    // All bits are set beforehand in all 14 words, so a word that the layout fails to clear shows
    // up as 0xFFFF instead of passing as empty.
    for (uint32_t k = 0; k < 14; ++k) m.write16(kLiveWords + 2 * k, 0xFFFF);
    // Layout 2 with items 0 and 1 both on function 5.
    const uint32_t t = preset_table(false, 2);
    // Preset records are 8 bytes apart too and begin with the address of a live word. Byte offset
    // 10 is word 5, so items 0 and 1 join item 3 there and the word must hold all three bits.
    m.write32(t + 0, kLiveWords + 10);
    m.write32(t + 8, kLiveWords + 10);
    // The second argument is the controller code: 169 picks the pad's preset tables, 168 those of
    // the analog peripheral.
    f_06026590(2, 169);
    EXPECT_EQ(live(5), kPadItemBits[0] | kPadItemBits[1] | kPadItemBits[3]);
    EXPECT_EQ(live(2), 0) << "cleared, no item left on it";
    EXPECT_EQ(live(4), kPadItemBits[2]);
    // The analog code takes its own tables; layout 1 leaves item 0 free.
    f_06026590(1, 168);
    EXPECT_EQ(live(1), 0) << "item 0 is free";
    EXPECT_EQ(live(2), kAnalogItemBits[1]);
    // The custom layout: the working words, ORed from the selection, become the live ones,
    // and the selection sets the game's group form words.
    m.write16(GroupAFormWord, 0x1234);
    // 0x1234 is neither of the two values a form word can receive here, 0 and 0x8000, so the
    // checks below fail if a word is not written at all.
    m.write16(GroupBFormWord, 0x1234);
    f_06026590(4, 169);
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(live(k), kPadItemBits[k]) << k;
    EXPECT_EQ(live(12), 0);
    EXPECT_EQ(m.read16(GroupAFormWord), 0x8000) << "142..145 in use: the four-function form";
    EXPECT_EQ(m.read16(GroupBFormWord), 0) << "140, 141 in use: the two-function form";
}

TEST_F(ButtonScreenTest, NavigationStepsTheFunctionPastTheFormsInUse) {
    // Function indexes 2 and 3 are group A's two-function form, 4 to 7 its four-function form, 8
    // and 9 group B's two-function form, 10 to 13 its four-function form. Indexes 0, 1 and 14
    // belong to neither group. A form in use bars the other form of the same group: with a = 1,
    // Right from 3 passes 4 to 7 and lands on 8; with b = 1, Left from 14 passes 13 to 10 and
    // lands on 9.
    struct Case {
        uint16_t a, b;
        uint32_t from;
        uint16_t pressed;
        uint32_t to;
    };
    const Case cases[] = {
        {0, 0, 3, kRight, 4},  {1, 0, 3, kRight, 8},  {2, 0, 1, kRight, 4}, {0, 1, 9, kRight, 14},
        {0, 2, 7, kRight, 10}, {0, 0, 14, kRight, 0}, {0, 1, 14, kLeft, 9}, {0, 2, 10, kLeft, 7},
        {1, 0, 8, kLeft, 3},   {2, 0, 4, kLeft, 1},   {0, 0, 0, kLeft, 14}, {2, 2, 1, kRight, 4},
    };
    for (const Case& c : cases) {
        editing(3, c.from, c.a, c.b);
        edit(c.pressed);
        EXPECT_EQ(m.read32(ButtonFunctionIndex), c.to) << c.a << c.b << " from " << c.from;
        // A step rewrites the whole record of item 3, at bytes 24 to 31: the working word's
        // address, the button bit and the id. If they disagreed, the masks ORed from the selection
        // would not match the function shown.
        EXPECT_EQ(selection_id(3), kFunctionIds[c.to]) << "the edited item takes it";
        EXPECT_EQ(m.read32(kPadSelection + 24), kWorkingWords + 2 * c.to);
        EXPECT_EQ(m.read16(kPadSelection + 28), kPadItemBits[3]);
    }
    // With group A in its two-function form in use, the four-function form is never offered.
    editing(3, 0, 1, 0);
    // Barring 4 to 7 leaves 11 of the 15 functions, so 15 steps to the right and then 15 to the
    // left each go round more than once and cross the wrap between 14 and 0 both ways.
    for (int i = 0; i < 30; ++i) {
        edit(i < 15 ? kRight : kLeft);
        const uint32_t k = m.read32(ButtonFunctionIndex);
        EXPECT_TRUE(k < 4 || k > 7) << k;
    }
}

TEST_F(ButtonScreenTest, PickingAnItemTakesItsFunctionAndTheFormsOfTheOthers) {
    // Nothing is edited yet and the phase is 0, so the single press has to do both: open the
    // editing and choose the item.
    editing(-1, 0);
    m.write8(ButtonEditPhase, 0);
    edit(kPadItemBits[4]); // opens the editing and picks item 4 in the same frame
    EXPECT_EQ(m.read8(ButtonEditPhase), 1);
    EXPECT_EQ(as_s32(m.read32(ButtonEditedItem)), 4);
    // The index is found by looking up the id in item 4's record, which by default holds function
    // 4.
    EXPECT_EQ(m.read32(ButtonFunctionIndex), 4u);
    EXPECT_EQ(m.read16(ButtonGroupAForm), 2) << "the last of items 2, 3, 5, 6, 7 wins";
    // Items 8 and 9 hold ids 140 and 141, group B's two-function form, which gives form 1.
    EXPECT_EQ(m.read16(ButtonGroupBForm), 1);
    // An item whose function no record has takes the last record.
    m.write16(kPadSelection + 6, 200);
    // Id 200 is in no function record, so the search ends on index 14. The item is then given that
    // record's id, 180, and the unknown id is gone from the selection.
    edit(kPadItemBits[0]);
    EXPECT_EQ(m.read32(ButtonFunctionIndex), 14u);
    EXPECT_EQ(selection_id(0), 180);
}

TEST_F(ButtonScreenTest, EachFunctionIdBandGivesItsGroupAndForm) {
    // Differs from both 0 and 0x8000, so a form word left alone can be told from one that was
    // written.
    constexpr uint16_t kUntouched = 0x1234;
    struct Case {
        uint16_t id;
        uint16_t a, b;           // forms in use by the other items
        uint16_t word_a, word_b; // the game's form words
    };
    // The bands are 138 to 139 and 142 to 145 for group A, 140 to 141 and 146 to 149 for group B.
    // Ids 137 and 150 lie just outside them and must leave both groups at form 0 and both form
    // words as they were.
    const Case cases[] = {
        {137, 0, 0, kUntouched, kUntouched}, {138, 1, 0, 0, kUntouched},
        {139, 1, 0, 0, kUntouched},          {140, 0, 1, kUntouched, 0},
        {141, 0, 1, kUntouched, 0},          {142, 2, 0, 0x8000, kUntouched},
        {145, 2, 0, 0x8000, kUntouched},     {146, 0, 2, kUntouched, 0x8000},
        {149, 0, 2, kUntouched, 0x8000},     {150, 0, 0, kUntouched, kUntouched},
    };
    for (const Case& c : cases) {
        // Id 180 belongs to neither group, so the one id put into item 4 decides the whole result.
        for (uint32_t i = 0; i < 10; ++i) m.write16(kPadSelection + 8 * i + 6, 180);
        m.write16(kPadSelection + 8 * 4 + 6, c.id);
        // The argument is the item to leave out of the scan. Leaving out 9 counts item 4; leaving
        // out 4 itself must report no form, because an item being edited may not bar its own
        // choices.
        f_060262c0(9);
        EXPECT_EQ(m.read16(ButtonGroupAForm), c.a) << c.id;
        EXPECT_EQ(m.read16(ButtonGroupBForm), c.b) << c.id;
        f_060262c0(4);
        EXPECT_EQ(m.read16(ButtonGroupAForm), 0) << c.id << ": the skipped item does not count";
        EXPECT_EQ(m.read16(ButtonGroupBForm), 0) << c.id << ": the skipped item does not count";
        m.write16(GroupAFormWord, kUntouched);
        m.write16(GroupBFormWord, kUntouched);
        // Unlike the scan above, this takes no item to skip and writes the game's own form words:
        // 0 for a two-function form, 0x8000 for a four-function form, nothing for a group that no
        // item uses.
        f_06026362();
        EXPECT_EQ(m.read16(GroupAFormWord), c.word_a) << c.id;
        EXPECT_EQ(m.read16(GroupBFormWord), c.word_b) << c.id;
    }
}

TEST_F(ButtonScreenTest, TheAssignmentsBlinkTenFramesOfSixteen) {
    editing(-1, 0);
    m.write8(ButtonEditPhase, 0);
    std::string shown;
    for (uint16_t f = 0; f < 16; ++f) {
        m.write16(ButtonFrame, f);
        // The cell is emptied before every step, so a '#' means it was drawn in this very frame
        // and is not left from the one before. Frames 0 to 5 give dots, 6 to 15 give marks.
        m.write16(fixtures::screen_map(3) + function_offset(0), 0);
        edit(0);
        shown += cell(3, function_offset(0)) == graphic(kFunctionIds[0], 8) ? '#' : '.';
    }
    EXPECT_EQ(shown, "......##########");
}

TEST_F(ButtonScreenTest, APressOutsideTheTableChangesNothing) {
    struct Case {
        const char* what;
        int32_t edited;
        uint16_t pressed;
    };
    // The selection has ten records, 0 to 9, so item 10 is the first past its end. A navigation
    // step that wrote a record for it, or for -7, would change memory outside the table.
    const Case cases[] = {
        {"no item's button", -1, 0x0001},
        {"navigation with nothing edited", -1, kRight},
        {"navigation with an item outside the table", 10, kRight},
        {"navigation with a negative item", -7, kLeft},
    };
    for (const Case& c : cases) {
        // Function index 2 is seeded so that a step taken in spite of the missing item would show,
        // even if no record changed.
        editing(c.edited, 2);
        const auto before = selection();
        edit(c.pressed);
        EXPECT_EQ(selection(), before) << c.what;
        EXPECT_EQ(m.read32(ButtonFunctionIndex), 2u) << c.what;
        EXPECT_EQ(as_s32(m.read32(ButtonEditedItem)), c.edited) << c.what;
    }
    // The analog code's R and L are navigation, not items.
    m.write8(ButtonSubState, 4);
    m.write8(ButtonEditPhase, 0);
    // On the pad an item's button moves the phase from 0 to 1. Here the phase has to stay 0 after
    // the press, which shows that no item was picked.
    set_pads(m, {0, 0x0080, 0});
    f_06025bf4();
    EXPECT_EQ(m.read8(ButtonEditPhase), 0);
}

TEST_F(ButtonScreenTest, KeepOrDiscardChoice) {
    struct Case {
        uint16_t row, pressed;
        int result; // -1: none
        uint16_t row_after;
    };
    // Row 18 is keep and row 20 discard; a result of 1 means keep, 0 discard. Up and Down both
    // switch between the two rows, so either key works from either row. B together with Up on row
    // 18 gives neither a result nor a move.
    const Case cases[] = {
        {18, kA, 1, 18},        {18, kC, 1, 18},   {20, kStart, 0, 20}, {20, kB, 0, 20},
        {18, kB | kUp, -1, 18}, {18, kUp, -1, 20}, {20, kDown, -1, 18}, {20, kUp, -1, 18},
        {18, kDown, -1, 20},    {18, 0, -1, 18},
    };
    for (const Case& c : cases) {
        m.write8(ButtonSubState, 5);
        m.write16(ButtonChoiceRow, c.row);
        // 7 is no result the choice can give, so finding it afterwards means that nothing was
        // stored.
        m.write16(ButtonChoiceResult, 7);
        set_pads(m, {0, c.pressed, 0});
        f_060266cc();
        EXPECT_EQ(m.read16(ButtonChoiceRow), c.row_after) << c.row << " " << c.pressed;
        EXPECT_EQ(m.read8(ButtonSubState), c.result < 0 ? 5 : 6) << c.row << " " << c.pressed;
        EXPECT_EQ(m.read16(ButtonChoiceResult), c.result < 0 ? 7 : c.result);
        // Byte offset 2342 is 128 * 18 + 38, that is row 18, column 19, the keep line. It must
        // still be drawn while the choice is open.
        const std::string line = fixtures::read_screen_text(2, 2342, 4);
        EXPECT_EQ(line, c.result < 0 ? "KEEP" : "____") << "the lines blanked on a result";
    }
}

TEST_F(ButtonScreenTest, LayoutPageWrapsSavesAndLeaves) {
    // This has to run before the first frame: it fills the saved masks from the default selection,
    // and the custom layout is built on them.
    f_06026110(); // as the main menu leaves it
    // ButtonPage is the saved layout. Entering the screen copies it to ButtonLayoutShown, so 4
    // opens the page on the custom layout.
    m.write8(ButtonPage, 4);
    m.write8(ControllerPage, 3);
    frame();
    EXPECT_EQ(m.read8(ButtonSubState), 1);
    EXPECT_EQ(m.read16(ButtonLayoutCode), 169);
    EXPECT_EQ(m.read32(ButtonLayoutShown), 4u);
    EXPECT_EQ(fixtures::read_screen_text(2, 676, 6), "CUSTOM");
    // Every item drawn with its function, and its connector.
    EXPECT_EQ(cell(3, 4 + 128 * item_row(2)), graphic(102, 8));
    EXPECT_EQ(cell(3, function_offset(2)), graphic(kFunctionIds[2], 8));
    EXPECT_EQ(cell(3, 24 + 128 * item_row(2)), '-');
    struct Case {
        int32_t from;
        uint16_t pressed;
        int32_t to;
        uint8_t sub_state;
    };
    // Layouts 0 to 3 are presets and 4 is the custom one, with a wrap at both ends. Start opens
    // the editing on layout 4 only; on preset 2 it changes neither the layout nor the sub-state.
    const Case cases[] = {{4, kRight, 0, 1},
                          {0, kLeft, 4, 1},
                          {2, kStart, 2, 1},
                          {3, kRight, 4, 1},
                          {4, kStart, 4, 4}};
    for (const Case& c : cases) {
        m.write8(ButtonSubState, 1);
        m.write32(ButtonLayoutShown, as_u32(c.from));
        frame(c.pressed);
        EXPECT_EQ(as_s32(m.read32(ButtonLayoutShown)), c.to) << c.from << " " << c.pressed;
        EXPECT_EQ(m.read8(ButtonSubState), c.sub_state) << c.from << " " << c.pressed;
    }
    EXPECT_EQ(as_s32(m.read32(ButtonEditedItem)), -1);
    // Layout 1 leaves item 0 free: its name is not drawn, its connector ends at its place.
    m.write8(ButtonSubState, 1);
    // Right moves from layout 0 to 1 and draws that layout in the same frame. The name cell is
    // emptied first, because the earlier frames have drawn item 0 there.
    m.write32(ButtonLayoutShown, 0);
    m.write16(fixtures::screen_map(3) + 4 + 128 * item_row(0), 0);
    frame(kRight);
    EXPECT_EQ(cell(3, 4 + 128 * item_row(0)), 0);
    EXPECT_EQ(fixtures::read_screen_text(3, function_offset(0), 1), ">");
    // B leaves with the saved layout kept, A with the shown one saved.
    frame(kB);
    EXPECT_EQ(m.read8(ButtonSubState), 0);
    EXPECT_EQ(m.read8(ButtonPage), 4);
    EXPECT_EQ(m.read8(ControllerPage), 4);
    // B has set the sub-state to 0, so this frame enters the page again before layout 2 is put on
    // show and saved with A.
    frame();
    m.write32(ButtonLayoutShown, 2);
    frame(kA);
    EXPECT_EQ(m.read8(ButtonPage), 2);
    // The analog peripheral has the code 168.
    m.write16(frame::PadBlock + frame::PadKind, 16);
    frame();
    EXPECT_EQ(m.read16(ButtonLayoutCode), 168);
}

TEST_F(ButtonScreenTest, KeepSavesTheCustomMasksAndDiscardRestoresThem) {
    f_06026110(); // the default selection saved, as the main menu leaves it
    frame();
    // Start opens the editing only on layout 4, so that layout is put on show first. The steps
    // then follow one path: layout page 1, editing 4, choice 5, back to 1.
    m.write32(ButtonLayoutShown, 4);
    frame(kStart);          // editing
    frame(kPadItemBits[0]); // item 0 ...
    frame(kRight);          // ... given function 1
    EXPECT_EQ(selection_id(0), kFunctionIds[1]);
    frame(kStart); // the choice, on keep
    EXPECT_EQ(m.read8(ButtonSubState), 5);
    // Sub-state 6, which the choice leaves on a result, is already handled within this frame: the
    // screen is back on sub-state 1 when the frame ends.
    frame(kA);
    EXPECT_EQ(m.read8(ButtonSubState), 1);
    EXPECT_EQ(saved(1), kPadItemBits[0] | kPadItemBits[1]) << "items 0 and 1 on function 1";
    EXPECT_EQ(live(1), kPadItemBits[0] | kPadItemBits[1]);
    // Item 0 was the only one on function 0, so saving must also clear the mask it has left. A
    // stale bit here would give the item two functions on the next rebuild.
    EXPECT_EQ(saved(0), 0);
    // Discard: the selection comes back from the saved masks.
    frame(kStart);
    frame(kPadItemBits[0]);
    frame(kRight); // 2 and 3 skipped: the others use group A's four-function form
    EXPECT_EQ(selection_id(0), kFunctionIds[4]);
    frame(kStart);
    // The choice opens on keep, so one Down is needed before C can take discard.
    frame(kDown);
    frame(kC);
    EXPECT_EQ(selection_id(0), kFunctionIds[1]);
    EXPECT_EQ(saved(2), kPadItemBits[2]) << "the discard leaves the saved masks";
}

TEST_F(ButtonScreenTest, StartUpTakesOverTheSavedCustomMasksOnce) {
    // A non-zero sub-state is set beforehand to show that the start-up resets it. The reset
    // happens on every call, while the take-over is guarded by ButtonTakenOver.
    m.write8(ButtonSubState, 5);
    f_06026110();
    EXPECT_EQ(m.read8(ButtonSubState), 0);
    EXPECT_EQ(m.read8(ButtonTakenOver), 1);
    // No saved mask was set, so both controller codes get their defaults: item k on function k,
    // ten items for the pad and eight for the analog peripheral.
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(saved(k), kPadItemBits[k]) << "the defaults";
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(saved(k, true), kAnalogItemBits[k]);
    // Later frames change nothing but the sub-state.
    m.write16(kSavedPad, 0);
    m.write8(ButtonSubState, 2);
    f_06026110();
    EXPECT_EQ(saved(0), 0);
    EXPECT_EQ(m.read8(ButtonSubState), 0);
    // With a saved mask set, the selection is rebuilt from the saved masks.
    m.write8(ButtonTakenOver, 0);
    for (uint32_t k = 0; k < 14; ++k) m.write16(kSavedPad + 4 * k, 0);
    // One word can carry several items: both bits in word 6 send items 1 and 2 to function 6. An
    // item whose bit is in no saved word gets id 180, the last function.
    m.write16(kSavedPad + 4 * 6, kPadItemBits[1] | kPadItemBits[2]);
    f_06026110();
    EXPECT_EQ(selection_id(1), kFunctionIds[6]);
    EXPECT_EQ(selection_id(2), kFunctionIds[6]);
    EXPECT_EQ(selection_id(0), 180);
    EXPECT_EQ(m.read32(kPadSelection + 8), kWorkingWords + 2 * 6);
    EXPECT_EQ(m.read16(kPadSelection + 12), kPadItemBits[1]);
    // The first and the last function's saved word count as set too.
    for (uint32_t k : {0u, 13u}) {
        m.write8(ButtonTakenOver, 0);
        for (uint32_t j = 0; j < 14; ++j) m.write16(kSavedPad + 4 * j, 0);
        m.write16(kSavedPad + 4 * k, kPadItemBits[3]);
        f_06026110();
        EXPECT_EQ(selection_id(3), kFunctionIds[k]) << k;
        EXPECT_EQ(selection_id(0), 180) << k;
        EXPECT_EQ(saved(0), k == 0 ? kPadItemBits[3] : 0) << k << ": not filled from the defaults";
    }
}

// ---- Records screen ----

class RecordsScreenTest : public FrontScreensTest {
  protected:
    // Calls the handler that the RecordsPage byte selects in the page table. The byte is read anew
    // for each call, so a page change made by one handler takes effect with the next call.
    void page(uint16_t pressed = 0) {
        set_pads(m, {0, pressed, 0});
        m.call(rd_page(), 0, 0, 0);
    }
    uint32_t rd_page() { return m.read32(RecordsPages[m.read8(RecordsPage)]); }
};

TEST_F(RecordsScreenTest, SetUpEmptiesTheSpriteQueueAndLeavesTheWordAfterItsCount) {
    AttachedDisc disc;
    disc.attach(m, {{"RECORDS.TEX", std::string(1600, '\0')}});
    enableVblanks();
    // The name in memory matches the one under which the disc holds the texture data.
    fixtures::write_screen_text(RecordsTextureFile, "RECORDS.TEX");
    // The count is 16 bits wide and TitleStrip follows it directly. Clearing 32 bits at the
    // count's address would also wipe the strip's width, which is why 2 is stored there and must
    // survive.
    m.write16(FrontSpriteCount, 5);
    m.write16(TitleStrip, 2); // the strip's width word follows the 16-bit count
    m.write8(RecordsPage, 3);
    m.write8(RecordsLeave, 1);
    m.write8(RecordsCursor, 2);
    f_0601b160();
    EXPECT_EQ(m.read16(FrontSpriteCount), 0u);
    EXPECT_EQ(m.read16(TitleStrip), 2u);
    EXPECT_EQ(m.read8(RecordsPage), 0u);
    EXPECT_EQ(m.read8(RecordsLeave), 0u);
    EXPECT_EQ(m.read8(RecordsCursor), 0u);
}

TEST_F(RecordsScreenTest, PagesFromTheChoiceToTheListAndBack) {
    m.write8(RecordsPage, 0);
    // Page 0 sets up the choice and passes on to page 1 in one call. A take on page 1 gives page
    // 2, and two more calls reach the list on page 4.
    page();
    EXPECT_EQ(m.read8(RecordsPage), 1);
    m.write8(RecordsChoice[0], 1); // course 1
    m.write8(RecordsChoice[1], 2);
    page(kA);
    EXPECT_EQ(m.read8(RecordsPage), 2);
    page();
    page();
    EXPECT_EQ(m.read8(RecordsPage), 4);
    // The name's letters stand for course, mode and row: course 1 is B, mode 2 is C, row 0 is A.
    EXPECT_EQ(fixtures::read_screen_text(2, 128 * 10 + 18, 3), "BCA") << "course 1, mode 2, row 0";
    struct Case {
        uint16_t pressed;
        int8_t from, to;
    };
    // The list moves five rows at a time through the first rows 0, 5, 10 and 15. Down from 15
    // wraps to 0 and Up from 0 to 15, where the first name shown ends in P, the letter 15 after A.
    const Case cases[] = {{kDown, 0, 5}, {kDown, 15, 0}, {kUp, 0, 15}, {kUp, 10, 5}};
    for (const Case& c : cases) {
        m.write8(RecordsFirstRow, static_cast<uint8_t>(c.from));
        page(c.pressed);
        EXPECT_EQ(static_cast<int8_t>(m.read8(RecordsFirstRow)), c.to) << c.from;
        const std::string name{'B', 'C', static_cast<char>('A' + c.to)};
        EXPECT_EQ(fixtures::read_screen_text(2, 128 * 10 + 18, 3), name) << c.from;
    }
    page(kB);
    // B goes back to page 0, not 1, so the choice is set up again before it takes input.
    EXPECT_EQ(m.read8(RecordsPage), 0);
    // B on the choice, or a take on its third entry, leaves.
    for (uint16_t pressed : {kB, kStart}) {
        m.write8(RecordsLeave, 0);
        m.write8(RecordsPage, 1);
        // B is tried with the cursor on entry 0 and Start on entry 2, so each way of leaving is
        // checked on its own.
        m.write8(RecordsCursor, pressed == kB ? 0 : 2);
        m.cd.status = 3;
        page(pressed);
        EXPECT_EQ(m.read8(RecordsLeave), 1) << pressed;
        EXPECT_EQ(m.cd.status, 1) << "the CD paused";
    }
}

TEST_F(RecordsScreenTest, EntryCursorAndValuesWrap) {
    struct Case {
        int8_t cursor, value;
        uint16_t pressed;
        int8_t cursor_after, value_after;
    };
    // Courses and modes have three values, 0 to 2, while the third entry has two: Right from 1
    // gives 0 there. The cursor itself wraps over the three entries.
    const Case cases[] = {
        {0, 0, kLeft, 0, 2},  {0, 2, kRight, 0, 0}, {1, 1, kRight, 1, 2},
        {2, 1, kRight, 2, 0}, {0, 0, kUp, 2, 0},    {2, 0, kDown, 0, 0},
    };
    for (const Case& c : cases) {
        for (uint32_t n = 0; n < 3; ++n) m.write8(RecordsChoice[n], 0);
        m.write8(RecordsCursor, static_cast<uint8_t>(c.cursor));
        m.write8(RecordsChoice[static_cast<uint32_t>(c.cursor)], static_cast<uint8_t>(c.value));
        set_pads(m, {0, c.pressed, 0});
        f_0601b7f4();
        f_0601b6dc();
        EXPECT_EQ(static_cast<int8_t>(m.read8(RecordsCursor)), c.cursor_after);
        // The value is read at the cursor position before the press, so an Up or Down must move
        // the cursor and leave that entry's value alone.
        EXPECT_EQ(static_cast<int8_t>(m.read8(RecordsChoice[static_cast<uint32_t>(c.cursor)])),
                  c.value_after);
    }
    // The chosen course's label is bright, the others dim.
    m.write8(RecordsChoice[0], 1);
    m.write8(RecordsCursor, 2);
    set_pads(m, {0, 0, 0});
    // The queue is emptied first, so the count of 3 below comes from this one step.
    m.write16(FrontSpriteCount, 0);
    f_0601b7f4();
    EXPECT_EQ(cell(2, 2 * 14 + 128 * 20), graphic(49, 3));
    EXPECT_EQ(cell(2, 2 * 8 + 128 * 20), graphic(48, 4));
    EXPECT_EQ(m.read16(FrontSpriteCount), 3) << "the three course pictures are queued";
}

TEST_F(RecordsScreenTest, TheSelectionBlinksByTheFrameCounter) {
    // Course 1 and mode 2 chosen; the entries' palettes, then the chosen course's and mode's.
    struct Case {
        uint16_t frame;
        int8_t cursor;
        uint32_t entries[3], course, mode;
    };
    // Bit 4 of the frame counter lights the entry under the cursor, palette 1 against 2; bit 8
    // lights its chosen value, palette 3 against 4. Frame 4 with cursor 0 gives entry 1 and course
    // 4, frame 8 with cursor 1 gives entry 2 and mode 3. Values of entries without the cursor stay
    // at 3.
    const Case cases[] = {
        {4, 0, {1, 2, 2}, 4, 3},  {8, 1, {2, 2, 2}, 3, 3}, {0, 1, {2, 2, 2}, 3, 4},
        {12, 2, {2, 2, 1}, 3, 3}, {0, 0, {2, 2, 2}, 4, 3},
    };
    for (const Case& c : cases) {
        m.write8(RecordsChoice[0], 1);
        m.write8(RecordsChoice[1], 2);
        m.write8(RecordsCursor, static_cast<uint8_t>(c.cursor));
        m.write16(RecordsFrame, c.frame);
        m.write16(FrontSpriteCount, 0);
        set_pads(m, {0, 0, 0});
        f_0601b7f4();
        f_0601b6dc();
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(cell(2, 2 * 4 + 128 * (10 + 2 * i)), graphic(54 + i, c.entries[i]))
                << c.frame << " " << int(c.cursor) << " entry " << i;
            // Labels stand at columns 8, 14 and 20, the courses on row 20 and the modes on row 22.
            // Only course 1 and mode 2 are chosen, so the other labels must keep the dim palette
            // 4.
            const uint32_t column = 2 * (8 + 6 * i);
            EXPECT_EQ(cell(2, column + 128 * 20), graphic(48 + i, i == 1 ? c.course : 4))
                << c.frame << " " << int(c.cursor) << " course " << i;
            EXPECT_EQ(cell(2, column + 128 * 22), graphic(51 + i, i == 2 ? c.mode : 4))
                << c.frame << " " << int(c.cursor) << " mode " << i;
        }
    }
}

TEST_F(RecordsScreenTest, RankingRowsDrawCarMarksAndFlags) {
    const uint32_t t = ranking_table(0, 0);
    struct Row {
        uint8_t car, reverse, kind;
        uint32_t mark, palette;
    };
    // Car codes form two halves of twelve, and the palette is the code within its half. Codes 0 to
    // 9 take mark 60, 10 and 11 mark 62; 12 to 21 take mark 61, 22 and 23 mark 63. Code 23 is 11
    // in the second half: mark 63, palette 11.
    const Row rows[5] = {{3, 0, 0, 60, 3},
                         {11, 0, 0, 62, 11},
                         {12, 1, 0, 61, 0},
                         {23, 0, 1, 63, 11},
                         {0, 1, 1, 60, 0}};
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t e = t + RankingEntry::Size * (5 + i);
        m.write8(e + RankingEntry::Car, rows[i].car);
        m.write8(e + RankingEntry::ReverseLap, rows[i].reverse);
        m.write8(e + RankingEntry::Kind, rows[i].kind);
    }
    m.write8(t + RankingEntry::Size * 6, 0); // an entry without a name shows the blank
    m.write32(MessageVariant, 1);
    // Draws five entries from entry 5 on, three screen rows apart from row 6. Ranks are one more
    // than the entry number, so they run from 06 to 10.
    f_0601bbcc(t, 5, 6);
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t row = 128 * (6 + 3 * i);
        EXPECT_EQ(cell(2, row + 66), graphic(rows[i].mark, rows[i].palette)) << i;
        // An entry of kind 0 gets a blank character instead of the sign: '_' - 0x20 + 0x100 is
        // 0x13F.
        EXPECT_EQ(cell(3, row + 74), rows[i].kind ? graphic(57, 7) : '_' - 0x20 + 0x100) << i;
        EXPECT_EQ(cell(3, row + 80), rows[i].reverse ? graphic(58, 8) : 0) << i;
        const std::string rank = i == 4 ? "10" : std::string{'0', static_cast<char>('6' + i)};
        EXPECT_EQ(fixtures::read_screen_text(2, row + 4, 2), rank) << i;
    }
    EXPECT_EQ(fixtures::read_screen_text(2, 128 * 9 + 18, 3), "___");
    // Row 12 shows entry 7, whose name ends in the letter 7 after A.
    EXPECT_EQ(fixtures::read_screen_text(2, 128 * 12 + 18, 3), "AAH");
    m.write32(MessageVariant, 0);
    f_0601bbcc(t, 5, 6);
    EXPECT_EQ(cell(3, 128 * 15 + 74), graphic(183, 7)) << "the other speed units";
    // Car codes 10 and 22 are the first to take the second mark of their half.
    const Row edges[4] = {
        {9, 0, 0, 60, 9}, {10, 0, 0, 62, 10}, {21, 0, 0, 61, 9}, {22, 0, 0, 63, 10}};
    for (uint32_t i = 0; i < 4; ++i)
        m.write8(t + RankingEntry::Size * i + RankingEntry::Car, edges[i].car);
    f_0601bbcc(t, 0, 6);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(cell(2, 128 * (6 + 3 * i) + 66), graphic(edges[i].mark, edges[i].palette)) << i;
}

// ---- Car script ----

class CarScriptTest : public FrontScreensTest {
  protected:
    void SetUp() override {
        FrontScreensTest::SetUp();
        fixtures::write_race_tables();
        fixtures::write_oval_course();
        write_car_scripts(m);
        // Course 1 selects the second script list, 64 bytes after the first.
        m.write32(CourseNumber, 1);
        // The scene's words its 2D screen's set-up and actor step write.
        m.write8(HiddenSelector, 3);
        m.write16(SceneSpawnDelay, 100);
        m.write32(GameState, 3);
        m.write32(GameStateMask, 1u << 3);
    }
    static uint32_t car(uint32_t i) { return CarTable + race::CarRecord::Size * i; }
    int32_t word(uint32_t i, uint32_t field) { return as_s32(m.read32(car(i) + field)); }
};

TEST_F(CarScriptTest, TheScriptPlacesItsCarsAndItsEventsComeAfterTheirTick) {
    using C = race::CarRecord;
    f_0601fd9c();
    EXPECT_EQ(m.read32(CarScriptList), kScriptLists + 64);
    EXPECT_EQ(m.read32(race::CarCount), 1u);
    EXPECT_EQ(m.read16(CarScriptState), 2);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(word(i, C::Segment.off), as_s32(10 + i + 1)) << i;
        EXPECT_EQ(word(i, C::LineIndex.off), as_s32(10 + i + 1)) << i;
        EXPECT_EQ(word(i, C::PreviousSegment.off), as_s32(10 + i)) << i;
        EXPECT_EQ(word(i, C::DisplaySpeed.off), as_s32(100 * (i + 1))) << i;
        // The speed is the display speed times 858: 100 gives 85800 for car 0, 200 gives 171600
        // for car 1.
        EXPECT_EQ(word(i, C::Speed.off), as_s32(85800 * (i + 1))) << i;
        EXPECT_EQ(word(i, C::TargetSpeed.off), word(i, C::Speed.off)) << i;
        EXPECT_EQ(word(i, C::Lateral.off), as_s32(512 * (i + 1))) << i;
        EXPECT_EQ(word(i, C::Heading.off), word(i, C::DrawnYaw.off)) << i;
        EXPECT_EQ(word(i, C::PlacedYaw), word(i, C::DrawnYaw.off)) << i;
    }
    EXPECT_EQ(word(2, C::Segment.off), 0) << "only CarCount + 1 cars";
    // The event of tick 2 acts in the step after the third real tick; a sub-frame other than
    // the first does not count.
    auto steps = [&](int n) {
        for (int i = 0; i < n; ++i) f_0601fd74();
    };
    // Two counted steps bring the tick to 2. The next call runs in sub-frame 1 and must leave it
    // at 2; only the calls after the switch back count on.
    steps(2);
    m.subframeOn = 1;
    m.subframeIndex = 1;
    m.write8(frame::VblanksPerFrame[3], 3);
    f_0601fd74();
    EXPECT_EQ(m.read16(CarScriptTick), 2);
    m.subframeOn = 0;
    m.subframeIndex = 0;
    f_0601fd74();
    // This is the third counted step: the event is due but car 1 still has its placed speed. The
    // fourth step applies it and turns the target speed to -171600.
    EXPECT_EQ(word(1, C::TargetSpeed.off), 171600);
    f_0601fd74();
    EXPECT_EQ(word(1, C::TargetSpeed.off), -171600);
    EXPECT_EQ(word(1, C::LateralTarget.off), 1500);
    EXPECT_EQ(word(1, C::LaneTimer.off), 512);
    EXPECT_EQ(m.read16(CarScriptEventIndex), 1);
    // The chain event of tick 4 starts script 1 in the step after the fifth real tick.
    f_0601fd74();
    EXPECT_EQ(m.read16(CarScriptState), 2);
    f_0601fd74();
    // State 1 means that a script is waiting to start, state 2 that one is running. The chain only
    // selects the new script, 16 bytes after the first; the next step places its cars and resets
    // the tick and the event index.
    EXPECT_EQ(m.read16(CarScriptState), 1);
    EXPECT_EQ(m.read32(CarScriptRunning), kScripts + 16);
    EXPECT_EQ(m.read16(CarScriptEventIndex), 1) << "the chain does not move the index";
    f_0601fd74();
    EXPECT_EQ(m.read16(CarScriptState), 2);
    EXPECT_EQ(m.read32(race::CarCount), 2u);
    EXPECT_EQ(m.read16(CarScriptEventIndex), 0);
    EXPECT_EQ(m.read16(CarScriptTick), 0);
    EXPECT_EQ(word(2, C::Segment.off), 13) << "the third car placed";
    EXPECT_EQ(m.read8(HiddenSelector), 3u) << "no 2D screen set up outside the scene";
    EXPECT_EQ(m.read16(SceneSpawnDelay), 100u) << "and no actor step";
}

TEST_F(CarScriptTest, TheSceneTakesItsOwnListAndRunsItsActors) {
    m.write32(GameState, 23);
    m.write32(GameStateMask, 1u << 23);
    f_0601fd9c();
    EXPECT_EQ(m.read32(CarScriptList), kScriptLists + 128) << "the lists 64 bytes on";
    EXPECT_EQ(m.read8(HiddenSelector), 15u) << "the 2D screen set up";
    // Each actor step counts the spawn delay down by one.
    m.write16(SceneSpawnDelay, 100);
    f_0601ffa8();
    f_06020090();
    EXPECT_EQ(m.read16(SceneSpawnDelay), 98u) << "two actor steps";
}

TEST_F(CarScriptTest, APlacementPastTheLapsLastSegmentWraps) {
    using C = race::CarRecord;
    struct Case {
        uint16_t point;
        int32_t segment;
    };
    // Two points make one segment, and segments count from 1: point 126 gives 126 / 2 + 1 = 64,
    // the last one. Point 128 would give 65 and wraps to 1, the same segment as point 0.
    const Case cases[] = {{126, 64}, {127, 64}, {128, 1}, {0, 1}};
    const uint32_t p = kScriptPlacements + 0x100;
    for (const Case& c : cases) {
        m.write16(p + ScriptPlacement::Point, c.point);
        m.write16(p + ScriptPlacement::Speed, 0xFFFF);
        // The placement routine gets only the placement's address. The car comes from CurrentCar,
        // which must therefore be set before the call.
        m.write32(race::CurrentCar, car(5));
        f_0601fec0(p);
        EXPECT_EQ(word(5, C::Segment.off), c.segment) << c.point;
        EXPECT_EQ(word(5, C::LineIndex.off), c.segment) << c.point;
        // The same word 0xFFFF is read in two ways: the display speed keeps 65535, while the speed
        // takes it as -1 and gets -1 * 858.
        EXPECT_EQ(word(5, C::DisplaySpeed.off), 0xFFFF) << "unsigned";
        EXPECT_EQ(word(5, C::Speed.off), -858) << "signed";
    }
}

TEST_F(CarScriptTest, APlacementTakesTheCourseAnglesSignExtended) {
    using C = race::CarRecord;
    using T = race::SteerTarget;
    const uint32_t p = kScriptPlacements + 0x100;
    bool negative = false;
    for (uint16_t point = 0; point < 128; point += 4) {
        m.write16(p + ScriptPlacement::Point, point);
        m.write32(race::CurrentCar, car(5));
        f_0601fec0(p);
        // The placement leaves the course's 16-bit angles at this address, so they are read after
        // the call. The car fields are 32 bits wide: an angle of 0xC000 has to arrive as -16384,
        // not as 49152.
        const uint32_t at = race::SteerTargetAddress;
        const int32_t pitch = static_cast<int16_t>(m.read16(at + T::Pitch));
        const int32_t yaw = static_cast<int16_t>(m.read16(at + T::Direction));
        const int32_t roll = static_cast<int16_t>(m.read16(at + T::Roll));
        negative = negative || yaw < 0;
        EXPECT_EQ(word(5, C::Pitch), pitch) << point;
        EXPECT_EQ(word(5, C::DrawnYaw), yaw) << point;
        EXPECT_EQ(word(5, C::Roll), roll) << point;
        EXPECT_EQ(word(5, C::Yaw), yaw) << point;
        EXPECT_EQ(word(5, C::PlacedRoll), roll) << point;
    }
    // Without at least one negative direction the comparisons above would also pass for a
    // zero-extended yaw.
    EXPECT_TRUE(negative) << "the oval turns through directions of 0x8000 and above";
}

} // namespace
} // namespace kel::vtr::testing
