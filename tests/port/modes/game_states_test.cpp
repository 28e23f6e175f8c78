// The 32 game-state handlers and the common per-frame step on a synthetic memory image:
// routines of other modules run for real with their calls logged, the course files on the disc
// are made from the image, the sound side runs the synthetic Brume driver, pads are scripted.
#include "fixtures/race_course.h"
#include "fixtures/race_rig.h"
#include "fixtures/screen_memory.h"
#include "fixtures/write_order.h"
#include "port/attached_disc.h"
#include "port/core/06003000_main_loop.h"
#include "port/core/core_ram.h"
#include "port/figure_rig.h"
#include "port/front_data.h"
#include "port/game_flow.h"
#include "port/modes/060088cc_game_states.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/0601e2b4_saves.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"
#include "port/race/06005174_view_and_hud.h"
#include "port/race/race_ram.h"
#include "vtr/backup.h"
#include "vtr/hooks.h"
#include "vtr/memo.h"
#include "vtr/subframe.h"

#include <functional>

namespace kel::vtr::testing {
namespace {

using namespace modes;

// The handler of each GameState.
constexpr uint32_t kHandlers[32] = {
    0x060088CC, 0x0600890A, 0x06008938, 0x06008A18, 0x06008CCC, 0x06008D74, 0x06008B04, 0x06008B34,
    0x06008B78, 0x06008B9C, 0x06008BD8, 0x06008BFC, 0x06008E00, 0x06008E48, 0x06008EBC, 0x06009098,
    0x06009290, 0x060092D0, 0x060096DC, 0x06009788, 0x06009A60, 0x06009C48, 0x06009E60, 0x06009F10,
    0x06009CFC, 0x06009D4E, 0x06009DD0, 0x06009E02, 0x06009508, 0x0600955E, 0x06008C14, 0x06008C76,
};

// Bodies of other modules the handlers reach by address, from the game's tables: recorded while
// they run (the handlers call every other routine directly, which no spy sees).
constexpr uint32_t kOtherBodies[] = {
    0x0601FFA8, // the car-script state 2 of the scene handler table
    0x06024D14, // the button-assignment page of the controller pages
};

// Zeroed work RAM standing for the course's cell counts and list pointers (4096 cells).
constexpr uint32_t kEmptyCells = 0x060F0000;

class GameStateTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        fixtures::write_screen_text(RecordsTextureFile, "RECORDS.TEX");
        fixtures::write_screen_text(StartupBankName, "START.BNK");
        fixtures::write_screen_text(SelectBankName, "SELECT.BNK");
        fixtures::write_screen_text(SceneBankName, "SCENE.BNK");
        start_sound_side(m);
        // The built race bodies the handlers reach run on the synthetic oval.
        fixtures::write_race_tables();
        fixtures::write_oval_course();
        fixtures::write_screen_data();
        write_button_data(m);
        write_records_data(m);
        write_car_scripts(m);
        for (uint32_t s = 0; s < 32; ++s) m.write32(GameStateHandlerTable[s], kHandlers[s]);
        // Every course's cells empty: both polygon lists of each cell count zero.
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t k = 0; k < 4; ++k)
                m.write32(race::CourseCellHeaders + 16 * c + 4 * k, kEmptyCells);
        flow::write_course_tables(m);
        flow::write_state_tables(m);
        m.write32(MainMatrixTop, MainMatrixFirst);
        m.write32(race::CarCount, 1);
        m.call(0x0600D280, 0, 0, 0); // the race order of the two cars
        m.write32(SecondMatrixTop, SecondMatrixFirst);
        m.write32(ViewedCar, CarTable);
        m.write32(CommandTableBase, 0x25C00000);
        m.write32(SlaveSortCursor, 600);
        // The matrix stacks at their first slots, as the start-up leaves them.
        m.write32(MainMatrixTop, MainMatrixFirst);
        m.write32(SecondMatrixTop, SecondMatrixFirst);
        m.write32(ModeCountdown, 500);
        m.write32(TimeLeft, 5000);
        // The disc last: the course files are made from the image as it is now, so that the
        // race set-up's course load leaves it as it was.
        const std::vector<uint8_t> b = fixtures::brume_bank();
        const std::string bank(b.begin(), b.end());
        std::vector<fixtures::IsoFile> files = {{"START.BNK", bank},
                                                {"SELECT.BNK", bank},
                                                {"SCENE.BNK", bank},
                                                {"RECORDS.TEX", std::string(0x8000, '\0')}};
        flow::add_course_files(files);
        disc.attach(m, files);
        enableVblanks();
        fixtures::stand_in_race_callees();
        for (uint32_t a : kOtherBodies) fixtures::stand_in({a});
    }
    void TearDown() override {
        backup_device(0) = BackupDevice::internal();
        ModesTest::TearDown();
    }
    uint32_t run(uint32_t state) {
        m.write32(GameState, state);
        m.call(kHandlers[state], 0, 0, 0);
        return m.read32(GameState);
    }
    s32 countdown() { return as_s32(m.read32(ModeCountdown)); }
    // A pass on sub-frame 1 of a three-field state: not a real tick.
    void subFrame(uint32_t state) {
        m.subframeOn = 1;
        m.subframeIndex = 1;
        m.write8(frame::VblanksPerFrame[state], 3);
    }
    uint32_t lastPost() { return m.read32(SoundMailboxCopy); }
    AttachedDisc disc;
};

struct Transition {
    const char* what;
    uint32_t state;
    std::function<void(Machine&)> given;
    uint32_t next;
};

TEST_F(GameStateTest, Transitions) {
    auto pads = [](PadFrame f) { return [f](Machine& mm) { set_pads(mm, f); }; };
    auto word = [](uint32_t a, uint32_t v) { return [a, v](Machine& mm) { mm.write32(a, v); }; };
    auto both = [](std::function<void(Machine&)> a, std::function<void(Machine&)> b) {
        return [a, b](Machine& mm) {
            a(mm);
            b(mm);
        };
    };
    auto nothing = [](Machine&) {};
    const Transition cases[] = {
        {"logo set-up", 0, nothing, 1},
        {"attract set-up", 2, nothing, 3},
        {"attract running", 3, nothing, 3},
        {"attract time-out", 3, word(ModeCountdown.addr, 0), 4},
        {"attract start", 3, pads({0, kStart, 0}), 4},
        {"title set-up", 4, nothing, 5},
        {"title running", 5, nothing, 5},
        {"title time-out", 5, word(ModeCountdown.addr, 0), 0},
        {"title B", 5, pads({0, kB, 0}), 0},
        {"menu set-up", 6, nothing, 7},
        {"menu", 7, nothing, 7},
        {"options set-up", 8, nothing, 9},
        {"options", 9, nothing, 9},
        {"records set-up", 10, nothing, 11},
        {"records", 11, nothing, 11},
        {"select set-up", 12, nothing, 13},
        {"select at 0", 13, word(ModeCountdown.addr, 0), 13},
        {"select done", 13, word(ModeCountdown.addr, 0xFFFFFFFF), 14},
        {"race set-up", 14, nothing, 15},
        {"intro, course 0 before the line", 15, word(RollingStart.addr, 1), 15},
        {"intro, course 0 over the line", 15, word(RollingStart.addr, 0), 16},
        {"intro, course 1 counting", 15,
         both(word(CourseNumber.addr, 1), word(ModeCountdown.addr, 50)), 15},
        {"intro, course 1 at 0", 15, both(word(CourseNumber.addr, 1), word(ModeCountdown.addr, 1)),
         16},
        {"intro start", 15, both(word(RollingStart.addr, 1), pads({0, kStart, 0})), 18},
        {"start", 16, nothing, 17},
        {"race", 17, nothing, 17},
        {"race start", 17, pads({0, kStart, 0}), 18},
        {"race time over", 17, word(TimeLeft.addr, 1), 24},
        {"race finished", 17, word(RaceFinished.addr, 3), 20},
        {"race pit", 17, word(PitFlag.addr, 1), 28},
        {"pause entry", 18, nothing, 19},
        {"pause", 19, word(PauseFrames.addr, 5), 19},
        {"pause start too early", 19, both(word(PauseFrames.addr, 19 << 16), pads({0, kStart, 0})),
         19},
        {"goal", 20, nothing, 21},
        {"goal run", 21, nothing, 21},
        {"scene set-up", 22, nothing, 23},
        {"scene", 23, word(ModeCountdown.addr, 5), 23},
        {"scene over", 23, word(ModeCountdown.addr, 0), 24},
        {"results set-up", 24, nothing, 25},
        {"results", 25, nothing, 25},
        {"name entry", 27, word(ModeCountdown.addr, 2), 27},
        {"name entry over", 27, word(ModeCountdown.addr, 1), 30},
        {"pit entry", 28, nothing, 29},
        {"pit entry finished", 28, word(RaceFinished.addr, 1), 29},
        {"pit stop", 29, word(PitFlag.addr, 2), 29},
        {"pit stop out", 29, word(PitFlag.addr, 0), 17},
        {"pit stop start", 29, both(word(PitFlag.addr, 2), pads({0, kStart, 0})), 18},
        {"pit stop finished", 29, both(word(PitFlag.addr, 2), word(RaceFinished.addr, 1)), 20},
        {"status wait", 31, nothing, 31},
        {"status start", 31, pads({0, kStart, 0}), 4},
    };
    for (const Transition& c : cases) {
        SetUp();
        c.given(m);
        EXPECT_EQ(run(c.state), c.next) << c.what;
        TearDown();
    }
}

TEST_F(GameStateTest, AttractTimeOutsAdvanceTheCourseAndStartPausesTheCd) {
    for (uint32_t course : {0u, 1u, 2u}) {
        m.write32(CourseNumber, course);
        m.write32(ModeCountdown, 0);
        run(3);
        EXPECT_EQ(m.read32(CourseNumber), (course + 1) % 3);
        EXPECT_EQ(m.read16(CarScriptState), 3);
    }
    m.cd.status = 3;
    m.write32(CourseNumber, 1);
    m.write32(ModeCountdown, 100);
    set_pads(m, {0, kStart, 0});
    run(3);
    EXPECT_EQ(m.read32(CourseNumber), 1u);
    EXPECT_EQ(m.cd.status, 1);
}

TEST_F(GameStateTest, AttractSetUpCountdownAndTheRecordsWindow) {
    m.write32(CourseNumber, 2);
    run(2);
    EXPECT_EQ(countdown(), 860);
    EXPECT_EQ(m.read8(PlayerPhysicsCars), 1);
    EXPECT_EQ(m.read8(RecordedRunRaceFlag), 0);
    m.write32(CourseNumber, 0);
    run(2);
    EXPECT_EQ(countdown(), 920);
    m.write32(ModeCountdown, 582);
    run(3);
    EXPECT_EQ(m.read8(RecordsWindowStep), 0);
    // 580: the window opens over its text frame, whose first mark cell is plane 2's 962.
    const uint32_t plane2 = m.read32(m.read32(MapPlaneWriterBases + 8));
    fixtures::WriteOrder text({{"text window", plane2 + 962, 2}});
    run(3);
    EXPECT_EQ(m.read8(RecordsWindowStep), 1);
    EXPECT_TRUE(text.written("text window"));
}

TEST_F(GameStateTest, TheTitleSetUpReloadsTheStandardBankAfterANameEntry) {
    m.write8(BankReloadFlag, 1);
    run(4);
    EXPECT_EQ(m.read8(BankReloadFlag), 0);
    EXPECT_EQ(countdown(), 600);
    EXPECT_EQ(m.read16(frame::FirstCommandIndex), 3);
    EXPECT_EQ(lastPost(), 0xAE0001FFu);
    set_pads(m, {0, 0, 0x1088});
    run(5);
    EXPECT_EQ(m.read32(MessageVariant), 2u);
}

TEST_F(GameStateTest, RaceSetUpTakesTheMusicFromTheViewButtons) {
    m.write16(ViewLayoutMark, 0x8000);
    for (uint32_t i = 0; i < 4; ++i) m.write16(ViewMasks[i], static_cast<uint16_t>(1u << i));
    pad_script().frames = {{0x0C, 0, 0}}; // the masks of choices 2 and 3: the first wins
    run(14);
    EXPECT_EQ(m.read8(MusicChoice), 2);
    EXPECT_EQ(m.read32(RunIndex), 8u);
    EXPECT_EQ(m.read8(HighestView), 3);
    EXPECT_EQ(countdown(), 150);
    // The race initialisation read the course tables: one lap of 3000 ticks over a base of
    // 30000.
    EXPECT_EQ(m.read32(LapsToRun), 1u);
    EXPECT_EQ(m.read32(TimeLeft), 33000u);
    m.write32(RaceRestartFlag, 1);
    pad_script().frames = {{0x01, 0, 0}};
    m.write16(InputSource, 1);
    run(14);
    EXPECT_EQ(m.read8(MusicChoice), 2) << "a repeated race keeps its music";
    EXPECT_EQ(m.read8(HighestView), 4);
}

TEST_F(GameStateTest, RaceSetUpColoursTheRecordedRunsCarAndStartsTheCoursesIntroPath) {
    // Three car choices' colour entries, every byte the choice + 0x10; the run header's car
    // (not the live car choice) goes to colour table + 256.
    for (uint32_t n = 0; n < 3; ++n) {
        m.write32(RegionCarColours[n], 0x060F8000 + 192 * n);
        for (uint32_t k = 0; k < 192; ++k) m.write8(0x060F8000 + 192 * n + k, uint8_t(0x10 + n));
    }
    m.write8(RecordedRun + 1, 2);
    m.write32(CarChoice, 1);
    // The intro camera path of course 1: the u32 at 0x0605E158 + 4, its first key current.
    for (uint32_t c = 0; c < 3; ++c) m.write32(0x0605E158 + 4 * c, 0x060F9000 + 0x100 * c);
    m.write32(CourseNumber, 1);
    run(14);
    const uint32_t slot = m.read32(CommandTableBase) + 8 * m.read32(ColourTableLocation) + 256;
    EXPECT_EQ(m.read8(slot), 0x12);
    EXPECT_EQ(m.read8(slot + 191), 0x12);
    EXPECT_EQ(m.read32(race::CameraKeyAddress), 0x060F9100u);
}

TEST_F(GameStateTest, TheRaceStatesStepTheCourseTextWithoutResettingIt) {
    // Course 0's first row starts at 3 x 100 fields: before it, a step leaves the text's
    // character count alone, where a reset would clear it.
    for (uint32_t s : {15u, 17u, 19u, 29u}) {
        SetUp();
        m.write8(CourseTextFlag, 1);
        m.write16(0x060597B8, 100);
        m.write32(frame::VblankInCounter, 0);
        m.write16(CourseTextRow, 0);
        m.write16(CourseTextChar, 5);
        m.write32(PitFlag, 2);
        run(s);
        EXPECT_EQ(m.read16(CourseTextChar), 5) << s;
        TearDown();
    }
}

TEST_F(GameStateTest, TheRaceViewIsBuiltFromTheCamerasEyeAnglesAndDistance) {
    // The results frame runs the race camera, then the view matrix on the eye 0x06063EF8, the
    // angles 0x06063EEC and the distance's value; the world step and the frame end leave the
    // focus point. The same call made again on what the camera left gives the same focus.
    m.write8(ResultsHold, 0);
    m.write8(CameraControl, 6); // the results view: the camera keeps its yaw
    m.write32(0x06063EF0, 0x2345);
    m.write32(0x06063E24, 0x58000);
    run(25);
    const uint32_t focus[3] = {m.read32(race::FocusPoint[0]), m.read32(race::FocusPoint[1]),
                               m.read32(race::FocusPoint[2])};
    for (uint32_t j = 0; j < 3; ++j) m.write32(race::FocusPoint[j], 0);
    f_060053ac(0x06063EF8, 0x06063EEC, m.read32(0x06063E24));
    for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(m.read32(race::FocusPoint[j]), focus[j]) << j;
    EXPECT_NE(focus[0], m.read32(0x06063EF8)) << "a yaw that moves the focus off the eye";
}

TEST_F(GameStateTest, RaceFrameConditionsInOneFrameEndInThePit) {
    m.write32(TimeLeft, 1);
    m.write32(RaceFinished, 1);
    m.write32(PitFlag, 1);
    set_pads(m, {0, kStart, 0});
    m.write32(CarTable + FlowCar::BestLap, 4321);
    EXPECT_EQ(run(17), 28u);
    EXPECT_EQ(m.read32(PauseReturnState), 17u);
    EXPECT_EQ(m.read32(GoalBestLap), 4321u);
    EXPECT_EQ(m.read32(RaceFinished), 0u);
}

TEST_F(GameStateTest, RaceClocksAndTheTimeWarning) {
    m.write32(TimeLeft, 201);
    run(17);
    EXPECT_EQ(m.read32(TimeLeft), 200u);
    EXPECT_EQ(m.read32(RaceTime), 1u);
    f_0601db84();
    const std::vector<uint32_t> taken = taken_requests(m);
    EXPECT_NE(std::find(taken.begin(), taken.end(), 0xAE1134FFu), taken.end());
    EXPECT_EQ(m.read16(VoiceCueTimer), 39) << "40 from the warning, then the frame's voice step";
    m.write32(RollingStart, 1);
    run(17);
    EXPECT_EQ(m.read32(TimeLeft), 200u);
    EXPECT_EQ(m.read32(RaceTime), 1u);
    m.write32(RollingStart, 0);
    m.write8(RaceVariant, 1);
    m.write32(TimeLeft, 1);
    EXPECT_EQ(run(17), 17u) << "the untimed race has no time over";
    EXPECT_EQ(m.read32(TimeLeft), 1u);
    subFrame(17);
    run(17);
    EXPECT_EQ(m.read32(RaceTime), 2u) << "one step a tick, not a field";
}

TEST_F(GameStateTest, PauseMenuResumesAfterTwentyFramesOrQuits) {
    m.write8(CameraControl, 1);
    run(18);
    EXPECT_EQ(m.read8(CameraControl), 0);
    EXPECT_EQ(lastPost(), 0xAE0004FFu);
    m.write32(PauseReturnState, 29);
    for (int i = 0; i < 20; ++i) run(19);
    EXPECT_EQ(m.read16(PauseFrames), 20);
    set_pads(m, {0, kStart, 0});
    EXPECT_EQ(run(19), 29u);
    EXPECT_EQ(m.read8(CameraControl), 1);
    set_pads(m, {kX | kY | kZ, 0, 0});
    EXPECT_EQ(run(19), 14u);
    EXPECT_EQ(m.read32(RaceRestartFlag), 1u);
    m.write16(InputSource, 1);
    set_pads(m, {kX | kY | kZ, 0, 0});
    EXPECT_EQ(run(19), 24u);
    EXPECT_EQ(m.read16(InputSource), 2);
    EXPECT_EQ(m.read32(RaceFinished), 1u);
}

TEST_F(GameStateTest, GoalCopiesTheResultUnlocksCarsAndChoosesTheGoalRun) {
    struct Case {
        uint32_t course, place, variant, difficulty;
        uint8_t extra, byte3;
        int32_t x, z;
        uint8_t unlockA, unlockB, choice;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, -0x480000, 0, 0, 1},
        {0, 1, 0, 0, 0, 0, 0, -0x480001, 0, 0, 0},
        {1, 2, 1, 2, 0, 0, -0x13A0000, 0, 2, 0, 1},
        {2, 0, 1, 2, 0, 8, 0, 0, 4, 4, 2},
        {1, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 1, 0, 0, 0, 0, 8, 1}, // extra vehicle, mode 2, first
    };
    for (const Case& c : cases) {
        m.write32(CourseNumber, c.course);
        m.write32(CarTable + FlowCar::Place, c.place);
        m.write8(RaceVariant, static_cast<uint8_t>(c.variant));
        m.write32(DifficultyOption, c.difficulty);
        m.write8(AlternateVehicle, c.extra);
        m.write32(ModeIndex, c.extra ? 2 : 0);
        m.write8(CarTable + FlowCar::StateByte3, c.byte3);
        m.write32(CarTable + FlowCar::X, static_cast<uint32_t>(c.x));
        m.write32(CarTable + FlowCar::Z, static_cast<uint32_t>(c.z));
        m.write8(CarUnlockA, 0);
        m.write8(CarUnlockB, 0);
        m.write32(RaceTotal, 12345);
        EXPECT_EQ(run(20), 21u);
        EXPECT_EQ(m.read8(GoalPlace), c.place);
        EXPECT_EQ(m.read32(GoalTotal), 12345u);
        EXPECT_EQ(m.read8(CarUnlockA), c.unlockA);
        EXPECT_EQ(m.read8(CarUnlockB), c.unlockB);
        EXPECT_EQ(m.read8(DemoDrivingVariant), c.choice);
        EXPECT_EQ(countdown(), 86);
        EXPECT_EQ(m.read8(CameraControl), 4);
    }
    m.write32(frame::RaceKind, 1); // a race without rivals unlocks nothing
    m.write8(CarUnlockA, 0);
    m.write32(CourseNumber, 1);
    m.write32(CarTable + FlowCar::Place, 0);
    run(20);
    EXPECT_EQ(m.read8(CarUnlockA), 0);
}

TEST_F(GameStateTest, SceneEndRestoresTheResultOfTheGoal) {
    m.write8(GoalPlace, 0xFF);
    m.write32(GoalBestLap, 777);
    m.write32(GoalTotal, 888);
    m.write32(ModeCountdown, 0);
    EXPECT_EQ(run(23), 24u);
    EXPECT_EQ(m.read32(CarTable + FlowCar::Place), 0xFFFFFFFFu);
    EXPECT_EQ(m.read32(CarTable + FlowCar::BestLap), 777u);
    EXPECT_EQ(m.read32(RaceTotal), 888u);
    EXPECT_EQ(m.read16(CarScriptState), 3);
}

TEST_F(GameStateTest, NameEntryCountsOnlyOnRealTicksAndLeavesAtExactlyZero) {
    m.write32(ModeCountdown, 1);
    subFrame(27);
    EXPECT_EQ(run(27), 27u);
    EXPECT_EQ(countdown(), 1);
    m.subframeIndex = 0;
    m.cd.status = 3;
    EXPECT_EQ(run(27), 30u);
    EXPECT_EQ(m.cd.status, 1);
    EXPECT_EQ(m.read8(BankReloadFlag), 1);
    m.write32(ModeCountdown, 0);
    EXPECT_EQ(run(27), 27u) << "below 0 after the decrement: stays";
}

TEST_F(GameStateTest, PitEntryClearsAPendingFinishAndKeepsTheRaceTime) {
    m.write32(RaceFinished, 3);
    m.write32(RaceTime, 10);
    EXPECT_EQ(run(28), 29u);
    EXPECT_EQ(m.read32(RaceFinished), 2u);
    EXPECT_EQ(m.read32(RaceTime), 10u);
    EXPECT_EQ(run(28), 29u);
    EXPECT_EQ(m.read32(RaceTime), 11u);
}

TEST_F(GameStateTest, StartOnCourseTwoRunsTheStartVariantOnly) {
    // The start variant counts its steps; the course-0 messages move the banner by 0x4CCCC.
    for (uint32_t course : {2u, 0u}) {
        m.write32(CourseNumber, course);
        m.write32(ModeCountdown, 90); // the start board's last step
        m.write32(StartCounter, 5);
        m.write32(StartTravel, 0x10000);
        run(16);
        EXPECT_EQ(m.read32(StartCounter), course == 2 ? 6u : 5u) << course;
        EXPECT_EQ(m.read32(StartTravel), course == 2 ? 0x10000u : 0x5CCCCu) << course;
        EXPECT_EQ(m.read16(frame::FirstCommandIndex), 4);
    }
}

TEST_F(GameStateTest, RecordsScreenLeavesWhenItsFrameSaysSo) {
    m.write8(RecordsPage, 1); // the course page: B leaves
    set_pads(m, {0, kB, 0});
    EXPECT_EQ(run(11), 6u);
    EXPECT_EQ(m.read8(RecordsLeave), 1) << "the records frame's own leave flag";
}

TEST_F(GameStateTest, SelectDoneSetsTheRaceAndPausesTheCd) {
    m.cd.status = 3;
    m.write32(ModeCountdown, 0xFFFFFFFF);
    run(13);
    EXPECT_EQ(m.cd.status, 1);
    EXPECT_EQ(countdown(), -1); // the select frame did not run
}

TEST_F(GameStateTest, SaveStatesByResultAndTheOptionsExitFlag) {
    m.write32(memo_init_vector_word, 0x1158);
    register_memo(m);
    for (uint32_t k = 0; k < 9; ++k) m.write32(RankingList[2 * k], 0x060C0000 + 240 * k);
    for (uint32_t k = 0; k < 6; ++k) m.write32(RecordBlockList[k], 0x060C1000 + 8 * k);
    fixtures::write_screen_text(SaveNames, "RECORDS");
    m.write32(SaveSizes[0], 2400);
    m.write32(FreshHeaderWord, SaveBuffer);
    m.write32(LibraryClearWord, 0x060B0000);
    m.write32(MemoWorkWord1, 0x060B4000);
    m.write32(frame::PeripheralClockOther, 0x060A4CE0);
    // No device chosen at start-up: the save says so and the status screen waits.
    EXPECT_EQ(run(30), 31u);
    EXPECT_EQ(m.read8(BackupStatus), 4);
    m.write8(SaveAssigned[0], 1);
    m.write8(OptionsExitFlag, 1);
    EXPECT_EQ(run(30), 7u);
    EXPECT_EQ(m.read8(OptionsExitFlag), 0);
    EXPECT_EQ(backup_device(0).saves.count("RECORDS"), 1u);
    EXPECT_EQ(run(30), 4u);
    m.write8(OptionsExitFlag, 1);
    set_pads(m, {0, 0, 0});
    EXPECT_EQ(run(31), 31u);
    EXPECT_EQ(m.read8(OptionsExitFlag), 1) << "no START: nothing changes";
    set_pads(m, {0, kStart, 0});
    EXPECT_EQ(run(31), 6u);
    EXPECT_EQ(m.read8(OptionsExitFlag), 0);
}

TEST_F(GameStateTest, NameEntrySetUpUploadsItsBankAndPlaysItsTrack) {
    start_sound_side(m, SoundFault::NeverReady); // the bank is not loaded, nothing hangs
    for (uint32_t t = 1; t <= 20; ++t) m.cd.toc.entries[t] = {1000 * t, 1000 * t + 900};
    EXPECT_EQ(run(26), 27u);
    EXPECT_EQ(countdown(), 1500) << "the screen's set-up sets its own after the state's 600";
    EXPECT_EQ(m.cd.status, 3);
    EXPECT_EQ(m.cd.position, 19000u);
    EXPECT_EQ(m.read32(SoundOffFlag), 1u);
}

TEST_F(GameStateTest, PitStopDrawsTheUndamagedPictureAfterTheFrame) {
    m.write32(PitFlag, 2);
    m.write32(DamagePictureBlock, 0x060CC000 + 8 * 5); // graphic block 5 of the fixture
    m.write32(DamagePictureCells, 0x10);
    run(29);
    EXPECT_EQ(m.read16(fixtures::screen_map(1) + 2304), fixtures::kGraphicCellBase + 5 + 0x10);
    m.write16(fixtures::screen_map(1) + 2304, 0);
    m.write32(CarTable + FlowCar::Damage, 0x04);
    run(29);
    EXPECT_EQ(m.read16(fixtures::screen_map(1) + 2304), 0);
}

// ---- Common step ----

TEST_F(GameStateTest, SoftResetGoesToTheLogoFromEveryState) {
    for (uint32_t s : {0u, 3u, 5u, 6u, 17u, 23u, 31u}) {
        m.write32(GameState, s);
        m.write32(ModeIndex, 0);
        m.write16(InputSource, 0);
        m.write32(CarChoice, 6);
        m.write8(RecordedRun + 1, 0);
        m.write16(ScreenChangeMode, 0);
        set_pads(m, {kA | kB | kC, kStart, 0});
        f_0600a392();
        EXPECT_EQ(m.read32(GameState), 0u) << s;
        EXPECT_EQ(m.read8(RecordedRun + 1), s > 5 ? 6 : 0) << s;
        // Leaving the 2D screen runs screen-change step 2.
        EXPECT_EQ(m.read16(ScreenChangeMode), s == 23 ? 2 : 0) << s;
        EXPECT_EQ(lastPost(), 0xAE0600FFu);
    }
    m.write32(GameState, 17);
    set_pads(m, {kA | kB, kStart, 0});
    f_0600a392();
    EXPECT_EQ(m.read32(GameState), 17u);
    m.cd.status = 6; // a CD status of 6 changes nothing
    f_0600a392();
    EXPECT_EQ(m.read32(GameState), 17u);
}

TEST_F(GameStateTest, TheCommonStepRunsADueDiscCheckWhenTheDriveStands) {
    m.write8(DiscCheckRequest, 1);
    m.write8(DiscCheckByte, 7);
    m.cd.status = 3; // playing: not yet
    f_0600a392();
    EXPECT_EQ(m.read8(DiscCheckRequest), 1);
    m.cd.status = 1;
    f_0600a392();
    EXPECT_EQ(m.read8(DiscCheckRequest), 2);
    EXPECT_NE(m.read8(DiscCheckByte), 7) << "the disc check ran";
}

TEST_F(GameStateTest, TheMainLoopFromTheAttractThroughTheTitleToTheLogo) {
    m.write32(GameState, 2);
    main_loop_pass();
    EXPECT_EQ(m.read32(GameState), 3u);
    m.write32(ModeCountdown, 0);
    main_loop_pass();
    EXPECT_EQ(m.read32(GameState), 4u);
    main_loop_pass();
    EXPECT_EQ(m.read32(GameState), 5u);
    m.write32(ModeCountdown, 0);
    main_loop_pass();
    EXPECT_EQ(m.read32(GameState), 0u);
    main_loop_pass();
    EXPECT_EQ(m.read32(GameState), 1u);
}

TEST_F(GameStateTest, OptionHighlightIsDrawnOverTheCursorsCaption) {
    m.write8(OptionsCursor, 2);
    const uint32_t place = OptionCaptionPlaces + OptionCaptionPlace::Size * 2;
    m.write8(place + OptionCaptionPlace::Column, 5);
    m.write8(place + OptionCaptionPlace::Row, 3);
    m.write32(OptionHighlightText, 0x060CB000);
    fixtures::write_screen_text(0x060CB000, "ON");
    clear_option_highlight();
    EXPECT_EQ(fixtures::read_screen_text(3, 2 * (5 + 64 * 3), 2), "ON");
}

// ---- The main road ----

// The player of the main road, by the state the game is in: START at the attract demo and at
// the title, C on the menu's first entry and on the select pages. A button is newly pressed
// on every other field, so that each press is a new one.
uint32_t road_player(uint32_t, uint32_t, uint32_t, uint32_t) {
    Machine& m = *machine();
    static uint64_t fields = 0;
    const bool press = (++fields & 1) == 0;
    uint16_t button = 0;
    switch (m.read32(GameState)) {
    case 3:
    case 5: button = kStart; break;
    case 7:
    case 13: button = kC; break;
    default: break;
    }
    m.write16(frame::PadBlock + frame::PadHeld, button);
    m.write16(frame::PadBlock + frame::PadNew, press ? button : 0);
    m.write32(frame::VblanksThisFrame, m.read32(frame::VblanksThisFrame) + 1);
    m.write32(frame::FrameReady, 0);
    return 0;
}

TEST_F(GameStateTest, TheMainRoadFromTheAttractDemoToTheRace) {
    for (uint32_t t = 1; t <= 20; ++t) m.cd.toc.entries[t] = {1000 * t, 1000 * t + 900};
    m.registerRoutine(kVblankOutStandIn, &road_player, "road-player");
    // The select screens' sub-state routines, as the game's table holds them (13 and 14 are
    // never reached).
    const uint32_t select_steps[17] = {0x0600F650, 0x0600F794, 0x0600F822, 0x0600F870, 0x0600F898,
                                       0x0600F8BE, 0x0600F914, 0x0600F98C, 0x0600F9C6, 0x0600FB78,
                                       0x0600FD54, 0x0600FD8A, 0x0600FDFE, 0,          0,
                                       0x0600FE38, 0x0600FED0};
    for (uint32_t i = 0; i < 17; ++i) m.write32(0x0605AC2C + 4 * i, select_steps[i]);
    m.write32(CourseNumber, 2);
    m.write32(GameState, 2);
    // Marks that the scene load, the race initialisation and the race reset overwrite: the
    // colour-table entry of slot A, the time left and the race time.
    m.write32(SlotAColours, 0);
    std::vector<uint32_t> states;
    uint32_t select_position = 0;
    for (int pass = 0; pass < 4000 && m.read32(GameState) != 16; ++pass) {
        const uint32_t s = m.read32(GameState);
        if (states.empty() || states.back() != s) {
            states.push_back(s);
            if (s == 14) {
                m.write32(TimeLeft, 5);
                m.write32(RaceTime, 12345);
            }
        }
        if (s == 13 && select_position == 0) select_position = m.cd.position;
        main_loop_pass();
    }
    states.push_back(m.read32(GameState));
    EXPECT_EQ(states, (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16}));
    EXPECT_EQ(m.read8(RaceVariant), 0) << "the menu's first entry: the timed race";
    EXPECT_EQ(m.read32(CourseNumber), 0u) << "the course page's first course";
    EXPECT_EQ(m.read8(MusicChoice), 0) << "the music of the chosen course";
    EXPECT_EQ(select_position, 5000u) << "the select screens play CD track 5";
    // The select screens' sound bank: the mailbox's requests around the upload, in order.
    const std::vector<uint32_t> taken = taken_requests(m);
    const uint32_t bank_switch[] = {0xAE0003FF, 0xAE0001FF, 0xAE0005FF, 0xAE0001FF};
    auto at = taken.begin();
    for (uint32_t w : bank_switch) {
        at = std::find(at, taken.end(), w);
        ASSERT_NE(at, taken.end()) << std::hex << w;
    }
    // The select set-up's scene load ran (the select frames picked the course and the
    // music above); the race set-up's initialisation (one lap of 3000 ticks over a base of
    // 30000) and race reset ran.
    EXPECT_EQ(m.read32(SlotAColours),
              m.read32(CommandTableBase) + 8 * m.read32(ColourTableLocation) + 64);
    EXPECT_EQ(m.read32(TimeLeft), 33000u);
    EXPECT_EQ(m.read32(RaceTime), 0u);
}

// The course-object timer as the scene's car-script step finds it.
uint32_t& timer_at_script_step() {
    static uint32_t timer = 0;
    return timer;
}
PortRoutine& script_step() {
    static PortRoutine routine = nullptr;
    return routine;
}
uint32_t timer_noting_script_step(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    timer_at_script_step() = machine()->read32(race::CourseObjectTimer);
    return script_step()(r4, r5, r6, r7);
}

TEST_F(GameStateTest, TheSceneOnCourseTwoSwitchesTheCourseObjectsBeforeTheScriptStep) {
    // Away from segments 440..480 the course-object switch clears the timer; the script step
    // is the scene handler of the car-script state, reached through its table.
    for (uint32_t course : {0u, 2u}) {
        SetUp();
        const uint32_t step = m.read32(SceneHandlerTable[m.read16(CarScriptState)]);
        script_step() = m.ports.at(step).routine;
        m.registerRoutine(step, &timer_noting_script_step, "script step");
        m.write32(CarTable + CarRecord::Segment, 0);
        m.write32(CourseNumber, course);
        m.write32(race::CourseObjectTimer, 77);
        timer_at_script_step() = 1;
        EXPECT_EQ(run(23), 23u);
        EXPECT_EQ(m.read32(race::CourseObjectTimer), course == 2 ? 0u : 77u) << course;
        EXPECT_EQ(timer_at_script_step(), course == 2 ? 0u : 77u) << course;
        TearDown();
    }
}

TEST_F(GameStateTest, ScreenHelpers) {
    // The backdrop shake: no shake up to 1, else the value times -0.5 on odd frames and
    // +0.5 on even ones, as the scroll x of screen 16 (its integer part at image + 0x90).
    const struct {
        uint32_t shake, frame;
        uint16_t x;
    } shakes[] = {{1, 1, 0}, {1, 0, 0}, {2, 1, 0xFFFF}, {2, 0, 1}, {3, 1, 0xFFFE}, {3, 0, 1}};
    for (const auto& c : shakes) {
        m.write16(zra2::Image + 0x90, 0x5555);
        m.write32(CarTable + FlowCar::Shake, c.shake);
        m.write32(GameFrameCounter, c.frame);
        f_0600a084();
        EXPECT_EQ(m.read16(zra2::Image + 0x90), c.x) << c.shake << " on frame " << c.frame;
    }
    EXPECT_EQ(m.read32(zra2::ScreenSelect), 16u);
    EXPECT_EQ(m.read16(zra2::DirtyFlag), 1);
    m.write32(CameraMode, 2);
    f_0600a33c();
    EXPECT_EQ(m.read16(frame::FirstCommandIndex), 7);
    m.write32(CameraMode, 4);
    f_0600a33c();
    EXPECT_EQ(m.read16(frame::FirstCommandIndex), 7);
    m.write32(CourseNumber, 2);
    m.write32(ModeCountdown, 877);
    f_0600a294();
    EXPECT_EQ(m.read16(frame::FirstCommandIndex), 3);
    m.write32(ModeCountdown, 400);
    f_0600a1f6();
    EXPECT_EQ(m.read16(frame::FirstCommandIndex), 4);
    m.write32(ModeIndex, 1); // the run header is written in mode 0 only
    m.write8(RecordedRun + 1, 9);
    f_0600a1b8();
    EXPECT_EQ(m.read8(RecordedRun + 1), 9);
    m.write8(ForcedLevelFlag, 1);
    fixtures::write_screen_text(LogoCodeText, "\x31");
    draw_logo_code_marker();
    EXPECT_EQ(m.read16(fixtures::screen_map(2) + 130), 0x31 - 0x1000 + 0x10000);
}

} // namespace
} // namespace kel::vtr::testing
