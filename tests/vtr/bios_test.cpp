// The BIOS routine table: its words, the provided routines and the stubs.
#include "machine_test.h"

#include "vtr/bios.h"

namespace kel::vtr::testing {
namespace {

// Installs the stubs and the table on a mapped machine without booting a disc. Tests reach a
// routine as a program would, through the address stored in its table slot, so a wrong table word
// fails them as surely as a wrong routine.
class BiosTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        m.mapDevices();
        install_unported_bios_stubs(m);
        install_bios_table(m);
    }
    uint32_t call_slot(uint32_t slot, uint32_t r4, uint32_t r5 = 0) {
        return m.call(m.read32(slot), r4, r5, 0);
    }
};
using BiosDeathTest = BiosTest;

// The 128 slots from 0x06000200 to 0x060003FC hold consecutive addresses from 0x1000 in steps of
// 4: slot 0x06000300 is 0x100 further on and holds 0x1100.
TEST_F(BiosTest, TableWordsAndNames) {
    EXPECT_EQ(m.read32(0x06000200), 0x1000u);
    EXPECT_EQ(m.read32(0x06000300), 0x1100u);
    EXPECT_EQ(m.read32(0x060003FC), 0x11FCu);
    const std::pair<uint32_t, const char*> names[] = {
        {0x1100, "bios-set-mxu-vector"},  {0x1104, "bios-get-mxu-vector"},
        {0x1110, "bios-set-cpu-vector"},  {0x1114, "bios-get-cpu-vector"},
        {0x1120, "bios-change-clock"},    {0x1140, "bios-set-mxu-mask"},
        {0x1144, "bios-change-mxu-mask"}, {0x1000, "bios-unported"},
        {0x1158, "bios-unported"},        {0x11FC, "bios-unported"},
    };
    for (auto [address, name] : names) EXPECT_EQ(m.ports.at(address).name, name);
    EXPECT_EQ(m.ports.size(), 128u);
    EXPECT_EQ(m.interruptMask, 0xFFFFFFFFu);
    EXPECT_EQ(m.read32(kMxuInterruptMaskRegister), 0xFFFFFFFFu);
}

// The numbers 0x141 and 260 must be ignored, not cut down to 8 bits: 0x141 would then become 0x41
// and overwrite the vector just set. A getter given such a number returns 0.
TEST_F(BiosTest, VectorsBelow128OnlyAndOneTableForBoth) {
    EXPECT_EQ(call_slot(0x06000300, 0x41, 0x06007268), 0u);
    EXPECT_EQ(m.vectors[0x41], 0x06007268u);
    const auto before = m.vectors;
    call_slot(0x06000300, 0x141, 0x12345678);
    call_slot(0x06000310, 260, 0x12345678);
    EXPECT_EQ(m.vectors, before);
    EXPECT_EQ(call_slot(0x06000314, 0x41), 0x06007268u); // the cpu getter reads the same table
    EXPECT_EQ(call_slot(0x06000304, 0x141), 0u);
    call_slot(0x06000310, 0x40, 0x06005000);
    EXPECT_EQ(call_slot(0x06000304, 0x40), 0x06005000u);
    EXPECT_EQ(call_slot(0x06000320, 7), 0u);
}

// The change routine computes (mask & r4) | r5. In the third call 0xFFFFFF7C & 0xFFFFFFFE leaves
// 0xFFFFFF7C, and 0x80 makes it 0xFFFFFFFC. The set routine replaces the whole mask, and the
// register has to show the same value.
TEST_F(BiosTest, InterruptMasks) {
    call_slot(0x06000344, 0xFFFFFFFF, 0x83);
    EXPECT_EQ(m.interruptMask, 0xFFFFFFFFu);
    call_slot(0x06000344, 0xFFFFFF7C, 0);
    EXPECT_EQ(m.interruptMask, 0xFFFFFF7Cu);
    EXPECT_EQ(m.read32(kMxuInterruptMaskRegister), 0xFFFFFF7Cu);
    call_slot(0x06000344, 0xFFFFFFFE, 0x80);
    EXPECT_EQ(m.interruptMask, 0xFFFFFFFCu);
    call_slot(0x06000340, 0x1234);
    EXPECT_EQ(m.interruptMask, 0x1234u);
    EXPECT_EQ(m.read32(kMxuInterruptMaskRegister), 0x1234u);
}

// EXPECT_EXIT runs the call in a child process, so the exit with code 3 does not end the test run.
// The message names the table slot, not the stub address stored in it.
TEST_F(BiosDeathTest, UnprovidedRoutinesNameTheSlot) {
    EXPECT_EXIT(call_slot(0x06000200, 5), ::testing::ExitedWithCode(3),
                literal("pellix: BIOS routine at table slot 0x06000200 is not ported (r4=0x5)"));
    EXPECT_EXIT(call_slot(0x0600026C, 0xABCDEF), ::testing::ExitedWithCode(3),
                literal("BIOS routine at table slot 0x0600026C is not ported (r4=0xABCDEF)"));
}

} // namespace
} // namespace kel::vtr::testing
