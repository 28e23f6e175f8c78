#include "port/game_run.h"

#include "port/core/06003000_main_loop.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/registry.h"
#include "vtr/machine.h"
#include "vtr/memo.h"

namespace kel::vtr {

namespace {

constexpr uint32_t kGameEntry = 0x06003000;

// Resumes the game where a snapshot was taken: the rest of the frame wait, the
// tail of the frame end, then the main loop, which never returns.
void resume_at_frame_point() {
    f_06026ce0();
    reset_frame_counters();
    main_loop();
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
