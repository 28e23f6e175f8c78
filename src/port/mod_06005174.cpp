// Module 0x06005174..0x06005DD4: pad block, view matrix, camera paths, race HUD fields.
#include "port/mod_06005174.h"

#include "port/console_memory.h"
#include "port/mod_06039250.h"
#include "port/thunks.h"
#include "port/work_ram.h"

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

uint32_t entry_06005174(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_06005174();
    return 0;
}
uint32_t entry_06005198(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06005198>(r4, r5, r6, r7);
}

} // namespace kel::vtr
