/*
 * Checks the memory-mapped device blocks, from a bare register store up to DMA transfers. A Device
 * keeps its registers as big-endian bytes; once mapped, it is reached through the machine's bus by
 * address, and some blocks act on a store as well as keeping it. The ORMA tests write a command
 * and read the answer straight back. The MXU tests first fill a level's registers, then write its
 * enable register, and compare the stores that a write watch records. A level with start factor 7
 * runs inside that write, the others at a V-blank event.
 */
#include "machine_test.h"

#include <algorithm>
#include <vector>

namespace kel::vtr::testing {
namespace {

// Tests on this fixture start with the devices mapped, so a block can be reached both by bus
// address and as m.devices[i].
class DeviceTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        m.mapDevices();
    }
};

TEST(PlainDeviceTest, StoresBigEndianAndIgnoresBytesPastTheEnd) {
    Device d("test", 6);
    d.write(0, 4, 0x11223344);
    EXPECT_EQ(d.read(0, 4), 0x11223344u);
    EXPECT_EQ(d.read(1, 2), 0x2233u);
    EXPECT_EQ(d.read(3, 1), 0x44u);
    // A read of no bytes gives 0.
    EXPECT_EQ(d.read(0, 0), 0u);
    d.write(4, 4, 0xAABBCCDD); // 0xCC and 0xDD fall past the end
    EXPECT_EQ(d.regs, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB}));
    // Bytes past the end read as zero but keep their place, so the two real bytes stay in the
    // upper half of the result.
    EXPECT_EQ(d.read(4, 4), 0xAABB0000u);
    EXPECT_EQ(d.read(100, 4), 0u);
}

TEST_F(DeviceTest, MapDevicesAttachesTheTenBlocksInOrder) {
    struct Expected {
        uint32_t base, size;
        const char* name;
    } expected[] = {
        {0x00100000, 128, "ORMA"},     {0x01000000, 4, "MINIT"},
        {0x01800000, 4, "SINIT"},      {0x05890000, 64, "CD block"},
        {0x05898000, 4, "CD data"},    {0x05B00000, 4096, "AUDX"},
        {0x05D00000, 24, "ZRA1 regs"}, {0x05F80000, 288, "ZRA2 regs"},
        {0x05FE0000, 208, "MXU"},      {0xFFFFFE00, 512, "SH-2 on-chip"},
    };
    // An ASSERT in a lambda leaves only the lambda. It guards the indexing below it, but the test
    // itself goes on after a failed check.
    auto check = [&] {
        ASSERT_EQ(m.regions.size(), 19u);
        ASSERT_EQ(m.devices.size(), 10u);
        for (size_t i = 0; i < 10; ++i) {
            // Nine regions come before the devices, which makes 19 in all.
            const Region& r = m.regions[9 + i];
            EXPECT_EQ(r.base, expected[i].base) << i;
            EXPECT_EQ(r.size, expected[i].size) << i;
            EXPECT_EQ(r.host, nullptr);
            // The region holds a plain pointer to an object owned by m.devices, so that object
            // must stay alive as long as the region is used.
            EXPECT_EQ(r.device, m.devices[i].get());
            EXPECT_EQ(r.device->name, expected[i].name);
        }
    };
    check();
    EXPECT_NE(dynamic_cast<OrmaDevice*>(m.devices[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<Zra1Device*>(m.devices[6].get()), nullptr);
    EXPECT_NE(dynamic_cast<MxuDevice*>(m.devices[8].get()), nullptr);

    // A second run in the same process maps nothing twice and keeps the registers.
    m.write8(0x25F80010, 0x5A);
    Device* first = m.devices[0].get();
    m.mapDevices();
    check();
    EXPECT_EQ(m.devices[0].get(), first);
    EXPECT_EQ(m.read8(0x25F80010), 0x5A);
}

TEST_F(DeviceTest, DeviceRegistersAreReachedThroughTheBus) {
    m.write8(0xFFFFFE10, 0x42);
    EXPECT_EQ(m.devices[9]->regs[0x10], 0x42);
    EXPECT_EQ(m.read8(0xFFFFFE10), 0x42);
    // A device has no host memory behind it, so its registers must be read and written through the
    // bus calls.
    EXPECT_EQ(m.hostPointer(0xFFFFFE10, 1), nullptr);
    m.write32(0x25F8011C, 0x01020304); // the last four ZRA2 register bytes
    // 0x25F8011C and 0x05F8011C name the same register. The block is 288 = 0x120 bytes long, so
    // its last four bytes start at 0x11C.
    EXPECT_EQ(m.read16(0x05F8011E), 0x0304);
    m.write16(0x21000000, 0xBEEF);
    EXPECT_EQ(m.read16(0x01000000), 0xBEEF);
}

TEST_F(DeviceTest, DeathAtADeviceSpanThatRunsPastItsEnd) {
    // Offset 0x11E leaves only two bytes of the block. The bus ends the program here, whereas a
    // bare Device ignores the excess. The exit happens in a child process, so the second check
    // still has a running machine.
    EXPECT_EXIT(m.read32(0x25F8011E), ::testing::ExitedWithCode(3),
                literal("unmapped read of 4 bytes at 0x25F8011E"));
    EXPECT_EXIT(m.write32(0x21000002, 0), ::testing::ExitedWithCode(3),
                literal("unmapped write of 4 bytes at 0x21000002"));
}

TEST_F(DeviceTest, OrmaAnswersEveryCommandAtOnce) {
    Device& orma = *m.devices[0];
    // Both flags are set by hand so that the sound-off command has something to clear.
    m.sound.brume_active = 1;
    m.sound.kovex_active = 1;
    m.write8(0x2010001D, 0x07); // not the command byte
    EXPECT_EQ(orma.regs[0x5F], 0);
    EXPECT_EQ(m.sound.brume_active, 1);

    // The command byte is at offset 0x1F. By the time the store returns, the command is echoed at
    // 0x5F, with 0x40 at 0x61 and 0 at 0x63.
    m.write8(0x2010001F, 0x19);
    EXPECT_EQ(orma.regs[0x5F], 0x19);
    EXPECT_EQ(orma.regs[0x61], 0x40);
    EXPECT_EQ(orma.regs[0x63], 0);
    EXPECT_EQ(m.sound.brume_active, 1);

    // A planted value shows that the next command clears this byte.
    orma.regs[0x63] = 0x55;
    // Wider stores count as commands when they cover offset 0x1F: the low byte of this word falls
    // there, as does that of the 32-bit store at 0x1C below.
    m.write16(0x2010001E, 0x0007); // sound off
    EXPECT_EQ(orma.regs[0x5F], 7);
    EXPECT_EQ(orma.regs[0x63], 0);
    EXPECT_EQ(m.sound.brume_active, 0);
    EXPECT_EQ(m.sound.kovex_active, 0);

    m.write32(0x2010001C, 0x00000006); // sound on
    EXPECT_EQ(orma.regs[0x5F], 6);
    EXPECT_EQ(m.read8(0x20100061), 0x40);
}

class MxuTest : public DeviceTest {
  protected:
    static constexpr uint32_t kMxu = 0x25FE0000;
    // Fills one level's registers, 0x20 bytes per level, without enabling it. The low digit of
    // mode is the start factor, and 0x01000000 selects an indirect table.
    void level(uint32_t l, uint32_t source, uint32_t dest, uint32_t count, uint32_t add,
               uint32_t mode) {
        m.write32(kMxu + 0x20 * l + 0x00, source);
        m.write32(kMxu + 0x20 * l + 0x04, dest);
        m.write32(kMxu + 0x20 * l + 0x08, count);
        m.write32(kMxu + 0x20 * l + 0x0C, add);
        m.write32(kMxu + 0x20 * l + 0x14, mode);
    }
    // 0x100 enables the level and 0x001 starts it. The start bit is cleared by the run, the enable
    // bit stays.
    void start(uint32_t l) { m.write32(kMxu + 0x20 * l + 0x10, 0x101); }
    void watchAll() {
        m.watchLow = 0;
        m.watchHigh = 0x0FFFFFFF;
        m.writeWatch = [this](uint32_t a, uint32_t n) {
            // The address is folded only for this comparison; the list keeps it as it was written,
            // so a test expects 0x25E00000 and not 0x05E00000.
            if (fold_address(a) < 0x05FE0000 || fold_address(a) >= 0x05FE0100)
                stores.emplace_back(a, n);
        };
    }
    std::vector<std::pair<uint32_t, uint32_t>> stores; // outside the MXU's own registers
};

TEST_F(MxuTest, StatusReadsZeroOtherRegistersReadBack) {
    m.write32(kMxu + 0x7C, 0xFFFFFFFF);
    m.write32(kMxu + 0x78, 0x12345678);
    EXPECT_EQ(m.read32(kMxu + 0x7C), 0u);
    EXPECT_EQ(m.read8(kMxu + 0x7F), 0u);
    EXPECT_EQ(m.read32(kMxu + 0x78), 0x12345678u);
    m.write32(kMxu + 0xA0, 0xFFFFFF7C);
    EXPECT_EQ(m.read32(kMxu + 0xA0), 0xFFFFFF7Cu);
    EXPECT_EQ(m.interruptMask, 0xFFFFFFFFu) << "a store to the mask register is only a store";
}

TEST_F(MxuTest, LevelsDecodeCountUnitAndStep) {
    struct Case {
        // The count is cut to 20 bits for level 0 and to 12 bits for levels 1 and 2, then rounded
        // up to whole units: 0x567 is 1383 bytes, or 346 units of 4.
        uint32_t level, dest, count, add;
        uint32_t stores, unit;
    } cases[] = {
        {0, 0x06000000, 0, 0x102, 0x100000 / 4, 4}, // level 0: 0 means 1 MB
        {1, 0x06000000, 0, 0x102, 0x1000 / 4, 4},   // levels 1, 2: 0 means 4 KB
        {1, 0x06000000, 0x01234567, 0x102, 346, 4}, // 0x567 bytes in whole units
        {2, 0x06000000, 0x10, 0x102, 4, 4},         //
        {0, 0x06000000, 0xFFF00010, 0x102, 4, 4},   // bits above 19 ignored
        {0, 0x25E00000, 0x10, 0x101, 8, 2},         // ZRA2 VRAM: 2-byte units
        {2, 0x25E00000, 3, 0x101, 2, 2},            //
        {1, 0x25A00000, 8, 0x101, 4, 2},            // sound RAM
        {1, 0x05F80000, 8, 0x101, 4, 2},            // ZRA2 registers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " dest " << std::hex << c.dest
                                          << " count " << c.count);
        stores.clear();
        watchAll();
        level(c.level, 0x00200000, c.dest, c.count, c.add, 7);
        stores.clear();
        start(c.level);
        ASSERT_EQ(stores.size(), c.stores);
        // Step code 1 is 2 bytes and code 2 is 4. The formula does not hold for code 0, which
        // means no step.
        uint32_t step = 1u << (c.add & 7);
        for (size_t i = 0; i < stores.size(); ++i) {
            ASSERT_EQ(stores[i].first, c.dest + step * i);
            ASSERT_EQ(stores[i].second, c.unit);
        }
        EXPECT_EQ(m.read32(kMxu + 0x20 * c.level + 0x10), 0x100u) << "start bit cleared";
        m.writeWatch = nullptr;
    }
}

TEST_F(MxuTest, SourceAndDestinationSteps) {
    for (uint32_t i = 0; i < 16; ++i) m.workRamLow[i] = static_cast<uint8_t>(0x10 + i);
    // Read add and a 4-byte step: a plain copy.
    level(0, 0x00200000, 0x06000000, 16, 0x102, 7);
    start(0);
    EXPECT_TRUE(std::equal(m.workRamLow.begin(), m.workRamLow.begin() + 16, m.workRamHigh.begin()));
    // No read add: every unit is the first word.
    level(0, 0x00200000, 0x06000100, 8, 0x002, 7);
    start(0);
    EXPECT_EQ(m.read32(0x06000100), 0x10111213u);
    EXPECT_EQ(m.read32(0x06000104), 0x10111213u);
    // Step code 0: all units land on one word; the last one stays.
    level(0, 0x00200000, 0x06000200, 16, 0x100, 7);
    start(0);
    EXPECT_EQ(m.read32(0x06000200), 0x1C1D1E1Fu);
    EXPECT_EQ(m.read32(0x06000204), 0u);
    // Step code 1 with 4-byte units: each unit overwrites half the one before.
    level(0, 0x00200000, 0x06000300, 8, 0x101, 7);
    start(0);
    // The units 10111213 and 14151617 are written at 0x300 and 0x302, so 1415 replaces 1213 and
    // 1617 spills into the next word.
    EXPECT_EQ(m.read32(0x06000300), 0x10111415u);
    EXPECT_EQ(m.read32(0x06000304), 0x16170000u);
}

TEST_F(MxuTest, StartFactorsDecideWhenALevelRuns) {
    watchAll();
    level(1, 0x00200000, 0x06000000, 4, 0x102, 1); // V-blank-OUT
    level(2, 0x00200000, 0x06000010, 4, 0x102, 0); // V-blank-IN
    level(0, 0x00200000, 0x06000020, 4, 0x102, 3); // never
    stores.clear();
    start(1);
    start(2);
    start(0);
    EXPECT_TRUE(stores.empty()) << "only factor 7 runs at the start write";
    EXPECT_EQ(m.read32(kMxu + 0x30), 0x100u);
    m.vblankOut();
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0].first, 0x06000000u);
    m.vblankIn();
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[1].first, 0x06000010u);
    m.vblankOut();
    EXPECT_EQ(stores.size(), 3u) << "an enabled level runs at every event";
    // Level 1's enable register is at 0x20 + 0x10. The events after this go in, then out, so level
    // 2 has its turn and level 1 would have had one too.
    m.write32(kMxu + 0x30, 0); // the game clears level 1's enable
    m.vblankIn();
    m.vblankOut();
    ASSERT_EQ(stores.size(), 4u);
    EXPECT_EQ(stores[3].first, 0x06000010u) << "only level 2 ran";
}

TEST_F(MxuTest, ATransferIntoItsOwnStartRegisterDoesNotRecurse) {
    // Level 0 copies {0x101} onto its own enable register, over and over.
    m.write32(0x06000000, 0x00000101);
    // Neither address steps, so each unit stores the start bit again while the level is running.
    // If such a store began a new run, the transfer would never end.
    level(0, 0x06000000, kMxu + 0x10, 0x40, 0x000, 7);
    start(0);
    EXPECT_EQ(m.read32(kMxu + 0x10), 0x100u);
}

TEST_F(MxuTest, IndirectTablesRunUntilTheEndBitOr4096Entries) {
    // A table entry is three words, 12 bytes: count, destination, source. Bit 31 of the source
    // ends the table after that entry has run.
    auto entry = [&](uint32_t at, uint32_t count, uint32_t dest, uint32_t source) {
        m.write32(at, count);
        m.write32(at + 4, dest);
        m.write32(at + 8, source);
    };
    entry(0x06080000, 8, 0x06000000, 0x00200000);
    entry(0x0608000C, 4, 0x06000100, 0x00200010);
    entry(0x06080018, 4, 0x06000200, 0x80200020);
    entry(0x06080024, 4, 0x06000300, 0x80200030); // after the end: not run
    watchAll();
    // In indirect mode the destination register holds the address of the table, and the level's
    // own source and count are left at 0.
    level(0, 0, 0x06080000, 0, 0x102, 0x01000007);
    stores.clear();
    start(0);
    EXPECT_EQ(stores, (std::vector<std::pair<uint32_t, uint32_t>>{
                          {0x06000000, 4}, {0x06000004, 4}, {0x06000100, 4}, {0x06000200, 4}}));

    m.writeWatch = nullptr;
    // None of these entries has the end bit, and each makes one 4-byte store, so the number of
    // stores is the number of entries run.
    for (uint32_t i = 0; i < 4100; ++i) entry(0x06080000 + 12 * i, 4, 0x00200000, 0x00280000);
    watchAll();
    level(1, 0, 0x06080000, 0, 0x102, 0x01000007);
    stores.clear();
    start(1);
    EXPECT_EQ(stores.size(), 4096u);
}

} // namespace
} // namespace kel::vtr::testing
