// The user's settings: the record, its 24 keys, the words they accept, and the
// settings file (loaded with a warning per bad value, rewritten key by key).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kel::app {

struct Settings {
    Settings();

    // [game]
    std::string disc;            // the user's disc image as written; empty = none
    bool settings_shown;         // the settings menu has been closed once
    int32_t tick;                // 30 (the game's own logic rate) or 60
    bool check_updates;          // query the release service at start
    std::string update_notified; // the release tag last offered
    // [input]
    int32_t steering; // 0 digital, 1 analog
    // [window]
    int32_t scale;   // 1..8
    bool fullscreen; // borderless full screen
    // [video]
    double aspect;               // width / height; 0 = fill
    int32_t resolution;          // -1 window, 0 original, 1..8 the factor
    int32_t hud;                 // 0 race, 1 fixed, 2 stretch
    int32_t renderer;            // 0 vantor, 1 modern
    int32_t draw_distance;       // 0 game, 1 full
    int32_t depth;               // 0 auto, 1 rov, 2 fallback
    int32_t texture_filter;      // 0 nearest, 1 bilinear, 2 anisotropic
    int32_t anisotropy;          // 2..16
    int32_t geometry;            // 0 game, 1 float
    int32_t display;             // 0 sharp, 1 crt
    int32_t crt_resolution;      // 1 or 2
    int32_t crt_mask;            // 0 none, 1 aperture, 2 slot, 3 shadow
    int32_t crt_strength;        // 0..100
    bool crt_beam;               // the CRT beam on
    int32_t crt_beam_brightness; // 25..100
    // [debug]
    std::string frame_log; // the frame log's path; empty = none
};

// One key of the settings file.
struct SettingKey {
    std::string section;
    std::string key;
    std::string (*format)(const Settings&); // the value as the file writes it
    std::string comment;                    // the comment lines above it, joined by line feeds
};

// The 24 keys in file order.
const std::vector<SettingKey>& setting_keys();
const std::vector<std::string>& setting_key_names();

// The three comment lines that open a fresh settings file.
extern const char* const settings_header;

// Reads the settings file into settings (defaults first). A file that does not
// exist is written fresh with every key. Bad values and syntax problems add a
// warning and keep going. False with error set when the file exists but cannot
// be read (it is then left alone) or the fresh file cannot be written.
bool load_settings(const std::filesystem::path& path, Settings& settings,
                   std::vector<std::string>& warnings, std::string& error);

// The settings file's text with every key set from settings; current is the
// file's present text (empty: a fresh file with header and comments).
std::string make_settings_text(const Settings& settings, std::string_view current);

// As make_settings_text, setting only the listed keys.
std::string make_settings_text_for_keys(const Settings& settings, std::string_view current,
                                        const std::vector<std::string>& keys);

// Writes the listed keys of settings into the settings file, keeping the rest
// of its text. A file that does not exist is made; one that exists but cannot
// be read is reported and never written over.
bool save_settings_keys(const std::filesystem::path& path, const Settings& settings,
                        const std::vector<std::string>& keys, std::string& error);

// Sets one key from text with the key's rules; false (record unchanged) for an
// unknown key or a value it does not accept.
bool set_setting(std::string_view key, std::string_view value, Settings& settings);

// The key's value as the file writes it; empty for an unknown key.
std::string setting_text(const Settings& settings, std::string_view key);

// Copies the one field the key names; an unknown key copies nothing.
void copy_setting(const Settings& from, Settings& to, std::string_view key);

// The per-key parsers: true when the text is accepted; out is written only then.
bool parse_bool_word(std::string_view text, bool& out);
bool parse_tick(std::string_view text, int32_t& out);
bool parse_steering(std::string_view text, int32_t& out);
bool parse_aspect(std::string_view text, double& out);
bool parse_resolution(std::string_view text, int32_t& out);
bool parse_hud(std::string_view text, int32_t& out);
bool parse_renderer(std::string_view text, int32_t& out);
bool parse_draw_distance(std::string_view text, int32_t& out);
bool parse_depth(std::string_view text, int32_t& out);
bool parse_texture_filter(std::string_view text, int32_t& out);
bool parse_anisotropy(std::string_view text, int32_t& out);
bool parse_geometry(std::string_view text, int32_t& out);
bool parse_display(std::string_view text, int32_t& out);
bool parse_crt_resolution(std::string_view text, int32_t& out);
bool parse_crt_mask(std::string_view text, int32_t& out);
bool parse_crt_strength(std::string_view text, int32_t& out);
bool parse_crt_beam_brightness(std::string_view text, int32_t& out);

std::string format_aspect(double aspect);
std::string format_resolution(int32_t resolution);

// Appends "<path>: <key> = <value> is not valid; the default is used".
void add_setting_warning(std::vector<std::string>& warnings, const std::filesystem::path& path,
                         std::string_view key, std::string_view value);

} // namespace kel::app
