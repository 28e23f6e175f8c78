// Module 0x0600A474..0x0600C302: player and rival car drawing, car-to-car collision, race
// camera, world step, second-processor jobs.
// Also used by the modes.
#include "port/race/0600a474_car_drawing.h"

#include "port/capture_hooks.h"
#include "port/console_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/0603136e_collision_and_models.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/modes/0601b074_records_screen.h"
#include "port/modes/0601c3e4_logo_and_title.h"
#include "port/modes/0601fd74_car_scene.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005174_view_and_hud.h"
#include "port/race/06005ecc_race_set_up.h"
#include "port/race/0600c302_computer_cars.h"
#include "port/race/0600d266_race_order.h"
#include "port/race/0602d08a_car_motion.h"
#include "port/race/0603053c_walls.h"
#include "port/race/06033020_course_map.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"

#include <algorithm>

namespace kel::vtr {

using namespace mem;

// ---- Car drawing ----

namespace {

using C = race::CarRecord;
using Anim = race::AlternateAnimationRecord;

// Which stack a drawer works on: its push, pop, transform and model drawer.
struct Stack {
    // A Stack holds no matrix itself. The matrices live in console memory under MainMatrixTop and
    // SecondMatrixTop, so copies of this value are interchangeable and the flag alone picks the
    // set of routines.
    bool second;
    void push() const {
        if (second)
            f_06027080();
        else
            f_06026dbc();
    }
    // Nothing here checks for underflow, so a drawer must pop exactly as often as it pushed.
    // Several drawers below pop on behalf of their caller.
    void pop() const {
        if (second)
            wr32(SecondMatrixTop, rd32(SecondMatrixTop) - Matrix34::Size);
        else
            f_06026df8();
    }
    void translate(s32 x, s32 y, s32 z) const {
        if (second)
            f_060270f2(as_u32(x), as_u32(y), as_u32(z));
        else
            f_06026e2e(as_u32(x), as_u32(y), as_u32(z));
    }
    void scale(s32 f) const {
        if (second)
            f_06027124(as_u32(f), as_u32(f), as_u32(f));
        else
            f_06026e60(as_u32(f), as_u32(f), as_u32(f));
    }
    void rotate_x(s32 a) const { second ? f_06027158(as_u32(a)) : f_06026e94(as_u32(a)); }
    void rotate_y(s32 a) const { second ? f_060271a2(as_u32(a)) : f_06026ede(as_u32(a)); }
    void rotate_z(s32 a) const { second ? f_060271ee(as_u32(a)) : f_06026f2a(as_u32(a)); }
    // Model k of a table set with the u16 bank: its vertices through the top, then its
    // polygons.
    void draw(const race::ModelTableSet& set, u32 k, u32 bank) const {
        // The four tables run in parallel with 4-byte entries, so model 3 takes its polygon list,
        // vertex list and both counts from byte offset 12.
        const u32 polygons = rd32(set.polygons + 4 * k), vertices = rd32(set.vertices + 4 * k);
        const u32 pc = rd32(set.polygonCounts + 4 * k), vc = rd32(set.vertexCounts + 4 * k);
        if (second) {
            // Vertices go first into the stack's own buffer, from its start, so the next model on
            // the same stack overwrites them. The separate buffers keep main and second stack
            // models apart.
            transform_model_vertices(rd32(SecondMatrixTop), vertices, SecondModelVertices, vc);
            f_06031df4(polygons, bank & 0xFFFF, pc);
        } else {
            transform_model_vertices(rd32(MainMatrixTop), vertices, MainModelVertices, vc);
            f_06031a28(polygons, bank & 0xFFFF, pc);
        }
    }
    u8 view() const { return second ? 1 : 0; }
};
constexpr Stack MainStack{false};
constexpr Stack SecondStack{true};

// Takes a mask and is true when at least one of its bits is set; state_bit further down takes a
// bit number instead.
bool in_states(u32 mask) {
    return (rd32(GameStateMask) & mask) != 0;
}
bool outside_view() {
    return rd32(race::CameraStartFlag) != 0;
}
u32 bank_word(u32 index) {
    return rd16(TextureBankTable[index]);
}
s32 offset_word(u32 group, u32 k) {
    return get(race::WheelOffsets[group][k]);
}
// Takes the address of a bank word, whereas bank_word takes an index into TextureBankTable. Mixing
// up the two would read an unrelated word.
void draw_car_model(const Stack& s, u32 k, u32 bank_address) {
    s.draw(race::CarModels, k, rd16(bank_address));
}

// One wheel model of a wheel set: offered to the capture, drawn, the capture's wheel mesh
// closed; the stack is popped.
void draw_wheel(const Stack& s, u32 model, u32 bank_index) {
    // The capture must learn of the wheel before its polygons are drawn. Afterwards current_mesh
    // is reset only if a wheel mesh was really opened, so another mesh in progress stays current.
    const u32 bank = bank_word(bank_index);
    capture::capture_object_model(s.view(), model, static_cast<u16>(bank));
    s.draw(race::CarModels, model, bank);
    if (capture::wheel_mesh_open) capture::current_mesh = -1;
    capture::wheel_mesh_open = false;
    s.pop();
}

// The three wheel groups of car v with wheel set w.
void draw_wheels(const Stack& s, u32 v, u32 w) {
    using namespace race;
    // A wheel set is four bytes: one model for each of the three groups, then a bank index shared
    // by them. Set 1 thus has its models at WheelSets + 4 to + 6 and its bank index at + 7.
    const u32 set = WheelSets + 4 * w;
    const u32 bank = rd8(set + 3);
    for (u32 g = 0; g < 2; ++g) {
        s.push();
        s.translate(offset_word(g, 0), offset_word(g, 1), neg32(offset_word(g, 2)));
        // Groups 0 and 1 are steered, by twice SteerAngle. The steering turn comes before the
        // rolling turn so that the wheel rolls about its steered axle; group 2 below has the
        // rolling turn alone.
        s.rotate_y(mul32(get32(v, C::SteerAngle), 2));
        s.rotate_x(neg32(get32(v, C::FrontWheelAngle)));
        draw_wheel(s, rd8(set + g), bank);
    }
    s.push();
    s.translate(offset_word(2, 0), offset_word(2, 1), neg32(offset_word(2, 2)));
    s.rotate_x(neg32(get32(v, C::RearWheelAngle)));
    draw_wheel(s, rd8(set + 2), bank);
}

// A course model of the course's tables on the second stack with bank 54; nothing on a
// course without them.
void draw_course_model(u32 k) {
    using namespace race;
    // Polygon and vertex lists are separate for each course, CourseModelStride apart, while the
    // two count tables are shared by the courses. The bound keeps a larger course number from
    // indexing past them.
    const u32 c = rd32(CourseNumber);
    if (c >= CourseModelCourses) return;
    const ModelTableSet set{CourseModels.polygons + CourseModelStride * c,
                            CourseModels.vertices + CourseModelStride * c,
                            CourseModels.polygonCounts, CourseModels.vertexCounts};
    SecondStack.draw(set, k, rd16(CourseModelBank));
}

// The alternate vehicle's base and its animation frame above it.
void draw_alternate_body(u32 v, u32 a) {
    using namespace race;
    // The base is drawn before lift, roll and pitch are applied, so it does not move with the
    // body. Those turns stay on the top matrix afterwards: the caller has to push and pop, and
    // whatever it draws next inherits them.
    draw_course_model(6);
    SecondStack.translate(0, get32(v, C::Lift), 0);
    SecondStack.rotate_z(get32(v, C::RollOffset));
    SecondStack.rotate_x(add32(get32(v, C::PitchOffset), get(BrakeDip)));
    draw_course_model(as_u32(get32(a, Anim::Frame)));
}

// The alternate vehicle's turn: heading, roll, pitch, then the two yaw offsets.
void turn_alternate(u32 v) {
    using namespace race;
    SecondStack.rotate_y(get32(v, C::DrawnYaw));
    SecondStack.rotate_z(get32(v, C::Roll));
    SecondStack.rotate_x(get32(v, C::Pitch));
    SecondStack.rotate_y(add32(get32(v, C::Lean), get32(v, C::YawOffset)));
}

// The half-size follower, closing half the gap to the vehicle each frame.
void draw_alternate_follower(u32 v, u32 a) {
    using namespace race;
    const Table<s32> f = FollowerPosition;
    // The position persists in FollowerPosition between frames. Its goal is the vehicle shifted by
    // +0x8000 in x and -0x8000 in z. With x at 0 and the vehicle at 0x20000, the gap is 0x28000
    // and x moves to 0x14000, then to 0x1E000 on the next call.
    const s32 x = get(f[0]), y = get(f[1]), z = get(f[2]);
    set(f[0], add32(x, div32(add32(sub32(get32(v, C::X), x), 0x8000), 2)));
    set(f[1], add32(y, div32(sub32(get32(v, C::Y), y), 2)));
    set(f[2], add32(z, div32(sub32(sub32(get32(v, C::Z), z), 0x8000), 2)));
    SecondStack.push();
    SecondStack.translate(get(f[0]), get(f[1]), get(f[2]));
    turn_alternate(v);
    // Only the drawing depends on the outside view. The position above has already moved, so the
    // follower is in place when the view changes.
    if (outside_view()) {
        SecondStack.scale(0x8000);
        draw_alternate_body(v, a);
    }
    SecondStack.pop();
}

} // namespace

// The caller supplies the push and must not pop again. f_0600a76c relies on this for both
// attachments.
void race::draw_effect_model(u32 k) {
    draw_car_model(SecondStack, k, race::CarEffectBank.addr);
    SecondStack.pop();
}

namespace {

// Car model 14 + offset at half size with the effects' bank; the stack is popped.
void draw_attachment_model(s32 offset) {
    // The caller's translation is already on the stack, so the scale shrinks the model but not its
    // distance from the vehicle. An offset of 3 draws model 17.
    SecondStack.scale(0x8000);
    race::draw_effect_model(as_u32(add32(14, offset)));
}

// One rival on the stack of its processor.
void draw_rival(const Stack& s, u32 i) {
    using namespace race;
    const u32 c = CarTable + C::Size * i;
    const u32 state = rd32(c + C::State);
    // Leaving before the push keeps the stack balanced for a car with no detail bit set.
    if ((state & CarState::AnyDetail) == 0) return;
    s.push();
    s.translate(get32(c, C::X), add32(get32(c, C::Lift), car_draw_height(c)), get32(c, C::Z));
    s.rotate_y(add32(car_draw_heading(c), 0x8000));
    s.rotate_z(neg32(get32(c, C::Roll)));
    s.rotate_x(neg32(get32(c, C::Pitch)));
    // The reaction offsets count only while the sum of the crash and wobble timers is not zero.
    // Otherwise values left in those fields have no effect on the drawing.
    if (add32(get32(c, C::CrashTimer), get32(c, C::WobbleTimer)) != 0) {
        s.rotate_y(sub32(neg32(get32(c, C::YawOffset)), get32(c, C::Lean)));
        s.rotate_z(neg32(get32(c, C::RollOffset)));
        s.rotate_x(neg32(get32(c, C::PitchOffset)));
    }
    const u32 bank = bank_word(rd8(RivalBankIndices[i]));
    // The word is big-endian, so its second byte holds bits 16 to 23: a test for 0x40 here is bit
    // 22 of the state, 0x400000.
    const u32 detail = rd8(c + C::State.off + 1); // the state word's bits 16..23: detail
    // A mode sum of 8 forces model 11 whatever the detail bits say; f_0600c170 uses the same sum
    // to choose its course list routine.
    const bool in_car = rd32(CameraMode) + rd32(CameraTargetMode) == 8;
    capture::capture_car_model(s.view(), c, (detail & 0x60) != 0 || in_car ? 0 : 1);
    // The shadow is left out while the crash timer runs. car_polygons is switched off around it so
    // that the capture does not count the shadow as part of the car.
    const auto shadow = [&] {
        if (get32(c, C::CrashTimer) > 0) return;
        capture::car_polygons = false;
        s.draw(CarModels, 10, bank_word(2));
        capture::car_polygons = true;
    };
    // The order of the tests is a priority: a car with both 0x40 and 0x80 set gets model 11 and no
    // separate wheels. The 0x20 form has neither shadow nor wheels.
    if ((detail & 0x40) != 0 || in_car) {
        shadow();
        s.draw(CarModels, 11, bank);
    } else if ((detail & 0x20) != 0) {
        s.draw(CarModels, 12, bank);
    } else if ((detail & 0x80) != 0) {
        shadow();
        draw_wheels(s, c, 1);
        s.draw(CarModels, 6, bank);
    }
    // The capture state is closed before the next car, or later polygons would be credited to this
    // one.
    capture::current_mesh = -1;
    capture::car_polygons = false;
    s.pop();
}

} // namespace

// Draws through whatever matrix is on top, without push or pop, so the caller positions the model
// first. The same holds for f_0600a4aa.
void f_0600a474(u32 k) {
    MainStack.draw(race::ObjectModelsA, k, rd16(race::ObjectModelBank));
}

void f_0600a4aa() {
    draw_car_model(MainStack, 1, race::CarBodyBank.addr);
}

void f_0600a76c() {
    using namespace race;
    // Called while the body's matrix is still on top, so both attachments follow the body's lift,
    // roll and pitch. Their places derive from wheel groups 0 and 2, shifted by fixed amounts;
    // 0x3333 is about 0.2 of a 0x10000 unit.
    const u32 a = rd32(AlternateAnimation);
    if (rd8(a + Anim::Show1) != 0) {
        SecondStack.push();
        SecondStack.translate(sub32(offset_word(0, 0), 0x8000), sub32(offset_word(0, 1), 0x3333),
                              sub32(offset_word(0, 2), 0xF0A3));
        draw_attachment_model(get8(a, Anim::Attachment1));
    }
    if (rd8(a + Anim::Show2) != 0) {
        SecondStack.push();
        SecondStack.translate(offset_word(2, 0), sub32(offset_word(2, 1), 0x3333),
                              sub32(-0x24CCC, offset_word(2, 2)));
        draw_attachment_model(get8(a, Anim::Attachment2));
    }
}

void f_0600a8bc() {
    using namespace race;
    const u32 c = rd32(CurrentCar);
    // CurrentCar must be set before the call. A standing car resets the counter, which also puts
    // the shake back to its first entry.
    if (get32(c, C::Speed) == 0) {
        wr16(CameraAnimation, 0);
        return;
    }
    const s32 shown = get32(c, C::DisplaySpeed);
    // The displayed speed sets how fast the 16-step cycle runs. The mask keeps the counter within
    // 0 to 15, as it indexes ScrollShakes and DamagedPitch: at speed 250 a counter of 14 becomes
    // 18 and wraps to 2.
    const u32 step = shown < 100 ? 1 : (shown < 200 ? 2 : 4);
    wr16(CameraAnimation, static_cast<u16>((rd16(CameraAnimation) + step) & 0xF));
}

void f_0600aa98(u32 car, u32 set) {
    draw_wheels(MainStack, car, set);
}

void f_0600ac44(u32 car, u32 set) {
    draw_wheels(SecondStack, car, set);
}

void f_0600afb2() {
    using namespace race;
    const u32 v = rd32(ViewedCar);
    // CurrentCar is still the viewed car when this returns; the previous value is not restored.
    wr32(CurrentCar, v);
    SecondStack.push();
    SecondStack.translate(get32(v, C::X), car_draw_height(v), get32(v, C::Z));
    SecondStack.rotate_y(add32(car_draw_heading(v), 0x8000));
    SecondStack.rotate_z(neg32(get32(v, C::Roll)));
    const u32 counter = rd16(CameraAnimation);
    s32 e = as_s32(rd32(ScrollShakes[counter])); // the body pitch offsets
    // CarDrawCosine is the small pitch term that f_0600bb94 derives from the camera's angle to the
    // car. States 3 and 23 leave it out.
    if (!in_states(1u << 3 | 1u << 23)) e = add32(e, get(CarDrawCosine));
    SecondStack.rotate_x(sub32(e, get32(v, C::Pitch)));
    SecondStack.rotate_y(add32(get32(v, C::Lean), get32(v, C::YawOffset)));
    if (outside_view()) {
        // Model 4 is drawn before lift and the roll and pitch offsets, so it stays down when the
        // body is thrown up.
        draw_car_model(SecondStack, 4, CarBodyBank.addr);
        SecondStack.translate(0, get32(v, C::Lift), 0);
        SecondStack.rotate_z(get32(v, C::RollOffset));
        SecondStack.rotate_x(get32(v, C::PitchOffset));
        // The wheels come before the brake dip, which therefore tilts the body but not the wheels.
        if ((rd8(FigureFlags) & FigureFlag::Service) == 0) f_0600ac44(v, 0); // no wheels in service
        s32 o = get(BrakeDip);
        u32 r = 0;
        // With this bit set the body becomes model 13 instead of 0 and gains a further pitch that
        // changes with the animation counter.
        if ((rd8(v + 1) & 1) != 0) {
            o = add32(o, get(DamagedPitch[counter]));
            r = 13;
        }
        SecondStack.rotate_x(o);
        draw_car_model(SecondStack, r, CarBodyBank.addr);
    }
    // This runs before the pop, so the car's matrix is still on top. It does not depend on the
    // outside view.
    if (in_states(1u << 17 | 1u << 29)) f_0601c3e4();
    SecondStack.pop();
}

void f_0600b340() {
    using namespace race;
    const u32 v = rd32(ViewedCar);
    const u32 a = rd32(AlternateAnimation);
    wr32(CurrentCar, v);
    SecondStack.push();
    SecondStack.translate(get32(v, C::X), get32(v, C::Y), get32(v, C::Z));
    turn_alternate(v);
    if (outside_view()) {
        draw_alternate_body(v, a);
        f_0600a76c();
    }
    SecondStack.pop();
    // The follower comes after the pop because its position is in world coordinates, not relative
    // to the vehicle.
    if (rd8(FollowerShown) != 0) draw_alternate_follower(v, a);
}

// A car count or split above the table's 40 places draws no more cars than the table holds.
void f_0600b6a0() {
    if (rd32(race::RaceKind) != 0) return;
    // The loop starts at 1 because car 0 is the player. With 40 cars and a split of 20, cars 1 to
    // 19 are drawn here and 20 to 39 by f_0600b914, so the two must read the same split.
    const u32 split = std::min<u32>(rd16(race::SecondFirstCar), race::CarCountMax);
    for (u32 i = 1; i < split; ++i) draw_rival(MainStack, i);
}

void f_0600b914() {
    if (rd32(race::RaceKind) != 0) return;
    const u32 count = std::min<u32>(rd32(race::CarCount), race::CarCountMax);
    for (u32 i = rd16(race::SecondFirstCar); i < count; ++i) draw_rival(SecondStack, i);
}

// The entry functions give the module's functions one four-register signature. Those without a
// result go through forward, the two that return a value through forward_result.
uint32_t entry_0600a474(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600a474>(r4, r5, r6, r7);
}
uint32_t entry_0600a4aa(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600a4aa>(r4, r5, r6, r7);
}
uint32_t entry_0600a76c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600a76c>(r4, r5, r6, r7);
}
uint32_t entry_0600a8bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600a8bc>(r4, r5, r6, r7);
}
uint32_t entry_0600aa98(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600aa98>(r4, r5, r6, r7);
}
uint32_t entry_0600ac44(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600ac44>(r4, r5, r6, r7);
}
uint32_t entry_0600afb2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600afb2>(r4, r5, r6, r7);
}
uint32_t entry_0600b340(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600b340>(r4, r5, r6, r7);
}
uint32_t entry_0600b6a0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600b6a0>(r4, r5, r6, r7);
}
uint32_t entry_0600b914(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600b914>(r4, r5, r6, r7);
}

// ---- Race camera ----

namespace {

using C = race::CarRecord;

constexpr u32 CameraHeading = C::DrawnYaw.off; // the heading the camera follows
// The orbit angle borrows the PitPoint word of the car record, so the crash camera overwrites
// whatever was stored there.
constexpr u32 OrbitAngle = C::PitPoint.off;    // the crash camera's orbit angle

// The scroll of one background screen, with the register image's dirty flag kept as the
// game keeps it around the call.
void scroll_screen(u32 select, u32 x, u32 y) {
    using namespace zra2;
    // A flag of 1 is lowered for the call and raised again afterwards. A flag of 0 also ends as 1
    // unless the call changes it, while a value other than 0 or 1 is left alone.
    if (rd16(DirtyFlag) == 1) wr16(DirtyFlag, 0);
    wr32(ScreenSelect, select);
    f_0603853c(x, y, 0);
    if (rd16(DirtyFlag) == 0) wr16(DirtyFlag, 1);
}

} // namespace

void crash_camera_step(u32 car) {
    using namespace race;
    const s32 timer = get32(car, C::CrashTimer);
    const s32 d = get(CameraDistance);
    // At 0x2C00 a step, the eight timer values of this range bring the camera 0x16000 closer, and
    // the range 9 to 16 gives the same amount back. Between them the distance holds.
    if (timer >= 41 && timer <= 48) {
        wr32(CameraDistance, as_u32(sub32(d, tick_constant(0x2C00, 3754, 3756))));
    } else if (timer >= 9 && timer <= 16) {
        wr32(CameraDistance, as_u32(add32(d, split_tick_step(0x2C00))));
    } else if (timer == 7 || timer == 8) {
        start_chase_camera();
    }
}

void f_0600bb94() {
    using namespace race;
    // The guard releases the 8-byte slot on every way out, including the early return of the pit
    // branch. The slot receives the two words that f_06027358 computes from the yaw.
    restore_port_stack guard;
    const u32 slot = port_stack_alloc(8);
    const u32 v = rd32(ViewedCar);
    const auto select_view = [] { f_0600c3a8(rd16(PadPressedWord)); };

    switch (rd8(modes::CameraControl)) {
    case 1:
        // While PitFlag is set, neither the yaw nor the chosen view changes. Target modes above 1
        // keep their yaw but still accept a view selection.
        if (rd32(PitFlag) == 0) {
            if (rd32(CameraTargetMode) <= 1)
                wr32(CameraYaw, as_u32(add32(get32(v, C::Lean), get32(v, CameraHeading))));
            select_view();
        }
        break;
    case 4: {
        if (get32(v, C::CrashTimer) == 0)
            wr32(CameraTargetMode, 2);
        else
            crash_camera_step(v);
        const s32 orbit = get32(v, OrbitAngle);
        // The yaw uses the orbit angle from before this frame's step. The angle then closes a
        // sixteenth of its gap to 0x8000: from 0 it goes to 0x800, then to 0xF80. The subframe
        // factor 0x1000 is the same sixteenth of 0x10000.
        wr32(CameraYaw, as_u32(sub32(get32(v, CameraHeading), orbit)));
        const s32 gap = sub32(0x8000, orbit);
        put32(v, OrbitAngle,
              add32(orbit, subframe_active() ? subframe_factor(0x1000, gap) : asr32(gap, 4)));
        break;
    }
    case 6: wr32(CameraTargetMode, 3); break;
    case 7:
        crash_camera_step(v);
        select_view();
        break;
    default: break;
    }

    // Read after the switch so that scroll and eye use this frame's yaw. Mirroring reverses the
    // scroll direction: yaw 0x4000 gives 0x2A00000 mirrored and 0xFEA00000 otherwise.
    const u32 yaw = rd32(CameraYaw);
    const u32 scroll_x =
        rd8(MirrorFlag) != 0 ? shl32(yaw, 10) + 0x1A00000u : 0xFFA00000u - shl32(yaw, 10);

    // The pit camera adds its own fixed offsets to the eye and returns early, so near limits,
    // camera pitch, camera roll and CarDrawCosine keep their earlier values.
    if (rd32(PitState) != 0) {
        wr32(zra2::ScreenSelect, 4);
        f_0603853c(scroll_x, rd32(CameraParamA), 0);
        f_06027358(yaw, slot, slot + 4);
        const s32 s = as_s32(rd32(slot));
        const s32 c = as_s32(rd32(slot + 4));
        wr32(modes::ViewEye[0], as_u32(add32(sub32(get32(v, C::X), s), get(PitCameraOffsetX))));
        wr32(modes::ViewEye[1], as_u32(add32(get32(v, C::Y), get(CameraHeight))));
        wr32(modes::ViewEye[2], as_u32(add32(add32(get32(v, C::Z), c), get(PitCameraOffsetZ))));
        return;
    }

    if (get32(v, C::CrashTimer) != 0) {
        wr32(NearLimitOneVertex, CameraCrashNear);
        wr32(NearLimit, CameraCrashNear);
    } else {
        f_060064f2();
    }
    scroll_screen(4, scroll_x, rd32(CameraParamA));
    // Masking with 0xC makes the background shake change once in four counter values: counters 4
    // to 7 all use entry 4.
    const s32 shake = as_s32(rd32(ScrollShakes[(rd16(CameraAnimation) & 0xC)]));
    // Negative pitch moves the background twice as far: 0x100 gives 0x10000, but -0x100 gives
    // -0x20000.
    s32 tilt = shl32(get32(v, C::Pitch), 8);
    if (tilt < 0) tilt = mul32(tilt, 2);
    const s32 base = add32(add32(get(CameraParamB), mul32(shake, 512)), tilt);
    scroll_screen(8, 0, as_u32(base));
    f_06020e74();

    f_06027358(yaw, slot, slot + 4);
    const s32 s = as_s32(rd32(slot));
    const s32 c = as_s32(rd32(slot + 4));
    wr32(modes::ViewEye[0], as_u32(sub32(get32(v, C::X), s)));
    wr32(modes::ViewEye[1], as_u32(add32(get32(v, C::Y), get(CameraHeight))));
    wr32(modes::ViewEye[2], as_u32(add32(get32(v, C::Z), c)));
    f_0600bf70();

    // The cosine weighs how far the camera looks along the car. In line with the heading the
    // camera takes the full roll, at a right angle none, and from the front the opposite roll. A
    // cosine of 0x10000 stores -512 in CarDrawCosine.
    const s32 k = cosine(sub32(as_s32(rd32(CameraYaw)), get32(v, CameraHeading)));
    wr32(CarDrawCosine, as_u32(neg32(asr32(k, 7))));
    const s32 target = fixmul(k, get32(v, C::Roll));
    const s32 roll = as_s32(rd32(CameraRoll));
    // The roll goes halfway to its target each frame: from 0 towards 0x100 it reaches 0x80, then
    // 0xC0. The factor 0x8000 is the same half for subframes.
    wr32(CameraRoll,
         as_u32(subframe_active() ? add32(roll, subframe_factor(0x8000, sub32(target, roll)))
                                  : asr32(add32(roll, target), 1)));
}

void f_0600bf70() {
    using namespace race;
    const u32 v = rd32(ViewedCar);
    const s32 b = sext16(rd32(v + C::Pitch));
    // The camera takes 900/1024 of the car's pitch, so a pitch of 1024 gives 900 before the offset
    // is added.
    const s32 e = sext16(as_u32(add32(asr32(mul32(b, 900), 10), get(CameraPitchOffset))));
    // While the camera is changing modes the pitch jumps straight to its goal instead of easing
    // there.
    if (rd32(CameraMode) != rd32(CameraTargetMode)) {
        wr32(CameraPitch, as_u32(e));
        return;
    }
    const s32 old = sext16(rd32(CameraPitch));
    // The weights 800 and 224 add up to 1024, hence the shift by 10: from 0 towards 1024 the pitch
    // moves to 224. The subframe factor 0x3800 is the same share of 0x10000.
    wr32(CameraPitch, as_u32(subframe_active() ? add32(old, subframe_factor(0x3800, sub32(e, old)))
                                               : asr32(add32(mul32(old, 800), mul32(e, 224)), 10)));
}

// ---- World step and scene drivers ----

namespace {

// Console addresses of f_0600c170 and f_0600c286. run_second_job calls them through the machine by
// number, so they must match the registered entries.
constexpr u32 RaceJob = 0x0600C170;
constexpr u32 PitJob = 0x0600C286;
constexpr u32 MinitRegister = 0x21000000; // starts the second processor's job
constexpr u32 SinitRegister = 0x21800000; // the job's end, to the first processor
constexpr u32 TimerControl = 0xFFFFFE11;  // free-running timer control and status

bool state_bit(u32 state) {
    return (rd32(GameStateMask) >> state & 1u) != 0;
}

// The second stack receives the view matrix on a new top.
void push_view_to_second_stack() {
    // The push comes first so that the copy lands on the new top and leaves the matrix below
    // intact. Both scene drivers do this before their job, since the job draws on the second
    // stack, and pop at the end.
    f_06027080();
    const u32 from = rd32(MainMatrixTop);
    const u32 to = rd32(SecondMatrixTop);
    for (u32 w = 0; w < Matrix34::Words; ++w) wr32(to + 4 * w, rd32(from + 4 * w));
}

void pop_second_stack() {
    wr32(SecondMatrixTop, rd32(SecondMatrixTop) - Matrix34::Size);
}

// The console started the job on the second processor; here it runs to completion.
void run_second_job(u32 job) {
    using namespace race;
    // SecondJob names the job while it runs and is zero again afterwards. The call is synchronous,
    // so all the job's drawing and writes are finished when this returns.
    wr32(SecondJob, job);
    wr16(MinitRegister, 0xFFFF);
    machine()->call(job, 0, 0, 0);
    wr32(SecondJob, 0);
}

void race_order_and_detail() {
    if (!state_bit(21)) f_0600d37c();
    f_0600d3c4();
    f_0600d50c();
}

// Lap board, blinking message, finished-lap flash, then the panel.
void hud_fields() {
    f_06005c98();
    f_06005a22();
    f_06005928();
    f_06005ae8();
}

void clear_timer_flags() {
    // Clears the upper four bits and keeps the rest: 0xE1 becomes 0x01.
    wr8(TimerControl, static_cast<u8>(rd8(TimerControl) & 0x0F));
}

} // namespace

void f_0600bffc() {
    using namespace race;
    // The scope lasts for the whole step and so also covers the second job, which runs inside it.
    PreciseTrigScope precise;
    if (rd8(AlternateVehicle) != 0) f_06034708(rd32(AlternateAnimation));
    if (!state_bit(25)) race_order_and_detail();
    // This compares the whole mask, so bit 17 must be the only state set, unlike the single-bit
    // tests around it.
    if (rd32(GameStateMask) == 0x20000 && rd32(RaceKind) == 0) f_0602e610();
    push_view_to_second_stack();
    capture::capture_cars();
    // The split must be stored before the job and f_0600b6a0, as both rival drawers read it.
    // Normally it is half the car count. While CameraStartFlag is set it is the ramp: a ramp of 5
    // leaves cars 1 to 4 to the first processor.
    wr16(SecondFirstCar,
         static_cast<u16>(rd32(CameraStartFlag) != 0 ? rd8(RivalCountRamp)
                                                     : as_u32(asr32(as_s32(rd32(CarCount)), 1))));
    run_second_job(RaceJob);
    if (!state_bit(3) && !state_bit(23) && !state_bit(25)) hud_fields();
    f_06006868();
    f_0600b6a0();
    if (rd32(GameStateMask) != 0x2000000) f_0601bdec();
    clear_timer_flags();
    // The ramp grows by one a frame until it reaches the car count. It is raised after the
    // drawing, so the new value first counts in the next frame.
    if (rd8(RivalCountRamp) < rd32(CarCount))
        wr8(RivalCountRamp, static_cast<u8>(rd8(RivalCountRamp) + 1));
    pop_second_stack();
}

u32 f_0600c170() {
    using namespace race;
    if (rd8(AlternateVehicle) != 0) {
        f_0600b340();
    } else {
        f_0600afb2();
    }
    f_0600b914();
    const u32 result = rd32(CameraMode) + rd32(CameraTargetMode) == 8 ? f_06006a9c() : f_06006cdc();
    wr32(SecondJobWordOut, rd32(SecondJobWordIn));
    // The end signal comes last, after the drawing and the copied result word, so that whoever
    // sees it finds both complete.
    wr16(SinitRegister, 0xFFFF);
    return result;
}

void f_0600c218() {
    using namespace race;
    PreciseTrigScope precise;
    // The pit frame has no rival split and calls neither rival drawer; only the viewed car is
    // drawn, by f_0600c286.
    push_view_to_second_stack();
    race_order_and_detail();
    run_second_job(PitJob);
    hud_fields();
    f_06006868();
    f_0601bdec();
    clear_timer_flags();
    pop_second_stack();
}

void f_0600c286() {
    using namespace race;
    f_0600afb2();
    // Another view kind draws no course list, yet the end signal below is still given.
    switch (rd8(PitViewKind)) {
    case 0: f_06006cdc(); break;
    case 1: f_06006a9c(); break;
    default: break;
    }
    wr16(SinitRegister, 0xFFFF);
}

uint32_t entry_0600bb94(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600bb94>(r4, r5, r6, r7);
}
uint32_t entry_0600bf70(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600bf70>(r4, r5, r6, r7);
}
uint32_t entry_0600bffc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600bffc>(r4, r5, r6, r7);
}
uint32_t entry_0600c170(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0600c170>(r4, r5, r6, r7);
}
uint32_t entry_0600c218(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600c218>(r4, r5, r6, r7);
}
uint32_t entry_0600c286(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600c286>(r4, r5, r6, r7);
}

// ---- Car-to-car sweep ----

using namespace race;
using C = race::CarRecord;

namespace {

u32 car_address(u32 i) {
    return CarTable + C::Size * i;
}

bool visible(u32 car) {
    return (rd32(car + C::State) & CarState::AnyDetail) != 0;
}

// Segments at most 20 apart, close enough, and the second car not lifted off the road.
bool may_touch(u32 a, u32 b, s32& d) {
    // Adding 20 and comparing unsigned tests both sides at once: differences of -20 to 20 give 0
    // to 40 and pass, while -21 wraps to a huge value and fails. On this exit d is not set, so
    // callers use it only after a true result.
    if (as_u32(add32(sub32(get32(a, C::Segment), get32(b, C::Segment)), 20)) > 40) return false;
    d = octagonal_distance(a, b);
    return d < ContactDistance && get32(b, C::Lift) < 0x10000;
}

} // namespace

namespace race {

s32 octagonal_distance(u32 a, u32 b) {
    const s32 dx = abs32(sub32(get32(b, C::X), get32(a, C::X)));
    const s32 dz = abs32(sub32(get32(b, C::Z), get32(a, C::Z)));
    // This avoids a square root. Gaps of 0x30000 and 0x40000 give 0x40000 + 0xC000 = 0x4C000,
    // where the true distance is 0x50000. The result does not depend on the order of the cars.
    const s32 hi = dx > dz ? dx : dz, lo = dx > dz ? dz : dx;
    return add32(hi, asr32(lo, 2));
}

} // namespace race

void f_0600a914() {
    if (rd32(RaceKind) != 0) return;
    const u32 n = rd32(CarCount) < CarCountMax ? rd32(CarCount) : CarCountMax;
    s32 d = 0;
    // Visits each pair of rivals once, with the lower index first: for n = 4 these are 1-2, 1-3
    // and 2-3. Fewer than three cars leave no rival pair, and the test on n skips the loop.
    for (u32 i = 1; n >= 3 && i + 2 <= n; ++i) {
        const u32 a = car_address(i);
        wr32(CurrentCar, a);
        // In rival pairs the visibility test applies to the first car; the second needs only to
        // pass may_touch.
        if (!visible(a)) continue;
        for (u32 j = i + 1; j < n; ++j) {
            const u32 b = car_address(j);
            if (may_touch(a, b, d)) f_060316c4(a, b, d);
        }
    }
    // The player comes last and has a response function of its own. CurrentCar is left on the
    // player when the sweep ends.
    const u32 player = car_address(0);
    wr32(CurrentCar, player);
    for (u32 j = 1; j < n; ++j) {
        const u32 b = car_address(j);
        if (visible(b) && may_touch(player, b, d)) f_06030fc0(player, b, d);
    }
}

uint32_t entry_0600a914(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600a914>(r4, r5, r6, r7);
}

// ---- Course-side object models (the main stack) ----

namespace {

// Model k of a ModelTableSet on the main matrix stack, with the course models' bank.
void draw_main_stack_model(u32 polygon_lists, u32 vertex_lists, u32 polygon_counts,
                           u32 vertex_counts, u32 k) {
    using namespace race;
    // Uses the top of the main stack as it stands, without push or pop, so placing the model is up
    // to the caller.
    transform_model_vertices(rd32(MainMatrixTop), rd32(vertex_lists + 4 * k), MainModelVertices,
                             rd32(vertex_counts + 4 * k));
    f_06031a28(rd32(polygon_lists + 4 * k), rd16(CourseModelBank), rd32(polygon_counts + 4 * k));
}

} // namespace

u32 f_0600a4ca(u32 k) {
    using namespace race;
    const u32 course = rd32(CourseNumber);
    // The return value is 0 whether or not a model was drawn, so it does not tell the caller about
    // a skipped course.
    if (course > 2) return 0;
    draw_main_stack_model(CourseModels.polygons + CourseModelStride * course,
                          CourseModels.vertices + CourseModelStride * course,
                          CourseModels.polygonCounts, CourseModels.vertexCounts, k);
    return 0;
}

void f_0600a5b2(u32 k) {
    using namespace race;
    // These tables do not depend on the course number, but the bank is still the course models'
    // bank, taken inside the helper.
    draw_main_stack_model(ObjectModelPolygonLists, ObjectModelVertexLists, ObjectModelPolygonCounts,
                          ObjectModelVertexCounts, k);
}

uint32_t entry_0600a4ca(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0600a4ca>(r4, r5, r6, r7);
}
uint32_t entry_0600a5b2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600a5b2>(r4, r5, r6, r7);
}

} // namespace kel::vtr
