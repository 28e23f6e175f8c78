// The Brume driver in the machine: switched on and off by the ORMA commands,
// ticked once a field, 735 or 736 samples a field, copied whole by snapshots.
#include "fixtures/brume_image.h"
#include "machine_test.h"
#include "vtr/brume.h"

#include <algorithm>

namespace kel::vtr::testing {
namespace {

class BrumeMachineTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        m.mapDevices();
        m.vectors.fill(0);
        std::vector<uint8_t> image = fixtures::brume_sound_ram();
        std::copy(image.begin(), image.end(), m.soundRam.begin());
    }
    uint32_t mailbox() { return m.read32(0x25A02C20); }
};

TEST_F(BrumeMachineTest, OrmaSoundOnAndOff) {
    m.write8(0x2010001F, 6);
    EXPECT_TRUE(m.sound.brume_active);
    EXPECT_EQ(m.read16(0x25A02DBC), 0x4F4B);
    m.write32(0x25A02C20, 0xAE0001FF);
    m.vblankIn();
    EXPECT_EQ(mailbox(), 0u) << "taken by the field's tick";
    m.write8(0x2010001F, 7);
    EXPECT_FALSE(m.sound.brume_active);
    m.write32(0x25A02C20, 0xAE0001FF);
    m.vblankIn();
    EXPECT_EQ(mailbox(), 0xAE0001FFu) << "no driver runs after sound off";
    m.write8(0x2010001F, 6);
    EXPECT_TRUE(m.sound.brume_active);
}

TEST_F(BrumeMachineTest, FieldsRenderTheirSamplesWithTheDriverTicking) {
    m.write8(0x2010001F, 6);
    // A one-shot entry that loops a note-on and a note-off forever, a tick apart.
    uint32_t e = fixtures::kList11Entries;
    std::vector<uint8_t> events = {0x80, 0x90, 60, 100, 0x01, 0x80, 60, 0x01, 0xFF, 0x2F};
    for (size_t i = 0; i < events.size(); ++i) m.soundRam[e + i] = events[i];
    m.write32(0x25A02C20, 0xAE1100FF);
    uint64_t total = 0;
    std::vector<size_t> first;
    m.fieldHook = [&](Machine& mm) {
        size_t n = mm.sound.output_queue.size();
        if (first.size() < 2) first.push_back(n);
        total += n;
        mm.sound.output_queue.clear();
    };
    for (int i = 0; i < 1000; ++i) m.vblankIn();
    EXPECT_EQ(first, (std::vector<size_t>{735, 736}));
    EXPECT_EQ(total, 735735u);
    EXPECT_EQ(mailbox(), 0u);
    EXPECT_GT(m.read16(0x25A02D84), 4) << "timer A stepped the track";
}

TEST_F(BrumeMachineTest, CopiesOfTheSoundSystemRunOnTheirOwn) {
    m.write8(0x2010001F, 6);
    m.write32(0x25A02C20, 0xAE0007FF);
    SoundSystem saved = m.sound; // as a snapshot keeps it
    std::array<uint8_t, 0x80000> ram = m.soundRam;
    m.vblankIn();
    EXPECT_EQ(m.soundRam[kBrumeMono], 1);
    m.soundRam = ram;
    m.sound = saved;
    EXPECT_EQ(m.sound.brume.sound_ram, m.soundRam.data());
    EXPECT_EQ(mailbox(), 0xAE0007FFu);
    m.vblankIn();
    EXPECT_EQ(m.sound.brume.audx, &m.sound.audx) << "re-pointed before the call";
    EXPECT_EQ(m.soundRam[kBrumeMono], 1);
}

} // namespace
} // namespace kel::vtr::testing
