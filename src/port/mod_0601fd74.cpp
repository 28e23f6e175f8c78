// Module 0x0601FD74..0x06020E74: scripted car scene and 2D screens. The inline actor
// routines of the scene are built; the captions, the actor free and the screens are still
// to be carried over and are reached through the port map.
#include "port/mod_0601fd74.h"

#include "port/console_memory.h"
#include "port/mod_06003000.h"
#include "port/mod_06012f80.h"
#include "port/mod_060280c4.h"
#include "port/thunks.h"
#include "port/work_ram.h"
#include "vtr/machine.h"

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

} // namespace kel::vtr
