// Module 0x06019324..0x0601AAE8: main menu and options.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

void f_06019324();               // menu screen priorities and display on
void f_0601938c();               // menu palettes
void f_060193f4();               // main menu set-up
void f_0601950c();               // main menu drawing
void f_060196a4();               // main menu input
void f_060197f4(u32 next_state); // entry action: A or C switches to the state
void f_060198a4();               // entry handlers: timed race, untimed race, options, records
void f_060198b8();
void f_060198cc();
void f_060198d0();
void f_060198e0(); // options set-up
void f_06019a48(); // options input and item dispatch
void f_06019928(); // options captions and values
void f_06019bc8(); // value lists 0, 1, 2
void f_06019db8();
void f_06019fb2();
void f_06019d14(); // items 0, 1, 2: mode, time, difficulty
void f_06019ef0();
void f_0601a0f0();
void f_0601a7ac(); // item 3: audio output
void f_0601a65e(); // the audio output choice
void f_0601a80c(); // item 4: CD music test
void f_0601a940(); // item 5: sound test
void f_0601a1a8(); // item 6: controller pages and the page routines
void f_0601a1ba();
void f_0601a2bc();
void f_0601a344();
void f_0601a574();
void f_0601aae8(); // item 7: exit
void f_0601a73e(); // output mode of the audio output setting
// Left/Right step of a 32-bit value; held buttons step when the repeat counter is delay.
void step_option_value(u32 address, u32 delay);
// The item's connector lines of the button-assignment screen for the layout code.
void f_0601a3f4(u32 item, u32 code);
u32 f_0601a5f8(); // the layout code of the current peripheral: 0xA8 analog, else 0xA9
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
uint32_t entry_060198e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06019928(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06019a48(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06019bc8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06019d14(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06019db8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06019ef0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06019fb2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601a0f0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601a1a8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601a1ba(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601a2bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601a344(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601a574(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601a65e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601a7ac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601a80c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601a940(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601aae8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601a73e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601a3f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601a5f8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
