// Module 0x06024D14..0x060268B0: button-assignment screen.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// The constant record that drives the screen's routines for one layout code: 169 for pads
// with ten assignable buttons, 168 for the analog peripheral with eight.
struct ButtonLayoutDescriptor {
    u32 code;
    u32 count;          // items (assignable buttons)
    u32 presets;        // u32 preset-table address per layout 0..4
    u32 selection;      // the selection table: count ButtonSelection entries
    u32 bits;           // u16 button bit per item
    u32 itemGraphics;   // {u32 graphic entry, u32 plane number} per item
    u32 itemPlaces;     // u8 column, u8 row per item
    u32 functionPlaces; // u8 column, u8 row per item
    u16 navigation, next, previous;
    void (*redraw)(u32 layout);
    void (*groupForms)(u32 skipped);
    u32 savedWords;     // u32 address of the saved custom mask word of function k, at + 8k
    u32 connectorFirst; // u8 first position index per item
    u32 connectorLength;
    u32 connectorPlaces; // u8 column, u8 row per position
};

const ButtonLayoutDescriptor& button_layout(u32 code); // 168: the analog one; else 169

void f_06024d14(); // one frame of the screen
void f_06025070(); // selection table of code 169 / 168 from the saved masks
void f_06025148();
void f_06025224(u32 layout); // redraw for code 169 / 168
void f_06025478(u32 layout);
void f_060256cc(); // custom editing, one frame, for code 169 / 168
void f_06025bf4();
void f_06026110();            // back to the first sub-state; the saved custom masks once
void f_060262c0(u32 skipped); // group forms in use by the items other than skipped
void f_060263ec(u32 skipped);
void f_06026362(); // group form words of the game from the selection table
void f_0602648e();
void f_06026518(u32 counter);          // the two header arrows
void f_06026590(u32 layout, u32 code); // the layout into the live mask words
u32 f_060266cc();                      // keep-or-discard choice, one frame
void redraw_button_layout();           // redraw for the current code and layout

uint32_t entry_06024d14(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06025070(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06025148(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06025224(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06025478(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060256cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06025bf4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026110(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060262c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060263ec(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026362(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602648e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026518(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026590(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060266cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
