// The tripletest and the pacetest on the test game: a player's car that moves
// 1000 a full step and 300 a third, a drawn computer car that moves 50 a
// pass, a pass counter in work RAM; the samples' spacing after each restore,
// the reports of the three modes, and the pacetest's rows.
#include "run_test_game.h"

#include "port/work_ram.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace kel::app::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr uint32_t kPlayer = vtr::CarTable;
constexpr uint32_t kOther = vtr::CarTable + vtr::CarRecord::Size;
constexpr uint32_t kCounter = 0x06050000;

// The race as far as the experiments look at it; scene is the previous-state word.
void race_pass(vtr::Machine& m, uint32_t scene) {
    m.write32(vtr::GameState, 17);
    m.write32(vtr::PreviousGameState, scene);
    m.write32(vtr::ViewedCar, kPlayer);
    m.write32(0x0607EA98, 3);                    // three cars
    m.write32(kOther, 0x00200000);               // drawn
    m.write32(kOther + vtr::CarRecord::Size, 0); // not drawn
    const uint32_t step = m.fullStep || !m.subframeOn ? 1000 : 300;
    m.write32(kPlayer + 16, m.read32(kPlayer + 16) + step);
    m.write32(kOther + 16, m.read32(kOther + 16) + 50);
    m.write16(kCounter, static_cast<uint16_t>(m.read16(kCounter) + 1));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

using TripletestTest = RunFixture;

TEST_F(TripletestTest, ZeroModeSamplesAreSpacedByEveryAfterEachRestore) {
    std::vector<uint32_t> starts; // step counter at the start of each full-step pass
    game_pass = [&](vtr::Machine& machine, uint64_t) {
        if (machine.fullStep) starts.push_back(machine.gameStepCounter);
        race_pass(machine, 0x11);
    };
    Result r = run({"--fields", "60", "--out", out(), "--tripletest", "3", "--tripletest-every",
                    "5", "--tripletest-mode", "zero"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Both passes of a sample start from the same step; samples every 5 steps.
    ASSERT_GE(starts.size(), 4u);
    std::vector<uint32_t> distinct;
    for (size_t i = 0; i < starts.size(); i += 2) {
        ASSERT_LT(i + 1, starts.size());
        EXPECT_EQ(starts[i], starts[i + 1]);
        distinct.push_back(starts[i]);
    }
    for (size_t i = 1; i < distinct.size(); ++i) EXPECT_EQ(distinct[i] - distinct[i - 1], 5u);
    EXPECT_GE(distinct.front(), 5u); // the first waits `every` steps from 0, from field 3 on

    const std::vector<std::string> out_lines = lines_of(r.out);
    ASSERT_EQ(out_lines.size(), 5u) << r.out;
    EXPECT_EQ(out_lines[3], "tripletest: 0 work RAM halfwords differ (most points first):");
    EXPECT_EQ(out_lines[4], "tripletest: " + std::to_string(distinct.size()) +
                                " points (objects: every word equal)");
    EXPECT_EQ(read_text(fs::path(out()) / "tripletest_ram.tsv"), "address\tpoints\n");
    // The run went on as if nothing had happened: one step a field.
    EXPECT_EQ(m.read32(kPlayer + 16), 60u * 1000);
}

TEST_F(TripletestTest, ThirdsModeReport) {
    game_pass = [](vtr::Machine& machine, uint64_t) { race_pass(machine, 0x11); };
    Result r = run({"--fields", "40", "--out", out(), "--tripletest", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> out_lines = lines_of(r.out);
    ASSERT_EQ(out_lines.size(), 5u) << r.out;
    // Samples at steps 7, 14, ..., 35 (40 fields; the one at 42 is never reached).
    const std::string n = "5";
    EXPECT_EQ(out_lines[1], "tripletest: player words moved by a step, by median |thirds - full| "
                            "/ |full - start| (largest): +0x010 0.10");
    EXPECT_EQ(out_lines[2], "tripletest: cpu cars words moved by a step, by median |thirds - "
                            "full| / |full - start| (largest):");
    EXPECT_EQ(out_lines[3], "tripletest: 2 work RAM halfwords moved 3x the full step (most "
                            "points first): 06078b7a:" +
                                n + " 06050000:" + n);
    EXPECT_EQ(out_lines[4], "tripletest: " + n + " points");
    // The computer car's word moved only 50 a step: a largest difference, no row.
    EXPECT_EQ(read_text(fs::path(out()) / "tripletest.tsv"),
              "set\toffset\tpoints\tmedian\tp90\tmax_abs\nplayer\t+0x10\t" + n +
                  "\t0.1\t0.1\t100\n");
    EXPECT_EQ(read_text(fs::path(out()) / "tripletest_ram.tsv"),
              "address\tpoints\n6078b7a\t" + n + "\n6050000\t" + n + "\n");
    EXPECT_EQ(m.read32(kPlayer + 16), 40u * 1000);
    EXPECT_EQ(m.fullStep, 0);
}

TEST_F(TripletestTest, ASceneThatNeverHoldsGivesEmptyTables) {
    game_pass = [](vtr::Machine& machine, uint64_t) { race_pass(machine, 3); };
    Result r = run(
        {"--fields", "30", "--out", out(), "--tripletest", "1", "--tripletest-mode", "original"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_text(fs::path(out()) / "tripletest.tsv"),
              "set\toffset\tpoints\tmedian\tp90\tmax_abs\n");
    EXPECT_EQ(read_text(fs::path(out()) / "tripletest_ram.tsv"), "address\tpoints\n");
    EXPECT_THAT(r.out, HasSubstr("\ntripletest: 0 points (objects: every word equal)\n"));

    // A table that cannot be written fails the run and is named.
    for (const char* table : {"tripletest.tsv", "tripletest_ram.tsv"}) {
        const fs::path dir = fs::path(out()) / (std::string("full-") + table);
        fs::create_directories(dir);
        fs::create_symlink("/dev/full", dir / table);
        Result full = run({"--fields", "30", "--out", dir.string(), "--tripletest", "1",
                           "--tripletest-mode", "original"});
        EXPECT_EQ(full.code, 1) << table;
        EXPECT_EQ(full.err, "pellix: run: cannot replace " + (dir / table).string() +
                                ": it is not a regular file\n");
    }
}

// The player's car drives 100 a step while C is held and drifts 7 sideways;
// in the sub-frame mode a pass is a third of that.
void pace_pass(vtr::Machine& m, uint32_t scene) {
    m.write32(vtr::GameState, 17);
    m.write32(vtr::PreviousGameState, scene);
    m.write32(vtr::ViewedCar, kPlayer);
    m.write32(0x0607EA98, 1);
    m.write32(0x0607EBD0, m.read32(0x0607EBD0) + 1); // race time
    const bool third = m.subframeOn && !m.fullStep;
    const int32_t ahead = (m.pads.words[0] & 0x0200) ? (third ? 33 : 100) : 0;
    m.write32(kPlayer + 24, m.read32(kPlayer + 24) + static_cast<uint32_t>(ahead));
    m.write32(kPlayer + 16, m.read32(kPlayer + 16) + (third ? 2 : 7));
    m.write32(kPlayer + 12, 5000); // speed
}

TEST_F(TripletestTest, PacetestZeroGivesPaceOne) {
    game_pass = [](vtr::Machine& machine, uint64_t) { pace_pass(machine, 17); };
    Result r = run({"--fields", "40", "--out", out(), "--autodrive", "1", "--pacetest", "2",
                    "--pacetest-ticks", "4", "--pacetest-zero", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> rows = lines_of(read_text(fs::path(out()) / "pacetest.tsv"));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0] + "\n", kPacetestHeader);
    for (size_t i = 1; i < rows.size(); ++i) {
        std::vector<std::string> columns;
        std::istringstream row(rows[i]);
        for (std::string c; std::getline(row, c, '\t');) columns.push_back(c);
        ASSERT_EQ(columns.size(), 13u) << rows[i];
        EXPECT_EQ(columns[3], "401") << rows[i]; // dist: four steps of 100 ahead, 7 aside
        EXPECT_EQ(columns[7], "1.000000") << rows[i];
        EXPECT_EQ(columns[8], "0") << rows[i];
    }
    EXPECT_THAT(r.out, HasSubstr("pacetest: " + std::to_string(rows.size() - 1) +
                                 " windows of 4 ticks in " + out() + "/pacetest.tsv\n"));
}

TEST_F(TripletestTest, PacetestInSubframeModeReplaysThePads) {
    game_pass = [](vtr::Machine& machine, uint64_t f) { pace_pass(machine, f < 30 ? 17 : 3); };
    Result r = run({"--fields", "50", "--out", out(), "--autodrive", "1", "--pacetest", "2",
                    "--pacetest-ticks", "3", "--pacetest-trace", "1:18,c"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> rows = lines_of(read_text(fs::path(out()) / "pacetest.tsv"));
    ASSERT_GE(rows.size(), 3u);
    for (size_t i = 1; i < rows.size(); ++i) {
        std::vector<std::string> columns;
        std::istringstream row(rows[i]);
        for (std::string c; std::getline(row, c, '\t');) columns.push_back(c);
        ASSERT_EQ(columns.size(), 13u);
        // Nine thirds of 33 ahead against three steps of 100 (and 18 against 21 aside).
        const double pace = std::stod(columns[7]);
        EXPECT_GT(pace, 0.98) << rows[i];
        EXPECT_LT(pace, 1.0) << rows[i];
        const int64_t field = std::stoll(columns[0]);
        EXPECT_LT(field, 30); // no row for a window the race left
    }
    // The trace: the first window's passes, the car's words at 0x18 (z) and 0xc.
    const std::vector<std::string> trace =
        lines_of(read_text(fs::path(out()) / "pacetest_trace.tsv"));
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "0\t1\t1\t4\t0200\t300\t5000\tsub0");
    for (const std::string& line : trace) EXPECT_EQ(line[0], '0') << line;
}

} // namespace
} // namespace kel::app::testing
