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
void f_0600dfd0();        // all cars: pit entry
void f_0600e060();        // all cars: pit stop

// ---- Race reset and scene load ----
void f_0600eb14(); // race reset: cars cleared and placed, race words cleared
void f_0600ec78(); // scene graphics: file, textures, colours and screens; waits one frame

// ---- Race order, laps, checkpoints and level of detail ----
u32 f_0600d31c(u32, u32, u32, u32); // race order step of a frame (inline entry)
void f_0600d37c();                  // one sorting pass of the distance list; places
void f_0600d3c4();                  // course-order ring and its links
void f_0600d50c();                  // level of detail and segment bits
void f_0600d780(u32 skip);          // lap counting of CurrentCar
void f_0600d84c();                  // progress marker
void f_0600d8a4(u32 skip);          // checkpoint scan
void f_0600d9bc(u32 n);             // mark a pass (0 the line, k checkpoint k)
void f_0600d92c();                  // lap completed
void f_0600db64();                  // time extension on a pass event
void f_0600da7c();                  // wrong-way test
u32 f_0600db9e();                   // wrong-way message and voice
u32 f_0600dcc8();                   // crossing time at the line; CourseNumber
void f_0600dd88(u32 n);             // crossing time at checkpoint n

namespace race {
// Engine value of a speed: about speed / 40 in 16.16 units.
s32 engine_value_of_speed(s32 speed);
// The viewed car's grid cell, its ground contact and, when asked, its four wheel samples.
void viewed_car_ground_contact(bool wheelSamples);
// Crossing time of the car at a timing point, interpolated by its speed.
void line_crossing_time(u32 car, u32 point);
} // namespace race

uint32_t entry_0600d31c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600d37c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600d3c4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600d50c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600d780(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600d84c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600d8a4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600d9bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600d92c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600db64(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600da7c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600db9e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600dc74(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600dcc8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600dd88(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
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
uint32_t entry_0600dfd0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600e060(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600eb14(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600ec78(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
