/*
 * Turns formats and resource uses into Vulkan values. A format indexes one constant table that
 * holds both its VkFormat and its block data. A use mask goes through two steps: resource_state
 * reduces it to a tracked state, and vk_state expands that state into an image layout, access mask
 * and pipeline stages. The functions keep no state between calls.
 */
#include "rhi/formats.h"

#include <vulkan/vulkan_core.h>

namespace ostrel::rhi {

namespace {

struct Row {
    VkFormat vk;
    FormatInfo info;
};

// Indexed by the numeric value of Format, so the rows must stay in enum order. Sizes are per
// block: a 256 x 256 BC1 image is 64 x 64 blocks of 8 bytes, 32768 bytes.
const Row kFormats[] = {
    {VK_FORMAT_UNDEFINED, {0, 1, 1, false, false}},
    {VK_FORMAT_R8_UNORM, {1, 1, 1, false, false}},
    {VK_FORMAT_R32_SFLOAT, {4, 1, 1, false, false}},
    {VK_FORMAT_R16G16_SFLOAT, {4, 1, 1, false, false}},
    {VK_FORMAT_R8G8B8A8_UNORM, {4, 1, 1, false, false}},
    {VK_FORMAT_R16G16B16A16_SFLOAT, {8, 1, 1, false, false}},
    {VK_FORMAT_D32_SFLOAT, {4, 1, 1, true, false}},
    {VK_FORMAT_D32_SFLOAT_S8_UINT, {8, 1, 1, true, false}},
    {VK_FORMAT_BC1_RGBA_UNORM_BLOCK, {8, 4, 4, false, true}},
    {VK_FORMAT_BC4_UNORM_BLOCK, {8, 4, 4, false, true}},
    {VK_FORMAT_BC7_UNORM_BLOCK, {16, 4, 4, false, true}},
    {VK_FORMAT_R16_UINT, {2, 1, 1, false, false}},
    {VK_FORMAT_R32_UINT, {4, 1, 1, false, false}},
};

// The index is unsigned and checked against the row count, so 13 or more falls back to row 0
// instead of reading past the table.
const Row& row(Format f) {
    auto i = static_cast<unsigned>(f);
    return kFormats[i < sizeof kFormats / sizeof kFormats[0] ? i : 0];
}

} // namespace

FormatInfo format_info(Format f) {
    return row(f).info;
}
uint32_t vk_format(Format f) {
    return static_cast<uint32_t>(row(f).vk);
}
bool is_integer_format(Format f) {
    return f == Format::R16U || f == Format::R32U;
}

// Write uses are tested first and return alone: UseSampled | UseStorage gives just StateStorage.
// Read uses add up: UseSampled | UseCopySrc gives 0x8C0. UsePresent is not tested, so on its own
// it gives 0, which is StateCommon.
uint32_t resource_state(Use u) {
    if (u & UseStorage) return StateStorage;
    if (u & UseRenderTarget) return StateRenderTarget;
    if (u & UseDepth) return StateDepthWrite;
    if (u & UseCopyDst) return StateCopyDst;
    uint32_t s = 0;
    if (u & (UseVertex | UseConstant)) s |= StateVertexConstant;
    if (u & UseIndex) s |= StateIndex;
    if (u & UseSampled) s |= StateNonPixelShader | StatePixelShader;
    if (u & UseCopySrc) s |= StateCopySrc;
    if (u & UseIndirect) s |= StateIndirect;
    if (u & UseNonPixelShader) s |= StateNonPixelShader;
    return s;
}

VkStateInfo vk_state(uint32_t s, bool depth) {
    constexpr uint64_t kShaders = VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT |
                                  VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT |
                                  VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    constexpr uint64_t kShaderRead =
        VK_ACCESS_2_SHADER_SAMPLED_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_READ_BIT;
    // These cases match the whole value, which works because resource_state returns a write state
    // by itself. StateCopySrc alone gets the transfer layout here, but the general layout once it
    // is joined with other reads.
    switch (s) {
    case StateCommon:
        return {VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT,
                VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT};
    case StateStorage:
        return {VK_IMAGE_LAYOUT_GENERAL, kShaderRead | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT,
                kShaders};
    case StateRenderTarget:
        return {VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
                VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT};
    case StateDepthWrite:
        return {depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_GENERAL,
                VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                    VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT |
                    VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT};
    case StateCopyDst:
        return {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT};
    case StateCopySrc:
        return {VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_2_TRANSFER_READ_BIT,
                VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT};
    default: break;
    }
    // A combination of reads: one layout that serves them all.
    VkStateInfo out{VK_IMAGE_LAYOUT_GENERAL, 0, 0};
    // One bit stands for both UseVertex and UseConstant, so it has to cover vertex fetch as well
    // as shader reads.
    if (s & StateVertexConstant) {
        out.access |= VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_2_UNIFORM_READ_BIT |
                      VK_ACCESS_2_SHADER_STORAGE_READ_BIT;
        out.stages |= VK_PIPELINE_STAGE_2_VERTEX_INPUT_BIT | kShaders;
    }
    if (s & StateIndex) {
        out.access |= VK_ACCESS_2_INDEX_READ_BIT;
        out.stages |= VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT;
    }
    if (s & StateNonPixelShader) {
        out.access |= kShaderRead;
        out.stages |=
            VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    }
    if (s & StatePixelShader) {
        out.access |= kShaderRead;
        out.stages |= VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
    }
    if (s & StateIndirect) {
        out.access |= VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT;
        out.stages |= VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT;
    }
    if (s & StateCopySrc) {
        out.access |= VK_ACCESS_2_TRANSFER_READ_BIT;
        out.stages |= VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    }
    // Reached when s holds none of the read bits tested above, for example 0x20; zero has already
    // returned as StateCommon. The fallback keeps the stage mask from being empty.
    if (out.stages == 0) {
        out.access = VK_ACCESS_2_MEMORY_READ_BIT;
        out.stages = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    }
    return out;
}

} // namespace ostrel::rhi
