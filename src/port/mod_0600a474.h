// Module 0x0600A474..0x0600C302: player and rival car drawing, car-to-car collision, race
// camera, world step, slave jobs.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Race camera ----

void f_0600bb94(); // camera of one race frame for ViewedCar
void f_0600bf70(); // camera pitch
// Distance changes of the camera during the crash motion of the car.
void crash_camera_step(u32 car);

uint32_t entry_0600bb94(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600bf70(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
