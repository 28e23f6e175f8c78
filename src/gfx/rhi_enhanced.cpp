// The renderer on ostrel::rhi: the enhanced picture. The ZRA1 layer is walked at the picture's
// scale into a scaled frame buffer of 16-bit dots (kept between pictures while nothing it
// depends on changes), over the frame's kept pixels; the ZRA2 display is drawn straight at the
// target size over it.
#include "gfx/rhi_common.h"
#include "gfx/rhi_renderer.h"
#include "gfx/zra1_scene_walk.h"

#include <algorithm>
#include <cstring>

namespace kel::gfx {

namespace rhi = ostrel::rhi;

namespace {

// Chunks a draw takes at most: 48 vertices each stay far below 2^32.
constexpr uint64_t kChunksPerDraw = uint64_t{1} << 24;

int ceil_div(int64_t n, int64_t d) {
    return int((n + d - 1) / d);
}

} // namespace

uint64_t scaled_layer_key(uint64_t serial, int textureFilter, const uint8_t* colourRam,
                          const uint8_t* registers) {
    if (textureFilter == 0) return serial;
    uint64_t h = 0xCBF29CE484222325ull;
    const auto mix = [&h](uint8_t b) {
        h ^= b;
        h *= 0x100000001B3ull;
    };
    if (colourRam)
        for (int i = 0; i < 4096; ++i) mix(colourRam[i]);
    if (registers) {
        mix(registers[14]);
        mix(registers[15]);
        for (int i = 224; i < 232; ++i) mix(registers[i]);
        for (int i = 240; i < 248; ++i) mix(registers[i]);
    }
    return serial ^ h;
}

EnhancedScale enhanced_scale(int nativeWidth, int nativeHeight, int extraColumns, int tw, int th) {
    EnhancedScale s;
    s.sw = nativeWidth + 2 * extraColumns;
    s.sh = nativeHeight;
    s.tw = tw;
    s.th = th;
    s.fw = std::max(s.sw, 512);
    s.W = ceil_div(int64_t{s.fw} * tw, s.sw);
    s.H = ceil_div(int64_t{256} * th, s.sh);
    return s;
}

void hidden_row_band(int t, int b, int sh, int th, int band[2]) {
    band[0] = 0;
    band[1] = -1;
    if (t <= 0 && b <= 0) return;
    const int top = t >= 5 ? t - 4 : 0, bottom = std::min(sh - b + 4, sh);
    if (top >= bottom) return;
    band[0] = ceil_div(int64_t{th} * top, sh);
    band[1] = ceil_div(int64_t{th} * bottom, sh);
}

rhi::Rect RhiRenderer::bandScissor(int width, int height) const {
    if (band_[1] < 0) return {0, 0, width, height};
    return {0, std::min(height, band_[0]), width, std::min(height, band_[1])};
}

bool RhiRenderer::drawScaledZra1(rhi::CommandList* cl, const Zra1FrameRef* frame, uint64_t key,
                                 const EnhancedScale& scale, int extraColumns,
                                 CapturedScene* scene) {
    colourLayerOn_ = false;
    if (!frame || !frame->vram) return false;
    // The source of the layer: the modern polygons walked from the table or captured with the
    // scene, the wide walk of a scene without them, else the scaled walk. The colour layer is on
    // with a texture filter when modern polygons draw the layer.
    const bool walkedModern = modern_ && !scene;
    const bool capturedModern = scene && scene->modern;
    const bool colourLayer = textureFilter_ != 0 && (walkedModern || capturedModern);
    const bool sameBand = band_[0] == scaledLayerBand_[0] && band_[1] == scaledLayerBand_[1];
    // A scene hits the cache only with the same non-zero serial, HUD mode and native width.
    const bool sameScene = scene ? (scaledLayerScene_ && scene->serial != 0 &&
                                    scene->serial == scaledLayerSceneSerial_ &&
                                    scene->hudMode == scaledLayerSceneHud_ &&
                                    scene->nativeWidth == scaledLayerSceneWidth_)
                                 : !scaledLayerScene_;
    if (scaledFrame_ && scale == scaledLayerScale_ && key == scaledLayerKey_ && sameScene &&
        sameBand) {
        colourLayerOn_ = colourLayer && colourLayer_;
        // The scene gets what the wide walk gave it when the layer was drawn.
        if (scene) {
            scene->hudGrid = scaledLayerHudGrid_;
            scene->classCounts = scaledLayerClassCounts_;
        }
        return true;
    }
    scaledLayerBand_[0] = band_[0];
    scaledLayerBand_[1] = band_[1];
    scaledLayerScene_ = scene != nullptr;
    scaledLayerSceneSerial_ = scene ? scene->serial : 0;
    scaledLayerSceneHud_ = scene ? scene->hudMode : 0;
    scaledLayerSceneWidth_ = scene ? scene->nativeWidth : 0;
    const uint32_t W = uint32_t(scale.W), H = uint32_t(scale.H);
    if (!has_size(scaledFrame_.get(), scale.W, scale.H)) {
        rhi::TextureDesc d;
        d.format = rhi::Format::R16U;
        d.width = W;
        d.height = H;
        d.usage = rhi::UseRenderTarget | rhi::UseSampled | rhi::UseCopySrc;
        d.name = "scaled ZRA1 framebuffer";
        scaledFrame_ = device_->createTexture(d);
    }
    // While it is drawn the frame buffer leaves the heap: the underlay's shader names every
    // entry of the heap, and a colour target cannot stand in it.
    set_->set(2, nullptr, rhi::TextureView{}, rhi::ViewKind::Srv);

    colourLayerOn_ = colourLayer;
    if (colourLayer) {
        set_->set(5, nullptr, rhi::TextureView{}, rhi::ViewKind::Srv);
        if (!has_size(colourLayer_.get(), scale.W, scale.H)) {
            rhi::TextureDesc d;
            d.format = rhi::Format::R32U;
            d.width = W;
            d.height = H;
            d.usage = rhi::UseRenderTarget | rhi::UseSampled;
            d.name = "ZRA1 colour layer";
            colourLayer_ = device_->createTexture(d);
        }
    }

    Zra1Walk walk;
    if (scene) {
        walk = walk_zra1_wide(frame->vram, scale.sw, scale.sh, scale.tw, scale.th, scale.fw, *scene,
                              frame->clip);
        scaledLayerHudGrid_ = scene->hudGrid;
        scaledLayerClassCounts_ = scene->classCounts;
    } else if (!walkedModern)
        walk = walk_zra1_scaled(frame->vram,
                                make_zra1_scale(scale.sw, scale.sh, scale.tw, scale.th, scale.fw),
                                frame->clip);
    uploadWalk(cl, *frame, walk);

    // Rows the present leaves out are not drawn.
    const rhi::Rect scissor = bandScissor(scale.W, scale.H);
    const auto begin_pass = [&] {
        rhi::Attachment a[5] = {kept_target(scaledFrame_.get())};
        cl->beginPass(a);
        cl->setViewport({0, 0, float(W), float(H), 0, 1});
        cl->setScissor(scissor);
    };

    // The starting contents: the kept pixels between the side columns, else the erase/write
    // word. Kept pixels fit only a frame buffer of 512 source dots; the walked modern polygons
    // start from the erase/write word.
    if (frame->pixels && !walkedModern && scale.fw == 512) {
        copy_frame_rows(keptPixelsUp_->mapped, spriteLayout_, frame->pixels);
        cl->use(keptPixels_.get(), rhi::UseCopyDst);
        cl->copyBufferToTexture(*keptPixels_, 0, *keptPixelsUp_, spriteLayout_);
        cl->use(keptPixels_.get(), rhi::UseSampled);
        cl->use(scaledFrame_.get(), rhi::UseRenderTarget);
        begin_pass();
        cl->setPipeline(*zra1Under_);
        const uint32_t constants[7] = {
            set_->baseIndex() + 10, uint32_t(scale.sw),     uint32_t(scale.sh), uint32_t(scale.tw),
            uint32_t(scale.th),     uint32_t(extraColumns), frame->eraseWrite};
        cl->setConstants(0, constants, 7);
        cl->draw(3, 0, 1, 0);
        cl->endPass();
    } else {
        cl->use(scaledFrame_.get(), rhi::UseRenderTarget);
        const float v = float(frame->eraseWrite);
        const float colour[4] = {v, v, v, v};
        cl->clearRenderTarget(scaledFrame_.get(), colour);
    }
    if (colourLayer) {
        cl->use(colourLayer_.get(), rhi::UseRenderTarget);
        const float zero[4] = {0, 0, 0, 0};
        cl->clearRenderTarget(colourLayer_.get(), zero);
    }

    if (walkedModern) {
        drawModernUncaptured(cl, *frame, scale, colourLayer);
    } else if (capturedModern) {
        drawModernCaptured(cl, walk, *scene, scale, colourLayer);
    } else if (!walk.chunks.empty()) {
        begin_pass();
        drawChunks(cl, 0, walk.chunks.size(), scale, false);
        cl->endPass();
    }
    cl->use(scaledFrame_.get(), rhi::UseSampled);
    set_->set(2, scaledFrame_.get(), rhi::TextureView{}, rhi::ViewKind::Srv);
    if (colourLayer) {
        cl->use(colourLayer_.get(), rhi::UseSampled);
        set_->set(5, colourLayer_.get(), rhi::TextureView{}, rhi::ViewKind::Srv);
    }
    scaledLayerKey_ = key;
    scaledLayerScale_ = scale;
    return true;
}

void RhiRenderer::drawChunks(rhi::CommandList* cl, uint64_t first, uint64_t count,
                             const EnhancedScale& scale, bool colourLayer) {
    if (count == 0) return;
    cl->setViewport({0, 0, float(scale.W), float(scale.H), 0, 1});
    cl->setPipeline(colourLayer ? *zra1xc_ : *zra1x_);
    const uint32_t constants[4] = {uint32_t(scale.W), uint32_t(scale.H), 0, 0};
    cl->setConstants(0, constants, 4);
    cl->setBuffer(0, zra1Vram_.get(), 0, false);
    cl->setBuffer(1, primitives_.device.get(), 0, false);
    cl->setBuffer(2, lines_.device.get(), 0, false);
    for (uint64_t done = 0; done < count; done += kChunksPerDraw) {
        const uint64_t n = std::min<uint64_t>(kChunksPerDraw, count - done);
        cl->setBuffer(3, chunks_.device.get(), (first + done) * sizeof(Zra1Chunk), false);
        cl->draw(uint32_t(48 * n), 0, 1, 0);
    }
}

void RhiRenderer::drawScaledDisplay(rhi::CommandList* cl, const DisplayState& state,
                                    const Zra1FrameRef* frame, uint64_t serial, int width,
                                    int height, const CapturedScene* scene) {
    int nw = 0, nh = 0;
    display_native_size(state.registers[1], nw, nh);
    const int extra = scene ? scene->extraColumns : 0;
    const EnhancedScale scale = enhanced_scale(nw, nh, extra, width, height);
    // The wide walk completes the scene (HUD grid, class counts, polygon states): it works on the
    // renderer's own copy, whose native width is the display's.
    CapturedScene* wide = nullptr;
    if (scene) {
        sceneWork_ = *scene;
        sceneWork_.nativeWidth = nw;
        wide = &sceneWork_;
    }
    hidden_row_band(scene ? scene->letterboxTop : 0, scene ? scene->letterboxBottom : 0, nh, height,
                    band_);

    // The display texture first: a texture dropped after a draw that names the heap would
    // spoil the list.
    if (!has_size(scaledDisplay_.get(), width, height)) {
        scaledDisplay_ =
            rgbaTexture(width, height, kDisplayUse, "scaled ZRA2 display", 3, &scaledLayout_);
        scaledReadback_.reset();
    }

    DisplayState display = state;
    display.zra1Pixels = nullptr; // the ZRA1 layer is the scaled frame buffer
    uploadDisplay(cl, display, false);
    const uint64_t key = scaled_layer_key(serial, textureFilter_, state.colourRam, state.registers);
    const bool drawn = drawScaledZra1(cl, frame, key, scale, extra, wide);
    const bool colourLayer = drawn && colourLayerOn_;
    const bool plane = colourLayer && filters_.plane && scene;

    // The HUD grid as the wide walk left it; a grid of another size counts as no cells.
    if (wide) {
        auto* up = static_cast<uint8_t*>(hudGridUp_->mapped);
        std::memset(up, 0xFF, 0xC000);
        if (wide->hudGrid.size() == kHudGridCells) std::memcpy(up, wide->hudGrid.data(), 0xC000);
        uploadBuffer(cl, *hudGrid_, *hudGridUp_, 0xC000, rhi::UseSampled);
    }

    cl->use(scaledDisplay_.get(), rhi::UseRenderTarget);
    rhi::Attachment a[5] = {kept_target(scaledDisplay_.get())};
    cl->beginPass(a);
    cl->setViewport({0, 0, float(width), float(height), 0, 1});
    cl->setScissor(bandScissor(width, height));
    uint32_t constants[14] = {drawn ? 1u : 0u,   set_->baseIndex() + 2, uint32_t(width),
                              uint32_t(height),  uint32_t(scale.sw),    uint32_t(nh),
                              uint32_t(scale.W), uint32_t(scale.H)};
    uint32_t count = 8;
    if (wide) {
        constants[count++] = uint32_t(extra);
        constants[count++] = uint32_t(nw);
        constants[count++] = uint32_t(wide->layerMask);
        constants[count++] = uint32_t(wide->hudMode);
    }
    if (colourLayer) {
        constants[count++] = set_->baseIndex() + 5;
        constants[count++] = plane ? 1u : 0u;
    }
    cl->setPipeline(wide ? (colourLayer ? *zra2wc_ : *zra2w_) : (colourLayer ? *zra2xc_ : *zra2x_));
    cl->setConstants(0, constants, count);
    cl->setBuffer(0, zra2Vram_.get(), 0, false);
    cl->setBuffer(1, colourRam_.get(), 0, false);
    cl->setBuffer(2, registers_.get(), 0, false);
    cl->setBuffer(4, rbg0_.get(), 0, false);
    if (wide) cl->setBuffer(5, hudGrid_.get(), 0, false);
    cl->draw(3, 0, 1, 0);
    cl->endPass();
}

void RhiRenderer::setTextureFilter(int filter, int anisotropy) {
    anisotropy = std::clamp(anisotropy, 2, 16);
    if (filter == textureFilter_ && anisotropy == anisotropy_) return;
    // The fallback's fragments carry a colour word only with a filter.
    if ((filter != 0) != (textureFilter_ != 0)) dropFallbackBuffer();
    textureFilter_ = filter;
    anisotropy_ = anisotropy;
    scaledLayerKey_ = ~uint64_t{0};
}

bool RhiRenderer::drawEnhanced(const DisplayState& state, const Zra1FrameRef* frame,
                               uint64_t serial, int width, int height, Rgb24Picture& out,
                               std::string& error, const CapturedScene* scene) {
    if (width < 1 || height < 1) {
        error = "the picture size is not above 0";
        return false;
    }
    rhi::CommandList* cl = nullptr;
    try {
        beginFrame();
        // A picture that needed more fragments than the fallback buffer held is drawn once
        // more with the buffer grown.
        for (int attempt = 0; attempt < 2; ++attempt) {
            cl = device_->begin();
            drawScaledDisplay(cl, state, frame, serial, width, height, scene);
            if (!scaledReadback_)
                scaledReadback_ = buffer(scaledLayout_.offset + scaledLayout_.size,
                                         rhi::Memory::Readback, "scaled display readback");
            cl->use(scaledDisplay_.get(), rhi::UseCopySrc);
            cl->copyTextureToBuffer(*scaledReadback_, scaledLayout_, *scaledDisplay_, 0);
            cl->use(scaledDisplay_.get(), rhi::UseSampled);
            submitAndWait(cl);
            if (!takeFallbackCounters()) break;
            scaledLayerKey_ = ~uint64_t{0};
        }
        readTexture(*scaledReadback_, scaledLayout_, width, height, out);
        return true;
    } catch (const rhi::Error& e) {
        abandon_list(device_.get(), cl);
        error = e.what();
        return false;
    }
}

bool RhiRenderer::drawScaledLayer(const Zra1FrameRef& frame, uint64_t key, int nativeWidth,
                                  int nativeHeight, int extraColumns, int tw, int th,
                                  std::vector<uint16_t>& out, int& width, int& height,
                                  std::string& error, CapturedScene* scene) {
    rhi::CommandList* cl = nullptr;
    try {
        beginFrame();
        cl = device_->begin();
        band_[0] = 0;
        band_[1] = -1;
        const EnhancedScale scale = enhanced_scale(nativeWidth, nativeHeight, extraColumns, tw, th);
        if (!drawScaledZra1(cl, &frame, key, scale, extraColumns, scene)) {
            abandon_list(device_.get(), cl);
            error = "no ZRA1 frame to draw";
            return false;
        }
        const rhi::CopyLayout layout =
            device_->copyLayout(rhi::Format::R16U, uint32_t(scale.W), uint32_t(scale.H), 0);
        const auto readback = buffer(layout.offset + layout.size, rhi::Memory::Readback,
                                     "scaled ZRA1 framebuffer readback");
        cl->use(scaledFrame_.get(), rhi::UseCopySrc);
        cl->copyTextureToBuffer(*readback, layout, *scaledFrame_, 0);
        cl->use(scaledFrame_.get(), rhi::UseSampled);
        submitAndWait(cl);
        if (takeFallbackCounters()) scaledLayerKey_ = ~uint64_t{0};
        width = scale.W;
        height = scale.H;
        out.resize(size_t(width) * size_t(height));
        const auto* rb = static_cast<const uint8_t*>(readback->mapped);
        for (int y = 0; y < height; ++y)
            std::memcpy(out.data() + size_t(y) * size_t(width),
                        rb + layout.offset + uint64_t(y) * layout.rowPitch, size_t(width) * 2);
        return true;
    } catch (const rhi::Error& e) {
        abandon_list(device_.get(), cl);
        error = e.what();
        return false;
    }
}

} // namespace kel::gfx
