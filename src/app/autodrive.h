// The automatic driver of the run command: once a game tick during a race it
// reads the player's car and the course line from work RAM and makes pad 1's
// word (steering, accelerator C, brake B). It keeps a lane between the course
// edges, moves aside for cars ahead and slows before sharp bends.
#pragma once

#include "app/run_files.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kel::vtr {
class Machine;
}

namespace kel::app {

// Each a key of "--autodrive key=value,...".
struct AutodriveParams {
    double look = 3.0;      // segments ahead of the car's where the aim point lies
    double lane = 2.0;      // preferred lane, in lateral points (0..7)
    double dead = 0.04;     // dead band of the steering value (radians)
    double kd = 1.0;        // weight of the change of the steering error
    double lift = 0.6;      // steering error above which the accelerator is released
    double cl = 6.0;        // segments ahead where the bend is measured
    double curv = 0.8;      // bend angle above which the speed limits apply
    double vlift = 250000;  // speed above which C is released in a bend
    double vbrake = 300000; // speed above which B is pressed in a bend
    double ahead = 4000000; // distance ahead within which other cars count
    double back = 300000;   // distance behind within which other cars count
    double clear = 2.0;     // lateral clearance beyond which a free lane scores no better
    double lstep = 0.15;    // largest change of the current lane per step
};

// Reads "key=value,..." over params (empty items skipped, later items win).
// Fails with "autodrive: '<item>' is not key=value" or
// "autodrive: unknown key '<key>'".
bool parse_autodrive(std::string_view text, AutodriveParams& params, std::string& error);

struct AutodriveState {
    TextFile file; // autodrive.tsv, or none
    AutodriveParams params;
    bool enabled = false;
    bool active = false; // in the race state
    uint32_t lastRaceTime = 0;
    uint16_t lastWord = 0;
    double lane = 0;
    double previousError = 0;
    bool hasPrevious = false;
};

inline constexpr char kAutodriveHeader[] =
    "clock\tlap\tsection\tspeed\terr\tbend\twall\tspin\tlane\tcars\tpad\n";

// Pad words of the driver.
inline constexpr uint16_t kPadRight = 0x8000;
inline constexpr uint16_t kPadLeft = 0x4000;
inline constexpr uint16_t kPadC = 0x0200;
inline constexpr uint16_t kPadB = 0x0100;

// One decision: true with word set when the driver drives now; false outside
// the race (the caller then leaves the pad alone).
bool autodrive_step(AutodriveState& state, vtr::Machine& machine, uint16_t& word);

// Whether any of the four wall words of the car at address has bit 7 set.
bool car_touches_wall(vtr::Machine& machine, uint32_t car);

} // namespace kel::app
