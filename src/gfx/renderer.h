// The picture renderer as the application and the tools see it, the records that cross it, and
// its factory. The one implementation draws through ostrel::rhi (gfx/rhi_renderer.h).
#pragma once

#include "gfx/picture.h"
#include "gfx/zra1_walk.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kel::gfx {

struct CapturedScene;
struct ScenePolygon;

// What the ZRA2 display is drawn from: the register block (288 bytes), ZRA2 VRAM (512 KB),
// colour RAM (4 KB) and the ZRA1 frame buffer (512 x 256 host-order dots) or null.
struct DisplayState {
    const uint8_t* registers = nullptr;
    const uint8_t* vram = nullptr;
    const uint8_t* colourRam = nullptr;
    const uint16_t* zra1Pixels = nullptr;
};

// One ZRA1 frame: VRAM (512 KB, console order), erase/write word, the clip state at the start of
// the table, and the frame buffer before drawing (512 x 256 host-order dots) or null, in which
// case drawing starts from the erase/write word.
struct Zra1FrameRef {
    const uint8_t* vram = nullptr;
    uint16_t eraseWrite = 0;
    Zra1ClipState clip;
    const uint16_t* pixels = nullptr;
};

struct PresentOptions {
    int windowWidth = 0;
    int windowHeight = 0;
    double aspect = 4.0 / 3.0;
    bool integerScale = false;
    int hiddenTop = 0;
    int hiddenBottom = 0;
};

struct CrtParams {
    int mode = 0;
    int mask = 1;
    float strength = 0.7f;
    float refreshesPerField = 0.0f;
    float persistence = 0.3f;
    float brightness = 1.0f;
};

struct BeamParams {
    float phase = 0.0f;
    float span = 1.0f;
    bool late = false;
    int32_t index = 0;
};

struct OverlayPicture {
    int width = 0;
    int height = 0;
    const uint8_t* rgba = nullptr;
    float opacity = 1.0f;
};

struct FrameCounters {
    uint64_t pictures = 0;
    uint64_t firstSum = 0;
    uint64_t secondSum = 0;
    uint64_t nonZero = 0;
    uint64_t largest = 0;
};

struct DepthStats {
    int path = 2;
    uint64_t pictures = 0;
    uint64_t fragments = 0;
    uint64_t mostFragmentsPicture = 0;
    uint64_t mostFragmentsPixel = 0;
    uint64_t slowPixels = 0;
    uint64_t overflowPictures = 0;
    uint64_t fallbackCapacity = 0;
};

class Renderer {
  public:
    virtual ~Renderer() = default;
    virtual bool drawDisplay(const DisplayState& state, Rgb24Picture& out, std::string& error) = 0;
    virtual bool drawZra1Frame(const Zra1FrameRef& frame, std::vector<uint16_t>& pixels,
                               std::string& error, uint64_t* primitiveCount) = 0;
    virtual bool presentOriginal(void* window, const DisplayState& state,
                                 const PresentOptions& options, std::string& error) = 0;
    virtual bool readPresented(Rgb24Picture& out, std::string& error) = 0;
    virtual bool drawEnhanced(const DisplayState& state, const Zra1FrameRef* frame, uint64_t serial,
                              int width, int height, Rgb24Picture& out, std::string& error,
                              const CapturedScene* scene) = 0;
    virtual bool presentEnhanced(void* window, const DisplayState& state, const Zra1FrameRef* frame,
                                 uint64_t serial, int resolution, const PresentOptions& options,
                                 std::string& error, const CapturedScene* scene) = 0;
    virtual double gpuFrameMilliseconds() = 0;
    virtual FrameCounters frameCounters() = 0;
    virtual void resetFrameCounters() = 0;
    virtual void setModern(bool on) = 0;
    virtual void setExtraPolygons(const std::vector<ScenePolygon>& polygons) = 0;
    virtual int setDepthTest(int request) = 0;
    virtual void setTextureFilter(int filter, int anisotropy) = 0;
    virtual DepthStats depthStats() = 0;
    virtual void setCrt(const CrtParams& params) = 0;
    virtual void setDeferredPresent(bool on) = 0;
    virtual bool presentDeferred(std::string& error) = 0;
    virtual bool waitFrameLatency(int64_t& timeNs, bool& blocked) = 0;
    virtual void setBeam(const BeamParams& params) = 0;
    virtual bool redrawBeam(const BeamParams& params, std::string& error) = 0;
    virtual int hdrOutput() = 0;
    virtual bool crtPicture(const Rgb24Picture& picture, const Rgb24Picture* previous,
                            int nativeWidth, int nativeHeight, int outWidth, int outHeight,
                            const int rect[4], const CrtParams& crt, const BeamParams& beam,
                            Rgb24Picture& out, std::string& error) = 0;
    virtual bool boxPicture(const Rgb24Picture& picture, int outWidth, int outHeight,
                            const int rect[4], Rgb24Picture& out, std::string& error) = 0;
    virtual bool presentOverlay(void* window, int windowWidth, int windowHeight,
                                const OverlayPicture& overlay, std::string& error,
                                Rgb24Picture* shot) = 0;
};

// A renderer on the software device (warp) or the default one; null with the reason in error.
std::unique_ptr<Renderer> create_renderer(bool warp, std::string& error);

// The deleter the tools keep a renderer with.
struct delete_renderer {
    void operator()(Renderer* renderer) const { delete renderer; }
};

} // namespace kel::gfx
