// The menu picture's blend and text, and the font taken from SCROLL.BIN:
// valid, of another size, damaged, missing and unreadable.
#include "app/menu_font.h"

#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "fixtures/disc_builder.h"

#include <gtest/gtest.h>

namespace kel::app {
namespace {

RgbaPicture blank(int32_t w = 320, int32_t h = 240) {
    return {w, h, std::vector<uint8_t>(size_t(w * h * 4), 0)};
}

// Pixels are stored row by row, four bytes each with alpha last. The coordinates are not checked,
// so they must lie inside the picture.
std::array<uint8_t, 4> px(const RgbaPicture& p, int x, int y) {
    const uint8_t* q = &p.pixels[size_t((y * p.width + x) * 4)];
    return {q[0], q[1], q[2], q[3]};
}

struct BlendCase {
    std::array<uint8_t, 4> before;
    std::array<uint8_t, 3> colour;
    uint8_t alpha;
    std::array<uint8_t, 4> after;
};

TEST(MenuBlend, StraightAlphaOverInIntegers) {
    // Worked for the highlight: the bar keeps 190 * (255 - 28) / 255 = 169 of its alpha, so the
    // result has 28 + 169 = 197. Blue is (255 * 28 + 40 * 169) / 197 = 70 with the fraction
    // dropped, and red is 255 * 28 / 197 = 36.
    const BlendCase cases[] = {
        {{0, 0, 0, 0}, {200, 100, 50}, 0, {0, 0, 0, 0}},              // nothing on nothing
        {{10, 20, 30, 40}, {200, 100, 50}, 255, {200, 100, 50, 255}}, // replaces
        {{0, 0, 0, 0}, {0, 0, 40}, 190, {0, 0, 40, 190}},             // taken as it is
        {{0, 0, 40, 190}, {255, 255, 255}, 28, {36, 36, 70, 197}},    // the highlight on the bar
        {{100, 100, 100, 255}, {0, 0, 0}, 0, {100, 100, 100, 255}},
    };
    for (const BlendCase& c : cases) {
        RgbaPicture p = blank(1, 1);
        std::copy(c.before.begin(), c.before.end(), p.pixels.begin());
        fill_rect_rgba(p, 0, 0, 1, 1, c.colour, c.alpha);
        EXPECT_EQ(px(p, 0, 0), c.after) << int(c.alpha);
    }
}

TEST(MenuBlend, RectanglesAreClippedToThePicture) {
    RgbaPicture p = blank(4, 3);
    fill_rect_rgba(p, -2, -1, 4, 3, {1, 2, 3}, 255);   // covers columns 0..1, rows 0..1
    fill_rect_rgba(p, 3, 2, 100, 100, {9, 9, 9}, 255); // the last pixel only
    // Here x + w is 2^31, one more than an int32_t holds. The rectangle lies wholly to the right
    // of the picture, so it must add nothing to the 4 + 1 pixels of the other two.
    fill_rect_rgba(p, 1 << 30, 0, 1 << 30, 1, {7, 7, 7}, 255);
    int touched = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) touched += px(p, x, y)[3] != 0;
    EXPECT_EQ(touched, 5);
    EXPECT_EQ(px(p, 1, 1), (std::array<uint8_t, 4>{1, 2, 3, 255}));
    EXPECT_EQ(px(p, 2, 1)[3], 0);
    EXPECT_EQ(px(p, 3, 2), (std::array<uint8_t, 4>{9, 9, 9, 255}));
}

// Every glyph from 33 on is a full 8 x 8 block: index 1 on the left half, 2 on the right.
MenuFont block_font() {
    MenuFont f;
    for (int c = 33; c < 128; ++c)
        for (int i = 0; i < 64; ++i) f.pixels[size_t(c * 64 + i)] = (i % 8) < 4 ? 1 : 2;
    f.loaded = true;
    return f;
}

TEST(MenuText, GlyphsUseThePairsColoursAndOnlyPrintableBytesDraw) {
    const MenuFont f = block_font();
    RgbaPicture p = blank();
    EXPECT_EQ(draw_text_8x8(f, p, 10, 20, "  ", 0, 255), 16);
    EXPECT_TRUE(std::all_of(p.pixels.begin(), p.pixels.end(), [](uint8_t b) { return b == 0; }));

    // The literal is split because B is a hex digit and would otherwise join the escape. The high
    // byte draws nothing but still advances 8, so B covers columns 18 to 25: index 1 up to 21,
    // index 2 from 22.
    EXPECT_EQ(draw_text_8x8(f, p, 10, 20,
                            "\xC8"
                            "B",
                            2, 255),
              16);
    EXPECT_EQ(px(p, 17, 24)[3], 0); // nothing for the high byte
    EXPECT_EQ(px(p, 18, 24), (std::array<uint8_t, 4>{248, 232, 0, 255})); // B's first colour
    EXPECT_EQ(px(p, 25, 31), (std::array<uint8_t, 4>{40, 24, 0, 255}));   // and its second
    EXPECT_EQ(px(p, 18, 23)[3], 0);                                       // rows y + 4 .. y + 11
    EXPECT_EQ(px(p, 18, 32)[3], 0);

    RgbaPicture q = blank();
    draw_text_8x8(f, q, 0, 0, "\x7F~", 1, 110); // 127 is not drawn, 126 is
    EXPECT_EQ(px(q, 0, 4)[3], 0);
    EXPECT_EQ(px(q, 8, 4), (std::array<uint8_t, 4>{144, 144, 152, 110}));
}

TEST(MenuText, AGlyphAtTheRightEdgeShowsItsFirstFourColumns) {
    const MenuFont f = block_font();
    RgbaPicture p = blank();
    // The cell covers columns 316 to 323 and, with the 4 rows of offset, rows 236 to 243. What
    // lies past the edges must be cut off, not wrapped into the next row.
    draw_text_8x8(f, p, 316, 232, "A", 0, 255);
    int drawn = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) drawn += px(p, x, y)[3] != 0;
    EXPECT_EQ(drawn, 4 * 4); // four columns, rows 236..239
    EXPECT_EQ(px(p, 319, 239)[3], 255);
}

// A SCROLL.BIN of the right size with a font-like block at the font's offset.
std::vector<uint8_t> scroll_file() {
    // The filler 0x77 is index 7 in both nibbles, so a decoder reading at a wrong offset meets
    // pixels unlike those of the font. The font itself is 128 glyphs of 32 bytes, 4 bytes a row
    // and two pixels a byte.
    std::vector<uint8_t> b(kScrollFileSize, 0x77);
    uint8_t* font = &b[kScrollFontOffset];
    std::fill(font, font + 4096, 0);
    // Each of these glyphs gets 3 set pixels a row, 24 in all, which is enough to be accepted. The
    // other glyphs stay empty and do not make the font invalid.
    for (const int g : {48, 65, 66})
        for (int row = 0; row < 8; ++row) {
            font[g * 32 + row * 4 + 0] = 0x12; // pixels 1, 2
            font[g * 32 + row * 4 + 3] = 0x01; // pixels 0, 1
        }
    return b;
}

TEST(ScrollFont, AValidFileGivesOneBytePerPixelHighNibbleLeft) {
    MenuFont f;
    std::string error;
    ASSERT_TRUE(decode_scroll_font(scroll_file(), f, error)) << error;
    EXPECT_TRUE(f.loaded);
    // Each glyph takes 64 bytes once decoded. Byte 0x12 gives pixels 1 and 2, and the row's last
    // byte 0x01 gives 0 and 1, so swapped nibbles would fail here.
    const uint8_t* a = &f.pixels[65 * 64];
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(a[6], 0);
    EXPECT_EQ(a[7], 1);
    EXPECT_EQ(a[63], 1);
    EXPECT_EQ(f.pixels[66 * 64 + 8], 1);
}

TEST(ScrollFont, OtherSizesAndDamagedGlyphsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"short", std::vector<uint8_t>(1000), "SCROLL.BIN is 1000 bytes, not Belvane GTR's"});
    cases.push_back({"long", std::vector<uint8_t>(kScrollFileSize + 1),
                     "SCROLL.BIN is 327737 bytes, not Belvane GTR's"});
    const std::string damaged = "SCROLL.BIN holds no font where Belvane GTR's is";
    auto blankDrawn = scroll_file();
    // The last byte of glyph 32, the space: a single set pixel in its bottom right corner is
    // enough for refusal.
    blankDrawn[kScrollFontOffset + 32 * 32 + 31] = 0x01;
    cases.push_back({"blank not empty", blankDrawn, damaged});
    auto highIndex = scroll_file();
    // Byte 5 of the glyph is in its second row, and its high nibble becomes 3, while the valid
    // glyphs use 0 to 2.
    highIndex[kScrollFontOffset + 65 * 32 + 5] = 0x30;
    cases.push_back({"A with index 3", highIndex, damaged});
    auto thinZero = scroll_file();
    std::fill(&thinZero[kScrollFontOffset + 48 * 32], &thinZero[kScrollFontOffset + 49 * 32], 0);
    // One pixel a row leaves glyph 48 with 8 set pixels, so it is not empty but still too thin to
    // pass, unlike the 24 of the valid file.
    for (int row = 0; row < 8; ++row) thinZero[kScrollFontOffset + 48 * 32 + row * 4] = 0x10;
    cases.push_back({"0 with 8 pixels", thinZero, damaged});
    for (const Case& c : cases) {
        MenuFont f;
        // Set beforehand, so that the check below shows a refusal clearing the flag rather than
        // leaving it as it was.
        f.loaded = true;
        std::string error;
        EXPECT_FALSE(decode_scroll_font(c.bytes, f, error)) << c.what;
        EXPECT_FALSE(f.loaded) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(ScrollFont, IsReadFromTheDiscAndItsFailuresAreTold) {
    fixtures::TempDir dir;
    const auto bytes = scroll_file();
    const std::string scroll(bytes.begin(), bytes.end());
    const std::string iso = fixtures::make_iso(dir, {{"SCROLL.BIN", scroll}, {"OTHER.BIN", "x"}},
                                               fixtures::make_ip_bin());
    fixtures::MemorySectors sectors(iso);
    std::string error;
    auto files = cd::Iso9660::open(sectors, error);
    ASSERT_TRUE(files) << error;
    MenuFont f;
    ASSERT_TRUE(load_scroll_font(f, *files, error)) << error;
    EXPECT_TRUE(f.loaded);
    EXPECT_EQ(f.pixels[65 * 64 + 1], 2);

    // The file spans far more than three sectors, so its directory entry is still found and the
    // failure comes while its data is read. The font loaded above must not stay marked as loaded.
    sectors.failFrom = files->find("SCROLL.BIN")->lba + 3;
    error.clear();
    EXPECT_FALSE(load_scroll_font(f, *files, error));
    EXPECT_FALSE(f.loaded);
    EXPECT_FALSE(error.empty());

    const std::string other =
        fixtures::make_iso(dir, {{"OTHER.BIN", "x"}}, fixtures::make_ip_bin());
    fixtures::MemorySectors none(other);
    auto noFont = cd::Iso9660::open(none, error);
    ASSERT_TRUE(noFont) << error;
    EXPECT_FALSE(load_scroll_font(f, *noFont, error));
    EXPECT_EQ(error, "SCROLL.BIN is not on the disc");
}

} // namespace
} // namespace kel::app
