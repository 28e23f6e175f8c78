/*
 * Runs the backup memory routines the way a game does: the test fills guest memory with a
 * directory record and data, calls through the vector table that memo_init wrote, and checks the
 * status together with the host-side device contents. Memory is set to power-on state for each
 * test, and memo_init must run before any call, since the table address is read from guest memory
 * each time. The change hook counts the calls that altered a device, which lets the tests tell a
 * refused call from one that did something.
 */
#include "vtr/memo.h"

#include "vtr/hooks.h"
#include "vtr/machine.h"

#include "machine_test.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kel::vtr {
namespace {

// Console addresses of the test's work area, device table, records and buffers.
constexpr uint32_t base = 0x060A0000;
constexpr uint32_t table = 0x06087086;
constexpr uint32_t dir = 0x060877B4;
constexpr uint32_t data = 0x06090000;
constexpr uint32_t dest = 0x060C0000;
constexpr uint32_t stat_out = 0x06087094;

// The values are indexes into the vector table, so their order must follow the table's.
enum Slot : uint32_t {
    none = 0,
    sel_part = 1,
    format = 2,
    stat = 3,
    write = 4,
    read = 5,
    remove = 6,
    directory = 7,
    verify = 8,
    get_date = 9,
    set_date = 10,
};

class MemoTest : public testing::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // New device objects start each test without saves. The cartridge is not present until a
        // test sets its flag.
        backup_device(0) = BackupDevice::internal();
        backup_device(1) = BackupDevice::cartridge();
        hook_calls = 0;
        saves_changed_hook = [this] { ++hook_calls; };
        ASSERT_EQ(memo_init(base, 0, table, 0), 0u);
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture and would outlive it if it were left set.
        saves_changed_hook = nullptr;
        MachineTest::TearDown();
    }

    // A call through the game's vector table, as the game makes it.
    uint32_t call(Slot slot, uint32_t r4 = 0, uint32_t r5 = 0, uint32_t r6 = 0) {
        // The address is read again for every call, so a table moved by a second memo_init is
        // followed.
        uint32_t vectors = m.read32(memo_vector_table_word);
        return m.call(m.read32(vectors + 4 * slot), r4, r5, r6);
    }

    void put_bytes(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) m.write8(at + static_cast<uint32_t>(i), bytes[i]);
    }
    std::vector<uint8_t> get_bytes(uint32_t at, size_t n) {
        std::vector<uint8_t> out(n);
        for (size_t i = 0; i < n; ++i) out[i] = m.read8(at + static_cast<uint32_t>(i));
        return out;
    }
    void put_name(uint32_t at, const char* name) {
        // The field is cleared first, so a short name is zero-terminated and keeps nothing of a
        // longer one before it. A name of twelve characters fills the field with no terminator.
        for (uint32_t i = 0; i < 12; ++i) m.write8(at + i, 0);
        for (uint32_t i = 0; name[i]; ++i) m.write8(at + i, static_cast<uint8_t>(name[i]));
    }
    // The game's directory record: name, comment, language 0, date, size.
    void put_dir(const char* name, uint32_t size, uint32_t date = 612000) {
        for (uint32_t i = 0; i < 34; ++i) m.write8(dir + i, 0);
        put_name(dir, name);
        put_name(dir + 12, "COMMENT");
        m.write32(dir + 24, date);
        m.write32(dir + 28, size);
    }
    std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
        std::vector<uint8_t> out(n);
        // The seed makes two patterns differ from the first byte on, so old data cannot pass for
        // new.
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + 3 * i);
        return out;
    }
    uint32_t write_save(const char* name, const std::vector<uint8_t>& bytes, uint32_t device = 0) {
        // The size word in the record, not the host vector, tells the routine how many bytes to
        // take from data.
        put_dir(name, static_cast<uint32_t>(bytes.size()));
        put_bytes(data, bytes);
        return call(write, device, dir, data);
    }

    int hook_calls = 0;
};

TEST_F(MemoTest, InitialisationFillsTheVectorTableAndDeviceTable) {
    EXPECT_EQ(m.read32(memo_vector_table_word), base + 0x100);
    const char* names[] = {"MEMO (none)", "MEMO_SelPart", "MEMO_Format", "MEMO_Stat",
                           "MEMO_Write",  "MEMO_Read",    "MEMO_Delete", "MEMO_Dir",
                           "MEMO_Verify", "MEMO_GetDate", "MEMO_SetDate"};
    for (uint32_t i = 0; i < 11; ++i) {
        // Each vector points to its own address, four bytes apart, where a host routine is
        // registered as a port.
        EXPECT_EQ(m.read32(base + 0x100 + 4 * i), base + 0x200 + 4 * i);
        auto it = m.ports.find(base + 0x200 + 4 * i);
        ASSERT_NE(it, m.ports.end());
        EXPECT_EQ(it->second.name, names[i]);
    }
    // The table holds three entries of two big-endian 16-bit words. The internal memory is 1, 1,
    // and an absent device leaves zeros. The cartridge, once present, shows up as 2, 1.
    EXPECT_EQ(get_bytes(table, 12), (std::vector<uint8_t>{0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));

    backup_device(1).present = 1;
    memo_init(base, 0, table, 0);
    EXPECT_EQ(get_bytes(table, 12), (std::vector<uint8_t>{0, 1, 0, 1, 0, 2, 0, 1, 0, 0, 0, 0}));
}

TEST_F(MemoTest, RegisteredAtTheBiosTableVector) {
    // The word must be in place before register_memo runs, because the routine is registered at
    // the address found in it.
    m.write32(memo_init_vector_word, 0x1158);
    register_memo(m);
    EXPECT_EQ(m.ports.at(0x1158).name, "bios-memo-init");
    m.write32(memo_vector_table_word, 0);
    EXPECT_EQ(m.call(0x1158, base + 0x1000, 0, table), 0u);
    EXPECT_EQ(m.read32(memo_vector_table_word), base + 0x1100);
}

TEST_F(MemoTest, NoSuchDevice) {
    put_dir("A", 1);
    put_name(dir + 64, "A");
    // Device 1 is a known number without a cartridge behind it, and it has to fail in the same way
    // as numbers that do not exist.
    for (uint32_t device : {2u, 1u, 0xFFFFFFFFu}) {
        EXPECT_EQ(call(sel_part, device), 1u) << device;
        EXPECT_EQ(call(format, device), 1u) << device;
        EXPECT_EQ(call(stat, device, 10, stat_out), 1u) << device;
        EXPECT_EQ(call(write, device, dir, data), 1u) << device;
        EXPECT_EQ(call(read, device, dir + 64, dest), 1u) << device;
        EXPECT_EQ(call(remove, device, dir + 64), 1u) << device;
    }
    EXPECT_EQ(hook_calls, 0);
    EXPECT_TRUE(backup_device(1).saves.empty());
    backup_device(1).present = 1;
    EXPECT_EQ(call(sel_part, 1), 0u);
    EXPECT_EQ(call(sel_part, 0), 0u);
}

TEST_F(MemoTest, StatWritesSixWords) {
    EXPECT_EQ(call(stat, 0, 28, stat_out), 0u);
    const uint32_t expected[6] = {32768, 512, 64, 29550, 510, 510};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(m.read32(stat_out + 4 * i), expected[i]) << i;
}

TEST_F(MemoTest, WriteReadReplaceDelete) {
    auto first = pattern(300, 1);
    ASSERT_EQ(write_save("GTR_RECORDS", first), 0u);
    EXPECT_EQ(hook_calls, 1);
    const BackupSave& s = backup_device(0).saves.at("GTR_RECORDS");
    EXPECT_EQ(s.data, first);
    // The device keeps the full 34-byte record as the game laid it out, not just the fields used
    // here.
    EXPECT_EQ(std::vector<uint8_t>(s.dir.begin(), s.dir.end()), get_bytes(dir, 34));

    put_name(dir + 64, "GTR_RECORDS");
    ASSERT_EQ(call(read, 0, dir + 64, dest), 0u);
    EXPECT_EQ(get_bytes(dest, 300), first);

    auto second = pattern(40, 9);
    ASSERT_EQ(write_save("GTR_RECORDS", second), 0u);
    EXPECT_EQ(backup_device(0).saves.size(), 1u);
    ASSERT_EQ(call(read, 0, dir + 64, dest), 0u);
    EXPECT_EQ(get_bytes(dest, 40), second);

    put_name(dir + 96, "GTR_RUN_1");
    EXPECT_EQ(call(read, 0, dir + 96, dest), 5u);
    EXPECT_EQ(call(remove, 0, dir + 96), 5u);
    // The failed read and delete must not count: still two changes, both from the writes.
    EXPECT_EQ(hook_calls, 2);
    EXPECT_EQ(call(remove, 0, dir + 64), 0u);
    EXPECT_EQ(hook_calls, 3);
    EXPECT_TRUE(backup_device(0).saves.empty());

    ASSERT_EQ(write_save("A", {1}), 0u);
    ASSERT_EQ(write_save("B", {2}), 0u);
    EXPECT_EQ(call(format, 0), 0u);
    // Three changes so far, two more writes and the format make six. Formatting counts once,
    // however many saves it drops.
    EXPECT_EQ(hook_calls, 6);
    EXPECT_TRUE(backup_device(0).saves.empty());
}

TEST_F(MemoTest, NamesStopAtElevenCharacters) {
    ASSERT_EQ(write_save("ELEVENCHARSX", {7}), 0u); // the 12th byte is not part of the name
    EXPECT_EQ(backup_device(0).saves.count("ELEVENCHARS"), 1u);
    // Only the first eleven characters take part in the lookup, so the differing bytes after them
    // still find the stored save.
    put_bytes(dir + 64, {'E', 'L', 'E', 'V', 'E', 'N', 'C', 'H', 'A', 'R', 'S', 'Y', 'Z'});
    EXPECT_EQ(read_memo_name(dir + 64), "ELEVENCHARS");
    EXPECT_EQ(call(read, 0, dir + 64, dest), 0u);
}

TEST_F(MemoTest, NoOverwriteFlag) {
    ASSERT_EQ(write_save("A", {1}), 0u);
    // The flag is the fourth argument, and the call helper passes just three, so the routine is
    // taken from its port and called directly.
    PortRoutine write_routine = m.ports.at(base + 0x200 + 4 * write).routine;
    put_dir("A", 1);
    put_bytes(data, {2});
    EXPECT_EQ(write_routine(0, dir, data, 1), 6u);
    EXPECT_EQ(backup_device(0).saves.at("A").data, std::vector<uint8_t>{1});
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(write_routine(0, dir, data, 0), 0u);
    EXPECT_EQ(backup_device(0).saves.at("A").data, std::vector<uint8_t>{2});
}

// A save that does not fit is refused with the full-device status and changes
// nothing; the next one that fits is stored.
TEST_F(MemoTest, WriteThatDoesNotFitFails) {
    // A save needs (size + 30) / 58 blocks, rounded up: 28 + 58 * 508 gives 509, 29 bytes give 2,
    // and 28 + 58 * 510 gives 511.
    ASSERT_EQ(write_save("BIG", std::vector<uint8_t>(28 + 58 * 508, 5)), 0u); // 509 of 510 blocks
    EXPECT_EQ(write_save("TWO", std::vector<uint8_t>(29, 1)), 4u);            // 2 blocks
    // Replacing a save gives back its old blocks, but 511 is more than the whole device has. The
    // old save must survive the refusal.
    EXPECT_EQ(write_save("BIG", std::vector<uint8_t>(28 + 58 * 510, 6)), 4u); // 511 blocks
    EXPECT_EQ(backup_device(0).saves.size(), 1u);
    EXPECT_EQ(backup_device(0).saves.at("BIG").data.size(), 28u + 58 * 508);
    EXPECT_EQ(hook_calls, 1);

    // A size word far beyond the device is refused before any data is read.
    put_dir("HUGE", 0xFFFFFFF0u);
    // In 32 bits, 0xFFFFFFF0 + 30 would wrap to 14 and look like a save of one block.
    EXPECT_EQ(call(write, 0, dir, data), 4u);

    EXPECT_EQ(call(stat, 0, 28, stat_out), 0u);
    EXPECT_EQ(m.read32(stat_out + 16), 1u);
    EXPECT_EQ(write_save("ONE", std::vector<uint8_t>(28, 1)), 0u);
    EXPECT_EQ(call(stat, 0, 28, stat_out), 0u);
    EXPECT_EQ(m.read32(stat_out + 12), 0u);
    EXPECT_EQ(m.read32(stat_out + 16), 0u);
    EXPECT_EQ(m.read32(stat_out + 20), 0u);
    EXPECT_EQ(hook_calls, 2);
}

// When the hook cannot keep a change, the call reports the write-error status.
TEST_F(MemoTest, ChangeNotKeptIsReported) {
    // The hook runs inside the call and reports back through memo_change_not_kept, which turns the
    // status into 3.
    saves_changed_hook = [this] {
        ++hook_calls;
        memo_change_not_kept();
    };
    EXPECT_EQ(write_save("A", {1, 2}), 3u);
    put_name(dir + 64, "A");
    // The status would be 5 if there were no such save, so 3 shows that the write above did change
    // the device in memory.
    EXPECT_EQ(call(remove, 0, dir + 64), 3u);
    EXPECT_EQ(call(format, 0), 3u);
    EXPECT_EQ(hook_calls, 3);

    saves_changed_hook = [this] { ++hook_calls; };
    // The mark left by a failed change must not carry over to the next one.
    EXPECT_EQ(write_save("A", {1, 2}), 0u) << "the next change that is kept succeeds";
    saves_changed_hook = nullptr;
    EXPECT_EQ(write_save("B", {3}), 0u) << "no hook: nothing to report";
}

TEST_F(MemoTest, SetDate) {
    put_bytes(dir, {1, 3, 1, 0, 0});
    // Here the result is the minute count itself, not a status: 366 + 59 = 425 days, times 1440.
    EXPECT_EQ(call(set_date, dir), 612000u);
    put_bytes(dir, {0, 3, 1, 0, 0});
    EXPECT_EQ(call(set_date, dir), 86400u);
}

using MemoDeathTest = MemoTest;

TEST_F(MemoDeathTest, UnprovidedRoutinesAreFatal) {
    for (Slot slot : {none, directory, verify, get_date}) {
        // The call runs in a child process, so its exit with code 3 leaves this test running. The
        // text is escaped because the expectation is a regular expression.
        EXPECT_EXIT(call(slot), ::testing::ExitedWithCode(3),
                    testing::literal(memo_unprovided_text))
            << slot;
    }
}

} // namespace
} // namespace kel::vtr
