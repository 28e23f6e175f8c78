// The swap chain on VK_KHR_swapchain over an SDL2 window's surface. The back buffers are RGBA8
// textures of the device; present copies the current one into the acquired image. The present
// modes map to FIFO (vsync), MAILBOX (at once, no tearing) and IMMEDIATE (tearing); a mode change
// makes the chain again. The frame-latency wait watches the fence values of the presents.
#include "rhi/swapchain.h"
#include "rhi/vulkan/vk_internal.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <chrono>

namespace ostrel::rhi::vulkan {

namespace {

// Hands out back buffers in a ring whose length is independent of the number of images in the
// Vulkan chain. A frame runs through waitFrameLatency(), drawing into backBuffer(), then
// present(), which acquires a chain image, submits the copy, queues the image and moves the ring
// on. The fence value of that submit ties the parts together: it tells when an acquire semaphore
// may be reused and when the caller may start another frame. The chain is rebuilt by present() on
// a mode change or a stale surface and by resize(), in both cases after the device is idle.
int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class VulkanSwapchain final : public Swapchain {
  public:
    VulkanSwapchain(DeviceImpl& dev, const SwapchainDesc& d);
    ~VulkanSwapchain() override;

    uint32_t width() const override { return width_; }
    uint32_t height() const override { return height_; }
    bool tearingAvailable() const override { return tearing_; }
    bool waitFrameLatency(uint32_t ms, FrameWaitInfo* out) override;
    Texture* backBuffer() override { return buffers_[current_].get(); }
    bool present(PresentMode mode) override;
    void resize(uint32_t w, uint32_t h) override;
    // No vblank times are measured here, so callers get a value-initialised result.
    VblankTiming vblankTiming() override { return {}; }
    OutputKind outputKind() override;

  private:
    void makeBuffers();
    void makeChain(VkPresentModeKHR mode);
    void destroyChain(VkSwapchainKHR chain);
    VkPresentModeKHR modeFor(PresentMode m) const;

    DeviceImpl& dev_;
    SDL_Window* window_;
    uint32_t count_, maxLatency_;
    bool tearing_ = false;
    uint32_t width_ = 0, height_ = 0;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkSwapchainKHR chain_ = VK_NULL_HANDLE;
    VkSurfaceFormatKHR format_{};
    VkPresentModeKHR mode_ = VK_PRESENT_MODE_FIFO_KHR;
    VkExtent2D extent_{}; // of the chain's images, which the surface may hold to its own size
    std::vector<VkPresentModeKHR> modes_;
    std::vector<VkImage> images_;
    // Indexed by image rather than by slot, because the present of an image waits on its
    // semaphore.
    std::vector<VkSemaphore> rendered_; // one per chain image
    // An acquire needs its semaphore before the image index is known, so these rotate by slot_
    // instead of by image.
    struct Slot {
        VkSemaphore acquired = VK_NULL_HANDLE;
        uint64_t value = 0; // fence value of the present that last waited on it
    };
    std::vector<Slot> slots_;
    size_t slot_ = 0;
    // Set when a present reports the chain out of date or suboptimal; the next present() then
    // rebuilds it.
    bool stale_ = false;
    // The ring the caller draws into. resize() relies on the shared count being 1 to know that
    // nobody else holds a buffer.
    std::vector<std::shared_ptr<TextureImpl>> buffers_;
    uint32_t current_ = 0;
    std::vector<uint64_t> presents_; // fence values of the presents, newest last
};

VulkanSwapchain::VulkanSwapchain(DeviceImpl& dev, const SwapchainDesc& d)
    : dev_(dev), window_(static_cast<SDL_Window*>(d.nativeWindow)), count_(d.bufferCount),
      maxLatency_(d.maxLatency) {
    // SDL can create a Vulkan surface only for a window made with SDL_WINDOW_VULKAN, so the flag
    // is checked along with the handle.
    if (!window_ || SDL_GetWindowID(window_) == 0 ||
        !(SDL_GetWindowFlags(window_) & SDL_WINDOW_VULKAN))
        RHI_RULE("Swapchain::create: nativeWindow is not a window");
    if (d.bufferCount < 2 || d.bufferCount > 4)
        RHI_RULE("Swapchain::create: bufferCount is 2 to 4");
    if (d.maxLatency < 1 || d.maxLatency > d.bufferCount)
        RHI_RULE("Swapchain::create: maxLatency is 1 to bufferCount");
    // The drawable size is in pixels, which on a high-DPI display can be larger than the window
    // size.
    int dw = 0, dh = 0;
    SDL_Vulkan_GetDrawableSize(window_, &dw, &dh);
    // A 0 in the description takes that axis from the window, each axis on its own: 0 by 720 on a
    // 1280 by 800 drawable gives 1280 by 720.
    width_ = d.width ? d.width : static_cast<uint32_t>(std::max(dw, 0));
    height_ = d.height ? d.height : static_cast<uint32_t>(std::max(dh, 0));
    if (width_ == 0 || height_ == 0)
        RHI_RULE("Swapchain::create: the size is 0 (give one, the window has no client area)");
    if (!SDL_Vulkan_CreateSurface(window_, dev_.instance, &surface_)) {
        const std::string t = std::string("SDL_Vulkan_CreateSurface (") + SDL_GetError() + ")";
        raise_result(VK_ERROR_INITIALIZATION_FAILED, t.c_str(), __FILE__, __LINE__);
    }
    // The destructor does not run when a constructor throws, so failures from here on release the
    // buffers, the chain and the surface in the handler.
    try {
        VkBool32 supported = VK_FALSE;
        RHI_CHECK(vkGetPhysicalDeviceSurfaceSupportKHR(dev_.physical, dev_.queueFamily, surface_,
                                                       &supported));
        if (!supported)
            raise_result(VK_ERROR_INCOMPATIBLE_DISPLAY_KHR,
                         "vkGetPhysicalDeviceSurfaceSupportKHR (the queue cannot present)",
                         __FILE__, __LINE__);
        uint32_t n = 0;
        RHI_CHECK(vkGetPhysicalDeviceSurfaceFormatsKHR(dev_.physical, surface_, &n, nullptr));
        std::vector<VkSurfaceFormatKHR> formats(n);
        RHI_CHECK(
            vkGetPhysicalDeviceSurfaceFormatsKHR(dev_.physical, surface_, &n, formats.data()));
        bool found = false;
        // The outer loop goes over the wanted formats, so RGBA8 wins even when the surface lists
        // BGRA8 first. BGRA8 also works, since present() blits and a blit converts the channel
        // order.
        for (VkFormat want : {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM})
            for (const auto& f : formats)
                if (!found && f.format == want &&
                    f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
                    format_ = f;
                    found = true;
                }
        if (!found)
            raise_result(VK_ERROR_FORMAT_NOT_SUPPORTED,
                         "vkGetPhysicalDeviceSurfaceFormatsKHR (no 8-bit UNORM format)", __FILE__,
                         __LINE__);
        n = 0;
        RHI_CHECK(vkGetPhysicalDeviceSurfacePresentModesKHR(dev_.physical, surface_, &n, nullptr));
        modes_.resize(n);
        RHI_CHECK(
            vkGetPhysicalDeviceSurfacePresentModesKHR(dev_.physical, surface_, &n, modes_.data()));
        // Tearing takes both the caller's permission and a surface that offers IMMEDIATE.
        tearing_ = d.allowTearing && std::find(modes_.begin(), modes_.end(),
                                               VK_PRESENT_MODE_IMMEDIATE_KHR) != modes_.end();
        makeBuffers();
        // Vulkan requires FIFO on any surface that can present, so it can start the chain without
        // a look at modes_. A first present in another mode rebuilds it.
        makeChain(VK_PRESENT_MODE_FIFO_KHR);
    } catch (...) {
        buffers_.clear();
        destroyChain(chain_);
        vkDestroySurfaceKHR(dev_.instance, surface_, nullptr);
        throw;
    }
}

VulkanSwapchain::~VulkanSwapchain() {
    // An exception leaving a destructor would end the program, so a failed wait is noted and the
    // teardown goes on. A removed device is not waited for.
    try {
        if (!dev_.removedReason()) dev_.waitIdle();
    } catch (const std::exception& e) {
        note_destructor_error("~Swapchain", e);
    }
    buffers_.clear();
    // The chain has to go before the surface it was made on.
    destroyChain(chain_);
    for (Slot& s : slots_) vkDestroySemaphore(dev_.device, s.acquired, nullptr);
    vkDestroySurfaceKHR(dev_.instance, surface_, nullptr);
}

// Replaces the ring with count_ textures of the present width_ and height_ and starts again at
// buffer 0. Contents are not carried over.
void VulkanSwapchain::makeBuffers() {
    buffers_.clear();
    for (uint32_t i = 0; i < count_; ++i) {
        TextureDesc td;
        td.format = Format::RGBA8;
        td.width = width_;
        td.height = height_;
        td.usage = UseRenderTarget | UseCopySrc;
        td.name = "swap chain buffer";
        // Buffers start in StateCommon, the state present() demands, so a buffer can be presented
        // even before its first use.
        auto t = std::make_shared<TextureImpl>(dev_, td, StateCommon);
        t->swapchain = true;
        buffers_.push_back(std::move(t));
    }
    current_ = 0;
}

// Destroys rendered_ whichever chain is passed, so it must run before semaphores for a new chain
// are made, and with the GPU done with them. A null chain is accepted.
void VulkanSwapchain::destroyChain(VkSwapchainKHR chain) {
    for (VkSemaphore s : rendered_) vkDestroySemaphore(dev_.device, s, nullptr);
    rendered_.clear();
    if (chain) vkDestroySwapchainKHR(dev_.device, chain, nullptr);
    if (chain == chain_) chain_ = VK_NULL_HANDLE;
}

// Builds a chain for the current size and replaces the old one, if there is one. Callers with an
// existing chain wait for the device to be idle first, as the old chain and its semaphores are
// destroyed here.
void VulkanSwapchain::makeChain(VkPresentModeKHR mode) {
    VkSurfaceCapabilitiesKHR caps;
    RHI_CHECK(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(dev_.physical, surface_, &caps));
    // The surface's limits override the wish: count_ 2 with a minimum of 3 gives 3 images. A
    // maximum of 0 means no limit, hence the test before the min.
    uint32_t images = std::max(caps.minImageCount, count_);
    if (caps.maxImageCount) images = std::min(images, caps.maxImageCount);
    auto ci = vk_init<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    ci.surface = surface_;
    ci.minImageCount = images;
    ci.imageFormat = format_.format;
    ci.imageColorSpace = format_.colorSpace;
    // Vulkan rejects an extent outside the surface's range. The result may differ from the back
    // buffers' size, and present() cuts the copy to fit.
    ci.imageExtent = {std::clamp(width_, caps.minImageExtent.width, caps.maxImageExtent.width),
                      std::clamp(height_, caps.minImageExtent.height, caps.maxImageExtent.height)};
    ci.imageArrayLayers = 1;
    ci.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.preTransform = caps.currentTransform;
    ci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    ci.presentMode = mode;
    ci.clipped = VK_TRUE;
    // Passing the old chain lets the driver reuse its resources. That retires it but does not free
    // it, so it is still destroyed below.
    ci.oldSwapchain = chain_;
    VkSwapchainKHR chain = VK_NULL_HANDLE;
    RHI_CHECK(vkCreateSwapchainKHR(dev_.device, &ci, nullptr, &chain));
    extent_ = ci.imageExtent;
    destroyChain(chain_);
    chain_ = chain;
    mode_ = mode;
    stale_ = false;
    uint32_t n = 0;
    RHI_CHECK(vkGetSwapchainImagesKHR(dev_.device, chain_, &n, nullptr));
    images_.resize(n);
    RHI_CHECK(vkGetSwapchainImagesKHR(dev_.device, chain_, &n, images_.data()));
    auto si = vk_init<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    // Null handles first: if a creation below fails, destroyChain() can still walk the whole list,
    // as destroying a null semaphore does nothing.
    rendered_.assign(n, VK_NULL_HANDLE);
    for (VkSemaphore& s : rendered_) RHI_CHECK(vkCreateSemaphore(dev_.device, &si, nullptr, &s));
    // One slot more than images: with 3 images and 4 slots, the fifth present is the first to wait
    // for an earlier one's slot. Slots outlive a rebuild and are added to, not removed, so a
    // smaller chain keeps the larger ring.
    while (slots_.size() < n + 1) {
        Slot s;
        RHI_CHECK(vkCreateSemaphore(dev_.device, &si, nullptr, &s.acquired));
        slots_.push_back(s);
    }
}

// Tearing is returned without a look at modes_ because present() has already refused it when
// tearing_ is false. Immediate prefers MAILBOX, then IMMEDIATE, and ends at FIFO like vsync.
VkPresentModeKHR VulkanSwapchain::modeFor(PresentMode m) const {
    auto has = [&](VkPresentModeKHR x) {
        return std::find(modes_.begin(), modes_.end(), x) != modes_.end();
    };
    if (m == PresentMode::Tearing) return VK_PRESENT_MODE_IMMEDIATE_KHR;
    if (m == PresentMode::Immediate) {
        if (has(VK_PRESENT_MODE_MAILBOX_KHR)) return VK_PRESENT_MODE_MAILBOX_KHR;
        if (has(VK_PRESENT_MODE_IMMEDIATE_KHR)) return VK_PRESENT_MODE_IMMEDIATE_KHR;
    }
    return VK_PRESENT_MODE_FIFO_KHR;
}

// With maxLatency_ 2 and presents 5, 6, 7 the target is 6, so one newer frame may still be
// running. With fewer presents than maxLatency_ the target is 0, which is ready at once. An ms of
// 0 polls without blocking, and a timeout returns false rather than raising.
bool VulkanSwapchain::waitFrameLatency(uint32_t ms, FrameWaitInfo* out) {
    // Ready when the present maxLatency presents back has finished on the GPU.
    const uint64_t target =
        presents_.size() >= maxLatency_ ? presents_[presents_.size() - maxLatency_] : 0;
    bool ready = dev_.completedValue() >= target;
    bool blocked = false;
    if (!ready && ms != 0) {
        blocked = true;
        auto wi = vk_init<VkSemaphoreWaitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO);
        wi.semaphoreCount = 1;
        wi.pSemaphores = &dev_.timeline;
        wi.pValues = &target;
        // Widened before the multiplication: 5000 ms is 5,000,000,000 ns, more than 32 bits hold.
        VkResult r = vkWaitSemaphores(dev_.device, &wi, uint64_t{ms} * 1000000ull);
        dev_.noteResult(r);
        if (r != VK_SUCCESS && r != VK_TIMEOUT)
            raise_result(r, "vkWaitSemaphores(frame latency)", __FILE__, __LINE__);
        ready = r == VK_SUCCESS;
    }
    if (out) {
        // True only when the call blocked and the frame then finished; an immediate success and a
        // timeout both give false.
        out->waited = blocked && ready;
        out->timeNs = steady_ns();
    }
    return ready;
}

// Returns true when the window is minimised or hidden and nothing was shown, false after a present
// was queued. In the skipped case the same back buffer stays current and no fence value is
// recorded.
bool VulkanSwapchain::present(PresentMode mode) {
    if (mode == PresentMode::Tearing && !tearing_)
        RHI_RULE("Swapchain::present: Tearing needs tearingAvailable()");
    TextureImpl& back = *buffers_[current_];
    if (back.mipStates[0] != StateCommon)
        RHI_RULE("Swapchain::present: the back buffer is not in the present state "
                 "(use(UsePresent) is its last use)");
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return true;
    const VkPresentModeKHR want = modeFor(mode);
    if (want != mode_ || stale_) {
        // makeChain() destroys semaphores and images that earlier submits may still use.
        dev_.waitIdle();
        makeChain(want);
    }
    Slot& slot = slots_[slot_];
    slot_ = (slot_ + 1) % slots_.size();
    if (slot.value) dev_.wait(slot.value); // its last wait has run: the semaphore is free again
    uint32_t image = 0;
    VkResult r = vkAcquireNextImageKHR(dev_.device, chain_, UINT64_MAX, slot.acquired,
                                       VK_NULL_HANDLE, &image);
    // An out-of-date acquire leaves the semaphore unsignalled, so the same slot serves the retry
    // on the new chain. There is one retry; a second failure is raised.
    if (r == VK_ERROR_OUT_OF_DATE_KHR) {
        dev_.waitIdle();
        makeChain(want);
        r = vkAcquireNextImageKHR(dev_.device, chain_, UINT64_MAX, slot.acquired, VK_NULL_HANDLE,
                                  &image);
    }
    dev_.noteResult(r);
    if (failed(r))
        raise_result(r,
                     "vkAcquireNextImageKHR(device, chain_, UINT64_MAX, slot.acquired, "
                     "VK_NULL_HANDLE, &image)",
                     __FILE__, __LINE__);

    size_t allocator = 0;
    VkCommandBuffer cb = dev_.beginOneTime(allocator);
    VkImageMemoryBarrier2 b[2] = {
        vk_init<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2),
        vk_init<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2)};
    for (auto& x : b) {
        x.srcQueueFamilyIndex = x.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        x.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    }
    b[0].image = images_[image];
    b[0].srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b[0].dstStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    b[0].dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    // The old contents are dropped, so the image's layout from an earlier present, or the lack of
    // one, does not matter.
    b[0].oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    b[0].newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b[1].image = back.image;
    b[1].srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    // Makes the frame's rendering visible to the copy, which might otherwise read stale pixels.
    b[1].srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    b[1].dstStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    b[1].dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
    b[1].oldLayout = VK_IMAGE_LAYOUT_GENERAL;
    b[1].newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    auto dep = vk_init<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    dep.imageMemoryBarrierCount = 2;
    dep.pImageMemoryBarriers = b;
    vkCmdPipelineBarrier2(cb, &dep);
    VkImageBlit blit{};
    blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.dstSubresource = blit.srcSubresource;
    blit.srcOffsets[1] = {static_cast<int32_t>(width_), static_cast<int32_t>(height_), 1};
    // A 1280 by 720 buffer on a 1024 by 768 chain copies 1024 by 720 from the top left corner.
    // Source and destination rectangles are equal, so nothing is scaled.
    blit.dstOffsets[1] = {static_cast<int32_t>(std::min(width_, extent_.width)),
                          static_cast<int32_t>(std::min(height_, extent_.height)), 1};
    blit.srcOffsets[1] = blit.dstOffsets[1]; // shown at its size, cut to the window
    // A blit rather than an image copy, because a copy would move raw bytes and swap red and blue
    // on a BGRA8 chain.
    vkCmdBlitImage(cb, back.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, images_[image],
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
    // The same two barriers, still referenced by dep, now take the images out of their transfer
    // layouts.
    b[0].oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b[0].newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    b[0].srcStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    b[0].srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    // No later stage to wait in: the rendered_ semaphore orders the copy before the presentation
    // engine's read.
    b[0].dstStageMask = VK_PIPELINE_STAGE_2_NONE;
    b[0].dstAccessMask = 0;
    b[1].oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    // Back to the layout the buffer came in with, so its recorded StateCommon stays true for the
    // next use.
    b[1].newLayout = VK_IMAGE_LAYOUT_GENERAL;
    b[1].srcStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    b[1].srcAccessMask = 0;
    b[1].dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b[1].dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    vkCmdPipelineBarrier2(cb, &dep);
    // The value marks the end of the copy on the GPU, not the moment the image reaches the screen.
    const uint64_t value = dev_.submitOneTime(allocator, cb, slot.acquired, rendered_[image]);
    slot.value = value;
    presents_.push_back(value);
    // Eight are enough, as waitFrameLatency() looks back at most maxLatency_ entries, which the
    // constructor limits to 4.
    if (presents_.size() > 8) presents_.erase(presents_.begin());

    auto pi = vk_init<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    pi.waitSemaphoreCount = 1;
    pi.pWaitSemaphores = &rendered_[image];
    pi.swapchainCount = 1;
    pi.pSwapchains = &chain_;
    pi.pImageIndices = &image;
    r = vkQueuePresentKHR(dev_.queue, &pi);
    dev_.noteResult(r);
    // Neither result is an error for the caller. The rebuild is left to the next present(), and
    // the ring moves on in both cases.
    if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_SUBOPTIMAL_KHR)
        stale_ = true;
    else if (failed(r))
        raise_result(r, "vkQueuePresentKHR(dev_.queue, &pi)", __FILE__, __LINE__);
    current_ = (current_ + 1) % count_;
    dev_.checkDebug();
    return false;
}

// The size and the ring change only after the holder check, so a refused resize leaves the old
// buffers in place. The present mode is kept, and the caller must fetch backBuffer() again.
void VulkanSwapchain::resize(uint32_t w, uint32_t h) {
    if (w == 0 || h == 0) RHI_RULE("Swapchain::resize: the size is 0");
    dev_.waitIdle();
    for (const auto& b : buffers_)
        if (b.use_count() != 1)
            RHI_RULE("Swapchain::resize: a back buffer is still held or retired elsewhere (the "
                     "buffers are the swap chain's own)");
    buffers_.clear();
    width_ = w;
    height_ = h;
    makeBuffers();
    makeChain(mode_);
    dev_.checkDebug();
}

// Reports what the surface offers now, not the format of the chain, which stays 8-bit sRGB even
// when the answer is Hdr10. A failed query counts as no output.
OutputKind VulkanSwapchain::outputKind() {
    uint32_t n = 0;
    if (vkGetPhysicalDeviceSurfaceFormatsKHR(dev_.physical, surface_, &n, nullptr) != VK_SUCCESS)
        return OutputKind::NoOutput;
    std::vector<VkSurfaceFormatKHR> formats(n);
    if (vkGetPhysicalDeviceSurfaceFormatsKHR(dev_.physical, surface_, &n, formats.data()) !=
        VK_SUCCESS)
        return OutputKind::NoOutput;
    for (const auto& f : formats)
        if (f.colorSpace == VK_COLOR_SPACE_HDR10_ST2084_EXT) return OutputKind::Hdr10;
    return OutputKind::Sdr;
}

} // namespace

// The caller owns the returned object, and the device must outlive it, as the swap chain keeps a
// reference. The cast is unchecked, so the device has to be this backend's own.
Swapchain* create_swapchain(Device& device, const SwapchainDesc& desc) {
    return new VulkanSwapchain(static_cast<DeviceImpl&>(device), desc);
}

} // namespace ostrel::rhi::vulkan
