// Presenting in an SDL2 window (under Xvfb) on the software device: the original and the
// enhanced picture as the window shows them, the deferred present, resizing, the frame-latency
// wait and the GPU time; and the enhanced picture off-screen against the upscaled dot-exact one.
#include "support/box_reference.h"
#include "support/crt_reference.h"
#include "support/zra1_table.h"
#include "support/zra2_builder.h"

#include "gfx/rhi_renderer.h"
#include "rhi/vulkan/vk_internal.h"

#include <gtest/gtest.h>
// After every other header: Xlib's macros (None, Bool, Status) break them.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using namespace kel::gfx;
using gfx_test::Zra2Scene;
using Rgb = std::array<uint8_t, 3>;

Rgb at(const Rgb24Picture& p, int x, int y) {
    const size_t i = (size_t(y) * p.width + x) * 3;
    return {p.pixels[i], p.pixels[i + 1], p.pixels[i + 2]};
}

// A display that differs from dot to dot: a back screen, normal screen 2 of 8 x 8 characters
// whose dots run through 16 colours, and sprite dots of their own colour above it.
Zra2Scene display_scene(uint8_t tvMode) {
    Zra2Scene s;
    s.display(tvMode);
    s.set(0xAC, 0x0003);
    s.set(0xAE, 0xF800);
    s.vram16(0x7F000, 10 | 20 << 5 | 5 << 10);
    s.set(0x20, 0x0004);
    s.field(0xFA, 0, 3, 3);
    s.set(0x34, 0x8000);
    for (uint32_t a = 0; a < 0x2000; a += 2) s.vram16(a, 0x0001);
    for (uint32_t i = 0; i < 32; ++i)
        s.vram[32 + i] = uint8_t(((i * 7 + 1) & 15) << 4 | (i * 3 & 15));
    for (uint16_t k = 1; k < 16; ++k)
        s.cram16(2 * k, uint16_t(2 * k | (31 - 2 * k) << 5 | k << 10));
    s.set(0xE0, 0x0020); // sprite dots with the top bit carry their own colour
    s.set(0xF0, 0x0005);
    return s;
}

// Axis-aligned rectangles of three colours and a polygon edge in ZRA1 VRAM.
gfx_test::Zra1Table sprite_table() {
    using gfx_test::quad;
    gfx_test::Zra1Table t;
    t.add(quad(4, {10, 8, 60, 8, 60, 40, 10, 40}, 0, 0x8000 | 31));
    t.add(quad(4, {100, 50, 101, 50, 101, 120, 100, 120}, 0, 0x8000 | 31 << 10));
    t.add(quad(4, {200, 150, 300, 150, 300, 151, 200, 151}, 0, 0x8000 | 31 << 5));
    t.end();
    return t;
}

Zra1FrameRef frame_of(const gfx_test::Zra1Table& t) {
    Zra1FrameRef f;
    f.vram = t.vram.data();
    f.clip.systemClipX = 511;
    f.clip.systemClipY = 255;
    f.clip.userClipX2 = 511;
    f.clip.userClipY2 = 255;
    return f;
}

// One renderer (validation layer on) and one window for the suite: a swap chain lives as long
// as the window it was made for.
class Present : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY")) return;
        setenv("SDL_VIDEODRIVER", "x11", 0);
        static const int video = SDL_Init(SDL_INIT_VIDEO);
        if (video != 0) return;
        window =
            SDL_CreateWindow("present test", 0, 0, 128, 128, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        setenv("KEL_GPU_CAPS", "debug", 1);
        renderer = new RhiRenderer();
        std::string error;
        if (!renderer->init(true, error)) {
            delete renderer;
            renderer = nullptr;
        }
        unsetenv("KEL_GPU_CAPS");
    }
    static void TearDownTestSuite() {
        delete renderer;
        renderer = nullptr;
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_NE(renderer, nullptr);
        r = renderer;
    }
    void TearDown() override {
        if (!r) return;
        std::string text;
        for (const auto& m : r->device()->takeDebugMessages()) text += m.text + "\n";
        EXPECT_TRUE(text.empty()) << text;
    }

    void resize(int w, int h) {
        SDL_SetWindowSize(window, w, h);
        SDL_PumpEvents();
    }
    PresentOptions options(int w, int h, double aspect) {
        PresentOptions o;
        o.windowWidth = w;
        o.windowHeight = h;
        o.aspect = aspect;
        return o;
    }
    // The window's pixels as the X server holds them, once the GPU has finished.
    Rgb24Picture screenshot(int w, int h) {
        r->device()->waitIdle();
        SDL_SysWMinfo wm;
        SDL_VERSION(&wm.version);
        EXPECT_TRUE(SDL_GetWindowWMInfo(window, &wm));
        XSync(wm.info.x11.display, False);
        XImage* img =
            XGetImage(wm.info.x11.display, wm.info.x11.window, 0, 0, w, h, AllPlanes, ZPixmap);
        Rgb24Picture p;
        p.width = w;
        p.height = h;
        p.pixels.assign(size_t(w) * h * 3, 0);
        if (!img) {
            ADD_FAILURE() << "no window image";
            return p;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned long v = XGetPixel(img, x, y);
                uint8_t* o = &p.pixels[(size_t(y) * w + x) * 3];
                o[0] = uint8_t(v >> 16);
                o[1] = uint8_t(v >> 8);
                o[2] = uint8_t(v);
            }
        XDestroyImage(img);
        return p;
    }
    // Each window pixel whose centre lies clearly inside one dot of the point-sampled picture
    // fitted into rect shows that dot; pixels outside the rectangle are black.
    void expect_shown(const Rgb24Picture& shot, const Rgb24Picture& picture, const FitRect& rect) {
        int checked = 0, wrong = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const double u = (x + 0.5 - rect.x) / rect.width * picture.width;
                const double v = (y + 0.5 - rect.y) / rect.height * picture.height;
                const bool inside = u >= 0 && v >= 0 && u < picture.width && v < picture.height;
                Rgb want = {0, 0, 0};
                if (inside) {
                    if (std::abs(u - std::round(u)) < 0.05 || std::abs(v - std::round(v)) < 0.05)
                        continue;
                    want = at(picture, int(u), int(v));
                } else if (std::abs(u) < 0.05 || std::abs(v) < 0.05 ||
                           std::abs(u - picture.width) < 0.05 ||
                           std::abs(v - picture.height) < 0.05) {
                    continue;
                }
                ++checked;
                if (at(shot, x, y) != want && wrong++ < 5)
                    ADD_FAILURE() << "window pixel (" << x << ", " << y << ")";
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(checked, shot.width * shot.height / 2);
    }

    RhiRenderer* r = nullptr;
    static inline SDL_Window* window = nullptr;
    static inline RhiRenderer* renderer = nullptr;
};

TEST_F(Present, OriginalPictureFittedByAspectAndByWholeNumbers) {
    const Zra2Scene s = display_scene(0);
    std::string error;
    Rgb24Picture drawn, presented;
    ASSERT_TRUE(r->drawDisplay(s.state(), drawn, error)) << error;

    // Letterboxed by aspect in a 128 x 128 window.
    resize(128, 128);
    ASSERT_TRUE(r->presentOriginal(window, s.state(), options(128, 128, 4.0 / 3.0), error))
        << error;
    ASSERT_TRUE(r->readPresented(presented, error)) << error;
    EXPECT_EQ(presented.pixels, drawn.pixels);
    expect_shown(screenshot(128, 128), drawn, fit_aspect(128, 128, 4.0 / 3.0));

    // Twice the size, whole pixels, in a window that holds two and a bit.
    resize(661, 461);
    PresentOptions o = options(661, 461, 4.0 / 3.0);
    o.integerScale = true;
    ASSERT_TRUE(r->presentOriginal(window, s.state(), o, error)) << error;
    expect_shown(screenshot(661, 461), drawn, {10, 6, 640, 448});
}

TEST_F(Present, DeferredPresentShowsOnceAtItsMoment) {
    resize(64, 48);
    Zra2Scene a = display_scene(0), b = display_scene(0);
    b.vram16(0x7F000, 31); // another back screen colour
    b.set(0x20, 0);        // and nothing over it
    std::string error;
    ASSERT_TRUE(r->presentOriginal(window, a.state(), options(64, 48, 4.0 / 3.0), error));
    const Rgb24Picture before = screenshot(64, 48);
    r->setDeferredPresent(true);
    ASSERT_TRUE(r->presentOriginal(window, b.state(), options(64, 48, 4.0 / 3.0), error));
    EXPECT_EQ(screenshot(64, 48).pixels, before.pixels); // drawn, not shown yet
    ASSERT_TRUE(r->presentDeferred(error)) << error;
    EXPECT_EQ(at(screenshot(64, 48), 32, 24), (Rgb{248, 0, 0}));
    // The second call has nothing to present: no submission reaches the queue.
    const uint64_t before2 = r->device()->signal();
    ASSERT_TRUE(r->presentDeferred(error));
    EXPECT_EQ(r->device()->signal(), before2 + 1);
    r->setDeferredPresent(false);
}

TEST_F(Present, EnhancedPictureThroughTheBoxPassAndItsGpuTime) {
    resize(640, 448);
    const Zra2Scene s = display_scene(0);
    const gfx_test::Zra1Table t = sprite_table();
    const Zra1FrameRef f = frame_of(t);
    std::string error;
    Zra2Scene native = s;
    ASSERT_TRUE(r->drawZra1Frame(f, native.sprite, error, nullptr)) << error;
    Rgb24Picture dots;
    ASSERT_TRUE(r->drawDisplay(native.state(), dots, error)) << error;

    // Twice the native size fills the window exactly: the box pass copies it.
    EXPECT_EQ(r->gpuFrameMilliseconds(), -1.0);
    const PresentOptions o = options(640, 448, 320.0 / 224.0);
    ASSERT_TRUE(r->presentEnhanced(window, s.state(), &f, 1, 2, o, error, nullptr)) << error;
    expect_shown(screenshot(640, 448), dots, {0, 0, 640, 448});
    ASSERT_TRUE(r->presentEnhanced(window, s.state(), &f, 1, -1, o, error, nullptr)) << error;
    EXPECT_GE(r->gpuFrameMilliseconds(), 0.0); // the first present's time, read one late
    expect_shown(screenshot(640, 448), dots, {0, 0, 640, 448});

    // The frame-latency wait after the presents, and the output kind.
    int64_t time = 0;
    bool blocked = true;
    EXPECT_TRUE(r->waitFrameLatency(time, blocked));
    EXPECT_GT(time, 0);
    EXPECT_EQ(r->hdrOutput(), 0);
}

// A captured scene widens the enhanced picture by its extra columns: at resolution 0 a scene
// of 16 a side on 320 x 224 draws 352 x 224, the wide picture drawEnhanced gives.
TEST_F(Present, EnhancedPictureOfACapturedSceneIsWidened) {
    resize(352, 224);
    const Zra2Scene s = display_scene(0);
    CapturedScene scene;
    scene.extraColumns = 16;
    scene.hudMode = 1;
    scene.serial = 3;
    std::string error;
    Rgb24Picture wide;
    ASSERT_TRUE(r->drawEnhanced(s.state(), nullptr, 0, 352, 224, wide, error, &scene)) << error;
    ASSERT_TRUE(r->presentEnhanced(window, s.state(), nullptr, 0, 0,
                                   options(352, 224, 352.0 / 224.0), error, &scene))
        << error;
    expect_shown(screenshot(352, 224), wide, {0, 0, 352, 224});
}

TEST_F(Present, WindowSizesAndErrors) {
    const Zra2Scene s = display_scene(0);
    std::string error;
    // A 0 x 0 size gives a 1 x 1 swap chain.
    ASSERT_TRUE(r->presentOriginal(window, s.state(), options(0, 0, 4.0 / 3.0), error)) << error;
    uint32_t w = 0, h = 0;
    r->swapchainSize(w, h);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(h, 1u);
    // The swap chain follows the size it is asked for.
    resize(200, 100);
    ASSERT_TRUE(r->presentEnhanced(window, s.state(), nullptr, 0, 1, options(200, 100, 4.0 / 3.0),
                                   error, nullptr))
        << error;
    r->swapchainSize(w, h);
    EXPECT_EQ(w, 200u);
    EXPECT_EQ(h, 100u);
    // Not a window: the RHI's text, and the operation fails.
    error.clear();
    EXPECT_FALSE(r->presentOriginal(nullptr, s.state(), options(64, 48, 4.0 / 3.0), error));
    EXPECT_NE(error.find("Swapchain::create"), std::string::npos) << error;
    r->device()->takeDebugMessages();
}

// With the CRT display the window shows the CRT pass of the enhanced picture (the CPU
// reference of the pass, within the two steps that the off-screen pass keeps to); with the beam
// the further refreshes of a field are drawn again from the same picture. On the software device
// the pass costs a shader build for every set of textures in the heap, so every CRT pass here sees
// one set: the enhanced picture is drawn off-screen first, so that the first present with the
// beam already keeps it as the previous picture, which then stays for the present without it.
TEST_F(Present, CrtDisplayAndTheBeam) {
    resize(64, 48);
    const Zra2Scene s = display_scene(0);
    std::string error;
    Rgb24Picture picture;
    ASSERT_TRUE(r->drawEnhanced(s.state(), nullptr, 0, 320, 224, picture, error, nullptr));
    CrtParams crt;
    crt.mode = 1;
    crt.mask = 1;
    crt.refreshesPerField = 2.0f;
    r->setCrt(crt);
    r->setBeam(BeamParams{});
    const PresentOptions o = options(64, 48, 320.0 / 224.0);
    // The present keeps the picture drawn before it as the previous one.
    ASSERT_TRUE(r->presentEnhanced(window, s.state(), nullptr, 0, 1, o, error, nullptr)) << error;

    gfx_test::CrtInputs in;
    in.current = &picture;
    in.previous = &picture;
    in.nativeWidth = 320;
    in.nativeHeight = 224;
    in.outWidth = 64;
    in.outHeight = 48;
    const double rect[4] = {0, 2, 64, 45}; // 64 x 44.8, on whole pixels
    std::copy(rect, rect + 4, in.rect);
    in.mask = crt.mask;
    in.strength = crt.strength;
    in.persistence = crt.persistence;
    in.brightness = crt.brightness;
    const auto expect_window_shows = [&](const gfx_test::CrtInputs& want) {
        const Rgb24Picture ref = gfx_test::reference_crt(want), shot = screenshot(64, 48);
        ASSERT_EQ(shot.pixels.size(), ref.pixels.size());
        int worst = 0, lit = 0;
        for (size_t i = 0; i < ref.pixels.size(); ++i) {
            worst = std::max(worst, std::abs(int(shot.pixels[i]) - int(ref.pixels[i])));
            lit += ref.pixels[i] > 16;
        }
        EXPECT_LE(worst, 2);
        EXPECT_GT(lit, int(ref.pixels.size() / 4)); // the picture shows something
    };

    // A further refresh of the field, drawn with its own beam.
    BeamParams beam;
    beam.phase = 1.0f;
    beam.index = 1;
    EXPECT_TRUE(r->redrawBeam(beam, error)) << error;
    in.refreshes = crt.refreshesPerField;
    in.phase = beam.phase;
    in.span = beam.span;
    in.index = beam.index;
    {
        SCOPED_TRACE("beam");
        expect_window_shows(in);
    }

    // Without the beam.
    crt.refreshesPerField = 0.0f;
    r->setCrt(crt);
    ASSERT_TRUE(r->presentEnhanced(window, s.state(), nullptr, 0, 1, o, error, nullptr)) << error;
    in.refreshes = 0;
    in.phase = 0;
    in.span = 1;
    in.index = 0;
    {
        SCOPED_TRACE("no beam");
        expect_window_shows(in);
    }
    r->setCrt(CrtParams{});
    EXPECT_FALSE(r->redrawBeam(beam, error)); // no CRT display, no beam
}

// The menu over the picture shown last: darkened by the opacity, the menu at a whole-number
// scale on top; the shot is what the window shows, at the swap chain's size.
TEST_F(Present, OverlayOverTheLastPicture) {
    resize(700, 500);
    Zra2Scene s = display_scene(0);
    s.set(0x20, 0); // the back screen alone: one colour under the menu
    std::string error;
    PresentOptions o = options(700, 500, 4.0 / 3.0);
    o.integerScale = true; // the menu's picture is fitted by its own aspect all the same
    ASSERT_TRUE(r->presentOriginal(window, s.state(), o, error)) << error;
    Rgb24Picture native;
    ASSERT_TRUE(r->readPresented(native, error));
    const Rgb c = at(native, 0, 0);

    // 320 x 240: opaque white on the left half, transparent on the right, half alpha below.
    std::vector<uint8_t> menu(320 * 240 * 4, 0);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t* p = &menu[(size_t(y) * 320 + x) * 4];
            if (x < 160) p[0] = p[1] = p[2] = p[3] = 255;
            if (y >= 120 && x < 160) p[3] = 128;
        }
    const FitRect picture = fit_aspect(700, 500, 320.0 / 224.0);
    const auto expect_at = [&](const Rgb24Picture& shot, int x, int y, float opacity,
                               float menuAlpha, uint8_t menuValue) {
        const bool inside = x + 0.5 > picture.x && x + 0.5 < picture.x + picture.width &&
                            y + 0.5 > picture.y && y + 0.5 < picture.y + picture.height;
        const Rgb got = at(shot, x, y);
        for (int k = 0; k < 3; ++k) {
            const float under = (inside ? c[k] : 0) * (1 - opacity);
            const float want = menuValue * menuAlpha + under * (1 - menuAlpha);
            EXPECT_NEAR(got[k], want, 2.0) << x << "," << y << " channel " << k;
        }
    };
    for (const float opacity : {0.5f, 2.0f, -1.0f}) {
        SCOPED_TRACE(opacity);
        Rgb24Picture shot;
        ASSERT_TRUE(
            r->presentOverlay(window, 700, 500, {320, 240, menu.data(), opacity}, error, &shot))
            << error;
        ASSERT_EQ(shot.width, 700);
        ASSERT_EQ(shot.height, 500);
        const float op = std::clamp(opacity, 0.0f, 1.0f);
        // The menu at twice its size at (30, 10).
        expect_at(shot, 100, 100, op, 1.0f, 255);        // opaque
        expect_at(shot, 500, 100, op, 0.0f, 0);          // transparent
        expect_at(shot, 100, 400, op, 128 / 255.f, 255); // half
        expect_at(shot, 10, 250, op, 0.0f, 0);           // beside the menu
        expect_at(shot, 350, 3, op, 0.0f, 0);            // above the picture
        EXPECT_EQ(screenshot(700, 500).pixels, shot.pixels);
    }
    // An overlay without pixels shows the picture again.
    Rgb24Picture shot;
    ASSERT_TRUE(r->presentOverlay(window, 700, 500, {}, error, &shot)) << error;
    expect_at(shot, 350, 250, 0.0f, 0.0f, 0);
}

// ---- off-screen ----

TEST_F(Present, EnhancedIsTheUpscaledDotExactPicture) {
    const gfx_test::Zra1Table t = sprite_table();
    const Zra1FrameRef f = frame_of(t);
    std::string error;
    for (uint8_t mode : {uint8_t(0x00), uint8_t(0x11), uint8_t(0x23), uint8_t(0x32)}) {
        const Zra2Scene s = display_scene(mode);
        Zra2Scene native = s;
        ASSERT_TRUE(r->drawZra1Frame(f, native.sprite, error, nullptr)) << error;
        Rgb24Picture dots;
        ASSERT_TRUE(r->drawDisplay(native.state(), dots, error)) << error;
        // The scales 1 to 8 (5 and 7 left out: the large pictures are slow on the software
        // device) for the 320-dot mode, 2 and 3 for the others.
        const std::vector<int> scales =
            mode == 0 ? std::vector<int>{1, 2, 3, 4, 6, 8} : std::vector<int>{2, 3};
        for (const int n : scales) {
            SCOPED_TRACE(testing::Message() << "tv mode " << int(mode) << ", " << n << " times");
            Rgb24Picture big;
            ASSERT_TRUE(r->drawEnhanced(s.state(), &f, 1, n * dots.width, n * dots.height, big,
                                        error, nullptr))
                << error;
            EXPECT_TRUE(big.pixels == gfx_test::upscale(dots, n).pixels);
        }
    }
    Rgb24Picture out;
    EXPECT_FALSE(
        r->drawEnhanced(display_scene(0).state(), nullptr, 0, 0, 224, out, error, nullptr));
    EXPECT_EQ(error, "the picture size is not above 0");
}

TEST_F(Present, BoxPictureMatchesTheCpuBox) {
    Rgb24Picture in;
    in.width = 40;
    in.height = 30;
    for (int i = 0; i < in.width * in.height * 3; ++i)
        in.pixels.push_back(uint8_t((i * 37 + (i / 120) * 11) & 255));
    const struct {
        int W, H;
        int rect[4];
    } cases[] = {
        {17, 11, {0, 0, 17, 11}},     // shrunk
        {140, 105, {0, 0, 140, 105}}, // magnified 3.5 times
        {50, 40, {5, 4, 40, 30}},     // one to one, with a black border
        {4, 30, {0, 0, 4, 30}},       // ten texels a pixel: a footprint of nine
        {20, 20, {-3, 2, 16, 12}},    // partly outside
    };
    std::string error;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        Rgb24Picture gpu;
        ASSERT_TRUE(r->boxPicture(in, c.W, c.H, c.rect, gpu, error)) << error;
        const float rect[4] = {float(c.rect[0]), float(c.rect[1]), float(c.rect[2]),
                               float(c.rect[3])};
        const Rgb24Picture ref = gfx_test::reference_box(in, c.W, c.H, rect);
        ASSERT_EQ(gpu.pixels.size(), ref.pixels.size());
        int worst = 0;
        for (size_t i = 0; i < ref.pixels.size(); ++i)
            worst = std::max(worst, std::abs(int(gpu.pixels[i]) - int(ref.pixels[i])));
        EXPECT_LE(worst, 1);
    }
    Rgb24Picture bad = in, out;
    bad.pixels.pop_back();
    const int rect[4] = {0, 0, 4, 4};
    EXPECT_FALSE(r->boxPicture(bad, 4, 4, rect, out, error));
    EXPECT_EQ(error, "the picture's data is not width x height x 3 bytes");
    EXPECT_FALSE(r->boxPicture(in, 4, 4, nullptr, out, error));
    EXPECT_EQ(error, "no rectangle to fill");
}

} // namespace
