// The renderer on ostrel::rhi: set-up, frame start and the dot-exact pictures.
#include "gfx/rhi_renderer.h"
#include "gfx/rhi_common.h"

#include "rhi/vulkan/vk_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kel::gfx {

namespace rhi = ostrel::rhi;

namespace {

// The numbers are the registers that drawZra2 binds by: four constants and the buffers 0, 1, 2 and
// 4. Register 3 is left out, so a change here has to be made in the setBuffer calls and in the
// shader too.
const rhi::Layout kZra2Layout = make_layout("zra2", {{rhi::SlotKind::RootConstants, 0, 4, kPixel},
                                                     {rhi::SlotKind::RootSrv, 0, 0, kPixel},
                                                     {rhi::SlotKind::RootSrv, 1, 0, kPixel},
                                                     {rhi::SlotKind::RootSrv, 2, 0, kPixel},
                                                     {rhi::SlotKind::RootSrv, 4, 0, kPixel}});
// These buffers are open to every stage, which is why uploadWalk leaves them in kReadAnyStage and
// not in the plain sampled state.
const rhi::Layout kZra1Layout = make_layout("zra1", {{rhi::SlotKind::RootSrv, 0, 0, kAll},
                                                     {rhi::SlotKind::RootSrv, 1, 0, kAll},
                                                     {rhi::SlotKind::RootSrv, 2, 0, kAll},
                                                     {rhi::SlotKind::RootSrv, 3, 0, kAll}});
const rhi::Layout kZra2xLayout = make_layout("zra2x", {{rhi::SlotKind::RootConstants, 0, 8, kPixel},
                                                       {rhi::SlotKind::RootSrv, 0, 0, kPixel},
                                                       {rhi::SlotKind::RootSrv, 1, 0, kPixel},
                                                       {rhi::SlotKind::RootSrv, 2, 0, kPixel},
                                                       {rhi::SlotKind::RootSrv, 4, 0, kPixel}});
// The wide display: the zra2x constants and E, the display width, the HUD layer mask and the
// HUD mode, with the HUD grid at t5; the colour-layer variants add its heap index and the plane
// flag.
const rhi::Layout kZra2wLayout =
    make_layout("zra2w", {{rhi::SlotKind::RootConstants, 0, 12, kPixel},
                          {rhi::SlotKind::RootSrv, 0, 0, kPixel},
                          {rhi::SlotKind::RootSrv, 1, 0, kPixel},
                          {rhi::SlotKind::RootSrv, 2, 0, kPixel},
                          {rhi::SlotKind::RootSrv, 4, 0, kPixel},
                          {rhi::SlotKind::RootSrv, 5, 0, kPixel}});
// The colour-layer variants add two constants to their base layouts: 8 + 2 = 10 here and 12 + 2 =
// 14 for zra2wc. The buffers stay the same.
const rhi::Layout kZra2xcLayout =
    make_layout("zra2xc", {{rhi::SlotKind::RootConstants, 0, 10, kPixel},
                           {rhi::SlotKind::RootSrv, 0, 0, kPixel},
                           {rhi::SlotKind::RootSrv, 1, 0, kPixel},
                           {rhi::SlotKind::RootSrv, 2, 0, kPixel},
                           {rhi::SlotKind::RootSrv, 4, 0, kPixel}});
const rhi::Layout kZra2wcLayout =
    make_layout("zra2wc", {{rhi::SlotKind::RootConstants, 0, 14, kPixel},
                           {rhi::SlotKind::RootSrv, 0, 0, kPixel},
                           {rhi::SlotKind::RootSrv, 1, 0, kPixel},
                           {rhi::SlotKind::RootSrv, 2, 0, kPixel},
                           {rhi::SlotKind::RootSrv, 4, 0, kPixel},
                           {rhi::SlotKind::RootSrv, 5, 0, kPixel}});
const rhi::Layout kZra1UnderLayout =
    make_layout("zra1 under", {{rhi::SlotKind::RootConstants, 0, 7, kPixel}});
const rhi::Layout kBlitLayout = make_layout("blit", {{rhi::SlotKind::RootConstants, 0, 1, kPixel}});
// One heap index and the four floats of the rectangle, as drawBoxPass fills them.
const rhi::Layout kBoxLayout = make_layout("box", {{rhi::SlotKind::RootConstants, 0, 5, kPixel}});
const rhi::Layout kCrtLayout = make_layout("crt", {{rhi::SlotKind::RootConstants, 0, 17, kPixel}});
// Heap index, opacity bits and the switch between the two draws of drawOverlayPass.
const rhi::Layout kOverlayLayout =
    make_layout("overlay", {{rhi::SlotKind::RootConstants, 0, 3, kPixel}});

// Builds a pipeline with one colour target and no blending set up. Triangles must be clockwise to
// survive the culling. The description only points to the layout, so the layouts are constants at
// namespace scope and not temporaries.
std::shared_ptr<rhi::Pipeline> make_pipeline(rhi::Device& device, const rhi::Layout& layout,
                                             rhi::Shader vs, rhi::Shader ps, rhi::Format target) {
    rhi::GraphicsPipelineDesc d;
    d.layout = &layout;
    d.vs = vs;
    d.ps = ps;
    d.colorFormats[0] = target;
    d.cull = rhi::Cull::CullBack;
    d.frontCounterClockwise = false;
    d.depthClip = true;
    return device.graphicsPipeline(d);
}

// An unset variable never matches, and neither does an empty one, whose first character is the
// terminator. Only the first character counts, so "10" passes for '1'.
bool first_char_is(const char* name, char c) {
    const char* v = std::getenv(name);
    return v && v[0] == c;
}

} // namespace

// Doubles from 64 KiB until n fits: 0 gives 65536, 70000 gives 131072 and 200000 gives 262144.
// Growing in powers of two keeps slowly rising sizes from making a new buffer each frame.
uint64_t grow_capacity(uint64_t n) {
    uint64_t c = 65536;
    while (c < n) c <<= 1;
    return c;
}

// Searches for substrings, so several words can stand in one value in any order and with any
// separator, as in "sm65,norov". Unknown words are ignored and null leaves the options as they
// are.
void apply_gpu_caps(const char* value, rhi::DeviceOptions& options) {
    if (!value) return;
    if (std::strstr(value, "sm65")) options.shaderModelCap = 0x65;
    if (std::strstr(value, "norov")) options.noRasterizerOrderedViews = true;
    if (std::strstr(value, "debug")) options.debugLayer = true;
    // GPU validation needs the debug layer, so this word switches on both.
    if (std::strstr(value, "gbv")) options.debugLayer = options.gpuValidation = true;
}

// The environment is read at the first call only; later changes to the variable have no effect.
// Text that is not a number gives 0 through atof, not the default of 2.0.
double depth_tolerance() {
    static const double value = [] {
        const char* v = std::getenv("KEL_DEPTH_TOL");
        return v ? std::atof(v) : 2.0;
    }();
    return value;
}

// The defaults differ: dust and dither are off unless the value starts with '1', while plane is on
// unless it starts with '0'.
FilterSwitches read_filter_switches() {
    FilterSwitches f;
    f.dust = first_char_is("KEL_DUST_FILTER", '1');
    f.plane = !first_char_is("KEL_PLANE_FILTER", '0');
    f.dither = first_char_is("KEL_EDGE_DITHER", '1');
    return f;
}

// On failure error holds the reason and the half-built renderer is destroyed here; its destructor
// copes with a device that was never made.
std::unique_ptr<Renderer> create_renderer(bool warp, std::string& error) {
    auto renderer = std::make_unique<RhiRenderer>();
    if (!renderer->init(warp, error)) return nullptr;
    return renderer;
}

// The switches are read once per renderer, so a changed variable needs a new renderer.
RhiRenderer::RhiRenderer() : filters_(read_filter_switches()) {}

// The GPU must be idle before the members release buffers and textures it may still use, and the
// swap chain goes first, while the device surely exists. An error is only printed, because an
// exception leaving a destructor would end the program.
RhiRenderer::~RhiRenderer() {
    if (!device_) return;
    try {
        device_->waitIdle();
        swapchain_.reset();
    } catch (const rhi::Error& e) {
        std::fprintf(stderr, "renderer: %s\n", e.what());
    }
}

// Only GPU memory is given usage flags: it is filled by copies and read by shaders. Upload and
// readback buffers are reached through their mapped pointer and serve as the two ends of copies.
std::shared_ptr<rhi::Buffer> RhiRenderer::buffer(uint64_t size, rhi::Memory memory,
                                                 const char* name) {
    rhi::BufferDesc d;
    d.size = size;
    d.memory = memory;
    d.usage = memory == rhi::Memory::GpuOnly ? rhi::UseSampled | rhi::UseCopyDst : 0;
    d.name = name;
    return device_->createBuffer(d);
}

// Creates the device, then the pipelines, then the buffers, textures and descriptor set that live
// as long as the renderer. Anything that depends on the picture's size or on the frame's content
// is made later by the ensure functions. Any rhi error ends the set-up with false and its text.
bool RhiRenderer::init(bool warp, std::string& error) {
    try {
        rhi::DeviceOptions options;
        options.adapter = warp ? "warp" : "";
        options.maxAnisotropy = 1;
        options.retireBudgetMs = 0.5;
        const char* caps = std::getenv("KEL_GPU_CAPS");
        apply_gpu_caps(caps, options);
        // Releases an earlier device before the next is constructed; with the reset below alone
        // the new one would be built while the old was still held.
        device_.reset();
        device_.reset(new rhi::vulkan::DeviceImpl(options));
        const rhi::DeviceInfo& info = device_->info();
        if (caps)
            std::fprintf(
                stderr,
                "gpu caps: shader model 0x%X, rasterizer-ordered views %d, debug layer %d\n",
                static_cast<unsigned>(info.shaderModel), info.rasterizerOrderedViews ? 1 : 0,
                device_->debugLayerEnabled() ? 1 : 0);

        zra2_ = make_pipeline(*device_, kZra2Layout, VS("zra2 vs", zra2_vert),
                              PS("zra2 ps", zra2_frag), rhi::Format::RGBA8);
        // The ZRA1 framebuffer holds raw 16-bit words, not colours, hence R16U here and for the
        // other ZRA1 pipelines.
        zra1_ = make_pipeline(*device_, kZra1Layout, VS("zra1 vs", zra1_vert),
                              PS("zra1 ps", zra1_frag), rhi::Format::R16U);
        blit_ = make_pipeline(*device_, kBlitLayout, VS("blit vs", blit_vert),
                              PS("blit ps", blit_frag), rhi::Format::RGBA8);
        // The box, CRT and overlay passes reuse the blit vertex shader: the viewport decides where
        // the picture lands, so only the pixel shaders differ.
        box_ = make_pipeline(*device_, kBoxLayout, VS("blit vs", blit_vert), PS("box ps", box_frag),
                             rhi::Format::RGBA8);
        crtPass_ = make_pipeline(*device_, kCrtLayout, VS("blit vs", blit_vert),
                                 PS("crt ps", crt_frag), rhi::Format::RGBA8);
        {
            // Written out instead of using make_pipeline because this is the one pipeline here
            // that blends.
            rhi::GraphicsPipelineDesc d;
            d.layout = &kOverlayLayout;
            d.vs = VS("blit vs", blit_vert);
            d.ps = PS("overlay ps", overlay_frag);
            d.colorFormats[0] = rhi::Format::RGBA8;
            // Colour is source * alpha + target * (1 - alpha): a menu value of 1.0 with alpha 0.25
            // over 0.5 gives 0.25 + 0.375 = 0.625. The alpha factors keep an opaque target opaque,
            // as a + 1 * (1 - a) = 1.
            d.blend[0].enable = true;
            d.blend[0].srcColor = rhi::BlendFactor::SrcAlpha;
            d.blend[0].dstColor = rhi::BlendFactor::InvSrcAlpha;
            d.blend[0].srcAlpha = rhi::BlendFactor::One;
            d.blend[0].dstAlpha = rhi::BlendFactor::InvSrcAlpha;
            d.cull = rhi::Cull::CullBack;
            overlay_ = device_->graphicsPipeline(d);
        }
        zra2x_ = make_pipeline(*device_, kZra2xLayout, VS("zra2 vs", zra2_vert),
                               PS("zra2x ps", zra2x_frag), rhi::Format::RGBA8);
        zra1x_ = make_pipeline(*device_, kZra1xLayout, VS("zra1x vs", zra1x_vert),
                               PS("zra1x ps", zra1x_frag), rhi::Format::R16U);
        zra1Under_ = make_pipeline(*device_, kZra1UnderLayout, VS("zra1 under vs", zra1_under_vert),
                                   PS("zra1 under ps", zra1_under_frag), rhi::Format::R16U);
        zra2w_ = make_pipeline(*device_, kZra2wLayout, VS("zra2 vs", zra2_vert),
                               PS("zra2w ps", zra2w_frag), rhi::Format::RGBA8);
        zra2xc_ = make_pipeline(*device_, kZra2xcLayout, VS("zra2 vs", zra2_vert),
                                PS("zra2xc ps", zra2xc_frag), rhi::Format::RGBA8);
        zra2wc_ = make_pipeline(*device_, kZra2wcLayout, VS("zra2 vs", zra2_vert),
                                PS("zra2wc ps", zra2wc_frag), rhi::Format::RGBA8);
        rasterizerOrderedViews_ = info.rasterizerOrderedViews;
        createModernPipelines();

        depthCountersReadback_ =
            buffer(16, rhi::Memory::Readback, "depth fallback counters readback");
        const bool fallback = !rasterizerOrderedViews_;
        // The key names what the kept scaled layer was drawn from. A layer from the other depth
        // path must not be taken as current, so the key is set to a value that marks it as
        // outdated.
        if (fallback != fallbackInUse_) scaledLayerKey_ = ~uint64_t{0};
        fallbackInUse_ = fallback;
        // Path 1 works with rasterizer-ordered views, path 2 is the fallback for devices without
        // them or with "norov" set.
        depthPath_ = fallback ? 2 : 1;
        depthStats_.path = depthPath_;

        // Each data block has a GPU buffer and an upload buffer of the same size. The sizes must
        // agree with the byte counts in uploadDisplay and uploadWalk, which copy whole blocks
        // without a check.
        zra2Vram_ = buffer(0x80000, rhi::Memory::GpuOnly, "ZRA2 VRAM");
        zra2VramUp_ = buffer(0x80000, rhi::Memory::Upload, "ZRA2 VRAM upload");
        colourRam_ = buffer(4096, rhi::Memory::GpuOnly, "ZRA2 colour RAM");
        colourRamUp_ = buffer(4096, rhi::Memory::Upload, "ZRA2 colour RAM upload");
        registers_ = buffer(512, rhi::Memory::GpuOnly, "ZRA2 registers");
        registersUp_ = buffer(512, rhi::Memory::Upload, "ZRA2 registers upload");
        // Holds two line tables one after the other; uploadDisplay writes the second at
        // kRbg0Lines.
        rbg0_ = buffer(8192, rhi::Memory::GpuOnly, "RBG0 lines");
        rbg0Up_ = buffer(8192, rhi::Memory::Upload, "RBG0 lines upload");
        hudGrid_ = buffer(0xC000, rhi::Memory::GpuOnly, "widescreen HUD grid");
        hudGridUp_ = buffer(0xC000, rhi::Memory::Upload, "widescreen HUD grid upload");

        // Sprite layer, kept pixels and framebuffer share format and size, which lets
        // uploadDisplay copy the framebuffer straight into the sprite layer.
        const auto frame_texture = [&](rhi::Use usage, const char* name) {
            rhi::TextureDesc d;
            d.format = rhi::Format::R16U;
            d.width = kFrameWidth;
            d.height = kFrameHeight;
            d.usage = usage;
            d.name = name;
            return device_->createTexture(d);
        };
        spriteLayer_ = frame_texture(rhi::UseSampled | rhi::UseCopyDst, "sprite layer");
        spriteLayout_ = device_->copyLayout(rhi::Format::R16U, kFrameWidth, kFrameHeight, 0);
        spriteLayerUp_ = buffer(spriteLayout_.offset + spriteLayout_.size, rhi::Memory::Upload,
                                "sprite layer upload");
        keptPixels_ = frame_texture(rhi::UseSampled | rhi::UseCopyDst, "kept ZRA1 pixels");
        keptPixelsUp_ = buffer(spriteLayout_.offset + spriteLayout_.size, rhi::Memory::Upload,
                               "kept ZRA1 pixels upload");
        // Entries 0 to 10 are fixed places that the passes add to baseIndex: 0 is the sprite
        // layer, 1 the display, 3 the enhanced picture, 4 the box source, 6 the previous picture,
        // 9 the menu and 10 the kept pixels. A new entry needs a larger set.
        set_ = device_->createDescriptorSet(11, "renderer");
        set_->set(0, spriteLayer_.get(), rhi::TextureView{}, rhi::ViewKind::Srv);
        set_->set(10, keptPixels_.get(), rhi::TextureView{}, rhi::ViewKind::Srv);
        zra1Vram_ = buffer(0x80000, rhi::Memory::GpuOnly, "ZRA1 VRAM");
        zra1VramUp_ = buffer(0x80000, rhi::Memory::Upload, "ZRA1 VRAM upload");
        // Drawn to by the ZRA1 pass, copied from for the sprite layer and the readback, and copied
        // to when a frame starts from given pixels.
        frameBuffer_ = frame_texture(rhi::UseRenderTarget | rhi::UseCopySrc | rhi::UseCopyDst,
                                     "ZRA1 framebuffer");
        frameLayout_ = device_->copyLayout(rhi::Format::R16U, kFrameWidth, kFrameHeight, 0);
        frameReadback_ = buffer(frameLayout_.offset + frameLayout_.size, rhi::Memory::Readback,
                                "ZRA1 framebuffer readback");
        frameUp_ = buffer(frameLayout_.offset + frameLayout_.size, rhi::Memory::Upload,
                          "ZRA1 framebuffer upload");
        return true;
    } catch (const rhi::Error& e) {
        error = e.what();
        return false;
    }
}

// Counts the pipelines that exist, so before init it finds none of the twelve listed here.
int RhiRenderer::pipelineCount() const {
    int n = 0;
    for (const auto* p : {&zra2_, &zra1_, &blit_, &box_, &crtPass_, &overlay_, &zra2x_, &zra1x_,
                          &zra1Under_, &zra2w_, &zra2xc_, &zra2wc_})
        n += *p ? 1 : 0;
    return n + modernPipelineCount();
}

// Has to come before anything writes to an upload buffer: there is one copy of each, and the GPU
// may still be reading it for the last submission. The wait thus allows only one frame in flight.
// A fence of 0 means that nothing was submitted yet.
void RhiRenderer::beginFrame() {
    if (lastFence_) device_->wait(lastFence_);
    takeSliverCounts();
    // The counters belong to the frame just finished. When they ask for it, the kept scaled layer
    // is marked outdated so that it is drawn again.
    if (takeFallbackCounters()) scaledLayerKey_ = ~uint64_t{0};
}

// Clears the caller's pointer before the call, so if submit throws, the catch block's abandon_list
// does not hand back a list that was already given away.
void RhiRenderer::submit(rhi::CommandList*& cl) {
    rhi::CommandList* list = cl;
    cl = nullptr;
    lastFence_ = device_->submit(list);
}

// For work whose result is read at once; after the return, readback buffers filled by the list can
// be read.
uint64_t RhiRenderer::submitAndWait(rhi::CommandList*& cl) {
    submit(cl);
    device_->wait(lastFence_);
    return lastFence_;
}

// Replaces both buffers when the request outgrows them and does not shrink them: 100000 bytes make
// 131072, which then serves all smaller requests. The old contents are not carried over, so this
// must run before the upload side is filled.
void RhiRenderer::ensureGrowBuffer(GrowBuffer& pair, uint64_t bytes, const char* name) {
    if (pair.device && pair.capacity >= bytes) return;
    const uint64_t capacity = grow_capacity(bytes);
    pair.device = buffer(capacity, rhi::Memory::GpuOnly, name);
    pair.upload = buffer(capacity, rhi::Memory::Upload, name);
    pair.capacity = capacity;
}

// Only records the copy, so the upload buffer must keep its contents until the GPU has run the
// list. The last step puts the buffer into the state in which the following draws read it.
void RhiRenderer::uploadBuffer(rhi::CommandList* cl, rhi::Buffer& device, rhi::Buffer& upload,
                               uint64_t bytes, rhi::Use readUse) {
    cl->use(&device, rhi::UseCopyDst);
    cl->copyBuffer(device, 0, upload, 0, bytes);
    cl->use(&device, readUse);
}

// Made for catch blocks: null is accepted, which is the case after submit, and a second error is
// swallowed so that the first one is still reported.
void abandon_list(rhi::Device* device, rhi::CommandList*& cl) {
    if (!cl) return;
    try {
        device->abandon(cl);
    } catch (const rhi::Error&) {
    }
    cl = nullptr;
}

// A negative entry leaves the descriptor set alone. The layout is filled only on request, for
// textures that are copied to or from a buffer.
std::shared_ptr<rhi::Texture> RhiRenderer::rgbaTexture(int width, int height, rhi::Use usage,
                                                       const char* name, int entry,
                                                       rhi::CopyLayout* layout) {
    rhi::TextureDesc d;
    d.format = rhi::Format::RGBA8;
    d.width = uint32_t(width);
    d.height = uint32_t(height);
    d.usage = usage;
    d.name = name;
    auto texture = device_->createTexture(d);
    if (entry >= 0)
        set_->set(uint32_t(entry), texture.get(), rhi::TextureView{}, rhi::ViewKind::Srv);
    if (layout) *layout = device_->copyLayout(rhi::Format::RGBA8, d.width, d.height, 0);
    return texture;
}

// Keeps texture and readback buffer while the size is the same, so the last picture stays
// available to presentOverlay and readPresented.
void RhiRenderer::ensureDisplayTexture(int width, int height) {
    if (has_size(display_.get(), width, height)) return;
    display_ = rgbaTexture(width, height, kDisplayUse, "ZRA2 display", 1, &displayLayout_);
    displayReadback_ = buffer(displayLayout_.offset + displayLayout_.size, rhi::Memory::Readback,
                              "ZRA2 display readback");
}

// Fills the upload buffers on the CPU at once and records the copies, so beginFrame must have run
// before. The result tells drawZra2 whether the sprite layer holds this frame's pixels.
bool RhiRenderer::uploadDisplay(rhi::CommandList* cl, const DisplayState& state,
                                bool spriteFromFrame) {
    std::memcpy(zra2VramUp_->mapped, state.vram, 0x80000);
    std::memcpy(colourRamUp_->mapped, state.colourRam, 4096);
    // The registers fill only 288 of the 512 bytes; the rest is zeroed so that the shader never
    // reads undefined memory.
    std::memset(registersUp_->mapped, 0, 512);
    std::memcpy(registersUp_->mapped, state.registers, 288);
    auto* lines = static_cast<Rbg0Line*>(rbg0Up_->mapped);
    rbg0_lines(state.registers, state.vram, 0, lines);
    rbg0_lines(state.registers, state.vram, 1, lines + kRbg0Lines);
    uploadBuffer(cl, *zra2Vram_, *zra2VramUp_, 0x80000, rhi::UseSampled);
    uploadBuffer(cl, *colourRam_, *colourRamUp_, 4096, rhi::UseSampled);
    uploadBuffer(cl, *registers_, *registersUp_, 512, rhi::UseSampled);
    uploadBuffer(cl, *rbg0_, *rbg0Up_, 8192, rhi::UseSampled);
    const bool sprites = spriteFromFrame || state.zra1Pixels;
    // The framebuffer takes precedence over the pixels of the state, and the copy stays on the
    // GPU.
    if (spriteFromFrame) {
        cl->use(frameBuffer_.get(), rhi::UseCopySrc);
        cl->use(spriteLayer_.get(), rhi::UseCopyDst);
        cl->copyTexture(*spriteLayer_, 0, 0, *frameBuffer_, nullptr);
    } else if (state.zra1Pixels) {
        copy_frame_rows(spriteLayerUp_->mapped, spriteLayout_, state.zra1Pixels);
        cl->use(spriteLayer_.get(), rhi::UseCopyDst);
        cl->copyBufferToTexture(*spriteLayer_, 0, *spriteLayerUp_, spriteLayout_);
    }
    // Done even without new sprites, because entry 0 stays reachable for the shader. The texture
    // may then hold an older frame, which is why the flag returned below matters.
    cl->use(spriteLayer_.get(), rhi::UseSampled);
    return sprites;
}

// Relies on uploadDisplay having been recorded in the same list, since it binds the buffers but
// does not fill them. No vertex buffer is bound: the three vertices come from the shader.
void RhiRenderer::drawZra2(rhi::CommandList* cl, rhi::Texture& target, int width, int height,
                           bool sprites) {
    cl->use(&target, rhi::UseRenderTarget);
    rhi::Attachment a[5] = {kept_target(&target)};
    cl->beginPass(a);
    cl->setViewport({0, 0, float(width), float(height), 0, 1});
    cl->setScissor({0, 0, width, height});
    cl->setPipeline(*zra2_);
    const uint32_t constants[4] = {sprites ? 1u : 0u, set_->baseIndex(), 0, 0};
    cl->setConstants(0, constants, 4);
    cl->setBuffer(0, zra2Vram_.get(), 0, false);
    cl->setBuffer(1, colourRam_.get(), 0, false);
    cl->setBuffer(2, registers_.get(), 0, false);
    cl->setBuffer(4, rbg0_.get(), 0, false);
    cl->draw(3, 0, 1, 0);
    cl->endPass();
}

// Takes the size from register 1 and returns it through width and height, since the callers need
// it to place or read the picture.
void RhiRenderer::drawDisplayNative(rhi::CommandList* cl, const DisplayState& state, int& width,
                                    int& height) {
    display_native_size(state.registers[1], width, height);
    ensureDisplayTexture(width, height);
    const bool sprites = uploadDisplay(cl, state, false);
    drawZra2(cl, *display_, width, height, sprites);
}

// Ends the list: it is submitted here and cl is null afterwards, so the caller cannot record any
// more into it.
void RhiRenderer::readBackDisplay(rhi::CommandList*& cl, int width, int height, Rgb24Picture& out) {
    cl->use(display_.get(), rhi::UseCopySrc);
    cl->copyTextureToBuffer(*displayReadback_, displayLayout_, *display_, 0);
    cl->use(display_.get(), rhi::UseSampled); // heap entries stay readable by every pass
    submitAndWait(cl);
    readTexture(*displayReadback_, displayLayout_, width, height, out);
}

bool RhiRenderer::drawDisplay(const DisplayState& state, Rgb24Picture& out, std::string& error) {
    rhi::CommandList* cl = nullptr;
    try {
        beginFrame();
        cl = device_->begin();
        int width = 0, height = 0;
        drawDisplayNative(cl, state, width, height);
        readBackDisplay(cl, width, height, out);
        return true;
    } catch (const rhi::Error& e) {
        abandon_list(device_.get(), cl);
        error = e.what();
        return false;
    }
}

// The VRAM goes up in any case, but without chunks the three lists are skipped, since their
// buffers may not exist yet and a copy of 0 bytes has no use.
void RhiRenderer::uploadWalk(rhi::CommandList* cl, const Zra1FrameRef& frame,
                             const Zra1Walk& walk) {
    const bool drawing = !walk.chunks.empty();
    const uint64_t primBytes = walk.primitives.size() * sizeof(Zra1Primitive);
    const uint64_t lineBytes = walk.lines.size() * sizeof(Zra1Line);
    const uint64_t chunkBytes = walk.chunks.size() * sizeof(Zra1Chunk);
    if (drawing) {
        // Room is made first, as a larger buffer comes with a new mapped pointer.
        ensureGrowBuffer(primitives_, primBytes, "ZRA1 primitives");
        ensureGrowBuffer(lines_, lineBytes, "ZRA1 lines");
        ensureGrowBuffer(chunks_, chunkBytes, "ZRA1 chunks");
        std::memcpy(primitives_.upload->mapped, walk.primitives.data(), primBytes);
        std::memcpy(lines_.upload->mapped, walk.lines.data(), lineBytes);
        std::memcpy(chunks_.upload->mapped, walk.chunks.data(), chunkBytes);
    }
    std::memcpy(zra1VramUp_->mapped, frame.vram, 0x80000);
    uploadBuffer(cl, *zra1Vram_, *zra1VramUp_, 0x80000, kReadAnyStage);
    if (drawing) {
        uploadBuffer(cl, *primitives_.device, *primitives_.upload, primBytes, kReadAnyStage);
        uploadBuffer(cl, *lines_.device, *lines_.upload, lineBytes, kReadAnyStage);
        uploadBuffer(cl, *chunks_.device, *chunks_.upload, chunkBytes, kReadAnyStage);
    }
}

// Puts the starting contents into the framebuffer, either the given pixels or the erase value, and
// then draws the walk's chunks over them. The pass keeps what is there, so pixels that no
// primitive touches retain the starting value.
void RhiRenderer::recordZra1Frame(rhi::CommandList* cl, const Zra1FrameRef& frame,
                                  const Zra1Walk& walk) {
    const bool drawing = !walk.chunks.empty();
    uploadWalk(cl, frame, walk);
    if (frame.pixels) {
        copy_frame_rows(frameUp_->mapped, frameLayout_, frame.pixels);
        cl->use(frameBuffer_.get(), rhi::UseCopyDst);
        cl->copyBufferToTexture(*frameBuffer_, 0, *frameUp_, frameLayout_);
        cl->use(frameBuffer_.get(), rhi::UseRenderTarget);
    } else {
        cl->use(frameBuffer_.get(), rhi::UseRenderTarget);
        // A float holds every 16-bit integer exactly, so the erase word 0x8000 arrives as 32768.
        const float v = float(frame.eraseWrite);
        const float colour[4] = {v, v, v, v};
        cl->clearRenderTarget(frameBuffer_.get(), colour);
    }
    if (drawing) {
        rhi::Attachment a[5] = {kept_target(frameBuffer_.get())};
        cl->beginPass(a);
        cl->setViewport({0, 0, float(kFrameWidth), float(kFrameHeight), 0, 1});
        cl->setScissor({0, 0, int32_t(kFrameWidth), int32_t(kFrameHeight)});
        cl->setPipeline(*zra1_);
        cl->setBuffer(0, zra1Vram_.get(), 0, false);
        cl->setBuffer(1, primitives_.device.get(), 0, false);
        cl->setBuffer(2, lines_.device.get(), 0, false);
        cl->setBuffer(3, chunks_.device.get(), 0, false);
        // Each chunk takes 48 vertices, so 10 chunks give 480. The shader gets the data from the
        // bound buffers, as no vertex buffer is set.
        cl->draw(uint32_t(48 * walk.chunks.size()), 0, 1, 0);
        cl->endPass();
    }
}

// Draws one frame without a window and returns its raw 16-bit words. The walk runs on the CPU
// before the GPU is involved, so primitiveCount is filled even when the drawing fails.
bool RhiRenderer::drawZra1Frame(const Zra1FrameRef& frame, std::vector<uint16_t>& pixels,
                                std::string& error, uint64_t* primitiveCount) {
    const Zra1Walk walk = walk_zra1_commands(frame.vram, frame.clip);
    if (primitiveCount) *primitiveCount = walk.primitives.size();
    rhi::CommandList* cl = nullptr;
    try {
        beginFrame();
        cl = device_->begin();
        recordZra1Frame(cl, frame, walk);
        cl->use(frameBuffer_.get(), rhi::UseCopySrc);
        cl->copyTextureToBuffer(*frameReadback_, frameLayout_, *frameBuffer_, 0);
        submitAndWait(cl);
        pixels.resize(kFrameWidth * kFrameHeight);
        const auto* rb = static_cast<const uint8_t*>(frameReadback_->mapped);
        // Drops the padding between rows: the result is packed at kFrameWidth words per row, while
        // the readback steps by rowPitch.
        for (uint32_t y = 0; y < kFrameHeight; ++y)
            std::memcpy(pixels.data() + y * kFrameWidth,
                        rb + frameLayout_.offset + uint64_t{y} * frameLayout_.rowPitch,
                        kFrameRowBytes);
        return true;
    } catch (const rhi::Error& e) {
        abandon_list(device_.get(), cl);
        error = e.what();
        return false;
    }
}

// Reads display_ again at the size stored by presentOriginal, so it fails until an original
// picture has been presented. An enhanced present alone does not set lastWidth_.
bool RhiRenderer::readPresented(Rgb24Picture& out, std::string& error) {
    if (lastWidth_ <= 0 || !display_) {
        error = "no presented picture to read";
        return false;
    }
    // The readback buffer and its layout fit only the current size of display_, so another size is
    // refused before anything is recorded.
    if (!has_size(display_.get(), lastWidth_, lastHeight_)) {
        error = "the display was drawn at another size since it was presented";
        return false;
    }
    rhi::CommandList* cl = nullptr;
    try {
        beginFrame();
        cl = device_->begin();
        readBackDisplay(cl, lastWidth_, lastHeight_, out);
        return true;
    } catch (const rhi::Error& e) {
        abandon_list(device_.get(), cl);
        error = e.what();
        return false;
    }
}
} // namespace kel::gfx
