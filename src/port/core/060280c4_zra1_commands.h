// Module 0x060280C4..0x06028654: the ZRA1 command builders of the texture table, the text,
// tile and number writers of the map planes, and the game's LZSS decoder.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- ZRA1 polygon commands from a PolygonSortEntry ----
void f_060280c4(u32 entry, u32 command);             // flat, colour from the entry's id word
void f_060280f8(u32 entry, u32 command);             // textured through the TextureTable
void f_060281b8(u32 entry, u32 command, u32 colour); // flat, given colour
void copy_command_points(u32 entry, u32 command);    // entry +8..+23 to command +12..+27

// ---- Number formatting (12-byte buffer at NumberBuffer) ----
u32 f_060282c0(u32 number); // text, pad 0x20; gives the buffer address
u32 f_06028306(u32 number); // digit codes, pad 0x0A; gives the buffer address

// ---- Map-plane writers (plane offset p = 0, 4, 8, 12) ----
u32 f_0602834a(u32 p, u32 offset, u32 cell_add, u32 number); // gives 8
u32 f_060283e0(u32 p, u32 offset, u32 cell_add, u32 string); // gives the end address
u32 f_06028400(u32 p, u32 block, u32 offset, u32 cell_add);  // gives add + last cell
void f_06028430(u32 p, u32 offset, u32 font, u32 number);
void f_060284ae(u32 p, u32 offset, u32 font, u32 string);
u32 f_0602853e(u32 p);   // plane fill; gives the end address
u32 text_buffer_clear(); // the body of f_06028560; gives the end address

// ---- LZSS ----
void f_06028654(u32 source, u32 dest);

uint32_t entry_060280c4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060280f8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060281b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060282c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06028306(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602834a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060283e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06028400(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06028430(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060284ae(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602853e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06028560(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06028654(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
