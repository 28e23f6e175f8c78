// A device on the software Vulkan driver with the validation layer on: any validation message
// fails the test.
#pragma once

#include "rhi/vulkan/vk_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace rhi_test {

using namespace ostrel::rhi;

// The options come by value, so forcing the debug layer on leaves the caller's copy alone. An
// adapter the caller names is kept; an empty one becomes "warp".
inline std::unique_ptr<vulkan::DeviceImpl> make_device(DeviceOptions o = {}) {
    o.debugLayer = true;
    if (o.adapter.empty()) o.adapter = "warp";
    return std::make_unique<vulkan::DeviceImpl>(o);
}

inline std::string join(const std::vector<DebugMessage>& m) {
    std::string s;
    for (const auto& x : m) s += x.text + "\n";
    return s;
}

class Gpu : public ::testing::Test {
  protected:
    // Stops the test when the layer is absent: the check for an empty message list in TearDown
    // would then pass without having checked anything.
    void SetUp() override {
        dev = make_device();
        ASSERT_TRUE(dev->debugLayerEnabled()) << "the validation layer is not installed";
    }
    // GoogleTest calls TearDown even when SetUp failed or skipped, so dev can be null here, as
    // when a derived fixture skips before calling this SetUp.
    void TearDown() override {
        if (!dev) return;
        // Wait first, so that the messages are taken after submitted work has finished and while
        // the device still exists.
        dev->waitIdle();
        const auto messages = dev->takeDebugMessages();
        EXPECT_TRUE(messages.empty()) << join(messages);
        dev.reset();
        // Errors from the destruction itself can be read only after the reset, through a free
        // function, as the device is gone.
        EXPECT_TRUE(vulkan::take_destructor_errors().empty());
    }

    // Blocks until the submitted list has finished, so callers may read mapped memory or drop a
    // staging buffer as soon as it returns.
    void run(CommandList* cl) { dev->wait(dev->submit(cl)); }

    std::shared_ptr<Texture> texture(Format f, uint32_t w, uint32_t h, Use usage,
                                     const char* name = "test texture", uint32_t mips = 1) {
        TextureDesc d;
        d.format = f;
        d.width = w;
        d.height = h;
        d.mips = mips;
        d.usage = usage;
        d.name = name;
        return dev->createTexture(d);
    }

    std::shared_ptr<Buffer> buffer(uint64_t size, Memory m, const void* data = nullptr,
                                   const char* name = "test buffer") {
        BufferDesc d;
        d.size = size;
        d.memory = m;
        d.name = name;
        return dev->createBuffer(d, data, data ? size : 0);
    }

    // Writes tightly packed rows into mip 0 of a texture (left in copy-destination use).
    void upload(Texture& t, const void* pixels) {
        const CopyLayout l = dev->copyLayout(t.desc.format, t.desc.width, t.desc.height, 0);
        auto up = buffer(l.offset + l.size, Memory::Upload);
        const uint32_t row = format_info(t.desc.format).bytesPerBlock * t.desc.width;
        // Rows in the buffer start rowPitch bytes apart, the caller's rows only row bytes apart,
        // so each row is copied on its own.
        for (uint32_t y = 0; y < t.desc.height; ++y)
            std::memcpy(static_cast<uint8_t*>(up->mapped) + l.offset + uint64_t{y} * l.rowPitch,
                        static_cast<const uint8_t*>(pixels) + uint64_t{y} * row, row);
        CommandList* cl = dev->begin();
        cl->use(&t, UseCopyDst);
        cl->copyBufferToTexture(t, 0, *up, l);
        run(cl);
    }

    // Reads mip 0 of a texture back as tightly packed rows.
    std::vector<uint8_t> readback(Texture& t) {
        const CopyLayout l = dev->copyLayout(t.desc.format, t.desc.width, t.desc.height, 0);
        auto rb = buffer(l.offset + l.size, Memory::Readback);
        CommandList* cl = dev->begin();
        cl->use(&t, UseCopySrc);
        cl->copyTextureToBuffer(*rb, l, t, 0);
        run(cl);
        const uint32_t row = format_info(t.desc.format).bytesPerBlock * t.desc.width;
        std::vector<uint8_t> out(uint64_t{row} * t.desc.height);
        for (uint32_t y = 0; y < t.desc.height; ++y)
            std::memcpy(
                out.data() + uint64_t{y} * row,
                static_cast<const uint8_t*>(rb->mapped) + l.offset + uint64_t{y} * l.rowPitch, row);
        return out;
    }

    // Copies the bytes into real T objects instead of casting the pointer; trailing bytes that do
    // not fill a whole T are dropped.
    template <class T> std::vector<T> readback_as(Texture& t) {
        auto bytes = readback(t);
        std::vector<T> out(bytes.size() / sizeof(T));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
        return out;
    }

    std::unique_ptr<vulkan::DeviceImpl> dev;
};

} // namespace rhi_test
