/*
 * Turns the words after "run" into a filled options record, one name and value pair at a time.
 * Small parsers check each number and report a bad one by returning false, which the main loop
 * turns into a usage error after the option's branch has run. Files named by the input options are
 * read during parsing, and their failures are fatal with a message, as are list items without
 * their "=". Options apply in the order given, so a repeated one normally replaces its earlier
 * value. The record may be partly filled when the result is not ok.
 */
#include "app/run_options.h"

#include "app/entry.h"
#include "app/settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kel::app {

namespace {

// Every number is whole and within its range; a value that is not makes the
// option a usage error.
bool field(const std::string& text, uint64_t& value) {
    return parse_decimal(text, kMaxField, value);
}
bool word32(const std::string& text, uint32_t& value) {
    // Parsing goes through a 64-bit temporary, so the caller's value stays unchanged when the text
    // is refused.
    uint64_t v = 0;
    if (!parse_hex(text, 0xFFFFFFFF, v)) return false;
    value = static_cast<uint32_t>(v);
    return true;
}
bool pad_word(const std::string& text, uint16_t& value) {
    uint64_t v = 0;
    if (!parse_hex(text, 0xFFFF, v)) return false;
    value = static_cast<uint16_t>(v);
    return true;
}
// The address of a 32-bit word: its four bytes lie below the end of the
// address space.
bool word_address(const std::string& text, uint32_t& value) {
    uint64_t v = 0;
    if (!parse_hex(text, 0xFFFFFFFC, v)) return false;
    value = static_cast<uint32_t>(v);
    return true;
}
bool field_list(const std::string& text, std::vector<uint64_t>& out) {
    // Starts afresh so a repeated option replaces the list. After a bad item the list holds the
    // items before it.
    out.clear();
    for (const std::string& item : split_list(text)) {
        uint64_t v = 0;
        if (!field(item, v)) return false;
        out.push_back(v);
    }
    return true;
}
// "0" or "1".
bool flag(const std::string& text, bool& value) {
    if (text != "0" && text != "1") return false;
    value = text == "1";
    return true;
}
// "values below 2 give 1"; kept within the signed step distances.
bool at_least_one(const std::string& text, uint32_t& value) {
    uint64_t v = 0;
    if (!parse_decimal(text, 0x7FFFFFFF, v)) return false;
    value = static_cast<uint32_t>(std::max<uint64_t>(v, 1));
    return true;
}
// "A" or "A" sep "B": the text split at the first sep (none: second empty).
std::pair<std::string, std::string> split_at(const std::string& text, char sep) {
    // "A" and "A+" both give an empty second part, so callers look for the separator themselves to
    // tell an omitted part from an empty one.
    const size_t at = text.find(sep);
    if (at == std::string::npos) return {text, std::string()};
    return {text.substr(0, at), text.substr(at + 1)};
}

} // namespace

bool read_scene_table(const std::string& path, const std::string& prefix,
                      std::map<std::string, std::vector<uint64_t>>& table) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        uint64_t field = 0;
        std::string before, after;
        // Lines without a number and two words are skipped. With an empty prefix, "120 3 11"
        // appends 120 to the entry "11"; a scene that begins several times collects its fields in
        // file order.
        if (fields >> field >> before >> after) table[prefix + after].push_back(field);
    }
    return true;
}

bool read_align_tables(InputAlignment& alignment, const std::string& path, std::string& error) {
    // Entries are appended, so the caller passes a fresh alignment to replace an earlier table.
    if (!read_scene_table(path, "", alignment.table)) {
        error = "cannot read " + path;
        return false;
    }
    const std::filesystem::path counters =
        std::filesystem::path(path).parent_path() / "counters.tsv";
    std::ifstream in(counters, std::ios::binary);
    // Counter lines need only a field and a word, and the word is the key itself. They share the
    // map with the scenes; without this file the scene table is used alone.
    if (in) {
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            uint64_t field = 0;
            std::string word;
            if (fields >> field >> word) alignment.table[word].push_back(field);
        }
    }
    alignment.enabled = true;
    return true;
}

ParseResult parse_run_options(const std::vector<std::string>& args, RunOptions& o,
                              std::string& error) {
    // Steps over whole pairs only. A last word without a value is not looked at here and is caught
    // by the parity check after the loop.
    for (size_t i = 1; i + 1 < args.size(); i += 2) {
        const std::string& name = args[i];
        const std::string& value = args[i + 1];
        bool good = true;
        if (name == "--fields") {
            good = parse_decimal(value, kMaxField, o.fields);
        } else if (name == "--out") {
            o.out = value;
        } else if (name == "--saveram") {
            o.saveram = value;
        } else if (name == "--saveram-out") {
            o.saveramOut = value;
        } else if (name == "--input") {
            // Cleared first, so a second script does not mix with the first.
            o.script = {};
            if (!read_input_script(value, o.script, error)) return ParseResult::fatal;
        } else if (name == "--input-offset") {
            good = parse_signed_decimal(value, kMaxField, o.inputOffset);
        } else if (name == "--input-align") {
            o.alignment = {};
            if (!read_align_tables(o.alignment, value, error)) return ParseResult::fatal;
        } else if (name == "--dump-at") {
            good = field_list(value, o.dumpAt);
        } else if (name == "--dump-at-event") {
            o.dumpEvents.clear();
            for (const std::string& item : split_list(value)) {
                const auto [scene, delay] = split_at(item, '+');
                DumpEvent event;
                // The scene is hexadecimal and the delay decimal: "11+30" means scene 0x11 and 30
                // fields. Once an item is bad, the short circuit keeps good false through the rest
                // of the list.
                good = good && word32(scene, event.scene) &&
                       (item.find('+') == std::string::npos || field(delay, event.delay));
                o.dumpEvents.push_back(event);
            }
        } else if (name == "--dump-at-pass") {
            good = field_list(value, o.dumpAtPass);
        } else if (name == "--shot-every") {
            good = field(value, o.shots.every);
            o.shotOption = true;
        } else if (name == "--shot-range") {
            std::vector<uint64_t> range;
            // The count is checked before indexing, since field_list accepts a list of any length.
            if (split_list(value).size() != 2) return ParseResult::usage;
            good = field_list(value, range);
            if (good) {
                o.shots.from = range[0];
                o.shots.to = range[1];
            }
            o.shotOption = true;
        } else if (name == "--shot-at") {
            good = field_list(value, o.shots.at);
            o.shotOption = true;
        } else if (name == "--zra1-from") {
            good = field(value, o.zra1From);
        } else if (name == "--watch") {
            o.watch.clear();
            for (const std::string& item : split_list(value)) {
                uint32_t address = 0;
                good = good && word_address(item, address);
                o.watch.push_back(address);
            }
        } else if (name == "--watch-from") {
            good = field(value, o.watchFrom);
        } else if (name == "--trap-write") {
            // The form is LOW-HIGH@FIELD with the last two parts optional. "1000-1010@50" gives
            // 0x1000, 0x1010 and field 50, while "1000" alone gives 0x1000 to 0x1001 from field 0.
            const auto [range, at] = split_at(value, '@');
            const auto [low, high] = split_at(range, '-');
            o.trapField = 0;
            good = word32(low, o.trapLow) &&
                   (value.find('@') == std::string::npos || field(at, o.trapField));
            o.trapHigh = o.trapLow + 1; // wraps to 0 past the end: nothing to count
            if (range.find('-') != std::string::npos) good = good && word32(high, o.trapHigh);
            // An empty or reversed range is accepted as syntax but leaves the trap off.
            o.trap = o.trapLow < o.trapHigh;
        } else if (name == "--hold") {
            o.holds.clear();
            for (const std::string& item : split_list(value)) {
                // A missing "=" has its own message and is fatal, while a bad number on either
                // side is a plain usage error.
                if (item.find('=') == std::string::npos) {
                    error = "run: --hold takes ADDR=VALUE,...";
                    return ParseResult::fatal;
                }
                const auto [address, word] = split_at(item, '=');
                HoldEntry hold;
                good = good && word_address(address, hold.address) && word32(word, hold.value);
                o.holds.push_back(hold);
            }
        } else if (name == "--press") {
            o.presses.clear();
            for (const std::string& item : split_list(value)) {
                if (item.find('=') == std::string::npos) {
                    error = "run: --press takes F[-G]=HEX,...";
                    return ParseResult::fatal;
                }
                const auto [fields, word] = split_at(item, '=');
                // Fields are decimal and the pad word hexadecimal: "100-120=0008" covers fields
                // 100 to 120 with word 8.
                const auto [first, last] = split_at(fields, '-');
                PressEntry press;
                good = good && field(first, press.first) && pad_word(word, press.word);
                // Without a "-" the press covers its first field alone, so "100=8" runs from 100
                // to 100. A range that ends before it starts is a usage error.
                press.last = press.first;
                if (fields.find('-') != std::string::npos)
                    good = good && field(last, press.last) && press.first <= press.last;
                o.presses.push_back(press);
            }
        } else if (name == "--tick") {
            int32_t rate = 0;
            // Both settings are reset first because they exclude each other: a later rate must
            // cancel an earlier "full-step", and the reverse.
            o.tick = 0;
            o.fullStep = false;
            if (value == "full-step")
                o.fullStep = true;
            else if (parse_tick(value, rate))
                o.tick = rate;
            else
                return ParseResult::usage;
        } else if (name == "--tick-from") {
            good = field(value, o.tickFrom);
        } else if (name == "--fine") {
            // Recorded apart from the value, so an explicit "0" can be told from an option that
            // was not given.
            o.fineGiven = true;
            good = flag(value, o.fine);
        } else if (name == "--autodrive") {
            o.autodrive = true;
            o.autodriveParams = {};
            // "1" keeps the default parameters just restored; other text is parsed as parameters,
            // and a failure there brings its own message.
            if (value != "1" && !parse_autodrive(value, o.autodriveParams, error))
                return ParseResult::fatal;
        } else if (name == "--laps") {
            good = flag(value, o.laps);
        } else if (name == "--tripletest") {
            o.tripletest = true;
            good = field(value, o.tripletestFrom);
        } else if (name == "--tripletest-every") {
            good = at_least_one(value, o.tripletestEvery);
        } else if (name == "--tripletest-scene") {
            good = word32(value, o.tripletestScene);
        } else if (name == "--tripletest-mode") {
            // Words other than "zero" and "original" select mode 0.
            o.tripletestMode = value == "zero" ? 1 : value == "original" ? 2 : 0;
        } else if (name == "--pacetest") {
            o.pacetest = true;
            good = field(value, o.pacetestFrom);
        } else if (name == "--pacetest-ticks") {
            good = at_least_one(value, o.pacetestTicks);
        } else if (name == "--pacetest-zero") {
            good = flag(value, o.pacetestZero);
        } else if (name == "--pacetest-pad") {
            const auto [word, release] = split_at(value, '@');
            o.pacetestPad = true;
            // The release field returns to 0 so that a word without "@" does not inherit it from
            // an earlier option. In "0008@30" the word is hexadecimal and the release decimal.
            o.pacetestPadRelease = 0;
            good = pad_word(word, o.pacetestPadWord) &&
                   (value.find('@') == std::string::npos || field(release, o.pacetestPadRelease));
        } else if (name == "--pacetest-trace") {
            const auto [windows, offsets] = split_at(value, ':');
            good = field(windows, o.pacetestTrace);
            // Only a ":" replaces the offset list; a window count alone keeps it. Offsets are
            // hexadecimal, so "5:C,10" means 5 windows with offsets 12 and 16.
            if (value.find(':') != std::string::npos) {
                o.pacetestTraceOffsets.clear();
                for (const std::string& item : split_list(offsets)) {
                    uint32_t offset = 0;
                    good = good && word32(item, offset);
                    o.pacetestTraceOffsets.push_back(offset);
                }
            }
        } else {
            return ParseResult::usage;
        }
        if (!good) return ParseResult::usage;
    }
    // Zero is also the starting value of fields, so this makes "--fields" mandatory as well as
    // refusing an explicit 0.
    if ((args.size() - 1) % 2 != 0 || o.fields == 0) return ParseResult::usage;
    return ParseResult::ok;
}

} // namespace kel::app
