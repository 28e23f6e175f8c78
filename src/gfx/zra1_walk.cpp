// The ZRA1 command-table walk. Coordinates are 32-bit and wrap: local coordinates are added in
// wrapping arithmetic, and differences between two points are taken the same way, so points
// that share one local offset keep their command's distances whatever the offset.
#include "gfx/zra1_walk.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

namespace kel::gfx {
namespace {

// Goes through unsigned arithmetic, where wrapping is defined; signed overflow would not be.
int32_t add32(int32_t a, int64_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
// The wrapped difference is returned in 64 bits, so taking the absolute value of the lowest 32-bit
// number cannot overflow. From 0x7FFFFFFF to 0x80000001 is 2.
int64_t diff32(int32_t to, int32_t from) {
    return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}
int64_t sign_of(int64_t v) {
    return v < 0 ? -1 : 1;
}

uint32_t be16(const uint8_t* vram, uint32_t address) {
    // Keeps the address even and inside 512 KB, so the second byte is in range too and higher
    // addresses wrap round.
    address &= 0x7FFFE;
    return uint32_t{vram[address]} << 8 | vram[address + 1];
}
// The low 13 bits of a vertex word as a signed number.
int32_t vertex13(uint32_t word) {
    // 0x0FFF is 4095, 0x1000 is -4096 and 0x1FFF is -1; the top three bits are ignored.
    const int32_t v = static_cast<int32_t>(word & 0x1FFF);
    return v >= 0x1000 ? v - 0x2000 : v;
}

} // namespace

// The dot c steps from p along the longer axis towards q. The shorter axis is rounded with halves
// going back towards p: from (0,0) to (4,2), step 1 gives (1,0) and step 3 gives (3,1). Started
// from (4,2), step 3 gives (1,1), so the starting end matters.
Zra1Point step_point(Zra1Point p, Zra1Point q, int32_t c) {
    const int64_t dx = diff32(q.x, p.x), dy = diff32(q.y, p.y);
    const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
    const int64_t sx = sign_of(dx), sy = sign_of(dy);
    if (ax >= ay) {
        // The guard covers p equal to q, where both lengths are zero.
        const int64_t m = ax == 0 ? 0 : (2 * int64_t{c} * ay + ax - 1) / (2 * ax);
        return {add32(p.x, sx * c), add32(p.y, sy * m)};
    }
    const int64_t m = (2 * int64_t{c} * ax + ay - 1) / (2 * ay);
    return {add32(p.x, sx * m), add32(p.y, sy * c)};
}

// Maps position j of 0 to m onto a value of 0 to d. With more values than positions it samples the
// middle of each share: m 3 and d 7 give 1, 3, 5, 7. Otherwise it rounds j * d / m with halves
// down and reaches both 0 and d.
uint32_t span_value(uint32_t j, uint32_t m, uint32_t d) {
    if (d + 1 > m + 1) return (2 * j + 1) * (d + 1) / (2 * (m + 1));
    if (m == 0) return 0;
    return (2 * j * d + m - 1) / (2 * m);
}

// Steps the three 5-bit channels separately. j must not exceed m, or m - j wraps.
uint32_t gouraud_step(uint32_t s, uint32_t e, uint32_t j, uint32_t m) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift <= 10; shift += 5) {
        const uint32_t a = (s >> shift) & 31, b = (e >> shift) & 31;
        const uint32_t low = std::min(a, b), d = a > b ? a - b : b - a;
        // A falling channel is counted from its low end, so both directions round alike. From 10
        // to 4 over 6 steps, j 2 becomes step 4 above 4, giving 8.
        const uint32_t step = b >= a ? j : m - j;
        out |= ((low + span_value(step, m, d)) & 31) << shift;
    }
    return out;
}

void emit_zra1_line(Zra1Walk& walk, const Zra1Primitive& primitive, Zra1Point p1, Zra1Point p2,
                    uint32_t textureRow, uint32_t gouraud1, uint32_t gouraud2, int32_t rightBound,
                    int32_t bottomBound, uint64_t chunkLimit) {
    const int32_t left = primitive.systemClip[0], top = primitive.systemClip[1];
    const int32_t right = primitive.systemClip[2], bottom = primitive.systemClip[3];
    // Drops a line whose bounding box misses the system clip or the picture. A line that passes is
    // stored whole, and the user clip is not tested here.
    if (std::max(p1.x, p2.x) < std::max(left, 0) ||
        std::min(p1.x, p2.x) > std::min(rightBound, right) ||
        std::max(p1.y, p2.y) < std::max(top, 0) ||
        std::min(p1.y, p2.y) > std::min(bottomBound, bottom))
        return;
    const uint64_t n = static_cast<uint64_t>(std::max(std::llabs(diff32(p2.x, p1.x)),
                                                      std::llabs(diff32(p2.y, p1.y)))) +
                       1;
    // 1 + n / 8 is at least the number of chunks needed; 16 dots count as 3 though 2 are pushed. A
    // line that does not fit is dropped whole, and a later, shorter one may still fit.
    if (walk.chunks.size() + 1 + n / 8 > chunkLimit) return;
    const uint32_t index = static_cast<uint32_t>(walk.lines.size());
    // Points to the last primitive pushed, so callers push the primitive before its lines.
    walk.lines.push_back({p1.x, p1.y, p2.x, p2.y, static_cast<uint32_t>(walk.primitives.size() - 1),
                          textureRow, gouraud1, gouraud2});
    // A chunk holds up to 8 dots: a line of 17 dots gets chunks starting at 0, 8 and 16.
    for (uint64_t first = 0; first < n; first += 8)
        walk.chunks.push_back({index, static_cast<uint32_t>(first)});
}

// Fills the shape with lines from edge a-d to edge b-c, one per dot of the longer edge; the
// shorter edge repeats points to keep pace.
void quad_lines(Zra1Walk& walk, const Zra1Primitive& primitive, Zra1Point a, Zra1Point b,
                Zra1Point c, Zra1Point d, const uint32_t* gouraud, const Zra1LineBounds& bounds) {
    const auto edge = [](Zra1Point from, Zra1Point to, int64_t& length, bool& reversed) {
        const int64_t dx = diff32(to.x, from.x), dy = diff32(to.y, from.y);
        length = std::max(std::llabs(dx), std::llabs(dy));
        // An edge is reversed when it runs negative along its longer axis. It is then stepped from
        // its other end, so that it passes through the same dots in either direction.
        reversed = (std::llabs(dx) >= std::llabs(dy) ? dx : dy) < 0;
    };
    int64_t l1 = 0, l2 = 0;
    bool r1 = false, r2 = false;
    edge(a, d, l1, r1);
    edge(b, c, l2, r2);
    const int64_t n = std::max(l1, l2);
    for (int64_t i = 0; i <= n; ++i) {
        const int64_t t1 = n == 0 ? 0 : (2 * i * l1 + n - (r1 ? 0 : 1)) / (2 * n);
        const int64_t t2 = n == 0 ? 0 : (2 * i * l2 + n - (r2 ? 0 : 1)) / (2 * n);
        const Zra1Point p1 = r1 ? step_point(d, a, static_cast<int32_t>(l1 - t1))
                                : step_point(a, d, static_cast<int32_t>(t1));
        const Zra1Point p2 = r2 ? step_point(c, b, static_cast<int32_t>(l2 - t2))
                                : step_point(b, c, static_cast<int32_t>(t2));
        uint32_t row = 0;
        if (primitive.kind == 0) {
            // A vertical flip counts the texture rows from the last line.
            const int64_t v = (primitive.flip & 2) ? n - i : i;
            const int64_t h = primitive.textureHeight;
            if (!bounds.scaledRows)
                row = span_value(static_cast<uint32_t>(v), static_cast<uint32_t>(n),
                                 primitive.textureHeight - 1);
            else if (h > 0)
                row = static_cast<uint32_t>(std::min(h - 1, (2 * v + 1) * h / (2 * n + 2)));
        }
        uint32_t g1 = 0, g2 = 0;
        if (gouraud) {
            // Colours run a to d and b to c. t1 and t2 are distances from a and b even on a
            // reversed edge, so no swap is needed.
            g1 = gouraud_step(gouraud[0], gouraud[3], static_cast<uint32_t>(t1),
                              static_cast<uint32_t>(l1));
            g2 = gouraud_step(gouraud[1], gouraud[2], static_cast<uint32_t>(t2),
                              static_cast<uint32_t>(l2));
        }
        emit_zra1_line(walk, primitive, p1, p2, row, g1, g2, bounds.right, bounds.bottom,
                       bounds.chunkLimit);
    }
}

void quad_to_lines(Zra1Walk& walk, const Zra1Primitive& primitive, Zra1Point a, Zra1Point b,
                   Zra1Point c, Zra1Point d, const uint32_t* gouraud) {
    quad_lines(walk, primitive, a, b, c, d, gouraud, {511, 255, kZra1ChunkLimit, false});
}

// Clip and local-coordinate commands change the state and return, so they affect just the commands
// performed after them. A drawing command calls the drawer once.
void perform_zra1_command(const uint8_t* vram, const uint8_t* command, Zra1ClipState& state,
                          Zra1Drawer& drawer) {
    const auto word = [&](uint32_t offset) {
        return uint32_t{command[offset]} << 8 | command[offset + 1];
    };
    const uint32_t control = word(0);
    const uint32_t code = control & 15;
    int32_t v[8];
    // The eight vertex words fill bytes 12 to 27.
    for (int k = 0; k < 8; ++k) v[k] = vertex13(word(12 + 2 * k));
    enum { XA, YA, XB, YB, XC, YC, XD, YD };
    if (code == 8) {
        state.userClipX1 = v[XA];
        state.userClipY1 = v[YA];
        state.userClipX2 = v[XC];
        state.userClipY2 = v[YC];
        return;
    }
    if (code == 9) {
        // Vertex C gives the right and bottom edges; left and top are not set by the table.
        state.systemClipX = v[XC];
        state.systemClipY = v[YC];
        return;
    }
    if (code == 10) {
        state.localX = v[XA];
        state.localY = v[YA];
        return;
    }
    // Codes 3, 7 and 11 to 15 draw nothing.
    if (code == 3 || code > 6) return;
    Zra1Primitive p;
    p.kind = code <= 2 ? 0 : code == 4 ? 1 : 2;
    p.drawMode = word(4);
    p.colour = word(6);
    // Addresses count units of 8 bytes: 0x1000 means byte 0x8000.
    p.textureAddress = word(8) * 8;
    p.textureWidth = (command[10] & 0x3F) * 8u;
    p.textureHeight = command[11];
    p.flip = (control >> 4) & 3;
    p.systemClip[2] = state.systemClipX;
    p.systemClip[3] = state.systemClipY;
    p.userClip[0] = state.userClipX1;
    p.userClip[1] = state.userClipY1;
    p.userClip[2] = state.userClipX2;
    p.userClip[3] = state.userClipY2;
    uint32_t gouraud[4];
    const bool shaded = (p.drawMode & 7) == 4 && p.kind != 2;
    if (shaded) {
        // The four colours are read from VRAM now, and bit 15 is cleared to leave 15-bit colours.
        const uint32_t table = word(28) * 8;
        for (int k = 0; k < 4; ++k) gouraud[k] = be16(vram, table + 2 * k) & 0x7FFF;
    }
    const auto local = [&](int32_t x, int32_t y) {
        return Zra1Point{add32(x, state.localX), add32(y, state.localY)};
    };
    Zra1Point q[4];
    if (code == 0) {
        const int32_t w = static_cast<int32_t>(p.textureWidth);
        const int32_t h = static_cast<int32_t>(p.textureHeight);
        q[0] = local(v[XA], v[YA]);
        // Corners are inclusive, so a width of 16 at x 10 ends at 25.
        q[1] = {add32(q[0].x, w - 1), q[0].y};
        q[2] = {add32(q[0].x, w - 1), add32(q[0].y, h - 1)};
        q[3] = {q[0].x, add32(q[0].y, h - 1)};
    } else if (code == 1) {
        // Zero takes A and C as corners. Otherwise B holds the size, and the low two bits place A
        // horizontally, the high two vertically.
        const uint32_t zoom = (control >> 8) & 15;
        int32_t left, top, right, bottom;
        if (zoom == 0) {
            left = v[XA], top = v[YA], right = v[XC], bottom = v[YC];
        } else {
            const int32_t w = v[XB], h = v[YB];
            // With A at 100 and a size of 40, value 2 centres on A (80 to 120), 3 ends at it (60
            // to 100), and others start there (100 to 140).
            left = (zoom & 3) == 2 ? v[XA] - w / 2 : (zoom & 3) == 3 ? v[XA] - w : v[XA];
            top = (zoom >> 2) == 2 ? v[YA] - h / 2 : (zoom >> 2) == 3 ? v[YA] - h : v[YA];
            right = left + w;
            bottom = top + h;
        }
        q[0] = local(left, top);
        q[1] = local(right, top);
        q[2] = local(right, bottom);
        q[3] = local(left, bottom);
    } else {
        for (int k = 0; k < 4; ++k) q[k] = local(v[2 * k], v[2 * k + 1]);
    }
    // Code 6 is the single segment a-b; code 5 is the closed outline.
    if (p.kind == 2)
        drawer.segments(p, q, code == 6 ? 1 : 4);
    else
        drawer.quad(p, q, shaded ? gouraud : nullptr);
}

void follow_zra1_table(const uint8_t* vram,
                       const std::function<void(uint32_t position, uint32_t control)>& visit) {
    uint32_t position = 0, returnPoint = 0;
    bool callPending = false;
    // The count bounds the walk when the table's jumps form a loop.
    for (uint32_t count = 0; count < kZra1MaxCommands; ++count) {
        const uint32_t control = be16(vram, position);
        // The end mark stops the walk before its command is visited. Commands with 0x4000 are
        // visited, so the visitor tests that bit itself.
        if (control & 0x8000) break;
        const uint32_t link = be16(vram, position + 2);
        visit(position, control);
        uint32_t next = position + 32;
        switch ((control >> 12) & 3) {
        case 1: next = link * 8; break;
        case 2:
            // There is one return point, so a call inside a call replaces it. A return with no
            // call pending goes on to the next command.
            returnPoint = position + 32;
            callPending = true;
            next = link * 8;
            break;
        case 3:
            if (callPending) {
                next = returnPoint;
                callPending = false;
            }
            break;
        default: break;
        }
        // Aligns to 32-byte commands and wraps within 512 KB.
        position = next & 0x7FFE0;
    }
}

void walk_zra1_table(const uint8_t* vram, const Zra1ClipState& start, Zra1Drawer& drawer) {
    // One state is carried through the whole walk, and the caller's start is not changed.
    Zra1ClipState state = start;
    follow_zra1_table(vram, [&](uint32_t position, uint32_t control) {
        if (!(control & 0x4000)) perform_zra1_command(vram, vram + position, state, drawer);
    });
}

Zra1Walk walk_zra1_commands(const uint8_t* vram, const Zra1ClipState& start) {
    struct Native final : Zra1Drawer {
        Zra1Walk walk;
        void quad(const Zra1Primitive& p, const Zra1Point q[4], const uint32_t* gouraud) override {
            walk.primitives.push_back(p);
            quad_to_lines(walk, p, q[0], q[1], q[2], q[3], gouraud);
        }
        void segments(const Zra1Primitive& p, const Zra1Point q[4], int count) override {
            walk.primitives.push_back(p);
            // Lines use the same 512 by 256 bounds and chunk limit as quad_to_lines.
            for (int k = 0; k < count; ++k)
                emit_zra1_line(walk, p, q[k], q[(k + 1) & 3], 0, 0, 0, 511, 255, kZra1ChunkLimit);
        }
    } native;
    walk_zra1_table(vram, start, native);
    return std::move(native.walk);
}

} // namespace kel::gfx
