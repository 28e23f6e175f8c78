// Module 0x06005ECC..0x06006F3C: wheel contact, race set-up, course drawing by cell,
// V-blank-IN handler.
#include "port/race/06005ecc_race_set_up.h"

#include "port/capture_hooks.h"
#include "port/console_memory.h"
#include "port/core/060170fc_tasks_and_extras.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/06029740_polygon_pipeline.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/core/maths_core.h"
#include "port/modes/06012f80_name_entry.h"
#include "port/modes/06018166_race_init.h"
#include "port/modes/0601fd74_car_scene.h"
#include "port/modes/06024d14_button_assignment.h"
#include "port/modes/modes_ram.h"
#include "port/race/0600d266_race_order.h"
#include "port/race/06022140_trackside_objects.h"
#include "port/race/0602d08a_car_motion.h"
#include "port/race/06033020_course_map.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"

#include <algorithm>

namespace kel::vtr {

using namespace mem;

// ---- Wheel contact ----

namespace {

// Grounds the viewed car and derives its tilt, sets up cars and camera for a race, draws the
// course cells round the focus, moves the camera between view distances and does the V-blank work.
// The functions pass little by argument: they share memory words such as ViewedCar, CurrentCar and
// CameraDistance, which must be set before a call. Drawing goes from focus_cell to a cell number,
// through CourseLists to a polygon list, then to a pipeline picked by course. A camera step goes
// from f_060064f2 through camera_step_driver to a distance band and its deltas.
constexpr s32 HeightPointsLength = 0x2CCCC; // between the front and rear height points
constexpr s32 CentreLength = 0xD6666;       // between the body centre and the rear points
constexpr s32 TrackWidth = 0x11998;
constexpr u32 GripCourse = 1;
constexpr s32 GripCourseLastSegment = 220;

u32 height_point(u32 n) {
    return race::HeightPoints + race::WheelContactSize * n;
}
u32 contact_point(u32 n) {
    return race::ContactPoints + race::WheelContactSize * n;
}
void ground_lookup(u32 point, u32 out) {
    f_06027ede(core::ground_cell(as_s32(rd32(point)), as_s32(rd32(point + 8))), point, out);
}
// The shift is arithmetic, so halves round down: -3 and 0 give -2, not -1.
s32 half_sum(s32 a, s32 b) {
    return asr32(add32(a, b), 1);
}

} // namespace

// The offsets are turned by the yaw first and the car's position is added afterwards; the other
// order would swing the points round the world origin. The four ground heights then give Y as
// their mean, pitch from front against rear and roll from side against side.
void f_06005ecc() {
    using namespace race;
    using C = race::CarRecord;
    Machine& mc = *machine();
    restore_port_stack guard(mc);
    const u32 v = rd32(ViewedCar);
    f_06026dbc();
    f_06026e0c();
    f_06026ede(as_u32(add32(get32(v, C::DrawnYaw), get(CameraWordF10))));
    f_06026ffc(PointOffsetA, height_point(0));
    f_06026ffc(PointOffsetB, height_point(1));
    // Slots 2 and 3 are crossed: C goes to slot 3 and D to slot 2. The sums below depend on it,
    // with 0 and 1 as the front pair, 2 and 3 as the rear pair, and 0 and 2 on the same side.
    f_06026ffc(PointOffsetC, height_point(3));
    f_06026ffc(PointOffsetD, height_point(2));
    f_06026ffc(ViewedContactOffsetA, contact_point(0));
    f_06026ffc(ViewedContactOffsetB, contact_point(1));
    f_06026ffc(ViewedContactOffsetC, contact_point(3));
    f_06026ffc(ViewedContactOffsetD, contact_point(2));
    for (u32 n = 0; n < 4; ++n) {
        const u32 p = height_point(n);
        put32(p, WheelContact::X, add32(get32(p, WheelContact::X), get32(v, C::X)));
        put32(p, WheelContact::Y, add32(get32(p, WheelContact::Y), get32(v, C::Y)));
        put32(p, WheelContact::Z, add32(get32(p, WheelContact::Z), get32(v, C::Z)));
    }
    for (u32 n = 0; n < 4; ++n) {
        const u32 p = contact_point(n);
        put32(p, WheelContact::X, add32(get32(p, WheelContact::X), get32(v, C::X)));
        put32(p, WheelContact::Z, add32(get32(p, WheelContact::Z), get32(v, C::Z)));
    }
    s32 h[4];
    for (u32 n = 0; n < 4; ++n) {
        ground_lookup(height_point(n), height_point(n) + WheelContact::Polygon.off);
        h[n] = get32(height_point(n), WheelContact::Y);
    }
    // The new Y must be stored before the centre point is built, because the centre's height
    // starts from it and is compared with it afterwards.
    put32(v, C::Y, asr32(add32(add32(h[0], h[1]), add32(h[2], h[3])), 2));
    const u32 centre = port_stack_alloc(16); // the point, then its polygon number
    for (u32 k = 0; k < 16; k += 4) wr32(centre + k, 0);
    f_06026ffc(BodyCentreOffset, centre);
    put32(centre, 0, add32(get32(centre, 0), get32(v, C::X)));
    put32(centre, 4, add32(get32(centre, 4), get32(v, C::Y)));
    put32(centre, 8, add32(get32(centre, 8), get32(v, C::Z)));
    ground_lookup(centre, centre + 12);
    s32 front, length;
    // A centre level with the car's new Y tells nothing more, so the pitch comes from the front
    // points. On course 1 from segment 220 on they are used whatever the centre says. front and
    // length must change together, since each length belongs to one pair of points.
    if (get32(centre, 4) == get32(v, C::Y) ||
        (rd32(CourseNumber) == GripCourse && get32(v, C::Segment) >= GripCourseLastSegment)) {
        front = half_sum(h[0], h[1]);
        length = HeightPointsLength;
    } else {
        front = get32(centre, 4);
        length = CentreLength;
    }
    const s32 rise = sub32(front, half_sum(h[2], h[3]));
    put32(v, C::Pitch, sext16(f_06027378(core::fixed_divide(rise, length))));
    const s32 tilt = sub32(half_sum(h[0], h[2]), half_sum(h[1], h[3]));
    put32(v, C::Roll, sext16(f_06027378(core::fixed_divide(tilt, TrackWidth))));
    f_06026df8();
}

// Fills the same four contact slots as f_06005ecc, so a later call for another car overwrites
// them. No ground is looked up: each point takes the car's own Y.
void f_060061c8() {
    using namespace race;
    using C = race::CarRecord;
    const u32 c = rd32(CurrentCar);
    f_06026dbc();
    f_06026e0c();
    f_06026ede(as_u32(get32(c, C::Yaw)));
    f_06026ffc(PointOffsetA, contact_point(0));
    f_06026ffc(PointOffsetB, contact_point(1));
    f_06026ffc(PointOffsetC, contact_point(3));
    f_06026ffc(PointOffsetD, contact_point(2));
    for (u32 n = 0; n < 4; ++n) {
        const u32 p = contact_point(n);
        put32(p, WheelContact::X, add32(get32(p, WheelContact::X), get32(c, C::X)));
        put32(p, WheelContact::Y, get32(c, C::Y));
        put32(p, WheelContact::Z, add32(get32(p, WheelContact::Z), get32(c, C::Z)));
    }
    f_06026df8();
}

uint32_t entry_06005ecc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06005ecc>(r4, r5, r6, r7);
}
uint32_t entry_060061c8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060061c8>(r4, r5, r6, r7);
}
// CourseGrid cell of (x = R4, z = R5).
uint32_t entry_06006838(uint32_t r4, uint32_t r5, uint32_t, uint32_t) {
    return core::ground_cell(as_s32(r4), as_s32(r5));
}

// ---- Race start ----

u32 f_0600629c() {
    using namespace race;
    using C = race::CarRecord;
    for (u32 k = 0; k < 4; ++k) wr16(WheelEffectCounters[k], 0);
    const u32 course = rd32(CourseNumber);
    const s32 gear = course == 0 ? 3 : 0;
    // A car count from the course data above the table's 40 places no more cars.
    for (u32 i = 0; i < rd32(CarCount) && i < CarCountMax; ++i) {
        const u32 car = CarTable + C::Size * i;
        // f_0600e1d4 takes no argument, so CurrentCar has to be set before each call.
        wr32(CurrentCar, car);
        wr32(car + C::Type, i);
        f_0600e1d4();
    }
    const u32 v = rd32(ViewedCar);
    put32(v, C::ThrottleInput, 56);
    put32(v, C::BrakeInput, 56);
    wr16(v + C::Manual, static_cast<u16>(rd32(TransmissionChoice)));
    wr16(v + C::Analog, rd16(ControllerChoice));
    wr16(v + C::Model, static_cast<u16>(rd32(CarChoice)));
    f_0600d280();
    f_0602e5e4();
    wr32(RollingStart, rd32(PreviousGameState) == 14 && course == 0 ? 1 : 0);

    // The camera takes its yaw from the viewed car, so this has to follow the placing loop.
    wr32(CameraYaw, rd32(v + C::DrawnYaw));
    wr32(CameraRoll, 0);
    wr32(CameraWordF10, 0);
    for (u32 k = 0; k < 4; ++k) wr32(HeightPoints + WheelContactSize * k + WheelContact::Y, 0);
    wr32(CameraWordF14, 0xFEA00000);
    put16(v, C::Gear, gear);
    put16(v, C::RequestedGear, gear);
    wr32(MasterSortCount, 0);
    start_chase_camera();
    wr32(CameraPitch, 0xF300);
    wr32(CameraTargetMode, 2);
    return f_060067c8();
}

// CameraTargetMode is left alone, so after a crash f_060064f2 steps from 0x58000 toward whichever
// view was wanted before. The race start sets the target itself, after this call.
void start_chase_camera() {
    using namespace race;
    wr32(CameraMode, 2);
    wr32(CameraStartFlag, 1);
    f_06038bd4(8, 0);
    wr32(CameraDistance, 0x58000);
    wr32(CameraPitchOffset, 0xF300);
    wr32(CameraParamA, 0x6E0000);
    wr32(CameraParamB, 0x100000);
    wr32(CameraHeight, 0);
}

// A set MirrorFlag swaps the two steering masks. The flag is returned sign-extended: 0x01 gives 1,
// while 0xFF gives 0xFFFFFFFF.
u32 f_060067c8() {
    using namespace race;
    f_06026590(rd8(ButtonPage), rd16(PadKindWord) == 16 ? 0xA8 : 0xA9);
    const bool mirrored = rd8(MirrorFlag) != 0;
    wr16(SteerLeftMask, mirrored ? 0x8000 : 0x4000);
    wr16(SteerRightMask, mirrored ? 0x4000 : 0x8000);
    return as_u32(sext8(rd8(MirrorFlag)));
}

// ---- Course drawing by cell ----

namespace {

constexpr int GridSide = 64;

using Pipeline = u32 (*)(u32 polygons, u32 vertices, u32 bank, u32 count);

// The two polygon lists of one cell for the course being drawn.
struct CourseLists {
    u32 base[2], vertices[2], counts[2], pointers[2], bank;

    explicit CourseLists(u32 course) {
        using namespace race;
        using H = CourseCellHeader;
        base[0] = rd32(CourseListBase1[course]);
        base[1] = rd32(CourseListBase2[course]);
        vertices[0] = rd32(CourseVertices1[course]);
        vertices[1] = rd32(CourseVertices2[course]);
        const u32 header = CourseCellHeaders + H::Size * course;
        counts[0] = rd32(header + H::Counts[0]);
        pointers[0] = rd32(header + H::Pointers[0]);
        counts[1] = rd32(header + H::Counts[1]);
        pointers[1] = rd32(header + H::Pointers[1]);
        bank = rd16(CourseTextureBank) & 0xFF;
    }
    // Counts are signed half-words: a stored 0xFFFF reads as -1, and callers treat zero and below
    // as an empty list.
    s32 count(u32 list, u32 n) const { return sext16(rd16(counts[list] + 2 * n)); }
    u32 draw(Pipeline pipeline, u32 list, u32 n, u32 count) const {
        return pipeline(rd32(pointers[list] + 4 * n) + base[list], vertices[list], bank, count);
    }
};

struct FocusCell {
    int column, row;
};
// A cell is 0x200000 wide; columns grow with x and rows against z, so x = 0 and z = 0 give column
// 32, row 31. The sums are unsigned, so a point off the low edge wraps to a big number, not a
// negative one: x = -0x4000001 gives column 2047, which inside_grid refuses.
FocusCell focus_cell() {
    using namespace race;
    const u32 x = rd32(FocusPoint[0]);
    const u32 z = rd32(FocusPoint[2]);
    return {static_cast<int>((x + 0x4000000u) >> 21), static_cast<int>((0x3FFFFFFu - z) >> 21)};
}

bool inside_grid(int v) {
    return v >= 0 && v < GridSide;
}

// One cell of the second processor: marked when both lists fit below the sort limit; each
// list cut to the room left, and not drawn when no room is left.
u32 second_cell(const CourseLists& lists, u32 n, Pipeline first, Pipeline second, u32 result) {
    using namespace race;
    const s32 k = lists.count(0, n);
    const s32 l = lists.count(1, n);
    const s32 limit = static_cast<s32>(SecondSortLimit);
    const s32 cursor = as_s32(rd32(SlaveSortCursor));
    if (std::max(k, 0) + std::max(l, 0) + cursor <= limit) capture::mark_drawn_cell(n);
    const auto list = [&](u32 which, s32 count, Pipeline pipeline) {
        if (count <= 0) return;
        // The cursor is read again for each list, so room taken by the first is counted before the
        // second is cut. With 5 places left a count of 8 becomes 5, and an exact 5 takes the same
        // branch unchanged.
        const s32 p = as_s32(rd32(SlaveSortCursor));
        if (count + p > limit - 1) count = limit - p;
        if (count <= 0) return;
        result = lists.draw(pipeline, which, n, static_cast<u32>(count));
    };
    list(0, k, first);
    list(1, l, second);
    return result;
}

} // namespace

// Draws the nine cells nearest the focus, with no check here against a sort limit. Cells off the
// grid are skipped, not clamped, so a focus in a corner cell gives four.
void f_06006868() {
    using namespace race;
    wr32(DepthPushHeight, rd32(rd32(ViewedCar) + race::CarRecord::Y));
    const u32 course = rd32(CourseNumber);
    const CourseLists lists(course);
    const Pipeline clipped = course == 2 ? &f_0602b328 : &f_06029bf4;
    const Pipeline plain = course == 2 ? &f_0602af3c : &f_0602a834;
    const FocusCell f = focus_cell();
    for (int row = f.row - 1; row <= f.row + 1; ++row) {
        if (!inside_grid(row)) continue;
        for (int column = f.column - 1; column <= f.column + 1; ++column) {
            if (!inside_grid(column)) continue;
            const u32 n = static_cast<u32>(column + GridSide * row);
            capture::mark_drawn_cell(n);
            const s32 k = lists.count(0, n);
            if (k > 0) lists.draw(clipped, 0, n, static_cast<u32>(k));
            const s32 l = lists.count(1, n);
            if (l > 0) lists.draw(plain, 1, n, static_cast<u32>(l));
        }
    }
    if ((rd32(GameStateMask) & 0x30000000u) != 0) return;
    // The course's own extras: reels, animations and ring, or the course-2 set.
    switch (course) {
    case 0: f_06017814(); break;
    case 1: f_06017cec(); break;
    case 2: f_06018166(); break;
    default: break;
    }
    f_06022140();
}

u32 f_06006cdc() {
    using namespace race;
    capture::capture_camera();
    // Adding half a step rounds the yaw to the nearest of 16 directions: 0x17FF gives 1, 0x1800
    // gives 2, and 0xF800 wraps round to 0.
    const u32 d = ((rd32(CameraYaw) + 0x800u) >> 12) & 0xF;
    const u32 course = rd32(CourseNumber);
    const CourseLists lists(course);
    const Pipeline plain = course == 2 ? &f_0602b9e0 : &f_0602abb8;
    const u32 window = CourseWindows + as_u32(get(CourseWindowOffset)) + CourseWindowSize * d;
    const FocusCell f = focus_cell();
    // The limits trim an 11 x 11 window centred on i = j = 5 to the grid. A focus in row 2 starts
    // at i = 3, which is row 0; one in row 60 ends with i = 8, which is row 63.
    const int i0 = f.row < 5 ? 5 - f.row : 0;
    const int i1 = f.row > 58 ? 69 - f.row : 11;
    const int j0 = f.column < 5 ? 5 - f.column : 0;
    const int j1 = f.column > 58 ? 69 - f.column : 11;
    u32 result = 0;
    for (int i = i0; i < i1; ++i)
        for (int j = j0; j < j1; ++j) {
            const s32 offset = sext16(rd16(window + 2 * static_cast<u32>(11 * i + j)));
            // Zero marks an unused entry. It is also the offset of the focus cell itself, so that
            // cell never comes from this window; f_06006868 draws it.
            if (offset == 0) continue;
            const u32 n = as_u32(add32(f.column + GridSide * f.row, offset));
            result = second_cell(lists, n, plain, plain, result);
        }
    return result;
}

// Takes a 5 x 5 block without its inner 3 x 3, which f_06006868 draws, so at most 16 cells remain.
// If either size changes alone, cells are missed or drawn twice.
u32 f_06006a9c() {
    using namespace race;
    capture::capture_camera();
    const u32 course = rd32(CourseNumber);
    const CourseLists lists(course);
    const Pipeline clipped = course == 2 ? &f_0602bdcc : &f_0602a214;
    const Pipeline plain = course == 2 ? &f_0602b9e0 : &f_0602abb8;
    const FocusCell f = focus_cell();
    u32 result = 0;
    for (int dr = -2; dr <= 2; ++dr) {
        const int row = f.row + dr;
        if (!inside_grid(row)) continue;
        for (int dc = -2; dc <= 2; ++dc) {
            const int column = f.column + dc;
            if (!inside_grid(column) || (dr != -2 && dr != 2 && dc != -2 && dc != 2)) continue;
            result = second_cell(lists, static_cast<u32>(column + GridSide * row), clipped, plain,
                                 result);
        }
    }
    return result;
}

uint32_t entry_06006868(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06006868>(r4, r5, r6, r7);
}
uint32_t entry_06006cdc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06006cdc>(r4, r5, r6, r7);
}
uint32_t entry_06006a9c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06006a9c>(r4, r5, r6, r7);
}

// ---- Camera distance step ----

namespace {

// The words a camera step moves, in the order of a step record's deltas.
constexpr u32 StepWords[5] = {race::CameraDistance.addr, race::CameraPitchOffset.addr,
                              race::CameraParamA.addr, race::CameraHeight.addr,
                              race::CameraParamB.addr};

// Every band is a whole number of its own steps: 0x8000 is 8 of 0x1000, the next 0x50000 is 8 of
// 0xA000, then 0x20000 is 8 of 0x4000, and the last 0x100000 is 16 of 0x10000. A move begun on an
// edge thus lands exactly on the next one, which the d == t test in camera_step_select needs.
constexpr s32 BandEdge1 = 0x8000;
constexpr s32 BandEdge2 = 0x58000;
constexpr s32 BandEdge3 = 0x78000;
constexpr s32 FarEnd = 0x178000;

} // namespace

// During a move the mode names the view at the end of the band being left: from 0x58000 toward
// 0x8000 it stays 2 for eight steps, and arrival then writes CameraTargetMode. CameraMode is
// written even when the result is false.
bool camera_step_select(s32 d, s32 t, s32 screen1_step, CameraStep& step) {
    using namespace race;
    if (d == t) {
        wr32(CameraMode, rd32(CameraTargetMode));
        return false;
    }
    auto choose = [&](u32 mode, s32 dd, s32 dp, s32 da, s32 dh, s32 db) {
        step = {mode, as_u32(dd), as_u32(dp), as_u32(da), as_u32(dh), as_u32(db)};
        wr32(CameraMode, mode);
        return true;
    };
    // An edge belongs to the band ahead, hence > here and < below. The inward deltas are the
    // outward ones of the same band negated, so a move out and back restores all five words; a
    // change to one row needs the same in its partner.
    if (d > t) {
        if (d > BandEdge3) return choose(4, -0x10000, 0x240, -0x3C000, 0, 0);
        if (d > BandEdge2) return choose(3, -0x4000, 0x80, -0x1C000, 0, 0);
        if (d > BandEdge1) return choose(2, -0xA000, 0x40, -0x10000, 0x2000, 0);
        if (d > 0) return choose(1, -0x1000, 0x160, -0x58000, 0, neg32(screen1_step));
        wr32(CameraMode, 0);
        return false;
    }
    if (d < BandEdge1) return choose(0, 0x1000, -0x160, 0x58000, 0, screen1_step);
    if (d < BandEdge2) return choose(1, 0xA000, -0x40, 0x10000, -0x2000, 0);
    if (d < BandEdge3) return choose(2, 0x4000, -0x80, 0x1C000, 0, 0);
    if (d < FarEnd) return choose(3, 0x10000, -0x240, 0x3C000, 0, 0);
    wr32(CameraMode, 4);
    return false;
}

void camera_step_apply(const CameraStep& step, u32 index) {
    for (u32 k = 0; k < 5; ++k) {
        const s32 delta = as_s32(step[k + 1]);
        if (delta == 0) continue;
        s32 share = delta;
        // The third share takes what the division drops, so the shares sum to the delta: 0x10000
        // splits into 21845, 21845 and 21846.
        if (subframe_active()) share = index < 2 ? delta / 3 : sub32(delta, mul32(2, delta / 3));
        wr32(StepWords[k], as_u32(add32(as_s32(rd32(StepWords[k])), share)));
    }
}

void camera_step_driver(s32 d, s32 t, s32 screen1_step) {
    using namespace race;
    Machine& m = *machine();
    CameraStepCache& cache = m.cameraStepCache;
    CameraStep step{};
    if (!subframe_active()) {
        if (camera_step_select(d, t, screen1_step, step)) camera_step_apply(step, 0);
        return;
    }
    const u32 index = m.subframeIndex;
    // applied counts the shares already added, and 3 means none is owed. If other code, such as
    // start_chase_camera, has moved the distance since the last share, the owed shares are
    // dropped, not added to the new position.
    const bool valid = cache.applied < 3 && rd32(CameraDistance) == cache.distance;
    if (index != 0) {
        // Shares go in strictly in order; a sub-frame out of turn adds nothing.
        if (!valid || cache.applied != index) return;
        wr32(CameraMode, cache.step[0]);
        camera_step_apply(cache.step, index);
        cache.applied = static_cast<u8>(index + 1);
        cache.distance = rd32(CameraDistance);
        return;
    }
    // Shares missed by skipped passes are added before a new step is chosen, which keeps the
    // distance on the step grid.
    if (valid)
        for (u32 i = cache.applied; i < 3; ++i) camera_step_apply(cache.step, i);
    cache.applied = 3;
    // The owed shares have moved the distance: the band is chosen from where it is now.
    if (camera_step_select(get(CameraDistance), t, screen1_step, step)) {
        cache.step = step;
        camera_step_apply(step, 0);
        cache.applied = 1;
        cache.distance = rd32(CameraDistance);
    }
}

void f_060064f2() {
    using namespace race;
    const u32 target = rd32(CameraTargetMode);
    wr32(CameraTargetDistance, rd32(ViewDistances[target]));
    const s32 d = get(CameraDistance);
    f_06038bd4(8, d > 0x8000 || rd8(modes::CameraControl) == 4 ? 0 : 5);
    camera_step_driver(get(CameraDistance), get(CameraTargetDistance),
                       rd8(AlternateVehicle) != 0 ? 0x170000 : 0xD0000);
    // About a tenth of the distance after the step: 0x58000 gives 36041. The product is widened
    // because at 0x178000 it no longer fits in 32 bits.
    const u64 near = (static_cast<u64>(rd32(CameraDistance)) * 0x1999u) >> 16;
    wr32(NearLimitOneVertex, static_cast<u32>(near));
    wr32(NearLimit, static_cast<u32>(near));
    const u32 mode = rd32(CameraMode);
    // Mode 1 alone does not settle the flag, as the camera may be at that view or moving away from
    // it, so the target decides.
    wr32(CameraStartFlag, mode == 0 || (mode == 1 && rd32(CameraTargetMode) <= 1) ? 0 : 1);
}

uint32_t entry_060064f2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060064f2>(r4, r5, r6, r7);
}

uint32_t entry_0600629c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600629c>(r4, r5, r6, r7);
}
uint32_t entry_060067c8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060067c8>(r4, r5, r6, r7);
}

// ---- V-blank-IN handler ----

namespace {

constexpr u32 kBackdropBytes = 1600;
constexpr u32 kTextBufferBytes = 3584;

// The request is cleared first, so afterwards it tells what this V-blank did: 1 for a counted
// change, 2 or 3 for the mode of that number. In mode 0 it stays 0 although f_060389a6 runs.
void frame_change_by_mode() {
    using namespace frame;
    Machine& m = *machine();
    wr32(FrameChangeRequest, 0);
    switch (rd16(FrameChangeMode)) {
    case 2:
        if (rd32(FrameReady) != 0) {
            f_060389a6();
            wr32(FrameChangeRequest, 2);
        }
        break;
    case 3:
        if (rd32(FrameReady) != 0) {
            m.write16(Zra1RegTvMode, static_cast<u16>(rd16(TvModeShadow) | 8));
            m.write16(Zra1RegFrameControl, static_cast<u16>(rd16(Zra1FrameControlShadow) | 3));
            f_060389a6();
            wr32(FrameChangeRequest, 3);
        }
        break;
    case 0:
        f_060389a6();
        wr32(FrameReady, 0);
        break;
    default: {
        // ModeCount starts again even if no frame was ready, so a late frame waits for the next
        // full count: with a divisor of 2 and a frame ready at the third V-blank, the change comes
        // at the fourth.
        const u32 count = rd32(ModeCount) + 1;
        wr32(ModeCount, count);
        const s32 divisor = as_s32(rd32(ModeDivisor));
        if (rd32(EarlyErase) == 1 && as_s32(count) >= sub32(divisor, 1))
            MemRef<u16>{Zra1RegFrameControl} = static_cast<u16>(rd16(Zra1FrameControlShadow) | 2);
        if (as_s32(count) >= divisor) {
            const u32 ready = rd32(FrameReady);
            if (ready != 0) f_060389a6();
            wr32(FrameChangeRequest, ready != 0 ? 1 : 0);
            wr32(ModeCount, 0);
        }
        break;
    }
    }
}

bool job(u32 bit) {
    return (rd32(frame::VblankRequestMask) & bit) != 0;
}

void run_jobs() {
    using namespace frame;
    if (job(0x20000000))
        f_0602766c(rd32(Texture10Address), rd32(BackdropLineTable), kBackdropBytes);
    if (job(0x00000004))
        f_0602766c(rd32(TextBufferDestination), rd32(TextBufferSource), kTextBufferBytes);
    for (u32 i = 0; i < 4; ++i) {
        if (job(0x10u << i)) {
            const u32 pair = JobScrollPairs + JobPair::Size * i;
            f_06014884(4u << i, rd32(pair + JobPair::X), rd32(pair + JobPair::Y));
        }
    }
    for (u32 i = 0; i < 4; ++i) {
        if (job(0x10000u << i)) {
            const u32 pair = JobZoomPairs + JobPair::Size * i;
            f_06014868(4u << i, rd32(pair + JobPair::X), rd32(pair + JobPair::Y));
        }
    }
    // Off is handled before on, so a mask with both bits ends with the display on.
    if (job(0x80000000)) zra2_display_off();
    if (job(0x40000000)) zra2_display_on();
    if (job(0x00100000)) f_060148a2();
    if (job(0x04000000)) f_06020c3c();
    if (job(0x08000000)) f_06033354();
    // The whole mask is cleared, including bits that a job sets while this runs.
    wr32(VblankRequestMask, 0);
}

} // namespace

// While the copy flag reads non-zero, neither ModeCount nor the job mask is touched, so requested
// jobs stay pending for a later V-blank. The counter still goes up.
void f_06006f3c() {
    using namespace frame;
    wr32(VblankInCounter, rd32(VblankInCounter) + 1);
    wr32(HandlerPhase, 1);
    // The frame end writes the copy flag as a word and clears it before it waits; this
    // half-word test is the game's own.
    if (rd16(CommandCopyFlag.addr) == 0) {
        frame_change_by_mode();
        const u32 x = rd32(BackdropScrollX);
        const u32 y = rd32(BackdropScrollY);
        // Must precede run_jobs, whose backdrop copy reads this address. x = 6 and y = 9 give 3 +
        // 2 * 80 = 163 past BackdropLines.
        wr32(BackdropLineTable, BackdropLines + x / 2 + (y / 4) * 80);
        run_jobs();
    }
    wr32(HandlerPhase, 2);
}

uint32_t entry_06006f3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06006f3c>(r4, r5, r6, r7);
}

} // namespace kel::vtr
