/*
 * Checks the conversion between a save-RAM file and the two backup devices held in memory.
 * parse_save_image fills the devices and the trailer from a file of 32 KB internal memory, 512 KB
 * cartridge and up to 12 further bytes; build_save_file lays the same state out again. Both work
 * on global devices, so each test starts by resetting them, and a refused parse has to leave them
 * untouched.
 */
#include "vtr/save_file.h"

#include "vtr/backup.h"

#include "fixtures/backup_image.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kel::vtr {
namespace {

using fixtures::RawSave;

class SaveFileTest : public ::testing::Test {
  protected:
    // Devices and trailer outlive a test, so they are put back here. The round-trip test also
    // calls this directly between its two passes.
    void SetUp() override {
        backup_device(0) = BackupDevice::internal();
        backup_device(1) = BackupDevice::cartridge();
        save_file_trailer().fill(0);
    }
};

// Block lists for saves packed from block 2 in the order given.
std::vector<RawSave> packed(std::vector<RawSave> saves, uint32_t block_size) {
    // Blocks 0 and 1 are never given to a save. Each save gets a consecutive run: two saves of 3
    // and 2 blocks receive 2, 3, 4 and then 5, 6. Byte-identical output depends on the images
    // using the same layout that build_save_file produces.
    uint16_t next = 2;
    for (RawSave& s : saves) {
        uint32_t n = backup_block_count(block_size, s.data.size());
        s.blocks.clear();
        for (uint32_t i = 0; i < n; ++i) s.blocks.push_back(static_cast<uint16_t>(next + i));
        next = static_cast<uint16_t>(next + n);
    }
    return saves;
}

std::vector<uint8_t> build() {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(build_save_file(out, error)) << error;
    return out;
}

// The second pass replaces the cartridge with 0x80000 zero bytes, which parse must read as no
// cartridge and build must write back as zeros.
TEST_F(SaveFileTest, ParseThenBuildIsByteIdentical) {
    auto internal = fixtures::backup_image(
        64, 512,
        packed({{"GTR_RECORDS", "RECORDS", 0, 23000000, fixtures::pattern(3000, 5), {}},
                {"GTR_RUN_1", "RUN 1", 0, 23000001, fixtures::pattern(90, 6), {}}},
               64),
        true, 0x3C);
    auto cartridge = fixtures::backup_image(
        512, 1024, packed({{"OTHER_GAME", "", 1, 7, fixtures::pattern(5000, 8), {}}}, 512), true,
        0x77);
    std::vector<uint8_t> trailer = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

    for (bool with_cartridge : {true, false}) {
        SetUp();
        auto file = fixtures::save_file(
            internal, with_cartridge ? cartridge : std::vector<uint8_t>(0x80000, 0), trailer);
        ASSERT_EQ(file.size(), save_file_bytes);
        std::string error;
        ASSERT_TRUE(parse_save_image(file, error)) << error;
        EXPECT_EQ(backup_device(0).saves.size(), 2u);
        EXPECT_EQ(backup_device(1).present, with_cartridge ? 1 : 0);
        EXPECT_EQ(build(), file) << "cartridge " << with_cartridge;
    }
}

TEST_F(SaveFileTest, TrailerLengthRules) {
    auto internal = fixtures::backup_image(64, 512, {});
    std::vector<uint8_t> images = fixtures::save_file(internal, std::vector<uint8_t>(0x80000), {});
    std::string error;

    // The images without a trailer are exactly 0x88000 bytes, so one byte less is already too
    // short.
    std::vector<uint8_t> short_file(images.begin(), images.end() - 1);
    EXPECT_FALSE(parse_save_image(short_file, error));
    EXPECT_EQ(error, "shorter than a save-RAM image (32 KB + 512 KB)");

    // Old contents must not show through: a missing trailer reads as 12 zeros, and one of 5 bytes
    // is filled up with 7 zeros.
    save_file_trailer().fill(0xAA);
    ASSERT_TRUE(parse_save_image(images, error)) << error;
    EXPECT_EQ(save_file_trailer(), (std::array<uint8_t, 12>{}));

    auto partial = images;
    partial.insert(partial.end(), {1, 2, 3, 4, 5});
    ASSERT_TRUE(parse_save_image(partial, error)) << error;
    EXPECT_EQ(save_file_trailer(), (std::array<uint8_t, 12>{1, 2, 3, 4, 5}));

    auto longer = images;
    // Of the 20 extra bytes only the first 12, values 100 to 111, are kept; the built file ends
    // after them.
    for (int i = 0; i < 20; ++i) longer.push_back(static_cast<uint8_t>(100 + i));
    ASSERT_TRUE(parse_save_image(longer, error)) << error;
    auto out = build();
    ASSERT_EQ(out.size(), save_file_bytes);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), longer.begin()));
}

TEST_F(SaveFileTest, NothingLoadedBuildsAnEmptyInternalMemory) {
    auto out = build();
    ASSERT_EQ(out.size(), save_file_bytes);
    // The text is 16 characters long, so the index never reaches its terminating zero, and 64
    // bytes hold four copies.
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(out[i], "BackUpRam Format"[i % 16]) << i;
    EXPECT_TRUE(std::all_of(out.begin() + 64, out.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(SaveFileTest, UnformattedInternalMemoryIsRefusedAndChangesNothing) {
    // Old values differ from those in the file, so a partial update would show. The cartridge in
    // the file is formatted, which means the internal memory has to be checked before anything is
    // stored.
    backup_device(0).saves["KEPT"].data = {1, 2, 3};
    backup_device(1).present = 1;
    backup_device(1).saves["CART"].data = {4};
    save_file_trailer().fill(9);

    auto cartridge = fixtures::backup_image(512, 1024, {});
    auto file = fixtures::save_file(std::vector<uint8_t>(0x8000, 0), cartridge,
                                    std::vector<uint8_t>(12, 1));
    std::string error;
    EXPECT_FALSE(parse_save_image(file, error));
    EXPECT_EQ(error, "the internal backup memory is not formatted");
    EXPECT_EQ(backup_device(0).saves.count("KEPT"), 1u);
    EXPECT_EQ(backup_device(1).saves.count("CART"), 1u);
    EXPECT_EQ(save_file_trailer()[0], 9);
}

TEST_F(SaveFileTest, UnformattedCartridgeIsAbsent) {
    backup_device(1).present = 1;
    backup_device(1).saves["OLD"].data = {4};
    // This image carries a save but no format mark. Unlike the internal memory, that is no error:
    // the cartridge counts as absent, and the old saves in memory are dropped too.
    auto cartridge = fixtures::backup_image(512, 1024, {{"X", "", 0, 0, {1}, {2}}}, false);
    auto file = fixtures::save_file(fixtures::backup_image(64, 512, {}), cartridge, {});
    std::string error;
    ASSERT_TRUE(parse_save_image(file, error)) << error;
    EXPECT_EQ(backup_device(1).present, 0);
    EXPECT_TRUE(backup_device(1).saves.empty());
    EXPECT_TRUE(backup_device(1).header.empty());
    auto out = build();
    EXPECT_TRUE(std::all_of(out.begin() + 0x8000, out.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(SaveFileTest, BuildNamesTheDeviceWhoseSavesDoNotFit) {
    std::vector<uint8_t> out;
    std::string error;
    // With 28 bytes in the first block and 58 in each further one, this needs 511 blocks, while
    // 512 less the first two leaves 510. The data is 29608 bytes, under 32 KB, so comparing plain
    // sizes would not catch it.
    backup_device(0).saves["A"].data.resize(28 + 58 * 510);
    EXPECT_FALSE(build_save_file(out, error));
    EXPECT_EQ(error, "the internal backup memory's saves do not fit");

    // The internal memory is checked first, so it has to fit again for the cartridge to be named.
    backup_device(0).saves.clear();
    backup_device(1).present = 1;
    // The same sum for 512-byte blocks: 1 + 1022 = 1023 needed, with 1022 left of 1024.
    backup_device(1).saves["A"].data.resize(476 + 506 * 1022);
    EXPECT_FALSE(build_save_file(out, error));
    EXPECT_EQ(error, "the backup cartridge's saves do not fit");
    EXPECT_EQ(backup_device(1).saves.size(), 1u) << "the saves in memory are kept";
}

} // namespace
} // namespace kel::vtr
