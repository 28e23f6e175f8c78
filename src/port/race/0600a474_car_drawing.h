// Module 0x0600A474..0x0600C302: player and rival car drawing, car-to-car collision, race
// camera, world step, second-processor jobs.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Car drawing ----

void f_0600a474(u32 k);            // objects-A model k on the main stack
void f_0600a4aa();                 // car model 1 on the main stack
void f_0600a76c();                 // the alternate vehicle's two attachments
void f_0600a8bc();                 // steps the animation counter of the current car
void f_0600aa98(u32 car, u32 set); // a rival's wheels on the main stack
void f_0600ac44(u32 car, u32 set); // the viewed car's wheels on the second stack
void f_0600afb2();                 // the viewed car on the second stack
void f_0600b340();                 // the alternate vehicle in place of the player car
void f_0600b6a0();                 // rivals of the first processor, main stack
void f_0600b914();                 // rivals of the second processor, second stack

namespace race {
// Car model k with the effects' bank on the second stack; the stack is popped.
void draw_effect_model(u32 k);
} // namespace race

uint32_t entry_0600a474(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600a4aa(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600a76c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600a8bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600aa98(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600ac44(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600afb2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600b340(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600b6a0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600b914(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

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
