// PPM output, the display size and the RBG0 line parameters.
#include "gfx/picture.h"

#include <cstdio>

namespace kel::gfx {

// Puts a text header before the raw pixel bytes. A 2 by 1 picture has 11 header bytes and, at
// three bytes a pixel, 17 in all. The pixel count is not compared with the size.
std::string ppm_bytes(const Rgb24Picture& picture) {
    std::string bytes =
        "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    bytes.append(picture.pixels.begin(), picture.pixels.end());
    return bytes;
}

bool write_ppm(const std::string& path, const Rgb24Picture& picture) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const std::string bytes = ppm_bytes(picture);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so a failure here also counts. The file
    // is closed after a failed write too, and a partial file may remain.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

// Bits 0-1 choose the width and bits 4-5 the height; the others are ignored. Mode 0x12 gives 640
// by 240.
void display_native_size(uint8_t tvMode, int32_t& width, int32_t& height) {
    static constexpr int32_t widths[4] = {320, 352, 640, 704};
    static constexpr int32_t heights[4] = {224, 240, 256, 256};
    width = widths[tvMode & 3];
    height = heights[(tvMode >> 4) & 3];
}

namespace {

// Bits h..l of a word as a two's-complement number whose lowest bit is bit l.
int64_t field(uint32_t word, int high, int low) {
    // When the top bit of the field is set, 2 to the width is subtracted: bits 3..0 of 0xF give 15
    // - 16 = -1.
    const int width = high - low + 1;
    const uint64_t v = (word >> low) & ((uint64_t{1} << width) - 1);
    return (v & (uint64_t{1} << (width - 1))) ? static_cast<int64_t>(v) - (int64_t{1} << width)
                                              : static_cast<int64_t>(v);
}

} // namespace

// Reads one rotation parameter table from video memory and works out, for each line, the start
// point and the step per dot in 16.16.
void rbg0_lines(const uint8_t* registers, const uint8_t* vram, int table, Rbg0Line* out) {
    uint32_t base = ((uint32_t{registers[0xBD]} & 7) << 16 |
                     ((uint32_t{registers[0xBE]} << 8 | registers[0xBF]) & 0xFFFE)) *
                    2;
    // Bit 7 of the address is forced, so the second table lies 0x80 bytes after the first.
    base = table ? base | 0x80 : base & ~uint32_t{0x80};
    const auto w32 = [&](uint32_t offset) {
        // The mask aligns the address and wraps it within 512 KiB, so the three bytes after it are
        // in range as well.
        const uint32_t a = (base + offset) & 0x7FFFC;
        return uint32_t{vram[a]} << 24 | uint32_t{vram[a + 1]} << 16 | uint32_t{vram[a + 2]} << 8 |
               vram[a + 3];
    };
    const auto w16 = [&](uint32_t offset) {
        const uint32_t a = (base + offset) & 0x7FFFE;
        return uint32_t{vram[a]} << 8 | vram[a + 1];
    };
    // Dropping the low 6 bits of a 16.16 word leaves 10 fraction bits, the scale shared by the
    // values below.
    const int64_t xst = field(w32(0), 28, 6), yst = field(w32(4), 28, 6),
                  zst = field(w32(8), 28, 6);
    const int64_t dxst = field(w32(12), 18, 6), dyst = field(w32(16), 18, 6);
    const int64_t dx = field(w32(20), 18, 6), dy = field(w32(24), 18, 6);
    int64_t m[6];
    for (int k = 0; k < 6; ++k) m[k] = field(w32(28 + 4 * k), 19, 6);
    const int64_t A = m[0], B = m[1], C = m[2], D = m[3], E = m[4], F = m[5];
    // These are whole numbers of 14 bits, shifted to the same 10 fraction bits.
    const int64_t px = field(w16(52), 13, 0) << 10, py = field(w16(54), 13, 0) << 10,
                  pz = field(w16(56), 13, 0) << 10;
    const int64_t cx = field(w16(60), 13, 0) << 10, cy = field(w16(62), 13, 0) << 10,
                  cz = field(w16(64), 13, 0) << 10;
    const int64_t mx = field(w32(68), 29, 6), my = field(w32(72), 29, 6);
    const int64_t kx = field(w32(76), 23, 0), ky = field(w32(80), 23, 0);
    const auto clear6 = [](int64_t v) { return v & ~int64_t{63}; };
    // A product has 20 fraction bits; shifting by 4 leaves 16, and the low 6 are cleared. The
    // factor 64 lifts the other terms from 10 to 16.
    const int32_t xp = static_cast<int32_t>(static_cast<uint32_t>(
        clear6((A * (px - cx) + B * (py - cy) + C * (pz - cz)) >> 4) + 64 * mx + 64 * cx));
    const int32_t yp = static_cast<int32_t>(static_cast<uint32_t>(
        clear6((D * (px - cx) + E * (py - cy) + F * (pz - cz)) >> 4) + 64 * my + 64 * cy));
    // The rotated step is cut back to 10 fraction bits before the 16.16 scale is applied, and the
    // last shift brings the result to 16. It is the same for all lines.
    const int32_t stepX = static_cast<int32_t>((kx * ((A * dx + B * dy) >> 10)) >> 10);
    const int32_t stepY = static_cast<int32_t>((ky * ((D * dx + E * dy) >> 10)) >> 10);
    int64_t xs = xst, ys = yst;
    for (uint32_t i = 0; i < kRbg0Lines; ++i) {
        const int64_t x = (kx * ((A * (xs - px) + B * (ys - py) + C * (zst - pz)) >> 10)) >> 10;
        const int64_t y = (ky * ((D * (xs - px) + E * (ys - py) + F * (zst - pz)) >> 10)) >> 10;
        out[i] = {static_cast<int32_t>(static_cast<uint32_t>(xp + x)),
                  static_cast<int32_t>(static_cast<uint32_t>(yp + y)), stepX, stepY};
        xs += dxst;
        ys += dyst;
    }
}

} // namespace kel::gfx
