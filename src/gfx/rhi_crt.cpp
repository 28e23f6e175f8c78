// The renderer on ostrel::rhi: the CRT pass, the beam's further refreshes and CRT pictures
// off-screen.
#include "gfx/rhi_common.h"
#include "gfx/rhi_renderer.h"

#include <algorithm>
#include <cstring>

namespace kel::gfx {

namespace rhi = ostrel::rhi;

// Records the CRT draw into a pass the caller has already begun and will end. current and previous
// are entries within set_, not heap indices; the base is added here.
void RhiRenderer::drawCrtPass(rhi::CommandList* cl, uint32_t current, uint32_t previous,
                              const FitRect& rect, int W, int H, int nativeWidth, int nativeHeight,
                              const CrtParams& crt, const BeamParams& beam) {
    // An empty or NaN rectangle draws nothing, which leaves the target as the caller's pass
    // cleared it.
    if (!(rect.width > 0) || !(rect.height > 0)) return;
    cl->setViewport({rect.x, rect.y, rect.width, rect.height, 0, 1});
    // The viewport may reach past the target, as when hidden rows give a negative y; the scissor
    // cuts it to W x H.
    cl->setScissor({0, 0, W, H});
    cl->setPipeline(*crtPass_);
    const CrtConstants c = crt_constants(set_->baseIndex() + current, set_->baseIndex() + previous,
                                         rect, nativeWidth, nativeHeight, crt, beam);
    // 17 is the size of CrtConstants in 32-bit words, which its static_assert holds; a new field
    // must change both.
    cl->setConstants(0, &c, 17);
    cl->draw(3, 0, 1, 0);
}

// Shows the kept enhanced picture again with other beam values: only the CRT pass runs, sampling
// scaledDisplay_, so neither the ZRA1 layer nor the ZRA2 display is drawn anew.
bool RhiRenderer::redrawBeam(const BeamParams& beam, std::string& error) {
    // Returning here leaves error untouched, so a false result can come without a reason.
    if (!swapchain_ || !scaledDisplay_ || crt_.mode != 1) return false;
    rhi::CommandList* cl = nullptr;
    try {
        beginFrame();
        takeLatencyWait();
        const int W = int(swapchain_->width()), H = int(swapchain_->height());
        cl = device_->begin();
        rhi::Texture* back = swapchain_->backBuffer();
        cl->use(scaledDisplay_.get(), rhi::UseSampled);
        cl->use(back, rhi::UseRenderTarget);
        rhi::Attachment a[5] = {black_target(back)};
        cl->beginPass(a);
        // Entry 3 holds the scaled display. Without a valid previous picture it is passed twice,
        // so the shader has a real texture for both.
        drawCrtPass(cl, 3, previousValid_ ? 6 : 3, presentRect_, W, H, enhancedNativeWidth_,
                    enhancedNativeHeight_, crt_, beam);
        cl->endPass();
        // The back buffer must leave render target use before the list is submitted, as present
        // follows at once.
        cl->use(back, rhi::UsePresent);
        submit(cl);
        swapchain_->present(rhi::PresentMode::Vsync);
        return true;
    } catch (const rhi::Error& e) {
        // cl is still null when beginFrame or takeLatencyWait threw.
        abandon_list(device_.get(), cl);
        error = e.what();
        return false;
    }
}

// Runs the CRT pass without a window: uploads both pictures, draws into a target of its own, waits
// for the GPU and reads the result into out. The inputs are checked before any GPU work starts.
bool RhiRenderer::crtPicture(const Rgb24Picture& picture, const Rgb24Picture* previous,
                             int nativeWidth, int nativeHeight, int outWidth, int outHeight,
                             const int rect[4], const CrtParams& crt, const BeamParams& beam,
                             Rgb24Picture& out, std::string& error) {
    if (!picture_size_ok(picture, error)) return false;
    if (!rect) {
        error = "no rectangle to fill";
        return false;
    }
    // Done before the next check, so a previous picture of another size is dropped rather than
    // reported as an error. Past this point one size serves both uploads.
    if (previous && (previous->width != picture.width || previous->height != picture.height))
        previous = nullptr; // another size: the picture stands in for it
    if (previous && !picture_size_ok(*previous, error)) return false;
    if (outWidth < 1 || outHeight < 1 || nativeWidth < 1 || nativeHeight < 1) {
        error = "the output and native sizes must be above 0";
        return false;
    }
    rhi::CommandList* cl = nullptr;
    try {
        beginFrame();
        cl = device_->begin();
        const CrtUpload up = crt_upload_layouts(*device_, picture.width, picture.height);
        std::shared_ptr<rhi::Texture> textures[2];
        // One buffer carries both pictures and must outlive the copies recorded from it;
        // submitAndWait below ensures that.
        auto upload = buffer(up.size, rhi::Memory::Upload, "crt pictures upload");
        const Rgb24Picture* sources[2] = {&picture, previous ? previous : &picture};
        const char* names[2] = {"crt picture", "crt previous picture"};
        for (int t = 0; t < 2; ++t) {
            textures[t] = rgbaTexture(picture.width, picture.height,
                                      rhi::UseSampled | rhi::UseCopyDst, names[t]);
            const rhi::CopyLayout& l = up.layouts[t];
            copy_rgba_rows(static_cast<uint8_t*>(upload->mapped) + l.offset, l.rowPitch,
                           *sources[t]);
            cl->use(textures[t].get(), rhi::UseCopyDst);
            cl->copyBufferToTexture(*textures[t], 0, *upload, l);
            cl->use(textures[t].get(), rhi::UseSampled);
            // Entries 7 and 8 are the ones drawCrtPass is given below, the current picture first.
            set_->set(7 + t, textures[t].get(), rhi::TextureView{}, rhi::ViewKind::Srv);
        }
        Target target = makeTarget(outWidth, outHeight, "crt target");
        cl->use(target.texture.get(), rhi::UseRenderTarget);
        rhi::Attachment a[5] = {black_target(target.texture.get())};
        cl->beginPass(a);
        drawCrtPass(cl, 7, 8, {float(rect[0]), float(rect[1]), float(rect[2]), float(rect[3])},
                    outWidth, outHeight, nativeWidth, nativeHeight, crt, beam);
        cl->endPass();
        cl->use(target.texture.get(), rhi::UseCopySrc);
        cl->copyTextureToBuffer(*target.readback, target.layout, *target.texture, 0);
        // The readback memory holds the picture only once the GPU has finished, so the wait must
        // come before readTexture.
        submitAndWait(cl);
        readTexture(*target.readback, target.layout, outWidth, outHeight, out);
        // The textures are local and end with this call, so their entries are emptied or set_
        // would go on naming them.
        set_->set(7, nullptr, rhi::TextureView{}, rhi::ViewKind::Srv);
        set_->set(8, nullptr, rhi::TextureView{}, rhi::ViewKind::Srv);
        return true;
    } catch (const rhi::Error& e) {
        abandon_list(device_.get(), cl);
        // The failure path empties the same entries, even if the error came before they were
        // filled.
        set_->set(7, nullptr, rhi::TextureView{}, rhi::ViewKind::Srv);
        set_->set(8, nullptr, rhi::TextureView{}, rhi::ViewKind::Srv);
        error = e.what();
        return false;
    }
}

// Places two RGBA8 pictures of the same size one after the other in a single upload buffer.
CrtUpload crt_upload_layouts(rhi::Device& device, int width, int height) {
    CrtUpload u;
    u.layouts[0] = device.copyLayout(rhi::Format::RGBA8, uint32_t(width), uint32_t(height), 0);
    // Rounds the first picture's end up to a multiple of 65536: an end at 286720 puts the second
    // at 327680, and an exact multiple stays.
    const uint64_t second = (u.layouts[0].offset + u.layouts[0].size + 65535) / 65536 * 65536;
    u.layouts[1] = device.copyLayout(rhi::Format::RGBA8, uint32_t(width), uint32_t(height), second);
    // Counted from the buffer's start, so the gap between the pictures is included.
    u.size = u.layouts[1].offset + u.layouts[1].size;
    return u;
}

} // namespace kel::gfx
