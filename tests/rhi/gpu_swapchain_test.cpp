// The swap chain on an SDL2 window (under Xvfb in CI): creation rules, presents in each mode,
// resizing, and the window's pixels read back from the X server.
#include "gpu_fixture.h"
#include "rhi/swapchain.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace rhi_test {
namespace {

class GpuSwapchain : public Gpu {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        // SDL's video stays up for the whole run: starting it again after SDL_Quit can fall back
        // to a driver without Vulkan.
        // The X11 driver only: a failed connection must not fall back to a driver without Vulkan.
        setenv("SDL_VIDEODRIVER", "x11", 0);
        static const int video = [] {
            int rc = SDL_Init(SDL_INIT_VIDEO);
            // Shut down at exit, so that what SDL holds (its D-Bus connection) is freed
            // before the leak check.
            if (rc == 0) std::atexit(SDL_Quit);
            return rc;
        }();
        ASSERT_EQ(video, 0) << SDL_GetError();
        // Tests run in parallel on one display: the window whose pixels are read back sits alone
        // in the bottom-right corner, the others at the top left.
        int x = 0, y = 0;
        SDL_Rect screen;
        if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) ==
                "EachModeShowsWhatWasDrawn" &&
            SDL_GetDisplayBounds(0, &screen) == 0) {
            x = screen.w - 64;
            y = screen.h - 48;
        }
        window = SDL_CreateWindow("rhi test", x, y, 64, 48, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        Gpu::SetUp();
    }
    void TearDown() override {
        chain.reset();
        Gpu::TearDown();
        if (window) SDL_DestroyWindow(window);
    }

    std::unique_ptr<Swapchain> make(uint32_t buffers = 2, uint32_t latency = 1,
                                    bool tearing = false, uint32_t w = 0, uint32_t h = 0) {
        SwapchainDesc d;
        d.nativeWindow = window;
        d.bufferCount = buffers;
        d.maxLatency = latency;
        d.allowTearing = tearing;
        d.width = w;
        d.height = h;
        return std::unique_ptr<Swapchain>(Swapchain::create(*dev, d));
    }

    // Clears the back buffer to one colour and a top-left block to another, then presents.
    void drawAndPresent(Swapchain& s, PresentMode mode, const float bg[4], const float block[4]) {
        Texture* back = s.backBuffer();
        const uint32_t w = back->desc.width, h = back->desc.height;
        auto blockTex = texture(Format::RGBA8, w / 2, h / 2, UseRenderTarget | UseCopySrc, "block");
        CommandList* cl = dev->begin();
        cl->use(back, UseRenderTarget);
        cl->use(blockTex.get(), UseRenderTarget);
        cl->clearRenderTarget(back, bg);
        cl->clearRenderTarget(blockTex.get(), block);
        cl->use(back, UseCopyDst);
        cl->use(blockTex.get(), UseCopySrc);
        cl->copyTexture(*back, 0, 0, *blockTex, nullptr);
        cl->use(back, UsePresent);
        dev->submit(cl);
        EXPECT_FALSE(s.present(mode));
        dev->waitIdle();
    }

    std::string error(const std::function<void()>& f) {
        try {
            f();
        } catch (const Error& e) {
            return e.what();
        }
        return "(none)";
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<Swapchain> chain;
};

bool starts(const std::string& s, const char* p) {
    return s.rfind(p, 0) == 0;
}

TEST_F(GpuSwapchain, CreationRules) {
    SwapchainDesc d;
    EXPECT_TRUE(starts(error([&] { Swapchain::create(*dev, d); }),
                       "Swapchain::create: nativeWindow is not a window failed"));
    for (uint32_t n : {1u, 5u})
        EXPECT_TRUE(starts(error([&] { make(n); }), "Swapchain::create: bufferCount is 2 to 4"));
    EXPECT_TRUE(
        starts(error([&] { make(2, 0); }), "Swapchain::create: maxLatency is 1 to bufferCount"));
    EXPECT_TRUE(
        starts(error([&] { make(2, 3); }), "Swapchain::create: maxLatency is 1 to bufferCount"));
    chain = make(3, 2);
    EXPECT_EQ(chain->width(), 64u); // 0 takes the window's size
    EXPECT_EQ(chain->height(), 48u);
    EXPECT_TRUE(chain->backBuffer()->isSwapchainBuffer());
    EXPECT_EQ(chain->outputKind(), OutputKind::Sdr);
    EXPECT_FALSE(chain->tearingAvailable());
}

TEST_F(GpuSwapchain, PresentRules) {
    chain = make();
    EXPECT_TRUE(starts(error([&] { chain->present(PresentMode::Tearing); }),
                       "Swapchain::present: Tearing needs tearingAvailable()"));
    CommandList* cl = dev->begin();
    cl->use(chain->backBuffer(), UseRenderTarget);
    const float c[4] = {1, 0, 0, 1};
    cl->clearRenderTarget(chain->backBuffer(), c);
    dev->submit(cl);
    EXPECT_TRUE(starts(error([&] { chain->present(PresentMode::Vsync); }),
                       "Swapchain::present: the back buffer is not in the present state "
                       "(use(UsePresent) is its last use)"));
    cl = dev->begin();
    cl->use(chain->backBuffer(), UsePresent);
    dev->submit(cl);
    EXPECT_FALSE(chain->present(PresentMode::Vsync));
}

TEST_F(GpuSwapchain, EachModeShowsWhatWasDrawn) {
    chain = make(2, 1, true);
    ASSERT_TRUE(chain->tearingAvailable());
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &wm));
    ASSERT_EQ(wm.subsystem, SDL_SYSWM_X11);
    const float blue[4] = {0, 0, 1, 1}, red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    for (PresentMode m : {PresentMode::Vsync, PresentMode::Immediate, PresentMode::Tearing}) {
        FrameWaitInfo info;
        EXPECT_TRUE(chain->waitFrameLatency(100, &info));
        EXPECT_GT(info.timeNs, 0);
        const float* bg = m == PresentMode::Immediate ? green : blue;
        drawAndPresent(*chain, m, bg, red);
        // A screenshot of the window: the top-left block and the background.
        XSync(wm.info.x11.display, False);
        XImage* img =
            XGetImage(wm.info.x11.display, wm.info.x11.window, 0, 0, 64, 48, AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
        const unsigned long block = XGetPixel(img, 5, 5), back = XGetPixel(img, 50, 40);
        XDestroyImage(img);
        EXPECT_EQ(block & 0xFFFFFF, 0xFF0000u) << static_cast<int>(m);
        EXPECT_EQ(back & 0xFFFFFF, m == PresentMode::Immediate ? 0x00FF00u : 0x0000FFu)
            << static_cast<int>(m);
    }
    // After the GPU finished every present, the latency wait does not block.
    FrameWaitInfo info;
    EXPECT_TRUE(chain->waitFrameLatency(0, &info));
    EXPECT_FALSE(info.waited);
}

TEST_F(GpuSwapchain, Resize) {
    chain = make();
    EXPECT_TRUE(starts(error([&] { chain->resize(0, 480); }), "Swapchain::resize: the size is 0"));
    {
        std::shared_ptr<Object> held = chain->backBuffer()->shared_from_this();
        EXPECT_TRUE(starts(error([&] { chain->resize(32, 32); }),
                           "Swapchain::resize: a back buffer is still held or retired elsewhere"));
        EXPECT_EQ(chain->width(), 64u);
    }
    SDL_SetWindowSize(window, 32, 24);
    chain->resize(32, 24);
    EXPECT_EQ(chain->width(), 32u);
    EXPECT_EQ(chain->backBuffer()->desc.width, 32u);
    const float a[4] = {1, 1, 0, 1}, b[4] = {0, 1, 1, 1};
    drawAndPresent(*chain, PresentMode::Vsync, a, b);
}

} // namespace
} // namespace rhi_test
