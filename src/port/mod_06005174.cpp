// Module 0x06005174..0x06005DD4: pad block, view matrix, camera paths, race HUD fields.
#include "port/mod_06005174.h"

#include "port/console_memory.h"
#include "port/mod_06026ce0.h"
#include "port/mod_06039250.h"
#include "port/thunks.h"
#include "port/work_ram.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;

// ---- Pad block ----

void f_06005174() {
    for (u32 k = 0; k < 8; ++k) wr16(frame::PadBlock + 2 * k, 0);
}

void f_06005198() {
    using namespace frame;
    Machine& m = *machine();
    restore_port_stack guard;
    const u32 slot = port_stack_alloc(4);
    f_06039808(slot);
    // In sub-frame mode the second step hands over the records the first has just made,
    // so a press shows at the V-blank in which the machine first holds it.
    if (m.subframeOn != 0 && m.fullStep == 0) f_06039808(slot);
    const u32 records = rd32(slot);
    const bool first = rd32(VblanksThisFrame) == 1;
    for (u32 port = 0; port < 2; ++port) {
        const u32 r = records + PeripheralRecordSize * port;
        const u32 pad = PadBlock + PadPortStride * port;
        const u16 held = static_cast<u16>(~rd16(r + 0));
        const u16 pressed = static_cast<u16>(~rd16(r + 8));
        wr16(pad + PadSteering, static_cast<u16>(~rd16(r + 2)));
        if (first) {
            wr16(pad + PadKind, rd8(r + 16));
            wr16(pad + PadHeld, held);
            wr16(pad + PadNew, pressed);
        } else {
            wr16(pad + PadHeld, static_cast<u16>(rd16(pad + PadHeld) | held));
            wr16(pad + PadNew, static_cast<u16>(rd16(pad + PadNew) | pressed));
        }
    }
}

// ---- View matrix ----

void f_060053ac(u32 eye, u32 angles, u32 distance) {
    PreciseTrigScope precise;
    restore_port_stack guard;
    const u32 slot = port_stack_alloc(16);
    const s32 ex = as_s32(rd32(eye + 0));
    const s32 ey = as_s32(rd32(eye + 4));
    const s32 ez = as_s32(rd32(eye + 8));
    const u32 pitch = rd32(angles + 0);
    const u32 yaw = rd32(angles + 4);
    const u32 roll = rd32(angles + 8);
    f_06026e0c();
    wr32(rd32(MainMatrixTop) + Matrix34::Translation + 8, distance);
    if (rd8(race::MirrorFlag) != 0) f_06026e60(0xFFFF0000u, 0x10000, 0x10000);
    f_06026e94(0u - pitch);
    f_06026f2a(0u - roll);
    f_06026ede(0u - yaw);
    f_06026e2e(as_u32(neg32(ex)), as_u32(neg32(ey)), as_u32(neg32(ez)));
    f_06027358(pitch, slot, slot + 4);
    f_06027358(yaw, slot + 8, slot + 12);
    const s32 sp = as_s32(rd32(slot));
    const s32 cp = as_s32(rd32(slot + 4));
    const s32 sy = as_s32(rd32(slot + 8));
    const s32 cy = as_s32(rd32(slot + 12));
    const s32 t = as_s32(distance);
    wr32(race::FocusPoint + 0, as_u32(add32(ex, fixmul(t, fixmul(sy, cp)))));
    wr32(race::FocusPoint + 4, as_u32(sub32(ey, fixmul(t, sp))));
    wr32(race::FocusPoint + 8, as_u32(sub32(ez, fixmul(t, fixmul(cy, cp)))));
}

uint32_t entry_06005174(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_06005174();
    return 0;
}
uint32_t entry_06005198(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06005198>(r4, r5, r6, r7);
}
uint32_t entry_060053ac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060053ac>(r4, r5, r6, r7);
}

} // namespace kel::vtr
