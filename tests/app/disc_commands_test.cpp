// The disc commands of the pellix program on the chdman images of the
// synthetic disc, checked against sha1sum, the original files and the texts
// the commands must print.
#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "fixtures/disc_builder.h"
#include "fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace kel::app {
namespace {

struct Result {
    int rc = -1;
    std::string out, err;
};

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string quote(const std::string& s) {
    return "'" + s + "'";
}

class DiscCommandsTest : public ::testing::Test {
  protected:
    const fixtures::SharedDiscImages& images = fixtures::shared_disc_images();
    fixtures::TempDir tmp;
    std::string disc = images.chd("default").string();

    Result pellix(const std::string& args, const std::string& image = "") {
        Result r;
        const std::string cmd = "(env -u KEL_DISC " + quote(PELLIX_EXE) + " --disc " +
                                quote(image.empty() ? disc : image) + " " + args + " >" +
                                quote((tmp / "out").string()) + " 2>" +
                                quote((tmp / "err").string()) + ")";
        r.rc = fixtures::run_command(cmd);
        r.out = read_text(tmp / "out");
        r.err = read_text(tmp / "err");
        return r;
    }
    std::string sha1sum(const std::filesystem::path& p) {
        std::string out;
        fixtures::run_command("sha1sum " + quote(p.string()), &out);
        return out.substr(0, 40);
    }
};

TEST_F(DiscCommandsTest, InfoPrintsTheHunksTracksAndDataTrack) {
    Result r = pellix("info");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const uint32_t d = uint32_t(images.disc.tracks[0].bin.size() / 2352);
    const uint32_t padded = (d + 3) & ~3u;
    const uint32_t hunks = (padded + 228 + 380 + 7) / 8;
    char want[1024];
    std::snprintf(want, sizeof want,
                  "disc: %s\nhunks: %u x 19584 bytes\n"
                  "track01  MODE1_RAW frames=%-6u pregap=0   pgtype=MODE1 start=0      fad=150-%u\n"
                  "track02  AUDIO     frames=225    pregap=150 pgtype=MODE1 start=%-6u fad=%u-%u\n"
                  "track03  AUDIO     frames=380    pregap=150 pgtype=VAUDIO start=%-6u fad=%u-%u\n"
                  "data track: %u user sectors, 6 files\n",
                  disc.c_str(), hunks, d, 150 + d, padded, 300 + d, 525 + d, padded + 228, 675 + d,
                  905 + d, d);
    EXPECT_EQ(r.out, want);
}

TEST_F(DiscCommandsTest, LsListsEveryFile) {
    Result r = pellix("ls");
    ASSERT_EQ(r.rc, 0) << r.err;
    std::string err;
    auto chd = kel::cd::ChdDisc::open(disc, err);
    ASSERT_TRUE(chd) << err;
    auto index = kel::cd::Iso9660::open(*chd, err);
    ASSERT_TRUE(index) << err;
    std::string want;
    for (const auto& e : index->entries()) {
        char line[256];
        std::snprintf(line, sizeof line, "%7u %10u  %s\n", e.lba, e.size, e.path.c_str());
        want += line;
    }
    EXPECT_EQ(r.out, want);
    EXPECT_NE(r.out.find("  DATA/SUB/DEEP.BIN\n"), std::string::npos);
}

TEST_F(DiscCommandsTest, Sha1OfTracksAgreesWithSha1sum) {
    for (const char* compression : {"default", "none", "cdfl"}) {
        for (int t = 1; t <= 3; ++t) {
            Result r = pellix("sha1 track:" + std::to_string(t), images.chd(compression).string());
            ASSERT_EQ(r.rc, 0) << r.err;
            const auto bin = images.dir / ("track" + std::to_string(t) + ".bin");
            EXPECT_EQ(r.out, sha1sum(bin) + "  track0" + std::to_string(t) + ".bin\n")
                << compression;
        }
    }
}

TEST_F(DiscCommandsTest, Sha1AndExtractOfFilesAgreeWithTheOriginals) {
    for (const fixtures::IsoFile& f : images.disc.files) {
        const auto original = tmp.write("original", f.bytes);
        Result r = pellix("sha1 " + quote(f.path));
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, sha1sum(original) + "  " + f.path + "\n");

        const auto out = tmp / "copy.bin";
        r = pellix("extract " + quote(f.path) + " " + quote(out.string()));
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, f.path + ": " + std::to_string(f.bytes.size()) + " bytes -> " +
                             out.string() + "\n");
        EXPECT_EQ(read_text(out), f.bytes) << f.path;
    }
    Result r = pellix("sha1 /data\\\\sub\\\\deep.bin");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out.substr(40), "  DATA/SUB/DEEP.BIN\n");
}

TEST_F(DiscCommandsTest, FailuresAndUsage) {
    struct Case {
        std::string args;
        int rc;
        std::string err; // the whole of standard error; "usage" for the usage text
    };
    const std::string missing = (tmp / "no" / "folder" / "x.bin").string();
    const Case cases[] = {
        {"sha1 NOPE.BIN", 1, "pellix: no file NOPE.BIN on the disc\n"},
        {"extract NOPE.BIN x", 1, "pellix: no file NOPE.BIN on the disc\n"},
        {"extract APROG.BIN " + missing, 1, "pellix: cannot write " + missing + "\n"},
        {"sha1 track:9", 1, "pellix: no track 9\n"},
        {"sha1 track:xyz", 1, "pellix: no track 0\n"},
        {"info extra", 2, "usage"},
        {"ls extra", 2, "usage"},
        {"sha1", 2, "usage"},
        {"extract APROG.BIN", 2, "usage"},
        {"frobnicate", 2, "usage"},
        {"boot", 1, "pellix: IP.BIN size out of range\n"},
    };
    for (const Case& c : cases) {
        Result r = pellix(c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args;
        if (c.err == "usage")
            EXPECT_EQ(r.err.rfind("usage: pellix", 0), 0u) << c.args;
        else
            EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

TEST_F(DiscCommandsTest, DamagedImagesFailWithOneLine) {
    const std::string image = read_text(disc);
    // The hunk that holds sector 16, where the file system starts.
    std::string err;
    auto chd = kel::cd::ChdDisc::open(disc, err);
    ASSERT_TRUE(chd) << err;
    const auto& hunk = chd->chd().mapEntry(16 / chd->framesPerHunk());
    std::string flipped = image;
    flipped[hunk.offset + hunk.length / 2] ^= 0x10;
    const std::pair<std::string, std::string> damaged[] = {
        {"truncated", image.substr(0, image.size() / 2)},
        {"flipped", flipped},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : damaged) {
        const std::string path = tmp.write(name + ".chd", bytes).string();
        for (const char* command : {"info", "sha1 track:1", "ls"}) {
            Result r = pellix(command, path);
            EXPECT_EQ(r.rc, 1) << name << " " << command;
            EXPECT_EQ(r.err.rfind("pellix: ", 0), 0u) << name << " " << command;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
    // A sector of a large file fails after its first piece was copied: no copy stays.
    auto index = kel::cd::Iso9660::open(*chd, err);
    ASSERT_TRUE(index) << err;
    const auto* large = index->find("DATA/LARGE.BIN");
    ASSERT_NE(large, nullptr);
    const uint32_t bad = large->lba + 550;
    const auto& late = chd->chd().mapEntry(bad / chd->framesPerHunk());
    std::string late_damage = image;
    late_damage[late.offset + late.length / 2] ^= 0x10;
    const std::string path = tmp.write("late.chd", late_damage).string();
    const std::string out = (tmp / "large.bin").string();
    Result r = pellix("extract DATA/LARGE.BIN " + quote(out), path);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "pellix: cannot read sector " +
                         std::to_string(bad / chd->framesPerHunk() * chd->framesPerHunk()) + "\n");
    EXPECT_FALSE(std::filesystem::exists(out));

    r = pellix("info", (tmp / "absent.chd").string());
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "pellix: cannot open " + (tmp / "absent.chd").string() +
                         ": No such file or directory\n");
}

} // namespace
} // namespace kel::app
