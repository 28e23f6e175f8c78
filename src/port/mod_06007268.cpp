// Module 0x06007268..0x06007E08: V-blank-OUT handler, polygon sort, command list, frame end.
#include "port/mod_06007268.h"

#include "gfx/capture_hooks.h"
#include "port/console_memory.h"
#include "port/mod_06005174.h"
#include "port/mod_06026ce0.h"
#include "port/thunks.h"
#include "port/work_ram.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;

// ---- Frame end and V-blank-OUT handler ----

namespace {

// Callees of the drawing pipeline, reached by address.
constexpr u32 kRadixSort = 0x0602C494;
constexpr u32 kBuildCommands = 0x06007BCC;

constexpr u32 kSecondHalfFirst = 600; // the second processor's entries start here

bool frame_point_state(u32 state) {
    switch (state) {
    case 3:
    case 15:
    case 17:
    case 21:
    case 23:
    case 25: return true;
    default: return false;
    }
}

} // namespace

void f_06007268() {
    using namespace frame;
    Machine& m = *machine();
    wr32(VblanksThisFrame, rd32(VblanksThisFrame) + 1);
    wr32(HandlerPhase, 3);
    f_06005198();

    const u32 perFrame = rd8(VblanksPerFrame + rd32(GameStateWord));
    const bool everyField = m.subframeOn != 0 && perFrame == 3;
    const s32 due = everyField ? 1 : as_s32(perFrame);
    if (as_s32(rd32(VblanksThisFrame)) >= due && rd32(FrameChangeRequest) != 0) {
        // The ZRA1 device changes frames in this same V-blank-OUT, once the handler returns.
        m.write16(Zra1FbControl, static_cast<u16>(rd16(Zra1FbControlShadow) | 3));
        wr32(FrameReady, 0);
        wr32(FrameChangeRequest, 0);
        if (everyField) {
            m.subframeIndex = static_cast<uint8_t>((m.subframeIndex + 1) % 3);
            if (m.subframeIndex == 0) reset_car_masks(0);
        }
    }
    wr32(HandlerPhase, 4);
}

void f_060078dc() {
    using namespace frame;
    Machine& m = *machine();
    const u32 first = rd32(PolygonCount);
    const u32 second = rd32(SecondPolygonCursor) - kSecondHalfFirst;
    wr32(SecondPolygonCursor, second);
    if (as_s32(first) < as_s32(kSecondHalfFirst)) {
        f_06027630(PolygonSortList + 24 * first, PolygonSortList + 24 * kSecondHalfFirst,
                   24 * second);
        f_0602761e(PolygonDepthKeys + 2 * first, PolygonDepthKeys + 2 * kSecondHalfFirst,
                   2 * second);
    }
    wr32(PolygonCount, first + second);
    wr32(SecondPolygonCursor, kSecondHalfFirst);
    m.call(kRadixSort, first + second, PolygonDepthKeys, 0);

    const u32 table = rd32(CommandTable);
    f_0602766c(table, FirstCommandTemplates + 32 * rd16(FirstCommandIndex), 32);
    wr32(CommandCursor, CommandStaging);
    wr32(CommandCount, rd32(CommandCount) + 1);
    m.call(kBuildCommands, 0, 0, 0);
    gfx::capture_frame(first);

    wr32(CommandCopyFlag, 1);
    const u32 count = rd32(CommandCount);
    // An MXU count of 0 means the whole 1 MB: with no command behind command 0 there is
    // nothing to copy, and starting the transfer would run off the end of work RAM.
    if (as_s32(count) > 1) f_0602766c(table + 32, CommandStaging, 32 * (count - 1));
    m.write16(table + 32 * count, 0x8000);

    u32 jobs = rd32(VblankRequestMask) | 0x20000004u;
    if (rd32(RaceKind) == 0) jobs |= 0x08000000u;
    wr32(VblankRequestMask, jobs);
    wr32(CommandCopyFlag, 0);

    if (frame_point_state(rd32(PassState))) m.framePoint = FramePointAddress;
    wr32(FrameReady, 1);
    f_06026ce0();
    reset_frame_counters();
}

void reset_frame_counters() {
    using namespace frame;
    machine()->framePoint = 0;
    wr32(PolygonCount, 0);
    wr32(CommandCount, 0);
    wr32(VblanksLastFrame, rd32(VblanksThisFrame));
    wr32(VblanksThisFrame, 0);
}

uint32_t entry_06007268(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06007268>(r4, r5, r6, r7);
}
uint32_t entry_060078dc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060078dc>(r4, r5, r6, r7);
}

} // namespace kel::vtr
