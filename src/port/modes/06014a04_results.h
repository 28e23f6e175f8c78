// Module 0x06014A04..0x06015474: results sequence, results screen, after-race menu and
// leaving the race.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

void f_06014a04();        // results sequence start
void f_06014f34();        // results spawner: the next steps of the step list
void f_06014a74();        // results screen set-up (GameState 24)
void f_06014d2c();        // results frame (GameState 25)
u32 f_0601503a(u32 slot); // after-race menu set-up or leave; gives 0
void f_06015150();        // after-race menu frame
void f_06015338();        // leave the race: GameState 26 or 30

uint32_t entry_06014a04(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06014a42(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06014a74(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06014d2c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06014f34(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601503a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06015150(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06015338(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
