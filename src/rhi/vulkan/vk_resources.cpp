// Buffers, textures and their views, the shader-visible descriptor heap, descriptor sets,
// timestamp sets and copy layouts on Vulkan.
#include "rhi/copy_layout.h"
#include "rhi/vulkan/vk_internal.h"

#include <algorithm>
#include <cstring>

namespace ostrel::rhi::vulkan {

namespace {

// Keeps a null name from reaching a %s in the rule messages; word is what the message shows
// instead.
const char* name_or(const char* name, const char* word) {
    return name ? name : word;
}

// Shared by the TextureImpl constructor and textureSize, so the size reported for a desc comes
// from the same create info that a real texture would use. Sampling and both copy directions are
// on for every texture; attachment and storage use must be asked for in d.usage.
VkImageCreateInfo image_info(const TextureDesc& d) {
    auto ii = vk_init<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    ii.imageType = VK_IMAGE_TYPE_2D;
    ii.format = static_cast<VkFormat>(vk_format(d.format));
    ii.extent = {d.width, d.height, 1};
    ii.mipLevels = d.mips ? d.mips : 1;
    ii.arrayLayers = 1;
    ii.samples = VK_SAMPLE_COUNT_1_BIT;
    ii.tiling = VK_IMAGE_TILING_OPTIMAL;
    ii.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
               VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (d.usage & UseRenderTarget) ii.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (d.usage & UseDepth) ii.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (d.usage & UseStorage) ii.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    ii.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ii.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return ii;
}

// Runs before any Vulkan call on both paths that take a TextureDesc. A mips of 0 passes every test
// here, because image_info turns it into 1.
void check_texture_desc(const TextureDesc& d) {
    const char* name = name_or(d.name, "?");
    if (d.format == Format::D32S8 && d.mips > 1)
        RHI_RULE("createTexture '%s': a D32S8 texture has one mip, %u asked", name, d.mips);
    if (format_info(d.format).bytesPerBlock == 0)
        RHI_RULE("createTexture '%s': the format is None", name);
    if (d.width == 0 || d.height == 0) RHI_RULE("createTexture '%s': the size is 0", name);
    // Counts the full mip chain by halving the longer side down to 1. For 256x64, s goes 256, 128
    // and so on to 1 in 8 steps, so levels ends at 9 and asking for 10 mips breaks the rule.
    uint32_t levels = 1;
    for (uint32_t s = std::max(d.width, d.height); s > 1; s >>= 1) ++levels;
    if (d.mips > levels)
        RHI_RULE("createTexture '%s': %u mips asked, a %ux%u texture has %u", name, d.mips, d.width,
                 d.height, levels);
}

} // namespace

// ---- buffers ----

BufferImpl::BufferImpl(DeviceImpl& device, const BufferDesc& d) : dev(device) {
    desc = d;
    if (d.size == 0) RHI_RULE("createBuffer '%s': the size is 0", name_or(d.name, "a buffer"));
    // A value outside the enum would match none of the tests below: it would ask for device-local
    // memory and yet take the branch for mapped kinds at the end.
    if (static_cast<uint8_t>(d.memory) > 2)
        RHI_RULE("createBuffer '%s': the memory kind %u is not defined",
                 name_or(d.name, "a buffer"), static_cast<unsigned>(d.memory));
    auto bi = vk_init<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bi.size = d.size;
    // Buffers carry every usage the backend may need, so a desc has no usage to declare. The
    // device address bit is also what allows the vkGetBufferDeviceAddress call further down.
    bi.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
               VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
               VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
               VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    RHI_CHECK(vkCreateBuffer(dev.device, &bi, nullptr, &buffer));
    // The destructor does not run when a constructor throws, so the buffer and its memory must be
    // released by hand here.
    try {
        VkMemoryRequirements req;
        vkGetBufferMemoryRequirements(dev.device, buffer, &req);
        // Device-local is the default for GpuOnly. Upload passes the same host-visible, coherent
        // flags twice, so it has no weaker choice. Readback asks for cached memory as well,
        // because CPU reads from uncached memory are slow, and its fallback drops just that flag.
        VkMemoryPropertyFlags want = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, fallback = 0;
        if (d.memory == Memory::Upload) {
            want = fallback =
                VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        } else if (d.memory == Memory::Readback) {
            want = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT |
                   VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
            fallback = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        }
        mem = dev.allocate(req, want, fallback, true, name_or(d.name, "a buffer"));
        RHI_CHECK(vkBindBufferMemory(dev.device, buffer, mem.memory, 0));
    } catch (...) {
        dev.freeMemory(mem);
        vkDestroyBuffer(dev.device, buffer, nullptr);
        throw;
    }
    dev.setName(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<uint64_t>(buffer), d.name);
    // The address may be queried only once memory is bound, so this has to stay after the try
    // block.
    auto ai = vk_init<VkBufferDeviceAddressInfo>(VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO);
    ai.buffer = buffer;
    address = vkGetBufferDeviceAddress(dev.device, &ai);
    // Only GpuOnly buffers honour initialUse. Upload and Readback buffers get a fixed state that
    // matches their one direction of travel, and these are the kinds that receive a mapped
    // pointer.
    if (d.memory == Memory::GpuOnly) {
        state = resource_state(d.initialUse);
    } else {
        state = d.memory == Memory::Upload ? StateGenericRead : StateCopyDst;
        mapped = mem.mapped;
    }
}

BufferImpl::~BufferImpl() {
    // Must come before the destroy: the heap tables store raw VkBuffer handles, and a later
    // ShaderHeap::write would otherwise hand a dead one to Vulkan.
    if (dev.heap) dev.heap->forget(*this);
    if (buffer) vkDestroyBuffer(dev.device, buffer, nullptr);
    dev.freeMemory(mem);
}

std::shared_ptr<Buffer> DeviceImpl::createBuffer(const BufferDesc& d, const void* data,
                                                 size_t dataSize) {
    // Initial data is copied through the mapping, so it applies to Upload and Readback buffers.
    // The copy is clamped to the smaller size: 300 bytes given for a 256-byte buffer copies 256,
    // and 100 bytes given copies 100 and leaves the rest unwritten.
    auto b = std::make_shared<BufferImpl>(*this, d);
    if (b->mapped && data && dataSize > 0)
        std::memcpy(b->mapped, data, std::min<uint64_t>(d.size, dataSize));
    return b;
}

// ---- textures ----

TextureImpl::TextureImpl(DeviceImpl& device, const TextureDesc& d, uint32_t state) : dev(device) {
    desc = d;
    check_texture_desc(d);
    const VkImageCreateInfo ii = image_info(d);
    // fp itself is not read. The call is made for its result, which fails for a format and usage
    // the device does not support, before an image exists that would need cleaning up.
    VkImageFormatProperties fp;
    RHI_CHECK(vkGetPhysicalDeviceImageFormatProperties(dev.physical, ii.format, ii.imageType,
                                                       ii.tiling, ii.usage, 0, &fp));
    RHI_CHECK(vkCreateImage(dev.device, &ii, nullptr, &image));
    try {
        VkMemoryRequirements req;
        vkGetImageMemoryRequirements(dev.device, image, &req);
        // The driver's figure, with its padding and alignment, not width times height times texel
        // size. sizeInBytes returns it.
        memSize = req.size;
        mem = dev.allocate(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, false,
                           name_or(d.name, "a texture"));
        RHI_CHECK(vkBindImageMemory(dev.device, image, mem.memory, 0));
        // One state per mip, all equal at first. The count is taken from ii and not from d, so a
        // desc with mips 0 still gets its one entry.
        mipStates.assign(ii.mipLevels, state);
        dev.setName(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<uint64_t>(image), d.name);
        dev.initImage(*this);
    } catch (...) {
        dev.freeMemory(mem);
        vkDestroyImage(dev.device, image, nullptr);
        image = VK_NULL_HANDLE;
        throw;
    }
}

TextureImpl::~TextureImpl() {
    // The heap tables hold only handles from views, so a texture that never had one cannot be in
    // them and the scan is skipped. forget compares those handles, so it has to run before they
    // are destroyed. The attachment view in target never enters the tables.
    if (dev.heap && !views.empty()) dev.heap->forget(*this);
    for (auto& v : views) vkDestroyImageView(dev.device, v.view, nullptr);
    if (target) vkDestroyImageView(dev.device, target, nullptr);
    if (image) vkDestroyImage(dev.device, image, nullptr);
    dev.freeMemory(mem);
}

uint64_t TextureImpl::sizeInBytes() {
    return memSize;
}

VkImageAspectFlags TextureImpl::aspect() const {
    // Both aspects together suit attachments. view() picks depth alone instead, since a view used
    // in a descriptor may name only one of the two.
    if (desc.format == Format::D32S8)
        return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    if (desc.format == Format::D32) return VK_IMAGE_ASPECT_DEPTH_BIT;
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

VkImageView TextureImpl::view(const TextureView& v, bool storage) {
    // Any negative mip means the whole chain. Folding them all to -1 lets -1 and -5 share one
    // cached view.
    const int8_t mip = v.mip < 0 ? int8_t{-1} : v.mip;
    if (mip >= 0 && static_cast<uint32_t>(mip) >= mipCount())
        RHI_RULE("DescriptorSet::set: mip %d is past the %u mips of texture '%s'", mip, mipCount(),
                 name_or(desc.name, "?"));
    // Views are made once per mip and storage pair and live as long as the texture, which is why
    // the heap tables can keep plain handles. The storage rule may follow this lookup because a
    // cached storage view has already passed it.
    for (const View& c : views)
        if (c.mip == mip && c.storage == storage) return c.view;
    if (storage && !(desc.usage & UseStorage))
        RHI_RULE("DescriptorSet::set: texture '%s' was not made for storage",
                 name_or(desc.name, "?"));
    auto vi = vk_init<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    vi.image = image;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = static_cast<VkFormat>(vk_format(desc.format));
    vi.subresourceRange.aspectMask =
        format_info(desc.format).isDepth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    vi.subresourceRange.baseMipLevel = mip >= 0 ? static_cast<uint32_t>(mip) : 0;
    // A storage view covers a single level even when no mip is named. For a 5-mip texture, a
    // sampled view with mip -1 spans levels 0 to 4, mip 2 gives level 2 alone, and a storage view
    // with mip -1 gives level 0.
    vi.subresourceRange.levelCount = storage || mip >= 0 ? 1 : mipCount();
    vi.subresourceRange.layerCount = 1;
    VkImageView out = VK_NULL_HANDLE;
    RHI_CHECK(vkCreateImageView(dev.device, &vi, nullptr, &out));
    // The order of this list matters for the heap's dummy textures: ShaderHeap::forget finds their
    // views by front() and back().
    views.push_back({mip, storage, out});
    return out;
}

// Made on first use and kept until the destructor. It covers mip 0 only, with depth and stencil
// together for D32S8.
VkImageView TextureImpl::attachmentView() {
    if (target) return target;
    auto vi = vk_init<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    vi.image = image;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = static_cast<VkFormat>(vk_format(desc.format));
    vi.subresourceRange = {aspect(), 0, 1, 0, 1};
    RHI_CHECK(vkCreateImageView(dev.device, &vi, nullptr, &target));
    return target;
}

std::shared_ptr<Texture> DeviceImpl::createTexture(const TextureDesc& d) {
    return std::make_shared<TextureImpl>(*this, d, resource_state(d.initialUse));
}

// Asks the driver from the create info alone, so no image is created and no memory is taken.
uint64_t DeviceImpl::textureSize(const TextureDesc& d) {
    check_texture_desc(d);
    const VkImageCreateInfo ii = image_info(d);
    auto ri = vk_init<VkDeviceImageMemoryRequirements>(
        VK_STRUCTURE_TYPE_DEVICE_IMAGE_MEMORY_REQUIREMENTS);
    ri.pCreateInfo = &ii;
    auto req = vk_init<VkMemoryRequirements2>(VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2);
    vkGetDeviceImageMemoryRequirements(device, &ri, &req);
    return req.memoryRequirements.size;
}

// ---- the descriptor heap ----

ShaderHeap::ShaderHeap(DeviceImpl& device, uint32_t entries, float maxAnisotropy)
    : dev(device), size(entries), ranges(entries) {
    struct S {
        VkFilter filter;
        VkSamplerMipmapMode mip;
        VkSamplerAddressMode address;
        bool aniso;
    };
    // The position in this table is the sampler's array index at kBindingSamplers, so reordering
    // it changes what shaders get. The rows form three pairs, nearest, linear and anisotropic,
    // each with clamp first and repeat second; index 3 is linear with repeat.
    const S kinds[6] = {
        {VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
         false},
        {VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_REPEAT, false},
        {VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
         false},
        {VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_REPEAT, false},
        {VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
         true},
        {VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_REPEAT, true},
    };
    try {
        for (int i = 0; i < 6; ++i) {
            auto si = vk_init<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
            si.magFilter = si.minFilter = kinds[i].filter;
            si.mipmapMode = kinds[i].mip;
            si.addressModeU = si.addressModeV = si.addressModeW = kinds[i].address;
            // With maxAnisotropy at 1 or below, samplers 4 and 5 still exist but act as plain
            // linear ones, so shader indices stay valid on such devices.
            si.anisotropyEnable = kinds[i].aniso && maxAnisotropy > 1 ? VK_TRUE : VK_FALSE;
            si.maxAnisotropy = si.anisotropyEnable ? maxAnisotropy : 1.0f;
            si.compareOp = VK_COMPARE_OP_NEVER;
            si.minLod = 0;
            si.maxLod = VK_LOD_CLAMP_NONE;
            si.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
            RHI_CHECK(vkCreateSampler(dev.device, &si, nullptr, &samplers[i]));
        }
        // The two sampled-image arrays split float from integer textures, because a shader's
        // declared component type must match the view's format. The samplers are passed as
        // immutable, which is why write() has no entry for them.
        const VkDescriptorSetLayoutBinding b[5] = {
            {kBindingTextures, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, size, VK_SHADER_STAGE_ALL,
             nullptr},
            {kBindingUTextures, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, size, VK_SHADER_STAGE_ALL,
             nullptr},
            {kBindingSamplers, VK_DESCRIPTOR_TYPE_SAMPLER, 6, VK_SHADER_STAGE_ALL, samplers},
            {kBindingImages, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, size, VK_SHADER_STAGE_ALL, nullptr},
            {kBindingBuffers, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, size, VK_SHADER_STAGE_ALL,
             nullptr},
        };
        auto li = vk_init<VkDescriptorSetLayoutCreateInfo>(
            VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        li.bindingCount = 5;
        li.pBindings = b;
        RHI_CHECK(vkCreateDescriptorSetLayout(dev.device, &li, nullptr, &setLayout));
    } catch (...) {
        // A throw here skips the destructor, so the samplers made so far are destroyed by hand;
        // the null test passes over those never reached.
        for (VkSampler s : samplers)
            if (s) vkDestroySampler(dev.device, s, nullptr);
        throw;
    }
}

// Must run before the first setTexture, setBuffer or acquire: until then the tables are empty,
// while write() tells Vulkan to read size entries from each. Filling every slot with a dummy means
// each descriptor is valid even if nothing was ever set there.
void ShaderHeap::makeDummies() {
    TextureDesc f;
    f.format = Format::RGBA8;
    f.initialUse = UseSampled;
    f.name = "empty float texture";
    dummyFloat = std::make_shared<TextureImpl>(dev, f, resource_state(UseSampled));
    TextureDesc u;
    u.format = Format::R32U;
    u.usage = UseStorage;
    u.initialUse = UseStorage;
    u.name = "empty unsigned texture";
    dummyUint = std::make_shared<TextureImpl>(dev, u, resource_state(UseStorage));
    BufferDesc bd;
    bd.size = 16;
    bd.name = "empty buffer";
    dummyBuffer = std::make_shared<BufferImpl>(dev, bd);
    // Image descriptors all name the GENERAL layout, so table entries need no update when a
    // texture's state changes.
    const VkDescriptorImageInfo fi{VK_NULL_HANDLE, dummyFloat->view(TextureView{}, false),
                                   VK_IMAGE_LAYOUT_GENERAL};
    // The sampled view of dummyUint has to be made before its storage view on the next statement.
    // forget relies on the first being views.front() and the second views.back().
    const VkDescriptorImageInfo ui{VK_NULL_HANDLE, dummyUint->view(TextureView{}, false),
                                   VK_IMAGE_LAYOUT_GENERAL};
    const VkDescriptorImageInfo si{VK_NULL_HANDLE, dummyUint->view(TextureView{}, true),
                                   VK_IMAGE_LAYOUT_GENERAL};
    textures_.assign(size, fi);
    utextures_.assign(size, ui);
    images_.assign(size, si);
    buffers_.assign(size, VkDescriptorBufferInfo{dummyBuffer->buffer, 0, VK_WHOLE_SIZE});
}

ShaderHeap::~ShaderHeap() {
    // Destroying a pool also frees the sets allocated from it, so the snapshots need no cleanup of
    // their own.
    for (VkDescriptorPool p : pools_) vkDestroyDescriptorPool(dev.device, p, nullptr);
    // reset() empties the pointer before the dummy's own destructor runs. If that destructor calls
    // back into forget, the null test there returns before touching the tables.
    dummyFloat.reset();
    dummyUint.reset();
    dummyBuffer.reset();
    // The layout goes before the samplers because it refers to them as immutable samplers.
    if (setLayout) vkDestroyDescriptorSetLayout(dev.device, setLayout, nullptr);
    for (VkSampler s : samplers)
        if (s) vkDestroySampler(dev.device, s, nullptr);
}

void ShaderHeap::setTexture(uint32_t i, TextureImpl* t, const TextureView& v, ViewKind kind) {
    VkDescriptorImageInfo info{VK_NULL_HANDLE, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL};
    // The view is created before the lock is taken. The dummy views asked for under the lock
    // already exist in their cache, so no Vulkan object is made while it is held.
    if (t) info.imageView = t->view(v, kind == ViewKind::Uav);
    std::lock_guard<std::mutex> g(lock_);
    if (kind == ViewKind::Uav) {
        if (!t) info.imageView = dummyUint->view(TextureView{}, true);
        images_[i] = info;
    } else {
        // An Srv write touches both sampled tables, so nothing stale is left in the one that does
        // not fit. Setting an R32U texture at slot 7 puts its view in utextures_[7] and the float
        // dummy in textures_[7]; a null texture puts a dummy in both. A Uav write changes images_
        // alone.
        const bool integer = t && is_integer_format(t->desc.format);
        textures_[i] = t && !integer ? info
                                     : VkDescriptorImageInfo{VK_NULL_HANDLE,
                                                             dummyFloat->view(TextureView{}, false),
                                                             VK_IMAGE_LAYOUT_GENERAL};
        utextures_[i] =
            integer ? info
                    : VkDescriptorImageInfo{VK_NULL_HANDLE, dummyUint->view(TextureView{}, false),
                                            VK_IMAGE_LAYOUT_GENERAL};
    }
    // Makes every existing snapshot out of date, so the next acquire has to supply a set with the
    // new contents.
    ++version_;
}

void ShaderHeap::setBuffer(uint32_t i, BufferImpl* b, uint64_t bytes) {
    std::lock_guard<std::mutex> g(lock_);
    // A null buffer resets the slot to the dummy, and bytes is then ignored.
    buffers_[i] = b ? VkDescriptorBufferInfo{b->buffer, 0, bytes}
                    : VkDescriptorBufferInfo{dummyBuffer->buffer, 0, VK_WHOLE_SIZE};
    ++version_;
}

void ShaderHeap::forget(const TextureImpl& t) {
    std::lock_guard<std::mutex> g(lock_);
    // Before makeDummies and during the heap's destruction there is nothing to replace an entry
    // with, so the call does nothing.
    if (!dummyFloat || !dummyUint) return;
    bool changed = false;
    auto scrub = [&](std::vector<VkDescriptorImageInfo>& table, VkImageView empty) {
        for (auto& e : table)
            for (const auto& v : t.views)
                if (e.imageView == v.view) {
                    e.imageView = empty;
                    changed = true;
                }
    };
    scrub(textures_, dummyFloat->views.front().view);
    scrub(utextures_, dummyUint->views.front().view);
    scrub(images_, dummyUint->views.back().view);
    // The version moves only when an entry was replaced. Otherwise destroying a texture that is in
    // no slot would force a full rewrite of a descriptor set.
    if (changed) ++version_;
}

void ShaderHeap::forget(const BufferImpl& b) {
    std::lock_guard<std::mutex> g(lock_);
    if (!dummyBuffer) return;
    bool changed = false;
    for (auto& e : buffers_)
        if (e.buffer == b.buffer) {
            // The whole entry is replaced, not just the handle, because the old range could be
            // larger than the 16-byte dummy.
            e = VkDescriptorBufferInfo{dummyBuffer->buffer, 0, VK_WHOLE_SIZE};
            changed = true;
        }
    if (changed) ++version_;
}

uint64_t ShaderHeap::version() {
    std::lock_guard<std::mutex> g(lock_);
    return version_;
}

// Called from acquire with lock_ held. It rewrites all four tables in full, so the set must not be
// in use by the GPU or by a command list being recorded.
void ShaderHeap::write(VkDescriptorSet set) {
    VkWriteDescriptorSet w[4] = {};
    const struct {
        uint32_t binding;
        VkDescriptorType type;
    } kinds[4] = {{kBindingTextures, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE},
                  {kBindingUTextures, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE},
                  {kBindingImages, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE},
                  {kBindingBuffers, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}};
    for (int k = 0; k < 4; ++k) {
        w[k].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        w[k].dstSet = set;
        w[k].dstBinding = kinds[k].binding;
        w[k].descriptorCount = size;
        w[k].descriptorType = kinds[k].type;
    }
    w[0].pImageInfo = textures_.data();
    w[1].pImageInfo = utextures_.data();
    w[2].pImageInfo = images_.data();
    w[3].pBufferInfo = buffers_.data();
    vkUpdateDescriptorSets(dev.device, 4, w, 0, nullptr);
}

// Returns a set that matches the current tables, trying three ways in turn: share a snapshot of
// the same version, rewrite an idle one, or allocate a new one. Each call must be paired with one
// releaseSnapshot on the returned id, or the snapshot can never be rewritten. The version handed
// back lets the caller notice later changes.
VkDescriptorSet ShaderHeap::acquire(uint64_t completed, uint64_t& version, size_t& id) {
    std::lock_guard<std::mutex> g(lock_);
    version = version_;
    for (size_t i = 0; i < snapshots_.size(); ++i) {
        // Sharing is fine even while the GPU reads this set, since its contents are not touched;
        // only the count of recordings goes up.
        if (snapshots_[i].version == version_) {
            ++snapshots_[i].recording;
            id = i;
            return snapshots_[i].set;
        }
    }
    size_t pick = snapshots_.size();
    // Both tests are needed: a list still recording has no submission value yet, so busyUntil
    // alone would miss it. With completed at 40, a snapshot with recording 0 and busyUntil 42 is
    // passed over, and one with busyUntil 39 is taken.
    for (size_t i = 0; i < snapshots_.size(); ++i)
        if (snapshots_[i].recording == 0 && snapshots_[i].busyUntil <= completed) {
            pick = i;
            break;
        }
    // pick equal to the size means no idle snapshot was found. It is also the index the new one
    // gets from push_back, so it stays valid below.
    if (pick == snapshots_.size()) {
        if (poolLeft_ == 0) {
            constexpr uint32_t kSets = 16;
            // Room for 16 full sets. Sampled images count twice because two bindings use that
            // type: with size 1000 a pool holds 32000 of them and 16000 storage images. Sets are
            // reused through snapshots and never returned, so poolLeft_ only falls until the next
            // pool is made.
            const VkDescriptorPoolSize sizes[4] = {
                {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 2 * size * kSets},
                {VK_DESCRIPTOR_TYPE_SAMPLER, 6 * kSets},
                {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, size * kSets},
                {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, size * kSets}};
            auto pi =
                vk_init<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
            pi.maxSets = kSets;
            pi.poolSizeCount = 4;
            pi.pPoolSizes = sizes;
            VkDescriptorPool pool;
            RHI_CHECK(vkCreateDescriptorPool(dev.device, &pi, nullptr, &pool));
            pools_.push_back(pool);
            poolLeft_ = kSets;
        }
        auto ai =
            vk_init<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        ai.descriptorPool = pools_.back();
        ai.descriptorSetCount = 1;
        ai.pSetLayouts = &setLayout;
        VkDescriptorSet set;
        RHI_CHECK(vkAllocateDescriptorSets(dev.device, &ai, &set));
        --poolLeft_;
        snapshots_.push_back({set, 0, 0, 0});
    }
    Snapshot& s = snapshots_[pick];
    write(s.set);
    // busyUntil is left alone: in a reused snapshot it is already at or below completed, and
    // releaseSnapshot only raises it.
    s.version = version_;
    s.recording = 1;
    id = pick;
    return s.set;
}

void ShaderHeap::releaseSnapshot(size_t id, uint64_t value) {
    std::lock_guard<std::mutex> g(lock_);
    if (id >= snapshots_.size()) return;
    Snapshot& s = snapshots_[id];
    if (s.recording) --s.recording;
    // Several lists may share a snapshot and be released out of order, so the highest value wins:
    // 12 followed by 10 keeps 12.
    s.busyUntil = std::max(s.busyUntil, value);
}

std::shared_ptr<DescriptorSet> DeviceImpl::createDescriptorSet(uint32_t entries, const char*) {
    // A set is a run of consecutive heap slots starting at base, not a Vulkan descriptor set of
    // its own. The name argument is unused.
    const uint32_t base = heap->allocateSet(entries);
    return std::make_shared<DescriptorSetImpl>(*heap, base, entries);
}

void DescriptorSetImpl::set(uint32_t index, Texture* texture, const TextureView& view,
                            ViewKind kind) {
    // Keeps the write inside this set's own slots. With base 100 and 8 entries, index 3 goes to
    // slot 103, while index 8 would land in a slot beyond the set.
    if (index >= entries)
        RHI_RULE("DescriptorSet::%s: index %u is past the %u entries of the set", "set", index,
                 entries);
    // setTexture treats whatever is not Uav as Srv, so an undefined kind has to be caught here.
    if (kind != ViewKind::Srv && kind != ViewKind::Uav)
        RHI_RULE("DescriptorSet::set: the view kind %u is neither Srv nor Uav",
                 static_cast<unsigned>(kind));
    heap.setTexture(base + index, static_cast<TextureImpl*>(texture), view, kind);
}

void DescriptorSetImpl::setBuffer(uint32_t index, Buffer* buffer, uint32_t count, uint32_t stride,
                                  bool) {
    if (index >= entries)
        RHI_RULE("DescriptorSet::%s: index %u is past the %u entries of the set", "setBuffer",
                 index, entries);
    // The product is taken in 64 bits, so two 32-bit factors cannot wrap. A stride of 0 counts as
    // 4 bytes: 10 elements give 40 bytes.
    uint64_t bytes = uint64_t{count} * (stride ? stride : 4u);
    // The size rule applies only to a real buffer; a null one clears the slot whatever count and
    // stride say. Zero bytes is refused because Vulkan does not accept an empty descriptor range.
    if (buffer && (bytes == 0 || bytes > buffer->desc.size))
        RHI_RULE("DescriptorSet::setBuffer: %u elements of %u bytes do not fit the %llu bytes of "
                 "the buffer",
                 count, stride ? stride : 4u, static_cast<unsigned long long>(buffer->desc.size));
    heap.setBuffer(base + index, static_cast<BufferImpl*>(buffer), bytes);
}

// ---- timestamps ----

TimestampImpl::TimestampImpl(DeviceImpl& device, uint32_t n) : dev(device), count(n) {
    if (n == 0) RHI_RULE("createTimestampSet: the count is 0");
    auto qi = vk_init<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
    qi.queryType = VK_QUERY_TYPE_TIMESTAMP;
    qi.queryCount = n;
    RHI_CHECK(vkCreateQueryPool(dev.device, &qi, nullptr, &pool));
    BufferDesc d;
    // Each timestamp is a 64-bit tick, so 32 queries need 256 bytes. readTimestamps indexes the
    // buffer by the same 8 bytes.
    d.size = uint64_t{n} * 8;
    d.memory = Memory::Readback;
    d.name = "timestamps";
    try {
        readback = std::make_shared<BufferImpl>(dev, d);
    } catch (...) {
        // The pool is already created and the destructor will not run, so it is destroyed here
        // before the error goes on.
        vkDestroyQueryPool(dev.device, pool, nullptr);
        throw;
    }
}

TimestampImpl::~TimestampImpl() {
    readback.reset();
    if (pool) vkDestroyQueryPool(dev.device, pool, nullptr);
}

std::shared_ptr<TimestampSet> DeviceImpl::createTimestampSet(uint32_t count) {
    return std::make_shared<TimestampImpl>(*this, count);
}

// Reads the mapped readback buffer and never the query pool, and it does not wait. The results
// must already have been copied there and the GPU work finished, or ticks receives older contents.
void DeviceImpl::readTimestamps(TimestampSet& set, uint32_t first, uint32_t count,
                                uint64_t* ticks) {
    auto& t = static_cast<TimestampImpl&>(set);
    // Written as a subtraction because first + count could wrap: 4 plus 0xFFFFFFFF gives 3 and
    // would pass. The first test keeps the subtraction from going below zero. A count of 0 with
    // first at the end is allowed and copies nothing.
    if (first > t.count || count > t.count - first)
        RHI_RULE("readTimestamps: timestamps %u to %u are past the %u of the set", first,
                 first + count, t.count);
    // Without coherent memory the CPU may still see old cache contents, so the range is
    // invalidated before the copy. Covering the whole allocation from offset 0 avoids having to
    // align the range to the device's atom size.
    if (!t.readback->mem.coherent) {
        auto range = vk_init<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
        range.memory = t.readback->mem.memory;
        range.size = VK_WHOLE_SIZE;
        RHI_CHECK(vkInvalidateMappedMemoryRanges(device, 1, &range));
    }
    std::memcpy(ticks, static_cast<const uint8_t*>(t.readback->mapped) + uint64_t{first} * 8,
                uint64_t{count} * 8);
}

// ---- copy layouts ----

CopyLayout DeviceImpl::copyLayout(Format format, uint32_t width, uint32_t height, uint64_t offset) {
    return copy_layout("copyLayout", format, width, height, offset);
}

void DeviceImpl::copyLayoutChain(Format format, uint32_t width, uint32_t height, uint32_t mips,
                                 uint64_t offset, CopyLayout* out) {
    // Only the low 16 bits of mips are passed on, so 0x10003 is handled as 3.
    copy_layout_chain("copyLayoutChain", format, width, height, mips & 0xFFFF, offset, out);
}

} // namespace ostrel::rhi::vulkan
