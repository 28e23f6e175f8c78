// The renderer on ostrel::rhi: modern polygons and depth. Not attached yet: a captured scene's
// 2D chunks are drawn, its polygons and the walked polygons are not.
#include "gfx/rhi_renderer.h"
#include "gfx/zra1_scene_walk.h"

namespace kel::gfx {

namespace rhi = ostrel::rhi;

void RhiRenderer::drawModernCaptured(rhi::CommandList* cl, const Zra1Walk& wide,
                                     const CapturedScene&, const EnhancedScale& scale,
                                     bool colourLayer) {
    cl->use(scaledFrame_.get(), rhi::UseRenderTarget);
    rhi::Attachment a[5] = {};
    a[0].texture = scaledFrame_.get();
    a[0].load = rhi::LoadOp::Load;
    cl->beginPass(a);
    cl->setScissor({0, 0, scale.W, scale.H});
    drawChunks(cl, 0, wide.chunks.size(), scale, colourLayer);
    cl->endPass();
}

// Until the polygons are drawn, the walked picture is the scaled walk's.
void RhiRenderer::drawModernUncaptured(rhi::CommandList* cl, const Zra1FrameRef& frame,
                                       const EnhancedScale& scale, bool colourLayer) {
    const Zra1Walk walk = walk_zra1_scaled(
        frame.vram, make_zra1_scale(scale.sw, scale.sh, scale.tw, scale.th, scale.fw), frame.clip);
    uploadWalk(cl, frame, walk);
    cl->use(scaledFrame_.get(), rhi::UseRenderTarget);
    rhi::Attachment a[5] = {};
    a[0].texture = scaledFrame_.get();
    a[0].load = rhi::LoadOp::Load;
    cl->beginPass(a);
    cl->setScissor({0, 0, scale.W, scale.H});
    drawChunks(cl, 0, walk.chunks.size(), scale, colourLayer);
    cl->endPass();
}

bool RhiRenderer::takeFallbackCounters() {
    return false;
}

void RhiRenderer::dropFallbackBuffer() {}

void RhiRenderer::setExtraPolygons(const std::vector<ScenePolygon>& polygons) {
    extraPolygons_ = polygons;
}

} // namespace kel::gfx
