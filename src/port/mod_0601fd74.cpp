// Module 0x0601FD74..0x06020E74: scripted car scene and 2D screens. The inline actor
// routines of the scene are built; the captions, the actor free and the screens are still
// to be carried over and are reached through the port map.
#include "port/mod_0601fd74.h"

#include "port/console_memory.h"
#include "port/mod_06003000.h"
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
    machine()->call(rd32(SceneHandlerTable + 4 * rd16(CarScriptState)), 0, 0, 0);
}

void f_06020330(u32 slot) {
    const u32 s = slot & 0xFF;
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
    if (v > kScrollEnd) {
        free_actor(slot & 0xFF);
        f_06014884(32, 0, as_u32(kScrollEnd));
    }
}

u32 f_06020e3c(u32 type) {
    for (u32 s = 0; s < SceneActorCount; ++s)
        if (rd8(actor(s)) == (type & 0xFF)) return s;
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

// ---- Damage picture, hit shake and in-car horizon (each camera frame of a race) ----

namespace {

// The damage picture entry for the damage bits, 0 when the bits draw nothing.
u32 damage_entry(u32 d, bool mirrored) {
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
    wr32(DamageShown, d);
    if (rd32(race::CameraTargetMode) != 1) return;
    s32 roll = asr32(as_s32(rd32(car + 96)), 14);
    if (mirrored) roll = neg32(roll);
    if (roll >= -kHorizonDeadZone && roll <= kHorizonDeadZone) roll = 0;
    const s32 base = as_s32(rd32(HorizonBases + 4 * rd8(ShakeCounter)));
    for (s32 k = 0; k < 22; ++k) {
        const s32 step = mul32(roll, k + 1);
        wr32(HorizonColumns + 4 * static_cast<u32>(21 - k), as_u32(add32(base, step)));
        wr32(HorizonColumns + 4 * static_cast<u32>(22 + k), as_u32(sub32(base, step)));
    }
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
    wr32(CommandCountWord, rd32(CommandCountWord) + 1);
    wr32(CommandWritePointer, command + Zra1Command::Size);
}

uint32_t entry_06020cf4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06020cf4>(r4, r5, r6, r7);
}

} // namespace kel::vtr
