// Race end: the results spawner over its step lists (with a list that ends on a step of
// delay 0), the START skip, the results screen set-up and frame, the after-race menu with
// its choices and the replay, and leaving the race for the name entry or the save.
#include "fixtures/screen_memory.h"
#include "fixtures/write_order.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/modes/06014a04_results.h"
#include "port/modes/0601fd74_car_scene.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"
#include "port/race/race_ram.h"

#include <algorithm>
#include <array>

namespace kel::vtr::testing {
namespace {

using namespace modes;

constexpr uint32_t kHandlerStandIn = 0x07000200;
constexpr uint32_t kLeaveStandIn = 0x07000300;
constexpr uint32_t kSpriteFlush = 0x06011DC0;
constexpr uint32_t kRankings = 0x060C8000, kBlocks = 0x060C9000;

uint32_t slot(uint32_t s) {
    return frame::TaskTable + frame::TaskSlotSize * s;
}

class RaceEndTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        fixtures::write_screen_data();
        f_06026e02();
        m.write32(CommandTableBase, 0x25C00000);
        m.write32(SlaveSortCursor, 600);
        m.write32(ViewedCar, CarTable);
        m.write32(CommandWritePointer, CommandStagingBuffer);
        m.registerRoutine(kHandlerStandIn, &fixtures::recording_stand_in, "stand-in");
        m.registerRoutine(kLeaveStandIn, &fixtures::recording_stand_in, "stand-in");
        fixtures::stand_in({kSpriteFlush});
        for (uint32_t h = 0; h < 32; ++h) m.write32(frame::TaskHandlerTable[h], kHandlerStandIn);
        // The results window's time block, which follows the 23 handlers of the game's table.
        m.write16(ResultsTimeBlock, 8);
        m.write16(ResultsTimeBlock + 2, 2);
        for (uint32_t c = 0; c < 3; ++c) m.write32(CourseLeaveRoutines[c], kLeaveStandIn);
        // Each ranking takes 240 bytes, 20 entries of 12 bytes, and its pointer sits in every
        // second element of the list. The nine rankings end at 0x060C8870, well below the record
        // blocks at 0x060C9000.
        for (uint32_t k = 0; k < 9; ++k) m.write32(RankingList[2 * k], kRankings + 240 * k);
        for (uint32_t k = 0; k < 6; ++k) m.write32(RecordBlockList[k], kBlocks + 8 * k);
        // The time is at offset 4 of an entry. With 60000 everywhere, a total of 50000 earns a
        // place and 70000 does not, which the after-race tests rely on.
        for (uint32_t k = 0; k < 9 * 20; ++k) m.write32(kRankings + 12 * k + 4, 60000);
        for (uint32_t k = 0; k < 6; ++k) m.write32(kBlocks + 8 * k + 4, 9000);
        // The texts lie packed behind one another: seven characters leave one byte before YES at
        // offset 8, and YES leaves one before NO at offset 12. A longer text would run into its
        // neighbour.
        fixtures::write_screen_text(AfterRaceTexts, "REPLAY?");
        fixtures::write_screen_text(AfterRaceTexts + 8, "YES");
        fixtures::write_screen_text(AfterRaceTexts + 12, "NO");
        fixtures::write_screen_text(AfterRaceMark, "*");
        fixtures::write_screen_text(AfterRaceBlank, " ");
        m.write32(GameState, 25);
    }
    // A step list of the game's data: {handler, delay, parameter} per step.
    void steps(uint32_t list, std::initializer_list<std::array<uint8_t, 3>> s) {
        uint32_t a = list;
        for (const auto& step : s)
            for (uint8_t b : step) m.write8(a++, b);
    }
    // The first byte of a slot is its handler number, and 0 marks the slot as free, so this list
    // shows both what was started and where.
    std::vector<uint8_t> handlers() {
        std::vector<uint8_t> out;
        for (uint32_t s = 0; s < frame::TaskSlotCount; ++s) out.push_back(m.read8(slot(s)));
        return out;
    }
    uint16_t counter() { return m.read16(ResultsStepCounter); }
    // Read as signed, so that a countdown that passes zero would show as a negative number and not
    // as one near 65535.
    int16_t delay() { return static_cast<int16_t>(m.read16(ResultsKindDone)); }
    // The offset is in bytes, with 128 bytes to a row of the map and two to a cell. Row 10, column
    // 14 is 10 * 128 + 14 * 2 = 1308.
    uint16_t cell(uint32_t p, uint32_t offset) {
        return m.read16(fixtures::screen_map(p) + offset);
    }
};

TEST_F(RaceEndTest, SpawnerStartsStepsOfDelayZeroAtOnceAndWaitsOnTheOthers) {
    f_06014a04();
    EXPECT_EQ(m.read32(RaceFinished) & 1, 1u);
    EXPECT_EQ(counter(), 0u);
    EXPECT_EQ(delay(), 1);
    m.write32(GameState, 25);
    // State 25 together with the finished flag that f_06014a04 has just set selects this list. The
    // initial delay of 1 is used up by one V-blank, then handlers 5, 6 and 7 start in the same
    // call: the first two have delay 0, while the 3 of handler 7 holds back handler 8.
    steps(ResultsStepListFinished, {{5, 0, 1}, {6, 0, 2}, {7, 3, 3}, {8, 2, 4}, {9, 5, 0}});
    m.write32(frame::VblanksLastFrame, 1);
    f_06014f34();
    EXPECT_EQ(counter(), 3u);
    EXPECT_EQ(delay(), 3);
    EXPECT_EQ(m.read8(slot(2) + ResultSlot::Param), 3u);
    f_06014f34();
    f_06014f34();
    EXPECT_EQ(counter(), 3u) << "3 V-blanks to wait";
    f_06014f34();
    EXPECT_EQ(counter(), 4u);
    EXPECT_EQ(handlers(),
              (std::vector<uint8_t>{5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // No free slot among 0..16: the step waits and is taken once one is free.
    for (uint32_t s = 0; s < 17; ++s) m.write8(slot(s), 1);
    // Handler 8 left a delay of 2, which two V-blanks use up in one call. Handler 9 is therefore
    // due, and only the lack of a free slot keeps the counter at 4.
    m.write32(frame::VblanksLastFrame, 2);
    f_06014f34();
    EXPECT_EQ(counter(), 4u);
    EXPECT_EQ(m.read8(slot(17)), 0u) << "slot 17 is never used";
    m.write8(slot(9), 0);
    f_06014f34();
    EXPECT_EQ(counter(), 5u);
    EXPECT_EQ(m.read8(slot(9)), 9u);
}

TEST_F(RaceEndTest, SpawnerStopsAtTheListsEnd) {
    struct Case {
        const char* what;
        uint32_t state, finished, list, last;
    };
    // The last field is the index of the final step, not the number of steps. The finished flag
    // picks the list only in state 25: the state 24 case has it set and still reads the plain
    // list.
    for (const Case& c : {Case{"goal run", 21, 1, ResultsStepListGoalRun, 6},
                          Case{"results of a finished race", 25, 1, ResultsStepListFinished, 40},
                          Case{"results", 25, 0, ResultsStepListPlain, 35},
                          Case{"other state", 24, 1, ResultsStepListPlain, 35}}) {
        // Every step of delay 0, then past the last index a step that must never start.
        for (uint32_t k = 0; k <= c.last; ++k) steps(c.list + 3 * k, {{11, 0, 0}});
        steps(c.list + 3 * (c.last + 1), {{12, 0, 0}});
        for (uint32_t s = 0; s < frame::TaskSlotCount; ++s) m.write8(slot(s), 0);
        m.write32(GameState, c.state);
        m.write32(RaceFinished, c.finished);
        // All the steps start in one call and only 17 slots can be used, so a long list is entered
        // near its end. For last index 40 the counter starts at 30 and steps 30 to 40 fill 11
        // slots; the goal run list starts at 0 and fills 7.
        m.write16(ResultsStepCounter, static_cast<uint16_t>(c.last > 16 ? c.last - 10 : 0));
        m.write16(ResultsKindDone, 1);
        m.write32(frame::VblanksLastFrame, 1);
        const uint16_t first = counter();
        f_06014f34();
        EXPECT_EQ(counter(), c.last + 1) << c.what;
        const std::vector<uint8_t> h = handlers();
        EXPECT_EQ(static_cast<uint32_t>(std::count(h.begin(), h.end(), 11)), c.last + 1 - first)
            << c.what;
        EXPECT_EQ(std::count(h.begin(), h.end(), 12), 0) << c.what << ": read past the list";
        // A second call with the counter already past the last index must leave it there,
        // otherwise the handler 12 step would start one frame late.
        f_06014f34();
        EXPECT_EQ(counter(), c.last + 1) << c.what;
    }
    // Handler 21 ends a list: the counter becomes 100 and nothing further starts.
    steps(ResultsStepListPlain, {{4, 0, 0}, {21, 0, 0}, {12, 0, 0}});
    for (uint32_t s = 0; s < frame::TaskSlotCount; ++s) m.write8(slot(s), 0);
    m.write32(GameState, 25);
    m.write32(RaceFinished, 0);
    m.write16(ResultsStepCounter, 0);
    m.write16(ResultsKindDone, 0);
    f_06014f34();
    EXPECT_EQ(counter(), ResultsStepDone);
    EXPECT_EQ(handlers()[0], 4u);
    EXPECT_EQ(handlers()[1], 21u);
    EXPECT_EQ(handlers()[2], 0u);
}

TEST_F(RaceEndTest, StartSkipOnce) {
    struct Case {
        uint32_t finished, c, to;
        bool frees;
    };
    // Without a finished race, counters 4 to 11 move on by 18, 12 to 20 go to 32, and 21 goes to
    // 34. After a finished race the first group moves by 19, 12 to 20 go to 35, and 21 and 22 go
    // to 38. The rows sit on both sides of each limit; jumps from 12 upwards also free slots 8 to
    // 15.
    const Case cases[] = {
        {0, 3, 3, false},   {0, 4, 22, false},  {0, 11, 29, false}, {0, 12, 32, true},
        {0, 20, 32, true},  {0, 21, 34, true},  {0, 22, 22, false}, {1, 4, 23, false},
        {1, 11, 30, false}, {1, 12, 35, true},  {1, 20, 35, true},  {1, 21, 38, true},
        {1, 22, 38, true},  {1, 23, 23, false},
    };
    // With no V-blanks elapsed the delay does not run down, so afterwards a 5 means that nothing
    // was skipped and a 1 that the skip set it anew.
    m.write32(frame::VblanksLastFrame, 0);
    for (const Case& c : cases) {
        m.write32(RaceFinished, c.finished);
        m.write8(ResultsStart, 0);
        m.write16(ResultsStepCounter, static_cast<uint16_t>(c.c));
        m.write16(ResultsKindDone, 5);
        for (uint32_t s = 0; s < frame::TaskSlotCount; ++s)
            m.write8(slot(s), s >= 8 && s <= 15 ? 3 : 0);
        set_pads(m, {0, kStart, 0});
        f_06014d2c();
        const bool jumped = c.to != c.c;
        EXPECT_EQ(counter(), c.to) << c.finished << " " << c.c;
        EXPECT_EQ(m.read8(ResultsStart), jumped ? 1u : 0u) << c.finished << " " << c.c;
        EXPECT_EQ(delay(), jumped ? 1 : 5) << c.finished << " " << c.c;
        EXPECT_EQ(m.read8(slot(8)), c.frees ? 0u : 3u) << c.finished << " " << c.c;
        EXPECT_EQ(m.read8(slot(15)), c.frees ? 0u : 3u) << c.finished << " " << c.c;
    }
    // A second START does nothing.
    m.write32(RaceFinished, 0);
    m.write8(ResultsStart, 0);
    // Counter 5 lies in the first group of an unfinished race, so the skip gives 5 + 18 = 23. The
    // pads still hold START from the loop.
    m.write16(ResultsStepCounter, 5);
    f_06014d2c();
    EXPECT_EQ(counter(), 23u);
    f_06014d2c();
    EXPECT_EQ(counter(), 23u);
}

TEST_F(RaceEndTest, ResultsSpriteColoursFollowTheSlotsTilt) {
    m.write32(ResultsSpriteTexture, 100);
    // The values 0, 0x8000 and 0x10000 give colour 76, while the small odd tilts 5 and 7 give 68.
    // Slot 7 needs a tilt of its own because it also decides the colour of texture t + 6.
    const uint32_t tilt[8] = {0, 0x8000, 0x10000, 5, 0, 0, 0, 7};
    for (uint32_t k = 0; k < 8; ++k) m.write32(slot(k) + ResultSlot::Tilt, tilt[k]);
    // The done value keeps further steps from starting, so the slots hold the tilts written above
    // when the colours are chosen.
    m.write16(ResultsStepCounter, ResultsStepDone);
    f_06014d2c();
    auto colour = [&](uint32_t id) { return m.read16(TextureEntries + 8 * id + 6); };
    EXPECT_EQ(colour(100), 76u);
    EXPECT_EQ(colour(101), 76u);
    EXPECT_EQ(colour(102), 76u);
    EXPECT_EQ(colour(103), 68u);
    EXPECT_EQ(colour(107), 68u);
    EXPECT_EQ(colour(106), 72u) << "texture t + 6 ends with slot 7's value";
}

TEST_F(RaceEndTest, ResultsScreenSetUp) {
    m.write32(RaceFinished, 1);
    m.write16(race::InputSource, 2);
    // A byte with its top bit set shows that the place is sign-extended when it is copied to the
    // car: 0xFE must arrive as 0xFFFFFFFE.
    m.write8(GoalPlace, 0xFE);
    m.write32(GoalBestLap, 4321);
    m.write32(GoalTotal, 98765);
    m.write8(ResultsStart, 1);
    m.write32(FirstCarBestLap, 4321);
    // The results window writes its times into the time cells, the best lap last.
    fixtures::WriteOrder cells({{"time cells", race::TimeCells + 8, 1}});
    f_06014a74();
    EXPECT_TRUE(cells.written("time cells")) << "the results window";
    EXPECT_EQ(time_of_time_cells(), 4321u);
    EXPECT_EQ(m.read8(ResultsStart), 0u);
    EXPECT_EQ(delay(), 1);
    EXPECT_NE(m.read16(zra2::Image) & 0x8000, 0u) << "display on";
    EXPECT_EQ(counter(), 39u) << "a replay left from the pause menu goes to the end";
    EXPECT_EQ(m.read32(CarTable + FlowCar::Place), 0xFFFFFFFEu);
    EXPECT_EQ(m.read32(CarTable + FlowCar::BestLap), 4321u);
    EXPECT_EQ(m.read32(RaceTotal), 98765u);
    // A row is 54 bytes, or 27 cells, so offset 52 is its last cell. Rows 0 and 43 stand for the
    // whole buffer.
    for (uint32_t r : {0u, 43u}) {
        const uint32_t row = frame::TileBuffer + 54 * r;
        EXPECT_EQ(m.read16(row), 1u);
        EXPECT_EQ(m.read16(row + 2), 25u);
        EXPECT_EQ(m.read16(row + 52), 0x0020u);
    }
    m.write16(race::InputSource, 0);
    f_06014a74();
    EXPECT_EQ(counter(), 0u);
}

TEST_F(RaceEndTest, FixedCommandIsAppended) {
    // The texture is found through the id map at element 64 * 58 + 23 = 3735, which here names
    // entry 5. The entry's colour 2 is added to the table location 0x100, giving the 0x102
    // expected in the command.
    m.write16(TextureIdMap[64 * 58 + 23], 5);
    m.write32(TextureEntries + 8 * 5, 0x1234);
    m.write16(TextureEntries + 8 * 5 + 4, 0x0810);
    m.write16(TextureEntries + 8 * 5 + 6, 2);
    m.write32(ColourTableLocation, 0x100);
    m.write32(CommandWritePointer, 0x060D0000);
    m.write32(CommandCountWord, 7);
    f_06020cf4();
    EXPECT_EQ(m.read32(CommandCountWord), 8u);
    EXPECT_EQ(m.read32(CommandWritePointer), 0x060D0020u);
    EXPECT_EQ(m.read16(0x060D0000 + Zra1Command::Location), 0x1234u);
    EXPECT_EQ(m.read16(0x060D0000 + Zra1Command::TextureSize), 0x0810u);
    EXPECT_EQ(m.read16(0x060D0000 + Zra1Command::Colour), 0x102u);
    for (uint32_t k = 0; k < 8; ++k)
        EXPECT_EQ(m.read16(0x060D0000 + Zra1Command::Points + 2 * k), 300u);
}

// Sets up a race for which the menu is offered, so that a test has to change only the condition it
// is about. The total of 70000 misses the rankings, and slot 3 is occupied so that freeing it can
// be seen.
class AfterRaceTest : public RaceEndTest {
  protected:
    void SetUp() override {
        RaceEndTest::SetUp();
        m.write8(RaceVariant, 1);
        m.write32(RaceFinished, 1);
        m.write32(frame::RaceKind, 1);
        m.write32(race::RunIndex, 5000);
        m.write32(RaceTotal, 70000);
        m.write32(GoalBestLap, 0);
        m.write32(GameState, 25);
        m.write8(slot(3), 9);
    }
    // Opening the menu leaves the state at 25, while leaving the race moves it on, so the state
    // alone tells the two apart.
    bool offered() { return m.read32(GameState) == 25; }
};

TEST_F(AfterRaceTest, MenuIsOfferedOnlyAfterAFinishedUntimedRaceWithoutRivals) {
    struct Case {
        const char* what;
        uint8_t variant;
        uint32_t finished, kind, index;
        bool offered;
    };
    // The run index limit is tested on both sides: 10899 still gets the menu and 10900 does not.
    // Each other refused case breaks one condition.
    for (const Case& c :
         {Case{"offered", 1, 1, 1, 10899, true}, Case{"timed race", 0, 1, 1, 5000, false},
          Case{"not finished", 1, 0, 1, 5000, false}, Case{"with rivals", 1, 1, 0, 5000, false},
          Case{"run too long", 1, 1, 1, 10900, false}}) {
        // Calls, state, slot and input source carry over from the previous case, so they are put
        // back before the next one.
        fixtures::recorded_calls().clear();
        m.write32(GameState, 25);
        m.write8(slot(3), 9);
        m.write16(race::InputSource, 1);
        m.write8(RaceVariant, c.variant);
        m.write32(RaceFinished, c.finished);
        m.write32(frame::RaceKind, c.kind);
        m.write32(race::RunIndex, c.index);
        EXPECT_EQ(f_0601503a(3), 0u);
        EXPECT_EQ(offered(), c.offered) << c.what;
        EXPECT_EQ(fixtures::was_called(kLeaveStandIn), !c.offered) << c.what;
        if (c.offered) {
            EXPECT_EQ(m.read8(slot(3)), 0u) << "its slot freed";
            EXPECT_EQ(fixtures::read_screen_text(3, 800, 7), "REPLAY?");
            EXPECT_EQ(cell(3, 1308), fixtures::kFontCellAdd + '*' - 0x20);
            EXPECT_EQ(m.read8(AfterRaceColumn), 14u);
            EXPECT_EQ(m.read8(AfterRaceRow), 10u);
            EXPECT_EQ(m.read8(AfterRaceChoice), 0u);
        }
        if (c.index == 10900) {
            EXPECT_EQ(m.read16(race::InputSource), 0u) << c.what;
        }
    }
}

TEST_F(AfterRaceTest, ChoicesAndTheMarksBlink) {
    f_0601503a(3);
    set_pads(m, {0, 0, 0});
    std::vector<uint16_t> marks;
    for (int i = 0; i < 4; ++i) {
        f_06015150();
        marks.push_back(cell(3, 1308));
    }
    // A font cell is the character code less 0x20 plus the base, so a space is the base itself.
    // The mark shows for three frames and is blank on the fourth.
    const uint16_t mark = fixtures::kFontCellAdd + '*' - 0x20, blank = fixtures::kFontCellAdd;
    EXPECT_EQ(marks, (std::vector<uint16_t>{mark, mark, mark, blank}));
    // The choice is moved right after the blank frame, so the mark at the new place shows that
    // moving draws it at once. Column 24 of row 10 is 1280 + 48 = 1328.
    set_pads(m, {0, 0x8000, 0});
    f_06015150();
    EXPECT_EQ(m.read8(AfterRaceChoice), 1u);
    EXPECT_EQ(m.read8(AfterRaceColumn), 24u);
    EXPECT_EQ(cell(3, 1308), blank) << "the old mark erased";
    EXPECT_EQ(cell(3, 1328), mark);
    set_pads(m, {0, 0x4000, 0});
    f_06015150();
    EXPECT_EQ(m.read8(AfterRaceChoice), 0u);
    EXPECT_EQ(m.read8(AfterRaceColumn), 14u);
    EXPECT_EQ(cell(3, 1328), blank);
    EXPECT_EQ(m.read32(GameState), 25u);
}

TEST_F(AfterRaceTest, ReplayRestartsTheRaceAndSkipsTheRanking) {
    // This total beats the 60000 in the ranking, so the last of the 20 entries would change if the
    // replay path inserted it.
    m.write32(RaceTotal, 50000); // a ranking candidate
    f_0601503a(3);
    set_pads(m, {0, kC, 0});
    f_06015150();
    EXPECT_EQ(m.read32(GameState), 14u);
    EXPECT_EQ(m.read16(race::InputSource), 1u);
    EXPECT_EQ(m.read32(RaceRestartFlag), 1u);
    EXPECT_EQ(m.read16(ResultsStep), 1u);
    EXPECT_EQ(m.read32(race::RunIndex), 8u);
    EXPECT_EQ(m.read32(kRankings + 12 * 19 + 4), 60000u) << "no ranking insertion";
    EXPECT_TRUE(fixtures::was_called(kLeaveStandIn));
}

TEST_F(AfterRaceTest, LeavingGoesToTheNameEntryOrTheSave) {
    struct Case {
        const char* what;
        uint16_t pad;
        uint8_t choice;
        uint32_t total;
        uint32_t state;
    };
    for (const Case& c :
         {Case{"C on leave, no record", kC, 1, 70000, 30}, Case{"B, no record", kB, 0, 70000, 30},
          Case{"C on leave, a ranking", kC, 1, 50000, 26}}) {
        // The third case inserts its total into this ranking, so the entries are reset to keep the
        // cases independent of their order.
        for (uint32_t k = 0; k < 20; ++k) m.write32(kRankings + 12 * k + 4, 60000);
        fixtures::recorded_calls().clear();
        pad_script().requests.clear();
        m.write32(GameState, 25);
        m.write16(race::InputSource, 1);
        m.write16(ResultsStep, 1);
        m.write8(ResultsHold, 1);
        m.write32(RaceTotal, c.total);
        f_0601503a(3);
        // Has to come after the menu is opened, because f_0601503a sets the choice back to 0. B
        // leaves the race even with the replay choice selected.
        m.write8(AfterRaceChoice, c.choice);
        set_pads(m, {0, c.pad, 0});
        f_06015150();
        EXPECT_EQ(m.read32(GameState), c.state) << c.what;
        EXPECT_EQ(m.read16(race::InputSource), 0u) << c.what;
        EXPECT_EQ(m.read16(ResultsStep), 0u) << c.what;
        EXPECT_EQ(m.read32(race::RunIndex), 8u) << c.what;
        EXPECT_EQ(m.read8(ResultsHold), 0u) << c.what;
        EXPECT_EQ(m.read16(zra2::Image) & 0x8000, 0u) << c.what << ": display off";
        // A total of 50000 goes to the top of the ranking and leads to state 26. The slower 70000
        // leaves the first entry at 60000 and leads to state 30.
        EXPECT_EQ(m.read32(kRankings + 4), c.state == 26 ? c.total : 60000u) << c.what;
        EXPECT_TRUE(fixtures::was_called(kLeaveStandIn)) << c.what;
        const std::vector<uint32_t>& r = pad_script().requests;
        EXPECT_TRUE(std::any_of(r.begin(), r.end(), [](uint32_t v) { return (v & 4) != 0; }))
            << c.what << ": the text buffer copy";
    }
}

} // namespace
} // namespace kel::vtr::testing
