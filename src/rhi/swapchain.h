// Presenting in a window: a swap chain whose back buffers are textures of the device.
#pragma once

#include "rhi/rhi.h"

namespace ostrel::rhi {

struct SwapchainDesc {
    void* nativeWindow = nullptr; // an SDL_Window made with SDL_WINDOW_VULKAN
    uint32_t width = 0;           // 0: the window's drawable width
    uint32_t height = 0;          // 0: the window's drawable height
    uint32_t bufferCount = 2;     // 2 to 4
    uint32_t maxLatency = 1;      // 1 to bufferCount
    bool allowTearing = false;
};

enum class PresentMode : uint8_t { Vsync = 0, Immediate = 1, Tearing = 2 };

struct FrameWaitInfo {
    bool waited = false; // the wait had to block and the swap chain then became ready
    int64_t timeNs = 0;  // steady clock when the wait ended
};

struct VblankTiming {
    bool valid = false;
    int64_t lastVblankNs = 0;
    int64_t refreshPeriodNs = 0;
};

enum class OutputKind : uint8_t { NoOutput = 0, Sdr = 1, Hdr10 = 2 };

class Swapchain {
  public:
    // Raises "Swapchain::create: the device's backend has no swap chain built into this program"
    // for a device of another back end.
    static Swapchain* create(Device& device, const SwapchainDesc& desc);

    virtual ~Swapchain() = default;
    virtual uint32_t width() const = 0;
    virtual uint32_t height() const = 0;
    virtual bool tearingAvailable() const = 0;
    // Whether at most maxLatency - 1 presented frames are still being worked on, waiting up to
    // the given milliseconds for it.
    virtual bool waitFrameLatency(uint32_t milliseconds, FrameWaitInfo* out) = 0;
    // The texture to render the next frame into; its last use before present is UsePresent.
    virtual Texture* backBuffer() = 0;
    // Returns true when the window is occluded (nothing was shown).
    virtual bool present(PresentMode mode) = 0;
    virtual void resize(uint32_t width, uint32_t height) = 0;
    virtual VblankTiming vblankTiming() = 0;
    virtual OutputKind outputKind() = 0;
};

} // namespace ostrel::rhi
