// The run command's tests and benchmark run it on a synthetic disc with a
// native test program in place of the game: every pass of its loop is one
// game step and one field, at the frame point; what a pass does is the
// test's, and anything that must survive a snapshot restore lives in the
// machine's memory.
#pragma once

#include "app/run_command.h"
#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "fixtures/temp_dir.h"
#include "vtr/fatal.h"
#include "vtr/flx.h"
#include "vtr/machine.h"
#include "vtr/run.h"
#include "vtr/snapshot.h"
#include "vtr/switches.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kel::app::testing {

// One pass of the test game: called with the field counter of the field the
// pass ends (the one the hook sees next).
inline std::function<void(vtr::Machine&, uint64_t field)> game_pass;

[[noreturn]] inline void game_loop() {
    vtr::Machine& m = vtr::Machine::instance();
    for (;;) {
        m.framePoint = vtr::kFramePoint;
        if (game_pass) game_pass(m, m.fieldCounter + 1);
        ++m.gameStepCounter;
        m.vblankOut();
        m.vblankIn();
    }
}

inline vtr::RunProgram game_program() {
    vtr::RunProgram program;
    program.start = game_loop;
    program.resume = game_loop;
    return program;
}

struct GameDisc {
    fixtures::TempDir dir;
    std::unique_ptr<cd::ChdDisc> chd;
    std::optional<cd::Iso9660> files;

    GameDisc() {
        std::string err;
        const auto path = fixtures::write_boot_disc(
            dir, {{"APROG.BIN", fixtures::pattern_bytes(2048, 1)}}, {}, "game");
        chd = cd::ChdDisc::open(path.string(), err);
        if (chd) files = cd::Iso9660::open(*chd, err);
    }
};

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs of the command on the test game, with its output captured.
struct Result {
    int code = -1;
    std::string out, err;
};

class RunFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { disc = new GameDisc; }
    static void TearDownTestSuite() {
        delete disc;
        disc = nullptr;
    }
    void SetUp() override {
        vtr::Machine::resetForTest();
        vtr::crash_folder = (tmp / "logs").string();
        game_pass = nullptr;
        vtr::precise_trig = false;
    }
    void TearDown() override {
        game_pass = nullptr;
        vtr::flx_index = nullptr;
        vtr::flx_source = nullptr;
        vtr::precise_trig = false;
        vtr::Machine::resetForTest();
    }

    // "run" and the words; the saves come from a file that is not there
    // unless the words name one.
    Result run(std::vector<std::string> words) {
        std::vector<std::string> args{"run", "--saveram", (tmp / "no-saves.bin").string()};
        args.insert(args.end(), words.begin(), words.end());
        vtr::Machine::resetForTest();
        started = false;
        vtr::RunProgram program = game_program();
        program.start = [this] {
            started = true;
            game_loop();
        };
        Result r;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        r.code = command_run(*disc->chd, *disc->files, args, program);
        r.err = ::testing::internal::GetCapturedStderr();
        r.out = ::testing::internal::GetCapturedStdout();
        return r;
    }
    std::string out() const { return (tmp / "out").string(); }

    static inline GameDisc* disc = nullptr;
    fixtures::TempDir tmp;
    bool started = false;
    vtr::Machine& m = vtr::Machine::instance();
};

} // namespace kel::app::testing
