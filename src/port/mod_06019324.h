// Module 0x06019324..0x0601AAE8: main menu and options.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

void f_06019324();             // menu screen priorities and display on
void f_0601938c();             // menu palettes
void f_060193f4();             // main menu set-up
void f_0601950c();             // main menu drawing
void f_060196a4();             // main menu input
void f_060197f4(u32 next_state); // entry action: A or C switches to the state
void f_060198a4();             // entry handlers: timed race, untimed race, options, records
void f_060198b8();
void f_060198cc();
void f_060198d0();
void f_0601a73e(); // output mode of the audio output setting
// The entry's graphic at its place in map plane 3, with the cell add.
void draw_menu_entry(u32 e, u32 cell_add);

uint32_t entry_06019324(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601938c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060193f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601950c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060196a4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060197f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060198a4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060198b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060198cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060198d0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601a73e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
