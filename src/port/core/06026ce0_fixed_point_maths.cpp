// Module 0x06026CE0..0x06027EDE: fixed-point maths, matrix stacks, block copies and the
// ground samplers.
// Also used by the race and the modes.
#include "port/core/06026ce0_fixed_point_maths.h"

#include "port/compound_thunks.h"
#include "port/console_memory.h"
#include "port/core/06029740_polygon_pipeline.h"
#include "port/core/core_ram.h"
#include "port/core/maths_core.h"
#include "vtr/subframe.h"

#include <algorithm>

namespace kel::vtr {

using namespace mem;

namespace {

// ---- Matrix34 in console memory ----

u32 element(u32 m, unsigned r, unsigned k) {
    return m + 12 * r + 4 * k;
}
u32 translation(u32 m, unsigned r) {
    return m + Matrix34::Translation + 4 * r;
}

void write_identity(u32 m) {
    for (unsigned i = 0; i < Matrix34::Words; ++i)
        wr32(m + 4 * i, (i == 0 || i == 4 || i == 8) ? 0x10000u : 0u);
}

void push(u32 top_word) {
    const u32 old_top = rd32(top_word);
    const u32 new_top = old_top + Matrix34::Size;
    wr32(top_word, new_top);
    for (unsigned i = 0; i < Matrix34::Words; ++i) wr32(new_top + 4 * i, rd32(old_top + 4 * i));
}

void reset(u32 top_word, u32 first) {
    wr32(top_word, first);
    write_identity(first);
}

// Tr' = Tr + row r · (x, y, z); the vector is kept in the stack's scratch words.
u32 translate(u32 top_word, u32 scratch, u32 x, u32 y, u32 z) {
    wr32(scratch, x);
    wr32(scratch + 4, y);
    wr32(scratch + 8, z);
    const u32 m = rd32(top_word);
    u32 last = 0;
    for (unsigned r = 0; r < 3; ++r) {
        const s32 t = as_s32(rd32(translation(m, r)));
        const s32 p =
            fixdot3(as_s32(rd32(element(m, r, 0))), as_s32(x), as_s32(rd32(element(m, r, 1))),
                    as_s32(y), as_s32(rd32(element(m, r, 2))), as_s32(z));
        last = as_u32(add32(t, p));
        wr32(translation(m, r), last);
    }
    return last;
}

u32 scale(u32 top_word, const u32 (&f)[3]) {
    const u32 m = rd32(top_word);
    u32 last = 0;
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned k = 0; k < 3; ++k) {
            last = as_u32(fixmul(as_s32(rd32(element(m, r, k))), as_s32(f[r])));
            wr32(element(m, r, k), last);
        }
    return last;
}

// The axes' 2 x 2 blocks in the scratch words: (cos, -sin, sin, cos) about X and Z,
// (cos, sin, -sin, cos) about Y; and the pair of columns each one mixes.
struct Axis {
    unsigned sin_word, neg_sin_word;
    unsigned i, j; // Ri' = c·Ri - s·Rj, Rj' = c·Rj + s·Ri
};
constexpr Axis AxisX{2, 1, 1, 2};
constexpr Axis AxisY{1, 2, 2, 0};
constexpr Axis AxisZ{2, 1, 0, 1};

void rotate(u32 top_word, u32 scratch, const Axis& axis, u32 angle) {
    const u32 sin_addr = scratch + 4 * axis.sin_word;
    const u32 cos_addr = scratch;
    f_06027358(angle, sin_addr, cos_addr);
    precise_sincos(static_cast<u16>(angle), sin_addr, cos_addr);
    const s32 s = as_s32(rd32(sin_addr));
    const s32 c = as_s32(rd32(cos_addr));
    wr32(scratch + 4 * axis.neg_sin_word, as_u32(neg32(s)));
    wr32(scratch + 12, as_u32(c));
    rotate_matrix_columns(rd32(top_word), axis.i, axis.j, s, c);
}

} // namespace

void rotate_matrix_columns(u32 matrix, unsigned i, unsigned j, s32 s, s32 c) {
    for (unsigned r = 0; r < 3; ++r) {
        const s32 a = as_s32(rd32(element(matrix, r, i)));
        const s32 b = as_s32(rd32(element(matrix, r, j)));
        wr32(element(matrix, r, i), as_u32(fixdot2(c, a, neg32(s), b)));
        wr32(element(matrix, r, j), as_u32(fixdot2(c, b, s, a)));
    }
}

// ---- Main stack ----

void f_06026dbc() {
    push(MainMatrixTop.addr);
}
void f_06026df8() {
    wr32(MainMatrixTop, rd32(MainMatrixTop) - Matrix34::Size);
}
void f_06026e02() {
    reset(MainMatrixTop.addr, MainMatrixFirst);
}
void f_06026e0c() {
    write_identity(rd32(MainMatrixTop));
}
u32 f_06026e2e(u32 x, u32 y, u32 z) {
    return translate(MainMatrixTop.addr, MainMatrixScratch, x, y, z);
}
u32 f_06026e60(u32 f0, u32 f1, u32 f2) {
    return scale(MainMatrixTop.addr, {f0, f1, f2});
}
void f_06026e94(u32 angle) {
    rotate(MainMatrixTop.addr, MainMatrixScratch, AxisX, angle);
}
void f_06026ede(u32 angle) {
    rotate(MainMatrixTop.addr, MainMatrixScratch, AxisY, angle);
}
void f_06026f2a(u32 angle) {
    rotate(MainMatrixTop.addr, MainMatrixScratch, AxisZ, angle);
}

// top := top x M through the product scratch, so that M may be the top itself.
void f_06026f72(u32 matrix) {
    const u32 top = rd32(MainMatrixTop);
    s32 t[12], m[12];
    for (unsigned i = 0; i < 12; ++i) {
        t[i] = as_s32(rd32(top + 4 * i));
        m[i] = as_s32(rd32(matrix + 4 * i));
    }
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned k = 0; k < 3; ++k)
            wr32(element(MainMatrixProduct, r, k),
                 as_u32(fixdot3(t[3 * r], m[k], t[3 * r + 1], m[3 + k], t[3 * r + 2], m[6 + k])));
    for (unsigned r = 0; r < 3; ++r)
        wr32(translation(MainMatrixProduct, r),
             as_u32(add32(t[9 + r],
                          fixdot3(t[3 * r], m[9], t[3 * r + 1], m[10], t[3 * r + 2], m[11]))));
    for (unsigned i = 0; i < 12; ++i) wr32(top + 4 * i, rd32(MainMatrixProduct + 4 * i));
}

void f_06026ffc(u32 point, u32 out) {
    const u32 m = rd32(MainMatrixTop);
    const s32 px = as_s32(rd32(point)), py = as_s32(rd32(point + 4)), pz = as_s32(rd32(point + 8));
    for (unsigned r = 0; r < 3; ++r) {
        const s32 p = fixdot3(as_s32(rd32(element(m, r, 0))), px, as_s32(rd32(element(m, r, 1))),
                              py, as_s32(rd32(element(m, r, 2))), pz);
        wr32(MainMatrixPoint + 4 * r, as_u32(add32(as_s32(rd32(translation(m, r))), p)));
    }
    for (unsigned r = 0; r < 3; ++r) wr32(out + 4 * r, rd32(MainMatrixPoint + 4 * r));
}

// ---- Second stack ----

void f_06027080() {
    push(SecondMatrixTop.addr);
}
void f_060270c6() {
    reset(SecondMatrixTop.addr, SecondMatrixFirst);
}
void f_060270d0() {
    write_identity(rd32(SecondMatrixTop));
}
u32 f_060270f2(u32 x, u32 y, u32 z) {
    return translate(SecondMatrixTop.addr, SecondMatrixScratch, x, y, z);
}
u32 f_06027124(u32 f0, u32 f1, u32 f2) {
    return scale(SecondMatrixTop.addr, {f0, f1, f2});
}
void f_06027158(u32 angle) {
    rotate(SecondMatrixTop.addr, SecondMatrixScratch, AxisX, angle);
}
void f_060271a2(u32 angle) {
    rotate(SecondMatrixTop.addr, SecondMatrixScratch, AxisY, angle);
}
void f_060271ee(u32 angle) {
    rotate(SecondMatrixTop.addr, SecondMatrixScratch, AxisZ, angle);
}

// ---- Trigonometry and 16.16 helpers ----

u32 f_06027344(u32 angle) {
    return rd32(SineTable[core::cosine_index(angle)]);
}
u32 f_06027348(u32 angle) {
    return rd32(SineTable[core::sine_index(angle)]);
}

void f_06027358(u32 angle, u32 sin_addr, u32 cos_addr) {
    wr32(sin_addr, f_06027348(angle));
    wr32(cos_addr, f_06027344(angle));
}

namespace {
s32 arc_tangent_entry(u32 i) {
    return get(ArcTangentTable[i]);
}
} // namespace

u32 f_06027378(u32 tangent) {
    return core::arc_tangent(tangent, arc_tangent_entry);
}

u32 f_0602744c(u32 y, u32 x) {
    return core::arc_tangent2(as_s32(y), as_s32(x), arc_tangent_entry);
}

u32 f_06027476(u32 v) {
    return core::fixed_sqrt(as_s32(v));
}
u32 f_0602754c(u32 v) {
    return as_u32(asr32(as_s32(v), 16));
}
u32 f_06027552(u32 a, u32 b) {
    return as_u32(fixmul(as_s32(a), as_s32(b)));
}
u32 f_0602755c(u32 a, u32 b) {
    return core::fixed_divide(as_s32(a), as_s32(b));
}

// ---- Block copies: one unit at a time, ascending, each read just before its write ----

namespace {

// Copies units at offsets 0, step, 2·step, ... while the offset just copied is below
// count - step (at least one unit).
template <class Copy> void copy_units(s32 count, u32 step, Copy copy) {
    const s64 limit = static_cast<s64>(count) - step;
    for (s64 off = 0;; off += step) {
        copy(static_cast<u32>(off));
        if (!(off < limit)) break;
    }
}

// The units copied in address order, done on the host bytes when both spans lie in place
// and the count is a whole number of units: with the destination below the source, or
// apart from it, that is one move; above it, moves of the distance between them in order
// (each move's source is final by then), provided that distance holds a whole unit.
bool copy_in_place(u32 dest, u32 source, u32 count, u32 step) {
    if (as_s32(count) < as_s32(step) || count % step != 0) return false;
    const Run to(dest, count), from(source, count);
    uint8_t* d = to.writable();
    const uint8_t* s = from.readable();
    if (!d || !s) return false;
    if (d <= s || apart(d, s, count)) {
        std::memmove(d, s, count);
        return true;
    }
    const u32 gap = static_cast<u32>(d - s);
    if (gap < step) return false;
    for (u32 o = 0; o < count; o += gap) std::memcpy(d + o, s + o, std::min(gap, count - o));
    return true;
}

} // namespace

void f_0602760c(u32 dest, u32 source, u32 count) {
    copy_units(as_s32(count), 1, [&](u32 o) { wr8(dest + o, rd8(source + o)); });
}
void f_0602761e(u32 dest, u32 source, u32 count) {
    if (copy_in_place(dest, source, count, 2)) return;
    const Run to(dest, count), from(source, count);
    copy_units(as_s32(count), 2, [&](u32 o) { to.put16(o, from.get16(o)); });
}
void f_06027630(u32 dest, u32 source, u32 count) {
    if (copy_in_place(dest, source, count, 4)) return;
    const Run to(dest, count), from(source, count);
    copy_units(as_s32(count), 4, [&](u32 o) { to.put32(o, from.get32(o)); });
}

// The MXU's status reads 0 once a transfer's start write has returned, so the wait ends
// at the first read.
void f_0602766c(u32 dest, u32 source, u32 count) {
    while ((rd32(MxuDmaStatus) & MxuDmaBusyBits) != 0) {
    }
    wr32(MxuDma0WriteAddress, dest);
    wr32(MxuDma0ReadAddress, source);
    wr32(MxuDma0Count, count);
    wr32(MxuDma0AddressAdd, 0x101);
    wr32(MxuDma0Mode, 7);
    wr32(MxuDma0Enable, 0x101);
}

// ---- Ground samplers ----

namespace {

struct GroundList {
    s32 offset; // byte offset into GroundPolygonList
    s32 count;
};

// The cell's list: on course 2 the override list replaces it while the current car's
// segment is at most 70 and the override's count is not 0. signed_offset: the normal
// list's offset is read as a signed 16-bit value (the point lookup) instead of unsigned.
GroundList ground_list(u32 cell, bool signed_offset) {
    if (rd32(CourseNumber) == 2) {
        for (u32 k = 0;; ++k) {
            const s32 entry = get(GroundOverrideCells[k]);
            if (entry == 0) break;
            if (entry != as_s32(cell)) continue;
            const s32 segment = as_s32(rd32(rd32(CurrentCar) + CarRecord::Segment));
            if (segment <= GroundOverrideMaxSegment) {
                const u32 entry_at = GroundOverrideLists + GroundOverrideEntry::Size * k;
                const s16 o = get(entry_at + GroundOverrideEntry::Offset);
                const s32 m = get(entry_at + GroundOverrideEntry::Count);
                set(GroundOverrideLast, o);
                if (m != 0) return {o, m};
            }
            break;
        }
    }
    const u32 grid = CourseGridLists + CourseGridEntry::Size * cell;
    const u16 o = rd16(grid + CourseGridEntry::Offset);
    // Both lookups take the count as s16.
    return {signed_offset ? sext16(o) : static_cast<s32>(o),
            sext16(rd16(grid + CourseGridEntry::Count))};
}

struct GroundHit {
    u32 number; // polygon number (low 16 bits significant)
    u32 polygon;
    u32 flags;
};

bool point_on_polygon(u32 p, u32 flags, s32 x, s32 z) {
    for (unsigned i = 0; i < 4; ++i) {
        const u32 edge = p + GroundPolygon::Edges.off + GroundPolygon::EdgeSize * i;
        if (!core::ground_edge_inside(flags, i, as_s32(rd32(edge)), as_s32(rd32(edge + 4)), x, z))
            return false;
    }
    return true;
}

// The first polygon of the list (entries from first, 2 bytes each) that holds (x, z). The
// list's u16 numbers are taken as s16; first may be any byte of the list.
bool find_ground(u32 first, s32 count, s32 x, s32 z, GroundHit& hit) {
    for (s32 j = 0; j < count; ++j) {
        const u32 number = as_u32(sext16(rd16(first + 2 * as_u32(j))));
        const u32 p = GroundPolygons + GroundPolygon::Size * number;
        const u32 flags = rd32(p + GroundPolygon::Flags);
        if (point_on_polygon(p, flags, x, z)) {
            hit = {number, p, flags};
            return true;
        }
    }
    return false;
}

} // namespace

void f_06027ca4(u32 wheel_contact, u32 wheel) {
    const s32 x = as_s32(rd32(wheel_contact + WheelContact::X));
    const s32 z = as_s32(rd32(wheel_contact + WheelContact::Z));
    const GroundList list = ground_list(core::ground_cell(x, z), false);
    GroundHit hit{};
    // The wheel lookup adds the list's byte offset as it stands.
    const bool found =
        find_ground(GroundPolygonList.addr + as_u32(list.offset), list.count, x, z, hit);
    const u32 car = rd32(CurrentCar);
    const u32 surface_field = rd16(WheelSurfaceFieldTable[wheel]);
    if (!found) {
        wr16(wheel_contact + WheelContact::Surface, 0);
        wr32(car + surface_field, 0);
        return;
    }
    const u32 direction = as_u32(get(hit.polygon + GroundPolygon::Direction));
    wr16(wheel_contact + WheelContact::Surface, static_cast<u16>(hit.flags & 0xFF));
    wr32(wheel_contact + WheelContact::Direction, direction);
    wr16(wheel_contact + WheelContact::Polygon, static_cast<u16>(hit.number));
    if (as_s32(wheel) <= 0) wr32(car + CarRecord::RoadDirection, direction);
    wr32(car + surface_field, hit.flags & 0xFF);
}

void f_06027ede(u32 cell, u32 point, u32 out) {
    const s32 x = as_s32(rd32(point));
    const s32 z = as_s32(rd32(point + 8));
    const GroundList list = ground_list(cell, true);
    GroundHit hit{};
    const u32 first = GroundPolygonList[as_u32(asr32(list.offset, 1))].addr;
    if (!find_ground(first, list.count, x, z, hit) || out == 0) return;
    const s32 height = core::ground_height(as_s32(rd32(hit.polygon + GroundPolygon::SlopeX)),
                                           as_s32(rd32(hit.polygon + GroundPolygon::SlopeZ)),
                                           as_s32(rd32(hit.polygon + GroundPolygon::Height)), x, z);
    wr32(point + 4, as_u32(height));
    wr16(out, static_cast<u16>(hit.number));
}

// ---- Entry callbacks ----

uint32_t entry_06026dbc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026dbc>(r4, r5, r6, r7);
}
uint32_t entry_06026df8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026df8>(r4, r5, r6, r7);
}
uint32_t entry_06026e02(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026e02>(r4, r5, r6, r7);
}
uint32_t entry_06026e0c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026e0c>(r4, r5, r6, r7);
}
uint32_t entry_06026e2e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026e2e>(r4, r5, r6, r7);
}
uint32_t entry_06026e60(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06026e60>(r4, r5, r6, r7);
}
uint32_t entry_06026e94(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026e94>(r4, r5, r6, r7);
}
uint32_t entry_06026ede(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026ede>(r4, r5, r6, r7);
}
uint32_t entry_06026f2a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026f2a>(r4, r5, r6, r7);
}
uint32_t entry_06026f72(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026f72>(r4, r5, r6, r7);
}
uint32_t entry_06026ffc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06026ffc>(r4, r5, r6, r7);
}
uint32_t entry_06027080(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06027080>(r4, r5, r6, r7);
}
uint32_t entry_060270c6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060270c6>(r4, r5, r6, r7);
}
uint32_t entry_060270d0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060270d0>(r4, r5, r6, r7);
}
uint32_t entry_060270f2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060270f2>(r4, r5, r6, r7);
}
uint32_t entry_06027124(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06027124>(r4, r5, r6, r7);
}
uint32_t entry_06027158(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06027158>(r4, r5, r6, r7);
}
uint32_t entry_060271a2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060271a2>(r4, r5, r6, r7);
}
uint32_t entry_060271ee(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060271ee>(r4, r5, r6, r7);
}
uint32_t entry_06027344(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06027344>(r4, r5, r6, r7);
}
uint32_t entry_06027348(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06027348>(r4, r5, r6, r7);
}
uint32_t entry_06027358(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06027358>(r4, r5, r6, r7);
}
uint32_t entry_06027378(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06027378>(r4, r5, r6, r7);
}
uint32_t entry_0602744c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0602744c>(r4, r5, r6, r7);
}
uint32_t entry_06027476(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06027476>(r4, r5, r6, r7);
}
uint32_t entry_0602754c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0602754c>(r4, r5, r6, r7);
}
uint32_t entry_06027552(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06027552>(r4, r5, r6, r7);
}
uint32_t entry_0602755c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0602755c>(r4, r5, r6, r7);
}
uint32_t entry_0602760c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602760c>(r4, r5, r6, r7);
}
uint32_t entry_0602761e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602761e>(r4, r5, r6, r7);
}
uint32_t entry_06027630(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06027630>(r4, r5, r6, r7);
}
uint32_t entry_0602766c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602766c>(r4, r5, r6, r7);
}
uint32_t entry_06027ca4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06027ca4>(r4, r5, r6, r7);
}
uint32_t entry_06027ede(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06027ede>(r4, r5, r6, r7);
}

// ---- Frame wait ----
// The one place where console time passes for a drawing frame: the half-steps alternate
// from wherever the display stands, and the test comes first, so a frame that is already
// shown takes none.

void f_06026ce0() {
    Machine& m = *machine();
    u32 steps = 0;
    while (rd32(frame::FrameReady) != 0) {
        if (m.inDisplay)
            m.vblankIn();
        else
            m.vblankOut();
        ++steps;
    }
    wr32(frame::FrameWaitHalfSteps, steps);
}

uint32_t entry_06026ce0(uint32_t, uint32_t, uint32_t, uint32_t) {
    wr32(frame::FrameReady, 1);
    f_06026ce0();
    return 0;
}

// ---- Near fix-ups of the clipping pipeline (drawing section) ----

u32 f_060276cc(u32 vertices, u32 flags) {
    u32 i = 3;
    for (u32 k = 0; k < 3; ++k) {
        if (rd16(flags + 2 * k) == 1) {
            i = k;
            break;
        }
    }
    const u32 next = (i + 1) & 3, prev = (i - 1) & 3;
    const s32 z_next = as_s32(rd32(vertices + 12 * next + 8));
    const s32 z_prev = as_s32(rd32(vertices + 12 * prev + 8));
    const u32 target = z_prev > z_next ? prev : next;
    const s32 limit = get(NearLimitOneVertex);
    const u32 v = vertices + 12 * i;
    while (as_s32(rd32(v + 8)) < limit) near_step(v, vertices + 12 * target);
    return i;
}

void f_060279b0(u32 vertices, u32 flags) {
    bool pending[4];
    for (u32 i = 0; i < 4; ++i) pending[i] = rd16(flags + 2 * i) != 0;
    const s32 limit = get(NearLimit);
    while (pending[0] || pending[1] || pending[2] || pending[3]) {
        for (u32 i = 0; i < 4; ++i) {
            if (!pending[i]) continue;
            const u32 next = (i + 1) & 3;
            const u32 target = rd16(flags + 2 * next) == 0 ? next : (i - 1) & 3;
            near_step(vertices + 12 * i, vertices + 12 * target);
            if (as_s32(rd32(vertices + 12 * i + 8)) > limit) pending[i] = false;
        }
    }
}

uint32_t entry_060276cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060276cc>(r4, r5, r6, r7);
}
uint32_t entry_060279b0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060279b0>(r4, r5, r6, r7);
}

} // namespace kel::vtr
