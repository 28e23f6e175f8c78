// The CD drive's table of contents and audio play state, as the console's
// drive keeps them. Frame addresses count 75 frames a second; the first track,
// its pregap included, begins at 150.
#pragma once

#include <array>
#include <cstdint>

namespace kel::cd {

struct CdTocEntry {
    uint32_t start = 0; // first frame after the pregap
    uint32_t end = 0;   // first frame after the track; 0 = no such track
};

// Entry n for track n (1..99); entry 0 is unused.
struct CdToc {
    std::array<CdTocEntry, 100> entries{};
};

struct CdDriveState {
    CdToc toc;
    uint8_t status = 1; // 1 paused or stopped, 3 playing
    uint8_t track = 1;
    uint8_t index = 1;
    uint8_t repeat = 0; // repeats still to play; 15 = endless
    uint32_t position = 150;
    uint32_t repeatStart = 150;
    uint32_t end = 150;
    uint32_t remainder = 0; // 60000-based fraction of the per-field advance
};

} // namespace kel::cd
