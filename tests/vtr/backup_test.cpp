/*
 * Checks how backup memory images are sized, parsed and built. Images laid out block by block by
 * the fixture go through parse_backup_image into a BackupDevice, whose saves are keyed by name,
 * and build_backup_image writes such a device back out as bytes. The size tests skip images and
 * resize a save's data directly, since only its length decides how many blocks it takes. Most
 * expected numbers use 64-byte blocks on a 512-block device, where two blocks are reserved and 510
 * can hold saves.
 */
#include "vtr/backup.h"

#include "fixtures/backup_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace kel::vtr {
namespace {

using fixtures::RawSave;

// Takes a fixed length instead of stopping at the first zero, so the padding after a short name or
// comment is compared too.
std::string dir_text(const BackupSave& s, size_t offset, size_t n) {
    return std::string(reinterpret_cast<const char*>(s.dir.data() + offset), n);
}

// Reads a big-endian word. The bytes are widened to uint32_t before shifting because a plain
// uint8_t would promote to int, and a top byte of 0x80 or more shifted by 24 does not fit there.
uint32_t dir_u32(const BackupSave& s, size_t offset) {
    const uint8_t* p = s.dir.data() + offset;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Each block loses 4 bytes to its own header. The first also holds 30 bytes of save header and the
// 2-byte end of the block list, so 64 - 4 - 30 - 2 = 28 data bytes fit in one block. Every further
// block costs a 2-byte list entry and so adds 58: 86 bytes take 2 blocks, 87 take 3. With 512-byte
// blocks the figures are 476 and 506. An empty save still takes one block.
TEST(BackupTest, BlockCounts) {
    struct Case {
        uint32_t block_size;
        uint64_t size;
        uint32_t blocks;
    } cases[] = {
        {64, 0, 1},          {64, 28, 1},
        {64, 29, 2},         {64, 86, 2},
        {64, 87, 3},         {512, 0, 1},
        {512, 476, 1},       {512, 477, 2},
        {512, 4096 * 8, 65}, {64, 0xFFFFFFFFull, 74051161},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backup_block_count(c.block_size, c.size), c.blocks)
            << c.block_size << " / " << c.size;
}

TEST(BackupTest, FreeBlocksNeverWrap) {
    BackupDevice d = BackupDevice::internal();
    EXPECT_EQ(backup_free_blocks(d), 510u);
    d.saves["A"].data.resize(28 + 58 * 100); // 101 blocks
    EXPECT_EQ(backup_free_blocks(d), 409u);
    // Saves that take more than the device (possible only from a damaged
    // image whose saves share blocks) leave no free block, not billions.
    d.saves["B"].data.resize(28 + 58 * 500);
    // A holds 101 blocks and B 501, together 602 of 510; an unsigned subtraction would wrap here,
    // so the result has to stop at 0.
    EXPECT_EQ(backup_free_blocks(d), 0u);
    // Even a save of no bytes needs one block.
    EXPECT_FALSE(backup_fits(d, "C", 0));
}

TEST(BackupTest, FitsCountsTheReplacedSaveOnce) {
    BackupDevice d = BackupDevice::internal();
    d.saves["A"].data.resize(28 + 58 * 499);         // 500 blocks of 510
    EXPECT_TRUE(backup_fits(d, "B", 28 + 58 * 9));   // 10 more: exactly full
    EXPECT_FALSE(backup_fits(d, "B", 28 + 58 * 10)); // 11 more
    // A is already stored, so its 500 blocks count as free when it is replaced; counted twice,
    // this growth would be refused.
    EXPECT_TRUE(backup_fits(d, "A", 28 + 58 * 509)); // A grows to 510
    EXPECT_FALSE(backup_fits(d, "A", 28 + 58 * 510));
    EXPECT_FALSE(backup_fits(d, "B", 0xFFFFFFFFull));
}

// The block numbers run out of order, so data comes back right only if the list is followed.
// RECORDS needs 4 blocks: 28 bytes in the first, then 172 more at 58 a block. ELEVENCHARS fills
// its single block exactly, and EMPTY sits in block 2, the first one open to saves.
TEST(BackupTest, ParsesSavesWhereverTheirBlocksLie) {
    auto image = fixtures::backup_image(
        64, 512,
        {
            {"RECORDS", "BEST TIMES", 3, 612000, fixtures::pattern(200, 1), {40, 7, 300, 9}},
            {"ELEVENCHARS", "TENCHARSXX", 0, 1, fixtures::pattern(28, 2), {5}},
            {"EMPTY", "", 0, 0, {}, {2}},
        },
        true, 0x5A);
    BackupDevice d = BackupDevice::internal();
    ASSERT_TRUE(parse_backup_image(image.data(), image.size(), d));
    ASSERT_EQ(d.saves.size(), 3u);

    // Directory layout checked below: name at 0 (12 bytes), comment at 12 (11 bytes), language at
    // 23, date at 24, data size at 28 and block count at 32, with the numbers big-endian.
    const BackupSave& r = d.saves.at("RECORDS");
    EXPECT_EQ(dir_text(r, 0, 12), std::string("RECORDS\0\0\0\0\0", 12));
    EXPECT_EQ(dir_text(r, 12, 11), std::string("BEST TIMES\0", 11));
    EXPECT_EQ(r.dir[23], 3);
    EXPECT_EQ(dir_u32(r, 24), 612000u);
    EXPECT_EQ(dir_u32(r, 28), 200u);
    EXPECT_EQ(r.dir[32], 0);
    EXPECT_EQ(r.dir[33], 4);
    EXPECT_EQ(r.data, fixtures::pattern(200, 1));

    const BackupSave& e = d.saves.at("ELEVENCHARS");
    EXPECT_EQ(e.dir[11], 0) << "the name's 12th byte is always 0";
    EXPECT_EQ(e.data, fixtures::pattern(28, 2));
    EXPECT_TRUE(d.saves.at("EMPTY").data.empty());

    // The first two blocks, 2 * 64 bytes, are kept as they were read so that a later build can
    // write them back.
    ASSERT_EQ(d.header.size(), 128u);
    EXPECT_EQ(std::memcmp(d.header.data(), image.data(), 128), 0);
}

// A refused image must leave the device as it was: the save already there stays and no header is
// stored.
TEST(BackupTest, UnformattedImageChangesNothing) {
    auto image = fixtures::backup_image(64, 512, {{"A", "", 0, 0, {1, 2}, {2}}}, false);
    BackupDevice d = BackupDevice::internal();
    d.saves["KEEP"].data = {9};
    EXPECT_FALSE(parse_backup_image(image.data(), image.size(), d));
    EXPECT_EQ(d.saves.size(), 1u);
    EXPECT_TRUE(d.header.empty());
}

// The first blocks are 9, 4 and 6, holding 2, 1 and 3. The copy at block 9 wins although it is
// listed first, so position on the device decides and not the order given to the fixture.
TEST(BackupTest, SameNameTwiceKeepsTheHigherFirstBlock) {
    auto image = fixtures::backup_image(
        64, 512, {{"A", "", 0, 0, {2}, {9}}, {"A", "", 0, 0, {1}, {4}}, {"A", "", 0, 0, {3}, {6}}});
    BackupDevice d = BackupDevice::internal();
    ASSERT_TRUE(parse_backup_image(image.data(), image.size(), d));
    ASSERT_EQ(d.saves.size(), 1u);
    EXPECT_EQ(d.saves.at("A").data, std::vector<uint8_t>{2});
}

// Each damaged save is dropped; the sound one beside it still loads.
TEST(BackupTest, DamagedSavesAreDroppedWithinBounds) {
    // The label also selects the case whose blocks are patched by hand below, so the two strings
    // have to stay equal.
    struct Case {
        const char* what;
        RawSave save;
    } cases[] = {
        {"block list past the image", {"BAD", "", 0, 0, fixtures::pattern(100, 0), {10, 600}}},
        {"data past its blocks", {"BAD", "", 0, 0, fixtures::pattern(100, 0), {10}}},
        {"stated size of 4 GB", {"BAD", "", 0, 0, fixtures::pattern(20, 0), {10}, 0xFFFFFFFFu}},
        {"stated size past the list", {"BAD", "", 0, 0, fixtures::pattern(60, 0), {10, 11}, 500}},
        {"blocks that list each other", {"BAD", "", 0, 0, {}, {10, 11}}},
    };
    for (const Case& c : cases) {
        std::vector<RawSave> saves = {c.save,
                                      {"GOOD", "", 0, 0, fixtures::pattern(70, 3), {20, 21}}};
        auto image = fixtures::backup_image(64, 512, saves);
        if (std::string(c.what) == "blocks that list each other") {
            // Block 10 lists block 11 after its header; blocks 11 and 12 hold
            // nothing but each other's number: the list never reaches its end.
            for (uint32_t b : {10u, 11u, 12u}) {
                // Skips the 4-byte block header. In block 10 the list starts 30 bytes further on,
                // after the save header; blocks 11 and 12 are list from their first byte, 30
                // entries each.
                uint8_t* p = image.data() + b * 64 + 4;
                for (size_t j = b == 10 ? 30 : 0; j < 60; j += 2) {
                    p[j] = 0;
                    p[j + 1] = static_cast<uint8_t>(b == 11 ? 12 : 11);
                }
            }
        }
        BackupDevice d = BackupDevice::internal();
        // Parsing succeeds although a save is dropped: the result tells whether the image is
        // formatted, not whether each save was sound.
        ASSERT_TRUE(parse_backup_image(image.data(), image.size(), d)) << c.what;
        EXPECT_EQ(d.saves.count("BAD"), 0u) << c.what;
        ASSERT_EQ(d.saves.count("GOOD"), 1u) << c.what;
        EXPECT_EQ(d.saves.at("GOOD").data, fixtures::pattern(70, 3)) << c.what;
    }
}

TEST(BackupTest, FreshDeviceBuildsAFormatBlock) {
    BackupDevice d = BackupDevice::internal();
    // Filled with 0xEE so that a byte the build fails to write shows up.
    std::vector<uint8_t> out(0x8000, 0xEE);
    ASSERT_TRUE(build_backup_image(d, out.data(), out.size()));
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(out[i], "BackUpRam Format"[i % 16]) << i;
    for (size_t i = 64; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;

    // A cartridge device that no image was parsed into builds as all zeros, without even a format
    // block, and the save put into it is not written. The build still reports success.
    BackupDevice absent = BackupDevice::cartridge();
    absent.saves["X"].data = {1};
    std::vector<uint8_t> cart(0x80000, 0xEE);
    ASSERT_TRUE(build_backup_image(absent, cart.data(), cart.size()));
    EXPECT_EQ(std::count(cart.begin(), cart.end(), 0), static_cast<long>(cart.size()));
}

// Byte order puts "B" (0x42) before "a" (0x61) and the name starting with 0xE9 last; ignoring case
// would swap the first two, and comparing signed chars would put 0xE9 first. The sizes 86, 28 and
// 87 take 2, 1 and 3 blocks, hence blocks 2 to 7. Whole images are compared, so the kept header
// has to come back as well.
TEST(BackupTest, BuildPacksInNameOrderAndRoundTrips) {
    // Laid out as a build packs them: from block 2, in byte order of the names.
    auto packed =
        fixtures::backup_image(64, 512,
                               {
                                   {"B", "two", 1, 5, fixtures::pattern(86, 9), {2, 3}},
                                   {"a", "one", 0, 7, fixtures::pattern(28, 4), {4}},
                                   {"\xE9t\xE9", "", 0, 0, fixtures::pattern(87, 1), {5, 6, 7}},
                               },
                               true, 0x11);
    BackupDevice d = BackupDevice::internal();
    ASSERT_TRUE(parse_backup_image(packed.data(), packed.size(), d));
    std::vector<uint8_t> out(packed.size());
    ASSERT_TRUE(build_backup_image(d, out.data(), out.size()));
    EXPECT_EQ(out, packed);

    // The same saves scattered over the image come out packed.
    auto scattered =
        fixtures::backup_image(64, 512,
                               {
                                   {"a", "one", 0, 7, fixtures::pattern(28, 4), {400}},
                                   {"B", "two", 1, 5, fixtures::pattern(86, 9), {90, 12}},
                                   {"\xE9t\xE9", "", 0, 0, fixtures::pattern(87, 1), {20, 19, 18}},
                               },
                               true, 0x11);
    BackupDevice s = BackupDevice::internal();
    ASSERT_TRUE(parse_backup_image(scattered.data(), scattered.size(), s));
    ASSERT_TRUE(build_backup_image(s, out.data(), out.size()));
    EXPECT_EQ(out, packed);
}

TEST(BackupTest, BuildFailsWhenTheSavesDoNotFit) {
    BackupDevice d = BackupDevice::internal();
    d.saves["A"].data.resize(28 + 58 * 509); // 510 blocks: the whole device
    std::vector<uint8_t> out(0x8000);
    EXPECT_TRUE(build_backup_image(d, out.data(), out.size()));
    // One byte more needs a 511th block.
    d.saves["B"].data.resize(1);
    EXPECT_FALSE(build_backup_image(d, out.data(), out.size()));
}

} // namespace
} // namespace kel::vtr
