// The run command on the synthetic test game: the option table and its
// usage errors, the per-field order of the hook (scenes, watches, presses,
// holds, the logic rate, input alignment, traps, laps and dumps), the dump
// files and their sizes, the pictures, and the guard that keeps --saveram-out off the
// --saveram image.
#include "run_test_game.h"

#include "app/entry.h"
#include "app/saves.h"
#include "fixtures/backup_image.h"
#include "fixtures/disc_builder.h"
#include "gfx/renderer.h"
#include "port/work_ram.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/resource.h>

namespace kel::app::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Renderer makers: one that fails as a machine without any GPU adapter does,
// and one that counts the renderers it makes on the software adapter.
std::unique_ptr<gfx::Renderer> no_adapter(std::string& error) {
    error = "no adapter";
    return nullptr;
}
int renderers_made = 0;
std::unique_ptr<gfx::Renderer> counted_renderer(std::string& error) {
    ++renderers_made;
    return make_software_renderer(error);
}

class RunCommandTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        renderers_made = 0;
        run_renderer_maker = counted_renderer;
    }
    void TearDown() override {
        run_renderer_maker = make_software_renderer;
        RunFixture::TearDown();
    }
};

TEST_F(RunCommandTest, UsageAndFailuresBeforeTheRun) {
    const std::string file = tmp.write("file", "not a folder").string();
    const std::string bad_script = tmp.write("bad.inp", "7 P1_Nothing\n").string();
    const std::string short_saves = tmp.write("short.sav", "tiny").string();
    // Output folders in which one table's name is taken by a folder.
    auto blocked = [&](const std::string& name) {
        const fs::path dir = tmp / ("blocked-" + name);
        fs::create_directories(dir / name);
        return dir.string();
    };
    const std::string scenes = blocked("scenes.tsv"), watch = blocked("watch.tsv"),
                      laps = blocked("laps.tsv"), pace = blocked("pacetest.tsv"),
                      trace = blocked("pacetest_trace.tsv");
    struct Case {
        std::vector<std::string> words;
        int code;
        std::string message; // the whole of standard error for code 1
    };
    const Case cases[] = {
        {{}, 2, ""},
        {{"--fields", "100", "--out"}, 2, ""},
        {{"--fields", "0"}, 2, ""},
        {{"--fields", "x"}, 2, ""},
        {{"--bogus", "1", "--fields", "5"}, 2, ""},
        {{"--fields", "5", "--tick", "45"}, 2, ""},
        {{"--fields", "5", "--tick", "full"}, 2, ""},
        {{"--fields", "5", "--shot-range", "1,2,3"}, 2, ""},
        {{"--fields", "5", "--shot-range", "7"}, 2, ""},
        // Numbers are whole and in their range: nothing reads as 0, wraps or
        // runs for ever.
        {{"--fields", "-5"}, 2, ""},
        {{"--fields", "99999999999999999999"}, 2, ""},
        {{"--fields", "4294967296"}, 2, ""},
        {{"--fields", "10x"}, 2, ""},
        {{"--fields", " 10"}, 2, ""},
        {{"--fields", "+10"}, 2, ""},
        {{"--fields", "5", "--dump-at", "abc"}, 2, ""},
        {{"--fields", "5", "--dump-at", "3,,12"}, 2, ""},
        {{"--fields", "5", "--dump-at-event", "1c+x"}, 2, ""},
        {{"--fields", "5", "--dump-at-event", "E+"}, 2, ""},
        {{"--fields", "5", "--shot-every", "-1"}, 2, ""},
        {{"--fields", "5", "--shot-range", "1,x"}, 2, ""},
        {{"--fields", "5", "--laps", "7"}, 2, ""},
        {{"--fields", "5", "--fine", "yes"}, 2, ""},
        {{"--fields", "5", "--pacetest-zero", "2"}, 2, ""},
        {{"--fields", "5", "--watch", "ffffffff"}, 2, ""}, // its word runs past the end
        {{"--fields", "5", "--watch", "fffffffd"}, 2, ""},
        {{"--fields", "5", "--watch", "0x6050000"}, 2, ""},
        {{"--fields", "5", "--watch", "100000000"}, 2, ""},
        {{"--fields", "5", "--watch-from", "1e3"}, 2, ""},
        {{"--fields", "5", "--hold", "ffffffff=1"}, 2, ""},
        {{"--fields", "5", "--hold", "6050000=100000000"}, 2, ""},
        {{"--fields", "5", "--press", "12-10=1"}, 2, ""},
        {{"--fields", "5", "--press", "10=10000"}, 2, ""},
        {{"--fields", "5", "--press", "x=1"}, 2, ""},
        {{"--fields", "5", "--trap-write", "6050000-"}, 2, ""},
        {{"--fields", "5", "--trap-write", "6050000@"}, 2, ""},
        {{"--fields", "5", "--input-offset", "5x"}, 2, ""},
        {{"--fields", "5", "--input-offset", "-99999999999"}, 2, ""},
        {{"--fields", "5", "--tripletest-every", "many"}, 2, ""},
        {{"--fields", "5", "--pacetest-pad", "200@x"}, 2, ""},
        {{"--fields", "5", "--pacetest-trace", "3:c,,FC"}, 2, ""},
        {{"--fields", "5", "--press", "10-12=0800,11"},
         1,
         "pellix: run: --press takes F[-G]=HEX,...\n"},
        {{"--fields", "5", "--hold", "6050000"}, 1, "pellix: run: --hold takes ADDR=VALUE,...\n"},
        {{"--fields", "5", "--shot-at", "3"},
         1,
         "pellix: run: --shot-every, --shot-range and --shot-at need --out\n"},
        {{"--fields", "5", "--watch", "6050000"}, 1, "pellix: run: --watch needs --out\n"},
        {{"--fields", "5", "--tripletest", "1"}, 1, "pellix: run: --tripletest needs --out\n"},
        {{"--fields", "5", "--laps", "1"}, 1, "pellix: run: --laps needs --out\n"},
        {{"--fields", "5", "--pacetest", "1", "--out", out()},
         1,
         "pellix: run: --pacetest needs --out and --autodrive, not --tripletest\n"},
        {{"--fields", "5", "--pacetest", "1", "--autodrive", "1"},
         1,
         "pellix: run: --pacetest needs --out and --autodrive, not --tripletest\n"},
        {{"--fields", "5", "--pacetest", "1", "--autodrive", "1", "--tripletest", "1", "--out",
          out()},
         1,
         "pellix: run: --pacetest needs --out and --autodrive, not --tripletest\n"},
        {{"--fields", "5", "--autodrive", "speed=1"},
         1,
         "pellix: run: autodrive: unknown key 'speed'\n"},
        {{"--fields", "5", "--input-align", (tmp / "nowhere/scenes.tsv").string()},
         1,
         "pellix: run: cannot read " + (tmp / "nowhere/scenes.tsv").string() + "\n"},
        {{"--fields", "5", "--input", bad_script}, 1, ""},
        {{"--fields", "5", "--saveram", short_saves}, 1, ""},
        {{"--fields", "5", "--out", file}, 1, "pellix: run: cannot write " + file + "\n"},
        {{"--fields", "5", "--out", scenes},
         1,
         "pellix: run: cannot write " + scenes + "/scenes.tsv\n"},
        {{"--fields", "5", "--out", watch, "--watch", "6050000"},
         1,
         "pellix: run: cannot write " + watch + "/watch.tsv\n"},
        {{"--fields", "5", "--out", laps, "--laps", "1"},
         1,
         "pellix: run: cannot write laps.tsv\n"},
        {{"--fields", "5", "--out", pace, "--autodrive", "1", "--pacetest", "9"},
         1,
         "pellix: run: cannot write pacetest.tsv\n"},
        {{"--fields", "5", "--out", trace, "--autodrive", "1", "--pacetest", "9",
          "--pacetest-trace", "2"},
         1,
         "pellix: run: cannot write pacetest_trace.tsv\n"},
        {{"--fields", "5", "--out", file + "/below"},
         1,
         "pellix: run: cannot write " + file + "/below\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        vtr::Machine::resetForTest();
        Result r = run(c.words);
        EXPECT_EQ(r.code, c.code);
        EXPECT_FALSE(started);
        EXPECT_EQ(r.out, "");
        if (c.code == 2) {
            EXPECT_EQ(r.err, usage_text);
        } else if (!c.message.empty()) {
            EXPECT_EQ(r.err, c.message);
        } else {
            EXPECT_THAT(r.err, StartsWith("pellix: run: "));
        }
    }
}

TEST_F(RunCommandTest, TheProgramDispatchesRun) {
    // The usage error comes before anything of the game runs.
    const fs::path disc_path = disc->dir / "game.chd";
    ASSERT_TRUE(fs::exists(disc_path));
    const std::string cmd = "(env -u KEL_DISC '" + std::string(PELLIX_EXE) + "' --disc '" +
                            disc_path.string() + "' run --fields 0 2>'" + (tmp / "err").string() +
                            "')";
    EXPECT_EQ(fixtures::run_command(cmd), 2);
    EXPECT_EQ(read_text(tmp / "err"), usage_text);
}

TEST_F(RunCommandTest, OptionValues) {
    auto parse = [](std::vector<std::string> words, RunOptions& o) {
        words.insert(words.begin(), {"run", "--fields", "9"});
        std::string error;
        return parse_run_options(words, o, error);
    };
    RunOptions o;
    ASSERT_EQ(parse({"--press",
                     "10-12=0800,11=0",
                     "--hold",
                     "605AD10=11,6050000=ffffffff",
                     "--trap-write",
                     "605AD10",
                     "--dump-at-event",
                     "E+5,11,1c+0",
                     "--dump-at",
                     "3,0,12",
                     "--watch",
                     "6050000,fffffffc",
                     "--input-offset",
                     "-25",
                     "--tick",
                     "full-step",
                     "--tripletest-every",
                     "0",
                     "--tripletest-mode",
                     "other",
                     "--pacetest-ticks",
                     "1",
                     "--pacetest-pad",
                     "200@4",
                     "--pacetest-trace",
                     "3:c,FC",
                     "--fine",
                     "0",
                     "--laps",
                     "1"},
                    o),
              ParseResult::ok);
    ASSERT_EQ(o.presses.size(), 2u);
    EXPECT_EQ(o.presses[0].first, 10u);
    EXPECT_EQ(o.presses[0].last, 12u);
    EXPECT_EQ(o.presses[0].word, 0x0800);
    EXPECT_EQ(o.presses[1].first, 11u);
    EXPECT_EQ(o.presses[1].last, 11u);
    EXPECT_EQ(o.presses[1].word, 0);
    ASSERT_EQ(o.holds.size(), 2u);
    EXPECT_EQ(o.holds[0].address, 0x0605AD10u);
    EXPECT_EQ(o.holds[0].value, 0x11u);
    EXPECT_EQ(o.holds[1].value, 0xFFFFFFFFu);
    EXPECT_TRUE(o.trap);
    EXPECT_EQ(o.trapLow, 0x0605AD10u);
    EXPECT_EQ(o.trapHigh, 0x0605AD11u);
    EXPECT_EQ(o.trapField, 0u);
    ASSERT_EQ(o.dumpEvents.size(), 3u);
    EXPECT_EQ(o.dumpEvents[0].scene, 0x0Eu);
    EXPECT_EQ(o.dumpEvents[0].delay, 5u);
    EXPECT_EQ(o.dumpEvents[1].scene, 0x11u);
    EXPECT_EQ(o.dumpEvents[1].delay, 0u);
    EXPECT_EQ(o.dumpEvents[2].scene, 0x1Cu);
    EXPECT_EQ(o.dumpEvents[2].delay, 0u);
    EXPECT_EQ(o.dumpAt, (std::vector<uint64_t>{3, 0, 12}));
    EXPECT_EQ(o.watch, (std::vector<uint32_t>{0x06050000, 0xFFFFFFFC})); // the last whole word
    EXPECT_EQ(o.inputOffset, -25);
    EXPECT_TRUE(o.fullStep);
    EXPECT_EQ(o.tick, 0); // full-step leaves the logic rate alone
    EXPECT_EQ(o.tripletestEvery, 1u);
    EXPECT_EQ(o.tripletestMode, 0);
    EXPECT_EQ(o.pacetestTicks, 1u);
    EXPECT_TRUE(o.pacetestPad);
    EXPECT_EQ(o.pacetestPadWord, 0x200);
    EXPECT_EQ(o.pacetestPadRelease, 4u);
    EXPECT_EQ(o.pacetestTrace, 3u);
    EXPECT_EQ(o.pacetestTraceOffsets, (std::vector<uint32_t>{12, 252}));
    EXPECT_TRUE(o.fineGiven);
    EXPECT_FALSE(o.fine);
    EXPECT_TRUE(o.laps);

    const std::pair<std::string, std::tuple<bool, uint32_t, uint32_t, uint64_t>> traps[] = {
        {"100-100", {false, 0x100, 0x100, 0}},
        {"100-fF", {false, 0x100, 0xFF, 0}},
        {"6050000-6050010@700", {true, 0x06050000, 0x06050010, 700}},
        {"6050000@9", {true, 0x06050000, 0x06050001, 9}},
        {"ffffffff", {false, 0xFFFFFFFF, 0, 0}}, // the byte after it is past the end
    };
    for (const auto& [text, want] : traps) {
        RunOptions t;
        ASSERT_EQ(parse({"--trap-write", text}, t), ParseResult::ok);
        EXPECT_EQ(std::make_tuple(t.trap, t.trapLow, t.trapHigh, t.trapField), want) << text;
    }
    // The ends of the ranges are taken.
    RunOptions ends;
    ASSERT_EQ(parse({"--fields", "4294967295", "--input-offset", "-4294967295", "--press",
                     "4294967295=FFFF", "--hold", "FFFFFFFC=FFFFFFFF"},
                    ends),
              ParseResult::ok);
    EXPECT_EQ(ends.fields, 4294967295u);
    EXPECT_EQ(ends.inputOffset, -4294967295);
    EXPECT_EQ(ends.presses[0].word, 0xFFFF);
    EXPECT_EQ(ends.holds[0].address, 0xFFFFFFFCu);

    for (const auto& [text, rate] : {std::pair{"original", 30}, {"30", 30}, {"60", 60}}) {
        RunOptions t;
        ASSERT_EQ(parse({"--tick", text}, t), ParseResult::ok);
        EXPECT_EQ(t.tick, rate);
        EXPECT_FALSE(t.fullStep);
    }
    for (const auto& [text, mode] : {std::pair{"zero", 1}, {"original", 2}, {"thirds", 0}}) {
        RunOptions t;
        ASSERT_EQ(parse({"--tripletest-mode", text}, t), ParseResult::ok);
        EXPECT_EQ(t.tripletestMode, mode);
    }
}

// Scenes by field, as the hook of that field sees them (0x11 is the race, 17).
uint32_t scene_at(uint64_t f) {
    if (f < 5) return 1;
    if (f < 10) return 0x0E;
    if (f < 15) return 0x11;
    if (f < 20) return 3;
    if (f < 25) return 0x0E;
    return 0x11;
}

TEST_F(RunCommandTest, FieldOrderOnTheTestGame) {
    // The reference run saw scene 0x11 begin at field 40 and 17 at field 60 and 90.
    const fs::path reference = tmp.write("ref/scenes.tsv", "frame\told\tnew\n"
                                                           "1\t-\t00000001\n"
                                                           "40\t00000001\t00000011\n"
                                                           "60\t00000011\t00000011\n"
                                                           "not a row\n"
                                                           "90\t00000011\t00000011\n");
    const fs::path script = tmp.write("p2.inp", "42 P2_A\n62 P2_B\n7 P2_C\n");
    std::map<uint64_t, uint16_t> pad1, pad2;
    std::map<uint64_t, uint32_t> held;
    std::map<uint64_t, uint8_t> ticks;
    game_pass = [&](vtr::Machine& machine, uint64_t f) {
        // What the hook of the previous field left for the game.
        pad1[f - 1] = machine.pads.words[0];
        pad2[f - 1] = machine.pads.words[1];
        held[f - 1] = machine.read32(0x06050000);
        ticks[f - 1] = machine.tick;
        machine.write32(0x06050000, 0);
        machine.write32(vtr::GameState, scene_at(f));
        machine.write16(0x0605AD0E, 1); // beside the trapped byte
        machine.write32(0x06050004, static_cast<uint32_t>(f * 3));
        machine.write32(vtr::GameFrameCounter, static_cast<uint32_t>(f / 4));
        machine.write32(vtr::CarTable + 540, f >= 22 ? 1 : 0); // car 0's laps
        machine.write32(vtr::CarTable + 0x220, -5);
        machine.write32(vtr::CarTable + 616 + 540, f >= 27 ? 2 : 0);
        machine.write32(0x0607EA98, 2);
    };
    run_renderer_maker = no_adapter;
    Result r = run({"--fields",        "30",
                    "--out",           out(),
                    "--watch",         "6050004,0605AD10",
                    "--watch-from",    "27",
                    "--press",         "10-12=0800,11=0",
                    "--hold",          "6050000=1234",
                    "--tick-from",     "8",
                    "--input",         script.string(),
                    "--input-align",   reference.string(),
                    "--trap-write",    "605AD10",
                    "--dump-at-event", "E+5,33",
                    "--dump-at-pass",  "3",
                    "--laps",          "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(started);
    EXPECT_EQ(read_text(fs::path(out()) / "scenes.tsv"), "frame\told\tnew\n"
                                                         "1\t-\t00000001\n"
                                                         "5\t00000001\t0000000e\n"
                                                         "10\t0000000e\t00000011\n"
                                                         "15\t00000011\t00000003\n"
                                                         "20\t00000003\t0000000e\n"
                                                         "25\t0000000e\t00000011\n");
    EXPECT_EQ(read_text(fs::path(out()) / "watch.tsv"),
              "27\t00000051\t00000011\n28\t00000054\t00000011\n29\t00000057\t00000011\n"
              "30\t0000005a\t00000011\n");
    EXPECT_EQ(read_text(fs::path(out()) / "laps.tsv"),
              "field\tcar\tlap\tw220\n25\t0\t1\t-5\n27\t1\t2\t0\n");

    // Presses over the script's pad 1: 0x0800 on 10 and 12, 0 on 11; the
    // script writes pad 1 again from 13 on.
    EXPECT_EQ(pad1[9], 0);
    EXPECT_EQ(pad1[10], 0x0800);
    EXPECT_EQ(pad1[11], 0);
    EXPECT_EQ(pad1[12], 0x0800);
    EXPECT_EQ(pad1[13], 0);
    // Holds only in state 17 (fields 10..14 and 25 on).
    for (uint64_t f = 1; f < 30; ++f)
        EXPECT_EQ(held[f], (f >= 10 && f < 15) || f >= 25 ? 0x1234u : 0u) << f;
    // The logic rate turns 60 at field 8 exactly.
    EXPECT_EQ(ticks[7], 30);
    EXPECT_EQ(ticks[8], 60);
    // The script field is the field plus the offset to the reference run's
    // n-th beginning of the scene: 0 before 0x11 began (10, reference 40),
    // then 30; at its second beginning (25, reference 60) 35.
    for (uint64_t f = 1; f < 30; ++f) {
        const int64_t offset = f < 10 ? 0 : f < 25 ? 30 : 35;
        const int64_t s = static_cast<int64_t>(f) + offset;
        const uint16_t want = s == 42 ? 0x0400 : s == 62 ? 0x0100 : s == 7 ? 0x0200 : 0;
        EXPECT_EQ(pad2[f], want) << f;
    }

    // Dumps: scene 0x0E first began at 5, so one dump at field 10 (not at 25).
    const fs::path dir = out();
    for (const char* stem : {"wramh_", "wraml_", "zra1_", "zra2_", "cram_", "zra2regs_",
                             "zra1regs_", "zra2disp_", "cramdisp_", "zra2regsdisp_"}) {
        EXPECT_TRUE(fs::exists(dir / (std::string(stem) + "10.bin"))) << stem;
        EXPECT_FALSE(fs::exists(dir / (std::string(stem) + "25.bin"))) << stem;
    }
    EXPECT_TRUE(fs::exists(dir / "zra1state_10.txt"));
    EXPECT_TRUE(fs::exists(dir / "wramh_3p.bin"));
    EXPECT_TRUE(fs::exists(dir / "wraml_3p.bin"));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) (void)entry, ++files;
    // scenes, watch, laps, ten dumps and the state text of field 10, two pass dumps
    EXPECT_EQ(files, 3 + 10 + 1 + 2);

    // No renderer: said once, and the dumps are written all the same.
    EXPECT_EQ(r.err, "run: no renderer, no frames: no adapter\n");
    EXPECT_FALSE(m.rasterizer);

    // One trap key: the byte at 0x0605AD10 is written by the 32-bit scene store
    // of every pass, and not by the byte store beside it.
    std::istringstream lines(r.out);
    std::vector<std::string> out_lines;
    for (std::string line; std::getline(lines, line);) out_lines.push_back(line);
    ASSERT_EQ(out_lines.size(), 2u) << r.out;
    EXPECT_EQ(out_lines[0], "run: stopped at field 30, scene 00000011");
    EXPECT_THAT(out_lines[1], StartsWith("trap:       30  0605ad10/4: "));
    EXPECT_THAT(out_lines[1], HasSubstr("game_loop")); // the caller chain
    EXPECT_THAT(out_lines[1], ::testing::Not(HasSubstr("on_trap_write")));
    EXPECT_FALSE(m.fieldHook);
    EXPECT_FALSE(m.writeWatch);
    EXPECT_EQ(m.watchHigh, 0u);
}

TEST_F(RunCommandTest, PlainRunPrintsOnlyTheStopLine) {
    game_pass = [](vtr::Machine& machine, uint64_t) { machine.write32(vtr::GameState, 3); };
    Result r = run({"--fields", "100", "--tick", "60", "--fine", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "run: stopped at field 100, scene 00000003\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(m.tick, 60);
    EXPECT_TRUE(vtr::precise_trig);
    EXPECT_FALSE(m.rasterizer); // no pictures asked for: no renderer
    EXPECT_EQ(renderers_made, 0);

    // Without a script or another entry, a press's word stays after its fields.
    std::map<uint64_t, uint16_t> pad1;
    game_pass = [&](vtr::Machine& machine, uint64_t f) { pad1[f - 1] = machine.pads.words[0]; };
    Result pressed = run({"--fields", "20", "--press", "10-12=0800,11=0"});
    ASSERT_EQ(pressed.code, 0);
    EXPECT_EQ(pad1[9], 0);
    EXPECT_EQ(pad1[11], 0);
    EXPECT_EQ(pad1[12], 0x0800);
    EXPECT_EQ(pad1[19], 0x0800);

    // With --laps 1 the driver's table too; outside the race it writes no rows.
    Result driven = run({"--fields", "3", "--out", out(), "--laps", "1", "--autodrive", "lane=3"});
    ASSERT_EQ(driven.code, 0) << driven.err;
    EXPECT_EQ(read_text(fs::path(out()) / "autodrive.tsv"), kAutodriveHeader);
    EXPECT_EQ(read_text(fs::path(out()) / "laps.tsv"), "field\tcar\tlap\tw220\n");

    Result stepped = run({"--fields", "3", "--tick", "full-step"});
    ASSERT_EQ(stepped.code, 0);
    EXPECT_EQ(m.fullStep, 1);
    EXPECT_EQ(m.tick, 30); // left as it was
}

// The display copies (the ZRA2 latch, the ZRA1 frames' VRAM) are made only for runs with
// something that reads them: pictures, chip dumps, or the experiments' snapshots.
TEST_F(RunCommandTest, DisplayCopiesOnlyForWhatReadsThem) {
    run_renderer_maker = no_adapter;
    struct Case {
        std::vector<std::string> args;
        bool copies;
    };
    const Case cases[] = {
        {{"--fields", "3"}, false},
        {{"--fields", "3", "--out", "OUT", "--watch", "605AD10", "--dump-at-pass", "1"}, false},
        {{"--fields", "3", "--out", "OUT", "--shot-at", "2"}, true},
        {{"--fields", "3", "--out", "OUT", "--dump-at-event", "0"}, true},
        {{"--fields", "3", "--out", "OUT", "--tripletest", "1"}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        for (std::string& a : args)
            if (a == "OUT") a = out();
        SCOPED_TRACE(::testing::PrintToString(args));
        std::vector<bool> seen;
        game_pass = [&](vtr::Machine& machine, uint64_t) {
            seen.push_back(machine.displayCopiesWanted());
        };
        Result r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen, std::vector<bool>(seen.size(), c.copies));
        EXPECT_FALSE(m.keepDisplayCopies) << "the run takes its wish away with it";
        EXPECT_EQ(m.zra2.vram.empty(), !c.copies);
    }
}

TEST_F(RunCommandTest, ChipDumpsHaveTheirSizes) {
    game_pass = [](vtr::Machine& machine, uint64_t f) {
        machine.write32(0x05C00000, 0x8000);                   // ZRA1 VRAM
        machine.write16(0x05E00000, static_cast<uint16_t>(f)); // ZRA2 VRAM
    };
    run_renderer_maker = no_adapter;
    Result r = run({"--fields", "4", "--out", out(), "--dump-at", "2,4", "--zra1-from", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    const fs::path dir = out();
    const std::pair<const char*, uintmax_t> sizes[] = {
        {"wramh_", 0x100000},  {"wraml_", 0x100000},   {"zra1_", 0x80000}, {"zra2_", 0x80000},
        {"cram_", 0x1000},     {"zra2regs_", 288},     {"zra1regs_", 24},  {"zra2disp_", 0x80000},
        {"cramdisp_", 0x1000}, {"zra2regsdisp_", 288},
    };
    for (const char* field : {"2", "4"})
        for (const auto& [stem, size] : sizes)
            EXPECT_EQ(fs::file_size(dir / (std::string(stem) + field + ".bin")), size) << stem;
    EXPECT_EQ(read_text(dir / "zra1state_4.txt"),
              "shown --local 0,0 --sysclip 511,255 --userclip 0,0,511,255\n"
              "next --local 0,0 --sysclip 511,255 --userclip 0,0,511,255\n");
    // Frames without frame-buffer pixels (no rasterizer drew them): no zra1fb file.
    EXPECT_FALSE(fs::exists(dir / "zra1fb_4.bin"));
    // The late renderer is tried once, at its field, and only said once.
    EXPECT_EQ(r.err, "run: no renderer, no frames: no adapter\n");
    std::ifstream zra2(dir / "zra2_4.bin", std::ios::binary);
    char word[2] = {};
    zra2.read(word, 2);
    EXPECT_EQ(word[1], 4); // the live VRAM, big-endian
}

// The lines of run in a text that may hold the GPU driver's own lines too.
std::string run_lines(const std::string& text) {
    std::istringstream in(text);
    std::string lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("run: ", 0) == 0) lines += line + "\n";
    return lines;
}

// "P6\n<w> <h>\n255\n" and w x h x 3 bytes.
std::string ppm_header(const std::string& file) {
    std::istringstream in(file);
    std::string magic, depth;
    size_t width = 0, height = 0;
    in >> magic >> width >> height >> depth;
    in.get();
    const size_t rest = file.size() - static_cast<size_t>(in.tellg());
    if (rest != width * height * 3) return "size " + std::to_string(rest);
    return magic + " " + std::to_string(width) + " " + std::to_string(height) + " " + depth;
}

TEST_F(RunCommandTest, ShotsAtTheirFieldsOnTheSoftwareRenderer) {
    std::map<uint64_t, bool> attached;
    game_pass = [&](vtr::Machine& machine, uint64_t f) {
        attached[f - 1] = bool(machine.rasterizer);
        // From field 3 on, the display is 352 x 240 (TV mode byte 0x11).
        if (f == 3) machine.write16(0x05F80000, 0x0011);
    };
    Result r = run({"--fields", "10", "--out", out(), "--shot-every", "4", "--shot-range", "6,7",
                    "--shot-at", "2,5,9", "--dump-at", "9"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(run_lines(r.err), "");
    // Field 9 is a dump field and a shot field: one picture.
    EXPECT_EQ(r.out, "run: stopped at field 10, scene 00000000\nrun: 7 frames in " + out() + "\n");
    EXPECT_EQ(renderers_made, 1);
    const fs::path dir = out();
    for (uint64_t f = 1; f <= 10; ++f) {
        const fs::path file = dir / ("frame_" + std::to_string(f) + ".ppm");
        if (f == 2) {
            EXPECT_EQ(ppm_header(read_text(file)), "P6 320 224 255");
        } else if (f == 4 || f == 5 || f == 6 || f == 7 || f == 8 || f == 9) {
            EXPECT_EQ(ppm_header(read_text(file)), "P6 352 240 255") << f;
        } else {
            EXPECT_FALSE(fs::exists(file)) << f;
        }
    }
    // The renderer is the ZRA1 rasterizer from the start (the frames keep
    // their pixels, so their buffers are dumped) and leaves with the run.
    EXPECT_TRUE(fs::exists(dir / "wramh_9.bin"));
    EXPECT_EQ(fs::file_size(dir / "zra1fb_9.bin"), 0x80000u);
    EXPECT_TRUE(attached[1]);
    EXPECT_TRUE(attached[9]);
    EXPECT_FALSE(m.rasterizer);
}

// The last line of a text that may hold the GPU driver's own lines before it.
std::string last_line(const std::string& text) {
    const size_t end = text.size() > 1 ? text.rfind('\n', text.size() - 2) : std::string::npos;
    return end == std::string::npos ? text : text.substr(end + 1);
}

// A file of the run that cannot be written ends it: exit 1, the file named,
// no report of a finished run, and at once, not at the stop field. The tables
// go to a full device; the dumps and pictures run into a file size limit (a
// full disk) or find a device in their place.
TEST_F(RunCommandTest, AFailedWriteEndsTheRun) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    struct Case {
        std::vector<std::string> words;
        const char* file;
        bool limit;       // a 64 KiB file size limit, else the file is a link to /dev/full
        uint64_t stopsAt; // the field the run ends at; 0: refused before the game starts
        const char* why;  // after "cannot write <path>"; null: "cannot replace", a device
    };
    const Case cases[] = {
        {{"--fields", "50"}, "scenes.tsv", false, 0, ""},
        {{"--fields", "50", "--watch", "6050000"},
         "watch.tsv",
         false,
         1,
         ": no space left on device"},
        {{"--fields", "50", "--dump-at", "3"}, "wramh_3.bin", true, 3, ": file too large"},
        {{"--fields", "50", "--dump-at", "3"}, "zra1_3.bin", false, 3, nullptr},
        {{"--fields", "50", "--dump-at", "3"}, "zra1state_3.txt", false, 3, nullptr},
        {{"--fields", "50", "--dump-at-pass", "0"}, "wramh_0p.bin", true, 1, ": file too large"},
        {{"--fields", "50", "--shot-at", "2"}, "frame_2.ppm", true, 2, ": file too large"},
    };
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the test
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path dir = tmp / ("full" + std::to_string(n++));
        fs::create_directories(dir);
        if (!c.limit) fs::create_symlink("/dev/full", dir / c.file);
        std::vector<std::string> words = c.words;
        words.insert(words.end(), {"--out", dir.string()});
        rlimit old_limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        if (c.limit) {
            rlimit small = old_limit;
            small.rlim_cur = 64 * 1024;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        Result r = run(words);
        setrlimit(RLIMIT_FSIZE, &old_limit);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(started, c.stopsAt != 0);
        EXPECT_EQ(m.fieldCounter, c.stopsAt);
        EXPECT_EQ(r.out, "");
        const std::string path = (dir / c.file).string();
        EXPECT_EQ(last_line(r.err),
                  c.why ? "pellix: run: cannot write " + path + c.why + "\n"
                        : "pellix: run: cannot replace " + path + ": it is not a regular file\n");
    }
}

TEST_F(RunCommandTest, WithoutARendererOnlyTheDumpsAreWritten) {
    run_renderer_maker = no_adapter;
    Result r = run({"--fields", "6", "--out", out(), "--shot-every", "1", "--dump-at", "3,5"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "run: no renderer, no frames: no adapter\n"); // once
    EXPECT_EQ(r.out, "run: stopped at field 6, scene 00000000\n");
    for (const auto& entry : fs::directory_iterator(out()))
        EXPECT_NE(entry.path().extension(), ".ppm") << entry.path();
    for (const char* field : {"3", "5"})
        for (const char* stem : {"wramh_", "wraml_", "zra1_", "zra2_", "cram_", "zra2regs_",
                                 "zra1regs_", "zra2disp_", "cramdisp_", "zra2regsdisp_"})
            EXPECT_TRUE(fs::exists(fs::path(out()) / (std::string(stem) + field + ".bin")))
                << stem << field;

    // With a late renderer, the first shot tries to make it; after that
    // neither the late attachment nor the next shot tries again.
    Result late = run({"--fields", "6", "--out", out(), "--shot-at", "1,5", "--zra1-from", "3"});
    ASSERT_EQ(late.code, 0) << late.err;
    EXPECT_EQ(late.err, "run: no renderer, no frames: no adapter\n");
}

TEST_F(RunCommandTest, FrameBuffersOfBothFramesAreDumpedHighByteFirst) {
    m.mapDevices();
    auto* zra1 = dynamic_cast<vtr::Zra1Device*>(m.deviceAt(0x05D00000));
    ASSERT_TRUE(zra1);
    zra1->displayed.pixels.assign(vtr::kZra1FramePixels, 0x1234);
    zra1->drawing.pixels.assign(vtr::kZra1FramePixels, 0xABCD);
    zra1->displayed.clip.localX = -3;
    zra1->clip.userClipY2 = 200;
    m.fieldCounter = 2;
    std::string failure;
    EXPECT_TRUE(dump_chips(tmp.path().string(), m, failure)) << failure;
    const std::string fb = read_text(tmp / "zra1fb_2.bin");
    ASSERT_EQ(fb.size(), 0x80000u);
    EXPECT_EQ(fb.substr(0, 2), "\x12\x34");
    EXPECT_EQ(fb.substr(0x3FFFE, 4), "\x12\x34\xAB\xCD");
    EXPECT_EQ(fb.substr(0x7FFFE, 2), "\xAB\xCD");
    EXPECT_EQ(read_text(tmp / "zra1state_2.txt"),
              "shown --local -3,0 --sysclip 511,255 --userclip 0,0,511,255\n"
              "next --local 0,0 --sysclip 511,255 --userclip 0,0,511,200\n");

    // Not exactly 0x20000 pixels in one of the frames: no frame-buffer file,
    // the state text all the same.
    zra1->drawing.pixels.pop_back();
    m.fieldCounter = 3;
    EXPECT_TRUE(dump_chips(tmp.path().string(), m, failure)) << failure;
    EXPECT_FALSE(fs::exists(tmp / "zra1fb_3.bin"));
    EXPECT_TRUE(fs::exists(tmp / "zra1state_3.txt"));
}

TEST_F(RunCommandTest, SaveramOutNeverOverwritesTheSaveramImage) {
    auto internal = fixtures::backup_image(64, 512, {{"REC", "C", 0, 9, {1, 2, 3}, {2}}});
    const auto image =
        fixtures::save_file(internal, std::vector<uint8_t>(0x80000), std::vector<uint8_t>(12, 7));
    const fs::path saves = tmp.write("saves/x.sav", std::string(image.begin(), image.end()));
    fs::create_symlink(saves, tmp / "link.sav");
    fs::create_hard_link(saves, tmp / "hard.sav");
    const std::string same[] = {
        saves.string(),
        (tmp / "saves/./x.sav").string(),
        (tmp / "saves/../saves/x.sav").string(),
        (tmp / "link.sav").string(),
        (tmp / "hard.sav").string(),
    };
    for (const std::string& target : same) {
        SCOPED_TRACE(target);
        vtr::Machine::resetForTest();
        Result r = run({"--fields", "2", "--saveram", saves.string(), "--saveram-out", target});
        EXPECT_EQ(r.code, 1);
        EXPECT_FALSE(started); // refused before the run
        EXPECT_EQ(r.err, "pellix: run: --saveram-out must not overwrite the --saveram image\n");
        EXPECT_EQ(read_text(saves), std::string(image.begin(), image.end()));
    }
    // The same image under a relative name, from its own folder.
    const fs::path here = fs::current_path();
    fs::current_path(tmp / "saves");
    Result relative = run({"--fields", "2", "--saveram", "x.sav", "--saveram-out", "./x.sav"});
    fs::current_path(here);
    EXPECT_EQ(relative.code, 1);

    const fs::path written = tmp / "new.sav";
    Result r =
        run({"--fields", "2", "--saveram", saves.string(), "--saveram-out", written.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "run: backup memories in " + written.string() +
                         "\nrun: stopped at field 2, scene 00000000\n");
    EXPECT_EQ(read_text(written), std::string(image.begin(), image.end()));

    // A save file that cannot be written is a failure, not a report of success,
    // and is found before the run.
    started = false;
    Result blocked = run({"--fields", "2", "--saveram-out", (tmp / "saves/x.sav/y").string()});
    EXPECT_EQ(blocked.code, 1);
    EXPECT_EQ(blocked.err, "pellix: run: cannot write " + (tmp / "saves/x.sav/y").string() +
                               ": not a directory\n");
    EXPECT_FALSE(started);

    // A full disk (a file size limit stands for one) fails the write and keeps the older file.
    {
        rlimit old_limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_limit;
        small.rlim_cur = 100 << 10;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        Result full = run({"--fields", "2", "--saveram-out", written.string()});
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_EQ(full.code, 1);
        EXPECT_EQ(full.err, "pellix: run: cannot write " + written.string() + ": file too large\n");
        EXPECT_EQ(read_text(written), std::string(image.begin(), image.end()));
    }

    // A file another instance uses stops the command before the run and keeps it as it is.
    SaveFileLock other;
    std::string error;
    ASSERT_TRUE(other.lock(written, error)) << error;
    Result locked = run({"--fields", "2", "--saveram-out", written.string()});
    EXPECT_EQ(locked.code, 1);
    EXPECT_EQ(locked.err,
              "pellix: run: " + written.string() + " is in use by another instance of pellix\n");
    EXPECT_FALSE(started);
    EXPECT_EQ(read_text(written), std::string(image.begin(), image.end()));
    for (const auto& e : fs::directory_iterator(tmp.path()))
        EXPECT_EQ(e.path().filename().string().find("new.sav.tmp"), std::string::npos);
}

} // namespace
} // namespace kel::app::testing
