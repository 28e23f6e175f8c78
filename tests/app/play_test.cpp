// The play command: its start-up failures and their texts through the pellix
// program (nothing is made or written before them), a fatal error of the game
// during play, and the end-to-end headless run of the game's start-up on a
// synthetic disc to its stop field.
#include "app/play.h"
#include "app/update_check.h"

#include "app/host_audio.h"
#include "app/host_window.h"
#include "app/saves.h"
#include "vtr/switches.h"

#include "../port/game_flow.h"
#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "fixtures/backup_image.h"
#include "fixtures/boot_disc.h"
#include "fixtures/disc_builder.h"
#include "fixtures/scroll_font.h"
#include "port/game_run.h"
#include "port/registry.h"
#include "vtr/backup.h"
#include "vtr/fatal.h"
#include "vtr/hooks.h"
#include "vtr/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace kel::app {
namespace {

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string quote(const std::string& s) {
    return "'" + s + "'";
}

// A machine at power-on with empty backup devices (the records load of an earlier run in
// this process made its file on them).
void fresh_machine() {
    vtr::Machine::resetForTest();
    vtr::backup_device(0) = vtr::BackupDevice::internal();
    vtr::backup_device(1) = vtr::BackupDevice::cartridge();
}

// A game program and image whose data lets the carried-over start-up run on a synthetic disc
// (every GameState's handler the drawing-state handler below), with the synthetic sound driver
// and an empty graphics file; written into the machine's image, which then boots from the disc.
std::vector<fixtures::IsoFile> startup_files() {
    vtr::Machine& m = vtr::Machine::instance();
    std::vector<fixtures::IsoFile> files = {
        {"APROG.BIN", vtr::testing::flow::write_startup_image(m, 0x06090000)},
        {"TBL.BIN", "tables"},
        {"HI.BIN", "high"},
        {"GFX.BIN", std::string(0x50100, '\0')},
        {"SCROLL.BIN", fixtures::scroll_font_file()}};
    for (const fixtures::IsoFile& f : vtr::testing::flow::sound_startup_files()) files.push_back(f);
    return files;
}

struct Result {
    int rc = -1;
    std::string out, err;
};

class PlayCommandTest : public ::testing::Test {
  protected:
    fixtures::TempDir dir;
    std::filesystem::path settings = dir / "pellix.ini";

    // The Vulkan driver warns on standard error without a runtime folder.
    std::filesystem::path runtimeDir() {
        const auto d = dir / "xdg";
        std::filesystem::create_directories(d);
        std::filesystem::permissions(d, std::filesystem::perms::owner_all);
        return d;
    }
    // Runs "pellix [--disc DISC] play --settings <dir>/pellix.ini ARGS" in dir,
    // headless, without KEL_DISC.
    Result pellix(const std::string& disc, const std::string& args) {
        Result r;
        const std::string cmd =
            "(cd " + quote(dir.path().string()) +
            " && env -u KEL_DISC SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR=" +
            quote(runtimeDir().string()) + " " + quote(PELLIX_EXE) +
            (disc.empty() ? std::string() : " --disc " + quote(disc)) + " play --settings " +
            quote(settings.string()) + " " + args + " >" + quote((dir / "out").string()) + " 2>" +
            quote((dir / "err").string()) + ")";
        const int status = fixtures::run_command(cmd);
        r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : status;
        r.out = read_text(dir / "out");
        r.err = read_text(dir / "err");
        return r;
    }
    std::string boot_disc(const std::vector<fixtures::IsoFile>& files, const std::string& stem) {
        return fixtures::write_boot_disc(dir, files, {}, stem).string();
    }
};

TEST_F(PlayCommandTest, NoDiscImageEndsWithTwoAndTheSearchText) {
    Result r = pellix("", "--hidden");
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err.rfind("play: No disc image found", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Looked at:"), std::string::npos);
}

TEST_F(PlayCommandTest, StartUpFailuresComeBeforeTheWindowAndWriteNothing) {
    const std::string disc = boot_disc({{"APROG.BIN", "program"}}, "plain");
    const auto seed = dir.write("seed.sav", "");
    const struct {
        std::string args;
        int rc;
        std::string err; // the beginning of standard error
    } cases[] = {
        {"--tick fast", 2, "usage: pellix"},
        {"--fields", 2, "usage: pellix"},
        {"--shot-at 100,200", 1, "pellix: play: --shot-at and --shot-every need --out\n"},
        {"--shot-every 5", 1, "pellix: play: --shot-at and --shot-every need --out\n"},
        {"--saveram " + quote((dir / "pellix.sav").string()), 1,
         "pellix: play: --save must not be the --saveram seed (the seed is never written)\n"},
        {"--save " + quote(seed.string()) + " --saveram " +
             quote((dir / "." / "seed.sav").string()),
         1, "pellix: play: --save must not be the --saveram seed"},
        {"--input " + quote((dir / "none.inp").string()), 1, "pellix: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = pellix(disc, "--hidden " + c.args);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(r.out.find("play: saves"), std::string::npos) << r.out;
        EXPECT_FALSE(std::filesystem::exists(dir / "pellix.sav"));
        EXPECT_FALSE(std::filesystem::exists(dir / "logs"));
    }
    EXPECT_EQ(read_text(seed), "");
}

TEST_F(PlayCommandTest, AnUnreadableSaveFileEndsWithOneAndIsNeverWrittenOver) {
    const std::string disc = boot_disc({{"APROG.BIN", "program"}}, "plain");
    // Too short to be a save file.
    const auto shortSave = dir.write("short.sav", "0123456789");
    Result r =
        pellix(disc, "--hidden --unpaced --mute --fields 2 --save " + quote(shortSave.string()));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err.rfind("pellix: " + shortSave.string() + ": ", 0), 0u) << r.err;
    EXPECT_EQ(read_text(shortSave), "0123456789");
    // A folder in the save file's place cannot be read either.
    std::filesystem::create_directories(dir / "folder.sav");
    r = pellix(disc, "--hidden --unpaced --mute --save " + quote((dir / "folder.sav").string()));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err.rfind("pellix: cannot open ", 0), 0u) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.sav"));
}

// A save file that another instance holds ends play with one line before
// anything is made or written.
TEST_F(PlayCommandTest, ASaveFileInUseEndsWithOneBeforeAnythingChanges) {
    const std::string disc = boot_disc({{"APROG.BIN", "program"}}, "plain");
    const auto save = dir / "pellix.sav";
    SaveFileLock other;
    std::string error;
    ASSERT_TRUE(other.lock(save, error)) << error;
    Result r = pellix(disc, "--hidden --unpaced --mute --fields 2");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err,
              "pellix: play: " + save.string() + " is in use by another instance of pellix\n");
    EXPECT_EQ(r.out.find("play: saves"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(save));
    EXPECT_FALSE(std::filesystem::exists(dir / "logs"));
}

// The frame log never replaces the disc image or a file play reads: the save
// file, the settings file, the seed. The run goes on without a log.
TEST_F(PlayCommandTest, TheFrameLogRefusesTheFilesPlayReads) {
    const std::string disc = boot_disc({{"APROG.BIN", "program"}}, "plain");
    const std::string discBytes = read_text(disc);
    const std::vector<uint8_t> image =
        fixtures::save_file(fixtures::backup_image(64, 512, {}), std::vector<uint8_t>(0x80000),
                            std::vector<uint8_t>(12));
    const std::string saveBytes(image.begin(), image.end());
    const auto save = dir.write("kept.sav", saveBytes);
    const auto seed = dir.write("seed.sav", saveBytes);
    const std::string settingsText = "[game]\n; mine\n";
    dir.write("pellix.ini", settingsText);
    std::filesystem::create_symlink(disc, dir / "disc-link.chd");
    struct Case {
        std::string args, log, role;
    } const cases[] = {
        {"", (dir / "disc-link.chd").string(), "the disc image"},
        {"--save " + quote(save.string()), save.string(), "the save file"},
        {"--save " + quote((dir / "new.sav").string()), (dir / "./new.sav").string(),
         "the save file"},
        {"", settings.string(), "the settings file"},
        {"--save " + quote((dir / "none.sav").string()) + " --saveram " + quote(seed.string()),
         seed.string(), "the --saveram seed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        Result r = pellix(disc, "--hidden --unpaced --mute --fields 2 " + c.args + " --frame-log " +
                                    quote(c.log));
        EXPECT_NE(
            r.err.find("play: cannot write " + c.log + ": it is " + c.role + " (no frame log)\n"),
            std::string::npos)
            << r.err;
    }
    EXPECT_EQ(read_text(disc), discBytes);
    EXPECT_EQ(read_text(save), saveBytes);
    EXPECT_EQ(read_text(seed), saveBytes);
    EXPECT_EQ(read_text(settings), settingsText);
    EXPECT_FALSE(std::filesystem::exists(dir / "new.sav"));
}

TEST_F(PlayCommandTest, NotTheGamesDiscEndsWithOne) {
    const std::string disc = boot_disc({{"AAA.BIN", "first"}, {"APROG.BIN", "program"}}, "other");
    Result r = pellix(disc, "--hidden --unpaced --mute --fields 2");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err,
              "play: SCROLL.BIN is not on the disc (no settings menu)\n"
              "pellix: unexpected first program AAA.BIN (this port is for Belvane GTR, USA)\n");
    EXPECT_NE(r.out.find("play: disc " + disc + " (--disc)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("play: stopped"), std::string::npos);
}

// The game's own start-up reaches code that this disc's data cannot serve: a
// fatal error of the console side, reported beside the settings file with the
// field it happened in.
TEST_F(PlayCommandTest, AFatalErrorOfTheGameWritesTheCrashReportBesideTheSettings) {
    const std::string disc = boot_disc({{"APROG.BIN", std::string(0x1000, '\0')}}, "zeros");
    Result r = pellix(disc, "--hidden --unpaced --mute --fields 100");
    EXPECT_EQ(r.rc, 3) << r.err;
    EXPECT_NE(r.err.find("crash report: " + (dir / "logs").string() + "/crash-"), std::string::npos)
        << r.err;
    std::vector<std::filesystem::path> reports;
    for (const auto& e : std::filesystem::directory_iterator(dir / "logs"))
        reports.push_back(e.path());
    ASSERT_EQ(reports.size(), 1u);
    const std::string text = read_text(reports[0]);
    const size_t second = text.find('\n') + 1;
    EXPECT_EQ(text.substr(second, 9), "field: 0\n") << text;
}

// ---- The end-to-end headless run (in this process, every routine's real body but the
// state handler's) ----

int passes = 0;

// The state-2 handler ends its frame as a drawing handler does.
uint32_t drawing_state(uint32_t, uint32_t, uint32_t, uint32_t) {
    vtr::Machine& m = vtr::Machine::instance();
    ++passes;
    m.write32(0x060635C4, 1);
    m.call(0x06026CE0, 0, 0, 0);
    return 0;
}

vtr::RunProgram startup_program() {
    vtr::RunProgram run = vtr::game_program();
    run.registerRoutines = [](vtr::Machine& m) {
        vtr::register_ports(m);
        m.registerRoutine(0x06090000, &drawing_state, "drawing-state");
    };
    return run;
}

// Under the X server (Xvfb in the tests) the hidden window has a Vulkan surface, so the
// renderer presents every field and writes the shots.
TEST(PlayEndToEnd, TheGamesStartUpRunsHeadlessToTheStopFieldAndPlayEndsWithZero) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The Vulkan driver warns on standard error without a runtime folder.
    fixtures::TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    for (const bool mute : {true, false}) {
        SCOPED_TRACE(mute ? "muted" : "with sound");
        fresh_machine();
        fixtures::TempDir dir;
        const auto path = fixtures::write_boot_disc(dir, startup_files());
        std::string err;
        auto disc = cd::ChdDisc::open(path.string(), err);
        ASSERT_TRUE(disc) << err;
        auto files = cd::Iso9660::open(*disc, err);
        ASSERT_TRUE(files) << err;
        const auto script = dir.write("pads.inp", "1-6 P1_Start\n");
        PlaySettings ps;
        ps.path = dir / "pellix.ini";
        std::vector<std::string> args = {"play",
                                         "--hidden",
                                         "--unpaced",
                                         "--fields",
                                         "6",
                                         "--input",
                                         script.string(),
                                         "--frame-log",
                                         (dir / "frames.csv").string(),
                                         "--out",
                                         (dir / "shots").string(),
                                         "--shot-at",
                                         "2",
                                         "--shot-every",
                                         "3"};
        if (mute) args.push_back("--mute");
        passes = 0;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        PlayHosts hosts = default_play_hosts();
        hosts.program = startup_program();
        UpdateCheck update; // never started: nothing to offer
        const int rc = play(*disc, *files, args, ps, {"/bin/false"}, update, hosts);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(errors, ""); // with sound, the dummy driver's output opened
        EXPECT_EQ(rc, 0);
        vtr::Machine& m = vtr::Machine::instance();
        EXPECT_EQ(m.fieldCounter, 6u);
        EXPECT_GE(passes, 1);
        EXPECT_EQ(out, "play: the enhanced picture\n"
                       "play: saves " +
                           (dir / "pellix.sav").string() +
                           " (new: an empty backup memory)\n"
                           "play: stopped at field 6, scene 00000002\n"
                           "play: 3 frames in " +
                           (dir / "shots").string() +
                           "\n"
                           // The modern renderer (the default) reports its depth path.
                           "play: depth: fallback; pictures 0, fragments 0 (most in a picture 0, "
                           "buffer 0), most in one pixel 0, pixels sorted the slow way 0, pictures "
                           "over the buffer 0\n");
        // Fields 2 (listed), 3 and 6 (every third), drawn again at three times the display.
        for (const char* name : {"frame_2.ppm", "frame_3.ppm", "frame_6.ppm"}) {
            std::ifstream shot(dir / "shots" / name, std::ios::binary);
            std::string magic;
            int w = 0, h = 0;
            shot >> magic >> w >> h;
            EXPECT_EQ(magic, "P6") << name;
            EXPECT_EQ(w, 3 * 352) << name; // the synthetic display: 352 x 224
            EXPECT_EQ(h, 3 * 224) << name;
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "shots" / "frame_4.ppm"));
        // The script's pads reached the machine after each field's own.
        EXPECT_EQ(m.pads.words[0], 1u << 11);
        // One frame-log row a field, fields 1 to 6.
        std::ifstream log(dir / "frames.csv");
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[1].substr(0, 2), "1,");
        EXPECT_EQ(lines[6].substr(0, 2), "6,");
        // The records load made the records file on the empty internal memory, so the save
        // file was written; the crash reports now go beside the settings.
        EXPECT_TRUE(std::filesystem::exists(dir / "pellix.sav"));
        EXPECT_EQ(vtr::crash_folder, (dir / "logs").string());
        EXPECT_EQ(vtr::crash_context_hook(), "field: 6\n");
        EXPECT_FALSE(m.fieldHook); // nothing reaches the finished run
    }
}

// One headless play of the synthetic start-up under the given video driver, with
// stdout and stderr captured; dir holds the disc, and args are play's own.
struct ShotRun {
    int rc = -1;
    std::string out, errors;
};
ShotRun play_startup(const char* video, const fixtures::TempDir& dir, const PlaySettings& ps,
                     const std::vector<std::string>& args) {
    ShotRun r;
    setenv("SDL_VIDEODRIVER", video, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The Vulkan driver warns on standard error without a runtime folder.
    fixtures::TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    fresh_machine();
    const auto path = fixtures::write_boot_disc(dir, startup_files());
    std::string err;
    auto disc = cd::ChdDisc::open(path.string(), err);
    EXPECT_TRUE(disc) << err;
    if (!disc) return r;
    auto files = cd::Iso9660::open(*disc, err);
    EXPECT_TRUE(files) << err;
    if (!files) return r;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    PlayHosts hosts = default_play_hosts();
    hosts.program = startup_program();
    UpdateCheck update;
    r.rc = play(*disc, *files, args, ps, {"/bin/false"}, update, hosts);
    r.errors = ::testing::internal::GetCapturedStderr();
    r.out = ::testing::internal::GetCapturedStdout();
    return r;
}

// A settings shot opens the menu (its font from the disc) at its field and ends
// the run there; without a picture to read back it says that no shot was taken.
// Under the dummy video driver the window has no surface: the renderer cannot
// present, so the menu has no picture to be shown over.
TEST(PlayEndToEnd, ASettingsShotOpensTheMenuAtItsFieldAndEndsTheRun) {
    fixtures::TempDir dir;
    PlaySettings ps;
    ps.path = dir / "pellix.ini";
    const ShotRun r = play_startup("dummy", dir, ps,
                                   {"play", "--hidden", "--unpaced", "--mute", "--fields", "20",
                                    "--settings-shot", "3", "--settings-row", "4",
                                    "--settings-shot-out", (dir / "menu.ppm").string()});
    const std::string& errors = r.errors;
    const std::string& out = r.out;
    EXPECT_EQ(r.rc, 0);
    const std::string present = "play: Swapchain::create: nativeWindow is not a window";
    EXPECT_EQ(errors.substr(0, present.size()), present) << errors;
    const std::string tail = "play: settings menu: no picture drawn yet\n"
                             "play: no settings menu shot: no picture was shown\n";
    ASSERT_GE(errors.size(), tail.size()) << errors;
    EXPECT_EQ(errors.substr(errors.size() - tail.size()), tail) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 3) << errors;
    EXPECT_NE(out.find("play: stopped at field 3,"), std::string::npos) << out;
    EXPECT_EQ(vtr::Machine::instance().fieldCounter, 3u);
    EXPECT_FALSE(std::filesystem::exists(dir / "menu.ppm"));
    EXPECT_FALSE(std::filesystem::exists(ps.path)); // a shot run never writes the settings
}

// Shots asked for under the dummy video driver cannot be taken (no swap chain,
// nothing presented): each due one says so, and the run ends with 1 and the
// reason, not as a measurement that succeeded.
TEST(PlayEndToEnd, ShotsThatCannotBeTakenEndWithOne) {
    fixtures::TempDir dir;
    PlaySettings ps;
    ps.path = dir / "pellix.ini";
    const ShotRun r = play_startup("dummy", dir, ps,
                                   {"play", "--hidden", "--unpaced", "--mute", "--fields", "6",
                                    "--out", (dir / "shots").string(), "--shot-at", "2,4,9"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("play: stopped at field 6,"), std::string::npos) << r.out;
    const std::string present = "Swapchain::create: nativeWindow is not a window";
    for (const char* field : {"2", "4"})
        EXPECT_NE(r.errors.find(std::string("play: no shot at field ") + field + ": " + present),
                  std::string::npos)
            << r.errors;
    EXPECT_EQ(r.errors.find("play: no shot at field 9"), std::string::npos) << r.errors;
    const std::string last = "pellix: play: no shot could be taken: " + present;
    EXPECT_NE(r.errors.find(last), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.back(), '\n');
    EXPECT_EQ(r.errors.find('\n', r.errors.find(last)), r.errors.size() - 1) << r.errors;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "shots"));
}

// Under the X server the hidden window has a Vulkan surface: the settings shot
// reads back the menu over the last picture at the swap chain's size (the
// window's) and writes it.
TEST(PlayEndToEnd, ASettingsShotUnderTheXServerWritesTheMenuAtTheSwapChainsSize) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    fixtures::TempDir dir;
    PlaySettings ps;
    ps.path = dir / "pellix.ini";
    const std::string shot = (dir / "menu.ppm").string();
    const ShotRun r = play_startup("x11", dir, ps,
                                   {"play", "--hidden", "--unpaced", "--mute", "--fields", "20",
                                    "--window", "400x300", "--settings-shot", "3", "--settings-row",
                                    "4", "--settings-shot-out", shot});
    const std::string& errors = r.errors;
    const std::string& out = r.out;
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(errors, "");
    EXPECT_NE(out.find("play: settings menu shot at field 3: " + shot + "\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("play: stopped at field 3,"), std::string::npos) << out;
    std::ifstream in(shot, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    in.get();
    const std::string data(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(data.size(), size_t(400) * 300 * 3);
    EXPECT_NE(data.find_first_not_of('\0'), std::string::npos); // the menu is in it
    EXPECT_FALSE(std::filesystem::exists(ps.path)); // a shot run never writes the settings
}

// The host objects are made after the saves, the hooks and the crash folder,
// in the order window, audio; the run's switches are on while the game runs;
// the runtime and the frame log go before the audio, the audio before the window.
std::vector<std::string> events;

struct RecordingWindow : HostWindow {
    ~RecordingWindow() override { events.push_back("~window"); }
    void* nativeHandle() override { return nullptr; }
    void pixelSize(int32_t& w, int32_t& h) override { w = width, h = height; }
    bool pumpEvents() override { return true; }
    void pads(uint16_t& p1, uint16_t& p2) override { p1 = p2 = 0; }
    void steeringAxes(int16_t& a1, int16_t& a2) override { a1 = a2 = 0; }
    double refreshRate() override { return 0; }
    bool takeMenuRequest() override { return false; }
    void setMenuOpen(bool) override {}
    bool takeMenuEscape() override { return false; }
    void setFullscreen(bool) override {}
    void setSize(int32_t, int32_t) override {}
    int32_t width = 0, height = 0;
};

struct RecordingAudio : HostAudio {
    explicit RecordingAudio(std::filesystem::path log) : frameLog(std::move(log)) {}
    ~RecordingAudio() override {
        events.push_back("~audio");
        // The runtime is gone (its switches are cleared) and the frame log closed.
        EXPECT_FALSE(vtr::precise_trig);
        std::ifstream in(frameLog);
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        EXPECT_EQ(lines, 1 + 4);
    }
    void pump(vtr::Machine& m) override {
        ++pumps;
        EXPECT_TRUE(m.fieldHook);
        EXPECT_TRUE(vtr::precise_trig); // an enhanced picture's switch
    }
    void setPaused(bool) override {}
    void setSpeed(double) override {}
    HostAudioStats stats() const override { return {}; }
    std::filesystem::path frameLog;
    int pumps = 0;
};

TEST(PlayEndToEnd, HostObjectsAreMadeAndDestroyedInTheirOrder) {
    const struct {
        std::vector<std::string> options;
        int32_t width, height;
        bool fullscreen;
    } cases[] = {
        {{"--window", "640x480"}, 640, 480, false},
        {{"--window", "640x480", "--fullscreen"}, 640, 480, true},
        {{"--scale", "3"}, 960, 720, true}, // the file's full screen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        fresh_machine();
        vtr::saves_changed_hook = nullptr;
        events.clear();
        fixtures::TempDir dir;
        const auto path = fixtures::write_boot_disc(dir, startup_files());
        std::string err;
        auto disc = cd::ChdDisc::open(path.string(), err);
        ASSERT_TRUE(disc) << err;
        auto files = cd::Iso9660::open(*disc, err);
        ASSERT_TRUE(files) << err;
        PlaySettings ps;
        ps.path = dir / "pellix.ini";
        ps.settings.fullscreen = true;
        ps.settings.resolution = 2;
        const auto logPath = dir / "frames.csv";
        std::vector<std::string> args = {"play", "--unpaced",   "--fields",
                                         "4",    "--frame-log", logPath.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        PlayHosts hosts;
        hosts.program = startup_program();
        bool fullscreen = false;
        int32_t width = 0, height = 0;
        hosts.openWindow = [&](const std::string& title, int32_t w, int32_t h, bool full, bool,
                               std::string&) -> std::unique_ptr<HostWindow> {
            events.push_back("window");
            EXPECT_EQ(title, "Pellix");
            EXPECT_TRUE(vtr::saves_changed_hook); // the saves are loaded
            EXPECT_EQ(vtr::crash_folder, (dir / "logs").string());
            EXPECT_FALSE(vtr::Machine::instance().fieldHook);
            auto window = std::make_unique<RecordingWindow>();
            window->width = width = w;
            window->height = height = h;
            fullscreen = full;
            return window;
        };
        hosts.openAudio = [&](const cd::ChdDisc&, std::string&) -> std::unique_ptr<HostAudio> {
            events.push_back("audio");
            return std::make_unique<RecordingAudio>(logPath);
        };
        ::testing::internal::CaptureStdout();
        UpdateCheck update;
        const int rc = play(*disc, *files, args, ps, {}, update, hosts);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(events, (std::vector<std::string>{"window", "audio", "~audio", "~window"}));
        EXPECT_EQ(fullscreen, c.fullscreen);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(vtr::Machine::instance().tick, 60); // tick 60 (the default) and enhanced
    }
}

} // namespace
} // namespace kel::app
