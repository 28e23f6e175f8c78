/*
 * Turns the chunks of a walk into dots, one chunk after another. A filled rectangle is written
 * straight from its primitive's colour. Another chunk stands for up to eight dots of a line:
 * dot_value makes the colour from texture and shading, LineGeometry places the dot, and kept
 * applies the clips before the write. Chunks share nothing but the pixels, where a later dot
 * overwrites an earlier one, so their order matters.
 */
#include "zra1_reference.h"

#include <algorithm>
#include <cstdlib>

namespace gfx_test {
namespace {

using kel::gfx::Zra1Line;
using kel::gfx::Zra1Primitive;

uint32_t rd8(const uint8_t* vram, uint32_t a) {
    const uint32_t word = a & 0x7FFFC;
    return vram[word + (a & 3)];
}
uint32_t rd16(const uint8_t* vram, uint32_t a) {
    return rd8(vram, a) << 8 | rd8(vram, a + 1);
}

// With more values than steps it takes the middle of each share: m = 3, d = 7 gives 1, 3, 5, 7.
// Otherwise j * d / m is rounded to the nearest value, halves down: m = 4, d = 2 gives 0, 0, 1, 1,
// 2.
uint32_t spread(uint32_t j, uint32_t m, uint32_t d) {
    // The span rule, unsigned 32-bit.
    if (d + 1 > m + 1) return (2 * j + 1) * (d + 1) / (2 * (m + 1));
    return m == 0 ? 0 : (2 * j * d + m - 1) / (2 * m);
}

struct Dot {
    int64_t x, y;
};

struct LineGeometry {
    int64_t x0, y0, sx, sy, major, minor;
    bool xMajor;
    // Steps on the minor axis after n major steps, halves rounded down; t(major) is exactly minor,
    // so the line ends on its end point.
    int64_t t(int64_t n) const {
        return major == 0 ? 0 : (2 * n * minor + major - 1) / (2 * major);
    }
    Dot at(int64_t n) const {
        return xMajor ? Dot{x0 + sx * n, y0 + sy * t(n)} : Dot{x0 + sx * t(n), y0 + sy * n};
    }
};

// The value of dot n of a line, or false when the texel drops it.
bool dot_value(const uint8_t* vram, const Zra1Primitive& p, const Zra1Line& l,
               const LineGeometry& g, uint32_t n, uint32_t& value) {
    if (p.kind != 0) {
        value = p.colour & 0xFFFF;
    } else {
        const uint32_t major = uint32_t(g.major), w = p.textureWidth;
        const uint32_t j = (p.flip & 1) ? major - n : n;
        uint32_t c = spread(j, major, w - 1);
        // A line shorter than the texture reads just the even columns here: 8 dots over w = 16
        // take 0, 2, .. 14.
        if ((p.drawMode & 0x1000) && major + 1 < w) c = 2 * spread(j, major, w / 2 - 1);
        const uint32_t e = c + w * l.textureRow;
        const uint32_t mode = (p.drawMode >> 3) & 7;
        bool endCode = false, clear = false;
        if (mode < 2) {
            const uint32_t byte = rd8(vram, p.textureAddress + e / 2);
            const uint32_t code = e % 2 == 0 ? byte >> 4 : byte & 15;
            endCode = code == 15;
            clear = code == 0;
            value = mode == 0 ? (p.colour & 0xFFF0) | code : rd16(vram, p.colour * 8 + code * 2);
        } else if (mode < 5) {
            const uint32_t byte = rd8(vram, p.textureAddress + e);
            // The end code and clear tests use the whole byte, not the masked one: in mode 2 the
            // byte 0xC0 is not clear although its masked bits are 0.
            const uint32_t mask = mode == 2 ? 0x3F : mode == 3 ? 0x7F : 0xFF;
            endCode = byte == 0xFF;
            clear = byte == 0;
            value = (p.colour & ~mask & 0xFFFF) | (byte & mask);
        } else {
            value = rd16(vram, p.textureAddress + 2 * e);
            endCode = value == 0x7FFF;
            clear = !(value & 0x8000);
        }
        if (endCode && !(p.drawMode & 0x80)) return false;
        if (clear && !(p.drawMode & 0x40)) return false;
    }
    if ((p.drawMode & 7) == 4 && (value & 0x8000)) {
        uint32_t out = 0x8000;
        for (int shift : {0, 5, 10}) {
            const uint32_t a = (l.gouraud0 >> shift) & 31, b = (l.gouraud1 >> shift) & 31;
            const uint32_t major = uint32_t(g.major);
            // Interpolates up from the smaller end, because spread takes an unsigned difference.
            const uint32_t gc =
                b >= a ? a + spread(n, major, b - a) : b + spread(major - n, major, a - b);
            // A shade of 16 leaves the channel as it is; 20 with shade 24 becomes 28.
            const int ch = std::clamp(int((value >> shift) & 31) - 16 + int(gc), 0, 31);
            out |= uint32_t(ch) << shift;
        }
        value = out;
    }
    return true;
}

// The system clip is cut to the 512 x 256 buffer, which keeps the index in put within range.
bool kept(const Zra1Primitive& p, Dot d) {
    if (d.x < std::max(p.systemClip[0], 0) || d.y < std::max(p.systemClip[1], 0) ||
        d.x > std::min(p.systemClip[2], 511) || d.y > std::min(p.systemClip[3], 255))
        return false;
    if (p.drawMode & 0x400) {
        const bool inside = p.userClip[0] <= d.x && d.x <= p.userClip[2] && p.userClip[1] <= d.y &&
                            d.y <= p.userClip[3];
        // Bit 9 set drops the dots inside the user clip, clear drops those outside.
        if (inside == bool(p.drawMode & 0x200)) return false;
    }
    if ((p.drawMode & 0x100) && ((d.x ^ d.y) & 1)) return false;
    return true;
}

} // namespace

void reference_zra1(const uint8_t* vram, const kel::gfx::Zra1Walk& walk,
                    std::vector<uint16_t>& pixels) {
    // Pixels of a buffer that already has this size stay, so the walk draws over them.
    pixels.resize(512 * 256);
    const auto put = [&](Dot d, uint32_t v) {
        pixels[size_t(d.y) * 512 + size_t(d.x)] = uint16_t(v);
    };
    for (const auto& chunk : walk.chunks) {
        const Zra1Line& l = walk.lines[chunk.line];
        const Zra1Primitive& p = walk.primitives[l.primitive];
        if (chunk.first == kel::gfx::kFilledRectangle) {
            for (int64_t y = l.y0; y <= l.y1; ++y)
                for (int64_t x = l.x0; x <= l.x1; ++x)
                    if (x >= 0 && x < 512 && y >= 0 && y < 256) put({x, y}, p.colour);
            continue;
        }
        const int64_t dx = int64_t(l.x1) - l.x0, dy = int64_t(l.y1) - l.y0;
        LineGeometry g{l.x0,
                       l.y0,
                       dx < 0 ? -1 : 1,
                       dy < 0 ? -1 : 1,
                       std::max(std::llabs(dx), std::llabs(dy)),
                       std::min(std::llabs(dx), std::llabs(dy)),
                       std::llabs(dx) >= std::llabs(dy)};
        for (uint32_t n = chunk.first; n < chunk.first + 8 && int64_t(n) <= g.major; ++n) {
            uint32_t value = 0;
            if (!dot_value(vram, p, l, g, n, value)) continue;
            const Dot q = g.at(n);
            if (kept(p, q)) put(q, value);
            // A diagonal step gets one more dot to close the corner: (0, 0) to (1, 1) adds (1, 0).
            // The previous dot comes from the geometry, so this also works at a chunk's first dot.
            if (n > 0 && g.major > 0 && p.kind != 2 && g.t(n) != g.t(n - 1)) {
                const Dot prev = g.at(n - 1);
                const Dot gap = g.sx == g.sy ? Dot{q.x, prev.y} : Dot{prev.x, q.y};
                if (kept(p, gap)) put(gap, value);
            }
        }
    }
}

} // namespace gfx_test
