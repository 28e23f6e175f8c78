// Input scripts (.inp): field by field, the buttons held, the analog values
// and the analog/digital mode of the console's two pads.
//
// A line is "START[-END[/PxC]] ITEMS": a field, a range, or a range of which
// the first C fields of every P are covered; ITEMS are comma-separated
// P1_/P2_ names: buttons, AnalogMode, DigitalMode or AXIS=0..65535.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kel::vtr {
class Machine;
}

namespace kel::app {

// One line of a script as a range: the fields start..last of which the first
// `count` of every `period` are covered (period 1, count 1: every field), and
// what the line gives on each of them.
struct ScriptLine {
    uint64_t start = 0;
    uint64_t last = 0; // the last covered field
    uint64_t period = 1;
    uint64_t count = 1; // below period, or both 1
    std::array<uint16_t, 2> words{};
    std::array<int32_t, 8> axes{}; // StickX, StickY, R, L per player; -1 not given
    std::array<int8_t, 2> modes{}; // 1 analog, 0 digital, -1 not given
    bool anyAxis = false;
    bool anyMode = false;
};

// The lines that cover at least one field, in file order, and an index over
// them: a field's lines are found without the fields being stored one by one,
// so a range of any length costs one line.
struct InputScript {
    std::vector<ScriptLine> lines;
    // The index: the sorted starts and ends (last + 1) of the lines; the
    // elementary ranges between them are the leaves of a segment tree whose
    // nodes list the lines spanning them (node k's lines are
    // nodeLines[nodeBegin[k]] .. nodeLines[nodeBegin[k + 1] - 1]).
    std::vector<uint64_t> bounds;
    std::vector<uint32_t> nodeBegin;
    std::vector<uint32_t> nodeLines;
    // Per player, the lines giving that player a mode, by their last field
    // (the latest line kept where several end on one field).
    std::array<std::vector<std::pair<uint64_t, uint32_t>>, 2> modeEnds;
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

// What the lines covering `field` give, combined as the script says: the OR of
// their words, and the axis values and modes of the latest line giving each;
// nothing when no line (or no line with axes, or with modes) covers it.
std::optional<std::array<uint16_t, 2>> script_buttons(const InputScript& script, uint64_t field);
std::optional<std::array<int32_t, 8>> script_axes(const InputScript& script, uint64_t field);
std::optional<std::array<int8_t, 2>> script_modes(const InputScript& script, uint64_t field);

// The pads at script field `field` (negative: nothing held, digital).
ScriptPads input_script_pads(const InputScript& script, int64_t field);

// Writes the pads at script field `field` into the machine's two pad words and
// analog records; the connected bytes and the game's trigger latch are left alone.
void apply_input_script(const InputScript& script, int64_t field, kel::vtr::Machine& machine);

} // namespace kel::app
