// The renderer on ostrel::rhi: modern polygons and depth. The scene's polygons are drawn at the
// picture's full size with a depth word per scaled pixel in "modern depth": with
// rasterizer-ordered views the pixel shaders test and write it in primitive order; without them
// every fragment goes into a per-pixel list of "depth fallback fragments" and a resolve pass
// takes each pixel's list in key order through the same depth rule.
#include "gfx/rhi_common.h"
#include "gfx/rhi_renderer.h"
#include "gfx/zra1_scene_walk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kel::gfx {

namespace rhi = ostrel::rhi;

namespace {

// The bilinear layout's slots follow the common ones (the shaders that do not use them serve
// both layouts).
const rhi::Layout kZra1mLayout = make_layout("zra1m", {{rhi::SlotKind::RootConstants, 0, 7, kAll},
                                                       {rhi::SlotKind::RootSrv, 0, 0, kAll},
                                                       {rhi::SlotKind::RootSrv, 1, 0, kAll},
                                                       {rhi::SlotKind::RootUav, 0, 0, kAll},
                                                       {rhi::SlotKind::RootUav, 1, 0, kAll}});
// The last three slots are filled by bindModern only when its colourLayer argument is true, so a
// pipeline built on this layout has to be bound with that flag set.
const rhi::Layout kZra1mBilinearLayout =
    make_layout("zra1m bilinear", {{rhi::SlotKind::RootConstants, 0, 7, kAll},
                                   {rhi::SlotKind::RootSrv, 0, 0, kAll},
                                   {rhi::SlotKind::RootSrv, 1, 0, kAll},
                                   {rhi::SlotKind::RootUav, 0, 0, kAll},
                                   {rhi::SlotKind::RootUav, 1, 0, kAll},
                                   {rhi::SlotKind::RootConstants, 1, 2, kAll},
                                   {rhi::SlotKind::RootSrv, 2, 0, kAll},
                                   {rhi::SlotKind::RootSrv, 3, 0, kAll}});
// The scan binds its slots by hand in drawModernCaptured, not through bindModern; the six
// constants here must agree with the array k there.
const rhi::Layout kZra1mScanLayout =
    make_layout("zra1m scan",
                {{rhi::SlotKind::RootConstants, 0, 6, kAll}, {rhi::SlotKind::RootUav, 0, 0, kAll}});

// A pipeline on the scaled frame buffer (R16_UINT) and, with the colour layer, the layer
// (R32_UINT); masked: colour writes off. Nothing is culled.
std::shared_ptr<rhi::Pipeline> modern_pipeline(rhi::Device& device, const rhi::Layout& layout,
                                               rhi::Shader vs, rhi::Shader ps, bool colourLayer,
                                               bool masked, rhi::Cull cull = rhi::Cull::CullNone) {
    rhi::GraphicsPipelineDesc d;
    d.layout = &layout;
    d.vs = vs;
    d.ps = ps;
    d.colorFormats[0] = rhi::Format::R16U;
    if (colourLayer) d.colorFormats[1] = rhi::Format::R32U;
    // Masked pipelines still declare the colour formats because they run inside the same pass as
    // the drawing ones; their results leave the pixel shader only through the writable buffers.
    for (auto& b : d.blend) b.writeMask = masked ? 0 : 0xF;
    d.cull = cull;
    d.frontCounterClockwise = false;
    d.depthClip = true;
    return device.graphicsPipeline(d);
}

// ceil(n / d) for d > 0, exact for negative n.
int32_t ceil_div(int64_t n, int64_t d) {
    // Integer division truncates toward zero, which is already the ceiling for a negative
    // quotient, so only a positive n with a remainder is bumped: 7 / 2 gives 3, then 4, while -7 /
    // 2 stays at -3.
    int64_t q = n / d;
    if (n % d != 0 && n > 0) ++q;
    return int32_t(q);
}

// The zra1m root constants: sw, sh, W, the depth tolerance, the pass (1 the first of two),
// the fallback capacity in fragments and the byte offset of the counters after the depth words.
std::array<uint32_t, 7> modern_constants(const EnhancedScale& scale, uint32_t pass,
                                         uint64_t capacity, uint64_t pixels) {
    // The first, second and fourth values travel as float bits, the rest as integers. Index 4 is
    // the pass, which the draw functions overwrite between draws as c[4], so the order here is
    // relied on elsewhere. The capacity fits 32 bits because fallback_fragment_limit caps it.
    return {std::bit_cast<uint32_t>(float(scale.sw)),
            std::bit_cast<uint32_t>(float(scale.sh)),
            uint32_t(scale.W),
            std::bit_cast<uint32_t>(float(depth_tolerance())),
            pass,
            uint32_t(capacity),
            uint32_t(4 * pixels)};
}

} // namespace

// ---- the CPU side, shared with the tests ----

void scale_polygon_bounds(ScenePolygon& p, const EnhancedScale& s) {
    // The native bounds are inclusive, so the right and bottom edges scale the start of the next
    // native pixel and step back one. With tw 800 and sw 320, a clip ending at column 0 ends at
    // ceil(2.5) - 1 = 2, and one starting at column 1 starts at 3: neighbours neither overlap nor
    // leave a gap.
    p.outClip[0] = ceil_div(int64_t{s.tw} * p.nativeClip[0], s.sw);
    p.outClip[1] = ceil_div(int64_t{s.th} * p.nativeClip[1], s.sh);
    p.outClip[2] = ceil_div(int64_t{s.tw} * (int64_t{p.nativeClip[2]} + 1), s.sw) - 1;
    p.outClip[3] = ceil_div(int64_t{s.th} * (int64_t{p.nativeClip[3]} + 1), s.sh) - 1;
}

// Copies the polygons with a nonzero state into out, scales their bounds and puts them in
// ascending order. The result tells whether sorting was needed, not whether anything was found.
// The scene itself is not changed.
bool captured_polygon_list(const std::vector<ScenePolygon>& scene, const EnhancedScale& scale,
                           std::vector<ScenePolygon>& out) {
    out.clear();
    for (const ScenePolygon& p : scene) {
        if (p.state == 0) continue;
        out.push_back(p);
        scale_polygon_bounds(out.back(), scale);
    }
    const auto byOrder = [](const ScenePolygon& a, const ScenePolygon& b) {
        return a.order < b.order;
    };
    if (std::is_sorted(out.begin(), out.end(), byOrder)) return false;
    // The sort must be stable: polygons with equal order keep their captured sequence, which
    // decides the order they are drawn in.
    std::stable_sort(out.begin(), out.end(), byOrder);
    return true;
}

// Counts only the leading run of polygons with bit 1 of state set. States 2, 3, 1, 2 give 2: the
// last polygon, though flagged, lies behind an unflagged one and stays in the depth-tested range,
// which keeps the drawing order.
size_t flat_polygon_count(const std::vector<ScenePolygon>& polygons) {
    size_t f = 0;
    while (f < polygons.size() && (polygons[f].state & 2u) != 0) ++f;
    return f;
}

// The size of one list record. It changes when the texture filter goes between zero and nonzero,
// while capacities are counted in records, so the same capacity then means a different number of
// bytes.
uint64_t fallback_fragment_bytes(int textureFilter) {
    return textureFilter != 0 ? 20 : 16;
}

// Rounds down to whole records and caps at 32 bits, since the shaders receive the capacity as a
// uint32_t. A range of 134217728 bytes holds 8388608 records of 16 bytes or 6710886 of 20.
uint64_t fallback_fragment_limit(uint64_t storageBytes, int textureFilter) {
    return std::min<uint64_t>(storageBytes / fallback_fragment_bytes(textureFilter), 0xFFFFFFFFu);
}

// Starts from three fragments per pixel, raised to what an earlier overflow asked for; the limit
// wins over both. For 1280 by 960 that is 3686400 fragments unless nextCapacity is larger or the
// limit smaller.
uint64_t fallback_capacity_for(uint64_t pixels, uint64_t nextCapacity, uint64_t limit) {
    return std::min(std::max(3 * pixels, nextCapacity), limit);
}

// The counters are, in order, the fragments of the picture, the most in one pixel and the slow
// pixels. Returns true when the picture produced more fragments than the buffer holds; the buffer
// itself is not touched here, only nextCapacity is raised for the next ensureFallbackBuffer.
bool fold_fallback_counters(DepthStats& stats, uint64_t& nextCapacity, uint64_t capacity,
                            const uint32_t counters[3]) {
    const uint64_t c = counters[0], p = counters[1], s = counters[2];
    ++stats.pictures;
    stats.fragments += c;
    stats.mostFragmentsPicture = std::max(stats.mostFragmentsPicture, c);
    stats.mostFragmentsPixel = std::max(stats.mostFragmentsPixel, p);
    stats.slowPixels += s;
    // A list that is exactly full has not overflowed.
    if (capacity >= c) return false;
    ++stats.overflowPictures;
    // A quarter of headroom keeps slightly busier pictures from overflowing again: 4000000
    // fragments ask for 5000000.
    nextCapacity = c + c / 4;
    return true;
}

void fold_sliver_counts(FrameCounters& counters, uint32_t a, uint32_t b) {
    ++counters.pictures;
    counters.firstSum += a;
    counters.secondSum += b;
    if (uint32_t(a + b) != 0) ++counters.nonZero;
    // The first count is widened before the addition, so the sum cannot wrap at 32 bits.
    counters.largest = std::max(counters.largest, uint64_t{a} + b);
}

// ---- pipelines and buffers ----

void RhiRenderer::createModernPipelines() {
    rhi::Device& d = *device_;
    const rhi::Layout& m = kZra1mLayout;
    const rhi::Layout& mb = kZra1mBilinearLayout;
    const rhi::Shader vs = VS("zra1m vs", zra1m_vert);
    const rhi::Shader clearVs = VS("zra1m clear vs", zra1m_clear_vert);
    const rhi::Shader resolveVs = VS("zra1m resolve vs", zra1m_clear_vert);
    // modernPolygonLimit and ensureFallbackBuffer both size against this value, so it has to be
    // set before the first picture is drawn.
    storageLimit_ = device_->info().maxStorageBufferBytes;
    zra1mFlat_ = modern_pipeline(d, m, vs, PS("zra1m flat ps", zra1m_flat_frag), false, false);
    // The rasterizer-ordered pipelines exist only where the device has fragment-shader interlock.
    if (rasterizerOrderedViews_)
        zra1m_ = modern_pipeline(d, m, vs, PS("zra1m ps", zra1m_frag), false, false);
    // The fallback's pipelines are built even where rasterizer-ordered views exist, because
    // setDepthTest can switch to them at run time. Gathering is masked: colour reaches the frame
    // only through the resolve pipeline.
    zra1mLists_ = modern_pipeline(d, m, vs, PS("zra1m lists ps", zra1m_lists_frag), false, true);
    zra1mListsClear_ = modern_pipeline(
        d, m, clearVs, PS("zra1m lists clear ps", zra1m_lists_clear_frag), false, true);
    if (rasterizerOrderedViews_)
        zra1mClear_ =
            modern_pipeline(d, m, clearVs, PS("zra1m clear ps", zra1m_clear_frag), false, true);
    zra1mResolve_ =
        modern_pipeline(d, m, clearVs, PS("zra1m resolve ps", zra1m_resolve_frag), false, false);
    zra1mBilinearFlat_ = modern_pipeline(
        d, mb, vs, PS("zra1m bilinear flat ps", zra1m_bilinear_flat_frag), true, false);
    if (rasterizerOrderedViews_) {
        zra1mBilinear_ =
            modern_pipeline(d, mb, vs, PS("zra1m bilinear ps", zra1m_bilinear_frag), true, false);
        // The same clear shader is built a second time because a pipeline's layout and colour
        // formats must match the pass it runs in, and this one has two targets.
        zra1mBilinearClear_ =
            modern_pipeline(d, mb, clearVs, PS("zra1m clear ps", zra1m_clear_frag), true, true);
    }
    zra1mBilinearListsClear_ = modern_pipeline(
        d, mb, clearVs, PS("zra1m lists clear ps", zra1m_lists_clear_frag), true, true);
    zra1mBilinearLists_ = modern_pipeline(
        d, mb, vs, PS("zra1m bilinear lists ps", zra1m_bilinear_lists_frag), true, true);
    zra1mBilinearResolve_ =
        modern_pipeline(d, mb, resolveVs,
                        PS("zra1m bilinear resolve ps", zra1m_bilinear_resolve_frag), true, false);
    // Unlike the other pipelines here, this one uses kZra1xLayout and culls back faces, so
    // bindModern does not fit it.
    zra1xc_ = modern_pipeline(d, kZra1xLayout, VS("zra1x vs", zra1x_vert),
                              PS("zra1xc ps", zra1xc_frag), true, false, rhi::Cull::CullBack);
    // Read once, when the pipelines are made. Unset, empty or starting with 0 leaves the scan
    // pipelines null, which is what drawModernCaptured tests. A value starting with v keeps colour
    // writes on, so the scan draws into the scaled frame; other values only count.
    const char* scan = std::getenv("KEL_SLIVER_SCAN");
    if (scan && scan[0] != '\0' && scan[0] != '0') {
        const rhi::Shader scanVs = VS("zra1m scan vs", zra1m_scan_vert);
        zra1mScan_ = modern_pipeline(d, kZra1mScanLayout, scanVs,
                                     PS("zra1m scan ps", zra1m_scan_frag), false, scan[0] != 'v');
        zra1mScanReset_ =
            modern_pipeline(d, kZra1mScanLayout, scanVs,
                            PS("zra1m scan reset ps", zra1m_scan_reset_frag), false, true);
        sliverReadback_ = buffer(16, rhi::Memory::Readback, "sliver scan readback");
    }
}

// Pipelines that were not built are null and do not count. With all fifteen present the result is
// 15; without the scan it is 13, and without rasterizer-ordered views as well it is 9.
int RhiRenderer::modernPipelineCount() const {
    int n = 0;
    for (const auto* p :
         {&zra1mFlat_, &zra1m_, &zra1mLists_, &zra1mListsClear_, &zra1mClear_, &zra1mResolve_,
          &zra1mBilinearFlat_, &zra1mBilinear_, &zra1mBilinearClear_, &zra1mBilinearListsClear_,
          &zra1mBilinearLists_, &zra1mBilinearResolve_, &zra1xc_, &zra1mScan_, &zra1mScanReset_})
        n += *p ? 1 : 0;
    return n;
}

void RhiRenderer::ensureModernDepth(uint64_t bytes) {
    // The 16 extra bytes hold the counters. They sit right after the current picture's depth
    // words, at 4 * pixels, not at the end of the buffer, which may be larger because it never
    // shrinks here.
    const uint64_t size = bytes + 16;
    if (modernDepth_ && modernDepth_->desc.size >= size) return;
    rhi::BufferDesc d;
    d.size = size;
    d.memory = rhi::Memory::GpuOnly;
    d.usage = rhi::UseCopySrc | rhi::UseStorage | rhi::UseSampled;
    d.name = "modern depth";
    modernDepth_ = device_->createBuffer(d);
}

void RhiRenderer::ensureFallbackBuffer(uint64_t pixels) {
    const uint64_t limit = fallback_fragment_limit(storageLimit_, textureFilter_);
    const uint64_t need = fallback_capacity_for(pixels, nextCapacity_, limit);
    if (fallbackFragments_ && fallbackCapacity_ >= need) return;
    // The old buffer is let go before the new one is requested, so this renderer does not hold
    // both large allocations at once.
    fallbackFragments_.reset();
    rhi::BufferDesc d;
    d.size = need * fallback_fragment_bytes(textureFilter_);
    d.memory = rhi::Memory::GpuOnly;
    d.usage = rhi::UseStorage | rhi::UseSampled;
    d.name = "depth fallback fragments";
    fallbackFragments_ = device_->createBuffer(d);
    fallbackCapacity_ = need;
}

// Zeroing the capacity makes the next ensureFallbackBuffer allocate anew. That is needed when the
// record size changes, since the check there compares record counts and not bytes.
void RhiRenderer::dropFallbackBuffer() {
    fallbackFragments_.reset();
    fallbackCapacity_ = 0;
}

// Call this once the GPU has finished the copy, and before the fallback buffer is resized: the
// count is compared with fallbackCapacity_, which must still be the one the picture was drawn
// with. The flag makes each copy count once. Returns true if fragments overflowed.
bool RhiRenderer::takeFallbackCounters() {
    if (!fallbackCheckPending_) return false;
    fallbackCheckPending_ = false;
    uint32_t c[3];
    std::memcpy(c, depthCountersReadback_->mapped, sizeof c);
    return fold_fallback_counters(depthStats_, nextCapacity_, fallbackCapacity_, c);
}

// Reads the two scan counts after the GPU has finished the copy; clearing the flag keeps one
// picture from being added twice.
void RhiRenderer::takeSliverCounts() {
    if (!sliverPending_) return;
    sliverPending_ = false;
    uint32_t c[2];
    std::memcpy(c, sliverReadback_->mapped, sizeof c);
    fold_sliver_counts(counters_, c[0], c[1]);
}

// The largest list of polygons "modern polygons" holds within the storage range.
size_t RhiRenderer::modernPolygonLimit() const {
    // Doubles from 65536 to the largest power of two within the limit, then takes whole polygons
    // from it. A limit of 200000 bytes gives 131072.
    uint64_t bytes = 65536;
    while (bytes * 2 <= storageLimit_) bytes *= 2;
    return size_t(bytes / sizeof(ScenePolygon));
}

void RhiRenderer::uploadModernPolygons(rhi::CommandList* cl, std::vector<ScenePolygon>& list) {
    // The caller's list itself is cut, dropping the polygons at its end, so a caller must take its
    // count after this call or the draw would read past the upload.
    if (list.size() > modernPolygonLimit()) list.resize(modernPolygonLimit());
    const uint64_t bytes = list.size() * sizeof(ScenePolygon);
    ensureGrowBuffer(modernPolygons_, bytes, "modern polygons");
    std::memcpy(modernPolygons_.upload->mapped, list.data(), bytes);
    // Both callers upload before beginModernPass, as buffer copies cannot be recorded inside a
    // render pass.
    uploadBuffer(cl, *modernPolygons_.device, *modernPolygons_.upload, bytes, kReadAnyStage);
}

// ---- binding and the fallback's passes ----

void RhiRenderer::bindModern(rhi::CommandList* cl, rhi::Pipeline& pipeline, const uint32_t c[7],
                             rhi::Buffer* polygons, uint64_t offset, bool colourLayer) {
    cl->setPipeline(pipeline);
    cl->setConstants(0, c, 7);
    cl->setBuffer(0, zra1Vram_.get(), 0, false);
    cl->setBuffer(1, polygons, offset, false);
    cl->setBuffer(0, modernDepth_.get(), 0, true);
    // The second writable slot must hold something even when no fallback buffer exists, so the
    // depth buffer stands in for it.
    cl->setBuffer(1, fallbackFragments_ ? fallbackFragments_.get() : modernDepth_.get(), 0, true);
    if (colourLayer) {
        // The first word is the sample count for anisotropic filtering, 1 unless the filter is 2.
        // The second packs two flags, dither as 2 and dust as 1, so both on give 3.
        const uint32_t b1[2] = {textureFilter_ == 2 ? uint32_t(anisotropy_) : 1u,
                                (filters_.dither ? 2u : 0u) + (filters_.dust ? 1u : 0u)};
        cl->setConstants(1, b1, 2);
        cl->setBuffer(2, colourRam_.get(), 0, false);
        cl->setBuffer(3, registers_.get(), 0, false);
    }
}

void RhiRenderer::bindModernCaptured(rhi::CommandList* cl, rhi::Pipeline& pipeline,
                                     const uint32_t c[7], bool colourLayer) {
    // An empty list is never uploaded, so modernPolygons_ may have no device buffer yet; the video
    // RAM buffer then fills the slot.
    rhi::Buffer* polygons =
        capturedPolygons_.empty() ? zra1Vram_.get() : modernPolygons_.device.get();
    bindModern(cl, pipeline, c, polygons, 0, colourLayer);
}

// The offset moves the start of the polygon buffer, so that a draw beginning at vertex 0 reads
// polygon number first.
void RhiRenderer::bindModernWalked(rhi::CommandList* cl, rhi::Pipeline& pipeline,
                                   const uint32_t c[7], size_t first, bool colourLayer) {
    bindModern(cl, pipeline, c, modernPolygons_.device.get(), first * sizeof(ScenePolygon),
               colourLayer);
}

// Runs inside an open pass and in a fixed order: clear the lists, gather fragments in two passes,
// resolve. It leaves c[4] at 0 and the viewport at the full surface.
void RhiRenderer::drawFallbackPasses(rhi::CommandList* cl, uint32_t c[7], uint32_t vertices,
                                     const EnhancedScale& s, bool colourLayer, size_t first,
                                     bool walked) {
    const auto bind = [&](rhi::Pipeline& p) {
        if (walked)
            bindModernWalked(cl, p, c, first, colourLayer);
        else
            bindModernCaptured(cl, p, c, colourLayer);
    };
    cl->setViewport({0, 0, float(s.W), float(s.H), 0, 1});
    bind(colourLayer ? *zra1mBilinearListsClear_ : *zra1mListsClear_);
    cl->draw(3, 0, 1, 0);
    // The cleared words must be visible before the gathering shaders link fragments to them.
    cl->uavBarrier(modernDepth_.get());
    cl->setViewport({0, 0, float(s.tw), float(s.th), 0, 1});
    c[4] = 1;
    bind(colourLayer ? *zra1mBilinearLists_ : *zra1mLists_);
    cl->draw(vertices, 0, 1, 0);
    // The second pass differs only in this constant, so the pipeline and buffers stay bound. No
    // barrier is needed between the two draws, since the resolve orders each pixel's fragments by
    // key and not by arrival.
    c[4] = 0;
    cl->setConstants(0, c, 7);
    cl->draw(vertices, 0, 1, 0);
    // The resolve reads both the list heads and the records, so the writes to both buffers have to
    // be finished first.
    cl->uavBarrier(modernDepth_.get());
    cl->uavBarrier(fallbackFragments_.get());
    cl->setViewport({0, 0, float(s.W), float(s.H), 0, 1});
    bind(colourLayer ? *zra1mBilinearResolve_ : *zra1mResolve_);
    cl->draw(3, 0, 1, 0);
}

// Called after endPass, with offset equal to 4 * pixels of the picture just drawn. The pending
// flag is what lets takeFallbackCounters read the result.
void RhiRenderer::copyFallbackCounters(rhi::CommandList* cl, uint64_t offset) {
    cl->use(modernDepth_.get(), rhi::UseCopySrc);
    cl->copyBuffer(*depthCountersReadback_, 0, *modernDepth_, offset, 16);
    fallbackCheckPending_ = true;
}

void RhiRenderer::beginModernPass(rhi::CommandList* cl, bool colourLayer) {
    // The second attachment is present exactly when the bound pipelines were built with a colour
    // layer, because their formats have to match the pass.
    rhi::Attachment a[5] = {kept_target(scaledFrame_.get())};
    if (colourLayer) a[1] = kept_target(colourLayer_.get());
    cl->beginPass(a);
}

// ---- the two pictures ----

void RhiRenderer::drawModernCaptured(rhi::CommandList* cl, const Zra1Walk& wide,
                                     const CapturedScene& scene, const EnhancedScale& scale,
                                     bool colourLayer) {
    const uint64_t pixels = uint64_t(scale.W) * uint64_t(scale.H);
    ensureModernDepth(4 * pixels);
    captured_polygon_list(scene.polygons, scale, capturedPolygons_);
    if (!capturedPolygons_.empty()) uploadModernPolygons(cl, capturedPolygons_);
    // Taken after the upload, which may have shortened the list.
    const size_t count = capturedPolygons_.size();
    lastPolygonCount_ = count;
    const uint64_t chunks = wide.chunks.size();
    // Splits the chunks around the polygons. With 10 chunks and first3dChunk 4, chunks 0 to 3 are
    // drawn before the polygons and the six from 4 on after them. If first3dChunk lies beyond the
    // end, all chunks go first and the second call draws none.
    const uint64_t m = std::min(chunks, wide.first3dChunk);
    const bool fallback = fallbackInUse_;
    if (fallback && count > 0) ensureFallbackBuffer(pixels);
    cl->use(modernDepth_.get(), rhi::UseStorage);
    if (fallback && count > 0) cl->use(fallbackFragments_.get(), rhi::UseStorage);

    cl->use(scaledFrame_.get(), rhi::UseRenderTarget);
    if (colourLayer) cl->use(colourLayer_.get(), rhi::UseRenderTarget);
    beginModernPass(cl, colourLayer);
    cl->setScissor(bandScissor(scale.W, scale.H));
    // Built after ensureFallbackBuffer, which may change fallbackCapacity_; the shaders would
    // otherwise get the old capacity.
    std::array<uint32_t, 7> constants = modern_constants(scale, 1, fallbackCapacity_, pixels);
    uint32_t* c = constants.data();
    const bool rov = !fallback && count > 0;
    // Only the rasterizer-ordered path clears depth here; drawFallbackPasses does its own clear.
    if (rov) {
        cl->setViewport({0, 0, float(scale.W), float(scale.H), 0, 1});
        bindModernCaptured(cl, colourLayer ? *zra1mBilinearClear_ : *zra1mClear_, c, colourLayer);
        cl->draw(3, 0, 1, 0);
    }
    drawChunks(cl, 0, m, scale, colourLayer);
    // Each polygon takes 30 vertices, with no vertex buffer: the shader gets the polygons through
    // a bound buffer. 100 polygons draw 3000 vertices.
    const uint32_t vertices = uint32_t(30 * count);
    if (count > 0) {
        if (!fallback) {
            cl->setViewport({0, 0, float(scale.tw), float(scale.th), 0, 1});
            bindModernCaptured(cl, colourLayer ? *zra1mBilinear_ : *zra1m_, c, colourLayer);
            cl->draw(vertices, 0, 1, 0);
            c[4] = 0;
            cl->setConstants(0, c, 7);
            cl->draw(vertices, 0, 1, 0);
        } else {
            drawFallbackPasses(cl, c, vertices, scale, colourLayer, 0, false);
        }
    }
    drawChunks(cl, m, chunks - m, scale, colourLayer);
    cl->endPass();
    if (fallback && count > 0) copyFallbackCounters(cl, 4 * pixels);

    // The sliver scan (rasterizer-ordered path, no colour layer).
    if (count > 0 && zra1mScan_ && !fallback && !colourLayer) {
        // The second and third values are the scale factors rounded up to whole pixels: tw 800
        // over sw 320 gives 3. The scan's counts use the same place as the fallback's counters,
        // which is free because the scan never runs with the fallback.
        const uint32_t k[6] = {uint32_t(scale.W),
                               uint32_t(ceil_div(scale.tw, scale.sw)),
                               uint32_t(ceil_div(scale.th, scale.sh)),
                               uint32_t(4 * pixels),
                               uint32_t(scale.tw),
                               uint32_t(scale.th)};
        cl->use(modernDepth_.get(), rhi::UseStorage);
        cl->uavBarrier(modernDepth_.get());
        beginModernPass(cl, false);
        cl->setScissor({0, 0, scale.W, scale.H});
        // A viewport of one pixel keeps the reset draw to a single pixel instead of repeating it
        // over the whole picture.
        cl->setViewport({0, 0, 1, 1, 0, 1});
        cl->setPipeline(*zra1mScanReset_);
        cl->setConstants(0, k, 6);
        cl->setBuffer(0, modernDepth_.get(), 0, true);
        cl->draw(3, 0, 1, 0);
        cl->endPass();
        cl->uavBarrier(modernDepth_.get());
        beginModernPass(cl, false);
        cl->setViewport({0, 0, float(scale.tw), float(scale.th), 0, 1});
        cl->setPipeline(*zra1mScan_);
        cl->setConstants(0, k, 6);
        cl->setBuffer(0, modernDepth_.get(), 0, true);
        cl->draw(3, 0, 1, 0);
        cl->endPass();
        cl->use(modernDepth_.get(), rhi::UseCopySrc);
        cl->copyBuffer(*sliverReadback_, 0, *modernDepth_, 4 * pixels, 8);
        sliverPending_ = true;
    }
}

void RhiRenderer::drawModernUncaptured(rhi::CommandList* cl, const Zra1FrameRef& frame,
                                       const EnhancedScale& scale, bool colourLayer) {
    const uint64_t pixels = uint64_t(scale.W) * uint64_t(scale.H);
    ensureModernDepth(4 * pixels);
    walkedPolygons_.clear();
    ModernWalk context;
    context.out = &walkedPolygons_;
    // Null, not an empty list, tells the walk that there are no replacements.
    context.replacements = extraPolygons_.empty() ? nullptr : &extraPolygons_;
    walk_zra1_modern(frame.vram, context, frame.clip);
    // Cut before the flat count is taken, so that f and count describe exactly what is uploaded.
    if (walkedPolygons_.size() > modernPolygonLimit()) walkedPolygons_.resize(modernPolygonLimit());
    const size_t f = flat_polygon_count(walkedPolygons_);
    for (ScenePolygon& p : walkedPolygons_) scale_polygon_bounds(p, scale);
    const size_t count = walkedPolygons_.size();
    lastPolygonCount_ = count;
    // Nothing has been recorded yet, so an empty picture leaves the frame untouched and no
    // counters pending.
    if (count == 0) return;

    uploadModernPolygons(cl, walkedPolygons_);
    const bool fallback = fallbackInUse_;
    const bool tested = f < count;
    if (fallback && tested) ensureFallbackBuffer(pixels);
    cl->use(modernDepth_.get(), rhi::UseStorage);
    if (fallback && tested) cl->use(fallbackFragments_.get(), rhi::UseStorage);
    cl->use(scaledFrame_.get(), rhi::UseRenderTarget);
    if (colourLayer) cl->use(colourLayer_.get(), rhi::UseRenderTarget);
    beginModernPass(cl, colourLayer);
    cl->setScissor({0, 0, scale.W, scale.H});
    cl->setViewport({0, 0, float(scale.tw), float(scale.th), 0, 1});
    std::array<uint32_t, 7> constants = modern_constants(scale, 0, fallbackCapacity_, pixels);
    uint32_t* c = constants.data();
    // The leading flat polygons are drawn before the depth clear and with the flat pipeline. With
    // 50 polygons and f at 12, this draws 360 vertices and the tested part 1140, starting from
    // polygon 12.
    if (f > 0) {
        bindModernWalked(cl, colourLayer ? *zra1mBilinearFlat_ : *zra1mFlat_, c, 0, colourLayer);
        cl->draw(uint32_t(30 * f), 0, 1, 0);
    }
    if (tested) {
        const uint32_t vertices = uint32_t(30 * (count - f));
        if (!fallback) {
            // The clear covers the whole surface, then the viewport goes back to the scaled
            // picture for the polygons.
            cl->setViewport({0, 0, float(scale.W), float(scale.H), 0, 1});
            bindModernWalked(cl, colourLayer ? *zra1mBilinearClear_ : *zra1mClear_, c, f,
                             colourLayer);
            cl->draw(3, 0, 1, 0);
            cl->setViewport({0, 0, float(scale.tw), float(scale.th), 0, 1});
            c[4] = 1;
            bindModernWalked(cl, colourLayer ? *zra1mBilinear_ : *zra1m_, c, f, colourLayer);
            cl->draw(vertices, 0, 1, 0);
            c[4] = 0;
            cl->setConstants(0, c, 7);
            cl->draw(vertices, 0, 1, 0);
        } else {
            drawFallbackPasses(cl, c, vertices, scale, colourLayer, f, true);
        }
    }
    cl->endPass();
    // Without tested polygons the fallback did not run, so there are no new counters to copy.
    if (fallback && tested) copyFallbackCounters(cl, 4 * pixels);
}

// ---- switches and statistics ----

int RhiRenderer::setDepthTest(int request) {
    // A request of 2 forces the fallback; any other value uses rasterizer-ordered views where the
    // device has them. The result is the path really in use, 1 or 2, which can differ from the
    // request.
    const bool fallback = request == 2 || !rasterizerOrderedViews_;
    if (request == 1 && !rasterizerOrderedViews_ && !rovWarningShown_) {
        std::fprintf(stderr, "video: depth = rov, but the adapter has no rasterizer-ordered "
                             "views: the fallback draws\n");
        rovWarningShown_ = true;
    }
    // The layer's key is replaced only when the path changes, so repeating a setting does not
    // disturb it.
    if (fallback != fallbackInUse_) scaledLayerKey_ = ~uint64_t{0};
    fallbackInUse_ = fallback;
    depthPath_ = fallback ? 2 : 1;
    return depthPath_;
}

DepthStats RhiRenderer::depthStats() {
    // Path and capacity are filled into the copy at the time of the query; depthStats_ holds only
    // the running counts.
    DepthStats s = depthStats_;
    s.path = depthPath_;
    s.fallbackCapacity = fallbackCapacity_;
    return s;
}

void RhiRenderer::setExtraPolygons(const std::vector<ScenePolygon>& polygons) {
    // The size is compared first so that memcmp stays within both lists, and an empty list skips
    // it. The comparison is by bytes, so differing padding at worst resets the key needlessly.
    if (polygons.size() != extraPolygons_.size() ||
        (!polygons.empty() && std::memcmp(polygons.data(), extraPolygons_.data(),
                                          polygons.size() * sizeof(ScenePolygon)) != 0))
        scaledLayerKey_ = ~uint64_t{0};
    extraPolygons_ = polygons;
}

} // namespace kel::gfx
