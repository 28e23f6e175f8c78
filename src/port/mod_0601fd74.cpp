// Module 0x0601FD74..0x06020E74: scripted car scene and 2D screens. The inline actor
// routines of the scene are built; the captions, the actor free and the screens are still
// to be carried over and are reached through the port map.
#include "port/mod_0601fd74.h"

#include "port/console_memory.h"
#include "port/mod_06003000.h"
#include "port/mod_06005174.h"
#include "port/mod_0600c302.h"
#include "port/mod_0600d266.h"
#include "port/mod_06012f80.h"
#include "port/mod_060280c4.h"
#include "port/mod_06038044.h"
#include "port/thunks.h"
#include "port/work_ram.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

// Plays scripted car sequences as a small state machine and updates scene actors, the race's
// damage and horizon display and one fixed drawing command. f_0601fd74 calls the handler that
// CarScriptState selects. f_0601fd9c picks the course's script list and starts its first script
// through f_0601fe20, which places the cars and sets state 2. f_0601ffa8 then applies timed events
// until an end record names the next script and sets state 1. The actor routines share the
// SceneActors table and release their slot through the machine's port map.
constexpr u32 kCaption = 0x06020366;
constexpr u32 kFreeActor = 0x06020DEE;
constexpr u32 kActorSize = 68;
constexpr u32 kScrollStep = 0x180000;
constexpr s32 kScrollEnd = 0x980000;

u32 actor(u32 s) {
    return SceneActors + kActorSize * s;
}
void free_actor(u32 s) {
    machine()->call(kFreeActor, s, 0, 0);
}

} // namespace

void f_0601fd74() {
    // The state indexes a table of 4-byte handler addresses without a range check, so every value
    // stored in CarScriptState needs an entry there.
    machine()->call(rd32(SceneHandlerTable + 4 * rd16(CarScriptState)), 0, 0, 0);
}

void f_06020330(u32 slot) {
    const u32 s = slot & 0xFF;
    // The caption number is read from the actor's record, so this has to come before the slot is
    // freed.
    if (rd16(SceneSpawnFlag) != 0) machine()->call(kCaption, rd8(actor(s) + 64), 0, 0);
    free_actor(s);
}

void f_060204b4(u32 slot) {
    text_buffer_clear();
    f_060032d4();
    free_actor(slot & 0xFF);
}

void f_060204ce(u32 slot) {
    const s32 v = add32(as_s32(rd32(SceneScroll)), kScrollStep);
    wr32(SceneScroll, as_u32(v));
    f_06014884(32, 0, as_u32(v));
    // Starting from 0, the sixth step gives 0x900000 and the seventh 0xA80000, which ends the
    // scroll. The second call below replaces the overshoot with the exact end value; SceneScroll
    // itself keeps the overshoot.
    if (v > kScrollEnd) {
        free_actor(slot & 0xFF);
        f_06014884(32, 0, as_u32(kScrollEnd));
    }
}

u32 f_06020e3c(u32 type) {
    for (u32 s = 0; s < SceneActorCount; ++s)
        if (rd8(actor(s)) == (type & 0xFF)) return s;
    // The count is one past the last slot, so callers must test for it before using the result as
    // a slot.
    return SceneActorCount;
}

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

constexpr u32 kSceneSetUp = 0x060200A4;
constexpr u32 kSceneActors = 0x060201B8;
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

void f_0601fd9c() {
    const u32 scene = (rd32(GameStateMask) & kSceneStateBit) != 0 ? 64 : 0;
    // The scene lists lie 64 bytes after the others, room for 16 course pointers: course 2 reads
    // offset 8, or 72 with the state bit set.
    const u32 list = rd32(CarScriptLists + scene + 4 * rd32(race::CourseNumber));
    wr32(CarScriptList, list);
    wr32(CarScriptRunning, rd32(list));
    // Called directly, so the first script starts in this same pass and the state goes straight to
    // 2.
    f_0601fe20();
    if (scene_state()) machine()->call(kSceneSetUp, 0, 0, 0);
}

void f_0601fe20() {
    const u32 s = rd32(CarScriptRunning);
    wr32(CarScriptEvents, rd32(s + CarScript::Events));
    // CarCount holds the index of the last car, not the number of cars: a script with 4 cars
    // stores 3, and the loop below runs i from 0 to 3.
    wr32(race::CarCount, rd32(s + CarScript::Cars) - 1);
    f_060054ea(rd32(s + CarScript::CameraKeys));
    wr16(CarScriptEventIndex, 0);
    wr16(CarScriptTick, 0);
    const u32 placements = rd32(s + CarScript::Placements);
    u32 i = 0;
    do {
        // f_0601fec0 takes its car from CurrentCar, so this must be set before each call.
        wr32(race::CurrentCar, script_car(i));
        f_0601fec0(placements + ScriptPlacement::Size * i);
        ++i;
    } while (as_s32(i) <= as_s32(rd32(race::CarCount)));
    f_0600d280();
    wr16(CarScriptState, 2);
}

void f_0601fec0(u32 p) {
    using C = race::CarRecord;
    const u32 c = rd32(race::CurrentCar);
    const u32 point = rd16(p + ScriptPlacement::Point);
    // Two points make one segment: point 21 gives 10, which the end of this function moves on to
    // 11.
    const u32 g = point >> 1;
    for (u32 field : {C::Segment, C::PreviousSegment, C::Progress, C::LineIndex})
        wr32(c + field, g);
    const u16 speed = rd16(p + ScriptPlacement::Speed);
    wr32(c + C::DisplaySpeed, speed);
    // The scaled speeds take the script speed as signed, while DisplaySpeed keeps the raw unsigned
    // word. A speed of 100 becomes 85800, about 1.31 in 16.16. Speed and target start equal, so
    // the car has no speed change pending.
    const u32 scaled = as_u32(mul32(sext16(speed), kSpeedScale));
    wr32(c + C::Speed, scaled);
    wr32(c + C::TargetSpeed, scaled);
    const u16 lateral = rd16(p + ScriptPlacement::Lateral);
    wr32(c + C::Lateral, lateral);
    wr32(c + C::LateralTarget, lateral);
    // Takes the full point, not the halved one. The position and angles below are read from the
    // steer target, so they must follow this call.
    f_0600cb90(race::SteerTargetAddress, point);
    using T = race::SteerTarget;
    wr32(c + C::X, rd32(race::SteerTargetAddress + T::X));
    wr32(c + C::Y, rd32(race::SteerTargetAddress + T::Y));
    wr32(c + C::Z, rd32(race::SteerTargetAddress + T::Z));
    // The angles are 16-bit words widened with their sign: 0xC000 is stored as 0xFFFFC000.
    wr32(c + C::Pitch, as_u32(sext16(rd16(race::SteerTargetAddress + T::Pitch))));
    wr32(c + C::DrawnYaw, as_u32(sext16(rd16(race::SteerTargetAddress + T::Direction))));
    wr32(c + C::Roll, as_u32(sext16(rd16(race::SteerTargetAddress + T::Roll))));
    const u32 yaw = rd32(c + C::DrawnYaw);
    wr32(c + C::Yaw, yaw);
    wr32(c + C::Heading, yaw);
    wr32(c + C::KeptHeading, yaw);
    wr32(c + C::PlacedPitch, rd32(c + C::Pitch));
    wr32(c + C::PlacedYaw, rd32(c + C::DrawnYaw));
    wr32(c + C::PlacedRoll, rd32(c + C::Roll));
    u32 segment = rd32(c + C::Segment) + 1;
    const u32 lap = rd32(race::SegmentsPerLap);
    // Segment numbers run up to and including the lap length: with 200 segments, 200 stays and 201
    // becomes 1. Only Segment and LineIndex move on; PreviousSegment and Progress keep the value
    // from before the step.
    if (as_s32(segment) > as_s32(lap)) segment -= lap;
    wr32(c + C::Segment, segment);
    wr32(c + C::LineIndex, segment);
}

void f_0601ffa8() {
    const u32 events = rd32(CarScriptEvents);
    u32 e = events + ScriptEvent::Size * rd16(CarScriptEventIndex);
    // The comparison is strict, so an event for tick 10 runs when the counter reads 11. The loop
    // stops at the first event not yet due, so a script must list its events in ascending tick
    // order.
    while (rd16(e + ScriptEvent::Tick) < rd16(CarScriptTick)) {
        const u16 car = rd16(e + ScriptEvent::Car);
        // The top bit of the car word marks the end record, whose speed field holds the index of
        // the next script in the list. The event index is left alone here because f_0601fe20
        // resets it.
        if ((car & 0x8000) != 0) {
            wr32(CarScriptRunning, rd32(rd32(CarScriptList) + 4 * rd16(e + ScriptEvent::Speed)));
            wr16(CarScriptState, 1);
            break;
        }
        using C = race::CarRecord;
        const u32 c = as_u32(add32(as_s32(race::CarTable), mul32(sext16(car), C::Size)));
        // Only targets are written; the car's current speed and lateral position are not changed
        // here.
        wr32(c + C::TargetSpeed, as_u32(mul32(sext16(rd16(e + ScriptEvent::Speed)), kSpeedScale)));
        wr32(c + C::LateralTarget, rd16(e + ScriptEvent::Lateral));
        wr32(c + C::LaneTimer, kLaneChangeSpeed);
        wr16(CarScriptEventIndex, static_cast<u16>(rd16(CarScriptEventIndex) + 1));
        e += ScriptEvent::Size;
    }
    if (rd32(GameState) == 23) machine()->call(kSceneActors, 0, 0, 0);
    // The tick moves after the events were tested and only on real ticks. Extra sub-frames cannot
    // repeat an event, since the event index has already passed it.
    if (is_real_tick()) wr16(CarScriptTick, static_cast<u16>(rd16(CarScriptTick) + 1));
}

void f_06020090() {
    if (rd32(GameState) == 23) machine()->call(kSceneActors, 0, 0, 0);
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
    // Only bits 2, 3, 6 and 7 count, and each side needs both of its bits: 0x04 alone gives 0.
    // Mirroring swaps pictures 10 and 11.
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

void f_06020e74() {
    // Clearing the event makes one hit load the counter once. On a real tick the decrement below
    // follows at once, so the horizon already uses 9.
    if (rd8(HardHitEvent) != 0) {
        wr8(ShakeCounter, 10);
        wr8(HardHitEvent, 0);
    }
    if (rd8(ShakeCounter) != 0 && is_real_tick())
        wr8(ShakeCounter, static_cast<u8>(rd8(ShakeCounter) - 1));
    const u32 car = rd32(race::ViewedCar);
    const u32 d = rd32(car + FlowCar::Damage);
    const bool mirrored = rd8(MirrorFlag) != 0;
    if (d != rd32(DamageShown) && rd8(AlternateVehicle) == 0) {
        const u32 e = damage_entry(d, mirrored);
        if (e != 0) f_06028400(4, rd32(GraphicTable + 8 * e), 2304, rd32(GraphicTable + 8 * e + 4));
    }
    // Stored even when nothing was drawn, so a skipped change is not tried again on the next call.
    wr32(DamageShown, d);
    if (rd32(race::CameraTargetMode) != 1) return;
    s32 roll = asr32(as_s32(rd32(car + 96)), 14);
    if (mirrored) roll = neg32(roll);
    // Both ends of the dead zone are included: a raw roll of 0x3FFFFFF shifts to 4095 and is
    // levelled to 0, while 0x4000000 gives 4096 and tilts the horizon.
    if (roll >= -kHorizonDeadZone && roll <= kHorizonDeadZone) roll = 0;
    const s32 base = as_s32(rd32(HorizonBases + 4 * rd8(ShakeCounter)));
    // Fills 44 columns from the middle outward. With base 0 and roll 5000, columns 21 and 22 get
    // 5000 and -5000, and columns 0 and 43 get 110000 and -110000.
    for (s32 k = 0; k < 22; ++k) {
        const s32 step = mul32(roll, k + 1);
        wr32(HorizonColumns + 4 * static_cast<u32>(21 - k), as_u32(add32(base, step)));
        wr32(HorizonColumns + 4 * static_cast<u32>(22 + k), as_u32(sub32(base, step)));
    }
    // A flag of 1 is taken down while the screen select and line scroll are written and raised
    // again afterwards. Values other than 0 and 1 are left as they are.
    if (rd16(zra2::DirtyFlag) == 1) wr16(zra2::DirtyFlag, 0);
    wr32(zra2::ScreenSelect, 8);
    f_06038120(HorizonLineScroll);
    if (rd16(zra2::DirtyFlag) == 0) wr16(zra2::DirtyFlag, 1);
}

uint32_t entry_06020e74(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020e74>(r4, r5, r6, r7);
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
    const u32 command = rd32(CommandWritePointer);
    f_060280f8(e, command);
    // The count and the write pointer must advance together, so that the next command lands behind
    // this one and is counted.
    wr32(CommandCountWord, rd32(CommandCountWord) + 1);
    wr32(CommandWritePointer, command + Zra1Command::Size);
}

uint32_t entry_06020cf4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020cf4>(r4, r5, r6, r7);
}

} // namespace kel::vtr
