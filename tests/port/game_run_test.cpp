// The game's run on a synthetic disc, and the file-system entries in the port map.
#include "port/game_run.h"
#include "port/registry.h"

#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "vtr/flx.h"
#include "vtr/machine_test.h"

#include <optional>

namespace kel::vtr::testing {
namespace {

using GameRunTest = MachineTest;
using GameRunDeathTest = MachineTest;

// Walks the routine table for the address. An address with no row reads as not pending, so the
// test below is then skipped rather than failed.
bool pending(uint32_t address) {
    for (const RoutineInfo& r : routine_table())
        if (r.address == address) return r.pending;
    return false;
}

TEST_F(GameRunDeathTest, TheGameEntryIsReachedThroughThePortMap) {
    if (!pending(0x06003000)) GTEST_SKIP() << "the game's entry is carried over";
    fixtures::TempDir dir;
    const auto path = fixtures::write_boot_disc(dir, {{"APROG.BIN", "program"}});
    // The braces run in a child process that must end with code 3 and the message. The exit(9)
    // after the run marks a boot_and_run that came back, so a return cannot pass for the expected
    // stop.
    EXPECT_EXIT(
        {
            std::string err;
            auto disc = cd::ChdDisc::open(path.string(), err);
            auto files = cd::Iso9660::open(*disc, err);
            boot_and_run(Machine::instance(), *disc, *files, err);
            std::exit(9);
        },
        ::testing::ExitedWithCode(3),
        literal("pellix: reached unported function f_06003000 (field 0)"));
}

// The game's run installs the backup library's initialisation where the BIOS
// table points, before the game starts.
TEST_F(GameRunTest, TheBackupLibraryInitialisationIsRegisteredBeforeTheStart) {
    fixtures::TempDir dir;
    const auto path = fixtures::write_boot_disc(dir, {{"APROG.BIN", "program"}});
    std::string err;
    auto disc = cd::ChdDisc::open(path.string(), err);
    ASSERT_TRUE(disc) << err;
    auto files = cd::Iso9660::open(*disc, err);
    ASSERT_TRUE(files) << err;
    RunProgram program = game_program();
    std::string seen;
    // Stands in for the game's start: it follows the word at 0x06000358 into the port map and
    // notes the name found there, then throws StopRun, which boot_and_run is expected to turn into
    // a normal, true return.
    program.start = [&] {
        auto it = m.ports.find(m.read32(0x06000358));
        if (it != m.ports.end()) seen = it->second.name;
        throw Machine::StopRun{};
    };
    EXPECT_TRUE(boot_and_run(m, *disc, *files, program, err)) << err;
    EXPECT_EQ(seen, "bios-memo-init");
}

TEST_F(GameRunTest, FileSystemEntriesReturnTheirResultsAsR0) {
    fixtures::TempDir dir;
    fixtures::MemorySectors source(
        fixtures::make_iso(dir, {{"APROG.BIN", "abc"}}, fixtures::boot_ip_bin({})));
    std::string err;
    std::optional<cd::Iso9660> files = cd::Iso9660::open(source, err);
    ASSERT_TRUE(files) << err;
    flx_index = &*files;
    flx_source = &source;
    register_ports(m);
    // The 3 is the length of "abc". Failures come back in R0 as 32-bit two's complement:
    // 0xFFFFFFFB is -5 and 0xFFFFFFEB is -21, the latter for an odd buffer address.
    EXPECT_EQ(m.call(0x0603AC1C, 24, 0x06090000, 0), 3u);
    EXPECT_EQ(m.call(0x0603AC1C, 0, 0x06090000, 0), 0xFFFFFFFBu);
    EXPECT_EQ(m.call(0x0603AC1C, 24, 0x06090001, 0), 0xFFFFFFEBu);
    m.write32(0x06070000, 0x41505247); // "APRG"
    EXPECT_EQ(m.call(0x0603AE08, 0x06070000, 0, 0), 0xFFFFFFFFu);
    const char name[] = "APROG.BIN";
    // sizeof counts the closing zero, so ten bytes are written and the name ends where it should.
    for (uint32_t i = 0; i < sizeof name; ++i) m.write8(0x06070000 + i, uint8_t(name[i]));
    EXPECT_EQ(m.call(0x0603AE08, 0x06070000, 0, 0), 2u);
    EXPECT_EQ(m.call(0x0603B1B6, 1, 0, 0x06080000), 0xFFFFFFF7u);
    // Through the entry, R7 (the limit) is 0: nothing is read.
    EXPECT_EQ(m.call(0x0603B1B6, 2, 0, 0x06080000), 0u);
    EXPECT_EQ(routine_table()[0].address, 0x06003000u);
    // Both pointers refer to locals of this test, so they are cleared before those locals are
    // destroyed.
    flx_index = nullptr;
    flx_source = nullptr;
}

} // namespace
} // namespace kel::vtr::testing
