// Pictures as they leave the renderer, PPM files, and the CPU side of the ZRA2 display: its
// native size and the per-line parameters of the rotating background.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kel::gfx {

// Red, green, blue a pixel, rows from the top, packed.
struct Rgb24Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// The PPM file of the picture: "P6\n<w> <h>\n255\n" then the bytes.
std::string ppm_bytes(const Rgb24Picture& picture);

// Writes ppm_bytes to the path; true only when every byte was written and the file closed
// cleanly. The path is UTF-8. (The application writes its pictures through its atomic file.)
bool write_ppm(const std::string& path, const Rgb24Picture& picture);

// The native display size from byte 1 of the ZRA2 register block (the TV mode's low byte).
void display_native_size(uint8_t tvMode, int32_t& width, int32_t& height);

// One line of RBG0 parameters: X start, Y start, X step, Y step, 16 fraction bits each.
struct Rbg0Line {
    int32_t xStart = 0, yStart = 0, xStep = 0, yStep = 0;
};
static_assert(sizeof(Rbg0Line) == 16);
inline constexpr uint32_t kRbg0Lines = 256;

// The 256 lines of rotation table 0 (A) or 1 (B), from the table whose address the register
// block names (bytes 0xBD to 0xBF) in the 512 KB ZRA2 VRAM.
void rbg0_lines(const uint8_t* registers, const uint8_t* vram, int table, Rbg0Line* out);

} // namespace kel::gfx
