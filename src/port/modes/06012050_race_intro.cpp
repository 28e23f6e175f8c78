// Module 0x06012050..0x06012AFA: screen priority sets; the race intro and start: the intro
// object and the countdown board of courses 1 and 2 with their voices, the four start
// objects that fly apart, and the course-0 start messages triggered by the car's segment.
// Also used by the race.
#include "port/modes/06012050_race_intro.h"

#include "port/compound_thunks.h"
#include "port/console_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/0603136e_collision_and_models.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/modes/06012f80_name_entry.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

// Plays the lead-in to a race one call at a time, keeping all progress in console memory rather
// than in C++ objects. f_060120c8 has to run first, since it seeds the positions, angles and
// counters that the other steps only advance. f_06012198 then branches by course: course 0 moves
// through messages as the viewed car reaches set segments, while the other courses follow
// ModeCountdown downward, drawing first and posting voices last. Once that countdown falls below
// 40, the game state changes, and f_060121a8 carries on with its own upward StartCounter.
constexpr u32 kPlane2 = 8, kPlane3 = 12;
constexpr u32 kFont = 144;
constexpr u32 kVblankBannerJob = 0x80;

u32 course() {
    return rd32(CourseNumber);
}
s32 countdown() {
    return get(ModeCountdown);
}
void put(u32 a, s32 v) {
    wr32(a, as_u32(v));
}

// The viewed car's yaw becomes the race camera's, and the camera control takes over.
void camera_to_car() {
    wr8(CameraControl, 1);
    wr32(race::CameraYaw, rd32(rd32(ViewedCar) + 48));
}

// Steps the matrix pointer back by one Matrix34 with no lower bound check, so it must be paired
// with an earlier push.
void pop_matrix() {
    wr32(MainMatrixTop, rd32(MainMatrixTop) - Matrix34::Size);
}

// The course's model, transformed by the top matrix and drawn.
void draw_model(u32 vertices, u32 vertex_count, u32 polygons, u32 polygon_count) {
    // The transformed vertices go to the shared ModelVertexArea, so the polygons must be drawn
    // before another model is transformed.
    transform_model_vertices(rd32(MainMatrixTop), vertices, ModelVertexArea, vertex_count);
    f_06031a28(polygons, rd16(IntroTextureBank), polygon_count);
}

void draw_intro_object() {
    // Vertex and polygon addresses are chosen by course, but the two counts are shared, so the
    // models of all courses must have the same sizes.
    const u32 c = course();
    draw_model(rd32(IntroVertices[c]), rd32(IntroVertexCount), rd32(IntroPolygons[c]),
               rd32(IntroPolygonCount));
}

// A position of three s32: x, y, z.
void translate_to(Table<s32> position) {
    f_06026e2e(rd32(position[0]), rd32(position[1]), rd32(position[2]));
}

void cells(u32 p, u32 offset, u32 cell_add, u32 text) {
    f_060283e0(p, offset, cell_add, text);
}

} // namespace

// ---- Graphic entries ----

void put_graphic_entry(u32 p, u32 entry_offset, u32 offset, u32 cell_add) {
    // The offset counts 8 bytes per entry and is rescaled to GraphicEntry::Size; 8 * 116 selects
    // record 116.
    const u32 g = GraphicTable + GraphicEntry::Size * (entry_offset / 8);
    f_06028400(p, rd32(g + GraphicEntry::Block), offset, rd32(g + GraphicEntry::Cell) + cell_add);
}

// ---- Intro ----

void f_060120c8() {
    wr8(StartStepFlag, 1);
    put(StartTravel.addr, 0);
    f_06014884(32, 0, 0);
    set(IntroObject[0], 0);
    set(IntroObject[1], 0x80000);
    set(IntroObject[2], 0xF3333);
    set(StartObjects[0], 0);
    set(StartObjects[1], 0x20000);
    set(StartObjects[2], 0x53333);
    // Copies the first object's position to the other three, so all four start as one and separate
    // only when f_06012344 moves them.
    for (u32 i = 1; i < 4; ++i)
        for (u32 k = 0; k < 3; ++k) wr32(StartObjects[3 * i + k], rd32(StartObjects[k]));
    wr16(BoardFlipAngle, 0x1000);
    wr16(IntroRollAngle, 0);
    wr8(FlyApartPosted, 0);
    if (course() == 0) {
        put(StartCounter.addr, 60);
        put(StartMessageStep.addr, 0);
        return;
    }
    put(StartCounter.addr, 1);
    // Step 20 matches no case in f_060127e0 and lies past its 5 to 18 range, so the message
    // sequence stays idle on these courses.
    put(StartMessageStep.addr, 20);
    // Runs the first intro frame as part of the set-up, so the seeding above has to be finished by
    // now.
    f_0601228a();
}

void f_06012198() {
    if (course() == 0)
        f_060127e0();
    else
        f_0601228a();
}

void f_0601228a() {
    // The countdown is only read here, not decreased. From 110 up the object approaches, from 100
    // to 109 it stands still, and from 40 to 99 the board is shown.
    const s32 c = countdown();
    if (c >= 110) {
        f_060122f4();
        f_0601250c();
    } else if (c >= 100) {
        wr16(IntroRollAngle, 0);
        f_0601250c();
    } else if (c >= 40) {
        wr16(IntroRollAngle, 0);
        f_060125d0();
    } else {
        // Hands over to the start steps. A countdown of 1 makes f_060125d0 pick board step 0
        // there, and the return skips the voices.
        wr32(ModeCountdown, 1);
        wr32(GameState, 16);
        wr8(StartStepFlag, 1);
        return;
    }
    f_06012710();
}

void f_060122f4() {
    // Both coordinates stop at a floor. Height goes from 0x80000 to 0x20000 in 37 steps and depth
    // from 0xF3333 to 0x4CCCC in 42, so the object levels out shortly before it stops coming
    // closer.
    const s32 y = sub32(get(IntroObject[1]), 0x2999);
    set(IntroObject[1], y < 0x20000 ? 0x20000 : y);
    const s32 z = sub32(get(IntroObject[2]), 0x4000);
    set(IntroObject[2], z < 0x4CCCC ? 0x4CCCC : z);
    // The cast lets the angle wrap at 16 bits, so the roll can go on without limit; f_0601228a
    // sets it to 0 once the approach is over.
    wr16(IntroRollAngle, static_cast<u16>(rd16(IntroRollAngle) + 0x1800));
}

void f_0601250c() {
    f_06026dbc();
    f_06026e0c();
    translate_to(IntroObject);
    f_06026f2a(rd16(IntroRollAngle));
    f_06026ede(0);
    f_06026e94(0);
    // f_0601228a calls this only from 100 up, so the turn applies there. It equals the starting
    // BoardFlipAngle, which lets the board take over without a jump.
    if (countdown() >= 100) f_06026e94(0x1000);
    draw_intro_object();
    pop_matrix();
}

void f_060125d0() {
    restore_port_stack keep;
    // Eight bytes hold the four 16-bit board entries; keep must be constructed before the
    // allocation so that it can restore the stack on leaving.
    const u32 entries = port_stack_alloc(8);
    for (u32 k = 0; k < 4; ++k) wr16(entries + 2 * k, rd16(BoardEntries[k]));
    f_06026dbc();
    f_06026e0c();
    translate_to(IntroObject);
    f_06026f2a(rd16(IntroRollAngle));
    // Each 20 counts select one board: 80 to 99 give 3, 60 to 79 give 2, 40 to 59 give 1. With
    // division cut toward zero, 1 to 39 give 0.
    const s32 k = div32(sub32(countdown(), 20), 20);
    const u32 step = as_u32(k);
    put_graphic_entry(kPlane2, 8 * rd16(entries + 2 * step), 912, 0xB000);
    const u16 flip = rd16(BoardFlipAngle);
    // Turns by 0x1000 per call until the target is met exactly. As the start value is 0x1000, a
    // target that is not a multiple of 0x1000 would never be reached.
    if (flip != rd16(BoardTargets[step])) wr16(BoardFlipAngle, static_cast<u16>(flip - 0x1000));
    f_06026ede(0);
    f_06026e94(rd16(BoardFlipAngle));
    draw_intro_object();
    pop_matrix();
}

void f_06012710() {
    // Extra subframes see the same countdown value, so without this gate a voice would be posted
    // more than once.
    if (!is_real_tick()) return;
    const s32 c = countdown();
    switch (c) {
    case 100:
        post_sound_request(0xAE1122FF);
        post_sound_request(0xAE1115FF);
        camera_to_car();
        break;
    case 80:
        post_sound_request(0xAE1123FF);
        post_sound_request(0xAE1115FF);
        break;
    case 60:
        post_sound_request(0xAE1124FF);
        post_sound_request(0xAE1115FF);
        break;
    case 40:
        post_sound_request(0xAE1125FF);
        post_sound_request(0xAE1116FF);
        wr16(DelayedCueTimer, 60);
        wr8(StartCueFlag, 1);
        break;
    default:
        // Sounds on every fourth count of the approach, such as 116 and 112; the lower bound keeps
        // 108 and 104 silent.
        if (c >= 111 && c % 4 == 0) post_sound_request(0xAE110CFF);
        break;
    }
}

// ---- Start steps of courses 1 and 2 ----

void f_060121a8() {
    // The set-up leaves the counter at 1, so the first call sees 2. The board stays up to 19, is
    // cleared at 20, and the objects fly apart from 21 to 40.
    const s32 n = add32(get(StartCounter), 1);
    put(StartCounter.addr, n);
    if (n < 20) {
        put_graphic_entry(kPlane2, 8 * 116, 912, 0xB000);
        f_060125d0();
    } else if (n == 20) {
        post_sound_request(0xAE110EFF);
        f_060284ae(kPlane2, 912, kFont, ReplayTextOff);
        f_060284ae(kPlane2, 1168, kFont, ReplayTextOff);
        cells(kPlane2, 1424, as_u32(-0x2000), ReplayTextOff);
    } else if (n <= 40) {
        f_06012344();
        f_06012400();
    } else {
        wr8(StartStepFlag, 0);
        post_sound_request(0xAE110FFF);
    }
}

void f_06012344() {
    // The shift by 16 makes h a 16.16 value. At counter 21, h is 10 and q is about 58980, or 0.9;
    // at 40, h is 20 and the step has doubled.
    const s32 h = div32(get(StartCounter), 2);
    const s32 hs = shl32(h, 16);
    const s32 p = fixmul(hs, 1966), q = fixmul(hs, 5898), r = fixmul(hs, 9830),
              s = fixmul(hs, 3932);
    const s32 moves[4][3] = {{neg32(s), q, r},
                             {neg32(q), neg32(p), neg32(p)},
                             {s, neg32(div32(r, 4)), neg32(r)},
                             {q, q, r}};
    for (u32 i = 0; i < 4; ++i)
        for (u32 k = 0; k < 3; ++k) {
            // Moves are added to the stored position, and since they grow with the counter the
            // objects speed up as they part.
            const Word<s32> a = StartObjects[3 * i + k];
            set(a, add32(get(a), moves[i][k]));
        }
}

void f_06012400() {
    // This runs on each fly-apart call, so the flag limits the sound here to the first one;
    // f_060120c8 clears it for the next race.
    if (rd8(FlyApartPosted) == 0) {
        post_sound_request(0xAE110FFF);
        wr8(FlyApartPosted, 1);
    }
    for (u32 i = 0; i < 4; ++i) f_06012450(StartObjects[3 * i].addr, i);
}

void f_06012450(u32 position, u32 index) {
    f_06026dbc();
    f_06026e0c();
    translate_to(Table<s32>{position});
    // Odd and even objects differ by 0x4000, a quarter turn when 0x10000 is a full circle.
    f_06026e94((index & 1) != 0 ? 0xD000 : 0x1000);
    const u32 c = course();
    draw_model(rd32(StartVertices[c]), rd32(StartVertexCount), rd32(StartPolygons[c]),
               rd32(StartPolygonCount));
    pop_matrix();
}

// ---- Course-0 start messages ----

void f_060127e0() {
    Machine& m = *machine();
    // The scroll takes the travel from before this call's advance, so the first call after set-up
    // shows 0.
    wr32(StartBannerScroll, rd32(StartTravel));
    wr32(frame::VblankRequestMask, rd32(frame::VblankRequestMask) | kVblankBannerJob);
    s32 travel_step = 0x4CCCC;
    // Three subframes share one full step without rounding loss: 0x19999 + 0x19999 + 0x1999A =
    // 0x4CCCC.
    if (subframe_active()) travel_step = m.subframeIndex < 2 ? 0x19999 : 0x1999A;
    put(StartTravel.addr, add32(get(StartTravel), travel_step));

    const u32 car = rd32(ViewedCar);
    const s32 segment = get(car + kel::vtr::CarRecord::Segment);
    const s32 step = get(StartMessageStep);
    // next starts as the current step, so a case whose condition fails simply waits. The tests ask
    // for the exact segment. Storing the new step at the end keeps each voice to one posting, even
    // without a real-tick check.
    s32 next = step;
    switch (step) {
    case 0:
        put_graphic_entry(kPlane3, 8 * 19, 2176, 0);
        put_graphic_entry(kPlane3, 8 * 20, 2188, 0);
        next = 1;
        break;
    case 1:
        if (segment == 82) {
            for (u32 offset : {1564u, 1692u, 1820u}) cells(kPlane2, offset, 0xF000, HudBlankText);
            put_graphic_entry(kPlane2, 8 * 15, 1574, 0x3000);
            post_sound_request(0xAE1122FF);
            next = 2;
        } else {
            const bool accelerating = (rd16(race::PadHeldWord) & rd16(race::AccelerateMask)) != 0 ||
                                      rd16(InputSource) != 0;
            put_graphic_entry(kPlane2, 8 * (accelerating ? 18 : 17), 1564, 0x4000);
        }
        break;
    case 2:
        if (segment == 88) {
            put_graphic_entry(kPlane2, 8 * 14, 1574, 0x3000);
            camera_to_car();
            post_sound_request(0xAE1123FF);
            next = 3;
        }
        break;
    case 3:
        if (segment == 93) {
            put_graphic_entry(kPlane2, 8 * 13, 1574, 0x3000);
            post_sound_request(0xAE1124FF);
            next = 4;
        }
        break;
    case 4:
        if (segment == 97) {
            put_graphic_entry(kPlane2, 8 * 16, 1312, 0x3000);
            post_sound_request(0xAE1125FF);
            // The delay is 20 here against 60 on the other courses; the timer is set before the
            // flag that goes with it.
            wr16(DelayedCueTimer, 20);
            wr8(StartCueFlag, 1);
            next = 5;
        }
        break;
    case 19:
        for (u32 offset : {1312u, 1568u, 1824u}) f_060284ae(kPlane2, offset, kFont, HudBlankText);
        cells(kPlane2, 2080, 0xF000, HudBlankText);
        f_060284ae(kPlane3, 2176, kFont, LowerBlankText);
        f_060284ae(kPlane3, 2432, kFont, LowerBlankText);
        wr32(StartBannerScroll, 0);
        wr8(StartStepFlag, 0);
        break;
    default:
        // Holds the last message for 14 real ticks, from step 5 until step 19 clears the screen.
        // Subframes do not count, so the wait keeps its length.
        if (step >= 5 && step <= 18 && is_real_tick()) next = step + 1;
        break;
    }
    put(StartMessageStep.addr, next);
}

void f_06012ac4() {
    // The three rows lie 128 bytes apart. In the low 16 bits, -0x1000 equals the 0xF000 used for
    // the same rows in f_060127e0.
    for (u32 offset : {1564u, 1692u, 1820u}) cells(kPlane2, offset, as_u32(-0x1000), HudBlankText);
}

void f_06012afa() {
    const s32 n = get(race::MessageBlinkCounter);
    // Bit 2 changes every four calls, so counts 0 to 3 are blank and 4 to 7 show the message.
    if ((n & 4) != 0)
        put_graphic_entry(kPlane2, 8 * 22, 1564, 0x4000);
    else
        f_06012ac4();
    put(race::MessageBlinkCounter.addr, add32(n, 1));
}

// ---- Screen priority sets (fixed sequences of the priority-set body) ----

uint32_t entry_06012050(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012050<f_06038bd4>(r4, r5, r6, r7);
}
uint32_t entry_06012080(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06012080<f_06038bd4>(r4, r5, r6, r7);
}
uint32_t entry_0601209e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_0601209e<f_06038bd4>(r4, r5, r6, r7);
}

// The wrappers below share one four-register signature, while the routines take none or, as
// f_06012450 does, two arguments; forward has to bridge that difference.
uint32_t entry_060120c8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060120c8>(r4, r5, r6, r7);
}
uint32_t entry_06012198(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06012198>(r4, r5, r6, r7);
}
uint32_t entry_060121a8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060121a8>(r4, r5, r6, r7);
}
uint32_t entry_0601228a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601228a>(r4, r5, r6, r7);
}
uint32_t entry_060122f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060122f4>(r4, r5, r6, r7);
}
uint32_t entry_06012344(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06012344>(r4, r5, r6, r7);
}
uint32_t entry_06012400(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06012400>(r4, r5, r6, r7);
}
uint32_t entry_06012450(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06012450>(r4, r5, r6, r7);
}
uint32_t entry_0601250c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601250c>(r4, r5, r6, r7);
}
uint32_t entry_060125d0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060125d0>(r4, r5, r6, r7);
}
uint32_t entry_06012710(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06012710>(r4, r5, r6, r7);
}
uint32_t entry_060127e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060127e0>(r4, r5, r6, r7);
}
uint32_t entry_06012ac4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06012ac4>(r4, r5, r6, r7);
}
uint32_t entry_06012afa(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06012afa>(r4, r5, r6, r7);
}

} // namespace kel::vtr
