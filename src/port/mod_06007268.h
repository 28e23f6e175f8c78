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

} // namespace kel::vtr
