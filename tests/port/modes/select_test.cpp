// The select screens on a synthetic memory image: course and transmission choice by pad and
// steering value, the confirms and their time limits, the turntable's steps and slide, the
// front sprite queue and its flush, the colour copies and palette steps, and the whole road
// from the select set-up of GameState 12 to the race set-up of GameState 14.
#include "fixtures/brume_image.h"
#include "fixtures/maths_memory.h"
#include "fixtures/screen_memory.h"
#include "port/attached_disc.h"
#include "port/capture_hooks.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/0603136e_collision_and_models.h"
#include "port/core/core_ram.h"
#include "port/modes/060088cc_game_states.h"
#include "port/modes/0600f424_select_screens.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"
#include "port/race/race_ram.h"

#include <string>
#include <vector>

namespace kel::vtr::testing {
namespace {

using namespace modes;

constexpr uint16_t kRight = 0x8000, kLeft = 0x4000, kUp = 0x1000;
constexpr uint32_t kAnalog = 16;
constexpr uint32_t kColourTable = kSelectColourTable;
constexpr uint32_t kSlotBEntry = kColourTable + 256, kSlotAEntry = kColourTable + 64;
constexpr uint32_t kPictureEntries[3] = {kColourTable + 960, kColourTable + 992,
                                         kColourTable + 1024};
// Synthetic game data.
constexpr uint32_t kCarEntries = 0x060E0000; // 192 bytes per choice, every byte the choice
constexpr uint32_t kModel = 0x060E2000;      // one zero model: its polygon faces away
constexpr uint32_t kTable = 0x060E3100;
constexpr uint32_t kChoicePalettes = 0x25F00460;
constexpr uint32_t kCommands = 0x060E4000;

class SelectTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        const std::vector<uint8_t> b = fixtures::brume_bank();
        const std::string bank(b.begin(), b.end());
        disc.attach(m, {{"SELECT.BNK", bank}, {"COMMON.BIN", std::string(16, '\0')}});
        fixtures::write_screen_text(SelectBankName, "SELECT.BNK");
        fixtures::write_screen_text(NameEntryFileName, "COMMON.BIN");
        enableVblanks();
        start_sound_side(m);
        fixtures::write_screen_data();
        fixtures::write_sine_table();
        write_select_data(m);
        f_06026e02();
        m.write32(SecondMatrixTop, SecondMatrixFirst);
        m.write32(CommandTableBase, 0x25C00000);
        m.write32(SlaveSortCursor, 600);
        select_scene_loaded(m);
        fixtures::recorded_calls().clear();
        for (uint32_t n = 0; n < 14; ++n) {
            m.write32(RegionCarColours[n], kCarEntries + 192 * n);
            for (uint32_t k = 0; k < 192; ++k) m.write8(kCarEntries + 192 * n + k, uint8_t(n));
        }
        for (uint32_t n = 0; n < 12; ++n)
            for (uint32_t k = 0; k < 64; k += 2)
                m.write16(CarPalettes + 64 * n + k, uint16_t(0x100 * n + k));
        for (uint32_t k = 0; k < 4; ++k) {
            m.write32(CarModels.polygons + 4 * k, kModel + 64);
            m.write32(CarModels.vertices + 4 * k, kModel);
            m.write32(CarModels.polygonCounts + 4 * k, 1);
            m.write32(CarModels.vertexCounts + 4 * k, 4);
        }
        for (uint32_t c = 0; c < 3; ++c) {
            m.write32(CourseVoices[c], 0xAB111000u + (c << 8) + 0xFF);
            m.write32(HighlightTargets[c], 0x400000u * (c + 1));
            m.write32(HighlightTargets[4 + c], 0x600000u * (c + 1));
        }
        m.write32(TransmissionVoices[0], 0xAB112000 + 0xFF);
        m.write32(TransmissionVoices[1], 0xAB112100 + 0xFF);
        m.write8(RaceVariant, 1);
    }
    void TearDown() override {
        disc.detach();
        ModesTest::TearDown();
    }
    int32_t countdown() { return as_s32(m.read32(ModeCountdown)); }
    uint32_t sub_state() { return m.read8(TitleSubState); }
    int32_t cursor() { return as_s32(m.read32(SelectCursor)); }
    void steer(uint8_t v) {
        m.write16(frame::PadBlock + frame::PadKind, kAnalog);
        m.write16(frame::PadBlock + frame::PadSteering, uint16_t(0x5A00 | v)); // low byte only
    }
    uint32_t lastPost() { return m.read32(SoundMailboxCopy); }
    uint32_t queued() { return m.read16(FrontSpriteCount); }
    struct Corner {
        int16_t x, y;
        bool operator==(const Corner&) const = default;
    };
    std::vector<Corner> corners(uint32_t i) {
        std::vector<Corner> out;
        const uint32_t e = FrontSprites + FrontSpriteSize * i + FrontSprite::Corners;
        for (uint32_t k = 0; k < 4; ++k)
            out.push_back({int16_t(m.read16(e + 4 * k)), int16_t(m.read16(e + 4 * k + 2))});
        return out;
    }
    AttachedDisc disc;
};

// ---- Course page ----

TEST_F(SelectTest, CourseChoiceBySteeringThresholdsAndByPadWithoutWrap) {
    const std::pair<uint8_t, int32_t> steering[] = {{0, 2},   {62, 2},  {63, 1},
                                                    {126, 1}, {127, 0}, {255, 0}};
    for (const auto& [v, course] : steering) {
        steer(v);
        f_06010238();
        EXPECT_EQ(cursor(), course) << int(v);
        EXPECT_EQ(m.read8(CourseCursorCopy), course) << int(v);
        EXPECT_EQ(m.read32(CourseNumber), uint32_t(course)) << int(v);
    }
    struct Press {
        int32_t from;
        uint16_t pressed;
        int32_t to;
    };
    const Press presses[] = {{0, kRight, 1}, {1, kRight, 2}, {2, kRight, 2},
                             {2, kLeft, 1},  {0, kLeft, 0},  {1, 0, 1}};
    for (const Press& p : presses) {
        m.write32(SelectCursor, as_u32(p.from));
        f_060102a8(p.pressed);
        EXPECT_EQ(cursor(), p.to) << p.from << " " << p.pressed;
        EXPECT_EQ(m.read32(CourseNumber), uint32_t(p.to));
    }
}

TEST_F(SelectTest, TheCourseIsConfirmedByCOrTheTimeAndBLeavesEvenAtTimeZero) {
    // The countdown running out confirms the cursor's course with its voice.
    m.write8(TitleSubState, 1);
    m.write32(SelectCursor, 1);
    m.write32(CourseNumber, 1);
    m.write32(ModeCountdown, 1);
    f_060102ea(0);
    EXPECT_EQ(sub_state(), 2u);
    EXPECT_EQ(countdown(), 0);
    EXPECT_EQ(m.read8(MusicChoice), 1);
    EXPECT_EQ(lastPost(), 0xAB1111FFu);
    // B at time 0 goes back to the menu.
    m.write8(TitleSubState, 1);
    m.write32(ModeCountdown, 0);
    m.write32(GameState, 13);
    f_060102ea(kB);
    EXPECT_EQ(m.read32(GameState), 6u);
    EXPECT_EQ(sub_state(), 1u);
    // Before the time is up only C confirms; a table word that is no request is not posted.
    m.write32(ModeCountdown, 500);
    f_060102ea(0);
    EXPECT_EQ(sub_state(), 1u);
    EXPECT_EQ(countdown(), 499);
    m.write32(CourseVoices[2], 0x12345678);
    m.write32(SelectCursor, 2);
    f_060102ea(kC);
    EXPECT_EQ(sub_state(), 2u);
    EXPECT_EQ(lastPost(), 0xAB1111FFu);
}

TEST_F(SelectTest, TheCourseTextFlagWantsTheTimedRaceTheFirstModeAndUpHeld) {
    struct Case {
        uint8_t variant;
        uint32_t mode;
        uint16_t held;
        uint8_t flag;
    };
    const Case cases[] = {{0, 0, kUp, 1}, {1, 0, kUp, 0}, {0, 1, kUp, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        m.write8(RaceVariant, c.variant);
        m.write32(ModeIndex, c.mode);
        m.write8(CourseTextFlag, 7);
        set_pads(m, {c.held, 0, 0});
        f_060102ea(kC);
        EXPECT_EQ(m.read8(CourseTextFlag), c.flag) << int(c.variant) << c.mode << c.held;
    }
}

TEST_F(SelectTest, TheChosenPictureCountsToThirtyThenHoldsThirtyTwoTheOthersVanish) {
    m.write8(TitleSubState, 5);
    m.write32(CourseNumber, 1);
    for (uint32_t i = 0; i < 4; ++i) m.write16(PictureCounters[i], 0);
    for (uint32_t k = 0; k < 32; ++k) {
        m.write8(PictureColoursChosen + 32 + k, 0xC1);
        m.write8(PictureColoursOther + k, 0x0A);
    }
    for (int f = 1; f <= 33; ++f) {
        m.write16(FrontSpriteCount, 0);
        f_060100a4(0);
        f_060100a4(1);
        const uint16_t chosen = m.read16(PictureCounters[1]);
        const uint16_t other = m.read16(PictureCounters[0]);
        EXPECT_EQ(chosen, f <= 30 ? f : 32) << f;
        EXPECT_EQ(other, f <= 30 ? f : 30) << f;
        EXPECT_EQ(queued(), f <= 30 ? 2u : 1u) << f; // the other one is gone after its 30th
    }
    EXPECT_EQ(m.read8(kPictureEntries[1]), 0xC1);
    EXPECT_EQ(m.read8(kPictureEntries[0]), 0x0A);
    // The counters are u16: 0x8000 is "30 or more" for both pictures.
    m.write16(PictureCounters[0], 0x8000);
    m.write16(PictureCounters[1], 0x8000);
    m.write16(FrontSpriteCount, 0);
    f_060100a4(0);
    f_060100a4(1);
    EXPECT_EQ(m.read16(PictureCounters[1]), 32u);
    EXPECT_EQ(m.read16(PictureCounters[0]), 0x8000u);
    EXPECT_EQ(queued(), 1u);
}

TEST_F(SelectTest, APictureIsQueuedWithTheMirrorStepsWidthAndUprightBeforeSubStateFive) {
    m.write8(TitleSubState, 1);
    m.write32(MirrorCounter, 3);
    m.write32(PictureWidths[3], 95); // half-width 47.5, the fraction cleared
    m.write32(PicturePlaces[8], 0x640000);
    m.write32(PicturePlaces[9], as_u32(-0x2C0000));
    m.write16(FrontSpriteCount, 0);
    f_060100a4(2);
    EXPECT_EQ(corners(0), (std::vector<Corner>{{53, -76}, {147, -76}, {147, -12}, {53, -12}}));
    EXPECT_EQ(m.read16(FrontSprites + FrontSprite::Key), 0x103u);
    // From sub-state 12 on the pictures stand lower.
    m.write8(TitleSubState, 12);
    m.write16(PictureCounters[2], 0);
    m.write16(FrontSpriteCount, 0);
    m.write32(CourseNumber, 2);
    f_060100a4(2);
    EXPECT_EQ(m.read16(PictureCounters[2]), 1u);
    const std::vector<Corner> c = corners(0);
    EXPECT_NEAR(c[0].y + c[2].y, 300, 1); // opposite corners about y = 150
}

TEST_F(SelectTest, TheHighlightHalvesItsWayTowardZeroAndBlinksFastInSubStatesThreeAndEleven) {
    struct Case {
        int32_t from, target, to;
    };
    // The halving truncates toward zero from either side.
    const Case cases[] = {{0, 0x400000, 0x200000}, {0x3, 0, 0x2}, {-0x3, 0, -0x2}, {5, 2, 4}};
    m.write8(TitleSubState, 1);
    for (const Case& c : cases) {
        m.write32(HighlightX, as_u32(c.from));
        m.write32(SelectCursor, 0);
        m.write32(HighlightTargets[0], as_u32(c.target));
        m.write16(FrontSpriteCount, 0);
        f_060114ac(0);
        EXPECT_EQ(as_s32(m.read32(HighlightX)), c.to) << c.from << " " << c.target;
        EXPECT_EQ(queued(), 3u);
    }
    for (uint32_t s : {3u, 11u}) {
        for (uint32_t frame : {4u, 5u}) {
            m.write8(TitleSubState, uint8_t(s));
            m.write32(GameFrameCounter, frame);
            m.write16(FrontSpriteCount, 0);
            f_060114ac(1);
            EXPECT_EQ(queued(), frame % 2 == 0 ? 3u : 0u) << s << " " << frame;
        }
    }
}

TEST_F(SelectTest, TheWobbleShiftsAlternateLinesFurtherEachStepAndStopsAtZero) {
    constexpr uint32_t table = 0x25E5F800;
    m.write16(TitleStripColumn, 0);
    f_060115f0();
    f_060115f0();
    EXPECT_EQ(m.read16(TitleStripColumn), 2u);
    EXPECT_EQ(as_s32(m.read32(table)), -0x100000);
    EXPECT_EQ(as_s32(m.read32(table + 4)), 0x100000);
    EXPECT_EQ(as_s32(m.read32(table + 1020)), 0x100000);
    EXPECT_EQ(m.read32(0x25F800A4), 0x12F2FC00u);
    EXPECT_EQ(m.read16(0x25F8009A), 0x200u);
    f_06011678();
    EXPECT_EQ(m.read32(table), 0u);
    EXPECT_EQ(m.read32(table + 1020), 0u);
}

// ---- Transmission page ----

TEST_F(SelectTest, TransmissionChoiceBySteeringAndItsTwoCarsColours) {
    m.write8(RaceVariant, 0);
    const std::pair<uint8_t, uint32_t> cases[] = {{62, 1}, {63, 0}, {0, 1}, {255, 0}};
    for (const auto& [v, manual] : cases) {
        steer(v);
        f_06010470();
        EXPECT_EQ(m.read32(TransmissionChoice), manual) << int(v);
        EXPECT_EQ(m.read32(CarChoice), manual) << int(v);
        // Slot A shows choice 10 or 0, slot B choice 1 or 11.
        EXPECT_EQ(m.read8(kSlotAEntry + 191), manual ? 10 : 0) << int(v);
        EXPECT_EQ(m.read8(kSlotBEntry), manual ? 1 : 11) << int(v);
    }
    m.write32(SelectCursor, 0);
    f_060103b8(kLeft);
    EXPECT_EQ(cursor(), 0);
    f_060103b8(kRight);
    f_060103b8(kRight);
    EXPECT_EQ(cursor(), 1);
}

// ---- Turntable page ----

TEST_F(SelectTest, TheLastCarOfferedFollowsTheUnlockBytes) {
    struct Case {
        uint8_t a, b;
        uint32_t last;
    };
    const Case cases[] = {{0, 0, 3},  {8, 0, 3},  {255, 0, 3}, {1, 0, 5},   {2, 0, 5},
                          {4, 0, 5},  {3, 0, 7},  {5, 0, 7},   {6, 0, 7},   {7, 0, 9},
                          {0, 7, 11}, {7, 7, 11}, {0, 15, 13}, {7, 15, 13}, {3, 14, 7}};
    for (const Case& c : cases) {
        m.write8(CarUnlockA, c.a);
        m.write8(CarUnlockB, c.b);
        EXPECT_EQ(last_selectable_car(), c.last) << int(c.a) << " " << int(c.b);
    }
}

TEST_F(SelectTest, TheTurntableWrapsSlidesInAndStopsAtExactlyZero) {
    m.write8(TitleSubState, 9);
    f_0600f9c6();
    EXPECT_EQ(m.read32(SlotBX), 0xC0000u);
    EXPECT_EQ(m.read32(SlotAChoice), 0u);
    // Left at choice 0 wraps to the last one (3 with nothing unlocked), slot B comes in.
    EXPECT_EQ(f_060104e0(kLeft), 3u);
    EXPECT_EQ(m.read8(CurrentSlot), 1);
    EXPECT_EQ(m.read32(SlotBChoice), 3u);
    EXPECT_EQ(as_s32(m.read32(SlotBX)), -0xC0000);
    EXPECT_EQ(as_s32(m.read32(TurntableSpeed)), 0x10000);
    EXPECT_EQ(m.read8(kSlotBEntry), 3);                // its colours
    EXPECT_EQ(m.read16(kChoicePalettes + 64), 0x300u); // its palette, manual's place
    EXPECT_EQ(m.read32(TransmissionChoice), 1u);
    // A press while it slides changes nothing.
    EXPECT_EQ(f_060104e0(kRight), 3u);
    EXPECT_EQ(m.read32(SlotBChoice), 3u);
    for (int f = 1; f <= 12; ++f) {
        f_06010bc4();
        EXPECT_EQ(as_s32(m.read32(SlotBX)), -0xC0000 + 0x10000 * f) << f;
        EXPECT_EQ(m.read32(TurntableSpeed), f < 12 ? 0x10000u : 0u) << f;
    }
    EXPECT_EQ(m.read32(SlotAX), 0xC0000u); // the outgoing car went off to the right
    EXPECT_EQ(m.read16(TurntableAngle), 0x100u * 13);
    // Right at the last choice wraps to 0; slot A comes in from the right.
    EXPECT_EQ(f_060104e0(kRight), 0u);
    EXPECT_EQ(m.read8(CurrentSlot), 0);
    EXPECT_EQ(m.read32(SlotAX), 0xC0000u);
    EXPECT_EQ(as_s32(m.read32(TurntableSpeed)), -0x10000);
    for (int f = 1; f <= 12; ++f) f_06010bc4();
    EXPECT_EQ(m.read32(SlotAX), 0u);
    EXPECT_EQ(m.read32(TurntableSpeed), 0u);
    EXPECT_FALSE(capture::car_polygons);
}

TEST_F(SelectTest, ChoicesAboveNineCopyNoColoursAndTwelveAndThirteenTakeTheLastPalettes) {
    m.write8(CarUnlockB, 15);
    m.write32(SelectCursor, 9);
    m.write32(TurntableSpeed, 0);
    for (uint32_t k = 0; k < 192; ++k) {
        m.write8(kSlotAEntry + k, 0xEE);
        m.write8(kSlotBEntry + k, 0xEE);
    }
    struct Step {
        uint32_t choice;
        uint32_t palette_at; // colour RAM of the transmission
        uint16_t palette;    // first word: the choice's palette
    };
    // 10 and 11 keep their own palettes; 12 and 13 take those of 10 and 11.
    const Step steps[] = {{10, kChoicePalettes, 0xA00},
                          {11, kChoicePalettes + 64, 0xB00},
                          {12, kChoicePalettes, 0xA00},
                          {13, kChoicePalettes + 64, 0xB00}};
    for (const Step& s : steps) {
        m.write32(TurntableSpeed, 0);
        EXPECT_EQ(f_060104e0(kRight), s.choice);
        EXPECT_EQ(m.read16(s.palette_at), s.palette) << s.choice;
    }
    EXPECT_EQ(m.read8(kSlotAEntry), 0xEE);
    EXPECT_EQ(m.read8(kSlotBEntry), 0xEE);
    // Slot A shows 13: the first processor's car is not drawn, nothing is transformed.
    EXPECT_EQ(m.read32(SlotAChoice), 13u);
    m.write32(MainModelVertices, 0x5A5A5A5A);
    const uint32_t top = m.read32(MainMatrixTop);
    f_06010d94(0, 0, 0, 0);
    EXPECT_EQ(m.read32(MainModelVertices), 0x5A5A5A5Au);
    EXPECT_EQ(m.read32(MainMatrixTop), top);
}

// The three attached parts stand at the wheel groups' offsets 0x06044640, 0x0604464C and
// 0x06044670, z negated: with an identity stack and a car at the origin, a part's one zero
// vertex is transformed to (T.x, T.y, -T.z).
TEST_F(SelectTest, TheTurntablesPartsStandAtTheirOffsetsWithZNegated) {
    const uint32_t offsets[3] = {0x06044640, 0x0604464C, 0x06044670};
    for (uint32_t g = 0; g < 3; ++g)
        for (uint32_t i = 0; i < 3; ++i)
            m.write32(offsets[g] + 4 * i, 0x10000u * (10 * (g + 1) + i + 1));
    for (uint32_t a = kModel; a < kModel + 12; a += 4) m.write32(a, 0);
    m.write32(SlotAChoice, 0);
    m.write16(TurntableAngle, 0);
    for (uint32_t part = 1; part <= 3; ++part) {
        for (uint32_t k = 0; k < 4; ++k) m.write32(CarModels.vertexCounts + 4 * k, k == part);
        m.write32(MainModelVertices, 0x5A5A5A5A);
        f_06026e02();
        f_06010d94(0, 0, 0, 0);
        const uint32_t g = part - 1;
        EXPECT_EQ(m.read32(MainModelVertices), 0x10000u * (10 * (g + 1) + 1)) << part;
        EXPECT_EQ(m.read32(MainModelVertices + 4), 0x10000u * (10 * (g + 1) + 2)) << part;
        EXPECT_EQ(as_s32(m.read32(MainModelVertices + 8)), -0x10000 * int32_t(10 * (g + 1) + 3))
            << part;
    }
}

TEST_F(SelectTest, AHeldWheelStepsEveryThirtyOneFrames) {
    m.write32(TurntableSpeed, 0);
    m.write32(AnalogHoldOff, 0);
    steer(100); // right of centre
    std::vector<int> steps;
    for (int f = 0; f < 70; ++f) {
        const uint32_t before = m.read32(SelectCursor);
        f_06010760();
        if (m.read32(SelectCursor) != before) steps.push_back(f);
        m.write32(TurntableSpeed, 0); // the slide is over
    }
    EXPECT_EQ(steps, (std::vector<int>{0, 31, 62}));
    steer(127); // centre: no step, the hold-off runs out
    m.write32(AnalogHoldOff, 0);
    f_06010760();
    EXPECT_EQ(m.read32(SelectCursor), 3u);
}

TEST_F(SelectTest, CarConfirmIgnoresCForElevenTicksAndBGoesBackToAFreshCoursePage) {
    struct Kind {
        uint16_t kind, code;
    };
    for (const Kind k : {Kind{225, 0}, Kind{226, 0}, Kind{4, 0}, Kind{16, 16}, Kind{2, 2}}) {
        m.write8(TitleSubState, 9);
        m.write32(ModeCountdown, 1800);
        m.write16(frame::PadBlock + frame::PadKind, k.kind);
        int ticks = 0;
        while (sub_state() == 9 && ticks < 20) {
            f_06010aa4(kC);
            ++ticks;
        }
        EXPECT_EQ(ticks, 12) << k.kind; // countdown 1788 is the first to take C
        EXPECT_EQ(sub_state(), 10u);
        EXPECT_EQ(countdown(), 0);
        EXPECT_EQ(m.read16(race::ControllerChoice), k.code) << k.kind;
        EXPECT_EQ(lastPost(), 0xAB1120FFu); // the automatic's voice
    }
    // With the race-kind flag the confirm speaks its own voice.
    m.write32(frame::RaceKind, 1);
    m.write8(TitleSubState, 9);
    f_06010aa4(kC);
    EXPECT_EQ(lastPost(), 0xAB110BFFu);
    // B on the car page: the course page set-up runs next with a fresh select time.
    m.write8(TitleSubState, 9);
    m.write32(ModeCountdown, 1795);
    f_06010aa4(kB);
    EXPECT_EQ(sub_state(), 0u);
    f_0600f650();
    EXPECT_EQ(sub_state(), 1u);
    EXPECT_EQ(countdown(), 1200);
}

// ---- Front sprite queue ----

TEST_F(SelectTest, TheFlushTurnsFlatAndTexturedEntriesIntoCommandsAndEmptiesTheQueue) {
    m.write16(FrontSpriteCount, 0);
    // A rotated 112 x 60 quad, upright, at (160, 100).
    f_060116a8(0xA00000, 0x640000, 0x8000, 0x10000, 0x1234);
    EXPECT_EQ(corners(0), (std::vector<Corner>{{216, 70}, {104, 70}, {104, 130}, {216, 130}}));
    // Half size at angle 0: the same rectangle half as large and turned half a turn.
    f_060116a8(0xA00000, 0x640000, 0, 0x8000, 0x1234);
    EXPECT_EQ(corners(1), (std::vector<Corner>{{132, 115}, {188, 115}, {188, 85}, {132, 85}}));
    // Four corner offsets (16.16) from (10.5, -2.0), the sums shifted arithmetically.
    const int32_t table[8] = {0, 0, 0x10000, 0, 0x10000, -0x8000, -0x18000, 0x7FFFF};
    for (uint32_t k = 0; k < 8; ++k) m.write32(kTable + 4 * k, as_u32(table[k]));
    f_06011978(kTable, 0xA8000, as_u32(-0x20000), 0x7C00);
    EXPECT_EQ(corners(2), (std::vector<Corner>{{10, -2}, {11, -2}, {11, -3}, {9, 5}}));
    // A textured quad of half-sizes 47 x 28 at (100, -44) scaled twice.
    f_06011af4(0x640000, as_u32(-0x2C0000), 0x2F0000, 0x1C0000, 0x8000, 0x20000, 0x101);
    EXPECT_EQ(corners(3), (std::vector<Corner>{{6, -100}, {194, -100}, {194, 12}, {6, 12}}));
    EXPECT_EQ(queued(), 4u);

    // Texture 0x101 of bank 0 is texture entry 3.
    m.write16(TextureIdMap[0x101], 3);
    m.write32(TextureEntries + 24, 0x1230);
    m.write16(TextureEntries + 28, 0x0820);
    m.write16(TextureEntries + 30, 0x40);
    m.write32(0x06028178, 2);    // control word of mode 0
    m.write16(0x06028174, 0x88); // plain draw mode
    m.write32(CommandWritePointer, kCommands);
    m.write32(CommandCountWord, 5);
    f_06011dc0();
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(m.read32(CommandCountWord), 9u);
    EXPECT_EQ(m.read32(CommandWritePointer), kCommands + 4 * 32);
    const uint32_t flat = kCommands + 64, tex = kCommands + 96;
    EXPECT_EQ(m.read16(flat + Zra1Command::Control), 4u);
    EXPECT_EQ(m.read16(flat + Zra1Command::DrawMode), 0x14C0u);
    EXPECT_EQ(m.read16(flat + Zra1Command::Colour), 0x7C00u);
    EXPECT_EQ(int16_t(m.read16(flat + Zra1Command::Points + 14)), 5);
    EXPECT_EQ(m.read8(FrontSprites + 2 * FrontSpriteSize + FrontSprite::Flat), 0); // cleared
    EXPECT_EQ(m.read16(tex + Zra1Command::Control), 2u);
    EXPECT_EQ(m.read16(tex + Zra1Command::DrawMode), 0x88u);
    EXPECT_EQ(m.read16(tex + Zra1Command::Colour), 0x140u);
    EXPECT_EQ(m.read16(tex + Zra1Command::Location), 0x1230u);
    EXPECT_EQ(m.read16(tex + Zra1Command::TextureSize), 0x0820u);
    EXPECT_EQ(int16_t(m.read16(tex + Zra1Command::Points)), 6);
    EXPECT_EQ(int16_t(m.read16(tex + Zra1Command::Points + 2)), -100);

    // An empty queue builds nothing.
    f_06011dc0();
    EXPECT_EQ(m.read32(CommandCountWord), 9u);
    EXPECT_EQ(m.read32(CommandWritePointer), kCommands + 4 * 32);
}

TEST_F(SelectTest, TheQueueTakesSixteenEntriesAFrameAndDropsFurtherOnes) {
    // The turntable's job words and the slot state follow the sixteenth entry.
    for (uint32_t a = TurntableJob.addr; a < CurrentSlot.addr + 4; ++a) m.write8(a, 0xA5);
    m.write16(FrontSpriteCount, 0);
    for (int i = 0; i < 16; ++i) f_06011978(HighlightCornersA.addr, 0x10000 * i, 0, 0x1F);
    EXPECT_EQ(queued(), 16u);
    f_06011978(HighlightCornersA.addr, 0, 0, 0x1F);
    f_060116a8(0, 0, 0x8000, 0x10000, 0x1F);
    f_06011af4(0, 0, 0x10000, 0x10000, 0x8000, 0x10000, 0);
    EXPECT_EQ(queued(), 16u);
    for (uint32_t a = TurntableJob.addr; a < CurrentSlot.addr + 4; ++a)
        ASSERT_EQ(m.read8(a), 0xA5) << std::hex << a;
    EXPECT_EQ(corners(15)[0].x, 15);
}

// ---- Colours ----

TEST_F(SelectTest, CarColoursForTheRaceGoToColourTablePlus256) {
    f_06010a5c(7);
    EXPECT_EQ(m.read8(kColourTable + 256), 7);
    EXPECT_EQ(m.read8(kColourTable + 256 + 191), 7);
    EXPECT_NE(m.read8(kColourTable + 256 + 192), 7);
}

TEST_F(SelectTest, PaletteStepsDownByTwoAndUpTowardTheTargetsRed) {
    auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r | g << 5 | b << 10); };
    constexpr uint32_t p = 0x25F00520, t = 0x25F00540;
    struct Down {
        uint16_t from, to;
    };
    const Down downs[] = {{rgb(0, 1, 2), 0},
                          {rgb(3, 4, 31), rgb(1, 2, 29)},
                          {rgb(4, 3, 3), rgb(2, 1, 1)},
                          {uint16_t(0x8000 | rgb(5, 2, 3)), rgb(3, 0, 1)}};
    for (const Down& d : downs) {
        for (uint32_t i = 0; i < 16; ++i) m.write16(p + 2 * i, d.from);
        f_06011f1c(p);
        EXPECT_EQ(m.read16(p), d.to) << d.from;
        EXPECT_EQ(m.read16(p + 30), d.to) << d.from;
    }
    struct Up {
        uint16_t from, target, to;
    };
    const Up ups[] = {{rgb(5, 31, 31), rgb(7, 9, 11), rgb(6, 9, 11)},
                      {rgb(7, 0, 0), rgb(7, 9, 11), rgb(7, 9, 11)},
                      {rgb(9, 0, 0), uint16_t(0x8000 | rgb(7, 9, 11)), rgb(7, 9, 11)}};
    for (const Up& u : ups) {
        for (uint32_t i = 0; i < 16; ++i) {
            m.write16(p + 2 * i, u.from);
            m.write16(t + 2 * i, u.target);
        }
        f_06011f92(p, t);
        EXPECT_EQ(m.read16(p), u.to) << u.from;
        EXPECT_EQ(m.read16(p + 30), u.to) << u.from;
    }
}

TEST_F(SelectTest, ThePreviewOfAnUnknownCourseChangesNoColourOrMap) {
    m.write8(TitleSubState, 16);
    m.write32(CourseNumber, 3);
    m.write32(ModeCountdown, 154);
    m.write16(0x25F004A0, 0x1357);
    const uint16_t cell = m.read16(fixtures::screen_map(1));
    f_0600fed0();
    EXPECT_EQ(countdown(), 153);
    EXPECT_EQ(m.read16(0x25F004A0), 0x1357u);
    EXPECT_EQ(m.read16(fixtures::screen_map(1)), cell);
}

TEST_F(SelectTest, TheLeavingMapComesAtCountdown171) {
    m.write8(TitleSubState, 15);
    m.write32(PreviewShown, 7);
    m.write32(ModeCountdown, 173);
    f_0600fe38(); // 172
    EXPECT_EQ(m.read8(TitleSubState), 15);
    EXPECT_EQ(m.read32(PreviewShown), 7u);
    f_0600fe38(); // 171
    EXPECT_EQ(m.read8(TitleSubState), 16);
    EXPECT_EQ(m.read32(PreviewShown), 0u);
}

TEST_F(SelectTest, TheLeavingPaletteStepsUpOnlyAbove153) {
    constexpr uint32_t p = 0x25F00520, t = 0x25F00540;
    m.write8(TitleSubState, 16);
    m.write32(CourseNumber, 3);
    for (uint32_t i = 0; i < 16; ++i) {
        m.write16(p + 2 * i, 0);
        m.write16(t + 2 * i, 31);
    }
    m.write32(ModeCountdown, 155);
    f_0600fed0(); // 154: one step up
    EXPECT_EQ(m.read16(p), 1u);
    f_0600fed0(); // 153: the preview's tick, no step
    EXPECT_EQ(countdown(), 153);
    EXPECT_EQ(m.read16(p), 1u);
}

// ---- From the select set-up to the race set-up ----

TEST_F(SelectTest, TheSelectScreensRunFromStateTwelveToStateFourteen) {
    for (uint32_t k = 0; k < 16; ++k) m.write16(0x0604874C + 2 * k, uint16_t(0x4210 + k));
    m.write8(RaceVariant, 0);
    // Four view buttons pick the music once the car is confirmed.
    m.write16(ViewLayoutMark, 0x8000);
    for (uint32_t i = 0; i < 4; ++i) m.write16(ViewMasks[i], uint16_t(1u << i));
    // The scene load's colour-table entries: base + 8 x location + 64, 256, 960, 992, 1024.
    m.write32(SlotAColours, 0);
    m.write32(SlotBColours, 0);
    for (uint32_t i = 0; i < 3; ++i) m.write32(PictureColours[i], 0);
    m.write32(GameState, 12);
    f_06008e00();
    ASSERT_EQ(m.read32(GameState), 13u);
    const uint32_t a = m.read32(CommandTableBase) + 8 * m.read32(ColourTableLocation);
    EXPECT_EQ(m.read32(SlotAColours), a + 64);
    EXPECT_EQ(m.read32(SlotBColours), a + 256);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(m.read32(PictureColours[i]), a + 960 + 32 * i);
    std::vector<uint32_t> subs;
    int frames = 0, car_page_frames = 0;
    bool preview = false;
    while (m.read32(GameState) == 13 && frames < 2000) {
        PadFrame pads;
        const uint32_t s = sub_state();
        if (s == 1 && frames == 10) pads.new1 = kRight; // course 1
        if (s == 1 && frames == 20) pads.new1 = kC;
        if (s == 9) {
            ++car_page_frames;
            // Right for manual; C at once is refused, C after the lockout is taken.
            if (car_page_frames == 2) pads.new1 = kRight;
            if (car_page_frames == 3 || car_page_frames == 13) pads.new1 = kC;
            pads.held1 = 8; // the fourth view button: not taken on the car page
        }
        if (s == 15) pads.held1 = 4 | 8; // the third and fourth: the first match counts
        set_pads(m, pads);
        f_06008e48();
        if (subs.empty() || subs.back() != sub_state()) subs.push_back(sub_state());
        if (m.read16(0x25F004A0) == 0x4210) preview = true;
        ++frames;
    }
    EXPECT_EQ(m.read32(GameState), 14u);
    EXPECT_EQ(subs, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16}));
    EXPECT_EQ(car_page_frames, 13);
    EXPECT_EQ(m.read32(CourseNumber), 1u);
    EXPECT_EQ(m.read8(MusicChoice), 2);
    EXPECT_EQ(m.read32(CarChoice), 1u);
    EXPECT_EQ(m.read32(TransmissionChoice), 1u);
    EXPECT_TRUE(preview);
    EXPECT_LT(countdown(), 0);
    EXPECT_EQ(queued(), 0u); // every frame's quads were flushed by its frame end
    // The page's sounds in order: the set-up's, the course voice, the car page's.
    const std::vector<uint32_t> taken = taken_requests(m);
    auto position = [&](uint32_t w) {
        for (size_t i = 0; i < taken.size(); ++i)
            if (taken[i] == w) return int(i);
        return -1;
    };
    EXPECT_LT(position(0xAB1103FF), position(0xAB1111FF));
    EXPECT_LT(position(0xAB1111FF), position(0xAB1104FF));
    EXPECT_LT(position(0xAB1104FF), position(0xAB1121FF));
    EXPECT_LT(position(0xAB1121FF), position(0xAB110DFF));
    EXPECT_GE(position(0xAB1103FF), 0);
}

} // namespace
} // namespace kel::vtr::testing
