// Module 0x06022140..0x06022AE0: the knockable trackside objects (launch, flight, landing
// and drawing) and the polygon pipeline's two screen-space quad clamps.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

void f_06022140(); // trackside objects near the viewed car: step and draw

// Ground under the vector's x and z into its y, the polygon number into the index cell;
// on no ground (or a polygon with flag bit 0x80) the object is moved out of reach.
bool probe_scenery_ground(u32 object, u32 vector, u32 index_cell);

// Quad clamps: four {s32 x, s32 y} screen points and four u16 off-screen flags. Valid
// inputs (two or three flags set) end within the pass limit with every flagged point in
// range; any other flag set stops after the limit.
inline constexpr u32 QuadClampPassLimit = 64;
u32 f_06022820(u32 vertices, u32 flags);  // two vertices off-screen; 0
void f_06022ae0(u32 vertices, u32 flags); // three vertices off-screen
// Moves vertex i a quarter of the way toward vertex j; true when then in the clamp range.
bool pull_vertex_toward(u32 vertices, u32 i, u32 j);

uint32_t entry_06022140(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06022820(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06022ae0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
