/*
 * Turns the command line and the settings file into the values a run of play works with. The
 * settings are loaded first, then parse_play_options writes the options over that copy and notes
 * in keysSet which settings keys the command line touched. apply_window_options reads those notes,
 * so it has to come after parsing. The remaining functions derive the resolution, the logic rate
 * and the run's options from the finished settings.
 */
#include "app/play_options.h"

#include "app/entry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kel::app {
namespace {

// The scale's leading decimal number (text that is not a number reads as 0).
int64_t leading_i64(const std::string& text) {
    // strtoll stops at the first character that is no digit and saturates on overflow, so after
    // the clamp in "--scale" the text "3x" gives 3, "abc" gives 1 and a huge number gives 8.
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Keeps the keys unique, so an option given twice leaves one entry.
void mark_key(std::vector<std::string>& keys, const std::string& key) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}

} // namespace

std::filesystem::path play_settings_path(const std::vector<std::string>& args,
                                         const std::filesystem::path& program_dir) {
    std::filesystem::path path = program_dir / "pellix.ini";
    // The scan goes on after a match, so the last pair wins. A "--settings" at the very end has no
    // partner and is passed over here; parse_play_options rejects it later.
    if (args.size() >= 3)
        for (size_t i = 1; i + 1 < args.size(); ++i)
            if (args[i] == "--settings") path = args[i + 1];
    return path;
}

PlaySettings load_play_settings(const std::vector<std::string>& args) {
    PlaySettings out;
    out.path = play_settings_path(args, exe_directory());
    std::vector<std::string> warnings;
    std::string error;
    // A failed load does not stop play: the message is printed and the run goes on with what
    // out.settings holds.
    if (!load_settings(out.path, out.settings, warnings, error))
        std::fprintf(stderr, "play: %s (defaults used)\n", error.c_str());
    for (const std::string& w : warnings) std::fprintf(stderr, "play: %s\n", w.c_str());
    return out;
}

// Writes straight into s and out while it reads, so a usage or fatal result leaves the options
// before the bad one applied. A repeated option replaces its earlier value, except "--shot-at",
// which adds to the list.
OptionsResult parse_play_options(const std::vector<std::string>& args, Settings& s, PlayArgs& out,
                                 std::string& error) {
    struct SettingOption {
        const char* option;
        const char* key;
    };
    static const SettingOption kSettingOptions[] = {
        {"--aspect", "aspect"},
        {"--hud", "hud"},
        {"--renderer", "renderer"},
        {"--texture-filter", "texture_filter"},
        {"--draw-distance", "draw_distance"},
    };
    // An option with a value needs an entry here and a branch below. Without the entry it falls to
    // the flags and is rejected; without the branch its value is swallowed silently.
    static const char* const kValued[] = {
        "--settings", "--save",       "--saveram",       "--scale",          "--window",
        "--aspect",   "--hud",        "--renderer",      "--texture-filter", "--draw-distance",
        "--tick",     "--steering",   "--settings-shot", "--settings-row",   "--settings-shot-out",
        "--fields",   "--frame-log",  "--input",         "--input-offset",   "--out",
        "--shot-at",  "--shot-every",
    };
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool valued = std::any_of(std::begin(kValued), std::end(kValued),
                                        [&](const char* v) { return a == v; });
        if (valued) {
            if (i + 1 >= args.size()) return OptionsResult::usage;
            // Stepping i past the value keeps it from being read as an option on the next turn.
            const std::string& v = args[++i];
            bool handled = false;
            for (const SettingOption& o : kSettingOptions) {
                if (a != o.option) continue;
                if (!set_setting(o.key, v, s)) return OptionsResult::usage;
                mark_key(out.keysSet, o.key);
                handled = true;
            }
            if (handled) continue;
            if (a == "--settings") {
                // read by load_play_settings
            } else if (a == "--save") {
                out.savePath = v;
            } else if (a == "--saveram") {
                out.seedPath = v;
            } else if (a == "--scale") {
                s.scale = int32_t(std::clamp<int64_t>(leading_i64(v), 1, 8));
                mark_key(out.keysSet, "scale");
            } else if (a == "--window") {
                int w = 0, h = 0;
                // "640x480" converts two numbers and passes; "640" converts one and "0x480" gives
                // a width of 0, so both are rejected.
                if (std::sscanf(v.c_str(), "%dx%d", &w, &h) != 2 || w < 1 || h < 1)
                    return OptionsResult::usage;
                out.windowWidth = w;
                out.windowHeight = h;
            } else if (a == "--tick") {
                if (!parse_tick(v, s.tick)) return OptionsResult::usage;
                mark_key(out.keysSet, "tick");
            } else if (a == "--steering") {
                if (!parse_steering(v, s.steering)) return OptionsResult::usage;
                mark_key(out.keysSet, "steering");
            } else if (a == "--settings-shot") {
                if (!parse_decimal(v, kMaxField, out.settingsShotField))
                    return OptionsResult::usage;
            } else if (a == "--settings-row") {
                int64_t row = 0; // clamped to the selectable rows where it is used
                if (!parse_signed_decimal(v, INT32_MAX, row)) return OptionsResult::usage;
                out.settingsRow = int32_t(row);
            } else if (a == "--settings-shot-out") {
                out.settingsShotPath = v;
            } else if (a == "--fields") {
                if (!parse_decimal(v, kMaxField, out.stopField)) return OptionsResult::usage;
            } else if (a == "--frame-log") {
                out.frameLogPath = v;
            } else if (a == "--input") {
                // Starts from an empty script, so a second "--input" replaces the first instead of
                // adding to it.
                out.input = InputScript{};
                if (!read_input_script(v, out.input, error)) return OptionsResult::fatal;
                out.inputLoaded = true;
            } else if (a == "--input-offset") {
                if (!parse_signed_decimal(v, kMaxField, out.inputOffset))
                    return OptionsResult::usage;
            } else if (a == "--out") {
                out.outDir = v;
            } else if (a == "--shot-at") {
                for (const std::string& piece : split_list(v)) {
                    uint64_t field = 0;
                    if (!parse_decimal(piece, kMaxField, field)) return OptionsResult::usage;
                    out.shotAt.push_back(field);
                }
            } else if (a == "--shot-every") {
                if (!parse_decimal(v, kMaxField, out.shotEvery)) return OptionsResult::usage;
            }
            continue;
        }
        if (a == "--fullscreen" || a == "--windowed") {
            s.fullscreen = a == "--fullscreen";
            mark_key(out.keysSet, "fullscreen");
        } else if (a == "--pixel-exact") {
            // The settings keep their own resolution; play_resolution returns 0 because of the
            // flag. Both keys are marked because either one could otherwise choose the resolution,
            // depending on display.
            out.pixelExact = true;
            mark_key(out.keysSet, "resolution");
            mark_key(out.keysSet, "crt_resolution");
        } else if (a == "--warp") {
            out.warp = true;
        } else if (a == "--unpaced") {
            out.paced = false;
        } else if (a == "--hidden") {
            out.hidden = true;
        } else if (a == "--mute") {
            out.mute = true;
        } else {
            return OptionsResult::usage;
        }
    }
    return OptionsResult::ok;
}

void apply_window_options(Settings& s, PlayArgs& a) {
    if ((a.hidden || a.windowWidth > 0) &&
        std::find(a.keysSet.begin(), a.keysSet.end(), "fullscreen") == a.keysSet.end()) {
        // Marking the key as well makes a second call do nothing.
        s.fullscreen = false;
        a.keysSet.push_back("fullscreen");
    }
}

int32_t play_resolution(const Settings& s, bool pixel_exact) {
    if (pixel_exact) return 0;
    // With the CRT display a crt_resolution other than 1 counts as 2, so the result is not 0 and
    // the CRT picture is an enhanced one.
    if (s.display == 1) return s.crt_resolution == 1 ? 1 : 2;
    return s.resolution;
}

PlayOptions make_play_options(const Settings& s, const PlayArgs& args) {
    PlayOptions o;
    o.pixelExact = args.pixelExact;
    o.paced = args.paced;
    o.resolution = play_resolution(s, args.pixelExact);
    o.crtDisplay = s.display;
    o.crtMask = s.crt_mask;
    o.crtStrength = float(s.crt_strength) / 100.0f;
    // Stays 0 until a running beam reports its refreshes a field to the runtime.
    o.crtBeamRefreshes = 0;
    o.crtFixed = 0.3f;
    o.crtBeamBrightness = float(s.crt_beam_brightness) / 100.0f;
    o.crtBeam = s.crt_beam;
    o.aspect = s.aspect;
    o.hud = s.hud;
    o.modern = s.renderer == 1;
    o.depth = s.depth;
    o.drawDistanceFull = s.draw_distance == 1;
    o.steering = s.steering;
    return o;
}

uint8_t play_logic_rate(const Settings& s) {
    // A tick of 60 with a sharp display and resolution 0 still gives 30.
    // PlayRuntime::applySettings repeats this rule for changes made in the menu, so the two must
    // change together.
    return s.tick == 60 && play_resolution(s, false) != 0 ? 60 : 30;
}

std::string picture_kind(const Settings& s, const PlayOptions& o) {
    // Tests the run's resolution, not the setting, so "--pixel-exact" reads as the original even
    // when display is 1.
    if (o.resolution == 0) return "the original";
    return s.display == 1 ? "the enhanced CRT" : "the enhanced";
}

} // namespace kel::app
