/*
 * Creates a swap chain by checking the device's back end first, then passing the device and
 * description unchanged to the Vulkan implementation.
 */
#include "rhi/swapchain.h"

namespace ostrel::rhi {

namespace vulkan {
Swapchain* create_swapchain(Device& device, const SwapchainDesc& desc);
}

Swapchain* Swapchain::create(Device& device, const SwapchainDesc& desc) {
    if (device.backend() != Backend::Vulkan)
        RHI_RULE(
            "Swapchain::create: the device's backend has no swap chain built into this program");
    return vulkan::create_swapchain(device, desc);
}

} // namespace ostrel::rhi
