// Race HUD fields: the time cells, the number fields, the low-time beep, the lap board and
// the two display timers, drawn on plane 8 through the real text library.
#include "fixtures/race_rig.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005174_view_and_hud.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::vtr::testing {
namespace {

constexpr u32 HudMap = 0x060D8000;
constexpr u32 HudMapHolder = 0x060D7FF0;
constexpr u32 Glyphs = 0x060D7000; // identity: glyph g is cell g
constexpr u32 Blocks = 0x060D6F00; // one 1x1 block of cell 0

// Every font draws one cell a character: the font's offset in the high byte, the glyph in the
// low byte. Number fonts show two or three digits (10 a blank).
class RaceHudTest : public RaceTest {
  protected:
    void SetUp() override {
        RaceTest::SetUp();
        m.write32(MapPlaneWriterBases + 8, HudMapHolder);
        m.write32(MapPlaneFillBases + 8, HudMapHolder);
        m.write32(HudMapHolder, HudMap);
        m.write32(frame::TextBufferSource, HudMap);
        for (u32 g = 0; g < 256; ++g) m.write16(Glyphs + 2 * g, static_cast<u16>(g));
        for (u32 font = 0; font <= 144; font += 12) {
            const u32 d = FontTable + font;
            m.write32(d, Glyphs);
            m.write16(d + 4, static_cast<u16>(font << 8));
            m.write8(d + 6, 1);
            m.write8(d + 7, 1);
            m.write8(d + 8, 2);
            m.write8(d + 9, is_number_font(font) ? digits(font) : 0);
            m.write16(d + 10, 122); // the rest of the 64-cell row
        }
        m.write16(Blocks, 1);
        m.write16(Blocks + 2, 1);
        m.write16(Blocks + 4, 0);
        // Graphic g8 shows the cell 0x10 * g8 / 8 (before the extra cell offset).
        for (u32 g8 = 0; g8 < 1600; g8 += 8) {
            m.write32(GraphicTable + g8, Blocks);
            m.write32(GraphicTable + g8 + 4, 2 * g8);
        }
        m.write32(race::LapsToRun, 5);
        m.write32(race::CarCount, 8);
        m.write32(GameStateMask, 0x20000);
        m.write32(modes::MessageVariant, 1);
        m.write32(modes::TimeLeft, 20 * 500);
    }
    static bool is_number_font(u32 font) {
        return font == 0 || font == 12 || font == 24 || font == 36 || font == 48 || font == 60 ||
               font == 108;
    }
    // The lap numbers of the board have two digits, the other numbers three.
    static u8 digits(u32 font) { return font == 60 ? 2 : 3; }
    u16 cell(u32 offset) const { return m.read16(HudMap + offset); }
    // The three-digit number at offset in font, or -1 when another font or no number is there.
    int number(u32 offset, u32 font) const {
        int v = 0;
        bool any = false;
        for (u32 i = 0; i < digits(font); ++i) {
            const u16 c = cell(offset + 2 * i);
            if ((c >> 8) != font) return -1;
            if ((c & 0xFF) == 10) continue;
            v = 10 * v + (c & 0xFF);
            any = true;
        }
        return any ? v : -1;
    }
    // The eight time cells at offset in font, as the codes they show; "" for another font.
    std::vector<u8> time_cells(u32 offset, u32 font) const {
        std::vector<u8> out;
        for (u32 i = 0; i < 8; ++i) {
            const u16 c = cell(offset + 2 * i);
            if ((c >> 8) != font) return {};
            out.push_back(static_cast<u8>(c));
        }
        return out;
    }
    static std::vector<u8> cells_of(s32 t) {
        f_06005dd4(t);
        std::vector<u8> out;
        for (u32 i = 0; i < 8; ++i) out.push_back(machine()->read8(race::TimeCells + i));
        return out;
    }
    void text(u32 at, u8 c) {
        m.write8(at, c);
        m.write8(at + 1, 0);
    }
};

TEST_F(RaceHudTest, TimeCellsTable) {
    struct Case {
        s32 t;
        std::vector<u8> cells;
    } cases[] = {
        {599999, {10, 10, 12, 6, 10, 13, 10, 10}}, // 99:59.99
        {6000, {11, 2, 12, 1, 1, 13, 1, 1}},       // blank, 1:00.00
        {0, {11, 1, 12, 1, 1, 13, 1, 1}},          {123456, {3, 1, 12, 4, 5, 13, 6, 7}}, // 20:34.56
        {5999, {11, 1, 12, 6, 10, 13, 10, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f_06005dd4(c.t), race::TimeCells);
        EXPECT_EQ(cells_of(c.t), c.cells) << c.t;
        EXPECT_EQ(m.read8(race::TimeCells + 8), 0) << c.t;
    }
}

TEST_F(RaceHudTest, NumberFieldsAndUnits) {
    set(C::DisplaySpeed, 344);
    set(C::LapsDone, 2);
    set(C::Position, 3);
    set16(C::Gear, 2);
    set16(C::RequestedGear, 0);
    f_06005ae8();
    EXPECT_EQ(number(800, 36), 344);
    EXPECT_EQ(number(264, 12), 3);
    EXPECT_EQ(number(322, 48), 4);
    EXPECT_EQ(number(822, 108), 3); // automatic: the gear in use
    EXPECT_EQ(number(166, 24), 500);

    m.write32(modes::MessageVariant, 0);
    m.write32(race::TransmissionChoice, 1);
    m.write32(frame::RaceKind, 1);
    m.write32(modes::TimeLeft, 20 * 5000);
    m.write32(HudMap + 322, 0);
    f_06005ae8();
    EXPECT_EQ(number(800, 36), 213); // 344 x 40730 >> 16
    EXPECT_EQ(number(822, 108), 1);  // manual: the requested gear
    EXPECT_EQ(cell(322), 0);         // no position without rivals
    EXPECT_EQ(number(166, 24), 999);

    // After the last lap the lap field no longer grows.
    set(C::LapsDone, 5);
    m.write32(HudMap + 264, 0);
    f_06005ae8();
    EXPECT_EQ(cell(264), 0);

    // The compact layout: fields two rows higher, no time left.
    m.write8(modes::RaceVariant, 1);
    m.write32(modes::TimeLeft, 20 * 7);
    m.write32(HudMap + 164, 0);
    m.write32(HudMap + 168, 0);
    f_06005ae8();
    EXPECT_EQ(number(544, 36), 213);
    EXPECT_EQ(number(566, 108), 1);
    EXPECT_EQ(cell(166), 0);
}

// The beep schedule below 120 ticks left, on real ticks, with and without sub-frames.
TEST_F(RaceHudTest, LowTimeBeepSchedule) {
    text(race::HudBeepText, '!');
    for (bool sub : {false, true}) {
        subframes(sub);
        fixtures::MailboxObserver observer;
        m.write32(modes::TimeLeft, 120);
        f_06005ae8();
        EXPECT_EQ(as_s32(m.read32(race::BeepPeriod)), 60);
        EXPECT_EQ(as_s32(m.read32(race::BeepCountdown)), 8);
        std::vector<int> beeps, shown;
        for (int tick = 1; tick <= 60; ++tick) {
            m.write32(modes::TimeLeft, as_u32(120 - tick));
            int drawn = 0;
            fixtures::run_tick([&] {
                f_06005ae8();
                if (cell(166) == ((96u << 8) | '!')) ++drawn;
                m.write16(HudMap + 166, 0);
            });
            if (!observer.take().empty()) beeps.push_back(tick);
            if (drawn != 0) shown.push_back(drawn);
        }
        // 8 ticks, then (period >> 3) + 1 with the period 57, 54, ... down to 8.
        std::vector<int> expected;
        int at = 8, period = 60;
        while (at <= 60) {
            expected.push_back(at);
            period = period - 3 < 8 ? 8 : period - 3;
            at += (period >> 3) + 1;
        }
        EXPECT_EQ(beeps, expected) << sub;
        // The beep's text stays up for the whole tick: one pass, or all three sub-frames.
        for (int d : shown) EXPECT_EQ(d, sub ? 3 : 1);
        EXPECT_EQ(shown.size(), expected.size());
    }
}

TEST_F(RaceHudTest, BeepOnlyInTheRaceFrameAndSoundOffStillCounts) {
    fixtures::MailboxObserver observer;
    m.write32(modes::TimeLeft, 120);
    f_06005ae8();
    m.write32(SoundOffFlag, 1);
    m.write32(modes::TimeLeft, 100);
    for (int i = 0; i < 8; ++i) f_06005ae8();
    EXPECT_TRUE(observer.take().empty());
    EXPECT_EQ(as_s32(m.read32(race::BeepPeriod)), 57);
    EXPECT_EQ(as_s32(m.read32(race::BeepCountdown)), 8);

    m.write32(SoundOffFlag, 0);
    m.write32(GameStateMask, 0x4000);
    for (int i = 0; i < 20; ++i) f_06005ae8();
    EXPECT_TRUE(observer.take().empty());
    EXPECT_EQ(as_s32(m.read32(race::BeepCountdown)), 8);
    EXPECT_EQ(number(166, 24), 5);
}

// Right after lap 10 of a 12-lap race: laps 4..11, the best one highlighted; then the
// running time replaces the last row.
TEST_F(RaceHudTest, LapBoardAfterALapEnd) {
    m.write32(race::LapsToRun, 12);
    set(C::LapsDone, 10);
    for (u32 j = 0; j < 12; ++j) m.write32(race::LapTimes[j], 6000 + 100 * j);
    m.write32(race::LapTimes[5], 700000); // capped
    set(C::BestLap, 6000 + 100 * 6);
    m.write32(race::LapDisplayTimer, 40);
    f_06005c98();
    for (u32 row = 0; row < 8; ++row) {
        const u32 j = row + 3;
        const u32 at = 642 + 128 * row;
        EXPECT_EQ(number(at, 60), static_cast<int>(j + 1)) << row;
        const s32 t = j == 5 ? 599999 : static_cast<s32>(6000 + 100 * j);
        EXPECT_EQ(time_cells(at + 4, j == 6 ? 84 : 72), cells_of(t)) << row;
    }

    m.write32(race::LapDisplayTimer, 39);
    m.write32(race::RaceTime, 10000);
    set(C::LapStartTime, 50000 - 1234);
    f_06005c98();
    EXPECT_EQ(number(642 + 128 * 7, 60), 11);
    EXPECT_EQ(time_cells(646 + 128 * 7, 72), cells_of(1234));

    // Early laps use the rows from the top; the finished race draws nothing.
    set(C::LapsDone, 1);
    f_06005c98();
    EXPECT_EQ(number(642 + 128, 60), 2);
    set(C::LapsDone, 12);
    m.write32(HudMap + 642 + 128 * 7, 0);
    f_06005c98();
    EXPECT_EQ(cell(642 + 128 * 7), 0);
}

TEST_F(RaceHudTest, LapFlashAndMessageBlinkCountRealTicks) {
    text(race::HudLapFlashErase, 5);
    text(race::HudBlankText, ' ');
    set(C::LapsDone, 1);
    set(C::LastLapTime, 6100);
    set(C::BestLap, 6100);
    m.write32(race::LapDisplayTimer, 3);
    f_06005928(); // 2: shown, the best-lap graphic
    EXPECT_EQ(m.read32(race::LapDisplayTimer), 2u);
    EXPECT_EQ(cell(1444), 2 * 192 + 0x7000);
    EXPECT_EQ(time_cells(1564, 120), cells_of(6100));
    set(C::BestLap, 6000);
    f_06005928(); // 1: erased
    EXPECT_EQ(cell(1444), 0x5000 + 5);
    EXPECT_EQ(cell(1564), (144u << 8) | ' ');
    m.write32(race::LapDisplayTimer, 7);
    subframes(true);
    on_subframe(1, [] { f_06005928(); }); // 7 stays: a sub-frame is no tick
    EXPECT_EQ(m.read32(race::LapDisplayTimer), 7u);
    EXPECT_EQ(cell(1444), 2 * 200 + 0x7000);
    subframes(false);
    m.write32(race::LapDisplayTimer, 0);
    f_06005928();
    EXPECT_EQ(m.read32(race::LapDisplayTimer), 0u);

    m.write32(race::ExtensionDisplayTimer, 2);
    m.write32(race::LapDisplayTimer, 5);
    f_06005a22(); // odd: the message at 1180 while the lap time shows
    EXPECT_EQ(cell(1180), 2 * 264 + 0x5000);
    f_06005a22(); // even: blanks at both places
    EXPECT_EQ(cell(1180), (144u << 8) | ' ');
    EXPECT_EQ(cell(1436), (144u << 8) | ' ');
    EXPECT_EQ(m.read32(race::ExtensionDisplayTimer), 0u);
    f_06005a22();
    EXPECT_EQ(m.read32(race::ExtensionDisplayTimer), 0u);
}

TEST_F(RaceHudTest, SetUpDrawsTheFixedParts) {
    m.write32(race::LapsToRun, 10);
    m.write32(modes::MessageVariant, 0);
    f_06005788();
    EXPECT_EQ(cell(128), 2 * 32);
    EXPECT_EQ(cell(946), 2 * 40); // automatic
    EXPECT_EQ(number(272, 0), 12);
    EXPECT_EQ(number(334, 48), 8);
    EXPECT_EQ(cell(812), 2 * 48 + 0x1000);

    // The compact layout moves six rows up by two and places its blocks higher.
    for (u32 i = 0; i < 0x800; i += 2) m.write16(HudMap + i, 0);
    m.write8(modes::RaceVariant, 1);
    m.write32(race::TransmissionChoice, 1);
    m.write32(frame::RaceKind, 1);
    m.write32(race::LapsToRun, 3);
    m.write16(HudMap + 152 + 256, 0x1234);
    m.write16(HudMap + 792 + 256 + 40, 0x4321);
    text(race::HudCompactText, 'C');
    f_06005788();
    EXPECT_EQ(cell(152), 0x1234);
    EXPECT_EQ(cell(792 + 40), 0x4321);
    EXPECT_EQ(cell(792), (96u << 8) | 'C');
    EXPECT_EQ(cell(690), 0); // manual: no automatic block
    EXPECT_EQ(cell(334), 0);
    EXPECT_EQ(number(272, 0), 3);
    EXPECT_EQ(cell(556), 2 * 48 + 0x1000);
}

} // namespace
} // namespace kel::vtr::testing
