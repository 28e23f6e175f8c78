// Module 0x060349C4..0x06034E58: the game's CD-block calls for CD music (seek
// and pause, play, status report) on the machine's drive state, and the
// peripheral start.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

// CdPosition: +0 u32 kind (1 frame address, 2 track, other = current
// position), +4 u32 frame address (low 24 bits) or u8 track, u8 index.
// CdPlayRequest: +0 start CdPosition, +8 end CdPosition, +16 u8 play mode.
inline constexpr uint32_t kCdPositionFrame = 1;
inline constexpr uint32_t kCdPositionTrack = 2;

// The frame address that the CdPosition at block names, or fallback.
uint32_t resolve_cd_position(uint32_t block, uint8_t wantEnd, uint32_t fallback);
// Seeks to the CdPosition at block (the status is left to the caller).
void f_06034dea(uint32_t block);
// Plays the CdPlayRequest at request.
void f_06034d1c(uint32_t request);
// Writes the 12-byte CdStatusReport at report.
int32_t f_060349c4(uint32_t report);

// ---- Peripheral start ----
// Sends the two ORMA commands of the game's data; gives the flag's bit 0 afterwards.
u8 f_06034e58();

uint32_t entry_06034e58(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
