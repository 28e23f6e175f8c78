/*
 * Turns a text script of controller input into lines that each cover a range of fields, and works
 * out what both players hold at a given field. Reading goes from read_input_script through
 * parse_input_script to parse_lines, and index_lines then builds the lookup tables. The queries
 * fetch the lines whose ranges hold the field with lines_at, drop those in a gap of their repeat
 * with line_covers, and merge the rest in file order. They rely on the index matching
 * script.lines, so any change to the lines needs index_lines again before the next query.
 * apply_input_script copies the merged result into the machine.
 */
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
    // The defaults describe a line without a repeat: with period 1 and count 1 every field from
    // start to end is covered. items points into the text being parsed and is valid only as long
    // as that text.
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t period = 1;
    uint64_t count = 1;
    std::string_view items;
};

enum class Match { ok, bad, too_large };

// Reads a run of digits as an unsigned 64-bit number; too_large when it does not fit.
Match read_number(std::string_view text, size_t& i, uint64_t& out) {
    // On overflow the loop still consumes the remaining digits, so i ends behind the number and
    // the caller can go on checking the syntax. out then holds a wrapped value that must not be
    // used.
    size_t begin = i;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tests value * 10 + digit > UINT64_MAX without computing it. After 1844674407370955161 a
        // digit 5 still fits, since (UINT64_MAX - 5) / 10 is that same number; for a digit 6 the
        // limit is one lower and the number is refused.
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
    // Remembered rather than returned at once, so a line that is also malformed is reported as
    // bad.
    bool too_large = false;
    auto number = [&](uint64_t& out) {
        Match m = read_number(line, i, out);
        if (m == Match::too_large) too_large = true;
        return m != Match::bad;
    };
    // For "5-9/4x2 P1_A" this reads start 5, end 9, period 4 and count 2; for "5 P1_A" the end
    // becomes the start and one field is covered.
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
    // Anything after the blanks is an error, so "5 P1_A P1_B" fails: items are joined by commas
    // without blanks.
    if (i != line.size()) return Match::bad;
    return too_large ? Match::too_large : Match::ok;
}

// The result is the offset within a player's four slots in the axes array; input_script_pads reads
// them back in the same order as x, y, r and l.
int axis_index(std::string_view name) {
    if (name == "StickX") return 0;
    if (name == "StickY") return 1;
    if (name == "R") return 2;
    if (name == "L") return 3;
    return -1;
}

// 1 to 5 decimal digits, at most 65535.
bool parse_axis_value(std::string_view text, int32_t& out) {
    // The length limit keeps the sum at 99999 or less, well inside int32_t. Leading zeros count
    // towards it: "00007" is accepted, "000007" is not.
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

// The line's covered fields as a range, or false when it covers none (P > 0).
bool line_range(const LineParts& p, ScriptLine& line) {
    if (p.end < p.start || p.count == 0) return false;
    line.start = p.start;
    // A count that reaches the period leaves no gaps, so the line is treated as a plain range up
    // to its end.
    if (p.count >= p.period) {
        line.last = p.end;
        return true;
    }
    const uint64_t span = p.end - p.start;
    line.period = p.period;
    line.count = p.count;
    // last is the last field really covered, not the written end. For 10-30/8x3 the span is 20,
    // giving 10 + 16 + min(4, 2) = 28, because the blocks are 10-12, 18-20 and 26-28. index_lines
    // and lasting_mode depend on this.
    line.last = p.start + span / p.period * p.period + std::min(span % p.period, p.count - 1);
    return true;
}

// Whether a line whose range holds f covers it.
bool line_covers(const ScriptLine& line, uint64_t f) {
    // Needs f between line.start and line.last: below the start the subtraction wraps, and a field
    // past the end is not noticed. Lines from lines_at meet this.
    return (f - line.start) % line.period < line.count;
}

// The lines whose ranges hold f, in file order.
void lines_at(const InputScript& script, uint64_t f, std::vector<uint32_t>& out) {
    out.clear();
    const auto& bounds = script.bounds;
    auto it = std::upper_bound(bounds.begin(), bounds.end(), f);
    if (it == bounds.begin()) return;
    const size_t leaves = bounds.size();
    // The bound at or before f names a leaf, and the leaf and its ancestors together list each
    // matching line once. A field before the first bound has no lines and has returned already.
    for (size_t node = size_t(it - bounds.begin()) - 1 + leaves; node >= 1; node >>= 1)
        for (uint32_t k = script.nodeBegin[node]; k < script.nodeBegin[node + 1]; ++k)
            out.push_back(script.nodeLines[k]);
    // The walk yields lines in tree order, while the queries let later lines override earlier ones
    // and so need file order.
    std::sort(out.begin(), out.end());
}

// Builds the index over the script's lines: a segment tree over the elementary
// ranges between the lines' starts and ends, each line listed at the nodes that
// together span its range, and the lines' last fields per player's mode.
void index_lines(InputScript& script) {
    auto& bounds = script.bounds;
    bounds.clear();
    for (const ScriptLine& line : script.lines) {
        bounds.push_back(line.start);
        // last + 1 would wrap to 0 for a line that runs to UINT64_MAX. Such a line gets no end
        // bound and reaches through the final leaf instead.
        if (line.last != UINT64_MAX) bounds.push_back(line.last + 1);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    const size_t leaves = bounds.size();
    auto leaf = [&](uint64_t f) {
        return size_t(std::lower_bound(bounds.begin(), bounds.end(), f) - bounds.begin());
    };
    // Two passes over the same node walk: count, then fill.
    std::vector<uint32_t> counts(2 * leaves + 1, 0);
    script.nodeLines.clear();
    auto walk = [&](auto&& visit) {
        for (uint32_t i = 0; i < script.lines.size(); ++i) {
            const ScriptLine& line = script.lines[i];
            size_t lo = leaf(line.start) + leaves;
            size_t hi = (line.last == UINT64_MAX ? leaves : leaf(line.last + 1)) + leaves;
            for (; lo < hi; lo >>= 1, hi >>= 1) {
                if (lo & 1) visit(lo++, i);
                if (hi & 1) visit(--hi, i);
            }
        }
    };
    walk([&](size_t node, uint32_t) { ++counts[node]; });
    // The lines of a node are nodeLines[nodeBegin[node]] up to, but not including,
    // nodeLines[nodeBegin[node + 1]]; the extra last entry closes the last node.
    script.nodeBegin.assign(2 * leaves + 1, 0);
    for (size_t node = 0; node < 2 * leaves; ++node)
        script.nodeBegin[node + 1] = script.nodeBegin[node] + counts[node];
    script.nodeLines.resize(script.nodeBegin[2 * leaves]);
    // A copy of the start positions that moves forward as entries are written, leaving nodeBegin
    // itself intact.
    std::vector<uint32_t> fill(script.nodeBegin.begin(), script.nodeBegin.end() - 1);
    walk([&](size_t node, uint32_t i) { script.nodeLines[fill[node]++] = i; });

    for (size_t p = 0; p < 2; ++p) {
        auto& ends = script.modeEnds[p];
        ends.clear();
        for (uint32_t i = 0; i < script.lines.size(); ++i)
            if (script.lines[i].modes[p] != -1) ends.emplace_back(script.lines[i].last, i);
        // Pairs sort by last field and then by line index, so among equal fields the latest line
        // comes last and replaces the others below.
        std::sort(ends.begin(), ends.end());
        // Keep the latest line of each last field.
        std::vector<std::pair<uint64_t, uint32_t>> kept;
        for (const auto& e : ends) {
            if (!kept.empty() && kept.back().first == e.first)
                kept.back() = e;
            else
                kept.push_back(e);
        }
        ends = std::move(kept);
    }
}

// The mode the script has set for player p by field f (-1: none yet): that of
// the latest line covering the latest field at or before f that any line
// giving p a mode covers.
int8_t lasting_mode(const InputScript& script, size_t p, uint64_t f,
                    const std::vector<uint32_t>& holding) {
    bool found = false;
    uint64_t best_field = 0;
    uint32_t best_line = 0;
    // A later field wins, and at the same field the line further down the script wins.
    auto offer = [&](uint64_t field, uint32_t line) {
        if (!found || field > best_field || (field == best_field && line > best_line)) {
            found = true;
            best_field = field;
            best_line = line;
        }
    };
    // Lines that ended before f.
    const auto& ends = script.modeEnds[p];
    // Finds the first entry ending at or after f, so the one before it ended earlier than f. That
    // single entry is enough, because ends is sorted and has one line per field.
    auto it = std::lower_bound(ends.begin(), ends.end(), std::pair<uint64_t, uint32_t>{f, 0});
    if (it != ends.begin()) {
        --it;
        offer(it->first, it->second);
    }
    // Lines whose range holds f: f itself when covered, else the end of the
    // block before it.
    for (uint32_t i : holding) {
        const ScriptLine& line = script.lines[i];
        if (line.modes[p] == -1) continue;
        const uint64_t offset = f - line.start;
        if (offset % line.period < line.count)
            offer(f, i);
        else
            offer(line.start + offset / line.period * line.period + line.count - 1, i);
    }
    return found ? script.lines[best_line].modes[p] : int8_t(-1);
}

// Stick values around the middle read as the middle itself.
uint8_t axis_byte(int32_t v, bool stick) {
    // Without this case 32640 to 32767 would scale to 127, while 32768 gives 128.
    if (stick && v >= 32640 && v <= 32767) return 128;
    // Scales 0..65535 to 0..255 rounded to nearest: 0 gives 0 and 65535 gives 255.
    return static_cast<uint8_t>((static_cast<int64_t>(v) * 510 + 65535) / 131070);
}

} // namespace

// Names are matched with case, and an unknown one gives -1. Bits 7 and 3, R and L, are the ones
// input_script_pads takes out of the word in analog mode.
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

namespace {

bool parse_lines(std::string_view text, const std::string& path, InputScript& script,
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

        // A "#" starts a comment anywhere in the line, even within an item.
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
        // -1 stands for "not given", since 0 is a valid axis value and a valid mode.
        axes.fill(-1);
        bool any_axis = false;
        std::array<int8_t, 2> modes = {-1, -1};
        bool any_mode = false;

        std::string_view items = parts.items;
        // One trailing comma is allowed. "P1_A,," still leaves an empty item, which fails as an
        // unknown button.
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
                    // Buttons in one line add up, whereas a repeated mode or axis keeps its last
                    // value.
                    words[player] = static_cast<uint16_t>(words[player] | (1u << bit));
                }
            } else {
                int axis = axis_index(name.substr(0, eq));
                int32_t value = 0;
                if (axis < 0 || !parse_axis_value(name.substr(eq + 1), value))
                    return fail("bad axis " + std::string(item));
                // Four slots per player: P1_StickX goes to slot 0 and P2_L to 1 * 4 + 3 = 7.
                axes[player * 4 + axis] = value;
                any_axis = true;
            }
            if (comma == std::string_view::npos) break;
            item_pos = comma + 1;
        }

        // Checked before line_range, which would otherwise take a period of 0 for a range without
        // gaps.
        if (parts.period == 0) return fail("period 0");
        ScriptLine covered;
        // A line such as "9-5 P1_A" covers nothing and is dropped without an error, but only after
        // its items have been checked.
        if (!line_range(parts, covered)) continue;
        covered.words = words;
        covered.axes = axes;
        covered.modes = modes;
        covered.anyAxis = any_axis;
        covered.anyMode = any_mode;
        script.lines.push_back(covered);
    }
    return true;
}

} // namespace

bool parse_input_script(std::string_view text, const std::string& path, InputScript& script,
                        std::string& error) {
    // Lines are appended to whatever the script already holds, and those read before an error stay
    // in it. The index is built even on failure so that it matches them.
    const bool ok = parse_lines(text, path, script, error);
    index_lines(script);
    return ok;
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
        // A read interrupted by a signal has transferred nothing and is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            error = "cannot read input script " + path;
            return false;
        }
        if (n == 0) break;
        // Tested before appending, so text does not grow past the limit; a script of exactly
        // max_script_bytes is accepted.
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

std::optional<std::array<uint16_t, 2>> script_buttons(const InputScript& script, uint64_t field) {
    std::vector<uint32_t> holding;
    lines_at(script, field, holding);
    std::optional<std::array<uint16_t, 2>> out;
    for (uint32_t i : holding) {
        const ScriptLine& line = script.lines[i];
        if (!line_covers(line, field)) continue;
        // Any covering line makes the result present, even one with only axes or modes, which then
        // adds no buttons. Nothing is returned only when no line covers the field.
        if (!out) out.emplace();
        (*out)[0] |= line.words[0];
        (*out)[1] |= line.words[1];
    }
    return out;
}

namespace {

std::optional<std::array<int32_t, 8>> axes_at(const InputScript& script, uint64_t field,
                                              const std::vector<uint32_t>& holding) {
    std::optional<std::array<int32_t, 8>> out;
    for (uint32_t i : holding) {
        const ScriptLine& line = script.lines[i];
        if (!line.anyAxis || !line_covers(line, field)) continue;
        // Lines without axes do not count here, so a result means at least one axis was given; the
        // rest stay at -1. Later lines override earlier ones axis by axis.
        if (!out) out.emplace().fill(-1);
        for (size_t k = 0; k < 8; ++k)
            if (line.axes[k] >= 0) (*out)[k] = line.axes[k];
    }
    return out;
}

} // namespace

std::optional<std::array<int32_t, 8>> script_axes(const InputScript& script, uint64_t field) {
    std::vector<uint32_t> holding;
    lines_at(script, field, holding);
    return axes_at(script, field, holding);
}

// Reports only modes set by lines covering this very field; input_script_pads uses lasting_mode
// instead, where a mode stays in force after its line.
std::optional<std::array<int8_t, 2>> script_modes(const InputScript& script, uint64_t field) {
    std::vector<uint32_t> holding;
    lines_at(script, field, holding);
    std::optional<std::array<int8_t, 2>> out;
    for (uint32_t i : holding) {
        const ScriptLine& line = script.lines[i];
        if (!line.anyMode || !line_covers(line, field)) continue;
        if (!out) out = std::array<int8_t, 2>{-1, -1};
        for (size_t k = 0; k < 2; ++k)
            if (line.modes[k] != -1) (*out)[k] = line.modes[k];
    }
    return out;
}

ScriptPads input_script_pads(const InputScript& script, int64_t field) {
    ScriptPads pads;
    std::array<uint16_t, 2> held{};
    std::optional<std::array<int32_t, 8>> axes;
    std::array<int8_t, 2> modes = {-1, -1};
    // A negative field lies before the script: no buttons, no axes and mode 0 for both players.
    if (field >= 0) {
        const uint64_t f = static_cast<uint64_t>(field);
        std::vector<uint32_t> holding;
        lines_at(script, f, holding);
        for (uint32_t i : holding) {
            const ScriptLine& line = script.lines[i];
            if (!line_covers(line, f)) continue;
            held[0] |= line.words[0];
            held[1] |= line.words[1];
        }
        axes = axes_at(script, f, holding);
        // A mode lasts from the last change at or before the field.
        for (size_t p = 0; p < 2; ++p) modes[p] = lasting_mode(script, p, f, holding);
    }
    for (size_t p = 0; p < 2; ++p) {
        // Without a mode from the script (-1) the pad counts as digital, and the axes are then
        // ignored.
        const bool analog = modes[p] == 1;
        uint16_t word = held[p];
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
            // In analog mode a held R or L button means a fully pressed trigger, unless the script
            // gives that axis a value; even a given 0 wins over the button.
            if ((word & 0x0080) && given[2] < 0) pad.r = 255;
            if ((word & 0x0008) && given[3] < 0) pad.l = 255;
            // Clears the R and L bits, as the triggers are now carried by pad.r and pad.l. In
            // digital mode they stay in the word.
            word = static_cast<uint16_t>(word & ~0x0088u);
        }
        pads.words[p] = word;
    }
    return pads;
}

// Overwrites the words, modes and axes of both pads on each call, so nothing held at an earlier
// field lingers.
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
