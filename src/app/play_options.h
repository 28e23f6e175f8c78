// The options of play: the settings file's path, the option table read over a
// copy of the settings, and the values the run takes from both.
#pragma once

#include "app/input_script.h"
#include "app/settings.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kel::app {

// What main loads for play: the settings file's path and its settings.
struct PlaySettings {
    std::filesystem::path path;
    Settings settings;
};

// The settings file: the program's folder's "pellix.ini", or the last
// "--settings FILE" pair among the arguments; load problems go to standard error.
PlaySettings load_play_settings(const std::vector<std::string>& args);
// The settings file's path alone (no file is read or written).
std::filesystem::path play_settings_path(const std::vector<std::string>& args,
                                         const std::filesystem::path& program_dir);

// What play's options set besides the settings.
struct PlayArgs {
    std::filesystem::path savePath; // set by the caller to the default before parsing
    std::filesystem::path seedPath;
    int32_t windowWidth = 0; // both 0: no "--window"
    int32_t windowHeight = 0;
    bool hidden = false;
    bool warp = false;
    bool mute = false;
    bool paced = true;
    bool pixelExact = false;
    std::string frameLogPath; // set by the caller from the settings before parsing
    InputScript input;
    bool inputLoaded = false;
    int64_t inputOffset = 0;
    std::string outDir;
    std::vector<uint64_t> shotAt;
    uint64_t shotEvery = 0;
    uint64_t stopField = 0;
    uint64_t settingsShotField = 0;
    int32_t settingsRow = 0;
    std::string settingsShotPath = "local/run/settings_shot.ppm";
    std::vector<std::string> keysSet; // settings keys set on the command line
};

enum class OptionsResult {
    ok,
    usage, // a rejected option: the usage text, exit code 2
    fatal, // the input script could not be read: error holds why, exit code 1
};

// Reads the options from args[1] on, in order, into settings and out.
OptionsResult parse_play_options(const std::vector<std::string>& args, Settings& settings,
                                 PlayArgs& out, std::string& error);

// "--hidden" or "--window" mean a window: fullscreen off for this run, unless
// the command line set fullscreen itself.
void apply_window_options(Settings& settings, PlayArgs& args);

// The values a run of play works with (from the run's settings and options).
struct PlayOptions {
    bool pixelExact = false;
    bool paced = true;
    int32_t resolution = 0; // 0 dot-exact, -1 fit the window, N times
    // The CRT parameters: display (0 sharp, 1 CRT), mask, strength, beam
    // refreshes a field, a fixed 0.3, beam brightness.
    int32_t crtDisplay = 0;
    int32_t crtMask = 0;
    float crtStrength = 0;
    float crtBeamRefreshes = 0;
    float crtFixed = 0.3f;
    float crtBeamBrightness = 0;
    bool crtBeam = false;
    double aspect = 0; // 0 = fill
    int32_t hud = 0;
    bool modern = false;
    int32_t depth = 0;
    bool drawDistanceFull = false;
    int32_t steering = 0;
};

// The picture's resolution: the CRT's 1 or 2, else the resolution setting;
// 0 with pixel_exact.
int32_t play_resolution(const Settings& settings, bool pixel_exact);
PlayOptions make_play_options(const Settings& settings, const PlayArgs& args);
// The machine's logic rate: 60 when tick is 60 and the picture (without regard
// to "--pixel-exact") is enhanced; else 30.
uint8_t play_logic_rate(const Settings& settings);
// "the original", "the enhanced CRT" or "the enhanced".
std::string picture_kind(const Settings& settings, const PlayOptions& options);

} // namespace kel::app
