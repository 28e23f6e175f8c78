// Enhancement switches: set by the application, read by the carried-over game code.
#pragma once

namespace kel::vtr {

extern int wide_extra_width;    // columns the widened picture adds; 0 for 4:3
extern bool capture_scene;      // the modern renderer draws the captured 3D scene
extern bool precise_trig;       // host sine and cosine in precise-trigonometry scopes
extern int draw_distance_cells; // 63 when the draw distance is full, else 0
extern bool draw_distance_full;

} // namespace kel::vtr
