// The renderer on ostrel::rhi: the enhanced picture, drawn at a size of the caller's choosing.
#include "gfx/rhi_renderer.h"

#include <algorithm>

namespace kel::gfx {

namespace rhi = ostrel::rhi;

void RhiRenderer::drawScaledDisplay(rhi::CommandList* cl, const DisplayState& state,
                                    const Zra1FrameRef* frame, uint64_t, int width, int height,
                                    const CapturedScene*) {
    // The ZRA1 layer: the frame's walk over its kept pixels (or its erase/write word).
    const bool drawn = frame && frame->vram;
    if (drawn) recordZra1Frame(cl, *frame, walk_zra1_commands(frame->vram, frame->clip));
    DisplayState display = state;
    display.zra1Pixels = nullptr;
    uploadDisplay(cl, display, drawn);

    if (!scaledDisplay_ || scaledDisplay_->desc.width != uint32_t(width) ||
        scaledDisplay_->desc.height != uint32_t(height)) {
        rhi::TextureDesc d;
        d.format = rhi::Format::RGBA8;
        d.width = uint32_t(width);
        d.height = uint32_t(height);
        d.usage = rhi::UseSampled | rhi::UseRenderTarget | rhi::UseCopySrc;
        d.name = "scaled ZRA2 display";
        scaledDisplay_ = device_->createTexture(d);
        set_->set(3, scaledDisplay_.get(), rhi::TextureView{}, rhi::ViewKind::Srv);
        scaledLayout_ = device_->copyLayout(rhi::Format::RGBA8, d.width, d.height, 0);
        scaledReadback_.reset();
    }
    drawZra2(cl, *scaledDisplay_, width, height, drawn, true);
}

void RhiRenderer::setTextureFilter(int filter, int anisotropy) {
    anisotropy = std::clamp(anisotropy, 2, 16);
    if (filter == textureFilter_ && anisotropy == anisotropy_) return;
    textureFilter_ = filter;
    anisotropy_ = anisotropy;
    scaledLayerKey_ = ~uint64_t{0};
}

bool RhiRenderer::drawEnhanced(const DisplayState& state, const Zra1FrameRef* frame,
                               uint64_t serial, int width, int height, Rgb24Picture& out,
                               std::string& error, const CapturedScene* scene) {
    if (scene) {
        error = "the captured scene is not built yet";
        return false;
    }
    if (width < 1 || height < 1) {
        error = "the picture size is not above 0";
        return false;
    }
    rhi::CommandList* cl = nullptr;
    try {
        beginFrame();
        cl = device_->begin();
        drawScaledDisplay(cl, state, frame, serial, width, height, scene);
        if (!scaledReadback_) {
            rhi::BufferDesc d;
            d.size = scaledLayout_.offset + scaledLayout_.size;
            d.memory = rhi::Memory::Readback;
            d.name = "scaled display readback";
            scaledReadback_ = device_->createBuffer(d);
        }
        cl->use(scaledDisplay_.get(), rhi::UseCopySrc);
        cl->copyTextureToBuffer(*scaledReadback_, scaledLayout_, *scaledDisplay_, 0);
        cl->use(scaledDisplay_.get(), rhi::UseSampled);
        submitAndWait(cl);
        readTexture(*scaledReadback_, scaledLayout_, width, height, out);
        return true;
    } catch (const rhi::Error& e) {
        abandon_list(device_.get(), cl);
        error = e.what();
        return false;
    }
}

} // namespace kel::gfx
