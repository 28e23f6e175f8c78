// Device creation, buffers and textures on the software Vulkan driver.
#include "gpu_fixture.h"

namespace rhi_test {
namespace {

// The device under test is the default one from make_device, and the values checked here are what
// other tests lean on, such as the 28 heap entries that DescriptorSetsTakeHeapRanges fills.
TEST(GpuDevice, SoftwareAdapterWithValidation) {
    auto dev = make_device();
    EXPECT_EQ(dev->backend(), Backend::Vulkan);
    EXPECT_TRUE(dev->debugLayerEnabled());
    EXPECT_NE(dev->adapterName().find("llvmpipe"), std::string::npos) << dev->adapterName();
    EXPECT_EQ(dev->info().shaderModel, 0x65);
    EXPECT_GT(dev->info().timestampFrequency, 0u);
    EXPECT_FALSE(dev->info().rasterizerOrderedViews);
    EXPECT_EQ(dev->info().heapSize, 28u);
    EXPECT_TRUE(dev->formatSupports(Format::RGBA8, SupportSampled | SupportRenderTarget));
    EXPECT_TRUE(dev->formatSupports(Format::R16U, 0));
    // Asked last, so that a validation message raised by creating the device or by the queries
    // above fails the test too.
    EXPECT_TRUE(dev->takeDebugMessages().empty());
}

TEST(GpuDevice, AdapterChoice) {
    // The software driver is never a hardware adapter: an index or a name part finds none.
    for (const char* a : {"7", "llvmpipe", "1x"}) {
        DeviceOptions o;
        o.adapter = a;
        try {
            make_device(o);
            ADD_FAILURE() << a;
        } catch (const Error& e) {
            // The message must quote the option as it was given, so the expected text is built
            // around a.
            EXPECT_NE(std::string(e.what()).find(std::string("adapter '") + a +
                                                 "': no hardware adapter matches failed"),
                      std::string::npos)
                << e.what();
        }
    }
    // Two spellings of the same word must both be accepted, so the case of the letters does not
    // matter here.
    for (const char* a : {"WARP", "Warp"}) {
        DeviceOptions o;
        o.adapter = a;
        EXPECT_NO_THROW(make_device(o));
    }
}

TEST(GpuDevice, OptionsShapeTheInformation) {
    DeviceOptions o;
    // An override of 2 forces the stencil reference support on and 1 forces it off, whatever the
    // adapter itself reports.
    o.stencilRefOverride = 2;
    o.shaderModelCap = 0x65;
    EXPECT_TRUE(make_device(o)->info().shaderStencilRef);
    o.stencilRefOverride = 1;
    EXPECT_FALSE(make_device(o)->info().shaderStencilRef);
    // A cap of 0x60 lies below the required 6.5 (0x65), so creation must fail with kUnsupported
    // instead of giving a lesser device.
    o.shaderModelCap = 0x60;
    try {
        make_device(o);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.result, kUnsupported);
        EXPECT_NE(std::string(e.what()).find("the adapter lacks shader model 6.5"),
                  std::string::npos);
    }
    std::string text;
    auto dev = make_device();
    // A missing upscaler is no exception: the call returns null and puts the reason in text. The
    // second call must replace the first reason, since the whole string is compared.
    EXPECT_EQ(dev->createUpscaler(UpscalerKind::Fsr2, text), nullptr);
    EXPECT_EQ(text, "FSR 2 is not built into Tandrel yet");
    EXPECT_EQ(dev->createUpscaler(UpscalerKind::Dlss, text), nullptr);
    EXPECT_EQ(text, "DLSS is not built into Tandrel yet");
}

TEST(GpuDevice, LossIsReportedAndDestructionGoesOn) {
    auto dev = make_device();
    auto buf = dev->createBuffer(BufferDesc{64, Memory::Upload, 0, 0, "b"});
    // Everything after this runs on a lost device: waiting and submitting must throw, while
    // releasing resources and the device must not.
    ASSERT_TRUE(dev->simulateDeviceLoss());
    EXPECT_EQ(dev->removedReason(), kDeviceLost);
    try {
        dev->wait(1);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_TRUE(e.deviceLost);
        ASSERT_TRUE(e.report);
        // rfind with position 0 matches only at the start of the string, so this is a prefix test;
        // the other tests use it in the same way.
        EXPECT_EQ(e.report->rfind("the device was lost: VK_ERROR_DEVICE_LOST (-4)\n", 0), 0u)
            << *e.report;
        EXPECT_NE(e.report->find("DeviceOptions::gpuCrashReport"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("the wait for the GPU (the device was lost) failed"),
                  std::string::npos);
    }
    // A list that cannot be submitted puts the states it tracked back.
    TextureDesc td;
    td.usage = UseRenderTarget;
    td.name = "t";
    auto tex = dev->createTexture(td);
    CommandList* cl = dev->begin();
    // Changes the tracked state of the texture at recording time, before anything is submitted.
    // That change has to be undone when submit throws.
    cl->use(tex.get(), UseRenderTarget);
    EXPECT_THROW(dev->submit(cl), Error);
    EXPECT_EQ(static_cast<vulkan::TextureImpl*>(tex.get())->mipStates[0], StateCommon);
    EXPECT_EQ(dev->begin(), cl); // back in the pool
    // The list was begun again only to compare the pointer, so it is handed back before the device
    // goes.
    dev->abandon(cl);
    tex.reset();
    buf.reset();
    // Throws away what was noted up to here, so that the single entry expected below can only come
    // from destroying the device.
    vulkan::take_destructor_errors();
    // A destructor must not let the loss escape as an exception; it notes the error, and
    // take_destructor_errors hands it out.
    EXPECT_NO_THROW(dev.reset());
    const auto noted = vulkan::take_destructor_errors();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].rfind("~DeviceImpl: ", 0), 0u) << noted[0];
    EXPECT_NE(noted[0].find("VK_ERROR_DEVICE_LOST (-4)"), std::string::npos) << noted[0];
}

class GpuResources : public Gpu {};

TEST_F(GpuResources, BufferUploadCopyReadback) {
    std::vector<uint32_t> words(64);
    // The product wraps modulo 2^32. The multiplier is odd, so the 64 words all differ and a
    // shifted or partial copy cannot pass.
    for (uint32_t i = 0; i < 64; ++i) words[i] = i * 2654435761u;
    auto up = buffer(256, Memory::Upload, words.data());
    BufferDesc gd;
    gd.size = 256;
    gd.name = "gpu";
    auto gpu = dev->createBuffer(gd, words.data(), 256); // GpuOnly: the data is not copied
    EXPECT_EQ(gpu->mapped, nullptr);
    auto rb = buffer(256, Memory::Readback);
    CommandList* cl = dev->begin();
    cl->use(gpu.get(), UseCopyDst);
    cl->copyBuffer(*gpu, 0, *up, 0, 256);
    // The buffer was just written by a copy and is now read by one; the change of use puts the
    // second copy after the first.
    cl->use(gpu.get(), UseCopySrc);
    cl->copyBuffer(*rb, 0, *gpu, 0, 256);
    run(cl);
    EXPECT_EQ(std::memcmp(rb->mapped, words.data(), 256), 0);
}

TEST_F(GpuResources, UploadHoldsAtMostItsSize) {
    std::vector<uint8_t> data(200, 7);
    // 200 bytes are offered to a buffer of 100. The copy must stop at the size of the buffer, with
    // byte 99 as the last one written.
    auto b = dev->createBuffer(BufferDesc{100, Memory::Upload, 0, 0, "small"}, data.data(), 200);
    EXPECT_EQ(static_cast<uint8_t*>(b->mapped)[99], 7);
}

TEST_F(GpuResources, TextureRoundTrips) {
    struct Case {
        Format f;
        uint32_t bytes;
    } cases[] = {{Format::RGBA8, 4}, {Format::R16U, 2}, {Format::R32U, 4}};
    for (const Case& c : cases) {
        auto t = texture(c.f, 64, 64, UseSampled | UseCopyDst | UseCopySrc);
        std::vector<uint8_t> pixels(64 * 64 * c.bytes);
        // i * 31 alone repeats every 256 bytes, which is exactly one row of 64 RGBA8 pixels; i / 7
        // shifts each row, so mixed-up rows are noticed.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31 + i / 7);
        upload(*t, pixels.data());
        EXPECT_EQ(readback(*t), pixels) << static_cast<int>(c.f);
    }
}

TEST_F(GpuResources, RuleViolationsRaise) {
    TextureDesc d;
    d.format = Format::D32S8;
    d.mips = 2;
    d.name = "depth";
    try {
        dev->createTexture(d);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.result, kRuleBroken);
        EXPECT_EQ(std::string(e.what()).rfind(
                      "createTexture 'depth': a D32S8 texture has one mip, 2 asked failed: "
                      "VK_ERROR_UNKNOWN (-13) (",
                      0),
                  0u)
            << e.what();
    }
    // Without a name the same broken rule must still give an Error, so building the message has to
    // cope with null.
    d.name = nullptr;
    EXPECT_THROW(dev->createTexture(d), Error);
    TextureDesc m;
    // A mip count of 0 is taken as 1.
    m.mips = 0;
    EXPECT_EQ(std::static_pointer_cast<vulkan::TextureImpl>(dev->createTexture(m))->mipCount(), 1u);
    EXPECT_THROW(dev->createBuffer(BufferDesc{}), Error); // size 0

    auto set = dev->createDescriptorSet(5, "set");
    try {
        // Valid entries are 0 to 4. The texture is null as well, yet the error must be about the
        // index.
        set->set(5, nullptr, TextureView{}, ViewKind::Srv);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(
                      "DescriptorSet::set: index 5 is past the 5 entries of the set failed", 0),
                  0u);
    }
    EXPECT_THROW(set->setBuffer(5, nullptr, 1, 0, false), Error);
    EXPECT_THROW(dev->createDescriptorSet(0, "none"), Error);
    EXPECT_THROW(dev->copyLayout(Format::D32, 4, 4, 0), Error);
}

TEST_F(GpuResources, DescriptorSetsTakeHeapRanges) {
    // Three sets of 9 take entries 0 to 26. Of 28 entries one is left, too few for a set of 2.
    auto a = dev->createDescriptorSet(9, "a");
    auto b = dev->createDescriptorSet(9, "b");
    auto c = dev->createDescriptorSet(9, "c");
    EXPECT_EQ(a->baseIndex(), 0u);
    EXPECT_EQ(b->baseIndex(), 9u);
    EXPECT_EQ(c->baseIndex(), 18u);
    EXPECT_THROW(dev->createDescriptorSet(2, "full"), Error);
    // Releasing b frees entries 9 to 17, and the next set that fits starts at the beginning of
    // that gap.
    b.reset();
    EXPECT_EQ(dev->createDescriptorSet(2, "again")->baseIndex(), 9u);
}

TEST_F(GpuResources, TextureViewsAreCached) {
    auto t = texture(Format::RGBA8, 8, 8, UseSampled, "mipped", 4);
    auto* ti = static_cast<vulkan::TextureImpl*>(t.get());
    TextureView all, mip0;
    mip0.mip = 0;
    // Equal view descriptions must return the same handle. Four calls in all ask for two different
    // views, hence the two cached entries.
    EXPECT_EQ(ti->view(all, false), ti->view(all, false));
    EXPECT_NE(ti->view(mip0, false), ti->view(all, false));
    EXPECT_EQ(ti->views.size(), 2u);
    TextureView past;
    // The texture has mips 0 to 3, so 4 is the first one past the end.
    past.mip = 4;
    EXPECT_THROW(ti->view(past, false), Error);
}

} // namespace
} // namespace rhi_test
