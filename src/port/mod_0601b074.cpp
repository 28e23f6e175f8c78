// Module 0x0601B074..0x0601BE64: records screen windows and the race's backdrop counters.
#include "port/mod_0601b074.h"

#include "port/console_memory.h"
#include "port/race_car.h"
#include "port/thunks.h"
#include "port/work_ram.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

// ---- Backdrop scroll counters of a race ----

// The V-blank side turns the two counters into the backdrop's line-table address. The turn
// counter steps only on real ticks; a step below 0 or past 160 puts it back to 0.
void f_0601bdec() {
    const u32 car = rd32(ViewedCar);
    const s32 e = add32(div32(as_s32(rd32(car + FlowCar::DisplaySpeed)), 32), 1);
    const u32 speed = rd32(frame::BackdropScrollY) + as_u32(split_tick_step(e));
    wr32(frame::BackdropScrollY, speed);
    if (race::subframe_of_pass() != 0) {
        if (speed > 80) wr32(frame::BackdropScrollY, speed - 80);
        return;
    }
    const u32 heading = rd32(car + 32);
    const s32 turn = as_s32(rd32(PreviousHeading) - heading);
    u32 counter = rd32(frame::BackdropScrollX);
    if (turn > 0) counter += 2;
    if (turn < 0) counter -= 2;
    if (speed > 80) wr32(frame::BackdropScrollY, speed - 80);
    wr32(frame::BackdropScrollX, counter > 160 ? 0u : counter);
    wr32(PreviousHeading, heading);
}

uint32_t entry_0601bdec(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601bdec>(r4, r5, r6, r7);
}

} // namespace kel::vtr
