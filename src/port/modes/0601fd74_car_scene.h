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

// ---- The scene's 2D screen ----
void f_060200a4();           // set-up of the 2D screen
u32 f_060201b8();            // actor step; gives the hidden-entry progress
void f_06020d46();           // run the actors of the 16 slots
void f_06020dd0();           // free all slots
void f_06020dee(u32 slot);   // free one slot
void f_06020366(u32 number); // draw a caption
void f_06020414(u32 count, u32 column, u32 row, u32 text); // draw one caption line
void f_0602052c(u32 slot);                                 // 2D screen set-up actor
void f_0602070c(u32 slot);                                 // zoom-out actor
void f_06020814(u32 slot);                                 // picture set-up actor
void f_06020946(u32 flag);                                 // wipe tiles into map plane 1
void f_060209ac(u32 slot);                                 // line-scroll wipe actor
u32 f_06020b20();                                          // wipe off; gives 1020
void f_06020b58();                                         // end of the 2D screen
void f_06020bce();                                         // leave the 2D screen
void f_06020c3c();                                         // screen-change job (V-blank-in)

uint32_t entry_060200a4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060201b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06020d46(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06020dd0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06020dee(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06020366(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06020414(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602052c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602070c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06020814(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06020946(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060209ac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06020b20(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06020b58(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06020bce(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06020c3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// Damage picture, hit shake and in-car horizon of the race camera.
void f_06020e74();
uint32_t entry_06020e74(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// The fixed ZRA1 command of the results and the race end.
void f_06020cf4();
uint32_t entry_06020cf4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
