// Pixel formats, their information, the uses of resources and the states those uses put a
// resource in, with the Vulkan layout, access and stage of each state.
#pragma once

#include <cstdint>

namespace ostrel::rhi {

enum class Format : uint8_t {
    None = 0,
    R8 = 1,
    R32F = 2,
    RG16F = 3,
    RGBA8 = 4,
    RGBA16F = 5,
    D32 = 6,
    D32S8 = 7,
    BC1 = 8,
    BC4 = 9,
    BC7 = 10,
    R16U = 11,
    R32U = 12,
};

struct FormatInfo {
    uint8_t bytesPerBlock = 0;
    uint8_t blockWidth = 1;
    uint8_t blockHeight = 1;
    bool isDepth = false;
    bool compressed = false;
};

// Any value above R32U behaves as None.
FormatInfo format_info(Format f);
uint32_t vk_format(Format f);     // VkFormat of the resource
bool is_integer_format(Format f); // read through the unsigned-integer texture table

using Use = uint32_t;
enum : Use {
    UseVertex = 0x1,
    UseIndex = 0x2,
    UseConstant = 0x4,
    UseSampled = 0x8,
    UseStorage = 0x10,
    UseRenderTarget = 0x20,
    UseDepth = 0x40,
    UseCopySrc = 0x80,
    UseCopyDst = 0x100,
    UsePresent = 0x200,
    UseIndirect = 0x400,
    UseNonPixelShader = 0x800,
};

// Tracked resource states: the first writing use present wins alone, else the reads combine.
enum : uint32_t {
    StateCommon = 0,
    StateVertexConstant = 0x1,
    StateIndex = 0x2,
    StateRenderTarget = 0x4,
    StateStorage = 0x8,
    StateDepthWrite = 0x10,
    StateNonPixelShader = 0x40,
    StatePixelShader = 0x80,
    StateIndirect = 0x200,
    StateCopyDst = 0x400,
    StateCopySrc = 0x800,
    StateGenericRead = 0xAC3,
};
uint32_t resource_state(Use use);

// How a tracked state is reached on Vulkan.
struct VkStateInfo {
    uint32_t layout; // VkImageLayout (images only)
    uint64_t access; // VkAccessFlags2
    uint64_t stages; // VkPipelineStageFlags2
};
VkStateInfo vk_state(uint32_t state, bool depthFormat);

} // namespace ostrel::rhi
