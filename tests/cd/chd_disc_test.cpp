// Tracks, frames, sectors and the table of contents on images of the test writer.
#include "cd/cd_ecc.h"
#include "cd/chd_disc.h"
#include "fixtures/chd_writer.h"
#include "fixtures/disc_builder.h"
#include "fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace kel::cd {
namespace {

// Pairs a track's metadata text with the frames stored for it. Nothing here checks one against the
// other, so a test can let them disagree, as the refusal cases do with FRAMES:10 over 13 frames.
struct TrackSpec {
    std::string cht2;
    std::vector<uint8_t> frames; // 2448-byte frames as the image stores them
};

// MODE1 raw frames whose user bytes are (sector number, byte index) patterns.
std::vector<uint8_t> mode1_frames(uint32_t count, uint8_t seed = 0) {
    // Byte i is 3 * sector + i % 251 + seed, cut to 8 bits. As 2048 is not a multiple of 251, the
    // pattern shifts from sector to sector: with seed 0, sector 0 starts with 0 and sector 1 with
    // 3 + 40 = 43. A read of the neighbouring sector therefore shows up in a memcmp.
    std::string user(size_t(count) * 2048, '\0');
    for (size_t i = 0; i < user.size(); ++i) user[i] = char((i / 2048) * 3 + i % 251 + seed);
    return fixtures::chd_frames(fixtures::mode1_raw_sectors(user), false);
}

// The flag is true for audio and false for data throughout these tests.
// AudioComesBackLittleEndianDataUnchanged covers the difference: audio wrapped with true must read
// back equal to the PCM given to chd_frames.
std::vector<uint8_t> audio(uint32_t count) {
    return fixtures::chd_frames(fixtures::audio_frames(count, 4), true);
}

// Joins the tracks into one logical stream with one CHT2 entry per TrackSpec, even for an empty
// text. The default hunk of 19584 bytes holds 8 frames of 2448, and the hunk numbers used in the
// tests below depend on that.
fixtures::ChdLayout make_image(const std::vector<TrackSpec>& tracks,
                               const std::string& codec = "cdzs", uint32_t hunkBytes = 19584) {
    fixtures::ChdWriteOptions o;
    o.compressors[0] = codec;
    o.hunkBytes = hunkBytes;
    std::vector<uint8_t> logical;
    for (const TrackSpec& t : tracks) {
        o.cht2.push_back(t.cht2);
        logical.insert(logical.end(), t.frames.begin(), t.frames.end());
        // Zero frames fill each track up to a multiple of 4, so the next one starts on such a
        // multiple too. The padding is not counted in the metadata: a track of 10 frames says
        // FRAMES:10 but takes up 12.
        while ((logical.size() / kChdFrameBytes) % 4)
            logical.resize(logical.size() + kChdFrameBytes);
    }
    return fixtures::write_chd(logical, o);
}

// Gives a null pointer and a text in err when the image is refused, so tests assert on the pointer
// before they use it.
std::unique_ptr<ChdDisc> open_disc(const std::vector<TrackSpec>& tracks, std::string& err,
                                   const std::string& codec = "cdzs") {
    return ChdDisc::openMemory(make_image(tracks, codec).bytes, "test.chd", err);
}

// The tracks take 12, 8 and 8 frames with padding, which puts their starts at 0, 12 and 20. The 28
// frames need three and a half hunks of 8, hence 4 hunks.
TEST(ChdDiscTest, TracksArePaddedToFourFrames) {
    std::string err;
    auto disc = open_disc({{fixtures::cht2_text(1, "MODE1_RAW", 10), mode1_frames(10)},
                           {fixtures::cht2_text(2, "AUDIO", 7), audio(7)},
                           {fixtures::cht2_text(3, "AUDIO", 5), audio(5)}},
                          err);
    ASSERT_TRUE(disc) << err;
    ASSERT_EQ(disc->tracks().size(), 3u);
    EXPECT_EQ(disc->tracks()[1].chdStartFrame, 12u);
    EXPECT_EQ(disc->tracks()[2].chdStartFrame, 20u);
    EXPECT_EQ(disc->framesPerHunk(), 8u);
    EXPECT_EQ(disc->hunkCount(), 4u);
    EXPECT_EQ(disc->dataTrack(), &disc->tracks()[0]);
    EXPECT_EQ(disc->sectorCount(), 10u);

    uint8_t frame[2352];
    // Frame 10 exists in the image as padding, but the track's limit is its own FRAMES count, so
    // the read must fail.
    EXPECT_FALSE(disc->readTrackFrame(disc->tracks()[0], 10, frame));
    EXPECT_EQ(disc->lastError(), "frame 10 is past the end of track 1");
    // Four hunks of 8 frames give frames 0 to 31, so 32 is the first index beyond the last hunk.
    EXPECT_EQ(disc->frame(32), nullptr);
    EXPECT_EQ(disc->lastError(), "frame 32 is past the end of the disc");
}

TEST(ChdDiscTest, OpenRefusesBadLayoutsAndMetadata) {
    // An empty error marks the case without metadata, which gets its own image and its own
    // expected text in the loop below.
    struct Case {
        const char* what;
        std::vector<TrackSpec> tracks;
        std::string error;
    };
    // The sizes are chosen so that a lax check would let them through or blame something else.
    // 4294967300 is 2^32 + 4 and would wrap to a believable 4 in 32 bits. In the layout case, 13
    // stored frames are padded to 16 while FRAMES:10 accounts for 12.
    const Case cases[] = {
        {"no metadata", {{"", mode1_frames(4)}}, ""},
        {"frames do not match the size",
         {{fixtures::cht2_text(1, "MODE1_RAW", 10), mode1_frames(13)}},
         "track layout (12 frames) does not match the logical size"},
        {"stored pregap longer than the track",
         {{fixtures::cht2_text(1, "AUDIO", 100, 150, "VAUDIO"), audio(100)}},
         "track 1: pregap of 150 frames is longer than its 100 frames"},
        {"frames not a number",
         {{"TRACK:1 TYPE:AUDIO FRAMES:x4", audio(4)}},
         "track 1: FRAMES value \"x4\" is not a number of 32 bits"},
        {"frames too large",
         {{"TRACK:1 TYPE:AUDIO FRAMES:4294967300", audio(4)}},
         "track 1: FRAMES value \"4294967300\" is not a number of 32 bits"},
        {"frames with trailing characters",
         {{"TRACK:1 TYPE:AUDIO FRAMES:4abc", audio(4)}},
         "track 1: FRAMES value \"4abc\" is not a number of 32 bits"},
        {"empty pregap",
         {{"TRACK:1 TYPE:AUDIO FRAMES:4 PREGAP:", audio(4)}},
         "track 1: PREGAP value \"\" is not a number of 32 bits"},
        // A damaged entry stops the open: read on, it would shift every track after it.
        {"track key damaged",
         {{fixtures::cht2_text(1, "MODE1_RAW", 4), mode1_frames(4)},
          {"TRACZ:2 TYPE:AUDIO FRAMES:4", audio(4)},
          {fixtures::cht2_text(3, "AUDIO", 4), audio(4)}},
         "track entry 2 (\"TRACZ:2 TYPE:AUDIO FRAMES:4\") has no TRACK"},
        {"type lost",
         {{"TRACK:1 TYPEAUDIO FRAMES:4", audio(4)}},
         "track entry 1 (\"TRACK:1 TYPEAUDIO FRAMES:4\") has no TYPE"},
        {"frames lost",
         {{"TRACK:1 TYPE:AUDIO", audio(4)}},
         "track entry 1 (\"TRACK:1 TYPE:AUDIO\") has no FRAMES"},
        {"track number not a number",
         {{"TRACK:one TYPE:AUDIO FRAMES:4", audio(4)}},
         "track 0: TRACK value \"one\" is not a number of 32 bits"},
        {"first track not 1",
         {{"TRACK:2 TYPE:AUDIO FRAMES:4", audio(4)}},
         "track entry 1 (\"TRACK:2 TYPE:AUDIO FRAMES:4\") is numbered 2, not 1"},
        {"track 0 among the others",
         {{fixtures::cht2_text(1, "MODE1_RAW", 8), mode1_frames(8)},
          {"TRACK:0 TYPE:AUDIO FRAMES:8", audio(8)}},
         "track entry 2 (\"TRACK:0 TYPE:AUDIO FRAMES:8\") is numbered 0, not 2"},
        {"a track left out",
         {{fixtures::cht2_text(1, "MODE1_RAW", 8), mode1_frames(8)},
          {"TRACK:3 TYPE:AUDIO FRAMES:8", audio(8)}},
         "track entry 2 (\"TRACK:3 TYPE:AUDIO FRAMES:8\") is numbered 3, not 2"},
        // Bytes of the image reach the message escaped, never as terminal controls.
        {"control and non-ASCII bytes",
         {{"TRACK:1 TYPE:AUDIO FRAMES:\x1b[2J\xff\\", audio(4)}},
         "track 1: FRAMES value \"\\x1b[2J\\xff\\\\\" is not a number of 32 bits"},
        {"escaped in the entry's text",
         {{"TRACK:1 TYPE:AUDIO\x07 FRAME\x9b:4", audio(4)}},
         "track entry 1 (\"TRACK:1 TYPE:AUDIO\\x07 FRAME\\x9b:4\") has no FRAMES"},
    };
    for (const Case& c : cases) {
        std::string err;
        fixtures::ChdLayout image = make_image(c.tracks);
        // make_image adds an entry for each TrackSpec, so it cannot build an image with no entry
        // at all. This case writes its four frames directly and leaves cht2 unset.
        if (c.error.empty()) {
            fixtures::ChdWriteOptions o;
            o.compressors[0] = "cdzs";
            image = fixtures::write_chd(mode1_frames(4), o);
        }
        EXPECT_FALSE(ChdDisc::openMemory(image.bytes, "x.chd", err)) << c.what;
        EXPECT_EQ(err, c.error.empty() ? "no CHT2 track metadata (not a CD image?)" : c.error)
            << c.what;
    }
    // A CD's tracks end at 99: a hundredth entry, even in sequence, is not one.
    std::vector<TrackSpec> hundred;
    // Each track has 4 frames and so needs no padding. Number and position agree all the way,
    // which leaves the limit of 99 as the reason for a refusal.
    for (int n = 1; n <= 100; ++n)
        hundred.push_back({fixtures::cht2_text(n, "AUDIO", 4), audio(4)});
    std::string err;
    // Without its last entry the list must open, which shows that the hundredth entry alone causes
    // the failure that follows.
    hundred.pop_back();
    EXPECT_TRUE(open_disc(hundred, err)) << err;
    hundred.push_back({fixtures::cht2_text(100, "AUDIO", 4), audio(4)});
    EXPECT_FALSE(open_disc(hundred, err));
    EXPECT_EQ(err, "track entry 100 (\"" + fixtures::cht2_text(100, "AUDIO", 4) +
                       "\") is numbered 100, not a CD track (1 to 99)");
}

// 4096 bytes hold one frame of 2448 and part of a second. Frames would then straddle hunks, and a
// frame number could no longer be split into a hunk and a whole frame inside it.
TEST(ChdDiscTest, HunksMustHoldWholeFrames) {
    fixtures::ChdWriteOptions o;
    o.hunkBytes = 4096;
    o.cht2 = {fixtures::cht2_text(1, "AUDIO", 4)};
    auto image = fixtures::write_chd(audio(4), o);
    std::string err;
    EXPECT_FALSE(ChdDisc::openMemory(image.bytes, "x.chd", err));
    EXPECT_EQ(err, "hunk size 4096 is not a whole number of CD frames");

    // The end of the message is the system's own text for a missing file, so the test expects the
    // POSIX wording.
    EXPECT_FALSE(ChdDisc::open("/nonexistent/x.chd", err));
    EXPECT_EQ(err, "cannot open /nonexistent/x.chd: No such file or directory");
}

// The data track's 3 frames are padded to 4, so the audio starts at disc frame 4. Reading it by
// track-relative index also checks that the track's start is added.
TEST(ChdDiscTest, AudioComesBackLittleEndianDataUnchanged) {
    const std::vector<uint8_t> pcm = fixtures::audio_frames(6, 9);
    const std::vector<uint8_t> data = mode1_frames(3);
    std::string err;
    auto disc = open_disc({{fixtures::cht2_text(1, "MODE1_RAW", 3), data},
                           {fixtures::cht2_text(2, "AUDIO", 6), fixtures::chd_frames(pcm, true)}},
                          err);
    ASSERT_TRUE(disc) << err;
    uint8_t frame[2352];
    for (uint32_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(disc->readTrackFrame(disc->tracks()[1], i, frame)) << disc->lastError();
        // The source PCM has a stride of 2352 bytes, as it is taken before chd_frames widens the
        // frames to 2448. The data comparison below steps by 2448 because mode1_frames returns
        // frames already widened.
        EXPECT_EQ(0, std::memcmp(frame, pcm.data() + size_t(i) * 2352, 2352)) << i;
    }
    ASSERT_TRUE(disc->readTrackFrame(disc->tracks()[0], 2, frame));
    EXPECT_EQ(0, std::memcmp(frame, data.data() + 2 * 2448, 2352));
}

TEST(ChdDiscTest, OnlyAudioTracksHaveNoSectors) {
    std::string err;
    auto disc = open_disc({{fixtures::cht2_text(1, "AUDIO", 8), audio(8)}}, err);
    ASSERT_TRUE(disc) << err;
    // An audio disc opens normally. The absence of a data track shows as a null dataTrack, a count
    // of 0 and a sector read that fails with a message, so callers must check the pointer before
    // using it.
    EXPECT_EQ(disc->dataTrack(), nullptr);
    EXPECT_EQ(disc->sectorCount(), 0u);
    uint8_t sector[2048];
    EXPECT_FALSE(disc->readSector(0, sector));
    EXPECT_EQ(disc->lastError(), "the disc has no MODE1 data track");
}

TEST(ChdDiscTest, DataTrackKindsAndStoredPregap) {
    // Raw track with a stored pregap of 2 frames: sector 0 is track frame 2.
    const std::vector<uint8_t> raw = mode1_frames(6);
    std::string err;
    // The V in VMODE1 says the pregap's frames are in the image and are counted in FRAMES. Of 6
    // frames, 2 are pregap, which leaves 4 sectors.
    auto disc = open_disc({{fixtures::cht2_text(1, "MODE1_RAW", 6, 2, "VMODE1"), raw}}, err);
    ASSERT_TRUE(disc) << err;
    EXPECT_EQ(disc->sectorCount(), 4u);
    uint8_t sector[2048];
    ASSERT_TRUE(disc->readSector(0, sector)) << disc->lastError();
    // The user data of a raw MODE1 frame starts 16 bytes in, after 12 bytes of sync and 4 of
    // header. Sector 0 is therefore at 2 * 2448 + 16 in the stored frames.
    EXPECT_EQ(0, std::memcmp(sector, raw.data() + 2 * 2448 + 16, 2048));

    // The same with a pregap that is not stored: sector 0 is track frame 0.
    disc = open_disc({{fixtures::cht2_text(1, "MODE1_RAW", 6, 2, "MODE1"), raw}}, err);
    ASSERT_TRUE(disc) << err;
    // The same 6 frames now all count as sectors, since a pregap that is not stored takes nothing
    // from the track's frames.
    EXPECT_EQ(disc->sectorCount(), 6u);
    ASSERT_TRUE(disc->readSector(0, sector));
    EXPECT_EQ(0, std::memcmp(sector, raw.data() + 16, 2048));

    // A cooked track keeps its 2048 bytes at the start of each frame.
    std::vector<uint8_t> cooked(4 * 2448, 0);
    // Fills the first 2048 bytes of each frame and leaves the other 400 zero. A frame's length
    // adds 2448 * 13, or 80 modulo 256, so frames 0 to 3 start with 1, 81, 161 and 241 and cannot
    // be taken for one another. The comparison below has no offset of 16, as a cooked frame has no
    // header.
    for (size_t i = 0; i < cooked.size(); ++i)
        if (i % 2448 < 2048) cooked[i] = uint8_t(i * 13 + 1);
    disc = open_disc({{fixtures::cht2_text(1, "MODE1", 4), cooked}}, err);
    ASSERT_TRUE(disc) << err;
    ASSERT_TRUE(disc->readSector(3, sector)) << disc->lastError();
    EXPECT_EQ(0, std::memcmp(sector, cooked.data() + 3 * 2448, 2048));

    // A raw frame whose mode byte is not 1, and a data type that is not read.
    std::vector<uint8_t> bad = raw;
    // Byte 15 of a raw frame is the mode, the last of the 4 header bytes. Only frame 1 is changed,
    // so sector 0 must still read.
    bad[2448 + 15] = 2;
    disc = open_disc({{fixtures::cht2_text(1, "MODE1_RAW", 6), bad}}, err, "cdzl");
    ASSERT_TRUE(disc) << err;
    EXPECT_TRUE(disc->readSector(0, sector));
    EXPECT_FALSE(disc->readSector(1, sector));
    EXPECT_EQ(disc->lastError(), "sector 1 is not MODE1");
    // This track has no pregap, so sector 6 is track frame 6. The message is the one for frames,
    // showing that a sector read past the end reports the frame limit.
    EXPECT_FALSE(disc->readSector(6, sector));
    EXPECT_EQ(disc->lastError(), "frame 6 is past the end of track 1");

    // An unsupported data type does not stop the open, and the track still counts as the data
    // track. The refusal comes at the first sector read, so a disc that opens may still have no
    // readable sectors.
    disc = open_disc({{fixtures::cht2_text(1, "MODE1/2336", 6), raw}}, err);
    ASSERT_TRUE(disc) << err;
    ASSERT_NE(disc->dataTrack(), nullptr);
    EXPECT_FALSE(disc->readSector(0, sector));
    EXPECT_EQ(disc->lastError(), "data track type MODE1/2336 is not supported");
}

TEST(ChdDiscTest, ReadBytesBounds) {
    std::string err;
    auto disc = open_disc({{fixtures::cht2_text(1, "MODE1_RAW", 8), mode1_frames(8)}}, err);
    ASSERT_TRUE(disc) << err;
    // The old contents show that a read of 0 bytes empties the vector and does not merely leave it
    // alone.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_TRUE(disc->readBytes(3, 0, out, err));
    EXPECT_TRUE(out.empty());
    // Sectors 5, 6 and 7 end exactly at the track's 8 sectors, the largest read possible from
    // there. The next read takes 100 bytes of the last sector, and the result is cut to that
    // length.
    EXPECT_TRUE(disc->readBytes(5, 3 * 2048, out, err)) << err;
    EXPECT_EQ(out.size(), 3u * 2048);
    EXPECT_TRUE(disc->readBytes(7, 100, out, err)) << err;
    EXPECT_EQ(out.size(), 100u);

    struct Case {
        uint32_t first, bytes;
        const char* error;
    };
    // Byte counts round up to sectors: 3 * 2048 + 1 bytes need 4, and 5 + 4 passes 8. The last two
    // rows would get through if computed in 32 bits: 0xFFFFFFFF + 2047 wraps to 2046, which is 0
    // sectors, and 0xFFFFFFFF + 1 wraps to an end of 0.
    const Case cases[] = {
        {5, 3 * 2048 + 1, "sectors 5+4 are past the end of the track"},
        {8, 1, "sectors 8+1 are past the end of the track"},
        {0, 0xFFFFFFFFu, "sectors 0+2097152 are past the end of the track"},
        {0xFFFFFFFFu, 2048, "sectors 4294967295+1 are past the end of the track"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(disc->readBytes(c.first, c.bytes, out, err));
        EXPECT_EQ(err, c.error);
    }

    std::vector<uint8_t> frames = mode1_frames(8);
    // Sector 4 lies inside the read of sectors 2 to 5, so the failure comes midway. err names the
    // sector that stopped the read, while lastError keeps the reason.
    frames[4 * 2448 + 15] = 0;
    disc = open_disc({{fixtures::cht2_text(1, "MODE1_RAW", 8), frames}}, err);
    ASSERT_TRUE(disc) << err;
    EXPECT_FALSE(disc->readBytes(2, 4 * 2048, out, err));
    EXPECT_EQ(err, "cannot read sector 4");
    EXPECT_EQ(disc->lastError(), "sector 4 is not MODE1");
}

TEST(ChdDiscTest, AFailedHunkIsReadAgainNextTime) {
    // Declared before the disc, the directory is destroyed after it, so the file outlasts the open
    // disc.
    fixtures::TempDir dir;
    auto image = make_image({{fixtures::cht2_text(1, "MODE1_RAW", 16), mode1_frames(16)}});
    // The 16 frames make two hunks, and hunk 1 holds frames 8 to 15. The byte in the middle of its
    // compressed data is the one to damage, which sector 9 then runs into.
    const size_t at = image.hunkOffset[1] + image.hunkLength[1] / 2;
    const uint8_t good = image.bytes[at];
    auto path = dir.write("disc.chd", std::string(image.bytes.begin(), image.bytes.end()));
    // Opening with both in and out keeps the file's contents, where out alone would truncate it.
    // The stream closes when the lambda returns, so the byte is written before the next read of
    // the disc.
    auto poke = [&](uint8_t v) {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(at));
        f.put(char(v));
    };
    std::string err;
    auto disc = ChdDisc::open(path.string(), err);
    ASSERT_TRUE(disc) << err;
    uint8_t sector[2048];
    poke(uint8_t(good ^ 0x5A));
    EXPECT_FALSE(disc->readSector(9, sector));
    // Only the prefix is compared, as the rest depends on how the decoder meets the damage.
    EXPECT_EQ(disc->lastError().rfind("hunk 1: ", 0), 0u) << disc->lastError();
    // Hunk 0 is intact and must read even after the failure in hunk 1. Once the byte is put back,
    // sector 9 must succeed on the same disc object, so a failure may not be remembered.
    EXPECT_TRUE(disc->readSector(0, sector)) << disc->lastError();
    poke(good);
    EXPECT_TRUE(disc->readSector(9, sector)) << disc->lastError();
}

TEST(ChdDiscTest, Cht2TextsAndNumbers) {
    auto map =
        parse_cht2_metadata("TRACK:2 junk TYPE:AUDIO FRAMES:10 FRAMES:225 X:a:b\tPREGAP:150x");
    // Spaces and tabs separate the words, a word without a colon is dropped, and the key ends at
    // the first colon, so X keeps "a:b".
    EXPECT_EQ(map["TYPE"], "AUDIO");
    EXPECT_EQ(map["X"], "a:b");
    EXPECT_EQ(map.count("junk"), 0u);
    // The later of two equal keys wins. metadata_number is lenient: 150x gives 150 and a missing
    // key gives 0, whereas opening a disc refuses a FRAMES value such as 4abc.
    EXPECT_EQ(metadata_number(map, "FRAMES"), 225);
    EXPECT_EQ(metadata_number(map, "PREGAP"), 150);
    EXPECT_EQ(metadata_number(map, "POSTGAP"), 0);
}

TEST(ChdDiscTest, TableOfContents) {
    struct Case {
        std::vector<TrackSpec> tracks;
        std::vector<std::pair<int, CdTocEntry>> entries;
    };
    // Positions count from 150, the two seconds before a disc's first sector. A pregap of 150
    // moves the start to 300 either way. If not stored, it adds to the length and the end is 300 +
    // 1000 = 1300; if stored, it is part of the 1000 frames and the end is 150 + 1000 = 1150. In
    // the last case track 2 starts at 158 + 150 = 308 and ends at 318, without its two padding
    // frames.
    const Case cases[] = {
        {{{fixtures::cht2_text(1, "MODE1_RAW", 1000, 150, "MODE1"), mode1_frames(1000)}},
         {{1, {300, 1300}}}},
        {{{fixtures::cht2_text(1, "MODE1_RAW", 1000, 150, "VMODE1"), mode1_frames(1000)}},
         {{1, {300, 1150}}}},
        {{{fixtures::cht2_text(1, "MODE1_RAW", 8), mode1_frames(8)},
          {fixtures::cht2_text(2, "AUDIO", 10, 150, "AUDIO"), audio(10)}},
         {{1, {150, 158}}, {2, {308, 318}}, {0, {0, 0}}}},
    };
    for (const Case& c : cases) {
        std::string err;
        auto disc = open_disc(c.tracks, err);
        ASSERT_TRUE(disc) << err;
        CdToc toc;
        build_toc(toc, *disc);
        for (const auto& [n, want] : c.entries) {
            EXPECT_EQ(toc.entries[size_t(n)].start, want.start) << n;
            EXPECT_EQ(toc.entries[size_t(n)].end, want.end) << n;
        }
        // No case has a third track, so this entry must stay zero.
        EXPECT_EQ(toc.entries[3].end, 0u);
    }
}

// Reads through the read-ahead workers give the frames and error texts of reads one at a
// time: whole tracks in order, runs that jump back and forth, damaged hunks read twice,
// a file and an in-memory image, and discs destroyed while their workers are busy.
// Sector reads need only the user data: the sync and parity the image dropped are made
// again at a hunk's first sector read alone, yet every read still finds damage, and a raw
// frame read after them gets its whole frame.
TEST(ChdDiscTest, SectorReadsLeaveTheDroppedParityOutAndStillFindDamage) {
    // Incompressible user data: a changed byte of a hunk's data decodes, changed.
    std::string user(16 * 2048, '\0');
    // A fixed start value gives the same image on each run. The unsigned product wraps by
    // definition, and the top byte is used because the low bits of such a generator repeat after
    // short periods.
    uint32_t x = 12345;
    for (char& c : user) c = char((x = x * 1103515245u + 12345u) >> 24);
    const std::vector<uint8_t> raw = fixtures::mode1_raw_sectors(user);
    auto image = make_image(
        {{fixtures::cht2_text(1, "MODE1_RAW", 16), fixtures::chd_frames(raw, false)}}, "cdzl");
    fixtures::TempDir dir;
    const auto path = dir.write("disc.chd", std::string(image.bytes.begin(), image.bytes.end()));
    std::string err;
    auto disc = ChdDisc::open(path.string(), err);
    ASSERT_TRUE(disc) << err;
    // With no workers, hunks are loaded only by the reads below, so their order decides which read
    // is the first for a hunk.
    disc->setReadAheadThreads(0);
    const Track& track = disc->tracks()[0];
    // False means either a failed read or wrong bytes. Where the cause matters, the test calls
    // readSector itself and looks at lastError.
    auto sector_is = [&](uint32_t lba) {
        uint8_t sector[2048];
        return disc->readSector(lba, sector) &&
               std::memcmp(sector, user.data() + size_t(lba) * 2048, 2048) == 0;
    };
    auto frame_is = [&](uint32_t i) {
        uint8_t frame[2352];
        return disc->readTrackFrame(track, i, frame) &&
               std::memcmp(frame, raw.data() + size_t(i) * 2352, 2352) == 0;
    };
    EXPECT_TRUE(sector_is(9)) << "the first read: made again and checked";
    // Sector 0 is in hunk 0, so this read moves away from hunk 1 and the next read of sector 9 has
    // to load that hunk again.
    EXPECT_TRUE(sector_is(0));
    EXPECT_TRUE(sector_is(9)) << "a later read: left out";
    // Frame 10 is in the same hunk as the sector just read. If the hunk decoded without sync and
    // parity were reused as it is, the comparison of all 2352 bytes would fail.
    EXPECT_TRUE(frame_is(10)) << "a raw read after it: the whole frame";
    EXPECT_TRUE(sector_is(11));

    // A byte of hunk 1 damaged after its first read, then put back.
    const size_t at = image.hunkOffset[1] + image.hunkLength[1] / 2;
    auto poke = [&](uint8_t v) {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(at));
        f.put(char(v));
    };
    const uint8_t good = image.bytes[at];
    // Moves to hunk 0 before the damage. Were hunk 1 still held in memory, sector 9 would be
    // served from there and the changed byte would go unnoticed.
    EXPECT_TRUE(sector_is(0));
    poke(uint8_t(good ^ 0x20));
    uint8_t sector[2048];
    EXPECT_FALSE(disc->readSector(9, sector));
    // The whole message is expected here, unlike in the test before: the changed byte still
    // decodes, so the hunk's CRC is what has to catch it, even when sync and parity are left out.
    EXPECT_EQ(disc->lastError(), "hunk 1: the hunk's CRC does not match");
    poke(good);
    EXPECT_TRUE(sector_is(9));
    EXPECT_TRUE(frame_is(9));
}

TEST(ChdDiscTest, ReadAheadGivesTheReadsOneAtATime) {
    // The 400 data frames fill hunks 0 to 49 and the 200 audio frames hunks 50 to 74, with no
    // padding between them.
    auto image = make_image({{fixtures::cht2_text(1, "MODE1_RAW", 400), mode1_frames(400, 7)},
                             {fixtures::cht2_text(2, "AUDIO", 200), audio(200)}},
                            "cdlz");
    // Hunks 7, 30 and 31 hold data frames 56 to 63 and 240 to 255, while hunk 60 holds audio
    // frames 80 to 87. Two neighbouring bad hunks and one in each track let the workers meet
    // damage ahead of the reader in different places.
    for (uint32_t hunk : {7u, 30u, 31u, 60u})
        image.bytes[image.hunkOffset[hunk] + image.hunkLength[hunk] / 2] ^= 0x5A;
    fixtures::TempDir dir;
    const auto path = dir.write("disc.chd", std::string(image.bytes.begin(), image.bytes.end()));

    // Track and frame pairs: every frame in order, then runs with jumps.
    std::vector<std::pair<uint32_t, uint32_t>> order;
    for (uint32_t i = 0; i < 400; ++i) order.push_back({0, i});
    for (uint32_t i = 0; i < 200; ++i) order.push_back({1, i});
    // Forward runs whose starts jump ahead and back, so hunks queued for one run may be of no use
    // to the next. The run from 250 begins in the middle of damaged hunk 31.
    for (auto [first, last] : {std::pair{20u, 300u}, {250u, 260u}, {0u, 90u}, {380u, 400u}})
        for (uint32_t i = first; i < last; ++i) order.push_back({0, i});
    // Counts down from 198 to 150. The test comes before the decrement, so the unsigned index does
    // not wrap.
    for (uint32_t i = 199; i-- > 150;) order.push_back({1, i});

    // Sectors of the data track (track 2 standing for them), in runs of their own and
    // between the frames of the same hunks.
    for (uint32_t i = 0; i < 400; ++i) order.push_back({2, i});
    for (uint32_t i = 100; i < 200; ++i) {
        order.push_back({2, i});
        order.push_back({0, i});
    }
    for (uint32_t i = 0; i < 400; ++i) order.push_back({0, i});

    // Turns each read into a string, either the bytes or the error text, so that two runs can be
    // compared entry by entry. lastError is taken right after the failed read, before another can
    // replace it.
    auto run = [&](ChdDisc& disc) {
        std::vector<std::string> out;
        uint8_t frame[2352];
        for (auto [t, i] : order) {
            const bool ok = t == 2 ? disc.readSector(i, frame)
                                   : disc.readTrackFrame(disc.tracks()[t], i, frame);
            if (ok)
                out.push_back(std::string(reinterpret_cast<const char*>(frame),
                                          t == 2 ? 2048 : sizeof frame));
            else
                out.push_back("error: " + disc.lastError());
        }
        return out;
    };
    std::string err;
    auto reference = ChdDisc::openMemory(image.bytes, "disc.chd", err);
    ASSERT_TRUE(reference) << err;
    reference->setReadAheadThreads(0);
    const std::vector<std::string> want = run(*reference);
    // Guards against a reference that agrees only because nothing failed. The full passes give 24
    // data and 8 audio errors, the run 20 to 299 another 24, 250 to 259 gives 6 and 0 to 89 gives
    // 8, making 70. The sector pass and the last frame pass add 24 each.
    EXPECT_EQ(std::count_if(want.begin(), want.end(),
                            [](const std::string& r) { return r.rfind("error: hunk ", 0) == 0; }),
              70 + 24 + 24); // and the damaged hunks 7, 30 and 31 read twice more

    // More workers than hunks queued at a time too: each queued hunk wakes one of them.
    for (uint32_t threads : {1u, 3u, 8u}) {
        auto from_memory = ChdDisc::openMemory(image.bytes, "disc.chd", err);
        auto from_file = ChdDisc::open(path.string(), err);
        ASSERT_TRUE(from_memory && from_file) << err;
        // The in-memory and the file disc go through the same list, as the workers must give the
        // same results from either source.
        for (ChdDisc* disc : {from_memory.get(), from_file.get()}) {
            disc->setReadAheadThreads(threads);
            const std::vector<std::string> got = run(*disc);
            ASSERT_EQ(got.size(), want.size());
            for (size_t k = 0; k < want.size(); ++k)
                ASSERT_EQ(got[k], want[k]) << threads << " threads, read " << k;
        }
    }

    // Reads 24, 32, 40 or 48 frames, which is 3 to 6 whole hunks, then drops the disc at once.
    // Varying the stopping point lets the destructor meet workers in different states. The results
    // are ignored: the check is that destruction neither hangs nor crashes.
    for (int round = 0; round < 20; ++round) {
        auto disc = ChdDisc::openMemory(image.bytes, "disc.chd", err);
        ASSERT_TRUE(disc) << err;
        disc->setReadAheadThreads(2);
        uint8_t frame[2352];
        for (uint32_t i = 0; i < uint32_t(8 * (3 + round % 4)); ++i)
            disc->readTrackFrame(disc->tracks()[0], i, frame);
    }
}

} // namespace
} // namespace kel::cd
