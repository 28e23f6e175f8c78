/*
 * Tests a text format that scripts two controllers by field number, from parsing up to the pads of
 * a machine. A line names a field or a range, optionally with a period and count, and lists
 * buttons, axis values and modes. Buttons and axis values apply only on covered fields, while a
 * mode lasts until its next change. The script_ lookups say what the lines give for one field,
 * input_script_pads turns that into pad state, and apply_input_script stores it in the machine. A
 * plain field-by-field expansion is the reference for the range logic.
 */
#include "app/input_script.h"

#include "fixtures/temp_dir.h"
#include "vtr/machine.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace kel::app {
namespace {

// EXPECT is used because ASSERT does not compile in a function that returns a value. After a
// failure the script still holds the lines before the bad one.
InputScript parse_ok(std::string_view text) {
    InputScript script;
    std::string error;
    EXPECT_TRUE(parse_input_script(text, "t.inp", script, error)) << text << ": " << error;
    return script;
}

std::string parse_error(std::string_view text) {
    InputScript script;
    std::string error;
    EXPECT_FALSE(parse_input_script(text, "t.inp", script, error)) << text;
    return error;
}

// The covered fields among from..to.
std::vector<uint64_t> fields_of(const InputScript& script, uint64_t from = 0, uint64_t to = 1000) {
    std::vector<uint64_t> out;
    // The exit test sits between the visit and ++f, so to is included and may be UINT64_MAX, where
    // a condition f <= to would hold forever. from must not be above to.
    for (uint64_t f = from;; ++f) {
        if (script_buttons(script, f)) out.push_back(f);
        if (f == to) break;
    }
    return out;
}

constexpr uint64_t top = UINT64_MAX;

TEST(InputScriptTest, RangesAndPeriods) {
    struct Case {
        const char* line;
        std::vector<uint64_t> fields;
    };
    // An end below the start and a count of 0 cover nothing, without an error; a count above the
    // period covers the whole range. In 0-9/4x2 a field is covered when its distance from the
    // start, modulo 4, is below 2: 0, 1, 4, 5, 8 and 9.
    const Case cases[] = {
        {"7 P1_A", {7}},
        {"  3-6\tP1_A  ", {3, 4, 5, 6}},
        {"5-3 P1_A", {}},
        {"0-9/3x0 P1_A", {}},
        {"0-9/3x5 P1_A", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"0-9/4x2 P1_A", {0, 1, 4, 5, 8, 9}},
    };
    for (const Case& c : cases) EXPECT_EQ(fields_of(parse_ok(c.line)), c.fields) << c.line;

    // At the top of the field numbers.
    EXPECT_EQ(fields_of(parse_ok("18446744073709551614-18446744073709551615 P1_A"), top - 9, top),
              (std::vector<uint64_t>{top - 1, top}));
    // The range starts at top - 5 and only six fields remain, so the next period would start at
    // top + 995. That does not fit in 64 bits and must not wrap round to a small field number.
    EXPECT_EQ(
        fields_of(parse_ok("18446744073709551610-18446744073709551615/1000x1 P1_A"), top - 9, top),
        (std::vector<uint64_t>{top - 5}));

    InputScript periodic = parse_ok("100-400/60x10 P1_B\n");
    std::vector<uint64_t> expected;
    for (uint64_t start : {100, 160, 220, 280, 340})
        for (uint64_t f = start; f < start + 10; ++f) expected.push_back(f);
    // 400 is the sixth start and also the end of the range, so only the first of its ten fields is
    // covered.
    expected.push_back(400);
    EXPECT_EQ(fields_of(periodic), expected);
    EXPECT_EQ(script_buttons(periodic, 400), (std::array<uint16_t, 2>{0x0100, 0}));
}

// The script as fields, following the format's rules word for word: every line
// written out over each field it covers. For well-formed lines only.
struct FieldByField {
    // Each covered field has an entry here, even when both words are 0. The two maps below have
    // entries only where a line gives an axis or a mode, and -1 marks what no line set.
    std::map<uint64_t, std::array<uint16_t, 2>> buttons;
    std::map<uint64_t, std::array<int32_t, 8>> axes;
    std::map<uint64_t, std::array<int8_t, 2>> modes;
};

FieldByField field_by_field(const std::vector<std::string>& lines) {
    FieldByField out;
    for (const std::string& text : lines) {
        std::istringstream in(text);
        std::string range, items;
        in >> range >> items;
        uint64_t start = 0, end = 0, period = 1, count = 1;
        char dash = 0, slash = 0, x = 0;
        std::istringstream r(range);
        r >> start;
        end = start;
        // For a lone number the read of dash fails and the stream stays failed, so the slash test
        // fails too and end keeps the value of start. For 3-40/7x3 the numbers read are 3, 40, 7
        // and 3.
        if (r >> dash) r >> end;
        if (r >> slash) r >> period >> x >> count;
        std::array<uint16_t, 2> words{};
        std::array<int32_t, 8> axes;
        axes.fill(-1);
        std::array<int8_t, 2> modes = {-1, -1};
        bool anyAxis = false, anyMode = false;
        std::istringstream list(items);
        for (std::string item; std::getline(list, item, ',');) {
            const size_t p = item[1] == '1' ? 0 : 1;
            const std::string name = item.substr(3);
            if (const size_t eq = name.find('='); eq != std::string::npos) {
                const std::string axis = name.substr(0, eq);
                // Each pad has four slots in the order StickX, StickY, R, L, so P2_StickY goes to
                // slot 1 * 4 + 1 = 5. A name that is none of the first three counts as L.
                const size_t k = axis == "StickX" ? 0 : axis == "StickY" ? 1 : axis == "R" ? 2 : 3;
                axes[p * 4 + k] = std::stoi(name.substr(eq + 1));
                anyAxis = true;
            } else if (name == "AnalogMode" || name == "DigitalMode") {
                modes[p] = name == "AnalogMode" ? 1 : 0;
                anyMode = true;
            } else {
                // button_bit returns -1 for a mode name, so modes must be handled before this
                // shift.
                words[p] |= uint16_t(1u << button_bit(name));
            }
        }
        for (uint64_t f = start; f <= end; ++f) {
            // In 3-40/7x3 field 11 gives 8 % 7 = 1 and is covered, while field 6 gives 3 and is
            // skipped.
            if ((f - start) % period >= count) continue;
            // operator[] creates a zero entry, so a line without buttons still marks its fields as
            // covered. Overlapping lines add their bits.
            out.buttons[f][0] |= words[0];
            out.buttons[f][1] |= words[1];
            if (anyAxis) {
                auto [it, added] = out.axes.try_emplace(f);
                // A new entry starts as zeros, and 0 is a valid axis value, so it is filled with
                // -1 first. An existing entry keeps what earlier lines gave.
                if (added) it->second.fill(-1);
                for (size_t k = 0; k < 8; ++k)
                    if (axes[k] >= 0) it->second[k] = axes[k];
            }
            if (anyMode) {
                auto [it, added] = out.modes.try_emplace(f, std::array<int8_t, 2>{-1, -1});
                for (size_t k = 0; k < 2; ++k)
                    if (modes[k] >= 0) it->second[k] = modes[k];
            }
        }
    }
    return out;
}

// Ranges, periods and overlapping lines give, field by field, what the lines
// written out over each of their fields give; the modes last from one change
// to the next across the gaps of periodic lines.
TEST(InputScriptTest, RangesGiveWhatTheirFieldsGive) {
    // In the second script 40-47/5x2 covers 40, 41, 45 and 46. The P1_DigitalMode line on 47 is
    // therefore the last change for that pad, which stays digital from there on although the
    // analog line comes later in the text.
    const std::vector<std::vector<std::string>> scripts = {
        {"0 P1_AnalogMode", "3-40/7x3 P1_DigitalMode,P2_AnalogMode", "5-30 P1_R,P1_StickX=100",
         "10-60/5x2 P1_AnalogMode,P1_R=9,P2_L", "12-20/4x1 P1_StickX=40000,P2_DigitalMode",
         "20-25 P2_A", "22 P2_StickY=7,P2_A"},
        // Two mode lines ending on one field: the later one lasts.
        {"8-16/4x1 P2_AnalogMode", "14-16 P2_DigitalMode", "30-50/10x1 P2_AnalogMode",
         "35-35 P2_DigitalMode", "2-70/3x2 P1_B",
         // A periodic line whose end falls in a gap ends on its last covered field.
         "47 P1_DigitalMode", "40-47/5x2 P1_AnalogMode"},
        {"0-99/9x4 P1_AnalogMode", "1-99/9x4 P1_DigitalMode", "50-60 P1_Up", "0-100/2x1 P2_Start",
         "1-100/2x1 P2_X"},
    };
    for (const auto& lines : scripts) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        SCOPED_TRACE(text);
        const InputScript script = parse_ok(text);
        const FieldByField want = field_by_field(lines);
        // This carries the last mode from field to field, so it must be set up outside the loop.
        // input_script_pads is given only the script and a field number and has to find the same
        // change by itself.
        std::array<int8_t, 2> mode = {-1, -1};
        for (uint64_t f = 0; f < 120; ++f) {
            SCOPED_TRACE(f);
            auto b = want.buttons.find(f);
            EXPECT_EQ(script_buttons(script, f),
                      b == want.buttons.end() ? std::nullopt : std::optional(b->second));
            auto a = want.axes.find(f);
            EXPECT_EQ(script_axes(script, f),
                      a == want.axes.end() ? std::nullopt : std::optional(a->second));
            auto m = want.modes.find(f);
            EXPECT_EQ(script_modes(script, f),
                      m == want.modes.end() ? std::nullopt : std::optional(m->second));
            if (m != want.modes.end())
                for (size_t p = 0; p < 2; ++p)
                    if (m->second[p] != -1) mode[p] = m->second[p];
            const ScriptPads pads = input_script_pads(script, int64_t(f));
            for (size_t p = 0; p < 2; ++p) EXPECT_EQ(pads.analog[p].mode, mode[p] == 1) << p;
        }
    }
}

// A range of any length is one line: the whole range of field numbers and two
// million fields load like one field.
TEST(InputScriptTest, LongRangesStayRanges) {
    // The third line makes pad 2 analog on multiples of 1000000 and the fourth makes it digital on
    // field 5. The pad is thus digital from 5 through 999999 and analog again from 1000000. Its B
    // bit is set on even fields up to 2097150.
    const InputScript script = parse_ok("0-18446744073709551615 P1_A\n0-2097151/2x1 P2_B\n"
                                        "0-18446744073709551615/1000000x1 P2_AnalogMode\n"
                                        "5 P2_DigitalMode\n");
    EXPECT_EQ(script.lines.size(), 4u);
    const struct {
        uint64_t field;
        std::array<uint16_t, 2> words;
        uint8_t mode2;
    } cases[] = {
        {0, {0x0400, 0x0100}, 1},  {4, {0x0400, 0x0100}, 1},       {5, {0x0400, 0}, 0},
        {999999, {0x0400, 0}, 0},  {1000000, {0x0400, 0x0100}, 1}, {2097150, {0x0400, 0x0100}, 1},
        {2097151, {0x0400, 0}, 1}, {2097152, {0x0400, 0}, 1},      {top, {0x0400, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(script_buttons(script, c.field), c.words);
        // input_script_pads takes a signed field number, so top can be checked only through the
        // script_ lookups.
        if (c.field <= uint64_t(INT64_MAX)) {
            EXPECT_EQ(input_script_pads(script, int64_t(c.field)).analog[1].mode, c.mode2);
        }
    }
    EXPECT_EQ(script_modes(script, top), std::nullopt);
}

TEST(InputScriptTest, BadLinesAndItems) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Line numbers count blank lines too. Items are checked before the period, so 3-9/0x1 with the
    // unknown P1_Q reports the button and not the period. An empty item between commas is an
    // error, though a single trailing comma is accepted. 18446744073709551616 is one more than 64
    // bits can hold.
    const Case cases[] = {
        {"P1_A", "t.inp:1: bad line"},
        {"\n\n10", "t.inp:3: bad line"},
        {"10-P1_A", "t.inp:1: bad line"},
        {"10- P1_A", "t.inp:1: bad line"},
        {"10-20/5 P1_A", "t.inp:1: bad line"},
        {"10-20/x2 P1_A", "t.inp:1: bad line"},
        {"10/5x2 P1_A", "t.inp:1: bad line"},
        {"-3 P1_A", "t.inp:1: bad line"},
        {"10 P1_A P1_B", "t.inp:1: bad line"},
        {"10 P1_A\x0bP1_B", "t.inp:1: bad line"},
        {"1x P1_A", "t.inp:1: bad line"},
        {"18446744073709551616 P1_A", "t.inp:1: field number too large"},
        {"10 A", "t.inp:1: unknown button A"},
        {"10 P1_a", "t.inp:1: unknown button P1_a"},
        {"10 P3_A", "t.inp:1: unknown button P3_A"},
        {"10 P1_A,,P1_B", "t.inp:1: unknown button "},
        {"10 P1_", "t.inp:1: unknown button P1_"},
        {"10 P1_StickX=065535", "t.inp:1: bad axis P1_StickX=065535"},
        {"10 P1_StickX=-1", "t.inp:1: bad axis P1_StickX=-1"},
        {"10 P1_StickX=65536", "t.inp:1: bad axis P1_StickX=65536"},
        {"10 P1_StickX=", "t.inp:1: bad axis P1_StickX="},
        {"10 P1_Up=5", "t.inp:1: bad axis P1_Up=5"},
        {"3-9/0x1 P1_A", "t.inp:1: period 0"},
        {"3-9/0x1 P1_Q", "t.inp:1: unknown button P1_Q"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;

    // Lines before the bad one stay.
    InputScript script;
    std::string error;
    EXPECT_FALSE(parse_input_script("1 P1_A\n2 nope\n3 P1_B\n", "t.inp", script, error));
    // Parsing stops at the bad line, so field 3 is not covered although its line is valid.
    EXPECT_EQ(fields_of(script), (std::vector<uint64_t>{1}));
}

TEST(InputScriptTest, LongLinesAreMatchedWithoutRecursion) {
    // A matcher that went one call deeper per character or item could run out of stack at this
    // length. Repeating P1_B sets the same bit again, so the word is just 0x0400 | 0x0100 =
    // 0x0500.
    std::string items = "10 P1_A";
    while (items.size() < 100000) items += ",P1_B";
    InputScript script = parse_ok(items + "\n");
    EXPECT_EQ(script_buttons(script, 10), (std::array<uint16_t, 2>{0x0500, 0}));

    EXPECT_EQ(parse_error("10 " + std::string(100000, 'x')),
              "t.inp:1: unknown button " + std::string(100000, 'x'));
    EXPECT_EQ(parse_error(std::string(100000, ' ') + "10 P1_A " + std::string(100000, 'y')),
              "t.inp:1: bad line");
    EXPECT_EQ(parse_error(std::string(100000, '7') + " P1_A"), "t.inp:1: field number too large");
    parse_ok(std::string(100000, '#') + "\n" + std::string(100000, ' '));
}

TEST(InputScriptTest, CommentsCrLfAndCombining) {
    InputScript script = parse_ok("# header\r\n10 P1_A # trailing\r\n\r\n  \t\r\n10 P1_B,P2_Z,\r\n"
                                  "11 P1_Start\n");
    EXPECT_EQ(script_buttons(script, 10), (std::array<uint16_t, 2>{0x0500, 0x0010}));
    EXPECT_EQ(script_buttons(script, 11), (std::array<uint16_t, 2>{0x0800, 0}));
    EXPECT_EQ(fields_of(script), (std::vector<uint64_t>{10, 11}));
    EXPECT_FALSE(script_axes(script, 10));
    EXPECT_FALSE(script_modes(script, 10));
    EXPECT_TRUE(parse_ok("").lines.empty());
    EXPECT_TRUE(parse_ok("# only\n\n").lines.empty());

    // A later line overwrites only the axis values and modes it gives.
    InputScript layered =
        parse_ok("5 P1_StickX=100,P2_AnalogMode\n5 P1_R=7,P1_StickX=200,P1_StickX=300\n");
    // The last value also wins within one line, so StickX goes from 100 to 200 to 300. Slots that
    // no line gave stay at -1.
    EXPECT_EQ(script_axes(layered, 5), (std::array<int32_t, 8>{300, -1, 7, -1, -1, -1, -1, -1}));
    EXPECT_EQ(script_modes(layered, 5), (std::array<int8_t, 2>{-1, 1}));
    EXPECT_EQ(script_buttons(layered, 5), (std::array<uint16_t, 2>{0, 0}))
        << "a covered field always has an entry";
}

TEST(InputScriptTest, PadsAtAField) {
    InputScript script =
        parse_ok("0 P1_AnalogMode\n0-5 P2_StickX=0\n5 P1_R\n7 P1_R=32768,P1_R,P1_L\n"
                 "8 P1_StickX=32700,P1_StickY=32639\n9 P1_StickX=65535,P1_StickY=0,P1_L=65535\n"
                 "12 P1_DigitalMode,P1_R\n");
    ScriptPads at5 = input_script_pads(script, 5);
    EXPECT_EQ(at5.analog[0].mode, 1);
    // In analog mode the R button acts as a full trigger pull: r becomes 255 and the bit leaves
    // the word.
    EXPECT_EQ(at5.analog[0].r, 255);
    EXPECT_EQ(at5.words[0], 0) << "the trigger bits are cleared in analog mode";
    EXPECT_EQ(at5.analog[1].mode, 0) << "player 2 never went analog";
    // The script gives StickX=0 here, but in digital mode the axis value is ignored and x stays at
    // its centre, 128.
    EXPECT_EQ(at5.analog[1].x, 128);

    ScriptPads at6 = input_script_pads(script, 6);
    EXPECT_EQ(at6.analog[0].mode, 1);
    EXPECT_EQ(at6.analog[0].r, 0);
    EXPECT_EQ(at6.words[0], 0);

    ScriptPads at7 = input_script_pads(script, 7);
    EXPECT_EQ(at7.analog[0].r, 128) << "the given value wins over the R button";
    EXPECT_EQ(at7.analog[0].l, 255);
    EXPECT_EQ(at7.words[0], 0);

    ScriptPads at8 = input_script_pads(script, 8);
    // Both 32700 and 32639 have 127 as their high byte, yet they become 128 and 127, so the
    // conversion does more than drop the low byte.
    EXPECT_EQ(at8.analog[0].x, 128);
    EXPECT_EQ(at8.analog[0].y, 127);
    ScriptPads at9 = input_script_pads(script, 9);
    EXPECT_EQ(at9.analog[0].x, 255);
    EXPECT_EQ(at9.analog[0].y, 0);
    EXPECT_EQ(at9.analog[0].l, 255);

    ScriptPads at12 = input_script_pads(script, 12);
    EXPECT_EQ(at12.analog[0].mode, 0);
    EXPECT_EQ(at12.words[0], 0x0080) << "digital mode keeps the R bit";
    EXPECT_EQ(at12.analog[0].r, 0);

    // A negative field lies before the whole script, so the analog mode set on field 0 does not
    // apply yet.
    ScriptPads before = input_script_pads(script, -1);
    EXPECT_EQ(before.words[0], 0);
    EXPECT_EQ(before.analog[0].mode, 0);
}

TEST(InputScriptTest, AppliesToTheMachinesPads) {
    InputScript script = parse_ok("0 P2_AnalogMode\n4 P1_Up,P2_StickY=65535,P2_L\n");
    auto machine = std::make_unique<kel::vtr::Machine>();
    // connected and triggerLatch get values that must survive the call. The words start with all
    // bits set, so a merge with old input instead of a replacement would show.
    machine->pads.connected = {0, 1};
    machine->pads.analog[1].triggerLatch = 0x0088;
    machine->pads.words = {0xFFFF, 0xFFFF};
    apply_input_script(script, 4, *machine);
    EXPECT_EQ(machine->pads.words[0], 0x1000);
    EXPECT_EQ(machine->pads.words[1], 0);
    EXPECT_EQ(machine->pads.analog[0].mode, 0);
    EXPECT_EQ(machine->pads.analog[1].mode, 1);
    EXPECT_EQ(machine->pads.analog[1].y, 255);
    EXPECT_EQ(machine->pads.analog[1].l, 255);
    EXPECT_EQ(machine->pads.connected, (std::array<uint8_t, 2>{0, 1}));
    EXPECT_EQ(machine->pads.analog[1].triggerLatch, 0x0088) << "the game's latch is its own";
    apply_input_script(script, 5, *machine);
    EXPECT_EQ(machine->pads.words[0], 0) << "everything is released off the script's fields";
    EXPECT_EQ(machine->pads.analog[1].y, 128);
}

TEST(InputScriptTest, ReadsAFile) {
    fixtures::TempDir tmp;
    auto path = tmp.write("a.inp", "3 P2_Left\n");
    InputScript script;
    std::string error;
    ASSERT_TRUE(read_input_script(path.string(), script, error)) << error;
    EXPECT_EQ(script_buttons(script, 3), (std::array<uint16_t, 2>{0, 0x4000}));

    InputScript missing;
    EXPECT_FALSE(read_input_script((tmp / "none.inp").string(), missing, error));
    EXPECT_EQ(error, "cannot open input script " + (tmp / "none.inp").string());
    auto bad = tmp.write("b.inp", "1 P1_A\nzz\n");
    EXPECT_FALSE(read_input_script(bad.string(), missing, error));
    EXPECT_EQ(error, bad.string() + ":2: bad line");
    // /dev/zero never ends, so the limit has to stop the read while it is under way; reading to
    // the end first would never return.
    EXPECT_FALSE(read_input_script("/dev/zero", missing, error));
    EXPECT_EQ(error, "input script /dev/zero is larger than 64 MiB");
    std::filesystem::create_directories(tmp / "dir.inp");
    EXPECT_FALSE(read_input_script((tmp / "dir.inp").string(), missing, error));
    EXPECT_EQ(error, "cannot read input script " + (tmp / "dir.inp").string());
    EXPECT_EQ(button_bit("Right"), 15);
    EXPECT_EQ(button_bit("L"), 3);
    EXPECT_EQ(button_bit("AnalogMode"), -1);
}

} // namespace
} // namespace kel::app
