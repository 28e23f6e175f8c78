/*
 * Turns the disc's 4-bit glyph data into one byte a pixel and composes text and rectangles onto an
 * RGBA picture. load_scroll_font finds and reads the file, then decode_scroll_font unpacks it and
 * sets loaded once its checks have passed. Drawing goes through fill_rect_rgba down to the single
 * glyph pixel, so clipping and blending exist in one place. draw_text_8x8 doesn't look at loaded;
 * a font filled with zeros simply draws nothing.
 */
#include "app/menu_font.h"

#include "cd/iso9660.h"

#include <algorithm>

namespace kel::app {
namespace {

struct ColourPair {
    std::array<uint8_t, 3> first;
    std::array<uint8_t, 3> second;
};

// Normal, dimmed, highlighted (cursor, title, current choice) and warning.
constexpr std::array<ColourPair, 4> kPairs{{
    {{248, 248, 248}, {16, 16, 48}},
    {{144, 144, 152}, {16, 16, 48}},
    {{248, 232, 0}, {40, 24, 0}},
    {{248, 144, 0}, {40, 16, 0}},
}};

} // namespace

void fill_rect_rgba(RgbaPicture& p, int32_t x, int32_t y, int32_t w, int32_t h,
                    const std::array<uint8_t, 3>& colour, uint8_t a) {
    // The edges are computed in 64 bits so that x + w can't overflow. A rectangle wholly outside
    // the picture, or one of negative size, leaves an empty range and draws nothing.
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t(x) + w, p.width);
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t(y) + h, p.height);
    for (int64_t row = y0; row < y1; ++row) {
        for (int64_t col = x0; col < x1; ++col) {
            uint8_t* px = &p.pixels[size_t((row * p.width + col) * 4)];
            const uint32_t A = px[3];
            // The old pixel keeps the share of its alpha that the new one lets through. With a =
            // 128 over an opaque pixel this is 127 + 128 = 255, and a channel going from 0 towards
            // 200 becomes 200 * 128 / 255 = 100.
            const uint32_t outA = (255 - a) * A / 255 + a;
            // Zero only when both alphas are zero; the skip avoids dividing by it below.
            if (outA == 0) continue;
            for (int c = 0; c < 3; ++c)
                px[c] = uint8_t((colour[size_t(c)] * uint32_t(a) + px[c] * (255u - a) * A / 255) /
                                outA);
            px[3] = uint8_t(outA);
        }
    }
}

int32_t draw_text_8x8(const MenuFont& font, RgbaPicture& picture, int32_t x, int32_t y,
                      std::string_view text, int pair, uint8_t a) {
    const ColourPair& colours = kPairs[size_t(std::clamp(pair, 0, 3))];
    int32_t cx = x;
    for (const char ch : text) {
        // Where char is signed, bytes from 128 up would be negative. As unsigned they fail the
        // range test and just advance the pen, which also keeps the glyph index below 128.
        const auto c = uint8_t(ch);
        if (c >= 33 && c <= 126) {
            const uint8_t* glyph = &font.pixels[size_t(c) * 64];
            for (int row = 0; row < 8; ++row)
                for (int col = 0; col < 8; ++col) {
                    const uint8_t v = glyph[row * 8 + col];
                    // Zero pixels are left out, so the background shows through between the
                    // strokes.
                    if (v == 0) continue;
                    fill_rect_rgba(picture, cx + col, y + 4 + row, 1, 1,
                                   v == 1 ? colours.first : colours.second, a);
                }
        }
        cx += 8;
    }
    return int32_t(8 * text.size());
}

bool decode_scroll_font(const std::vector<uint8_t>& bytes, MenuFont& font, std::string& error) {
    font.loaded = false;
    // The exact size also guarantees that the 4096 bytes read from the font's offset lie inside
    // the vector.
    if (bytes.size() != kScrollFileSize) {
        error = "SCROLL.BIN is " + std::to_string(bytes.size()) + " bytes, not Belvane GTR's";
        return false;
    }
    for (size_t i = 0; i < 4096; ++i) {
        const uint8_t b = bytes[kScrollFontOffset + i];
        font.pixels[2 * i] = uint8_t(b >> 4);
        font.pixels[2 * i + 1] = uint8_t(b & 0x0F);
    }
    const auto glyph = [&](int n) { return &font.pixels[size_t(n) * 64]; };
    // A plausibility test on three glyphs: the space must be blank, while 'A' (65) and '0' (48)
    // must use only the values 0 to 2 and have more than 8 pixels set. Other data of the right
    // size is unlikely to meet all of this.
    bool ok = std::all_of(glyph(32), glyph(32) + 64, [](uint8_t v) { return v == 0; });
    for (const int n : {65, 48}) {
        const uint8_t* g = glyph(n);
        ok = ok && std::all_of(g, g + 64, [](uint8_t v) { return v <= 2; }) &&
             std::count_if(g, g + 64, [](uint8_t v) { return v != 0; }) > 8;
    }
    if (!ok) {
        // The pixels were unpacked before the test, so they are wiped to keep rejected data from
        // being drawn as text.
        font.pixels.fill(0);
        error = "SCROLL.BIN holds no font where Belvane GTR's is";
        return false;
    }
    font.loaded = true;
    return true;
}

bool load_scroll_font(MenuFont& font, const cd::Iso9660& files, std::string& error) {
    // Cleared before the lookup, so a missing file or a failed read also leaves the font marked as
    // not loaded.
    font.loaded = false;
    const cd::Iso9660::Entry* entry = files.find("SCROLL.BIN");
    if (!entry) {
        error = "SCROLL.BIN is not on the disc";
        return false;
    }
    // A file of another size is refused before anything is read.
    if (entry->size != kScrollFileSize) {
        error = "SCROLL.BIN is " + std::to_string(entry->size) + " bytes, not Belvane GTR's";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!files.source().readBytes(entry->lba, entry->size, bytes, error)) return false;
    return decode_scroll_font(bytes, font, error);
}

} // namespace kel::app
