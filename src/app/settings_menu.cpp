/*
 * Keeps a settings menu running over four copies of the settings record and draws it as a picture.
 * The item table is turned once into rows, and step() reads the pads for new presses that move the
 * cursor, change a choice in edited or shut the menu. After a change, effective is rebuilt from
 * edited with the locked keys taken from started; the restart test and the greying of rows work
 * from effective. close() compares edited with saved and passes on just the keys that differ. It
 * does not clear isOpen, so step() does that before calling it.
 */
#include "app/settings_menu.h"

#include "app/file_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace kel::app {
namespace {

constexpr uint16_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x4000, kRight = 0x8000;
constexpr uint16_t kDirections = 0xF000;
constexpr uint16_t kConfirm = 0x0E00; // A, C, Start
constexpr uint16_t kBack = 0x0100;    // B
// With a direction held, the press itself acts at once and the repeats come on the 18th, 23rd and
// 28th step after it, and so on.
constexpr int32_t kRepeatDelay = 18;  // steps before a held direction repeats
constexpr int32_t kRepeatEvery = 5;

// At 12 pixels each these rows take 156 of the panel's 162 pixels, the last one starting at 29 +
// 12 * 12 = 173. A larger count needs a taller panel in draw().
constexpr int32_t kShownRows = 13;
constexpr size_t kLabelCells = 20;

std::vector<SettingsMenuChoice> words(std::initializer_list<SettingsMenuChoice> list) {
    return list;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// 0 when the record shows the original, dot-exact picture (never on a CRT).
int32_t picture_resolution(const Settings& s) {
    if (s.display == 1) return s.crt_resolution == 1 ? 1 : 2;
    return s.resolution;
}

// crt_beam can stay set while the HD version is chosen, so the display is tested too;
// needsRestart() then ignores a beam that is not in use.
bool beam_active(const Settings& s) {
    return s.crt_beam && s.display == 1;
}

const char* group_heading(uint8_t group) {
    switch (group) {
    case 1: return "HD VERSION";
    case 2: return "CRT VERSION";
    case 3: return "PICTURE";
    case 4: return "WINDOW";
    case 5: return "CONTROLS";
    default: return "";
    }
}

} // namespace

// The upper end is included when the step lands on it: 25 to 100 by 5 gives 16 choices. Suffix "X"
// gives the value 2x with the label 2X, and an empty suffix leaves both as the bare number. The
// step must be above zero or the loop never ends.
std::vector<SettingsMenuChoice> numeric_choices(int from, int to, int step,
                                                const std::string& suffix) {
    std::vector<SettingsMenuChoice> out;
    std::string valueSuffix;
    if (!suffix.empty()) valueSuffix = suffix[0] == 'X' ? "x" : suffix.substr(0, 1);
    for (int n = from; n <= to; n += step)
        out.push_back({std::to_string(n) + valueSuffix, std::to_string(n) + suffix});
    return out;
}

// Except for aspect, each value must be spelled as setting_text() writes it, because
// current_choice_index() finds the held choice by comparing text. Rows store indices into this
// table, so its order must stay fixed during a run.
const std::vector<SettingsMenuItem>& settings_menu_items() {
    static const std::vector<SettingsMenuItem> items = [] {
        std::vector<SettingsMenuChoice> resolution{{"window", "WINDOW"}};
        for (SettingsMenuChoice& c : numeric_choices(2, 8, 1, "X")) resolution.push_back(c);
        resolution.push_back({"original", "ORIGINAL"});
        std::vector<SettingsMenuChoice> scale;
        for (int n = 1; n <= 8; ++n) scale.push_back({std::to_string(n), std::to_string(n) + "X"});
        return std::vector<SettingsMenuItem>{
            {0, "display", "VERSION", "HD: SHARP. CRT: AS ON A CRT SCREEN",
             words({{"sharp", "HD"}, {"crt", "CRT"}}), false},
            {1, "resolution", "RESOLUTION", "THE SIZE THE PICTURE IS DRAWN AT", resolution, false},
            {2, "crt_resolution", "RESOLUTION", "1X: VANTOR DOTS. 2X: LESS SHIMMER",
             words({{"1x", "1X"}, {"2x", "2X"}}), false},
            {2, "crt_mask", "MASK", "THE PHOSPHOR MASK OF THE SCREEN",
             words({{"aperture", "APERTURE"},
                    {"slot", "SLOT"},
                    {"shadow", "SHADOW"},
                    {"none", "NONE"}}),
             false},
            {2, "crt_strength", "STRENGTH", "HOW DEEP THE SCANLINES AND MASK ARE",
             numeric_choices(0, 100, 10, ""), false},
            {2, "crt_beam", "BEAM", "A CRT BEAM. NEEDS 120 HZ OR MORE",
             words({{"off", "OFF"}, {"on", "ON"}}), true},
            {2, "crt_beam_brightness", "BRIGHTNESS", "THE BEAM LIGHT. LOWER: MORE STROBE",
             numeric_choices(25, 100, 5, ""), false},
            {3, "aspect", "ASPECT", "THE PICTURE SHAPE. WIDER SEES MORE",
             words({{"4:3", "4:3"},
                    {"16:9", "16:9"},
                    {"16:10", "16:10"},
                    {"21:9", "21:9"},
                    {"fill", "FILL"}}),
             false},
            {3, "hud", "HUD", "THE HUD ON A WIDE PICTURE",
             words({{"race", "RACE"}, {"fixed", "FIXED"}, {"stretch", "STRETCH"}}), false},
            {3, "renderer", "RENDERER", "MODERN: 3D AT THE FULL SIZE",
             words({{"modern", "MODERN"}, {"vantor", "VANTOR"}}), true},
            {3, "texture_filter", "TEXTURES", "HOW THE TEXTURES ARE FILTERED",
             words({{"nearest", "NEAREST"},
                    {"bilinear", "BILINEAR"},
                    {"anisotropic", "ANISOTROPIC"}}),
             false},
            {3, "anisotropy", "ANISOTROPY", "SHARPER ROAD AT A LOW ANGLE",
             words({{"2", "2"}, {"4", "4"}, {"8", "8"}, {"16", "16"}}), false},
            {3, "geometry", "GEOMETRY", "FLOAT: EVERY MODEL DRAWN WHOLE",
             words({{"float", "FLOAT"}, {"game", "GAME"}}), true},
            {3, "draw_distance", "DRAW DISTANCE", "FULL: THE WHOLE COURSE. NO POP IN",
             words({{"full", "FULL"}, {"game", "GAME"}}), true},
            {3, "tick", "GAME LOGIC", "60: EVERY FIELD. FROM THE NEXT RACE",
             words({{"original", "ORIGINAL"}, {"60", "60"}}), false},
            {4, "fullscreen", "SCREEN", "A WINDOW OR THE FULL SCREEN",
             words({{"false", "WINDOW"}, {"true", "FULL SCREEN"}}), false},
            {4, "scale", "WINDOW SIZE", "1X IS 320 BY 240", scale, false},
            {4, "check_updates", "UPDATE CHECK", "ASK ONCE WHEN A NEWER RELEASE IS OUT",
             words({{"true", "ON"}, {"false", "OFF"}}), true},
            {5, "steering", "STEERING", "ANALOG STICK. FROM THE NEXT RACE",
             words({{"digital", "DIGITAL"}, {"analog", "ANALOG"}}), false},
        };
    }();
    return items;
}

// The result is true for an active item, despite the name. The first reason that fits wins:
// anisotropy without the modern renderer reports the renderer, whatever the texture filter is.
// changeChoice() does not ask this function, so a greyed item can still be changed.
bool setting_inactive_reason(const SettingsMenuItem& item, const Settings& s, std::string* reason) {
    const auto no = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    const std::string& k = item.key;
    switch (item.group) {
    case 1:
        if (s.display == 1) return no("THE CRT VERSION IS CHOSEN");
        return true;
    case 2:
        if (s.display != 1) return no("THE HD VERSION IS CHOSEN");
        if (k == "crt_beam_brightness" && !s.crt_beam) return no("THE BEAM IS OFF");
        return true;
    case 3:
        if (picture_resolution(s) == 0) return no("NO EFFECT AT THE ORIGINAL RESOLUTION");
        // Aspect 0 means fill, so it must not count as narrow. The margin of 0.001 also takes in a
        // rounded 4:3 such as 1.334, while 16:10 at 1.6 stays well clear.
        if (k == "hud" && s.aspect > 0 && s.aspect < 4.0 / 3.0 + 0.001)
            return no("NO EFFECT AT 4:3");
        if ((k == "texture_filter" || k == "anisotropy" || k == "geometry" ||
             k == "draw_distance") &&
            s.renderer != 1)
            return no("NEEDS THE MODERN RENDERER");
        if (k == "anisotropy" && s.texture_filter != 2) return no("NEEDS ANISOTROPIC TEXTURES");
        if (k == "geometry" && s.draw_distance != 1) return no("NEEDS THE FULL DRAW DISTANCE");
        return true;
    case 4:
        if (k == "scale" && s.fullscreen) return no("NO EFFECT IN FULL SCREEN");
        return true;
    default: return true;
    }
}

int current_choice_index(const SettingsMenuItem& item, const Settings& s) {
    if (item.key == "aspect") {
        // The record holds the aspect as a number, so the choices are parsed and compared with a
        // tolerance: 1.7778 still finds 16:9, which is 1.777777... The start value of -1 matches
        // no ratio, nor the 0 of fill.
        for (size_t i = 0; i < item.choices.size(); ++i) {
            double a = -1;
            if (parse_aspect(item.choices[i].value, a) && std::fabs(a - s.aspect) <= 0.0001)
                return int(i);
        }
        return -1;
    }
    const std::string text = setting_text(s, item.key);
    for (size_t i = 0; i < item.choices.size(); ++i)
        if (item.choices[i].value == text) return int(i);
    return -1;
}

SettingsMenu::SettingsMenu(std::filesystem::path settingsPath, const Settings& fromFile,
                           const Settings& run, std::vector<std::string> locked, bool write,
                           const std::vector<std::string>& leftOut)
    : path(std::move(settingsPath)), edited(fromFile), saved(fromFile), started(run),
      effective(run), lockedKeys(std::move(locked)), mayWrite(write) {
    const std::vector<SettingsMenuItem>& items = settings_menu_items();
    uint8_t group = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        // Skipping comes before the heading test, so a group whose items are all left out gets no
        // heading either. The version item is in group 0, the starting value, and so stands
        // without a heading.
        if (std::find(leftOut.begin(), leftOut.end(), items[i].key) != leftOut.end()) continue;
        if (items[i].group != group) {
            rows.push_back({0, -1, items[i].group});
            group = items[i].group;
        }
        rows.push_back({1, int32_t(i), items[i].group});
    }
    // With nothing left out there are 19 items, 5 headings, this spacer, RESTART and EXIT: 27
    // rows, of which 21 go into selectable. cursor indexes selectable, not rows.
    rows.push_back({0, -1, 0});
    rows.push_back({2, -1, group});
    rows.push_back({3, -1, group});
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].kind != 0) selectable.push_back(int32_t(r));
}

bool SettingsMenu::loadFont(const cd::Iso9660& files) {
    std::string error;
    if (load_scroll_font(font, files, error)) return true;
    std::fprintf(stderr, "play: %s (no settings menu)\n", error.c_str());
    return false;
}

void SettingsMenu::open(bool h) {
    isOpen = true;
    hint = h;
    cursor = 0;
    saved = edited;
    // Marking every button as already held keeps the press that opened the menu from acting inside
    // it. The first step() replaces this with the real pad state, so a button counts once it has
    // been let go and pressed again.
    previousPads = {0xFFFF, 0xFFFF};
    repeat = 0;
}

void SettingsMenu::step(const SettingsMenuInput& input) {
    if (!isOpen) return;
    if (input.menuKey || input.escape) {
        isOpen = false;
        close();
        return;
    }
    const uint16_t pads = uint16_t(input.pad1 | input.pad2);
    // The two pads act as one: a button counts as new only if neither pad held it in the previous
    // step, so the second pad cannot press what the first still holds.
    uint16_t newly = uint16_t(pads & ~(previousPads[0] | previousPads[1]));
    previousPads = {pads, pads};
    if ((pads & kDirections) == 0 || (newly & kDirections) != 0) {
        repeat = 0;
    } else {
        ++repeat;
        if (repeat >= kRepeatDelay && (repeat - kRepeatDelay) % kRepeatEvery == 0)
            newly = uint16_t(newly | (pads & kDirections));
    }
    if (newly == 0) return;
    hint = false;
    const int32_t count = int32_t(selectable.size());
    if (count == 0) return;
    if (newly & kUp) cursor = (cursor + count - 1) % count;
    if (newly & kDown) cursor = (cursor + 1) % count;
    // Read after the cursor has moved, so a step with both a vertical and a sideways press changes
    // the row just reached.
    const int32_t row = selectable[size_t(cursor)];
    const int32_t kind = rows[size_t(row)].kind;
    if (newly & kLeft) changeChoice(row, -1);
    if (newly & kRight) changeChoice(row, +1);
    if (newly & kConfirm) {
        if (kind == 3) {
            if (isOpen) {
                isOpen = false;
                close();
            }
        } else if (kind == 2) {
            // RESTART does nothing while no restart is due. When one is, close() runs before
            // restartRequested is raised, so the write is attempted first.
            if (needsRestart()) {
                if (isOpen) {
                    isOpen = false;
                    close();
                }
                restartRequested = true;
            }
        } else if (kind == 1) {
            changeChoice(row, +1);
        }
    }
    if ((newly & kBack) && isOpen) {
        isOpen = false;
        close();
    }
}

bool SettingsMenu::isLocked(const SettingsMenuItem& item) const {
    return std::find(lockedKeys.begin(), lockedKeys.end(), item.key) != lockedKeys.end();
}

void SettingsMenu::changeChoice(int32_t row, int direction) {
    if (row < 0 || size_t(row) >= rows.size() || rows[size_t(row)].kind != 1) return;
    const SettingsMenuItem& item = settings_menu_items()[size_t(rows[size_t(row)].item)];
    if (isLocked(item)) return;
    const int n = int(item.choices.size());
    const int i = current_choice_index(item, edited);
    // A value outside the list goes to the last choice on Left and to the first on Right.
    // Otherwise the index wraps; the added n handles the negative remainder: from 0 of 5 going
    // left, -1 % 5 is -1, and -1 + 5 gives 4.
    const int next = i < 0 ? (direction <= 0 ? n - 1 : 0) : ((i + direction) % n + n) % n;
    (void)set_setting(item.key, item.choices[size_t(next)].value, edited);
    // effective is copied afresh and then gets the locked keys back from the run's own settings.
    // Without that second step a command-line override would give way to the file's value at the
    // first change.
    effective = edited;
    for (const std::string& key : lockedKeys) copy_setting(started, effective, key);
    changed = true;
}

void SettingsMenu::close() {
    if (!mayWrite) return;
    std::vector<std::string> keys;
    // Comparing the written form means that a choice changed and then changed back is not saved,
    // and that two values with the same text count as equal.
    for (const std::string& key : setting_key_names())
        if (setting_text(saved, key) != setting_text(edited, key)) keys.push_back(key);
    // The first close with writing allowed records that the menu has been shown, so it saves even
    // when no choice was changed. The search keeps the key from being listed twice.
    if (!edited.settings_shown) {
        edited.settings_shown = true;
        if (std::find(keys.begin(), keys.end(), "settings_shown") == keys.end())
            keys.push_back("settings_shown");
    }
    if (keys.empty()) return;
    std::string error;
    if (!save_settings_keys(path, edited, keys, error)) {
        std::fprintf(stderr, "play: settings not written: %s\n", error.c_str());
        // A file that is there but could not be read is tried again at the
        // next close; a failed write is not.
        std::error_code ec;
        const auto st = std::filesystem::status(path, ec);
        bool readable = st.type() == std::filesystem::file_type::not_found;
        if (!readable && !ec && std::filesystem::is_regular_file(st)) {
            std::string text, readError;
            readable = read_file(path, text, readError);
        }
        if (!readable) return;
    }
    saved = edited;
}

bool SettingsMenu::needsRestart() const {
    // Only entering or leaving the original picture counts for the resolution: from window to 4x
    // needs no restart, from 4x to original does. Both sides carry the same locked values, so a
    // locked key by itself never asks for one. The restart flag in the item table only picks the
    // note in draw(); this test governs the RESTART row.
    return (picture_resolution(started) == 0) != (picture_resolution(effective) == 0) ||
           started.renderer != effective.renderer ||
           started.draw_distance != effective.draw_distance ||
           started.geometry != effective.geometry || beam_active(started) != beam_active(effective);
}

void SettingsMenu::draw(RgbaPicture& p) const {
    p.width = 320;
    p.height = 240;
    p.pixels.assign(size_t(320 * 240 * 4), 0);

    fill_rect_rgba(p, 0, 0, 320, 26, {0, 0, 40}, 190);
    draw_text_8x8(font, p, 16, 5, "SETTINGS", 2, 255);
    draw_text_8x8(font, p, 256, 5, "PELLIX", 1, 255);
    fill_rect_rgba(p, 0, 24, 320, 1, {0, 120, 200}, 255);
    fill_rect_rgba(p, 0, 25, 320, 1, {80, 220, 248}, 255);
    fill_rect_rgba(p, 0, 26, 320, 1, {0, 120, 200}, 255);
    fill_rect_rgba(p, 8, 29, 304, 162, {0, 0, 48}, 200);
    fill_rect_rgba(p, 8, 194, 304, 42, {0, 0, 48}, 210);

    const int32_t rowCount = int32_t(rows.size());
    const int32_t cursorRow = selectable.empty() ? 0 : selectable[size_t(cursor)];
    // Keeps the cursor on the seventh line where it can, and stops at both ends. With 27 rows, a
    // cursor on row 10 shows rows 4 to 16; on row 26, first is held at 14.
    int32_t first = std::max(cursorRow - 6, 0);
    first = std::min(first, std::max(rowCount - kShownRows, 0));
    const int32_t last = std::min(first + kShownRows, rowCount);

    const bool restartNeeded = needsRestart();
    std::string help, note;
    int notePair = 1;
    for (int32_t r = first; r < last; ++r) {
        const SettingsMenuRow& row = rows[size_t(r)];
        const int32_t y = 29 + 12 * (r - first);
        const bool atCursor = r == cursorRow;
        if (row.kind == 0) {
            if (row.group == 0) continue;
            const bool dim = (row.group == 1 && effective.display == 1) ||
                             (row.group == 2 && effective.display != 1);
            draw_text_8x8(font, p, 12, y, group_heading(row.group), dim ? 1 : 0, dim ? 110 : 255);
            continue;
        }
        if (atCursor) {
            fill_rect_rgba(p, 10, y + 2, 300, 12, {255, 255, 255}, 28);
            draw_text_8x8(font, p, 15, y, ">", 2, 255);
        }
        if (row.kind == 1) {
            const SettingsMenuItem& item = settings_menu_items()[size_t(row.item)];
            const bool locked = isLocked(item);
            std::string reason;
            const bool active = !locked && setting_inactive_reason(item, effective, &reason);
            const int pair = active ? (atCursor ? 2 : 0) : 1;
            const uint8_t alpha = active ? 255 : 110;
            draw_text_8x8(font, p, 24, y, item.label, pair, alpha);
            draw_text_8x8(font, p, 132, y, ":", active ? 0 : 1, alpha);

            // A locked row shows the value the run uses. edited still holds the file's value for
            // that key, which is also what would be written back.
            const Settings& values = locked ? effective : edited;
            std::vector<std::string> labels;
            for (const SettingsMenuChoice& c : item.choices) labels.push_back(c.label);
            int i = current_choice_index(item, values);
            // A file may hold a value that the menu does not offer, such as a strength of 35. Its
            // text goes in front of the choices and is drawn as the selected one.
            if (i < 0) {
                labels.insert(labels.begin(), upper(setting_text(values, item.key)));
                i = 0;
            }
            size_t lo = size_t(i), hi = size_t(i), width = labels[size_t(i)].size();
            // Widens the shown part one label at a time, right and then left, while it fits in 20
            // cells with one cell per gap. For the aspect at 16:9 the width goes from 4 to 10 with
            // 16:10, to 14 with 4:3 and to 19 with 21:9; FILL would make 24 and stays out.
            for (bool grew = true; grew;) {
                grew = false;
                if (hi + 1 < labels.size() && width + 1 + labels[hi + 1].size() <= kLabelCells) {
                    width += 1 + labels[++hi].size();
                    grew = true;
                }
                if (lo > 0 && width + 1 + labels[lo - 1].size() <= kLabelCells) {
                    width += 1 + labels[--lo].size();
                    grew = true;
                }
            }
            int32_t x = 148;
            for (size_t k = lo; k <= hi; ++k) {
                const int labelPair = (active && k == size_t(i)) ? (atCursor ? 3 : 2) : 1;
                x += draw_text_8x8(font, p, x, y, labels[k], labelPair, alpha) + 8;
            }
            if (atCursor) {
                help = item.help;
                if (locked) {
                    note = "SET BY THE COMMAND LINE";
                } else if (active) {
                    note = item.restart ? "APPLIES AFTER A RESTART" : "APPLIES NOW";
                    if (item.restart) notePair = 2;
                } else {
                    note = reason;
                }
            }
        } else if (row.kind == 2) {
            draw_text_8x8(font, p, 24, y, "RESTART", restartNeeded ? (atCursor ? 2 : 0) : 1,
                          restartNeeded ? 255 : 110);
            if (atCursor) {
                help = "STARTS PELLIX AGAIN WITH THESE";
                note = restartNeeded ? "PRESS A OR START" : "NOTHING WAITS FOR A RESTART";
            }
        } else if (row.kind == 3) {
            draw_text_8x8(font, p, 24, y, "EXIT", atCursor ? 2 : 0, 255);
            if (atCursor) {
                help = "BACK TO THE GAME";
                note = "PRESS A. B OR F1 ALSO CLOSE";
            }
        }
    }
    // The opening hint replaces the row's help and note until step() sees the first new button
    // press and clears it.
    if (hint) {
        help = "F1 OR BACK OPENS THIS MENU AT ANY TIME";
        note = "UP DOWN: CHOOSE. LEFT RIGHT: CHANGE";
        notePair = 0;
    }
    // From x = 12, 38 characters of 8 pixels end at 316, just inside the picture. The hint's first
    // line is exactly 38 long; a longer help text would lose its end.
    draw_text_8x8(font, p, 12, 193, std::string_view(help).substr(0, 38), 0, 255);
    draw_text_8x8(font, p, 12, 207, note, notePair, 255);
    if (restartNeeded)
        draw_text_8x8(font, p, 12, 221, "RESTART TO APPLY ALL", 3, 255);
    else
        draw_text_8x8(font, p, 12, 221, "B OR F1: BACK TO THE GAME", 1, 255);
}

} // namespace kel::app
