// Module 0x0603136E..0x06032158: car-to-car collision, special model drawing.
#include "port/mod_0603136e.h"

#include "port/console_memory.h"
#include "port/mod_06029740.h"
#include "port/thunks.h"
#include "port/work_ram.h"
#include "vtr/switches.h"

namespace kel::vtr {

using namespace mem;

// ---- Model drawing section ----

namespace {

// Transforms model vertices with a 3x4 matrix and turns the model's quads into sort-list entries.
// Two sets of work RAM addresses, MainModel and SecondModel, run through the same code, each with
// its own matrix stack and entry count. The vertices must be transformed first, because draw_model
// reads the results by index. It also rotates the normals with the matrix on top of the stack, so
// that has to be the matrix the vertices were transformed with.
struct ModelDescriptor {
    u32 vertices, screen, depth, normal, stack_top, count_word, jump_table;
};
constexpr ModelDescriptor MainModel = {MainModelVertices, 0x06031D3C,      0x06031D5C, 0x06031D6C,
                                       MainMatrixTop,     MasterSortCount, 0x06031D78};
constexpr ModelDescriptor SecondModel = {SecondModelVertices, 0x06032108,      0x06032128,
                                         0x06032138,          SecondMatrixTop, SlaveSortCursor,
                                         0x06032144};

void draw_model(const ModelDescriptor& D, u32 polygons, u32 bank, u32 n) {
    const u32 top = rd32(D.stack_top);
    s32 rot[9];
    // Only the nine rotation words are needed, since a normal is a direction and takes no
    // translation.
    for (u32 i = 0; i < 9; ++i) rot[i] = as_s32(rd32(top + 4 * i));
    // Goes from the last polygon to the first, which fixes the order in which entries are
    // appended. A count of 0 draws nothing.
    for (u32 k = n; k-- > 0;) {
        // A polygon takes 24 bytes: the normal at 0, the mode word at 12, the texture id at 14 and
        // four vertex indices at 16.
        const u32 P = polygons + 24 * k;
        const u32 mode_word = rd16(P + 12);
        s32 v[4][3];
        bool usable = true;
        for (u32 i = 0; i < 4; ++i) {
            const u32 a = D.vertices + 12 * rd16(P + 16 + 2 * i);
            for (u32 c = 0; c < 3; ++c) v[i][c] = as_s32(rd32(a + 4 * c));
            // One corner at or behind the eye drops the whole quad; there is no clipping. It also
            // keeps a zero depth out of project.
            if (v[i][2] < 1) usable = false; // z0 <= 0, z1..3 < 1
        }
        if (!usable) continue;
        gfx::CornerRecord corners{};
        for (u32 i = 0; i < 4; ++i)
            for (u32 c = 0; c < 3; ++c) corners[3 * i + c] = v[i][c];
        corners[12] = 1;
        std::array<s32, 8> screen{};
        std::array<s32, 4> zs{};
        bool rejected = false;
        for (u32 i = 0; i < 4 && !rejected; ++i) {
            zs[i] = v[i][2];
            wr32(D.depth + 4 * i, as_u32(zs[i]));
            // Mode bit 3 turns the facing test off. The test runs before the first corner is
            // projected, so a quad facing away costs no projection.
            if (i == 0 && (mode_word & 8) == 0) {
                const s32 nx = as_s32(rd32(P)), ny = as_s32(rd32(P + 4)), nz = as_s32(rd32(P + 8));
                const s32 rx = fixdot3(rot[0], nx, rot[1], ny, rot[2], nz);
                const s32 ry = fixdot3(rot[3], nx, rot[4], ny, rot[5], nz);
                const s32 rz = fixdot3(rot[6], nx, rot[7], ny, rot[8], nz);
                wr32(D.normal, as_u32(rx));
                wr32(D.normal + 4, as_u32(ry));
                wr32(D.normal + 8, as_u32(rz));
                // A quad is kept only when its rotated normal points the same way as the line from
                // the eye to corner 0. With that corner straight ahead, a positive normal z passes
                // and a negative one fails; exactly edge-on gives 0 and is dropped.
                if (!(fixdot3(rx, v[0][0], ry, v[0][1], rz, v[0][2]) > 0)) {
                    rejected = true;
                    break;
                }
            }
            const ScreenPoint sp = project(v[i][0], v[i][1], v[i][2]);
            screen[2 * i] = sp.x;
            screen[2 * i + 1] = sp.y;
            wr32(D.screen + 8 * i, as_u32(sp.x));
            wr32(D.screen + 8 * i + 4, as_u32(sp.y));
            if (!projection_in_bounds(sp, 200)) rejected = true;
        }
        if (rejected) continue;
        const u32 count = rd32(D.count_word);
        const u32 id = rd16(P + 14);
        if (quad_on_screen(screen, true)) {
            report_entered(D.count_word, count, corners);
            const u32 value = depth_value(mode_word, zs, DepthFamily::Model, D.jump_table);
            fill_sort_entry(count, screen, mode_word, id, bank, value);
            // The count moves only after the entry is filled, so a rejected quad leaves no gap in
            // the list.
            wr32(D.count_word, count + 1);
        } else if (wide_extra_width != 0 && (mode_word & 7) <= 4) {
            const u32 value = depth_value(mode_word, zs, DepthFamily::Model, D.jump_table);
            gfx::CornerRecord wide_corners{};
            if (capture_scene) wide_corners = corners;
            report_wide(D.count_word, count, screen, mode_word, id, bank, value, wide_corners);
        }
    }
}

} // namespace

void transform_model_vertices(u32 matrix, u32 list, u32 out, u32 count) {
    s32 m[12];
    // Words 0 to 8 are the rotation by rows and 9 to 11 the translation: the output y is m[10]
    // plus row 3, 4, 5 times the vertex.
    for (u32 i = 0; i < 12; ++i) m[i] = as_s32(rd32(matrix + 4 * i));
    for (u32 k = 0; k < count; ++k) {
        const u32 a = list + 12 * k;
        // All three coordinates are read before any is written, so out may be the same address as
        // list.
        const s32 x = as_s32(rd32(a)), y = as_s32(rd32(a + 4)), z = as_s32(rd32(a + 8));
        for (u32 r = 0; r < 3; ++r) {
            const s32 v = add32(m[9 + r], fixdot3(m[3 * r], x, m[3 * r + 1], y, m[3 * r + 2], z));
            wr32(out + 12 * k + 4 * r, as_u32(v));
        }
    }
}

void f_06031a28(u32 polygons, u32 bank, u32 count) {
    draw_model(MainModel, polygons, bank, count);
}
void f_06031df4(u32 polygons, u32 bank, u32 count) {
    draw_model(SecondModel, polygons, bank, count);
}

uint32_t entry_06031a28(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06031a28>(r4, r5, r6, r7);
}
uint32_t entry_06031d8c(uint32_t r4, uint32_t r5, uint32_t, uint32_t) {
    transform_model_vertices(rd32(MainMatrixTop), r4, MainModelVertices, r5);
    return 0;
}
uint32_t entry_06031df4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06031df4>(r4, r5, r6, r7);
}
uint32_t entry_06032158(uint32_t r4, uint32_t r5, uint32_t, uint32_t) {
    transform_model_vertices(rd32(SecondMatrixTop), r4, SecondModelVertices, r5);
    return 0;
}

} // namespace kel::vtr
