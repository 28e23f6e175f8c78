// Module 0x060081F4..0x06008730: hit reactions and scripted motion.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

void f_060081f4();           // side-hit wobble of ViewedCar
void f_06008318();           // side-hit wobble of CurrentCar (computer car)
void f_06008418();           // wreck of ViewedCar with the side-crash script
u32 f_06008460(u32 a);       // wreck of ViewedCar with the player's crash script; a while one runs
u32 f_060084ca(u32 script);  // crash start of ViewedCar with the crash camera
void f_060085b8();           // crash motion step of CurrentCar
void f_06008640();           // wreck reaction and crash motion of CurrentCar (computer car)
void f_060086c0(u32 script); // starts a motion script on CurrentCar
void f_06008730();           // one script step of CurrentCar

uint32_t entry_060081f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008318(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008418(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008460(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060084ca(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060085b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008640(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060086c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06008730(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
