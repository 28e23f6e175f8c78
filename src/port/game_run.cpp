#include "port/game_run.h"

#include "port/registry.h"
#include "vtr/machine.h"
#include "vtr/memo.h"

namespace kel::vtr {

namespace {

constexpr uint32_t kGameEntry = 0x06003000;
constexpr uint32_t kFrameWait = 0x06026CE0;

// Resumes the game where a snapshot was taken: the rest of the frame wait, then
// the tail of the frame end and the main loop. The frame end's tail is not
// carried over yet, so the run ends there as at any routine still to come.
void resume_at_frame_point() {
    machine()->call(kFrameWait, 0, 0, 0);
    raise_unported(kFramePoint);
}

} // namespace

RunProgram game_program() {
    RunProgram program;
    program.registerRoutines = [](Machine& m) { register_ports(m); };
    program.memoInit = &memo_init;
    program.start = [] { machine()->call(kGameEntry, 0, 0, 0); };
    program.resume = resume_at_frame_point;
    return program;
}

bool boot_and_run(Machine& machine, cd::ChdDisc& disc, const cd::Iso9660& files, std::string& err) {
    return boot_and_run(machine, disc, files, game_program(), err);
}

} // namespace kel::vtr
