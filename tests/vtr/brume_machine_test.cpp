// The Brume driver in the machine: switched on and off by the ORMA commands,
// ticked once a field, 735 or 736 samples a field, copied whole by snapshots.
#include "fixtures/brume_image.h"
#include "machine_test.h"
#include "vtr/brume.h"
#include "vtr/snapshot.h"

#include <algorithm>

namespace kel::vtr::testing {
namespace {

// Puts the driver's sound RAM image in place but leaves the driver off; each test switches it on
// itself by writing 6 to 0x2010001F.
class BrumeMachineTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        m.mapDevices();
        m.vectors.fill(0);
        std::vector<uint8_t> image = fixtures::brume_sound_ram();
        std::copy(image.begin(), image.end(), m.soundRam.begin());
    }
    // The command word the driver reads. It is cleared when a tick takes the command, so a value
    // that stays shows that no driver ran.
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

// A field lasts 735.735 samples, so the count alternates between 735 and 736 and the fraction has
// to carry over: after two fields 1471 samples are due, 735 + 736, and after 1000 fields exactly
// 735735.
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
        // Emptied each field so that the next size counts that field's samples alone.
        mm.sound.output_queue.clear();
    };
    for (int i = 0; i < 1000; ++i) m.vblankIn();
    EXPECT_EQ(first, (std::vector<size_t>{735, 736}));
    EXPECT_EQ(total, 735735u);
    EXPECT_EQ(mailbox(), 0u);
    EXPECT_GT(m.read16(0x25A02D84), 4) << "timer A stepped the track";
}

TEST_F(BrumeMachineTest, SnapshotsKeepTheDriverAndItsSoundRam) {
    m.write8(0x2010001F, 6);
    std::vector<uint8_t> events = {0x80, 0x90, 60, 100, 0x00, 0xFF, 0x2F}; // a held note
    std::copy(events.begin(), events.end(), m.soundRam.begin() + fixtures::kList11Entries);
    m.write32(0x25A02C20, 0xAE1100FF);
    m.vblankIn();
    // Left waiting in the mailbox, so the snapshot holds a command not yet taken. The fields after
    // it set the mono flag, and the restore has to bring back both the cleared flag and the
    // waiting command.
    m.write32(0x25A02C20, 0xAE0007FF);
    Snapshot snap = capture_snapshot(m);
    for (int i = 0; i < 30; ++i) m.vblankIn();
    EXPECT_EQ(m.soundRam[kBrumeMono], 1);
    std::vector<int16_t> after;
    // The queue is not emptied between capture and restore, so the later comparison also relies on
    // the restore putting back its contents.
    for (size_t i = 0; i < m.sound.output_queue.size(); ++i)
        after.push_back(m.sound.output_queue[i].left);
    restore_snapshot(m, snap);
    EXPECT_EQ(m.soundRam[kBrumeMono], 0);
    EXPECT_EQ(mailbox(), 0xAE0007FFu);
    EXPECT_TRUE(m.sound.brume_active);
    for (int i = 0; i < 30; ++i) m.vblankIn();
    // The driver state holds pointers. After a restore they have to point at this machine's own
    // sound RAM and audx, not at the snapshot's copies.
    EXPECT_EQ(m.sound.brume.sound_ram, m.soundRam.data());
    EXPECT_EQ(m.sound.brume.audx, &m.sound.audx);
    EXPECT_EQ(m.soundRam[kBrumeMono], 1);
    std::vector<int16_t> again;
    for (size_t i = 0; i < m.sound.output_queue.size(); ++i)
        again.push_back(m.sound.output_queue[i].left);
    EXPECT_EQ(again, after) << "the same fields give the same sound";
    // Two silent runs would also be equal, so the held note has to be heard.
    EXPECT_NE(*std::max_element(again.begin(), again.end()), 0);
}

} // namespace
} // namespace kel::vtr::testing
