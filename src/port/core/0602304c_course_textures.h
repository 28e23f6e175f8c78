// Module 0x0602304C..0x0602382C: ZRA1 command building: the course texture set-ups and the
// fixed registration list of the TextureTable.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

void f_0602304c(); // course 0 textures
u32 f_06023290();  // course 1 textures; gives the last colour base
void f_06023574(); // course 2 textures
void f_0602382c(); // fixed registration list
// Its first two lists, which the name-entry screen registers too: the 52 fixed textures
// (ids 1..10, 16..57) and their 52 aliases (ids 65..74, 80..121).
void register_fixed_textures();
void alias_fixed_textures();

inline constexpr u32 CourseColourBaseWord = 0x0607886C;

uint32_t entry_0602304c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06023290(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06023574(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0602382c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
