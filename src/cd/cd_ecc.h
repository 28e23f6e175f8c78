// Sector parity of CD MODE1 frames (ECMA-130): the P and Q parity bytes, the
// sync pattern, and the restoring of a frame whose sync and parity were cleared.
#pragma once

#include <cstdint>

namespace kel::cd {

constexpr uint32_t kFrameBytes = 2352;    // one raw sector
constexpr uint32_t kSubcodeBytes = 96;    // subcode stored behind each sector
constexpr uint32_t kChdFrameBytes = 2448; // a sector and its subcode, as the image stores them

constexpr uint32_t kSyncBytes = 12;
constexpr uint32_t kEccPOffset = 2076; // 172 bytes of P parity
constexpr uint32_t kEccPBytes = 172;
constexpr uint32_t kEccQOffset = 2248; // 104 bytes of Q parity
constexpr uint32_t kEccQBytes = 104;

// Writes the P and Q parity of a MODE1 frame from its bytes 12 to 2075.
void cd_generate_ecc(uint8_t* frame);

// Writes the sync pattern (00, ten FF, 00) and recomputes P and Q.
void cd_restore_sync_and_ecc(uint8_t* frame);

// True when the frame's sync pattern and P and Q parity are what they should be.
bool cd_ecc_matches(const uint8_t* frame);

} // namespace kel::cd
