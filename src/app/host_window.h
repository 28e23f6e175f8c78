// The host window and input of play: the abstract window the per-field loop
// sees, its SDL2 implementation (keyboard and up to two gamepads with
// hot-plug), the pad mappings, message boxes and the program's restart.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct _SDL_GameController;
union SDL_Event;

namespace kel::app {

class HostWindow {
  public:
    virtual ~HostWindow() = default;
    // What the renderer's swap chain draws into (an SDL_Window made for Vulkan).
    virtual void* nativeHandle() = 0;
    // The client size in pixels.
    virtual void pixelSize(int32_t& width, int32_t& height) = 0;
    // Handles every pending event; false once the window is to close.
    virtual bool pumpEvents() = 0;
    // Pad 1 (keyboard and gamepad slot 1) and pad 2 (gamepad slot 2).
    virtual void pads(uint16_t& pad1, uint16_t& pad2) = 0;
    // The left-stick X of gamepad slots 1 and 2 (0 for an empty slot).
    virtual void steeringAxes(int16_t& axis1, int16_t& axis2) = 0;
    // The refresh rate of the display that shows the window in Hz; 0 when unknown.
    virtual double refreshRate() = 0;
    // True once after the player asked for the settings menu.
    virtual bool takeMenuRequest() = 0;
    virtual void setMenuOpen(bool open) = 0;
    // True once after Esc was pressed while the menu was open.
    virtual bool takeMenuEscape() = 0;
    virtual void setFullscreen(bool fullscreen) = 0;
    virtual void setSize(int32_t width, int32_t height) = 0;
};

// ---- Pad mappings (SDL's scancode, button and axis numbers) ----

// One gamepad's state in SDL's standard numbering: buttons 0..15, axes 0..5.
struct GamepadInputs {
    std::array<bool, 16> buttons{};
    std::array<int16_t, 6> axes{};
};

// The pad bits of the keys held in a scancode-indexed key state.
uint16_t keyboard_pad_bits(const uint8_t* key_state, int key_count);
// The pad bits of a gamepad's state (Back gives none: it asks for the menu).
uint16_t gamepad_input_bits(const GamepadInputs& inputs);
// The pad bits of an open SDL gamepad; 0 for null.
uint16_t gamepad_pad_bits(_SDL_GameController* gamepad);

// ---- The SDL2 window ----

class SdlWindow final : public HostWindow {
  public:
    SdlWindow() = default;
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    void* nativeHandle() override { return window_; }
    void pixelSize(int32_t& width, int32_t& height) override;
    bool pumpEvents() override;
    void pads(uint16_t& pad1, uint16_t& pad2) override;
    void steeringAxes(int16_t& axis1, int16_t& axis2) override;
    double refreshRate() override;
    bool takeMenuRequest() override;
    void setMenuOpen(bool open) override;
    bool takeMenuEscape() override;
    void setFullscreen(bool fullscreen) override;
    void setSize(int32_t width, int32_t height) override;

    // Opens the gamepad at SDL device index `device` (negative: none) unless a
    // slot holds it already, then every other connected gamepad, each into the
    // first empty slot; with both slots full a gamepad stays closed.
    void openGamepads(int device);
    // Handles one event as pumpEvents does.
    void handleEvent(const SDL_Event& event);
    // The SDL instance id of the gamepad in slot 0 or 1, or -1 when empty.
    int32_t slotInstance(int slot) const;

  private:
    friend bool open_sdl_window(SdlWindow&, const std::string&, int32_t, int32_t, bool, bool,
                                std::string&);
    void openDevice(int device);
    void closeInstance(int32_t instance);

    SDL_Window* window_ = nullptr;
    bool sdlStarted_ = false;
    bool open_ = true;
    bool menuOpen_ = false;
    bool menuRequest_ = false;
    bool menuEscape_ = false;
    std::array<_SDL_GameController*, 2> slots_{};
};

// Starts SDL's video and gamepads and makes the window: resizable when
// windowed, the desktop's size in full screen, hidden with `hidden`. A Vulkan
// window unless SDL runs its dummy video driver, which has no surfaces.
bool open_sdl_window(SdlWindow& window, const std::string& title, int32_t width, int32_t height,
                     bool fullscreen, bool hidden, std::string& error);

// An error message box titled "Pellix"; waits until it is closed. False when
// SDL could not show one.
bool show_error_box(const std::string& text);

// Starts the program again: args[0] is the program's path, the rest its
// arguments exactly as given, passed straight to the new process (no shell).
// Nothing waits for the new process. False for an empty list or a failed start.
bool restart_program(const std::vector<std::string>& args);

} // namespace kel::app
