// A renderer on the software Vulkan device with the validation layer on (KEL_GPU_CAPS=debug):
// any validation message fails the test.
#pragma once

#include "gfx/rhi_renderer.h"
#include "rhi/vulkan/vk_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace gfx_test {

// One renderer serves the whole suite, as shared; r is a borrowed pointer to it, so tests must not
// delete it and state left by one test reaches the next.
class RendererTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("KEL_GPU_CAPS", "debug", 1);
        shared = new kel::gfx::RhiRenderer();
        std::string error;
        if (!shared->init(true, error)) {
            delete shared;
            shared = nullptr;
            FAIL() << error;
        }
    }
    // The variable is process-wide, so it is removed for suites that create their own renderer.
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
        unsetenv("KEL_GPU_CAPS");
    }
    void SetUp() override {
        ASSERT_NE(shared, nullptr);
        // Without the layer no messages would arrive and TearDown's check would pass without
        // proving anything.
        ASSERT_TRUE(shared->device()->debugLayerEnabled())
            << "the validation layer is not installed";
        r = shared;
    }
    void TearDown() override {
        std::string text;
        for (const auto& m : r->device()->takeDebugMessages()) text += m.text + "\n";
        EXPECT_TRUE(text.empty()) << text;
    }
    kel::gfx::RhiRenderer* r = nullptr;
    static inline kel::gfx::RhiRenderer* shared = nullptr;
};

} // namespace gfx_test
