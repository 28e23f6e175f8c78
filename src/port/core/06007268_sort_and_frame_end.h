// Module 0x06007268..0x06007E08: V-blank-OUT handler, polygon sort, command list, frame end.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Frame end and V-blank-OUT handler ----

// V-blank-OUT handler (vector 0x41): pads into PadBlock, V-blank count, and the ZRA1 frame
// change once the frame is due and the V-blank-IN side has armed the request.
void f_06007268();
// Frame end of a drawing frame: merge and sort the polygons, build and copy the ZRA1
// commands, request the V-blank jobs and wait for the frame to be shown.
void f_060078dc();
// The frame end's closing resets (also run when a snapshot resumes at the frame point).
void reset_frame_counters();

uint32_t entry_06007268(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060078dc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Drawing section: command emission, texture table, scene set-up ----

void f_06007bcc(); // emits the sorted polygons and the overlays into the staging buffer
void f_06007a50(); // rev-counter marker
void f_0600736c(); // ZRA1 set-up of a race scene
void f_06007658(u32 id, u32 size, u32 colour, u32 source);
void f_06007540(u32 new_id, u32 existing_id, u32 colour);
void f_06007590(u32 record, u32 colour_base);
void f_06007790(u32 record, u32 colour_base, u32 source_base);
u16 f_06007e08(u32 screen, u32 flags); // pulls the one off-screen vertex in; gives its index

uint32_t entry_0600736c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06007540(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06007590(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06007658(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06007790(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06007a50(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06007bcc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06007e08(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
