// The host window under SDL's dummy video driver: the pad mappings, the events
// (quit, close, Esc, F1, Back), gamepad slots with virtual gamepads and their
// hot-plug, and the program's restart.
#include "app/host_window.h"

#include "fixtures/temp_dir.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kel::app {
namespace {

// The shift is done in unsigned int and then narrowed, so n has to stay within 0 to 15 for the bit
// to survive.
constexpr uint16_t bit(int n) {
    return uint16_t(1u << n);
}

TEST(PadMapping, KeysGiveTheirPadBits) {
    const struct {
        int scancode;
        uint16_t bits;
    } cases[] = {
        {SDL_SCANCODE_RIGHT, bit(15)},  {SDL_SCANCODE_LEFT, bit(14)},
        {SDL_SCANCODE_DOWN, bit(13)},   {SDL_SCANCODE_UP, bit(12)},
        {SDL_SCANCODE_RETURN, bit(11)}, {SDL_SCANCODE_Z, bit(10)},
        {SDL_SCANCODE_C, bit(9)},       {SDL_SCANCODE_X, bit(8)},
        {SDL_SCANCODE_W, bit(7)},       {SDL_SCANCODE_A, bit(6)},
        {SDL_SCANCODE_S, bit(5)},       {SDL_SCANCODE_D, bit(4)},
        {SDL_SCANCODE_Q, bit(3)},       {SDL_SCANCODE_E, 0},
        {SDL_SCANCODE_ESCAPE, 0},
    };
    for (const auto& c : cases) {
        // The array is zeroed anew for each case, so exactly one key is held and a bit from an
        // earlier case cannot leak in.
        uint8_t keys[SDL_NUM_SCANCODES] = {};
        keys[c.scancode] = 1;
        EXPECT_EQ(keyboard_pad_bits(keys, SDL_NUM_SCANCODES), c.bits) << c.scancode;
    }
    uint8_t all[SDL_NUM_SCANCODES];
    std::fill(std::begin(all), std::end(all), 1);
    // 0xFFF8 is bits 3 to 15, the same bits that the table above reaches one key at a time.
    EXPECT_EQ(keyboard_pad_bits(all, SDL_NUM_SCANCODES), 0xFFF8); // bits 0..2 never
    // A length of 40 covers scancodes 0 to 39. The letters lie inside it, but Return is 40 and the
    // arrows come later, so bits 11 to 15 must be missing even though their array entries are set.
    EXPECT_EQ(keyboard_pad_bits(all, 40), bit(6) | bit(5) | bit(4) | bit(3) | bit(7) | bit(9) |
                                              bit(8) | bit(10)); // only the scancodes given
}

TEST(PadMapping, GamepadButtonsSticksAndTriggers) {
    // The numbers are SDL's game controller button and axis values. Two buttons may share a pad
    // bit, as 9 and 12 both give bit 13. The axis rows sit on both sides of each limit: 16000
    // gives nothing and 16001 gives bit 15, while a trigger changes between 8224 and 8225.
    const struct {
        int button; // -1: none
        int axis;
        int16_t value;
        uint16_t bits;
    } cases[] = {
        {14, -1, 0, bit(15)},     {13, -1, 0, bit(14)},    {12, -1, 0, bit(13)},
        {9, -1, 0, bit(13)},      {11, -1, 0, bit(12)},    {10, -1, 0, bit(12)},
        {6, -1, 0, bit(11)},      {0, -1, 0, bit(10)},     {1, -1, 0, bit(8)},
        {3, -1, 0, bit(7)},       {7, -1, 0, bit(6)},      {8, -1, 0, bit(5)},
        {15, -1, 0, bit(4)},      {2, -1, 0, bit(3)},      {4, -1, 0, 0}, // Back: the menu
        {-1, 0, 16000, 0},        {-1, 0, 16001, bit(15)}, {-1, 0, -16000, 0},
        {-1, 0, -16001, bit(14)}, {-1, 5, 8224, 0},        {-1, 5, 8225, bit(9)},
        {-1, 4, 8225, bit(8)},    {-1, 1, 32767, 0}, // left stick Y: nothing
    };
    for (const auto& c : cases) {
        GamepadInputs in;
        if (c.button >= 0) in.buttons[size_t(c.button)] = true;
        if (c.axis >= 0) in.axes[size_t(c.axis)] = c.value;
        EXPECT_EQ(gamepad_input_bits(in), c.bits) << c.button << " " << c.axis << " " << c.value;
    }
    // An empty slot has no controller, and null has to read as nothing pressed.
    EXPECT_EQ(gamepad_pad_bits(nullptr), 0);
}

class SdlWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // SDL reads the driver name when its video part starts, so this must come before the
        // window is opened.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The hidden window never has the focus; without this SDL ignores the gamepads.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        std::string error;
        ASSERT_TRUE(open_sdl_window(window, "Pellix", 640, 480, false, true, error)) << error;
    }
    void TearDown() override {
        for (int index : virtuals)
            if (index >= 0) SDL_JoystickDetachVirtual(index);
    }
    // Only the key symbol and the repeat flag are filled in. The event goes straight into SDL's
    // queue and waits there for the next pumpEvents; the keyboard state that SDL keeps is not
    // changed by it.
    static void push_key(SDL_Keycode key, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        e.key.repeat = repeat ? 1 : 0;
        SDL_PushEvent(&e);
    }
    // A virtual gamepad; returns its device index.
    int attach_gamepad() {
        int index =
            SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                      SDL_CONTROLLER_BUTTON_MAX, 0);
        // EXPECT is used because a fatal ASSERT returns without a value, which a function
        // returning int cannot do.
        EXPECT_GE(index, 0) << SDL_GetError();
        // A failed attach is recorded as well; its negative index is skipped in TearDown.
        virtuals.push_back(index);
        return index;
    }
    SdlWindow window;
    std::vector<int> virtuals;
};

TEST_F(SdlWindowTest, QuitAndCloseEndTheWindow) {
    EXPECT_TRUE(window.pumpEvents());
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    EXPECT_FALSE(window.pumpEvents());
    // The queue holds no second close event, so this false comes from the window remembering that
    // it was closed.
    EXPECT_FALSE(window.pumpEvents()); // it never opens again

    // The fixture's window is already closed for good, so the quit event needs a fresh one to show
    // its own effect.
    SdlWindow other;
    std::string error;
    ASSERT_TRUE(open_sdl_window(other, "Pellix", 320, 240, false, true, error)) << error;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(other.pumpEvents());
}

TEST_F(SdlWindowTest, EscClosesTheWindowOnlyWhileTheMenuIsClosed) {
    window.setMenuOpen(true);
    push_key(SDLK_ESCAPE);
    EXPECT_TRUE(window.pumpEvents());
    EXPECT_TRUE(window.takeMenuEscape());
    EXPECT_FALSE(window.takeMenuEscape()); // taken once
    // An Esc pending when the menu opens or closes never reaches it.
    push_key(SDLK_ESCAPE);
    EXPECT_TRUE(window.pumpEvents());
    // Changing the menu state drops the Esc that the pump has just recorded; otherwise the next
    // menu would close on a stale key.
    window.setMenuOpen(false);
    EXPECT_FALSE(window.takeMenuEscape());
    push_key(SDLK_ESCAPE);
    EXPECT_FALSE(window.pumpEvents());
}

TEST_F(SdlWindowTest, HeldF1AsksForTheMenuOnce) {
    push_key(SDLK_F1);
    push_key(SDLK_F1, true);
    push_key(SDLK_F1, true);
    // All three key events are handled in this one pump, yet they leave a single request, which
    // the first take clears.
    EXPECT_TRUE(window.pumpEvents());
    EXPECT_TRUE(window.takeMenuRequest());
    EXPECT_FALSE(window.takeMenuRequest());
}

TEST_F(SdlWindowTest, SizeAndKeyboardOnlyOnPadOne) {
    // The start values here and below differ from the expected results, so a call that left its
    // outputs untouched would fail the test.
    int32_t w = -1, h = -1;
    window.pixelSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    window.setSize(800, 600);
    window.pixelSize(w, h);
    EXPECT_EQ(w, 800);
    uint16_t p1 = 1, p2 = 1;
    window.pads(p1, p2);
    EXPECT_EQ(p1, 0); // no key is held on the dummy keyboard
    EXPECT_EQ(p2, 0);
    int16_t a1 = 1, a2 = 1;
    window.steeringAxes(a1, a2);
    EXPECT_EQ(a1, 0);
    EXPECT_EQ(a2, 0);
}

TEST_F(SdlWindowTest, FullScreenTakesTheDesktopsSizeAndIgnoresSetSize) {
    SdlWindow full;
    std::string error;
    ASSERT_TRUE(open_sdl_window(full, "Pellix", 320, 240, true, true, error)) << error;
    // The expected size is asked from SDL rather than written down, because it depends on the
    // display; the 320 by 240 passed to open does not show in full screen.
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    int32_t w = 0, h = 0;
    full.pixelSize(w, h);
    EXPECT_EQ(w, desktop.w);
    EXPECT_EQ(h, desktop.h);
    full.setSize(640, 480);
    full.pixelSize(w, h);
    EXPECT_EQ(w, desktop.w);
    // Back in a window, sizes apply again.
    full.setFullscreen(false);
    // The size is set again after leaving full screen, since the earlier call was ignored and is
    // not relied on to be remembered.
    full.setSize(640, 480);
    full.pixelSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_F(SdlWindowTest, GamepadsFillTheSlotsAndAThirdTakesAFreedSlot) {
    const int first = attach_gamepad();
    const int second = attach_gamepad();
    const int third = attach_gamepad();
    EXPECT_TRUE(window.pumpEvents());
    // Device indices shift when a gamepad is unplugged but instance IDs do not, so the IDs are
    // taken now, before the detach below.
    const SDL_JoystickID id1 = SDL_JoystickGetDeviceInstanceID(first);
    const SDL_JoystickID id2 = SDL_JoystickGetDeviceInstanceID(second);
    const SDL_JoystickID id3 = SDL_JoystickGetDeviceInstanceID(third);
    EXPECT_EQ(window.slotInstance(0), id1);
    EXPECT_EQ(window.slotInstance(1), id2);

    // The second gamepad's buttons and stick feed pad 2 only.
    SDL_Joystick* stick2 = SDL_JoystickFromInstanceID(id2);
    // SDL finds a joystick by instance ID only while it is open, so a non-null result also shows
    // that the window opened the second gamepad.
    ASSERT_TRUE(stick2);
    SDL_JoystickSetVirtualButton(stick2, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(stick2, SDL_CONTROLLER_AXIS_LEFTX, -20000);
    SDL_JoystickSetVirtualButton(stick2, SDL_CONTROLLER_BUTTON_BACK, 1);
    // Values set on a virtual joystick take effect at SDL's next joystick update, which this pump
    // brings about.
    EXPECT_TRUE(window.pumpEvents());
    uint16_t p1 = 0, p2 = 0;
    window.pads(p1, p2);
    EXPECT_EQ(p1, 0);
    // A gives bit 10, and -20000 is beyond the -16000 limit and gives bit 14. Back adds no pad
    // bit.
    EXPECT_EQ(p2, bit(10) | bit(14));
    int16_t a1 = 0, a2 = 0;
    window.steeringAxes(a1, a2);
    // The steering axis passes the stick's value on unchanged, unlike the pad bits, which only
    // tell that a limit was passed.
    EXPECT_EQ(a2, -20000);
    EXPECT_TRUE(window.takeMenuRequest()); // Back on gamepad 2 asks for the menu

    // Unplugging gamepad 1 moves the third into slot 1 at the same event.
    SDL_JoystickDetachVirtual(first);
    virtuals[0] = -1;
    EXPECT_TRUE(window.pumpEvents());
    EXPECT_EQ(window.slotInstance(0), id3);
    // The second gamepad keeps its slot; the remaining pads are not moved up, so no player changes
    // sides when another unplugs.
    EXPECT_EQ(window.slotInstance(1), id2);
}

// Polls up to 500 times, 10 ms apart, so for about five seconds. The path is returned whether or
// not the file appeared, and the caller still has to check.
std::filesystem::path wait_for(const std::filesystem::path& p) {
    for (int i = 0; i < 500 && !std::filesystem::exists(p); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return p;
}

TEST(RestartProgram, StartsTheProgramWithTheArgumentsExactlyAsGiven) {
    fixtures::TempDir dir;
    // Blanks, quotes and a semicolon stay inside their argument: no shell is involved.
    const auto target = dir / "a b; touch 'c'";
    // A true result tells that the program was started, not that it has finished, hence the wait
    // for the file it makes.
    ASSERT_TRUE(restart_program({"/usr/bin/touch", target.string()}));
    EXPECT_TRUE(std::filesystem::exists(wait_for(target)));
    EXPECT_FALSE(std::filesystem::exists(dir / "c"));
    EXPECT_FALSE(restart_program({}));
    // A program that cannot be started is reported to the caller as false, so the caller can go on
    // running.
    EXPECT_FALSE(restart_program({(dir / "no-such-program").string()}));
}

} // namespace
} // namespace kel::app
