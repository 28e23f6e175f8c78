// Scene-capture hooks that the carried-over drawing code calls at fixed points. Each one
// tests its switches inline, so that with the enhancements off the game pays a flag test;
// the capture's work lies behind it in the renderer's scene capture, which fills in
// capture_work while it exists (gfx/capture.h). Without one the hooks do nothing. None of
// them writes console memory.
#pragma once

#include "vtr/subframe.h"
#include "vtr/switches.h"

#include <array>
#include <bitset>
#include <cstdint>

namespace kel::vtr::capture {

// Four camera-space corners (x, y, z) in vertex order, then the near limit used.
using CornerRecord = std::array<std::int32_t, 13>;

// The capture's work behind the hooks: all set while a scene capture exists, else all null.
struct CaptureWork {
    void (*frame)(std::uint32_t first_count) = nullptr;
    void (*corners)(std::uint8_t bank, std::uint32_t index, const CornerRecord& corners) = nullptr;
    void (*wide_record)(std::uint8_t bank, std::uint32_t index,
                        const std::array<std::int32_t, 8>& screen, std::uint16_t mode_word,
                        std::uint16_t texture_id, std::uint8_t texture_bank,
                        std::uint32_t depth_value, const CornerRecord& corners) = nullptr;
    void (*cars)() = nullptr;
    void (*camera)() = nullptr;
    void (*car_model)(std::uint8_t view, std::uint32_t car) = nullptr;
    void (*object_model)(std::uint8_t view, std::uint32_t model, std::uint16_t bank) = nullptr;
    std::int32_t (*ground_offset)(std::uint32_t car, std::int32_t height) = nullptr;
};
inline CaptureWork capture_work;

// Packages the frame's ZRA1 commands for the enhanced pictures; first_count is the first
// processor's polygon count before the second processor's half was merged.
inline void capture_frame(std::uint32_t first_count) {
    if (wide_extra_width == 0 && !capture_scene) return;
    if (capture_work.frame != nullptr) capture_work.frame(first_count);
}

// ---- Car and wheel meshes ----

// Capture state that the drawers write directly: the current mesh (-1 for none), whether
// the polygons entered now belong to a car (rival cars with their wheels, the select
// screen's turntable car), and whether a wheel model opened the current mesh.
inline int current_mesh = -1;
inline bool car_polygons = false;
inline bool wheel_mesh_open = false;

// A stand-in for the scene capture (tests): while set, the car and wheel hooks and the
// polygon reports are handed to it as well, with or without a scene capture.
struct CaptureRecorder {
    virtual ~CaptureRecorder() = default;
    virtual void carModel(std::uint8_t view, std::uint32_t car, std::uint8_t skip) = 0;
    virtual void objectModel(std::uint8_t view, std::uint32_t model, std::uint16_t bank) = 0;
    virtual void corners(std::uint8_t bank, std::uint32_t index) = 0;
};
inline CaptureRecorder* capture_recorder = nullptr;

// A polygon entered into the sort list: bank 1 for the second processor's half, index =
// the sort count before the entry was added.
inline void capture_corners(std::uint8_t bank, std::uint32_t index, const CornerRecord& corners) {
    if (!capture_scene) return;
    if (capture_recorder != nullptr) capture_recorder->corners(bank, index);
    if (capture_work.corners != nullptr) capture_work.corners(bank, index, corners);
}

// A projected polygon that failed only the 4:3 screen bounds (index = the unchanged sort
// count); depth_value is the value the drawer would have made its sort key from. Polygons
// of a captured mesh are not recorded.
inline void capture_wide_record(std::uint8_t bank, std::uint32_t index,
                                const std::array<std::int32_t, 8>& screen, std::uint16_t mode_word,
                                std::uint16_t texture_id, std::uint8_t texture_bank,
                                std::uint32_t depth_value, const CornerRecord& corners) {
    if (wide_extra_width == 0 || current_mesh >= 0) return;
    if (capture_work.wide_record != nullptr)
        capture_work.wide_record(bank, index, screen, mode_word, texture_id, texture_bank,
                                 depth_value, corners);
}

// Whether the capture of cars, camera and drawn cells is on: the scene capture with a
// draw distance beyond the game's.
inline bool capture_cells_active() {
    return capture_scene && draw_distance_cells > 0;
}

// The world step's cars, after the second matrix stack received the view matrix. The
// capture counts the race frame even while its switches are off, so that a stale pose is
// never taken up.
inline void capture_cars() {
    if (capture_work.cars != nullptr) capture_work.cars();
}

// The view of the second processor's course drawing, at its start.
inline void capture_camera() {
    if (!capture_cells_active()) return;
    if (capture_work.camera != nullptr) capture_work.camera();
}

// The CourseGrid cells drawn completely this frame: one bit per cell below size. The
// capture reads it and clears it at every frame end.
struct DrawnCellSet {
    std::bitset<4096> bits;
    std::uint32_t size = 4096;
};
inline DrawnCellSet& drawn_cell_set() {
    static DrawnCellSet set;
    return set;
}

// Marks cell n drawn, only while the capture is active and n lies inside the set.
inline void mark_drawn_cell(std::uint32_t n) {
    if (!capture_cells_active()) return;
    DrawnCellSet& set = drawn_cell_set();
    if (n < set.size && n < set.bits.size()) set.bits.set(n);
}

// One drawn rival, its matrix on the stack of view (0 main, 1 second), before its models;
// skip: the game draws its near model. The polygons that follow count as the car's.
inline void capture_car_model(std::uint8_t view, std::uint32_t car, std::uint8_t skip) {
    current_mesh = -1;
    car_polygons = true;
    if (capture_recorder != nullptr) capture_recorder->carModel(view, car, skip);
    if (!capture_scene || !draw_distance_full || skip != 0) return;
    if (capture_work.car_model != nullptr) capture_work.car_model(view, car);
}

// A wheel model of the car set with its bank, before it is drawn.
inline void capture_object_model(std::uint8_t view, std::uint32_t model, std::uint16_t bank) {
    if (capture_recorder != nullptr) capture_recorder->objectModel(view, model, bank);
    if (current_mesh >= 0 || !capture_scene) return;
    if (capture_work.object_model != nullptr) capture_work.object_model(view, model, bank);
}

// The height to draw a car at: in sub-frame mode with the scene capture on, the game's
// height moved onto the course's drawn ground; otherwise the game's height.
inline std::int32_t car_ground_offset(std::uint32_t car, std::int32_t height) {
    if (!capture_scene || !subframe_active() || capture_work.ground_offset == nullptr)
        return height;
    return capture_work.ground_offset(car, height);
}

} // namespace kel::vtr::capture
