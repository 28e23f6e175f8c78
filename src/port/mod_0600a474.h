// Module 0x0600A474..0x0600C302: player and rival car drawing, car-to-car collision, race
// camera, world step, second-processor jobs.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Race camera ----

void f_0600bb94(); // camera of one race frame for ViewedCar
void f_0600bf70(); // camera pitch
// Distance changes of the camera during the crash motion of the car.
void crash_camera_step(u32 car);

// ---- World step and scene drivers ----

void f_0600bffc(); // world step of a race frame
u32 f_0600c170();  // second processor's job of the race frame; the last course-list result
void f_0600c218(); // scene driver of the pit-stop frame
void f_0600c286(); // second processor's job of the pit-stop frame

uint32_t entry_0600bb94(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600bf70(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600bffc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600c170(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600c218(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600c286(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);


// ---- Car-to-car sweep ----
void f_0600a914(); // pairs of cars close enough to touch, and their responses

namespace race {
// Octagonal distance between two cars: the larger axis gap plus a quarter of the smaller.
s32 octagonal_distance(u32 a, u32 b);
} // namespace race

uint32_t entry_0600a914(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Course-side object models (the main stack) ----
u32 f_0600a4ca(u32 k);  // course model k of CourseNumber (nothing above course 2); 0
void f_0600a5b2(u32 k); // objects-B model k

uint32_t entry_0600a4ca(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600a5b2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
