// Layouts (cached per content), compute and graphics pipelines and indirect signatures.
#include "rhi/vulkan/vk_internal.h"

namespace ostrel::rhi::vulkan {

namespace {

// Serves colour and alpha factors alike: in an alpha slot Vulkan takes the alpha part of a colour
// factor, so CONSTANT_COLOR there means the constant's alpha. A value outside the enumerators
// falls out of the switch to ZERO.
VkBlendFactor blend_factor(BlendFactor f) {
    switch (f) {
    case BlendFactor::Zero: return VK_BLEND_FACTOR_ZERO;
    case BlendFactor::One: return VK_BLEND_FACTOR_ONE;
    case BlendFactor::SrcColor: return VK_BLEND_FACTOR_SRC_COLOR;
    case BlendFactor::InvSrcColor: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case BlendFactor::DstColor: return VK_BLEND_FACTOR_DST_COLOR;
    case BlendFactor::InvDstColor: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case BlendFactor::SrcAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
    case BlendFactor::InvSrcAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
    case BlendFactor::InvDstAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case BlendFactor::BlendConstant: return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case BlendFactor::InvBlendConstant: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    }
    return VK_BLEND_FACTOR_ZERO;
}

// With both factors One, source 0.75 and target 0.25, Subtract gives 0.5 and RevSubtract gives
// -0.5, since the latter takes the source from the target.
VkBlendOp blend_op(BlendOp o) {
    switch (o) {
    case BlendOp::Add: return VK_BLEND_OP_ADD;
    case BlendOp::Subtract: return VK_BLEND_OP_SUBTRACT;
    case BlendOp::RevSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
    }
    return VK_BLEND_OP_ADD;
}

VkCompareOp compare_op(Compare c) {
    switch (c) {
    case Compare::Never: return VK_COMPARE_OP_NEVER;
    case Compare::Less: return VK_COMPARE_OP_LESS;
    case Compare::Equal: return VK_COMPARE_OP_EQUAL;
    case Compare::LessEqual: return VK_COMPARE_OP_LESS_OR_EQUAL;
    case Compare::Greater: return VK_COMPARE_OP_GREATER;
    case Compare::NotEqual: return VK_COMPARE_OP_NOT_EQUAL;
    case Compare::GreaterEqual: return VK_COMPARE_OP_GREATER_OR_EQUAL;
    // Covers Always and also a value not listed above, so an unknown comparison lets everything
    // pass.
    default: return VK_COMPARE_OP_ALWAYS;
    }
}

VkStencilOp stencil_op(StencilOp o) {
    switch (o) {
    case StencilOp::Keep: return VK_STENCIL_OP_KEEP;
    case StencilOp::Zero: return VK_STENCIL_OP_ZERO;
    case StencilOp::Replace: return VK_STENCIL_OP_REPLACE;
    // The saturating forms stop at the ends of the range: with 8 stencil bits, 255 stays 255 and 0
    // stays 0 instead of wrapping.
    case StencilOp::IncrSat: return VK_STENCIL_OP_INCREMENT_AND_CLAMP;
    case StencilOp::DecrSat: return VK_STENCIL_OP_DECREMENT_AND_CLAMP;
    case StencilOp::Invert: return VK_STENCIL_OP_INVERT;
    }
    return VK_STENCIL_OP_KEEP;
}

VkFormat attribute_format(uint8_t f) {
    switch (static_cast<AttributeFormat>(f)) {
    case AttributeFormat::Float1: return VK_FORMAT_R32_SFLOAT;
    case AttributeFormat::Float2: return VK_FORMAT_R32G32_SFLOAT;
    case AttributeFormat::Float3: return VK_FORMAT_R32G32B32_SFLOAT;
    case AttributeFormat::Float4: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case AttributeFormat::Unorm8x4: return VK_FORMAT_R8G8B8A8_UNORM;
    }
    return VK_FORMAT_UNDEFINED;
}

// Runs before a module is created. The null and size test has to come first because the second
// test reads the first word, which relies on RHI_RULE leaving the function.
void check_shader(const Shader& s, const char* word) {
    if (!s.bytecode || s.size == 0)
        RHI_RULE("%s: shader '%s' has no bytecode", word, s.name ? s.name : "?");
    // SPIR-V is a stream of 32-bit words that opens with this magic number. A size of 6 is refused
    // by the remainder 2 before anything is read; a non-zero multiple of 4 holds at least the one
    // word compared here. A module in the other byte order fails the comparison too.
    if (s.size % 4 != 0 || static_cast<const uint32_t*>(s.bytecode)[0] != 0x07230203u)
        RHI_RULE("%s: shader '%s' is not SPIR-V", word, s.name ? s.name : "?");
}

// Holds a shader module for the length of one pipeline creation. Vulkan lets a module go once the
// pipeline exists, so a local variable is enough and also cleans up when a later step throws. It
// must not be copied, or the handle would be destroyed twice.
struct Module {
    VkDevice device;
    VkShaderModule m = VK_NULL_HANDLE;
    Module(VkDevice d, const Shader& s) : device(d) {
        auto mi = vk_init<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        mi.codeSize = s.size;
        mi.pCode = static_cast<const uint32_t*>(s.bytecode);
        RHI_CHECK(vkCreateShaderModule(d, &mi, nullptr, &m));
    }
    ~Module() {
        if (m) vkDestroyShaderModule(device, m, nullptr);
    }
};

} // namespace

// Searches linearly by content and adds an entry when none matches. The lock is held from the
// search to the insertion, so two threads asking for the same new layout get one entry, not two.
const RootSig* RootSigCache::lookup(const Layout& layout) {
    std::lock_guard<std::mutex> g(lock_);
    for (const RootSig& r : sigs_)
        if (layouts_equal(r.layout, layout)) return &r;
    // Planned before the entry is added: if plan_layout throws, the list holds no half-filled
    // entry that a later lookup could match.
    LayoutPlan plan = plan_layout(layout, maxPush_);
    RootSig& r = sigs_.emplace_back();
    r.name = layout.name ? layout.name : "";
    r.layout = layout;
    r.layout.name = r.name.c_str(); // the cache's own copy outlives the caller's text
    r.plan = plan;
    return &r;
}

size_t RootSigCache::size() {
    // Needed even for a read, since lookup may be adding to the list on another thread.
    std::lock_guard<std::mutex> g(lock_);
    return sigs_.size();
}

PipelineImpl::~PipelineImpl() {
    if (pipeline) vkDestroyPipeline(dev.device, pipeline, nullptr);
}

// Checks the shader before it touches the cache or Vulkan. Each call builds a new pipeline; what
// is shared between calls is the cached root signature, which stays in the cache even if the
// creation fails afterwards.
std::shared_ptr<Pipeline> DeviceImpl::computePipeline(const Layout& layout, const Shader& cs) {
    check_shader(cs, "computePipeline");
    const RootSig* rs = rootSigs->lookup(layout);
    Module m(device, cs);
    auto ci = vk_init<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    ci.stage = vk_init<VkPipelineShaderStageCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    ci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    ci.stage.module = m.m;
    ci.stage.pName = "main";
    ci.layout = pipelineLayout;
    // Made before the Vulkan call so that the new handle lands directly in its owner. If the
    // creation fails, the handle is null and the destructor skips it.
    auto p = std::make_shared<PipelineImpl>(*this);
    RHI_CHECK(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &ci, nullptr, &p->pipeline));
    // Taken from the cache entry, not from the argument, whose name may point to text that the
    // caller frees.
    p->layout = rs->layout;
    p->rs = rs;
    p->graphics = false;
    return p;
}

std::shared_ptr<Pipeline> DeviceImpl::graphicsPipeline(const GraphicsPipelineDesc& d) {
    if (!d.layout) RHI_RULE("graphicsPipeline: the description has no layout");
    check_shader(d.vs, "graphicsPipeline vs");
    check_shader(d.ps, "graphicsPipeline ps");
    if (d.depthFormat != Format::None && !format_info(d.depthFormat).isDepth)
        RHI_RULE("graphicsPipeline: the depth format is not a depth format");
    const RootSig* rs = rootSigs->lookup(*d.layout);

    Module vs(device, d.vs), ps(device, d.ps);
    VkPipelineShaderStageCreateInfo stages[2] = {
        vk_init<VkPipelineShaderStageCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO),
        vk_init<VkPipelineShaderStageCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO)};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vs.m;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = ps.m;
    stages[1].pName = "main";

    // Vertex input: attribute i at location i; one binding per input slot, its stride set when
    // the vertex buffers are bound.
    std::vector<VkVertexInputAttributeDescription> attrs;
    std::vector<VkVertexInputBindingDescription> bindings;
    for (uint8_t i = 0; i < d.attributeCount; ++i) {
        const VertexAttribute& a = d.attributes[i];
        attrs.push_back({i, a.slot, attribute_format(a.format), a.offset});
        bool have = false;
        // Vulkan wants each binding number described once, so a slot is added at its first
        // attribute, which also decides the rate for the whole slot. Attributes in slots 0, 0 and
        // 1 give three attribute records but two bindings.
        for (auto& b : bindings) have = have || b.binding == a.slot;
        if (!have)
            bindings.push_back(
                {a.slot, 0,
                 a.perInstance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
    }
    auto vi = vk_init<VkPipelineVertexInputStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vi.vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size());
    // Read after the loop because push_back may move the storage; neither vector may change until
    // the pipeline is created.
    vi.pVertexBindingDescriptions = bindings.data();
    vi.vertexAttributeDescriptionCount = static_cast<uint32_t>(attrs.size());
    vi.pVertexAttributeDescriptions = attrs.data();
    auto ia = vk_init<VkPipelineInputAssemblyStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    auto vp = vk_init<VkPipelineViewportStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // Just the counts: the rectangles stay null because viewport and scissor are dynamic states.
    vp.viewportCount = 1;
    vp.scissorCount = 1;
    auto rs_ = vk_init<VkPipelineRasterizationStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    rs_.polygonMode = VK_POLYGON_MODE_FILL;
    rs_.cullMode = d.cull == Cull::CullBack    ? VK_CULL_MODE_BACK_BIT
                   : d.cull == Cull::CullFront ? VK_CULL_MODE_FRONT_BIT
                                               : VK_CULL_MODE_NONE;
    // Winding as seen on the target (rows from the top).
    rs_.frontFace =
        d.frontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    // Either term alone turns the bias on: a constant of 0 with a slope of 1.5 enables it. The
    // clamp stays 0, which means no clamping.
    rs_.depthBiasEnable = d.depthBias != 0 || d.slopeScaledDepthBias != 0;
    rs_.depthBiasConstantFactor = static_cast<float>(d.depthBias);
    rs_.depthBiasSlopeFactor = d.slopeScaledDepthBias;
    rs_.lineWidth = 1.0f;
    auto ms = vk_init<VkPipelineMultisampleStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    const bool depthOn = d.depthFormat != Format::None;
    auto ds = vk_init<VkPipelineDepthStencilStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    ds.depthTestEnable = d.depthTest && depthOn;
    ds.depthWriteEnable = d.depthWrite && depthOn;
    ds.depthCompareOp = compare_op(d.depthCompare);
    // Stencil needs a format with stencil bits; with another depth format the request is dropped,
    // matching the undefined stencil attachment format below.
    ds.stencilTestEnable = d.stencil && d.depthFormat == Format::D32S8;
    VkStencilOpState so{};
    so.failOp = stencil_op(d.stencilFail);
    so.passOp = stencil_op(d.stencilPass);
    so.depthFailOp = stencil_op(d.stencilDepthFail);
    so.compareOp = compare_op(d.stencilCompare);
    so.compareMask = d.stencilReadMask;
    so.writeMask = d.stencilWriteMask;
    // Both faces share one state. Its reference stays 0 here because the value is dynamic.
    ds.front = ds.back = so;

    VkFormat colorFormats[4];
    VkPipelineColorBlendAttachmentState blends[4] = {};
    uint32_t targets = 0;
    // Stops at the first None, so targets must be packed from index 0: formats A, None, B give one
    // target. Entries of colorFormats past the count stay unset and are not read.
    while (targets < 4 && d.colorFormats[targets] != Format::None) {
        const BlendTarget& b = d.blend[targets];
        VkPipelineColorBlendAttachmentState& s = blends[targets];
        // Set outside the blend test because the mask also applies to unblended writes. Only the
        // four channel bits are kept: 0x1F becomes 0xF.
        s.colorWriteMask = b.writeMask & 0xF;
        if (b.enable) {
            s.blendEnable = VK_TRUE;
            s.srcColorBlendFactor = blend_factor(b.srcColor);
            s.dstColorBlendFactor = blend_factor(b.dstColor);
            s.srcAlphaBlendFactor = blend_factor(b.srcAlpha);
            s.dstAlphaBlendFactor = blend_factor(b.dstAlpha);
            s.colorBlendOp = blend_op(b.colorOp);
            s.alphaBlendOp = blend_op(b.alphaOp);
        }
        colorFormats[targets] = static_cast<VkFormat>(vk_format(d.colorFormats[targets]));
        ++targets;
    }
    auto cb = vk_init<VkPipelineColorBlendStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    cb.attachmentCount = targets;
    cb.pAttachments = blends;
    // Vertex strides come with setVertexBuffers.
    const VkDynamicState dyn[5] = {
        VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_STENCIL_REFERENCE,
        VK_DYNAMIC_STATE_BLEND_CONSTANTS, VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE};
    auto dy = vk_init<VkPipelineDynamicStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    // The vertex stride is the last entry of dyn so that a count of 4 leaves it out: without
    // attributes there are no bindings to give a stride to.
    dy.dynamicStateCount = d.attributeCount ? 5 : 4;
    dy.pDynamicStates = dyn;
    auto ri =
        vk_init<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    ri.colorAttachmentCount = targets;
    ri.pColorAttachmentFormats = colorFormats;
    ri.depthAttachmentFormat =
        depthOn ? static_cast<VkFormat>(vk_format(d.depthFormat)) : VK_FORMAT_UNDEFINED;
    ri.stencilAttachmentFormat = d.depthFormat == Format::D32S8
                                     ? static_cast<VkFormat>(vk_format(d.depthFormat))
                                     : VK_FORMAT_UNDEFINED;

    auto gi =
        vk_init<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    // Stands in for a render pass, which stays null: the pipeline is used with dynamic rendering,
    // and the formats in ri have to agree with the attachments bound then. Like the other records,
    // ri must live until the call below.
    gi.pNext = &ri;
    gi.stageCount = 2;
    gi.pStages = stages;
    gi.pVertexInputState = &vi;
    gi.pInputAssemblyState = &ia;
    gi.pViewportState = &vp;
    gi.pRasterizationState = &rs_;
    gi.pMultisampleState = &ms;
    gi.pDepthStencilState = &ds;
    gi.pColorBlendState = &cb;
    gi.pDynamicState = &dy;
    gi.layout = pipelineLayout;
    auto p = std::make_shared<PipelineImpl>(*this);
    RHI_CHECK(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &gi, nullptr, &p->pipeline));
    p->layout = rs->layout;
    p->rs = rs;
    p->graphics = true;
    return p;
}

std::shared_ptr<IndirectSignature> DeviceImpl::indirectSignature(const Layout& layout, uint8_t reg,
                                                                 uint32_t constantCount) {
    const RootSig* rs = rootSigs->lookup(layout);
    // The range test comes first because it guards the index: register 40 is refused without
    // reading constantsSlot, while a register in range is refused when its slot is negative.
    if (reg >= 32 || rs->plan.constantsSlot[reg] < 0)
        RHI_RULE("indirectSignature: the layout has no root constants at that register");
    auto s = std::make_shared<IndirectImpl>();
    s->rs = rs;
    s->constantCount = constantCount;
    s->reg = reg;
    return s;
}

} // namespace ostrel::rhi::vulkan
