// The race HUD panels: the digit block and its cap, the record panel and the live best lap
// with its blink, the checkpoint split panel, the goal-run panel, and the damage picture
// with the hit shake and the in-car horizon.
#include "fixtures/screen_memory.h"
#include "fixtures/write_order.h"
#include "port/core/core_ram.h"
#include "port/modes/0601b074_records_screen.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/0601fd74_car_scene.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"
#include "port/race/race_ram.h"

#include <memory>
#include <string>
#include <vector>

namespace kel::vtr::testing {
namespace {

using namespace modes;

constexpr uint32_t kBlocks = 0x060D2000;

// What the time cells of time t spell back: the tens of minutes are one digit, so a time
// of ten minutes or more (never capped where a panel draws it uncapped) wraps.
constexpr uint32_t spelt(uint32_t t) {
    return t % 600000;
}

class HudPanelTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        fixtures::write_screen_data();
        // The times turned into time cells, read back when each string's end is stored.
        cells = std::make_unique<fixtures::WriteOrder>(
            std::vector<fixtures::Mark>{{"end", race::TimeCells + 8, 1}});
        cells->onStore = [this](const std::string&) { made.push_back(time_of_time_cells()); };
        m.write16(DigitBlock, 8);
        m.write16(DigitBlock + 2, 1);
        for (uint32_t k = 0; k < 6; ++k) m.write32(RecordBlockList[k], kBlocks + 8 * k);
        m.write32(ViewedCar, CarTable);
        fixtures::write_screen_text(PanelBlankText, "  ");
    }
    void TearDown() override {
        cells.reset();
        ModesTest::TearDown();
    }
    std::vector<uint32_t> times() {
        std::vector<uint32_t> out;
        out.swap(made);
        return out;
    }
    std::unique_ptr<fixtures::WriteOrder> cells;
    std::vector<uint32_t> made;
    uint16_t cell(uint32_t p, uint32_t offset) {
        return m.read16(fixtures::screen_map(p) + offset);
    }
};

TEST_F(HudPanelTest, DigitBlockTakesTheTimeCells) {
    f_0601e26c(12345);
    EXPECT_EQ(times(), std::vector<uint32_t>{12345});
    // 0'12"345: a blank tens-of-minutes cell (11), the separators 12 and 13, digits + 1.
    EXPECT_EQ(m.read32(DigitString), race::TimeCells);
    const uint16_t cells[8] = {11, 3, 12, 1, 4, 13, 5, 6};
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(m.read16(DigitBlock + 4 + 2 * k), cells[k]) << k;
    // The digits go into plane 2 with entry 85's cell (0) and the palette.
    f_0601de50();
    EXPECT_EQ(cell(2, 1604), 0x900Bu); // the blank tens-of-minutes cell
}

TEST_F(HudPanelTest, RecordPanelSetUpByRaceKind) {
    m.write32(CourseNumber, 2);
    m.write32(ModeIndex, 1);
    m.write32(frame::RaceKind, 1);
    m.write32(BestTotals[3 * 2 + 1], 45000);
    m.write32(kBlocks + 8 * 5 + 4, 6100);
    m.write8(SplitActive, 1);
    for (uint32_t units : {1u, 0u}) {
        m.write32(MessageVariant, units);
        f_0601e100();
        EXPECT_EQ(times(), (std::vector<uint32_t>{6100, 45000, 0}));
        EXPECT_EQ(cell(2, 196), fixtures::kGraphicCellBase + (units == 1 ? 31 : 32) + 0x8000);
        EXPECT_EQ(cell(2, 1474), fixtures::kGraphicCellBase + 82 + 0x9000);
        EXPECT_EQ(m.read8(SplitActive), 0u);
    }
    m.write32(frame::RaceKind, 0);
    f_0601e100();
    EXPECT_TRUE(times().empty());
    EXPECT_EQ(cell(2, 836), fixtures::kGraphicCellBase + 2 + 0x8000);
    EXPECT_EQ(cell(2, 1734), fixtures::kGraphicCellBase + 78 + 0x8000);
}

TEST_F(HudPanelTest, RunningTimeIsCappedAndTheLiveBestLapBlinks) {
    struct Case {
        uint32_t ticks, shown;
    };
    for (const Case& c :
         {Case{1000, 5000}, Case{119999, 599995}, Case{120000, 599999}, Case{0x40000000, 599999}}) {
        m.write32(RaceTime, c.ticks);
        m.write32(FirstCarBestLap, 9000);
        m.write32(HudBestLap, 9000);
        f_0601de50();
        EXPECT_EQ(times(), std::vector<uint32_t>{c.shown}) << c.ticks;
    }
    // A better lap after the first lap: the record block's lap, caption 79 in palette 10,
    // and the new time two frames shown, two frames blank.
    m.write32(CourseNumber, 1);
    m.write32(frame::RaceKind, 1);
    m.write32(RaceTime, 100);
    m.write32(FirstCarBestLap, 4000);
    m.write32(FirstCarLaps, 0);
    f_0601de50();
    EXPECT_EQ(m.read32(kBlocks + 8 * 3 + 4), 0u) << "no lap done: nothing";
    m.write32(FirstCarLaps, 1);
    std::vector<bool> shown;
    for (int f = 0; f < 4; ++f) {
        times();
        f_0601de50();
        shown.push_back(times().size() == 2);
    }
    EXPECT_EQ(m.read32(kBlocks + 8 * 3 + 4), 4000u);
    EXPECT_EQ(m.read32(HudBestLap), 9000u) << "the HUD's record itself stays";
    EXPECT_EQ(cell(2, 962), fixtures::kGraphicCellBase + 79 + 0xA000);
    EXPECT_EQ(shown, (std::vector<bool>{true, false, false, true}));
}

TEST_F(HudPanelTest, SplitPanelShowsAndKeepsCheckpointRecords) {
    struct Case {
        uint32_t course, passed, split, record, slot;
        uint8_t palette;
        uint32_t kept;
    };
    const Case cases[] = {
        {1, 2, 3000, 2500, CheckpointRecords[1], 9, 2500},
        {1, 4, 2000, 2500, CheckpointRecords[0], 10, 2000},
        {2, 6, 700000, 800000, CheckpointRecords2[5], 10, 700000},
        {1, 0, 3000, 2500, CheckpointRecords[0], 9, 2500}, // 0 - 1 unsigned: index 0
    };
    for (const Case& c : cases) {
        m.write32(CourseNumber, c.course);
        m.write8(SplitActive, 0);
        m.write32(WrongWayAtCheckpoint, 0);
        m.write32(FirstCarCheckpoints, c.passed);
        m.write32(SectionTime, c.split);
        m.write32(c.slot, c.record);
        m.write32(RaceFinished, 1);
        times();
        f_0601dbb8();
        EXPECT_EQ(m.read8(SplitActive), 1u);
        EXPECT_EQ(m.read8(SplitPalette), c.palette) << c.passed;
        EXPECT_EQ(m.read32(c.slot), c.kept);
        EXPECT_EQ(times(), (std::vector<uint32_t>{spelt(c.kept), std::min(c.split, 599999u)}));
        EXPECT_EQ(m.read16(fixtures::screen_map(2) + 2114),
                  fixtures::kGraphicCellBase + 81 + c.palette * 0x1000u);
    }
    // 160 frames, hidden while the blink byte is 192 or more, then idle with the line clear.
    m.write32(RaceFinished, 0);
    m.write32(ExtensionDisplayTimer, 0);
    int drawn = 1;
    for (int f = 1; f < 160; ++f) {
        times();
        f_0601dbb8();
        drawn += times().empty() ? 0 : 1;
    }
    EXPECT_EQ(m.read8(SplitActive), 0u);
    EXPECT_EQ(drawn, 120);
    times();
    f_0601dbb8();
    EXPECT_TRUE(times().empty());
    // The extension trigger holds only without bit 3 of the player's byte 3.
    m.write32(ExtensionDisplayTimer, 39);
    m.write8(FirstCarStateByte3, 8);
    f_0601dbb8();
    EXPECT_EQ(m.read8(SplitActive), 0u);
    m.write8(FirstCarStateByte3, 0);
    m.write32(GameState, 15);
    m.write8(frame::VblanksPerFrame[15], 3);
    m.subframeOn = 1;
    m.subframeIndex = 1;
    f_0601dbb8();
    EXPECT_EQ(m.read8(SplitActive), 0u) << "nothing on sub-frame 1";
    m.subframeIndex = 0;
    f_0601dbb8();
    EXPECT_EQ(m.read8(SplitActive), 1u);
    // The stop word clears the line and ends nothing else.
    m.write32(WrongWayAtCheckpoint, 1);
    times();
    f_0601dbb8();
    EXPECT_TRUE(times().empty());
}

TEST_F(HudPanelTest, GoalRunPanelDrawsTheKeptTotalFirstUncapped) {
    m.write32(FirstCarBestLap, 5000);
    m.write32(HudBestLap, 4000);
    m.write32(GoalTotal, 700000);
    m.write32(HudBestTotal, 800000);
    m.write8(RecordBlink, 0);
    f_0601df88();
    EXPECT_EQ(times(), (std::vector<uint32_t>{spelt(700000), 599999, 599999}));
    f_0601df88();
    EXPECT_EQ(times(), (std::vector<uint32_t>{spelt(700000), 599999})) << "the record total blinks";
    m.write32(HudBestTotal, 600000);
    m.write32(FirstCarBestLap, 3000);
    f_0601df88();
    EXPECT_EQ(times(), (std::vector<uint32_t>{3000, spelt(700000)}));
    // A lap or a total equal to its record is no record.
    m.write32(HudBestTotal, 700000);
    m.write32(FirstCarBestLap, 4000);
    f_0601df88();
    EXPECT_EQ(times(), (std::vector<uint32_t>{spelt(700000)}));
}

TEST_F(HudPanelTest, DamagePictureByItsSideBits) {
    struct Case {
        uint32_t damage;
        uint8_t mirror, extra;
        uint32_t entry; // 0: unchanged
    };
    const Case cases[] = {
        {0x44, 0, 0, 10}, {0x44, 1, 0, 11}, {0x88, 0, 0, 11}, {0x88, 1, 0, 10},
        {0xCC, 0, 0, 12}, {0x00, 0, 0, 9},  {0x40, 0, 0, 0},  {0xCC, 0, 1, 0},
    };
    for (const Case& c : cases) {
        m.write16(fixtures::screen_map(1) + 2304, 0);
        m.write32(DamageShown, 0x1234);
        m.write32(CarTable + FlowCar::Damage, c.damage);
        m.write8(MirrorFlag, c.mirror);
        m.write8(AlternateVehicle, c.extra);
        f_06020e74();
        EXPECT_EQ(cell(1, 2304), c.entry ? fixtures::kGraphicCellBase + c.entry : 0u) << c.damage;
        EXPECT_EQ(m.read32(DamageShown), c.damage);
    }
    // Unchanged damage draws nothing.
    m.write8(AlternateVehicle, 0);
    m.write16(fixtures::screen_map(1) + 2304, 0);
    f_06020e74();
    EXPECT_EQ(cell(1, 2304), 0u);
}

TEST_F(HudPanelTest, HorizonTiltWithDeadZoneAndShake) {
    m.write32(race::CameraTargetMode, 1);
    for (uint32_t n = 0; n <= 10; ++n) m.write32(HorizonBases[n], 0x100 * n);
    struct Case {
        int32_t roll;
        uint8_t mirror;
        int32_t s;
    };
    for (const Case& c :
         {Case{4095 << 14, 0, 0}, Case{-(4095 << 14), 0, 0}, Case{4096 << 14, 0, 4096},
          Case{4096 << 14, 1, -4096}, Case{-(5000 << 14), 0, -5000}}) {
        m.write32(CarTable + 96, static_cast<uint32_t>(c.roll));
        m.write8(MirrorFlag, c.mirror);
        m.write8(ShakeCounter, 0);
        f_06020e74();
        EXPECT_EQ(static_cast<int32_t>(m.read32(HorizonColumns[21])), c.s) << c.roll;
        EXPECT_EQ(static_cast<int32_t>(m.read32(HorizonColumns[22])), -c.s);
        EXPECT_EQ(static_cast<int32_t>(m.read32(HorizonColumns[0])), 22 * c.s);
        EXPECT_EQ(static_cast<int32_t>(m.read32(HorizonColumns[43])), -22 * c.s);
    }
    EXPECT_EQ(m.read32(zra2::ScreenSelect), 8u);
    EXPECT_EQ(m.read16(zra2::DirtyFlag), 2u) << "the rebuilt tables are marked";
    // A hard hit: the shake counter 10 steps down on real ticks and picks the base.
    m.write32(CarTable + 96, 0);
    m.write8(HardHitEvent, 1);
    f_06020e74();
    EXPECT_EQ(m.read8(HardHitEvent), 0u);
    EXPECT_EQ(m.read8(ShakeCounter), 9u);
    EXPECT_EQ(m.read32(HorizonColumns[0]), 0x900u);
    // Another camera mode leaves the columns.
    m.write32(race::CameraTargetMode, 2);
    m.write8(HardHitEvent, 1);
    f_06020e74();
    EXPECT_EQ(m.read32(HorizonColumns[0]), 0x900u);
}

TEST_F(HudPanelTest, BackdropCounters) {
    struct Case {
        const char* what;
        int32_t speed;
        uint32_t speed_counter, turn_counter, previous, heading;
        uint32_t speed_after, turn_after;
    };
    for (const Case& c : {
             Case{"turning one way", 100, 78, 0, 10, 5, 2, 2},
             Case{"the other way", 100, 10, 20, 5, 10, 14, 18},
             Case{"straight on", 0, 80, 20, 7, 7, 81 - 80, 20},
             Case{"below 0 gives 0", 100, 0, 0, 5, 10, 4, 0},
             Case{"past 160 gives 0", 100, 0, 160, 10, 5, 4, 0},
             Case{"160 is kept", 100, 0, 158, 10, 5, 4, 160},
             Case{"reversing: truncated toward zero", -100, 10, 0, 0, 0, 8, 0},
         }) {
        m.write32(CarTable + FlowCar::DisplaySpeed, as_u32(c.speed));
        m.write32(frame::BackdropScrollY, c.speed_counter);
        m.write32(frame::BackdropScrollX, c.turn_counter);
        m.write32(PreviousHeading, c.previous);
        m.write32(CarTable + 32, c.heading);
        f_0601bdec();
        EXPECT_EQ(m.read32(frame::BackdropScrollY), c.speed_after) << c.what;
        EXPECT_EQ(m.read32(frame::BackdropScrollX), c.turn_after) << c.what;
        EXPECT_EQ(m.read32(PreviousHeading), c.heading) << c.what;
    }
    // In sub-frame mode the speed step is split 1, 1, 2 and the turn steps on sub-frame 0.
    m.write32(GameState, 17);
    m.write8(frame::VblanksPerFrame[17], 3);
    m.subframeOn = 1;
    m.write32(CarTable + FlowCar::DisplaySpeed, 100);
    m.write32(frame::BackdropScrollY, 78);
    m.write32(frame::BackdropScrollX, 0);
    m.write32(PreviousHeading, 10);
    m.write32(CarTable + 32, 5);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (uint8_t i = 0; i < 3; ++i) {
        m.subframeIndex = i;
        m.write32(PreviousHeading, 10);
        f_0601bdec();
        got.push_back({m.read32(frame::BackdropScrollY), m.read32(frame::BackdropScrollX)});
    }
    m.subframeIndex = 0;
    m.subframeOn = 0;
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{79, 2}, {80, 2}, {2, 2}}));
}

} // namespace
} // namespace kel::vtr::testing
