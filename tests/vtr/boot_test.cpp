// Boot from a synthetic data track: IP.BIN, the first program, the BIOS table
// and every refusal of a disc that cannot be booted.
#include "machine_test.h"

#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "vtr/boot.h"

#include <optional>

namespace kel::vtr::testing {
namespace {

using fixtures::BootIp;
using fixtures::IsoFile;
using fixtures::MemorySectors;

// Holds all that a boot needs or yields, so tests can inspect it after boot() returns. The disc
// source is a member because the index is opened on it and both are passed to boot_from_disc.
class BootTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        m.mapDevices();
    }

    // Builds the data track in memory and boots it.
    bool boot(const std::vector<IsoFile>& files, const BootIp& ip, uint32_t failFrom = 0xFFFFFFFF) {
        ip_bytes = fixtures::boot_ip_bin(ip);
        source.emplace(fixtures::make_iso(dir, files, ip_bytes));
        std::string open_err;
        index = cd::Iso9660::open(*source, open_err);
        EXPECT_TRUE(index) << open_err;
        // Set only after the index is open; with a low limit the file system itself could not be
        // read and the boot would never be tried.
        source->failFrom = failFrom;
        return boot_from_disc(m, *source, *index, info, err);
    }

    // Compares as uint8_t, since a plain char may be signed and bytes from 0x80 up would then
    // never match.
    bool ram_equals(uint32_t address, const std::string& bytes) {
        const uint8_t* p = m.hostPointer(address, static_cast<uint32_t>(bytes.size()));
        return p != nullptr && std::equal(bytes.begin(), bytes.end(), p,
                                          [](char a, uint8_t b) { return uint8_t(a) == b; });
    }

    fixtures::TempDir dir;
    std::string ip_bytes;
    std::optional<MemorySectors> source;
    std::optional<cd::Iso9660> index;
    BootInfo info;
    std::string err;
};

// 5000 bytes end inside the third 2048-byte sector, so a load that copies whole sectors is
// noticed.
const std::string program = fixtures::pattern_bytes(5000, 3);

TEST_F(BootTest, LoadsIpBinAndTheFirstProgram) {
    ASSERT_TRUE(boot({{"APROG.BIN", program}, {"DATA.BIN", "xyz"}}, {})) << err;
    EXPECT_EQ(info.ipSize, 0x1000u);
    EXPECT_EQ(info.firstReadAddress, 0x06003000u);
    EXPECT_EQ(info.firstProgram, "APROG.BIN");
    EXPECT_EQ(info.firstProgramSize, 5000u);
    EXPECT_TRUE(ram_equals(0x06002000, ip_bytes.substr(0, 0x1000)));
    EXPECT_TRUE(ram_equals(0x06003000, program));
    // The byte after the program is still 0: the rest of its last sector, up to 6144 bytes, is not
    // copied.
    EXPECT_EQ(m.read8(0x06003000 + 5000), 0);
    // The table is written after both loads.
    EXPECT_EQ(m.read32(0x06000200), 0x1000u);
    EXPECT_EQ(m.read32(0x06000358), 0x1158u);
    EXPECT_EQ(m.ports.at(0x1158).name, "bios-unported");
    EXPECT_EQ(m.ports.at(0x1144).name, "bios-change-mxu-mask");
    EXPECT_EQ(m.interruptMask, 0xFFFFFFFFu);
}

// The accepted sizes end at 32768. The size 2049 needs a second sector for a single byte, and the
// check past the end shows that the rest of that sector stays out of RAM. The size and address are
// reported even when the boot is refused.
TEST_F(BootTest, IpBinSizes) {
    struct Case {
        uint32_t size;
        bool ok;
    };
    const Case cases[] = {{32768, true}, {2049, true}, {2048, true}, {32769, false}, {0, false}};
    for (const Case& c : cases) {
        // Without a fresh machine, the 32768 bytes of the first case would still lie behind the
        // shorter IP.BIN files that follow.
        Machine::resetForTest();
        m.mapDevices();
        BootIp ip;
        ip.size = c.size;
        ip.firstRead = 0x06010000; // clear of the largest IP.BIN
        source.reset();
        const bool ok = boot({{"APROG.BIN", program}}, ip, 0xFFFFFFFF);
        EXPECT_EQ(ok, c.ok) << c.size;
        EXPECT_EQ(info.ipSize, c.size);
        EXPECT_EQ(info.firstReadAddress, 0x06010000u);
        if (!c.ok) {
            EXPECT_EQ(err, "IP.BIN size out of range");
            continue;
        }
        EXPECT_TRUE(ram_equals(0x06002000, ip_bytes.substr(0, c.size))) << c.size;
        EXPECT_EQ(m.read8(0x06002000 + c.size), 0) << c.size;
    }
}

TEST_F(BootTest, Refusals) {
    struct Case {
        const char* what;
        const std::vector<IsoFile>* files;
        const BootIp* ip;
        uint32_t failFrom;
        std::string err;
    };
    const BootIp standard;
    BootIp wrong_id;
    wrong_id.systemId = "QUEN QUENVANTOR_";
    BootIp outside;
    outside.firstRead = 0x04000000;
    // The program would end at 0x060FF000 + 5000 = 0x06100388, so its start is valid but its end
    // is not.
    BootIp past_end;
    past_end.firstRead = 0x060FF000; // 5000 bytes run past work RAM high
    // 0x8000 bytes span sectors 0 to 15, so a disc that fails from sector 9 breaks off inside
    // IP.BIN. The standard 0x1000 bytes need only sectors 0 and 1 and would not reach it.
    BootIp big;
    big.size = 0x8000;
    const std::vector<IsoFile> root = {{"APROG.BIN", program}};
    const std::vector<IsoFile> folder = {{"GAME/APROG.BIN", program}};
    const Case cases[] = {
        {"system ID", &root, &wrong_id, 0xFFFFFFFF,
         "sector 0 of the data track is not a Vantor IP.BIN"},
        {"sector 0 unreadable", &root, &standard, 0,
         "sector 0 of the data track is not a Vantor IP.BIN"},
        {"IP.BIN sector", &root, &big, 9, "cannot read IP.BIN sector 9"},
        {"no root file", &folder, &standard, 0xFFFFFFFF, "no file in the root directory"},
        {"outside RAM", &root, &outside, 0xFFFFFFFF, "first-read address does not fit in work RAM"},
        {"past the end", &root, &past_end, 0xFFFFFFFF,
         "first-read address does not fit in work RAM"},
    };
    // The first two cases expect the same text: a sector 0 that cannot be read is refused just
    // like one with the wrong system ID.
    for (const Case& c : cases) {
        Machine::resetForTest();
        m.mapDevices();
        source.reset();
        err.clear();
        EXPECT_FALSE(boot(*c.files, *c.ip, c.failFrom)) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
        EXPECT_EQ(m.read32(0x06000200), 0u) << c.what; // no table on a failed boot
    }
}

// Repeats the steps of boot() by hand because the failing sector depends on where the file lies,
// which is known only once the index is open.
TEST_F(BootTest, UnreadableFirstProgramKeepsTheReadersText) {
    ip_bytes = fixtures::boot_ip_bin({});
    source.emplace(fixtures::make_iso(dir, {{"APROG.BIN", program}}, ip_bytes));
    std::string open_err;
    index = cd::Iso9660::open(*source, open_err);
    ASSERT_TRUE(index);
    // IP.BIN and the program's first sector can still be read; the failure comes at the second of
    // its three sectors.
    source->failFrom = index->entries().front().lba + 1;
    std::vector<uint8_t> bytes;
    std::string expected;
    // Reads the same range directly to learn the reader's own message, which the boot has to pass
    // on unchanged.
    EXPECT_FALSE(source->readBytes(index->entries().front().lba, 5000, bytes, expected));
    EXPECT_FALSE(boot_from_disc(m, *source, *index, info, err));
    EXPECT_EQ(err, expected);
    EXPECT_FALSE(err.empty());
}

TEST_F(BootTest, FirstFileInAFolderIsPassedOver) {
    ASSERT_TRUE(boot({{"AAA/FIRST.BIN", "folder"}, {"APROG.BIN", program}}, {})) << err;
    // Makes sure the folder's file really is the first entry; otherwise the test would pass
    // without anything being skipped.
    ASSERT_EQ(index->entries().front().path, "AAA/FIRST.BIN");
    EXPECT_EQ(info.firstProgram, "APROG.BIN");
    EXPECT_TRUE(ram_equals(0x06003000, program));
}

// Loaded at 0x06000000, the program reaches 0x06001388 and so covers the table at 0x06000200. Its
// first byte survives, while slot 0x06000204 holds the table's word because the table is written
// last.
TEST_F(BootTest, ProgramCoveringTheTableIsOverwrittenThere) {
    BootIp low;
    low.firstRead = 0x06000000;
    ASSERT_TRUE(boot({{"APROG.BIN", program}}, low)) << err;
    EXPECT_EQ(m.read8(0x06000000), uint8_t(program[0]));
    EXPECT_EQ(m.read32(0x06000204), 0x1004u);
}

} // namespace
} // namespace kel::vtr::testing
