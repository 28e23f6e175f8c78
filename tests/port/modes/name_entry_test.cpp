// The name-entry screen: set-up and result text screen, cursor by steering and by pad,
// taking, deleting and ending, special names, the name in the record candidates, the
// read-back with its voices and special bank, and the sub-state sequence of the frame.
#include "fixtures/brume_image.h"
#include "fixtures/maths_memory.h"
#include "fixtures/screen_memory.h"
#include "fixtures/write_order.h"
#include "port/attached_disc.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/modes/0600f424_select_screens.h"
#include "port/modes/06012f80_name_entry.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace kel::vtr::testing {
namespace {

using namespace modes;

constexpr uint32_t kModel = 0x060D2000; // one zero model: its polygon faces away, none drawn
constexpr uint32_t kRanking = 0x060D3000, kLapBlock = 0x060D3100;
const std::string kCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.}{";
constexpr uint32_t kSubStates[8] = {0x06013930, 0x06013948, 0x06013A74, 0x06013A74,
                                    0x06013ADA, 0x06013B04, 0x06013C10, 0x06013C20};

// The quadrangles the front sprite queue's flush takes: a store that empties the queue's
// count takes the quadrangles the count held before it (seen at the next store or look).
class FlushedQuads {
  public:
    FlushedQuads() : count_({{"queue count", FrontSpriteCount.addr, 2}}) {
        count_.onStore = [this](const std::string&) {
            settle();
            before_ = machine()->read16(FrontSpriteCount);
            pending_ = true;
        };
    }
    uint32_t taken() {
        settle();
        return taken_;
    }

  private:
    void settle() {
        if (pending_ && machine()->read16(FrontSpriteCount) == 0) taken_ += before_;
        pending_ = false;
    }
    fixtures::WriteOrder count_;
    uint32_t taken_ = 0, before_ = 0;
    bool pending_ = false;
};

uint32_t letter_voice(char c) {
    return 0xAE110000u | static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8 | 0xFF;
}

class NameEntryTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        const std::vector<uint8_t> b = fixtures::brume_bank();
        const std::string bank(b.begin(), b.end());
        disc.attach(m, {{"LETTERS.BIN", std::string(16, '\0')},
                        {"SPA.BNK", bank},
                        {"SPB.BNK", bank},
                        {"SPC.BNK", bank}});
        fixtures::write_screen_text(NameEntryFileName, "LETTERS.BIN");
        fixtures::write_screen_text(0x06044A34, "SPA.BNK");
        fixtures::write_screen_text(0x06044A40, "SPB.BNK");
        fixtures::write_screen_text(0x06044A4C, "SPC.BNK");
        enableVblanks();
        start_sound_side(m);
        fixtures::write_screen_data();
        flushed = std::make_unique<FlushedQuads>();
        f_06026e02();
        m.write32(CommandTableBase, 0x25C00000);
        m.write32(SlaveSortCursor, 600);
        fixtures::write_screen_text(EntryCharacters.addr, kCharacters);
        for (uint32_t i = 0; i < 4; ++i) m.write32(EntryNamePlaces[i], 0x10000 * i);
        for (uint32_t i = 0; i < EntryLetters; ++i) {
            const uint32_t p = LetterPlacements + LetterPlacement::Size * i;
            m.write32(p + LetterPlacement::Radius, 0x50000 + 0x100 * i);
            m.write16(p + LetterPlacement::Angle, static_cast<uint16_t>(0x800 * i));
        }
        for (uint32_t n = 0; n < 30; ++n) {
            m.write32(LetterVertexLists[n], kModel);
            m.write32(LetterPolygons[n], kModel + 64);
        }
        for (uint32_t c = 0; c < 128; ++c) m.write32(LetterVoices[c], letter_voice(char(c)));
        for (uint32_t s = 0; s < 8; ++s) m.write32(EntrySubStateTable[s], kSubStates[s]);
        // Special names: 0 and 1 are replaced, 2 is kept with its voice; 255 ends the table.
        fixtures::write_screen_text(SpecialNames, "ZZZYYYKEN\xff");
        for (uint32_t i = 0; i < 3; ++i) m.write32(SpecialNameCountdowns[i], 200 + 10 * i);
        for (uint32_t n = 0; n < 71; ++n) m.write32(SpecialNameVoices[n], n);
        // Replacements 0..7, the byte after the last one 255.
        fixtures::write_screen_text(SpecialNameReplacements, "AAABBBCCCDDDEEEFFFGGGHHH\xff");
        m.write32(RankingEntryPtr, kRanking);
        m.write32(LapBlockPtr, kLapBlock);
        m.write32(EnteredCount, 0);
        m.write32(EnteredName, 0);
        m.write32(EntryCursor, 15);
        m.write16(EntryTimer, 1200);
    }
    void TearDown() override {
        flushed.reset();
        disc.detach();
        ModesTest::TearDown();
    }
    std::unique_ptr<FlushedQuads> flushed;
    std::string name() {
        std::string s;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint8_t c = m.read8(EnteredName + i);
            if (c == 0) break;
            s += static_cast<char>(c);
        }
        return s;
    }
    void setName(const std::string& s) {
        m.write32(EnteredName, 0);
        for (size_t i = 0; i < s.size(); ++i)
            m.write8(EnteredName + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
        m.write32(EnteredCount, static_cast<uint32_t>(s.size()));
    }
    // One take with a newly pressed button, the cursor on character index.
    void take(uint32_t index, uint16_t button = kA) {
        m.write32(EntryCursor, index);
        m.write32(CursorCharacter, static_cast<uint8_t>(kCharacters[index]));
        set_pads(m, {button, button, 0});
        f_060145bc();
    }
    std::vector<uint32_t> posts() {
        f_0601db84();
        return taken_requests(m);
    }
    AttachedDisc disc;
};

TEST_F(NameEntryTest, SetUpLeavesTheEntryReadyAndTheTexturesRegistered) {
    m.write8(RankingFlag, 1);
    m.write8(RankingPlace, 0);
    m.write16(FrontSpriteCount, 5);
    m.write16(TitleStrip, 2); // the strip block's width word follows the 16-bit count
    f_06012f80();
    EXPECT_EQ(m.read32(EntryCursor), 15u);
    EXPECT_EQ(m.read32(EntryPreviousCursor), 15u);
    EXPECT_EQ(m.read32(CursorCharacter), 80u);
    EXPECT_EQ(m.read16(EntryTimer), 1200u);
    EXPECT_EQ(m.read32(ModeCountdown), 1500u);
    EXPECT_EQ(m.read8(EntrySubState), 0u);
    EXPECT_EQ(m.read32(EnteredName), 0u);
    EXPECT_EQ(m.read16(CursorFrameAngle), 0x800u * 15);
    EXPECT_EQ(m.read32(CursorFrameRadius), 0x50000u + 0x100 * 15 + 524);
    EXPECT_EQ(m.read16(FrontSpriteCount), 0u);
    EXPECT_EQ(m.read16(TitleStrip), 2u);
    EXPECT_EQ(m.read16(LetterTextureBank), 2u);
    EXPECT_EQ(m.read16(TextureBankTable[1]), 1u);
    // 52 fixed textures, their 52 aliases and the 30 letter textures.
    EXPECT_EQ(m.read32(TextureEntryCount), 134u);
    EXPECT_EQ(m.read16(TextureIdMap[167]), 133u);
    EXPECT_EQ(m.read16(TextureIdMap[138]), 104u);
    EXPECT_EQ(posts().back(), 0xAB1100FFu);
}

TEST_F(NameEntryTest, ResultScreenShowsThePlaceOrTheTextAndCapsTheTotal) {
    // The time cells as the HUD's time font codes: tens of minutes (11 for a zero), minutes,
    // 12, tens of seconds, seconds, 13, tenths, hundredths (digit d is code d + 1).
    const std::string best_lap = "\x0b\x01\x0c\x05\x04\x0d\x03\x02"; // 43.21 s
    const std::string longest = "\x0a\x0a\x0c\x06\x0a\x0d\x0a\x0a";  // 99:59.99
    // The total is an s32, limited by a signed minimum: -1 is drawn as it stands, and its
    // hundredths digit (-1 + 1 = 0) ends the string after seven cells.
    const std::string minus_one = "\x0b\x01\x0c\x01\x01\x0d\x01";
    struct Case {
        uint8_t ranking, place;
        uint32_t total;
        std::string shown_total;
        uint32_t badge;
    };
    const Case cases[] = {
        {1, 0, 12345, "\x0b\x03\x0c\x01\x04\x0d\x05\x06", 72}, // 2:03.45
        {1, 2, 599999, longest, 74},
        {1, 7, 600000, longest, 75},
        {0, 0, 0xFFFFFFFF, minus_one, 0},
    };
    fixtures::write_screen_text(NoRankingText, "NO RANK");
    m.write8(FontTable + 156 + 9, 0); // the time font from code 0: code c is cell c + 0x100
    const uint32_t plane3 = fixtures::screen_map(3);
    auto codes = [&](uint32_t offset) {
        std::string s;
        for (uint32_t i = 0; i < 8; ++i)
            s += static_cast<char>(m.read16(plane3 + offset + 2 * i) - fixtures::kFontCellAdd);
        return s;
    };
    for (const Case& c : cases) {
        m.write8(RankingFlag, c.ranking);
        m.write8(RankingPlace, c.place);
        m.write32(FirstCarBestLap, 4321);
        m.write32(RaceTotal, c.total);
        f_06013c58();
        EXPECT_EQ(codes(3268), best_lap) << c.total;
        EXPECT_EQ(codes(3224).substr(0, c.shown_total.size()), c.shown_total) << c.total;
        if (c.ranking != 0) {
            EXPECT_EQ(m.read16(plane3 + 268), fixtures::kGraphicCellBase + c.badge);
        } else {
            std::string cells;
            for (uint32_t i = 0; i < 7; ++i)
                cells += static_cast<char>(static_cast<int16_t>(m.read16(plane3 + 258 + 2 * i)) +
                                           0x1000);
            EXPECT_EQ(cells, "NO RANK");
        }
    }
}

TEST_F(NameEntryTest, SteeringPicksTheCursorDirectly) {
    struct Case {
        uint32_t count;
        uint8_t steering;
        uint32_t cursor;
    };
    const Case cases[] = {
        {0, 0, 28},    {0, 255, 0},   {0, 0x80, 15}, {0, 0x20, 27}, {0, 0x18, 28},
        {3, 0x88, 27}, {3, 0x80, 28}, {3, 255, 27},  {3, 0, 28},
    };
    for (const Case& c : cases) {
        m.write32(EnteredCount, c.count);
        m.write32(EntryCursor, 15);
        m.write16(frame::PadBlock + frame::PadSteering, c.steering);
        f_06014466();
        EXPECT_EQ(m.read32(EntryCursor), c.cursor) << int(c.steering) << " " << c.count;
        EXPECT_EQ(m.read32(CursorCharacter), static_cast<uint8_t>(kCharacters[c.cursor]));
    }
    // Only a change posts the cursor sound: 15 -> 15 posts nothing.
    m.write32(EnteredCount, 0);
    m.write32(EntryCursor, 15);
    m.write16(frame::PadBlock + frame::PadSteering, 0x80);
    const size_t before = posts().size();
    f_06014466();
    EXPECT_EQ(posts().size(), before);
}

TEST_F(NameEntryTest, PadMovesTheCursorEveryFourthFrameWithoutWrapping) {
    struct Case {
        uint32_t frame, count, from;
        uint16_t held;
        uint32_t to;
    };
    const Case cases[] = {
        {0, 0, 5, 0x4000, 4},   {1, 0, 5, 0x4000, 5},   {4, 0, 0, 0x4000, 0},
        {8, 0, 28, 0x8000, 28}, {8, 0, 27, 0x8000, 28}, {8, 0, 5, 0xC000, 4},
        {8, 3, 28, 0x4000, 27}, {8, 3, 27, 0x4000, 27}, {8, 3, 27, 0x8000, 28},
        {4, 0, 5, 0x4000, 4},   {6, 0, 5, 0x8000, 5},   {12, 0, 5, 0x8000, 6},
    };
    for (const Case& c : cases) {
        m.write32(GameFrameCounter, c.frame);
        m.write32(EnteredCount, c.count);
        m.write32(EntryCursor, c.from);
        set_pads(m, {c.held, 0, 0});
        f_0601450c();
        EXPECT_EQ(m.read32(EntryCursor), c.to) << c.frame << " " << c.from;
    }
}

TEST_F(NameEntryTest, TakingDeletingAndTheThirdCharacter) {
    take(10); // K
    take(4);  // E
    EXPECT_EQ(name(), "KE");
    take(27); // delete
    EXPECT_EQ(name(), "K");
    take(3, kB); // B deletes whatever the cursor shows
    EXPECT_EQ(name(), "");
    EXPECT_EQ(m.read32(EnteredCount), 0u);
    m.write32(EnteredName, 0x41424300);
    const size_t before = posts().size();
    take(27); // nothing entered: the four bytes are cleared, nothing posted
    EXPECT_EQ(m.read32(EnteredName), 0u);
    EXPECT_EQ(posts().size(), before);
    take(0);
    take(26); // '.' is below 'A': the plain letter sound
    take(1);
    EXPECT_EQ(name(), "A.B");
    EXPECT_EQ(m.read32(EntryCursor), 28u);
    EXPECT_EQ(posts(), (std::vector<uint32_t>{letter_voice('K'), letter_voice('E'), 0xAB1101FF,
                                              0xAB1101FF, letter_voice('A'), 0xAB1102FF,
                                              letter_voice('B'), 0xAB111EFF}));
    // No new button: nothing taken.
    m.write32(CursorCharacter, 'C');
    set_pads(m, {kA, 0, 0});
    f_060145bc();
    EXPECT_EQ(name(), "A.B");
}

TEST_F(NameEntryTest, EndWritesTheNameIntoTheCandidatesThatExist) {
    struct Case {
        uint32_t ranking, lap;
    };
    for (const Case& c : {Case{kRanking, kLapBlock}, Case{kRanking, 0}, Case{0, kLapBlock}}) {
        m.write32(kRanking, 0xEEEEEEEE);
        m.write32(kLapBlock, 0xEEEEEEEE);
        m.write32(RankingEntryPtr, c.ranking);
        m.write32(LapBlockPtr, c.lap);
        setName("ABC");
        m.write32(ModeCountdown, 999);
        take(28); // end
        EXPECT_EQ(m.read8(EntrySubState), 4u);
        EXPECT_EQ(m.read32(ModeCountdown), 180u);
        EXPECT_EQ(m.read32(kRanking), c.ranking ? 0x41424300u : 0xEEEEEEEEu);
        EXPECT_EQ(m.read32(kLapBlock), c.lap ? 0x41424300u : 0xEEEEEEEEu);
    }
}

TEST_F(NameEntryTest, SpecialNames) {
    struct Case {
        const char* entered;
        uint32_t frame;
        const char* kept;
        uint32_t result, number, countdown, flag;
    };
    const Case cases[] = {
        {"ABC", 0, "ABC", 0, 3, 180, 0},
        {"ZZZ", 2, "CCC", 255, 1, 200, 0},
        {"ZZZ", 3, "DDD", 255, 1, 200, 0}, // the byte after is the next name's
        {"YYY", 1, "FFF", 255, 2, 210, 0},
        {"YYY", 3, "HHH", 0, 2, 210, 0}, // the byte after the chosen one is 255
        {"KEN", 0, "KEN", 0, 3, 220, 1},
    };
    for (const Case& c : cases) {
        setName(c.entered);
        m.write32(GameFrameCounter, c.frame);
        EXPECT_EQ(f_0601476c(SpecialNameNumber.addr), c.result) << c.entered << c.frame;
        EXPECT_EQ(name(), c.kept);
        EXPECT_EQ(m.read32(SpecialNameNumber), c.number);
        EXPECT_EQ(m.read32(ModeCountdown), c.countdown);
        EXPECT_EQ(m.read16(SpecialNameFlag), c.flag);
    }
    setName("ZZZ");
    m.write32(GameFrameCounter, 0);
    f_060146d2();
    EXPECT_EQ(m.read8(EntrySubState), 6u);
    EXPECT_EQ(m.read32(kRanking), 0x41414100u);
}

TEST_F(NameEntryTest, EntryEndsByStartOrWhenTheTimerRunsOut) {
    setName("AB");
    m.write8(EntrySubState, 2);
    m.write16(EntryTimer, 2);
    m.write16(frame::PadBlock + frame::PadKind, 2);
    set_pads(m, {0, 0, 0});
    f_06013a74();
    EXPECT_EQ(m.read8(EntrySubState), 2u);
    EXPECT_EQ(m.read16(EntryTimer), 1u);
    f_06013a74();
    EXPECT_EQ(m.read8(EntrySubState), 4u);
    EXPECT_EQ(m.read32(kRanking), 0x41420000u);

    setName("");
    m.write8(EntrySubState, 2);
    m.write16(EntryTimer, 1000);
    set_pads(m, {kStart, kStart, 0});
    f_06013a74();
    EXPECT_EQ(m.read8(EntrySubState), 4u);
    EXPECT_EQ(m.read32(kRanking), 0u);
    EXPECT_EQ(m.read32(ModeCountdown), 180u);
}

TEST_F(NameEntryTest, ReadBackSpeaksTheLettersAndTheSpecialName) {
    struct Case {
        uint32_t number;
        uint32_t special;
    };
    for (const Case& c : {Case{5, 1}, Case{40, 1}, Case{70, 1}, Case{5, 0}}) {
        setName("KEN");
        m.write32(SpecialNameNumber, c.number);
        m.write16(SpecialNameFlag, static_cast<uint16_t>(c.special));
        const size_t before = posts().size();
        f_06013ada();
        EXPECT_EQ(m.read8(EntrySubState), 5u);
        for (uint32_t t = 2; t <= 160; ++t) f_06013b04();
        EXPECT_EQ(m.read16(ReadBackCounter), 160u);
        std::vector<uint32_t> expect = {letter_voice('K'), letter_voice('E'), letter_voice('N')};
        // The upload posts its own words before the special voice.
        std::vector<uint32_t> all = posts();
        std::vector<uint32_t> got(all.begin() + static_cast<long>(before), all.end());
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.begin() + 3), expect);
        if (c.special != 0)
            EXPECT_EQ(got.back(), c.number * 256 + 0xAE1000FFu) << c.number;
        else
            EXPECT_EQ(got.size(), 3u);
    }
}

TEST_F(NameEntryTest, FrameRunsTheSubStatesInTurnAndKeepsTheMatrixStack) {
    m.write16(frame::PadBlock + frame::PadKind, 2);
    set_pads(m, {0, 0, 0});
    m.write8(EntrySubState, 0);
    m.write16(EntryTimer, 3);
    const uint32_t top = m.read32(MainMatrixTop);
    std::vector<uint32_t> seen;
    for (int f = 0; f < 60; ++f) {
        f_0601389e();
        EXPECT_EQ(m.read32(MainMatrixTop), top);
        const uint32_t s = m.read8(EntrySubState);
        if (seen.empty() || seen.back() != s) seen.push_back(s);
    }
    // The fly-in takes 32 frames; the entry's three frames run out the timer; no special
    // name: sub-state 4 starts the read-back.
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 4, 5}));
    EXPECT_EQ(m.read16(FlyInCounter), 0u);
    EXPECT_EQ(flushed->taken(), 60u); // the title quad, one a frame

    m.write8(EntrySubState, 6);
    for (int f = 0; f < 25; ++f) f_0601389e();
    EXPECT_EQ(m.read8(EntrySubState), 7u);
    EXPECT_EQ(m.read16(ReadBackCounter), 20u);
    EXPECT_EQ(m.read32(MainMatrixTop), top);
}

TEST_F(NameEntryTest, CursorFrameEasesHalfWayToTheCursorLetter) {
    m.write32(EntryCursor, 4); // angle 0x2000, radius 0x50400
    m.write16(CursorFrameAngle, 0x1000);
    m.write32(CursorFrameRadius, 0x50000);
    f_0601424c();
    EXPECT_EQ(m.read16(CursorFrameAngle), 0x1800u);
    EXPECT_EQ(m.read32(CursorFrameRadius), 0x50000u + (0x400 + 524) / 2);
    m.write32(EntryCursor, 0); // downwards: halves round towards zero
    m.write16(CursorFrameAngle, 3);
    f_0601424c();
    EXPECT_EQ(m.read16(CursorFrameAngle), 2u);
}

TEST_F(NameEntryTest, CursorFrameTakesTheShortWayRoundAndSettlesOnHighAngles) {
    // The step is half the 16-bit signed difference, so a frame on its letter stays put and
    // one across the wrap of the ring eases the short way round.
    struct Case {
        uint32_t cursor; // ring angle 0x800 x cursor
        uint16_t from, to;
    };
    const Case cases[] = {
        {20, 0xA000, 0xA000}, // on its letter at 0xA000: settled
        {20, 0x9000, 0x9800}, {16, 0x8000, 0x8000},
        {16, 0x7000, 0x7800}, {20, 0x1000, 0xD800}, // 0xA000 lies 0x7000 back across zero
        {4, 0xF000, 0x0800},                        // 0x2000 lies 0x3000 on across zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        SCOPED_TRACE(c.from);
        m.write32(EntryCursor, c.cursor);
        m.write16(CursorFrameAngle, c.from);
        f_0601424c();
        EXPECT_EQ(m.read16(CursorFrameAngle), c.to);
    }
    // Left to itself the frame reaches the letter and stays there.
    m.write32(EntryCursor, 18); // 0x9000
    m.write16(CursorFrameAngle, 0x1100);
    for (int f = 0; f < 20; ++f) f_0601424c();
    EXPECT_EQ(m.read16(CursorFrameAngle), 0x9000u - 1);
}

TEST_F(NameEntryTest, ScatterTurnsEachLetterAboutXThenYThenZByItsThreeSteps) {
    // The last letter drawn leaves its vertices: the origin, then the x and y unit vectors.
    constexpr uint32_t kAxes = 0x060D2400, kVertices = 0x06094FA8;
    fixtures::write_sine_table();
    for (uint32_t w = 0; w < 12; ++w) m.write32(kAxes + 4 * w, w == 3 || w == 7 ? 0x10000 : 0);
    m.write32(LetterVertexLists[28], kAxes);
    const uint32_t p = LetterPlacements + LetterPlacement::Size * 28;
    m.write16(p + LetterPlacement::Angle, 0);
    for (uint32_t k = 0; k < 3; ++k) m.write32(p + LetterPlacement::Scatter[k], 0);
    m.write32(p + LetterPlacement::ScaleStep, 0);
    m.write16(ReadBackCounter, 1);
    // A quarter turn on one step: the axis it turns about keeps its unit vector.
    struct Case {
        uint32_t step;
        int x_along, y_along; // the coordinate the x and the y unit vector end along
    };
    for (const Case& c : {Case{0, 0, 2}, Case{1, 2, 1}, Case{2, 1, 0}}) {
        for (uint32_t k = 0; k < 3; ++k)
            m.write16(p + LetterPlacement::Turns[k], k == c.step ? 0x4000 : 0);
        f_06013e3c();
        for (uint32_t v = 1; v <= 2; ++v) {
            const int along = v == 1 ? c.x_along : c.y_along;
            for (uint32_t r = 0; r < 3; ++r) {
                const int32_t d = as_s32(m.read32(kVertices + 12 * v + 4 * r)) -
                                  as_s32(m.read32(kVertices + 4 * r));
                // The scale of the scatter at counter 1 is about 0.3.
                if (static_cast<int>(r) == along) {
                    EXPECT_GT(std::abs(d), 0x4000) << c.step << " " << v << " " << r;
                } else {
                    EXPECT_LT(std::abs(d), 0x100) << c.step << " " << v << " " << r;
                }
            }
        }
    }
}

} // namespace
} // namespace kel::vtr::testing
