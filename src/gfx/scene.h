// The records a picture of the modern and the wide renderer is drawn from: the 184-byte polygon
// that the walks, the captured scene and the modern shaders share, and the captured scene the
// application builds once per presented field from the scene capture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kel::gfx {

// One polygon of the modern renderer (a GPU structured-buffer record, little-endian, 184 bytes).
struct ScenePolygon {
    // A, B, C, D: x, y, z, w. Flat polygons: screen x, minus screen y, 1, 0. Captured ones:
    // camera space (16.16 / 65536); vertex C's w is 1 for a polygon of a car.
    float vertices[4][4] = {};
    int32_t textured = 0;      // 0 textured (sprite), 1 untextured; -1 in a replacement list: drawn by nothing
    uint32_t drawMode = 0;
    uint32_t colour = 0;
    uint32_t textureAddress = 0; // bytes
    uint32_t textureWidth = 0;   // dots
    uint32_t textureHeight = 0;
    uint32_t flip = 0; // bit 0 horizontal, bit 1 vertical
    uint32_t gouraud = 0;         // 1: the four colours below apply
    uint32_t gouraudColours[4] = {}; // 15-bit colours of A, B, C, D
    float focal = 1.0f;           // 1 for flat polygons, 160 for captured ones
    float offsetX = 0.0f, offsetY = 0.0f; // screen offsets
    float nearDepth = 0.0f;       // captured: max(near z, 1) / 65536; flat: 0
    int32_t outClip[4] = {};      // output pixels, filled by the renderer
    uint32_t unused = 0;
    // 0 inactive, 1 active captured, 3 flat on pixel corners, 7 flat on pixel centres (bit 1
    // flat: no depth test, second pass only; bit 2: widened by half a dot in every pass).
    uint32_t state = 0;
    uint32_t key = 0;   // ZRA1 VRAM offset of the command it belongs to
    uint32_t order = 0; // place in the drawing order (sorted stably)
    int32_t nativeClip[4] = {}; // native pixels, inclusive: left, top, right, bottom
    uint32_t words[2] = {};     // from the captured item; words[0] > 0 as a float: ellipse half-axes
};
static_assert(sizeof(ScenePolygon) == 184);

// A ZRA1 command (big-endian, as in VRAM) to draw at a VRAM offset of the shown table.
struct SceneWideCommand {
    uint32_t offset = 0;
    std::array<uint8_t, 32> command{};
    std::array<uint8_t, 12> zero{};
};
static_assert(sizeof(SceneWideCommand) == 48);

// A rectangle of the display, inclusive, in dots.
struct HudRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const HudRect&) const = default;
};

// The wide picture of one presented field (reset: native width 320, all else 0 or empty).
struct CapturedScene {
    int32_t nativeWidth = 320;
    int32_t extraColumns = 0; // columns added on each side
    int32_t hudMode = 0;      // 0 race, 1 fixed, 2 stretch
    bool modern = false;      // polygons holds the modern renderer's polygons
    std::vector<ScenePolygon> polygons;
    uint64_t serial = 0; // never 0 once built: the renderer's cache identity
    std::vector<uint32_t> commandOffsets;
    std::vector<SceneWideCommand> wideBefore;
    std::vector<SceneWideCommand> wideAfter;
    int32_t layerMask = 0;
    std::vector<HudRect> hudRects;
    std::vector<int32_t> hudGrid; // 192 x 64 cells of 4 x 4 dots (0x3000), filled by the wide walk
    int32_t letterboxTop = 0;
    int32_t letterboxBottom = 0;
    std::array<int32_t, 4> classCounts{}; // HUD groups per anchor: left, centre, right, full width
};

inline constexpr uint32_t kHudGridCells = 0x3000;

} // namespace kel::gfx
