// Module 0x0601FD74..0x06020E74: scripted car scene and 2D screens: the scene's actor table,
// its spawn list and actors, the captions, the hidden entry, the screen-change job of the
// V-blank-in handler; the race camera's damage picture and horizon; the fixed ZRA1 command.
// Also used by the race.
#include "port/modes/0601fd74_car_scene.h"

#include "port/console_memory.h"
#include "port/core/06003000_main_loop.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/modes/06012f80_name_entry.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005174_view_and_hud.h"
#include "port/race/0600c302_computer_cars.h"
#include "port/race/0600d266_race_order.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

// Plays a scripted scene in steps: f_0601fd74 calls the handler that CarScriptState selects, and
// the handlers move that state on as a script starts, runs and ends. In GameState 23 the handlers
// also call f_060201b8, which fills free actor slots from the spawn list and then runs the actors.
// Byte 0 of a slot is the actor type, 0 meaning free, and the actor routines below end by freeing
// their own slot. The state lives in console memory, so scroll, zoom and wipe values pass from one
// actor to the next through shared words.
constexpr u32 kActorSize = 68;
constexpr u32 kScrollStep = 0x180000;
constexpr s32 kScrollEnd = 0x980000;

u32 actor(u32 s) {
    return SceneActors + kActorSize * s;
}
void free_actor(u32 s) {
    f_06020dee(s);
}

} // namespace

// The state is used directly as the table index, so whoever writes CarScriptState must keep to
// values that have a handler.
void f_0601fd74() {
    machine()->call(rd32(SceneHandlerTable[rd16(CarScriptState)]), 0, 0, 0);
}

// The slot is freed whether or not a caption is drawn. SceneSpawnFlag becomes 1 when f_060201b8
// sees START, so before that press the actor ends without drawing.
void f_06020330(u32 slot) {
    const u32 s = slot & 0xFF;
    // Byte 64 holds the caption number that came from the spawn record. It has to be read before
    // free_actor, which clears it.
    if (rd16(SceneSpawnFlag) != 0) f_06020366(rd8(actor(s) + 64));
    free_actor(s);
}

void f_060204b4(u32 slot) {
    text_buffer_clear();
    f_060032d4();
    free_actor(slot & 0xFF);
}

// One step per call, with the slot kept until the end is passed. From 0, steps of 0x180000 give
// 0x900000 after six calls and 0xA80000 on the seventh, which is above 0x980000, so the seventh
// call frees the slot.
void f_060204ce(u32 slot) {
    const s32 v = add32(get(SceneScroll), kScrollStep);
    wr32(SceneScroll, as_u32(v));
    f_06014884(32, 0, as_u32(v));
    if (v > kScrollEnd) {
        free_actor(slot & 0xFF);
        // The last step overshoots, so the scroll is set again to the exact end value. SceneScroll
        // itself keeps the overshot one.
        f_06014884(32, 0, as_u32(kScrollEnd));
    }
}

// Compares the low byte of the type alone. Type 0 finds the first free slot, and a result equal to
// SceneActorCount means that nothing matched, so it must not be used as a slot.
u32 f_06020e3c(u32 type) {
    for (u32 s = 0; s < SceneActorCount; ++s)
        if (rd8(actor(s)) == (type & 0xFF)) return s;
    return SceneActorCount;
}

// The entry_ wrappers give the routines one common four-argument form. Those for routines without
// a result here return 0.
uint32_t entry_0601fd74(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_0601fd74();
    return 0;
}
uint32_t entry_06020330(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    f_06020330(r4);
    return 0;
}
uint32_t entry_060204b4(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    f_060204b4(r4);
    return 0;
}
uint32_t entry_060204ce(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    f_060204ce(r4);
    return 0;
}
uint32_t entry_06020e3c(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    return f_06020e3c(r4);
}

// ---- Car script: scripted cars of the attract demo and the scripted scene ----

namespace {

constexpr s32 kSpeedScale = 858; // script speed to 16.16 speed
constexpr u32 kLaneChangeSpeed = 512;
constexpr u32 kSceneStateBit = 1u << 23;

u32 script_car(u32 i) {
    return race::CarTable + race::CarRecord::Size * i;
}
bool scene_state() {
    const u32 s = rd32(GameState);
    return s == 22 || s == 23;
}

} // namespace

// Starts the first script of the list by calling f_0601fe20 directly, so the state goes to 2
// within this call and state 1 is used just for later scripts.
void f_0601fd9c() {
    const u32 scene = (rd32(GameStateMask) & kSceneStateBit) != 0 ? 16 : 0; // 64 bytes on
    // Two groups of 16 list addresses, indexed by course inside the group: course 2 uses entry 2
    // normally and entry 18 when the scene bit is set.
    const u32 list = rd32(CarScriptLists[scene + rd32(race::CourseNumber)]);
    wr32(CarScriptList, list);
    wr32(CarScriptRunning, rd32(list));
    f_0601fe20();
    if (scene_state()) f_060200a4();
}

// Restarts everything that belongs to one script. It serves both the first script and the one
// chosen by an end event, so the event index and the tick must go back to 0 here.
void f_0601fe20() {
    const u32 s = rd32(CarScriptRunning);
    wr32(CarScriptEvents, rd32(s + CarScript::Events));
    // CarCount holds the index of the last car, not the number of cars: a script with 3 cars
    // stores 2, and the inclusive loop below places cars 0, 1 and 2.
    wr32(race::CarCount, rd32(s + CarScript::Cars) - 1);
    f_060054ea(rd32(s + CarScript::CameraKeys));
    wr16(CarScriptEventIndex, 0);
    wr16(CarScriptTick, 0);
    const u32 placements = rd32(s + CarScript::Placements);
    u32 i = 0;
    // The test comes after the body, so car 0 is placed even when the script gives a count of 0.
    do {
        // f_0601fec0 takes its car from CurrentCar, so this write must come before the call.
        wr32(race::CurrentCar, script_car(i));
        f_0601fec0(placements + ScriptPlacement::Size * i);
        ++i;
    } while (as_s32(i) <= as_s32(rd32(race::CarCount)));
    f_0600d280();
    wr16(CarScriptState, 2);
}

// Puts the car at rest relative to its script: current and target values start equal for speed and
// for lateral position, so nothing changes until an event sets a new target.
void f_0601fec0(u32 p) {
    using C = race::CarRecord;
    const u32 c = rd32(race::CurrentCar);
    const u32 point = rd16(p + ScriptPlacement::Point);
    // Placement points count half segments: point 41 lies in segment 20. The full point is still
    // needed below for the exact position.
    const u32 g = point >> 1;
    for (u32 field : {C::Segment.off, C::PreviousSegment.off, C::Progress.off, C::LineIndex.off})
        wr32(c + field, g);
    const s16 speed = get(p + ScriptPlacement::Speed);
    // The shown speed is widened without sign, while the scaled speeds below keep the sign of the
    // script value.
    wr32(c + C::DisplaySpeed, static_cast<u16>(speed));
    // A script speed of 100 becomes 85800, about 1.31 in 16.16.
    const u32 scaled = as_u32(mul32(speed, kSpeedScale));
    wr32(c + C::Speed, scaled);
    wr32(c + C::TargetSpeed, scaled);
    const u16 lateral = rd16(p + ScriptPlacement::Lateral);
    wr32(c + C::Lateral, lateral);
    wr32(c + C::LateralTarget, lateral);
    // Fills the SteerTarget block that the following reads copy into the car, so those reads
    // depend on this call coming first.
    f_0600cb90(race::SteerTargetAddress, point);
    using T = race::SteerTarget;
    wr32(c + C::X, rd32(race::SteerTargetAddress + T::X));
    wr32(c + C::Y, rd32(race::SteerTargetAddress + T::Y));
    wr32(c + C::Z, rd32(race::SteerTargetAddress + T::Z));
    wr32(c + C::Pitch, as_u32(get(race::SteerTargetAddress + T::Pitch)));
    wr32(c + C::DrawnYaw, as_u32(get(race::SteerTargetAddress + T::Direction)));
    wr32(c + C::Roll, as_u32(get(race::SteerTargetAddress + T::Roll)));
    // Yaw, heading and kept heading all start from the drawn yaw, so the car begins without any
    // difference between where it points and where it moves.
    const u32 yaw = rd32(c + C::DrawnYaw);
    wr32(c + C::Yaw, yaw);
    wr32(c + C::Heading, yaw);
    wr32(c + C::KeptHeading, yaw);
    wr32(c + C::PlacedPitch, rd32(c + C::Pitch));
    wr32(c + C::PlacedYaw, rd32(c + C::DrawnYaw));
    wr32(c + C::PlacedRoll, rd32(c + C::Roll));
    // Segment and line index end one ahead of PreviousSegment and Progress, which keep the value
    // written in the loop above. The result wraps past the lap length: with 200 segments, 199
    // gives 200 and 200 gives 1.
    u32 segment = rd32(c + C::Segment) + 1;
    const u32 lap = rd32(race::SegmentsPerLap);
    if (as_s32(segment) > as_s32(lap)) segment -= lap;
    wr32(c + C::Segment, segment);
    wr32(c + C::LineIndex, segment);
}

// Applies the events that have come due, then steps the scene, then advances script time. The
// event list has no length, so it has to finish with an end event whose car word has the top bit
// set.
void f_0601ffa8() {
    const u32 events = rd32(CarScriptEvents);
    u32 e = events + ScriptEvent::Size * rd16(CarScriptEventIndex);
    // The comparison is strict, so an event for tick 5 is applied once the script tick is 6.
    // Several events with the same tick are handled in one call.
    while (rd16(e + ScriptEvent::Tick) < rd16(CarScriptTick)) {
        const u16 car = rd16(e + ScriptEvent::Car);
        // An end event carries in its speed field the index of the next script in the list. The
        // event index is left alone, because f_0601fe20 resets it when state 1 runs.
        if ((car & 0x8000) != 0) {
            wr32(CarScriptRunning,
                 rd32(rd32(CarScriptList) + 4u * static_cast<u16>(get(e + ScriptEvent::Speed))));
            wr16(CarScriptState, 1);
            break;
        }
        using C = race::CarRecord;
        const u32 c = as_u32(add32(as_s32(race::CarTable), mul32(sext16(car), C::Size)));
        wr32(c + C::TargetSpeed, as_u32(mul32(get(e + ScriptEvent::Speed), kSpeedScale)));
        wr32(c + C::LateralTarget, rd16(e + ScriptEvent::Lateral));
        wr32(c + C::LaneTimer, kLaneChangeSpeed);
        // The stored index moves together with e, so the next call resumes at the first event not
        // yet applied.
        wr16(CarScriptEventIndex, static_cast<u16>(rd16(CarScriptEventIndex) + 1));
        e += ScriptEvent::Size;
    }
    // Runs after the events, so an actor that sets state 3 in this step overrides a state 1
    // written just above.
    if (rd32(GameState) == 23) f_060201b8();
    // Calls for which is_real_tick is false leave the script tick as it is, so extra frames do not
    // speed up the script.
    if (is_real_tick()) wr16(CarScriptTick, static_cast<u16>(rd16(CarScriptTick) + 1));
}

// In state 3 no car events are read and the script tick stands still, while spawning and actors
// carry on.
void f_06020090() {
    if (rd32(GameState) == 23) f_060201b8();
}

uint32_t entry_0601fd9c(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_0601fd9c();
    return 0;
}
uint32_t entry_0601fe20(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601fe20>(r4, r5, r6, r7);
}
uint32_t entry_0601fec0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601fec0>(r4, r5, r6, r7);
}
uint32_t entry_0601ffa8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601ffa8>(r4, r5, r6, r7);
}
uint32_t entry_06020090(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_06020090();
    return 0;
}

// ---- Damage picture, hit shake and in-car horizon (each camera frame of a race) ----

namespace {

// The damage picture entry for the damage bits, 0 when the bits draw nothing.
u32 damage_entry(u32 d, bool mirrored) {
    // Four bits decide the picture; the others are ignored, so 0x45 counts as 0x44. Mirroring
    // swaps pictures 10 and 11. Mixed patterns such as 0x04 reach the default and leave the old
    // picture in place.
    switch (d & 0xCC) {
    case 0x00: return 9;
    case 0x44: return mirrored ? 11 : 10;
    case 0x88: return mirrored ? 10 : 11;
    case 0xCC: return 12;
    default: return 0;
    }
}

constexpr s32 kHorizonDeadZone = 4095;

} // namespace

// The shake counter and the damage picture are updated in every camera mode, and the horizon
// follows only in mode 1. The counter must be updated first, because it selects the horizon base
// below.
void f_06020e74() {
    // A new hit restarts the counter at 10 even while an earlier shake is running. On a real tick
    // it is lowered in the same call, so the first horizon drawn uses 9.
    if (rd8(HardHitEvent) != 0) {
        wr8(ShakeCounter, 10);
        wr8(HardHitEvent, 0);
    }
    if (rd8(ShakeCounter) != 0 && is_real_tick())
        wr8(ShakeCounter, static_cast<u8>(rd8(ShakeCounter) - 1));
    const u32 car = rd32(race::ViewedCar);
    const u32 d = rd32(car + FlowCar::Damage);
    const bool mirrored = rd8(MirrorFlag) != 0;
    // Drawn only when the damage word changes, which saves the copy on other frames.
    if (d != rd32(DamageShown) && rd8(AlternateVehicle) == 0) {
        const u32 e = damage_entry(d, mirrored);
        if (e != 0)
            f_06028400(4, rd32(GraphicTable + GraphicEntry::Size * e + GraphicEntry::Block), 2304,
                       rd32(GraphicTable + GraphicEntry::Size * e + GraphicEntry::Cell));
    }
    // Stored even when nothing was drawn, so a pattern without a picture is not tried again on
    // each frame.
    wr32(DamageShown, d);
    if (rd32(race::CameraTargetMode) != 1) return;
    s32 roll = asr32(as_s32(rd32(car + 96)), 14);
    if (mirrored) roll = neg32(roll);
    // Small rolls in either direction, up to and including 4095 after the shift, count as level,
    // so the horizon does not tremble on a nearly flat car.
    if (roll >= -kHorizonDeadZone && roll <= kHorizonDeadZone) roll = 0;
    // The counter, 0 to 10 from the code above, is the table index, so the horizon height follows
    // the shake.
    const s32 base = as_s32(rd32(HorizonBases[rd8(ShakeCounter)]));
    // Builds a tilted line over 44 columns from the centre outward. Columns 21 and 22 get base +
    // roll and base - roll, and the outer columns 0 and 43 get base + 22 x roll and base - 22 x
    // roll. A roll of 0 gives every column the base.
    for (s32 k = 0; k < 22; ++k) {
        const s32 step = mul32(roll, k + 1);
        wr32(HorizonColumns[static_cast<u32>(21 - k)], as_u32(add32(base, step)));
        wr32(HorizonColumns[static_cast<u32>(22 + k)], as_u32(sub32(base, step)));
    }
    // The flag is lowered from 1 while the image is being changed and raised again after the line
    // scroll is in, the same bracket as begin_image_edit and end_image_edit.
    if (rd16(zra2::DirtyFlag) == 1) wr16(zra2::DirtyFlag, 0);
    wr32(zra2::ScreenSelect, 8);
    f_06038120(HorizonLineScroll);
    if (rd16(zra2::DirtyFlag) == 0) wr16(zra2::DirtyFlag, 1);
}

uint32_t entry_06020e74(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020e74>(r4, r5, r6, r7);
}

// ---- The scene's 2D screen: set-up, actor step, captions, actors and the screen change ----

namespace {

constexpr u32 kPlane0 = 0, kPlane1 = 4, kPlane2 = 8, kPlane3 = 12;
constexpr u32 kScreen8 = 8;
constexpr u16 kRight = 0x8000, kLeft = 0x4000, kStartButton = 0x0800, kC = 0x0200;
constexpr u32 kScreenChangeJob = 0x04000000;
constexpr u32 kSceneState = 23;
constexpr s32 kOne = 0x10000, kZoomStep = 0x8000, kZoomStart = 0x40000;
constexpr u32 kLineScrollTable = 0x25E5F800, kLineScrollLines = 256;
constexpr u32 kLineScrollAddress = zra2::Registers + 0xA4,
              kLineScrollControl = zra2::Registers + 0x9A;
constexpr u32 kPatternNameScreen1 = 0x32; // register-image offset of normal screen 1's control
constexpr u32 kCaptionCellAdd = 15481;

void call_at(u32 address, u32 r4 = 0) {
    machine()->call(address, r4, 0, 0);
}

// Block of GraphicTable entry n into plane p with the entry's cell number + add.
void put_entry(u32 p, u32 n, u32 offset, u32 add) {
    f_06028400(p, rd32(GraphicTable + GraphicEntry::Size * n + GraphicEntry::Block), offset,
               rd32(GraphicTable + GraphicEntry::Size * n + GraphicEntry::Cell) + add);
}

// Sixteen colour words, 32 bytes, written as 16-bit units.
void copy_colours(u32 source, u32 dest) {
    for (u32 i = 0; i < 32; i += 2) wr16(dest + i, rd16(source + i));
}

void clear_text() {
    text_buffer_clear();
    f_060032d4();
}

// The two flags must be written before f_06026ce0, which does the waiting.
void frame_wait() {
    wr32(frame::CommandCopyFlag, 0);
    wr32(frame::FrameReady, 1);
    f_06026ce0();
}

// Selects the screen that the zoom and scroll calls act on until end_image_edit. The dirty flag is
// changed only from 1, so another value stays as it was.
void begin_image_edit(u32 screen) {
    if (rd16(zra2::DirtyFlag) == 1) wr16(zra2::DirtyFlag, 0);
    wr32(zra2::ScreenSelect, screen);
}
void end_image_edit() {
    if (rd16(zra2::DirtyFlag) == 0) wr16(zra2::DirtyFlag, 1);
}

// The V-blank job runs mode n once, during the frame waited for here.
void screen_change_step(u32 n) {
    wr32(frame::VblankRequestMask, rd32(frame::VblankRequestMask) | kScreenChangeJob);
    wr16(ScreenChangeMode, static_cast<u16>(n));
    frame_wait();
}

// Scroll offsets of screen 8 that keep the zoom centred: ((f x 176 - 0xB00000) << 16) / f
// (176 and 112 being half the screen in x and y), in 64 bits, clamped to 32.
s32 zoom_offset(s32 f, s64 half) {
    const s64 n = (static_cast<s64>(f) * half - (half << 16)) * 65536;
    return sat32(n / f);
}
s32 offset_x(s32 f) {
    return zoom_offset(f, 176);
}
s32 offset_y(s32 f) {
    return zoom_offset(f, 112);
}

s32 rd_s32(u32 a) {
    return as_s32(rd32(a));
}
void wr_s32(u32 a, s32 v) {
    wr32(a, as_u32(v));
}

void line_scroll_registers() {
    // The register takes half the table's address: 0x12F2FC00 x 2 = 0x25E5F800.
    wr32(kLineScrollAddress, 0x12F2FC00);
    wr16(kLineScrollControl, 0x0200);
}

} // namespace

// Resets the scene to its first frame: no actors, scroll 0, spawn index 0 and the hidden entry at
// its start. With the spawn delay at 0, the first call of f_060201b8 places the first spawn entry
// at once.
void f_060200a4() {
    copy_colours(0x0604896C, 0x25F006C0);
    copy_colours(0x0604BC14, 0x25F00060);
    f_06028654(0x25E33AD8, 0x25E17700);
    f_06028654(0x25E33764, 0x25E18B40);
    f_06028654(0x0605E164, 0x25E1D2A0);
    f_06028654(0x25E3398C, 0x25E18F20);
    put_entry(kPlane3, 170, 2562, 0x6000);
    f_06014884(32, 0, 0);
    f_06014884(8, 0, 0);
    f_06020dd0();
    wr16(SceneSpawnFlag, 0);
    wr16(SceneSpawnDelay, 0);
    wr32(SceneScroll, 0);
    wr16(SceneSpawnIndex, 0);
    post_sound_request(0xAB1128FF);
    wr8(HiddenProgress, 0);
    wr8(HiddenFlag, 0);
    wr8(HiddenSelector, 15);
}

// Order matters within a step: spawning comes before the actors run, so a new actor gets its first
// call in the same step, and the hidden entry is handled last.
u32 f_060201b8() {
    const u16 pressed = rd16(frame::PadBlock + frame::PadNew);
    if ((pressed & kStartButton) != 0) wr16(SceneSpawnFlag, 1);
    // A record's delay is the wait after it. Delay 0 lets the next record spawn in the same step,
    // and delay 3 lets it spawn three steps later, since the count is already lowered once in the
    // step that sets it.
    while (rd16(SceneSpawnIndex) <= SceneSpawnLast && get(SceneSpawnDelay) == 0) {
        u32 s = 0;
        while (s < SceneSpawnSlots && rd8(actor(s)) != 0) ++s;
        if (s == SceneSpawnSlots) break;
        const u32 e = SceneSpawnList + SceneSpawn::Size * rd16(SceneSpawnIndex);
        // Writing a type other than 0 marks the slot as taken. The parameter goes to byte 64,
        // where f_06020330 finds its caption number.
        wr8(actor(s), static_cast<u8>(rd16(e + SceneSpawn::Type)));
        wr8(actor(s) + 64, static_cast<u8>(rd16(e + SceneSpawn::Param)));
        wr16(SceneSpawnDelay, rd16(e + SceneSpawn::Delay));
        wr16(SceneSpawnIndex, static_cast<u16>(rd16(SceneSpawnIndex) + 1));
    }
    wr16(SceneSpawnDelay, static_cast<u16>(get(SceneSpawnDelay) - 1));
    f_06020d46();
    // Right and left move the selector one position per press within 0 to 25; it stops at the ends
    // and does not wrap.
    s32 selector = get(HiddenSelector);
    if ((pressed & kRight) != 0) {
        selector += 1;
        if (selector > 24) selector = 25;
    }
    if ((pressed & kLeft) != 0) {
        selector -= 1;
        if (selector < 1) selector = 0;
    }
    wr8(HiddenSelector, static_cast<u8>(as_u32(selector)));
    const u8 progress = rd8(HiddenProgress);
    // C compares the selector with the code byte at the current progress. A match moves on by one,
    // and a wrong choice changes nothing, so earlier matches are kept.
    if ((pressed & kC) != 0 && static_cast<u8>(get(HiddenSelector)) == rd8(HiddenCode[progress]))
        wr8(HiddenProgress, static_cast<u8>(progress + 1));
    // Four matches set the flag that f_060209ac later tests before it draws the extra pictures.
    if (rd8(HiddenProgress) == 4) wr8(HiddenFlag, 1);
    return rd8(HiddenProgress);
}

// The type is read when the loop reaches the slot, so a slot freed earlier in the same pass is
// skipped. The slot number is passed on so that the routine can free itself.
void f_06020d46() {
    for (u32 s = 0; s < SceneActorCount; ++s) {
        const u8 type = rd8(actor(s));
        if (type != 0) call_at(rd32(SceneActorRoutines[type]), s);
    }
}

void f_06020dd0() {
    for (u32 s = 0; s < SceneActorCount; ++s) f_06020dee(s);
}

// Clears bytes 0 to 2, 4 to 59, 64 and 65. Byte 3 and bytes 60 to 63, 66 and 67 keep their old
// contents, so a new actor cannot count on zeros there.
void f_06020dee(u32 slot) {
    const u32 a = actor(slot & 0xFF);
    for (u32 k = 0; k < 3; ++k) wr8(a + k, 0);
    for (u32 k = 4; k < 60; k += 4) wr32(a + k, 0);
    wr8(a + 64, 0);
    wr8(a + 65, 0);
}

// The first line's text comes from the table of u32 addresses, every later line's from the
// 42-byte records; a column byte of 255 ends the list.
void f_06020366(u32 number) {
    // Line records are three bytes: column, row and text index. A text starts with its character
    // count, and the characters begin 4 bytes in.
    u32 line = rd32(CaptionLists[(number & 0xFF)]);
    u32 text = rd32(CaptionFirstTexts[rd8(line + 2)]);
    for (;;) {
        f_06020414(rd16(text), rd8(line), rd8(line + 1), text + 4);
        // Looks ahead at the next record's column. The text index at line + 5 also belongs to that
        // next record, so it is read before the pointer moves on.
        if (rd8(line + 3) == 255) return;
        text = CaptionLaterTexts + 42 * rd8(line + 5);
        line += 3;
    }
}

void f_06020414(u32 count, u32 column, u32 row, u32 text) {
    // The count is taken as a signed byte, so 0 and values from 128 up draw nothing.
    const s32 n = sext8(count & 0xFF);
    for (s32 i = 0; i < n; ++i) {
        const u32 k = as_u32(i);
        const u32 ch = rd16(text + 2 * k) & 0xFF;
        const bool space = ch == 0x20;
        // A character takes two consecutive cells: 0x41 gives 2 and 3. A space uses 0 for both.
        wr16(CaptionGlyph + CaptionGlyphBlock::Cells[0],
             static_cast<u16>(space ? 0 : 2 * ch - 128));
        wr16(CaptionGlyph + CaptionGlyphBlock::Cells[1],
             static_cast<u16>(space ? 0 : 2 * ch - 127));
        // Map rows are 128 bytes and cells 2 bytes, so the third character of a line at column 5,
        // row 3 goes to 3 x 128 + 7 x 2 = 398.
        f_06028400(kPlane2, CaptionGlyph, (row & 0xFF) * 128 + ((column & 0xFF) + k) * 2,
                   kCaptionCellAdd);
    }
}

// Setting state 3 stops the car events while the 2D screen is up. The routine draws the pictures
// at normal scroll, then leaves screen 8 at zoom 4.0, ready for f_0602070c to bring it down.
void f_0602052c(u32 slot) {
    wr16(CarScriptState, 3);
    clear_text();
    f_0602853e(kPlane3);
    f_0602853e(kPlane1);
    copy_colours(0x0604898C, 0x25F006E0);
    copy_colours(0x060489AC, 0x25F00300);
    copy_colours(0x060489CC, 0x25F00400);
    copy_colours(0x060489CC, 0x25F00060);
    put_entry(kPlane0, 171, 0, 0x8000);
    put_entry(kPlane1, 172, 660, 0);
    put_entry(kPlane3, 170, 130, 0x6000);
    for (u32 screens : {32u, 8u, 4u}) f_06014884(screens, 0, 0);
    f_06038bd4(0x100, 0);
    f_06038bd4(4, 4);
    f_06038bd4(8, 5);
    f_06038bd4(16, 6);
    f_06038bd4(32, 7);
    // One V-blank per frame in this state for the zoom and wipe; f_06020b58 sets it to 3 at the
    // end.
    wr8(frame::VblanksPerFrame[kSceneState], 1);
    free_actor(slot & 0xFF);
    wr_s32(SceneZoomFactor.addr, kZoomStart);
    wr_s32(SceneZoomX.addr, kZoomStart);
    wr_s32(SceneZoomY.addr, kZoomStart);
    wr_s32(SceneOffsetX.addr, offset_x(kZoomStart));
    // From here SceneScroll holds the vertical zoom offset instead of the caption scroll.
    wr_s32(SceneScroll.addr, offset_y(kZoomStart));
    begin_image_edit(kScreen8);
    f_06038794(rd32(SceneZoomX), rd32(SceneZoomY));
    f_06038642(rd32(SceneOffsetX), rd32(SceneScroll), 0);
    end_image_edit();
}

// Lowers the zoom by 0.5 per call, from 4.0 to 1.0 in six calls, then frees the slot. It relies on
// the start values left by f_0602052c.
void f_0602070c(u32 slot) {
    begin_image_edit(kScreen8);
    wr_s32(SceneZoomX.addr, sub32(rd_s32(SceneZoomX.addr), kZoomStep));
    wr_s32(SceneZoomY.addr, sub32(rd_s32(SceneZoomY.addr), kZoomStep));
    f_06038794(rd32(SceneZoomX), rd32(SceneZoomY));
    wr_s32(SceneZoomFactor.addr, sub32(rd_s32(SceneZoomFactor.addr), kZoomStep));
    const s32 f = rd_s32(SceneZoomFactor.addr);
    // At 1.0 no offset is needed, so the scroll is set to 0 outright instead of by a difference.
    if (f <= kOne) {
        f_06014884(kScreen8, 0, 0);
        wr32(SceneOffsetX, 0);
    } else {
        const s32 x = offset_x(f), y = offset_y(f);
        // Passes the change since the last step, not the offset itself, so the stored offsets must
        // match what the screen has. From 4.0 to 3.5 the horizontal offset falls from 132 to about
        // 125.7.
        f_06038642(as_u32(sub32(x, rd_s32(SceneOffsetX.addr))),
                   as_u32(sub32(y, rd_s32(SceneScroll.addr))), 0);
        wr_s32(SceneOffsetX.addr, x);
        wr_s32(SceneScroll.addr, y);
    }
    end_image_edit();
    if (rd_s32(SceneZoomX.addr) <= kOne) free_actor(slot & 0xFF);
}

void f_06020814(u32 slot) {
    clear_text();
    copy_colours(0x060489CC, 0x25F00200);
    put_entry(kPlane0, 172, 660, 0);
    // Step 1 changes the screen registers and step 3 puts the wipe tiles in plane 1, each in its
    // own frame. Plane 1's pictures are drawn after both.
    screen_change_step(1);
    screen_change_step(3);
    put_entry(kPlane1, 170, 130, 0x6000);
    f_06028400(kPlane1, 0x0604BBCC, 1562, 31834);
    put_entry(kPlane1, 109, 2200, 0x3000);
    put_entry(kPlane1, 111, 2224, 0x4000);
    f_0602853e(kPlane3);
    wr16(WipeCounter, 0);
    free_actor(slot & 0xFF);
}

// The flag does not choose the tiles: the same block goes in whatever it is.
void f_06020946(u32) {
    restore_port_stack keep;
    const u32 copy = port_stack_alloc(WipeTilesSize);
    for (u32 i = 0; i < WipeTilesSize; ++i) wr8(copy + i, rd8(WipeTiles + i));
    // Covers 28 rows, 224 pixels, which is twice the half height of 112. Byte 88 is cell 44, the
    // first one past a 352-pixel line.
    for (u32 r = 0; r < 28; ++r) {
        f_06028400(kPlane1, copy, 128 * r, 0);
        f_06028400(kPlane1, copy, 128 * r + 88, 0);
    }
}

// Pulls the picture apart line by line over ten calls, then writes the wipe tiles and frees its
// slot. WipeCounter must start at 0, which f_06020814 sees to.
void f_060209ac(u32 slot) {
    // The flag makes the sound request once per wipe; it is cleared again when the wipe ends.
    if (rd8(WipeSoundFlag) == 0) {
        post_sound_request(0xAB1129FF);
        wr8(WipeSoundFlag, 1);
    }
    line_scroll_registers();
    const u32 counter = static_cast<u16>(rd16(WipeCounter) + 1);
    wr16(WipeCounter, static_cast<u16>(counter));
    // Odd lines get +32 per count and even lines -32 in 16.16, so neighbouring lines move in
    // opposite directions and stand at +320 and -320 at count 10.
    for (u32 k = 0; k < kLineScrollLines; ++k)
        wr32(kLineScrollTable + 4 * k, counter * ((k & 1) != 0 ? 0x200000u : 0xFFE00000u));
    if (counter < 10) return;
    const bool first = rd8(GoalPlace) == 0;
    // The extra pictures need all four conditions together, including the hidden entry completed
    // in f_060201b8.
    if (rd32(DifficultyOption) == 4 && first && (rd8(RaceVariant) & 1) != 0 &&
        rd8(HiddenFlag) == 1) {
        put_entry(kPlane2, 173, 1176, 0x3000);
        put_entry(kPlane2, 174, 1692, 0x3000);
        put_entry(kPlane2, 175, 2846, 0x3000);
        f_06020946(0);
    } else {
        f_06020946(first ? 1 : 0);
    }
    wr8(WipeSoundFlag, 0);
    free_actor(slot & 0xFF);
}

// Zero offsets put the lines straight again. The result equals the byte offset of the last entry,
// 4 x 255.
u32 f_06020b20() {
    line_scroll_registers();
    for (u32 k = 0; k < kLineScrollLines; ++k) wr32(kLineScrollTable + 4 * k, 0);
    return 1020;
}

void f_06020b58() {
    wr32(RaceFinished, rd32(RaceFinished) | 1);
    f_06020b20();
    f_0602853e(kPlane3);
    // Steps 2 and 4 are the counterparts of steps 1 and 3: the other screen settings come back
    // first, then plane 1 is cleared.
    screen_change_step(2);
    screen_change_step(4);
    wr8(frame::VblanksPerFrame[kSceneState], 3);
    wr8(ResultsHold, 1);
    wr32(ModeCountdown, 0);
    f_06020dd0();
    wr8(rd32(CommandTableBase) + 16, 0);
    frame_wait();
    frame_wait();
}

// Puts screen 8 at zoom 1.0 on both axes before step 2, so a zoom broken off halfway does not
// remain.
void f_06020bce() {
    begin_image_edit(kScreen8);
    f_06038794(as_u32(kOne), as_u32(kOne));
    end_image_edit();
    screen_change_step(2);
}

// Runs the requested mode once and then writes 0, so further calls do nothing until
// screen_change_step asks again.
void f_06020c3c() {
    restore_port_stack keep;
    const u32 patterns = port_stack_alloc(32);
    for (u32 i = 0; i < 32; ++i) wr8(patterns + i, rd8(ScreenChangePatterns + i));
    const u32 mode = rd16(ScreenChangeMode);
    if (mode == 1 || mode == 2) {
        wr16(zra2::Image + zra2::ScreenEnable, 15);
        wr16(zra2::Image + kPatternNameScreen1, mode == 1 ? 0xC060 : 0xC044);
        wr16(zra2::DirtyFlag, 1);
        // The 32 pattern bytes are two sets of 16: the first goes with mode 1, the second with
        // mode 2.
        f_06038044(patterns + (mode == 1 ? 0 : 16));
    } else if (mode == 3) {
        f_06020946(0);
    } else if (mode == 4) {
        f_0602853e(kPlane1);
    }
    wr16(ScreenChangeMode, 0);
}

uint32_t entry_060200a4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060200a4>(r4, r5, r6, r7);
}
uint32_t entry_060201b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060201b8>(r4, r5, r6, r7);
}
uint32_t entry_06020d46(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020d46>(r4, r5, r6, r7);
}
uint32_t entry_06020dd0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020dd0>(r4, r5, r6, r7);
}
uint32_t entry_06020dee(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020dee>(r4, r5, r6, r7);
}
uint32_t entry_06020366(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020366>(r4, r5, r6, r7);
}
uint32_t entry_06020414(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020414>(r4, r5, r6, r7);
}
uint32_t entry_0602052c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602052c>(r4, r5, r6, r7);
}
uint32_t entry_0602070c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0602070c>(r4, r5, r6, r7);
}
uint32_t entry_06020814(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020814>(r4, r5, r6, r7);
}
uint32_t entry_06020946(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020946>(r4, r5, r6, r7);
}
uint32_t entry_060209ac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060209ac>(r4, r5, r6, r7);
}
uint32_t entry_06020b20(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06020b20>(r4, r5, r6, r7);
}
uint32_t entry_06020b58(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020b58>(r4, r5, r6, r7);
}
uint32_t entry_06020bce(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020bce>(r4, r5, r6, r7);
}
uint32_t entry_06020c3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020c3c>(r4, r5, r6, r7);
}

// ---- The fixed ZRA1 command ----

// One textured command (bank 58, texture 23) with all four corners at (300, 300), appended
// at the command write pointer.
void f_06020cf4() {
    constexpr u32 e = FixedCommandEntry;
    wr8(e + PolygonSortEntry::Mode, 0);
    wr8(e + PolygonSortEntry::Bank, 58);
    wr16(e + PolygonSortEntry::TextureId, 23);
    for (u32 k = 0; k < 8; ++k) wr16(e + PolygonSortEntry::Points + 2 * k, 300);
    // The count and the write pointer must both advance with the new command, or the next one
    // would overwrite it or be left out of the count.
    const u32 command = rd32(CommandWritePointer);
    f_060280f8(e, command);
    wr32(CommandCountWord, rd32(CommandCountWord) + 1);
    wr32(CommandWritePointer, command + Zra1Command::Size);
}

uint32_t entry_06020cf4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020cf4>(r4, r5, r6, r7);
}

} // namespace kel::vtr
