// The Vulkan back end of ostrel::rhi: classes shared by its sources.
#pragma once

#include "rhi/allocators.h"
#include "rhi/layout_rules.h"
#include "rhi/retire.h"
#include "rhi/rhi.h"
#include "rhi/scopes.h"
#include "rhi/tracker.h"

#include <vulkan/vulkan.h>

#include <atomic>
#include <list>
#include <mutex>

namespace ostrel::rhi::vulkan {

class DeviceImpl;

// A Vulkan record with its structure type set and every other field zero.
template <class T> T vk_init(VkStructureType type) {
    T v{};
    v.sType = type;
    return v;
}

// Records an error that a destructor caught instead of throwing.
void note_destructor_error(const char* where, const std::exception& e);
// The errors destructors caught so far (and forgets them).
std::vector<std::string> take_destructor_errors();

// A plain record with no destructor: copying it copies the handle without sharing ownership, and
// letting it go out of scope frees nothing. Whoever holds the memory has to hand it to
// DeviceImpl::freeMemory.
struct Allocation {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    bool coherent = true;
};

// Keeps a reference to its device, so the DeviceImpl must outlive the buffer; the same holds for
// the textures, pipelines and timestamp sets below.
class BufferImpl final : public Buffer {
  public:
    BufferImpl(DeviceImpl& dev, const BufferDesc& d);
    ~BufferImpl() override;
    DeviceImpl& dev;
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation mem;
    uint64_t address = 0;
    uint32_t state = 0;
};

class TextureImpl final : public Texture {
  public:
    TextureImpl(DeviceImpl& dev, const TextureDesc& d, uint32_t state);
    ~TextureImpl() override;
    uint64_t sizeInBytes() override;
    bool isSwapchainBuffer() const override { return swapchain; }
    VkImageView view(const TextureView& v, bool storage);
    VkImageView attachmentView();
    VkImageAspectFlags aspect() const;
    uint32_t mipCount() const { return static_cast<uint32_t>(mipStates.size()); }

    DeviceImpl& dev;
    VkImage image = VK_NULL_HANDLE;
    Allocation mem;
    uint64_t memSize = 0;
    std::vector<uint32_t> mipStates;
    struct View {
        int8_t mip;
        bool storage;
        VkImageView view;
    };
    std::vector<View> views;
    VkImageView target = VK_NULL_HANDLE;
    bool swapchain = false;
};

// The shader-visible descriptor heap: one descriptor set of fixed arrays (set 0). Entries are
// written into a CPU copy; a list binds a snapshot of it taken when it draws or dispatches, so a
// set that a recording or running list uses is never rewritten.
class ShaderHeap {
  public:
    static constexpr uint32_t kHeapSize = 28; // RHI_HEAP_SIZE of rhi.glsl
    static constexpr uint32_t kBindingTextures = 0, kBindingUTextures = 1, kBindingSamplers = 2,
                              kBindingImages = 3, kBindingBuffers = 4;
    ShaderHeap(DeviceImpl& dev, uint32_t size, float maxAnisotropy);
    ~ShaderHeap();
    // Hands out a range of indices and writes no descriptor. The caller owes a release with the
    // same start and count, which DescriptorSetImpl pays in its destructor.
    uint32_t allocateSet(uint32_t entries) { return ranges.allocate(entries); }
    void release(uint32_t start, uint32_t count) { ranges.release(start, count); }
    void setTexture(uint32_t index, TextureImpl* t, const TextureView& v, ViewKind kind);
    void setBuffer(uint32_t index, BufferImpl* b, uint64_t bytes);
    // Replaces every entry that names a texture's views or a buffer being destroyed by the
    // empty ones, so that no later snapshot writes a destroyed object.
    void forget(const TextureImpl& t);
    void forget(const BufferImpl& b);
    // The snapshot of the current entries for a list (kept until released).
    VkDescriptorSet acquire(uint64_t completed, uint64_t& version, size_t& id);
    void releaseSnapshot(size_t id, uint64_t value);
    uint64_t version();
    void makeDummies();

    DeviceImpl& dev;
    uint32_t size;
    RangeAllocator ranges;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkSampler samplers[6] = {};
    std::shared_ptr<TextureImpl> dummyFloat, dummyUint;
    std::shared_ptr<BufferImpl> dummyBuffer;

  private:
    // A set may be rewritten only when no list records with it and the queue has passed busyUntil;
    // doing so earlier would break Vulkan's rule against updating a descriptor set that pending
    // commands use.
    struct Snapshot {
        VkDescriptorSet set;
        uint64_t version;
        uint64_t busyUntil;
        uint32_t recording;
    };
    void write(VkDescriptorSet set);
    std::mutex lock_;
    std::vector<VkDescriptorImageInfo> textures_, utextures_, images_;
    std::vector<VkDescriptorBufferInfo> buffers_;
    // Starts at 1 while CommandListImpl::heapVersion_ starts at 0, so a list that has bound
    // nothing yet differs from the heap and needs a snapshot.
    uint64_t version_ = 1;
    std::vector<VkDescriptorPool> pools_;
    uint32_t poolLeft_ = 0;
    std::vector<Snapshot> snapshots_;
};

// Owns the heap entries base to base + entries - 1 for its lifetime: base 8 with 4 entries covers
// 8 to 11. The destructor returns the range at once and the allocator may give it to another set;
// lists that already bound a snapshot are unaffected. The heap must outlive the set.
class DescriptorSetImpl final : public DescriptorSet {
  public:
    DescriptorSetImpl(ShaderHeap& heap, uint32_t base, uint32_t entries)
        : heap(heap), base(base), entries(entries) {}
    ~DescriptorSetImpl() override { heap.release(base, entries); }
    void set(uint32_t index, Texture* texture, const TextureView& view, ViewKind kind) override;
    void setBuffer(uint32_t index, Buffer* buffer, uint32_t count, uint32_t stride,
                   bool storage) override;
    uint32_t baseIndex() const override { return base; }
    ShaderHeap& heap;
    uint32_t base, entries;
};

// One cached layout: its own copy of the layout (and of its name) and where its slots live.
struct RootSig {
    // layout.name points into this string, so a RootSig must stay where it was built: a copied or
    // moved one would keep a pointer to the old object's text.
    std::string name;
    Layout layout;
    LayoutPlan plan;
};

// Entries are added but not removed or changed, so a pointer from lookup stays valid as long as
// the cache lives and can be read without the lock. Pipelines and indirect signatures keep such
// pointers and must not follow them once the cache is gone.
class RootSigCache {
  public:
    explicit RootSigCache(uint32_t maxPushBytes) : maxPush_(maxPushBytes) {}
    const RootSig* lookup(const Layout& layout);
    size_t size();

  private:
    uint32_t maxPush_;
    std::mutex lock_;
    // A list because its elements keep their addresses as it grows; a vector would move them and
    // break both the returned pointers and RootSig::layout.name.
    std::list<RootSig> sigs_;
};

class PipelineImpl final : public Pipeline {
  public:
    PipelineImpl(DeviceImpl& dev) : dev(dev) {}
    ~PipelineImpl() override;
    DeviceImpl& dev;
    const RootSig* rs = nullptr;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // Tells which Vulkan bind point the pipeline belongs to: binding a compute pipeline at the
    // graphics bind point, or the reverse, is invalid.
    bool graphics = false;
};

// Has no Vulkan object behind it, hence no destructor. indirectSignature fills it in after
// checking that reg is below 32 and that rs->plan.constantsSlot[reg] is not negative, so code that
// reads a filled signature can index with reg directly.
class IndirectImpl final : public IndirectSignature {
  public:
    const RootSig* rs = nullptr;
    uint32_t constantCount = 0;
    uint8_t reg = 0;
};

class TimestampImpl final : public TimestampSet {
  public:
    TimestampImpl(DeviceImpl& dev, uint32_t count);
    ~TimestampImpl() override;
    DeviceImpl& dev;
    uint32_t count;
    VkQueryPool pool = VK_NULL_HANDLE;
    std::shared_ptr<BufferImpl> readback;
};

// A plain record: readback releases its buffer by itself, but pool is a bare handle that has to be
// destroyed explicitly.
struct ScopeSet {
    VkQueryPool pool = VK_NULL_HANDLE;
    std::shared_ptr<BufferImpl> readback;
};

// Pairs a pool with a single command buffer. Vulkan forbids two threads from using one pool at the
// same time, even through different command buffers, so separate pools let lists be recorded in
// parallel.
struct CommandAllocator {
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cb = VK_NULL_HANDLE;
};

class CommandListImpl final : public CommandList {
  public:
    explicit CommandListImpl(DeviceImpl& dev);
    void reset(size_t allocator, VkCommandBuffer cb);
    // Drops the recording: tracked states rolled back, scope set returned, barriers dropped.
    void abandon();
    // Everything submit records last: the pass ended, barriers issued, scope queries copied.
    void finish();

    void use(Texture* texture, Use use, int32_t mip) override;
    void use(Buffer* buffer, Use use) override;
    void uavBarrier(Buffer* buffer) override;
    void setLayout(const Layout& layout) override;
    void setPipeline(Pipeline& pipeline) override;
    void setConstants(uint8_t reg, const void* data, uint32_t count, uint32_t offset) override;
    void setBuffer(uint8_t reg, Buffer* buffer, uint64_t offset, bool storage) override;
    void beginPass(const Attachment (&attachments)[5]) override;
    void endPass() override;
    void clearRenderTarget(Texture* texture, const float color[4]) override;
    void clearDepthStencil(Texture* texture, float depth, uint8_t stencil) override;
    void setViewport(const Viewport& viewport) override;
    void setScissor(const Rect& rect) override;
    void setStencilRef(uint8_t ref) override;
    void setBlendFactor(float factor) override;
    void setVertexBuffers(uint32_t first, const VertexBufferBinding* bindings,
                          uint32_t count) override;
    void setIndexBuffer(Buffer* buffer, uint64_t offset, uint32_t size) override;
    void drawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex,
                     uint32_t instanceCount, uint32_t firstInstance) override;
    void draw(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount,
              uint32_t firstInstance) override;
    void dispatch(uint32_t x, uint32_t y, uint32_t z) override;
    void executeIndirect(IndirectSignature& signature, uint32_t maxCount, Buffer& arguments,
                         uint64_t offset) override;
    void copyBuffer(Buffer& dst, uint64_t dstOffset, Buffer& src, uint64_t srcOffset,
                    uint64_t bytes) override;
    void copyBufferToTexture(Texture& dst, uint32_t mip, Buffer& src, const CopyLayout& layout,
                             uint32_t x, uint32_t y) override;
    void copyTexture(Texture& dst, uint32_t x, uint32_t y, Texture& src,
                     const Rect* srcRect) override;
    void copyTextureToBuffer(Buffer& dst, const CopyLayout& layout, Texture& src,
                             uint32_t mip) override;
    void writeTimestamp(TimestampSet& set, uint32_t index) override;
    void resolveTimestamps(TimestampSet& set, uint32_t first, uint32_t count) override;
    void beginScope(const char* name) override;
    void endScope() override;

    DeviceImpl& dev;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    size_t allocator = 0;
    BarrierBatch batch;
    // Tracked states sit in the resources themselves (BufferImpl::state, TextureImpl::mipStates),
    // so recording alters what later lists see. The log is what lets abandon put the old values
    // back.
    StateUndoLog undo;
    ScopeRecorder scopes;
    // Borrowed: DeviceImpl::scopeSets_ owns the sets.
    ScopeSet* scopeSet = nullptr;
    std::vector<size_t> snapshots; // heap snapshots this list bound
    bool recording = false;        // handed out by begin, not yet submitted or abandoned
    uint32_t passes = 0;           // render pass instances begun (for tests)
    uint32_t barrierCalls = 0;     // barrier batches issued (for tests)

  private:
    void issue(const std::vector<Barrier>& barriers);
    void bind(const RootSig* rs, bool graphics);
    void prepareDraw(bool graphics);
    // Vulkan allows dispatches and copies only outside a render pass instance, so such work
    // between beginPass and endPass needs the instance ended and begun again. The second beginning
    // must load the attachments, not clear them, or what was drawn before the break would be lost.
    void suspendPass();
    void resumePass();
    void beginRendering(bool clear);
    void outsidePass();
    void clearWithPass(TextureImpl* t, const VkClearValue& value, bool depth);

    std::vector<Transition> scratch_;
    const RootSig* boundGraphics_ = nullptr;
    const RootSig* boundCompute_ = nullptr;
    const RootSig* current_ = nullptr;
    bool currentIsGraphics_ = false;
    uint64_t heapVersion_ = 0;
    bool inPass_ = false, passActive_ = false;
    // Needed beyond beginPass, because resuming a suspended pass has to begin rendering with the
    // same attachments.
    Attachment attachments_[5] = {};
    VkExtent2D passExtent_{};
};

class DeviceImpl final : public Device, public ReportSource {
  public:
    explicit DeviceImpl(const DeviceOptions& options);
    ~DeviceImpl() override;

    Backend backend() const override { return Backend::Vulkan; }
    const DeviceInfo& info() const override { return info_; }
    std::string adapterName() const override;
    VideoMemoryInfo videoMemory() override;
    bool formatSupports(Format format, uint32_t bits) override;
    std::shared_ptr<Buffer> createBuffer(const BufferDesc& desc, const void* data = nullptr,
                                         size_t dataSize = 0) override;
    std::shared_ptr<Texture> createTexture(const TextureDesc& desc) override;
    uint64_t textureSize(const TextureDesc& desc) override;
    std::shared_ptr<DescriptorSet> createDescriptorSet(uint32_t entries, const char* name) override;
    std::shared_ptr<TimestampSet> createTimestampSet(uint32_t count) override;
    Upscaler* createUpscaler(UpscalerKind kind, std::string& error) override;
    void readTimestamps(TimestampSet& set, uint32_t first, uint32_t count,
                        uint64_t* ticks) override;
    CopyLayout copyLayout(Format format, uint32_t width, uint32_t height, uint64_t offset) override;
    void copyLayoutChain(Format format, uint32_t width, uint32_t height, uint32_t mips,
                         uint64_t offset, CopyLayout* out) override;
    std::shared_ptr<Pipeline> computePipeline(const Layout& layout, const Shader& cs) override;
    std::shared_ptr<Pipeline> graphicsPipeline(const GraphicsPipelineDesc& desc) override;
    std::shared_ptr<IndirectSignature> indirectSignature(const Layout& layout, uint8_t reg,
                                                         uint32_t constantCount) override;
    CommandList* begin() override;
    uint64_t submit(CommandList* list) override;
    uint64_t signal() override;
    uint64_t completedValue() override;
    double wait(uint64_t value) override;
    void scopeResults(std::vector<ScopeResult>& out) override;
    void retire(std::shared_ptr<Object> object, uint64_t value) override;
    QueueStats queueStats() override { return retire_->stats(); }
    bool debugLayerEnabled() const override { return sink_.enabled(); }
    std::vector<DebugMessage> takeDebugMessages() override { return sink_.take(); }
    // Device declares this without const and ReportSource with it, so they are two different
    // functions and both need an override. Both read lost_, which is 0 until a loss is recorded.
    int32_t removedReason() override { return lost_.load(); }
    bool simulateDeviceLoss() override;
    void abandon(CommandList* list) override;

    // ReportSource
    int32_t removedReason() const override { return lost_.load(); }
    void appendFaultReport(std::string& report) const override;

    // Back-end services.
    Allocation allocate(const VkMemoryRequirements& req, VkMemoryPropertyFlags want,
                        VkMemoryPropertyFlags fallback, bool deviceAddress, const char* what);
    void freeMemory(Allocation& a);
    void setName(VkObjectType type, uint64_t handle, const char* name);
    // Puts a new image in the layout of its first state (on the init timeline).
    uint64_t initImage(TextureImpl& t);
    void noteResult(VkResult r); // remembers a device loss
    // Submits cb (none: a bare signal) signalling the timeline at value; the
    // caller holds submitLock_.
    void submitTimeline(VkCommandBuffer cb, uint64_t value);
    uint64_t lastSubmitted() const { return last_.load(); }
    // Submits a one-time command buffer of beginOneTime, waiting for one binary semaphore and
    // signalling another and the next fence value, which it returns.
    uint64_t submitOneTime(size_t allocator, VkCommandBuffer cb, VkSemaphore waitSem,
                           VkSemaphore signalSem);
    VkCommandBuffer beginOneTime(size_t& allocator);
    ScopeTimerCore& scopeTimer() { return *scopeTimer_; }
    ScopeSet* makeScopeSet();
    void checkDebug() { sink_.check(); }

    DeviceOptions options;
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties props{};
    VkPhysicalDeviceMemoryProperties memProps{};
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    VkSemaphore timeline = VK_NULL_HANDLE;
    VkSemaphore initTimeline = VK_NULL_HANDLE;
    // One pipeline layout serves the compute and graphics pipelines alike, so descriptor sets and
    // push constants stay compatible when pipelines change. What differs from one Layout to the
    // next is its LayoutPlan, not the Vulkan object.
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    uint32_t pushBytes = 0;
    bool debugUtils = false;
    bool memoryBudget = false;
    bool calibrated = false; // device and steady-clock timestamps can be taken together
    std::unique_ptr<ShaderHeap> heap;
    std::unique_ptr<RootSigCache> rootSigs;

  private:
    void createInstance();
    void chooseDevice();
    void createDevice();
    // An exception leaving a noexcept function ends the program, so failures during teardown have
    // to be caught inside; note_destructor_error exists to record such errors.
    void destroy() noexcept;
    CommandListImpl* takeList(CommandList* list);
    void discard(CommandListImpl* list);

    DebugSink sink_;
    DeviceInfo info_;
    std::atomic<int32_t> lost_{0};
    // A Vulkan queue must not be used by two threads at once, and a timeline semaphore accepts
    // only rising values. Picking the next value and submitting with it therefore belong under one
    // hold of this lock: if 8 were signalled before 7, the signal of 7 would be invalid.
    std::mutex submitLock_;
    std::atomic<uint64_t> last_{0};
    std::mutex initLock_;
    // Counts the init timeline on its own: 5 here and 5 in last_ are unrelated points, so the two
    // must not be compared, nor one waited for on the other's semaphore.
    uint64_t initLast_ = 0;
    AllocatorPool allocatorPool_;
    std::mutex allocatorsLock_;
    std::vector<CommandAllocator> allocators_;
    std::mutex listLock_;
    // Owns the lists; freeLists_ and the callers of begin hold bare pointers. The unique_ptr keeps
    // a list's address fixed when this vector grows.
    std::vector<std::unique_ptr<CommandListImpl>> lists_;
    std::vector<CommandListImpl*> freeLists_;
    std::unique_ptr<ScopeTimerCore> scopeTimer_;
    std::mutex scopeSetsLock_;
    std::vector<std::unique_ptr<ScopeSet>> scopeSets_;
    // Retired objects may need the device when they die, as ~PipelineImpl does, so the queue has
    // to be emptied before the VkDevice is destroyed.
    std::unique_ptr<RetireQueue> retire_;
};

} // namespace ostrel::rhi::vulkan
