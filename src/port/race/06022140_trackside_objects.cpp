// Module 0x06022140..0x06022AE0: the knockable trackside objects and the quad clamps.
// Also used by the core.
#include "port/race/06022140_trackside_objects.h"

#include "port/console_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/0603136e_collision_and_models.h"
#include "port/core/core_ram.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;
using namespace race;

// ---- Trackside objects ----

namespace {

using O = SceneryObject;
using E = SceneryFlightEntry;
using C = race::CarRecord;

constexpr s32 Window = 0x6A0000;       // 106.0 about the viewed car
constexpr s32 NoGround = 0x3E80000;    // 1000.0: the probe found nothing
constexpr s32 OutOfReach = 0x4E200000; // 20000.0
// Steps 0 to 39 read the table; a step of 40 means the flight is over.
constexpr u32 LastFlightStep = 39;

// These kinds read their flight from SceneryFlightTableHigh and get their own starting steps and a
// fixed lift.
bool high_table_kind(u32 kind) {
    return kind == 3 || kind == 4;
}

// Height of the model's origin above the ground, in 16.16. The larger two are 1.2 and 0.8 with the
// common 0x100 added, for instance 0x13333 + 0x100 = 0x13433.
s32 kind_offset(u32 kind) {
    if (kind == 3) return 0x13433;
    if (kind == 4) return 0xCDCC;
    return 0x100;
}

// Per-tick spin in signed 16-bit thirds on the sub-frames.
u16 add_spin(u16 angle, s16 spin) {
    // The cut to 16 bits wraps the angle at a full turn: 0xF000 plus a step of 0x2000 gives
    // 0x1000.
    return static_cast<u16>(angle + split_tick_step(spin));
}

// Position goes in first, then AngleY, then AngleX; turns about different axes do not commute, so
// the order is part of the result. The vertices are transformed after that, with the finished
// matrix.
void draw_object(u32 o, u32 kind, u32 vector) {
    f_06026dbc();
    f_06026e2e(rd32(vector), rd32(vector + 4), rd32(vector + 8));
    f_06026ede(rd16(o + O::AngleY));
    f_06026e94(rd16(o + O::AngleX));
    transform_model_vertices(rd32(MainMatrixTop), rd32(SceneryVertexLists[kind]), MainModelVertices,
                             rd32(SceneryVertexCounts[kind]));
    f_06031a28(rd32(SceneryPolygonLists[kind]), rd16(CourseModelBank),
               rd32(SceneryPolygonCounts[kind]));
    // Steps the matrix stack back by one entry, the counterpart of f_06026dbc at the start.
    wr32(MainMatrixTop, rd32(MainMatrixTop) - Matrix34::Size);
}

// Turns a resting object into a flying one. The car's display speed picks one of three bands,
// which set the ground speed v, the lift that multiplies the arc heights, and the table step to
// begin at.
void launch(u32 n, u32 o, u32 kind, u32 car) {
    wr32(SceneryState[n], 1);
    // With Y at 0 the object, once landed, takes its height from the ground below it and no longer
    // from its course record.
    wr32(o + O::Y, 0);
    const s32 speed = get32(car, C::Speed);
    const s32 s = fixmul(as_s32(rd32(SceneryLaunchScales[kind])), speed);
    const s32 d = get32(car, C::DisplaySpeed);
    s32 v = 0, lift = 0;
    u32 first = 0;
    if (d <= 30) {
        // 1.2 times the scaled speed plus 0.125, so even a hit at almost no speed moves the
        // object.
        v = add32(fixmul(s, 0x13333), 0x2000);
        lift = 0x20000;
        // Step 22 skips the high hop of the low table and leaves just the half-height one.
        first = high_table_kind(kind) ? 14 : 22;
    } else if (d <= 70) {
        v = fixmul(s, 0x14CCC);
        lift = mul32(3, speed);
        first = high_table_kind(kind) ? 14 : 4;
    } else {
        v = fixmul(s, 0x14CCC);
        lift = v;
        // Kind 0 starts at step 0 and so passes through four rows of height 0, with spin, before
        // its first hop.
        first = kind == 0 || high_table_kind(kind) ? 0 : 4;
    }
    wr32(SceneryFlightStep[n], first);
    // Turned off the car's heading by 448 either way, by the parity of the display speed.
    const s32 heading = get32(car, C::Heading);
    const s32 direction = add32(sub32(heading, 0x1C0), mul32(0x380, d & 1));
    // Replaces whatever the speed bands chose; 0x18000 is 1.5.
    if (high_table_kind(kind)) lift = 0x18000;
    wr32(SceneryLift[n], as_u32(lift));
    wr16(o + O::AngleX, 0);
    wr16(o + O::AngleY, static_cast<u16>(as_u32(heading)));
    // Leaves the direction's two components in the velocity cells, which the next two lines scale
    // by v in place.
    f_06027358(as_u32(direction), o + O::VelocityX.off, o + O::VelocityZ.off);
    put32(o, O::VelocityX, fixmul(v, get32(o, O::VelocityX)));
    put32(o, O::VelocityZ, fixmul(v, get32(o, O::VelocityZ)));
    post_sound_request(kind == 0 ? 0xAE110BFFu : 0xAE110DFFu);
}

// One flight step of a flying object; false when it is not drawn.
bool fly(u32 n, u32 o, u32 kind, u32 vector, u32 index_cell) {
    // Moves the object, finds the ground under its new place and puts the table's arc on top. The
    // step in use is the one stored before the call, so a launch draws its first step at once.
    const u32 step = rd32(SceneryFlightStep[n]);
    const auto land = [&] {
        wr32(SceneryState[n], 0);
        wr32(SceneryFlightStep[n], 0);
    };
    // The flight has run out: the object is drawn on the ground where it stopped and is at rest
    // again, ready for another hit. Without ground there it is not drawn.
    if (step > LastFlightStep) {
        put32(vector, 0, get32(o, O::X));
        put32(vector, 8, get32(o, O::Z));
        const bool ground = probe_scenery_ground(o, vector, index_cell);
        land();
        if (!ground) return false;
        put32(vector, 4, add32(get32(vector, 4), kind_offset(kind)));
        return true;
    }
    const u32 base = high_table_kind(kind) ? SceneryFlightTableHigh : SceneryFlightTable;
    const u32 entry = base + E::Size * step;
    put32(o, O::X, sub32(get32(o, O::X), split_tick_step(get32(o, O::VelocityX))));
    put32(o, O::Z, add32(get32(o, O::Z), split_tick_step(get32(o, O::VelocityZ))));
    put32(vector, 0, get32(o, O::X));
    put32(vector, 8, get32(o, O::Z));
    // Probed after the move, so the arc follows the ground's slope. A failed probe ends the
    // flight, and the object's X is already out of reach by then.
    if (!probe_scenery_ground(o, vector, index_cell)) {
        land();
        return false;
    }
    s32 h = get32(entry, E::Height);
    // Step 0 is left out because it has no entry before it to start from.
    if (subframe_active() && step != 0) {
        // A third, two thirds and all of the way from the previous entry's height.
        const s32 p = get32(entry - E::Size, E::Height);
        // Widened to 64 bits so that the product cannot overflow. From 0 to 900 the three
        // sub-frames give 300, 600 and 900.
        const s64 share = static_cast<s64>(sub32(h, p)) * (machine()->subframeIndex + 1) / 3;
        h = add32(p, static_cast<s32>(share));
    }
    const s32 lift = as_s32(rd32(SceneryLift[n]));
    // Lift scales the table height: 0x20000 with a height of 0x8000 raises the object by 1.0 above
    // ground and offset.
    put32(vector, 4, add32(add32(get32(vector, 4), fixmul(lift, h)), kind_offset(kind)));
    wr16(o + O::AngleX, add_spin(rd16(o + O::AngleX), static_cast<s16>(get16(entry, E::SpinX))));
    wr16(o + O::AngleY, add_spin(rd16(o + O::AngleY), static_cast<s16>(get16(entry, E::SpinY))));
    // Sub-frames count 0, 1, 2, and the step moves on the last. Moving it on each would run the
    // flight three times too fast.
    if (!subframe_active() || machine()->subframeIndex == 2)
        wr32(SceneryFlightStep[n], step + 1); // one table step per game tick
    return true;
}

} // namespace

bool probe_scenery_ground(u32 object, u32 vector, u32 index_cell) {
    // A marker for the test below: if it is still there after the search, no polygon was found.
    put32(vector, 4, NoGround);
    const u32 x = rd32(vector), z = rd32(vector + 8);
    // Cells are 32.0 wide, 64 to a row, and the map spans -1024.0 to 1024.0. Rows count down from
    // the highest z. The point 0, 0 is in column 32 of row 31, cell 2016. Outside the span the
    // number no longer names the right cell.
    const u32 cell = ((x + 0x4000000u) >> 21) + ((0x3FFFFFFu - z) >> 21) * 64;
    f_06027ede(cell, vector, index_cell);
    // The height is tested first because the index cell has a polygon number to read only when the
    // search found one.
    if (get32(vector, 4) != NoGround &&
        (rd32(GroundPolygons + GroundPolygon::Size * rd16(index_cell)) & 0x80) == 0)
        return true;
    // At 20000.0 the object fails the window test in f_06022140 from then on, until f_06021450
    // writes its position again.
    put32(object, O::X, OutOfReach);
    return false;
}

// State 0 rests and state 1 flies; an object in another state is neither moved nor drawn. The
// scratch cells on the port stack are shared by all objects, so each object fills the vector
// before it is drawn.
void f_06022140() {
    restore_port_stack guard;
    const u32 index_cell = port_stack_alloc(4);
    const u32 vector = port_stack_alloc(12); // where the object is drawn
    const u32 car = rd32(ViewedCar);
    for (u32 n = 0; n < rd32(SceneryObjectCount); ++n) {
        const u32 o = SceneryObjectList + O::Size * n;
        const u32 kind = rd32(SceneryKind[n]);
        const s32 dx = abs32(sub32(get32(o, O::X), get32(car, C::X)));
        const s32 dz = abs32(sub32(get32(o, O::Z), get32(car, C::Z)));
        // This skips flying objects too: one that leaves the window stops in mid-flight and goes
        // on from the same step when the car is near again.
        if (dx >= Window || dz >= Window) continue;
        const u32 state = rd32(SceneryState[n]);
        if (state == 0) {
            // Estimates the distance without a square root, as the longer side plus a quarter of
            // the shorter. Sides 4.0 and 3.0 give 4.75 where the true distance is 5.0.
            const s32 e = dx > dz ? add32(dx, asr32(dz, 2)) : add32(dz, asr32(dx, 2));
            if (rd32(SceneryHitRadius[kind]) >= as_u32(e)) {
                launch(n, o, kind, car);
                if (fly(n, o, kind, vector, index_cell)) draw_object(o, kind, vector);
                continue;
            }
            put32(vector, 0, get32(o, O::X));
            put32(vector, 8, get32(o, O::Z));
            // A non-zero Y is used as it stands, with neither a ground search nor the kind's
            // offset.
            if (get32(o, O::Y) != 0) {
                put32(vector, 4, get32(o, O::Y));
            } else {
                if (!probe_scenery_ground(o, vector, index_cell)) continue;
                put32(vector, 4, add32(get32(vector, 4), kind_offset(kind)));
            }
            draw_object(o, kind, vector);
        } else if (state == 1) {
            if (fly(n, o, kind, vector, index_cell)) draw_object(o, kind, vector);
        }
    }
}

// ---- Quad clamps ----

namespace {

s32 vertex_x(u32 v, u32 i) {
    return as_s32(rd32(v + 8 * i));
}
s32 vertex_y(u32 v, u32 i) {
    return as_s32(rd32(v + 8 * i + 4));
}

// The range is not symmetric in y: it ends at 305 on one side and at -405 on the other.
bool in_clamp_range(u32 v, u32 i) {
    const s32 x = vertex_x(v, i), y = vertex_y(v, i);
    return x >= -405 && x <= 405 && y >= -405 && y <= 305;
}

bool off_screen(u32 flags, u32 i) {
    return rd16(flags + 2 * i) != 0;
}

} // namespace

bool pull_vertex_toward(u32 v, u32 i, u32 j) {
    // The shift rounds down, also for negative values. With i at 1000 and j at 200, x goes 800,
    // 650, 537, 452, 389, so five pulls bring it within 405.
    wr32(v + 8 * i, as_u32(asr32(add32(vertex_x(v, j), mul32(3, vertex_x(v, i))), 2)));
    wr32(v + 8 * i + 4, as_u32(asr32(add32(vertex_y(v, j), mul32(3, vertex_y(v, i))), 2)));
    return in_clamp_range(v, i);
}

// Pulls each flagged vertex along a quad edge toward an unflagged neighbour, the next one first.
// With two flags set each flagged vertex has such a neighbour. Unflagged vertices are not moved,
// and the result is 0 in every case.
u32 f_06022820(u32 v, u32 flags) {
    bool pending[4];
    // Kept apart from the flags, which stay unchanged: a vertex already pulled into range still
    // counts as off-screen when its neighbours look for a target.
    for (u32 i = 0; i < 4; ++i) pending[i] = off_screen(flags, i);
    for (u32 pass = 0; pass < QuadClampPassLimit; ++pass) {
        if (!pending[0] && !pending[1] && !pending[2] && !pending[3]) break;
        for (u32 i = 0; i < 4; ++i) {
            if (!off_screen(flags, i) || !pending[i]) continue;
            // Adding 3 is a step back modulo 4: vertex 0 has neighbours 1 and 3.
            const u32 next = (i + 1) & 3, previous = (i + 3) & 3;
            bool inside = false;
            if (!off_screen(flags, next))
                inside = pull_vertex_toward(v, i, next);
            else if (!off_screen(flags, previous))
                inside = pull_vertex_toward(v, i, previous);
            else
                inside = in_clamp_range(v, i);
            if (inside) pending[i] = false;
        }
    }
    return 0;
}

// Here all flagged vertices go toward the first unflagged one, even across the diagonal, since
// with three flags the opposite vertex has no unflagged neighbour.
void f_06022ae0(u32 v, u32 flags) {
    u32 target = 4;
    for (u32 i = 0; i < 4 && target == 4; ++i)
        if (!off_screen(flags, i)) target = i;
    if (target == 4) return; // no on-screen vertex to pull toward
    bool pending[4];
    for (u32 i = 0; i < 4; ++i) pending[i] = off_screen(flags, i);
    for (u32 pass = 0; pass < QuadClampPassLimit; ++pass) {
        if (!pending[0] && !pending[1] && !pending[2] && !pending[3]) break;
        for (u32 i = 0; i < 4; ++i)
            if (i != target && pending[i] && pull_vertex_toward(v, i, target)) pending[i] = false;
    }
}

uint32_t entry_06022140(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06022140>(r4, r5, r6, r7);
}
uint32_t entry_06022820(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06022820>(r4, r5, r6, r7);
}
uint32_t entry_06022ae0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06022ae0>(r4, r5, r6, r7);
}

} // namespace kel::vtr
