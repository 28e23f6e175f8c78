// Module 0x06029740..0x0602C3D4: the course polygon pipeline and the shared polygon steps.
// Also used by the race.
#include "port/core/06029740_polygon_pipeline.h"

#include "port/console_memory.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/race/06022140_trackside_objects.h"
#include "port/thunks.h"
#include "vtr/switches.h"

namespace kel::vtr {

using namespace mem;

// ---- Shared polygon steps ----

ScreenPoint project(s32 x, s32 y, s32 z) {
    // The factor is 160 * 2^32 / z, so with 16.16 inputs the products below give 160 * x / z in
    // whole pixels. For x = 1.0 and z = 2.0, d is 0x500000 and the result is 80. A z of 0 keeps
    // the largest factor, and small positive z saturates to it.
    s32 d = 0x7FFFFFFF;
    if (z != 0) {
        const s64 q = static_cast<s64>(0xA000000000LL) / z;
        d = sat32(q);
    }
    const s32 sx = as_s32(static_cast<u32>(static_cast<u64>(asr64(mul64(x, d), 32))));
    // y is negated because camera y grows upward and screen y downward. The arithmetic shift
    // rounds toward minus infinity.
    const s32 sy = as_s32(static_cast<u32>(static_cast<u64>(asr64(mul64(neg32(y), d), 32))));
    return {sx, sy};
}

bool projection_in_bounds(ScreenPoint p, s32 y_max) {
    // Adding 400 as unsigned folds both limits into one comparison: x must lie in -400..400 and y
    // in -400..y_max. An x of -401 becomes 0xFFFFFFFF and fails.
    return as_u32(p.x) + 400u <= 800u && as_u32(p.y) + 400u <= as_u32(y_max) + 400u;
}

bool quad_on_screen(const std::array<s32, 8>& s, bool right_edge) {
    const s32 x0 = s[0], x1 = s[2], x2 = s[4], x3 = s[6];
    const s32 y0 = s[1], y1 = s[3], y2 = s[5], y3 = s[7];
    if (x0 < -176 && x1 < -176 && x2 < -176 && x3 < -176) return false;
    if (right_edge) {
        if (x0 >= 176 && x1 >= 176 && x2 >= 176 && x3 < 176) return false;
    } else if (x0 >= 176 && x1 >= 176 && x2 >= 176 && x3 >= 176) {
        return false;
    }
    // A quad fails here when all its corners lie beyond the same edge. One with corners at y -200
    // and 100 passes, since it may cross the screen.
    if (y0 < -127 && y1 < -127 && y2 < -127 && y3 < -127) return false;
    if (y0 >= 81 && y1 >= 81 && y2 >= 81 && y3 >= 81) return false;
    return true;
}

u32 depth_value(u32 mode, const std::array<s32, 4>& z, DepthFamily family, u32 jump_table) {
    const bool model = family == DepthFamily::Model;
    s32 lo = z[0], hi = z[0];
    for (s32 v : z) {
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    switch (mode & 7) {
    // Mode 0 is the average of the four depths. The sum is unsigned and wraps at 32 bits, and the
    // shift is logical.
    case 0: return (as_u32(z[0]) + as_u32(z[1]) + as_u32(z[2]) + as_u32(z[3])) >> 2;
    case 1: return as_u32(lo);
    case 2: return as_u32(hi);
    case 3: return as_u32(hi) + (model ? 0x200000u : 0x10000u);
    // Modes 3 and 4 push the farthest depth back by a fixed 16.16 amount: 1.0 or 11.5 for the
    // pipeline, 32.0 or 64.0 for models.
    case 4: return as_u32(hi) + (model ? 0x400000u : 0xB8000u);
    // Modes 5 to 7 have no depth rule. The value passed on is the address of the selected
    // jump-table entry, 4 bytes per mode.
    default: raise_unported(jump_table + 4 * (mode & 7));
    }
}

void fill_sort_entry(u32 index, const std::array<s32, 8>& screen, u32 mode_word, u32 texture_id,
                     u32 bank, u32 value) {
    const Record<PolygonSortEntry::Size> e(PolygonSortEntries + PolygonSortEntry::Size * index);
    // Points are cut to 16 bits, which is enough for coordinates that passed projection_in_bounds.
    // The sort key goes into a separate array under the same index, so entry and key must be
    // written together. The caller raises the count.
    for (u32 i = 0; i < 8; ++i)
        e.put16(PolygonSortEntry::Points + 2 * i, static_cast<u16>(as_u32(screen[i])));
    e.put16(PolygonSortEntry::TextureId, static_cast<u16>(texture_id));
    e.put8(PolygonSortEntry::Mode, static_cast<u8>((mode_word >> 4) & 0xF));
    e.put8(PolygonSortEntry::Bank, static_cast<u8>(bank));
    wr16(PolygonSortKeys[index], depth_key(value));
}

void report_entered(u32 count_word, u32 index, const capture::CornerRecord& corners) {
    if (!capture_scene) return;
    // The address of the count word identifies the list: SlaveSortCursor reports as 1, any other
    // as 0.
    capture::capture_corners(count_word == SlaveSortCursor.addr ? 1 : 0, index, corners);
}

void report_wide(u32 count_word, u32 index, const std::array<s32, 8>& screen, u32 mode_word,
                 u32 texture_id, u32 bank, u32 value, const capture::CornerRecord& corners) {
    if (wide_extra_width == 0 || (mode_word & 7) > 4) return;
    capture::capture_wide_record(count_word == SlaveSortCursor.addr ? 1 : 0, index, screen,
                                 static_cast<u16>(mode_word), static_cast<u16>(texture_id),
                                 static_cast<u8>(bank), value, corners);
}

void near_step(u32 vertex, u32 target) {
    for (u32 k = 0; k < 3; ++k) {
        const s32 own = as_s32(rd32(vertex + 4 * k));
        const s32 other = as_s32(rd32(target + 4 * k));
        // One step moves the vertex about a tenth of the way to the target. The weights 0xE666 and
        // 0x1999 add up to 0xFFFF, slightly less than one, and z gets 4 raw units on top.
        s32 v = add32(fixmul(own, 0xE666), fixmul(other, 0x1999));
        if (k == 2) v = add32(v, 4);
        wr32(vertex + 4 * k, as_u32(v));
    }
}

void f_06029740(u32 vertices, u32 flags) {
    // Exactly one flag must be clear on entry. The first three are searched, and vertex 3 is taken
    // without a test when they are all set.
    u32 far = 3;
    for (u32 i = 0; i < 3; ++i) {
        if (rd16(flags + 2 * i) == 0) {
            far = i;
            break;
        }
    }
    const s32 limit = get(NearLimit);
    // Each pass pulls the flagged vertices toward the far one until their z exceeds the limit, so
    // they stop at a step beyond the near plane and not exactly on it. With the far z at 10.0 and
    // a near z at 0, the passes give about 1.0, 1.9 and 2.7. The far vertex itself must lie beyond
    // the limit, or the loop cannot end.
    for (;;) {
        bool any = false;
        for (u32 j = 0; j < 4; ++j) {
            if (j == far || rd16(flags + 2 * j) == 0) continue;
            near_step(vertices + 12 * j, vertices + 12 * far);
            if (as_s32(rd32(vertices + 12 * j + 8)) > limit) wr16(flags + 2 * j, 0);
        }
        for (u32 j = 0; j < 4; ++j) any = any || rd16(flags + 2 * j) != 0;
        if (!any) return;
    }
}

// ---- The pipeline body ----

namespace {

// Mirrors a stack slot of 48 bytes: nine rotation words row by row, then three translation words.
struct Matrix {
    s32 r[9];
    s32 t[3];
};

Matrix read_top(u32 top_word) {
    // The stack's top word holds the address of the current matrix. The entries copy it once,
    // before their polygon loop, and use that copy for the whole call.
    const u32 m = rd32(top_word);
    Matrix out{};
    for (u32 i = 0; i < 9; ++i) out.r[i] = as_s32(rd32(m + 4 * i));
    for (u32 i = 0; i < 3; ++i) out.t[i] = as_s32(rd32(m + 36 + 4 * i));
    return out;
}

// Leaves the translation out: positions add t afterwards, while normals must be rotated without
// it.
s32 row(const Matrix& m, u32 r, s32 x, s32 y, s32 z) {
    return fixdot3(m.r[3 * r], x, m.r[3 * r + 1], y, m.r[3 * r + 2], z);
}

struct Model3 {
    s32 x, y, z;
};

// Short form: three s16 in units of 1/32 (value << 11), also kept in the expanded area.
[[gnu::always_inline]] inline Model3 fetch_vertex(u32 list, s32 number, bool short_form,
                                                  u32 expanded) {
    if (short_form) {
        const Record<6> a(list + as_u32(mul32(6, number)));
        Model3 v{shl32(sext16(a.get16(0)), 11), shl32(sext16(a.get16(2)), 11),
                 shl32(sext16(a.get16(4)), 11)};
        // The expanded area is overwritten by each fetch, so it holds the latest vertex. As an
        // example of the scaling, a stored 96 becomes 0x30000, which is 3.0.
        if (expanded != 0) {
            wr32(expanded, as_u32(v.x));
            wr32(expanded + 4, as_u32(v.y));
            wr32(expanded + 8, as_u32(v.z));
        }
        return v;
    }
    const Record<12> a(list + as_u32(mul32(12, number)));
    return {as_s32(a.get32(0)), as_s32(a.get32(4)), as_s32(a.get32(8))};
}

// Rotated normal (stored at normal_area) dotted with vertex 0's camera position.
bool faces_viewer(const Matrix& m, u32 polygon, u32 normal_area, s32 cx, s32 cy, s32 cz) {
    // The camera is at the origin, so the position of vertex 0 is also the direction of view to
    // it. A positive dot product means the polygon is seen: normal (0, 0, 1) with a vertex at (0,
    // 0, 5) gives 5. An edge-on polygon gives 0 and is rejected.
    const Record<12> p(polygon);
    const s32 nx = as_s32(p.get32(0)), ny = as_s32(p.get32(4)), nz = as_s32(p.get32(8));
    const s32 rx = row(m, 0, nx, ny, nz), ry = row(m, 1, nx, ny, nz), rz = row(m, 2, nx, ny, nz);
    const Record<12> n(normal_area);
    n.put32(0, as_u32(rx));
    n.put32(4, as_u32(ry));
    n.put32(8, as_u32(rz));
    return fixdot3(rx, cx, ry, cy, rz, cz) > 0;
}

// Addresses of 0 in expanded and height mean the entry has no such area. The four descriptors name
// separate work areas, so one entry does not overwrite another's.
struct PlainDescriptor {
    u32 cache, screen, depth, normal, jump_table, expanded, height;
    bool short_form, rule151, push, right_edge;
    u32 stack_top, count_word;
};
// A and B read 32-bit vertices and apply the texture 151 rule; C and D read the short form and
// apply the depth push. A and C pair the main matrix stack with MasterSortCount, B and D the
// second stack with SlaveSortCursor.
constexpr PlainDescriptor PlainA = {
    0x0608A820, 0x0602AB68, 0x0602AB88, 0x0602AB98,         0x0602ABA4,          0, 0, false,
    true,       false,      true,       MainMatrixTop.addr, MasterSortCount.addr};
constexpr PlainDescriptor PlainB = {
    0x06094220, 0x0602AEEC, 0x0602AF0C, 0x0602AF1C,           0x0602AF28,          0, 0, false,
    true,       false,      true,       SecondMatrixTop.addr, SlaveSortCursor.addr};
constexpr PlainDescriptor PlainC = {
    0x06094620,          0x0602B2C8, 0x0602B2E8, 0x0602B2F8, 0x0602B314, 0x0602B304,
    0x0602B310,          true,       false,      true,       true,       MainMatrixTop.addr,
    MasterSortCount.addr};
constexpr PlainDescriptor PlainD = {
    0x06094AE4,          0x0602BD6C, 0x0602BD8C, 0x0602BD9C, 0x0602BDB8, 0x0602BDA8,
    0x0602BDB4,          true,       false,      true,       true,       SecondMatrixTop.addr,
    SlaveSortCursor.addr};

// Unlike the plain entries, these keep all four camera-space vertices and two sets of four
// halfword flags in memory, because the near and off-screen helpers edit them in place.
struct ClipDescriptor {
    u32 vertices, near_flags, normal, screen, off_flags, jump_table, expanded, height;
    bool short_form, rule151, push;
    u32 stack_top, count_word;
};
constexpr ClipDescriptor ClipA = {
    0x0608A70C, 0x0608A704, 0x0608A73C, 0x0608A76C, 0x0608A6FC,         0x0602A200,          0,
    0,          false,      true,       false,      MainMatrixTop.addr, MasterSortCount.addr};
constexpr ClipDescriptor ClipB = {
    0x0608A7A0, 0x0608A798, 0x0608A7D0, 0x0608A800, 0x0608A790,           0x0602A820,          0,
    0,          false,      true,       false,      SecondMatrixTop.addr, SlaveSortCursor.addr};
constexpr ClipDescriptor ClipC = {
    0x06094A30, 0x06094A28,         0x06094A60,          0x06094A90, 0x06094A20,
    0x0602B9CC, 0x06094AB0,         0x06094AE0,          true,       false,
    true,       MainMatrixTop.addr, MasterSortCount.addr};
constexpr ClipDescriptor ClipD = {
    0x06094EF4, 0x06094EEC,           0x06094F24,          0x06094F54, 0x06094EE4,
    0x0602C470, 0x06094F74,           0x06094FA4,          true,       false,
    true,       SecondMatrixTop.addr, SlaveSortCursor.addr};

using Triple = std::array<s32, 3>;

bool skip_by_rule151(bool rule, u32 polygon) {
    // Polygons whose id word at +14 is 151 are left out while Texture151Skip is nonzero.
    return rule && rd16(Texture151Skip) != 0 && rd16(polygon + 14) == 151;
}

bool depth_push_applies(bool push, u32 height_word) {
    if (!push) return false;
    const s32 h = height_word != 0 ? as_s32(rd32(height_word)) : 0;
    // The push applies when the recorded height plus 2.0 is still below DepthPushHeight. The
    // height is vertex 0's camera y in the plain entries but vertex 2's model-space y in the
    // clipping ones.
    return add32(h, 0x20000) < get(DepthPushHeight);
}

// Enters a drawn polygon, or reports a wholly off-screen one.
void enter_or_report(bool drawn, u32 count_word, u32 polygon, u32 bank, u32 value,
                     const std::array<s32, 8>& screen, const capture::CornerRecord& corners) {
    const Record<16> p(polygon);
    const u32 mode_word = p.get16(12);
    const u32 id = p.get16(14);
    // The count before the raise is the new entry's index. The entry uses its low 16 bits, while
    // the count word is raised at full width. A polygon that is only reported leaves the count
    // alone.
    const u32 count = rd32(count_word);
    if (drawn) {
        report_entered(count_word, count, corners);
        fill_sort_entry(count & 0xFFFF, screen, mode_word, id, bank, value);
        wr32(count_word, count + 1);
    } else {
        report_wide(count_word, count, screen, mode_word, id, bank, value, corners);
    }
}

// One body for the four plain entries; each entry's descriptor is a template argument, so
// its work-area addresses and switches are constants of that entry's code.
template <const PlainDescriptor& D> u32 plain_entry(u32 polygons, u32 vertices, u32 bank, u32 n) {
    const Record<16 * 64> cache(D.cache);
    // The cache has 64 slots of 16 bytes: vertex number, screen x, screen y and depth. It must be
    // emptied per call because its contents depend on the matrix and the vertex list. The tag
    // 0xFFFFFFFF reads as negative and matches no vertex.
    for (u32 i = 0; i < 64; ++i) cache.put32(16 * i, 0xFFFFFFFF);
    // The entry's work areas: camera position and depths, and the screen points.
    const Record<16> depth(D.depth);
    const Record<32> screen_area(D.screen);
    const s32 near = get(NearLimit);
    const Matrix m = read_top(D.stack_top);
    const bool capture = capture_scene;
    // Camera-space positions of the vertices cached in this call, for the capture. The
    // cache is emptied above, so no entry outlives the call and none needs to be kept.
    std::array<Triple, 64> ctable_storage;
    std::array<Triple, 64>* ctable = capture ? &ctable_storage : nullptr;

    // Polygons are taken from last to first, 24 bytes each. The test before the decrement makes n
    // = 0 do nothing.
    for (u32 k = n; k-- > 0;) {
        const u32 P = polygons + 24 * k;
        capture::CornerRecord corners{};
        corners[12] = near;
        if (skip_by_rule151(D.rule151, P)) continue;
        const Record<24> poly(P);
        const u32 mode_word = poly.get16(12);
        std::array<s32, 8> screen{};
        std::array<s32, 4> zs{};

        // Vertex 0 is always transformed (the back-face test needs its camera position).
        const s32 v0 = D.short_form ? static_cast<s32>(poly.get16(16)) : sext16(poly.get16(16));
        const Model3 mv = fetch_vertex(vertices, v0, D.short_form, D.expanded);
        const s32 cz = add32(row(m, 2, mv.x, mv.y, mv.z), m.t[2]);
        // The plain entries do not clip: one vertex at or before the near limit drops the whole
        // polygon. z is computed first so that such a polygon costs a single row product.
        if (!(cz > near)) continue;
        const s32 cx = add32(row(m, 0, mv.x, mv.y, mv.z), m.t[0]);
        const s32 cy = add32(row(m, 1, mv.x, mv.y, mv.z), m.t[1]);
        corners[0] = cx, corners[1] = cy, corners[2] = cz;
        // These three words are overwritten by the depths of vertices 0 to 2 in the loop below, so
        // the area ends up holding four depths for a polygon that completes it.
        depth.put32(0, as_u32(cx));
        depth.put32(4, as_u32(cy));
        depth.put32(8, as_u32(cz));
        if (D.height != 0) wr32(D.height, as_u32(cy));
        // Bit 3 of the mode word turns the back-face test off, so the polygon is kept whichever
        // way it faces.
        if ((mode_word & 8) == 0 && !faces_viewer(m, P, D.normal, cx, cy, cz)) continue;

        bool rejected = false;
        for (u32 i = 0; i < 4 && !rejected; ++i) {
            const s32 num = i == 0 ? v0 : sext16(poly.get16(16 + 2 * i));
            // The low six bits of the number choose the slot, so vertices 5 and 69 share one and
            // replace each other; the stored number tells them apart. A negative number fails the
            // tag test and is transformed each time.
            const u32 E = 16 * as_u32(num & 63);
            const s32 tag = as_s32(cache.get32(E));
            if (tag >= 0 && tag == num) {
                // A hit needs no near or bounds test, because a vertex is stored only after
                // passing both. The work areas are still written, so that they describe this
                // polygon and not the one before.
                screen[2 * i] = as_s32(cache.get32(E + 4));
                screen[2 * i + 1] = as_s32(cache.get32(E + 8));
                zs[i] = as_s32(cache.get32(E + 12));
                screen_area.put32(8 * i, as_u32(screen[2 * i]));
                screen_area.put32(8 * i + 4, as_u32(screen[2 * i + 1]));
                depth.put32(4 * i, as_u32(zs[i]));
                // The cache has no camera x and y, so the capture's side table supplies them.
                // Vertex 0 already has its corner from the transform above.
                if (i != 0 && ctable) {
                    const Triple& t = (*ctable)[num & 63];
                    corners[3 * i] = t[0], corners[3 * i + 1] = t[1], corners[3 * i + 2] = t[2];
                }
                continue;
            }
            s32 x = cx, y = cy, z = cz;
            if (i != 0) {
                const Model3 v = fetch_vertex(vertices, num, D.short_form, D.expanded);
                z = add32(row(m, 2, v.x, v.y, v.z), m.t[2]);
                if (!(z > near)) {
                    rejected = true;
                    break;
                }
                x = add32(row(m, 0, v.x, v.y, v.z), m.t[0]);
                y = add32(row(m, 1, v.x, v.y, v.z), m.t[1]);
                corners[3 * i] = x, corners[3 * i + 1] = y, corners[3 * i + 2] = z;
            }
            zs[i] = z;
            depth.put32(4 * i, as_u32(z));
            const ScreenPoint sp = project(x, y, z);
            screen[2 * i] = sp.x;
            screen[2 * i + 1] = sp.y;
            screen_area.put32(8 * i, as_u32(sp.x));
            screen_area.put32(8 * i + 4, as_u32(sp.y));
            // Checked before the vertex is stored, which keeps out-of-range points out of the
            // cache. Vertices of this polygon stored earlier stay valid for the next ones.
            if (!projection_in_bounds(sp, 200)) {
                rejected = true;
                break;
            }
            if (ctable) (*ctable)[num & 63] = {x, y, z};
            cache.put32(E, as_u32(num));
            cache.put32(E + 4, as_u32(sp.x));
            cache.put32(E + 8, as_u32(sp.y));
            cache.put32(E + 12, as_u32(z));
        }
        if (rejected) continue;

        const bool drawn = quad_on_screen(screen, D.right_edge);
        // Off-screen polygons go on only when extra width is in use. Modes above 4 are stopped
        // here because depth_value would raise on them.
        if (!drawn && (wide_extra_width == 0 || (mode_word & 7) > 4)) continue;
        u32 value = depth_value(mode_word, zs, DepthFamily::Pipeline, D.jump_table);
        // Adds 10.0 to the depth, which moves the polygon back in the sort value.
        if (depth_push_applies(D.push, D.height)) value += 0xA0000;
        enter_or_report(drawn, D.count_word, P, bank, value, screen, corners);
    }
    return rd32(D.count_word);
}

void clamp_off_screen(u32 screen, u32 flags, u32 off_count) {
    // The number of flagged corners selects the helper, which works on the screen area in memory.
    // The caller drops the case of four.
    switch (off_count) {
    case 1: f_06007e08(screen, flags); break;
    case 2: f_06022820(screen, flags); break;
    case 3: f_06022ae0(screen, flags); break;
    default: break;
    }
}

// One body for the four clipping entries, bound to their descriptors as the plain ones.
template <const ClipDescriptor& D> u32 clip_entry(u32 polygons, u32 vertices, u32 bank, u32 n) {
    const s32 near = get(NearLimit);
    const Matrix m = read_top(D.stack_top);
    for (u32 k = n; k-- > 0;) {
        const u32 P = polygons + 24 * k;
        capture::CornerRecord corners{};
        corners[12] = near;
        if (skip_by_rule151(D.rule151, P)) continue;
        const u32 mode_word = rd16(P + 12);
        bool rejected = false;
        u32 near_count = 0;
        for (u32 i = 0; i < 4; ++i) {
            const s32 num = static_cast<s32>(rd16(P + 16 + 2 * i));
            const Model3 v = fetch_vertex(vertices, num, D.short_form, D.expanded);
            // Taken before the transform, so this height is in model space. depth_push_applies
            // reads it at the end of the same polygon.
            if (i == 2 && D.height != 0) wr32(D.height, as_u32(v.y));
            const s32 x = add32(row(m, 0, v.x, v.y, v.z), m.t[0]);
            const s32 y = add32(row(m, 1, v.x, v.y, v.z), m.t[1]);
            const s32 z = add32(row(m, 2, v.x, v.y, v.z), m.t[2]);
            const u32 a = D.vertices + 12 * i;
            wr32(a, as_u32(x));
            wr32(a + 4, as_u32(y));
            wr32(a + 8, as_u32(z));
            // The capture gets the positions as they are before the near fix-ups below move any
            // vertex.
            corners[3 * i] = x, corners[3 * i + 1] = y, corners[3 * i + 2] = z;
            const bool is_near = near >= z;
            wr16(D.near_flags + 2 * i, is_near ? 1 : 0);
            near_count += is_near ? 1 : 0;
            // Testing right after vertex 0 saves the other three transforms for a polygon that
            // faces away, and uses its position before any near fix-up.
            if (i == 0 && (mode_word & 8) == 0 && !faces_viewer(m, P, D.normal, x, y, z)) {
                rejected = true;
                break;
            }
        }
        // With all four vertices near, there is no far vertex to pull the others toward, so the
        // polygon is dropped.
        if (rejected || near_count == 4) continue;
        // At most one of these runs, as near_count is not changed. They must come before the
        // projection, which reads the vertices back from the work area.
        if (near_count == 1) f_060276cc(D.vertices, D.near_flags);
        if (near_count == 2) f_060279b0(D.vertices, D.near_flags);
        if (near_count == 3) f_06029740(D.vertices, D.near_flags);

        std::array<s32, 8> screen{};
        u32 off_count = 0;
        for (u32 i = 0; i < 4; ++i) {
            const u32 a = D.vertices + 12 * i;
            const ScreenPoint sp =
                project(as_s32(rd32(a)), as_s32(rd32(a + 4)), as_s32(rd32(a + 8)));
            screen[2 * i] = sp.x;
            screen[2 * i + 1] = sp.y;
            wr32(D.screen + 8 * i, as_u32(sp.x));
            wr32(D.screen + 8 * i + 4, as_u32(sp.y));
            // A point out of bounds is flagged here, where the plain entries would drop the
            // polygon. The lower limit is also wider, 300 instead of 200.
            const bool off = !projection_in_bounds(sp, 300);
            wr16(D.off_flags + 2 * i, off ? 1 : 0);
            off_count += off ? 1 : 0;
        }
        const bool drawn = quad_on_screen(screen, false);
        // An off-screen quad is reported only if all its points were in bounds, since the clamping
        // below is done for drawn quads alone.
        if (!drawn && (off_count != 0 || wide_extra_width == 0 || (mode_word & 7) > 4)) continue;
        if (drawn) {
            // A quad can span the screen and pass quad_on_screen with all four corners out of
            // bounds. There is no clamp for that case, so it is dropped.
            if (off_count == 4) continue;
            clamp_off_screen(D.screen, D.off_flags, off_count);
            // The clamped points are in the work area, and the local copy must be refreshed before
            // it goes into the sort entry.
            for (u32 i = 0; i < 8; ++i) screen[i] = as_s32(rd32(D.screen + 4 * i));
        }
        std::array<s32, 4> zs{};
        // The depths are read after the near fix-ups, so a vertex that was pulled forward counts
        // with its new z.
        for (u32 i = 0; i < 4; ++i) zs[i] = as_s32(rd32(D.vertices + 12 * i + 8));
        u32 value = depth_value(mode_word, zs, DepthFamily::Pipeline, D.jump_table);
        if (depth_push_applies(D.push, D.height)) value += 0xA0000;
        enter_or_report(drawn, D.count_word, P, bank, value, screen, corners);
    }
    return rd32(D.count_word);
}

} // namespace

// Each function below binds one descriptor to the shared body and returns that list's count word
// after the call, which includes entries made by earlier calls.
u32 f_06029bf4(u32 l, u32 v, u32 b, u32 n) {
    return clip_entry<ClipA>(l, v, b, n);
}
u32 f_0602a214(u32 l, u32 v, u32 b, u32 n) {
    return clip_entry<ClipB>(l, v, b, n);
}
u32 f_0602b328(u32 l, u32 v, u32 b, u32 n) {
    return clip_entry<ClipC>(l, v, b, n);
}
u32 f_0602bdcc(u32 l, u32 v, u32 b, u32 n) {
    return clip_entry<ClipD>(l, v, b, n);
}
u32 f_0602a834(u32 l, u32 v, u32 b, u32 n) {
    return plain_entry<PlainA>(l, v, b, n);
}
u32 f_0602abb8(u32 l, u32 v, u32 b, u32 n) {
    return plain_entry<PlainB>(l, v, b, n);
}
u32 f_0602af3c(u32 l, u32 v, u32 b, u32 n) {
    return plain_entry<PlainC>(l, v, b, n);
}
u32 f_0602b9e0(u32 l, u32 v, u32 b, u32 n) {
    return plain_entry<PlainD>(l, v, b, n);
}

uint32_t entry_06029740(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06029740>(r4, r5, r6, r7);
}
uint32_t entry_06029bf4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06029bf4>(r4, r5, r6, r7);
}
uint32_t entry_0602a214(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0602a214>(r4, r5, r6, r7);
}
uint32_t entry_0602a834(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0602a834>(r4, r5, r6, r7);
}
uint32_t entry_0602abb8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0602abb8>(r4, r5, r6, r7);
}
uint32_t entry_0602af3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0602af3c>(r4, r5, r6, r7);
}
uint32_t entry_0602b328(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0602b328>(r4, r5, r6, r7);
}
uint32_t entry_0602b9e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0602b9e0>(r4, r5, r6, r7);
}
uint32_t entry_0602bdcc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0602bdcc>(r4, r5, r6, r7);
}

} // namespace kel::vtr
