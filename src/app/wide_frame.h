// The wide picture of one presented field: the captured frame that belongs to the shown ZRA1
// list turned into the renderer's CapturedScene (the modern polygons or the widened screen's
// extra commands), and the letterbox scan of the ZRA2 display's HUD layers (normal screens
// drawn above every sprite), their non-empty cells and the rows they cover completely.
// Main thread only; the scan's working storage is kept per thread.
#pragma once

#include "gfx/capture.h"
#include "gfx/renderer.h"
#include "gfx/scene.h"

#include <cstdint>
#include <vector>

namespace kel::app {

// The HUD layers' cells of one display size and, per row, whether every dot of it lies in
// some rectangle.
struct LetterboxScan {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<gfx::HudRect> rects;
    std::vector<bool> rows;
};

// The renderer's cache identity of the last built scene; only grows.
inline uint64_t scene_serial = 0;

// Fills the scene from the queued capture whose commands equal the shown ZRA1 VRAM (512 KB)
// from the table's first command on. False: no wide picture for this field (no match, fewer
// than 20 commands, or more than half the rows covered by the HUD). scan may be null or made
// for another size; the display is scanned again then.
bool build_wide_frame(const uint8_t* zra1Vram, const gfx::DisplayState& display, int32_t width,
                      int32_t height, int32_t extraColumns, int32_t hudMode, bool modern,
                      gfx::CapturedScene& scene, LetterboxScan* scan);

// The modern polygon of a captured distorted sprite or polygon; false for any other command.
bool scene_polygon_from_item(const gfx::DrawItem& item, const uint8_t* zra1Vram,
                             gfx::ScenePolygon& out);

// Bit i: normal screen i is shown and drawn above every sprite priority.
int32_t hud_layer_mask(const uint8_t* registers);

// The rectangles of the layers in hud_layer_mask, in screen order, and the covered rows.
void scan_letterbox(const gfx::DisplayState& display, int32_t width, int32_t height,
                    LetterboxScan& scan);

// Appends the non-empty cells of normal screen i (the whole display for a bitmap screen).
void hud_layer_rects(int screen, const uint8_t* registers, const uint8_t* vram, int32_t width,
                     int32_t height, std::vector<gfx::HudRect>& out);

// One flag per row: every dot of the row lies in some rectangle (clipped to the display).
std::vector<bool> covered_rows(const std::vector<gfx::HudRect>& rects, int32_t width,
                               int32_t height);

// The covered rows from the top down and from the bottom up; both 0 when either run is more
// than a quarter of the height, or when the scan does not hold one flag per row.
void letterbox_rows(const LetterboxScan& scan, int32_t& top, int32_t& bottom);

// Stable by offset.
void sort_wide_commands(std::vector<gfx::SceneWideCommand>& commands);

} // namespace kel::app
