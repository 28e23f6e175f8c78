// Module 0x06015474..0x06016DD8: result actors and their task handlers.
#pragma once

#include "port/arith.h"
#include "port/typed_memory.h"

#include <cstdint>

namespace kel::vtr {

// ---- Task slot free by entry ----
uint32_t entry_06015474(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Task handlers of the goal run and the results (R4 = own slot) ----
void f_06015482(u32 slot); // goal-run end: GameState 22 or 24
void f_0601550c(u32 slot);
void f_060158de(u32 slot); // place voice
void f_06015954(u32 slot);
void f_06015aa4(u32 slot);
void f_06015b48(u32 slot);
void f_06015c5e(u32 slot);
void f_06015cac(u32 slot);
void f_06015d30(u32 slot);
void f_06015d94(u32 slot);
void f_06015de8(u32 slot);
void f_06015e26(u32 slot);
void f_06015e78(u32 slot);
void f_06016228(u32 slot);
void f_06016410(u32 slot);
void f_06016468(u32 slot);
void f_06016a18(u32 slot);
void f_06016630(u32 slot);
void f_0601667a(u32 slot);
void f_060166e4(u32 slot);
void f_06016724(u32 slot);
u32 f_06016750(u32 slot);
void f_060168da(u32 slot);
void f_06016b98(u32 slot);
void f_06016c40(u32 slot);
void f_06016c6a(u32 slot);
// ---- Scene-object slots and result actors ----
void f_06016dd8(u32 slot);            // the actor's quad into its sprite record
void f_06016cdc(u32 slot, u32 start); // result actor from start record k, drawn
void f_06016298(u32 slot);            // arrive at x
void f_060164ce(u32 slot);            // zoom in
void f_06016a60(u32 slot);            // zoom in without the START skip
void f_060167c8(u32 slot);            // tilt up
void f_06016940(u32 slot);            // spin to the target
void f_060155a4();                    // per-tick speeds of scene objects 0..3
void f_060156a6(u32 slot);            // scene object set-up
void f_0601574c(u32 slot);            // fly in
void f_06015eb8(u32 slot);            // load a step
void f_06015fb0(u32 slot);            // move with a soft stop
// Step dispatch: the routine of the slot's step from a table of SH-2 addresses.
void dispatch_task_step(Table<u32> table, u32 slot);

#define RESULT_ACTOR_ENTRY(a)                                                                      \
    uint32_t entry_##a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
RESULT_ACTOR_ENTRY(06015482)
RESULT_ACTOR_ENTRY(0601550c)
RESULT_ACTOR_ENTRY(06015678)
RESULT_ACTOR_ENTRY(060158b0)
RESULT_ACTOR_ENTRY(060158de)
RESULT_ACTOR_ENTRY(06015954)
RESULT_ACTOR_ENTRY(06015aa4)
RESULT_ACTOR_ENTRY(06015b48)
RESULT_ACTOR_ENTRY(06015c30)
RESULT_ACTOR_ENTRY(06015c5e)
RESULT_ACTOR_ENTRY(06015cac)
RESULT_ACTOR_ENTRY(06015d30)
RESULT_ACTOR_ENTRY(06015d94)
RESULT_ACTOR_ENTRY(06015de8)
RESULT_ACTOR_ENTRY(06015e26)
RESULT_ACTOR_ENTRY(06015e78)
RESULT_ACTOR_ENTRY(06016228)
RESULT_ACTOR_ENTRY(06016410)
RESULT_ACTOR_ENTRY(06016468)
RESULT_ACTOR_ENTRY(06016630)
RESULT_ACTOR_ENTRY(0601667a)
RESULT_ACTOR_ENTRY(060166e4)
RESULT_ACTOR_ENTRY(06016724)
RESULT_ACTOR_ENTRY(06016750)
RESULT_ACTOR_ENTRY(060168da)
RESULT_ACTOR_ENTRY(06016a18)
RESULT_ACTOR_ENTRY(06016b98)
RESULT_ACTOR_ENTRY(06016bd8)
RESULT_ACTOR_ENTRY(06016c06)
RESULT_ACTOR_ENTRY(06016c40)
RESULT_ACTOR_ENTRY(06016c6a)
RESULT_ACTOR_ENTRY(06016ca4)
RESULT_ACTOR_ENTRY(06016cdc)
RESULT_ACTOR_ENTRY(060155a4)
RESULT_ACTOR_ENTRY(06015fb0)
RESULT_ACTOR_ENTRY(06015eb8)
RESULT_ACTOR_ENTRY(0601574c)
RESULT_ACTOR_ENTRY(060156a6)
RESULT_ACTOR_ENTRY(06016940)
RESULT_ACTOR_ENTRY(060167c8)
RESULT_ACTOR_ENTRY(06016a60)
RESULT_ACTOR_ENTRY(060164ce)
RESULT_ACTOR_ENTRY(06016298)
RESULT_ACTOR_ENTRY(06016dd8)
#undef RESULT_ACTOR_ENTRY

} // namespace kel::vtr
