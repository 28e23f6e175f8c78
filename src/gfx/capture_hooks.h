// Scene-capture hooks that the carried-over drawing code calls at fixed points. The
// capture itself belongs to the renderer; until it is attached these do nothing, and
// they never touch console memory.
#pragma once

#include "vtr/switches.h"

#include <array>
#include <bitset>
#include <cstdint>

namespace kel::gfx {

// Packages the frame's ZRA1 commands for the modern renderer; first_count is the first
// processor's polygon count before the second processor's half was merged.
inline void capture_frame(std::uint32_t first_count) {
    if (!kel::vtr::capture_scene) return;
    (void)first_count;
}

// Four camera-space corners (x, y, z) in vertex order, then the near limit used.
using CornerRecord = std::array<std::int32_t, 13>;

// A polygon entered into the sort list: bank 1 for the second processor's half, index =
// the sort count before the entry was added.
void capture_corners(std::uint8_t bank, std::uint32_t index, const CornerRecord& corners);

// A projected polygon wholly outside the 4:3 screen (index = the unchanged sort count).
void capture_wide_record(std::uint8_t bank, std::uint32_t index,
                         const std::array<std::int32_t, 8>& screen, std::uint16_t mode_word,
                         std::uint16_t texture_id, std::uint8_t texture_bank,
                         std::uint32_t depth_value, const CornerRecord& corners);

// While set, the corners captured for the frame's ZRA1 commands belong to a car model (the
// front-end turntable sets it around each car it draws).
extern bool capture_car_model_flag;

// Whether the capture of cars, camera and drawn cells is on: the scene capture with a
// draw distance beyond the game's.
inline bool capture_cells_active() {
    return kel::vtr::capture_scene && kel::vtr::draw_distance_cells > 0;
}

// The world step's cars, after the second matrix stack received the view matrix.
inline void capture_cars() {
    if (!capture_cells_active()) return;
}

// The view of the second processor's course drawing, at its start.
inline void capture_camera() {
    if (!capture_cells_active()) return;
}

// The CourseGrid cells drawn completely this frame: one bit per cell below size. The
// capture owns, sizes and clears the set.
struct DrawnCellSet {
    std::bitset<4096> bits;
    std::uint32_t size = 4096;
};
DrawnCellSet& drawn_cell_set();

// Marks cell n drawn, only while the capture is active and n lies inside the set.
inline void mark_drawn_cell(std::uint32_t n) {
    if (!capture_cells_active()) return;
    DrawnCellSet& set = drawn_cell_set();
    if (n < set.size && n < set.bits.size()) set.bits.set(n);
}

// ---- Car and wheel meshes ----

// Capture state that the car drawers write directly: the current mesh (-1 for none),
// whether polygons entered now belong to it, and whether a wheel model opened it.
inline int current_mesh = -1;
inline bool car_polygons = false;
inline bool wheel_mesh_open = false;

// A stand-in for the scene capture (tests): while set, the car and wheel hooks and the
// polygon reports are handed to it as well.
struct CaptureRecorder {
    virtual ~CaptureRecorder() = default;
    virtual void carModel(std::uint8_t view, std::uint32_t car, std::uint8_t skip) = 0;
    virtual void objectModel(std::uint8_t view, std::uint32_t model, std::uint16_t bank) = 0;
    virtual void corners(std::uint8_t bank, std::uint32_t index) = 0;
};
inline CaptureRecorder* capture_recorder = nullptr;

// One drawn rival, its matrix on the stack of view (0 main, 1 second), before its models.
// Never a current mesh while the capture is not attached; polygons count as the car's.
inline void capture_car_model(std::uint8_t view, std::uint32_t car, std::uint8_t skip) {
    current_mesh = -1;
    car_polygons = true;
    if (capture_recorder != nullptr) capture_recorder->carModel(view, car, skip);
}

// A wheel model of the car set with its bank, before it is drawn. Opens no mesh while the
// capture is not attached.
inline void capture_object_model(std::uint8_t view, std::uint32_t model, std::uint16_t bank) {
    if (capture_recorder != nullptr) capture_recorder->objectModel(view, model, bank);
    if (current_mesh != -1 || !kel::vtr::capture_scene) return;
}

// The height to draw a car at; the game's height while no ground triangles are captured.
inline std::int32_t car_ground_offset(std::uint32_t car, std::int32_t height) {
    (void)car;
    return height;
}

} // namespace kel::gfx
