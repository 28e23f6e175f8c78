// Module 0x060088CC..0x0600A474: the 32 game-state handlers, the common per-frame step and
// the screen helpers shared by the states.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// Frame end of a handler that draws no 3D scene.
void end_plain_frame();

// State handlers by GameState.
void f_060088cc(); // 0 logo set-up
void f_06008938(); // 2 attract set-up
void f_06008a18(); // 3 attract frame
void f_06008ccc(); // 4 title set-up
void f_06008d74(); // 5 title frame
void f_06008b04(); // 6 main menu set-up
void f_06008b34(); // 7 main menu frame
void f_06008b78(); // 8 options set-up
void f_06008b9c(); // 9 options frame
void f_06008bd8(); // 10 records screen set-up
void f_06008bfc(); // 11 records screen frame
void f_06008e00(); // 12 select set-up
void f_06008e48(); // 13 select frame
void f_06008ebc(); // 14 race set-up
void f_06009098(); // 15 race intro frame
void f_06009290(); // 16 start
void f_060092d0(); // 17 race frame
void f_060096dc(); // 18 pause entry
void f_06009788(); // 19 pause menu
void f_06009a60(); // 20 goal
void f_06009c48(); // 21 goal run
void f_06009e60(); // 22 scripted car scene set-up
void f_06009f10(); // 23 scripted car scene
void f_06009cfc(); // 24 results set-up
void f_06009d4e(); // 25 results frame
void f_06009dd0(); // 26 name-entry set-up
void f_06009e02(); // 27 name entry
void f_06009508(); // 28 pit entry
void f_0600955e(); // 29 pit stop
void f_06008c14(); // 30 save records
void f_06008c76(); // 31 backup status wait

void f_0600a392(); // common per-frame step
void f_06009ffc(); // race sounds off
void f_0600a026(); // clear the 2D screens
void f_0600a084(); // backdrop shake
void f_0600a0c0(); // ZRA1 drawing reset
void f_0600a140(); // clear ZRA1
u32 f_0600a1b8();  // RecordedRun header
void f_0600a1f6(); // attract camera cuts
u32 f_0600a294();  // scripted-scene camera cuts
void f_0600a33c(); // first-command template by camera mode
void clear_option_highlight();
void draw_logo_code_marker();

uint32_t entry_060088cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008938(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008a18(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008b04(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008b34(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008b78(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008b9c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008bd8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008bfc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008c14(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008c76(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008ccc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008d74(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008e00(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008e48(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008ebc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06009098(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06009290(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060092d0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06009508(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600955e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060096dc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06009788(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06009a60(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06009c48(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06009cfc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06009d4e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06009dd0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06009e02(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06009e60(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06009f10(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06009ffc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600a026(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600a084(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600a0c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600a140(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600a1b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600a1f6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600a294(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600a33c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600a392(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
