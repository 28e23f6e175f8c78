// The settings menu's picture and font: a 320 x 240 straight-alpha RGBA picture,
// the blended rectangle and the 8 x 8 text it is drawn with, and the game's own
// font taken from the disc's SCROLL.BIN.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kel::cd {
class Iso9660;
}

namespace kel::app {

// 4 bytes a pixel (red, green, blue, straight alpha), rows from the top.
struct RgbaPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// 128 glyphs of 8 x 8 pixels, one byte a pixel (0 transparent, 1 the pair's
// first colour, anything else its second), glyph n at byte 64 n.
struct MenuFont {
    std::array<uint8_t, 8192> pixels{};
    bool loaded = false;
};

// Blends the rectangle (clipped to the picture) over it at alpha a: straight
// alpha "over" compositing in integers, every division rounding down.
void fill_rect_rgba(RgbaPicture& picture, int32_t x, int32_t y, int32_t w, int32_t h,
                    const std::array<uint8_t, 3>& colour, uint8_t a);

// Draws the text's bytes 33..126 with the font (glyph rows at y + 4 .. y + 11)
// in colour pair 0..3; every byte advances 8 pixels. Returns 8 x the length.
int32_t draw_text_8x8(const MenuFont& font, RgbaPicture& picture, int32_t x, int32_t y,
                      std::string_view text, int pair, uint8_t a);

inline constexpr uint32_t kScrollFileSize = 327736;
inline constexpr uint32_t kScrollFontOffset = 0x2F108;

// The font from the bytes of SCROLL.BIN: 128 glyphs of 8 rows of 4 bytes (two
// 4-bit pixels a byte, the left one high), checked to look like the game's.
bool decode_scroll_font(const std::vector<uint8_t>& bytes, MenuFont& font, std::string& error);

// Reads SCROLL.BIN from the disc and decodes it; the loaded flag is cleared first.
bool load_scroll_font(MenuFont& font, const cd::Iso9660& files, std::string& error);

} // namespace kel::app
