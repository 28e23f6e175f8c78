// Command lists on Vulkan: tracked states turned into barriers, passes as dynamic rendering
// (ended around every barrier, copy, clear or dispatch and begun again with the contents kept),
// root constants and root buffers in push constants, timestamps and scopes in query pools.
#include "rhi/vulkan/vk_internal.h"

#include <algorithm>
#include <cstring>

namespace ostrel::rhi::vulkan {

namespace {

const char* name_of(const Texture& t) {
    return t.desc.name ? t.desc.name : "?";
}
const char* name_of(const Buffer& b) {
    return b.desc.name ? b.desc.name : "?";
}

// Gives the layout of the tracked state, which use() changes before the barrier is recorded. The
// image is in this layout only once the batch is flushed, so callers flush first.
VkImageLayout layout_of(const TextureImpl& t, uint32_t mip) {
    return static_cast<VkImageLayout>(
        vk_state(t.mipStates[mip], format_info(t.desc.format).isDepth).layout);
}

VkClearValue clear_color(Format f, const float c[4]) {
    VkClearValue v{};
    if (is_integer_format(f)) {
        for (int i = 0; i < 4; ++i) {
            const float x = c[i];
            // Integer formats take the color as whole numbers, cut off at the ends of the range:
            // -3 gives 0, 2.7 gives 2 and 5e9 gives 0xFFFFFFFF. The limit as a float is 2^32, so
            // what reaches the cast from below it fits 32 bits.
            v.color.uint32[i] = x <= 0               ? 0u
                                : x >= 4294967295.0f ? 0xFFFFFFFFu
                                                     : static_cast<uint32_t>(x);
        }
    } else {
        for (int i = 0; i < 4; ++i) v.color.float32[i] = c[i];
    }
    return v;
}

} // namespace

// The batch calls back into this object through the captured pointer, so a list has to stay at its
// address for as long as it lives.
CommandListImpl::CommandListImpl(DeviceImpl& d)
    : dev(d), batch([this](const std::vector<Barrier>& b) { issue(b); }) {}

// Starts a new recording. The undo log is cleared, not rolled back, so the state changes of the
// previous recording stand; a list that is dropped has to go through abandon first. The scope set
// pointer is likewise only forgotten here, not released.
void CommandListImpl::reset(size_t alloc, VkCommandBuffer commandBuffer) {
    cb = commandBuffer;
    allocator = alloc;
    recording = true;
    batch.clear();
    undo.clear();
    scratch_.clear();
    scopes.reset();
    scopeSet = nullptr;
    snapshots.clear();
    boundGraphics_ = boundCompute_ = current_ = nullptr;
    currentIsGraphics_ = false;
    // A fresh command buffer has no descriptor sets bound. With 0 here, the first draw or dispatch
    // sees a different heap version and binds one.
    heapVersion_ = 0;
    inPass_ = passActive_ = false;
    passes = barrierCalls = 0;
}

// For a list that will not run: the GPU never carries out its transitions, so the tracked states
// go back to what they were before recording. The scope set can return to the timer at once,
// without waiting for a fence, because nothing will write its queries.
void CommandListImpl::abandon() {
    if (scopeSet) dev.scopeTimer().release(scopeSet);
    scopeSet = nullptr;
    scopes.reset();
    batch.clear();
    undo.rollback();
    inPass_ = passActive_ = false;
}

void CommandListImpl::finish() {
    // The query copy and the final barrier may not stand inside a render pass instance, so the
    // pass ends first.
    suspendPass();
    inPass_ = false;
    // Transitions asked for after the last command, such as a back buffer's move to its present
    // state, have no later command to flush them.
    batch.flush();
    // Three scopes copy queries 0 to 5 as 48 bytes, 8 for each tick. The copy waits for its
    // queries to be available, so every scope has to be ended before finish: an open one has no
    // end timestamp to wait for.
    if (scopeSet && scopes.count() > 0)
        vkCmdCopyQueryPoolResults(cb, scopeSet->pool, 0, 2 * scopes.count(),
                                  scopeSet->readback->buffer, 0, 8,
                                  VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
    // What the list wrote becomes visible to the host once its fence value completes.
    auto mb = vk_init<VkMemoryBarrier2>(VK_STRUCTURE_TYPE_MEMORY_BARRIER_2);
    // All commands with any memory write as the source also covers the query copy above, so this
    // barrier has to come last.
    mb.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    mb.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    mb.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
    mb.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
    auto dep = vk_init<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    dep.memoryBarrierCount = 1;
    dep.pMemoryBarriers = &mb;
    vkCmdPipelineBarrier2(cb, &dep);
}

// Called by the batch's flush with at least one barrier. All of them go into a single
// vkCmdPipelineBarrier2, which sets no order among them; that is why the batch flushes before it
// takes a second transition of the same subresource.
void CommandListImpl::issue(const std::vector<Barrier>& barriers) {
    suspendPass(); // no barrier may stand inside a dynamic render pass instance
    std::vector<VkImageMemoryBarrier2> images;
    std::vector<VkBufferMemoryBarrier2> buffers;
    std::vector<VkMemoryBarrier2> memory;
    constexpr uint64_t kShaders = VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT |
                                  VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT |
                                  VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    for (const Barrier& b : barriers) {
        // A global memory barrier: the resource is not read, so the storage writes of the three
        // shader stages are ordered whichever buffer was given to uavBarrier.
        if (b.kind == Barrier::Kind::Uav) {
            auto m = vk_init<VkMemoryBarrier2>(VK_STRUCTURE_TYPE_MEMORY_BARRIER_2);
            m.srcStageMask = m.dstStageMask = kShaders;
            m.srcAccessMask = VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;
            m.dstAccessMask =
                VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;
            memory.push_back(m);
            continue;
        }
        if (b.image) {
            const auto* t = static_cast<const TextureImpl*>(b.resource);
            const bool depth = format_info(t->desc.format).isDepth;
            const VkStateInfo from = vk_state(b.before, depth), to = vk_state(b.after, depth);
            auto ib = vk_init<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
            ib.srcStageMask = from.stages;
            ib.srcAccessMask = from.access;
            ib.dstStageMask = to.stages;
            ib.dstAccessMask = to.access;
            ib.oldLayout = static_cast<VkImageLayout>(from.layout);
            ib.newLayout = static_cast<VkImageLayout>(to.layout);
            // No queue family takes over ownership; the barrier only changes layout and access.
            ib.srcQueueFamilyIndex = ib.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            ib.image = t->image;
            // Sub -1 becomes base mip 0 with all remaining mips; sub 2 becomes base mip 2 with a
            // count of 1.
            ib.subresourceRange = {t->aspect(), b.sub < 0 ? 0u : static_cast<uint32_t>(b.sub),
                                   b.sub < 0 ? VK_REMAINING_MIP_LEVELS : 1u, 0, 1};
            images.push_back(ib);
        } else {
            const auto* buf = static_cast<const BufferImpl*>(b.resource);
            const VkStateInfo from = vk_state(b.before, false), to = vk_state(b.after, false);
            auto bb = vk_init<VkBufferMemoryBarrier2>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2);
            bb.srcStageMask = from.stages;
            bb.srcAccessMask = from.access;
            bb.dstStageMask = to.stages;
            bb.dstAccessMask = to.access;
            bb.srcQueueFamilyIndex = bb.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            bb.buffer = buf->buffer;
            bb.size = VK_WHOLE_SIZE;
            buffers.push_back(bb);
        }
    }
    auto dep = vk_init<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    dep.memoryBarrierCount = static_cast<uint32_t>(memory.size());
    dep.pMemoryBarriers = memory.data();
    dep.bufferMemoryBarrierCount = static_cast<uint32_t>(buffers.size());
    dep.pBufferMemoryBarriers = buffers.data();
    dep.imageMemoryBarrierCount = static_cast<uint32_t>(images.size());
    dep.pImageMemoryBarriers = images.data();
    vkCmdPipelineBarrier2(cb, &dep);
    // Counts calls, not barriers: a batch of five adds one.
    ++barrierCalls;
}

// ---- uses ----

void CommandListImpl::use(Texture* texture, Use u, int32_t mip) {
    if (!texture) RHI_RULE("use: the texture is null");
    auto* t = static_cast<TextureImpl*>(texture);
    scratch_.clear();
    // The tracked states change here, at recording time, and the old ones go to the undo log. The
    // barrier itself waits in the batch for the next command that flushes, so several uses in a
    // row share one barrier call.
    track_mip_states(t->mipStates, resource_state(u), mip, t->desc.name, scratch_,
                     t->shared_from_this(), &undo);
    if (!scratch_.empty()) batch.addTransitions(t, true, scratch_);
    scratch_.clear();
}

void CommandListImpl::use(Buffer* buffer, Use u) {
    if (!buffer) RHI_RULE("use: the buffer is null");
    auto* b = static_cast<BufferImpl*>(buffer);
    // Buffers in other kinds of memory are not tracked: their state stays as it is and they get no
    // barrier.
    if (b->desc.memory != Memory::GpuOnly) return;
    const uint32_t s = resource_state(u);
    // An unchanged state adds no barrier, not even between two storage uses. Work that has to see
    // the writes of earlier storage work needs uavBarrier in between.
    if (s == b->state) return;
    scratch_.clear();
    scratch_.push_back({-1, b->state, s});
    // The old state has to be logged before the next line overwrites it. The log keeps a pointer
    // to the slot and only a weak reference to the buffer.
    undo.changed(b->shared_from_this(), &b->state, b->state);
    b->state = s;
    batch.addTransitions(b, false, scratch_);
    scratch_.clear();
}

void CommandListImpl::uavBarrier(Buffer* buffer) {
    batch.addUav(buffer);
}

// ---- bindings ----

void CommandListImpl::bind(const RootSig* rs, bool graphics) {
    (graphics ? boundGraphics_ : boundCompute_) = rs;
    // setConstants and setBuffer write by current_, so they follow whichever of graphics and
    // compute was bound last.
    current_ = rs;
    currentIsGraphics_ = graphics;
}

void CommandListImpl::setLayout(const Layout& layout) {
    // If an equal layout is already bound on this side, its root signature is kept and the lookup
    // is saved. current_ is still switched, since the other side may have been bound in between.
    const RootSig* bound = layout.graphics ? boundGraphics_ : boundCompute_;
    bind(bound && layouts_equal(bound->layout, layout) ? bound : dev.rootSigs->lookup(layout),
         layout.graphics);
}

void CommandListImpl::setPipeline(Pipeline& pipeline) {
    auto& p = static_cast<PipelineImpl&>(pipeline);
    // Binding a pipeline also selects its root signature. Push constant offsets come from the plan
    // of that signature, so constants and root buffers are to be set after this call.
    bind(p.rs, p.graphics);
    vkCmdBindPipeline(cb,
                      p.graphics ? VK_PIPELINE_BIND_POINT_GRAPHICS : VK_PIPELINE_BIND_POINT_COMPUTE,
                      p.pipeline);
}

void CommandListImpl::setConstants(uint8_t reg, const void* data, uint32_t count, uint32_t offset) {
    // The order matters: the plan is looked at only once a signature is known to be bound and the
    // register is below 32.
    if (!current_ || reg >= 32 || current_->plan.constantsSlot[reg] < 0)
        RHI_RULE("%s: register %u is not in layout '%s'", "setConstants", reg,
                 current_ ? current_->layout.name : "(none bound)");
    const int slot = current_->plan.constantsSlot[reg];
    const uint32_t have = current_->layout.slots[slot].count;
    // Compared by subtraction because offset + count could wrap in 32 bits. With 8 constants,
    // offset 6 and count 3, 3 > 2 raises.
    if (offset > have || count > have - offset)
        RHI_RULE("setConstants: values %u to %u are past the %u constants at register %u of "
                 "layout '%s'",
                 offset, offset + count, have, reg, current_->layout.name);
    if (count == 0) return;
    // offset and count are in 32-bit values, Vulkan wants bytes: offset 2 and count 3 write 12
    // bytes, starting 8 bytes into the slot.
    vkCmdPushConstants(cb, dev.pipelineLayout, VK_SHADER_STAGE_ALL,
                       current_->plan.offsets[slot] + 4 * offset, 4 * count, data);
}

void CommandListImpl::setBuffer(uint8_t reg, Buffer* buffer, uint64_t offset, bool storage) {
    // No bound signature and a register of 32 or more both end as -1, so they raise the same text
    // as a register the layout lacks.
    const int slot = current_ && reg < 32
                         ? (storage ? current_->plan.uavSlot[reg] : current_->plan.srvSlot[reg])
                         : -1;
    if (slot < 0)
        RHI_RULE("%s: register %u is not in layout '%s'", "setBuffer", reg,
                 current_ ? current_->layout.name : "(none bound)");
    // An offset equal to the size is refused too, as no byte is left to address. A null buffer
    // skips the test.
    if (buffer && offset >= buffer->desc.size)
        RHI_RULE("setBuffer: offset %llu is past the %llu bytes of buffer '%s'",
                 static_cast<unsigned long long>(offset),
                 static_cast<unsigned long long>(buffer->desc.size), name_of(*buffer));
    // A root buffer is its 64-bit GPU address in the push constants, with no descriptor. A null
    // buffer pushes 0 and its offset is ignored.
    const uint64_t address = buffer ? static_cast<BufferImpl*>(buffer)->address + offset : 0;
    vkCmdPushConstants(cb, dev.pipelineLayout, VK_SHADER_STAGE_ALL, current_->plan.offsets[slot], 8,
                       &address);
}

// ---- passes ----

void CommandListImpl::beginRendering(bool clear) {
    // Opens the render pass instance for the stored attachments. beginPass passes true; resumePass
    // passes false, so that a pass taken up again loads what it has drawn so far instead of
    // clearing it once more.
    VkRenderingAttachmentInfo colors[4] = {};
    uint32_t n = 0;
    // Color targets count up to the first empty entry; entry 4 is the depth target and is handled
    // apart.
    for (; n < 4 && attachments_[n].texture; ++n) {
        auto* t = static_cast<TextureImpl*>(attachments_[n].texture);
        VkRenderingAttachmentInfo& a = colors[n];
        a.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        a.imageView = t->attachmentView();
        // No transition is made here: the target has to be in its attachment state already,
        // through use() and a flush.
        a.imageLayout = layout_of(*t, 0);
        a.loadOp = clear && attachments_[n].load == LoadOp::Clear ? VK_ATTACHMENT_LOAD_OP_CLEAR
                                                                  : VK_ATTACHMENT_LOAD_OP_LOAD;
        // Storing is not optional, because the pass may be suspended at any barrier and resumed
        // with a load.
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.clearValue = clear_color(t->desc.format, attachments_[n].color);
    }
    auto depth = vk_init<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    auto stencil = vk_init<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    auto* d = static_cast<TextureImpl*>(attachments_[4].texture);
    if (d) {
        depth.imageView = d->attachmentView();
        depth.imageLayout = layout_of(*d, 0);
        depth.loadOp = clear && attachments_[4].load == LoadOp::Clear ? VK_ATTACHMENT_LOAD_OP_CLEAR
                                                                      : VK_ATTACHMENT_LOAD_OP_LOAD;
        depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        depth.clearValue.depthStencil.depth = attachments_[4].color[0];
        uint8_t s = 0;
        // The stencil value is the first byte of color[1] as it lies in memory, not a converted
        // float. Whoever fills the attachment has to copy the byte in: a 1.0f stored there reads
        // as stencil 0 on a little-endian machine.
        std::memcpy(&s, &attachments_[4].color[1], 1);
        depth.clearValue.depthStencil.stencil = s;
        // Same view, layout and load operation as depth; the copy is handed to Vulkan only for the
        // format that has stencil.
        stencil = depth;
    }
    auto ri = vk_init<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    ri.renderArea = {{0, 0}, passExtent_};
    ri.layerCount = 1;
    ri.colorAttachmentCount = n;
    ri.pColorAttachments = colors;
    ri.pDepthAttachment = d ? &depth : nullptr;
    ri.pStencilAttachment = d && d->desc.format == Format::D32S8 ? &stencil : nullptr;
    vkCmdBeginRendering(cb, &ri);
    passActive_ = true;
    // Resumed passes count as well: a pass interrupted once by a copy and then drawn to again adds
    // 2.
    ++passes;
}

void CommandListImpl::beginPass(const Attachment (&att)[5]) {
    // Flushed first so that the transitions of the targets are in place before the instance opens.
    // A pass still open is ended too, as instances cannot nest.
    batch.flush();
    suspendPass();
    uint32_t w = UINT32_MAX, h = UINT32_MAX;
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        attachments_[i] = att[i];
        // A gap ends the color targets: with 0 and 2 set and 1 empty, target 2 is dropped, and
        // then target 3 as well. The depth entry at i = 4 is left alone.
        if (i < 4 && i > 0 && !attachments_[i - 1].texture) attachments_[i].texture = nullptr;
        if (Texture* t = attachments_[i].texture) {
            const uint32_t usage = i < 4 ? UseRenderTarget : UseDepth;
            if (!(t->desc.usage & usage))
                RHI_RULE("beginPass: texture '%s' was not made for %s use", name_of(*t),
                         i < 4 ? "render-target" : "depth");
            // The pass covers what all targets share: a 1920 x 1080 color target with a 1024 x
            // 2048 depth target gives 1024 x 1080.
            w = std::min(w, t->desc.width);
            h = std::min(h, t->desc.height);
            any = true;
        }
    }
    // Past this test at least one target has replaced the UINT32_MAX start values, so the extent
    // is a real size.
    if (!any) RHI_RULE("beginPass: the pass has no target");
    passExtent_ = {w, h};
    inPass_ = true;
    beginRendering(true);
}

// Barriers still pending stay in the batch for the next command that flushes.
void CommandListImpl::endPass() {
    suspendPass();
    inPass_ = false;
}

// Ends only the Vulkan instance. inPass_ stays set, so the caller's pass is still begun and the
// next draw can open it again; calling this with no instance open does nothing.
void CommandListImpl::suspendPass() {
    if (!passActive_) return;
    vkCmdEndRendering(cb);
    passActive_ = false;
}

void CommandListImpl::resumePass() {
    if (inPass_ && !passActive_) beginRendering(false);
}

// Comes before copies, clears and query resets. The flush ends the pass only if it has a barrier
// to issue, hence the separate suspendPass for an empty batch.
void CommandListImpl::outsidePass() {
    batch.flush();
    suspendPass();
}

// Clears mip-level contents through a render pass instance that holds no draw: the load operation
// does the work and the store keeps it. The texture can thus stay in its attachment state. The
// caller has to be outside a pass; one that was suspended for this resumes at its next draw. These
// instances are not counted in passes.
void CommandListImpl::clearWithPass(TextureImpl* t, const VkClearValue& value, bool depthClear) {
    auto a = vk_init<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    a.imageView = t->attachmentView();
    a.imageLayout = layout_of(*t, 0);
    a.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    a.clearValue = value;
    auto ri = vk_init<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    ri.renderArea = {{0, 0}, {t->desc.width, t->desc.height}};
    ri.layerCount = 1;
    if (depthClear) {
        ri.pDepthAttachment = &a;
        // One attachment description serves both, since the clear value carries depth and stencil
        // together.
        if (t->desc.format == Format::D32S8) ri.pStencilAttachment = &a;
    } else {
        ri.colorAttachmentCount = 1;
        ri.pColorAttachments = &a;
    }
    vkCmdBeginRendering(cb, &ri);
    vkCmdEndRendering(cb);
}

void CommandListImpl::clearRenderTarget(Texture* texture, const float color[4]) {
    if (!texture || !(texture->desc.usage & UseRenderTarget))
        RHI_RULE("clearRenderTarget: texture '%s' was not made for render-target use",
                 texture ? name_of(*texture) : "(null)");
    // Runs ahead of clearWithPass because that reads the tracked layout, which holds only after
    // the flush.
    outsidePass();
    auto* t = static_cast<TextureImpl*>(texture);
    clearWithPass(t, clear_color(t->desc.format, color), false);
}

void CommandListImpl::clearDepthStencil(Texture* texture, float depth, uint8_t stencil) {
    if (!texture || !(texture->desc.usage & UseDepth))
        RHI_RULE("clearDepthStencil: texture '%s' was not made for depth use",
                 texture ? name_of(*texture) : "(null)");
    outsidePass();
    VkClearValue v{};
    v.depthStencil = {depth, stencil};
    clearWithPass(static_cast<TextureImpl*>(texture), v, true);
}

// ---- fixed-function state ----

void CommandListImpl::setViewport(const Viewport& v) {
    // Passed on as given: y is not flipped here.
    const VkViewport vp{v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth};
    vkCmdSetViewport(cb, 0, 1, &vp);
}

void CommandListImpl::setScissor(const Rect& r) {
    // Vulkan allows no negative scissor offset, so left and top are cut at 0 and the size is taken
    // from the cut edge: left -10 and right 100 give offset 0 and width 100. A right edge before
    // the left gives width 0.
    const int32_t l = std::max(r.left, 0), t = std::max(r.top, 0);
    const VkRect2D rect{{l, t},
                        {static_cast<uint32_t>(std::max(r.right - l, 0)),
                         static_cast<uint32_t>(std::max(r.bottom - t, 0))}};
    vkCmdSetScissor(cb, 0, 1, &rect);
}

void CommandListImpl::setStencilRef(uint8_t ref) {
    vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, ref);
}

void CommandListImpl::setBlendFactor(float f) {
    const float c[4] = {f, f, f, f};
    vkCmdSetBlendConstants(cb, c);
}

void CommandListImpl::setVertexBuffers(uint32_t first, const VertexBufferBinding* b,
                                       uint32_t count) {
    // The arrays below hold 8 entries, so this test has to precede the loop.
    if (count > 8) RHI_RULE("setVertexBuffers: at most 8 vertex buffers");
    if (count == 0) return;
    VkBuffer buffers[8];
    VkDeviceSize offsets[8], sizes[8], strides[8];
    for (uint32_t i = 0; i < count; ++i) {
        if (!b[i].buffer) RHI_RULE("setVertexBuffers: binding %u has no buffer", i);
        buffers[i] = static_cast<BufferImpl*>(b[i].buffer)->buffer;
        offsets[i] = b[i].offset;
        sizes[i] = b[i].size;
        strides[i] = b[i].stride;
    }
    // Strides are given at bind time, which Vulkan heeds only for pipelines made with a dynamic
    // vertex stride.
    vkCmdBindVertexBuffers2(cb, first, count, buffers, offsets, sizes, strides);
}

// Indices are read as 32-bit values whatever the buffer holds, and the unnamed last argument has
// no effect.
void CommandListImpl::setIndexBuffer(Buffer* buffer, uint64_t offset, uint32_t) {
    if (!buffer) RHI_RULE("setIndexBuffer: the buffer is null");
    vkCmdBindIndexBuffer(cb, static_cast<BufferImpl*>(buffer)->buffer, offset,
                         VK_INDEX_TYPE_UINT32);
}

// ---- draws and dispatches ----

void CommandListImpl::prepareDraw(bool graphics) {
    // The flush has to come before resumePass: issuing a barrier ends the open instance, so the
    // other way round the draw would land outside it.
    batch.flush();
    if (graphics) {
        if (!inPass_) RHI_RULE("draw: no pass is begun");
        resumePass();
    } else {
        suspendPass();
    }
    const uint64_t version = dev.heap->version();
    // A descriptor set is acquired only when the heap has changed since this list last bound one,
    // so draws with no heap change between them share a set. The id goes to snapshots, which
    // records every set the list uses.
    if (heapVersion_ != version) {
        size_t id = 0;
        uint64_t v = 0;
        VkDescriptorSet set = dev.heap->acquire(dev.completedValue(), v, id);
        snapshots.push_back(id);
        // Stores the version acquire reports rather than the one read above, so it matches the set
        // that is bound.
        heapVersion_ = v;
        // Vulkan keeps separate bindings for graphics and compute. Setting both lets later draws
        // and dispatches alternate under the one heapVersion_.
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, dev.pipelineLayout, 0, 1, &set,
                                0, nullptr);
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, dev.pipelineLayout, 0, 1, &set,
                                0, nullptr);
    }
}

void CommandListImpl::drawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex,
                                  uint32_t instanceCount, uint32_t firstInstance) {
    prepareDraw(true);
    // The argument order differs from this method's own: Vulkan takes instanceCount second and
    // baseVertex after firstIndex.
    vkCmdDrawIndexed(cb, indexCount, instanceCount, firstIndex, baseVertex, firstInstance);
}

void CommandListImpl::draw(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount,
                           uint32_t firstInstance) {
    prepareDraw(true);
    vkCmdDraw(cb, vertexCount, instanceCount, firstVertex, firstInstance);
}

void CommandListImpl::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    // Inside a pass this suspends the instance, and the next draw resumes it with its contents
    // loaded.
    prepareDraw(false);
    vkCmdDispatch(cb, x, y, z);
}

void CommandListImpl::executeIndirect(IndirectSignature& signature, uint32_t maxCount,
                                      Buffer& arguments, uint64_t offset) {
    auto& s = static_cast<IndirectImpl&>(signature);
    auto& args = static_cast<BufferImpl&>(arguments);
    // A command is its constants followed by the 20 bytes of Vulkan's indexed draw arguments: 4
    // constants give 36 bytes.
    const uint32_t stride = 4 * s.constantCount + 20;
    // The product is taken in 64 bits, as a large maxCount would wrap it in 32. Three commands of
    // 36 bytes at offset 0 need 108.
    if (offset + uint64_t{stride} * maxCount > args.desc.size)
        RHI_RULE(
            "executeIndirect: %u commands of %u bytes from offset %llu are past the %llu bytes "
            "of buffer '%s'",
            maxCount, stride, static_cast<unsigned long long>(offset),
            static_cast<unsigned long long>(args.desc.size), name_of(args));
    prepareDraw(true);
    // Indirect draws cannot set push constants: the constants register receives the address of
    // the first command, whose constants a shader finds at address + gl_DrawID x stride.
    const int slot = s.rs->plan.constantsSlot[s.reg];
    // The address takes 8 bytes, so the register needs room for two constants. It is pushed only
    // if the signature's own root signature is current, since the offset comes from that plan.
    if (slot >= 0 && s.rs->layout.slots[slot].count >= 2 && current_ == s.rs) {
        const uint64_t address = args.address + offset;
        vkCmdPushConstants(cb, dev.pipelineLayout, VK_SHADER_STAGE_ALL, s.rs->plan.offsets[slot], 8,
                           &address);
    }
    // Starts past the constants of the first command, 16 bytes for 4 of them; the stride then
    // skips those of each later one. There is no count buffer, so all maxCount commands are drawn.
    if (maxCount > 0)
        vkCmdDrawIndexedIndirect(cb, args.buffer, offset + 4 * s.constantCount, maxCount, stride);
}

// ---- copies ----

void CommandListImpl::copyBuffer(Buffer& dst, uint64_t dstOffset, Buffer& src, uint64_t srcOffset,
                                 uint64_t bytes) {
    // Each offset is tested before it is subtracted, so neither the sums nor the differences can
    // wrap.
    if (dstOffset > dst.desc.size || bytes > dst.desc.size - dstOffset ||
        srcOffset > src.desc.size || bytes > src.desc.size - srcOffset)
        RHI_RULE("copyBuffer: %llu bytes do not fit buffer '%s' or '%s'",
                 static_cast<unsigned long long>(bytes), name_of(dst), name_of(src));
    outsidePass();
    // Vulkan does not allow a region of size 0. The pending barriers have been issued by now all
    // the same.
    if (bytes == 0) return;
    const VkBufferCopy region{srcOffset, dstOffset, bytes};
    vkCmdCopyBuffer(cb, static_cast<BufferImpl&>(src).buffer, static_cast<BufferImpl&>(dst).buffer,
                    1, &region);
}

namespace {

VkBufferImageCopy copy_region(const TextureImpl& t, uint32_t mip, const CopyLayout& l, uint32_t x,
                              uint32_t y) {
    const FormatInfo fi = format_info(t.desc.format);
    VkBufferImageCopy r{};
    r.bufferOffset = l.offset;
    // Vulkan counts the row length in texels: a pitch of 256 bytes with 8-byte blocks 4 texels
    // wide is 32 blocks, or 128 texels. The 0 for a format without a block size avoids the
    // division.
    r.bufferRowLength = fi.bytesPerBlock ? l.rowPitch / fi.bytesPerBlock * fi.blockWidth : 0;
    r.bufferImageHeight = 0;
    // A buffer copy may name only one aspect, so for a depth format with stencil the depth alone
    // is copied.
    r.imageSubresource = {format_info(t.desc.format).isDepth
                              ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT)
                              : VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT),
                          mip, 0, 1};
    r.imageOffset = {static_cast<int32_t>(x), static_cast<int32_t>(y), 0};
    const uint32_t mw = std::max(1u, t.desc.width >> mip), mh = std::max(1u, t.desc.height >> mip);
    // A width of 0 selects the whole mip, and the height is then ignored; with a width given, the
    // height is used as it is.
    r.imageExtent = {l.width ? l.width : mw, l.width ? l.height : mh, 1};
    return r;
}

void check_copy(const char* op, const TextureImpl& t, uint32_t mip, const Buffer& b,
                const CopyLayout& l, const VkBufferImageCopy& r) {
    if (mip >= t.mipCount())
        RHI_RULE("%s: mip %u is past the %u mips of texture '%s'", op, mip, t.mipCount(),
                 name_of(t));
    const uint32_t mw = std::max(1u, t.desc.width >> mip), mh = std::max(1u, t.desc.height >> mip);
    const FormatInfo fi = format_info(t.desc.format);
    // Rounded up to whole blocks: 10 texels in blocks 4 high are 3 rows.
    const uint64_t rows = (r.imageExtent.height + fi.blockHeight - 1) / fi.blockHeight;
    const uint64_t rowBytes =
        uint64_t{(r.imageExtent.width + fi.blockWidth - 1) / fi.blockWidth} * fi.bytesPerBlock;
    // The last row needs only its own bytes, not a full pitch: 3 rows of 100 bytes at a pitch of
    // 256 end at 2 x 256 + 100 = 612 past the offset.
    const uint64_t end = l.offset + (rows ? (rows - 1) * l.rowPitch : 0) + rowBytes;
    if (r.imageOffset.x + r.imageExtent.width > mw || r.imageOffset.y + r.imageExtent.height > mh ||
        l.rowPitch < rowBytes || end > b.desc.size)
        RHI_RULE("%s: the copy does not fit texture '%s' or buffer '%s'", op, name_of(t),
                 name_of(b));
}

} // namespace

void CommandListImpl::copyBufferToTexture(Texture& dst, uint32_t mip, Buffer& src,
                                          const CopyLayout& layout, uint32_t x, uint32_t y) {
    auto& t = static_cast<TextureImpl&>(dst);
    // Tested before copy_region, which shifts the texture size by mip; a shift by 32 or more is
    // undefined.
    if (mip >= t.mipCount())
        RHI_RULE("copyBufferToTexture: mip %u is past the %u mips of texture '%s'", mip,
                 t.mipCount(), name_of(t));
    const VkBufferImageCopy r = copy_region(t, mip, layout, x, y);
    check_copy("copyBufferToTexture", t, mip, src, layout, r);
    outsidePass();
    vkCmdCopyBufferToImage(cb, static_cast<BufferImpl&>(src).buffer, t.image, layout_of(t, mip), 1,
                           &r);
}

void CommandListImpl::copyTexture(Texture& dst, uint32_t x, uint32_t y, Texture& src,
                                  const Rect* rect) {
    auto& d = static_cast<TextureImpl&>(dst);
    auto& s = static_cast<TextureImpl&>(src);
    VkImageCopy r{};
    // Only mip 0 of the first layer takes part, on both sides.
    r.srcSubresource = {s.aspect(), 0, 0, 1};
    r.dstSubresource = {d.aspect(), 0, 0, 1};
    // Without a rectangle the whole source is copied. Right and bottom are exclusive: left 10 and
    // right 30 copy 20 texels.
    int32_t l = 0, t = 0, rr = static_cast<int32_t>(s.desc.width),
            b = static_cast<int32_t>(s.desc.height);
    if (rect) {
        l = rect->left;
        t = rect->top;
        rr = rect->right;
        b = rect->bottom;
    }
    // The sign and order tests come first, so the later casts to unsigned see no negative value.
    // The sums are taken in 64 bits because x or y near the 32-bit limit would wrap.
    if (l < 0 || t < 0 || rr < l || b < t || static_cast<uint32_t>(rr) > s.desc.width ||
        static_cast<uint32_t>(b) > s.desc.height ||
        x + static_cast<uint64_t>(rr - l) > d.desc.width ||
        y + static_cast<uint64_t>(b - t) > d.desc.height)
        RHI_RULE("copyTexture: the rectangle does not fit texture '%s' or '%s'", name_of(d),
                 name_of(s));
    r.srcOffset = {l, t, 0};
    r.dstOffset = {static_cast<int32_t>(x), static_cast<int32_t>(y), 0};
    r.extent = {static_cast<uint32_t>(rr - l), static_cast<uint32_t>(b - t), 1};
    outsidePass();
    // An empty rectangle is allowed and copies nothing; Vulkan itself requires an extent above 0.
    if (r.extent.width == 0 || r.extent.height == 0) return;
    vkCmdCopyImage(cb, s.image, layout_of(s, 0), d.image, layout_of(d, 0), 1, &r);
}

void CommandListImpl::copyTextureToBuffer(Buffer& dst, const CopyLayout& layout, Texture& src,
                                          uint32_t mip) {
    auto& t = static_cast<TextureImpl&>(src);
    if (mip >= t.mipCount())
        RHI_RULE("copyTextureToBuffer: mip %u is past the %u mips of texture '%s'", mip,
                 t.mipCount(), name_of(t));
    // The region starts at texel 0, 0 of the mip; a smaller width and height in the layout read
    // just that corner.
    const VkBufferImageCopy r = copy_region(t, mip, layout, 0, 0);
    check_copy("copyTextureToBuffer", t, mip, dst, layout, r);
    outsidePass();
    vkCmdCopyImageToBuffer(cb, t.image, layout_of(t, mip), static_cast<BufferImpl&>(dst).buffer, 1,
                           &r);
}

// ---- timestamps and scopes ----

void CommandListImpl::writeTimestamp(TimestampSet& set, uint32_t index) {
    auto& t = static_cast<TimestampImpl&>(set);
    if (index >= t.count)
        RHI_RULE("writeTimestamp: index %u is past the %u timestamps of the set", index, t.count);
    outsidePass(); // the query is reset first, which no render pass instance may hold
    vkCmdResetQueryPool(cb, t.pool, index, 1);
    // With all commands as the stage, the timestamp is taken once the work recorded before it has
    // finished.
    vkCmdWriteTimestamp2(cb, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, t.pool, index);
}

void CommandListImpl::resolveTimestamps(TimestampSet& set, uint32_t first, uint32_t count) {
    auto& t = static_cast<TimestampImpl&>(set);
    if (first > t.count || count > t.count - first)
        RHI_RULE("resolveTimestamps: timestamps %u to %u are past the %u of the set", first,
                 first + count, t.count);
    if (count == 0) return;
    // Only the pass is ended. No tracked resource is touched, so pending barriers can wait for the
    // next command that flushes.
    suspendPass();
    // Query i lands at byte 8 x i of the readback buffer, so first = 5 starts at byte 40. The wait
    // bit means that each of these timestamps has to be written, or the copy never completes.
    vkCmdCopyQueryPoolResults(cb, t.pool, first, count, t.readback->buffer, uint64_t{first} * 8, 8,
                              VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
}

void CommandListImpl::beginScope(const char* name) {
    // Tested ahead of the acquire, so a scope over the limit does not take a query set.
    if (scopes.depth() >= kMaxScopeDepth || scopes.count() >= kMaxScopesPerList)
        scopes.begin(name); // raises the limit's text; nothing is recorded
    // The first scope of a list takes a set and resets its whole pool at once. Queries must be
    // reset before they are written, and not inside a pass; doing it here spares later scopes from
    // interrupting one.
    if (!scopeSet) {
        scopeSet = static_cast<ScopeSet*>(
            dev.scopeTimer().acquire([this] { return static_cast<void*>(dev.makeScopeSet()); }));
        outsidePass();
        vkCmdResetQueryPool(cb, scopeSet->pool, 0, 2 * kMaxScopesPerList);
    }
    // Barriers asked for before the scope are recorded ahead of its timestamp and so stay out of
    // its time.
    batch.flush();
    const uint32_t q = scopes.begin(name);
    vkCmdWriteTimestamp2(cb, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, scopeSet->pool, q);
}

void CommandListImpl::endScope() {
    // Raises if no scope is open, so past this line a beginScope has run and scopeSet is not null.
    const uint32_t q = scopes.end();
    // Barriers asked for within the scope are recorded before its end and count toward its time.
    batch.flush();
    vkCmdWriteTimestamp2(cb, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, scopeSet->pool, q);
}

} // namespace ostrel::rhi::vulkan
