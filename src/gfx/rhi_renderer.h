// The renderer on ostrel::rhi: one device, the pipelines of the native pictures, fixed buffers
// and textures made once, growable record buffers and one descriptor set.
#pragma once

#include "gfx/capture.h"
#include "gfx/present_fit.h"
#include "gfx/renderer.h"
#include "gfx/scene.h"
#include "rhi/rhi.h"
#include "rhi/swapchain.h"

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

// False with the reason unless the picture's data is width x height x 3 bytes (both above 0).
bool picture_size_ok(const Rgb24Picture& picture, std::string& error);

// The two pictures of crtPicture in one upload buffer: the second layout starts at the first's
// end rounded up to 65536 bytes.
struct CrtUpload {
    ostrel::rhi::CopyLayout layouts[2];
    uint64_t size = 0;
};
CrtUpload crt_upload_layouts(ostrel::rhi::Device& device, int width, int height);

// The scaled ZRA1 layer's cache key: the frame's serial; with a texture filter, XOR an FNV-1a
// hash of colour RAM (4096 bytes) and register bytes 14, 15, 224 to 231 and 240 to 247 (each
// part skipped when null), which the filtered layer's colours depend on.
uint64_t scaled_layer_key(uint64_t serial, int textureFilter, const uint8_t* colourRam,
                          const uint8_t* registers);

// The sizes of one enhanced picture: source sw x sh (native width plus the extra columns a
// side), target tw x th, frame-buffer width fw = max(sw, 512) and the scaled frame buffer
// W x H covering fw x 256 source dots.
struct EnhancedScale {
    int sw = 320, sh = 224, tw = 320, th = 224, fw = 512;
    int W = 512, H = 256;
    bool operator==(const EnhancedScale&) const = default;
};
EnhancedScale enhanced_scale(int nativeWidth, int nativeHeight, int extraColumns, int tw, int th);

// The target rows an enhanced picture draws when the present hides native rows t at the top and
// b at the bottom of sh (the picture th rows high): four native rows of margin each way, in
// target rows rounded up; band[1] = -1 when nothing is hidden or nothing is left.
void hidden_row_band(int hiddenTop, int hiddenBottom, int sh, int th, int band[2]);

// Drops a list that an error left unsubmitted.
void abandon_list(ostrel::rhi::Device* device, ostrel::rhi::CommandList*& cl);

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
    void setModern(bool on) override {
        if (on != modern_) scaledLayerKey_ = ~uint64_t{0};
        modern_ = on;
    }
    void setExtraPolygons(const std::vector<ScenePolygon>& polygons) override;
    int setDepthTest(int request) override;
    void setTextureFilter(int filter, int anisotropy) override;
    DepthStats depthStats() override;
    void setCrt(const CrtParams& params) override { crt_ = params; }
    void setDeferredPresent(bool on) override { deferPresent_ = on; }
    bool presentDeferred(std::string& error) override;
    bool waitFrameLatency(int64_t& timeNs, bool& blocked) override;
    void setBeam(const BeamParams& params) override { beam_ = params; }
    bool redrawBeam(const BeamParams& params, std::string& error) override;
    int hdrOutput() override;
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
    int textureFilter() const { return textureFilter_; }
    int anisotropy() const { return anisotropy_; }
    // The scaled ZRA1 layer alone for a source of nw + 2 x extra columns by nh dots at tw x th,
    // read back as W x H dots (the cache applies; key as drawScaledZra1 takes it), for a
    // captured scene when one is given; the fallback's counters are folded at its end.
    bool drawScaledLayer(const Zra1FrameRef& frame, uint64_t key, int nativeWidth, int nativeHeight,
                         int extraColumns, int tw, int th, std::vector<uint16_t>& out, int& width,
                         int& height, std::string& error, CapturedScene* scene = nullptr);
    // The swap chain's size, 0 x 0 without one.
    void swapchainSize(uint32_t& width, uint32_t& height) const {
        width = swapchain_ ? swapchain_->width() : 0;
        height = swapchain_ ? swapchain_->height() : 0;
    }

  private:
    void beginFrame();
    void drawDisplayNative(ostrel::rhi::CommandList* cl, const DisplayState& state, int& width,
                           int& height);
    // The ZRA2 uploads and the sprite layer (spriteFromFrame: the ZRA1 frame buffer as last
    // recorded, else the display state's pixels); whether there are sprites.
    bool uploadDisplay(ostrel::rhi::CommandList* cl, const DisplayState& state,
                       bool spriteFromFrame);
    // The zra2 pass into the native display texture.
    void drawZra2(ostrel::rhi::CommandList* cl, ostrel::rhi::Texture& target, int width, int height,
                  bool sprites);
    // The walk's three record lists into their growable buffers (when it has chunks) and the
    // frame's VRAM into "ZRA1 VRAM".
    void uploadWalk(ostrel::rhi::CommandList* cl, const Zra1FrameRef& frame, const Zra1Walk& walk);
    // The scaled ZRA1 layer into "scaled ZRA1 framebuffer" (entry 2) unless the cache holds it;
    // false when there is no frame or it has no VRAM (the display then has no ZRA1 layer).
    // scene: the captured scene of a wide picture (completed by the wide walk), or null.
    bool drawScaledZra1(ostrel::rhi::CommandList* cl, const Zra1FrameRef* frame, uint64_t key,
                        const EnhancedScale& scale, int extraColumns, CapturedScene* scene);
    // Modern polygons and depth (rhi_modern.cpp), recorded inside draw_scaled_zra1 after the
    // scaled frame buffer (and the colour layer when on) was prepared. wide: the wide walk's
    // records, already uploaded.
    void drawModernCaptured(ostrel::rhi::CommandList* cl, const Zra1Walk& wide,
                            const CapturedScene& scene, const EnhancedScale& scale,
                            bool colourLayer);
    void drawModernUncaptured(ostrel::rhi::CommandList* cl, const Zra1FrameRef& frame,
                              const EnhancedScale& scale, bool colourLayer);
    // One run of the current walk's chunks into the scaled frame buffer (and the colour layer),
    // inside a pass begun on it.
    void drawChunks(ostrel::rhi::CommandList* cl, uint64_t first, uint64_t count,
                    const EnhancedScale& scale, bool colourLayer);
    // Folds a pending fallback counter readback; true when the picture needed more fragments
    // than the buffer held (the next capacity is then raised).
    bool takeFallbackCounters();
    // Drops the fallback fragment buffer (its fragment size follows the texture filter).
    void dropFallbackBuffer();
    void ensureDisplayTexture(int width, int height);
    // An RGBA texture of width x height, set into descriptor entry `entry` unless it is -1, and
    // its copy layout when layout is not null.
    std::shared_ptr<ostrel::rhi::Texture> rgbaTexture(int width, int height, ostrel::rhi::Use usage,
                                                      const char* name, int entry = -1,
                                                      ostrel::rhi::CopyLayout* layout = nullptr);
    void ensureGrowBuffer(GrowBuffer& pair, uint64_t bytes, const char* name);
    void uploadBuffer(ostrel::rhi::CommandList* cl, ostrel::rhi::Buffer& device,
                      ostrel::rhi::Buffer& upload, uint64_t bytes, ostrel::rhi::Use readUse);
    std::shared_ptr<ostrel::rhi::Buffer> buffer(uint64_t size, ostrel::rhi::Memory memory,
                                                const char* name);
    // The native display's width x height dots read back at the end of the list, which is
    // submitted and waited for.
    void readBackDisplay(ostrel::rhi::CommandList*& cl, int width, int height, Rgb24Picture& out);
    // Submits the list (lastFence_ its fence); cl is null after.
    void submit(ostrel::rhi::CommandList*& cl);
    uint64_t submitAndWait(ostrel::rhi::CommandList*& cl);
    // The scissor of a picture width x height that draws only the hidden-row band when there is
    // one.
    ostrel::rhi::Rect bandScissor(int width, int height) const;
    // Presentation (rhi_present.cpp).
    void ensureSwapchain(void* window, int width, int height);
    bool beamOn() const { return crt_.mode == 1 && crt_.refreshesPerField > 0.0f; }
    void presentOrDefer();
    // The frame-latency wait before a present, unless waitFrameLatency made it since the last.
    void takeLatencyWait();
    // The native display (entry 1) into the rectangle of the pass begun on the target.
    void drawBlitPass(ostrel::rhi::CommandList* cl, const FitRect& rect, int targetWidth,
                      int targetHeight);
    void drawBoxPass(ostrel::rhi::CommandList* cl, uint32_t entry, const FitRect& rect,
                     int targetWidth, int targetHeight);
    // The ZRA1 frame's walk recorded into the 512 x 256 frame buffer.
    void recordZra1Frame(ostrel::rhi::CommandList* cl, const Zra1FrameRef& frame,
                         const Zra1Walk& walk);
    // The enhanced picture at width x height into "scaled ZRA2 display" (entry 3).
    void drawScaledDisplay(ostrel::rhi::CommandList* cl, const DisplayState& state,
                           const Zra1FrameRef* frame, uint64_t serial, int width, int height,
                           const CapturedScene* scene);
    // The enhanced picture (entry 3) into the rectangle of the pass begun on the target, as
    // presentEnhanced shows it; still: shown again under the settings menu (no beam).
    void drawPicturePass(ostrel::rhi::CommandList* cl, const FitRect& rect, int targetWidth,
                         int targetHeight, bool still = false);
    // The CRT pass into the rectangle of the pass begun on the target (rhi_crt.cpp).
    void drawCrtPass(ostrel::rhi::CommandList* cl, uint32_t current, uint32_t previous,
                     const FitRect& rect, int targetWidth, int targetHeight, int nativeWidth,
                     int nativeHeight, const CrtParams& crt, const BeamParams& beam);
    // The last presented picture and the settings menu over it (rhi_overlay.cpp).
    void drawOverlayPass(ostrel::rhi::CommandList* cl, ostrel::rhi::Texture* target,
                         int targetWidth, int targetHeight, const OverlayPicture& overlay,
                         bool usable);
    // How long a present waits at most for the swap chain to take another frame.
    static constexpr uint32_t kLatencyWaitMs = 100;
    // A picture as an RGBA texture in a descriptor entry, uploaded in the list from upload
    // (which the caller keeps until the list has run).
    std::shared_ptr<ostrel::rhi::Texture>
    uploadPicture(ostrel::rhi::CommandList* cl, const Rgb24Picture& picture, uint32_t entry,
                  const char* name, std::shared_ptr<ostrel::rhi::Buffer>& upload);
    // An off-screen colour target with its readback.
    struct Target {
        std::shared_ptr<ostrel::rhi::Texture> texture;
        ostrel::rhi::CopyLayout layout{};
        std::shared_ptr<ostrel::rhi::Buffer> readback;
    };
    Target makeTarget(int width, int height, const char* name);
    void readTexture(ostrel::rhi::Buffer& readback, const ostrel::rhi::CopyLayout& layout,
                     int width, int height, Rgb24Picture& out);

    std::unique_ptr<ostrel::rhi::Device> device_;
    // Pipelines.
    std::shared_ptr<ostrel::rhi::Pipeline> zra2_, zra1_, blit_, box_, crtPass_, overlay_, zra2x_,
        zra1x_, zra1Under_;
    // Presentation state: the swap chain and the window it was made for.
    std::unique_ptr<ostrel::rhi::Swapchain> swapchain_;
    void* swapWindow_ = nullptr;
    bool latencyWaitDone_ = false;
    FitRect presentRect_;
    int enhancedNativeWidth_ = 0, enhancedNativeHeight_ = 0;
    bool previousValid_ = false;
    std::shared_ptr<ostrel::rhi::TimestampSet> timestamps_;
    bool timestampsPending_ = false;
    bool presented_ = false;
    bool lastEnhanced_ = false;
    double lastAspect_ = 4.0 / 3.0;
    int lastWidth_ = 0, lastHeight_ = 0;
    CrtParams crt_;
    bool deferPresent_ = false;
    bool presentPending_ = false;
    BeamParams beam_;
    // The scene capture the enhanced pictures draw: the game's hooks reach it while the
    // renderer exists.
    SceneCapture capture_;
    // Enhanced and modern state kept for the later passes.
    int textureFilter_ = 0, anisotropy_ = 8;
    FilterSwitches filters_;
    bool rasterizerOrderedViews_ = false;
    bool fallbackInUse_ = false;
    int depthPath_ = 1;
    // The scaled-layer cache: the key (all ones: none), the scale and the hidden-row band it was
    // drawn with, whether it was drawn for a captured scene. The band: target rows top and
    // bottom (bottom -1: none).
    uint64_t scaledLayerKey_ = ~uint64_t{0};
    EnhancedScale scaledLayerScale_;
    int band_[2] = {0, -1};
    int scaledLayerBand_[2] = {0, -1};
    bool scaledLayerScene_ = false;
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
    std::shared_ptr<ostrel::rhi::Texture> scaledFrame_;
    // "ZRA1 colour layer" (entry 5): on with a texture filter when the modern polygons draw.
    std::shared_ptr<ostrel::rhi::Texture> colourLayer_;
    // The captured scene's identity the scaled layer was drawn for (serial 0: none).
    uint64_t scaledLayerSceneSerial_ = 0;
    int32_t scaledLayerSceneHud_ = 0, scaledLayerSceneWidth_ = 0;
    // The extra polygons of the modern walk (setExtraPolygons).
    std::vector<ScenePolygon> extraPolygons_;
    std::shared_ptr<ostrel::rhi::Texture> scaledDisplay_, previousDisplay_, boxSource_;
    ostrel::rhi::CopyLayout scaledLayout_{};
    std::shared_ptr<ostrel::rhi::Buffer> scaledReadback_;
    std::shared_ptr<ostrel::rhi::Texture> menu_;
    ostrel::rhi::CopyLayout menuLayout_{};
    std::shared_ptr<ostrel::rhi::Buffer> menuUp_;
    uint64_t lastFence_ = 0;
    // The wide display: its pipelines, the colour-layer decision of the last scaled ZRA1 layer
    // (set by drawScaledZra1 also when the cache holds the layer), the renderer's working copy
    // of a captured scene (the wide walk completes it), and the HUD grid and class counts the
    // wide walk gave the cached layer.
    std::shared_ptr<ostrel::rhi::Pipeline> zra2w_, zra2xc_, zra2wc_;
    bool colourLayerOn_ = false;
    CapturedScene sceneWork_;
    std::vector<int32_t> scaledLayerHudGrid_;
    std::array<int32_t, 4> scaledLayerClassCounts_{};

    // Modern polygons and depth (rhi_modern.cpp).
    void createModernPipelines();
    int modernPipelineCount() const;
    // "modern depth" holding bytes + 16 (the counters); grown, never shrunk.
    void ensureModernDepth(uint64_t bytes);
    // The fallback fragment buffer for a picture of so many pixels (three fragments a pixel, or
    // the last overflow's need), within the device's storage range.
    void ensureFallbackBuffer(uint64_t pixels);
    // Folds a pending sliver-scan readback into the frame counters.
    void takeSliverCounts();
    size_t modernPolygonLimit() const;
    void uploadModernPolygons(ostrel::rhi::CommandList* cl, std::vector<ScenePolygon>& list);
    void bindModern(ostrel::rhi::CommandList* cl, ostrel::rhi::Pipeline& pipeline,
                    const uint32_t constants[7], ostrel::rhi::Buffer* polygons, uint64_t offset,
                    bool colourLayer);
    void bindModernCaptured(ostrel::rhi::CommandList* cl, ostrel::rhi::Pipeline& pipeline,
                            const uint32_t constants[7], bool colourLayer);
    // The walked polygons bound from index first.
    void bindModernWalked(ostrel::rhi::CommandList* cl, ostrel::rhi::Pipeline& pipeline,
                          const uint32_t constants[7], size_t first, bool colourLayer);
    // The fallback's passes inside the pass begun on the scaled frame buffer: lists cleared, both
    // passes into the lists, the resolve (walked: the polygons bound from index first).
    void drawFallbackPasses(ostrel::rhi::CommandList* cl, uint32_t constants[7], uint32_t vertices,
                            const EnhancedScale& scale, bool colourLayer, size_t first,
                            bool walked);
    void copyFallbackCounters(ostrel::rhi::CommandList* cl, uint64_t offset);
    void beginModernPass(ostrel::rhi::CommandList* cl, bool colourLayer);

    std::shared_ptr<ostrel::rhi::Pipeline> zra1mFlat_, zra1m_, zra1mLists_, zra1mListsClear_,
        zra1mClear_, zra1mResolve_, zra1mBilinearFlat_, zra1mBilinear_, zra1mBilinearClear_,
        zra1mBilinearListsClear_, zra1mBilinearLists_, zra1mBilinearResolve_, zra1xc_, zra1mScan_,
        zra1mScanReset_;
    std::shared_ptr<ostrel::rhi::Buffer> modernDepth_, fallbackFragments_, sliverReadback_;
    // The device's storage-buffer range: every record buffer stays within it.
    uint64_t storageLimit_ = 0;
    // The fallback capacity in fragments and the capacity the last overflow asked for.
    uint64_t fallbackCapacity_ = 0, nextCapacity_ = 0;
    bool fallbackCheckPending_ = false, sliverPending_ = false, rovWarningShown_ = false;
    std::vector<ScenePolygon> walkedPolygons_, capturedPolygons_;
    size_t lastPolygonCount_ = 0;

  public:
    // For tests: the polygons of the last modern picture.
    size_t lastPolygonCount() const { return lastPolygonCount_; }
};

// The modern polygons' CPU side.
// The polygon's output clip rectangle from its inclusive native one at the picture's scale.
void scale_polygon_bounds(ScenePolygon& polygon, const EnhancedScale& scale);
// The scene's polygons whose state is not 0, with their scaled bounds, sorted stably by order;
// true when they had to be sorted.
bool captured_polygon_list(const std::vector<ScenePolygon>& scene, const EnhancedScale& scale,
                           std::vector<ScenePolygon>& out);
// How many leading polygons of a walked list are flat (state bit 1): drawn in one pass first.
size_t flat_polygon_count(const std::vector<ScenePolygon>& polygons);
// Bytes of a fallback fragment: 20 with a texture filter (the colour word), else 16.
uint64_t fallback_fragment_bytes(int textureFilter);
// The most fragments a fallback buffer holds within a storage range of so many bytes.
uint64_t fallback_fragment_limit(uint64_t storageBytes, int textureFilter);
// The capacity the fallback buffer is made with: three fragments a pixel or the last
// overflow's need, whichever is larger, at most the limit.
uint64_t fallback_capacity_for(uint64_t pixels, uint64_t nextCapacity, uint64_t limit);
// Folds one picture's counters (fragments, most in one pixel, pixels sorted the slow way);
// true when the picture needed more than the capacity (the next capacity is then 1.25 times
// its need).
bool fold_fallback_counters(DepthStats& stats, uint64_t& nextCapacity, uint64_t capacity,
                            const uint32_t counters[3]);
// Folds one sliver scan's two counts into the frame counters.
void fold_sliver_counts(FrameCounters& counters, uint32_t a, uint32_t b);

} // namespace kel::gfx
