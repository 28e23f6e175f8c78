// The disc commands of the pellix program on the chdman images of the
// synthetic disc, checked against sha1sum, the original files and the texts
// the commands must print.
#include "app/disc_commands.h"
#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "fixtures/chd_writer.h"
#include "fixtures/disc_builder.h"
#include "fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kel::app {
namespace {

// rc starts at -1, which no expectation accepts, so a Result that was never filled in cannot pass
// for a successful run.
struct Result {
    int rc = -1;
    std::string out, err;
};

// Binary mode keeps every byte for comparisons with disc contents. A file that cannot be opened
// reads as an empty string, and pellix() counts on that when standard output went elsewhere and
// there is no "out" file.
std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Single quotes keep the shell from touching blanks, backslashes and $ in a path. A single quote
// inside s is not escaped, so callers must not pass text that already holds quoted parts.
std::string quote(const std::string& s) {
    return "'" + s + "'";
}

class DiscCommandsTest : public ::testing::Test {
  protected:
    // The images are shared, so a test that damages one or offers it as an output works on a copy
    // in tmp. disc is initialised from images, and members are initialised in the order of their
    // declaration: images has to stay above it.
    const fixtures::SharedDiscImages& images = fixtures::shared_disc_images();
    fixtures::TempDir tmp;
    std::string disc = images.chd("default").string();

    // stdout_to replaces the redirection of standard output (">/dev/full", ">&-");
    // before runs first in the same shell ("ulimit -f 64;").
    Result pellix(const std::string& args, const std::string& image = "",
                  const std::string& stdout_to = "", const std::string& before = "") {
        Result r;
        // When stdout_to sends the output elsewhere, the shell does not create "out" anew, and the
        // text of the run before would be read as the output of this one. "err" needs no such
        // step, since each run truncates it.
        std::remove((tmp / "out").c_str());
        // The parentheses start a subshell, so a limit set by before ends with this one command.
        // before is pasted in as it stands: "ulimit -f 64;" needs its semicolon to be a command of
        // its own, while "timeout 20" has none and so becomes a prefix of env. KEL_DISC is removed
        // so that the environment of whoever runs the tests has no say.
        const std::string cmd =
            "(" + before + " env -u KEL_DISC " + quote(PELLIX_EXE) + " --disc " +
            quote(image.empty() ? disc : image) + " " + args + " " +
            (stdout_to.empty() ? ">" + quote((tmp / "out").string()) : stdout_to) + " 2>" +
            quote((tmp / "err").string()) + ")";
        r.rc = fixtures::run_command(cmd);
        r.out = read_text(tmp / "out");
        r.err = read_text(tmp / "err");
        return r;
    }
    // sha1sum prints the digest as 40 hexadecimal digits and then the file name; only the digits
    // are kept, as pellix prints its own name after them.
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
    // d is the number of raw 2352-byte sectors in track 1. In the image each track is filled up to
    // a multiple of four frames: d = 601 gives padded = 604, and the 225 frames of track 2 take
    // 228.
    const uint32_t d = uint32_t(images.disc.tracks[0].bin.size() / 2352);
    const uint32_t padded = (d + 3) & ~3u;
    // A hunk holds eight frames, and the 7 rounds up: with d = 601 the sum is 604 + 228 + 380 =
    // 1212 frames, and 1219 / 8 gives 152 hunks, the last one half full.
    const uint32_t hunks = (padded + 228 + 380 + 7) / 8;
    // start counts padded frames in the image, fad counts unpadded frames on the disc. Track 2
    // begins 150 frames of pregap after the end of track 1, at 300 + d, and its 225 frames all
    // follow that pregap, up to 525 + d. The 380 frames of track 3 include its pregap, so only 230
    // remain from 675 + d to 905 + d.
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
    // The expected lines come from the same index code, opened here on the same image, so this
    // loop checks the format, the order and that no entry is dropped. The separate search for
    // DEEP.BIN below catches an index that misses nested folders, which would shorten both sides
    // alike.
    for (const auto& e : index->entries()) {
        char line[256];
        std::snprintf(line, sizeof line, "%7u %10u  %s\n", e.lba, e.size, e.path.c_str());
        want += line;
    }
    EXPECT_EQ(r.out, want);
    EXPECT_NE(r.out.find("  DATA/SUB/DEEP.BIN\n"), std::string::npos);
}

TEST_F(DiscCommandsTest, Sha1OfTracksAgreesWithSha1sum) {
    // The way the hunks are compressed must not show in the result: all three images are held
    // against the same track files. The printed name has a two-digit track number, while the file
    // on the host is named track1.bin.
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

        // The same copy.bin serves every file, so from the second round on extract also has to
        // replace an existing output, including a longer one by a shorter one.
        const auto out = tmp / "copy.bin";
        r = pellix("extract " + quote(f.path) + " " + quote(out.string()));
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, f.path + ": " + std::to_string(f.bytes.size()) + " bytes -> " +
                             out.string() + "\n");
        EXPECT_EQ(read_text(out), f.bytes) << f.path;
    }
    // Two layers of escapes: the C++ literal holds two backslashes at each place, and the unquoted
    // shell word turns them into one, so the program gets /data\sub\deep.bin. Leading slash,
    // backslashes and lower case all find the file, and the name printed is the one on the disc.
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
    // The folders "no" and "folder" are never created, so opening the output fails with the
    // system's reason.
    const std::string missing = (tmp / "no" / "folder" / "x.bin").string();
    // Exit code 2 stands for a command line that is not understood, 1 for a proper command that
    // failed. A track number is echoed as a number, so "xyz" becomes 0, but 99999999999, too large
    // for 32 bits, must come back unwrapped. An option word after extract is not taken as the
    // output name.
    const Case cases[] = {
        {"sha1 NOPE.BIN", 1, "pellix: no file NOPE.BIN on the disc\n"},
        {"extract NOPE.BIN x", 1, "pellix: no file NOPE.BIN on the disc\n"},
        {"extract APROG.BIN " + missing, 1,
         "pellix: cannot write " + missing + ": no such file or directory\n"},
        {"sha1 track:9", 1, "pellix: no track 9\n"},
        {"sha1 track:xyz", 1, "pellix: no track 0\n"},
        {"info extra", 2, "usage"},
        {"ls extra", 2, "usage"},
        {"sha1", 2, "usage"},
        {"extract APROG.BIN", 2, "usage"},
        {"frobnicate", 2, "pellix: unknown command 'frobnicate'\nusage"},
        {"sha1 track:99999999999", 1, "pellix: no track 99999999999\n"},
        {"extract APROG.BIN --help", 2, "usage"},
        {"boot", 1, "pellix: IP.BIN size out of range\n"},
    };
    for (const Case& c : cases) {
        Result r = pellix(c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args;
        // A trailing "usage" is a marker, not literal text: it is cut off and "usage: pellix" put
        // in its place, and standard error must begin with the result. The size test keeps size()
        // - 5 from wrapping round for short texts. rfind with position 0 is a plain "starts with".
        if (c.err.size() >= 5 && c.err.compare(c.err.size() - 5, 5, "usage") == 0)
            EXPECT_EQ(r.err.rfind(c.err.substr(0, c.err.size() - 5) + "usage: pellix", 0), 0u)
                << c.args << ": " << r.err;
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
    // With eight frames to a hunk, sector 16 lies in hunk 2.
    const auto& hunk = chd->chd().mapEntry(16 / chd->framesPerHunk());
    std::string flipped = image;
    // One bit in the middle of the hunk's stored bytes is changed. The header and the hunk map
    // stay intact, so the image still opens far enough for the damage to be met while reading.
    flipped[hunk.offset + hunk.length / 2] ^= 0x10;
    const std::pair<std::string, std::string> damaged[] = {
        {"truncated", image.substr(0, image.size() / 2)},
        {"flipped", flipped},
        {"empty", ""},
    };
    // All three commands reach the flipped hunk: info counts the files, ls lists them, and sha1
    // reads the whole track. Exactly one newline means one message, with no second one from an
    // outer layer.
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
    // Far enough into the file that output has already been written when the read fails. LARGE.BIN
    // must stay longer than 550 sectors for this to hit it.
    const uint32_t bad = large->lba + 550;
    const auto& late = chd->chd().mapEntry(bad / chd->framesPerHunk());
    std::string late_damage = image;
    late_damage[late.offset + late.length / 2] ^= 0x10;
    const std::string path = tmp.write("late.chd", late_damage).string();
    const std::string out = (tmp / "large.bin").string();
    Result r = pellix("extract DATA/LARGE.BIN " + quote(out), path);
    EXPECT_EQ(r.rc, 1);
    // Dividing and multiplying again rounds down to the first sector of the damaged hunk, which is
    // where the copy meets it: with eight frames per hunk, sector 603 gives 75 * 8 = 600.
    const std::string sector = std::to_string(bad / chd->framesPerHunk() * chd->framesPerHunk());
    EXPECT_EQ(r.err.rfind("pellix: cannot read sector " + sector + ": hunk ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    // An older file of that name stays whole, and no temporary file is left.
    tmp.write("old/large.bin", "older copy");
    r = pellix("extract DATA/LARGE.BIN " + quote((tmp / "old/large.bin").string()), path);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(read_text(tmp / "old/large.bin"), "older copy");
    // The one entry is the older copy itself; a temporary file left beside it would make two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp / "old"), {}), 1);

    // The reason for an image that cannot be opened keeps the system's capital letter, unlike the
    // lower-case reasons after "cannot write". Both spellings are fixed by these tests.
    r = pellix("info", (tmp / "absent.chd").string());
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "pellix: cannot open " + (tmp / "absent.chd").string() +
                         ": No such file or directory\n");
}

// Only a regular file is opened as the image: a FIFO or a device would hang
// the open or be read for ever. Each gets one line at once.
TEST_F(DiscCommandsTest, AnythingButARegularFileIsRefusedAtOnce) {
    // Opening a FIFO for reading blocks until somebody opens it for writing, and nobody does here.
    const std::string fifo = (tmp / "fifo.chd").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(tmp / "folder.chd");
    const std::pair<std::string, std::string> cases[] = {
        {fifo, "a FIFO, not a disc image file"},
        {(tmp / "folder.chd").string(), "a folder, not a disc image file"},
        {"/dev/zero", "a device, not a disc image file"},
    };
    for (const auto& [path, why] : cases) {
        Result r = pellix("info", path, "", "timeout 20");
        EXPECT_EQ(r.rc, 1) << path; // 124 when it hung
        EXPECT_EQ(r.err, "pellix: cannot open " + path + ": " + why + "\n");
    }
}

// The image itself, under any name that reaches it, is never an output.
TEST_F(DiscCommandsTest, ExtractRefusesTheDiscImageAsItsOutput) {
    const std::string bytes = read_text(disc);
    const auto copy = tmp.write("disc/game.chd", bytes);
    std::filesystem::create_symlink(copy, tmp / "link.chd");
    // Three spellings of one file: its plain path, a path with "." and ".." parts, and a symbolic
    // link. Comparing the path texts would let the last two through. The message repeats the name
    // as it was given.
    for (const std::string& out :
         {copy.string(), (tmp / "disc/../disc/./game.chd").string(), (tmp / "link.chd").string()}) {
        Result r = pellix("extract APROG.BIN " + quote(out), copy.string());
        EXPECT_EQ(r.rc, 1) << out;
        EXPECT_EQ(r.err, "pellix: cannot write " + out + ": it is the disc image\n");
        EXPECT_EQ(read_text(copy), bytes) << out;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp / "disc"), {}), 1);
}

// No output of any command replaces the disc image, under any name: the
// commands that read the disc and those that only find it.
TEST_F(DiscCommandsTest, EveryOutputRefusesTheDiscImage) {
    const std::string bytes = read_text(disc);
    const auto copy = tmp.write("disc/game.chd", bytes);
    std::filesystem::create_symlink(copy, tmp / "link.chd");
    // A hard link has no target to resolve, so following links is not enough to recognise it: only
    // the identity of the file tells that both names are the image.
    std::filesystem::create_hard_link(copy, tmp / "hard.chd");
    std::filesystem::create_directories(tmp / "runout");
    // run takes a folder for --out, and the link sits on a file inside it, so a check of the
    // folder's own path would not notice the image. The message for this case names the file and
    // gives no reason.
    std::filesystem::create_symlink(copy, tmp / "runout/scenes.tsv");
    // These inputs exist so that compose and zra1 get as far as their output and fail there, not
    // on an input that cannot be read.
    const std::string regs = tmp.write("regs", std::string(288, '\0')).string();
    const std::string vram = tmp.write("vram", std::string(0x80000, '\0')).string();
    const std::string cram = tmp.write("cram", std::string(4096, '\0')).string();
    const std::string link = (tmp / "link.chd").string(), hard = (tmp / "hard.chd").string();
    struct Case {
        std::string args;
        std::string err; // the whole of standard error
    } const cases[] = {
        {"sound --bank SE --out " + quote(link),
         "sound: cannot write " + link + ": it is the disc image\n"},
        {"run --fields 1 --saveram-out " + quote(hard),
         "pellix: run: cannot write " + hard + ": it is the disc image\n"},
        {"run --fields 1 --out " + quote((tmp / "runout").string()),
         "pellix: run: cannot write " + (tmp / "runout").string() + "/scenes.tsv\n"},
        {"default-settings " + quote(link),
         "default-settings: cannot write " + link + ": it is the disc image\n"},
        {"compose " + quote(regs) + " " + quote(vram) + " " + quote(cram) + " " + quote(hard),
         "pellix: compose: cannot write " + hard + ": it is the disc image\n"},
        {"zra1 " + quote(vram) + " " + quote(copy.string()),
         "pellix: zra1: cannot write " + copy.string() + ": it is the disc image\n"},
    };
    // The image is read again after each command, so the first one that wrote through a link is
    // the one reported.
    for (const Case& c : cases) {
        Result r = pellix(c.args, copy.string());
        EXPECT_EQ(r.rc, 1) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(read_text(copy), bytes) << c.args;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp / "disc"), {}), 1);
}

// A write that runs out of room (a file size limit stands for a full disk)
// fails with its reason and leaves the older file as it was.
TEST_F(DiscCommandsTest, AFullDiskLeavesTheOldOutputWhole) {
    const auto old = tmp.write("keep/large.bin", "older copy");
    // Growing a file past the limit raises SIGXFSZ, which ends a process by default. Exit code 1
    // with "file too large" therefore requires that the program gets the error back from the
    // write. The limit also covers the redirected out and err, which stay small.
    Result r = pellix("extract DATA/LARGE.BIN " + quote(old.string()), "", "", "ulimit -f 64;");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "pellix: cannot write " + old.string() + ": file too large\n");
    EXPECT_EQ(read_text(old), "older copy");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp / "keep"), {}), 1);
}

// Standard output that cannot be written ends the command with 1 and one line.
TEST_F(DiscCommandsTest, AFailedStandardOutputIsAFailure) {
    struct Case {
        const char* redirect;
        // /dev/full accepts the open and refuses the write, while ">&-" starts the program with
        // descriptor 1 closed, so the two reasons come from different errors.
        const char* reason;
    } const cases[] = {{">/dev/full", "no space left on device"}, {">&-", "bad file descriptor"}};
    for (const Case& c : cases) {
        // These outputs are short enough to sit in a stream buffer until the end, so a command
        // that does not check its last flush would return 0 here.
        for (const char* command : {"info", "ls", "sha1 APROG.BIN", "sha1 track:2"}) {
            Result r = pellix(command, "", c.redirect);
            EXPECT_EQ(r.rc, 1) << command << " " << c.redirect;
            EXPECT_EQ(r.err,
                      std::string("pellix: cannot write to standard output: ") + c.reason + "\n")
                << command << " " << c.redirect;
        }
    }
}

// An image whose only tracks are audio still lists them; file commands say why they cannot run.
TEST_F(DiscCommandsTest, AnImageWithoutADataTrackSaysSo) {
    fixtures::ChdWriteOptions o;
    // The track text promises eight frames, and the zero-filled data below supplies just that many
    // sectors of 2352 bytes.
    o.cht2 = {fixtures::cht2_text(1, "AUDIO", 8, 0, "AUDIO")};
    const auto layout =
        fixtures::write_chd(fixtures::chd_frames(std::vector<uint8_t>(8 * 2352, 0), true), o);
    const std::string path =
        tmp.write("audio.chd", std::string(layout.bytes.begin(), layout.bytes.end())).string();
    Result r = pellix("info", path);
    EXPECT_EQ(r.rc, 0) << r.err;
    // The leading newline in the pattern pins the text to the start of a line.
    EXPECT_NE(r.out.find("\ntrack01  AUDIO "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ndata track: none (the disc has no MODE1 data track)\n"),
              std::string::npos)
        << r.out;
    for (const char* command : {"ls", "sha1 APROG.BIN", "boot"}) {
        r = pellix(command, path);
        EXPECT_EQ(r.rc, 1) << command;
        EXPECT_EQ(r.err, "pellix: " + path + ": the disc has no MODE1 data track\n") << command;
    }
    // The digest of a track needs its sectors but no file system, so it works where the file
    // commands fail.
    r = pellix("sha1 track:1", path);
    EXPECT_EQ(r.rc, 0) << r.err;
}

// Sectors of a file, with an interrupt raised by the read of one of them.
class InterruptingSectors : public fixtures::MemorySectors {
  public:
    using MemorySectors::MemorySectors;
    // std::raise delivers the signal to the calling thread before it returns, so the interrupt
    // falls at an exact sector, with the data before it already handed over.
    bool readSector(uint32_t lba, uint8_t* dst) const override {
        if (lba == raiseAt) std::raise(SIGTERM);
        return MemorySectors::readSector(lba, dst);
    }
    // The initial value matches no sector read here, so the source behaves like a plain one until
    // a test sets raiseAt.
    uint32_t raiseAt = 0xFFFFFFFF;
};

// SIGTERM after part of the file was written: the older output stays and no
// temporary file is left.
TEST_F(DiscCommandsTest, AnInterruptedExtractLeavesTheOldOutputWhole) {
    // 3 MiB are 1536 sectors of 2048 bytes, so sector 1000 of the file, where the signal comes, is
    // well inside it.
    const std::vector<fixtures::IsoFile> files = {
        {"BIG.BIN", fixtures::pattern_bytes(3u << 20, 5)}};
    InterruptingSectors source(fixtures::make_iso(tmp, files, fixtures::boot_ip_bin({})));
    std::string err;
    auto index = kel::cd::Iso9660::open(source, err);
    ASSERT_TRUE(index) << err;
    const auto old = tmp.write("keep/big.bin", "older copy");
    // Set only after the index was opened, whose reads run in the test process itself, and before
    // the fork, so that the child inherits it.
    source.raiseAt = index->entries().front().lba + 1000; // in the second piece
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips the destructors and exit handlers the child inherited; otherwise it could remove
    // the temporary folder the parent still looks into. The + 10 sets a normal return apart from
    // ordinary exit codes when the status is printed.
    if (child == 0) ::_exit(disc_extract((tmp / "none.chd").string(), *index, "BIG.BIN", old) + 10);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Death by the signal is required, not just a failing exit code: code that cleans up on
    // SIGTERM still has to let the process end by it.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(read_text(old), "older copy");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp / "keep"), {}), 1);
}

// Long work shows its progress on standard error when that is a terminal (a
// pseudo-terminal made by script here), and nothing extra otherwise.
TEST_F(DiscCommandsTest, LongWorkShowsProgressOnlyOnATerminal) {
    const std::string out = (tmp / "large.bin").string();
    const struct Case {
        std::string args, label;
    } cases[] = {{"extract DATA/LARGE.BIN " + quote(out), "extract DATA/LARGE.BIN"},
                 {"sha1 DATA/LARGE.BIN", "sha1 DATA/LARGE.BIN"},
                 {"sha1 track:1", "sha1 track:1"}};
    for (const Case& c : cases) {
        // The command already contains single quotes, which quote() cannot nest, so it goes into a
        // script file and only "sh <path>" is quoted for script.
        const auto line = tmp.write("line.sh", "exec env -u KEL_DISC " + quote(PELLIX_EXE) +
                                                   " --disc " + quote(disc) + " " + c.args + "\n");
        std::string text;
        // script -e hands on the exit code of the command, and -c names it. On the pseudo-terminal
        // standard output and standard error arrive mixed in text, hence the search instead of a
        // full comparison.
        EXPECT_EQ(fixtures::run_command(
                      "script -qec " + quote("sh " + line.string()) + " /dev/null", &text),
                  0)
            << c.args;
        // The carriage return shows that progress is redrawn on one line, and 100% that the last
        // step is reported too.
        EXPECT_NE(text.find("\r" + c.label + ": 100%"), std::string::npos) << text;
        Result r = pellix(c.args);
        EXPECT_EQ(r.rc, 0) << c.args;
        EXPECT_EQ(r.err, "") << c.args;
    }
}

} // namespace
} // namespace kel::app
