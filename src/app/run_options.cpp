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

// Numbers read the way strtoull reads them: up to the first character that does
// not belong to the number; no digits read as 0.
uint64_t dec(const char* text, const char** end = nullptr) {
    char* stop = nullptr;
    const uint64_t v = std::strtoull(text, &stop, 10);
    if (end) *end = stop;
    return v;
}
uint64_t hex(const char* text, const char** end = nullptr) {
    char* stop = nullptr;
    const uint64_t v = std::strtoull(text, &stop, 16);
    if (end) *end = stop;
    return v;
}
uint64_t dec(const std::string& text) {
    return dec(text.c_str());
}
uint64_t hex(const std::string& text) {
    return hex(text.c_str());
}

std::vector<uint64_t> dec_list(const std::string& text) {
    std::vector<uint64_t> out;
    for (const std::string& item : split_list(text)) out.push_back(dec(item));
    return out;
}

// "values below 2 give 1"; kept within the signed step distances.
uint32_t at_least_one(uint64_t v) {
    return static_cast<uint32_t>(std::clamp<uint64_t>(v, 1, 0x7FFFFFFF));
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
        if (fields >> field >> before >> after) table[prefix + after].push_back(field);
    }
    return true;
}

bool read_align_tables(InputAlignment& alignment, const std::string& path, std::string& error) {
    if (!read_scene_table(path, "", alignment.table)) {
        error = "cannot read " + path;
        return false;
    }
    const std::filesystem::path counters =
        std::filesystem::path(path).parent_path() / "counters.tsv";
    std::ifstream in(counters, std::ios::binary);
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
    for (size_t i = 1; i + 1 < args.size(); i += 2) {
        const std::string& name = args[i];
        const std::string& value = args[i + 1];
        if (name == "--fields") {
            o.fields = dec(value);
        } else if (name == "--out") {
            o.out = value;
        } else if (name == "--saveram") {
            o.saveram = value;
        } else if (name == "--saveram-out") {
            o.saveramOut = value;
        } else if (name == "--input") {
            o.script = {};
            if (!read_input_script(value, o.script, error)) return ParseResult::fatal;
        } else if (name == "--input-offset") {
            o.inputOffset = std::strtoll(value.c_str(), nullptr, 10);
        } else if (name == "--input-align") {
            o.alignment = {};
            if (!read_align_tables(o.alignment, value, error)) return ParseResult::fatal;
        } else if (name == "--dump-at") {
            o.dumpAt = dec_list(value);
        } else if (name == "--dump-at-event") {
            o.dumpEvents.clear();
            for (const std::string& item : split_list(value)) {
                const char* end = nullptr;
                DumpEvent event;
                event.scene = static_cast<uint32_t>(hex(item.c_str(), &end));
                if (*end == '+') event.delay = dec(end + 1);
                o.dumpEvents.push_back(event);
            }
        } else if (name == "--dump-at-pass") {
            o.dumpAtPass = dec_list(value);
        } else if (name == "--shot-every") {
            o.shots.every = dec(value);
            o.shotOption = true;
        } else if (name == "--shot-range") {
            const std::vector<uint64_t> range = dec_list(value);
            if (range.size() != 2) return ParseResult::usage;
            o.shots.from = range[0];
            o.shots.to = range[1];
            o.shotOption = true;
        } else if (name == "--shot-at") {
            o.shots.at = dec_list(value);
            o.shotOption = true;
        } else if (name == "--zra1-from") {
            o.zra1From = dec(value);
        } else if (name == "--watch") {
            o.watch.clear();
            for (const std::string& item : split_list(value))
                o.watch.push_back(static_cast<uint32_t>(hex(item)));
        } else if (name == "--watch-from") {
            o.watchFrom = dec(value);
        } else if (name == "--trap-write") {
            const char* end = nullptr;
            const uint32_t low = static_cast<uint32_t>(hex(value.c_str(), &end));
            uint32_t high = low + 1;
            if (*end == '-') high = static_cast<uint32_t>(hex(end + 1, &end));
            o.trapField = *end == '@' ? dec(end + 1) : 0;
            o.trapLow = low;
            o.trapHigh = high;
            o.trap = low < high;
        } else if (name == "--hold") {
            o.holds.clear();
            for (const std::string& item : split_list(value)) {
                const size_t eq = item.find('=');
                if (eq == std::string::npos) {
                    error = "run: --hold takes ADDR=VALUE,...";
                    return ParseResult::fatal;
                }
                o.holds.push_back({static_cast<uint32_t>(hex(item.substr(0, eq))),
                                   static_cast<uint32_t>(hex(item.substr(eq + 1)))});
            }
        } else if (name == "--press") {
            o.presses.clear();
            for (const std::string& item : split_list(value)) {
                const size_t eq = item.find('=');
                if (eq == std::string::npos) {
                    error = "run: --press takes F[-G]=HEX,...";
                    return ParseResult::fatal;
                }
                const std::string fields = item.substr(0, eq);
                const char* end = nullptr;
                PressEntry press;
                press.first = press.last = dec(fields.c_str(), &end);
                if (*end == '-') press.last = dec(end + 1);
                press.word = static_cast<uint16_t>(hex(item.substr(eq + 1)));
                o.presses.push_back(press);
            }
        } else if (name == "--tick") {
            int32_t rate = 0;
            o.tick = 0;
            o.fullStep = false;
            if (value == "full-step")
                o.fullStep = true;
            else if (parse_tick(value, rate))
                o.tick = rate;
            else
                return ParseResult::usage;
        } else if (name == "--tick-from") {
            o.tickFrom = dec(value);
        } else if (name == "--fine") {
            o.fineGiven = true;
            o.fine = value == "1";
        } else if (name == "--autodrive") {
            o.autodrive = true;
            o.autodriveParams = {};
            if (value != "1" && !parse_autodrive(value, o.autodriveParams, error))
                return ParseResult::fatal;
        } else if (name == "--laps") {
            o.laps = value == "1";
        } else if (name == "--tripletest") {
            o.tripletest = true;
            o.tripletestFrom = dec(value);
        } else if (name == "--tripletest-every") {
            o.tripletestEvery = at_least_one(dec(value));
        } else if (name == "--tripletest-scene") {
            o.tripletestScene = static_cast<uint32_t>(hex(value));
        } else if (name == "--tripletest-mode") {
            o.tripletestMode = value == "zero" ? 1 : value == "original" ? 2 : 0;
        } else if (name == "--pacetest") {
            o.pacetest = true;
            o.pacetestFrom = dec(value);
        } else if (name == "--pacetest-ticks") {
            o.pacetestTicks = at_least_one(dec(value));
        } else if (name == "--pacetest-zero") {
            o.pacetestZero = value == "1";
        } else if (name == "--pacetest-pad") {
            const char* end = nullptr;
            o.pacetestPad = true;
            o.pacetestPadWord = static_cast<uint16_t>(hex(value.c_str(), &end));
            o.pacetestPadRelease = *end == '@' ? dec(end + 1) : 0;
        } else if (name == "--pacetest-trace") {
            const char* end = nullptr;
            o.pacetestTrace = dec(value.c_str(), &end);
            if (*end == ':') {
                o.pacetestTraceOffsets.clear();
                for (const std::string& item : split_list(end + 1))
                    o.pacetestTraceOffsets.push_back(static_cast<uint32_t>(hex(item)));
            }
        } else {
            return ParseResult::usage;
        }
    }
    if ((args.size() - 1) % 2 != 0 || o.fields == 0) return ParseResult::usage;
    return ParseResult::ok;
}

} // namespace kel::app
