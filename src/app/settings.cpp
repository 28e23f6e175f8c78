/*
 * Turns a settings value into commented INI text and back, and keeps that text in a file. One rule
 * table ties each key to its section, formatter, parser and field copy; loading, saving,
 * single-key changes and key copying all look their rules up there. Loading starts from the
 * defaults, reads the keys in a fixed order and turns refused values into warnings, so one bad
 * line does not fail the load. Saving parses the text already on disk, sets the chosen keys in it
 * and replaces the file atomically. The parsers write their output only when they accept the text,
 * and the rest relies on that.
 */
#include "app/settings.h"

#include "app/file_io.h"
#include "app/ini.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace kel::app {

// The starting document for a file that is missing or empty: make_text parses this text in place
// of the current one and then sets the keys in it. Its lines begin with a semicolon so that they
// read back as INI comments.
const char* const settings_header =
    "; Pellix settings. The settings menu (F1, or the pad's Back / View button) changes most of "
    "these too; edit\n"
    "; them by hand while the game is closed. A missing key takes its default. The command line "
    "overrides a setting\n"
    "; for one run.\n";

// These values are what a key missing from the file takes, since load_settings begins with a fresh
// Settings. They use the parsers' encodings: resolution -1 is window, texture_filter 1 is
// bilinear, crt_mask 1 is aperture. A changed default should also be changed in the key comments
// that name it.
Settings::Settings()
    : disc(), settings_shown(false), tick(60), check_updates(true), update_notified(), steering(0),
      scale(3), fullscreen(true), aspect(16.0 / 9.0), resolution(-1), hud(0), renderer(1),
      draw_distance(1), depth(0), texture_filter(1), anisotropy(8), geometry(1), display(0),
      crt_resolution(2), crt_mask(1), crt_strength(70), crt_beam(false), crt_beam_brightness(60),
      frame_log() {}

namespace {

// The comment lines of each key, in table order.
const char* const key_comments[24] = {
    // disc
    "; Your own disc image of the game (.chd), e.g. disc = /home/you/games/Game.chd.\n"
    "; A relative path is read from this file's folder. Empty: the .chd beside the program.",
    // settings_shown
    "; false: the settings menu opens by itself at the next start, once (closing it writes true).",
    // tick
    "; The game's logic rate: original (the race steps every third field, its menus every field, "
    "as on the\n"
    "; Vantor) or 60 (the default: a real game step every field, no in-between pictures). Taken "
    "when a scene\n"
    "; outside a race starts. No effect with resolution = original (always the original's there).",
    // check_updates
    "; true: at a start, Pellix asks GitHub for its latest release and, when there is a newer one, "
    "offers once\n"
    "; to download and install it (your settings and saves are kept). false: no check.",
    // update_notified
    "; The release the update check last offered (written by it; not asked about again).",
    // steering
    "; digital (the default: the stick and the keys press left / right, the Vantor's standard pad) "
    "or analog\n"
    "; (port 1 is a Vantor 3D pad in analog mode: the gamepad's left stick steers by the game's "
    "own analog\n"
    "; path; the keys steer at full lock). Taken outside a race.",
    // scale
    "; The window is scale x 240 pixels high (1 to 8); scale x 320 wide, or wider to fit a wider "
    "aspect\n"
    "; when the resolution is not original.",
    // fullscreen
    "; true (the default): borderless full screen at the desktop's size; false: a window.",
    // aspect
    "; The picture's display aspect: 4:3 (the Vantor's TV), any W:H, or fill (the whole window). "
    "With a\n"
    "; resolution other than original, a wider aspect widens the 3D view (widescreen, Hor+: the "
    "vertical\n"
    "; field of view stays the game's). With resolution = original it has no effect: the 4:3 "
    "picture.",
    // resolution
    "; The HD version's internal resolution (display = sharp): original (the Vantor's own "
    "picture), 1x to 8x,\n"
    "; or window (drawn at the size it takes in the window). The CRT version's is crt_resolution.",
    // hud
    "; The HUD on a widescreen picture: race (each element at its own proportions, kept centred or "
    "at its\n"
    "; distance to the nearer edge), fixed (the whole 4:3 HUD centred) or stretch (stretched with "
    "the\n"
    "; picture). No effect with resolution = original or a 4:3 aspect.",
    // renderer
    "; The enhanced picture's renderer: modern (the 3D scene as triangles at the picture's size, "
    "with a\n"
    "; depth buffer and perspective-correct textures; HUD, menus and backgrounds as the Vantor "
    "draws them)\n"
    "; or vantor (the Vantor's dots drawn at the scale). No effect with resolution = original.",
    // draw_distance
    "; With the modern renderer: full (the course's scenery drawn 16 cells out, past the game's "
    "4:3 cone,\n"
    "; and every car at its most detailed model) or game (what the game itself draws). No effect "
    "with the\n"
    "; vantor renderer or resolution = original.",
    // depth
    "; The modern renderer's depth test: auto (rov when the GPU has rasterizer-ordered views, "
    "else\n"
    "; fallback), rov, or fallback (the same picture without them, at more GPU time and memory).",
    // texture_filter
    "; The modern renderer's texture filter: bilinear (the default: the shown texels around each "
    "point are\n"
    "; filtered by their colours; the shapes stay the same), anisotropic (bilinear, plus up to "
    "`anisotropy`\n"
    "; bilinear taps along the long axis of a pixel's footprint: sharper road and walls at a "
    "grazing angle)\n"
    "; or nearest (each texel as the ZRA1 draws it). bilinear and anisotropic also smooth the sky "
    "plane.\n"
    "; No effect with the vantor renderer or resolution = original.",
    // anisotropy
    "; With texture_filter = anisotropic: the most bilinear taps a pixel takes along its footprint "
    "(2 to 16).",
    // geometry
    "; The modern renderer's geometry: float (the default: the course, the objects and the cars "
    "drawn from their\n"
    "; model data, back faces culled and the near plane cut in float; scenery depth-tested plain; "
    "cars and\n"
    "; shadows keep the game's order within 2 units) or game (the game's own captured polygons, as "
    "the Vantor\n"
    "; culls them). Needs draw_distance = full. No effect with the vantor renderer or resolution = "
    "original.",
    // display
    "; The console version: sharp (the HD version: the picture scaled to the window, every dot "
    "square, at\n"
    "; `resolution`) or crt (the CRT version: a CRT's picture at the window's size, scanlines, a "
    "phosphor mask\n"
    "; and glow, drawn from the Vantor-sized picture at crt_resolution).",
    // crt_resolution
    "; With display = crt: 1x (the Vantor's own dots) or 2x (each line drawn twice as fine, then "
    "averaged:\n"
    "; less shimmer).",
    // crt_mask
    "; With display = crt: the phosphor mask, aperture (stripes, as a Trinitron), slot (stripes "
    "cut in\n"
    "; slots, as most TVs), shadow (dots) or none. Below about 1080 lines only the scanlines are "
    "drawn.",
    // crt_strength
    "; With display = crt: how deep the scanlines and the mask are, 0 to 100.",
    // crt_beam
    "; With display = crt: on draws each field as a CRT's beam does, a band rolling down over the "
    "display's\n"
    "; refreshes (4 a field at 240 Hz, 2 at 120 Hz) with the phosphor fading behind it, for a "
    "CRT's motion\n"
    "; clarity. Needs 120 Hz or more; G-Sync / FreeSync may stay on. At 120 or 240 Hz the game "
    "then runs\n"
    "; 0.1% fast (60.00 fields a second), the sound pitched to match. Dimmer than off, and it can "
    "flicker as\n"
    "; a CRT did; on a display that cannot pace it, it falls back to off (said once).",
    // crt_beam_brightness
    "; With crt_beam = on: the beam's brightness, 25 to 100. Lower makes bright areas strobe as "
    "fully as dark\n"
    "; ones (35: white too) but dims the picture; 100 keeps the brightness, and bright areas "
    "barely strobe.",
    // frame_log
    "; A CSV of per-field timings is written to this file when set (empty: none)."};

// The six characters that isspace accepts in the C locale, spelled out so that the result does not
// depend on the locale and a char with a negative value needs no cast.
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A base-10 integer filling the whole text (leading blanks and a sign allowed),
// inside lo..hi.
bool parse_whole_number(std::string_view text, int64_t lo, int64_t hi, int32_t& out) {
    // Leading blanks are skipped but trailing ones are not: " 8" reads as 8, while "8 " stops at
    // the blank and is refused by the full-length test below.
    size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    bool negative = false;
    // The increment steps past the sign whichever it is, and the comparison sees the sign itself.
    // Just one sign is taken, so "+-3" finds no digit after the plus and is refused.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    size_t digits = 0;
    int64_t value = 0;
    // Growth stops once the value reaches 10^12, so a long run of digits cannot overflow: twenty
    // nines stay at 9999999999999. The digits are still walked and counted, which keeps the
    // end-of-text test below right.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        if (value < 1000000000000LL) value = value * 10 + (text[i] - '0');
    // No digit at all ("", "-") or anything left over ("8x", "8.5") refuses the text, and out
    // keeps its old value.
    if (digits == 0 || i != text.size()) return false;
    if (negative) value = -value;
    // The range is tested in 64 bits before the narrowing. Otherwise 4294967297 would wrap to 1
    // and pass as a valid small number.
    if (value < lo || value > hi) return false;
    out = static_cast<int32_t>(value);
    return true;
}

// The number at the start of the text (blanks and a sign allowed, the rest
// ignored; no digits read as 0), saturated far outside every range tested.
int64_t leading_number(std::string_view text) {
    // Unlike parse_whole_number, this cannot fail: "3x" gives 3, and "abc" gives 0, which the
    // caller's range test must turn away.
    size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < 1000000000000LL) value = value * 10 + (text[i] - '0');
    // Digits stop accumulating at 10^12 as above, so the result stays within about 10^13 either
    // way and negating it cannot overflow.
    return negative ? -value : value;
}

// The value stored is the word's position in the list, so the order of the words is the encoding
// of the setting. With {"race", "fixed", "stretch"}, "stretch" stores 2. Reordering a list, or
// inserting a word before its end, breaks the matching format function in key_rules. The match is
// exact, including case, and out is untouched when no word fits.
bool parse_word(std::string_view text, std::initializer_list<std::string_view> words,
                int32_t& out) {
    int32_t index = 0;
    for (std::string_view word : words) {
        if (text == word) {
            out = index;
            return true;
        }
        ++index;
    }
    return false;
}

// One key's rules: how it is written, read and copied.
struct KeyRule {
    const char* section;
    const char* key;
    // These are plain function pointers, so the lambdas in the table cannot capture anything: all
    // they work on comes in through their arguments. The text from format should be accepted by
    // parse, because a saved file is read back through it.
    std::string (*format)(const Settings&);
    bool (*parse)(std::string_view, Settings&); // writes the field only when accepted
    // Copies this one field and leaves the rest of the target alone.
    void (*copy)(const Settings&, Settings&);
};

// Both macros expand to lambdas without captures, which convert to the function pointers of
// KeyRule. They are undefined again right after the table.
#define COPY(field) [](const Settings& a, Settings& b) { b.field = a.field; }
// The parser receives the field by reference, so the field's type must be exactly the one the
// parser writes: bool, int32_t or double. A refused text leaves the field as it was because the
// parsers write only on success.
#define PARSE_INTO(fn, field) [](std::string_view t, Settings& s) { return fn(t, s.field); }

std::string bool_text(bool v) {
    return v ? "true" : "false";
}

// Row i belongs to key_comments[i], and setting_keys joins the two by index, so a key added,
// removed or moved here needs the same change there. It also needs an entry in load_order inside
// load_settings, or the key is written to the file but not read back. The row order is the order
// in which make_text sets the keys.
const KeyRule key_rules[24] = {
    {"game", "disc", [](const Settings& s) { return s.disc; },
     [](std::string_view t, Settings& s) {
         // Free text: any value is accepted, the empty one included. Quotes around a path are
         // stripped by load_settings, not here.
         s.disc = std::string(t);
         return true;
     },
     COPY(disc)},
    {"game", "settings_shown", [](const Settings& s) { return bool_text(s.settings_shown); },
     PARSE_INTO(parse_bool_word, settings_shown), COPY(settings_shown)},
    {"game", "tick",
     [](const Settings& s) { return std::string(s.tick == 60 ? "60" : "original"); },
     PARSE_INTO(parse_tick, tick), COPY(tick)},
    {"game", "check_updates", [](const Settings& s) { return bool_text(s.check_updates); },
     PARSE_INTO(parse_bool_word, check_updates), COPY(check_updates)},
    {"game", "update_notified", [](const Settings& s) { return s.update_notified; },
     [](std::string_view t, Settings& s) {
         s.update_notified = std::string(t);
         return true;
     },
     COPY(update_notified)},
    {"input", "steering",
     [](const Settings& s) { return std::string(s.steering == 1 ? "analog" : "digital"); },
     PARSE_INTO(parse_steering, steering), COPY(steering)},
    {"window", "scale", [](const Settings& s) { return std::to_string(s.scale); },
     [](std::string_view t, Settings& s) { return parse_whole_number(t, 1, 8, s.scale); },
     COPY(scale)},
    {"window", "fullscreen", [](const Settings& s) { return bool_text(s.fullscreen); },
     PARSE_INTO(parse_bool_word, fullscreen), COPY(fullscreen)},
    {"video", "aspect", [](const Settings& s) { return format_aspect(s.aspect); },
     PARSE_INTO(parse_aspect, aspect), COPY(aspect)},
    {"video", "resolution", [](const Settings& s) { return format_resolution(s.resolution); },
     PARSE_INTO(parse_resolution, resolution), COPY(resolution)},
    {"video", "hud",
     [](const Settings& s) {
         // The numbers are the word positions in parse_hud. A value outside them falls to the last
         // branch and is written as "race", so the text is always one the parser accepts.
         return std::string(s.hud == 1 ? "fixed" : s.hud == 2 ? "stretch" : "race");
     },
     PARSE_INTO(parse_hud, hud), COPY(hud)},
    {"video", "renderer",
     [](const Settings& s) { return std::string(s.renderer != 0 ? "modern" : "vantor"); },
     PARSE_INTO(parse_renderer, renderer), COPY(renderer)},
    {"video", "draw_distance",
     [](const Settings& s) { return std::string(s.draw_distance != 0 ? "full" : "game"); },
     PARSE_INTO(parse_draw_distance, draw_distance), COPY(draw_distance)},
    {"video", "depth",
     [](const Settings& s) {
         return std::string(s.depth == 1 ? "rov" : s.depth == 2 ? "fallback" : "auto");
     },
     PARSE_INTO(parse_depth, depth), COPY(depth)},
    {"video", "texture_filter",
     [](const Settings& s) {
         // Here the fallback is "nearest", which is 0 in parse_texture_filter; the default of a
         // new Settings is 1, "bilinear".
         return std::string(s.texture_filter == 1   ? "bilinear"
                            : s.texture_filter == 2 ? "anisotropic"
                                                    : "nearest");
     },
     PARSE_INTO(parse_texture_filter, texture_filter), COPY(texture_filter)},
    {"video", "anisotropy", [](const Settings& s) { return std::to_string(s.anisotropy); },
     PARSE_INTO(parse_anisotropy, anisotropy), COPY(anisotropy)},
    {"video", "geometry",
     [](const Settings& s) { return std::string(s.geometry == 1 ? "float" : "game"); },
     PARSE_INTO(parse_geometry, geometry), COPY(geometry)},
    {"video", "display",
     [](const Settings& s) { return std::string(s.display == 1 ? "crt" : "sharp"); },
     PARSE_INTO(parse_display, display), COPY(display)},
    {"video", "crt_resolution",
     [](const Settings& s) { return format_resolution(s.crt_resolution); },
     PARSE_INTO(parse_crt_resolution, crt_resolution), COPY(crt_resolution)},
    {"video", "crt_mask",
     [](const Settings& s) {
         // The fallback is "aperture" (1), the default, so "none" has to be tested for explicitly
         // although it is 0.
         return std::string(s.crt_mask == 0   ? "none"
                            : s.crt_mask == 2 ? "slot"
                            : s.crt_mask == 3 ? "shadow"
                                              : "aperture");
     },
     PARSE_INTO(parse_crt_mask, crt_mask), COPY(crt_mask)},
    {"video", "crt_strength", [](const Settings& s) { return std::to_string(s.crt_strength); },
     PARSE_INTO(parse_crt_strength, crt_strength), COPY(crt_strength)},
    {"video", "crt_beam", [](const Settings& s) { return std::string(s.crt_beam ? "on" : "off"); },
     PARSE_INTO(parse_bool_word, crt_beam), COPY(crt_beam)},
    {"video", "crt_beam_brightness",
     [](const Settings& s) { return std::to_string(s.crt_beam_brightness); },
     PARSE_INTO(parse_crt_beam_brightness, crt_beam_brightness), COPY(crt_beam_brightness)},
    {"debug", "frame_log", [](const Settings& s) { return s.frame_log; },
     [](std::string_view t, Settings& s) {
         s.frame_log = std::string(t);
         return true;
     },
     COPY(frame_log)},
};

#undef COPY
#undef PARSE_INTO

// A linear scan that compares contents, not pointers. The result points into the static table and
// stays valid for the whole run; an unknown key gives null, which callers taking a key from
// outside must test.
const KeyRule* find_rule(std::string_view key) {
    for (const KeyRule& rule : key_rules)
        if (key == rule.key) return &rule;
    return nullptr;
}

// Shared by the two public text makers: a null keys sets every row, while a list sets just the
// rows named in it and leaves the other entries of the parsed document unset by this call. Names
// in the list that match no row are passed over silently.
std::string make_text(const Settings& settings, std::string_view current,
                      const std::vector<std::string>* keys) {
    // Syntax errors in the current text are collected and dropped here, since writing has no
    // warnings to return; load_settings is where they are reported.
    std::vector<IniError> ignored;
    IniDocument doc =
        parse_ini(current.empty() ? std::string_view(settings_header) : current, ignored);
    for (const SettingKey& row : setting_keys()) {
        if (keys) {
            bool listed = false;
            for (const std::string& k : *keys) listed = listed || k == row.key;
            if (!listed) continue;
        }
        ini_set(doc, row.section, row.key, row.format(settings), row.comment);
    }
    return ini_serialize(doc);
}

// The largest settings file read; the file the program writes is a few KB.
constexpr off_t max_settings_file = 1 << 20;

// Whether anything is at path: only "no such file" counts as nothing. Any
// other failure to look (a folder in the way that is a file, no permission,
// a loop of links) is reported, so that an existing file is never taken for
// a missing one and written over. Something that is not a plain file of a
// sensible size (a device, a pipe) is refused rather than read without end.
enum class PathState { missing, present, unusable };

// error is filled only for unusable. stat follows links, so a link to a plain file counts as that
// file, and a link whose target does not exist counts as missing.
PathState path_state(const std::filesystem::path& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // errno is saved at once because building the message calls library code that may change
        // it.
        int err = errno;
        // Note that a path component that is a file gives ENOTDIR, not ENOENT, and so ends up as
        // unusable.
        if (err == ENOENT) return PathState::missing;
        error = "cannot open " + path.string() + ": " + std::strerror(err);
        return PathState::unusable;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "cannot read " + path.string() + ": not a file";
        return PathState::unusable;
    }
    // The limit is 1,048,576 bytes, and a file of exactly that size is still accepted. Testing it
    // here means read_file is not called on an oversized file.
    if (st.st_size > max_settings_file) {
        error = "cannot read " + path.string() + ": larger than a settings file can be";
        return PathState::unusable;
    }
    return PathState::present;
}

} // namespace

// The rows are built on the first call and kept in a function-local static, whose initialization
// C++ makes thread-safe. Later calls return the same vector, so references to it and to its rows
// stay valid.
const std::vector<SettingKey>& setting_keys() {
    static const std::vector<SettingKey> keys = [] {
        std::vector<SettingKey> rows;
        // The index runs over key_rules and is used for key_comments as well, which is why the two
        // arrays must have the same length and order.
        for (size_t i = 0; i < std::size(key_rules); ++i)
            rows.push_back(
                {key_rules[i].section, key_rules[i].key, key_rules[i].format, key_comments[i]});
        return rows;
    }();
    return keys;
}

// Also built once, from setting_keys, so the names come in the same order as the table rows.
const std::vector<std::string>& setting_key_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const SettingKey& row : setting_keys()) out.push_back(row.key);
        return out;
    }();
    return names;
}

// Exact lower-case words only: "True" is refused. Several spellings are read but one is written
// back, and which one depends on the key: crt_beam = yes becomes "on", while fullscreen = yes
// becomes "true".
bool parse_bool_word(std::string_view text, bool& out) {
    if (text == "true" || text == "1" || text == "yes" || text == "on") {
        out = true;
        return true;
    }
    if (text == "false" || text == "0" || text == "no" || text == "off") {
        out = false;
        return true;
    }
    return false;
}

// Stores the rate itself, not a word position. "30" is a second spelling of original, so a file
// with tick = 30 is written back as tick = original.
bool parse_tick(std::string_view text, int32_t& out) {
    if (text == "original" || text == "30") {
        out = 30;
        return true;
    }
    if (text == "60") {
        out = 60;
        return true;
    }
    return false;
}

bool parse_steering(std::string_view text, int32_t& out) {
    return parse_word(text, {"digital", "analog"}, out);
}

// Stores width divided by height, so "16:9" gives about 1.7778. The value 0.0 is reserved for
// fill, which is why a computed ratio may never be 0.
bool parse_aspect(std::string_view text, double& out) {
    if (text == "fill") {
        out = 0.0;
        return true;
    }
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    // strtod needs a terminated string, which a string_view does not promise, so both halves are
    // copied.
    std::string width_text(text.substr(0, colon));
    std::string height_text(text.substr(colon + 1));
    char* end = nullptr;
    double width = std::strtod(width_text.c_str(), &end);
    // strtod must have consumed the whole half, so "16x:9" is refused. The empty test is needed
    // besides: for "" the end pointer equals the start, which would look like a complete read of 0
    // characters. A second colon, as in "16:9:1", lands in the height half and is refused there.
    if (width_text.empty() || end != width_text.c_str() + width_text.size()) return false;
    double height = std::strtod(height_text.c_str(), &end);
    if (height_text.empty() || end != height_text.c_str() + height_text.size()) return false;
    // Written as negated comparisons so that NaN, which strtod accepts as text, is refused too: a
    // comparison with NaN is false.
    if (!(width > 0.0) || !(height > 0.0)) return false;
    double ratio = width / height;
    // An infinite ratio ("inf:1", "1e308:1e-308") is no picture shape.
    if (!std::isfinite(ratio) || !(ratio > 0.0)) return false;
    out = ratio;
    return true;
}

// Positive values are the scale factor itself, with 0 for original and -1 for window outside that
// range. The size test comes before the characters are indexed, and it also keeps "10x" out.
bool parse_resolution(std::string_view text, int32_t& out) {
    if (text == "original") {
        out = 0;
        return true;
    }
    if (text == "window") {
        out = -1;
        return true;
    }
    if (text.size() == 2 && text[0] >= '1' && text[0] <= '8' && text[1] == 'x') {
        // The digit's character code minus that of '0' is the factor: "4x" stores 4.
        out = text[0] - '0';
        return true;
    }
    return false;
}

bool parse_hud(std::string_view text, int32_t& out) {
    return parse_word(text, {"race", "fixed", "stretch"}, out);
}

bool parse_renderer(std::string_view text, int32_t& out) {
    return parse_word(text, {"vantor", "modern"}, out);
}

bool parse_draw_distance(std::string_view text, int32_t& out) {
    return parse_word(text, {"game", "full"}, out);
}

bool parse_depth(std::string_view text, int32_t& out) {
    return parse_word(text, {"auto", "rov", "fallback"}, out);
}

bool parse_texture_filter(std::string_view text, int32_t& out) {
    return parse_word(text, {"nearest", "bilinear", "anisotropic"}, out);
}

bool parse_anisotropy(std::string_view text, int32_t& out) {
    return parse_whole_number(text, 2, 16, out);
}

bool parse_geometry(std::string_view text, int32_t& out) {
    return parse_word(text, {"game", "float"}, out);
}

bool parse_display(std::string_view text, int32_t& out) {
    return parse_word(text, {"sharp", "crt"}, out);
}

// A narrower set than parse_resolution, but with the same numbers for 1x and 2x. This lets
// format_resolution write both settings and lets load_settings copy one into the other.
bool parse_crt_resolution(std::string_view text, int32_t& out) {
    if (text == "1x") {
        out = 1;
        return true;
    }
    if (text == "2x") {
        out = 2;
        return true;
    }
    return false;
}

bool parse_crt_mask(std::string_view text, int32_t& out) {
    return parse_word(text, {"none", "aperture", "slot", "shadow"}, out);
}

bool parse_crt_strength(std::string_view text, int32_t& out) {
    return parse_whole_number(text, 0, 100, out);
}

bool parse_crt_beam_brightness(std::string_view text, int32_t& out) {
    return parse_whole_number(text, 25, 100, out);
}

// The inverse of parse_aspect, but by value rather than by spelling: 1920:1080 comes back as
// "16:9" and 7:3 as "21:9".
std::string format_aspect(double aspect) {
    if (aspect <= 0.0) return "fill";
    static constexpr int named[7][2] = {{4, 3},  {16, 9}, {16, 10}, {21, 9},
                                        {32, 9}, {5, 4},  {3, 2}};
    for (const auto& wh : named) {
        // The tolerance absorbs rounded input: 1.33333:1 differs from 4/3 by about 0.000003 and is
        // written as "4:3". The first match in the list wins.
        if (std::fabs(aspect - static_cast<double>(wh[0]) / static_cast<double>(wh[1])) < 0.0001)
            return std::to_string(wh[0]) + ":" + std::to_string(wh[1]);
    }
    char buffer[32];
    // Six significant digits, so an unnamed ratio is rounded: 64:27 is written as "2.37037:1" and
    // reads back as that slightly different number. The longest such text, with an exponent, fits
    // the 32 characters.
    std::snprintf(buffer, sizeof buffer, "%.6g:1", aspect);
    return buffer;
}

// Any number outside -1 and 1 to 8 becomes "original", so the result is always a word
// parse_resolution accepts.
std::string format_resolution(int32_t resolution) {
    if (resolution == -1) return "window";
    if (resolution >= 1 && resolution <= 8) return std::to_string(resolution) + "x";
    return "original";
}

// For example "<path>: hud = wide is not valid; the default is used". The last part holds in
// load_settings because the fields were reset first and a refused value does not change them.
void add_setting_warning(std::vector<std::string>& warnings, const std::filesystem::path& path,
                         std::string_view key, std::string_view value) {
    warnings.push_back(path.string() + ": " + std::string(key) + " = " + std::string(value) +
                       " is not valid; the default is used");
}

// Returns false only when the file cannot be looked at, read or, if missing, created; bad lines
// and bad values add warnings and the load still succeeds. warnings is appended to, not cleared.
bool load_settings(const std::filesystem::path& path, Settings& settings,
                   std::vector<std::string>& warnings, std::string& error) {
    // Done before anything can fail, so the caller holds the defaults even when the call returns
    // false, and nothing remains of the values passed in.
    settings = Settings();
    switch (path_state(path, error)) {
    case PathState::unusable: return false;
    case PathState::missing:
        // A first start creates the file with all keys at their defaults, so there is something to
        // edit. If that write fails the call fails, with settings already holding usable defaults.
        return write_file_atomic(path, make_settings_text(settings, ""), error,
                                 file_role::settings);
    case PathState::present: break;
    }

    std::string text;
    if (!read_file(path, text, error)) return false;

    std::vector<IniError> syntax;
    IniDocument doc = parse_ini(text, syntax);
    for (const IniError& e : syntax)
        warnings.push_back(path.string() + ":" + std::to_string(e.line) + ": " + e.message);

    // The order in which keys are read, and so the order of their warnings.
    static constexpr const char* load_order[] = {"disc",
                                                 "scale",
                                                 "fullscreen",
                                                 "aspect",
                                                 "resolution",
                                                 "hud",
                                                 "renderer",
                                                 "draw_distance",
                                                 "depth",
                                                 "texture_filter",
                                                 "anisotropy",
                                                 "geometry",
                                                 "display",
                                                 "crt_mask",
                                                 "crt_strength",
                                                 "crt_beam",
                                                 "crt_beam_brightness",
                                                 "frame_log",
                                                 "settings_shown",
                                                 "tick",
                                                 "check_updates",
                                                 "update_notified",
                                                 "steering",
                                                 "crt_resolution"};
    bool crt_resolution_present = false;
    // The rule is used below without a null test, so each name in load_order must exist in
    // key_rules. The order decides only how the warnings are sorted: no parser here depends on
    // another key, and the one rule that combines keys runs after the loop.
    for (const char* key : load_order) {
        const KeyRule* rule = find_rule(key);
        std::optional<std::string> value = ini_get(doc, rule->section, rule->key);
        // An absent key is no error: its field keeps the default and no warning is added.
        if (!value) continue;
        std::string_view key_name = rule->key;
        // Set before the value is checked, so a crt_resolution that is present but refused still
        // counts as present. It then takes the default rather than the value derived after the
        // loop.
        if (key_name == "crt_resolution") crt_resolution_present = true;
        bool accepted;
        if (key_name == "disc") {
            std::string disc = *value;
            // Strips one pair of surrounding quotes: "/games/My Game.chd" in quotes becomes the
            // bare path. The length test keeps a lone quote character, which is both first and
            // last, from being treated as a pair.
            if (disc.size() > 1 && disc.front() == '"' && disc.back() == '"')
                disc = disc.substr(1, disc.size() - 2);
            settings.disc = disc;
            accepted = true;
        } else if (key_name == "scale") {
            // More lenient than the table's parser, which set_setting uses: in the file "3x"
            // counts as 3, while set_setting refuses it. The number is range-checked in 64 bits
            // before it is narrowed.
            int64_t scale = leading_number(*value);
            accepted = scale >= 1 && scale <= 8;
            if (accepted) settings.scale = static_cast<int32_t>(scale);
        } else {
            accepted = rule->parse(*value, settings);
        }
        if (!accepted) add_setting_warning(warnings, path, key_name, *value);
    }
    // Without its own key, crt_resolution follows resolution when the CRT display is chosen and
    // the value is one both can hold: display = crt with resolution = 1x gives 1 instead of the
    // default 2. This has to wait until display and resolution have been read.
    if (!crt_resolution_present && settings.display == 1 &&
        (settings.resolution == 1 || settings.resolution == 2))
        settings.crt_resolution = settings.resolution;
    return true;
}

std::string make_settings_text(const Settings& settings, std::string_view current) {
    return make_text(settings, current, nullptr);
}

// The listed keys are set from settings, and differences in the other fields do not reach the
// text. An empty list just parses the current text and serializes it again.
std::string make_settings_text_for_keys(const Settings& settings, std::string_view current,
                                        const std::vector<std::string>& keys) {
    return make_text(settings, current, &keys);
}

// The file is read again at each save rather than remembered from the load, so edits made to other
// keys in the meantime are carried over.
bool save_settings_keys(const std::filesystem::path& path, const Settings& settings,
                        const std::vector<std::string>& keys, std::string& error) {
    std::string current;
    switch (path_state(path, error)) {
    case PathState::unusable: return false;
    // current stays empty, so the new file starts from the header and gets just the listed keys;
    // the others are read as defaults at the next load.
    case PathState::missing: break;
    case PathState::present:
        // Giving up here matters: going on with an empty text would replace the existing file with
        // the header and the listed keys.
        if (!read_file(path, current, error)) return false;
        break;
    }
    return write_file_atomic(path, make_settings_text_for_keys(settings, current, keys), error,
                             file_role::settings);
}

// False means either an unknown key or a refused value; the caller cannot tell which from the
// result.
bool set_setting(std::string_view key, std::string_view value, Settings& settings) {
    const KeyRule* rule = find_rule(key);
    if (!rule) return false;
    // The parser works on a copy that replaces the original only on success, so a failed call
    // leaves settings unchanged whatever the parser did.
    Settings copy = settings;
    if (!rule->parse(value, copy)) return false;
    settings = std::move(copy);
    return true;
}

// An unknown key gives an empty string, which is also the text of a known key whose value is
// empty, such as an unset frame_log.
std::string setting_text(const Settings& settings, std::string_view key) {
    const KeyRule* rule = find_rule(key);
    return rule ? rule->format(settings) : std::string();
}

// An unknown key copies nothing and is not reported. The value goes over directly, without passing
// through text, so an aspect keeps its full precision.
void copy_setting(const Settings& from, Settings& to, std::string_view key) {
    if (const KeyRule* rule = find_rule(key)) rule->copy(from, to);
}

} // namespace kel::app
