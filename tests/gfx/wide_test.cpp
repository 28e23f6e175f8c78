// The wide enhanced picture off-screen on the software device: the side strips around unchanged
// native columns, the HUD layers' columns per HUD mode and grid, the hidden-row band from the
// scene's letterbox rows, the scaled layer's cache by the scene's identity, and the display
// with the ZRA1 colour layer (an empty layer changes nothing; the plane filter).
#include "support/renderer_fixture.h"
#include "support/wide_reference.h"
#include "support/zra1_table.h"
#include "support/zra2_builder.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

using namespace kel::gfx;
using gfx_test::Zra1Table;
using gfx_test::Zra2Scene;
using Rgb = std::array<uint8_t, 3>;

Rgb at(const Rgb24Picture& p, int x, int y) {
    const size_t i = (size_t(y) * p.width + x) * 3;
    return {p.pixels[i], p.pixels[i + 1], p.pixels[i + 2]};
}

constexpr Rgb kBack{0, 0, 248}, kGreen{0, 248, 0};

// A blue back screen under normal screen 0, a 512 x 256 bitmap of direct colours whose dot
// (x, y) carries x in red and the low green bits and y & 15 in blue.
Zra2Scene column_display(uint8_t tvMode) {
    Zra2Scene s;
    s.display(tvMode);
    s.set(0xAC, 0x0003);
    s.set(0xAE, 0xF800);
    s.vram16(0x7F000, 31 << 10);
    s.set(0x20, 0x0001);
    s.set(0xF8, 0x0003);
    s.set(0x28, 0x0032); // bitmap, 32,768 colours
    s.set(0x78, 0x0001); // zoom 1
    s.set(0x7C, 0x0001);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 512; ++x)
            s.vram16(2 * (y * 512 + x),
                     uint16_t(0x8000 | (x & 31) | (x >> 5 & 15) << 5 | (y & 15) << 10));
    return s;
}

// The bitmap column a pixel of column_display shows (-1: the back screen), checking its row.
int shown_column(const Rgb& c, int row, bool& rowOk) {
    rowOk = true;
    if (c == kBack) return -1;
    rowOk = c[2] / 8 == (row & 15);
    return c[0] / 8 | (c[1] / 8 & 15) << 5;
}

CapturedScene wide_scene(int extra, int hudMode, int32_t layerMask) {
    CapturedScene s;
    s.nativeWidth = 320;
    s.extraColumns = extra;
    s.hudMode = hudMode;
    s.layerMask = layerMask;
    s.serial = 1;
    return s;
}

// Cells left, centre, right, stretch and none in diagonal bands over the display.
std::vector<int32_t> banded_grid() {
    std::vector<int32_t> g(kHudGridCells);
    const int32_t kinds[5] = {0, 1, 2, 3, -1};
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 192; ++c) g[size_t(r) * 192 + size_t(c)] = kinds[(r / 4 + c / 8) % 5];
    return g;
}

Zra1FrameRef frame_of(const Zra1Table& t, const std::vector<uint16_t>* pixels) {
    Zra1FrameRef f;
    f.vram = t.vram.data();
    f.pixels = pixels ? pixels->data() : nullptr;
    f.clip.systemClipX = 511;
    f.clip.systemClipY = 255;
    return f;
}

class Wide : public gfx_test::RendererTest {};

// Every layer of the display (ZRA1 rectangles, in fixed HUD mode moved by the extra columns,
// over kept pixels, RBG0 turned, a windowed normal screen, the back screen) shows the same in
// the native columns of the wide picture as in the picture without a scene; a screen that is
// no HUD layer continues into the side strips.
TEST_F(Wide, SideStripsLeaveTheNativeColumnsUnchanged) {
    struct Case {
        uint8_t tvMode;
        int extra, n;
    };
    const Case cases[] = {{0x00, 16, 1}, {0x00, 16, 2}, {0x01, 8, 3}, {0x03, 4, 1}};
    Zra1Table t;
    t.add(gfx_test::quad(4, {-5, 8, 60, 8, 60, 40, -5, 40}, 0, 0x8000 | 31));
    t.add(gfx_test::quad(4, {300, 50, 330, 50, 330, 120, 300, 120}, 0, 0x8000 | 31 << 10));
    t.add(gfx_test::quad(4, {100, 150, 200, 150, 200, 151, 100, 151}, 0, 0x8000 | 31 << 5));
    t.end();
    std::vector<uint16_t> pixels(512 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            pixels[size_t(y) * 512 + x] =
                (x / 24 + y / 20) % 3 == 0 ? uint16_t(0x8000 | ((x * 5 + y * 11) & 0x7FFF)) : 0;
    const Zra1FrameRef f = frame_of(t, &pixels);
    std::string error;
    uint64_t serial = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tv mode " << int(c.tvMode) << ", " << c.extra
                                        << " a side, " << c.n << " times");
        Zra2Scene s = column_display(c.tvMode);
        s.set(0xE0, 0x0020); // sprite dots of their own colour, priority 5
        s.set(0xF0, 0x0005);
        s.set(0x20, 0x0011); // RBG0 (priority 1) under normal screen 0
        s.set(0xFC, 0x0001);
        s.set(0x2A, 0x3200); // RBG0 a bitmap at 0x40000
        s.set(0x3E, 0x0002);
        s.set(0xBC, 0x0003);
        s.vram32(0x60000, uint32_t(5 * 1024) << 6);
        s.vram32(0x60010, 1024 << 6);
        s.vram32(0x60014, 1024 << 6);
        s.vram32(0x6001C, 962 << 6);
        s.vram32(0x60020, uint32_t(-350) << 6);
        s.vram32(0x60028, 350 << 6);
        s.vram32(0x6002C, 962 << 6);
        s.vram32(0x6004C, 1 << 16);
        s.vram32(0x60050, 1 << 16);
        for (uint32_t a = 0; a < 0x20000; a += 2)
            s.vram16(0x40000 + a, uint16_t(0x8000 | (a * 7 & 0x7FFF)));
        s.set(0xD0, 0x0002); // normal screen 0 hidden inside its window 0: columns 40..199
        s.set(0xC0, 80);
        s.set(0xC4, 399);
        s.set(0xC6, 500);
        int nw = 0, nh = 0;
        display_native_size(uint8_t(c.tvMode), nw, nh);
        Rgb24Picture narrow, wide;
        ASSERT_TRUE(
            r->drawEnhanced(s.state(), &f, ++serial, c.n * nw, c.n * nh, narrow, error, nullptr))
            << error;
        CapturedScene scene = wide_scene(c.extra, 1, 0);
        scene.nativeWidth = nw;
        const int sw = nw + 2 * c.extra;
        ASSERT_TRUE(r->drawEnhanced(s.state(), &f, serial, c.n * sw, c.n * nh, wide, error, &scene))
            << error;
        ASSERT_EQ(wide.width, c.n * sw);
        EXPECT_EQ(at(wide, c.n * (c.extra + 30), c.n * 20), (Rgb{248, 0, 0})); // a rectangle
        int wrong = 0;
        for (int y = 0; y < narrow.height; ++y)
            for (int x = 0; x < narrow.width; ++x)
                if (at(wide, x + c.n * c.extra, y) != at(narrow, x, y) && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        EXPECT_EQ(wrong, 0);
    }

    // Alone, the screen shows its columns left of 0 and past the display in the strips; the
    // window, tested at the nearest display column, still holds there.
    Zra2Scene s = column_display(0);
    Rgb24Picture wide;
    CapturedScene scene = wide_scene(16, 0, 0);
    ASSERT_TRUE(r->drawEnhanced(s.state(), nullptr, 0, 352, 224, wide, error, &scene)) << error;
    for (const int wx : {0, 15, 16, 335, 336, 351}) {
        bool rowOk = false;
        EXPECT_EQ(shown_column(at(wide, wx, 9), 9, rowOk), (wx - 16) & 511) << wx;
        EXPECT_TRUE(rowOk) << wx;
    }
    s.set(0xD0, 0x0002);
    s.set(0xC0, 80);
    s.set(0xC4, 399);
    s.set(0xC6, 500);
    ASSERT_TRUE(r->drawEnhanced(s.state(), nullptr, 0, 352, 224, wide, error, &scene)) << error;
    EXPECT_NE(at(wide, 0, 9), kBack);   // left of column 0: tested at 0, outside the window
    EXPECT_EQ(at(wide, 60, 9), kBack);  // column 44, inside the window
    EXPECT_NE(at(wide, 351, 9), kBack); // right of the display: tested at 319
}

// A HUD layer is read at the column its HUD mode gives: by the grid cell under the left,
// centre, right or stretched column in race mode (nowhere without a cell, and a grid of another
// size than 0x3000 cells has none), shifted by the extra columns when fixed, scaled when
// stretched; a screen outside the mask is always shifted. The picture has no ZRA1 frame, so
// the grid is the scene's own.
TEST_F(Wide, HudLayersReadTheirColumnPerHudMode) {
    struct Case {
        const char* name;
        int hudMode;
        int32_t layerMask;
        std::vector<int32_t> grid;
    };
    const std::vector<int32_t> banded = banded_grid();
    const Case cases[] = {
        {"race", 0, 1, banded},
        {"race, a grid one cell short", 0, 1, std::vector<int32_t>(kHudGridCells - 1, 1)},
        {"race, a grid one cell long", 0, 1, std::vector<int32_t>(kHudGridCells + 1, 1)},
        {"race, no grid", 0, 1, {}},
        {"fixed", 1, 1, banded},
        {"stretch", 2, 1, banded},
        {"race, no HUD layer", 0, 2, banded},
    };
    const Zra2Scene s = column_display(0);
    std::string error;
    for (const int n : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << n << " times");
            CapturedScene scene = wide_scene(16, c.hudMode, c.layerMask);
            scene.hudGrid = c.grid;
            Rgb24Picture p;
            ASSERT_TRUE(r->drawEnhanced(s.state(), nullptr, 0, 352 * n, 224 * n, p, error, &scene))
                << error;
            int wrong = 0, drawn = 0;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    const int wx = x / n, ny = y / n;
                    int column = 0;
                    const bool want = gfx_test::reference_wide_column(
                        wx, ny, 320, 16, c.hudMode, c.layerMask, 0, c.grid, column);
                    bool rowOk = false;
                    const int got = shown_column(at(p, x, y), ny, rowOk);
                    drawn += got >= 0;
                    if ((want ? got != (column & 511) : got != -1) || !rowOk)
                        if (wrong++ < 5)
                            ADD_FAILURE() << "pixel (" << x << ", " << y << "): column " << got
                                          << ", want " << (want ? column & 511 : -1);
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(drawn == 0,
                      c.grid.size() != kHudGridCells && c.hudMode == 0 && c.layerMask == 1);
        }
    }

    // With a ZRA1 frame the wide walk makes the grid: a HUD rectangle at the left edge (dots 0
    // to 40 by 0 to 20) anchors its cells left, and the layer is drawn there in place only.
    Zra1Table t;
    t.end();
    const Zra1FrameRef f = frame_of(t, nullptr);
    CapturedScene scene = wide_scene(16, 0, 1);
    scene.hudRects = {{0, 0, 40, 20}};
    Rgb24Picture p;
    ASSERT_TRUE(r->drawEnhanced(s.state(), &f, 1, 352, 224, p, error, &scene)) << error;
    std::vector<int32_t> left(kHudGridCells, -1);
    for (int row = 0; row <= 5; ++row)
        for (int col = 0; col <= 10; ++col) left[size_t(row) * 192 + size_t(col)] = 0;
    int wrong = 0, drawn = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            int column = 0;
            const bool want = gfx_test::reference_wide_column(x, y, 320, 16, 0, 1, 0, left, column);
            bool rowOk = false;
            const int got = shown_column(at(p, x, y), y, rowOk);
            drawn += got >= 0;
            if ((want ? got != column : got != -1) && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): column " << got;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(drawn, 44 * 24);
}

// The scene's letterbox rows limit the display pass to the rows the present shows, with four
// native rows of margin: what lies outside keeps the picture drawn before.
TEST_F(Wide, LetterboxRowsLimitTheDrawnRows) {
    struct Case {
        int top, bottom, n;
        int first, end; // target rows drawn
    };
    const Case cases[] = {
        {3, 10, 1, 0, 218}, {3, 10, 2, 0, 436}, {12, 2, 1, 8, 224}, {0, 0, 1, 0, 224}};
    std::string error;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "rows " << c.top << " and " << c.bottom << ", " << c.n << " times");
        Zra2Scene s = column_display(0);
        s.set(0x20, 0);
        Rgb24Picture before, p;
        ASSERT_TRUE(
            r->drawEnhanced(s.state(), nullptr, 0, 352 * c.n, 224 * c.n, before, error, nullptr))
            << error;
        ASSERT_EQ(at(before, 0, 0), kBack);
        s.vram16(0x7F000, 31 << 5);
        CapturedScene scene = wide_scene(16, 0, 0);
        scene.letterboxTop = c.top;
        scene.letterboxBottom = c.bottom;
        ASSERT_TRUE(r->drawEnhanced(s.state(), nullptr, 0, 352 * c.n, 224 * c.n, p, error, &scene))
            << error;
        for (int y = 0; y < p.height; ++y) {
            const bool drawn = c.first <= y && y < c.end;
            const Rgb want = drawn ? kGreen : kBack;
            EXPECT_EQ(at(p, 100, y), want) << "row " << y;
        }
    }
}

// The scaled layer is kept for a scene of the same non-zero serial, HUD mode and native width
// (the scene taken at the display's width), together with the HUD grid its wide walk made.
TEST_F(Wide, ScaledLayerIsKeptForTheScenesIdentity) {
    Zra1Table t;
    t.end();
    const std::vector<uint16_t> red(512 * 256, 0x801F), green(512 * 256, 0x83E0);
    const Zra1FrameRef fr = frame_of(t, &red), fg = frame_of(t, &green), fe = frame_of(t, nullptr);
    Zra2Scene s = column_display(0);
    s.set(0x20, 0);
    s.set(0xE0, 0x0020);
    s.set(0xF0, 0x0005);
    std::string error;
    CapturedScene scene = wide_scene(0, 0, 0);
    scene.serial = 5;
    const auto shows = [&](const Zra1FrameRef& f, const CapturedScene* sc) {
        Rgb24Picture p;
        EXPECT_TRUE(r->drawEnhanced(s.state(), &f, 7, 640, 448, p, error, sc)) << error;
        const Rgb c = at(p, 300, 200);
        return c == Rgb{248, 0, 0} ? 'r' : c == Rgb{0, 248, 0} ? 'g' : '?';
    };
    EXPECT_EQ(shows(fr, &scene), 'r');
    EXPECT_EQ(shows(fg, &scene), 'r');
    EXPECT_EQ(shows(fg, nullptr), 'g'); // no scene is another identity
    EXPECT_EQ(shows(fr, &scene), 'r');
    scene.serial = 0; // never kept
    EXPECT_EQ(shows(fg, &scene), 'g');
    EXPECT_EQ(shows(fr, &scene), 'r');
    scene.serial = 6;
    EXPECT_EQ(shows(fg, &scene), 'g');
    EXPECT_EQ(shows(fr, &scene), 'g');
    scene.hudMode = 1;
    EXPECT_EQ(shows(fr, &scene), 'r');
    scene.nativeWidth = 352; // taken at the display's 320 dots: the same identity
    EXPECT_EQ(shows(fg, &scene), 'r');

    // The kept layer's HUD grid is the one its walk made, not the caller's.
    Zra2Scene hud = column_display(0);
    CapturedScene race = wide_scene(16, 0, 1);
    race.serial = 9;
    race.hudGrid.assign(kHudGridCells, 1);
    for (int pass = 0; pass < 2; ++pass) {
        Rgb24Picture p;
        ASSERT_TRUE(r->drawEnhanced(hud.state(), &fe, 7, 352, 224, p, error, &race)) << error;
        EXPECT_EQ(at(p, 100, 100), kBack) << "pass " << pass; // the walk found no HUD here
    }
}

// With a texture filter and modern polygons drawing the layer, the display takes the colour
// layer: empty, it leaves the picture as without the filter; a captured scene's RBG0 is then
// filtered between its four plane dots.
TEST_F(Wide, ColourLayerDisplay) {
    Zra1Table t;
    t.end();
    const Zra1FrameRef f = frame_of(t, nullptr);
    // Normal screen 0 a bitmap at 0x40000, RBG0 above it a bitmap at 0 whose dot (x, y) has
    // the colour (x, y, (x + y) / 2).
    Zra2Scene s;
    s.display(0);
    s.set(0xAC, 0x0003);
    s.set(0xAE, 0xF800);
    s.set(0x20, 0x0011);
    s.set(0xF8, 0x0003);
    s.set(0x28, 0x0032);
    s.set(0x3C, 0x0002);
    s.set(0x78, 0x0001);
    s.set(0x7C, 0x0001);
    s.set(0xFC, 0x0004);
    s.set(0x2A, 0x3200);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 512; ++x) {
            s.vram16(2 * (y * 512 + x),
                     uint16_t(0x8000 | (x & 31) | (y & 31) << 5 | ((x + y) >> 1 & 31) << 10));
            s.vram16(0x40000 + 2 * (y * 512 + x), uint16_t(0x8000 | ((x * 3 + y) & 0x7FFF)));
        }
    s.vram16(0x7F000, 31 << 10);
    s.set(0xBC, 0x0003); // rotation table at 0x60000, turned by 20 degrees
    s.vram32(0x60000, uint32_t(3 * 1024) << 6);
    s.vram32(0x60010, 1024 << 6);
    s.vram32(0x60014, 1024 << 6);
    s.vram32(0x6001C, 962 << 6);
    s.vram32(0x60020, uint32_t(-350) << 6);
    s.vram32(0x60028, 350 << 6);
    s.vram32(0x6002C, 962 << 6);
    s.vram32(0x6004C, 1 << 16);
    s.vram32(0x60050, 1 << 16);
    Zra2Scene noPlane = s;
    noPlane.set(0x20, 0x0001);
    CapturedScene scene = wide_scene(8, 0, 0);
    scene.modern = true;
    std::string error;
    const auto draw = [&](const Zra2Scene& d, int filter, const CapturedScene* sc, int width,
                          Rgb24Picture& p) {
        r->setTextureFilter(filter, 8);
        ASSERT_TRUE(r->drawEnhanced(d.state(), &f, 3, width, 448, p, error, sc)) << error;
    };
    r->setModern(true);
    Rgb24Picture plain, filtered;
    draw(s, 0, nullptr, 640, plain);
    draw(s, 1, nullptr, 640, filtered);
    EXPECT_TRUE(plain.pixels == filtered.pixels) << "no scene: no plane filter";
    draw(noPlane, 0, &scene, 672, plain);
    draw(noPlane, 2, &scene, 672, filtered);
    EXPECT_TRUE(plain.pixels == filtered.pixels) << "a scene without RBG0";
    r->setModern(false);
    ASSERT_TRUE(r->filterSwitches().plane);

    draw(s, 1, &scene, 672, filtered);
    r->setTextureFilter(0, 8);
    Rbg0Line lines[256];
    rbg0_lines(s.regs.data(), s.vram.data(), 0, lines);
    int wrong = 0;
    for (int y = 0; y < filtered.height; ++y)
        for (int x = 0; x < filtered.width; ++x) {
            const double fx = (x + 0.5) / 2 - 0.5 - 8;
            const double fy = std::max((y + 0.5) / 2 - 0.5, 0.0);
            const int line = std::min(int(fy), 255);
            const double k = fy - line;
            const Rbg0Line& l0 = lines[line];
            const Rbg0Line& l1 = lines[std::min(line + 1, 255)];
            const auto mix = [k](int32_t a, int32_t b) { return a + (double(b) - a) * k; };
            const double px =
                (mix(l0.xStart, l1.xStart) + fx * mix(l0.xStep, l1.xStep)) / 65536 - 0.5;
            const double py =
                (mix(l0.yStart, l1.yStart) + fx * mix(l0.yStep, l1.yStep)) / 65536 - 0.5;
            const int X0 = int(std::floor(px)), Y0 = int(std::floor(py));
            const double ax = px - X0, ay = py - Y0;
            double want[3] = {0, 0, 0};
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const int X = (X0 + i) & 511, Y = (Y0 + j) & 255;
                    const double w = (i ? ax : 1 - ax) * (j ? ay : 1 - ay);
                    want[0] += w * (X & 31) * 8;
                    want[1] += w * (Y & 31) * 8;
                    want[2] += w * ((X + Y) >> 1 & 31) * 8;
                }
            const Rgb got = at(filtered, x, y);
            for (int ch = 0; ch < 3; ++ch)
                if (std::abs(got[ch] - want[ch]) > 1.5 && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << ch << ": "
                                  << int(got[ch]) << ", want " << want[ch];
        }
    EXPECT_EQ(wrong, 0);
}

// Where the colour layer's word has bit 31 set, the sprite dot takes its colour and, from bit
// 24, its top bit for the colour-calculation condition; the dot's priority and ratio still
// come from the 16-bit dot, and a word without bit 31 leaves the dot's own colour. The dot
// 0x861F is a palette dot of sprite type 0 (priority number 2, ratio number 0) whose palette
// colour is green without its top bit; the modern polygons of a 16-bit texture of it write its
// filtered colour into the layer.
TEST_F(Wide, SpriteColourAndTopBitFromTheColourLayer) {
    Zra1Table t;
    for (uint32_t i = 0; i < 16 * 8; ++i) t.be16(0x10000 + 2 * i, 0x861F);
    t.add(gfx_test::sprite(20, 30, 2, 8, 0x2000, 0x28));
    t.add(gfx_test::quad(4, {100, 50, 120, 50, 120, 70, 100, 70}, 0, 0x861F));
    t.end();
    const Zra1FrameRef f = frame_of(t, nullptr);
    Zra2Scene s;
    s.display(0);
    s.set(0xAC, 0x0003);
    s.set(0xAE, 0xF800);
    s.vram16(0x7F000, 31 << 10);
    s.set(0xE0, 0x3000); // type 0, calculation where the top bit is 1
    s.set(0xF2, 0x0005);
    s.set(0xEC, 0x0040);
    s.set(0x100, 0x000F); // ratio 15: half and half
    s.cram16(2 * 0x21F, 31 << 5);
    std::string error;
    r->setModern(true);
    Rgb24Picture plain, filtered;
    r->setTextureFilter(0, 8);
    ASSERT_TRUE(r->drawEnhanced(s.state(), &f, 4, 640, 448, plain, error, nullptr)) << error;
    r->setTextureFilter(1, 8);
    ASSERT_TRUE(r->drawEnhanced(s.state(), &f, 4, 640, 448, filtered, error, nullptr)) << error;
    r->setTextureFilter(0, 8);
    r->setModern(false);
    const Rgb green{0, 248, 0};
    EXPECT_EQ(at(plain, 50, 66), green);
    EXPECT_EQ(at(plain, 220, 120), green);
    EXPECT_EQ(at(filtered, 220, 120), green); // untextured: no colour-layer word
    // The texels' colour (31, 16, 1) at 8 bits, blended half and half with the blue back.
    const Rgb got = at(filtered, 50, 66);
    const int want[3] = {(255 * 16) >> 5, (132 * 16) >> 5, (8 * 16 + 248 * 16) >> 5};
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], want[ch], 2) << "channel " << ch;
}

} // namespace
