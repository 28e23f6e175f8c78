// The renderer on ostrel::rhi: the settings menu over the last presented picture.
#include "gfx/rhi_common.h"
#include "gfx/rhi_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kel::gfx {

namespace rhi = ostrel::rhi;

// Draws the last presented picture again from its kept texture, then blends the menu over it when
// usable is set. presentOverlay runs it for the back buffer and a second time for a shot, so it
// may not depend on the target belonging to the swap chain.
void RhiRenderer::drawOverlayPass(rhi::CommandList* cl, rhi::Texture* target, int W, int H,
                                  const OverlayPicture& overlay, bool usable) {
    rhi::Texture* shown = lastEnhanced_ ? scaledDisplay_.get() : display_.get();
    cl->use(shown, rhi::UseSampled);
    cl->use(target, rhi::UseRenderTarget);
    rhi::Attachment a[5] = {black_target(target)};
    cl->beginPass(a);
    FitRect r = fit_aspect(W, H, lastAspect_);
    if (lastEnhanced_) {
        // Rounding puts the edges on whole target pixels: an x of 160.5 becomes 161 and a width of
        // 959.4 becomes 959.
        r = {std::floor(r.x + 0.5f), std::floor(r.y + 0.5f), std::floor(r.width + 0.5f),
             std::floor(r.height + 0.5f)};
        drawPicturePass(cl, r, W, H, true);
    } else {
        drawBlitPass(cl, r, W, H);
    }
    if (usable) {
        cl->setPipeline(*overlay_);
        cl->setScissor({0, 0, W, H});
        float opacity = std::clamp(overlay.opacity, 0.0f, 1.0f);
        // Slot 0 is the heap index of the menu texture (entry 9), slot 1 holds the opacity as raw
        // float bits and slot 2 tells the two draws apart: 0 for the whole target, 1 for the
        // menu's own rectangle.
        uint32_t constants[3] = {set_->baseIndex() + 9, 0, 0};
        std::memcpy(&constants[1], &opacity, 4);
        cl->setViewport({0, 0, float(W), float(H), 0, 1});
        cl->setConstants(0, constants, 3);
        cl->draw(3, 0, 1, 0);
        const FitRect m = fit_integer(W, H, overlay.width, overlay.height);
        if (m.width > 0 && m.height > 0) {
            constants[2] = 1;
            cl->setViewport({m.x, m.y, m.width, m.height, 0, 1});
            cl->setConstants(0, constants, 3);
            cl->draw(3, 0, 1, 0);
        }
    }
    cl->endPass();
}

// Needs an earlier successful present, because the picture under the menu comes from display_ or
// scaledDisplay_ and is not computed again. A menu without pixels or size is no error: the picture
// is then shown alone.
bool RhiRenderer::presentOverlay(void* window, int windowWidth, int windowHeight,
                                 const OverlayPicture& overlay, std::string& error,
                                 Rgb24Picture* shot) {
    if (!presented_ || !(lastEnhanced_ ? scaledDisplay_ : display_)) {
        error = "no picture drawn yet";
        return false;
    }
    rhi::CommandList* cl = nullptr;
    try {
        beginFrame();
        ensureSwapchain(window, std::max(1, windowWidth), std::max(1, windowHeight));
        takeLatencyWait();
        // This present replaces one still deferred, so presentDeferred must find nothing left to
        // do.
        presentPending_ = false;
        const int W = int(swapchain_->width()), H = int(swapchain_->height());
        cl = device_->begin();
        const bool usable = overlay.rgba && overlay.width > 0 && overlay.height > 0;
        if (usable) {
            // The texture and its upload buffer share one layout and are replaced together.
            // beginFrame has already waited for the last submission, so the GPU no longer reads
            // the old pair.
            if (!has_size(menu_.get(), overlay.width, overlay.height)) {
                menu_ =
                    rgbaTexture(overlay.width, overlay.height, rhi::UseSampled | rhi::UseCopyDst,
                                "settings menu", 9, &menuLayout_);
                menuUp_ = buffer(menuLayout_.offset + menuLayout_.size, rhi::Memory::Upload,
                                 "settings menu upload");
            }
            auto* up = static_cast<uint8_t*>(menuUp_->mapped);
            // The rows are copied one by one because rowPitch may be larger than the width * 4
            // bytes of a source row.
            for (int y = 0; y < overlay.height; ++y)
                std::memcpy(up + menuLayout_.offset + uint64_t(y) * menuLayout_.rowPitch,
                            overlay.rgba + size_t(y) * overlay.width * 4,
                            size_t(overlay.width) * 4);
            cl->use(menu_.get(), rhi::UseCopyDst);
            cl->copyBufferToTexture(*menu_, 0, *menuUp_, menuLayout_);
            cl->use(menu_.get(), rhi::UseSampled);
        }
        rhi::Texture* back = swapchain_->backBuffer();
        drawOverlayPass(cl, back, W, H, overlay, usable);
        Target target;
        // The shot is a second drawing into a texture that can be copied from, so the back buffer
        // is never read.
        if (shot) {
            target = makeTarget(W, H, "settings menu shot");
            drawOverlayPass(cl, target.texture.get(), W, H, overlay, usable);
            cl->use(target.texture.get(), rhi::UseCopySrc);
            cl->copyTextureToBuffer(*target.readback, target.layout, *target.texture, 0);
        }
        cl->use(back, rhi::UsePresent);
        submit(cl);
        swapchain_->present(rhi::PresentMode::Vsync);
        if (shot) {
            // The readback memory holds the picture only after the GPU has passed this fence.
            device_->wait(lastFence_);
            readTexture(*target.readback, target.layout, W, H, *shot);
        }
        return true;
    } catch (const rhi::Error& e) {
        abandon_list(device_.get(), cl);
        error = e.what();
        return false;
    }
}

} // namespace kel::gfx
