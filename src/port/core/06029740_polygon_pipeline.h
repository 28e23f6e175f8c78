// Module 0x06029740..0x0602C3D4: the polygon pipeline of the course (four plain entries with
// the vertex cache, four clipping entries) and the steps every 3D polygon drawer shares:
// projection, bounds, on-screen test, depth value and key, sort-entry fill.
#pragma once

#include "port/arith.h"
#include "port/capture_hooks.h"

#include <array>
#include <cstdint>

namespace kel::vtr {

// ---- Shared polygon steps ----

struct ScreenPoint {
    s32 x, y;
};
// Focal length 160: d = 0xA000000000 / z saturated to 32 bits (0x7FFFFFFF for z = 0);
// x' = (x d) >> 32, y' = (-y d) >> 32.
ScreenPoint project(s32 x, s32 y, s32 z);
// In bounds when x lies in -400..400 and y in -400..y_max (200, or 300 for the clipping
// entries).
bool projection_in_bounds(ScreenPoint p, s32 y_max);
// The four points (x0, y0 .. x3, y3) touch the 4:3 screen; the right-edge rule rejects
// x0..x2 >= 176 with x3 < 176 and never all four >= 176.
bool quad_on_screen(const std::array<s32, 8>& s, bool right_edge);

enum class DepthFamily { Pipeline, Model };
// The depth value of the four camera z by the polygon's depth mode; modes 5..7 are fatal
// as unported code at jump_table + 4 mode.
u32 depth_value(u32 mode, const std::array<s32, 4>& z, DepthFamily family, u32 jump_table);
// 16-bit key: low 16 bits of ((-value) >> 12); nearer polygons get larger keys.
constexpr u16 depth_key(u32 value) {
    return static_cast<u16>((0u - value) >> 12);
}
// Fills sort entry `index` (points, id, mode byte, bank) and its key.
void fill_sort_entry(u32 index, const std::array<s32, 8>& screen, u32 mode_word, u32 texture_id,
                     u32 bank, u32 value);
// Reports the polygon to the scene capture: entered (capture_scene) or wholly off-screen
// (wide_extra_width, depth modes up to 4).
void report_entered(u32 count_word, u32 index, const capture::CornerRecord& corners);
void report_wide(u32 count_word, u32 index, const std::array<s32, 8>& screen, u32 mode_word,
                 u32 texture_id, u32 bank, u32 value, const capture::CornerRecord& corners);

// ---- Near fix-ups (vertex areas of four camera-space {x, y, z}, u16 near flags) ----
// One step of `vertex` toward `target`: 0.9 own + 0.1 other per coordinate, z + 4.
void near_step(u32 vertex, u32 target);
void f_06029740(u32 vertices, u32 flags);

// ---- Pipeline entries: polygon list, vertex list, texture bank, count; give the count word ----
u32 f_06029bf4(u32 polygons, u32 vertices, u32 bank, u32 count);
u32 f_0602a214(u32 polygons, u32 vertices, u32 bank, u32 count);
u32 f_0602a834(u32 polygons, u32 vertices, u32 bank, u32 count);
u32 f_0602abb8(u32 polygons, u32 vertices, u32 bank, u32 count);
u32 f_0602af3c(u32 polygons, u32 vertices, u32 bank, u32 count);
u32 f_0602b328(u32 polygons, u32 vertices, u32 bank, u32 count);
u32 f_0602b9e0(u32 polygons, u32 vertices, u32 bank, u32 count);
u32 f_0602bdcc(u32 polygons, u32 vertices, u32 bank, u32 count);

uint32_t entry_06029740(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06029bf4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602a214(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602a834(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602abb8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602af3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602b328(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602b9e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602bdcc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
