// ostrel::rhi: the small GPU interface the picture renderer draws through.
// Every failure raises ostrel::rhi::Error (error.h). One back end: Vulkan (vulkan/), made with
// new ostrel::rhi::vulkan::DeviceImpl(options) (rhi/vulkan/vk_internal.h).
//
// On Vulkan:
// - the shader-visible heap is descriptor set 0 of every pipeline: fixed arrays of
//   DeviceInfo::heapSize entries (float textures, unsigned textures, storage images, storage
//   buffers) and the six samplers; shaders include rhi.glsl (src/rhi/shaders) and select an
//   entry with constant indices through its helpers;
// - root constants and root buffers are push constants (root buffers as 64-bit buffer device
//   addresses, so a record may be bound at any offset), placed as push_constant_offsets says;
// - passes are dynamic rendering; a barrier, copy, clear, dispatch or timestamp reset inside a
//   pass ends it and the next draw begins it again with the contents kept;
// - the fence is a timeline semaphore; timestamps are query pools (DeviceInfo::timestampFrequency
//   ticks a second);
// - shaders are SPIR-V, compiled at build time (cmake/Shaders.cmake: pellix_shaders).
#pragma once

#include "rhi/error.h"
#include "rhi/formats.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::rhi {

enum class ObjectKind : uint8_t {
    Buffer = 0,
    Texture = 1,
    Pipeline = 2,
    DescriptorSet = 3,
    TimestampSet = 4,
    IndirectSignature = 5,
};

// Base of every GPU object; objects are shared through std::shared_ptr.
class Object : public std::enable_shared_from_this<Object> {
  public:
    virtual ~Object() = default;
    virtual ObjectKind kind() const = 0;
    virtual bool isSwapchainBuffer() const { return false; }
};

enum class Memory : uint8_t { GpuOnly = 0, Upload = 1, Readback = 2 };

struct BufferDesc {
    uint64_t size = 0;
    Memory memory = Memory::GpuOnly;
    Use usage = 0;
    Use initialUse = 0;
    const char* name = nullptr;
};

struct TextureDesc {
    Format format = Format::RGBA8;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t mips = 1;
    Use usage = 0;
    Use initialUse = 0;
    float clearColor[4] = {0, 0, 0, 0};
    float clearDepth = 0;
    uint8_t clearStencil = 0;
    const char* name = nullptr;
};

class Buffer : public Object {
  public:
    ObjectKind kind() const override { return ObjectKind::Buffer; }
    BufferDesc desc;
    void* mapped = nullptr; // whole buffer for Upload and Readback memory, null for GpuOnly
};

class Texture : public Object {
  public:
    ObjectKind kind() const override { return ObjectKind::Texture; }
    virtual uint64_t sizeInBytes() = 0;
    TextureDesc desc;
};

// The view argument of DescriptorSet::set: mip < 0 views every level.
struct TextureView {
    int8_t mip = -1;
    uint8_t reserved[3] = {0xFF, 0xFF, 0xFF};
};

enum class ViewKind : uint8_t { Srv = 0, Uav = 1 };

class DescriptorSet : public Object {
  public:
    ObjectKind kind() const override { return ObjectKind::DescriptorSet; }
    virtual void set(uint32_t index, Texture* texture, const TextureView& view, ViewKind kind) = 0;
    virtual void setBuffer(uint32_t index, Buffer* buffer, uint32_t count, uint32_t stride,
                           bool storage) = 0;
    virtual uint32_t baseIndex() const = 0;
};

// Placement of one 2D subresource in a buffer (40 bytes).
struct CopyLayout {
    uint64_t offset = 0;
    uint32_t rowPitch = 0;
    uint32_t rows = 0;
    uint64_t size = 0;
    uint32_t vkFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t slices = 1;
};

// ---- layouts and pipelines ----

enum class SlotKind : uint8_t { RootConstants = 0, RootSrv = 1, RootUav = 2 };

struct LayoutSlot {
    SlotKind kind = SlotKind::RootConstants;
    uint8_t reg = 0;
    uint8_t count = 0;
    uint8_t visibility = 7;
};

constexpr uint32_t kMaxLayoutSlots = 16;

// What a shader takes besides the descriptor heap. On Vulkan every slot lives in the push-constant
// block, in slot order: RootConstants take count x 4 bytes at 4-byte alignment, RootSrv and
// RootUav take the buffer's 64-bit device address at 8-byte alignment (push_constant_offsets).
struct Layout {
    const char* name = "";
    LayoutSlot slots[kMaxLayoutSlots] = {};
    uint8_t slotCount = 0;
    bool graphics = false;
};

// One precompiled shader: SPIR-V words with the entry point "main".
struct Shader {
    const char* name = nullptr;
    uint8_t stage = 0; // 0 vertex, 1 pixel; carried for the caller
    const void* bytecode = nullptr;
    uint64_t size = 0;
};

enum class AttributeFormat : uint8_t { Float1 = 0, Float2, Float3, Float4, Unorm8x4 };

// One vertex input; its shader location is its index in the attribute list.
struct VertexAttribute {
    const char* semantic = nullptr;
    uint8_t semanticIndex = 0;
    uint8_t format = 0;
    uint8_t slot = 0;
    uint16_t offset = 0;
    bool perInstance = false;
};

enum class BlendFactor : uint8_t {
    Zero = 0,
    One,
    SrcColor,
    InvSrcColor,
    DstColor,
    InvDstColor,
    SrcAlpha,
    InvSrcAlpha,
    DstAlpha,
    InvDstAlpha,
    BlendConstant,
    InvBlendConstant,
};
enum class BlendOp : uint8_t { Add = 0, Subtract, RevSubtract };
enum class Compare : uint8_t {
    Never = 0,
    Less,
    Equal,
    LessEqual,
    Greater,
    NotEqual,
    GreaterEqual,
    Always
};
enum class StencilOp : uint8_t { Keep = 0, Zero, Replace, IncrSat, DecrSat, Invert };
enum class Cull : uint8_t { CullNone = 0, CullBack = 1, CullFront = 2 };

struct BlendTarget {
    bool enable = false;
    BlendFactor srcColor = BlendFactor::One;
    BlendFactor dstColor = BlendFactor::Zero;
    BlendFactor srcAlpha = BlendFactor::One;
    BlendFactor dstAlpha = BlendFactor::Zero;
    BlendOp colorOp = BlendOp::Add;
    BlendOp alphaOp = BlendOp::Add;
    uint8_t writeMask = 0xF;
};

struct GraphicsPipelineDesc {
    const Layout* layout = nullptr;
    Shader vs;
    Shader ps;
    const VertexAttribute* attributes = nullptr;
    uint8_t attributeCount = 0;
    Format colorFormats[4] = {Format::None, Format::None, Format::None, Format::None};
    BlendTarget blend[4];
    bool depthTest = false;
    bool depthWrite = false;
    Compare depthCompare = Compare::Always;
    bool stencil = false;
    uint8_t stencilReadMask = 0xFF;
    uint8_t stencilWriteMask = 0xFF;
    StencilOp stencilFail = StencilOp::Keep;
    StencilOp stencilDepthFail = StencilOp::Keep;
    StencilOp stencilPass = StencilOp::Keep;
    Compare stencilCompare = Compare::Always;
    Cull cull = Cull::CullNone;
    bool frontCounterClockwise = false;
    bool depthClip = true;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0;
    Format depthFormat = Format::None;
};

class Pipeline : public Object {
  public:
    ObjectKind kind() const override { return ObjectKind::Pipeline; }
    Layout layout;
};

// Indexed indirect draws whose commands are constantCount 32-bit constants and the five words of
// an indexed draw. Indirect draws cannot set push constants: when the constants slot holds at
// least two values it receives the 64-bit address of the first command, and a shader finds its
// draw's constants at that address + gl_DrawID x (4 x constantCount + 20).
class IndirectSignature : public Object {
  public:
    ObjectKind kind() const override { return ObjectKind::IndirectSignature; }
};

class TimestampSet : public Object {
  public:
    ObjectKind kind() const override { return ObjectKind::TimestampSet; }
};

// ---- command lists ----

enum class LoadOp : uint8_t { Load = 0, Clear = 1 };

struct Attachment {
    Texture* texture = nullptr;
    LoadOp load = LoadOp::Load;
    float color[4] = {0, 0, 0,
                      0}; // depth target: color[0] is the depth, stencilValue() the stencil
    float depthValue() const { return color[0]; }
};

struct Viewport {
    float x = 0, y = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct VertexBufferBinding {
    Buffer* buffer = nullptr;
    uint64_t offset = 0;
    uint32_t size = 0;
    uint32_t stride = 0;
};

struct ScopeResult {
    const char* name = nullptr;
    uint64_t fence = 0;
    uint64_t durationNs = 0;
    uint64_t beginNs = 0;
    uint64_t endNs = 0;
    int64_t hostEndNs = 0;
};

constexpr uint32_t kMaxScopeDepth = 8;
constexpr uint32_t kMaxScopesPerList = 36;

class CommandList {
  public:
    virtual ~CommandList() = default;
    virtual void use(Texture* texture, Use use, int32_t mip = -1) = 0;
    virtual void use(Buffer* buffer, Use use) = 0;
    virtual void uavBarrier(Buffer* buffer) = 0;
    virtual void setLayout(const Layout& layout) = 0;
    virtual void setPipeline(Pipeline& pipeline) = 0;
    virtual void setConstants(uint8_t reg, const void* data, uint32_t count,
                              uint32_t offset = 0) = 0;
    virtual void setBuffer(uint8_t reg, Buffer* buffer, uint64_t offset, bool storage) = 0;
    virtual void beginPass(const Attachment (&attachments)[5]) = 0;
    virtual void endPass() = 0;
    virtual void clearRenderTarget(Texture* texture, const float color[4]) = 0;
    virtual void clearDepthStencil(Texture* texture, float depth, uint8_t stencil) = 0;
    virtual void setViewport(const Viewport& viewport) = 0;
    virtual void setScissor(const Rect& rect) = 0;
    virtual void setStencilRef(uint8_t ref) = 0;
    virtual void setBlendFactor(float factor) = 0;
    virtual void setVertexBuffers(uint32_t first, const VertexBufferBinding* bindings,
                                  uint32_t count) = 0;
    virtual void setIndexBuffer(Buffer* buffer, uint64_t offset, uint32_t size) = 0;
    virtual void drawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex,
                             uint32_t instanceCount, uint32_t firstInstance) = 0;
    virtual void draw(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount,
                      uint32_t firstInstance) = 0;
    virtual void dispatch(uint32_t x, uint32_t y, uint32_t z) = 0;
    virtual void executeIndirect(IndirectSignature& signature, uint32_t maxCount, Buffer& arguments,
                                 uint64_t offset) = 0;
    virtual void copyBuffer(Buffer& dst, uint64_t dstOffset, Buffer& src, uint64_t srcOffset,
                            uint64_t bytes) = 0;
    virtual void copyBufferToTexture(Texture& dst, uint32_t mip, Buffer& src,
                                     const CopyLayout& layout, uint32_t x = 0, uint32_t y = 0) = 0;
    virtual void copyTexture(Texture& dst, uint32_t x, uint32_t y, Texture& src,
                             const Rect* srcRect) = 0;
    virtual void copyTextureToBuffer(Buffer& dst, const CopyLayout& layout, Texture& src,
                                     uint32_t mip) = 0;
    virtual void writeTimestamp(TimestampSet& set, uint32_t index) = 0;
    virtual void resolveTimestamps(TimestampSet& set, uint32_t first, uint32_t count) = 0;
    virtual void beginScope(const char* name) = 0;
    virtual void endScope() = 0;
};

// ---- device ----

enum class Backend : uint8_t { Vulkan = 0 };

struct DeviceOptions {
    uint8_t stencilRefOverride = 0; // 0 as the device reports, 2 true, other false
    bool debugLayer = false;        // validation layer, message sink and debug names
    bool quietDebugErrors = false;  // collect validation errors without raising
    bool gpuCrashReport = false;    // ask for device fault data when the device offers it
    bool gpuValidation = false;     // GPU-assisted validation, with debugLayer only
    std::string adapter;            // empty, "warp" (the software device), an index or a name part
    int32_t maxAnisotropy = 1;
    double retireBudgetMs = 0.5;
    int32_t shaderModelCap = 0; // kept for the caller; Vulkan has no shader models
    bool noRasterizerOrderedViews = false;
};

struct DeviceInfo {
    int32_t shaderModel = 0x65;
    bool rasterizerOrderedViews = false; // fragment-shader pixel interlock (enabled when true)
    bool shaderStencilRef = false;
    uint64_t timestampFrequency = 0;
    uint32_t heapSize = 0;              // entries of the shader-visible descriptor heap
    bool descriptorIndexing = false;    // shaders may index the heap with non-constant values
    uint64_t maxStorageBufferBytes = 0; // the largest range one storage-buffer view may cover
};

struct VideoMemoryInfo {
    bool valid = false;
    uint64_t localUsage = 0, localBudget = 0, nonLocalUsage = 0, nonLocalBudget = 0;
};

struct QueueStats {
    uint64_t retirePending = 0, deferred = 0, destroyed = 0, destroyedWhileWaiting = 0,
             pacedPasses = 0;
};

// FormatSupport bits of Device::formatSupports.
enum FormatSupport : uint32_t {
    SupportSampled = 1,
    SupportRenderTarget = 2,
    SupportTypedStore = 4,
    SupportBlendable = 8,
};

enum class UpscalerKind : uint8_t { Fsr2 = 0, Dlss = 1 };
class Upscaler;

class Device {
  public:
    virtual ~Device() = default;
    virtual Backend backend() const = 0;
    virtual const DeviceInfo& info() const = 0;
    virtual std::string adapterName() const = 0;
    virtual VideoMemoryInfo videoMemory() = 0;
    virtual bool formatSupports(Format format, uint32_t bits) = 0;
    virtual std::shared_ptr<Buffer> createBuffer(const BufferDesc& desc, const void* data = nullptr,
                                                 size_t dataSize = 0) = 0;
    virtual std::shared_ptr<Texture> createTexture(const TextureDesc& desc) = 0;
    virtual uint64_t textureSize(const TextureDesc& desc) = 0;
    virtual std::shared_ptr<DescriptorSet> createDescriptorSet(uint32_t entries,
                                                               const char* name) = 0;
    virtual std::shared_ptr<TimestampSet> createTimestampSet(uint32_t count) = 0;
    virtual Upscaler* createUpscaler(UpscalerKind kind, std::string& error) = 0;
    virtual void readTimestamps(TimestampSet& set, uint32_t first, uint32_t count,
                                uint64_t* ticks) = 0;
    virtual CopyLayout copyLayout(Format format, uint32_t width, uint32_t height,
                                  uint64_t offset) = 0;
    virtual void copyLayoutChain(Format format, uint32_t width, uint32_t height, uint32_t mips,
                                 uint64_t offset, CopyLayout* out) = 0;
    virtual std::shared_ptr<Pipeline> computePipeline(const Layout& layout, const Shader& cs) = 0;
    virtual std::shared_ptr<Pipeline> graphicsPipeline(const GraphicsPipelineDesc& desc) = 0;
    virtual std::shared_ptr<IndirectSignature> indirectSignature(const Layout& layout, uint8_t reg,
                                                                 uint32_t constantCount) = 0;
    virtual CommandList* begin() = 0;
    virtual uint64_t submit(CommandList* list) = 0;
    virtual uint64_t signal() = 0;
    virtual uint64_t completedValue() = 0;
    virtual double wait(uint64_t value) = 0;
    virtual void scopeResults(std::vector<ScopeResult>& out) = 0;
    virtual void retire(std::shared_ptr<Object> object, uint64_t value) = 0;
    virtual QueueStats queueStats() = 0;
    virtual bool debugLayerEnabled() const = 0;
    virtual std::vector<DebugMessage> takeDebugMessages() = 0;
    virtual int32_t removedReason() = 0;
    virtual bool simulateDeviceLoss() = 0;
    // Drops a list handed out by begin without running it: its tracked resource states are
    // rolled back and it returns to the pool with its allocator.
    virtual void abandon(CommandList* list) = 0;

    void waitIdle() { wait(signal()); }
};

} // namespace ostrel::rhi
