// Input scripts (.inp): field by field, the buttons held, the analog values
// and the analog/digital mode of the console's two pads.
//
// A line is "START[-END[/PxC]] ITEMS": a field, a range, or a range of which
// the first C fields of every P are covered; ITEMS are comma-separated
// P1_/P2_ names: buttons, AnalogMode, DigitalMode or AXIS=0..65535.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace kel::vtr {
class Machine;
}

namespace kel::app {

struct InputScript {
    std::map<uint64_t, std::array<uint16_t, 2>> buttons; // OR of every covering line
    std::map<uint64_t, std::array<int32_t, 8>> axes; // StickX, StickY, R, L per player; -1 unset
    std::map<uint64_t, std::array<int8_t, 2>> modes; // 1 analog, 0 digital, -1 unchanged
};

// The pad state a script writes for one field: what the machine's two pad
// words and analog records take.
struct ScriptAnalogPad {
    uint8_t mode = 0; // 1 analog, 0 digital
    uint8_t x = 128;
    uint8_t y = 128;
    uint8_t r = 0;
    uint8_t l = 0;
};

struct ScriptPads {
    std::array<uint16_t, 2> words{};
    std::array<ScriptAnalogPad, 2> analog{};
};

// Most fields a script may cover, so that a mistyped range cannot fill the memory.
constexpr size_t max_script_fields = size_t{1} << 21;
// Largest script file read.
constexpr size_t max_script_bytes = size_t{64} << 20;

// The pad-word bit of a button name (case-sensitive), or -1.
int button_bit(std::string_view name);

// Parses a script's text; path names it in messages ("<path>:<line>: ...").
// On failure the lines before the bad one stay in script.
bool parse_input_script(std::string_view text, const std::string& path, InputScript& script,
                        std::string& error);

// Reads a script file (script passed empty).
bool read_input_script(const std::string& path, InputScript& script, std::string& error);

// The pads at script field `field` (negative: nothing held, digital).
ScriptPads input_script_pads(const InputScript& script, int64_t field);

// Writes the pads at script field `field` into the machine's two pad words and
// analog records; the connected bytes and the game's trigger latch are left alone.
void apply_input_script(const InputScript& script, int64_t field, kel::vtr::Machine& machine);

} // namespace kel::app
