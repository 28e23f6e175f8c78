// Module 0x0600D266..0x0600EC78: race order and level of detail, car update loops, course
// load and start grid.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Start grid ----
void f_0600d280(); // clears and fills the two RaceOrder lists
void f_0600e1d4(); // places CurrentCar at its start point

// ---- Car update loops ----
void f_0600de40();        // all cars: attract race and scripted car scene
void f_0600de54();        // all cars: race intro
void f_0600de70();        // all cars: race frame
void f_0600df66();        // all cars: goal run
u32 f_0600e0c0();         // opponent loop; R0 = 0
void f_0600e410();        // the viewed car driven like an opponent
void f_0600e4f2();        // player-car update of ViewedCar
void f_0600e71a();        // opponent update of CurrentCar
void f_0600e906();        // opponent update of CurrentCar in the race intro
void f_0600e99c();        // viewed-car update in the race intro
void f_0600ea18(u32 car); // off-course rescue check

namespace race {
// Engine value of a speed: about speed / 40 in 16.16 units.
s32 engine_value_of_speed(s32 speed);
// The viewed car's grid cell, its ground contact and, when asked, its four wheel samples.
void viewed_car_ground_contact(bool wheelSamples);
} // namespace race

uint32_t entry_0600d280(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600e1d4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600de40(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600de54(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600de70(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600df66(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600e0c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600e410(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600e4f2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600e71a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600e906(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600e99c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600ea18(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
