// The renderer on ostrel::rhi: the swap chain, the presents of the original and the enhanced
// picture, the deferred present, the frame-latency wait and the GPU time of a present.
#include "gfx/rhi_common.h"
#include "gfx/rhi_renderer.h"

#include <algorithm>
#include <cstring>

namespace kel::gfx {

namespace rhi = ostrel::rhi;

// Leaves swapchain_ matching the window and size. Another window means a new swap chain, another
// size on the same window only a resize, and no change returns at once. The callers pass at least
// 1 x 1, so a minimised window does not ask for an empty one.
void RhiRenderer::ensureSwapchain(void* window, int width, int height) {
    if (swapchain_ && swapWindow_ != window) {
        // Submitted work may still use the old back buffers, so the device has to be idle before
        // they are released.
        device_->waitIdle();
        swapchain_.reset();
        swapWindow_ = nullptr;
    }
    if (swapchain_) {
        if (swapchain_->width() != uint32_t(width) || swapchain_->height() != uint32_t(height))
            swapchain_->resize(uint32_t(width), uint32_t(height));
        return;
    }
    rhi::SwapchainDesc d;
    d.nativeWindow = window;
    d.width = uint32_t(width);
    d.height = uint32_t(height);
    d.bufferCount = 2;
    d.maxLatency = 1;
    d.allowTearing = false;
    swapchain_.reset(rhi::Swapchain::create(*device_, d));
    swapWindow_ = window;
    // A wait made on an earlier swap chain says nothing about this one, so the next
    // takeLatencyWait really waits.
    latencyWaitDone_ = false;
}

// Called after the command list is submitted. In deferred mode the finished back buffer stays
// unshown until presentDeferred, or until presentOverlay presents in its place.
void RhiRenderer::presentOrDefer() {
    if (deferPresent_) {
        presentPending_ = true;
        return;
    }
    swapchain_->present(beamOn() ? rhi::PresentMode::Vsync : rhi::PresentMode::Immediate);
}

// Makes sure there is one wait per present: if the caller has already waited through
// waitFrameLatency, that wait is used up here instead of waiting twice. The flag is cleared either
// way, so the following present waits again.
void RhiRenderer::takeLatencyWait() {
    if (!latencyWaitDone_) swapchain_->waitFrameLatency(kLatencyWaitMs, nullptr);
    latencyWaitDone_ = false;
}

// Records the draw only; the caller must have begun a pass and put display_ into its sampled
// state. The viewport places the picture, while the scissor merely bounds it to the target.
void RhiRenderer::drawBlitPass(rhi::CommandList* cl, const FitRect& rect, int targetWidth,
                               int targetHeight) {
    // Written as a negated comparison so that a NaN size is skipped as well as a zero or negative
    // one.
    if (!(rect.width > 0) || !(rect.height > 0)) return;
    cl->setViewport({rect.x, rect.y, rect.width, rect.height, 0, 1});
    cl->setScissor({0, 0, targetWidth, targetHeight});
    cl->setPipeline(*blit_);
    // ensureDisplayTexture puts display_ at entry 1; the shader receives the index in the whole
    // heap, hence the base.
    const uint32_t entry = set_->baseIndex() + 1;
    cl->setConstants(0, &entry, 1);
    cl->draw(3, 0, 1, 0);
}

// Like drawBlitPass, but the source entry is chosen by the caller (3 for the enhanced picture, 4
// for the picture of boxPicture) and the shader also gets the rectangle.
void RhiRenderer::drawBoxPass(rhi::CommandList* cl, uint32_t entry, const FitRect& rect,
                              int targetWidth, int targetHeight) {
    if (!(rect.width > 0) || !(rect.height > 0)) return;
    cl->setViewport({rect.x, rect.y, rect.width, rect.height, 0, 1});
    cl->setScissor({0, 0, targetWidth, targetHeight});
    cl->setPipeline(*box_);
    uint32_t constants[5] = {set_->baseIndex() + entry, 0, 0, 0, 0};
    // Copies the bits of x, y, width and height into slots 1 to 4, which relies on FitRect
    // starting with these four floats in this order.
    std::memcpy(&constants[1], &rect, sizeof(float) * 4);
    cl->setConstants(0, constants, 5);
    cl->draw(3, 0, 1, 0);
}

// Chooses between the CRT pass (mode 1) and the plain box pass. With still set, as under the
// settings menu, the beam is off and refreshesPerField is 0, so a repeated present of the same
// picture does not depend on the beam's timing.
void RhiRenderer::drawPicturePass(rhi::CommandList* cl, const FitRect& rect, int targetWidth,
                                  int targetHeight, bool still) {
    if (crt_.mode != 1) {
        drawBoxPass(cl, 3, rect, targetWidth, targetHeight);
        return;
    }
    CrtParams crt = crt_;
    if (still) crt.refreshesPerField = 0.0f;
    const bool beam = !still && beamOn();
    // Entry 6 is the previous picture. Without a valid one the current picture at entry 3 takes
    // its place, so the pass never samples an outdated or missing texture.
    drawCrtPass(cl, 3, beam && previousValid_ ? 6 : 3, rect, targetWidth, targetHeight,
                enhancedNativeWidth_, enhancedNativeHeight_, crt, beam ? beam_ : BeamParams{});
}

// Turns RGBA8 rows into tightly packed RGB by dropping each fourth byte. The copy must have
// finished on the GPU before the call. At a width of 320, each row reads 1280 bytes and writes
// 960; the next row starts at rowPitch, which may be further on.
void RhiRenderer::readTexture(rhi::Buffer& readback, const rhi::CopyLayout& layout, int width,
                              int height, Rgb24Picture& out) {
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height) * 3);
    const auto* rb = static_cast<const uint8_t*>(readback.mapped);
    uint8_t* o = out.pixels.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rb + layout.offset + uint64_t(y) * layout.rowPitch;
        for (int x = 0; x < width; ++x, o += 3) std::memcpy(o, row + 4 * x, 3);
    }
}

// Draws the display at its native size into display_ and blits that to the back buffer. The state
// for the settings menu and readPresented is stored only after the present or its deferral went
// through, so a failure leaves the earlier values.
bool RhiRenderer::presentOriginal(void* window, const DisplayState& state,
                                  const PresentOptions& options, std::string& error) {
    rhi::CommandList* cl = nullptr;
    try {
        beginFrame();
        ensureSwapchain(window, std::max(1, options.windowWidth),
                        std::max(1, options.windowHeight));
        // The original picture always waits: the caller's own wait is not counted here.
        swapchain_->waitFrameLatency(kLatencyWaitMs, nullptr);
        cl = device_->begin();
        int w = 0, h = 0;
        drawDisplayNative(cl, state, w, h);
        rhi::Texture* back = swapchain_->backBuffer();
        const int W = int(swapchain_->width()), H = int(swapchain_->height());
        cl->use(display_.get(), rhi::UseSampled);
        cl->use(back, rhi::UseRenderTarget);
        rhi::Attachment a[5] = {black_target(back)};
        cl->beginPass(a);
        drawBlitPass(cl, original_rect(W, H, w, h, options), W, H);
        cl->endPass();
        cl->use(back, rhi::UsePresent);
        submit(cl);
        presentOrDefer();
        presented_ = true;
        lastEnhanced_ = false;
        // presentOverlay fits the picture by this ratio. With integer scaling it is the ratio of
        // the pixels themselves, so 320 x 224 gives about 1.43 whatever options.aspect says.
        lastAspect_ = options.integerScale ? double(w) / double(h) : options.aspect;
        lastWidth_ = w;
        lastHeight_ = h;
        return true;
    } catch (const rhi::Error& e) {
        abandon_list(device_.get(), cl);
        error = e.what();
        return false;
    }
}

// Draws the picture at the fitted size into scaledDisplay_, then takes it to the back buffer
// through drawPicturePass. The order matters: the old scaled picture has to be copied away before
// drawScaledDisplay replaces it, and the latency wait comes before any recording.
bool RhiRenderer::presentEnhanced(void* window, const DisplayState& state,
                                  const Zra1FrameRef* frame, uint64_t serial, int resolution,
                                  const PresentOptions& options, std::string& error,
                                  const CapturedScene* scene) {
    rhi::CommandList* cl = nullptr;
    try {
        beginFrame();
        ensureSwapchain(window, std::max(1, options.windowWidth),
                        std::max(1, options.windowHeight));
        takeLatencyWait();
        const int W = int(swapchain_->width()), H = int(swapchain_->height());

        int nw = 0, nh = 0;
        display_native_size(state.registers[1], nw, nh);
        // The extra columns are added on both sides: 320 with 52 extra columns becomes 424.
        if (scene) nw += 2 * scene->extraColumns; // the picture's source width
        // Whether modern polygons draw the layer: the scene's flag, else the modern switch.
        const bool modern = scene ? scene->modern : modern_;
        const EnhancedFit fit = enhanced_fit(W, H, nw, nh, resolution, options, modern);

        // The GPU time of the previous enhanced present, read one present late.
        if (!timestamps_) timestamps_ = device_->createTimestampSet(2);
        // beginFrame has waited for the submission that wrote these ticks, so reading them does
        // not stall. The difference is turned into milliseconds: 2,000,000 ticks at 1,000,000,000
        // per second give 2 ms. Without a frequency, or with ticks out of order, the result is -1,
        // which also avoids an unsigned wrap.
        if (timestampsPending_) {
            uint64_t ticks[2] = {0, 0};
            device_->readTimestamps(*timestamps_, 0, 2, ticks);
            const uint64_t f = device_->info().timestampFrequency;
            lastGpuMs_ = f > 0 && ticks[1] >= ticks[0]
                             ? double(ticks[1] - ticks[0]) * 1000.0 / double(f)
                             : -1.0;
            timestampsPending_ = false;
        }

        cl = device_->begin();
        cl->writeTimestamp(*timestamps_, 0);
        // With the beam the previous picture is kept for the persistence of the CRT pass.
        previousValid_ = false;
        // Only a picture of the same size can serve as the previous one. After a resize
        // previousValid_ stays false for one present and drawPicturePass falls back to the current
        // picture.
        if (beamOn() && has_size(scaledDisplay_.get(), fit.width, fit.height)) {
            if (!has_size(previousDisplay_.get(), fit.width, fit.height))
                previousDisplay_ =
                    rgbaTexture(fit.width, fit.height, rhi::UseSampled | rhi::UseCopyDst,
                                "previous scaled display", 6);
            cl->use(scaledDisplay_.get(), rhi::UseCopySrc);
            cl->use(previousDisplay_.get(), rhi::UseCopyDst);
            cl->copyTexture(*previousDisplay_, 0, 0, *scaledDisplay_, nullptr);
            cl->use(previousDisplay_.get(), rhi::UseSampled);
            previousValid_ = true;
        }
        drawScaledDisplay(cl, state, frame, serial, fit.width, fit.height, scene);
        presentRect_ = fit.rect;
        enhancedNativeWidth_ = nw;
        enhancedNativeHeight_ = nh;

        rhi::Texture* back = swapchain_->backBuffer();
        cl->use(scaledDisplay_.get(), rhi::UseSampled);
        cl->use(back, rhi::UseRenderTarget);
        rhi::Attachment a[5] = {black_target(back)};
        cl->beginPass(a);
        drawPicturePass(cl, fit.rect, W, H);
        cl->endPass();
        cl->use(back, rhi::UsePresent);
        cl->writeTimestamp(*timestamps_, 1);
        cl->resolveTimestamps(*timestamps_, 0, 2);
        submit(cl);
        // Set only after the submission, so ticks of an abandoned list are never read.
        timestampsPending_ = true;
        presentOrDefer();
        presented_ = true;
        lastEnhanced_ = true;
        lastAspect_ = options.aspect;
        return true;
    } catch (const rhi::Error& e) {
        abandon_list(device_.get(), cl);
        error = e.what();
        return false;
    }
}

// Shows the back buffer that presentOrDefer held back. Having nothing to present counts as
// success, so it can be called every frame.
bool RhiRenderer::presentDeferred(std::string& error) {
    if (!presentPending_ || !swapchain_) return true;
    try {
        // Cleared before the call, so a failed present is reported once and not tried again.
        presentPending_ = false;
        swapchain_->present(beamOn() ? rhi::PresentMode::Vsync : rhi::PresentMode::Immediate);
        return true;
    } catch (const rhi::Error& e) {
        error = e.what();
        return false;
    }
}

// Lets the caller do the latency wait ahead of the present, for example before it reads input. On
// failure timeNs is left untouched and latencyWaitDone_ is not set, so takeLatencyWait still waits
// later.
bool RhiRenderer::waitFrameLatency(int64_t& timeNs, bool& blocked) {
    blocked = false;
    if (!swapchain_) return false;
    try {
        rhi::FrameWaitInfo info;
        swapchain_->waitFrameLatency(kLatencyWaitMs, &info);
        timeNs = info.timeNs;
        blocked = info.waited;
        latencyWaitDone_ = true;
        return true;
    } catch (const rhi::Error&) {
        return false;
    }
}

// The product is formed in size_t so that large sizes do not overflow int; a 4 x 2 picture needs
// exactly 24 bytes.
bool picture_size_ok(const Rgb24Picture& picture, std::string& error) {
    if (picture.width < 1 || picture.height < 1 ||
        picture.pixels.size() != size_t(picture.width) * size_t(picture.height) * 3) {
        error = "the picture's data is not width x height x 3 bytes";
        return false;
    }
    return true;
}

// Records the copy of an RGB picture into a new RGBA8 texture and puts it at the given entry. The
// copy runs only after submission, so the caller must keep upload alive until the GPU is done;
// boxPicture does so by holding it past submitAndWait.
std::shared_ptr<rhi::Texture> RhiRenderer::uploadPicture(rhi::CommandList* cl,
                                                         const Rgb24Picture& picture,
                                                         uint32_t entry, const char* name,
                                                         std::shared_ptr<rhi::Buffer>& upload) {
    rhi::CopyLayout layout{};
    auto texture = rgbaTexture(picture.width, picture.height, rhi::UseSampled | rhi::UseCopyDst,
                               name, -1, &layout);
    upload = buffer(layout.offset + layout.size, rhi::Memory::Upload, name);
    copy_rgba_rows(static_cast<uint8_t*>(upload->mapped) + layout.offset, layout.rowPitch, picture);
    cl->use(texture.get(), rhi::UseCopyDst);
    cl->copyBufferToTexture(*texture, 0, *upload, layout);
    cl->use(texture.get(), rhi::UseSampled);
    set_->set(entry, texture.get(), rhi::TextureView{}, rhi::ViewKind::Srv);
    return texture;
}

// The texture gets no heap entry (-1) since it is only drawn to and copied from. The layout is
// kept beside the readback buffer because both the copy and readTexture need it.
RhiRenderer::Target RhiRenderer::makeTarget(int width, int height, const char* name) {
    Target t;
    t.texture =
        rgbaTexture(width, height, rhi::UseRenderTarget | rhi::UseCopySrc, name, -1, &t.layout);
    t.readback = buffer(t.layout.offset + t.layout.size, rhi::Memory::Readback, name);
    return t;
}

// Runs the box pass without a window: upload, draw into an own target, wait, read back. The
// rectangle is x, y, width, height in output pixels; one without area draws nothing and still
// succeeds.
bool RhiRenderer::boxPicture(const Rgb24Picture& picture, int outWidth, int outHeight,
                             const int rect[4], Rgb24Picture& out, std::string& error) {
    if (!picture_size_ok(picture, error)) return false;
    if (!rect) {
        error = "no rectangle to fill";
        return false;
    }
    if (outWidth < 1 || outHeight < 1) {
        error = "the output size is not above 0";
        return false;
    }
    rhi::CommandList* cl = nullptr;
    try {
        beginFrame();
        cl = device_->begin();
        std::shared_ptr<rhi::Buffer> upload;
        boxSource_ = uploadPicture(cl, picture, 4, "box test picture", upload);
        Target target = makeTarget(outWidth, outHeight, "box test target");
        cl->use(target.texture.get(), rhi::UseRenderTarget);
        rhi::Attachment a[5] = {black_target(target.texture.get())};
        cl->beginPass(a);
        drawBoxPass(cl, 4, {float(rect[0]), float(rect[1]), float(rect[2]), float(rect[3])},
                    outWidth, outHeight);
        cl->endPass();
        cl->use(target.texture.get(), rhi::UseCopySrc);
        cl->copyTextureToBuffer(*target.readback, target.layout, *target.texture, 0);
        submitAndWait(cl);
        readTexture(*target.readback, target.layout, outWidth, outHeight, out);
        return true;
    } catch (const rhi::Error& e) {
        abandon_list(device_.get(), cl);
        error = e.what();
        return false;
    }
}

// Gives 1 for HDR10 and 0 for SDR; -1 means that there is no swap chain yet or that its output is
// of another kind.
int RhiRenderer::hdrOutput() {
    if (!swapchain_) return -1;
    switch (swapchain_->outputKind()) {
    case rhi::OutputKind::Hdr10: return 1;
    case rhi::OutputKind::Sdr: return 0;
    default: return -1;
    }
}

} // namespace kel::gfx
