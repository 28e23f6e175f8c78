// The CPU half of drawing a ZRA1 frame: the command-table walk that follows a ZRA1 VRAM image
// as the chip would and turns every drawing command into the GPU records the zra1 pass reads.
// Pure functions of their inputs; no GPU and no machine state.
#pragma once

#include "vtr/zra1.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kel::gfx {

// Local x, y; system clip x, y; user clip x0, y0, x1, y1 (the machine's record).
using Zra1ClipState = kel::vtr::Zra1ClipState;

// One drawing command (64 bytes, read by the shaders as a structured record).
struct Zra1Primitive {
    uint32_t kind = 0; // 0 textured quadrilateral, 1 flat quadrilateral, 2 line or polyline
    uint32_t drawMode = 0;
    uint32_t colour = 0;
    uint32_t textureAddress = 0; // bytes
    uint32_t textureWidth = 0;   // dots
    uint32_t textureHeight = 0;  // lines
    uint32_t flip = 0;           // bit 0 horizontal, bit 1 vertical
    uint32_t reserved = 0;
    int32_t systemClip[4] = {}; // left, top, right, bottom
    int32_t userClip[4] = {};   // x0, y0, x1, y1
};
static_assert(sizeof(Zra1Primitive) == 64);

// One line the chip draws for a primitive (32 bytes).
struct Zra1Line {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t primitive = 0;
    uint32_t textureRow = 0;
    uint32_t gouraud0 = 0, gouraud1 = 0; // 15-bit colours at the first and the second end
};
static_assert(sizeof(Zra1Line) == 32);

// Up to eight dots of one line (8 bytes). first = 0xFFFFFFFF marks a filled rectangle.
struct Zra1Chunk {
    uint32_t line = 0;
    uint32_t first = 0;
};
static_assert(sizeof(Zra1Chunk) == 8);

inline constexpr uint32_t kFilledRectangle = 0xFFFFFFFFu;
inline constexpr uint32_t kZra1MaxCommands = 20000;
inline constexpr uint64_t kZra1ChunkLimit = 0x400000;

struct Zra1Walk {
    std::vector<Zra1Primitive> primitives;
    std::vector<Zra1Line> lines;
    std::vector<Zra1Chunk> chunks;
    uint64_t first3dChunk = ~uint64_t{0};
};

struct Zra1Point {
    int32_t x = 0, y = 0;
    bool operator==(const Zra1Point&) const = default;
};

// Walks the command table of a 512 KB ZRA1 VRAM image from the given start state.
Zra1Walk walk_zra1_commands(const uint8_t* vram, const Zra1ClipState& start);

// The point c steps from p towards q (the minor coordinate rounded to nearest, halves down).
Zra1Point step_point(Zra1Point p, Zra1Point q, int32_t c);
// Position j of 0..m when the values 0..d are spread over them (unsigned 32-bit arithmetic).
uint32_t span_value(uint32_t j, uint32_t m, uint32_t d);
// The 15-bit colour at position j of 0..m between colours s and e, channel by channel.
uint32_t gouraud_step(uint32_t s, uint32_t e, uint32_t j, uint32_t m);
// Appends the lines that fill quadrilateral a, b, c, d from edge a-d to edge b-c.
void quad_to_lines(Zra1Walk& walk, const Zra1Primitive& primitive, Zra1Point a, Zra1Point b,
                   Zra1Point c, Zra1Point d, const uint32_t* gouraud);
// Culls one line against the primitive's system clip and the bounds, else appends it and its
// chunks when they fit under the chunk limit.
void emit_zra1_line(Zra1Walk& walk, const Zra1Primitive& primitive, Zra1Point p1, Zra1Point p2,
                    uint32_t textureRow, uint32_t gouraud1, uint32_t gouraud2, int32_t rightBound,
                    int32_t bottomBound, uint64_t chunkLimit);

// What a walk does with the drawing commands it meets: the command's primitive (clip state
// filled in) with its four points (local coordinates added), the Gouraud colours or null, and
// for lines and polylines the number of segments (1: a-b; 4: a-b, b-c, c-d, d-a). Each call
// appends the primitive it draws with before its lines.
struct Zra1Drawer {
    virtual void quad(const Zra1Primitive& primitive, const Zra1Point points[4],
                      const uint32_t* gouraud) = 0;
    virtual void segments(const Zra1Primitive& primitive, const Zra1Point points[4], int count) = 0;

  protected:
    ~Zra1Drawer() = default;
};
// Follows the command table (end mark, skips, jumps with one return point, clip and local
// commands, the command limit) and hands every drawing command to the drawer.
void walk_zra1_table(const uint8_t* vram, const Zra1ClipState& start, Zra1Drawer& drawer);
// The table's control flow alone: visit(position, control) for every command read before the
// end mark (skipped ones included), then the next position by its jump mode.
void follow_zra1_table(const uint8_t* vram,
                       const std::function<void(uint32_t position, uint32_t control)>& visit);
// One command (its 32 bytes, big-endian, from VRAM or elsewhere) on the clip state: the user
// clip, system clip and local commands change it, drawing commands go to the drawer; a Gouraud
// table is read from the VRAM image.
void perform_zra1_command(const uint8_t* vram, const uint8_t* command, Zra1ClipState& state,
                          Zra1Drawer& drawer);

// Where the lines of a quadrilateral may lie and how its texture rows are spread: scaledRows
// takes row min(h - 1, (2v + 1) h / (2N + 2)) for every N.
struct Zra1LineBounds {
    int32_t right = 511, bottom = 255;
    uint64_t chunkLimit = kZra1ChunkLimit;
    bool scaledRows = false;
};
void quad_lines(Zra1Walk& walk, const Zra1Primitive& primitive, Zra1Point a, Zra1Point b,
                Zra1Point c, Zra1Point d, const uint32_t* gouraud, const Zra1LineBounds& bounds);

// ---- the walk at a picture's scale ----

// Native width w0 and height h0, output width w1 and height h1, frame-buffer width b in native
// dots (all above 0), the bounds of the scaled frame buffer and the chunk limit.
struct Zra1Scale {
    int32_t w0 = 320, h0 = 224, w1 = 320, h1 = 224, b = 512;
    int32_t rightBound = 511, bottomBound = 255;
    uint64_t chunkLimit = kZra1ChunkLimit;
    // The first (near) and the last (far) output pixel of native column x or row y.
    int32_t nearX(int32_t x) const;
    int32_t farX(int32_t x) const;
    int32_t nearY(int32_t y) const;
    int32_t farY(int32_t y) const;
};
Zra1Scale make_zra1_scale(int32_t w0, int32_t h0, int32_t w1, int32_t h1, int32_t b);

// The walk in output pixels of the scale: every native dot becomes its block of output pixels,
// flat axis-aligned rectangles one filled-rectangle record.
Zra1Walk walk_zra1_scaled(const uint8_t* vram, const Zra1Scale& scale, const Zra1ClipState& start);
// The primitive with both clip rectangles in output pixels.
Zra1Primitive scale_primitive(const Zra1Primitive& primitive, const Zra1Scale& scale);
// Vertex k (0 = a .. 3 = d) of the quadrilateral moved to the outer edge of its dot's block.
Zra1Point scale_vertex(const Zra1Point points[4], int k, const Zra1Scale& scale);
// A flat axis-aligned rectangle without Gouraud or mesh as one record; false when the
// quadrilateral is not one (the mapped points, the scaled primitive appended last).
bool emit_scaled_rectangle(Zra1Walk& walk, const Zra1Primitive& primitive,
                           const Zra1Point points[4], const Zra1Scale& scale);
// The scaled walk's emitters: a native quadrilateral (its primitive scaled and appended, then
// the rectangle shortcut or its lines), and count segments of a line or polyline.
void scaled_quad_to_lines(Zra1Walk& walk, const Zra1Primitive& native, const Zra1Point points[4],
                          const uint32_t* gouraud, const Zra1Scale& scale);
void scaled_lines(Zra1Walk& walk, const Zra1Primitive& native, const Zra1Point points[4], int count,
                  const Zra1Scale& scale);

} // namespace kel::gfx
