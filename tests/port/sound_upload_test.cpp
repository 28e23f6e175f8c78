// The sound-data upload and its driver-ready wait, with the mailbox wait of
// the game's sound-request code as a counting stand-in in the port map.
#include "port/mod_060190b8.h"
#include "port/registry.h"

#include "vtr/machine_test.h"

#include <vector>

namespace kel::vtr::testing {
namespace {

constexpr uint32_t kSoundOff = 0x06086050;
constexpr uint32_t kMailbox = 0x25A02C20;
constexpr uint32_t kMailboxCopy = 0x0608604C;
constexpr uint32_t kReady = 0x25A02DBE;

std::vector<uint32_t> posted; // the mailbox word at each mailbox wait
bool waitTimesOut = false;

uint32_t mailbox_wait(uint32_t, uint32_t, uint32_t, uint32_t) {
    Machine& m = Machine::instance();
    posted.push_back(m.read32(kMailbox));
    if (waitTimesOut) m.write32(kSoundOff, 1);
    return 0;
}

class SoundUploadTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        posted.clear();
        waitTimesOut = false;
        register_ports(m);
        m.registerRoutine(0x0601DB84, &mailbox_wait, "mailbox-wait");
        for (uint32_t i = 0; i < 0x6D000; i += 4) m.write32(0x00200000 + i, 0x11000000 + i);
        m.write32(0x25A03000, 0xDEADBEEF);
        m.write32(0x25A03000 + 0x6D000 - 4, 0xDEADBEEF);
        m.write32(kSoundOff, 1); // an earlier time-out
    }
};

TEST_F(SoundUploadTest, ADriverReadyAtOnceTakesTheBankWithoutAField) {
    m.write16(kReady, 0xFFFF);
    m.call(0x060191E0, 0, 0, 0);
    EXPECT_EQ(m.fieldCounter, 0u);
    EXPECT_EQ(m.read32(kSoundOff), 0u);
    EXPECT_EQ(m.read32(0x25A03000), 0x11000000u);
    EXPECT_EQ(m.read32(0x25A03000 + 0x6D000 - 4), 0x11000000u + 0x6D000 - 4);
    EXPECT_EQ(m.read16(kReady), 0);
    EXPECT_EQ(m.read32(kMailbox), 0xAE0001FFu);
    EXPECT_EQ(m.read32(kMailboxCopy), 0xAE0001FFu);
    // Three posts: run, stop, and run again after the bank.
    EXPECT_EQ(posted, (std::vector<uint32_t>{0, 0xAE0001FF, 0xAE0005FF}));
}

TEST_F(SoundUploadTest, ADriverThatNeverAnswersStepsSixFieldsAndTurnsSoundOff) {
    m.write16(kReady, 0);
    m.call(0x06019248, 0, 0, 0);
    EXPECT_EQ(m.fieldCounter, 6u);
    EXPECT_EQ(m.read32(kSoundOff), 1u);
    EXPECT_EQ(m.read32(0x25A03000), 0xDEADBEEFu); // no bank
    EXPECT_EQ(m.read32(kMailbox), 0xAE0005FFu);   // no final run command
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(SoundUploadTest, AMailboxTimeOutStillWritesItsCommandAndSkipsTheRest) {
    m.write16(kReady, 0xFFFF);
    waitTimesOut = true;
    m.call(0x060191E0, 0, 0, 0);
    EXPECT_EQ(m.read32(kMailbox), 0xAE0001FFu);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(m.fieldCounter, 0u);                // the ready wait still runs, and finds 0xFFFF
    EXPECT_EQ(m.read32(0x25A03000), 0xDEADBEEFu); // no bank
}

TEST_F(SoundUploadTest, TheSoundRamClearKeepsTheLastByte) {
    m.write8(0x25A00000, 1);
    m.write8(0x25A7FFFE, 2);
    m.write8(0x25A7FFFF, 3);
    m.call(0x060192B4, 0, 0, 0);
    EXPECT_EQ(m.read8(0x25A00000), 0);
    EXPECT_EQ(m.read8(0x25A7FFFE), 0);
    EXPECT_EQ(m.read8(0x25A7FFFF), 3);
}

TEST_F(SoundUploadTest, ChannelCommandsPostOnlyChangesWhileSoundIsOn) {
    m.write32(kSoundOff, 0);
    m.write32(0x0605DF9C, 0xA27000FF); // the brake channel holds its command already
    m.call(0x060192CA, 0, 0, 0);
    EXPECT_EQ(m.read32(0x0605DF94), 0xA07000FFu);
    EXPECT_EQ(m.read32(0x0605DF98), 0xA17000FFu);
    EXPECT_EQ(m.read32(kMailbox), 0xA17000FFu);
    EXPECT_EQ(posted.size(), 2u);
    m.write32(kSoundOff, 1);
    m.write32(0x0605DF94, 0);
    m.call(0x060192CA, 0, 0, 0);
    EXPECT_EQ(m.read32(0x0605DF94), 0u);
    EXPECT_EQ(posted.size(), 2u);
}

} // namespace
} // namespace kel::vtr::testing
