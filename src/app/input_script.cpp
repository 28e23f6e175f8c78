#include "app/input_script.h"

#include "vtr/machine.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace kel::app {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The parts of one script line: START[-END[/PxC]] ITEMS.
struct LineParts {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t period = 1;
    uint64_t count = 1;
    std::string_view items;
};

enum class Match { ok, bad, too_large };

// Reads a run of digits as an unsigned 64-bit number; too_large when it does not fit.
Match read_number(std::string_view text, size_t& i, uint64_t& out) {
    size_t begin = i;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (value > (UINT64_MAX - digit) / 10) overflow = true;
        value = value * 10 + digit;
    }
    if (i == begin) return Match::bad;
    out = value;
    return overflow ? Match::too_large : Match::ok;
}

// Matches the whole line against: blanks, digits, optionally "-" digits and
// optionally "/" digits "x" digits, blanks (at least one), a run without
// blanks, blanks. Written out by hand in one pass: a backtracking regular
// expression engine exhausts the stack on long lines.
Match match_line(std::string_view line, LineParts& parts) {
    size_t i = 0;
    while (i < line.size() && is_space(line[i])) ++i;
    bool too_large = false;
    auto number = [&](uint64_t& out) {
        Match m = read_number(line, i, out);
        if (m == Match::too_large) too_large = true;
        return m != Match::bad;
    };
    if (!number(parts.start)) return Match::bad;
    parts.end = parts.start;
    if (i < line.size() && line[i] == '-') {
        ++i;
        if (!number(parts.end)) return Match::bad;
        if (i < line.size() && line[i] == '/') {
            ++i;
            if (!number(parts.period)) return Match::bad;
            if (i >= line.size() || line[i] != 'x') return Match::bad;
            ++i;
            if (!number(parts.count)) return Match::bad;
        }
    }
    size_t gap = i;
    while (i < line.size() && is_space(line[i])) ++i;
    if (i == gap) return Match::bad;
    size_t items_begin = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i == items_begin) return Match::bad;
    parts.items = line.substr(items_begin, i - items_begin);
    while (i < line.size() && is_space(line[i])) ++i;
    if (i != line.size()) return Match::bad;
    return too_large ? Match::too_large : Match::ok;
}

int axis_index(std::string_view name) {
    if (name == "StickX") return 0;
    if (name == "StickY") return 1;
    if (name == "R") return 2;
    if (name == "L") return 3;
    return -1;
}

// 1 to 5 decimal digits, at most 65535.
bool parse_axis_value(std::string_view text, int32_t& out) {
    if (text.empty() || text.size() > 5) return false;
    int32_t value = 0;
    for (char c : text) {
        if (!is_digit(c)) return false;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return false;
    out = value;
    return true;
}

// The fields of START..END covered by the first C of every P (P > 0).
uint64_t covered_fields(const LineParts& p) {
    if (p.end < p.start || p.count == 0) return 0;
    uint64_t span = p.end - p.start;
    uint64_t per_block = std::min(p.count, p.period);
    uint64_t blocks = span / p.period;
    uint64_t last = std::min(span % p.period + 1, per_block);
    if (blocks > (UINT64_MAX - last) / per_block) return UINT64_MAX;
    return blocks * per_block + last;
}

// Stick values around the middle read as the middle itself.
uint8_t axis_byte(int32_t v, bool stick) {
    if (stick && v >= 32640 && v <= 32767) return 128;
    return static_cast<uint8_t>((static_cast<int64_t>(v) * 510 + 65535) / 131070);
}

} // namespace

int button_bit(std::string_view name) {
    static constexpr struct {
        std::string_view name;
        int bit;
    } table[] = {{"Right", 15}, {"Left", 14}, {"Down", 13}, {"Up", 12}, {"Start", 11},
                 {"A", 10},     {"C", 9},     {"B", 8},     {"R", 7},   {"X", 6},
                 {"Y", 5},      {"Z", 4},     {"L", 3}};
    for (const auto& entry : table)
        if (entry.name == name) return entry.bit;
    return -1;
}

bool parse_input_script(std::string_view text, const std::string& path, InputScript& script,
                        std::string& error) {
    size_t number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(pos, end - pos);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        ++number;
        auto fail = [&](const std::string& what) {
            error = path + ":" + std::to_string(number) + ": " + what;
            return false;
        };

        if (size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        if (std::all_of(line.begin(), line.end(),
                        [](char c) { return c == ' ' || c == '\t' || c == '\r'; }))
            continue;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        LineParts parts;
        Match match = match_line(line, parts);
        if (match == Match::bad) return fail("bad line");
        if (match == Match::too_large) return fail("field number too large");

        std::array<uint16_t, 2> words{};
        std::array<int32_t, 8> axes;
        axes.fill(-1);
        bool any_axis = false;
        std::array<int8_t, 2> modes = {-1, -1};
        bool any_mode = false;

        std::string_view items = parts.items;
        if (!items.empty() && items.back() == ',') items.remove_suffix(1);
        size_t item_pos = 0;
        for (;;) {
            size_t comma = items.find(',', item_pos);
            std::string_view item =
                items.substr(item_pos, comma == std::string_view::npos ? std::string_view::npos
                                                                       : comma - item_pos);
            int player = -1;
            if (item.substr(0, 3) == "P1_") player = 0;
            if (item.substr(0, 3) == "P2_") player = 1;
            if (player < 0) return fail("unknown button " + std::string(item));
            std::string_view name = item.substr(3);
            size_t eq = name.find('=');
            if (eq == std::string_view::npos) {
                if (name == "AnalogMode" || name == "DigitalMode") {
                    modes[player] = name == "AnalogMode" ? 1 : 0;
                    any_mode = true;
                } else {
                    int bit = button_bit(name);
                    if (bit < 0) return fail("unknown button " + std::string(item));
                    words[player] = static_cast<uint16_t>(words[player] | (1u << bit));
                }
            } else {
                int axis = axis_index(name.substr(0, eq));
                int32_t value = 0;
                if (axis < 0 || !parse_axis_value(name.substr(eq + 1), value))
                    return fail("bad axis " + std::string(item));
                axes[player * 4 + axis] = value;
                any_axis = true;
            }
            if (comma == std::string_view::npos) break;
            item_pos = comma + 1;
        }

        if (parts.period == 0) return fail("period 0");
        uint64_t covered = covered_fields(parts);
        if (covered > max_script_fields || script.buttons.size() + covered > max_script_fields) {
            // Counted before anything is stored; overlapping lines are counted twice, which
            // only makes the limit a little stricter.
            return fail("too many fields (at most " + std::to_string(max_script_fields) + ")");
        }
        if (covered == 0) continue;

        auto cover = [&](uint64_t f) {
            auto& entry = script.buttons[f];
            entry[0] |= words[0];
            entry[1] |= words[1];
            if (any_axis) {
                auto [it, added] = script.axes.try_emplace(f);
                if (added) it->second.fill(-1);
                for (size_t k = 0; k < 8; ++k)
                    if (axes[k] >= 0) it->second[k] = axes[k];
            }
            if (any_mode) {
                auto [it, added] = script.modes.try_emplace(f);
                if (added) it->second = {-1, -1};
                for (size_t k = 0; k < 2; ++k)
                    if (modes[k] >= 0) it->second[k] = modes[k];
            }
        };
        uint64_t per_block = std::min(parts.count, parts.period);
        for (uint64_t base = parts.start;;) {
            for (uint64_t k = 0; k < per_block; ++k) {
                cover(base + k);
                if (base + k == parts.end) break;
            }
            if (parts.end - base < parts.period) break;
            base += parts.period;
        }
    }
    return true;
}

bool read_input_script(const std::string& path, InputScript& script, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open input script " + path;
        return false;
    }
    // Read to the end, but never more than a script can sensibly hold (a pipe
    // or a device may have no end).
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            error = "cannot read input script " + path;
            return false;
        }
        if (n == 0) break;
        if (text.size() + static_cast<size_t>(n) > max_script_bytes) {
            ::close(fd);
            error = "input script " + path + " is larger than " +
                    std::to_string(max_script_bytes >> 20) + " MiB";
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return parse_input_script(text, path, script, error);
}

ScriptPads input_script_pads(const InputScript& script, int64_t field) {
    ScriptPads pads;
    const std::array<uint16_t, 2>* held = nullptr;
    const std::array<int32_t, 8>* axes = nullptr;
    if (field >= 0) {
        uint64_t f = static_cast<uint64_t>(field);
        if (auto it = script.buttons.find(f); it != script.buttons.end()) held = &it->second;
        if (auto it = script.axes.find(f); it != script.axes.end()) axes = &it->second;
    }
    for (size_t p = 0; p < 2; ++p) {
        // The mode lasts from the last change at or before the field.
        bool analog = false;
        if (field >= 0) {
            auto it = script.modes.upper_bound(static_cast<uint64_t>(field));
            while (it != script.modes.begin()) {
                --it;
                if (it->second[p] != -1) {
                    analog = it->second[p] == 1;
                    break;
                }
            }
        }
        uint16_t word = held ? (*held)[p] : 0;
        ScriptAnalogPad& pad = pads.analog[p];
        pad.mode = analog ? 1 : 0;
        if (analog) {
            int32_t given[4] = {-1, -1, -1, -1};
            if (axes)
                for (size_t k = 0; k < 4; ++k) given[k] = (*axes)[p * 4 + k];
            if (given[0] >= 0) pad.x = axis_byte(given[0], true);
            if (given[1] >= 0) pad.y = axis_byte(given[1], true);
            if (given[2] >= 0) pad.r = axis_byte(given[2], false);
            if (given[3] >= 0) pad.l = axis_byte(given[3], false);
            if ((word & 0x0080) && given[2] < 0) pad.r = 255;
            if ((word & 0x0008) && given[3] < 0) pad.l = 255;
            word = static_cast<uint16_t>(word & ~0x0088u);
        }
        pads.words[p] = word;
    }
    return pads;
}

void apply_input_script(const InputScript& script, int64_t field, kel::vtr::Machine& machine) {
    ScriptPads pads = input_script_pads(script, field);
    for (size_t p = 0; p < 2; ++p) {
        machine.pads.words[p] = pads.words[p];
        kel::vtr::AnalogPad& analog = machine.pads.analog[p];
        analog.mode = pads.analog[p].mode;
        analog.x = pads.analog[p].x;
        analog.y = pads.analog[p].y;
        analog.r = pads.analog[p].r;
        analog.l = pads.analog[p].l;
    }
}

} // namespace kel::app
