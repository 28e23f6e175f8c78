/*
 * Defines the switches, with every enhancement off until one is set.
 */
#include "vtr/switches.h"

namespace kel::vtr {

int wide_extra_width = 0;
bool capture_scene = false;
bool precise_trig = false;
int draw_distance_cells = 0;
bool draw_distance_full = false;

} // namespace kel::vtr
