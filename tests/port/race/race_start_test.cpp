// Race intro and start: the voice timeline of the countdown, the board's flip angle, the
// start steps with the four objects, the course-0 start messages and the timed course text.
#include "fixtures/race_rig.h"
#include "fixtures/screen_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/modes/06012050_race_intro.h"
#include "port/modes/060268b0_course_text.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"
#include "port/race/race_ram.h"

namespace kel::vtr::testing {
namespace {

using namespace modes;

// Used both as the game state and as the index of that state's entry in the vblanks-per-frame
// table.
constexpr uint32_t kIntroState = 15;

// Common set-up for the intro and start tests: course 1, the viewed car at the head of the car
// table, and small known values in the tables the routines read. Tests set a countdown or segment,
// call one routine, then check memory, screen cells and posted words.
class RaceStartTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        fixtures::write_screen_data();
        f_06026e02();
        m.write32(CommandTableBase, 0x25C00000);
        m.write32(SlaveSortCursor, 600);
        m.write32(ViewedCar, CarTable);
        // A recognisable heading value that the countdown test expects to find again as the camera
        // yaw.
        m.write32(CarTable + 48, 0x1234);
        m.write32(GameState, kIntroState);
        m.write32(CourseNumber, 1);
        m.write32(IntroPolygonCount, 1);
        m.write32(IntroVertexCount, 1);
        m.write32(StartPolygonCount, 1);
        m.write32(StartVertexCount, 1);
        // Entries 60 to 63 are all different, so a screen cell tells which board entry was drawn.
        for (uint32_t k = 0; k < 4; ++k) m.write16(BoardEntries[k], static_cast<uint16_t>(60 + k));
        // Kept in an optional so that it can be made after the base set-up and removed before the
        // base is torn down.
        mailbox.emplace();
    }
    void TearDown() override {
        mailbox.reset();
        ModesTest::TearDown();
    }
    std::vector<uint32_t> posts() { return mailbox->take(); }
    // The offset counts bytes, and a cell takes two of them.
    uint16_t cell(uint32_t p, uint32_t offset) {
        return m.read16(fixtures::screen_map(p) + offset);
    }
    // Three sub-frames make one frame of the intro state. A test that moves to another state must
    // set that state's entry itself.
    void subframes(bool on) {
        m.subframeOn = on ? 1 : 0;
        m.write8(frame::VblanksPerFrame[kIntroState], 3);
    }
    std::optional<fixtures::MailboxObserver> mailbox;
};

TEST_F(RaceStartTest, CountdownVoicesOnRealTicksOnly) {
    // Both passes expect the same words. If a voice or a counter also ran on the extra sub-frames,
    // the second pass would differ.
    for (bool sub : {false, true}) {
        subframes(sub);
        m.write32(ModeCountdown, 150);
        f_060120c8();
        EXPECT_EQ(m.read32(StartCounter), 1u);
        EXPECT_EQ(m.read32(StartMessageStep), 20u);
        std::vector<uint32_t> got;
        // Plays the part of the caller by writing the countdown before each call. The loop ends
        // early once the routine has moved the game to its next state.
        for (int32_t c = 149; c >= 39 && m.read32(GameState) == kIntroState; --c) {
            m.write32(ModeCountdown, as_u32(c));
            // With sub-frames on, the routine runs three times for one countdown value, and index
            // 0 is the real tick.
            for (uint8_t i = 0; i < (sub ? 3 : 1); ++i) {
                m.subframeIndex = i;
                f_0601228a();
            }
            m.subframeIndex = 0;
            if (c == 100) {
                EXPECT_EQ(m.read8(CameraControl), 1u);
            }
        }
        got = posts();
        std::vector<uint32_t> want;
        // One word every fourth count from 148 down to 112, ten in all, before the spoken numbers
        // start.
        for (int c = 148; c >= 112; c -= 4) want.push_back(0xAE110CFF);
        for (uint32_t w : {0xAE1122FFu, 0xAE1115FFu, 0xAE1123FFu, 0xAE1115FFu, 0xAE1124FFu,
                           0xAE1115FFu, 0xAE1125FFu, 0xAE1116FFu})
            want.push_back(w);
        EXPECT_EQ(got, want) << sub;
        EXPECT_EQ(m.read32(GameState), 16u);
        // The routine writes this itself when it leaves the intro; the loop never counts that low.
        EXPECT_EQ(m.read32(ModeCountdown), 1u);
        EXPECT_EQ(m.read32(race::CameraYaw), 0x1234u);
        EXPECT_EQ(m.read16(DelayedCueTimer), 60u);
        EXPECT_EQ(m.read8(StartCueFlag), 1u);
        // The approach stops at its lowest height; the roll is cleared from 109 on.
        EXPECT_EQ(m.read32(IntroObject[1]), 0x20000u);
        EXPECT_EQ(m.read16(IntroRollAngle), 0u);
        // The first pass ended in state 16, so the intro state is put back for the pass with
        // sub-frames.
        m.write32(GameState, kIntroState);
    }
}

TEST_F(RaceStartTest, TheIntroObjectApproachesDownAndInUntilItsStops) {
    // One tick takes 0x2999 off y and 0x4000 off z, with stops at 0x20000 and 0x4CCCC. In the last
    // case y would become 0x1FFFF and is held at 0x20000.
    const struct {
        int32_t y, z, y_after, z_after;
    } cases[] = {
        {0x80000, 0xF3333, 0x80000 - 0x2999, 0xF3333 - 0x4000}, // the set-up's place
        {0x22999, 0x50CCC, 0x20000, 0x4CCCC},                   // both land on their stops
        {0x22998, 0x50CCB, 0x20000, 0x4CCCC},                   // and do not pass them
    };
    for (const auto& c : cases) {
        m.write32(IntroObject[1], static_cast<uint32_t>(c.y));
        m.write32(IntroObject[2], static_cast<uint32_t>(c.z));
        m.write16(IntroRollAngle, 0xF000);
        f_060122f4();
        EXPECT_EQ(m.read32(IntroObject[1]), static_cast<uint32_t>(c.y_after)) << c.y;
        EXPECT_EQ(m.read32(IntroObject[2]), static_cast<uint32_t>(c.z_after)) << c.z;
        EXPECT_EQ(m.read16(IntroRollAngle), 0x0800) << "0xF000 + 0x1800, 16 bits";
    }
}

TEST_F(RaceStartTest, BoardShowsTheStepsEntryAndFlipsTowardItsTarget) {
    struct Case {
        int32_t c;
        uint16_t entry;
    };
    // The entry changes every 20 counts: 80 and up shows entry 3, 60 to 79 entry 2, 40 to 59 entry
    // 1, and anything below 40 entry 0. The cases sit on both sides of each change.
    for (const Case& c : {Case{99, 63}, Case{80, 63}, Case{79, 62}, Case{60, 62}, Case{59, 61},
                          Case{40, 61}, Case{39, 60}, Case{1, 60}}) {
        m.write32(ModeCountdown, as_u32(c.c));
        f_060125d0();
        EXPECT_EQ(cell(2, 912), fixtures::kGraphicCellBase + c.entry + 0xB000) << c.c;
    }
    // A count of 90 selects step 3, which is why the target written below is number 3.
    m.write32(ModeCountdown, 90);
    // A target a multiple of 0x1000 away is met and kept; any other is never met.
    struct Flip {
        uint16_t target;
        std::vector<uint16_t> angles;
    };
    // The angle drops by 0x1000 a call and wraps at 16 bits, 0x0000 to 0xF000. It stops on an
    // exact match only, so it runs past 0x0800 and keeps turning.
    for (const Flip& f : {Flip{0xE000, {0x0000, 0xF000, 0xE000, 0xE000}},
                          Flip{0x0800, {0x0000, 0xF000, 0xE000, 0xD000}}}) {
        m.write16(BoardTargets[3], f.target);
        m.write16(BoardFlipAngle, 0x1000);
        std::vector<uint16_t> got;
        for (size_t i = 0; i < f.angles.size(); ++i) {
            f_060125d0();
            got.push_back(m.read16(BoardFlipAngle));
        }
        EXPECT_EQ(got, f.angles) << f.target;
    }
    // Checked after many calls, so even one matrix left behind per call would show up here.
    EXPECT_EQ(m.read32(MainMatrixTop), MainMatrixFirst) << "the matrix stack is popped";
}

TEST_F(RaceStartTest, StartStepsOfCourses1And2) {
    m.write32(ModeCountdown, 150);
    f_060120c8();
    posts();
    // Selects board entry 0, whose cell is checked on the first step.
    m.write32(ModeCountdown, 1);
    std::vector<std::vector<uint32_t>> moved;
    // Here n is the start counter's value during the call, as the set-up left it at 1. The limit
    // of 42 leaves room for one call too many, so the count of 40 below proves that the flag ended
    // the loop.
    for (int n = 2; n <= 42 && m.read8(StartStepFlag) != 0; ++n) {
        f_060121a8();
        const std::vector<uint32_t> p = posts();
        if (n == 2) {
            EXPECT_EQ(cell(2, 912), fixtures::kGraphicCellBase + 60 + 0xB000);
        }
        if (n == 19) {
            EXPECT_TRUE(p.empty());
        }
        if (n == 20) {
            EXPECT_EQ(p, std::vector<uint32_t>{0xAE110EFF});
        }
        if (n == 21) {
            EXPECT_EQ(p, std::vector<uint32_t>{0xAE110FFF}) << "the fly-apart sound";
        }
        if (n > 21 && n <= 40) {
            EXPECT_TRUE(p.empty()) << n;
        }
        if (n == 41) {
            EXPECT_EQ(p, std::vector<uint32_t>{0xAE110FFF});
        }
        std::vector<uint32_t> at;
        // Four objects with three 32-bit coordinates each make 48 bytes. The snapshot for counter
        // n is stored at moved[n - 2].
        for (uint32_t k = 0; k < 48; k += 4) at.push_back(m.read32(StartObjects.addr + k));
        moved.push_back(at);
    }
    ASSERT_EQ(moved.size(), 40u);
    EXPECT_EQ(m.read8(StartStepFlag), 0u);
    EXPECT_EQ(m.read32(StartCounter), 41u);
    EXPECT_EQ(moved[18], moved[0]) << "no move before counter 21";
    // Counter 21: h = 10, so s = 39320, q = 58980, r = 98300, p = 19660.
    const int32_t x0 = 0, y0 = 0x20000, z0 = 0x53333;
    EXPECT_EQ(moved[19],
              (std::vector<uint32_t>{as_u32(x0 - 39320), as_u32(y0 + 58980), as_u32(z0 + 98300),
                                     as_u32(x0 - 58980), as_u32(y0 - 19660), as_u32(z0 - 19660),
                                     as_u32(x0 + 39320), as_u32(y0 - 24575), as_u32(z0 - 98300),
                                     as_u32(x0 + 58980), as_u32(y0 + 58980), as_u32(z0 + 98300)}));
    EXPECT_NE(moved[38], moved[37]) << "counter 40 still moves";
    // The last call posts its sound and clears the flag but leaves the objects where counter 40
    // put them.
    EXPECT_EQ(moved[39], moved[38]) << "counter 41 does not";
}

TEST_F(RaceStartTest, Course0MessagesFollowTheSegments) {
    m.write32(CourseNumber, 0);
    f_060120c8();
    EXPECT_EQ(m.read32(StartCounter), 60u);
    // Chooses the pad bit that stands for accelerating, so that the held argument below can press
    // it.
    m.write16(race::AccelerateMask, 0x0004);
    fixtures::write_screen_text(HudBlankText, " ");
    fixtures::write_screen_text(LowerBlankText, " ");
    const uint32_t car = CarTable;
    // Places the viewed car on a segment, sets the pad and runs one call. The returned value is
    // the message step after that call.
    auto at = [&](int32_t segment, uint16_t held = 0) {
        m.write32(car + kel::vtr::CarRecord::Segment, as_u32(segment));
        set_pads(m, {held, 0, 0});
        f_060127e0();
        return as_s32(m.read32(StartMessageStep));
    };
    EXPECT_EQ(at(0), 1);
    EXPECT_EQ(cell(3, 2176), fixtures::kGraphicCellBase + 19);
    EXPECT_EQ(cell(3, 2188), fixtures::kGraphicCellBase + 20);
    EXPECT_EQ(at(81), 1);
    EXPECT_EQ(cell(2, 1564), fixtures::kGraphicCellBase + 17 + 0x4000);
    EXPECT_EQ(at(81, 0x0004), 1);
    // The step stays at 1 while the picture follows the pad: entry 17 with the button up, 18 with
    // it down.
    EXPECT_EQ(cell(2, 1564), fixtures::kGraphicCellBase + 18 + 0x4000) << "accelerating";
    EXPECT_TRUE(posts().empty());
    // Segment 82 is the first trigger. It wipes the accelerate message, posts a word and moves on
    // one step.
    EXPECT_EQ(at(82), 2);
    EXPECT_EQ(cell(2, 1564), 0xF000u + ' ');
    EXPECT_EQ(posts(), std::vector<uint32_t>{0xAE1122FF});
    // Triggers are compared for equality, so 89 does not stand in for 88. The car has to be seen
    // on the exact segment.
    EXPECT_EQ(at(89), 2) << "a skipped trigger segment leaves the step waiting";
    EXPECT_EQ(at(88), 3);
    EXPECT_EQ(m.read8(CameraControl), 1u);
    EXPECT_EQ(at(93), 4);
    EXPECT_EQ(at(97), 5);
    // One word for each of the triggers 88, 93 and 97, in that order.
    EXPECT_EQ(posts(), (std::vector<uint32_t>{0xAE1123FF, 0xAE1124FF, 0xAE1125FF}));
    EXPECT_EQ(m.read16(DelayedCueTimer), 20u);
    EXPECT_EQ(cell(2, 1312), fixtures::kGraphicCellBase + 16 + 0x3000);
    // Fourteen real ticks, none on the other sub-frames, then the messages are cleared.
    subframes(true);
    m.write32(GameState, 17);
    // The helper filled in the entry of state 15, but the game state is now 17 and needs its own.
    m.write8(frame::VblanksPerFrame[17], 3);
    m.subframeIndex = 1;
    EXPECT_EQ(at(100), 5);
    m.subframeIndex = 0;
    // From step 5 the counter no longer depends on the segment, and 100 is not a trigger. Each
    // real tick adds one until 19.
    for (int s = 6; s <= 19; ++s) EXPECT_EQ(at(100), s);
    EXPECT_EQ(m.read8(StartStepFlag), 1u);
    // At step 19 the flag is still up. It takes one further call to clear the flag and wipe the
    // messages, and that call does not raise the step.
    EXPECT_EQ(at(100), 19);
    EXPECT_EQ(m.read8(StartStepFlag), 0u);
    EXPECT_EQ(m.read32(StartBannerScroll), 0u);
    // Wiped graphic cells and wiped text cells end up with different values, so both kinds are
    // checked.
    EXPECT_EQ(cell(2, 1312), fixtures::kFontCellAdd);
    EXPECT_EQ(cell(2, 2080), 0xF000u + ' ');
    EXPECT_EQ(cell(3, 2176), fixtures::kFontCellAdd);
}

TEST_F(RaceStartTest, Course0TravelFeedsTheBannerJobInSubFrameShares) {
    m.write32(CourseNumber, 0);
    f_060120c8();
    // Step 20 skips the messages, leaving just the banner's travel to run.
    m.write32(StartMessageStep, 20);
    f_060127e0();
    EXPECT_EQ(m.read32(StartTravel), 0x4CCCCu);
    // The scroll handed to the banner job is the travel from before this call, so it trails by one
    // call. At the end of the test it again lacks the last share.
    EXPECT_EQ(m.read32(StartBannerScroll), 0u);
    EXPECT_NE(m.read32(frame::VblankRequestMask) & 0x80, 0u);
    subframes(true);
    std::vector<uint32_t> travel;
    for (uint8_t i = 0; i < 3; ++i) {
        m.subframeIndex = i;
        f_060127e0();
        travel.push_back(m.read32(StartTravel));
    }
    m.subframeIndex = 0;
    // A third of 0x4CCCC is 0x19999, but three of those make 0x4CCCB. The last sub-frame therefore
    // lands on the exact total 0x99998, and the lost unit does not build up from frame to frame.
    EXPECT_EQ(travel, (std::vector<uint32_t>{0x4CCCC + 0x19999, 0x4CCCC + 0x33332, 0x99998}));
    EXPECT_EQ(m.read32(StartBannerScroll), 0x4CCCCu + 0x33332);
}

TEST_F(RaceStartTest, BlinkingMessage) {
    fixtures::write_screen_text(HudBlankText, " ");
    // Eight calls cover one full blink: four blank, then four with the message.
    std::vector<uint16_t> shown;
    for (int i = 0; i < 8; ++i) {
        f_06012afa();
        shown.push_back(cell(2, 1564));
    }
    const uint16_t entry = fixtures::kGraphicCellBase + 22 + 0x4000, blank = 0xF000 + ' ';
    EXPECT_EQ(shown,
              (std::vector<uint16_t>{blank, blank, blank, blank, entry, entry, entry, entry}));
    // The cell 128 bytes further on is blank as well when the message is up.
    EXPECT_EQ(cell(2, 1692), blank);
}

// Adds a small hand-made text record for course 1, with known row starts and character times, to
// the start fixture. Tests then set the field timer directly and look at the cells.
class CourseTextTest : public RaceStartTest {
  protected:
    // Course 1's record: rows start at 3 x (10 + 10 k) fields; every row shows string 0,
    // "AB", whose characters come at + 0 and + 2 units, then 255.
    static constexpr uint32_t kStarts = 0x060591F0, kIndexes = 0x0605914C, kStrings = 0x0606119C,
                              kTiming = 0x06059266, kRows = 58, kText = 0x060D1000;
    void SetUp() override {
        RaceStartTest::SetUp();
        // One start more than there are rows. The extra one, 10 + 10 * 58 = 590, is the time at
        // which the text wraps.
        for (uint32_t k = 0; k <= kRows; ++k)
            m.write16(kStarts + 2 * k, static_cast<uint16_t>(10 + 10 * k));
        for (uint32_t k = 0; k < kRows; ++k) m.write8(kIndexes + k, 0);
        m.write32(kStrings, kText);
        fixtures::write_screen_text(kText, "AB");
        m.write8(kTiming + 0, 0);
        m.write8(kTiming + 1, 2);
        m.write8(kTiming + 2, 255);
        fixtures::write_screen_text(CourseTextBlank, "..");
        // A non-zero argument resets the row, the character and the field timer, so each test
        // begins from the start.
        f_060268b0(1);
    }
    // Jumps the field timer to a given time and runs one normal call, without a reset.
    void at(uint32_t fields) {
        m.write32(frame::VblankInCounter, fields);
        f_060268b0(0);
    }
    // Here k counts characters along the text line, not rows.
    uint16_t row(uint32_t k) { return cell(3, 0xC04 + 2 * k); }
};

TEST_F(CourseTextTest, RowsAndCharactersAppearOnTime) {
    // Row 0 starts at unit 10, which is 3 * 10 = 30 fields, so 29 is the last field before it.
    at(29);
    EXPECT_EQ(m.read16(CourseTextRow), 0u);
    EXPECT_EQ(row(0), 0u) << "nothing before the first start";
    at(30);
    // The stored row is the next one to start, so it already reads 1 while row 0 is on screen.
    EXPECT_EQ(m.read16(CourseTextRow), 1u);
    // A character whose time has come changes its cell from 0xF000 to 0xE000 plus its code, so 'A'
    // reads 0xE041.
    EXPECT_EQ(row(0), 'A' - 0x2000 + 0x10000) << "the first character's time has come";
    EXPECT_EQ(row(1), 0xF000u + 'B');
    at(35);
    EXPECT_EQ(row(1), 0xF000u + 'B');
    // The second character is due 2 units after the row's start: 30 + 3 * 2 = 36 fields.
    at(36);
    EXPECT_EQ(row(1), 'B' - 0x2000 + 0x10000);
    EXPECT_EQ(m.read16(CourseTextChar), 2u);
    at(59);
    EXPECT_EQ(m.read16(CourseTextChar), 2u) << "255 stops the row's characters for good";
    at(60);
    // The next row, due at 60 fields, starts its characters afresh: 'A' has changed and 'B' is
    // waiting again.
    EXPECT_EQ(m.read16(CourseTextRow), 2u);
    EXPECT_EQ(row(0), 'A' - 0x2000 + 0x10000);
    EXPECT_EQ(row(1), 0xF000u + 'B');
}

TEST_F(CourseTextTest, EachCourseTakesItsTimingRowAndStopsAtItsStride) {
    // A string's timing row starts at its number times the course's stride, kept to 8 bits. For
    // course 2 that is 11 * 25 = 275, which becomes 19.
    struct Case {
        uint32_t course, starts, indexes, strings, timing;
        uint8_t string;
        uint32_t row, stride; // the string's timing row and the row's characters at most
    };
    const Case cases[] = {
        {0, 0x060597B8, 0x060591BA, 0x060611FC, 0x060595D8, 1, 32, 32},
        {1, 0x060591F0, 0x0605914C, 0x0606119C, 0x06059266, 1, 36, 36},
        {2, 0x0605956E, 0x06059186, 0x060611DC, 0x060594A6, 11, 275 & 0xFF, 25},
    };
    for (const Case& c : cases) {
        m.write32(CourseNumber, c.course);
        m.write16(c.starts, 0);
        // The second row starts far in the future, so that just the first one is shown by the call
        // at time 0.
        m.write16(c.starts + 2, 1000);
        m.write8(c.indexes, c.string);
        m.write32(c.strings + 4 * c.string, kText);
        // One character longer than the stride, so that the stride and not the end of the string
        // has to stop the row.
        fixtures::write_screen_text(kText, std::string(c.stride + 1, 'C'));
        // A 255 stops a row at once. Put just before the right place, it catches a timing row that
        // starts too early, while the zeros after it make all the characters due immediately.
        for (uint32_t k = 1; k <= 4; ++k) m.write8(c.timing + c.row - k, 255); // rows before
        for (uint32_t k = 0; k <= c.stride; ++k) m.write8(c.timing + c.row + k, 0);
        // Had the offset not been cut to 8 bits, reading would start on this 255 and no character
        // would be counted.
        if (c.course == 2) m.write8(c.timing + 275, 255); // the row without its low byte
        f_060268b0(1);
        at(0);
        EXPECT_EQ(m.read16(CourseTextRow), 1u) << c.course;
        EXPECT_EQ(m.read16(CourseTextChar), c.stride) << c.course;
    }
}

TEST_F(CourseTextTest, WrapsAfterTheLastRowAndResets) {
    // Past the last row the next start is the extra one: 3 * 590 = 1770 fields. One field earlier
    // nothing happens.
    m.write16(CourseTextRow, kRows);
    at(3 * (10 + 10 * kRows) - 1);
    EXPECT_EQ(m.read16(CourseTextRow), kRows);
    at(3 * (10 + 10 * kRows));
    EXPECT_EQ(m.read16(CourseTextRow), 0u);
    EXPECT_EQ(m.read32(frame::VblankInCounter), 0u) << "the field timer starts again";
    // The wrap has filled the line with the blank text, which is set to dots here so that it can
    // be told from an empty cell.
    EXPECT_EQ(row(0), 0xF000u + '.');
    // A course above 2 only does the wrap handling.
    m.write32(CourseNumber, 3);
    at(5000);
    EXPECT_EQ(m.read32(frame::VblankInCounter), 5000u);
    // With no text for this course, the wrap flag alone makes the call restart the field timer.
    m.write16(CourseTextWrap, 1);
    at(5000);
    EXPECT_EQ(m.read32(frame::VblankInCounter), 0u);
    // Values that a reset would change, so that the next two calls can be told apart.
    m.write16(CourseTextRow, 4);
    m.write16(CourseTextChar, 3);
    m.write32(frame::VblankInCounter, 77);
    f_060268b0(0x10000); // only the low half resets
    EXPECT_EQ(m.read16(CourseTextRow), 4u);
    f_060268b0(1);
    EXPECT_EQ(m.read16(CourseTextRow), 0u);
    EXPECT_EQ(m.read16(CourseTextChar), 0u);
    EXPECT_EQ(m.read32(frame::VblankInCounter), 0u);
}

} // namespace
} // namespace kel::vtr::testing
