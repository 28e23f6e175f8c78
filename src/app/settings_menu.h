// The in-game settings menu of play: its item table, the rows built from it,
// one input step, how a choice changes a setting, what closing writes into the
// settings file, when a restart is needed, and the 320 x 240 picture it draws.
#pragma once

#include "app/menu_font.h"
#include "app/settings.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kel::cd {
class Iso9660;
}

namespace kel::app {

struct SettingsMenuChoice {
    std::string value; // as the settings file writes it
    std::string label;
};

// Groups: 0 none, 1 "HD VERSION", 2 "CRT VERSION", 3 "PICTURE", 4 "WINDOW", 5 "CONTROLS".
struct SettingsMenuItem {
    uint8_t group = 0;
    std::string key;
    std::string label;
    std::string help;
    std::vector<SettingsMenuChoice> choices; // in the order Left and Right step through them
    bool restart = false;                    // its change applies after a restart
};

// For from..to by step: the label the number and the suffix, the value the
// number and the suffix's first character ("X" as "x").
std::vector<SettingsMenuChoice> numeric_choices(int from, int to, int step,
                                                const std::string& suffix);

// The 19 items, made once.
const std::vector<SettingsMenuItem>& settings_menu_items();

struct SettingsMenuRow {
    int32_t kind = 0;  // 0 heading or spacer, 1 item, 2 RESTART, 3 EXIT
    int32_t item = -1; // the item's index in the table
    uint8_t group = 0;
};

struct SettingsMenuInput {
    uint16_t pad1 = 0;
    uint16_t pad2 = 0;
    bool menuKey = false; // F1 or the pad's Back again
    bool escape = false;  // Esc while open, or the window closing
};

// True when the item has an effect under the record; else false and the reason
// (when reason is not null).
bool setting_inactive_reason(const SettingsMenuItem& item, const Settings& settings,
                             std::string* reason);
// The index of the choice the record holds, or -1.
int current_choice_index(const SettingsMenuItem& item, const Settings& settings);

class SettingsMenu {
  public:
    SettingsMenu(std::filesystem::path path, const Settings& fromFile, const Settings& run,
                 std::vector<std::string> lockedKeys, bool mayWrite,
                 const std::vector<std::string>& leftOut);

    // Loads the font from the disc; a failure is printed and the menu stays shut.
    bool loadFont(const cd::Iso9660& files);
    void open(bool hint);
    void step(const SettingsMenuInput& input);
    void changeChoice(int32_t row, int direction);
    // Writes the changed keys into the settings file when allowed.
    void close();
    bool needsRestart() const;
    bool isLocked(const SettingsMenuItem& item) const;
    // One frame of the menu into picture (made 320 x 240, transparent).
    void draw(RgbaPicture& picture) const;

    std::filesystem::path path;
    Settings edited;    // what the menu edits and writes (the file's values at first)
    Settings saved;     // as last written
    Settings started;   // the run's settings, command-line overrides applied
    Settings effective; // edited with the locked keys from started: what runs
    std::vector<std::string> lockedKeys;
    bool mayWrite = false;
    MenuFont font;
    std::vector<SettingsMenuRow> rows;
    std::vector<int32_t> selectable;
    int32_t cursor = 0;
    bool isOpen = false;
    bool hint = false;
    bool changed = false;
    bool restartRequested = false;
    std::array<uint16_t, 2> previousPads{};
    int32_t repeat = 0;
};

} // namespace kel::app
