// Module 0x0603053C..0x06031340: wheel contact and walls, the player's car against a
// computer car.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// ---- Walls ----
void f_0603053c(u32 callerKind);                                   // wall check of CurrentCar
void f_0603072e(u32 sideIndex, u32 wallAngle, u32 point);          // side wall
void f_06030a06();                                                 // spin countdown
void f_06030a9c(u32 point, u32 wallAngle);                         // hard wall
void f_06030b68(u32 wheelIndex, u32 wallAngle, u32 point);         // wall contact by side
void f_06030dfe(s32 side, bool useAngle, u32 angle, s32 distance); // push back
void f_06030ee0();                                                 // wall-scrape countdown

namespace race {
// The first edge of a wall polygon.
struct WallEdge {
    u32 polygon;
    s32 slope, offset;
    bool zTerm; // the edge has the z term
};
WallEdge wall_edge(u32 point); // of the polygon under a WheelContact
// Distance of the car from the wall edge (octagonal).
s32 wall_distance(u32 car, const WallEdge& edge);
// Starts a spin off the wall; gives the held heading +584.
s32 spin_setup(u32 car, u32 wallAngle);
// The push direction off the wall at point.
void wall_angle(u32 car, u32 point, u32 sideOffset, u32 add);
} // namespace race

// ---- The player's car against a computer car ----
void f_06030fc0(u32 player, u32 other, s32 distance);

uint32_t entry_0603053c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0603072e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06030a06(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06030a9c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06030b68(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06030dfe(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06030ee0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06030fc0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06031340(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
