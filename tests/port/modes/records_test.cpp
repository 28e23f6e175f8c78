// Records and saves: the record decision and the ranking insertion, the records file through
// the machine's MEMO routines and backup memories (start-up load outcomes, saves and the
// save file round trip), the date bytes and the backup status screen.
#include "fixtures/screen_memory.h"
#include "port/core/core_ram.h"
#include "port/modes/0601ab8c_best_records.h"
#include "port/modes/0601e2b4_saves.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"
#include "vtr/backup.h"
#include "vtr/hooks.h"
#include "vtr/memo.h"
#include "vtr/save_file.h"

namespace kel::vtr::testing {
namespace {

using namespace modes;

constexpr uint32_t kRankings = 0x060C0000; // 9 tables of 240 bytes
constexpr uint32_t kBlocks = 0x060C1000;   // 6 blocks of 8 bytes
// The parts add up to the size: header 16, rankings 9 x 240 = 2160 (to 2176), blocks 6 x 8 = 48
// (to 2224), checkpoints 64 (to 2288), best totals 9 x 4 = 36 (to 2324), settings 72 (to 2396) and
// four zero bytes. The offsets the tests look at follow from this, so a change to one part moves
// those after it.
constexpr uint32_t kFileSize = 2400;
constexpr uint32_t kClock = 0x060A4CE0;
// Exactly 16 characters, the whole header field: the ranking tables start at file offset 16, with
// no NUL between.
const std::string kHeader = "PELLIX RECORDS01";
// Eleven characters, the longest name that still leaves room for its NUL in a 12-byte name slot.
const std::string kName = "RECORDSFILE";

// Address of entry n (0 to 19) of ranking table k (0 to 8), without a range check: n = 20 is
// already entry 0 of the next table. Within an entry the name is at +0, the total at +4 and four
// single bytes at +8.
uint32_t entry(uint32_t k, uint32_t n) {
    return kRankings + 240 * k + RankingEntry::Size * n;
}

// Gives each test empty backup memories, the game data that describes the records file, and tables
// filled with seed 1. The tests then call the game's routines by address and look at work RAM, the
// stored save or the screen map.
class RecordsTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        // The devices are reached through a function and outlive the fixture object, so they are
        // put back to new both here and in TearDown; otherwise a save or a changed block count
        // would carry over into the next test.
        backup_device(0) = BackupDevice::internal();
        backup_device(1) = BackupDevice::cartridge();
        saves_changed_hook = nullptr;
        m.write32(memo_init_vector_word, 0x1158);
        register_memo(m);
        fixtures::write_screen_data();
        // The game's data of the records file.
        fixtures::write_screen_text(RecordsHeader, kHeader);
        fixtures::write_screen_text(SaveNames, kName);
        fixtures::write_screen_text(SaveComments, "BEST TIMES");
        m.write32(SaveSizes[0], kFileSize);
        m.write32(LibraryClearWord, 0x060B0000);
        m.write32(FreshHeaderWord, SaveBuffer);
        m.write32(MemoWorkWord1, 0x060B4000);
        m.write32(MemoWorkWord2, 0x060B5000);
        // The list is stepped by two words per table, so only its even words are set here: table 3
        // is found through word 6.
        for (uint32_t k = 0; k < 9; ++k) m.write32(RankingList[2 * k], kRankings + 240 * k);
        for (uint32_t k = 0; k < 6; ++k) m.write32(RecordBlockList[k], kBlocks + 8 * k);
        // Each of the 17 texts carries its own number, so a text read back from the screen tells
        // which list entry was drawn.
        for (uint32_t j = 0; j < 17; ++j) {
            m.write32(StatusTexts[j], 0x060CA000 + 32 * j);
            std::string text = "T";
            text += std::to_string(j); // appended: GCC's -Wrestrict misreads "T" + string
            fixtures::write_screen_text(0x060CA000 + 32 * j, text);
        }
        // The date routine finds the clock bytes through this pointer, so it must be set before a
        // save is dated.
        m.write32(frame::PeripheralClockOther, kClock);
        setClock(0x20, 0x26, 0x1, 0x12, 0x19, 0x05, 0x17);
        fillTables(1);
    }
    void TearDown() override {
        // A test may leave a hook that captures its own local variables by reference; it must be
        // gone before anything can call it after that test.
        saves_changed_hook = nullptr;
        backup_device(0) = BackupDevice::internal();
        backup_device(1) = BackupDevice::cartridge();
        ModesTest::TearDown();
    }
    // Stores the clock bytes in descending order, century at +6 down to minute at +1. The values
    // are BCD, except the month, which is one hexadecimal digit.
    void setClock(uint8_t century, uint8_t year, uint8_t weekday, uint8_t month, uint8_t day,
                  uint8_t hour, uint8_t minute) {
        m.write8(kClock + 6, century);
        m.write8(kClock + 5, year);
        // Weekday and month share a byte: weekday 6 and month 0x0C give 0x6C.
        m.write8(kClock + 4, static_cast<uint8_t>(weekday << 4 | month));
        m.write8(kClock + 3, day);
        m.write8(kClock + 2, hour);
        m.write8(kClock + 1, minute);
    }
    // Rankings 1000, 2000, ... in every table, blocks, checkpoints, totals and settings
    // that differ by seed.
    void fillTables(uint32_t seed) {
        // The seed goes into the totals, laps and most other values, so a value read later tells
        // which filling it came from: 5007 in entry 4 is seed 7, 5002 is seed 2.
        for (uint32_t k = 0; k < 9; ++k)
            for (uint32_t n = 0; n < 20; ++n) {
                m.write32(entry(k, n), 0x41424300 + seed);
                // The totals rise with n, which keeps the table sorted, as the insertion expects
                // to find it.
                m.write32(entry(k, n) + 4, 1000 * (n + 1) + seed);
                // The lowest byte, at +11, is the entry's original row number. It lets the
                // insertion test see what was moved and what was left in place.
                m.write32(entry(k, n) + 8, 0x01020300 + n);
            }
        for (uint32_t k = 0; k < 6; ++k) {
            m.write32(kBlocks + 8 * k, 0x58595A00);
            // The lap depends on the block as well as the seed: block 5 with seed 7 holds 5000 + 7
            // + 5 = 5012.
            m.write32(kBlocks + 8 * k + 4, 5000 + seed + k);
        }
        for (uint32_t i = 0; i < 64; ++i)
            m.write8(CheckpointRecords.addr + i, static_cast<uint8_t>(seed + i));
        for (uint32_t i = 0; i < 9; ++i) m.write32(BestTotals[i], 90000 + seed + i);
        // These five settings do not depend on the seed and lie inside the limits the load applies
        // (2, 4, 4, 4 and 1), so a load brings them back unchanged.
        m.write32(ModeIndex, 1);
        m.write32(DifficultyOption, 2);
        m.write32(TimeSetting, 3);
        m.write8(CarUnlockA, static_cast<uint8_t>(seed));
        m.write8(ButtonPage, 4);
        m.write8(AudioOutput, 1);
        // Covers 0x06060D40 to 0x06060D77 with bytes that rise by one, so areas swapped or shifted
        // in the file show up.
        for (uint32_t i = 0; i < 0x38; ++i)
            m.write8(0x06060D40 + i, static_cast<uint8_t>(seed * 3 + i));
    }
    // A copy of the records file's bytes in the internal memory, or an empty vector when there is
    // no such save. It looks the name up with find, so that asking does not create the save.
    std::vector<uint8_t> savedData() {
        auto it = backup_device(0).saves.find(kName);
        if (it == backup_device(0).saves.end()) return {};
        return it->second.data;
    }
    // The file keeps the machine's big-endian order. There is no bounds check, so the size has to
    // be asserted before reading at an offset.
    uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
        return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 |
               d[at + 3];
    }
    // Writes a records file of the current tables to the internal memory, then puts
    // seed's tables into work RAM.
    void storeFileOf(uint32_t fileSeed, uint32_t ramSeed) {
        // Needs an internal memory without a records file: with one present, the same start-up
        // call loads it over the tables instead of writing them. A failed assertion here leaves
        // only this helper, and the calling test goes on.
        fillTables(fileSeed);
        f_0601f936(); // fresh start: writes the current tables
        ASSERT_EQ(m.read8(BackupStatus), 0);
        fillTables(ramSeed);
    }
};

// ---- Record decision and insertion ----

class RecordDecisionTest : public RecordsTest {
  protected:
    // Sets the race result that the record decision reads. The lap is signed so that a test can
    // pass a negative time, which is stored as its bit pattern.
    void race(uint32_t course, uint32_t total, int32_t lap, uint32_t finished) {
        m.write32(CourseNumber, course);
        m.write32(RaceTotal, total);
        m.write32(GoalBestLap, static_cast<uint32_t>(lap));
        m.write32(RaceFinished, finished);
    }
};

// Two steps are checked: f_0601abc6 decides and sets the flag, then f_0601ac7c makes the entry.
// With 5500, entries 0 to 4 (1001 to 5001) are better and entry 5 (6001) is worse, so the new
// entry is number 5.
TEST_F(RecordDecisionTest, InsertionPlacesTheTotalBelowEqualOnesAndDropsTheTwentieth) {
    struct Case {
        uint32_t total;
        uint32_t finished;
        int32_t place; // -1: no entry
    };
    // Table (course 1, mode 1) = k 4: totals 1001, 2001, ..., 20001.
    const Case cases[] = {
        {20001, 1, -1},               // equal to the 20th: not a record
        {5500, 1, 5},   {6001, 1, 6}, // equal to entry 5 goes in as entry 6
        {1, 1, 0},      {19999, 1, 19}, {5500, 0, -1},
    };
    for (const Case& c : cases) {
        // An insertion shifts the table, so it is filled again for each case.
        fillTables(1);
        race(1, c.total, 0, c.finished);
        m.write32(CarChoice, 3);
        m.write8(ReverseLapFlag, 1);
        m.write32(frame::RaceKind, 0);
        f_0601abc6();
        EXPECT_EQ(m.read8(RankingFlag), c.place >= 0 ? 1 : 0) << c.total;
        f_0601ac7c();
        SCOPED_TRACE(c.total);
        // Without a record the pointer is cleared, so the name entry has no candidate to write a
        // name into, and the last total is still the old one.
        if (c.place < 0) {
            EXPECT_EQ(m.read32(RankingEntryPtr), 0u);
            EXPECT_EQ(m.read32(entry(4, 19) + 4), 20001u);
            continue;
        }
        const uint32_t n = static_cast<uint32_t>(c.place);
        EXPECT_EQ(m.read32(RankingEntryPtr), entry(4, n));
        EXPECT_EQ(m.read8(RankingPlace), n);
        // The name stays empty at this point; the name entry writes it later through
        // RankingEntryPtr.
        EXPECT_EQ(m.read32(entry(4, n)), 0u);
        EXPECT_EQ(m.read32(entry(4, n) + 4), c.total);
        // The filling left 1, 2 and 3 in these three bytes, so reading 3, 1 and 0 shows that all
        // of them are written. The first is the car code, here equal to CarChoice.
        EXPECT_EQ(m.read8(entry(4, n) + 8), 3);
        EXPECT_EQ(m.read8(entry(4, n) + 9), 1);
        EXPECT_EQ(m.read8(entry(4, n) + 10), 0);
        EXPECT_EQ(m.read8(entry(4, n) + 11), n) << "not written by the insertion";
        // Entry 19 has no successor in its table; n + 1 would be the first entry of the next one.
        if (n < 19) {
            EXPECT_EQ(m.read32(entry(4, n + 1) + 4), 1000 * (n + 1) + 1) << "moved down";
            EXPECT_EQ(m.read8(entry(4, n + 1) + 11), n) << "the unwritten byte moves too";
        }
        EXPECT_EQ(m.read32(entry(4, 0) + 4), n == 0 ? c.total : 1001u);
    }
}

// The lap record is decided apart from the total: an unfinished race still earns one. The block
// index is 2 x course + race kind, here 4, which holds 5000 + 1 + 4 = 5005.
TEST_F(RecordDecisionTest, LapRecordsAndTheUnfinishedRace) {
    race(2, 50000, 4000, 0); // block (2, 0) holds 5005
    f_0601abc6();
    EXPECT_EQ(m.read8(RankingFlag), 0);
    EXPECT_EQ(m.read8(LapFlag), 1);
    f_0601ac7c();
    EXPECT_EQ(m.read32(LapBlockPtr), kBlocks + 8 * 4);
    EXPECT_EQ(m.read32(kBlocks + 8 * 4 + 4), 4000u);
    // Zero would beat any stored lap if it were only compared, so a lap has to be above zero to
    // count. The negative lap further down checks the same rule.
    race(2, 50000, 0, 1); // no lap time
    f_0601abc6();
    EXPECT_EQ(m.read8(LapFlag), 0);
    f_0601ac7c();
    EXPECT_EQ(m.read32(LapBlockPtr), 0u);
    race(2, 50000, -5, 1);
    f_0601abc6();
    EXPECT_EQ(m.read8(LapFlag), 0);
}

// With race kind 1 the decision itself writes the lap block and the best total, without waiting
// for f_0601ac7c. The two laps differ by one, 3000 and 2999, to show which of them goes into which
// record.
TEST_F(RecordDecisionTest, RaceKindOneUpdatesItsRecordsAtOnce) {
    m.write32(frame::RaceKind, 1);
    race(0, 80000, 3000, 1);
    m.write32(FirstCarBestLap, 2999);
    f_0601abc6();
    EXPECT_EQ(m.read32(kBlocks + 8 * 1 + 4), 2999u) << "block (0, 1) takes the first car's lap";
    EXPECT_EQ(m.read32(BestTotals[1]), 80000u);
    EXPECT_EQ(m.read8(LapFlag), 1) << "the kind-0 block still goes through the name entry";
    // The HUD values are fetched from the records just updated, so this has to come after the
    // decision.
    f_0601ab8c();
    EXPECT_EQ(m.read32(HudBestTotal), 80000u);
    EXPECT_EQ(m.read32(HudBestLap), 2999u);
    // 70000 would beat the stored 80000; only the unfinished race keeps it out.
    race(0, 70000, 3000, 0); // an unfinished race keeps the best total
    f_0601abc6();
    EXPECT_EQ(m.read32(BestTotals[1]), 80000u);
}

TEST_F(RecordDecisionTest, CarCodes) {
    struct Case {
        uint32_t choice, transmission;
        uint8_t extra, mirror;
        uint32_t code;
    };
    // MirrorFlag adds 12: choice 9 becomes 21. With AlternateVehicle set the choice no longer
    // counts: choice 3 gives 11, and choice 0 with the mirror gives 11 + 12 = 23.
    const Case cases[] = {{3, 0, 0, 0, 3}, {3, 1, 1, 0, 11}, {9, 0, 0, 1, 21}, {0, 1, 1, 1, 23}};
    for (const Case& c : cases) {
        m.write32(CarChoice, c.choice);
        m.write32(TransmissionChoice, c.transmission);
        m.write8(AlternateVehicle, c.extra);
        m.write8(MirrorFlag, c.mirror);
        EXPECT_EQ(f_0601ae2c(), c.code);
    }
}

// ---- Start-up load outcomes ----

TEST_F(RecordsTest, AFreshStartWritesTheCurrentTablesToTheFirstDeviceWithRoom) {
    // No file exists yet, so the start-up call writes one from the tables of seed 1.
    f_0601f936();
    EXPECT_EQ(m.read8(BackupStatus), 0);
    EXPECT_EQ(m.read8(SaveAssigned[0]), 1);
    EXPECT_EQ(m.read8(SaveDeviceIndex[0]), 0);
    const std::vector<uint8_t> d = savedData();
    // Fatal on purpose, since the reads below index the vector without a check.
    ASSERT_EQ(d.size(), kFileSize);
    EXPECT_EQ(std::string(d.begin(), d.begin() + 16), kHeader);
    EXPECT_EQ(be32(d, 16 + 4), 1001u);                      // ranking 0 entry 0
    EXPECT_EQ(be32(d, 16 + 240 * 8 + 12 * 19 + 4), 20001u); // ranking 8 entry 19
    EXPECT_EQ(be32(d, 2176 + 4), 5001u);
    EXPECT_EQ(d[2224], 1);
    EXPECT_EQ(be32(d, 2288), 90001u);
    EXPECT_EQ(be32(d, 2324), 1u); // mode
    EXPECT_EQ(be32(d, 2328), 2u); // difficulty
    EXPECT_EQ(be32(d, 2332), 3u); // time
    EXPECT_EQ(d[2336], 1);        // unlock bits
    EXPECT_EQ(d[2338], 4);        // layout
    EXPECT_EQ(d[2339], 1);        // audio output
    EXPECT_EQ(d[2340], 3 + 4);    // first area of the masks: 0x06060D44
    EXPECT_EQ(d[2344], 3 + 0);    // then 0x06060D40
    EXPECT_EQ(std::count(d.begin() + 2396, d.end(), 0), 2400 - 2396);
    // Every settings area, in the file's order.
    const std::pair<uint32_t, uint32_t> areas[16] = {
        {0x0605AD00, 4}, {0x0605AD04, 4}, {0x0605AD0C, 4}, {0x0605AB16, 2},
        {0x0605D240, 2}, {0x06060D44, 4}, {0x06060D40, 4}, {0x06060D48, 8},
        {0x06060D54, 4}, {0x06060D58, 4}, {0x06060D50, 4}, {0x06060D60, 4},
        {0x06060D5C, 4}, {0x06060D64, 8}, {0x06060D70, 8}, {0x06060D6C, 4},
    };
    // Walks the file from the end of the best totals. The areas sum to 72 bytes, so the walk must
    // end at 2396, where the zero bytes begin.
    size_t at = 2324;
    for (const auto& [address, bytes] : areas)
        for (uint32_t i = 0; i < bytes; ++i, ++at)
            EXPECT_EQ(d[at], m.read8(address + i)) << std::hex << address << " + " << i;
    EXPECT_EQ(at, 2396u);
    const BackupSave& s = backup_device(0).saves.at(kName);
    // In the directory record the comment follows the 12 bytes of the name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.dir.data() + 12)), "BEST TIMES");
    EXPECT_EQ(pad_script().requests.size(), 0u) << "no status screen";
}

// The file holds seed 7 and work RAM seed 2 before the load, so the values expected below can only
// come from the file.
TEST_F(RecordsTest, AnIntactFileReplacesTheTablesAndSettings) {
    storeFileOf(7, 2);
    f_0601f936();
    EXPECT_EQ(m.read8(BackupStatus), 0);
    EXPECT_EQ(m.read32(entry(3, 4) + 4), 5007u);
    EXPECT_EQ(m.read32(kBlocks + 8 * 5 + 4), 5012u);
    EXPECT_EQ(m.read8(CheckpointRecords.addr + 63), 7 + 63);
    EXPECT_EQ(m.read32(BestTotals[8]), 90015u);
    EXPECT_EQ(m.read8(CarUnlockA), 7);
    EXPECT_EQ(m.read8(0x06060D77), 21 + 0x37);
}

// The first start-up call finds no file and writes the settings without limiting them; the second
// finds that file and limits what it loads.
TEST_F(RecordsTest, SettingsOutsideTheirRangesAreClampedWhenLoaded) {
    fillTables(3);
    m.write32(ModeIndex, 7);
    // Ends as 4, the upper limit, so the value is compared as a large unsigned number and not as
    // -1.
    m.write32(TimeSetting, 0xFFFFFFFF);
    m.write32(DifficultyOption, 5);
    m.write8(ButtonPage, 200);
    m.write8(AudioOutput, 2);
    f_0601f936(); // the fresh file holds them as they are
    // Cleared so that the 2 expected below must come from the load, 7 being limited to 2.
    m.write32(ModeIndex, 0);
    f_0601f936();
    EXPECT_EQ(m.read32(ModeIndex), 2u);
    EXPECT_EQ(m.read32(TimeSetting), 4u);
    EXPECT_EQ(m.read32(DifficultyOption), 4u);
    EXPECT_EQ(m.read8(ButtonPage), 4);
    EXPECT_EQ(m.read8(AudioOutput), 1);
}

TEST_F(RecordsTest, AForeignFileLeavesTheTablesAndShowsTheStatusUntilStart) {
    storeFileOf(7, 2);
    backup_device(0).saves.at(kName).data[15] ^= 1; // one header byte differs
    // Three frames without input come first, so the status screen has to wait; START is newly
    // pressed in the fourth.
    pad_script().frames = {{}, {}, {}, {0, kStart, 0}};
    f_0601f936();
    EXPECT_EQ(m.read8(BackupStatus), 8);
    EXPECT_EQ(m.read32(entry(3, 4) + 4), 5002u);
    EXPECT_EQ(m.read8(CarUnlockA), 2);
    EXPECT_EQ(m.read8(SaveAssigned[0]), 1) << "the next save overwrites the file";
    EXPECT_EQ(fixtures::read_screen_text(3, 896, 3), "T11");
    EXPECT_EQ(m.read16(fixtures::screen_map(3) + 920), fixtures::kGraphicCellBase + 179);
    EXPECT_EQ(m.read16(fixtures::screen_map(3) + 2258), fixtures::kGraphicCellBase + 178);
    EXPECT_EQ(m.read16(0x25E7FFFE), 0x7C00);
    // Display off, status drawn, display on, plain frames until START, then off again.
    ASSERT_FALSE(pad_script().requests.empty());
    EXPECT_EQ(pad_script().requests.front() & 0x80000000u, 0x80000000u);
    EXPECT_EQ(m.read32(frame::VblankRequestMask) & 0x80000000u, 0x80000000u);
    EXPECT_EQ(pad_script().next, 2u + 3u);
}

TEST_F(RecordsTest, AStoredFileOfAnotherSizeIsAFailedReadAndCopiesNothing) {
    // Larger: its data would reach the ZRA2 register image beyond the save buffer. Shorter:
    // a valid header before a tail the buffer kept. Either way the tables stay.
    const uint32_t past = zra2::Image + 16 - SaveBuffer;
    // The first size is the distance from the save buffer to 16 bytes into the register image, so
    // an unlimited copy would overwrite the word at +8 that is compared below. The other two miss
    // the right size by one byte each way.
    for (uint32_t size : {past, kFileSize + 1, kFileSize - 1}) {
        SCOPED_TRACE(size);
        storeFileOf(7, 2);
        std::vector<uint8_t>& data = backup_device(0).saves.at(kName).data;
        data.resize(size, 0xEE);
        const std::vector<uint8_t> stored = data;
        const uint32_t image = m.read32(zra2::Image + 8);
        // A marker directly behind the buffer: even the file that is one byte too long would
        // change it.
        m.write32(SaveBuffer + kFileSize, 0x12345678);
        // The position in the script runs on with the frames, so each round starts with a new
        // script.
        pad_script() = PadScript{};
        pad_script().frames = {{0, kStart, 0}};
        f_0601f936();
        EXPECT_EQ(m.read8(BackupStatus), 8);
        EXPECT_EQ(m.read32(entry(3, 4) + 4), 5002u);
        EXPECT_EQ(m.read8(CarUnlockA), 2);
        EXPECT_EQ(m.read32(zra2::Image + 8), image);
        EXPECT_EQ(m.read32(SaveBuffer + kFileSize), 0x12345678u);
        EXPECT_EQ(backup_device(0).saves.at(kName).data, stored) << "kept until the next save";
        EXPECT_EQ(m.read8(SaveAssigned[0]), 1) << "the next save overwrites the file";
        // storeFileOf writes only when no file is there, so the file has to go before the next
        // round.
        backup_device(0).saves.clear();
    }
}

// Takes both saves out to save-file bytes and back in. A records file of the wrong size must not
// make the parser reject the file or lose the save beside it.
TEST_F(RecordsTest, ASaveFileWithAMisSizedRecordsFileKeepsItsOtherSaves) {
    storeFileOf(7, 2);
    backup_device(0).saves.at(kName).data.resize(kFileSize * 4, 0xEE);
    BackupSave other;
    std::copy_n("RUN", 3, other.dir.begin());
    // The low byte of the big-endian size field, which has to agree with the three data bytes.
    other.dir[memo_dir::size + 3] = 3;
    other.data = {1, 2, 3};
    backup_device(0).saves["RUN"] = other;
    std::vector<uint8_t> file;
    std::string err;
    ASSERT_TRUE(build_save_file(file, err)) << err;
    // Emptied first, so whatever is found afterwards was brought back by the parser.
    backup_device(0) = BackupDevice::internal();
    ASSERT_TRUE(parse_save_image(file, err)) << err;
    ASSERT_EQ(backup_device(0).saves.count("RUN"), 1u);
    EXPECT_EQ(backup_device(0).saves.at("RUN").data, (std::vector<uint8_t>{1, 2, 3}));
    pad_script().frames = {{0, kStart, 0}};
    f_0601f936();
    EXPECT_EQ(m.read8(BackupStatus), 8);
    EXPECT_EQ(m.read32(entry(3, 4) + 4), 5002u);
    // The next save replaces the file with one of the right size; the other save stays.
    EXPECT_EQ(f_0601f8c0(), 1u);
    EXPECT_EQ(savedData().size(), kFileSize);
    EXPECT_EQ(backup_device(0).saves.count("RUN"), 1u);
}

TEST_F(RecordsTest, NoDeviceWithRoomWritesNothingAndLaterSavesSaySo) {
    // The device is present but gets no room mark, so the file is never assigned to it.
    backup_device(0).blockCount = 20; // too small for the file
    pad_script().frames = {{0, kStart, 0}};
    f_0601f936();
    EXPECT_EQ(m.read8(BackupStatus), 4);
    EXPECT_EQ(m.read8(SaveAssigned[0]), 0);
    EXPECT_TRUE(backup_device(0).saves.empty());
    EXPECT_EQ(fixtures::read_screen_text(3, 128, 2), "T0");
    EXPECT_EQ(fixtures::read_screen_text(3, 3200, 3), "T16");
    // The save of GameState 30 reports the missing device instead of success.
    EXPECT_EQ(f_0601f8c0(), 0u);
    EXPECT_EQ(m.read8(BackupStatus), 4);
    EXPECT_TRUE(backup_device(0).saves.empty());
    EXPECT_EQ(m.read16(zra2::Image) & 0x8000, 0x8000) << "display on again after the screen";
}

// Status 4 is no device with room, 8 a file that cannot be used, 12 a failed write. The status is
// set by hand and the screen drawn directly, without going through a load or save.
TEST_F(RecordsTest, TheStatusScreenPutsEveryRowAtItsMapOffset) {
    // Each status's rows: a string j (the text "Tj") or a graphic entry at a map offset.
    struct Item {
        uint32_t offset;
        int text; // j, or -1 for a graphic entry
        uint32_t graphic;
    };
    struct Case {
        uint8_t status;
        std::vector<Item> items;
    };
    const Case cases[] = {
        {4,
         {{128, 0, 0},
          {152, -1, 179},
          {384, 1, 0},
          {640, 2, 0},
          {662, -1, 178},
          {1024, 3, 0},
          {1280, 4, 0},
          {1334, -1, 178},
          {1536, 5, 0},
          {1792, 6, 0},
          {1840, -1, 178},
          {2048, 7, 0},
          {2304, 8, 0},
          {2560, 9, 0},
          {2816, 10, 0},
          {2830, -1, 178},
          {3200, 16, 0},
          {3282, -1, 178}}},
        {8,
         {{896, 11, 0},
          {920, -1, 179},
          {1280, 12, 0},
          {1310, -1, 178},
          {1664, 13, 0},
          {1714, -1, 178},
          {2176, 16, 0},
          {2258, -1, 178}}},
        {12,
         {{1152, 14, 0},
          {1176, -1, 179},
          {1536, 15, 0},
          {1568, -1, 178},
          {2048, 16, 0},
          {2130, -1, 178}}},
    };
    for (const Case& c : cases) {
        m.write8(BackupStatus, c.status);
        f_0601f9cc();
        for (const Item& i : c.items) {
            SCOPED_TRACE(int(c.status));
            SCOPED_TRACE(i.offset);
            if (i.text >= 0) {
                std::string t = "T";
                t += std::to_string(i.text);
                EXPECT_EQ(fixtures::read_screen_text(3, i.offset, static_cast<uint32_t>(t.size())),
                          t);
            } else {
                EXPECT_EQ(m.read16(fixtures::screen_map(3) + i.offset),
                          fixtures::kGraphicCellBase + i.graphic);
            }
        }
    }
}

// The file size is varied instead of the device's free space, and the scan is run again for each
// case. The limit is inclusive: 32 spare bytes are enough, 31 are not.
TEST_F(RecordsTest, ADeviceHasRoomWithTheFileSizeAndThirtyTwoBytesFree) {
    f_0601e2b4();                           // the library start and its scan
    const uint32_t e = BackupDeviceEntries; // the internal memory's entry
    const uint32_t free = m.read32(e + BackupDeviceEntry::FreeBytes);
    // Keeps the file size worked out below above zero for the largest spare value, 33.
    ASSERT_GT(free, 64u);
    struct Case {
        uint32_t spare; // free bytes less the file size
        uint8_t room;
    };
    for (const Case& c : {Case{31, 0}, Case{32, 1}, Case{33, 1}, Case{0, 0}}) {
        m.write32(SaveSizes[0], free - c.spare);
        f_0601e37c();
        EXPECT_EQ(m.read8(e + BackupDeviceEntry::Room), c.room) << c.spare;
    }
    m.write32(SaveSizes[0], kFileSize);
}

TEST_F(RecordsTest, TheScanTakesTheSlotsWhoseFirstDeviceWordIsSet) {
    backup_device(1).present = 1;
    f_0601e2b4();
    // Slot 0 with only its second word set is no device; slot 1 stands for device 1.
    m.write16(BackupDeviceTable[0].addr, 0);
    // The table is changed after the library start, which fills it, and f_0601e37c then scans it
    // again.
    m.write16(BackupDeviceTable[0].addr + 2, 1);
    m.write16(BackupDeviceTable[1].addr, 1);
    m.write16(BackupDeviceTable[1].addr + 2, 0);
    m.write16(BackupDeviceTable[2].addr, 0);
    f_0601e37c();
    // Entries are packed and do not follow the slot number: slot 1 is the one device found, so it
    // takes entry 0.
    EXPECT_EQ(m.read16(BackupDeviceCount), 1u);
    EXPECT_EQ(m.read16(BackupDeviceEntries + BackupDeviceEntry::Device), 1u);
}

TEST_F(RecordsTest, TheCartridgeIsUsedWhenTheInternalMemoryHasNoRoom) {
    backup_device(0).blockCount = 20;
    backup_device(1).present = 1;
    f_0601f936();
    EXPECT_EQ(m.read8(BackupStatus), 0);
    EXPECT_EQ(m.read8(SaveDeviceIndex[0]), 1);
    EXPECT_EQ(backup_device(1).saves.count(kName), 1u);
}

// With the skip byte set the call reports success but neither loads nor writes, so the device
// stays empty.
TEST_F(RecordsTest, ALoadCanBeSkippedByTheGamesData) {
    m.write8(LoadSkip, 1);
    f_0601f936();
    EXPECT_EQ(m.read8(BackupStatus), 0);
    EXPECT_TRUE(backup_device(0).saves.empty());
}

// ---- Saves ----

TEST_F(RecordsTest, SaveToSaveFileBytesAndBackThroughTheMemoRoutines) {
    int changes = 0;
    saves_changed_hook = [&] { ++changes; };
    f_0601f936();
    fillTables(9);
    EXPECT_EQ(f_0601f8c0(), 1u);
    // One change for the file written at start-up and one for the save after it.
    EXPECT_EQ(changes, 2);
    std::vector<uint8_t> file;
    std::string err;
    ASSERT_TRUE(build_save_file(file, err)) << err;
    backup_device(0) = BackupDevice::internal();
    ASSERT_TRUE(parse_save_image(file, err)) << err;
    // Overwrites the tables with another seed, so that 20009 and 90009 can only come from the
    // restored file.
    fillTables(4);
    f_0601f936();
    EXPECT_EQ(m.read8(BackupStatus), 0);
    EXPECT_EQ(m.read32(entry(8, 19) + 4), 20009u);
    EXPECT_EQ(m.read32(BestTotals[0]), 90009u);
    EXPECT_EQ(m.read8(CarUnlockA), 9);
}

// The file was assigned to the device while it still had room. That makes this a write that fails,
// status 12, and not a missing device, status 4.
TEST_F(RecordsTest, AFailedWriteGivesStatusTwelveAndTheStatusScreen) {
    f_0601f936();
    backup_device(0).blockCount = 20; // the file no longer fits
    EXPECT_EQ(f_0601f8c0(), 0u);
    EXPECT_EQ(m.read8(BackupStatus), 12);
    EXPECT_EQ(fixtures::read_screen_text(3, 1152, 3), "T14");
    EXPECT_EQ(fixtures::read_screen_text(3, 2048, 3), "T16");
}

// One call is one frame of the wait: it returns 1 only when START is newly pressed, otherwise 0,
// and the caller has to call it again.
TEST_F(RecordsTest, TheStatusWaitTakesStartAndSetsTheBackScreenColour) {
    set_pads(m, {0, 0, 0});
    EXPECT_EQ(f_0601f900(), 0u);
    EXPECT_EQ(m.read32(frame::VblankRequestMask), 4u) << "the text-buffer copy requested";
    set_pads(m, {0, kStart, 0});
    EXPECT_EQ(f_0601f900(), 1u);
    EXPECT_EQ(m.read16(0x25E7FFFE), 0x4210);
}

TEST_F(RecordsTest, LongNamesAreCutAndTheDirectoryRecordFilled) {
    fixtures::write_screen_text(SaveNames, "RECORDSFILE+X");
    fixtures::write_screen_text(SaveComments, "BEST TIMES!");
    // Filled with 0xFF so that the zero bytes checked below must have been written.
    for (uint32_t i = 0; i < 34; ++i) m.write8(MemoDirRecord + i, 0xFF);
    f_0601f936();
    EXPECT_EQ(m.read8(MemoDirRecord + 11), 0) << "the name's NUL";
    EXPECT_EQ(m.read8(MemoDirRecord + 22), 0) << "the comment's NUL";
    // The source texts are cut in place as well: the name after 11 characters, the comment after
    // 10, which drops the "!".
    EXPECT_EQ(m.read8(SaveNames + 11), 0);
    EXPECT_EQ(m.read8(SaveComments + 10), 0);
    ASSERT_EQ(backup_device(0).saves.count(kName), 1u);
    EXPECT_EQ(m.read32(MemoDirRecord + 28), kFileSize);
    EXPECT_EQ(m.read8(MemoDirRecord + 23), 0);
}

// The year is stored as the count from 1980 in one byte: 1996 gives 16, 2024 gives 44 and 2235
// gives 255, the largest that fits. Day, hour and minute are turned from BCD into plain numbers,
// 0x31 into 31, and the weekday moves to the end.
TEST_F(RecordsTest, DateBytesFromTheClock) {
    struct Case {
        uint8_t century, year, weekday, month, day, hour, minute;
        uint8_t bytes[6];
    };
    const Case cases[] = {
        {0x19, 0x96, 3, 0x07, 0x31, 0x23, 0x59, {16, 7, 31, 23, 59, 3}},
        {0x20, 0x24, 0, 0x01, 0x01, 0x00, 0x00, {44, 1, 1, 0, 0, 0}},
        {0x22, 0x35, 6, 0x0C, 0x15, 0x12, 0x30, {255, 12, 15, 12, 30, 6}},
    };
    for (const Case& c : cases) {
        setClock(c.century, c.year, c.weekday, c.month, c.day, c.hour, c.minute);
        f_0601f4b4(BackupDate);
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(m.read8(BackupDate + i), c.bytes[i]) << i;
        EXPECT_EQ(m.read32(BackupDateSource), kClock);
    }
}

TEST_F(RecordsTest, LayerRoutinesReachedByAddress) {
    f_0601e2b4();
    EXPECT_EQ(m.read16(BackupDeviceCount), 1);
    // Returns 0 while no records file exists and 1 once the start-up call has written it.
    EXPECT_EQ(f_0601eaa0(), 0u);
    f_0601f936();
    EXPECT_EQ(f_0601eaa0(), 1u);
    fillTables(5);
    // This routine only gathers the tables into the save buffer; f_0601eb1c then writes the buffer
    // as it stands. The order matters, as the write alone would store the buffer's old contents.
    f_0601efc4(); // the tables into the buffer, then a write without the copy
    f_0601eb1c();
    EXPECT_EQ(be32(savedData(), 16 + 4), 1005u);
    fillTables(6);
    // The buffer still holds seed 5, so the first total goes from 1006 back to 1005.
    f_0601ebda(); // back from the buffer
    EXPECT_EQ(m.read32(entry(0, 0) + 4), 1005u);
    // Deletes the file on the given device: 0 means done, 1 means the device is not there.
    EXPECT_EQ(f_0601e6a4(0), 0u);
    EXPECT_TRUE(backup_device(0).saves.empty());
    EXPECT_EQ(f_0601e6a4(1), 1u) << "no cartridge";
}

TEST_F(RecordsTest, ARecordedRunIsWrittenAsItStandsWithoutTheRecordTables) {
    // Selects file 2, whose data lies at 0x0607ED90 and not in the records buffer. Its name is at
    // SaveNames + 24, as the names take 12 bytes each.
    f_0601f87a(2);
    fixtures::write_screen_text(SaveNames + 24, "RUN2");
    m.write32(SaveSizes[2], 64);
    for (uint32_t i = 0; i < 64; ++i) m.write8(0x0607ED90 + i, static_cast<uint8_t>(i + 1));
    f_0601e2b4();
    // No start-up load runs in this test, so the device is assigned by hand.
    m.write8(SaveAssigned[2], 1);
    m.write8(SaveDeviceIndex[2], 0);
    m.write8(BackupStatus, 0);
    f_0601f40c();
    EXPECT_EQ(m.read8(BackupStatus), 0);
    // The run's bytes are unchanged, so the save did not gather the record tables into this buffer
    // first.
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(m.read8(0x0607ED90 + i), i + 1) << i;
    ASSERT_EQ(backup_device(0).saves.count("RUN2"), 1u);
    // Offset 16 is where the ranking tables would begin in a records file; here it still holds the
    // run's own byte, 16 + 1.
    EXPECT_EQ(backup_device(0).saves.at("RUN2").data.at(16), 17);
}

// Selecting a run only sets the kind, the buffer pointer and the run flag; the word at the start
// of the run's data has to survive both calls.
TEST_F(RecordsTest, RecordedRunsStayInWorkRam) {
    m.write32(0x0607ED90, 0x01020304);
    f_0601f784();
    f_0601f87a(2);
    EXPECT_EQ(m.read8(SaveKind), 2);
    EXPECT_EQ(m.read32(SaveBufferWord), 0x0607ED90u);
    EXPECT_EQ(m.read8(SaveRunFlag), 1);
    f_0601f87a(9); // no such file: nothing changes
    EXPECT_EQ(m.read8(SaveKind), 2);
    EXPECT_EQ(m.read32(0x0607ED90), 0x01020304u);
}

} // namespace
} // namespace kel::vtr::testing
