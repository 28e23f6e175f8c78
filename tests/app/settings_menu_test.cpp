// The settings menu: its rows, one step of input (cursor, repeat, change,
// close), needs-restart, the locked keys, what closing writes (and never over a
// file it cannot read), why an item has no effect, and the picture it draws.
#include "app/settings_menu.h"

#include "app/file_io.h"
#include "fixtures/temp_dir.h"

#include <gtest/gtest.h>

namespace kel::app {
namespace {

// Button bits of one pad word; several held at once are joined with |, as in kDown | kLeft.
constexpr uint16_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x4000, kRight = 0x8000;
constexpr uint16_t kA = 0x0400, kB = 0x0100;

// Gives the table entry itself, not a copy. An unknown key throws, so a misspelt one fails the
// test instead of checking some other item.
const SettingsMenuItem& item(const std::string& key) {
    for (const SettingsMenuItem& i : settings_menu_items())
        if (i.key == key) return i;
    throw std::runtime_error("no item " + key);
}

// The row index of an item's row, or of RESTART (-2) and EXIT (-3).
int32_t row_of(const SettingsMenu& m, const std::string& key) {
    // Row kinds are 0 for a heading or the spacer, 1 for an item, 2 for RESTART and 3 for EXIT. An
    // item row stores an index into settings_menu_items(), through which its key is found; a
    // hidden item has no row and gives -1.
    for (size_t r = 0; r < m.rows.size(); ++r) {
        const SettingsMenuRow& row = m.rows[r];
        if (key == "RESTART" ? row.kind == 2
            : key == "EXIT"  ? row.kind == 3
                             : row.kind == 1 && settings_menu_items()[size_t(row.item)].key == key)
            return int32_t(r);
    }
    return -1;
}

// One full press on pad 1. The second step releases the buttons, as the menu acts on newly pressed
// bits and would otherwise take a following press of the same button for a held one.
void press(SettingsMenu& m, uint16_t pads) {
    m.step({pads, 0, false, false});
    m.step({0, 0, false, false});
}

SettingsMenu menu_over(const Settings& s, bool mayWrite = false,
                       std::vector<std::string> locked = {}) {
    // The file's settings and the run's start out equal, and geometry is hidden, so its row is
    // absent. With mayWrite false, closing the menu leaves the disk alone.
    return SettingsMenu("/nonexistent/pellix.ini", s, s, std::move(locked), mayWrite, {"geometry"});
}

// The cursor counts places in selectable, not rows, so the row has to be looked up there. The key
// must have a row in this menu; a hidden one would leave the cursor past the end.
void put_cursor(SettingsMenu& m, const std::string& key) {
    const int32_t row = row_of(m, key);
    m.cursor =
        int32_t(std::find(m.selectable.begin(), m.selectable.end(), row) - m.selectable.begin());
}

TEST(SettingsMenuRows, HeadingsItemsAndTheLastThreeRows) {
    SettingsMenu m = menu_over(Settings{});
    // Of the 26 rows 20 can be selected: 18 items, RESTART and EXIT. The other six are headings
    // and the spacer, which the cursor passes over.
    ASSERT_EQ(m.rows.size(), 26u);
    EXPECT_EQ(m.selectable.size(), 20u);
    EXPECT_EQ(m.rows[0].kind, 1);
    EXPECT_EQ(settings_menu_items()[size_t(m.rows[0].item)].key, "display");
    EXPECT_EQ(m.rows[1].kind, 0);
    EXPECT_EQ(m.rows[1].group, 1);
    EXPECT_EQ(row_of(m, "geometry"), -1);
    EXPECT_EQ(m.rows[23].kind, 0); // the spacer
    EXPECT_EQ(m.rows[23].group, 0);
    EXPECT_EQ(m.rows[24].kind, 2);
    EXPECT_EQ(m.rows[25].kind, 3);
    EXPECT_EQ(m.rows[25].group, 5);

    // With nothing hidden the table gives one row more, and geometry stands directly below
    // anisotropy.
    SettingsMenu all("x.ini", Settings{}, Settings{}, {}, false, {});
    EXPECT_EQ(all.rows.size(), 27u);
    EXPECT_EQ(row_of(all, "geometry"), row_of(all, "anisotropy") + 1);
}

TEST(SettingsMenuItems, NumericChoicesAndTheTablesValues) {
    // Both ends are included, so 0 to 100 in tens gives 11 choices, and index 7 is 70.
    const auto strength = numeric_choices(0, 100, 10, "");
    ASSERT_EQ(strength.size(), 11u);
    EXPECT_EQ(strength[7].value, "70");
    EXPECT_EQ(strength[7].label, "70");
    // WINDOW, 2x to 8x and ORIGINAL make nine. The value is what the settings text uses and the
    // label is what the menu draws, hence 2x against 2X.
    const auto res = item("resolution").choices;
    ASSERT_EQ(res.size(), 9u);
    EXPECT_EQ(res[0].value, "window");
    EXPECT_EQ(res[1].value, "2x");
    EXPECT_EQ(res[1].label, "2X");
    EXPECT_EQ(res[8].value, "original");
    EXPECT_EQ(item("crt_beam_brightness").choices.size(), 16u);
    EXPECT_EQ(item("scale").choices[0].value, "1");
    EXPECT_EQ(item("scale").choices[0].label, "1X");
    // Every value of the table is one the settings accept.
    for (const SettingsMenuItem& i : settings_menu_items())
        for (const SettingsMenuChoice& c : i.choices) {
            // Goes there and back: the value's text is set in fresh settings, and the index found
            // from them must be the choice's own place. Two choices that parsed to the same
            // setting would fail here.
            Settings s;
            EXPECT_TRUE(set_setting(i.key, c.value, s)) << i.key << " " << c.value;
            EXPECT_EQ(current_choice_index(i, s), &c - i.choices.data()) << i.key << " " << c.value;
        }
}

TEST(SettingsMenuItems, ValuesOutsideTheChoicesHaveNoIndex) {
    Settings s;
    // An index of -1 means that the current value is not among the choices, which a hand-written
    // file or a command line can bring about.
    s.aspect = 2.39;
    EXPECT_EQ(current_choice_index(item("aspect"), s), -1);
    s.aspect = 0;
    EXPECT_EQ(current_choice_index(item("aspect"), s), 4); // fill
    // Aspects are compared with a small tolerance, so a ratio that is off by 0.00005 still counts
    // as 16:9, index 1.
    s.aspect = 16.0 / 9.0 + 0.00005;
    EXPECT_EQ(current_choice_index(item("aspect"), s), 1);
    s.resolution = 1;
    EXPECT_EQ(current_choice_index(item("resolution"), s), -1);
    s.anisotropy = 3;
    EXPECT_EQ(current_choice_index(item("anisotropy"), s), -1);
    s.crt_strength = 75;
    EXPECT_EQ(current_choice_index(item("crt_strength"), s), -1);
}

TEST(SettingsMenuStep, TheCursorWrapsBothWays) {
    SettingsMenu m = menu_over(Settings{});
    m.open(false);
    m.step({0, 0, false, false}); // the pads are seen released
    // Up from the first place goes to the last, and Down from there returns to the first.
    press(m, kUp);
    EXPECT_EQ(m.rows[size_t(m.selectable[size_t(m.cursor)])].kind, 3); // EXIT
    press(m, kDown);
    EXPECT_EQ(m.cursor, 0); // display
    press(m, 0);            // pad 2 moves it as well
    m.step({0, kDown, false, false});
    EXPECT_EQ(m.cursor, 1);
}

TEST(SettingsMenuStep, AHeldDirectionRepeatsOnThe18thStepThenEvery5th) {
    SettingsMenu m = menu_over(Settings{});
    m.open(false);
    std::vector<int> moves;
    // Buttons held while the menu opens do not count until they were seen released. This is why
    // the tests begin with an empty step after open.
    m.step({kDown, 0, false, false}); // held since before the menu opened: not new
    EXPECT_EQ(m.cursor, 0);
    m.step({0, 0, false, false});
    // Step 0 is the press itself and moves at once. The held button moves again at 18, then at 23
    // and 28; the loop ends before 33.
    for (int step = 0; step <= 30; ++step) {
        const int before = m.cursor;
        m.step({kDown, 0, false, false});
        if (m.cursor != before) moves.push_back(step);
    }
    EXPECT_EQ(moves, (std::vector<int>{0, 18, 23, 28}));

    // A second direction pressed while one is held starts the count again.
    m.step({0, 0, false, false});
    m.step({kDown, 0, false, false});
    for (int step = 1; step <= 10; ++step) m.step({kDown, 0, false, false});
    const int before = m.cursor;
    // Without the restart Down would repeat during these steps, as it has been held for ten
    // already. The count begins anew with Left, so 17 further steps move nothing and the 18th
    // does. Left itself changes a value and not the cursor.
    m.step({kDown | kLeft, 0, false, false}); // Left is new: counter 0
    for (int step = 1; step < 18; ++step) m.step({kDown | kLeft, 0, false, false});
    EXPECT_EQ(m.cursor, before);
    m.step({kDown | kLeft, 0, false, false});
    EXPECT_EQ(m.cursor, before + 1);
}

TEST(SettingsMenuStep, ChoicesWrapAndAValueOutsideThemStepsToTheEnds) {
    struct Case {
        int32_t resolution;
        uint16_t key;
        int32_t after;
    };
    // The stored resolution is -1 for WINDOW, 0 for ORIGINAL and n for nx. As 1x has no index,
    // Right goes to the first choice and Left to the last. A on 8x steps to ORIGINAL, the last
    // choice.
    const Case cases[] = {
        {1, kRight, -1},             // 1x is not in the list: Right gives WINDOW
        {1, kLeft, 0},               // and Left ORIGINAL
        {0, kRight, -1},             // ORIGINAL wraps to WINDOW
        {-1, kLeft, 0},              // and back
        {-1, kRight, 2}, {8, kA, 0}, // A on an item steps right
    };
    for (const Case& c : cases) {
        Settings s;
        s.resolution = c.resolution;
        SettingsMenu m = menu_over(s);
        m.open(false);
        m.step({0, 0, false, false});
        put_cursor(m, "resolution");
        press(m, c.key);
        EXPECT_EQ(m.edited.resolution, c.after) << c.resolution;
        EXPECT_TRUE(m.changed);
        // A change takes effect at once in the settings the game runs with, not just in those kept
        // for the file, and the menu stays open.
        EXPECT_EQ(m.effective.resolution, c.after);
        EXPECT_TRUE(m.isOpen);
    }
}

TEST(SettingsMenuStep, RestartAndExitRowsAndTheWaysOut) {
    Settings s;
    SettingsMenu m = menu_over(s);
    m.open(true);
    m.step({0, 0, false, false});
    EXPECT_TRUE(m.hint); // nothing new pressed yet
    put_cursor(m, "RESTART");
    // RESTART does nothing while no setting needs one, but the press still counts as new input and
    // takes the hint away.
    press(m, kA);
    EXPECT_FALSE(m.hint);
    EXPECT_TRUE(m.isOpen); // nothing waits for a restart
    EXPECT_FALSE(m.restartRequested);

    put_cursor(m, "renderer");
    // The default renderer is changed to the other one, which is what brings the RESTART row to
    // life.
    press(m, kRight);
    EXPECT_TRUE(m.needsRestart());
    put_cursor(m, "RESTART");
    press(m, kA);
    EXPECT_FALSE(m.isOpen);
    EXPECT_TRUE(m.restartRequested);

    // Three ways out: either of the two flags, or B on a pad. Each needs a menu of its own, as the
    // first one closes it.
    for (const SettingsMenuInput in :
         {SettingsMenuInput{0, 0, true, false}, SettingsMenuInput{0, 0, false, true},
          SettingsMenuInput{kB, 0, false, false}}) {
        SettingsMenu n = menu_over(s);
        n.open(false);
        n.step({0, 0, false, false});
        n.step(in);
        EXPECT_FALSE(n.isOpen);
    }
    SettingsMenu e = menu_over(s);
    e.open(false);
    e.step({0, 0, false, false});
    put_cursor(e, "EXIT");
    // Start confirms a row as A does. EXIT closes without asking for a restart.
    press(e, 0x0800); // Start
    EXPECT_FALSE(e.isOpen);
    EXPECT_FALSE(e.restartRequested);
}

TEST(SettingsMenuRestart, OnlyStartTimeSettingsNeedOne) {
    struct Case {
        const char* what;
        void (*change)(Settings&);
        bool restart;
    };
    // Each change is made to the settings in effect and compared with those the menu began with.
    // The beam counts only together with the CRT display, so switching it on under the sharp
    // display needs no restart.
    const Case cases[] = {
        {"aspect", [](Settings& s) { s.aspect = 0; }, false},
        {"renderer", [](Settings& s) { s.renderer = 0; }, true},
        {"draw distance", [](Settings& s) { s.draw_distance = 0; }, true},
        {"geometry", [](Settings& s) { s.geometry = 0; }, true},
        {"beam with the sharp display", [](Settings& s) { s.crt_beam = true; }, false},
        {"crt with the beam on",
         [](Settings& s) {
             s.crt_beam = true;
             s.display = 1;
         },
         true},
        {"to the original picture", [](Settings& s) { s.resolution = 0; }, true},
        {"between enhanced sizes", [](Settings& s) { s.resolution = 4; }, false},
        {"original to crt 1x",
         [](Settings& s) {
             // With the CRT display chosen, crt_resolution decides and not resolution. The 0 is
             // therefore ignored, and this does not count as a change to the original picture.
             s.resolution = 0;
             s.display = 1;
             s.crt_resolution = 1;
         },
         false},
    };
    for (const Case& c : cases) {
        SettingsMenu m = menu_over(Settings{});
        c.change(m.effective);
        EXPECT_EQ(m.needsRestart(), c.restart) << c.what;
    }
    // modern to vantor and back again
    SettingsMenu m = menu_over(Settings{});
    m.open(false);
    m.step({0, 0, false, false});
    put_cursor(m, "renderer");
    press(m, kRight);
    EXPECT_TRUE(m.needsRestart());
    // There are two renderers, so a second Right returns to the first. What matters is the
    // difference from the start, not whether something was changed.
    press(m, kRight);
    EXPECT_FALSE(m.needsRestart());
}

TEST(SettingsMenuLocked, ACommandLineKeyCannotBeChangedAndRunsWithItsValue) {
    // The file says 3 and the run uses 2, so a mix-up of the two shows up in either direction.
    Settings file;
    file.scale = 3;
    Settings run = file;
    run.scale = 2; // --scale 2
    SettingsMenu m("x.ini", file, run, {"scale"}, false, {"geometry"});
    m.open(false);
    m.step({0, 0, false, false});
    put_cursor(m, "scale");
    press(m, kRight);
    EXPECT_FALSE(m.changed);
    EXPECT_EQ(m.edited.scale, 3);
    // Changing another key brings the edited settings into effect. The locked key has to be left
    // out of that, or scale would jump from 2 to the file's 3 during the run.
    put_cursor(m, "aspect");
    press(m, kRight);
    EXPECT_TRUE(m.changed);
    EXPECT_EQ(m.effective.scale, 2);
    EXPECT_EQ(m.edited.scale, 3);
    EXPECT_TRUE(m.isLocked(item("scale")));
    EXPECT_FALSE(m.isLocked(item("aspect")));
}

class SettingsMenuClose : public ::testing::Test {
  protected:
    // Must be declared before ini, whose initial value is built from it; members are set up in the
    // order of their declaration.
    fixtures::TempDir dir;
    std::filesystem::path ini = dir / "pellix.ini";

    std::string text() {
        std::string t, e;
        EXPECT_TRUE(read_file(ini, t, e)) << e;
        return t;
    }
    SettingsMenu make(const Settings& s, bool mayWrite = true) {
        return SettingsMenu(ini, s, s, {}, mayWrite, {"geometry"});
    }
};

TEST_F(SettingsMenuClose, AFirstCloseWritesOnlySettingsShownAndALaterOneNothing) {
    dir.write("pellix.ini", "; mine\r\n[window]\r\nscale = 3\r\n");
    Settings s;
    s.scale = 3;
    SettingsMenu m = make(s);
    m.open(true);
    // The third field closes the menu without a change, so what is written comes from the first
    // showing alone.
    m.step({0, 0, true, false});
    EXPECT_FALSE(m.isOpen);
    const std::string first = text();
    // The user's own lines keep their comment and their CRLF endings; the new key is added after
    // them.
    EXPECT_EQ(first.rfind("; mine\r\n[window]\r\nscale = 3\r\n", 0), 0u);
    EXPECT_NE(first.find("settings_shown = true"), std::string::npos);
    EXPECT_NE(first.find("; false: the settings menu opens by itself"), std::string::npos);
    EXPECT_EQ(first.find("aspect"), std::string::npos); // nothing else was written
    EXPECT_TRUE(m.edited.settings_shown);

    // Content that a writing close would have to alter: if it is still exactly this after the
    // second close, nothing was written.
    dir.write("pellix.ini", "mine");
    m.open(false);
    m.step({0, 0, true, false});
    EXPECT_EQ(text(), "mine");
}

TEST_F(SettingsMenuClose, OnlyTheChangedKeysAreWritten) {
    dir.write("pellix.ini", "[game]\nsettings_shown = true\n[video]\naspect = 16:9 ; wide\n");
    Settings s;
    // Already marked as shown, so that the close has no reason of its own to write and the file
    // shows just the effect of the edits.
    s.settings_shown = true;
    SettingsMenu m = make(s);
    m.open(false);
    m.step({0, 0, false, false});
    put_cursor(m, "aspect");
    press(m, kRight); // 16:10
    press(m, kLeft);  // back: nothing changed in the end
    put_cursor(m, "hud");
    press(m, kRight); // fixed
    m.step({kB, 0, false, false});
    const std::string t = text();
    // Aspect went to 16:10 and back, so its line stays as it was, with the comment behind it.
    // Scale was never touched and is not added.
    EXPECT_NE(t.find("aspect = 16:9 ; wide\n"), std::string::npos);
    EXPECT_NE(t.find("hud = fixed"), std::string::npos);
    EXPECT_EQ(t.find("scale"), std::string::npos);
}

TEST_F(SettingsMenuClose, WithoutMayWriteNothingIsEverWritten) {
    Settings s;
    SettingsMenu m = make(s, false);
    m.open(false);
    m.step({0, 0, false, false});
    put_cursor(m, "hud");
    press(m, kRight);
    m.step({0, 0, true, false});
    EXPECT_FALSE(std::filesystem::exists(ini));
    // The mark is not set in memory either, so the settings do not claim something that the disk
    // does not hold.
    EXPECT_FALSE(m.edited.settings_shown);
}

TEST_F(SettingsMenuClose, AFileThatCannotBeReadIsLeftAlone) {
    dir.write("pellix.ini", "[video]\nhud = race\n");
    Settings s;
    s.settings_shown = true;
    SettingsMenu m = make(s);
    m.open(false);
    m.step({0, 0, false, false});
    put_cursor(m, "hud");
    press(m, kRight);

    // The file became unreadable: a folder stands in its place.
    std::filesystem::remove(ini);
    std::filesystem::create_directory(ini);
    // A file inside the folder shows that the failed write neither replaced nor emptied what
    // stands in the ini's place.
    dir.write("pellix.ini/keep", "k");
    testing::internal::CaptureStderr();
    m.step({0, 0, true, false});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("play: settings not written: ", 0), 0u) << err;
    EXPECT_TRUE(std::filesystem::is_directory(ini));
    EXPECT_TRUE(std::filesystem::exists(ini / "keep"));
    // A failed write is printed but does not keep the menu open, so the player is not stuck in it.
    EXPECT_FALSE(m.isOpen);
    EXPECT_EQ(m.effective.hud, 1); // the change stays in effect for the run

    // Readable again: a later change is written, into the file as it is then.
    std::filesystem::remove_all(ini);
    dir.write("pellix.ini", "[video]\nhud = race\naspect = 4:3\n");
    m.open(false);
    m.step({0, 0, false, false});
    put_cursor(m, "aspect");
    press(m, kRight);
    m.step({0, 0, true, false});
    // Hud is still race in the file, although the run uses the changed value: the later close
    // writes the key changed since then and does not retry the one that failed. Aspect becomes
    // 16:10 because Right steps from the menu's 16:9, not from the 4:3 that is now in the file.
    EXPECT_EQ(text(), "[video]\nhud = race\naspect = 16:10\n"); // from 16:9, the menu's value
}

TEST(SettingsMenuEffect, WhyAnItemHasNoEffect) {
    struct Case {
        const char* key;
        void (*set)(Settings&);
        const char* reason; // empty: it has an effect
    };
    // Each case starts from default settings: the HD display, the modern renderer and full screen.
    // An aspect of 1.25 is narrower than 4:3 and is treated like it, while 0 means fill and lets
    // the hud setting count.
    const Case cases[] = {
        {"resolution", [](Settings&) {}, ""},
        {"resolution", [](Settings& s) { s.display = 1; }, "THE CRT VERSION IS CHOSEN"},
        {"crt_mask", [](Settings&) {}, "THE HD VERSION IS CHOSEN"},
        {"crt_mask", [](Settings& s) { s.display = 1; }, ""},
        {"crt_beam_brightness", [](Settings& s) { s.display = 1; }, "THE BEAM IS OFF"},
        {"crt_beam_brightness",
         [](Settings& s) {
             s.display = 1;
             s.crt_beam = true;
         },
         ""},
        {"aspect", [](Settings& s) { s.resolution = 0; }, "NO EFFECT AT THE ORIGINAL RESOLUTION"},
        {"aspect",
         [](Settings& s) {
             s.resolution = 0;
             s.display = 1;
             s.crt_resolution = 1;
         },
         ""},
        {"hud", [](Settings& s) { s.aspect = 1.25; }, "NO EFFECT AT 4:3"},
        {"hud", [](Settings& s) { s.aspect = 4.0 / 3.0; }, "NO EFFECT AT 4:3"},
        {"hud", [](Settings& s) { s.aspect = 0; }, ""},
        {"texture_filter", [](Settings& s) { s.renderer = 0; }, "NEEDS THE MODERN RENDERER"},
        {"draw_distance", [](Settings& s) { s.renderer = 0; }, "NEEDS THE MODERN RENDERER"},
        {"anisotropy", [](Settings& s) { s.renderer = 0; }, "NEEDS THE MODERN RENDERER"},
        {"anisotropy", [](Settings&) {}, "NEEDS ANISOTROPIC TEXTURES"},
        {"geometry", [](Settings& s) { s.draw_distance = 0; }, "NEEDS THE FULL DRAW DISTANCE"},
        {"tick", [](Settings& s) { s.renderer = 0; }, ""},
        {"scale", [](Settings&) {}, "NO EFFECT IN FULL SCREEN"},
        {"scale", [](Settings& s) { s.fullscreen = false; }, ""},
        {"fullscreen", [](Settings&) {}, ""},
        {"display", [](Settings& s) { s.resolution = 0; }, ""},
        {"steering", [](Settings& s) { s.resolution = 0; }, ""},
    };
    for (const Case& c : cases) {
        Settings s;
        c.set(s);
        std::string reason;
        // Despite its name the function returns true when the item has an effect; the reason is
        // looked at when it returns false.
        const bool effect = setting_inactive_reason(item(c.key), s, &reason);
        EXPECT_EQ(effect, std::string(c.reason).empty()) << c.key << " " << c.reason;
        if (!effect) {
            EXPECT_EQ(reason, c.reason) << c.key;
        }
    }
}

// A font whose glyphs differ from each other, so that a text drawn in the
// wrong place or with the wrong character shows.
MenuFont test_font() {
    MenuFont f;
    // Each pixel value comes down to (c + i / 8) % 3, so eight pixels in a row share one value and
    // the next eight have another. For the letter A, 65, the rows begin 2, 0, 1.
    for (int c = 33; c < 128; ++c)
        for (int i = 0; i < 64; ++i)
            f.pixels[size_t(c * 64 + i)] = uint8_t((c * 7 + i * 3 + i / 8) % 3);
    f.loaded = true;
    return f;
}

// The menu's frame as the layout gives it.
RgbaPicture frame_picture(const MenuFont& f) {
    // Starts fully transparent, as the menu's picture is laid over the game's. The fills are
    // translucent and therefore blend, so text has to be drawn after the panel it stands on to
    // come out with the same bytes.
    RgbaPicture p{320, 240, std::vector<uint8_t>(320 * 240 * 4, 0)};
    fill_rect_rgba(p, 0, 0, 320, 26, {0, 0, 40}, 190);
    draw_text_8x8(f, p, 16, 5, "SETTINGS", 2, 255);
    draw_text_8x8(f, p, 256, 5, "PELLIX", 1, 255);
    fill_rect_rgba(p, 0, 24, 320, 1, {0, 120, 200}, 255);
    fill_rect_rgba(p, 0, 25, 320, 1, {80, 220, 248}, 255);
    fill_rect_rgba(p, 0, 26, 320, 1, {0, 120, 200}, 255);
    fill_rect_rgba(p, 8, 29, 304, 162, {0, 0, 48}, 200);
    fill_rect_rgba(p, 8, 194, 304, 42, {0, 0, 48}, 210);
    return p;
}

// Gives the keys to hide, so a test can name the few items it wants to keep and does not depend on
// the rest of the table.
std::vector<std::string> all_keys_but(std::initializer_list<const char*> kept) {
    std::vector<std::string> out;
    for (const SettingsMenuItem& i : settings_menu_items())
        if (std::find_if(kept.begin(), kept.end(), [&](const char* k) { return i.key == k; }) ==
            kept.end())
            out.push_back(i.key);
    return out;
}

TEST(SettingsMenuDraw, AShortMenuMatchesItsReferencePicture) {
    const MenuFont f = test_font();
    SettingsMenu m("x.ini", Settings{}, Settings{}, {}, false,
                   all_keys_but({"display", "steering"}));
    // The rows stand 12 pixels apart from y = 29: display at 29, the heading at 41, steering at
    // 53, the empty spacer at 65, RESTART at 77 and EXIT at 89.
    ASSERT_EQ(m.rows.size(), 6u); // display, CONTROLS, steering, spacer, RESTART, EXIT
    m.font = f;
    m.open(false);
    RgbaPicture shown;
    m.draw(shown);

    RgbaPicture ref = frame_picture(f);
    fill_rect_rgba(ref, 10, 31, 300, 12, {255, 255, 255}, 28); // the cursor row
    draw_text_8x8(f, ref, 15, 29, ">", 2, 255);
    draw_text_8x8(f, ref, 24, 29, "VERSION", 2, 255);
    draw_text_8x8(f, ref, 132, 29, ":", 0, 255);
    // Choices begin at x = 148 with one empty cell of 8 pixels between them: HD takes two cells,
    // so CRT starts at 148 + 3 * 8 = 172. The current choice has a colour pair of its own.
    draw_text_8x8(f, ref, 148, 29, "HD", 3, 255);
    draw_text_8x8(f, ref, 172, 29, "CRT", 1, 255);
    draw_text_8x8(f, ref, 12, 41, "CONTROLS", 0, 255);
    draw_text_8x8(f, ref, 24, 53, "STEERING", 0, 255);
    draw_text_8x8(f, ref, 132, 53, ":", 0, 255);
    draw_text_8x8(f, ref, 148, 53, "DIGITAL", 2, 255);
    draw_text_8x8(f, ref, 212, 53, "ANALOG", 1, 255);
    // Drawn at alpha 110 because nothing needs a restart yet; once the renderer differs, below, it
    // is drawn in full.
    draw_text_8x8(f, ref, 24, 77, "RESTART", 1, 110);
    draw_text_8x8(f, ref, 24, 89, "EXIT", 0, 255);
    draw_text_8x8(f, ref, 12, 193, "HD: SHARP. CRT: AS ON A CRT SCREEN", 0, 255);
    draw_text_8x8(f, ref, 12, 207, "APPLIES NOW", 1, 255);
    draw_text_8x8(f, ref, 12, 221, "B OR F1: BACK TO THE GAME", 1, 255);
    EXPECT_EQ(shown.width, 320);
    EXPECT_EQ(shown.height, 240);
    // The whole picture is compared byte by byte, alpha included, so a stray pixel anywhere fails
    // the test.
    EXPECT_TRUE(shown.pixels == ref.pixels);

    // The hint replaces the bottom lines; a needed restart changes the last one.
    m.hint = true;
    m.effective.renderer = 0;
    // Draws into the picture already used. The earlier frame must not shine through, or the
    // translucent fills would add up and the old bottom lines would remain.
    m.draw(shown);
    RgbaPicture hinted = frame_picture(f);
    fill_rect_rgba(hinted, 10, 31, 300, 12, {255, 255, 255}, 28);
    draw_text_8x8(f, hinted, 15, 29, ">", 2, 255);
    draw_text_8x8(f, hinted, 24, 29, "VERSION", 2, 255);
    draw_text_8x8(f, hinted, 132, 29, ":", 0, 255);
    draw_text_8x8(f, hinted, 148, 29, "HD", 3, 255);
    draw_text_8x8(f, hinted, 172, 29, "CRT", 1, 255);
    draw_text_8x8(f, hinted, 12, 41, "CONTROLS", 0, 255);
    draw_text_8x8(f, hinted, 24, 53, "STEERING", 0, 255);
    draw_text_8x8(f, hinted, 132, 53, ":", 0, 255);
    draw_text_8x8(f, hinted, 148, 53, "DIGITAL", 2, 255);
    draw_text_8x8(f, hinted, 212, 53, "ANALOG", 1, 255);
    draw_text_8x8(f, hinted, 24, 77, "RESTART", 0, 255);
    draw_text_8x8(f, hinted, 24, 89, "EXIT", 0, 255);
    draw_text_8x8(f, hinted, 12, 193, "F1 OR BACK OPENS THIS MENU AT ANY TIME", 0, 255);
    draw_text_8x8(f, hinted, 12, 207, "UP DOWN: CHOOSE. LEFT RIGHT: CHANGE", 0, 255);
    draw_text_8x8(f, hinted, 12, 221, "RESTART TO APPLY ALL", 3, 255);
    EXPECT_TRUE(shown.pixels == hinted.pixels);
}

// True when the text stands at (x, y) drawn at alpha 255 in the pair's colours.
bool text_at(const RgbaPicture& p, const MenuFont& f, int x, int y, const std::string& text,
             int pair) {
    // Draws the text alone on a transparent picture and compares colours just where that left a
    // pixel. What lies around or between the letters is ignored, so the caller need not know the
    // background, and a longer text beginning with this one matches too.
    RgbaPicture one{320, 240, std::vector<uint8_t>(320 * 240 * 4, 0)};
    draw_text_8x8(f, one, x, y, text, pair, 255);
    for (size_t i = 0; i < one.pixels.size(); i += 4)
        if (one.pixels[i + 3] != 0 && !std::equal(&one.pixels[i], &one.pixels[i + 4], &p.pixels[i]))
            return false;
    return true;
}

TEST(SettingsMenuDraw, ThirteenRowsAroundTheCursor) {
    const MenuFont f = test_font();
    SettingsMenu m = menu_over(Settings{});
    m.font = f;
    m.open(false);
    struct Case {
        int32_t cursorRow;
        int32_t shownAt; // the cursor row's place among the shown rows
    };
    // The window shows 13 of 26 rows and puts the cursor's row at place 6 where it can. Row 10
    // gives a first row of 4 and so place 6; row 20 would want 14, but the last possible first row
    // is 13, so it stands at place 7. Near the top the first row stays 0.
    for (const Case c : {Case{2, 2}, Case{20, 7}, Case{25, 12}, Case{0, 0}, Case{10, 6}}) {
        m.cursor = int32_t(std::find(m.selectable.begin(), m.selectable.end(), c.cursorRow) -
                           m.selectable.begin());
        // A heading's row is not in selectable, and the search would then end past the last place.
        ASSERT_LT(size_t(m.cursor), m.selectable.size());
        RgbaPicture p;
        m.draw(p);
        EXPECT_TRUE(text_at(p, f, 15, 29 + 12 * c.shownAt, ">", 2)) << c.cursorRow;
    }
}

TEST(SettingsMenuDraw, ChoicesAroundTheCurrentOneFitTwentyCells) {
    const MenuFont f = test_font();
    Settings s;
    s.aspect = 21.0 / 9.0;
    s.resolution = 1;
    SettingsMenu m = menu_over(s);
    m.font = f;
    m.open(false);
    put_cursor(m, "aspect");
    RgbaPicture p;
    m.draw(p);
    // The line has 20 cells. 16:9, 16:10, 21:9 and FILL take 4 + 5 + 4 + 4 cells and three gaps,
    // exactly 20, so 4:3 is left out at the front.
    const int y = 29 + 12 * 6;
    EXPECT_TRUE(text_at(p, f, 148, y, "16:9", 1));
    EXPECT_TRUE(text_at(p, f, 188, y, "16:10", 1));
    EXPECT_TRUE(text_at(p, f, 236, y, "21:9", 3));
    EXPECT_TRUE(text_at(p, f, 276, y, "FILL", 1));

    // A value outside the choices comes first, in capitals, as the current one.
    put_cursor(m, "resolution");
    m.draw(p);
    const int ry = 29 + 12 * 2;
    // The unlisted 1X takes the first place and the list follows from its start. Up to 4X this
    // fills 18 cells; 5X with its gap would need 21 and is dropped.
    EXPECT_TRUE(text_at(p, f, 148, ry, "1X", 3));
    EXPECT_TRUE(text_at(p, f, 172, ry, "WINDOW", 1));
    EXPECT_TRUE(text_at(p, f, 228, ry, "2X", 1));
    EXPECT_TRUE(text_at(p, f, 276, ry, "4X", 1));
    EXPECT_TRUE(text_at(p, f, 12, 207, "APPLIES NOW", 1));

    // Set in both copies, so the menu has no difference between them to show. 2.39:1 takes six
    // cells and a gap, which puts 4:3 at 148 + 7 * 8 = 204.
    m.edited.aspect = m.effective.aspect = 2.39;
    put_cursor(m, "aspect");
    m.draw(p);
    EXPECT_TRUE(text_at(p, f, 148, y, "2.39:1", 3));
    EXPECT_TRUE(text_at(p, f, 204, y, "4:3", 1));
}

TEST(SettingsMenuDraw, NotesForLockedInactiveAndRestartItems) {
    const MenuFont f = test_font();
    Settings s;
    SettingsMenu m("x.ini", s, s, {"hud"}, false, {"geometry"});
    m.font = f;
    m.open(false);
    RgbaPicture p;
    put_cursor(m, "hud");
    m.draw(p);
    EXPECT_TRUE(text_at(p, f, 12, 207, "SET BY THE COMMAND LINE", 1));
    put_cursor(m, "renderer");
    m.draw(p);
    EXPECT_TRUE(text_at(p, f, 12, 207, "APPLIES AFTER A RESTART", 2));
    put_cursor(m, "anisotropy");
    m.draw(p);
    EXPECT_TRUE(text_at(p, f, 12, 207, "NEEDS ANISOTROPIC TEXTURES", 1));
    // The label is not found in the full colours of the selected row, though the cursor stands on
    // it: an item without effect stays dimmed even then.
    EXPECT_FALSE(text_at(p, f, 24, 29 + 12 * 6, "ANISOTROPY", 2)); // dimmed
    put_cursor(m, "EXIT");
    m.draw(p);
    EXPECT_TRUE(text_at(p, f, 12, 193, "BACK TO THE GAME", 0));
    EXPECT_TRUE(text_at(p, f, 12, 207, "PRESS A. B OR F1 ALSO CLOSE", 1));
    // EXIT is the last row, so it stands at the bottom place of the window, 12, which is y = 173.
    EXPECT_TRUE(text_at(p, f, 24, 29 + 12 * 12, "EXIT", 2));
}

} // namespace
} // namespace kel::app
