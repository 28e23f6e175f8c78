// Module 0x0601C3E4..0x0601D5F4: the viewed car's wheel effects, the logo and title screens.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

void f_0601c3e4();              // wheel effects of the viewed car
void f_0601c978();              // logo set-up
void f_0601caee();              // logo frame
void f_0601cdc0(u32 direction); // one fade step
void f_0601d014();              // second logo picture
void f_0601d074();              // third logo picture
void f_0601d0bc(u32 colour, u32 red, u32 green, u32 blue);
void f_0601d12c(); // hidden pad sequence
void f_0601d2dc(); // title set-up
void f_0601d3c0(); // title frame
void f_0601d478(); // title sub-states 0 to 4
void f_0601d4a8();
void f_0601d50c();
void f_0601d546();
void f_0601d568();
void f_0601d57c(u32 column); // one 2-cell strip of the title picture

uint32_t entry_0601c3e4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601c978(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600890a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601cdc0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601cefc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d014(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d074(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d0bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d12c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d2dc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d3c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d478(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d4a8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d50c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d546(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d568(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601d57c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
