// The ZRA1 rasterizer attachment (the machine's plotted frames drawn by the renderer), the
// machine's current ZRA1 frame and ZRA2 display for pictures, and the helpers of the compose
// and zra1 commands.
#pragma once

#include "gfx/renderer.h"
#include "vtr/machine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kel::app {

// The pixels drawn for one frame serial, kept by each user of zra1_frame_pixels.
struct Zra1PixelCache {
    std::vector<uint16_t> pixels;
    uint64_t serial = 0;
    bool drawn = false; // a draw was tried for serial
    bool ok = false;    // and succeeded
};

// Makes the machine's rasterizer draw every plotted frame with renderer (which must outlive the
// attachment); keep copies the frame buffer into the frame's kept pixels before drawing.
void attach_rasterizer(kel::vtr::Machine& machine, kel::gfx::Renderer& renderer, bool keep);
// The rasterizer's work on one plotted frame.
void rasterize_zra1_frame(kel::gfx::Renderer& renderer, bool keep, kel::vtr::Zra1Frame& frame);

// The ZRA1 device of the machine (the device whose range holds 0x05D00000), or null.
kel::vtr::Zra1Device* zra1_device(kel::vtr::Machine& machine);
// The displayed frame's 0x20000 pixels: the rasterizer's, else drawn once per frame serial into
// the cache; null when there is no frame or its drawing failed.
const uint16_t* zra1_frame_pixels(Zra1PixelCache& cache, kel::vtr::Machine& machine,
                                  kel::gfx::Renderer& renderer);
// The ZRA2 display to draw: the latched copy, else (before the first latch) the live registers,
// VRAM and colour RAM; with the ZRA1 pixels when a renderer is given.
kel::gfx::DisplayState display_state_of(kel::vtr::Machine& machine, Zra1PixelCache& cache,
                                        kel::gfx::Renderer* renderer);
// The displayed frame as the renderer takes it, starting from its kept pixels when it has them.
bool current_zra1_frame(kel::vtr::Machine& machine, kel::gfx::Zra1FrameRef& out, uint64_t& serial);

// Exactly n bytes from the start of the file, or empty when it cannot be read or is shorter.
std::vector<uint8_t> read_exact_file(const std::string& path, size_t n);
bool write_text_file(const std::string& path, const std::string& text);
// "--local X,Y --sysclip X,Y --userclip X0,Y0,X1,Y1" of a clip state.
std::string clip_state_options(const kel::gfx::Zra1ClipState& clip);
// n signed decimal 32-bit numbers separated by single commas, nothing after the last.
bool parse_int_list(const std::string& text, int n, int32_t* out);
// "--local", "--sysclip" or "--userclip" with its value at args[i] (i then names the value):
// 1; another argument: 0; a missing or malformed value: -1.
int parse_clip_option(const std::vector<std::string>& args, size_t& i,
                      kel::gfx::Zra1ClipState& clip);

} // namespace kel::app
