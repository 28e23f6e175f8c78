// The renderer on ostrel::rhi: one device, the pipelines of the native pictures, fixed buffers
// and textures made once, growable record buffers and one descriptor set.
#pragma once

#include "gfx/renderer.h"
#include "rhi/rhi.h"

#include <memory>
#include <string>

namespace kel::gfx {

// A device buffer and its upload buffer of one capacity.
struct GrowBuffer {
    std::shared_ptr<ostrel::rhi::Buffer> device;
    std::shared_ptr<ostrel::rhi::Buffer> upload;
    uint64_t capacity = 0;
};

// The capacity a GrowBuffer takes to hold n bytes: the smallest power of two not below n and
// not below 65536.
uint64_t grow_capacity(uint64_t n);

// KEL_GPU_CAPS: "sm65" caps the shader model at 6.5, "norov" forbids rasterizer-ordered views,
// "debug" turns the debug layer on, "gbv" the debug layer and GPU-based validation.
void apply_gpu_caps(const char* value, ostrel::rhi::DeviceOptions& options);
// KEL_DEPTH_TOL, read once per process with atof; 2.0 when unset.
double depth_tolerance();
// The environment switches read at construction.
struct FilterSwitches {
    bool dust = false;   // KEL_DUST_FILTER: on only when its first character is "1"
    bool plane = true;   // KEL_PLANE_FILTER: off only when its first character is "0"
    bool dither = false; // KEL_EDGE_DITHER: on only when its first character is "1"
};
FilterSwitches read_filter_switches();

class RhiRenderer final : public Renderer {
  public:
    RhiRenderer();
    ~RhiRenderer() override;
    bool init(bool warp, std::string& error);

    bool drawDisplay(const DisplayState& state, Rgb24Picture& out, std::string& error) override;
    bool drawZra1Frame(const Zra1FrameRef& frame, std::vector<uint16_t>& pixels, std::string& error,
                       uint64_t* primitiveCount) override;
    bool presentOriginal(void* window, const DisplayState& state, const PresentOptions& options,
                         std::string& error) override;
    bool readPresented(Rgb24Picture& out, std::string& error) override;
    bool drawEnhanced(const DisplayState& state, const Zra1FrameRef* frame, uint64_t serial,
                      int width, int height, Rgb24Picture& out, std::string& error,
                      const CapturedScene* scene) override;
    bool presentEnhanced(void* window, const DisplayState& state, const Zra1FrameRef* frame,
                         uint64_t serial, int resolution, const PresentOptions& options,
                         std::string& error, const CapturedScene* scene) override;
    double gpuFrameMilliseconds() override { return lastGpuMs_; }
    FrameCounters frameCounters() override { return counters_; }
    void resetFrameCounters() override { counters_ = {}; }
    void setModern(bool on) override { modern_ = on; }
    void setExtraPolygons(const std::vector<ScenePolygon>&) override {}
    int setDepthTest(int request) override;
    void setTextureFilter(int filter, int anisotropy) override;
    DepthStats depthStats() override { return depthStats_; }
    void setCrt(const CrtParams& params) override { crt_ = params; }
    void setDeferredPresent(bool on) override { deferPresent_ = on; }
    bool presentDeferred(std::string& error) override;
    bool waitFrameLatency(int64_t& timeNs, bool& blocked) override;
    void setBeam(const BeamParams& params) override { beam_ = params; }
    bool redrawBeam(const BeamParams& params, std::string& error) override;
    int hdrOutput() override { return -1; }
    bool crtPicture(const Rgb24Picture& picture, const Rgb24Picture* previous, int nativeWidth,
                    int nativeHeight, int outWidth, int outHeight, const int rect[4],
                    const CrtParams& crt, const BeamParams& beam, Rgb24Picture& out,
                    std::string& error) override;
    bool boxPicture(const Rgb24Picture& picture, int outWidth, int outHeight, const int rect[4],
                    Rgb24Picture& out, std::string& error) override;
    bool presentOverlay(void* window, int windowWidth, int windowHeight,
                        const OverlayPicture& overlay, std::string& error,
                        Rgb24Picture* shot) override;

    // For tests: the device, how many pipelines init made, the depth path.
    ostrel::rhi::Device* device() const { return device_.get(); }
    int pipelineCount() const;
    int depthPath() const { return depthPath_; }
    const FilterSwitches& filterSwitches() const { return filters_; }

  private:
    void beginFrame();
    void drawDisplayNative(ostrel::rhi::CommandList* cl, const DisplayState& state, int& width,
                           int& height);
    void ensureDisplayTexture(int width, int height);
    void ensureGrowBuffer(GrowBuffer& pair, uint64_t bytes, const char* name);
    void uploadBuffer(ostrel::rhi::CommandList* cl, ostrel::rhi::Buffer& device,
                      ostrel::rhi::Buffer& upload, uint64_t bytes, ostrel::rhi::Use readUse);
    std::shared_ptr<ostrel::rhi::Buffer> buffer(uint64_t size, ostrel::rhi::Memory memory,
                                                const char* name);
    void readDisplay(Rgb24Picture& out, int width, int height);
    uint64_t submitAndWait(ostrel::rhi::CommandList*& cl);

    std::unique_ptr<ostrel::rhi::Device> device_;
    // Pipelines.
    std::shared_ptr<ostrel::rhi::Pipeline> zra2_, zra1_, blit_;
    // Presentation state.
    bool presented_ = false;
    bool lastEnhanced_ = false;
    double lastAspect_ = 4.0 / 3.0;
    int lastWidth_ = 0, lastHeight_ = 0;
    CrtParams crt_;
    bool deferPresent_ = false;
    bool presentPending_ = false;
    BeamParams beam_;
    // Enhanced and modern state kept for the later passes.
    int textureFilter_ = 0, anisotropy_ = 8;
    FilterSwitches filters_;
    bool rasterizerOrderedViews_ = false;
    bool fallbackInUse_ = false;
    int depthPath_ = 1;
    uint64_t scaledLayerKey_ = ~uint64_t{0};
    DepthStats depthStats_;
    bool modern_ = false;
    FrameCounters counters_;
    double lastGpuMs_ = -1.0;
    // Buffers, textures and the descriptor set.
    std::shared_ptr<ostrel::rhi::Buffer> depthCountersReadback_;
    std::shared_ptr<ostrel::rhi::Buffer> zra2Vram_, zra2VramUp_, colourRam_, colourRamUp_,
        registers_, registersUp_, rbg0_, rbg0Up_, hudGrid_, hudGridUp_;
    std::shared_ptr<ostrel::rhi::Texture> spriteLayer_, keptPixels_;
    ostrel::rhi::CopyLayout spriteLayout_{};
    std::shared_ptr<ostrel::rhi::Buffer> spriteLayerUp_, keptPixelsUp_;
    std::shared_ptr<ostrel::rhi::DescriptorSet> set_;
    std::shared_ptr<ostrel::rhi::Buffer> zra1Vram_, zra1VramUp_;
    std::shared_ptr<ostrel::rhi::Texture> frameBuffer_;
    ostrel::rhi::CopyLayout frameLayout_{};
    std::shared_ptr<ostrel::rhi::Buffer> frameReadback_, frameUp_;
    GrowBuffer primitives_, lines_, chunks_, modernPolygons_;
    std::shared_ptr<ostrel::rhi::Texture> display_;
    ostrel::rhi::CopyLayout displayLayout_{};
    std::shared_ptr<ostrel::rhi::Buffer> displayReadback_;
    uint64_t lastFence_ = 0;
};

} // namespace kel::gfx
