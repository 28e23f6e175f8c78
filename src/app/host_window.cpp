/*
 * Turns SDL events and device state into what the per-field loop asks for: pad bits, steering,
 * menu requests and whether to go on. Events just set flags and fill or empty the two gamepad
 * slots; pads and steeringAxes read the current key and stick state directly, so pumpEvents has to
 * run first in a field for them to be up to date. Menu requests are kept until taken once.
 * open_sdl_window must have succeeded before the window is of use, and the window's destructor
 * ends SDL.
 */
#include "app/host_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <cstring>
#include <spawn.h>

extern char** environ;

namespace kel::app {
namespace {

struct KeyBit {
    int scancode;
    int bit;
};

// Keys by physical position (US names): arrows, Return, Z C X, W A S D, Q.
constexpr KeyBit kKeyBits[] = {
    {79, 15}, {80, 14}, {81, 13}, {82, 12}, {40, 11}, {29, 10}, {6, 9},
    {27, 8},  {26, 7},  {4, 6},   {22, 5},  {7, 4},   {20, 3},
};

struct ButtonBit {
    int button;
    int bit;
};

// Two buttons may share a bit, as 12 and 9 do for bit 13, and then either one sets it.
constexpr ButtonBit kButtonBits[] = {
    {14, 15}, {13, 14}, {12, 13}, {9, 13}, {11, 12}, {10, 12}, {6, 11},
    {0, 10},  {1, 8},   {3, 7},   {7, 6},  {8, 5},   {15, 4},  {2, 3},
};

// SDL's sticks run from -32768 to 32767 and its triggers from 0 to 32767, so a stick counts from
// about half its travel and a trigger from about a quarter.
constexpr int kStickThreshold = 16000;
constexpr int kTriggerThreshold = 8224;

bool is_dummy_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") == 0;
}

} // namespace

uint16_t keyboard_pad_bits(const uint8_t* key_state, int key_count) {
    uint16_t bits = 0;
    if (!key_state) return 0;
    // Scancodes at or past key_count are skipped, so a short state array is not read beyond its
    // end. Key 79 held gives 1 << 15, or 0x8000.
    for (const KeyBit& k : kKeyBits)
        if (k.scancode < key_count && key_state[k.scancode]) bits |= uint16_t(1u << k.bit);
    return bits;
}

uint16_t gamepad_input_bits(const GamepadInputs& in) {
    uint16_t bits = 0;
    for (const ButtonBit& b : kButtonBits)
        if (in.buttons[size_t(b.button)]) bits |= uint16_t(1u << b.bit);
    if (in.axes[0] > kStickThreshold) bits |= 1u << 15;
    if (in.axes[0] < -kStickThreshold) bits |= 1u << 14;
    if (in.axes[5] > kTriggerThreshold) bits |= 1u << 9;
    if (in.axes[4] > kTriggerThreshold) bits |= 1u << 8;
    return bits;
}

uint16_t gamepad_pad_bits(SDL_GameController* gamepad) {
    if (!gamepad) return 0;
    GamepadInputs in;
    for (int b = 0; b < 16 && b < SDL_CONTROLLER_BUTTON_MAX; ++b)
        in.buttons[size_t(b)] =
            SDL_GameControllerGetButton(gamepad, SDL_GameControllerButton(b)) != 0;
    for (int a = 0; a < 6; ++a)
        in.axes[size_t(a)] = SDL_GameControllerGetAxis(gamepad, SDL_GameControllerAxis(a));
    return gamepad_input_bits(in);
}

// Gamepads and window are closed before SDL_Quit, which would otherwise take SDL away under them.
// SDL_Quit runs just when SDL was started for this window.
SdlWindow::~SdlWindow() {
    for (auto& slot : slots_) {
        if (slot) SDL_GameControllerClose(slot);
        slot = nullptr;
    }
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (sdlStarted_) SDL_Quit();
}

int32_t SdlWindow::slotInstance(int slot) const {
    SDL_GameController* g = slots_[size_t(slot)];
    return g ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(g)) : -1;
}

void SdlWindow::openDevice(int device) {
    if (device < 0 || !SDL_IsGameController(device)) return;
    // Device indexes shift as gamepads come and go, so a gamepad is recognised by its instance id.
    // Without this test a second open would put the same gamepad in both slots.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    for (int s = 0; s < 2; ++s)
        if (slotInstance(s) == id) return;
    for (auto& slot : slots_) {
        if (!slot) {
            slot = SDL_GameControllerOpen(device); // a failure leaves the slot empty
            return;
        }
    }
}

void SdlWindow::openGamepads(int device) {
    // The named device goes first and so gets the first empty slot; the scan then finds gamepads
    // that had no room before.
    openDevice(device);
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) openDevice(i);
}

void SdlWindow::closeInstance(int32_t instance) {
    for (int s = 0; s < 2; ++s) {
        if (slots_[size_t(s)] && slotInstance(s) == instance) {
            SDL_GameControllerClose(slots_[size_t(s)]);
            slots_[size_t(s)] = nullptr;
        }
    }
}

void SdlWindow::handleEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: open_ = false; break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) open_ = false;
        break;
    case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_ESCAPE) {
            if (menuOpen_)
                menuEscape_ = true;
            else
                open_ = false;
        } else if (e.key.keysym.sym == SDLK_F1 && !e.key.repeat) {
            // Key repeats are ignored, so holding F1 asks once.
            menuRequest_ = true;
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        // A gamepad without a slot can't open the menu.
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_BACK &&
            (slotInstance(0) == e.cbutton.which || slotInstance(1) == e.cbutton.which))
            menuRequest_ = true;
        break;
    case SDL_CONTROLLERDEVICEADDED: openGamepads(e.cdevice.which); break; // a device index
    case SDL_CONTROLLERDEVICEREMOVED:                                     // an instance id
        // The freed slot is offered to a gamepad that was waiting. The other slot keeps its
        // gamepad, so the second player doesn't become the first.
        closeInstance(e.cdevice.which);
        openGamepads(-1);
        break;
    default: break;
    }
}

bool SdlWindow::pumpEvents() {
    // The queue is emptied even after a close event, and open_ is never set back to true, so the
    // answer stays false.
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
    return open_;
}

void SdlWindow::pads(uint16_t& pad1, uint16_t& pad2) {
    int count = 0;
    const uint8_t* keys = SDL_GetKeyboardState(&count);
    pad1 = uint16_t(keyboard_pad_bits(keys, count) | gamepad_pad_bits(slots_[0]));
    pad2 = gamepad_pad_bits(slots_[1]);
}

void SdlWindow::steeringAxes(int16_t& axis1, int16_t& axis2) {
    axis1 = slots_[0] ? SDL_GameControllerGetAxis(slots_[0], SDL_CONTROLLER_AXIS_LEFTX) : 0;
    axis2 = slots_[1] ? SDL_GameControllerGetAxis(slots_[1], SDL_CONTROLLER_AXIS_LEFTX) : 0;
}

void SdlWindow::pixelSize(int32_t& width, int32_t& height) {
    width = height = 0;
    if (window_) SDL_GetWindowSizeInPixels(window_, &width, &height);
}

double SdlWindow::refreshRate() {
    if (!window_) return 0;
    const int display = SDL_GetWindowDisplayIndex(window_);
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate > 0 ? double(mode.refresh_rate) : 0.0;
}

bool SdlWindow::takeMenuRequest() {
    bool was = menuRequest_;
    menuRequest_ = false;
    return was;
}

void SdlWindow::setMenuOpen(bool open) {
    menuOpen_ = open;
    menuEscape_ = false; // an Esc from before or after the menu never reaches it
}

bool SdlWindow::takeMenuEscape() {
    bool was = menuEscape_;
    menuEscape_ = false;
    return was;
}

void SdlWindow::setFullscreen(bool fullscreen) {
    if (!window_) return;
    SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
}

void SdlWindow::setSize(int32_t width, int32_t height) {
    // SDL_WINDOW_FULLSCREEN is also part of the desktop full-screen flag, so either kind of full
    // screen keeps its size.
    if (!window_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) return;
    SDL_SetWindowSize(window_, width, height);
}

bool open_sdl_window(SdlWindow& w, const std::string& title, int32_t width, int32_t height,
                     bool fullscreen, bool hidden, std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        error = std::string("SDL could not start video and gamepads: ") + SDL_GetError();
        return false;
    }
    // Set before the steps that can still fail, so the destructor shuts SDL down even when no
    // window was made.
    w.sdlStarted_ = true;
    if (fullscreen) {
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
            width = mode.w;
            height = mode.h;
        }
    }
    Uint32 flags = fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE;
    if (hidden) flags |= SDL_WINDOW_HIDDEN;
    if (!is_dummy_driver()) flags |= SDL_WINDOW_VULKAN;
    w.window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 width, height, flags);
    if (!w.window_) {
        error = std::string("SDL could not make the window: ") + SDL_GetError();
        return false;
    }
    if (fullscreen) SDL_ShowCursor(SDL_DISABLE);
    w.openGamepads(-1);
    return true;
}

bool show_error_box(const std::string& text) {
    // A headless run (the dummy video driver) has no one to close a box.
    const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // The hint is read as well because no driver is current before SDL_Init, when an early error
    // may need a box.
    if ((driver && std::strcmp(driver, "dummy") == 0) || is_dummy_driver()) return false;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Pellix", text.c_str(), nullptr) == 0;
}

bool restart_program(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) return false;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // The pointers go into args, which outlives the call; posix_spawn does not change the strings.
    // The path is used as given, without a PATH search.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

} // namespace kel::app
