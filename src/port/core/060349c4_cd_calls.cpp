// Module 0x060349C4..0x06034E58: CD-block calls, peripheral start.
// The CD calls change only the machine's drive state; the field step moves the
// play position between them.
// Also used by the modes.
#include "port/core/060349c4_cd_calls.h"

#include "port/console_memory.h"
#include "port/thunks.h"
#include "vtr/machine.h"

namespace kel::vtr {

namespace {

constexpr uint32_t kFrameMask = 0x00FFFFFF;

// The track whose range holds position, searched from 99 down; 0 when none.
uint8_t track_holding(const cd::CdToc& toc, uint32_t position) {
    for (uint32_t n = 99; n >= 1; --n) {
        const cd::CdTocEntry& e = toc.entries[n];
        if (e.end != 0 && e.start <= position && position < e.end) return static_cast<uint8_t>(n);
    }
    return 0;
}

} // namespace

uint32_t resolve_cd_position(uint32_t block, uint8_t wantEnd, uint32_t fallback) {
    Machine& m = *machine();
    const uint32_t kind = m.read32(block);
    if (kind == kCdPositionFrame) return m.read32(block + 4) & kFrameMask;
    if (kind == kCdPositionTrack) {
        const cd::CdTocEntry& e = m.cd.toc.entries[m.read8(block + 4) % 100];
        if (e.end == 0) return fallback;
        return wantEnd != 0 ? e.end : e.start;
    }
    return fallback;
}

void f_06034dea(uint32_t block) {
    cd::CdDriveState& cd = machine()->cd;
    cd.position = resolve_cd_position(block, 0, cd.position);
    if (uint8_t n = track_holding(cd.toc, cd.position); n != 0) cd.track = n;
    cd.index = 1;
    cd.remainder = 0;
}

void f_06034d1c(uint32_t request) {
    Machine& m = *machine();
    cd::CdDriveState& cd = m.cd;
    f_06034dea(request);
    cd.repeatStart = cd.position;
    const uint32_t trackEnd = cd.toc.entries[cd.track % 100].end;
    const uint32_t fallback = trackEnd != 0 ? trackEnd : cd.position + 1;
    cd.end = resolve_cd_position(request + 8, 1, fallback);
    cd.repeat = m.read8(request + 16) & 0x0F;
    cd.status = 3;
}

int32_t f_060349c4(uint32_t report) {
    Machine& m = *machine();
    const cd::CdDriveState& cd = m.cd;
    m.write8(report + 0, static_cast<uint8_t>(cd.status | 0x20));
    m.write8(report + 4, cd.repeat);
    m.write8(report + 5, cd.track == 1 ? 0x41 : 0x01);
    m.write8(report + 6, cd.track);
    m.write8(report + 7, cd.index);
    m.write32(report + 8, cd.position & kFrameMask);
    return 0;
}

uint32_t entry_060349c4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060349c4>(r4, r5, r6, r7);
}

uint32_t entry_06034d1c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06034d1c>(r4, r5, r6, r7);
}

// The registered seek also pauses the drive.
uint32_t entry_06034dea(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    f_06034dea(r4);
    machine()->cd.status = 1;
    return 0;
}

using namespace mem;

// ---- Peripheral start ----

namespace {

constexpr u32 kCommandSent = 0x06063578;   // u32
constexpr u32 kHandlerSlot = 0x06063580;   // address of the word that gets the handler
constexpr u32 kCommandWord = 0x06063584;   // address of the ORMA command register
constexpr u32 kFlagWord = 0x0606358C;      // address of the ORMA status flag
constexpr u32 kFirstCommand = 0x06059CAD;  // u8
constexpr u32 kSecondCommand = 0x06059CAC; // u8
// The game's routine whose address the start-up stores; it is never reached here.
constexpr u32 kPeripheralHandler = 0x06034F08;

void wait_flag_clear(u32 flag) {
    while ((rd8(flag) & 1) != 0) {
    }
}

} // namespace

u8 f_06034e58() {
    wr32(kCommandSent, 0);
    const u32 flag = rd32(kFlagWord);
    const u32 command = rd32(kCommandWord);
    wait_flag_clear(flag);
    wr8(flag, 1);
    wr8(command, rd8(kFirstCommand));
    wait_flag_clear(flag);
    wr32(rd32(kHandlerSlot), kPeripheralHandler);
    wr8(flag, 1);
    wr8(command, rd8(kSecondCommand));
    wait_flag_clear(flag);
    return static_cast<u8>(rd8(flag) & 1);
}

uint32_t entry_06034e58(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06034e58>(r4, r5, r6, r7);
}

} // namespace kel::vtr
