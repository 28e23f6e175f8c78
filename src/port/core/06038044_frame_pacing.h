// Module 0x06038044..0x06039100: ZRA2 register image and flush, frame pacing.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Register image editing ----
void f_06038044(u32 source);                // the eight VRAM cycle patterns from source
void f_06038300();                          // library start
void f_0603850c(u32 screen);                // begin editing the image (selects the screen)
void f_06038520();                          // end editing: the next flush copies the image
void f_0603853c(u32 x, u32 y, u32 offset);  // scroll of the selected screen
u32 f_06038642(u32 dx, u32 dy, u32 offset); // add to the scroll of the selected screen
void f_06038794(u32 zoom_x, u32 zoom_y);    // zoom of the selected screen
void f_06038bd4(u32 screens, u32 priority); // priorities of the screens in the ScreenMask
u32 f_06038a64(u32 mode);                   // colour-RAM mode 0..2; gives the new RAM control
void f_0603806c(u32 descriptor);            // clear a line-scroll descriptor
void f_06038120(u32 descriptor);            // build the scroll tables of the selected screen
// Window n (0 or 1) over the layers; gives the last window-control byte written.
u32 f_06039100(u32 n, u32 modes, u32 layers, u32 areas, u32 x0, u32 y0, u32 x1, u32 y1);

// ---- Flush (from the V-blank-IN handler) ----
void f_060389a6();
void f_060388c0();                                // copy-out of tables and registers
void f_06038ac8();                                // colour, offset and priority groups
void f_06038a48(u32 dest, u32 source, u32 bytes); // bytes / 2 16-bit words

// ---- Frame pacing ----
void f_06038e54(u32 n); // frame-change mode from n (16 bits)
void f_06038f34();      // reset the pacing words

// The display-enable bit of the image, for the V-blank-IN jobs and the game's modes.
void zra2_display_off();
void zra2_display_on();
// Dirty flag 0 becomes 1 (a flag of 2 stays).
void mark_zra2_image_dirty();

uint32_t entry_06038044(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603806c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06038120(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06038300(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603850c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06038520(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603853c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06038642(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06038794(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060388c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060389a6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06038a48(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06038a64(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06038ac8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06038bd4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06038e54(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06038f34(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06039100(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
