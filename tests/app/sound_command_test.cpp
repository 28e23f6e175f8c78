// The sound command on a synthetic disc: the Brume driver image and a bank in its
// file system, an audio track; WAV files checked by their header and by sox.
#include "app/sound_command.h"
#include "fixtures/brume_image.h"
#include "fixtures/disc_builder.h"
#include "fixtures/kovex_image.h"
#include "fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace kel::app {
namespace {

using fixtures::put_bytes;
using fixtures::put_u32;

constexpr uint32_t kBank = fixtures::kBankBase;

// The bank file with event data for the command's cases.
std::string test_bank() {
    // The edits go into a whole sound RAM image because the pointers in the lists are RAM
    // addresses. The cut at the end leaves them unchanged, so they hold once the file is loaded at
    // the bank's base.
    std::vector<uint8_t> ram = fixtures::brume_sound_ram();
    // Bank setup (command 0, 1): a full channel reset marks 0x70000.
    put_bytes(ram, fixtures::kListZeroEvents + 0x100, {0xB0, 80, 0x7F, 0x01, 0xFF, 0x2F});
    // Entry 0x11/0: a one-shot that plays note 72 (octave 1) on the looped square.
    put_bytes(ram, fixtures::kList11Entries, {0x80, 0x90, 72, 127, 0x00, 0xFF, 0x2F});
    // Entry 0x11/1: music whose song list loops with no delay.
    uint32_t e = fixtures::kList11Entries + 0x100;
    put_bytes(ram, e, {0x00, 0, 0, 0});
    // e + 4 points to the track at e + 0x40, and e + 12 holds the address e + 4, so the list leads
    // back to its own first pointer. No time passes in a round, which is what hangs the driver in
    // NotesOfTheRun.
    put_u32(ram, e + 4, e + 0x40);
    put_u32(ram, e + 8, 0xFFFFFFF1);
    put_u32(ram, e + 12, e + 4);
    put_bytes(ram, e + 0x40, {0xFF, 0x2F});
    // Entry 0x11/2: controller 58 repoints wave set 0.
    put_bytes(ram, fixtures::kList11Entries + 0x200, {0x80, 0xB0, 58, 0, 0x01, 0xFF, 0x2F});
    return std::string(ram.begin() + kBank, ram.begin() + fixtures::kBankEnd);
}

// Bytes of no meaning, the same on every run.
std::string noise_bytes(size_t n) {
    std::string out(n, '\0');
    // The xorshift state must not start at zero: shifts and xors of zero give zero again, and the
    // whole output would be zero bytes.
    uint32_t x = 0x12345678;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

struct TestDisc {
    fixtures::TempDir dir;
    std::unique_ptr<kel::cd::ChdDisc> disc;
    std::optional<kel::cd::Iso9660> index;
};

// Built on the first call and then shared by the tests of the fixture, since making it means
// running chdman. The object is not freed, so the reference stays good until the program ends.
const TestDisc& test_disc() {
    static TestDisc* d = [] {
        auto* t = new TestDisc;
        std::vector<uint8_t> driver = fixtures::brume_driver_image();
        std::vector<fixtures::IsoFile> files = {
            {"SOUNDS.BIN", std::string(driver.begin(), driver.end())},
            {"TESTBANK.BIN", test_bank()},
            {"HUGE.BIN", std::string(0x7E000, '\0')},
            {"NOISE.BIN", noise_bytes(0x20000)},
        };
        std::string iso = fixtures::make_iso(t->dir, files, fixtures::make_ip_bin());
        fixtures::CueTrack data{"MODE1/2352", fixtures::mode1_raw_sectors(iso)};
        // Second in the cue sheet, which makes it track 2, the one that --cdda 2 plays. Track 1
        // holds the data.
        fixtures::CueTrack audio{"AUDIO", fixtures::audio_frames(150 + 300, 7), 150, true};
        auto cue = fixtures::write_cue(t->dir, "sound", {data, audio});
        fixtures::chdman_createcd(cue, t->dir / "sound.chd", "");
        std::string err;
        t->disc = kel::cd::ChdDisc::open((t->dir / "sound.chd").string(), err);
        // gtest's ASSERT macros return without a value, so they cannot be used in this lambda. A
        // throw also leaves the static unset, and the next call tries again.
        if (!t->disc) throw std::runtime_error(err);
        t->index = kel::cd::Iso9660::open(*t->disc, err);
        if (!t->index) throw std::runtime_error(err);
        return t;
    }();
    return *d;
}

struct CommandRun {
    int rc = -1;
    std::string out, err;
};

// gtest makes a new object of this class for each test, so out.wav starts out absent every time,
// while the disc is shared.
class SoundCommandTest : public ::testing::Test {
  protected:
    CommandRun sound(std::vector<std::string> args) {
        args.insert(args.begin(), "sound");
        // Fetched before the capture starts: the first call builds the disc, and anything printed
        // on the way must not mix with the command's output.
        const TestDisc& d = test_disc();
        CommandRun r;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        r.rc = sound_command(*d.disc, *d.index, args);
        r.out = ::testing::internal::GetCapturedStdout();
        r.err = ::testing::internal::GetCapturedStderr();
        return r;
    }
    std::string wav() const { return (tmp / "out.wav").string(); }
    std::vector<uint8_t> wav_bytes() const {
        std::ifstream in(wav(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
        // The top byte is widened first, since 0x80 or more shifted as an int would reach the sign
        // bit. The index is not checked, so b must hold at least at + 4 bytes.
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
    }
    fixtures::TempDir tmp;
};

TEST_F(SoundCommandTest, UsageErrors) {
    const std::string out = wav();
    // nan has its own row because it compares false with any number and slips through a plain "<=
    // 0" test. The sweep has three fields, one too few.
    const std::vector<std::vector<std::string>> cases = {
        {"--out", out},
        {"--bank", "TESTBANK"},
        {"--bank", "TESTBANK", "--out", out, "--seconds", "0"},
        {"--bank", "TESTBANK", "--out", out, "--seconds", "nan"},
        {"--bank", "TESTBANK", "--out", out, "--post", "1@-2"},
        {"--bank", "TESTBANK", "--out", out, "--post", "xyz"},
        {"--bank", "TESTBANK", "--out", out, "--post", "@1"},
        {"--bank", "TESTBANK", "--out", out, "--sweep", "AE0000FF,1,2"},
        {"--bank", "TESTBANK", "--out", out, "--loud"},
        {"--bank", "TESTBANK", "--out"},
    };
    for (const auto& c : cases) {
        CommandRun r = sound(c);
        EXPECT_EQ(r.rc, 2) << c.back();
        EXPECT_EQ(r.err.rfind("usage: pellix sound --bank NAME --out FILE.wav", 0), 0u);
    }
}

TEST_F(SoundCommandTest, PostsAndSweeps) {
    // A post is a hexadecimal word, with or without 0x, and an optional @time; no time means 0.
    // 1AE0001FF has nine digits and does not fit in 32 bits.
    struct Case {
        const char* text;
        bool ok;
        uint32_t word;
        double time;
    } posts[] = {{"AE0001FF", true, 0xAE0001FF, 0},
                 {"0xae0001ff@1.5", true, 0xAE0001FF, 1.5},
                 {"AE0001FF@", true, 0xAE0001FF, 0},
                 {"1@-2", false, 0, 0},
                 {"xyz", false, 0, 0},
                 {"", false, 0, 0},
                 {"1AE0001FF", false, 0, 0},
                 {"1@inf", false, 0, 0}};
    for (const Case& c : posts) {
        SoundPost p;
        EXPECT_EQ(parse_post(c.text, p), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(p.word, c.word) << c.text;
            EXPECT_EQ(p.time, c.time) << c.text;
        }
    }
    std::vector<SoundPost> s;
    // Steps 5 down to 2 make four posts. They lie at 1, 2, 3 and 4 s: the last field is the start,
    // and the 3 before it is the span from the first post to the last.
    ASSERT_TRUE(parse_sweep("AE0000FF,5,2,3,1", s));
    ASSERT_EQ(s.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        // 0xAE0000FF + 5 * 256 = 0xAE0005FF: the step lands in the second lowest byte and leaves
        // the FF below it alone.
        EXPECT_EQ(s[i].word, 0xAE0000FFu + (5 - i) * 256);
        EXPECT_DOUBLE_EQ(s[i].time, 1.0 + i);
    }
    s.clear();
    // A single step has no gap to spread the 3 s over, so its post lies at the start, 2.5.
    ASSERT_TRUE(parse_sweep("AE0000FF,7,7,3,2.5", s));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].time, 2.5);
    EXPECT_FALSE(parse_sweep("AE0000FF,0,100000,1", s)) << "too many steps";
    // The difference of these limits does not fit in 64 signed bits. Wrapped, it would be -2 and
    // look like a short downward sweep.
    EXPECT_FALSE(parse_sweep("AE0000FF,-9223372036854775807,9223372036854775807,1", s));
}

TEST_F(SoundCommandTest, OneShotSquareWaveHasItsPitch) {
    // The post at 5 s lies beyond the 1 s render: it is still counted in the report, but must not
    // lengthen the file.
    CommandRun r = sound({"--bank", "TESTBANK", "--out", wav(), "--seconds", "1", "--post",
                          "AE1100FF@0.2", "--post", "AE1100FF@5"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string head =
        "sound: TESTBANK, 2 post(s) after the bank setup, 1.0 s -> " + wav() + ": peak ";
    EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("peak 0 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" dBFS), 0 clipped\nsound: DSP effect: none\n"), std::string::npos)
        << r.out;
    std::vector<uint8_t> b = wav_bytes();
    // 44100 frames of two 16-bit samples are 176400 bytes, behind a 44-byte header. The check is
    // fatal because the reads below index into b.
    ASSERT_EQ(b.size(), 44u + 4 * 44100);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 4 * 44100 + 36u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 24), 44100u);
    EXPECT_EQ(le32(b, 28), 176400u);
    EXPECT_EQ(le32(b, 40), 4 * 44100u);
    // Note 72 is one octave above the sample's own rate: 2 x 44100 / 100 Hz.
    std::string stat;
    // A steep low-pass leaves the square wave's fundamental for sox's estimate.
    fixtures::run_command("sox '" + wav() + "' -n trim 0.3 remix 1 sinc -1500 stat 2>&1", &stat);
    size_t at = stat.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << stat;
    double hz = std::atof(stat.c_str() + at + 18);
    EXPECT_NEAR(hz, 2.0 * 44100 / fixtures::kSquarePeriod, 20.0) << stat;
}

TEST_F(SoundCommandTest, SilentBareRender) {
    CommandRun r =
        sound({"--bare", "--bank", "TESTBANK", "--seconds", "10", "--out", wav(), "--dry"});
    ASSERT_EQ(r.rc, 0) << r.err;
    // A peak of 0 has no finite level in decibels; it is printed as -999.0.
    EXPECT_EQ(r.out, "sound: TESTBANK, 0 post(s), 10.0 s -> " + wav() +
                         ": peak 0 (-999.0 dBFS), RMS 0 (-999.0 dBFS), 0 clipped\n"
                         "sound: DSP effect: none (off: --dry)\n");
    std::vector<uint8_t> b = wav_bytes();
    EXPECT_EQ(le32(b, 40), 1764000u);
    EXPECT_EQ(le32(b, 4), 1764036u);
}

TEST_F(SoundCommandTest, CddaTrack) {
    // No post is given and --bare leaves out the bank setup, so whatever is heard comes from the
    // CD track.
    CommandRun r =
        sound({"--bare", "--bank", "TESTBANK", "--out", wav(), "--seconds", "1", "--cdda", "2"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("sound: CD-DA track 2: direct level 2/2 (EFSDL of slots 16/17), EXTS "
                         "returns level 0/0 (slots 14/15)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("peak 0 "), std::string::npos) << "the CD audio is heard";
    r = sound({"--bank", "TESTBANK", "--out", wav(), "--cdda", "1"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "sound: no audio track 1\n");
}

TEST_F(SoundCommandTest, Failures) {
    CommandRun r = sound({"--bank", "NOPE", "--out", wav()});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "sound: cannot load NOPE.BIN: no such file on the disc\n");
    // 0x3000 + 0x7E000 = 0x81000, which is 0x1000 too far.
    r = sound({"--bank", "HUGE", "--out", wav()});
    EXPECT_EQ(r.rc, 1) << "the bank would end beyond 0x80000";
    EXPECT_EQ(r.err,
              "sound: cannot load HUGE.BIN: its 516096 bytes do not fit in sound RAM at 0x3000\n");
    EXPECT_FALSE(std::filesystem::exists(wav())) << "a failed render leaves no file";
    // An output that cannot be made fails before the render.
    r = sound({"--bank", "TESTBANK", "--out", (tmp / "no" / "dir" / "x.wav").string(), "--seconds",
               "1000", "--bare"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "sound: cannot write " + (tmp / "no" / "dir" / "x.wav").string() +
                         ": no such file or directory\n");
}

// A write that runs out of room (a file size limit stands for a full disk)
// leaves the older file whole and no temporary file.
TEST_F(SoundCommandTest, AFullDiskLeavesTheOldFileWhole) {
    const auto old = tmp.write("keep/old.wav", "older render");
    // A usage error is enough, because sound() fetches the disc before it runs the command.
    // Otherwise this test, run alone, would have to build the CHD under the 4096-byte limit.
    ASSERT_EQ(sound({"--bare"}).rc, 2); // the disc is made before the limit
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // SIGXFSZ ends the process by default. Ignored, it lets the write fail with an error that the
    // command can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // The hard limit stays, so an ordinary process may raise the soft one again. 4096 bytes are
    // far below the 176444 of a 1 s render.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CommandRun r = sound({"--bank", "TESTBANK", "--out", old.string(), "--seconds", "1", "--bare"});
    // Limit and handler go back before the first check on the run, so a failure cannot leave them
    // in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "sound: cannot write " + old.string() + ": file too large\n");
    std::ifstream in(old, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "older render");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp / "keep"), {}), 1);
}

TEST_F(SoundCommandTest, AnArbitraryBankEnds) {
    // Noise gives pointers and events without sense, and 41 sweep posts start whatever they lead
    // to. The render must still end, at its full length of 352800 data bytes.
    CommandRun r = sound({"--bank", "NOISE", "--out", wav(), "--seconds", "2", "--sweep",
                          "AE0000FF,0,40,1.5", "--post", "AE0005FF@1.6"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(le32(wav_bytes(), 40), 4 * 2 * 44100u);
}

TEST_F(SoundCommandTest, ThePellixProgramDispatchesIt) {
    std::string out;
    // Dropping KEL_DISC from the environment leaves --disc as the one that names the disc. stderr
    // is merged into out so that a failure shows its reason.
    int rc = fixtures::run_command("env -u KEL_DISC '" + std::string(PELLIX_EXE) + "' --disc '" +
                                       (test_disc().dir / "sound.chd").string() +
                                       "' sound --bare --bank TESTBANK --seconds 0.1 --out '" +
                                       wav() + "' 2>&1",
                                   &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out.rfind("sound: TESTBANK, 0 post(s), 0.1 s -> ", 0), 0u) << out;
}

TEST_F(SoundCommandTest, NotesOfTheRun) {
    // The order matters: the repointing post at 0.1 must be taken before the one at 0.2 hangs the
    // driver, and the post at 0.5 then comes too late.
    CommandRun r = sound({"--bank", "TESTBANK", "--out", wav(), "--seconds", "1", "--post",
                          "AE1102FF@0.1", "--post", "AE1101FF@0.2", "--post", "AE0007FF@0.5"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("sound: note: the driver hung (a track list that loops with no delay: "
                         "the 68000 never leaves timer A's handler; brume_seq); later posts were "
                         "not taken\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("sound: note: controller 0x3A repointed 2 wave(s); their samples were "
                         "not copied\n"),
              std::string::npos)
        << r.out;
    r = sound({"--bare", "--bank", "TESTBANK", "--out", wav(), "--seconds", "0.2", "--post",
               "12345678@0", "--post", "AE1100FF@0.1"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("peak 0 "), std::string::npos)
        << "a post the driver never takes keeps the later ones out";
}

// Needs a disc with another SOUNDS.BIN, so it calls sound_command directly. Its suite name differs
// because gtest does not allow TEST and TEST_F in one suite.
TEST(SoundCommand, RefusesADriverThatIsNotBrume) {
    // The Kovex driver image (its first 0x3000 bytes) as SOUNDS.BIN: the sound system
    // starts it, but the command plays only the Brume driver.
    fixtures::TempDir dir;
    std::vector<uint8_t> image = fixtures::kovex_sound_ram();
    // The bank is the same one that the other tests load, which leaves the driver as the reason to
    // fail.
    std::vector<fixtures::IsoFile> files = {
        {"SOUNDS.BIN", std::string(image.begin(), image.begin() + 0x3000)},
        {"TESTBANK.BIN", test_bank()},
    };
    std::string iso = fixtures::make_iso(dir, files, fixtures::make_ip_bin());
    auto cue =
        fixtures::write_cue(dir, "kovex", {{"MODE1/2352", fixtures::mode1_raw_sectors(iso)}});
    fixtures::chdman_createcd(cue, dir / "kovex.chd", "");
    std::string err;
    auto disc = kel::cd::ChdDisc::open((dir / "kovex.chd").string(), err);
    ASSERT_TRUE(disc) << err;
    auto index = kel::cd::Iso9660::open(*disc, err);
    ASSERT_TRUE(index) << err;
    ::testing::internal::CaptureStderr();
    int rc = sound_command(*disc, *index,
                           {"sound", "--bank", "TESTBANK", "--out", (dir / "x.wav").string()});
    std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(text, "sound: SOUNDS.BIN is not the Brume driver\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
}

} // namespace
} // namespace kel::app
