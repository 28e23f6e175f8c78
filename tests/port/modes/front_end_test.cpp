// The logo, the title and the attract records window on a synthetic memory image: the
// records-screen routines they reach are logging stand-ins, the sound side runs the
// synthetic Brume driver, pads are set before each frame.
#include "fixtures/screen_memory.h"
#include "fixtures/write_order.h"
#include "port/attached_disc.h"
#include "port/core/core_ram.h"
#include "port/front_data.h"
#include "port/modes/06019324_menu_and_options.h"
#include "port/modes/0601ab8c_best_records.h"
#include "port/modes/0601c3e4_logo_and_title.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"

namespace kel::vtr::testing {
namespace {

using namespace modes;

constexpr uint32_t kColourRam = 0x25F00000;
// The two fade targets start 256 and 512 colours into colour RAM, at two bytes a colour, clear of
// the first 32 colours that hold the picture's own palette.
constexpr uint32_t kFadeA = 0x25F00200, kFadeB = 0x25F00400;
constexpr uint32_t kPlane1 = 1, kPlane3 = 3;
constexpr uint16_t kL = 8, kR = 128, kUp = 0x1000, kDown = 0x2000, kLeft = 0x4000, kRight = 0x8000;
// The five title sub-states, as the game's table holds them.
constexpr uint32_t kTitleSubStates[5] = {0x0601D478, 0x0601D4A8, 0x0601D50C, 0x0601D546,
                                         0x0601D568};

class FrontEndTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        start_sound_side(m);
        fixtures::write_screen_data();
        write_button_data(m);
        write_records_data(m);
        for (uint32_t i = 0; i < 5; ++i) m.write32(TitleSubStates[i], kTitleSubStates[i]);
        // The three logo palettes: 32 colours each, marked by picture.
        for (uint32_t i = 0; i < 32; ++i) {
            // The top digit names the picture and the low digits the colour's index, so reading
            // back 0x2001 means colour 1 of the second picture.
            m.write16(0x0604880C + 2 * i, static_cast<uint16_t>(0x1000 + i));
            m.write16(0x0604884C + 2 * i, static_cast<uint16_t>(0x2000 + i));
            m.write16(0x0605D17C + 2 * i, static_cast<uint16_t>(0x3000 + i));
        }
        // With direction 1 a percentage of 0 mixes in none of the back colour. A test that needs a
        // real blend writes its own percentages.
        for (uint32_t s = 0; s < 18; ++s) m.write16(LogoFadePercents[s], 0);
    }
    // The offset is in bytes: a map row is 128 bytes and a cell two. 1304 is 10 x 128 + 24, that
    // is row 10, column 12.
    uint16_t plane_cell(uint32_t p, uint32_t offset) {
        return m.read16(fixtures::screen_map(p) + offset);
    }
    // The pads go in before the call because the frame routine reads them; calling it with no
    // argument is a frame with nothing held or pressed.
    void logoFrame(PadFrame pads = {}) {
        set_pads(m, pads);
        f_0601caee();
    }
    uint32_t state() { return m.read32(GameState); }
};

// ---- Logo ----

TEST_F(FrontEndTest, TheLogoShowsThreePicturesAndEndsAtTheAttract) {
    m.write32(GameState, 1);
    f_0601c978();
    EXPECT_EQ(m.read32(LogoCountdown), 300u);
    // 0x77BD is 29 in each of red, green and blue (29 + 29 x 32 + 29 x 1024), the back colour that
    // the fade test below blends with. The set-up thus starts both fade palettes at the back
    // colour.
    EXPECT_EQ(m.read16(kFadeA), 0x77BD);
    EXPECT_EQ(m.read16(kFadeB + 62), 0x77BD); // 32 words each
    EXPECT_EQ(m.read16(kColourRam + 2), 0x1001);
    EXPECT_EQ(plane_cell(kPlane1, 1304), fixtures::kGraphicCellBase + 65);
    EXPECT_EQ(plane_cell(0, 1304), fixtures::kGraphicCellBase + 66);
    int frames = 0;
    // The limit of 400 turns a logo that never ends into a failed frame count instead of a hang.
    while (state() == 1 && frames < 400) {
        logoFrame();
        ++frames;
        // Read after the frame, so c == 192 looks at the result of the 108th frame, when the
        // countdown has gone from 300 to 192.
        const int32_t c = as_s32(m.read32(LogoCountdown));
        if (c == 192) {
            EXPECT_EQ(m.read16(kColourRam + 2), 0x2001);
            EXPECT_EQ(plane_cell(kPlane1, 1304), fixtures::kGraphicCellBase + 67);
            EXPECT_EQ(m.read32(LogoFadeStep), 0u);
        }
        if (c == 90) {
            EXPECT_EQ(m.read16(kColourRam + 2), 0x3001);
            EXPECT_EQ(plane_cell(kPlane1, 1304), fixtures::kGraphicCellBase + 181);
            EXPECT_EQ(m.read32(fixtures::screen_map(kPlane1)), 0xF0F0F0F1u); // plane 1 filled
        }
        // A step of 1 means that a new fade has just taken its first step. The three counts lie 60
        // below 294, 192 and 90, the first, second and third picture's own marks in this loop.
        if (c == 234 || c == 132 || c == 30) {
            EXPECT_EQ(m.read32(LogoFadeStep), 1u) << c;
        }
        if (c == 295) {
            EXPECT_EQ(m.read32(LogoFadeStep), 0u) << "no fade above 294";
        }
        if (c == 294) {
            EXPECT_EQ(m.read32(LogoFadeStep), 1u);
        }
    }
    EXPECT_EQ(frames, 300);
    EXPECT_EQ(state(), 2u);
}

TEST_F(FrontEndTest, FadeStepsBlendTowardsAndFromTheBackColourThenOnlyCount) {
    // Colour r = 1, g = 11, b = 31; the percentages 0, 50 and 100.
    const uint16_t colour = 1 + 11 * 32 + 31 * 1024;
    for (uint32_t i = 0; i < 32; ++i) m.write16(kColourRam + 2 * i, colour);
    m.write16(LogoFadePercents[0], 0);
    m.write16(LogoFadePercents[1], 50);
    m.write16(LogoFadePercents[2], 100);
    struct Case {
        uint32_t step, direction;
        uint16_t expected;
    };
    auto rgb = [](int r, int g, int b) { return static_cast<uint16_t>(r + g * 32 + b * 1024); };
    // Direction 1 gives the back colour the table's percentage, direction 0 gives it the rest up
    // to 100. At 50 both agree: red (50 x 29 + 50 x 1) / 100 = 15, green (1450 + 550) / 100 = 20,
    // blue (1450 + 1550) / 100 = 30.
    const Case cases[] = {
        {0, 1, colour},          // none of the back colour
        {1, 1, rgb(15, 20, 30)}, // (50 x 29 + 50 v) / 100
        {2, 1, rgb(29, 29, 29)}, // all of it
        {0, 0, rgb(29, 29, 29)}, {1, 0, rgb(15, 20, 30)}, {2, 0, colour},
    };
    for (const Case& c : cases) {
        // The step is written before each call because the call itself moves it on by one; it also
        // picks the percentage, so the cases would otherwise drift through the table.
        m.write32(LogoFadeStep, c.step);
        f_0601cdc0(c.direction);
        EXPECT_EQ(m.read16(kFadeA), c.expected) << c.step << " " << c.direction;
        EXPECT_EQ(m.read16(kFadeA + 30), c.expected) << c.step << " " << c.direction;
        EXPECT_EQ(m.read16(kFadeB), c.expected) << c.step << " " << c.direction;
        EXPECT_EQ(m.read16(kFadeB + 30), c.expected) << c.step << " " << c.direction;
        EXPECT_EQ(m.read32(LogoFadeStep), c.step + 1);
    }
    // Beyond the 18th step the colours stay.
    m.write16(kFadeA, 0x1234);
    // The percentages have indexes 0 to 17, so 18 is the first step without one. The marker colour
    // must survive the call while the count still goes on to 19.
    m.write32(LogoFadeStep, 18);
    f_0601cdc0(1);
    EXPECT_EQ(m.read16(kFadeA), 0x1234);
    EXPECT_EQ(m.read32(LogoFadeStep), 19u);
}

TEST_F(FrontEndTest, StartHeldSkipsToTheAttractWithThePictureOfTheMoment) {
    struct Case {
        int32_t countdown; // before the frame
        uint32_t word;
        uint16_t palette; // first fade colour
    };
    // The pairs sit on both sides of each change of picture: 194 still counts as the first and 193
    // as the second, 92 as the second and 91 as the third. The value compared is the countdown
    // before the frame.
    const Case cases[] = {{300, 1, 0x1000}, {194, 1, 0x1000}, {193, 2, 0x2000},
                          {92, 2, 0x2000},  {91, 3, 0x3000},  {5, 3, 0x3000}};
    for (const Case& c : cases) {
        // A new set-up for each case puts graphic 65 back in plane 1, so the last check sees what
        // the skip itself drew. It draws 67 for the second picture and leaves 65 in the other two
        // cases.
        f_0601c978();
        m.write32(GameState, 1);
        m.write32(LogoCountdown, as_u32(c.countdown));
        logoFrame({kStart, 0, 0}); // held only: the skip reads the held word
        EXPECT_EQ(m.read32(TitleStartWord), c.word) << c.countdown;
        EXPECT_EQ(state(), 2u) << c.countdown;
        EXPECT_EQ(m.read16(kFadeA), c.palette) << c.countdown;
        // The second picture is put up when the skip came during it.
        EXPECT_EQ(plane_cell(kPlane1, 1304), fixtures::kGraphicCellBase + (c.word == 2 ? 67 : 65));
    }
}

TEST_F(FrontEndTest, TheHiddenSequenceSetsTheLogoCodeFlag) {
    const uint16_t sequence[11] = {kX, kX, kY, kY, kZ, kL, kZ, kL, kR, kC, kB};
    f_0601c978();
    // The flag is raised by hand first, so that the second set-up has something to clear; after
    // the first one alone a 0 would prove little.
    m.write8(ForcedLevelFlag, 1);
    f_0601c978();
    EXPECT_EQ(m.read8(ForcedLevelFlag), 0); // the set-up clears it
    for (int i = 0; i < 11; ++i) {
        // A press of two buttons counts when one of them is the expected one.
        logoFrame({0, static_cast<uint16_t>(sequence[i] | (i == 3 ? kA : 0)), 0});
        logoFrame(); // nothing pressed changes nothing
    }
    // The eleventh press sets the flag and puts the count back to 0 in the same frame, so the
    // count cannot be used to tell that the sequence was completed.
    EXPECT_EQ(m.read8(ForcedLevelFlag), 1);
    EXPECT_EQ(m.read32(LogoSequenceCount), 0u);
    // The list of requests is compared whole after this call, so the code must have asked for
    // exactly one sound and the twenty-two frames before it for no other.
    f_0601db84();
    EXPECT_EQ(taken_requests(m), (std::vector<uint32_t>{0xAE1146FF}));

    // Any other press, even at the last step, starts over.
    f_0601c978();
    // Ten of the eleven presses bring the count to 10. The A that follows is nowhere in the
    // sequence, so it both withholds the flag and throws away the progress.
    for (int i = 0; i < 10; ++i) logoFrame({0, sequence[i], 0});
    EXPECT_EQ(m.read32(LogoSequenceCount), 10u);
    logoFrame({0, kA, 0});
    EXPECT_EQ(m.read32(LogoSequenceCount), 0u);
    EXPECT_EQ(m.read8(ForcedLevelFlag), 0);
}

// ---- Title ----

class TitleTest : public FrontEndTest {
  protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        // The game's set-up runs first, so that the picture, the start word and the countdown
        // written below are what the first frame finds, whatever the set-up left there.
        f_0601d2dc();
        // A 44 x 28 title picture whose cell is 0x100 x row + column.
        m.write16(TitleMap, 44);
        m.write16(TitleMap + 2, 28);
        // The cells follow two header words, width and height, hence the 4. A row of 44 cells
        // takes 88 bytes. The cell at row 27, column 43 holds 0x1B00 + 43, so a misplaced copy
        // shows where it came from.
        for (uint32_t r = 0; r < 28; ++r)
            for (uint32_t c = 0; c < 44; ++c)
                m.write16(TitleMap + 4 + 88 * r + 2 * c, static_cast<uint16_t>(0x100 * r + c));
        m.write16(TitleStrip + 2, 28);
        m.write32(TitleStartWord, 0);
        m.write32(ModeCountdown, 600);
    }
    // The frame counter moves on after the routine has run. The wobble depends on whether it is
    // odd or even, so a test that sets it to 1 gets an odd first frame.
    void titleFrame(PadFrame pads = {}) {
        set_pads(m, pads);
        f_0601d3c0();
        m.write32(GameFrameCounter, m.read32(GameFrameCounter) + 1);
    }
    // The slide is signed 16.16 fixed point. Division drops the fraction towards zero, so a slide
    // between -1 and 0 pixels reads as 0 here although the word is not yet 0.
    int32_t slidePixels() { return as_s32(m.read32(TitleSlide)) / 0x10000; }
    // Read as signed because the scroll goes below 0 once the picture overshoots its resting
    // place.
    int16_t scrollX() { return static_cast<int16_t>(m.read16(zra2::Image + 0x94)); }
    uint8_t subState() { return m.read8(TitleSubState); }
};

TEST_F(TitleTest, ThePictureSlidesInStripByStripThenSettlesWithAWobble) {
    EXPECT_EQ(subState(), 0);
    titleFrame();
    // The 44 columns of 8 pixels make 352. One strip of two columns, 16 pixels, is in after the
    // first frame, which leaves 336; 336 / 8 = 42 is the first column drawn.
    EXPECT_EQ(slidePixels(), 336);
    EXPECT_EQ(scrollX(), 336);
    EXPECT_EQ(m.read16(TitleStripColumn), 42);
    EXPECT_EQ(plane_cell(kPlane3, 2 * 42 + 128 * 5), 0x500 + 42);
    EXPECT_EQ(plane_cell(kPlane3, 2 * 43 + 128 * 27), 0x1B00 + 43);
    int frames = 0;
    while (subState() == 1 && frames < 100) {
        titleFrame();
        ++frames;
    }
    EXPECT_EQ(frames, 22); // 21 strips, then the step on
    // 336 takes 21 steps of 16 to reach 0, and the 22nd carries it to -16, the value from which
    // the wobble starts.
    EXPECT_EQ(slidePixels(), -16);
    EXPECT_EQ(plane_cell(kPlane3, 128 * 3), 0x300);
    EXPECT_EQ(plane_cell(kPlane3, 2 * 21 + 128 * 3), 0x300 + 21);
    // The wobble: halved on odd frames, mirrored on even ones, until 0: 21 halvings of
    // -16 pixels in 16.16, the last ones below a pixel.
    std::vector<int> scrolls;
    // An odd counter makes the first wobble frame a halving one: -16 becomes -8. The even frame
    // after it shows 8, but the slide itself stays at -8, which is why the next halving gives -4
    // and not 4.
    m.write32(GameFrameCounter, 1);
    while (subState() == 2 && scrolls.size() < 100) {
        titleFrame();
        scrolls.push_back(scrollX());
    }
    // -16 pixels is -2^20 in 16.16, so 20 halvings leave -1 and the 21st gives 0. At two frames a
    // halving that makes 42 frames, with the 0 first shown in the 41st, index 40.
    ASSERT_EQ(scrolls.size(), 42u);
    EXPECT_EQ(std::vector<int>(scrolls.begin(), scrolls.begin() + 8),
              (std::vector<int>{-8, 8, -4, 4, -2, 2, -1, 1}));
    EXPECT_EQ(scrolls[40], 0);
    EXPECT_EQ(m.read32(TitleSlide), 0u);
    EXPECT_EQ(subState(), 3);
}

TEST_F(TitleTest, StartShowsTheWholePictureAndLeavesForTheMenu) {
    titleFrame();
    titleFrame();
    // START comes after two strips, when the slide has reached no further left than column 40. The
    // cell checked at column 10 can therefore only come from drawing the whole picture at once.
    titleFrame({kStart, kStart, 0});
    EXPECT_EQ(subState(), 4);
    EXPECT_EQ(scrollX(), 0);
    EXPECT_EQ(m.read32(TitleStartWord), 1u);
    EXPECT_EQ(m.read32(ModeCountdown), 12u);
    EXPECT_EQ(plane_cell(kPlane3, 2 * 10 + 128 * 20), 0x1400 + 10);
    m.write32(GameState, 5);
    // Leaving waits for the countdown to be 0: with 1 the state stays at 5, with 0 it becomes 6.
    // Both values are written here so that the two sides of the limit are tested without waiting
    // out the 12 frames.
    m.write32(ModeCountdown, 1);
    titleFrame();
    EXPECT_EQ(m.read32(GameState), 5u);
    m.write32(ModeCountdown, 0);
    titleFrame();
    EXPECT_EQ(m.read32(GameState), 6u);
}

TEST_F(TitleTest, HeldCodesAtTheFirstStartOnlyAddCarBits) {
    struct Case {
        uint16_t held;
        uint8_t a, b;
    };
    // Both bytes start at 0x10, so a result of 0x17 shows that bits 0 to 2 were added and the old
    // bit kept. The first word changes only A, the second both. 0x9C59 differs from the first in
    // one bit and does nothing: the held word must match exactly.
    const Case cases[] = {
        {0x9C58, 0x17, 0x10}, {0x6BA0, 0x17, 0x17}, {0x9C59, 0x10, 0x10}, {kStart, 0x10, 0x10}};
    for (const Case& c : cases) {
        m.write8(CarUnlockA, 0x10);
        m.write8(CarUnlockB, 0x10);
        // A start word of 0 makes the frame count as the first START again; without it the cases
        // after the first would be ignored, as the check after the loop shows.
        m.write32(TitleStartWord, 0);
        titleFrame({c.held, kStart, 0});
        EXPECT_EQ(m.read8(CarUnlockA), c.a) << std::hex << c.held;
        EXPECT_EQ(m.read8(CarUnlockB), c.b) << std::hex << c.held;
    }
    // Once START is taken a later code does nothing.
    m.write8(CarUnlockA, 0);
    titleFrame({0x9C58, kStart, 0});
    EXPECT_EQ(m.read8(CarUnlockA), 0);
}

// ---- Attract records window ----

TEST_F(FrontEndTest, TheRecordsWindowShowsFourPagesThenItsFooter) {
    m.write32(CourseNumber, 1);
    m.write32(ModeIndex, 2);
    m.write16(zra2::HorizontalDots, 704); // window x in dots as given
    for (uint32_t i = 0; i < 192; ++i) {
        // A 49th colour is written on purpose: if the copy ran past its 48, that colour would turn
        // up at offset 96, which is checked to be 0.
        if (i <= 48) m.write16(0x0604866C + 2 * i, static_cast<uint16_t>(0x100 + i));
        if (i < 16) m.write16(0x060485CC + 2 * i, static_cast<uint16_t>(0x200 + i));
        m.write16(0x0604996C + 2 * i, static_cast<uint16_t>(0x300 + i));
    }
    f_0601ae80();
    // 48, 16 and 192 colours.
    EXPECT_EQ(m.read16(kColourRam + 0x6C0 + 94), 0x100 + 47);
    EXPECT_EQ(m.read16(kColourRam + 0x6C0 + 96), 0) << "past the 48";
    EXPECT_EQ(m.read16(kColourRam + 0x19E), 0x200 + 15);
    // 0x17E is 2 x 191, so the block of 192 colours starts at the beginning of colour RAM and its
    // last colour sits just below the 16 that end at 0x19E.
    EXPECT_EQ(m.read16(kColourRam + 0x17E), 0x300 + 191);
    // A frame draws the ranking when the first row's name cells (plane 2, map row 6) are
    // written: the name tells the table (course letter, mode letter) and the row; it opens
    // the text window when the window's first mark cell (plane 2 at 962) is.
    const uint32_t plane2 = fixtures::screen_map(2);
    // Makes a fresh watch for each frame, so a write seen in one frame is not counted again in the
    // next. The ranking range is three cells from row 6, column 9; the window mark is the cell at
    // row 7, column 33.
    const auto marks = [&] {
        return fixtures::WriteOrder(
            {{"ranking", plane2 + 128 * 6 + 18, 6}, {"window", plane2 + 962, 2}});
    };
    std::vector<std::pair<int, uint32_t>> draws; // (frame, first row)
    std::vector<int> opens, closed;
    int frame = 0;
    // Four pages of five steps each end at step 20, where the footer is due. The loop stops before
    // running that step, and the limit of 1000 frames keeps a stuck step from hanging the test.
    for (; frame < 1000 && m.read8(RecordsWindowStep) != 20; ++frame) {
        const uint8_t before = m.read8(RecordsWindowStep);
        fixtures::WriteOrder seen = marks();
        f_0601aeb6();
        if (seen.written("ranking")) {
            const std::string name = fixtures::read_screen_text(2, 128 * 6 + 18, 3);
            EXPECT_EQ(name.substr(0, 2), "BC") << "course 1, mode 2";
            // The third letter counts rows from A, so a page that begins with the sixth row reads
            // F and gives 5.
            draws.push_back({frame, static_cast<uint32_t>(name[2] - 'A')});
        }
        if (seen.written("window")) opens.push_back(frame);
        // Within each group of five steps, the one with remainder 3 does the closing. The step is
        // compared with its value before the call, so only the frame that finishes the closing is
        // noted.
        if (before % 5 == 3 && m.read8(RecordsWindowStep) != before) closed.push_back(frame);
    }
    // Drawing comes a frame after opening at first; the window closes 2 lines a frame, in
    // 60 frames.
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0], (std::pair<int, uint32_t>{1, 0}));
    EXPECT_EQ(opens[0], 0);
    EXPECT_EQ(closed[0] - draws[0].first, 11 + 60); // waits 10 after drawing
    // Later pages differ from the first: they open their window, wait, and draw 22 frames later,
    // then start to close without a pause. Their first rows are 5, 10 and 15.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(draws[i].second, 5 * i);
        EXPECT_EQ(draws[i].first - opens[i], 22) << i;  // waits 20 after opening
        EXPECT_EQ(closed[i] - draws[i].first, 60) << i; // closes at once
    }
    EXPECT_EQ(m.read32(RecordsWindowTop), 168u);
    // The last close drew window 0 over (1, 166)..(352, 167).
    const uint32_t window = zra2::Image + zra2::Windows;
    EXPECT_EQ(m.read16(window), 1);
    EXPECT_EQ(m.read16(window + 2), 166);
    EXPECT_EQ(m.read16(window + 4), 352);
    EXPECT_EQ(m.read16(window + 6), 167);
    {
        // The loop above stopped on reaching step 20 without running it. This call runs it, and
        // the step must stay at 20 afterwards.
        fixtures::WriteOrder seen = marks();
        f_0601aeb6();
        EXPECT_TRUE(seen.written("window")) << "the footer's text window";
    }
    EXPECT_EQ(m.read8(RecordsWindowStep), 20);
    // Nothing on a sub-frame other than 0.
    m.write8(RecordsWindowStep, 0);
    // Three vblanks a frame for state 3, together with sub-frame index 1, put the call in the
    // middle of a split frame. Step 0 would otherwise open a window and could not be told from a
    // call that was ignored.
    m.write32(GameState, 3);
    m.write8(frame::VblanksPerFrame[3], 3);
    m.subframeOn = 1;
    m.subframeIndex = 1;
    f_0601aeb6();
    EXPECT_EQ(m.read8(RecordsWindowStep), 0);
}

// ---- Main menu ----

class MainMenuTest : public FrontEndTest {
  protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        const uint32_t handlers[4] = {0x060198A4, 0x060198B8, 0x060198CC, 0x060198D0};
        // The entries stand in column 10 at rows 8, 12, 16 and 20 with graphics 120 to 123.
        // entryCell depends on these places: two bytes a column give its 20.
        for (uint32_t e = 0; e < 4; ++e) {
            m.write32(MenuEntryHandlers[e], handlers[e]);
            const uint32_t place = MenuEntryPlaces + MenuEntryPlace::Size * e;
            m.write8(place + MenuEntryPlace::Column, static_cast<uint8_t>(10));
            m.write8(place + MenuEntryPlace::Row, static_cast<uint8_t>(4 * e + 8));
            m.write16(MenuEntryGraphics[e], static_cast<uint16_t>(120 + e));
        }
        fixtures::write_screen_text(0x06050000, " ");
        m.write32(MenuBlankText, 0x06050000);
        m.write32(GameState, 7);
    }
    // Runs the menu's two routines in a fixed order for one frame. The argument is the word of new
    // presses; the held word stays 0, so nothing repeats here.
    void menuFrame(uint16_t pressed = 0) {
        set_pads(m, {0, pressed, 0});
        f_060196a4();
        f_0601950c();
    }
    int entry() { return static_cast<int8_t>(m.read8(MenuEntry)); }
    // The cell at entry e's place in map plane 3.
    uint16_t entryCell(uint32_t e) { return plane_cell(kPlane3, 20 + 128 * (4 * e + 8)); }
};

TEST_F(MainMenuTest, TheSetUpAsksForTheMenuSoundsAndPalettes) {
    for (uint32_t i = 0; i < 16; ++i)
        m.write16(0x0605CD9C + 2 * i, static_cast<uint16_t>(0x500 + i));
    // Raised beforehand so that the 0 checked after the set-up is the set-up's own doing.
    m.write8(MenuFrozen, 1);
    m.write8(AudioOutput, 1);
    f_060193f4();
    EXPECT_EQ(m.read8(MenuFrozen), 0);
    EXPECT_EQ(m.read8(OptionsRedraw), 1);
    EXPECT_EQ(m.read16(kColourRam + 30), 0x50F);
    // A map cell carries its palette in the top four bits: 0xA000 is palette 10 on graphic 117.
    EXPECT_EQ(plane_cell(kPlane1, 0), fixtures::kGraphicCellBase + 117 + 0xA000);
    f_0601db84();
    EXPECT_EQ(taken_requests(m), (std::vector<uint32_t>{0xAE0003FF, 0xAE0007FF}));
}

TEST_F(MainMenuTest, UpAndDownWrapAndBReturnsToTheTitle) {
    struct Case {
        int8_t from;
        uint16_t pressed;
        int to;
        uint32_t state;
    };
    // B sends entries 2 and 3 back to 0 but leaves 0 and 1 where they are. In each case it moves
    // to state 4 and freezes the menu.
    const Case cases[] = {
        {0, kUp, 3, 7}, {3, kDown, 0, 7}, {1, kDown, 2, 7}, {2, kUp, 1, 7},         {2, kB, 0, 4},
        {3, kB, 0, 4},  {1, kB, 1, 4},    {0, kB, 0, 4},    {0, kUp | kDown, 1, 7}, // Down wins
    };
    for (const Case& c : cases) {
        m.write8(MenuEntry, static_cast<uint8_t>(c.from));
        m.write32(GameState, 7);
        // The B cases leave the menu frozen, so the flag is lowered again before the next case.
        m.write8(MenuFrozen, 0);
        menuFrame(c.pressed);
        EXPECT_EQ(entry(), c.to) << int(c.from) << " " << c.pressed;
        EXPECT_EQ(m.read32(GameState), c.state) << int(c.from) << " " << c.pressed;
        EXPECT_EQ(m.read8(MenuFrozen), c.state == 4 ? 1 : 0);
    }
    // After B the entry is no longer drawn: the one left stays in palette 2.
    EXPECT_EQ(entryCell(0), fixtures::kGraphicCellBase + 120 + 0x2000);
    menuFrame();
    EXPECT_EQ(entryCell(0), fixtures::kGraphicCellBase + 120 + 0x2000);
}

TEST_F(MainMenuTest, AOrCTakesTheEntry) {
    struct Case {
        int8_t entry;
        uint16_t pressed;
        uint32_t state;
        uint8_t variant;
    };
    // Entries 0 and 1 share state 12 and differ in the variant, which is the entry's number.
    // Entries 2 and 3 leave the variant at its marker 9. The last two cases take nothing, yet the
    // variant is written: it follows the entry on show, not the press.
    const Case cases[] = {{0, kA, 12, 0}, {1, kC, 12, 1}, {2, kA, 8, 9},
                          {3, kC, 10, 9}, {1, 0, 7, 1},   {0, kStart, 7, 0}};
    for (const Case& c : cases) {
        m.write8(MenuEntry, static_cast<uint8_t>(c.entry));
        m.write32(GameState, 7);
        m.write8(RaceVariant, 9);
        m.write8(MirrorFlag, 1);
        m.write8(ButtonSubState, 3);
        m.write8(ButtonEditPhase, 1);
        menuFrame(c.pressed);
        // Every frame begins with the button-assignment screen's reset.
        EXPECT_EQ(m.read8(ButtonSubState), 0u);
        EXPECT_EQ(m.read8(ButtonEditPhase), 0u);
        EXPECT_EQ(m.read32(GameState), c.state) << int(c.entry);
        EXPECT_EQ(m.read8(RaceVariant), c.variant) << int(c.entry);
        EXPECT_EQ(m.read8(MirrorFlag), c.entry <= 1 ? 0 : 1) << int(c.entry);
        if (c.state != 7) {
            EXPECT_EQ(entryCell(static_cast<uint32_t>(c.entry)),
                      fixtures::kGraphicCellBase + 120 + c.entry + 0x4000);
        }
    }
}

TEST_F(MainMenuTest, TheCurrentEntryShowsFifteenFramesAndHidesSixteen) {
    m.write8(MenuEntry, 2);
    m.write8(MenuBlink, 0);
    m.write8(OptionsRedraw, 1); // the others drawn once
    std::string shown;
    for (int i = 0; i < 64; ++i) {
        menuFrame();
        // Palette 4 on the entry's own graphic counts as shown, anything else as hidden. The
        // period is 15 + 16 = 31 frames, so the 64 frames hold two full rounds and the second can
        // be looked for at 31.
        shown += entryCell(2) == fixtures::kGraphicCellBase + 122 + 0x4000 ? '#' : '.';
        if (i == 0) {
            EXPECT_EQ(entryCell(1), fixtures::kGraphicCellBase + 121 + 0x2000);
        }
    }
    EXPECT_EQ(shown.substr(0, 15), std::string(15, '#'));
    EXPECT_EQ(shown.substr(15, 16), std::string(16, '.'));
    EXPECT_EQ(shown.substr(31, 15), std::string(15, '#'));
}

// ---- Options ----

class OptionsTest : public MainMenuTest {
  protected:
    void SetUp() override {
        MainMenuTest::SetUp();
        const std::vector<uint8_t> b = fixtures::brume_bank();
        // Built from a pair of iterators, the string keeps the bank's full length, zero bytes
        // included. Both file names get the same contents, so a test that must tell the banks
        // apart marks them itself.
        const std::string bank(b.begin(), b.end());
        disc.attach(m, {{"START.BNK", bank}, {"SELECT.BNK", bank}});
        fixtures::write_screen_text(StartupBankName, "START.BNK");
        fixtures::write_screen_text(SelectBankName, "SELECT.BNK");
        enableVblanks();
        start_sound_side(m);
        const uint32_t items[8] = {0x06019D14, 0x06019EF0, 0x0601A0F0, 0x0601A7AC,
                                   0x0601A80C, 0x0601A940, 0x0601A1A8, 0x0601AAE8};
        // The index is the value of OptionsCursor: the tests below use 0 for the mode, 1 and 2 for
        // time and difficulty, 3 for the audio output, 4 and 5 for the CD and sound tests and 7
        // for the exit.
        for (uint32_t i = 0; i < 8; ++i) {
            m.write32(OptionHandlers[i], items[i]);
            m.write32(OptionCaptions[i], 0x06050000);
        }
        m.write32(OptionHighlightText, 0x06050000);
        // Each entry has two lines of text, at 2e and 2e + 1, but a single request word with the
        // entry in bits 8 to 15: entry 7 is 0xA01007FF.
        for (uint32_t e = 0; e < 50; ++e) {
            m.write32(SoundTestNames[2 * e], 0x06050000);
            m.write32(SoundTestNames[2 * e + 1], 0x06050000);
            m.write32(SoundTestWords[e], 0xA0100000u + (e << 8) + 0xFF);
        }
        for (uint32_t v = 0; v < 21; ++v) {
            m.write32(CdTestTitles[2 * v], 0x06050000);
            m.write32(CdTestTitles[2 * v + 1], 0x06050000);
        }
        m.write32(GameState, 9);
        f_060198e0();
        f_0601db84();
    }
    // The arguments are pressed, then held, the reverse of their order in PadFrame, because most
    // tests give a press alone. A test of repeating has to pass both.
    void optionsFrame(uint16_t pressed = 0, uint16_t held = 0) {
        set_pads(m, {held, pressed, 0});
        f_06019a48();
        f_06019928();
    }
    int32_t word(uint32_t a) { return as_s32(m.read32(a)); }
    AttachedDisc disc;
};

TEST_F(OptionsTest, BMovesToTheExitFirstAndSavesFromThere) {
    m.write8(OptionsCursor, 2);
    optionsFrame(kB);
    EXPECT_EQ(m.read8(OptionsCursor), 7);
    EXPECT_EQ(m.read32(GameState), 9u);
    // The second B acts on the cursor that the first one left at 7. Had the first also left the
    // screen, the state check between them would fail.
    optionsFrame(kB);
    EXPECT_EQ(m.read32(GameState), 30u);
    EXPECT_EQ(m.read8(OptionsExitFlag), 1);
    EXPECT_EQ(m.read8(OptionsCursor), 0);
    // Up from the first item is the exit; Down from the exit the first item.
    m.write32(GameState, 9);
    optionsFrame(kUp);
    EXPECT_EQ(m.read8(OptionsCursor), 7);
    optionsFrame(kDown);
    EXPECT_EQ(m.read8(OptionsCursor), 0);
}

TEST_F(OptionsTest, TheModeWrapsWhileTimeAndDifficultyStop) {
    struct Case {
        uint8_t item;
        uint32_t setting;
        int32_t from;
        uint16_t pressed;
        int32_t to;
    };
    // The mode runs from 0 to 2 and goes round at both ends. Time and difficulty run from 0 to 4
    // and stay put at the ends, so a press there changes nothing.
    const Case cases[] = {
        {0, ModeIndex.addr, 2, kRight, 0},
        {0, ModeIndex.addr, 0, kLeft, 2},
        {0, ModeIndex.addr, 1, kRight, 2},
        {1, TimeSetting.addr, 4, kRight, 4},
        {1, TimeSetting.addr, 0, kLeft, 0},
        {1, TimeSetting.addr, 2, kLeft, 1},
        {2, DifficultyOption.addr, 4, kRight, 4},
        {2, DifficultyOption.addr, 0, kLeft, 0},
        {2, DifficultyOption.addr, 3, kRight | kLeft, 4}, // Right wins
    };
    for (const Case& c : cases) {
        m.write8(OptionsCursor, c.item);
        m.write32(c.setting, as_u32(c.from));
        optionsFrame(c.pressed);
        EXPECT_EQ(word(c.setting), c.to) << int(c.item) << " " << c.from;
    }
}

TEST_F(OptionsTest, TheAudioOutputTakesLeftOverRight) {
    m.write8(OptionsCursor, 3);
    struct Case {
        uint8_t from;
        uint16_t pressed;
        uint8_t to;
    };
    // Right sets 1 and Left sets 0 whatever was there before: the last case starts from 2, outside
    // the two choices, and Right brings it to 1 and not to 3.
    const Case cases[] = {
        {0, kRight, 1}, {1, kLeft, 0}, {1, kLeft | kRight, 0}, // Left wins
        {0, kA, 0},     {1, kA, 1},    {2, kRight, 1},
    };
    for (const Case& c : cases) {
        m.write8(AudioOutput, c.from);
        optionsFrame(c.pressed);
        EXPECT_EQ(m.read8(AudioOutput), c.to) << int(c.from) << " " << c.pressed;
    }
}

TEST_F(OptionsTest, HeldRightStepsEveryDelayFrames) {
    // Bit 0 of the held word chooses the delay: 25 frames when clear, 6 when set. The press gives
    // 1 at once, so with the short delay the repeats at 6, 12 and 18 reach 4 and the one due at 24
    // has no effect.
    for (uint16_t bit0 : {uint16_t{0}, uint16_t{1}}) {
        m.write8(OptionsCursor, 1);
        m.write32(TimeSetting, 0);
        optionsFrame(kRight, kRight | bit0); // the press steps at once
        std::vector<int> steps;
        for (int f = 1; f <= 60; ++f) {
            const int32_t before = word(TimeSetting.addr);
            optionsFrame(0, static_cast<uint16_t>(kRight | bit0));
            if (word(TimeSetting.addr) != before) steps.push_back(f);
        }
        if (bit0 == 0) {
            EXPECT_EQ(steps, (std::vector<int>{25, 50}));
        } else {
            EXPECT_EQ(steps, (std::vector<int>{6, 12, 18})); // then 4 is the top
        }
    }
    // A repeat counter already past the delay waits until it comes round to it again.
    m.write32(TimeSetting, 0);
    m.write8(MenuRepeat, 30);
    optionsFrame(0, kRight);
    EXPECT_EQ(word(TimeSetting), 0);
}

TEST_F(OptionsTest, TheCdTestWrapsAndResets) {
    m.write8(OptionsCursor, 4);
    struct Case {
        int32_t from;
        uint16_t pressed;
        int32_t to;
    };
    // The values run from 0 to 20 and go round. X resets to 0, and so does R even when Right is
    // pressed with it, which would have given 8; A changes nothing.
    const Case cases[] = {{20, kRight, 0}, {0, kLeft, 20},      {19, kRight, 20},
                          {7, kX, 0},      {7, kRight | kR, 0}, {7, kA, 7}};
    for (const Case& c : cases) {
        m.write32(CdTestValue, as_u32(c.from));
        optionsFrame(c.pressed);
        EXPECT_EQ(word(CdTestValue.addr), c.to) << c.from << " " << c.pressed;
    }
}

TEST_F(OptionsTest, TheCdAndSoundTestsShowTheTwoLinesOfTheirValue) {
    // Value or entry 7: its first line at 8 x 7, its second at 8 x 7 + 4.
    fixtures::write_screen_text(0x06050100, "A");
    fixtures::write_screen_text(0x06050104, "B");
    struct Case {
        const char* name;
        uint8_t item;
        Table<u32> lines;
        uint32_t first, second;
    };
    for (const Case& c : {Case{"cd test", 4, CdTestTitles, 1948, 2076},
                          Case{"sound test", 5, SoundTestNames, 2332, 2460}}) {
        m.write32(c.lines[14], 0x06050100);
        m.write32(c.lines[15], 0x06050104);
        m.write32(CdTestValue, 7);
        m.write8(SoundTestEntry, 7);
        m.write8(OptionsCursor, c.item);
        optionsFrame();
        EXPECT_EQ(plane_cell(kPlane3, c.first), 'A' + 0xE000) << c.name;
        EXPECT_EQ(plane_cell(kPlane3, c.second), 'B' + 0xE000) << c.name;
    }
}

TEST_F(OptionsTest, TheAudioOutputChoiceBlinksOnItsItem) {
    struct Case {
        uint8_t cursor, blink, setting;
        uint16_t first, second; // palettes of entries 131 and 132
        uint8_t blink_after;
    };
    // On its own item the chosen output has palette 6 up to blink 7 and 7 from 8 on, while the
    // other stays at 3. With the cursor elsewhere the pair is 6 and 5 and does not blink. The
    // routine does not advance the counter; it only turns 17 back into 0.
    const Case cases[] = {
        {3, 7, 0, 6, 3, 7},   {3, 8, 0, 7, 3, 8},  {3, 8, 1, 3, 7, 8},
        {3, 16, 0, 7, 3, 16}, {3, 17, 1, 3, 7, 0}, {2, 8, 1, 5, 6, 8},
    };
    for (const Case& c : cases) {
        m.write8(OptionsCursor, c.cursor);
        m.write8(MenuBlink, c.blink);
        m.write8(AudioOutput, c.setting);
        f_0601a65e();
        const auto at = [&](uint32_t n, uint16_t palette) {
            return static_cast<uint16_t>(fixtures::kGraphicCellBase + n + (palette << 12));
        };
        EXPECT_EQ(plane_cell(kPlane3, 1572), at(131, c.first))
            << int(c.cursor) << " " << int(c.blink);
        EXPECT_EQ(plane_cell(kPlane3, 1596), at(132, c.second))
            << int(c.cursor) << " " << int(c.blink);
        EXPECT_EQ(m.read8(MenuBlink), c.blink_after) << int(c.blink);
    }
}

TEST_F(OptionsTest, TheSoundTestSwitchesBanksOnlyWhenTheEntryNeedsTheOther) {
    m.write8(OptionsCursor, 5);
    // 255 matches neither bank, so the first case has to upload even though it asks for bank 0.
    EXPECT_EQ(m.read8(SoundTestBank), 255);
    // A byte past the files in each staged bank, and where an upload puts it in sound RAM.
    constexpr uint32_t kPastFiles = 0x6CFF0, kBankMark = 0x25A03000 + kPastFiles;
    // The staged banks lie 0x6D000 bytes apart and the mark sits 16 bytes before that distance is
    // used up. It is thus still inside the first bank, and an upload has to copy nearly the whole
    // span to carry it over.
    m.write8(0x00200000 + kPastFiles, 0x11);
    m.write8(0x0026D000 + kPastFiles, 0x22);
    struct Case {
        int8_t entry;
        uint8_t bank;
        bool uploads;
    };
    // The change of bank lies between entries 35 and 36. The second case repeats the first with
    // the bank already in place, and the fifth goes back to bank 0, which needs an upload again.
    const Case cases[] = {{35, 0, true},  {35, 0, false}, {36, 1, true},
                          {49, 1, false}, {35, 0, true},  {0, 0, false}};
    for (const Case& c : cases) {
        m.write8(SoundTestEntry, static_cast<uint8_t>(c.entry));
        const uint32_t before = static_cast<uint32_t>(taken_requests(m).size());
        // Overwritten before each case, so that a mark left by an earlier upload is not taken for
        // a new one: 0x5A surviving means that nothing was copied.
        m.write8(kBankMark, 0x5A);
        optionsFrame(kC);
        f_0601db84();
        EXPECT_EQ(m.read8(SoundTestBank), c.bank) << int(c.entry);
        EXPECT_EQ(m.read8(SoundTestBanksToLoad), 0);
        const uint8_t mark = c.uploads ? (c.bank == 0 ? 0x11 : 0x22) : 0x5A;
        EXPECT_EQ(m.read8(kBankMark), mark) << int(c.entry);
        if (!c.uploads) {
            const std::vector<uint32_t> taken = taken_requests(m);
            // Without an upload the press must add exactly two requests to those counted before
            // it: 0xAE0001FF first, then the entry's own word, for entry 49 0xA01031FF.
            ASSERT_EQ(taken.size(), before + 2);
            EXPECT_EQ(taken[before], 0xAE0001FFu);
            EXPECT_EQ(taken[before + 1], 0xA01000FFu + (static_cast<uint32_t>(c.entry) << 8));
        }
    }
    // Entries wrap at 50 and below 0.
    m.write8(SoundTestEntry, 49);
    optionsFrame(kRight);
    EXPECT_EQ(m.read8(SoundTestEntry), 0);
    optionsFrame(kLeft);
    EXPECT_EQ(m.read8(SoundTestEntry), 49);
}

} // namespace
} // namespace kel::vtr::testing
