// The whole game flow on the synthetic image: from the game's start-up (its files, the sound
// driver's start, the records load) through the attract demo, the title, the menu and the select
// screens to a race on each course, each to the goal, with the scripted car scene, the results, the
// name entry and the save, and back to the title; the records file written and loaded back; a
// second run the same byte for byte. Reaching a fatal error or an unported routine ends the test's
// process.
#include "port/game_flow.h"

#include "port/modes/0601e2b4_saves.h"
#include "port/modes/modes_ram.h"
#include "port/race/race_ram.h"
#include "vtr/save_file.h"

namespace kel::vtr::testing {
namespace {

using namespace flow;

constexpr uint32_t kRounds = 3;
constexpr uint64_t kPassLimit = 40000;

class GameFlowTest : public MachineTest {
  protected:
    void TearDown() override {
        backup_device(0) = BackupDevice::internal();
        backup_device(1) = BackupDevice::cartridge();
        MachineTest::TearDown();
    }
    FlowRun run() {
        Machine::resetForTest();
        GameFlow flow;
        flow.set_up();
        return run_game_flow(kRounds, kPassLimit);
    }
};

// The NUL-ended name of a ranking entry.
std::string text_at(uint32_t a) {
    std::string out;
    for (uint32_t i = 0; i < 4 && machine()->read8(a + i) != 0; ++i)
        out += static_cast<char>(machine()->read8(a + i));
    return out;
}

// One round from the title: menu, select, race set-up, intro, start, race, goal, goal run,
// the scene of a place among the first three, results, name entry of a record, save, title.
const std::vector<uint32_t> kRound = {6,  7,  12, 13, 14, 15, 16, 17, 20, 21,
                                      22, 23, 24, 25, 26, 27, 30, 4,  5};

TEST_F(GameFlowTest, ARaceOnEachCourseFromTheAttractDemoBackToTheTitle) {
    for (const RoutineInfo& info : routine_table())
        ASSERT_FALSE(info.pending) << "no routine left to stand in: " << std::hex << info.address;
    const FlowRun a = run();
    // The attract demo and the title time out to the logo, which leads to the attract demo
    // of the next course; then START.
    std::vector<uint32_t> expected = {2, 3, 4, 5, 0, 1, 2, 3, 4, 5};
    for (uint32_t k = 0; k < kRounds; ++k)
        expected.insert(expected.end(), kRound.begin(), kRound.end());
    EXPECT_EQ(a.states, expected);
    EXPECT_EQ(a.courses, (std::vector<uint32_t>{0, 1, 2})) << "the select screens' course";
    EXPECT_LT(a.passes, kPassLimit);
    EXPECT_FALSE(a.stuck) << "a wait never ended";

    // The records file: written at each save with the entered name at the top of each
    // course's ranking (the scene's 2D screen marks the race finished again after its race
    // reset) and over its lap record; loaded back into cleared tables through the start-up's
    // load.
    ASSERT_EQ(a.save.size(), kFileSize);
    std::vector<uint8_t> file;
    std::string err;
    ASSERT_TRUE(build_save_file(file, err)) << err;
    backup_device(0) = BackupDevice::internal();
    ASSERT_TRUE(parse_save_image(file, err)) << err;
    for (uint32_t k = 0; k < 240 * 9; ++k) m.write8(kFlowRankings + k, 0);
    for (uint32_t k = 0; k < 8 * 6; ++k) m.write8(kFlowRecordBlocks + k, 0);
    f_0601f936();
    EXPECT_EQ(m.read8(BackupStatus), 0) << "the file was found and read";
    for (uint32_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(::testing::Message() << "course " << c);
        const uint32_t ranking = kFlowRankings + 240 * 3 * c; // mode 0
        EXPECT_EQ(text_at(ranking), "PPP");
        EXPECT_LT(m.read32(ranking + RankingEntry::Total), 20000u);
        EXPECT_EQ(text_at(ranking + RankingEntry::Size), "R10") << "the old first, one down";
        EXPECT_EQ(m.read32(ranking + RankingEntry::Size + RankingEntry::Total), 20000u);
        const uint32_t lap = kFlowRecordBlocks + 8 * 2 * c; // the course's lap record
        EXPECT_EQ(text_at(lap), "PPP");
        EXPECT_LT(m.read32(lap + RecordBlock::BestLap), 20000u);
        EXPECT_EQ(text_at(kFlowRecordBlocks + 8 * (2 * c + 1)), numbered("BL", 2 * c + 1));
    }
    EXPECT_EQ(backup_device(0).saves.at(kSaveName).data, a.save) << "loading leaves the file";

    const FlowRun b = run();
    EXPECT_EQ(b.states, a.states);
    EXPECT_TRUE(a.workRamHigh == b.workRamHigh) << "work RAM high differs";
    EXPECT_TRUE(a.workRamLow == b.workRamLow) << "work RAM low differs";
    EXPECT_TRUE(a.save == b.save) << "the records file differs";
}

// The attract demo's and the scene's frames step the car script by its state: the script's
// start (state 0) places its cars and goes on to its events (state 2); in the scene it also
// sets up the 2D screen, which restarts the spawn list.
TEST_F(GameFlowTest, TheAttractAndSceneFramesStepTheCarScriptByItsState) {
    struct Case {
        uint32_t state;
        uint16_t spawnIndex; // after the frame, from a spent list (21)
    };
    for (const Case& c : {Case{3, 21}, Case{23, 0}}) {
        SCOPED_TRACE(::testing::Message() << "GameState " << c.state);
        Machine::resetForTest();
        GameFlow flow;
        flow.set_up();
        m.write32(GameState, c.state);
        m.write32(GameStateMask, 1u << c.state);
        m.write32(ModeCountdown, 500);
        m.write16(CarScriptState, 0);
        m.write16(SceneSpawnIndex, 21);
        m.call(kHandlers[c.state], 0, 0, 0);
        EXPECT_EQ(m.read16(CarScriptState), 2);
        EXPECT_EQ(m.read32(race::CarCount), 1u) << "the first script's two cars";
        EXPECT_EQ(m.read16(SceneSpawnIndex), c.spawnIndex);
    }
}

} // namespace
} // namespace kel::vtr::testing
