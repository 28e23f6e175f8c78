// Module 0x06003000..0x06003A3C: the game's entry, its system initialisation
// with the timer and exception-vector set-up, the distribution of the start-up
// graphics file and the main loop.
#pragma once

#include <cstdint>

namespace kel::vtr {

void f_06003000(); // entry: the system initialisation, then the main loop
void f_060030fc(); // system initialisation
void f_06003218(); // on-chip free-running timer set-up
void f_06003274(); // CPU exception vectors
void f_06003578(); // distribution of the start-up graphics file

// One pass of the main loop: one game frame.
void main_loop_pass();
// The main loop: passes forever.
[[noreturn]] void main_loop();

// Whether state is a race state (16..23, 28..29).
bool is_race_state(uint32_t state);

} // namespace kel::vtr
