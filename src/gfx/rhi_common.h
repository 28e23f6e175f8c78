// The pieces the renderer's rhi_*.cpp files share: layouts and shaders, the ZRA1 frame buffer's
// sizes, attachments and row copies. Internal to the renderer; tests include rhi_renderer.h.
#pragma once

#include "gfx/picture.h"
#include "pellix_gfx_shaders.h"
#include "rhi/rhi.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace kel::gfx {

// A graphics layout of the given slots.
inline ostrel::rhi::Layout make_layout(const char* name,
                                       std::initializer_list<ostrel::rhi::LayoutSlot> slots) {
    ostrel::rhi::Layout l;
    l.name = name;
    l.graphics = true;
    for (const ostrel::rhi::LayoutSlot& s : slots) l.slots[l.slotCount++] = s;
    return l;
}

// Slot visibilities.
constexpr uint8_t kVertex = 1, kPixel = 2, kAll = 7;

// The ZRA1 chunks' layout, of zra1x and zra1xc: the scaled frame buffer's size (vertex stage),
// then VRAM, primitives, lines and chunks.
inline const ostrel::rhi::Layout kZra1xLayout =
    make_layout("zra1x", {{ostrel::rhi::SlotKind::RootConstants, 0, 4, kVertex},
                          {ostrel::rhi::SlotKind::RootSrv, 0, 0, kAll},
                          {ostrel::rhi::SlotKind::RootSrv, 1, 0, kAll},
                          {ostrel::rhi::SlotKind::RootSrv, 2, 0, kAll},
                          {ostrel::rhi::SlotKind::RootSrv, 3, 0, kAll}});

// One embedded shader (stage 0 vertex, 1 pixel).
inline ostrel::rhi::Shader shader(const char* name, uint8_t stage, const uint32_t* code,
                                  uint64_t size) {
    ostrel::rhi::Shader s;
    s.name = name;
    s.stage = stage;
    s.bytecode = code;
    s.size = size;
    return s;
}
// The embedded shader ident (pellix_gfx_shaders.h) under its debug name.
#define VS(debug, ident)                                                                           \
    ::kel::gfx::shader(debug, 0, ::kel::gfx::shaders::ident, ::kel::gfx::shaders::ident##_size)
#define PS(debug, ident)                                                                           \
    ::kel::gfx::shader(debug, 1, ::kel::gfx::shaders::ident, ::kel::gfx::shaders::ident##_size)

// The ZRA1 frame buffer: 512 x 256 dots of 16 bits.
constexpr uint32_t kFrameWidth = 512, kFrameHeight = 256, kFrameRowBytes = 1024;
// A buffer read by the vertex and the pixel stage.
constexpr ostrel::rhi::Use kReadAnyStage = ostrel::rhi::UseSampled | ostrel::rhi::UseNonPixelShader;
// A display texture: drawn into, sampled by the later passes and read back.
constexpr ostrel::rhi::Use kDisplayUse =
    ostrel::rhi::UseSampled | ostrel::rhi::UseRenderTarget | ostrel::rhi::UseCopySrc;

// Whether the texture exists at width x height.
inline bool has_size(const ostrel::rhi::Texture* texture, int width, int height) {
    return texture && texture->desc.width == uint32_t(width) &&
           texture->desc.height == uint32_t(height);
}

// A colour target kept as it is at the pass's start.
inline ostrel::rhi::Attachment kept_target(ostrel::rhi::Texture* texture) {
    ostrel::rhi::Attachment a;
    a.texture = texture;
    a.load = ostrel::rhi::LoadOp::Load;
    return a;
}
// A colour target cleared to opaque black.
inline ostrel::rhi::Attachment black_target(ostrel::rhi::Texture* texture) {
    ostrel::rhi::Attachment a;
    a.texture = texture;
    a.load = ostrel::rhi::LoadOp::Clear;
    a.color[3] = 1.0f;
    return a;
}

// A 512 x 256 frame of 16-bit dots into an upload buffer at its copy layout.
inline void copy_frame_rows(void* upload, const ostrel::rhi::CopyLayout& layout,
                            const uint16_t* pixels) {
    auto* up = static_cast<uint8_t*>(upload);
    for (uint32_t y = 0; y < kFrameHeight; ++y)
        std::memcpy(up + layout.offset + uint64_t{y} * layout.rowPitch, pixels + y * kFrameWidth,
                    kFrameRowBytes);
}

// A picture's RGB dots as opaque RGBA rows of the given pitch from base.
inline void copy_rgba_rows(uint8_t* base, uint64_t rowPitch, const Rgb24Picture& picture) {
    const uint8_t* in = picture.pixels.data();
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = base + uint64_t(y) * rowPitch;
        for (int x = 0; x < picture.width; ++x, in += 3) {
            row[4 * x] = in[0];
            row[4 * x + 1] = in[1];
            row[4 * x + 2] = in[2];
            row[4 * x + 3] = 255;
        }
    }
}

} // namespace kel::gfx
