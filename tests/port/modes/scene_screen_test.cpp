// The scripted scene's 2D screen (spawning, actors, captions, the zoom, the rising scroll,
// the wipe, the hidden entry, the screen-change job) and the results window, on a synthetic
// image with the real bodies; actor types of the spawn tests run a logging stand-in.
#include "fixtures/screen_memory.h"
#include "fixtures/write_order.h"
#include "port/core/060170fc_tasks_and_extras.h"
#include "port/core/core_ram.h"
#include "port/modes/0601fd74_car_scene.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"

#include <array>

namespace kel::vtr::testing {
namespace {

using namespace modes;

// SetUp points actor type 1 at this address, so a run of that type's routine is logged as this
// address with the slot number as first argument.
constexpr uint32_t kActorStandIn = 0x07000400;
// One 32-bit entry per screen line, with the pixel shift in the upper half: 0xFFE00000 is -32
// pixels.
constexpr uint32_t kLineTable = 0x25E5F800;
constexpr uint16_t kRight = 0x8000, kLeft = 0x4000;

// An actor slot is a record of 68 bytes. Byte 0 is the type, with 0 for a free slot, and byte 64
// holds the low byte of the spawn entry's parameter.
uint32_t actor(uint32_t s) {
    return SceneActors + 68 * s;
}

// Drives the scene either through step(), which runs the spawn list, the actors and the pad
// handling in one call, or by calling one actor routine on a slot filled by hand. Tests of the
// second kind write the type byte themselves, because the freed slot is what they check at the
// end.
class SceneScreenTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        start_sound_side(m);
        fixtures::write_screen_data();
        m.registerRoutine(kActorStandIn, &fixtures::recording_stand_in, "stand-in");
        m.write32(SceneActorRoutines[1], kActorStandIn);
        // The scene's frame rate is read and written at VblanksPerFrame[23], the entry of this
        // state.
        m.write32(GameState, 23);
        m.write32(CommandTableBase, 0x25C00000);
    }
    // An entry is three halfwords. The delay belongs to the entry after it: it is loaded when this
    // one spawns and holds back the next.
    void spawnEntry(uint32_t i, uint16_t type, uint16_t delay, uint16_t param) {
        m.write16(SceneSpawnList + 6 * i, type);
        m.write16(SceneSpawnList + 6 * i + 2, delay);
        m.write16(SceneSpawnList + 6 * i + 4, param);
    }
    // The offset is in bytes. A map row is 128 bytes, so row r and column c lie at 128 * r + 2 *
    // c.
    uint16_t cell(uint32_t p, uint32_t offset) {
        return m.read16(fixtures::screen_map(p) + offset);
    }
    // One call of the scene with newly pressed buttons. The return value is the progress in the
    // hidden code, 0 to 4.
    uint32_t step(uint16_t pressed) {
        set_pads(m, {0, pressed, 0});
        return f_060201b8();
    }
};

// The fields are dirtied first so that a zero afterwards proves a clear. Slot 4 stands for the
// table and is checked at its start, middle and end.
TEST_F(SceneScreenTest, SetUpClearsTheSceneAndPostsItsSound) {
    m.write8(actor(4), 9);
    m.write32(actor(4) + 56, 0x12345678);
    m.write8(actor(4) + 65, 3);
    m.write16(SceneSpawnIndex, 21);
    m.write16(SceneSpawnFlag, 1);
    m.write8(HiddenProgress, 4);
    m.write8(HiddenFlag, 1);
    f_060200a4();
    EXPECT_EQ(m.read8(actor(4)), 0);
    EXPECT_EQ(m.read32(actor(4) + 56), 0u);
    EXPECT_EQ(m.read8(actor(4) + 65), 0);
    EXPECT_EQ(m.read16(SceneSpawnIndex), 0);
    EXPECT_EQ(m.read16(SceneSpawnFlag), 0);
    EXPECT_EQ(m.read8(HiddenProgress), 0);
    EXPECT_EQ(m.read8(HiddenFlag), 0);
    EXPECT_EQ(m.read8(HiddenSelector), 15);
    EXPECT_EQ(m.read32(SoundMailboxCopy), 0xAB1128FFu);
}

TEST_F(SceneScreenTest, SpawningFillsSlotsZeroToFourteenAndWaitsOnTheDelay) {
    // The upper bytes of type and parameter are set on purpose: 0x0201 must run type 1, and
    // parameter 0x300 + i must arrive as i. With delays of 0 the whole run spawns in a single
    // call.
    for (uint32_t i = 0; i < 21; ++i) spawnEntry(i, 0x0201, 0, static_cast<uint16_t>(0x300 + i));
    step(0);
    for (uint32_t s = 0; s < 15; ++s) {
        EXPECT_EQ(m.read8(actor(s)), 1) << s;
        EXPECT_EQ(m.read8(actor(s) + 64), s) << s;
    }
    EXPECT_EQ(m.read8(actor(15)), 0) << "slot 15 is never filled";
    EXPECT_EQ(m.read16(SceneSpawnIndex), 15);
    EXPECT_EQ(m.read16(SceneSpawnDelay), 0xFFFF) << "counts down below 0 while no slot is free";
    ASSERT_EQ(fixtures::recorded_calls().size(), 15u);
    for (uint32_t s = 0; s < 15; ++s)
        EXPECT_EQ(fixtures::recorded_calls()[s], (fixtures::RecordedCall{kActorStandIn, s, 0, 0}));
    // Frees slot 3, yet nothing takes it. An entry spawns only while the delay word is exactly 0,
    // and the word has already gone to 0xFFFF and falls further with the next call.
    f_06020dee(3);
    step(0);
    EXPECT_EQ(m.read8(actor(3)), 0) << "the waiting entry needs the delay word back at 0";
    EXPECT_EQ(m.read16(SceneSpawnDelay), 0xFFFE);

    // Delays: an entry waits its predecessor's delay in calls.
    f_06020dd0();
    // Index and delay are rewound by hand, since clearing the actors does not restart the list.
    m.write16(SceneSpawnIndex, 0);
    m.write16(SceneSpawnDelay, 0);
    spawnEntry(0, 1, 2, 7);
    spawnEntry(1, 1, 0, 8);
    spawnEntry(2, 1, 1, 9);
    // Entry 0 spawns and loads its delay of 2, which this call already counts down to 1. The
    // second call brings it to 0, and the third spawns entry 1 and, as that has delay 0, entry 2
    // as well.
    step(0);
    EXPECT_EQ(m.read16(SceneSpawnIndex), 1);
    step(0);
    EXPECT_EQ(m.read16(SceneSpawnIndex), 1);
    step(0);
    EXPECT_EQ(m.read16(SceneSpawnIndex), 3) << "a delay of 0 lets the next entry spawn at once";
    EXPECT_EQ(m.read8(actor(2) + 64), 9);

    // After entry 20 nothing more spawns.
    f_06020dd0();
    // The list has 21 entries, so index 21 means it is used up. The delay word still counts down,
    // from 0 to 0xFFFF. Other tests set this index to keep step() from spawning.
    m.write16(SceneSpawnIndex, 21);
    m.write16(SceneSpawnDelay, 0);
    step(0);
    EXPECT_EQ(m.read8(actor(0)), 0);
    EXPECT_EQ(m.read16(SceneSpawnDelay), 0xFFFF);
}

TEST_F(SceneScreenTest, CaptionsTakeTheFirstLineFromTheTableAndLaterLinesFromTheRecords) {
    const uint32_t list = 0x060C0000, first = 0x060C0100, decoy = 0x060C0200;
    // Each line of a caption is column, row and text number, and 255 ends the list: text 1 at
    // column 3, row 4, then text 2 at column 5, row 6.
    const uint8_t lines[] = {3, 4, 1, 5, 6, 2, 255};
    for (uint32_t i = 0; i < sizeof lines; ++i) m.write8(list + i, lines[i]);
    m.write32(CaptionLists[6], list);
    m.write32(CaptionFirstTexts[1], first);
    m.write32(CaptionFirstTexts[2], decoy);
    // A text is its character count, an unused-here halfword and the characters from byte 4 on.
    auto text = [&](uint32_t at, std::initializer_list<uint16_t> chars) {
        m.write16(at, static_cast<uint16_t>(chars.size()));
        uint32_t k = 0;
        for (uint16_t c : chars) m.write16(at + 4 + 2 * k++, c);
    };
    text(first, {0x141, 0x20});
    // Text 2 also has an entry in the first-line table. An X on the screen would show that the
    // second line was looked up there instead of in the records.
    text(decoy, {'X'});
    // Later texts are records of 42 bytes indexed by the text number, so text 2 starts at 84.
    text(CaptionLaterTexts + 42 * 2, {'C'});
    // The glyph block is one cell wide and two high. Its two cells follow at byte 4 and are
    // rewritten for a character before it is drawn.
    m.write16(CaptionGlyph, 1);
    m.write16(CaptionGlyph + 2, 2);
    // Only the low byte selects the caption, so 0x106 is caption 6.
    f_06020366(0x106);
    // Added to the cell number of a character. For 0x41 the upper cell is 2 * 0x41 - 128 = 2,
    // giving 15483, and the lower is one more.
    const uint16_t add = 15481;
    EXPECT_EQ(cell(2, 4 * 128 + 3 * 2), 2 * 0x41 - 128 + add) << "low byte of the character";
    EXPECT_EQ(cell(2, 5 * 128 + 3 * 2), 2 * 0x41 - 127 + add);
    EXPECT_EQ(cell(2, 4 * 128 + 4 * 2), add) << "a space has two empty cells";
    EXPECT_EQ(cell(2, 6 * 128 + 5 * 2), 2 * 'C' - 128 + add);
    EXPECT_EQ(cell(2, 7 * 128 + 5 * 2), 2 * 'C' - 127 + add);

    // The count is a signed byte: 0x81 draws nothing.
    const uint16_t before = cell(2, 10 * 128);
    // As a signed byte 0x81 is -127, so the character loop ends before its first pass. Taken as
    // unsigned it would draw 129 characters over row 10.
    f_06020414(0x81, 0, 10, first + 4);
    EXPECT_EQ(cell(2, 10 * 128), before);

    // A caption actor before START frees its slot without drawing; START sets the flag.
    m.write8(actor(0), 2);
    m.write8(actor(0) + 64, 6);
    m.write16(SceneSpawnFlag, 0);
    m.write16(CaptionGlyph, 0);
    {
        // Watches the writes themselves, since the two cells could be rewritten with the values
        // they already hold and a comparison would miss it.
        fixtures::WriteOrder glyphs({{"caption", CaptionGlyph + 4, 4}}); // caption 6 has text
        f_06020330(0);
        EXPECT_FALSE(glyphs.written("caption"));
    }
    EXPECT_EQ(m.read8(actor(0)), 0);
    m.write16(SceneSpawnIndex, 21);
    step(kStart);
    EXPECT_EQ(m.read16(SceneSpawnFlag), 1);
}

// Covers three actor types in turn: the one that sets up the zoom and frees itself at once, the
// one that runs it, and the rising scroll.
TEST_F(SceneScreenTest, ZoomOutFromFourTakesSixCallsThenTheScrollRises) {
    m.write8(actor(2), 3);
    f_0602052c(2);
    EXPECT_EQ(m.read8(actor(2)), 0);
    EXPECT_EQ(m.read16(CarScriptState), 3);
    EXPECT_EQ(m.read8(frame::VblanksPerFrame[23]), 1);
    // Offsets are 16.16 fixed point. At zoom 4 they are 176 * (1 - 1/4) = 132 and 112 * (1 - 1/4)
    // = 84.
    EXPECT_EQ(m.read32(SceneOffsetX), 0x840000u);
    EXPECT_EQ(m.read32(SceneScroll), 0x540000u);
    EXPECT_EQ(m.read16(zra2::DirtyFlag), 1);
    // The zoom falls by 0.5 a call, from 3.5 to 1.5 here, and the offsets follow the same formula:
    // at 2.0, x is 176 / 2 = 88 = 0x58 and y is 112 / 2 = 56 = 0x38.
    const std::array<std::pair<uint32_t, uint32_t>, 5> offsets = {{{0x7DB6DB, 0x500000},
                                                                   {0x755555, 0x4AAAAA},
                                                                   {0x699999, 0x433333},
                                                                   {0x580000, 0x380000},
                                                                   {0x3AAAAA, 0x255555}}};
    m.write8(actor(5), 4);
    for (const auto& [x, y] : offsets) {
        f_0602070c(5);
        EXPECT_EQ(m.read32(SceneOffsetX), x);
        EXPECT_EQ(m.read32(SceneScroll), y);
        EXPECT_EQ(m.read8(actor(5)), 4) << "freed only at 1.0";
    }
    f_0602070c(5);
    EXPECT_EQ(m.read32(SceneZoomX), 0x10000u);
    EXPECT_EQ(m.read32(SceneOffsetX), 0u);
    EXPECT_EQ(m.read32(SceneScroll), 0x255555u) << "the y offset keeps its last value";
    EXPECT_EQ(m.read8(actor(5)), 0);

    // The rising scroll from 0: six calls to 0x900000, the seventh past the end.
    m.write32(SceneScroll, 0);
    m.write8(actor(6), 5);
    for (int i = 0; i < 6; ++i) f_060204ce(6);
    EXPECT_EQ(m.read32(SceneScroll), 0x900000u);
    EXPECT_EQ(m.read8(actor(6)), 5);
    f_060204ce(6);
    EXPECT_EQ(m.read32(SceneScroll), 0xA80000u);
    EXPECT_EQ(m.read8(actor(6)), 0);
}

TEST_F(SceneScreenTest, TheWipeMovesAlternateLinesPostsOnceAndEndsAtItsTenthCall) {
    m.write16(WipeTiles, 1);
    m.write16(WipeTiles + 2, 1);
    m.write16(WipeTiles + 4, 0x0ABC);
    m.write8(actor(1), 6);
    f_060209ac(1);
    EXPECT_EQ(m.read8(WipeSoundFlag), 1);
    EXPECT_EQ(m.read32(SoundMailboxCopy), 0xAB1129FFu);
    // The low digits 2FC00 are the line table's offset in VRAM, 0x5F800, halved.
    EXPECT_EQ(m.read32(0x25F800A4), 0x12F2FC00u);
    EXPECT_EQ(m.read16(0x25F8009A), 0x0200);
    EXPECT_EQ(m.read32(kLineTable), 0xFFE00000u);
    EXPECT_EQ(m.read32(kLineTable + 4), 0x200000u);
    // Clears the mailbox copy so that a second post in the following calls would be seen.
    m.write32(SoundMailboxCopy, 0);
    for (int i = 0; i < 8; ++i) f_060209ac(1);
    EXPECT_EQ(m.read32(SoundMailboxCopy), 0u) << "the sound is posted once";
    EXPECT_EQ(m.read8(actor(1)), 6);
    f_060209ac(1);
    EXPECT_EQ(m.read8(actor(1)), 0);
    EXPECT_EQ(m.read8(WipeSoundFlag), 0);
    EXPECT_EQ(m.read32(kLineTable + 4 * 254), 0xFEC00000u) << "-320 pixels";
    EXPECT_EQ(m.read32(kLineTable + 4 * 255), 0x1400000u) << "+320 pixels";
    // The block is a single cell here, so rows 0 and 27 can only hold it if it was drawn row by
    // row, at columns 0 and 44.
    for (uint32_t r : {0u, 27u}) {
        EXPECT_EQ(cell(1, 128 * r), 0x0ABC) << r;
        EXPECT_EQ(cell(1, 128 * r + 88), 0x0ABC) << r;
    }
    // Clears the line table and returns the byte offset of its last entry, 4 * 255.
    EXPECT_EQ(f_06020b20(), 1020u);
    EXPECT_EQ(m.read32(kLineTable + 4 * 255), 0u);
}

// The first case meets all the conditions and the next four break one each. The last shows that
// variant 3 passes as well as 1.
TEST_F(SceneScreenTest, TheHiddenPicturesNeedAllFourConditions) {
    struct Case {
        uint32_t difficulty;
        uint8_t place, variant, flag;
        bool shown;
    };
    const Case cases[] = {
        {4, 0, 1, 1, true},  {3, 0, 1, 1, false}, {4, 1, 1, 1, false},
        {4, 0, 0, 1, false}, {4, 0, 1, 0, false}, {4, 0, 3, 1, true},
    };
    for (const Case& c : cases) {
        // A shown case leaves its picture in the map, which the next case would take for its own.
        m.write16(fixtures::screen_map(2) + 1176, 0);
        m.write32(DifficultyOption, c.difficulty);
        m.write8(GoalPlace, c.place);
        m.write8(RaceVariant, c.variant);
        m.write8(HiddenFlag, c.flag);
        // With the counter at 9 the next call is the wipe's tenth and last, the one that draws the
        // pictures.
        m.write16(WipeCounter, 9);
        f_060209ac(1);
        EXPECT_EQ(cell(2, 1176) == fixtures::kGraphicCellBase + 173 + 0x3000, c.shown)
            << c.difficulty << " " << int(c.place) << " " << int(c.variant) << " " << int(c.flag);
        if (c.shown) {
            EXPECT_EQ(cell(2, 1692), fixtures::kGraphicCellBase + 174 + 0x3000);
            EXPECT_EQ(cell(2, 2846), fixtures::kGraphicCellBase + 175 + 0x3000);
        }
    }
}

// The selector starts at 15 and moves by one a call, and C compares it with the code value at the
// current progress. A wrong C leaves the progress as it is.
TEST_F(SceneScreenTest, HiddenEntrySelectorAndCode) {
    const uint8_t code[4] = {16, 14, 25, 0};
    for (uint32_t i = 0; i < 4; ++i) m.write8(HiddenCode[i], code[i]);
    m.write16(SceneSpawnIndex, 21);
    f_060200a4();
    // The set-up rewinds the spawn index, so it has to be put past the list again before step() is
    // called.
    m.write16(SceneSpawnIndex, 21);
    EXPECT_EQ(step(kC), 0u) << "C on 15, not the code";
    // Right is applied before the compare: 15 becomes 16, the first code value.
    EXPECT_EQ(step(kRight | kC), 1u) << "Right and C together compare the new selector";
    EXPECT_EQ(step(kC), 1u) << "the progress waits for the next code value";
    step(kLeft);
    step(kLeft);
    EXPECT_EQ(step(kC), 2u);
    // Jumps near the upper end to spare the single steps; the first Right reaches 25 and the
    // second must not pass it.
    m.write8(HiddenSelector, 24);
    step(kRight);
    step(kRight);
    EXPECT_EQ(m.read8(HiddenSelector), 25) << "Right at 25 stays";
    EXPECT_EQ(step(kC), 3u);
    EXPECT_EQ(m.read8(HiddenFlag), 0);
    m.write8(HiddenSelector, 1);
    step(kLeft);
    step(kLeft);
    EXPECT_EQ(m.read8(HiddenSelector), 0) << "Left at 0 stays";
    EXPECT_EQ(step(kC), 4u);
    EXPECT_EQ(m.read8(HiddenFlag), 1);
    step(kRight);
    EXPECT_EQ(m.read8(HiddenFlag), 1) << "the flag stays until the next set-up";
}

TEST_F(SceneScreenTest, ScreenChangeJobModes) {
    for (uint32_t i = 0; i < 32; ++i)
        m.write8(ScreenChangePatterns + i, static_cast<uint8_t>(i + 1));
    m.write16(WipeTiles, 1);
    m.write16(WipeTiles + 2, 1);
    m.write16(WipeTiles + 4, 0x0777);
    for (uint16_t mode : {1, 2}) {
        // Cleared in each round so that the 1 below comes from this mode and not from the one
        // before.
        m.write16(zra2::DirtyFlag, 0);
        m.write16(ScreenChangeMode, mode);
        f_06020c3c();
        EXPECT_EQ(m.read16(ScreenChangeMode), 0);
        EXPECT_EQ(m.read16(zra2::Image + zra2::ScreenEnable), 15);
        EXPECT_EQ(m.read16(zra2::Image + 0x32), mode == 1 ? 0xC060 : 0xC044);
        EXPECT_EQ(m.read16(zra2::DirtyFlag), 1);
        // Mode 1 takes the first 16 pattern bytes and mode 2 the second 16. As the bytes count
        // from 1, the first word is 0x0102 or 0x1112.
        const uint32_t first = mode == 1 ? 0 : 16;
        EXPECT_EQ(m.read16(zra2::Image + zra2::CyclePatterns), ((first + 1) << 8) | (first + 2));
    }
    m.write16(ScreenChangeMode, 3);
    f_06020c3c();
    EXPECT_EQ(cell(1, 128 * 5 + 88), 0x0777);
    m.write16(ScreenChangeMode, 4);
    f_06020c3c();
    EXPECT_EQ(m.read32(fixtures::screen_map(1) + 128 * 5 + 88), 0xF0F0F0F1u) << "plane 1 filled";
    m.write16(zra2::Image + 0x32, 0x1111);
    m.write16(ScreenChangeMode, 5);
    // Mode 5 has no action: the register image keeps its value, but the request is still cleared.
    f_06020c3c();
    EXPECT_EQ(m.read16(zra2::Image + 0x32), 0x1111);
    EXPECT_EQ(m.read16(ScreenChangeMode), 0);
}

TEST_F(SceneScreenTest, EndAndLeaveOfTheTwoDimensionalScreen) {
    m.write8(actor(0), 1);
    // Spawning never fills slot 15, but the end of the scene clears it too.
    m.write8(actor(15), 1);
    m.write8(frame::VblanksPerFrame[23], 1);
    m.write32(ModeCountdown, 400);
    // A marker behind the command table base, which the end of the screen must wipe.
    m.write8(0x25C00000 + 16, 0x55);
    f_06020b58();
    EXPECT_EQ(m.read32(RaceFinished) & 1, 1u);
    EXPECT_EQ(m.read8(frame::VblanksPerFrame[23]), 3);
    EXPECT_EQ(m.read8(ResultsHold), 1);
    EXPECT_EQ(m.read32(ModeCountdown), 0u);
    EXPECT_EQ(m.read8(actor(0)), 0);
    EXPECT_EQ(m.read8(actor(15)), 0);
    EXPECT_EQ(m.read8(0x25C00000 + 16), 0);
    EXPECT_EQ(m.read16(ScreenChangeMode), 4) << "the stand-in V-blank leaves the last mode";
    ASSERT_FALSE(pad_script().requests.empty());
    for (uint32_t r : pad_script().requests) EXPECT_EQ(r & 0x04000000, 0x04000000u);

    // Drops the requests of the end routine, so that the count below is that of the leave routine
    // alone.
    pad_script().requests.clear();
    f_06020bce();
    EXPECT_EQ(m.read16(ScreenChangeMode), 2);
    ASSERT_EQ(pad_script().requests.size(), 1u);
    EXPECT_EQ(pad_script().requests[0], 0x04000000u);
}

// ---- Results window ----

class ResultsWindowTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        fixtures::write_screen_data();
        for (uint32_t layout : {ResultsLayoutMap, ResultsLayoutPlain}) {
            // The second layout lies one column to the right, so a tile's place tells which layout
            // was used.
            const uint32_t shift = layout == ResultsLayoutMap ? 0 : 1;
            for (uint32_t k = 0; k < 8; ++k) {
                m.write16(layout + 6 * k, static_cast<uint16_t>(kColumns[k] + shift));
                m.write16(layout + 6 * k + 2, static_cast<uint16_t>(kRows[k]));
            }
        }
        m.write16(ResultsTimeBlock, 8);
        m.write16(ResultsTimeBlock + 2, 2);
        // A pattern that no time gives, to detect a write into the block itself.
        for (uint32_t j = 0; j < 16; ++j) m.write16(ResultsTimeBlock + 4 + 2 * j, 0xEEEE);
        // Glyph c is 0x100 + c in its upper cell and 0x200 + c in its lower. Glyphs 1 to 10 are
        // the digits 0 to 9, 11 is the blank, 12 and 13 the two separators.
        for (uint32_t c = 0; c < 14; ++c) {
            m.write16(ResultsUpperCells[c], static_cast<uint16_t>(0x100 + c));
            m.write16(ResultsLowerCells[c], static_cast<uint16_t>(0x200 + c));
        }
    }
    static constexpr uint32_t kColumns[8] = {0, 1, 0, 2, 10, 20, 21, 22};
    static constexpr uint32_t kRows[8] = {0, 0, 2, 0, 2, 0, 0, 0};
    // The tile buffer runs down the columns, 27 halfwords each, and the window starts two rows
    // down.
    uint16_t tile(uint32_t column, uint32_t row) {
        return m.read16(frame::TileBuffer + 54 * column + 2 * (row + 2));
    }
    uint16_t item(uint32_t k, uint32_t shift = 0) { return tile(kColumns[k] + shift, kRows[k]); }
    // The upper and lower rows of a time block at item k.
    std::vector<uint16_t> timeRows(uint32_t k) {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < 2; ++i)
            for (uint32_t j = 0; j < 8; ++j) out.push_back(tile(kColumns[k] + j, kRows[k] + i));
        return out;
    }
    // Expected cells in the order of timeRows, upper row first, with the 0x3000 that the window
    // adds to each cell.
    static std::vector<uint16_t> rows(std::array<uint16_t, 8> cells) {
        std::vector<uint16_t> out;
        for (uint16_t base : {0x100, 0x200})
            for (uint16_t c : cells) out.push_back(static_cast<uint16_t>(0x3000 + base + c));
        return out;
    }
};

TEST_F(ResultsWindowTest, TimeAndBestLapFromTheCopyOfTheTimeBlock) {
    struct Case {
        uint32_t finished, total, time;
        std::array<uint16_t, 8> cells;
    };
    // Times are in hundredths of a second. A finished race takes the total, capped at 599999 =
    // 99:59.99; an unfinished one takes five times the race time, 2469 * 5 = 12345. The uncapped
    // 1000000 is 166:40.00 and shows as 66:40.00, the hundred minutes dropped.
    const Case cases[] = {
        {1, 12345, 0, {11, 3, 12, 1, 4, 13, 5, 6}},      // 2:03.45
        {1, 700000, 0, {10, 10, 12, 6, 10, 13, 10, 10}}, // capped at 599999
        {0, 0, 2469, {11, 3, 12, 1, 4, 13, 5, 6}},       // race time x 5
        {0, 0, 200000, {7, 7, 12, 5, 1, 13, 1, 1}},      // 1000000, not capped
    };
    for (const Case& c : cases) {
        m.write32(RaceFinished, c.finished);
        m.write32(RaceTotal, c.total);
        m.write32(RaceTime, c.time);
        m.write32(FirstCarBestLap, 6100); // 1:01.00
        EXPECT_EQ(f_060173ac(), 0u);
        EXPECT_EQ(timeRows(2), rows(c.cells)) << c.total << " " << c.time;
        EXPECT_EQ(timeRows(4), rows({11, 2, 12, 1, 2, 13, 1, 1}));
    }
    for (uint32_t j = 0; j < 16; ++j)
        EXPECT_EQ(m.read16(ResultsTimeBlock + 4 + 2 * j), 0xEEEE) << "the game data stay";
    EXPECT_EQ(item(0), fixtures::kGraphicCellBase + 91 + 0x3000);
    EXPECT_EQ(item(1), fixtures::kGraphicCellBase + 93 + 0x3000);
    EXPECT_EQ(item(3), fixtures::kGraphicCellBase + 92 + 0x3000);
}

TEST_F(ResultsWindowTest, PlaceDigitsAndOrdinalSuffixes) {
    struct Case {
        uint32_t place; // shown place, one more than the car's
        uint32_t tens, ones, suffix;
    };
    // The suffix follows the last digit, except that 11 to 13 take 108 like 4 and above; 21 goes
    // back to 105.
    const Case cases[] = {
        {1, 0, 1, 105},  {2, 0, 2, 106},  {3, 0, 3, 107},  {4, 0, 4, 108},
        {10, 1, 0, 108}, {11, 1, 1, 108}, {12, 1, 2, 108}, {13, 1, 3, 108},
        {21, 2, 1, 105}, {22, 2, 2, 106}, {23, 2, 3, 107},
    };
    const uint16_t none = 0x7777;
    for (const Case& c : cases) {
        // The tens cell is marked before each call, because a place below 10 draws nothing there
        // and the tile of an earlier case would remain.
        m.write16(frame::TileBuffer + 54 * kColumns[5] + 2 * (kRows[5] + 2), none);
        m.write32(FirstCarPlace, c.place - 1);
        f_060173ac();
        EXPECT_EQ(item(7), fixtures::kGraphicCellBase + c.suffix + 0x6000) << c.place;
        EXPECT_EQ(item(6), fixtures::kGraphicCellBase + 95 + c.ones + 0x5000) << c.place;
        EXPECT_EQ(item(5), c.tens == 0 ? none : fixtures::kGraphicCellBase + 95 + c.tens + 0x5000)
            << c.place;
    }
}

TEST_F(ResultsWindowTest, ACarWithoutAPlaceKeepsItsDigitsInRange) {
    // Signed arithmetic gives -1 + 1 places: -2 + 1 = -1, whose remainder by 10 is -1, so the ones
    // graphic is 95 - 1 = 94. The quotient is 0, hence no tens digit.
    m.write32(FirstCarPlace, 0xFFFFFFFE); // shown place -1
    f_060173ac();
    EXPECT_EQ(item(7), fixtures::kGraphicCellBase + 108 + 0x6000);
    EXPECT_EQ(item(6), fixtures::kGraphicCellBase + 94 + 0x5000);
    EXPECT_EQ(item(5), 0) << "no tens digit";
}

TEST_F(ResultsWindowTest, TheRaceWithoutRivalsShowsItsMarkInPlaceOfThePlace) {
    m.write32(frame::RaceKind, 1);
    m.write32(FirstCarPlace, 0);
    f_060173ac();
    // Column 21 is also where the first layout puts the ones digit. For place 1 that would be
    // graphic 96, so 94 can only be the mark.
    EXPECT_EQ(item(5, 1), fixtures::kGraphicCellBase + 94 + 0x5000) << "the second layout";
    EXPECT_EQ(item(0, 1), fixtures::kGraphicCellBase + 91 + 0x3000);
    EXPECT_EQ(item(6, 1), 0) << "no place digit";
    EXPECT_EQ(item(7, 1), 0) << "no suffix";
}

} // namespace
} // namespace kel::vtr::testing
