/*
 * Covers the guest address space from the lowest layer up: the page table and regions that map
 * addresses to host blocks, the big-endian accessors built on them, the direct pointers and spans
 * that skip the accessors, and the write watch, block copies and proxies on top. Addresses are
 * folded before lookup, so many cases reach one RAM cell by several addresses. The direct routes
 * return null when a range does not fit and leave the caller to the accessors, whereas an accessor
 * that finds nothing mapped ends the program. The fixture resets the machine around each test, so
 * watches and device mappings do not leak into the next.
 */
#include "machine_test.h"

#include <vector>

namespace kel::vtr::testing {
namespace {

using MemoryTest = MachineTest;
using MemoryDeathTest = MachineTest;

TEST_F(MemoryTest, PageTableMapsEveryRamPageToItsBlock) {
    struct Case {
        uint32_t base;
        uint8_t* block;
        uint32_t size;
    } cases[] = {
        {0x07F00000, m.portStackRam.data(), 0x40000},
        {0x06000000, m.workRamHigh.data(), 0x100000},
        {0x00200000, m.workRamLow.data(), 0x100000},
        {0x05C00000, m.zra1Vram.data(), 0x80000},
        {0x05C80000, m.zra1FrameBuffer.data(), 0x40000},
        {0x05E00000, m.zra2Vram.data(), 0x80000},
        {0x05F00000, m.zra2ColourRam.data(), 0x1000},
        {0x05A00000, m.soundRam.data(), 0x80000},
        {0x00180000, m.backupRam.data(), 0x10000},
    };
    size_t mapped = 0;
    for (const Case& c : cases) {
        // Pages are 4 KiB, so the block sizes above come to 1041 pages. Every one must point into
        // its own block at the same offset.
        for (uint32_t off = 0; off < c.size; off += 0x1000) {
            ASSERT_EQ(m.pageTable[(c.base + off) >> 12], c.block + off) << std::hex << c.base + off;
            ++mapped;
        }
    }
    size_t set = 0;
    for (uint8_t* p : m.pageTable) set += p != nullptr;
    // Equal counts prove the reverse: since each listed page is set, an extra entry elsewhere
    // would make the total larger.
    EXPECT_EQ(set, mapped) << "no page outside RAM is mapped";
    ASSERT_EQ(m.regions.size(), 9u);
    EXPECT_EQ(m.regions[0].base, 0x07F00000u) << "the port stack is looked up first";
}

TEST_F(MemoryTest, FoldsTheMirrorAndLowAddresses) {
    m.write32(0x06000010, 0xCAFEBABE);
    // Below 0x40000000 the address is cut to its low 27 bits: 0x26000010 & 0x07FFFFFF =
    // 0x06000010. From 0x40000000 up it is left alone.
    EXPECT_EQ(m.read32(0x26000010), 0xCAFEBABEu);
    EXPECT_EQ(m.read32(0x06000010), 0xCAFEBABEu);
    EXPECT_EQ(m.read32(0x0E000010), 0xCAFEBABEu) << "bits 27 and up are dropped below 0x20000000";
    EXPECT_EQ(fold_address(0x3FFFFFFF), 0x07FFFFFFu);
    EXPECT_EQ(fold_address(0x40000000), 0x40000000u);
    EXPECT_EQ(fold_address(0xFFFFFE10), 0xFFFFFE10u);
}

TEST_F(MemoryTest, BigEndianRoundTripsOfEveryWidth) {
    // Addresses inside a page (fast path), across a page (region walk) and in
    // each RAM kind, through both forms of the address.
    const uint32_t addresses[] = {0x06000000, 0x06000FFE, 0x06000FFF, 0x26001FFD,
                                  0x00200800, 0x05A7FFFC, 0x25C80002, 0x07F3FFFC,
                                  0x0018FFFC, 0x25F00FFC, 0x05E41FFF};
    for (uint32_t a : addresses) {
        SCOPED_TRACE(::testing::Message() << std::hex << a);
        // Each width overwrites the one before at the same address, and the narrower reads then
        // check the byte order: after the 32-bit store, the byte at a + 3 is the lowest one, 0xEF.
        m.write8(a, 0xA5);
        EXPECT_EQ(m.read8(a), 0xA5);
        m.write16(a, 0x1234);
        EXPECT_EQ(m.read16(a), 0x1234);
        EXPECT_EQ(m.read8(a), 0x12);
        EXPECT_EQ(m.read8(a + 1), 0x34);
        m.write32(a, 0x89ABCDEF);
        EXPECT_EQ(m.read32(a), 0x89ABCDEFu);
        EXPECT_EQ(m.read16(a), 0x89AB);
        EXPECT_EQ(m.read16(a + 2), 0xCDEF);
        EXPECT_EQ(m.read8(a + 3), 0xEF);
    }
}

TEST_F(MemoryTest, AValueAcrossTwoPagesIsAssembledInOrder) {
    const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44};
    // The bytes are placed in the host block directly, so the read is checked apart from the write
    // path.
    for (int i = 0; i < 4; ++i) m.workRamHigh[0xFFE + i] = bytes[i];
    EXPECT_EQ(m.read32(0x06000FFE), 0x11223344u);
    EXPECT_EQ(m.read16(0x06000FFF), 0x2233);
    m.write32(0x06000FFD, 0xA1B2C3D4);
    EXPECT_EQ(m.workRamHigh[0xFFD], 0xA1);
    EXPECT_EQ(m.workRamHigh[0x1000], 0xD4);
}

TEST_F(MemoryTest, ColourRamStoresBigEndian) {
    // Reading the host bytes, and not the guest value, shows the stored order. A read back would
    // also succeed if both directions swapped.
    m.write32(0x25F00000, 0x12345678);
    EXPECT_EQ(m.zra2ColourRam[0], 0x12);
    EXPECT_EQ(m.zra2ColourRam[1], 0x34);
    EXPECT_EQ(m.zra2ColourRam[2], 0x56);
    EXPECT_EQ(m.zra2ColourRam[3], 0x78);
}

TEST_F(MemoryTest, LowRomVectorWords) {
    struct Case {
        uint32_t address, size, value;
    } cases[] = {
        {0x00000004, 4, 0x06002000},
        {0x0000000C, 4, 0x06002000},
        {0x00000000, 4, 0x20000200},
        {0x00000002, 2, 0x0200},
        {0x0000002C, 1, 0x20},
        {0x0000002C, 4, 0x20000534},
        {0x00000010, 4, 0x20000222},
        {0x00000014, 4, 0x20000226},
        {0x00000100, 4, 0x20000226},
        {0x000003FC, 4, 0x20000226},
        {0x00000007, 1, 0x00},
        {0x20000004, 4, 0x06002000},
        // A value across two slots takes each byte from its own slot.
        {0x00000003, 2, 0x0006},
        {0x00000006, 4, 0x20002000},
    };
    // These addresses have no RAM page, and the words are made up on reading. For the two bytes at
    // 3, the first is the last byte of slot 0, 0x00, and the second is the first byte of slot 1,
    // 0x06, which gives 0x0006.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.address << " size " << c.size);
        uint32_t v = c.size == 1   ? m.read8(c.address)
                     : c.size == 2 ? m.read16(c.address)
                                   : m.read32(c.address);
        EXPECT_EQ(v, c.value);
    }
}

TEST_F(MemoryDeathTest, UnmappedAccessesAreFatal) {
    // The lambdas capture nothing, so they convert to plain function pointers, and the machine is
    // passed in.
    struct Case {
        void (*access)(Machine&);
        const char* text;
    } cases[] = {
        {[](Machine& m) { m.read32(0x46000000); }, "unmapped read of 4 bytes at 0x46000000"},
        {[](Machine& m) { m.read32(0x060FFFFE); }, "unmapped read of 4 bytes at 0x060FFFFE"},
        {[](Machine& m) { m.read16(0x260FFFFF); }, "unmapped read of 2 bytes at 0x260FFFFF"},
        {[](Machine& m) { m.read8(0x04000000); }, "unmapped read of 1 bytes at 0x04000000"},
        {[](Machine& m) { m.read32(0x000003FE); }, "unmapped read of 4 bytes at 0x000003FE"},
        {[](Machine& m) { m.write8(0x00000000, 1); }, "unmapped write of 1 bytes at 0x00000000"},
        {[](Machine& m) { m.write16(0x20000100, 1); }, "unmapped write of 2 bytes at 0x20000100"},
        {[](Machine& m) { m.write32(0x07F3FFFE, 1); }, "unmapped write of 4 bytes at 0x07F3FFFE"},
        {[](Machine& m) { m.write32(0xFFFFFE10, 1); }, "unmapped write of 4 bytes at 0xFFFFFE10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // An access that starts in RAM and runs past its end fails as a whole, with its full size
        // and start address. The message gives the address as the caller passed it, before
        // folding, as in 0x260FFFFF.
        EXPECT_EXIT(c.access(m), ::testing::ExitedWithCode(3), "pellix: " + literal(c.text));
    }
}

TEST_F(MemoryTest, HostPointerNeedsOneRegionForTheWholeSpan) {
    EXPECT_EQ(m.hostPointer(0x26000010, 16), m.workRamHigh.data() + 0x10);
    EXPECT_EQ(m.hostPointer(0x06000000, 0x100000), m.workRamHigh.data());
    EXPECT_EQ(m.hostPointer(0x060FFFFE, 4), nullptr) << "runs past the end of work RAM high";
    EXPECT_EQ(m.hostPointer(0x06000000, 0x100001), nullptr);
    // The two areas are neighbours in guest addresses but separate host blocks, so no single
    // pointer can cover both.
    EXPECT_EQ(m.hostPointer(0x05C7FFFC, 8), nullptr) << "ZRA1 VRAM into the frame buffer";
    EXPECT_EQ(m.hostPointer(0xFFFFFE10, 1), nullptr);
    // Spans whose length would wrap a 32-bit sum never yield a pointer.
    EXPECT_EQ(m.hostPointer(0x06000010, 0xFFFFFFF0), nullptr);
    EXPECT_EQ(m.hostPointer(0x07F00004, 0xFFFFFFFF), nullptr);
}

TEST_F(MemoryTest, SpansInPlaceLieWhollyInWorkRamHigh) {
    struct Case {
        uint32_t addr, len;
        const uint8_t* expected;
    } cases[] = {
        {0x06000000, 0x100000, m.workRamHigh.data()},
        {0x26000010, 16, m.workRamHigh.data() + 0x10}, // the cache-through mirror
        {0x060FFFFC, 4, m.workRamHigh.data() + 0xFFFFC},
        {0x060FFFFE, 4, nullptr}, // past the end
        {0x06000000, 0x100001, nullptr},
        {0x06000010, 0xFFFFFFF0, nullptr}, // no 32-bit wrap
        {0x46000000, 4, nullptr},          // not folded
        {0x86000000, 4, nullptr},
        {0x00200000, 4, nullptr},              // other RAM takes the accessors
        {0x0E000000, 4, m.workRamHigh.data()}, // folded to 27 bits like the accessors
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.addr << " + " << c.len);
        // Reads and writes give the same pointer while no watch is set. Null is an ordinary answer
        // here, not an error.
        EXPECT_EQ(m.readSpan(c.addr, c.len), c.expected);
        EXPECT_EQ(m.writeSpan(c.addr, c.len), c.expected);
    }
}

TEST_F(MemoryTest, NoSpanIsWrittenInPlaceWhileAWatchIsSet) {
    m.writeWatch = [](uint32_t, uint32_t) {};
    // A store through a host pointer would go past the watch, so having a watch function set is
    // enough to refuse, whatever its range. Reads are not affected.
    EXPECT_EQ(m.writeSpan(0x06000000, 4), nullptr);
    EXPECT_EQ(m.readSpan(0x06000000, 4), m.workRamHigh.data());
    m.writeWatch = nullptr;
    EXPECT_EQ(m.writeSpan(0x06000000, 4), m.workRamHigh.data());
}

TEST_F(MemoryTest, PagePointerStaysInsideOnePage) {
    // 0xFF0 + 16 ends exactly on the page boundary and still fits. One byte more does not.
    EXPECT_EQ(m.pagePointer(0x06000FF0, 16), m.workRamHigh.data() + 0xFF0);
    EXPECT_EQ(m.pagePointer(0x06000FF0, 17), nullptr);
    EXPECT_EQ(m.pagePointer(0x06000FF0, 0xFFFFFFFF), nullptr) << "no 32-bit wrap";
    EXPECT_EQ(m.pagePointer(0x00000000, 4), nullptr);
    EXPECT_EQ(m.pagePointer(0x46000000, 4), nullptr);
    EXPECT_EQ(m.pagePointer(0x25A00000, 4), m.soundRam.data());
}

TEST_F(MemoryTest, WriteWatchSeesOverlappingStoresOnly) {
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    m.watchLow = 0x06000100;
    // The upper bound is exclusive: a store at 0x06000104 is outside, and so is the word at
    // 0x060000FC, whose last byte is 0x060000FF.
    m.watchHigh = 0x06000104;
    m.writeWatch = [&](uint32_t a, uint32_t n) { seen.emplace_back(a, n); };

    m.write8(0x060000FF, 1);
    EXPECT_TRUE(seen.empty());
    // The store starts below the range, but its second byte falls on 0x06000100, so it is reported
    // with its own start and size.
    m.write16(0x060000FF, 1);
    // The range is compared with the folded address, while the watch is given the address as
    // written, 0x26000100.
    m.write32(0x26000100, 1);
    m.write8(0x06000103, 1);
    m.write32(0x06000104, 1);
    m.write32(0x060000FC, 1);
    const uint8_t block[8] = {};
    // A block that fits in one RAM region is copied in one go and does not reach the watch.
    write_guest_block(0x06000100, block, sizeof block);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{
                        {0x060000FF, 2}, {0x26000100, 4}, {0x06000103, 1}}));
}

TEST_F(MemoryTest, NothingIsWatchedWithTheInitialRange) {
    int calls = 0;
    // A watch function alone sees nothing: the range has to be set as well.
    m.writeWatch = [&](uint32_t, uint32_t) { ++calls; };
    m.write8(0x06000000, 1);
    m.write32(0x00200000, 1);
    m.write16(0x07F3FFFE, 1);
    EXPECT_EQ(calls, 0);
}

TEST_F(MemoryTest, GuestStringsStopAtZeroOr32Bytes) {
    for (uint32_t i = 0; i < 40; ++i) m.workRamHigh[0x100 + i] = static_cast<uint8_t>('A' + i % 26);
    // With no zero byte in reach the string ends after 32 characters: the 26 letters and then A to
    // F.
    EXPECT_EQ(read_guest_string(0x26000100), "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF");
    m.workRamHigh[0x105] = 0;
    EXPECT_EQ(read_guest_string(0x06000100), "ABCDE");
    EXPECT_EQ(read_guest_string(0x06000105), "");
}

TEST_F(MemoryTest, GuestBlocksGoInOneCopyOrByteByByte) {
    std::vector<uint8_t> bytes(0x1800);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    // 0x1800 bytes from 0xF00 end at 0x2700 and cross two page boundaries, which does not matter
    // within one region.
    write_guest_block(0x26000F00, bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), m.workRamHigh.begin() + 0xF00));

    // Across the end of one RAM block the bytes go one by one, watch included.
    m.mapDevices();
    std::vector<uint32_t> watched;
    m.watchLow = 0x05D00000;
    m.watchHigh = 0x05D00004;
    m.writeWatch = [&](uint32_t a, uint32_t) { watched.push_back(a); };
    const uint8_t regs[4] = {1, 2, 3, 4};
    write_guest_block(0x25D00000, regs, 4);
    // Four watch calls, one for each byte, show that the block was not copied whole.
    EXPECT_EQ(watched.size(), 4u);
    EXPECT_EQ(m.read32(0x25D00000), 0x01020304u);
    // With length 0 the source pointer is not read, so null is accepted.
    write_guest_block(0x06000000, nullptr, 0);
}

TEST_F(MemoryDeathTest, AGuestBlockRunningOffRamIsFatalAtTheFirstUnmappedByte) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // The first two bytes still fit. The third falls on 0x06100000 and is reported as a one-byte
    // write there.
    EXPECT_EXIT(write_guest_block(0x060FFFFE, bytes, 4), ::testing::ExitedWithCode(3),
                "unmapped write of 1 bytes at 0x06100000");
}

TEST_F(MemoryTest, ProxiesReadAndWriteThroughTheMachine) {
    MemRef<uint32_t> word{0x26000200};
    word = 0x01020304;
    EXPECT_EQ(m.workRamHigh[0x200], 1);
    EXPECT_EQ(static_cast<uint32_t>(word), 0x01020304u);
    MemRef<uint16_t> half{0x06000204};
    half = 0xBEEF;
    EXPECT_EQ(m.read16(0x06000204), 0xBEEF);
    MemRef<uint8_t> byte{0x06000206};
    // Assigning one proxy to another reads the source and stores the value in the target's width,
    // 0xBEEF to 0xEF. Copying the address instead would silently point byte at the other cell.
    byte = half; // copies the value, not the address
    EXPECT_EQ(m.read8(0x06000206), 0xEF);
    EXPECT_EQ(byte.address, 0x06000206u);

    MemPtr<uint32_t> words{0x06000300};
    words[2] = 0xAABBCCDD;
    EXPECT_EQ(m.read32(0x06000308), 0xAABBCCDDu);
    // Both sides have the same type here, the case in which a default assignment would copy the
    // address and leave memory unchanged.
    words[0] = words[2];
    EXPECT_EQ(m.read32(0x06000300), 0xAABBCCDDu);
    MemPtr<uint16_t> halves{0x06000300};
    // Elements are as wide as their type, so halves[1] is at 0x06000302, the lower half of the
    // big-endian 0xAABBCCDD.
    EXPECT_EQ(static_cast<uint16_t>(halves[1]), 0xCCDD);
    EXPECT_EQ(machine(), &m);
}

TEST_F(MemoryTest, ResetBringsBackThePowerOnState) {
    // One change of each kind comes first, RAM, counters, routines, devices and pads, so that the
    // reset has something to undo.
    m.write32(0x06000000, 1);
    m.fieldCounter = 9;
    m.portStackPointer = 0x07F00010;
    m.interruptMask = 0;
    m.registerRoutine(
        0x06003000, [](uint32_t, uint32_t, uint32_t, uint32_t) { return 0u; }, "x");
    m.mapDevices();
    m.pads.words[0] = 0x8000;
    // The machine is reset in place, so the fixture's reference m can still be used afterwards.
    Machine::resetForTest();
    EXPECT_EQ(m.read32(0x06000000), 0u);
    EXPECT_EQ(m.fieldCounter, 0u);
    EXPECT_EQ(m.portStackPointer, kPortStackTop);
    EXPECT_EQ(m.interruptMask, 0xFFFFFFFFu);
    EXPECT_TRUE(m.ports.empty());
    EXPECT_TRUE(m.devices.empty());
    // Mapping the devices must not leave further regions behind the nine for RAM.
    EXPECT_EQ(m.regions.size(), 9u);
    EXPECT_EQ(m.pads.words[0], 0);
    EXPECT_EQ(m.pads.connected[1], 1);
    EXPECT_EQ(m.pads.analog[0].x, 0x80);
    EXPECT_EQ(m.cd.position, 150u);
    EXPECT_EQ(m.tick, 30);
    EXPECT_EQ(m.cameraStepCache.applied, 3);
    // The sound state holds a pointer into the machine's own sound RAM, and it must point there
    // again after the reset.
    EXPECT_EQ(m.sound.sound_ram, m.soundRam.data());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m.workRamHigh.data()) % 32, 0u);
}

} // namespace
} // namespace kel::vtr::testing
