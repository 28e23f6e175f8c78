// Module 0x0603136E..0x06032158: car-to-car collision, special model drawing.
// Also used by the race and the modes.
#include "port/core/0603136e_collision_and_models.h"

#include "port/console_memory.h"
#include "port/core/06029740_polygon_pipeline.h"
#include "port/core/core_ram.h"
#include "port/core/maths_core.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/switches.h"

namespace kel::vtr {

using namespace mem;

// ---- Car-to-car collision ----

namespace race {

// The difference wraps to 16 bits and is folded onto a half turn, so a car has the same radius
// toward opposite bearings. The index stays in 0..63: a difference of 0xC000 folds to 0x4000 and
// reads entry 32.
s32 car_radius(u32 car, u32 yawOffset, s32 bearing) {
    u32 v = zext16(as_u32(sub32(get32(car, yawOffset), bearing)));
    if (v >= 0x8000) v -= 0x8000;
    return get(CarRadiusTable[v >> 9]);
}

// The last position must be saved before X and Z change, since f_0603136e reads it to find which
// side a car came from. The sine takes the negated angle, which matches negated_bearing: a car due
// +x of the other gets -0x4000 and is pushed toward +x.
void push_car(u32 car, u32 angle, s32 distance) {
    put32(car, CarRecord::LastX, get32(car, CarRecord::X));
    put32(car, CarRecord::LastZ, get32(car, CarRecord::Z));
    put32(car, CarRecord::X,
          add32(get32(car, CarRecord::X), fixmul(distance, sine(neg32(as_s32(angle))))));
    put32(car, CarRecord::Z,
          add32(get32(car, CarRecord::Z), fixmul(distance, cosine(as_s32(angle)))));
}

} // namespace race

namespace {

using CR = race::CarRecord;

void crash(u32 car) {
    wr32(car + CR::State, rd32(car + CR::State) | race::CarState::CrashEvent);
}

// The one way into the other car (a quarter turn either side of the bearing).
bool heads_into(u32 car, s32 bearing, u32& angle) {
    // The angle is set even when the answer is false. When it is true the angle is within a
    // quarter turn of zero, so the callers' cosine of it is not negative.
    angle = zext16(as_u32(sub32(race::get32(car, CR::Heading), bearing)));
    return angle <= 0x4000 || angle >= 0xC000;
}

// s16 of minus the bearing of the vector (dx, dz): a quarter turn either way along x.
s32 negated_bearing(s32 dx, s32 dz) {
    s32 beta;
    // A zero dz must not reach the divide. Two cars at the same place take the dx >= 0 case and
    // give -0x4000.
    if (dz == 0) {
        beta = dx < 0 ? 0xC000 : 0x4000;
    } else {
        beta = as_s32(f_06027378(core::fixed_divide(dx, dz)));
        // Opposite vectors have the same quotient, so the sign of dz decides whether a half turn
        // is needed.
        if (dz < 0) beta = sub32(beta, 0x8000);
    }
    return sext16(as_u32(neg32(beta)));
}

// Gives bearing minus yaw modulo a full turn. The added 0x10000 keeps the difference negative for
// a 16-bit yaw, so abs32 does not mirror the angle: yaw 0x2000 and bearing -0x1000 give 0x1D000,
// then 0xD000.
u32 off_yaw(s32 yaw, s32 bearing) {
    return as_u32(abs32(sub32(yaw, as_s32(zext16(as_u32(bearing)) + 0x10000)))) & 0xFFFF;
}

// A byte that is already nonzero keeps its value, so a repeated contact does not overwrite it.
void sound_once(u32 byte) {
    if (mem::rd8(byte) == 0) mem::wr8(byte, 3);
}

} // namespace

// Works in the frame of car b: m is the angle of a around b, measured from b's yaw, now and at the
// last positions. The push goes along the line between the cars at b's ends and square to b's yaw
// along its sides.
void f_0603136e(u32 a, u32 b, s32 dist) {
    using namespace race;
    const s32 sa = get32(a, CR::Speed), sb = get32(b, CR::Speed);
    const s32 h = negated_bearing(sub32(get32(a, CR::X), get32(b, CR::X)),
                                  sub32(get32(a, CR::Z), get32(b, CR::Z)));
    const s32 hp = negated_bearing(sub32(get32(a, CR::LastX), get32(b, CR::LastX)),
                                   sub32(get32(a, CR::LastZ), get32(b, CR::LastZ)));
    const s32 yb = get16(b, CR::YawLow);
    const u32 m = off_yaw(yb, h);
    // Written before the overlap test, so it changes even when the cars turn out not to touch.
    wr16(ContactFrontFlag, m < 0xC000 ? 1 : 0);
    const bool side = m < 0x8000;
    const u32 n = m >= 0x8000 ? m - 0x8000 : m;
    const s32 q = sine(as_s32(n));
    const u32 k = n >> 9;
    // Entries 11..54 cover folded angles 0x1600..0x6DFF, where a is beside b rather than ahead of
    // or behind it.
    const bool zone = k >= 11 && k <= 54;
    const bool sidePrev = off_yaw(yb, hp) < 0x8000;
    s32 overlap = dist; // a car that passed through the other's side is pushed by dist
    if (!(sidePrev != side && zone)) {
        overlap = sub32(add32(get(CarRadiusTable[k]), car_radius(a, CR::Yaw.off, h)), dist);
        if (overlap <= 0) return;
    }
    // True for heading differences 0x4001..0xBFFF, more than a quarter turn apart. Smaller
    // differences wrap to huge unsigned values and fail the comparison.
    const bool opposite =
        zext16(as_u32(sub32(get32(a, CR::Heading), get32(b, CR::Heading)))) - 0x4001u <= 0x7FFEu;
    if (opposite) {
        if (add32(sa, sb) > PlayerCrashSpeedGap) crash(b);
    } else {
        const s32 e = sub32(sb, sa);
        u32 w = 0;
        if (e > PlayerCrashSpeedGap) {
            crash(b);
        } else if (!zone && e >= SideHitSpeedGap) {
            wr32(b + CR::State,
                 rd32(b + CR::State) | (sidePrev ? CarState::SideEventB : CarState::SideEventA));
        } else if (heads_into(b, h, w)) {
            // The yaw copy and the lane countdown happen even when claim_tick_impulse then refuses
            // the speed change.
            if (zone) {
                put32(a, CR::Yaw, get32(b, CR::DrawnYaw));
                put32(b, CR::LaneCountdown, 8);
            }
            if (claim_tick_impulse(a, (b - CarTable) / CR::Size)) {
                // Half of the speed gap along the bearing; at w = 0 it is half of e. Car a gains
                // it at once, while b only has its target speed lowered.
                const s32 x = asr32(fixmul(e, cosine(as_s32(w))), 1);
                put32(a, CR::Speed, add32(get32(a, CR::Speed), x));
                put32(b, CR::TargetSpeed, sub32(sb, x));
            }
        }
    }
    s32 p = overlap;
    u32 theta = as_u32(h);
    if (!zone) {
        sound_once(CarContactSound.addr);
    } else {
        const bool g = rd16(ContactFrontFlag) != 0;
        u32 bit, sound;
        // Facing the other way swaps which side of a is turned to b, so comparing the two flags
        // picks a's touching side. The front flag then picks between that side's two bits.
        if (opposite == sidePrev) {
            bit = (sidePrev ? g : !g) ? 0x100 : 0x40;
            sound = SideContactSoundA.addr;
        } else {
            bit = (sidePrev ? !g : g) ? 0x200 : 0x80;
            sound = SideContactSoundB.addr;
        }
        wr32(a + CR::State, rd32(a + CR::State) | bit);
        sound_once(sound);
        // Only the part of the overlap square to b's yaw counts. After a change of sides the
        // overlap is the whole distance, and the extra term carries a further back across.
        p = fixmul(overlap, q);
        if (sidePrev != side) p = add32(p, 0xD999);
        // Built from the previous side, not the current one, so a car that passed through returns
        // to the side it came from.
        theta = as_u32(get16(b, CR::YawLow)) + 0x4000 + (sidePrev ? 0 : 0x8000);
    }
    const s32 model = get16(a, CR::Model);
    const u32 share = as_u32(p);
    u32 own, other;
    if (model >= 8) {
        own = share;
        other = 0;
    } else if (model == 6 || model == 7) {
        own = 0;
        other = share + (share >> 1);
    } else {
        // The shares are a quarter for a and nine eighths for b: 0x1000 gives 0x400 and 0x1200.
        // Together they exceed the overlap, so the cars end up apart.
        const u32 half = share >> 1, r = half + (half >> 1);
        own = half >> 1;
        other = r + (r >> 1);
    }
    push_car(a, theta, as_s32(own));
    // A share of 0 still goes through push_car and refreshes the last position.
    push_car(b, theta + 0x8000, as_s32(other));
}

uint32_t entry_0603136e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603136e>(r4, r5, r6, r7);
}

// The bearing runs from the faster car to the slower, so a push along t moves the slower one away.
// Equal speeds count b as the faster.
void f_060316c4(u32 a, u32 b, s32 distance) {
    using namespace race;
    const s32 sa = get32(a, CR::Speed), sb = get32(b, CR::Speed);
    const u32 fast = sa > sb ? a : b, slow = sa > sb ? b : a;
    const s32 t = negated_bearing(sub32(get32(slow, CR::X), get32(fast, CR::X)),
                                  sub32(get32(slow, CR::Z), get32(fast, CR::Z)));
    const s32 overlap = sub32(
        add32(car_radius(a, CR::DrawnYaw.off, t), car_radius(b, CR::DrawnYaw.off, t)), distance);
    if (overlap <= 0) return;
    const bool opposite =
        zext16(as_u32(sub32(get32(a, CR::Heading), get32(b, CR::Heading)))) - 0x4001u <= 0x7FFEu;
    const u32 indexB = (b - CarTable) / CR::Size;
    const s32 half = as_s32(as_u32(overlap) >> 1);
    u32 u = 0;
    if (sa > sb) {
        if (opposite) {
            if (add32(sa, sb) > CrashSpeedGap) crash(b);
        } else {
            if (sub32(sa, sb) > CrashSpeedGap) crash(b);
            // The claim is made only when the faster car heads into the slower, and is keyed by a
            // and b's table index whichever is faster.
            if (heads_into(a, t, u) && claim_tick_impulse(a, indexB)) {
                put32(b, CR::DrawnYaw, get32(a, CR::DrawnYaw));
                // The slower car gains exactly what the faster loses, so the sum is kept. At u = 0
                // they swap speeds: 100 and 60 become 60 and 100.
                const s32 x = fixmul(sub32(sa, sb), cosine(as_s32(u)));
                put32(b, CR::Speed, add32(get32(b, CR::Speed), x));
                put32(a, CR::Speed, sub32(get32(a, CR::Speed), x));
            }
        }
        push_car(b, as_u32(t), half);
        push_car(a, as_u32(add32(t, 0x8000)), half);
        return;
    }
    if (opposite) {
        if (add32(sa, sb) > CrashSpeedGap) {
            crash(a);
            crash(b);
        }
    } else {
        // Here both cars crash, whereas a faster a marks only b.
        if (sub32(sb, sa) > CrashSpeedGap) {
            crash(a);
            crash(b);
        }
        if (heads_into(b, t, u) && claim_tick_impulse(a, indexB)) {
            put32(a, CR::DrawnYaw, get32(b, CR::DrawnYaw));
            put32(a, CR::Heading, get32(b, CR::DrawnYaw));
            const s32 x = fixmul(sub32(sb, sa), cosine(as_s32(u)));
            put32(a, CR::Speed, add32(get32(a, CR::Speed), x));
            put32(b, CR::Speed, sub32(get32(b, CR::Speed), x));
        }
    }
    push_car(a, as_u32(t), half);
    push_car(b, as_u32(add32(t, 0x8000)), half);
}

uint32_t entry_060316c4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060316c4>(r4, r5, r6, r7);
}

// ---- Model drawing section ----

namespace {

// The work addresses of one drawing. The two sets share none of them, so each drawing has its own
// vertices, scratch results, matrix stack and sort count.
struct ModelDescriptor {
    u32 vertices, screen, depth, normal, stack_top, count_word, jump_table;
};
constexpr ModelDescriptor MainModel = {MainModelVertices, 0x06031D3C,         0x06031D5C,
                                       0x06031D6C,        MainMatrixTop.addr, MasterSortCount.addr,
                                       0x06031D78};
constexpr ModelDescriptor SecondModel = {
    SecondModelVertices,  0x06032108,           0x06032128, 0x06032138,
    SecondMatrixTop.addr, SlaveSortCursor.addr, 0x06032144};

// Expects vertices already transformed by the matrix now on top of the stack, because the normals
// are rotated with that same matrix. A polygon takes 24 bytes: normal, mode word at 12, texture id
// at 14, four vertex indices from 16.
void draw_model(const ModelDescriptor& D, u32 polygons, u32 bank, u32 n) {
    const u32 top = rd32(D.stack_top);
    s32 rot[9];
    for (u32 i = 0; i < 9; ++i) rot[i] = as_s32(rd32(top + 4 * i));
    // Runs from the last polygon to the first, so later polygons get the lower sort indices.
    for (u32 k = n; k-- > 0;) {
        const u32 P = polygons + 24 * k;
        const u32 mode_word = rd16(P + 12);
        s32 v[4][3];
        bool usable = true;
        for (u32 i = 0; i < 4; ++i) {
            const u32 a = D.vertices + 12 * rd16(P + 16 + 2 * i);
            for (u32 c = 0; c < 3; ++c) v[i][c] = as_s32(rd32(a + 4 * c));
            // One corner at z below 1 drops the whole polygon; nothing is clipped here.
            if (v[i][2] < 1) usable = false; // z0 <= 0, z1..3 < 1
        }
        if (!usable) continue;
        capture::CornerRecord corners{};
        for (u32 i = 0; i < 4; ++i)
            for (u32 c = 0; c < 3; ++c) corners[3 * i + c] = v[i][c];
        corners[12] = 1;
        std::array<s32, 8> screen{};
        std::array<s32, 4> zs{};
        bool rejected = false;
        for (u32 i = 0; i < 4 && !rejected; ++i) {
            zs[i] = v[i][2];
            wr32(D.depth + 4 * i, as_u32(zs[i]));
            // Mode bit 3 skips the facing test. Otherwise the rotated normal must have a positive
            // dot product with corner 0, so an edge-on polygon is dropped too.
            if (i == 0 && (mode_word & 8) == 0) {
                const s32 nx = as_s32(rd32(P)), ny = as_s32(rd32(P + 4)), nz = as_s32(rd32(P + 8));
                const s32 rx = fixdot3(rot[0], nx, rot[1], ny, rot[2], nz);
                const s32 ry = fixdot3(rot[3], nx, rot[4], ny, rot[5], nz);
                const s32 rz = fixdot3(rot[6], nx, rot[7], ny, rot[8], nz);
                wr32(D.normal, as_u32(rx));
                wr32(D.normal + 4, as_u32(ry));
                wr32(D.normal + 8, as_u32(rz));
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
            // The failing corner's depth and point are already in the work area; the loop then
            // stops before the later corners.
            if (!projection_in_bounds(sp, 200)) rejected = true;
        }
        if (rejected) continue;
        const u32 count = rd32(D.count_word);
        const u32 id = rd16(P + 14);
        if (quad_on_screen(screen, true)) {
            report_entered(D.count_word, count, corners);
            const u32 value = depth_value(mode_word, zs, DepthFamily::Model, D.jump_table);
            fill_sort_entry(count, screen, mode_word, id, bank, value);
            // The count rises only after the entry is filled, and polygons off the screen leave it
            // unchanged.
            wr32(D.count_word, count + 1);
        } else if (wide_extra_width != 0 && (mode_word & 7) <= 4) {
            const u32 value = depth_value(mode_word, zs, DepthFamily::Model, D.jump_table);
            capture::CornerRecord wide_corners{};
            if (capture_scene) wide_corners = corners;
            report_wide(D.count_word, count, screen, mode_word, id, bank, value, wide_corners);
        }
    }
}

} // namespace

// Words 0..8 of the matrix are the rotation rows and 9..11 the translation, so a vertex at the
// origin lands on the translation. Each vertex is read whole before its result is written, so out
// may equal list.
void transform_model_vertices(u32 matrix, u32 list, u32 out, u32 count) {
    s32 m[12];
    for (u32 i = 0; i < 12; ++i) m[i] = as_s32(rd32(matrix + 4 * i));
    for (u32 k = 0; k < count; ++k) {
        const u32 a = list + 12 * k;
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
// Must run before entry_06031a28 draws from the same area. The area ends where the second one
// starts, 0x1200 bytes on, which leaves room for 384 vertices.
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
