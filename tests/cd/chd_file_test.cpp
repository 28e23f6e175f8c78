// The CHD container from images of the test writer: codecs, hunk kinds and
// every kind of damage the reader must turn into an error text.
#include "cd/chd_disc.h"
#include "cd/chd_file.h"
#include "fixtures/chd_writer.h"
#include "fixtures/disc_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kel::cd {
namespace {

using fixtures::ChdHunkPlan;
using fixtures::ChdWriteOptions;

// 40 MODE1 frames (with valid parity) then 24 audio frames, as an image stores them.
std::vector<uint8_t> sample_logical() {
    std::string user(40 * 2048, '\0');
    // A step of 7 repeats after 256 bytes and 2048 is a multiple of 256, so without i / 2048 the
    // 40 sectors would be identical. With it, sector s starts with the byte s, and a mix-up of
    // sectors shows.
    for (size_t i = 0; i < user.size(); ++i) user[i] = char((i * 7 + i / 2048) & 0xFF);
    std::vector<uint8_t> data = fixtures::chd_frames(fixtures::mode1_raw_sectors(user), false);
    std::vector<uint8_t> audio = fixtures::chd_frames(fixtures::audio_frames(24, 1), true);
    // The 64 frames make 156672 bytes at 2448 per frame: exactly eight hunks of 19584 bytes or two
    // of 78336.
    data.insert(data.end(), audio.begin(), audio.end());
    return data;
}

// Fills only the first codec slot. The track texts match the 40 and 24 frames of sample_logical,
// so a test that uses other data has to replace cht2 as well.
ChdWriteOptions sample_options(const std::string& codec) {
    ChdWriteOptions o;
    o.compressors[0] = codec;
    o.cht2 = {fixtures::cht2_text(1, "MODE1_RAW", 40), fixtures::cht2_text(2, "AUDIO", 24)};
    return o;
}

std::unique_ptr<ChdFile> open_file(const std::vector<uint8_t>& bytes, std::string& err) {
    return ChdFile::openMemory(bytes, err);
}

TEST(ChdFileTest, EveryCodecAndHunkKindGivesTheLogicalBytes) {
    const std::vector<uint8_t> logical = sample_logical();
    struct Case {
        const char* codec;
        std::vector<ChdHunkPlan> plan;
    };
    const Case cases[] = {
        {"cdzs", {}},
        {"cdzs+deflate", {}},
        {"cdzl", {}},
        {"cdlz", {}},
        {"cdzs", {{ChdHunkPlan::stored}, {ChdHunkPlan::codec0}, {ChdHunkPlan::stored}}},
        {"", {}}, // uncompressed, plain map
    };
    // Hunks of 8 frames keep a 2-byte length of the sector part, of 32 frames a 3-byte one.
    for (uint32_t hunkBytes : {19584u, 32u * 2448u}) {
        // The sector part is 8 * 2352 = 18816 bytes in the small hunks, which fits 16 bits, and 32
        // * 2352 = 75264 in the large ones, which does not.
        for (const Case& c : cases) {
            const std::string codec = c.codec;
            // Four characters name the codec. The rest of "cdzs+deflate" only switches
            // zstdDeflateSubcode on in the next line.
            ChdWriteOptions o = sample_options(codec.substr(0, 4));
            o.zstdDeflateSubcode = codec == "cdzs+deflate";
            o.plan = c.plan;
            o.hunkBytes = hunkBytes;
            auto image = fixtures::write_chd(logical, o);
            std::string err;
            auto chd = open_file(image.bytes, err);
            ASSERT_TRUE(chd) << codec << ": " << err;
            // The count has to be right before the loop runs: with a hunk too many, logical.size()
            // - at would wrap around to a huge length.
            ASSERT_EQ(chd->hunkCount(), (logical.size() + hunkBytes - 1) / hunkBytes);
            EXPECT_EQ(chd->hunkBytes(), hunkBytes);
            EXPECT_EQ(chd->logicalBytes(), logical.size());
            std::vector<uint8_t> hunk(chd->hunkBytes());
            for (uint32_t h = 0; h < chd->hunkCount(); ++h) {
                ASSERT_TRUE(chd->readHunk(h, hunk.data(), err))
                    << codec << " hunk " << h << ": " << err;
                const size_t at = size_t(h) * hunk.size();
                const size_t n = std::min(hunk.size(), logical.size() - at);
                EXPECT_EQ(0, std::memcmp(hunk.data(), logical.data() + at, n))
                    << codec << " hunk " << h;
            }
        }
    }
}

TEST(ChdFileTest, CopiesOfEarlierHunksChainToTheData) {
    std::vector<uint8_t> logical(4 * 19584, 0x11);
    ChdWriteOptions o = sample_options("cdzs");
    // Four hunks of 8 frames make one audio track of 32, in place of the two tracks from
    // sample_options.
    o.cht2 = {fixtures::cht2_text(1, "AUDIO", 32)};
    o.plan = {{ChdHunkPlan::codec0},
              {ChdHunkPlan::self, 0},
              {ChdHunkPlan::self, 1},
              {ChdHunkPlan::self, 2}};
    auto image = fixtures::write_chd(logical, o);
    std::string err;
    auto chd = open_file(image.bytes, err);
    ASSERT_TRUE(chd) << err;
    // The plan names hunk 2 as the source of hunk 3. An offset of 0 means that opening the image
    // has already followed the chain 3, 2, 1, 0 to its start.
    EXPECT_EQ(chd->mapEntry(3).offset, 0u);
    std::vector<uint8_t> hunk(19584);
    ASSERT_TRUE(chd->readHunk(3, hunk.data(), err)) << err;
    EXPECT_EQ(hunk[100], 0x11);
}

TEST(ChdFileTest, DamagedImagesGiveErrorTexts) {
    const std::vector<uint8_t> logical = sample_logical();
    struct Case {
        const char* what;
        // Runs before the image is written, for faults that the writer's options can express.
        void (*make)(ChdWriteOptions&);
        // Runs on the finished image and patches or cuts its bytes. As a plain function pointer it
        // takes only lambdas without captures.
        void (*damage)(fixtures::ChdLayout&);
        const char* error;
    };
    auto none = [](fixtures::ChdLayout&) {};
    // The patched numbers are big-endian, so the byte at the lowest offset weighs most. The file
    // header has the logical size at 32 and the hunk size at 56. The map starts with 16 bytes of
    // its own, with the CRC at 10, and the code tree follows them. A metadata entry has a 24-bit
    // length at 5 and the 64-bit offset of the next entry at 8. So 0x7F at 5 means a length of at
    // least 8323072 bytes.
    const Case cases[] = {
        {"not a CHD", [](ChdWriteOptions&) {}, [](fixtures::ChdLayout& l) { l.bytes[0] = 'X'; },
         "not a CHD image"},
        {"empty file", [](ChdWriteOptions&) {}, [](fixtures::ChdLayout& l) { l.bytes.clear(); },
         "not a CHD image (file too short)"},
        {"version 4", [](ChdWriteOptions& o) { o.version = 4; }, none,
         "CHD version 4 is not supported (only version 5)"},
        {"version 9", [](ChdWriteOptions& o) { o.version = 9; }, none, "unknown CHD version 9"},
        {"truncated header", [](ChdWriteOptions&) {},
         [](fixtures::ChdLayout& l) { l.bytes.resize(100); }, "the CHD header is truncated"},
        {"unknown codec", [](ChdWriteOptions& o) { o.compressors[1] = "zq\x01z"; }, none,
         "unsupported codec \"zq?z\""},
        {"parent image", [](ChdWriteOptions& o) { o.parentSha1 = true; }, none,
         "the image needs a parent image, which is not supported"},
        {"hunk size 0", [](ChdWriteOptions&) {},
         [](fixtures::ChdLayout& l) { std::memset(&l.bytes[56], 0, 4); }, "bad hunk size 0"},
        {"huge logical size", [](ChdWriteOptions&) {},
         [](fixtures::ChdLayout& l) { std::memset(&l.bytes[32], 0xFF, 8); },
         "logical size 18446744073709551615 is too large"},
        {"truncated file", [](ChdWriteOptions&) {},
         [](fixtures::ChdLayout& l) { l.bytes.resize(l.mapOffset + 10); },
         "the hunk map lies past the end of the file"},
        {"map bits cut", [](ChdWriteOptions&) {},
         [](fixtures::ChdLayout& l) { l.bytes.erase(l.bytes.end() - 20, l.bytes.end()); },
         "the hunk map runs past the end of the file"},
        {"map CRC", [](ChdWriteOptions&) {},
         [](fixtures::ChdLayout& l) { l.bytes[l.mapOffset + 10] ^= 1; },
         "the hunk map's CRC does not match"},
        {"map bits damaged", [](ChdWriteOptions&) {},
         [](fixtures::ChdLayout& l) { l.bytes[l.mapOffset + 16 + 9] ^= 0x40; },
         "the hunk map's CRC does not match"},
        {"code tree", [](ChdWriteOptions&) {},
         [](fixtures::ChdLayout& l) { l.bytes[l.mapOffset + 16] = 0x20; },
         "the hunk map's code tree is damaged"},
        {"copy of a later hunk",
         [](ChdWriteOptions& o) {
             // A hunk that copies itself is the boundary case: the source must be strictly
             // earlier.
             o.plan = {{ChdHunkPlan::codec0}, {ChdHunkPlan::self, 1}};
         },
         none, "hunk 1 copies hunk 1, which is not before it"},
        {"metadata loop", [](ChdWriteOptions&) {},
         [](fixtures::ChdLayout& l) {
             // The second entry becomes its own successor, so a walk that did not watch for
             // repeats would never end.
             uint64_t self = l.metaEntryOffset[1];
             // Stores the lowest byte last. An offset of 0x1234 puts 0x34 at entry + 15, 0x12 at
             // entry + 14 and zeros in the six bytes before.
             for (int i = 7; i >= 0; --i, self >>= 8)
                 l.bytes[l.metaEntryOffset[1] + 8 + size_t(i)] = uint8_t(self);
         },
         "the metadata chain loops"},
        {"metadata past the end", [](ChdWriteOptions&) {},
         [](fixtures::ChdLayout& l) { l.bytes[l.metaEntryOffset[0] + 8] = 0x10; },
         "a metadata entry lies past the end of the file"},
        {"metadata length", [](ChdWriteOptions&) {},
         [](fixtures::ChdLayout& l) { l.bytes[l.metaEntryOffset[0] + 5] = 0x7F; },
         "a metadata entry runs past the end of the file"},
    };
    // The image is written anew for each case so that damage does not add up, and err starts empty
    // so that an earlier text cannot satisfy the comparison.
    for (const Case& c : cases) {
        ChdWriteOptions o = sample_options("cdzs");
        c.make(o);
        auto image = fixtures::write_chd(logical, o);
        c.damage(image);
        std::string err;
        EXPECT_FALSE(open_file(image.bytes, err)) << c.what;
        EXPECT_EQ(err, c.error) << c.what;
    }
}

// Hunk positions are checked when the image is opened, so both faults show before any readHunk.
TEST(ChdFileTest, HunksPastTheEndOfTheFileAreRefused) {
    std::string err;
    ChdWriteOptions plain = sample_options("");
    auto image = fixtures::write_chd(sample_logical(), plain);
    // The plain map has 4 bytes per hunk, so the entry of hunk 7, the last one, starts 28 bytes
    // in. Its first byte is the highest, and 0x7F makes the value at least 2130706432.
    image.bytes[image.mapOffset + 7 * 4] = 0x7F;
    EXPECT_FALSE(open_file(image.bytes, err));
    EXPECT_EQ(err, "hunk 7 lies past the end of the file");

    ChdWriteOptions shifted = sample_options("cdzs");
    // The shift of 1048576 is far more than the 156672 logical bytes, so hunk 0 is already out of
    // range and is the one reported.
    shifted.offsetShift = 1 << 20;
    image = fixtures::write_chd(sample_logical(), shifted);
    EXPECT_FALSE(open_file(image.bytes, err));
    EXPECT_EQ(err, "hunk 0 lies past the end of the file");
}

TEST(ChdFileTest, DamagedHunksFailWhenReadAndTheImageStaysUsable) {
    const std::vector<uint8_t> logical = sample_logical();
    ChdWriteOptions o = sample_options("cdzs");
    o.plan = {{ChdHunkPlan::codec0},
              {ChdHunkPlan::stored},
              {ChdHunkPlan::codec0},
              {ChdHunkPlan::parent, 0}};
    auto image = fixtures::write_chd(logical, o);
    // A stored hunk passes through no codec that could object, so only the CRC can reveal the
    // flipped byte.
    image.bytes[image.hunkOffset[1] + 500] ^= 0xFF; // stored hunk: CRC
    image.bytes[image.hunkOffset[2] + 40] ^= 0xFF;  // compressed data
    std::string err;
    auto chd = open_file(image.bytes, err);
    ASSERT_TRUE(chd) << err;
    std::vector<uint8_t> hunk(19584);
    EXPECT_FALSE(chd->readHunk(1, hunk.data(), err));
    EXPECT_EQ(err, "the hunk's CRC does not match");
    EXPECT_FALSE(chd->readHunk(2, hunk.data(), err));
    // Damaged input may stop the codec or decode to wrong bytes that the CRC then catches. Which
    // of the two happens depends on the compressed data, so both texts are accepted.
    EXPECT_TRUE(err.rfind("cdzs: ", 0) == 0 || err == "the hunk's CRC does not match") << err;
    EXPECT_FALSE(chd->readHunk(3, hunk.data(), err));
    // A single hunk of the parent kind does not prevent opening. Only reading it fails, unlike a
    // parent digest in the header, which refuses the whole image.
    EXPECT_EQ(err, "the hunk is in a parent image, which is not supported");
    // Reading a good hunk after three failures shows that the errors leave nothing behind in the
    // reader.
    EXPECT_TRUE(chd->readHunk(0, hunk.data(), err)) << err;
    // The sample has hunks 0 to 7, so 8 is the first number out of range.
    EXPECT_FALSE(chd->readHunk(8, hunk.data(), err));
}

// The table-driven CRC-16 against the polynomial applied bit by bit: random data of every
// length up to 40 and some long runs, from random starting values.
TEST(ChdFileTest, Crc16EqualsTheBitwiseDefinition) {
    // Each byte enters at the top of the register and is shifted out highest bit first. When a 1
    // leaves, the polynomial 0x1021 is applied, and the cast drops the bit that moved past 16.
    auto bitwise = [](const uint8_t* p, size_t n, uint16_t crc) {
        for (size_t i = 0; i < n; ++i) {
            crc = uint16_t(crc ^ (p[i] << 8));
            for (int k = 0; k < 8; ++k)
                crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        return crc;
    };
    uint32_t x = 99;
    // The comma makes the lambda return the shifted byte and not x. It takes bits 23 to 30 because
    // the low bits of such a generator repeat after short periods. The fixed seed gives the same
    // data on every run.
    auto next = [&x] { return x = x * 1103515245u + 12345u, uint8_t(x >> 23); };
    std::vector<uint8_t> data(70000);
    for (uint8_t& b : data) b = next();
    for (size_t n = 0; n <= 40; ++n) {
        // Eight starting offsets combined with the short lengths cover unaligned data and leftover
        // bytes at the end.
        for (int start = 0; start < 8; ++start) {
            const uint16_t init = start == 0 ? 0xFFFF : uint16_t(next() << 8 | next());
            EXPECT_EQ(crc16_ccitt(data.data() + start, n, init),
                      bitwise(data.data() + start, n, init))
                << n << " bytes from " << start;
        }
    }
    // Leaving out the third argument also checks that the default start is 0xFFFF. The longest
    // run, 3 + 69997, ends exactly at the end of data.
    for (size_t n : {19584u, 19585u, 69997u})
        EXPECT_EQ(crc16_ccitt(data.data() + 3, n), bitwise(data.data() + 3, n, 0xFFFF)) << n;
    // 0x29B1 is the well-known check value of this CRC, independent of both implementations here.
    EXPECT_EQ(crc16_ccitt(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x29B1);
}

TEST(ChdFileTest, TruncatedCompressedHunksFail) {
    // Cut a compressed hunk at many lengths: the codec refuses every one.
    const std::vector<uint8_t> logical = sample_logical();
    const std::pair<const char*, uint32_t> codecs[] = {
        {"cdzs", kCodecCdZstd}, {"cdzl", kCodecCdZlib}, {"cdlz", kCodecCdLzma}};
    for (const auto& [name, tag] : codecs) {
        auto image = fixtures::write_chd(logical, sample_options(name));
        const uint8_t* src = image.bytes.data() + image.hunkOffset[0];
        CdCodecs decoder;
        std::vector<uint8_t> hunk(19584);
        std::string err;
        // The uncut hunk must decode first, otherwise the failures below would prove nothing about
        // the cuts.
        ASSERT_TRUE(decoder.decompress(tag, src, image.hunkLength[0], hunk.data(), 19584, err))
            << name << ": " << err;
        // Starts at 0, so empty input is covered, and stays below the full length, which would
        // succeed. The same decoder serves all the cuts, after failures too.
        for (size_t cut = 0; cut < image.hunkLength[0]; cut += 37)
            EXPECT_FALSE(decoder.decompress(tag, src, cut, hunk.data(), 19584, err))
                << name << " cut at " << cut;
    }
}

} // namespace
} // namespace kel::cd
