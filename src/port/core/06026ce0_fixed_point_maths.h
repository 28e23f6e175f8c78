// Module 0x06026CE0..0x06027EDE: the fixed-point maths library (matrix stacks, table sine
// and cosine, arc tangents, square root, 16.16 helpers), the game's block copies and the
// two ground samplers.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Main matrix stack (32 slots); every operation acts on the top ----
void f_06026dbc();                      // push: copy of the top one slot higher
void f_06026df8();                      // pop
void f_06026e02();                      // reset to the first slot, identity
void f_06026e0c();                      // identity into the top
u32 f_06026e2e(u32 x, u32 y, u32 z);    // translate in model space; gives the new Tz
u32 f_06026e60(u32 f0, u32 f1, u32 f2); // scale row r by fr; gives the new R22
void f_06026e94(u32 angle);             // rotate about X
void f_06026ede(u32 angle);             // rotate about Y
void f_06026f2a(u32 angle);             // rotate about Z
void f_06026f72(u32 matrix);            // top := top x the Matrix34 at matrix
void f_06026ffc(u32 point, u32 out);    // out (3 words) := top applied to the point

// ---- Second matrix stack (8 slots; callers pop by lowering the top pointer by 48) ----
void f_06027080();                      // push
void f_060270c6();                      // reset
void f_060270d0();                      // identity into the top
u32 f_060270f2(u32 x, u32 y, u32 z);    // translate; gives the new Tz
u32 f_06027124(u32 f0, u32 f1, u32 f2); // scale; gives the new R22
void f_06027158(u32 angle);             // rotate about X
void f_060271a2(u32 angle);             // rotate about Y
void f_060271ee(u32 angle);             // rotate about Z

// For each rotation row of the Matrix34 at matrix: Ri' = c·Ri - s·Rj, Rj' = c·Rj + s·Ri,
// each a fixed row product of two terms.
void rotate_matrix_columns(u32 matrix, unsigned i, unsigned j, s32 s, s32 c);

// ---- Table trigonometry, arc tangents, square root, 16.16 helpers ----
u32 f_06027344(u32 angle);                              // cosine (table)
u32 f_06027348(u32 angle);                              // sine (table)
void f_06027358(u32 angle, u32 sin_addr, u32 cos_addr); // sine, then cosine, into two words
u32 f_06027378(u32 tangent);                            // arc tangent of a 16.16 tangent
u32 f_0602744c(u32 y, u32 x);                           // angle of the vector (x, y)
u32 f_06027476(u32 v);                                  // 16.16 square root
u32 f_0602754c(u32 v);                                  // integer part: v >> 16 (arithmetic)
u32 f_06027552(u32 a, u32 b);                           // 16.16 product
u32 f_0602755c(u32 a, u32 b);                           // saturating 16.16 quotient a / b

// ---- Block copies ----
void f_0602760c(u32 dest, u32 source, u32 count); // max(count, 1) bytes
void f_0602761e(u32 dest, u32 source, u32 count); // 16-bit words: max(ceil(count / 2), 1)
void f_06027630(u32 dest, u32 source, u32 count); // 32-bit words: max(ceil(count / 4), 1)
void f_0602766c(u32 dest, u32 source, u32 count); // MXU level-0 DMA, not waited for

// ---- Ground samplers ----
// The GroundPolygon under wheel n's WheelContact of the car in CurrentCar.
void f_06027ca4(u32 wheel_contact, u32 wheel);
// The GroundPolygon of cell under the point; writes the height into the point's y and the
// polygon number into out (nothing when out is 0 or no polygon holds the point).
void f_06027ede(u32 cell, u32 point, u32 out);

// ---- Entry callbacks ----
uint32_t entry_06026dbc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026df8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026e02(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026e0c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026e2e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026e60(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026e94(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026ede(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026f2a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026f72(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06026ffc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06027080(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060270c6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060270d0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060270f2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06027124(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06027158(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060271a2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060271ee(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06027344(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06027348(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06027358(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06027378(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602744c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06027476(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602754c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06027552(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602755c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602760c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602761e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06027630(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602766c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06027ca4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06027ede(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Frame wait ----
// Steps V-blank half-steps until the V-blank side has cleared the frame-ready word; the
// number of half-steps taken goes to FrameWaitHalfSteps. Callers set the word first.
void f_06026ce0();
// The registered entry: frame-ready = 1, then the wait.
uint32_t entry_06026ce0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Near fix-ups of the clipping pipeline (drawing section) ----
// Vertex area of four camera-space {x, y, z}, four u16 near flags.
u32 f_060276cc(u32 vertices, u32 flags);  // one near vertex; gives its index
void f_060279b0(u32 vertices, u32 flags); // two near vertices
uint32_t entry_060276cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060279b0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
