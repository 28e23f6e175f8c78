// The sound-data upload and its driver-ready wait, on the sound side running the
// synthetic Brume driver (with its fault modes).
#include "port/core/060190b8_sound_upload.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes_rig.h"

#include <vector>

namespace kel::vtr::testing {
namespace {

constexpr uint32_t kSoundOff = 0x06086050;
constexpr uint32_t kMailboxCopy = 0x0608604C;
constexpr uint32_t kLastBankWord = 0x25A03000 + 0x6D000 - 4;

class SoundUploadTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        // Both staged banks are the synthetic bank, each with a marker in its unused last word.
        const std::vector<uint8_t> image = fixtures::brume_sound_ram();
        for (uint32_t i = 0; i < 0x6D000; ++i) {
            m.write8(0x00200000 + i, image[0x3000 + i]);
            m.write8(0x0026D000 + i, image[0x3000 + i]);
        }
        m.write32(0x00200000 + 0x6D000 - 4, 0x11223344);
        m.write32(0x0026D000 + 0x6D000 - 4, 0x55667788);
    }
    void start(SoundFault fault = SoundFault::None) {
        start_sound_side(m, fault);
        m.write32(kLastBankWord, 0xDEADBEEF);
        m.write32(kLastBankWord + 4, 0xCAFEF00D); // past the bank area
        m.write32(kSoundOff, 1);                  // an earlier time-out
    }
};

TEST_F(SoundUploadTest, ADriverReadyAtOnceTakesTheBankWithoutAField) {
    start();
    m.call(0x060191E0, 0, 0, 0);
    EXPECT_EQ(m.fieldCounter, 0u);
    EXPECT_EQ(m.read32(kSoundOff), 0u);
    EXPECT_EQ(m.read32(kLastBankWord), 0x11223344u);
    EXPECT_EQ(m.read32(kMailboxCopy), 0xAE0001FFu);
    f_0601db84();
    // Three posts: run, stop, and run again after the bank.
    EXPECT_EQ(taken_requests(m), (std::vector<uint32_t>{0xAE0001FF, 0xAE0005FF, 0xAE0001FF}));
    EXPECT_EQ(m.read16(kReadyWord), 0) << "the driver runs over the new bank";
    EXPECT_EQ(m.read32(kLastBankWord + 4), 0xCAFEF00Du) << "0x6D000 bytes, no more";
}

TEST_F(SoundUploadTest, TheOtherStagedUploadTakesTheSecondStagedBank) {
    start();
    m.call(0x06019248, 0, 0, 0);
    EXPECT_EQ(m.read32(kSoundOff), 0u);
    EXPECT_EQ(m.read32(kLastBankWord), 0x55667788u);
    EXPECT_EQ(m.read32(kLastBankWord + 4), 0xCAFEF00Du);
}

TEST_F(SoundUploadTest, ADriverThatNeverAnswersStepsSixFieldsAndTurnsSoundOff) {
    start(SoundFault::NeverReady);
    m.call(0x06019248, 0, 0, 0);
    EXPECT_EQ(m.fieldCounter, 6u);
    EXPECT_EQ(m.read32(kSoundOff), 1u);
    EXPECT_EQ(m.read32(kLastBankWord), 0xDEADBEEFu); // no bank
    EXPECT_EQ(taken_requests(m), (std::vector<uint32_t>{0xAE0001FF, 0xAE0005FF}));
    EXPECT_EQ(m.read32(kMailboxCopy), 0xAE0005FFu); // no final run command
}

TEST_F(SoundUploadTest, AMailboxTimeOutStillWritesItsCommandAndSkipsTheRest) {
    start(SoundFault::NeverTakes);
    m.write32(kMailbox, 0xAE1100FF); // an untaken request
    m.write16(kReadyWord, 0xFFFF);
    m.call(0x060191E0, 0, 0, 0);
    EXPECT_EQ(m.read32(kMailbox), 0xAE0001FFu);
    EXPECT_EQ(m.read32(kMailboxCopy), 0xAE0001FFu);
    EXPECT_EQ(m.fieldCounter, 0u);                   // the ready wait still runs, and finds 0xFFFF
    EXPECT_EQ(m.read32(kLastBankWord), 0xDEADBEEFu); // no bank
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
    start();
    m.write32(kSoundOff, 0);
    m.write32(0x0605DF9C, 0xA27000FF); // the brake channel holds its command already
    m.call(0x060192CA, 0, 0, 0);
    f_0601db84();
    EXPECT_EQ(m.read32(0x0605DF94), 0xA07000FFu);
    EXPECT_EQ(m.read32(0x0605DF98), 0xA17000FFu);
    EXPECT_EQ(taken_requests(m), (std::vector<uint32_t>{0xA07000FF, 0xA17000FF}));
    m.write32(kSoundOff, 1);
    m.write32(0x0605DF94, 0);
    m.call(0x060192CA, 0, 0, 0);
    EXPECT_EQ(m.read32(0x0605DF94), 0u);
    EXPECT_EQ(taken_requests(m).size(), 2u);
    // Every slot changed: the posts go in the order of the types 1, 3, 2.
    m.write32(kSoundOff, 0);
    m.write32(0x0605DF98, 0);
    m.write32(0x0605DF9C, 0);
    m.call(0x060192CA, 0, 0, 0);
    f_0601db84();
    EXPECT_EQ(taken_requests(m),
              (std::vector<uint32_t>{0xA07000FF, 0xA17000FF, 0xA07000FF, 0xA27000FF, 0xA17000FF}));
}

} // namespace
} // namespace kel::vtr::testing
