// The renderer on ostrel::rhi: modern polygons and depth. Not attached yet: a captured scene's
// 2D chunks are drawn, its polygons and the walked polygons are not.
#include "gfx/rhi_renderer.h"

namespace kel::gfx {

namespace rhi = ostrel::rhi;

void RhiRenderer::drawModernCaptured(rhi::CommandList* cl, const Zra1Walk& wide,
                                     const CapturedScene&, const EnhancedScale& scale,
                                     bool colourLayer) {
    rhi::Attachment a[5] = {};
    a[0].texture = scaledFrame_.get();
    a[0].load = rhi::LoadOp::Load;
    cl->beginPass(a);
    cl->setScissor({0, 0, scale.W, scale.H});
    drawChunks(cl, 0, wide.chunks.size(), scale, colourLayer);
    cl->endPass();
}

void RhiRenderer::drawModernUncaptured(rhi::CommandList*, const Zra1FrameRef&,
                                       const EnhancedScale&, bool) {}

bool RhiRenderer::takeFallbackCounters() {
    return false;
}

void RhiRenderer::dropFallbackBuffer() {}

void RhiRenderer::setExtraPolygons(const std::vector<ScenePolygon>& polygons) {
    extraPolygons_ = polygons;
}

} // namespace kel::gfx
