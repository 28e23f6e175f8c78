// Module 0x0603136E..0x06032158: car-to-car collision, special model drawing.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Model drawing section ----

// out[k] = the Matrix34 at matrix applied to long-form vertex k (12 bytes each).
void transform_model_vertices(u32 matrix, u32 list, u32 out, u32 count);
inline constexpr u32 MainModelVertices = 0x06094FA8;
inline constexpr u32 SecondModelVertices = 0x060961A8;
// Draw a model's polygons from its transformed vertices (main stack, second stack).
void f_06031a28(u32 polygons, u32 bank, u32 count);
void f_06031df4(u32 polygons, u32 bank, u32 count);

// ---- Car-to-car collision ----
void f_060316c4(u32 a, u32 b, s32 distance); // two computer cars
// The player's car against a computer car at least as fast.
void f_0603136e(u32 player, u32 other, s32 distance);

namespace race {
// Radius of a car toward the bearing: CarRadiusTable by the yaw's angle off it.
s32 car_radius(u32 car, u32 yawOffset, s32 bearing);
// Moves a car by distance along the angle, keeping its last position.
void push_car(u32 car, u32 angle, s32 distance);
} // namespace race

uint32_t entry_0603136e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060316c4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06031a28(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06031d8c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06031df4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06032158(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
