// The ZRA1 register device: two frames (displayed and drawing), frame changes,
// erases and plots, and the clip state with which each command list starts.
#pragma once

#include "vtr/device.h"

#include <cstdint>
#include <vector>

namespace kel::vtr {

struct Zra1ClipState {
    int32_t localX = 0;
    int32_t localY = 0;
    int32_t systemClipX = 511;
    int32_t systemClipY = 255;
    int32_t userClipX1 = 0;
    int32_t userClipY1 = 0;
    int32_t userClipX2 = 511;
    int32_t userClipY2 = 255;

    bool operator==(const Zra1ClipState&) const = default;
};

inline constexpr uint32_t kZra1VramSize = 0x80000;
inline constexpr uint32_t kZra1FrameBufferSize = 0x40000;
inline constexpr uint32_t kZra1FramePixels = kZra1FrameBufferSize / 2; // 131,072

struct Zra1Frame {
    // ZRA1 VRAM as of the latest plot; empty before the first and after a plot that nothing
    // wanted a copy of (Machine::displayCopiesWanted)
    std::vector<uint8_t> vram;
    uint16_t eraseColour = 0;
    Zra1ClipState clip;
    uint8_t erased = 1;
    uint8_t drawnWithoutErase = 0;
    std::vector<uint16_t> pixels;         // host order; empty until a rasterizer is attached
    std::vector<uint16_t> previousPixels; // belongs to the rasterizer
    uint64_t serial = 0;
};

// The clip state left behind by the command list in vram, starting from clip.
// Follows jumps, one level of call and return, and stops at the end bit or
// after 20,000 commands.
Zra1ClipState walk_command_list(const std::vector<uint8_t>& vram, Zra1ClipState clip);
Zra1ClipState walk_command_list(const uint8_t* vram, Zra1ClipState clip); // 512 KB

class Zra1Device : public Device {
  public:
    explicit Zra1Device(Machine* machine);
    void write(uint32_t offset, uint32_t size, uint32_t value) override;

    // The V-blank-OUT step: pending erase, frame change and the plot after it.
    void frame_change();
    void plot_frame();
    void erase_frame(Zra1Frame& frame);
    void take_frame_buffer();
    void write_frame_buffer();

    Machine* machine;
    uint64_t frameChanges = 0;
    Zra1Frame displayed;
    Zra1Frame drawing;
    Zra1ClipState clip;
    uint8_t changeRequested = 0;
    uint8_t eraseRequested = 0;
    uint8_t erasePending = 0;
    uint64_t serialCounter = 0;

  private:
    uint16_t reg16(uint32_t offset) const;
    void trace(uint32_t offset, uint32_t value);
};

} // namespace kel::vtr
