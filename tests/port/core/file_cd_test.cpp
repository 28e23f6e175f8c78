// The game's file loader and disc checks on a synthetic disc, and its CD-block
// calls on the drive state.
#include "port/attached_disc.h"
#include "port/core/06012b58_file_layer.h"
#include "port/core/060349c4_cd_calls.h"
#include "port/registry.h"

#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "vtr/bios.h"
#include "vtr/device.h"
#include "vtr/flx.h"
#include "vtr/machine_test.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace kel::vtr::testing {
namespace {

constexpr uint32_t kName = 0x06070000;
constexpr uint32_t kDest = 0x06090000;

// The loop runs one step past the text to write the closing zero, so DATA.BIN takes nine bytes.
// Without it a name written over a longer one would keep the old tail.
void write_text(Machine& m, uint32_t at, const std::string& text) {
    for (uint32_t i = 0; i <= text.size(); ++i)
        m.write8(at + i, i < text.size() ? uint8_t(text[i]) : 0);
}

// Global because the routines registered for the retry slot are lambdas without captures. Whoever
// registers one resets it first.
int retries = 0;

// A machine with the BIOS table, the port map and a synthetic disc attached.
class FileTest : public MachineTest {
  protected:
    void attach(const std::vector<fixtures::IsoFile>& files) { disc.attach(m, files); }
    // flx_index and flx_source point into members of disc, so they are cleared before the machine
    // is torn down.
    void TearDown() override {
        disc.detach();
        MachineTest::TearDown();
    }
    // Counts the calls of the BIOS retry slot's routine instead of ending the run.
    void count_retries() {
        retries = 0;
        // Must follow attach(): the routine's address is read from the table slot that attach()
        // fills.
        m.registerRoutine(
            m.read32(0x0600026C),
            [](uint32_t, uint32_t, uint32_t, uint32_t) -> uint32_t {
                ++retries;
                return 0;
            },
            "retry-counter");
    }

    AttachedDisc disc;
};

using FileDeathTest = FileTest;

TEST_F(FileTest, AnExistingFileLoadsExactlyItsBytesAtTheFirstAttempt) {
    const std::string bytes = fixtures::pattern_bytes(5000, 3);
    attach({{"DATA.BIN", bytes}, {"OTHER.BIN", "x"}});
    count_retries();
    write_text(m, kName, "DATA.BIN");
    // The mark bytes run four past the 5000 of the file. With 2048-byte sectors the file ends 904
    // bytes into its third, so a loader that copied whole sectors would overwrite them.
    for (uint32_t i = 0; i < 5004; ++i) m.write8(kDest + i, 0xEE);
    m.call(0x06012C3C, kName, kDest, 0);
    for (uint32_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(m.read8(kDest + i), uint8_t(bytes[i])) << i;
    for (uint32_t i = 5000; i < 5004; ++i) EXPECT_EQ(m.read8(kDest + i), 0xEE);
    EXPECT_EQ(retries, 0);
}

TEST_F(FileTest, NamedFileLoadsTakeTheirNamesFromTheGamesData) {
    attach({{"A.BIN", "first"}, {"B.BIN", "second"}});
    count_retries();
    write_text(m, 0x0604499C, "A.BIN");
    write_text(m, 0x060449A8, "B.BIN");
    // The arguments are zeros because the routine finds both names at the fixed addresses filled
    // above. The checks read four bytes as a big-endian word.
    m.call(0x06012E6A, 0, 0, 0);
    EXPECT_EQ(m.read32(0x002F0000), 0x66697273u); // "firs"
    EXPECT_EQ(m.read32(0x060F8000), 0x7365636Fu); // "seco"
    EXPECT_EQ(retries, 0);
}

// Every fixed load by its names and destinations: each name address of the game's data names
// a file of its own whose bytes are that name. A course number of 1 picks the first name, 2 the
// second and any other the third.
TEST_F(FileTest, FixedLoadsTakeTheNameOfTheirCourseToTheirDestination) {
    struct Load {
        uint32_t name, dest;
    };
    struct Case {
        uint32_t routine, course;
        std::vector<Load> loads;
    } cases[] = {
        {0x06012D7C, 1, {{0x060448E8, 0x00200000}}},
        {0x06012D7C, 2, {{0x060448F4, 0x00200000}}},
        {0x06012D7C, 0, {{0x06044900, 0x00200000}}},
        {0x06012D7C, 3, {{0x06044900, 0x00200000}}},
        {0x06012DB4, 1, {{0x0604490C, 0x00200000}, {0x0604491C, 0x00240000}}},
        {0x06012DB4, 2, {{0x06044928, 0x00200000}, {0x06044938, 0x00240000}}},
        {0x06012DB4, 3, {{0x06044944, 0x00200000}, {0x06044954, 0x00240000}}},
        {0x06012E08, 1, {{0x0604496C, 0x002A8000}}},
        {0x06012E08, 2, {{0x06044978, 0x002A8000}}},
        {0x06012E08, 0, {{0x06044984, 0x002A8000}}},
        {0x06012E00, 0, {{0x06044960, 0x002A0000}}},
        {0x06012E62, 0, {{0x06044990, 0x002A0000}}},
        {0x06012E7C, 0, {{0x060449B4, 0x002F8000}}},
        {0x06012E84, 0, {{0x060449BC, 0x25A00000}}},
        {0x06012EBC, 0, {{0x060449C8, 0x25A03000}}},
        {0x06012EC4, 0, {{0x060449C8, 0x00200000}}},
        {0x06012EDC, 0, {{0x060449EC, 0x25A03000}}},
        {0x06012F00, 0, {{0x060449EC, 0x0026D000}}},
        {0x06012F10, 0, {{0x06044A04, 0x25A03000}}},
        {0x06012F20, 0, {{0x06044A1C, 0x25A03000}}},
        {0x06012F50, 0, {{0x06044A34, 0x25A03000}}},
        {0x06012F58, 0, {{0x06044A40, 0x25A03000}}},
        {0x06012F60, 0, {{0x06044A4C, 0x25A03000}}},
    };
    // The low three hex digits of the address name the file: 0x060448E8 gives 8E8.BIN. That is
    // seven characters and a zero, eight bytes, which just fits between the names at 0x060449B4
    // and 0x060449BC; a longer name would run into the next.
    auto file_name = [](uint32_t name) {
        char text[16];
        std::snprintf(text, sizeof text, "%03X.BIN",
                      name & 0xFFF); // the closest names lie 8 apart
        return std::string(text);
    };
    std::vector<fixtures::IsoFile> files;
    std::vector<uint32_t> names;
    // Some names serve two cases, such as 0x060449C8; the search keeps one file per name on the
    // disc. Each file holds its own name, so the loaded bytes tell which file was read.
    for (const Case& c : cases)
        for (const Load& l : c.loads)
            if (std::find(names.begin(), names.end(), l.name) == names.end()) {
                names.push_back(l.name);
                files.push_back({file_name(l.name), file_name(l.name)});
            }
    attach(files);
    count_retries();
    for (uint32_t name : names) write_text(m, name, file_name(name));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.routine << " course " << c.course);
        // Many cases share a destination, and courses 0 and 3 of the first routine even load the
        // same file there. Clearing first keeps bytes left by the previous case from passing for a
        // fresh load.
        for (const Load& l : c.loads)
            for (uint32_t i = 0; i < 12; ++i) m.write8(l.dest + i, 0);
        m.call(c.routine, c.course, 0, 0);
        for (const Load& l : c.loads) {
            const std::string expected = file_name(l.name);
            std::string got;
            for (uint32_t i = 0; i < expected.size(); ++i) got += char(m.read8(l.dest + i));
            EXPECT_EQ(got, expected) << std::hex << l.dest;
        }
    }
    // The bank sources that the sound-data uploads are given are the same loads.
    struct Source {
        void (*load)();
        uint32_t name;
    } sources[] = {{f_06012f20, 0x06044A1C},
                   {f_06012f50, 0x06044A34},
                   {f_06012f58, 0x06044A40},
                   {f_06012f60, 0x06044A4C}};
    for (const Source& c : sources) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.name);
        for (uint32_t i = 0; i < 12; ++i) m.write8(0x25A03000 + i, 0);
        c.load();
        const std::string expected = file_name(c.name);
        std::string got;
        for (uint32_t i = 0; i < expected.size(); ++i) got += char(m.read8(0x25A03000 + i));
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(retries, 0);
}

// count_retries() is not called, so the retry slot still leads to the stub from attach(), which
// ends the process. The call runs in a child process, and the test checks its exit code and
// message.
TEST_F(FileDeathTest, AMissingNameEndsAtTheFifthLookupInTheBiosRetrySlot) {
    attach({{"DATA.BIN", "abc"}});
    write_text(m, kName, "NONE.BIN");
    EXPECT_EXIT(m.call(0x06012C3C, kName, kDest, 0), ::testing::ExitedWithCode(3),
                literal("pellix: BIOS routine at table slot 0x0600026C is not ported (r4=0x0)"));
}

// A name in a register block that counts the lookups reading it.
class NameDevice : public Device {
  public:
    NameDevice() : Device("name", 16) {}
    uint32_t read(uint32_t offset, uint32_t size) override {
        // A lookup starts at the first character, so reads at offset 0 count lookups, whatever the
        // length of the name.
        if (offset == 0) ++lookups;
        return Device::read(offset, size);
    }
    int lookups = 0;
};

NameDevice* nameDevice = nullptr;
int lookupsAtFirstRetry = 0;

// With the retry slot answering, the lookups go on until the name exists; the
// slot is first called after the fifth lookup.
TEST_F(FileTest, LookupsGoOnThroughTheRetrySlotFromTheFifth) {
    attach({{"DATA.BIN", "abc"}});
    auto device = std::make_unique<NameDevice>();
    nameDevice = device.get();
    m.attachDevice(0x02000000, std::move(device));
    // On the SH-2, 0x22000000 is the cache-through view of 0x02000000, where the device sits.
    write_text(m, 0x22000000, "NONE.BIN");
    retries = 0;
    m.registerRoutine(
        m.read32(0x0600026C),
        [](uint32_t, uint32_t, uint32_t, uint32_t) -> uint32_t {
            // The first call notes the count so far and then changes the name to one on the disc,
            // so the sixth lookup finds it. The slot is called once more after that lookup and
            // must leave the name alone.
            if (++retries == 1) {
                lookupsAtFirstRetry = nameDevice->lookups;
                write_text(Machine::instance(), 0x22000000, "DATA.BIN");
            }
            return 0;
        },
        "retry-fixer");
    m.call(0x06012C3C, 0x22000000, kDest, 0);
    EXPECT_EQ(lookupsAtFirstRetry, 5);
    EXPECT_EQ(nameDevice->lookups, 6);
    EXPECT_EQ(retries, 2); // after lookups 5 and 6; the load succeeds at once
    EXPECT_EQ(m.read8(kDest + 2), 'c');
}

TEST_F(FileDeathTest, TheDiscCheckByteEndsAnyLoadAtOnce) {
    attach({{"DATA.BIN", "abc"}});
    write_text(m, kName, "DATA.BIN");
    // This is the byte the disc check sets to 1 on failure. The file is on the disc, so the exit
    // comes from the byte and not from the lookup.
    m.write8(0x06084AEC, 1);
    m.fieldCounter = 7;
    EXPECT_EXIT(m.call(0x06012C3C, kName, kDest, 0), ::testing::ExitedWithCode(3),
                literal("pellix: reached unported function f_06012bdc (field 7)"));
}

TEST_F(FileTest, TheDiscCheckNeedsTheProbeFile) {
    attach({{"PROBE.BIN", "p"}});
    write_text(m, 0x060448C8, "PROBE.BIN");
    m.call(0x06012B58, 0, 0, 0);
    EXPECT_EQ(m.read8(0x06084AEC), 0);
    EXPECT_EQ(m.read32(0x06084360), 1u);
    EXPECT_EQ(m.read32(0x06084364), 80u);
    // The third word points just past the three: 0x06084360 plus 12 is 0x0608436C.
    EXPECT_EQ(m.read32(0x06084368), 0x0608436Cu);
    write_text(m, 0x060448C8, "ABSENT.BIN");
    m.call(0x06012B58, 0, 0, 0);
    EXPECT_EQ(m.read8(0x06084AEC), 1);
}

TEST_F(FileTest, TheDiscCheckOfADiscWithoutFilesFails) {
    attach({});
    m.call(0x06012B58, 0, 0, 0);
    EXPECT_EQ(m.read8(0x06084AEC), 1);
}

TEST_F(FileTest, TheStartUpDiscWaitSucceedsOnAGameDisc) {
    attach({{"APROG.BIN", "program"}});
    count_retries();
    // Preset to the failed value, so the 0 checked below has to come from the call.
    m.write8(0x06084AEC, 1);
    m.call(0x06012CF4, 0, 0, 0);
    EXPECT_EQ(m.read8(0x06084AEC), 0);
    EXPECT_EQ(m.read32(0x06084364), 80u);
    EXPECT_EQ(retries, 0);
}

TEST_F(FileDeathTest, AStartUpDiscWaitOnADiscWithoutFilesEndsInTheBiosRetrySlot) {
    attach({});
    EXPECT_EXIT(m.call(0x06012CF4, 0, 0, 0), ::testing::ExitedWithCode(3),
                literal("pellix: BIOS routine at table slot 0x0600026C is not ported (r4=0x0)"));
}

// ---- CD-block calls ----

constexpr uint32_t kBlock = 0x06070100;

class CdCallTest : public MachineTest {
  protected:
    // No disc is attached; the drive state is set by hand. Tracks hold start and end frames with
    // the end excluded, so frame 1000 belongs to track 2 and not to track 1.
    void SetUp() override {
        MachineTest::SetUp();
        register_ports(m);
        m.cd.toc.entries[1] = {150, 1000};
        m.cd.toc.entries[2] = {1000, 5000};
        m.cd.toc.entries[3] = {5000, 0}; // no end: not a track
    }
    // A position is two words, the kind and then its value. A play request holds two of them, at 0
    // and 8, and a byte at 16.
    void position(uint32_t at, uint32_t kind, uint32_t word) {
        m.write32(at, kind);
        m.write32(at + 4, word);
    }
};

TEST_F(CdCallTest, PositionsResolveByKind) {
    struct Case {
        // For kind 2 the top byte of the word is the track and the next the index. The default of
        // 77 matches no track boundary, so it shows when the fallback was taken.
        uint32_t kind, word;
        uint8_t wantEnd;
        uint32_t expected;
    } cases[] = {
        {1, 0xAB001234, 0, 0x001234}, // bits above 23 are lost
        {2, 0x02010000, 0, 1000},     // track 2, index 1: start
        {2, 0x02010000, 1, 5000},     // its end
        {2, 0x66010000, 1, 5000},     // track 102 is track 2
        {2, 0x03010000, 1, 77},       // no end: the default
        {3, 0x01010000, 0, 77},
    };
    for (const Case& c : cases) {
        position(kBlock, c.kind, c.word);
        EXPECT_EQ(resolve_cd_position(kBlock, c.wantEnd, 77), c.expected)
            << c.kind << " " << c.word;
    }
}

TEST_F(CdCallTest, SeekToATrackWithoutEndKeepsThePosition) {
    struct Case {
        uint32_t position;
        uint8_t trackBefore, trackAfter;
    } cases[] = {
        {2000, 1, 2}, // the track whose range holds it becomes current
        {7000, 2, 2}, // none holds it: the current track stays
        {1000, 1, 2}, // a track's start frame is in it
        {5000, 1, 1}, // its end frame is not
        {150, 2, 1},
    };
    for (const Case& c : cases) {
        m.cd.position = c.position;
        m.cd.track = c.trackBefore;
        // Index, remainder and status start at values the seek must change, so the checks below
        // see real writes.
        m.cd.index = 5;
        m.cd.remainder = 123;
        m.cd.status = 3;
        // Track 3 has no end and so counts as no track; the seek falls back to the current
        // position instead of going to frame 5000.
        position(kBlock, 2, 0x03010000);
        m.call(0x06034DEA, kBlock, 0, 0);
        EXPECT_EQ(m.cd.position, c.position);
        EXPECT_EQ(m.cd.track, c.trackAfter);
        EXPECT_EQ(m.cd.index, 1);
        EXPECT_EQ(m.cd.remainder, 0u);
        EXPECT_EQ(m.cd.status, 1); // the registered seek pauses
    }
}

TEST_F(CdCallTest, PlayToTheCurrentPositionEndsAtTheStartTracksEnd) {
    struct Case {
        uint32_t startKind, startWord;
        uint32_t trackTwoEnd;
        uint32_t position, end, track;
    } cases[] = {
        {2, 0x02010000, 5000, 1000, 5000, 2}, // track 2 to its end
        {1, 0x00001400, 0, 5120, 5121, 2},    // in no track, track 2 kept without end: one frame
        {1, 0x00000200, 5000, 512, 1000, 1},
    };
    for (const Case& c : cases) {
        m.cd.track = 2;
        // Set for every row because the second takes the end away: frame 5120 (0x1400) then lies
        // in no track, and the end becomes the position plus one, 5121.
        m.cd.toc.entries[2].end = c.trackTwoEnd;
        position(kBlock, c.startKind, c.startWord);
        position(kBlock + 8, 3, 0);
        // The upper four bits are dropped from the repeat value: 0xF2 gives 2.
        m.write8(kBlock + 16, 0xF2);
        m.call(0x06034D1C, kBlock, 0, 0);
        EXPECT_EQ(m.cd.position, c.position);
        EXPECT_EQ(m.cd.repeatStart, c.position);
        EXPECT_EQ(m.cd.end, c.end);
        EXPECT_EQ(m.cd.track, c.track);
        EXPECT_EQ(m.cd.repeat, 2);
        EXPECT_EQ(m.cd.status, 3);
    }
}

TEST_F(CdCallTest, StatusReportOfADrivePausedOnTrackOne) {
    m.cd.status = 1;
    m.cd.track = 1;
    m.cd.index = 1;
    m.cd.repeat = 0;
    m.cd.position = 150;
    // The marks show which bytes the report leaves alone: 1 to 3 keep 0xEE.
    for (uint32_t i = 0; i < 12; ++i) m.write8(kBlock + i, 0xEE);
    EXPECT_EQ(m.call(0x060349C4, kBlock, 0, 0), 0u);
    EXPECT_EQ(m.read8(kBlock), 0x21);
    for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(m.read8(kBlock + i), 0xEE);
    EXPECT_EQ(m.read8(kBlock + 4), 0);
    EXPECT_EQ(m.read8(kBlock + 5), 0x41);
    EXPECT_EQ(m.read8(kBlock + 6), 1);
    EXPECT_EQ(m.read8(kBlock + 7), 1);
    EXPECT_EQ(m.read32(kBlock + 8), 150u);
    m.cd.status = 3;
    m.cd.track = 2;
    // The top byte of the position is lost in the report: 0x12003000 reads back as 0x003000. The
    // first byte of the block is 0x20 plus the status, 0x21 for 1 and 0x23 for 3.
    m.cd.position = 0x12003000;
    m.call(0x060349C4, kBlock, 0, 0);
    EXPECT_EQ(m.read8(kBlock), 0x23);
    EXPECT_EQ(m.read8(kBlock + 5), 0x01);
    EXPECT_EQ(m.read32(kBlock + 8), 0x003000u);
}

} // namespace
} // namespace kel::vtr::testing
