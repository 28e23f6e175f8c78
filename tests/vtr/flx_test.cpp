// The FLX file system over a synthetic data track: initialisation, lookup by
// name and loads, with their error results and fatal texts.
#include "machine_test.h"

#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "vtr/flx.h"

#include <optional>

namespace kel::vtr::testing {
namespace {

using fixtures::IsoFile;
using fixtures::MemorySectors;

constexpr uint32_t kName = 0x06070000;
constexpr uint32_t kDest = 0x06080000;
constexpr char kDeepPath[] = "FOLDER01/FOLDER02/FOLDER03/A.BIN"; // 32 characters

class FlxTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::vector<IsoFile> files = {{"APROG.BIN", fixtures::pattern_bytes(5000, 1)},
                                      {"EMPTY.BIN", ""},
                                      {kDeepPath, "deep"}};
        image = fixtures::make_iso(dir, files, fixtures::boot_ip_bin({}));
        attach(image);
    }
    void TearDown() override {
        flx_index = nullptr;
        flx_source = nullptr;
        MachineTest::TearDown();
    }
    void attach(const std::string& bytes) {
        source.emplace(bytes);
        std::string err;
        index = cd::Iso9660::open(*source, err);
        ASSERT_TRUE(index) << err;
        flx_index = &*index;
        flx_source = &*source;
    }
    int32_t id_of(const std::string& name) {
        for (size_t i = 0; i <= name.size(); ++i)
            m.write8(kName + static_cast<uint32_t>(i), i < name.size() ? uint8_t(name[i]) : 0);
        return f_0603ae08(kName);
    }
    std::string ram(uint32_t address, uint32_t n) {
        std::string s;
        for (uint32_t i = 0; i < n; ++i) s.push_back(static_cast<char>(m.read8(address + i)));
        return s;
    }

    fixtures::TempDir dir;
    std::string image;
    std::optional<MemorySectors> source;
    std::optional<cd::Iso9660> index;
};
using FlxDeathTest = FlxTest;

TEST_F(FlxTest, InitialisationChecksItsArguments) {
    const int32_t entries = static_cast<int32_t>(index->entries().size());
    struct Case {
        uint32_t count, work;
        int32_t result;
    };
    const Case cases[] = {{24, 0x06090000, entries + 2}, {1, 0x06090004, entries + 2},
                          {0, 0x06090000, -5},           {25, 0x06090000, -5},
                          {0, 0x06090001, -5},           {24, 0x06090002, -21}};
    for (const Case& c : cases) EXPECT_EQ(f_0603ac1c(c.count, c.work), c.result) << c.count;
}

TEST_F(FlxTest, ThirtyEntriesGiveThirtyTwo) {
    std::vector<IsoFile> files;
    for (int i = 0; i < 30; ++i) {
        std::string name = std::to_string(i);
        name.insert(0, 1, 'F');
        name.append(".BIN");
        files.push_back({name, "x"});
    }
    attach(fixtures::make_iso(dir, files, fixtures::boot_ip_bin({})));
    EXPECT_EQ(f_0603ac1c(24, 0x06090000), 32);
}

TEST_F(FlxTest, LookupByExactStoredPath) {
    EXPECT_EQ(id_of("APROG.BIN"), 2);
    EXPECT_EQ(id_of("EMPTY.BIN"), 3);
    EXPECT_EQ(id_of(kDeepPath), 4);
    EXPECT_EQ(id_of("A.BIN"), -1);     // the directory part is needed
    EXPECT_EQ(id_of("aprog.bin"), -1); // no case folding
    EXPECT_EQ(id_of("/APROG.BIN"), -1);
    EXPECT_EQ(id_of(""), -1);
    // A name is cut to its first 32 bytes before the search.
    EXPECT_EQ(id_of(std::string(kDeepPath) + "TAIL"), 4);
}

TEST_F(FlxTest, LookupInAnEmptyIndex) {
    attach(fixtures::make_iso(dir, {}, fixtures::boot_ip_bin({})));
    EXPECT_EQ(id_of("APROG.BIN"), -1);
    EXPECT_EQ(f_0603ac1c(1, 0), 2);
}

TEST_F(FlxTest, Loads) {
    const std::string file = fixtures::pattern_bytes(5000, 1);
    struct Case {
        int32_t first, limit;
        int32_t result;
        uint32_t sectors_read;
        std::string bytes;
    };
    const Case cases[] = {
        {0, -1, 5000, 3, file},
        {0, 100, 100, 1, file.substr(0, 100)},
        {0, 4096, 4096, 2, file.substr(0, 4096)},
        {0, 9999, 5000, 3, file},
        {2, -1, 904, 1, file.substr(4096)},
        {1, 5, 5, 1, file.substr(2048, 5)},
        {3, -1, 0, 0, ""},
        {0, 0, 0, 0, ""},
        {-1, -1, 0, 0, ""},
        {0x200000, -1, 0, 0, ""}, // 0x200000 sectors are 2^32 bytes: past the end, not 0
        {0x7FFFFFFF, -1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        Machine::resetForTest();
        for (uint32_t i = 0; i < 6000; ++i) m.write8(kDest + i, 0xEE);
        source->reads = 0;
        EXPECT_EQ(f_0603b1b6(2, c.first, kDest, c.limit), c.result) << c.first << " " << c.limit;
        EXPECT_EQ(source->reads, c.sectors_read) << c.first << " " << c.limit;
        EXPECT_EQ(ram(kDest, uint32_t(c.bytes.size())), c.bytes);
        EXPECT_EQ(m.read8(kDest + uint32_t(c.bytes.size())), 0xEE) << "written past the count";
    }
    EXPECT_EQ(f_0603b1b6(3, 0, kDest, -1), 0); // an empty file
}

TEST_F(FlxTest, BadIds) {
    const int32_t last = static_cast<int32_t>(index->entries().size()) + 1;
    EXPECT_EQ(f_0603b1b6(last, 0, kDest, -1), 4);
    for (int32_t id : {0, 1, last + 1, -1, INT32_MIN})
        EXPECT_EQ(f_0603b1b6(id, 0, kDest, -1), -9) << id;
}

TEST_F(FlxDeathTest, FatalConditions) {
    const uint32_t lba = index->entries().front().lba;
    EXPECT_EXIT(
        {
            flx_index = nullptr;
            f_0603ac1c(24, 0);
        },
        ::testing::ExitedWithCode(3), literal("pellix: FLX_Init before a disc was attached"));
    EXPECT_EXIT(
        {
            source->failFrom = lba + 2;
            f_0603b1b6(2, 0, kDest, -1);
        },
        ::testing::ExitedWithCode(3), literal("pellix: FLX: cannot read a sector of APROG.BIN"));
    // A file whose extent runs past the data track fails before a sector is read.
    EXPECT_EXIT(
        {
            attach(image.substr(0, (lba + 2) * 2048));
            if (f_0603b1b6(2, 0, kDest, 100) != 100) std::exit(9); // inside the track
            source->logReads = true;
            std::fprintf(stderr, "start\n");
            f_0603b1b6(2, 0, kDest, -1);
        },
        ::testing::ExitedWithCode(3), "start\npellix: FLX: cannot read a sector of APROG.BIN");
}

// A data track that claims every sector number: sectors past the image read
// as zeros, and every read is counted.
class EndlessSectors : public MemorySectors {
  public:
    using MemorySectors::MemorySectors;
    uint32_t sectorCount() const override { return 0xFFFFFFFF; }
    bool readSector(uint32_t lba, uint8_t* dst) const override {
        if (lba < MemorySectors::sectorCount()) return MemorySectors::readSector(lba, dst);
        ++reads;
        std::memset(dst, 0, 2048);
        return true;
    }
};

// A file that lies on the track but not in console memory is refused before
// any buffer is made or sector read: a crafted index with a 4 GiB entry must
// not allocate gigabytes.
TEST_F(FlxDeathTest, ALoadThatDoesNotFitInConsoleMemoryIsRefusedFirst) {
    // BIG.BIN's directory record gets the size 0xFFFFF800 (both byte orders).
    std::vector<IsoFile> files = {{"BIG.BIN", "x"}};
    std::string bytes = fixtures::make_iso(dir, files, fixtures::boot_ip_bin({}));
    const size_t name = bytes.find("BIG.BIN;1");
    ASSERT_NE(name, std::string::npos);
    const size_t record = name - 33;
    const uint8_t le[4] = {0x00, 0xF8, 0xFF, 0xFF};
    for (int i = 0; i < 4; ++i) {
        bytes[record + 10 + size_t(i)] = static_cast<char>(le[i]);
        bytes[record + 17 - size_t(i)] = static_cast<char>(le[i]);
    }
    struct Case {
        uint32_t dest;
        int32_t limit;
        std::string message;
    } const cases[] = {
        {kDest, -1,
         "pellix: FLX: BIG.BIN (4294965248 bytes) does not fit in console memory at "
         "0x06080000"},
        // 64 KiB more than the rest of the upper work RAM.
        {0x060F0000, 0x20000,
         "pellix: FLX: BIG.BIN (131072 bytes) does not fit in console "
         "memory at 0x060F0000"},
    };
    for (const Case& c : cases) {
        std::string pattern = literal(c.message);
        pattern.insert(0, 1, '^'); // the message is the first line
        EXPECT_EXIT(
            {
                EndlessSectors endless(bytes);
                std::string err;
                auto big = cd::Iso9660::open(endless, err);
                if (!big || big->entries().size() != 1 || big->entries()[0].size != 0xFFFFF800u)
                    std::exit(8);
                flx_index = &*big;
                flx_source = &endless;
                endless.logReads = true;
                f_0603b1b6(2, 0, c.dest, c.limit);
                std::exit(9);
            },
            ::testing::ExitedWithCode(3), pattern)
            << c.message;
    }
    // Inside the upper work RAM the same file loads.
    EndlessSectors endless(bytes);
    std::string err;
    auto big = cd::Iso9660::open(endless, err);
    ASSERT_TRUE(big) << err;
    flx_index = &*big;
    flx_source = &endless;
    EXPECT_EQ(f_0603b1b6(2, 0, 0x060F0000, 0x10000), 0x10000);
}

} // namespace
} // namespace kel::vtr::testing
