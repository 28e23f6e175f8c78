// The game's start-up and main loop. Routines of other modules that are still
// to be carried over are reached through the port map by their addresses.
#include "port/mod_06003000.h"

#include "port/mod_06004670.h"
#include "port/mod_06012b58.h"
#include "port/mod_06038044.h"
#include "port/special_thunks.h"
#include "port/thunks.h"
#include "port/work_ram.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"

namespace kel::vtr {

namespace {

// BIOS table words.
constexpr uint32_t kBiosSetCpuVector = 0x06000310;
constexpr uint32_t kBiosChangeClock = 0x06000320;
constexpr uint32_t kBiosChangeMask = 0x06000344;

// ORMA command handshake.
constexpr uint32_t kOrmaStatus = 0x20100063;
constexpr uint32_t kOrmaCommand = 0x2010001F;

constexpr uint32_t kPadBlock = 0x06063D98; // eight u16
constexpr uint32_t kZra2DisplayRegister = 0x060A3D88;
constexpr uint32_t kZra2ImageDirty = 0x060635AC;

// Routines of other modules, still to be carried over.
constexpr uint32_t kPadReset = 0x06034E58;
constexpr uint32_t kSoundStartUp = 0x06018EE4;
constexpr uint32_t kRecordsLoad = 0x0601F936;
constexpr uint32_t kCommonFrameStep = 0x0600A392;

uint32_t call(uint32_t address, uint32_t r4 = 0, uint32_t r5 = 0, uint32_t r6 = 0) {
    return machine()->call(address, r4, r5, r6);
}

// The slot holds the address of the BIOS routine, not its code, so the target is read from console
// memory at each call.
uint32_t bios(uint32_t slot, uint32_t r4, uint32_t r5) {
    Machine& m = *machine();
    return m.call(m.read32(slot), r4, r5, 0);
}

// Bit 0 of the status byte is the busy flag. It must be set before the command is written: set
// afterwards, it could overwrite the clear that signals completion, and the last loop would then
// never end. The routine returns only when the bit has been cleared again, so a command is
// finished before the next start-up step begins.
void orma_command(uint8_t command) {
    Machine& m = *machine();
    while ((m.read8(kOrmaStatus) & 1) != 0) {
    }
    m.write8(kOrmaStatus, 1);
    m.write8(kOrmaCommand, command);
    while ((m.read8(kOrmaStatus) & 1) != 0) {
    }
}

// Zeroes, word by word, the range whose bounds are held at bounds and bounds + 4.
void zero_range(uint32_t bounds) {
    Machine& m = *machine();
    // The end is exclusive and is read before the first write, so clearing a range that contains
    // the bounds themselves does not change where the loop stops. A start at or above the end
    // writes nothing.
    const uint32_t end = m.read32(bounds + 4);
    for (uint32_t a = m.read32(bounds); a < end; a += 4) m.write32(a, 0);
}

// Blocks of the graphics file (and one of the program) copied at start-up,
// in order; width is the access size in bits, 0 stores one zero word.
struct CopyBlock {
    uint32_t dest;
    uint32_t source;
    uint32_t bytes;
    // The byte count must be a multiple of the access size, since the copy loop advances by whole
    // accesses.
    uint32_t width;
};

// Many rows join end to end, so a changed size moves its neighbours too: 0x25E4363C plus 25000
// bytes (0x61A8) is 0x25E497E4, the next destination, and the sources 0x002D1498 and 0x002D7640
// are the same distance apart.
constexpr CopyBlock kStartupBlocks[] = {
    {0x25F00800, 0x060481AC, 576, 16},
    {0x25E00000, 0x002CF108, 4096, 32},
    {0x25E20000, 0, 4, 0}, // the value 0
    {0x25E4363C, 0x002D1498, 25000, 32},
    {0x25E497E4, 0x002D7640, 22536, 32},
    {0x25E4EFEC, 0x002DCE44, 32916, 32},
    {0x25E40000, 0x002E4ED8, 2032, 32},
    {0x25E407F0, 0x002E56C8, 2204, 32},
    {0x25E4108C, 0x002E5F64, 2456, 32},
    {0x25E41A24, 0x002E68FC, 2268, 32},
    {0x25E42300, 0x002E71D8, 2424, 32},
    {0x25E42C78, 0x002E7B50, 2500, 32},
    {0x25E61CEC, 0x002BF370, 18664, 32},
    {0x25E665D4, 0x002C3C58, 17400, 32},
    {0x25E6A9CC, 0x002C8050, 20472, 32},
    {0x25E60000, 0x002CD41C, 2468, 32},
    {0x25E609A4, 0x002CDDC0, 2468, 32},
    {0x25E61348, 0x002CE764, 2468, 32},
    {0x25E6F9C4, 0x002A0400, 5244, 32},
    {0x25E70E40, 0x002A187C, 4948, 32},
    {0x25E72194, 0x002AEAB0, 6660, 32},
    {0x25E73B98, 0x002B7114, 1472, 32},
    {0x25E74158, 0x002B76D0, 2468, 32},
    {0x25E74AFC, 0x002B8074, 3124, 32},
    {0x25E75730, 0x002B8B10, 700, 32},
    {0x25E759EC, 0x002A8F84, 1008, 16},
    {0x25E75DDC, 0x002A9374, 1008, 16},
    {0x25E76174, 0x002E8514, 136, 32},
    {0x25E761FC, 0x002E859C, 3328, 32},
    {0x25E76EFC, 0x002E929C, 3100, 32},
    {0x25E77B18, 0x002E9EB8, 13904, 32},
    {0x060EE300, 0x002AAA54, 1236, 16},
    {0x060EE7D4, 0x002AAF28, 1236, 16},
    {0x060EECA8, 0x002AB3FC, 1236, 16},
    {0x060EF17C, 0x002AB8D0, 1236, 16},
    {0x060EF650, 0x002ABDA4, 1236, 16},
    {0x060EFB24, 0x002CD048, 980, 16},
    {0x25E33AD8, 0x002B9BC4, 1320, 32},
    {0x25E33764, 0x002BA0EC, 552, 32},
    {0x25E3398C, 0x002EFEEC, 332, 32},
    {0x25E7B168, 0x002A7EC4, 2100, 32},
};

} // namespace

bool is_race_state(uint32_t state) {
    return (state >= 16 && state <= 23) || state == 28 || state == 29;
}

// The handler goes into vector 0x65 before bit 3 of the first register enables its interrupt. The
// read-modify-write lines keep the register bits they do not name.
void f_06003218() {
    Machine& m = *machine();
    bios(kBiosSetCpuVector, 0x65, 0x060072E4);
    m.write8(0xFFFFFE10, static_cast<uint8_t>((m.read8(0xFFFFFE10) & 7) | 8));
    m.write8(0xFFFFFE11, static_cast<uint8_t>(m.read8(0xFFFFFE11) | 1));
    m.write8(0xFFFFFE16, static_cast<uint8_t>(m.read8(0xFFFFFE16) & 0xFC));
    m.write8(0xFFFFFE17, static_cast<uint8_t>(m.read8(0xFFFFFE17) & 0xEF));
    // The compare value is 0x0166, or 358 counts. The high byte goes first because the SH-2 timer
    // latches it and takes both bytes together when the low one is written.
    m.write8(0xFFFFFE14, 0x01);
    m.write8(0xFFFFFE15, 0x66);
    // The counter is cleared last, so the first period is measured from zero against the compare
    // value already in place.
    m.write8(0xFFFFFE12, 0);
    m.write8(0xFFFFFE13, 0);
}

// The last three vector numbers are beyond the table: the BIOS ignores them.
void f_06003274() {
    // On the SH-2 these are the general illegal instruction, the illegal slot instruction and the
    // CPU address error.
    bios(kBiosSetCpuVector, 4, 0x06028218);
    bios(kBiosSetCpuVector, 6, 0x06028230);
    bios(kBiosSetCpuVector, 9, 0x06028248);
    bios(kBiosSetCpuVector, 0x104, 0x06028218);
    bios(kBiosSetCpuVector, 0x106, 0x06028230);
    bios(kBiosSetCpuVector, 0x109, 0x06028248);
}

// Sources are read as they stand, so the graphics file must already be in memory when this runs.
// The system initialisation does not call it directly.
void f_06003578() {
    Machine& m = *machine();
    for (const CopyBlock& b : kStartupBlocks) {
        if (b.width == 0) {
            m.write32(b.dest, 0);
        } else if (b.width == 16) {
            for (uint32_t i = 0; i < b.bytes; i += 2) m.write16(b.dest + i, m.read16(b.source + i));
        } else {
            for (uint32_t i = 0; i < b.bytes; i += 4) m.write32(b.dest + i, m.read32(b.source + i));
        }
    }
}

void f_060030fc() {
    Machine& m = *machine();
    bios(kBiosChangeClock, 1, 0);
    orma_command(0x19);
    // Both ranges are cleared before the later steps store their results, which a later clear
    // could wipe out.
    zero_range(StartupClearRange1);
    zero_range(StartupClearRange2);
    call(kPadReset);
    bios(kBiosChangeMask, 0xFFFFFFFF, 0x83);
    f_06012cf4();
    f_06003274();
    f_06004a98();
    f_06012c3c(TablesFileName, 0x002F0000);
    f_06012c3c(HighDataFileName, 0x060F8000);
    f_06003218();
    call(kSoundStartUp);
    // 0xFFFFFF7C is the complement of the 0x83 passed earlier, so both calls concern the same
    // three bits: they are set before the vectors, files and timer are prepared and cleared once
    // the sound start-up has returned.
    bios(kBiosChangeMask, 0xFFFFFF7C, 0);
    for (uint32_t i = 0; i < 8; ++i) m.write16(kPadBlock + 2 * i, 0);
    call(kRecordsLoad);
    // Each mask is a single bit and none is repeated, so no entry overrides another. Mask 32 gets
    // the highest number, 7, and mask 1 gets 0.
    static constexpr PrioritySet priorities[] = {{0x100, 4}, {4, 1},  {8, 5},
                                                 {16, 6},    {32, 7}, {1, 0}};
    for (const PrioritySet& p : priorities) f_06038bd4(p.mask, p.priority);
    // Only bit 15 is cleared, in a copy kept in work RAM; the flag set next marks that copy as
    // changed.
    m.write16(kZra2DisplayRegister, static_cast<uint16_t>(m.read16(kZra2DisplayRegister) & 0x7FFF));
    m.write16(kZra2ImageDirty, 1);
    // The first pass of the main loop therefore dispatches through entry 2 of the handler table.
    m.write32(GameState, 2);
}

void main_loop_pass() {
    Machine& m = *machine();
    // This runs before the state is read, so a state it stores already takes effect in the same
    // pass.
    call(kCommonFrameStep);
    const uint32_t state = m.read32(GameState);
    if (state != m.read32(PreviousGameState)) {
        // This comes before the tick and the sub-frame fields change, so it still sees the values
        // of the state being left.
        finish_subframes();
        // A pending logic rate waits through race states.
        if (m.pendingTick != 0 && !is_race_state(state)) {
            // A rate requested in state 16 survives a change to state 17 and is taken over on the
            // first change to a state outside the race set.
            m.tick = m.pendingTick;
            m.pendingTick = 0;
        }
        // Sub-frame mode is decided only at a state change, so a tick or full-step setting altered
        // in mid-state has no effect on it until the next change.
        m.subframeOn = (m.tick == 60 || m.fullStep != 0) ? 1 : 0;
        m.subframeIndex = 0;
        reset_car_masks(0);
    }
    // The local copy is stored, not a fresh read, so a state written by the handler below differs
    // from it on the next pass and triggers the change handling. State 17 gives the mask 0x20000,
    // which the HUD code tests.
    m.write32(PreviousGameState, state);
    // A state outside 0..31 has no bit in the mask.
    m.write32(GameStateMask, state < 32 ? 1u << state : 0u);
    // This counter advances on real ticks only, while the step counter below advances on each
    // pass, so the two drift apart when sub-frames run.
    if (is_real_tick()) m.write32(GameFrameCounter, m.read32(GameFrameCounter) + 1);
    m.gameStepCounter = m.gameStepCounter + 1;
    // Entries are four bytes, so state 2 is read at offset 8. The state must have an entry in the
    // table, as the index is used unchanged.
    m.call(m.read32(GameStateHandlerTable + 4 * state), 0, 0, 0);
}

void main_loop() {
    for (;;) main_loop_pass();
}

void f_06003000() {
    f_060030fc();
    main_loop();
}

// The thunk receives the two halves of f_06003000 separately instead of the function itself.
uint32_t entry_06003000(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06003000<f_060030fc, main_loop>(r4, r5, r6, r7);
}
uint32_t entry_060030fc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060030fc>(r4, r5, r6, r7);
}
uint32_t entry_06003218(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06003218>(r4, r5, r6, r7);
}
uint32_t entry_06003274(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06003274>(r4, r5, r6, r7);
}
uint32_t entry_06003578(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06003578>(r4, r5, r6, r7);
}

} // namespace kel::vtr
