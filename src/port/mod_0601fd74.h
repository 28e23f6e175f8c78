// Module 0x0601FD74..0x06020E74: scripted car scene and 2D screens.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- The scene's actor table (ScreenActorTable) ----
void f_0601fd74();         // the scene handler of the current script state
void f_06020330(u32 slot); // caption of the actor, then the actor freed
void f_060204b4(u32 slot); // text buffer cleared and the fixed text, then the actor freed
void f_060204ce(u32 slot); // scroll of screen 32 upward, the actor freed at the end
u32 f_06020e3c(u32 type);  // first actor slot of this type, 16 when none

uint32_t entry_0601fd74(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06020330(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060204b4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060204ce(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06020e3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Car script ----
void f_0601fd9c();      // state 0: the script list of the course, script 0 started
void f_0601fe20();      // state 1: start the running CarScript
void f_0601fec0(u32 p); // place CurrentCar from the ScriptPlacement at p
void f_0601ffa8();      // state 2: the due events, the scene's actors, the tick
void f_06020090();      // state 3: the scene's actors in GameState 23

uint32_t entry_0601fd9c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601fe20(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601fec0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601ffa8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06020090(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// Damage picture, hit shake and in-car horizon of the race camera.
void f_06020e74();
uint32_t entry_06020e74(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// The fixed ZRA1 command of the results and the race end.
void f_06020cf4();
uint32_t entry_06020cf4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
