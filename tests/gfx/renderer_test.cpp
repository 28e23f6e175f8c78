// The renderer's set-up on the software device, its environment line, the scene capture it
// holds, the operations of the later stages, and record buffers that grow between frames.
#include "port/capture_hooks.h"
#include "support/renderer_fixture.h"
#include "support/zra1_reference.h"
#include "support/zra1_table.h"

namespace {

using namespace kel::gfx;

TEST(RendererSetup, SoftwareDeviceTakesTheFallbackPath) {
    setenv("KEL_GPU_CAPS", "sm65norov", 1);
    testing::internal::CaptureStderr();
    std::string error;
    std::unique_ptr<Renderer> r = create_renderer(true, error);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("KEL_GPU_CAPS");
    ASSERT_TRUE(r) << error;
    EXPECT_NE(err.find("gpu caps: shader model 0x65, rasterizer-ordered views 0, debug layer 0\n"),
              std::string::npos)
        << err;
    auto* rr = static_cast<RhiRenderer*>(r.get());
    EXPECT_EQ(rr->pipelineCount(), 21);
    EXPECT_EQ(rr->depthPath(), 2);
    EXPECT_EQ(r->depthStats().path, 2);
    EXPECT_EQ(r->setDepthTest(0), 2);
    EXPECT_EQ(r->hdrOutput(), -1);
    EXPECT_EQ(r->gpuFrameMilliseconds(), -1.0);
}

// A renderer holds the scene capture: the game's hooks reach the capture while it exists.
TEST(RendererSetup, TheGamesCaptureHooksReachTheRendererWhileItExists) {
    const kel::vtr::capture::CaptureWork& work = kel::vtr::capture::capture_work;
    ASSERT_TRUE(work.frame == nullptr);
    std::string error;
    std::unique_ptr<Renderer> r = create_renderer(true, error);
    ASSERT_TRUE(r) << error;
    EXPECT_TRUE(work.frame != nullptr && work.ground_offset != nullptr);
    r.reset();
    EXPECT_TRUE(work.frame == nullptr && work.ground_offset == nullptr);
}

TEST(RendererSetup, NoCapsLineWithoutTheVariable) {
    unsetenv("KEL_GPU_CAPS");
    testing::internal::CaptureStderr();
    std::string error;
    std::unique_ptr<Renderer> r = create_renderer(true, error);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(err.find("gpu caps"), std::string::npos);
}

class RendererOps : public gfx_test::RendererTest {};

TEST_F(RendererOps, BeforeAnyPresent) {
    std::string error;
    Rgb24Picture picture;
    EXPECT_FALSE(r->readPresented(picture, error));
    EXPECT_EQ(error, "no presented picture to read");
    // Without a swap chain there is nothing to present, wait for or ask about.
    EXPECT_TRUE(r->presentDeferred(error));
    int64_t t = 1;
    bool blocked = true;
    EXPECT_FALSE(r->waitFrameLatency(t, blocked));
    EXPECT_FALSE(blocked);
    EXPECT_EQ(r->hdrOutput(), -1);
    EXPECT_FALSE(r->presentOverlay(nullptr, 1, 1, {}, error, nullptr));
    EXPECT_EQ(error, "no picture drawn yet");
    // No beam to redraw: false without a text.
    error.clear();
    EXPECT_FALSE(r->redrawBeam({}, error));
    EXPECT_EQ(error, "");
}

TEST_F(RendererOps, RecordBuffersGrowAndTheOutputMayBeTheStart) {
    using gfx_test::quad;
    gfx_test::Zra1Table small;
    small.add(quad(6, {0, 0, 20, 0}, 0, 0x1111));
    small.end();
    gfx_test::Zra1Table big;
    for (int k = 0; k < 5; ++k)
        big.add(quad(4, {int16_t(k), 0, 511, int16_t(k), 511, 255, 0, 255}, 0x100 * (k & 1),
                     uint16_t(0x2000 + k)));
    big.end();
    std::vector<uint16_t> pixels(512 * 256, 0x0F0F);
    std::string error;
    for (const gfx_test::Zra1Table* t : {&small, &big, &small}) {
        Zra1FrameRef f;
        f.vram = t->vram.data();
        f.pixels = pixels.data(); // drawn onto itself, as the rasterizer does
        std::vector<uint16_t> ref = pixels;
        const Zra1Walk w = walk_zra1_commands(t->vram.data(), {});
        gfx_test::reference_zra1(t->vram.data(), w, ref);
        uint64_t count = 0;
        ASSERT_TRUE(r->drawZra1Frame(f, pixels, error, &count)) << error;
        EXPECT_EQ(count, w.primitives.size());
        EXPECT_EQ(pixels, ref);
    }
}

} // namespace
