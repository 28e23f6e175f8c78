// The enhanced picture off-screen on the software device: sizes and cache keys, textured
// sprites over kept pixels against the upscaled dot-exact picture, the scaled layer's cache by
// serial and the switches that empty it, the kept-pixel underlay with its side columns, and the
// rotating background at the pixel's own position.
#include "support/box_reference.h"
#include "support/renderer_fixture.h"
#include "support/zra1_table.h"
#include "support/zra2_builder.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

using namespace kel::gfx;
using gfx_test::quad;
using gfx_test::sprite;
using gfx_test::Zra1Table;
using gfx_test::Zra2Scene;
using Rgb = std::array<uint8_t, 3>;

Rgb at(const Rgb24Picture& p, int x, int y) {
    const size_t i = (size_t(y) * p.width + x) * 3;
    return {p.pixels[i], p.pixels[i + 1], p.pixels[i + 2]};
}

// A grey back screen under sprite dots that carry their own colour (top bit set).
Zra2Scene sprite_display(uint8_t tvMode) {
    Zra2Scene s;
    s.display(tvMode);
    s.set(0xAC, 0x0003);
    s.set(0xAE, 0xF800);
    s.vram16(0x7F000, 8 | 8 << 5 | 8 << 10);
    s.set(0xE0, 0x0020);
    s.set(0xF0, 0x0005);
    return s;
}

Zra1FrameRef frame_of(const Zra1Table& t, const std::vector<uint16_t>* pixels = nullptr) {
    Zra1FrameRef f;
    f.vram = t.vram.data();
    f.eraseWrite = 0;
    f.pixels = pixels ? pixels->data() : nullptr;
    return f;
}

// Kept pixels of their own colour everywhere but a transparent band, so that sprites and the
// back screen both show.
std::vector<uint16_t> kept_pixels() {
    std::vector<uint16_t> p(512 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            p[size_t(y) * 512 + x] =
                (y / 16) % 3 == 1 ? 0 : uint16_t(0x8000 | ((x * 7 + y * 13) & 0x7FFF));
    return p;
}

TEST(EnhancedSizes, ScaleAndFrameBuffer) {
    struct Case {
        int nw, nh, extra, tw, th;
        EnhancedScale want;
    };
    const Case cases[] = {
        {320, 224, 0, 320, 224, {320, 224, 320, 224, 512, 512, 256}},
        {320, 240, 0, 1280, 960, {320, 240, 1280, 960, 512, 2048, 1024}},
        {704, 240, 4, 1424, 480, {712, 240, 1424, 480, 712, 1424, 512}},
        {352, 240, 0, 1000, 700, {352, 240, 1000, 700, 512, 1455, 747}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nw << " + " << c.extra << " at " << c.tw);
        EXPECT_EQ(enhanced_scale(c.nw, c.nh, c.extra, c.tw, c.th), c.want);
    }
}

TEST(EnhancedSizes, HiddenRowBand) {
    struct Case {
        int t, b, sh, th;
        int band[2];
    };
    const Case cases[] = {
        {0, 0, 224, 448, {0, -1}},     // nothing hidden
        {3, 10, 224, 224, {0, 218}},   // the top margin reaches row 0
        {3, 10, 224, 448, {0, 436}},   // in target rows
        {12, 2, 240, 720, {24, 720}},  // the bottom margin passes the picture's end
        {9, 7, 224, 300, {7, 296}},    // rounded up: 5 x 300 / 224 and 221 x 300 / 224
        {150, 150, 224, 448, {0, -1}}, // nothing left
    };
    for (const Case& c : cases) {
        int band[2] = {99, 99};
        hidden_row_band(c.t, c.b, c.sh, c.th, band);
        EXPECT_EQ(band[0], c.band[0]) << c.t << " " << c.b;
        EXPECT_EQ(band[1], c.band[1]) << c.t << " " << c.b;
    }
}

TEST(EnhancedSizes, CacheKeyFollowsTheFilteredColours) {
    std::vector<uint8_t> cram(4096, 0), regs(288, 0);
    // Without a texture filter the key is the serial whatever the colours.
    EXPECT_EQ(scaled_layer_key(77, 0, cram.data(), regs.data()), 77u);
    const uint64_t base = scaled_layer_key(77, 1, cram.data(), regs.data());
    EXPECT_NE(base, 77u);
    EXPECT_EQ(scaled_layer_key(77, 2, cram.data(), regs.data()), base);
    EXPECT_EQ(scaled_layer_key(78, 1, cram.data(), regs.data()), base ^ 77 ^ 78);
    // Colour RAM and register bytes 14, 15, 224 to 231 and 240 to 247 count; others do not.
    cram[4095] = 1;
    EXPECT_NE(scaled_layer_key(77, 1, cram.data(), regs.data()), base);
    cram[4095] = 0;
    for (int i = 0; i < 288; ++i) {
        regs[i] = 0x5A;
        const bool counts = i == 14 || i == 15 || (i >= 224 && i < 232) || (i >= 240 && i < 248);
        EXPECT_EQ(scaled_layer_key(77, 1, cram.data(), regs.data()) != base, counts) << i;
        regs[i] = 0;
    }
    // Missing parts are skipped.
    EXPECT_NE(scaled_layer_key(77, 1, nullptr, regs.data()), base);
    EXPECT_NE(scaled_layer_key(77, 1, nullptr, nullptr), 77u);
}

TEST(EnhancedSwitches, TextureFilterClampsTheAnisotropy) {
    RhiRenderer r; // the switches need no device
    const struct {
        int filter, anisotropy, stored;
    } cases[] = {{2, 40, 16}, {1, 1, 2}, {0, 8, 8}, {2, 16, 16}};
    for (const auto& c : cases) {
        r.setTextureFilter(c.filter, c.anisotropy);
        EXPECT_EQ(r.textureFilter(), c.filter);
        EXPECT_EQ(r.anisotropy(), c.stored) << c.anisotropy;
    }
}

class Enhanced : public gfx_test::RendererTest {};

// Normal sprites (one flipped each way) and a sprite scaled to twice its texture over kept
// pixels, in 16-bit colour: n times the dot-exact picture for every scale.
TEST_F(Enhanced, TexturedSpritesOverKeptPixelsUpscaleExactly) {
    Zra1Table t;
    for (uint32_t i = 0; i < 16 * 8; ++i)
        t.be16(0x10000 + 2 * i, uint16_t(0x8000 | (i * 37 + 5) << 3 | (i & 7)));
    t.add(sprite(20, 30, 2, 8, 0x2000, 0x28));
    gfx_test::Zra1Command h = sprite(60, 30, 2, 8, 0x2000, 0x28);
    h.control |= 0x10;
    t.add(h);
    gfx_test::Zra1Command v = sprite(100, 30, 2, 8, 0x2000, 0x28);
    v.control |= 0x20;
    t.add(v);
    gfx_test::Zra1Command z = quad(1, {100, 100, 0, 0, 131, 115}, 0x28, 0);
    z.texture = 0x2000;
    z.width8 = 2;
    z.height = 8;
    t.add(z);
    t.add(quad(4, {-5, 200, 40, 200, 40, 230, -5, 230}, 0, 0x8000 | 31 << 5));
    t.end();
    const std::vector<uint16_t> pixels = kept_pixels();
    Zra1FrameRef f = frame_of(t, &pixels);
    f.clip.systemClipX = 511;
    f.clip.systemClipY = 255;
    std::string error;
    uint64_t serial = 100;
    for (const uint8_t mode : {uint8_t(0x00), uint8_t(0x11)}) {
        Zra2Scene native = sprite_display(mode);
        ASSERT_TRUE(r->drawZra1Frame(f, native.sprite, error, nullptr)) << error;
        Rgb24Picture dots;
        ASSERT_TRUE(r->drawDisplay(native.state(), dots, error)) << error;
        const Zra2Scene s = sprite_display(mode);
        for (const int n : mode == 0 ? std::vector<int>{1, 2, 5, 7} : std::vector<int>{3}) {
            SCOPED_TRACE(testing::Message() << "tv mode " << int(mode) << ", " << n << " times");
            Rgb24Picture big;
            ASSERT_TRUE(r->drawEnhanced(s.state(), &f, ++serial, n * dots.width, n * dots.height,
                                        big, error, nullptr))
                << error;
            EXPECT_TRUE(big.pixels == gfx_test::upscale(dots, n).pixels);
        }
    }
}

TEST_F(Enhanced, ScaledLayerIsKeptForItsSerial) {
    Zra1Table a, b;
    a.add(quad(4, {10, 10, 20, 10, 20, 20, 10, 20}, 0, 0x8000 | 31));
    a.end();
    b.add(quad(4, {100, 50, 110, 50, 110, 60, 100, 60}, 0, 0x8000 | 31 << 5));
    b.end();
    const Zra1FrameRef fa = frame_of(a), fb = frame_of(b);
    Zra2Scene s = sprite_display(0);
    std::string error;
    const Rgb red{248, 0, 0}, green{0, 248, 0};
    // Which of the two rectangles a picture at twice the size shows.
    const auto shows = [&](const Zra1FrameRef& f, uint64_t serial) {
        Rgb24Picture p;
        EXPECT_TRUE(r->drawEnhanced(s.state(), &f, serial, 640, 448, p, error, nullptr)) << error;
        const bool ra = at(p, 30, 30) == red, gb = at(p, 210, 110) == green;
        return ra && !gb ? 'a' : gb && !ra ? 'b' : '?';
    };
    EXPECT_EQ(shows(fa, 7), 'a');
    EXPECT_EQ(shows(fb, 7), 'a'); // the same serial at the same size: the layer is kept
    EXPECT_EQ(shows(fb, 8), 'b');
    Rgb24Picture other;
    ASSERT_TRUE(r->drawEnhanced(s.state(), &fa, 8, 960, 672, other, error, nullptr));
    EXPECT_EQ(at(other, 45, 45), red); // another size draws it again
    EXPECT_EQ(shows(fb, 8), 'b');

    // The modern switch, when it changes, and the texture filter empty the cache.
    r->setModern(true);
    EXPECT_EQ(shows(fa, 8), 'a');
    r->setModern(true);
    EXPECT_EQ(shows(fb, 8), 'a');
    r->setModern(false);
    EXPECT_EQ(shows(fb, 8), 'b');
    r->setTextureFilter(1, 8);
    EXPECT_EQ(shows(fa, 8), 'a');
    // Filtered, the colours the layer depends on are part of the key.
    s.cram16(0x20, 0x1234);
    EXPECT_EQ(shows(fb, 8), 'b');
    s.set(0x100, 0x0101); // colour-calculation ratios: not in the key
    EXPECT_EQ(shows(fa, 8), 'b');
    s.set(0xE2, 0x0001); // in the key
    EXPECT_EQ(shows(fa, 8), 'a');
    r->setTextureFilter(0, 8);
    EXPECT_EQ(shows(fb, 8), 'b');
    // Without a frame there is no ZRA1 layer; the cache stays.
    Rgb24Picture none;
    ASSERT_TRUE(r->drawEnhanced(s.state(), nullptr, 8, 640, 448, none, error, nullptr));
    EXPECT_NE(at(none, 210, 110), green);
    EXPECT_EQ(shows(fa, 8), 'b');
}

// The kept pixels fill the scaled frame buffer between the side columns, at the scale; the side
// columns and those past the source take the erase/write word, and so does a frame buffer wider
// than 512 source dots or a frame without pixels.
TEST_F(Enhanced, UnderlayKeepsThePixelsBetweenTheSideColumns) {
    Zra1Table t;
    t.end();
    const std::vector<uint16_t> pixels = kept_pixels();
    Zra1FrameRef f = frame_of(t, &pixels);
    f.eraseWrite = 0x1357;
    struct Case {
        int nw, nh, extra, tw, th;
        bool withPixels;
    };
    const Case cases[] = {
        {320, 224, 4, 656, 448, true},   // twice: 4 extra columns a side
        {320, 240, 16, 1056, 720, true}, // three times, 16 a side
        {352, 240, 0, 352, 240, true},   // one to one, no side columns
        {704, 240, 0, 1408, 480, true},  // 704 dots: no kept pixels
        {320, 224, 4, 656, 448, false},  // no pixels at all
    };
    std::string error;
    uint64_t key = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nw << " + " << c.extra << " at " << c.tw);
        f.pixels = c.withPixels ? pixels.data() : nullptr;
        std::vector<uint16_t> layer;
        int W = 0, H = 0;
        ASSERT_TRUE(
            r->drawScaledLayer(f, ++key, c.nw, c.nh, c.extra, c.tw, c.th, layer, W, H, error))
            << error;
        const EnhancedScale s = enhanced_scale(c.nw, c.nh, c.extra, c.tw, c.th);
        ASSERT_EQ(W, s.W);
        ASSERT_EQ(H, s.H);
        const bool kept = c.withPixels && s.fw == 512;
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int col = s.sw * x / s.tw, row = s.sh * y / s.th;
                const bool inside = kept && c.extra <= col && col < s.sw - c.extra;
                const uint16_t want =
                    inside ? pixels[size_t(row) * 512 + size_t(col - c.extra)] : f.eraseWrite;
                if (layer[size_t(y) * W + x] != want && wrong++ < 5)
                    ADD_FAILURE() << "dot (" << x << ", " << y << ")";
            }
        EXPECT_EQ(wrong, 0);
    }
}

// RBG0 as a bitmap whose dots carry their own plane position as colour, turned by 20 degrees:
// at n times, each target pixel shows the plane dot under its own position, with the line
// parameters taken between lines; at one time exactly the native picture.
TEST_F(Enhanced, RotatingBackgroundAtThePixelsOwnPosition) {
    Zra2Scene s;
    s.display(0);
    s.set(0x20, 0x0010);
    s.set(0xFC, 0x0001);
    s.set(0x2A, 0x3200); // 32,768 colours, bitmap of 512 x 256 at 0
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 512; ++x)
            s.vram16(2 * (y * 512 + x), uint16_t(0x8000 | (x & 31) | (y & 31) << 5 |
                                                 ((x >> 5 & 7) | (y >> 5 & 3) << 3) << 10));
    s.set(0xBC, 0x0003); // rotation table at 0x60000
    const auto w32 = [&](uint32_t o, uint32_t v) { s.vram32(0x60000 + o, v); };
    w32(0, uint32_t(37 * 1024) << 6); // Xst
    w32(16, 1024 << 6);               // delta Yst 1.0
    w32(20, 1024 << 6);               // delta X 1.0
    w32(28, 962 << 6);                // A = E = cos 20
    w32(32, uint32_t(-350) << 6);     // B = -sin 20
    w32(40, 350 << 6);                // D = sin 20
    w32(44, 962 << 6);
    w32(76, 1 << 16);
    w32(80, 1 << 16);
    Rbg0Line lines[256];
    rbg0_lines(s.regs.data(), s.vram.data(), 0, lines);
    std::string error;
    Rgb24Picture native;
    ASSERT_TRUE(r->drawDisplay(s.state(), native, error)) << error;
    Rgb24Picture one;
    ASSERT_TRUE(r->drawEnhanced(s.state(), nullptr, 0, 320, 224, one, error, nullptr)) << error;
    EXPECT_TRUE(one.pixels == native.pixels);

    for (const int n : {2, 3}) {
        SCOPED_TRACE(testing::Message() << n << " times");
        Rgb24Picture p;
        ASSERT_TRUE(r->drawEnhanced(s.state(), nullptr, 0, 320 * n, 224 * n, p, error, nullptr))
            << error;
        int checked = 0, wrong = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const double fx = (x + 0.5) / n - 0.5;
                const double fy = std::max((y + 0.5) / n - 0.5, 0.0);
                const int line = std::min(int(fy), 255);
                const double f = fy - line;
                const Rbg0Line& l0 = lines[line];
                const Rbg0Line& l1 = lines[std::min(line + 1, 255)];
                const auto mix = [f](int32_t a, int32_t b) { return a + (double(b) - a) * f; };
                const double px =
                    (mix(l0.xStart, l1.xStart) + fx * mix(l0.xStep, l1.xStep)) / 65536;
                const double py =
                    (mix(l0.yStart, l1.yStart) + fx * mix(l0.yStep, l1.yStep)) / 65536;
                if (std::abs(px - std::round(px)) < 0.01 || std::abs(py - std::round(py)) < 0.01)
                    continue;
                const int X = int(std::floor(px)) & 255, Y = int(std::floor(py)) & 127;
                const Rgb want{uint8_t((X & 31) * 8), uint8_t((Y & 31) * 8),
                               uint8_t(((X >> 5) | (Y >> 5) << 3) * 8)};
                ++checked;
                if (at(p, x, y) != want && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(checked, p.width * p.height * 9 / 10);
        EXPECT_FALSE(p.pixels == gfx_test::upscale(native, n).pixels); // finer than the native dots
    }
}

} // namespace
