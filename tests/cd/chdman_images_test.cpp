// The reader on images that chdman made from the synthetic disc, with each of
// its codecs and uncompressed: tracks, frames, sectors, files and digests
// agree with the original track files and with chdman's own extraction.
#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "cd/sha1.h"
#include "fixtures/disc_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace kel::cd {
namespace {

// The strings select the image, become part of the test names and, for the cd codecs, are compared
// with the codec text from the header.
const char* const kCompressions[] = {"default", "none", "cdzl", "cdlz", "cdfl"};

const fixtures::SharedDiscImages& images() {
    return fixtures::shared_disc_images();
}

// Lowercase digits, high half of the byte first, to match the form of Sha1::hexDigest.
std::string hex(const uint8_t* p, size_t n) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(d[p[i] >> 4]);
        s.push_back(d[p[i] & 15]);
    }
    return s;
}

std::string sha1_of(const void* p, size_t n) {
    Sha1 s;
    s.update(p, n);
    return s.hexDigest();
}

class ChdmanImageTest : public ::testing::TestWithParam<const char*> {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use disc without
    // checking it.
    void SetUp() override {
        std::string err;
        disc = ChdDisc::open(images().chd(GetParam()).string(), err);
        ASSERT_TRUE(disc) << err;
    }
    std::unique_ptr<ChdDisc> disc;
};

TEST_P(ChdmanImageTest, TrackListFromTheCueSheet) {
    const auto& original = images().disc.tracks;
    ASSERT_EQ(disc->tracks().size(), 3u);
    EXPECT_EQ(disc->hunkBytes(), 19584u);
    const Track& t1 = disc->tracks()[0];
    const Track& t2 = disc->tracks()[1];
    const Track& t3 = disc->tracks()[2];
    const uint32_t dataFrames = uint32_t(original[0].bin.size() / 2352);
    // Tracks are padded to a multiple of 4 frames in the image. A remainder of 2 makes that
    // padding visible: a reader that ignored it would place track 2 two frames too early.
    EXPECT_EQ(dataFrames % 4, 2u);
    EXPECT_EQ(t1.number, 1);
    EXPECT_EQ(t1.type, "MODE1_RAW");
    EXPECT_EQ(t1.frames, int32_t(dataFrames));
    EXPECT_EQ(t1.chdStartFrame, 0u);
    EXPECT_EQ(t2.type, "AUDIO");
    EXPECT_EQ(t2.frames, 225);
    // This pregap is not in the image, so the 225 frames are sound only. Track 3 stores its
    // pregap, and its 380 frames include those 150.
    EXPECT_EQ(t2.pregap, 150);
    EXPECT_FALSE(t2.pregapStored());
    EXPECT_EQ(t2.chdStartFrame, dataFrames + 2);
    EXPECT_EQ(t3.frames, 380);
    EXPECT_EQ(t3.pregap, 150);
    EXPECT_TRUE(t3.pregapStored()) << t3.pgtype;
    // The 225 frames of track 2 take up 228 with padding.
    EXPECT_EQ(t3.chdStartFrame, dataFrames + 2 + 228);
    EXPECT_EQ(disc->dataTrack(), &t1);
    EXPECT_EQ(disc->sectorCount(), dataFrames);

    CdToc toc;
    build_toc(toc, *disc);
    // Disc addresses begin at 150 and count pregaps whether stored or not, but never the padding.
    // With 1002 data frames, track 1 runs from 150 to 1152, track 2 from 1302 to 1527 and track 3
    // from 1677 to 1907. The last length is 380 - 150 = 230.
    EXPECT_EQ(toc.entries[1].start, 150u);
    EXPECT_EQ(toc.entries[1].end, 150 + dataFrames);
    EXPECT_EQ(toc.entries[2].start, 150 + dataFrames + 150);
    EXPECT_EQ(toc.entries[2].end, 150 + dataFrames + 150 + 225);
    EXPECT_EQ(toc.entries[3].start, toc.entries[2].end + 150);
    EXPECT_EQ(toc.entries[3].end, toc.entries[3].start + 230);
}

TEST_P(ChdmanImageTest, FramesAndTrackDigestsEqualTheTrackFiles) {
    const auto& original = images().disc.tracks;
    uint8_t frame[2352];
    for (size_t t = 0; t < 3; ++t) {
        const Track& track = disc->tracks()[t];
        Sha1 sha;
        // The count includes a stored pregap but no padding, as in the track file.
        for (uint32_t i = 0; i < uint32_t(track.frames); ++i) {
            ASSERT_TRUE(disc->readTrackFrame(track, i, frame)) << disc->lastError();
            ASSERT_EQ(0, std::memcmp(frame, original[t].bin.data() + size_t(i) * 2352, 2352))
                << "track " << t + 1 << " frame " << i;
            sha.update(frame, sizeof frame);
        }
        // The loop compares only as many frames as the track claims. Hashing the whole original
        // file also reveals a track that is too short.
        EXPECT_EQ(sha.hexDigest(), sha1_of(original[t].bin.data(), original[t].bin.size()));
    }
}

TEST_P(ChdmanImageTest, FilesOfTheDataTrack) {
    std::string err;
    auto index = Iso9660::open(*disc, err);
    ASSERT_TRUE(index) << err;
    ASSERT_FALSE(index->entries().empty());
    EXPECT_EQ(index->entries()[0].path, "APROG.BIN");
    for (const fixtures::IsoFile& f : images().disc.files) {
        const Iso9660::Entry* e = index->find(f.path);
        ASSERT_NE(e, nullptr) << f.path;
        EXPECT_EQ(e->path, f.path);
        std::vector<uint8_t> bytes;
        // Asks for the exact file size, so the tail of the last sector must not appear in the
        // result.
        ASSERT_TRUE(disc->readBytes(e->lba, e->size, bytes, err)) << err;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), f.bytes) << f.path;
    }
    // Together with the lookups above, equal counts rule out extra entries such as directories.
    EXPECT_EQ(index->entries().size(), images().disc.files.size());

    std::vector<uint8_t> ip;
    ASSERT_TRUE(disc->readBytes(0, 16, ip, err));
    EXPECT_EQ(std::string(ip.begin(), ip.end()), "QUEN QUENVANTOR ");
}

TEST_P(ChdmanImageTest, HeaderDigestCoversTheLogicalBytes) {
    const ChdFile& chd = disc->chd();
    bool zero = true;
    // Only a digest with all 20 bytes zero counts as absent.
    for (uint8_t b : chd.rawSha1()) zero = zero && b == 0;
    if (zero) GTEST_SKIP() << "no digest in an uncompressed image";
    Sha1 sha;
    uint64_t left = chd.logicalBytes();
    for (uint32_t h = 0; h < disc->hunkCount(); ++h) {
        // The pointer is to the first frame of the hunk, and the hash reads on from there, so it
        // relies on the frames of a hunk lying together in memory.
        const uint8_t* f = disc->frame(h * disc->framesPerHunk());
        ASSERT_NE(f, nullptr) << disc->lastError();
        // Data after the logical end is not part of the digest. With 20000 bytes left, one hunk
        // gives 19584 and the next only 416.
        const uint64_t n = std::min<uint64_t>(left, disc->hunkBytes());
        sha.update(f, size_t(n));
        left -= n;
    }
    EXPECT_EQ(sha.hexDigest(), hex(chd.rawSha1().data(), 20));
}

TEST_P(ChdmanImageTest, ChdmanStrippedTheParityOfDataFrames) {
    // chdman clears sync and parity only where they check out, so set bits of
    // a data hunk's ECC bitmap show that the fixture's parity is right and that
    // the reader restored it (the frames equal the originals).
    const std::string compression = GetParam();
    // The check needs a known codec in slot 0 whose data starts with the ECC bitmap.
    if (compression != "cdzl" && compression != "cdlz") GTEST_SKIP();
    const ChdFile::MapEntry& hunk = disc->chd().mapEntry(0);
    ASSERT_EQ(hunk.kind, ChdFile::HunkKind::codec0);
    std::ifstream in(images().chd(compression), std::ios::binary);
    in.seekg(std::streamoff(hunk.offset));
    // Eight frames per hunk need one bitmap byte, so 0xFF means that the parity of all eight was
    // removed. get() returns an int, which keeps this value apart from end of file.
    EXPECT_EQ(in.get(), 0xFF);
}

TEST_P(ChdmanImageTest, SingleCodecImagesCompressWithIt) {
    const std::string compression = GetParam();
    if (compression == "default" || compression == "none") GTEST_SKIP();
    const ChdFile& chd = disc->chd();
    EXPECT_EQ(fourcc_text(chd.compressors()[0]), compression);
    uint32_t compressed = 0;
    for (uint32_t h = 0; h < chd.hunkCount(); ++h)
        compressed += chd.mapEntry(h).kind == ChdFile::HunkKind::codec0;
    // Hunks may also be stored or copied, so only a share is required. Of 100 hunks, at least 26
    // must use the codec.
    EXPECT_GT(compressed, chd.hunkCount() / 4);
}

// The generator names each test after its compression. Test names must be unique and made of
// letters, digits or underscores, which limits what kCompressions may hold.
INSTANTIATE_TEST_SUITE_P(Compressions, ChdmanImageTest, ::testing::ValuesIn(kCompressions),
                         [](const auto& info) { return std::string(info.param); });

TEST(ChdmanExtractTest, TracksAgreeWithChdmanExtraction) {
    std::string err;
    auto disc = ChdDisc::open(images().chd("default").string(), err);
    ASSERT_TRUE(disc) << err;
    fixtures::TempDir tmp;
    const auto& out = tmp.path();
    std::string log;
    // Needs a chdman that can be run. The -ob option names the binary file that is read back
    // below.
    ASSERT_EQ(fixtures::run_command("chdman extractcd -f -i '" + images().chd("default").string() +
                                        "' -o '" + (out / "x.cue").string() + "' -ob '" +
                                        (out / "x.bin").string() + "'",
                                    &log),
              0)
        << log;
    std::ifstream in(out / "x.bin", std::ios::binary);
    std::string bin((std::istreambuf_iterator<char>(in)), {});
    // Runs on across the tracks and is not reset, because x.bin holds them one after another
    // without padding.
    size_t at = 0;
    uint8_t frame[2352];
    for (const Track& t : disc->tracks()) {
        for (uint32_t i = 0; i < uint32_t(t.frames); ++i, at += 2352) {
            // Must come before memcmp, which would otherwise read past the end of a short
            // extraction.
            ASSERT_LE(at + 2352, bin.size());
            ASSERT_TRUE(disc->readTrackFrame(t, i, frame));
            ASSERT_EQ(0, std::memcmp(frame, bin.data() + at, 2352)) << t.number << " " << i;
        }
    }
    // Nothing may be left over, or the reader would have missed frames at the end.
    EXPECT_EQ(at, bin.size());
}

} // namespace
} // namespace kel::cd
