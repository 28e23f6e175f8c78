// Module 0x06003000..0x06003A3C: the game's start-up and main loop.
// Also used by the race and the modes.

#include "port/core/06003000_main_loop.h"

#include "port/compound_thunks.h"
#include "port/console_memory.h"
#include "port/core/06004670_display_start_up.h"
#include "port/core/06012b58_file_layer.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/060349c4_cd_calls.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/modes/060088cc_game_states.h"
#include "port/modes/06018166_race_init.h"
#include "port/modes/0601e2b4_saves.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"

namespace kel::vtr {

namespace {

// BIOS table words.
constexpr uint32_t kBiosSetCpuVector = 0x06000310;
// Like the other BIOS slots, this is the address of a word that holds a routine's address, not the
// routine itself, so it has to go through `bios`.
constexpr uint32_t kBiosChangeClock = 0x06000320;
constexpr uint32_t kBiosChangeMask = 0x06000344;

constexpr uint32_t kPadBlock = 0x06063D98; // eight u16
constexpr uint32_t kZra2DisplayRegister = 0x060A3D88;
constexpr uint32_t kZra2ImageDirty = 0x060635AC;

// Reads the routine's address out of the slot on each call, so a table word that has been replaced
// takes effect at once. The third argument is passed as 0.
uint32_t bios(uint32_t slot, uint32_t r4, uint32_t r5) {
    Machine& m = *machine();
    return m.call(m.read32(slot), r4, r5, 0);
}

// Zeroes, word by word, the range [bounds[0], bounds[1]).
void zero_range(Table<u32> bounds) {
    Machine& m = *machine();
    // The end is read once, before the first store, so clearing memory can't move the limit. A
    // start at or above the end writes nothing. The step is four bytes, so a length such as 6
    // would still clear 8.
    const uint32_t end = mem::rd32(bounds[1]);
    for (uint32_t a = mem::rd32(bounds[0]); a < end; a += 4) m.write32(a, 0);
}

// Blocks of the graphics file (and one of the program) copied at start-up,
// in order; width is the access size in bits, 0 stores one zero word.
struct CopyBlock {
    uint32_t dest;
    uint32_t source;
    // Has to be a multiple of the access size, since the copy loops step by 2 or 4 until they
    // reach it: 576 bytes at width 16 is 288 halfwords.
    uint32_t bytes;
    // 0 and 16 are tested for; any other value takes the 32-bit path.
    uint32_t width;
};

// Several destinations are named again as literals further down and have to change together with
// them. The nine blocks from 0x25E40000 to 0x25E4EFEC are the map and graphic arguments of
// entry_06003466, entry_060034d4 and entry_06003508, and the blocks at 0x060EE300 to 0x060EF650
// belong to rows 8 to 12 of FixedGraphics. Some blocks also meet end to end: 0x25E4363C plus 25000
// bytes is 0x25E497E4, where the next one starts, so a longer block would run into its neighbour.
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

// The states 24 to 27 lie between the two groups and are not race states: 23 gives true, 24 false,
// 28 true and 30 false. main_loop_pass uses this to hold back a change of logic rate.
bool is_race_state(uint32_t state) {
    return (state >= 16 && state <= 23) || state == 28 || state == 29;
}

// Sets up the SH-2's free-running timer to interrupt on a compare match. The handler for vector
// 0x65 is installed first, so that it is in place before the interrupt is enabled.
void f_06003218() {
    Machine& m = *machine();
    bios(kBiosSetCpuVector, 0x65, 0x060072E4);
    // Keeps the low three bits, sets bit 3 (the compare match A interrupt) and drops the upper
    // four: 0x85 becomes 0x0D.
    m.write8(0xFFFFFE10, static_cast<uint8_t>((m.read8(0xFFFFFE10) & 7) | 8));
    // Bit 0 makes the counter restart from zero at each compare match, which turns the match into
    // a periodic event.
    m.write8(0xFFFFFE11, static_cast<uint8_t>(m.read8(0xFFFFFE11) | 1));
    // Clearing the two low bits selects the fastest internal clock, the system clock divided by 8.
    m.write8(0xFFFFFE16, static_cast<uint8_t>(m.read8(0xFFFFFE16) & 0xFC));
    // Bit 4 chooses which of two compare registers answers at 0xFFFFFE14 and 0xFFFFFE15. It has to
    // be cleared before the next two writes for them to reach register A.
    m.write8(0xFFFFFE17, static_cast<uint8_t>(m.read8(0xFFFFFE17) & 0xEF));
    // The compare value is 0x0166, or 358 counts. The timer takes a 16-bit value as two byte
    // writes, high byte first, and the low byte completes it; the counter below is zeroed in the
    // same order.
    m.write8(0xFFFFFE14, 0x01);
    m.write8(0xFFFFFE15, 0x66);
    m.write8(0xFFFFFE12, 0);
    m.write8(0xFFFFFE13, 0);
}

// The last three vector numbers are beyond the table: the BIOS ignores them.
void f_06003274() {
    // On the SH-2, vectors 4, 6 and 9 are the illegal instruction, the illegal slot instruction
    // and the CPU address error, so these handlers catch crashes rather than ordinary events.
    bios(kBiosSetCpuVector, 4, 0x06028218);
    bios(kBiosSetCpuVector, 6, 0x06028230);
    bios(kBiosSetCpuVector, 9, 0x06028248);
    bios(kBiosSetCpuVector, 0x104, 0x06028218);
    bios(kBiosSetCpuVector, 0x106, 0x06028230);
    bios(kBiosSetCpuVector, 0x109, 0x06028248);
}

// Reads its sources when it is called, so the data at the source addresses has to be loaded by
// then. Each block is copied upwards, one halfword or word at a time, in table order.
void f_06003578() {
    Machine& m = *machine();
    for (const CopyBlock& b : kStartupBlocks) {
        if (b.width == 0) {
            // Source and byte count play no part for this kind of row.
            m.write32(b.dest, 0);
        } else if (b.width == 16) {
            for (uint32_t i = 0; i < b.bytes; i += 2) m.write16(b.dest + i, m.read16(b.source + i));
        } else {
            for (uint32_t i = 0; i < b.bytes; i += 4) m.write32(b.dest + i, m.read32(b.source + i));
        }
    }
}

// Runs once, before the first pass of the main loop. The order matters: memory is cleared before
// anything is set up in it, the handlers and files are put in place while some interrupts are
// masked, and the game state is stored at the very end.
void f_060030fc() {
    Machine& m = *machine();
    bios(kBiosChangeClock, 1, 0);
    orma_command(0x19);
    zero_range(StartupClearRange1);
    zero_range(StartupClearRange2);
    f_06034e58();
    // Sets bits 0, 1 and 7 (0x83) in the interrupt mask. The later call with 0xFFFFFF7C, the exact
    // complement of 0x83, clears the same three bits, so the steps between the two run with those
    // interrupts held off. Change both values together.
    bios(kBiosChangeMask, 0xFFFFFFFF, 0x83);
    f_06012cf4();
    f_06003274();
    f_06004a98();
    f_06012c3c(TablesFileName, 0x002F0000);
    f_06012c3c(HighDataFileName, 0x060F8000);
    f_06003218();
    f_06018ee4();
    bios(kBiosChangeMask, 0xFFFFFF7C, 0);
    // Clears the halfwords from 0x06063D98 up to and including 0x06063DA6.
    for (uint32_t i = 0; i < 8; ++i) m.write16(kPadBlock + 2 * i, 0);
    f_0601f936();
    static constexpr PrioritySet priorities[] = {{0x100, 4}, {4, 1},  {8, 5},
                                                 {16, 6},    {32, 7}, {1, 0}};
    // Applied in table order. Each row has a single mask bit, and no two rows share a priority
    // value.
    for (const PrioritySet& p : priorities) f_06038bd4(p.mask, p.priority);
    // Clears bit 15 and keeps the rest, so 0x8123 becomes 0x0123. The dirty word is set after this
    // store, so code that sees it as 1 also finds the changed value.
    m.write16(kZra2DisplayRegister, static_cast<uint16_t>(m.read16(kZra2DisplayRegister) & 0x7FFF));
    m.write16(kZra2ImageDirty, 1);
    // The first pass of the main loop takes the handler of state 2, unless f_0600a392, which runs
    // ahead of it, stores another state.
    m.write32(GameState, 2);
}

// One step of the game: notice a change of state, update the shared state words and counters, then
// run the state's handler. The state is read once, after f_0600a392, so a change made there counts
// in this pass, while one made by the handler is noticed in the next.
void main_loop_pass() {
    Machine& m = *machine();
    f_0600a392();
    const uint32_t state = m.read32(GameState);
    if (state != m.read32(PreviousGameState)) {
        // The subframes of the old state are finished before the rate and the subframe fields
        // below are changed.
        finish_subframes();
        // A pending logic rate waits through race states.
        if (m.pendingTick != 0 && !is_race_state(state)) {
            // Comes before subframeOn is worked out, so the new rate already counts there. With
            // pendingTick 60, a change from state 16 to 17 leaves it waiting; a change from 23 to
            // 24 sets tick to 60, clears the request and turns subframes on.
            m.tick = m.pendingTick;
            m.pendingTick = 0;
        }
        // Worked out here at a change of state and not on every pass, so a new value of fullStep
        // has no effect through this line until the state next changes.
        m.subframeOn = (m.tick == 60 || m.fullStep != 0) ? 1 : 0;
        m.subframeIndex = 0;
        reset_car_masks(0);
    }
    // Stored before the handler runs, so that a new GameState written by the handler differs from
    // it on the next pass and is seen as a change.
    m.write32(PreviousGameState, state);
    // A state outside 0..31 has no bit in the mask.
    m.write32(GameStateMask, state < 32 ? 1u << state : 0u);
    // The two counters can drift apart: this one moves on real ticks, while gameStepCounter moves
    // on every pass.
    if (is_real_tick()) m.write32(GameFrameCounter, m.read32(GameFrameCounter) + 1);
    m.gameStepCounter = m.gameStepCounter + 1;
    // Uses the state read at the top of the pass, so the handler matches the mask and previous
    // state just stored. The table holds addresses in console memory.
    m.call(m.read32(GameStateHandlerTable[state]), 0, 0, 0);
}

// Has no exit, so f_06003000 does not return either.
void main_loop() {
    for (;;) main_loop_pass();
}

void f_06003000() {
    f_060030fc();
    main_loop();
}

// Passes start-up and loop to the thunk as two separate functions instead of wrapping f_06003000.
uint32_t entry_06003000(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06003000<f_060030fc, main_loop>(r4, r5, r6, r7);
}
// The entry functions share one shape, four register words in and one word out, so that routines
// with different parameters can be reached in the same way.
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

using namespace mem;

// ---- Drawing library: fixed texts, graphics and palettes ----

namespace {

// Nonzero switches car_palette and f_06003430 over to the extra vehicle's palette and graphic.
constexpr u32 ExtraVehicleChosen = 0x06083255; // u8
constexpr u32 TransmissionWord = 0x0607EAB8;   // u32
constexpr u32 CarChoice = 0x06078868;          // u32

// Graphic k's block into plane p at a map byte offset, cell add = its cell + palette bits.
void put_graphic(u32 p, u32 k, u32 offset, u32 palette) {
    // The table is an array of fixed-size entries in console memory, so entry k starts k entry
    // sizes after its base.
    const u32 g = GraphicTable + GraphicEntry::Size * k;
    // The palette values used here are multiples of 0x1000, so adding one fills the top four bits
    // while the cell stays below 0x1000: 0x123 with 0x3000 gives 0x3123.
    f_06028400(p, rd32(g + GraphicEntry::Block), offset, rd32(g + GraphicEntry::Cell) + palette);
}

struct PaletteCopy {
    u32 dest, source, bytes;
};
// The destinations leave 0x25F00200 and 0x25F00400 alone, which colour_copy_and_maps and
// car_palette fill. An entry that grew into those areas would overwrite their colours or be
// overwritten. The sources 0x0604848C, 0x060487EC and 0x060483EC are each copied to two places.
constexpr PaletteCopy FixedPalettes[14] = {
    {0x25F00000, 0x0604814C, 96}, {0x25F00060, 0x0604848C, 64}, {0x25F000A0, 0x060484CC, 32},
    {0x25F000E0, 0x060485AC, 32}, {0x25F00100, 0x0604892C, 32}, {0x25F00120, 0x060488EC, 32},
    {0x25F00140, 0x0604890C, 32}, {0x25F00160, 0x0605CDBC, 32}, {0x25F001A0, 0x060487EC, 32},
    {0x25F001C0, 0x060483EC, 64}, {0x25F00600, 0x0604848C, 64}, {0x25F00660, 0x0604888C, 96},
    {0x25F007A0, 0x060487EC, 32}, {0x25F007C0, 0x060483EC, 64},
};

void car_palette(u32 extra_table, u32 car_table) {
    // Both tables hold 4-byte source addresses: car 3 with the table at 0x0605C97C takes the word
    // at 0x0605C988. The extra vehicle replaces 32 bytes and a car 96, so after a switch to the
    // extra vehicle the last 64 bytes keep their former colours.
    if (rd8(ExtraVehicleChosen) != 0)
        f_0602766c(0x25F00400, rd32(extra_table + 4 * rd32(TransmissionWord)), 32);
    else
        f_0602766c(0x25F00400, rd32(car_table + 4 * rd32(CarChoice)), 96);
}

// One fixed graphic: f_0600508a rows give the cell, the others register through f_06004f14.
struct FixedGraphic {
    // Decides which registering function takes the row, and with that the meaning of
    // cell_data_or_cell.
    bool given_cell;
    u32 flags;
    // A cell number when given_cell is true, otherwise the address of cell data. Rows without a
    // given cell that have address 0 also have a count of 0.
    u32 cell_data_or_cell;
    // Not passed on for rows with a given cell, which hold 0 here.
    u32 cells;
    u32 block;
};
// The row order is the order of registration, and the trailing numbers are row positions, so a row
// put in or taken out shifts those after it; even the identical rows 75 and 76 both count. Too
// many rows for FixedGraphicCount fail to compile, but too few would leave zero-filled rows at the
// end.
constexpr FixedGraphic FixedGraphics[FixedGraphicCount] = {
    {false, 8, 0x002D0868, 150, 0x06059EC8},  // 0
    {false, 8, 0x002D0108, 162, 0x06059EC8},  // 1
    {false, 4, 0x060430CE, 63, 0x002BE5F0},   // 2
    {false, 8, 0x002D11A4, 97, 0x06059EC8},   // 3
    {false, 12, 0x002A0000, 69, 0x002A86F8},  // 4
    {false, 4, 0x002A7D64, 11, 0x002AC382},   // 5
    {false, 4, 0x00000000, 0, 0x002AC390},    // 6
    {false, 12, 0x002A3784, 52, 0x002AA0B0},  // 7
    {false, 9, 0x002A6BCC, 201, 0x060EF650},  // 8
    {false, 9, 0x002A3910, 746, 0x060EE300},  // 9
    {false, 8, 0x00000000, 0, 0x060EE7D4},    // 10
    {false, 8, 0x00000000, 0, 0x060EECA8},    // 11
    {false, 8, 0x00000000, 0, 0x060EF17C},    // 12
    {false, 12, 0x002ADA4C, 443, 0x002B4D1C}, // 13
    {false, 12, 0x00000000, 0, 0x002B4D50},   // 14
    {false, 12, 0x00000000, 0, 0x002B4D84},   // 15
    {false, 12, 0x00000000, 0, 0x002B4DE4},   // 16
    {false, 12, 0x00000000, 0, 0x002B510A},   // 17
    {false, 12, 0x00000000, 0, 0x002B517A},   // 18
    {false, 12, 0x00000000, 0, 0x002B4DB8},   // 19
    {false, 12, 0x00000000, 0, 0x002B4EAC},   // 20
    {false, 12, 0x00000000, 0, 0x002B4FF8},   // 21
    {false, 12, 0x00000000, 0, 0x002B5054},   // 22
    {false, 12, 0x00000000, 0, 0x002B50B2},   // 23
    {false, 4, 0x002B43EC, 20, 0x002B7082},   // 24
    {false, 4, 0x00000000, 0, 0x002B709A},    // 25
    {false, 9, 0x002B0910, 219, 0x06059EC8},  // 26
    {false, 9, 0x002B121C, 316, 0x06059EC8},  // 27
    {false, 8, 0x002B3550, 25, 0x06059EC8},   // 28
    {false, 9, 0x002BECFC, 262, 0x06059EC8},  // 29
    {false, 12, 0x002B2300, 362, 0x002B625E}, // 30
    {false, 12, 0x002B04B4, 87, 0x002B616E},  // 31
    {false, 12, 0x00000000, 0, 0x002B61C2},   // 32
    {false, 12, 0x00000000, 0, 0x002B6216},   // 33
    {false, 12, 0x002B36B4, 278, 0x002B6C02}, // 34
    {false, 12, 0x00000000, 0, 0x002B6C92},   // 35
    {false, 12, 0x00000000, 0, 0x002B6D22},   // 36
    {false, 12, 0x00000000, 0, 0x002B6DB2},   // 37
    {false, 12, 0x00000000, 0, 0x002B6E42},   // 38
    {false, 12, 0x00000000, 0, 0x002B6ED2},   // 39
    {false, 12, 0x00000000, 0, 0x002B6F62},   // 40
    {false, 12, 0x00000000, 0, 0x002B6FF2},   // 41
    {false, 12, 0x002B8EA8, 82, 0x002BE684},  // 42
    {false, 12, 0x00000000, 0, 0x002BE6E8},   // 43
    {false, 12, 0x00000000, 0, 0x002BE71C},   // 44
    {false, 12, 0x00000000, 0, 0x002BE780},   // 45
    {false, 12, 0x00000000, 0, 0x002BE7B4},   // 46
    {false, 12, 0x002ACB58, 544, 0x002B49CC}, // 47
    {false, 12, 0x00000000, 0, 0x002B4A80},   // 48
    {false, 12, 0x00000000, 0, 0x002B4AB4},   // 49
    {false, 12, 0x00000000, 0, 0x002B4AE8},   // 50
    {false, 12, 0x00000000, 0, 0x002B4B1C},   // 51
    {false, 12, 0x00000000, 0, 0x002B4B50},   // 52
    {false, 12, 0x00000000, 0, 0x002B4B84},   // 53
    {false, 12, 0x00000000, 0, 0x002B4BB8},   // 54
    {false, 12, 0x00000000, 0, 0x002B4BEC},   // 55
    {false, 12, 0x00000000, 0, 0x002B4C20},   // 56
    {false, 12, 0x00000000, 0, 0x002B4C54},   // 57
    {false, 12, 0x00000000, 0, 0x002B4C64},   // 58
    {false, 12, 0x00000000, 0, 0x002B4C70},   // 59
    {false, 12, 0x00000000, 0, 0x002B4CAC},   // 60
    {false, 12, 0x00000000, 0, 0x002B4CC8},   // 61
    {false, 12, 0x00000000, 0, 0x002B4CE4},   // 62
    {false, 12, 0x00000000, 0, 0x002B4D00},   // 63
    {false, 8, 0x00000000, 0, 0x06059EC8},    // 64
    {true, 4, 0x00000A00, 0, 0x002A8964},     // 65
    {true, 4, 0x00000A00, 0, 0x002A8AB8},     // 66
    {true, 4, 0x00000A00, 0, 0x002A8C74},     // 67
    {true, 4, 0x00000A00, 0, 0x002A8DC8},     // 68
    {false, 13, 0x002AC63C, 73, 0x002B4918},  // 69
    {false, 5, 0x002B43EC, 20, 0x002B7082},   // 70
    {false, 4, 0x00000000, 0, 0x002B709A},    // 71
    {false, 12, 0x002B9194, 16, 0x002BE7DC},  // 72
    {false, 12, 0x00000000, 0, 0x002BE7EC},   // 73
    {false, 12, 0x00000000, 0, 0x002BE7FC},   // 74
    {false, 12, 0x00000000, 0, 0x002BE80C},   // 75
    {false, 12, 0x00000000, 0, 0x002BE80C},   // 76
    {false, 0, 0x00000000, 0, 0x06059EC8},    // 77
    {false, 4, 0x002B8DC8, 7, 0x002BE672},    // 78
    {false, 12, 0x002B9244, 38, 0x002BE81C},  // 79
    {false, 12, 0x00000000, 0, 0x002BE834},   // 80
    {false, 12, 0x00000000, 0, 0x002BE84C},   // 81
    {false, 12, 0x00000000, 0, 0x002BE864},   // 82
    {false, 12, 0x00000000, 0, 0x002BE87C},   // 83
    {false, 12, 0x00000000, 0, 0x002BE888},   // 84
    {false, 4, 0x002B943C, 27, 0x002BE894},   // 85
    {false, 4, 0x00000000, 0, 0x002BE8B4},    // 86
    {false, 12, 0x002B979C, 23, 0x002BE8D2},  // 87
    {true, 4, 0x00000BB8, 0, 0x002B51EA},     // 88
    {true, 4, 0x00000BB8, 0, 0x002B5B8E},     // 89
    {true, 4, 0x00000BB8, 0, 0x002B5F02},     // 90
    {true, 4, 0x00000BB8, 0, 0x002BDB00},     // 91
    {true, 4, 0x00000BB8, 0, 0x002BDBC4},     // 92
    {true, 4, 0x00000BB8, 0, 0x002BDC04},     // 93
    {true, 4, 0x00000C4F, 0, 0x002BDC50},     // 94
    {true, 4, 0x00000D7D, 0, 0x002BE098},     // 95
    {true, 4, 0x00000D7D, 0, 0x002BE10C},     // 96
    {true, 4, 0x00000D7D, 0, 0x002BE180},     // 97
    {true, 4, 0x00000D7D, 0, 0x002BE1F4},     // 98
    {true, 4, 0x00000D7D, 0, 0x002BE268},     // 99
    {true, 4, 0x00000D7D, 0, 0x002BE2DC},     // 100
    {true, 4, 0x00000D7D, 0, 0x002BE350},     // 101
    {true, 4, 0x00000D7D, 0, 0x002BE3C4},     // 102
    {true, 4, 0x00000D7D, 0, 0x002BE438},     // 103
    {true, 4, 0x00000D7D, 0, 0x002BE4AC},     // 104
    {true, 4, 0x00000E4C, 0, 0x002BE520},     // 105
    {true, 4, 0x00000E4C, 0, 0x002BE54C},     // 106
    {true, 4, 0x00000E4C, 0, 0x002BE588},     // 107
    {true, 4, 0x00000E4C, 0, 0x002BE5C4},     // 108
    {false, 12, 0x002A7643, 119, 0x002AC278}, // 109
    {false, 12, 0x00000000, 0, 0x002AC2EA},   // 110
    {false, 12, 0x00000000, 0, 0x002AC2A6},   // 111
    {false, 12, 0x00000000, 0, 0x002AC326},   // 112
    {false, 12, 0x002B98F0, 60, 0x002BE90E},  // 113
    {false, 12, 0x00000000, 0, 0x002BE944},   // 114
    {false, 12, 0x00000000, 0, 0x002BE97A},   // 115
    {false, 12, 0x00000000, 0, 0x002BE9B0},   // 116
    {true, 4, 0x00000A00, 0, 0x002ED748},     // 117
    {true, 4, 0x00000BB8, 0, 0x002EE0EC},     // 118
    {true, 4, 0x00000BB8, 0, 0x002EE1B0},     // 119
    {true, 4, 0x00000BB8, 0, 0x002EE2B4},     // 120
    {true, 4, 0x00000BB8, 0, 0x002EE3B8},     // 121
    {true, 4, 0x00000BB8, 0, 0x002EE454},     // 122
    {true, 4, 0x00000BB8, 0, 0x002EE4F0},     // 123
    {true, 4, 0x00000BB8, 0, 0x002EE510},     // 124
    {true, 4, 0x00000BB8, 0, 0x002EE53C},     // 125
    {true, 4, 0x00000BB8, 0, 0x002EE56C},     // 126
    {true, 4, 0x00000BB8, 0, 0x002EE594},     // 127
    {true, 4, 0x00000BB8, 0, 0x002EE5A8},     // 128
    {true, 4, 0x00000BB8, 0, 0x002EE5C4},     // 129
    {true, 4, 0x00000BB8, 0, 0x002EE5D8},     // 130
    {true, 4, 0x00000BB8, 0, 0x002EE600},     // 131
    {true, 4, 0x00000BB8, 0, 0x002EE620},     // 132
    {true, 4, 0x00000BB8, 0, 0x002EE648},     // 133
    {true, 4, 0x00000BB8, 0, 0x002EE72C},     // 134
    {true, 4, 0x00000BB8, 0, 0x002EE738},     // 135
    {true, 4, 0x00000BB8, 0, 0x002EE744},     // 136
    {true, 4, 0x00000BB8, 0, 0x002EE770},     // 137
    {true, 4, 0x00000BB8, 0, 0x002EE79C},     // 138
    {true, 4, 0x00000BB8, 0, 0x002EE7C8},     // 139
    {true, 4, 0x00000BB8, 0, 0x002EE7F4},     // 140
    {true, 4, 0x00000BB8, 0, 0x002EE820},     // 141
    {true, 4, 0x00000BB8, 0, 0x002EE84C},     // 142
    {true, 4, 0x00000BB8, 0, 0x002EE878},     // 143
    {true, 4, 0x00000BB8, 0, 0x002EE8A4},     // 144
    {true, 4, 0x00000BB8, 0, 0x002EE8D0},     // 145
    {true, 4, 0x00000BB8, 0, 0x002EE8FC},     // 146
    {true, 4, 0x00000BB8, 0, 0x002EE928},     // 147
    {true, 4, 0x00000BB8, 0, 0x002EE954},     // 148
    {true, 4, 0x00000BB8, 0, 0x002EE980},     // 149
    {true, 4, 0x00000BB8, 0, 0x002EE9AC},     // 150
    {true, 4, 0x00000BB8, 0, 0x002EE9C8},     // 151
    {true, 4, 0x00000BB8, 0, 0x002EE9DE},     // 152
    {true, 4, 0x00000BB8, 0, 0x002EE9F4},     // 153
    {true, 4, 0x00000BB8, 0, 0x002EEA10},     // 154
    {true, 4, 0x00000BB8, 0, 0x002EEA2C},     // 155
    {true, 4, 0x00000BB8, 0, 0x002EEA3C},     // 156
    {true, 4, 0x00000BB8, 0, 0x002EEA48},     // 157
    {true, 4, 0x00000BB8, 0, 0x002EEA6A},     // 158
    {true, 4, 0x00000BB8, 0, 0x002EEA86},     // 159
    {true, 4, 0x00000BB8, 0, 0x002EEAB2},     // 160
    {true, 4, 0x00000BB8, 0, 0x002EEAC2},     // 161
    {true, 4, 0x00000BB8, 0, 0x002EEAD6},     // 162
    {true, 4, 0x00000BB8, 0, 0x002EEAFE},     // 163
    {true, 4, 0x00000BB8, 0, 0x002EEB0E},     // 164
    {true, 4, 0x00000BB8, 0, 0x002EEB22},     // 165
    {true, 4, 0x00000BB8, 0, 0x002EEB4A},     // 166
    {true, 4, 0x00000BB8, 0, 0x002EEB60},     // 167
    {true, 4, 0x00000BB8, 0, 0x002EEB76},     // 168
    {true, 4, 0x00000BB8, 0, 0x002EF51A},     // 169
    {true, 4, 0x00000BB8, 0, 0x002BE9E6},     // 170
    {false, 9, 0x002BCF4C, 162, 0x060438CE},  // 171
    {false, 9, 0x002BA314, 456, 0x06044272},  // 172
    {true, 4, 0x00000E95, 0, 0x002BEB8E},     // 173
    {true, 4, 0x00000E95, 0, 0x002BEC32},     // 174
    {true, 4, 0x00000E95, 0, 0x002BECEA},     // 175
    {false, 12, 0x002B47AC, 31, 0x002B70CA},  // 176
    {false, 5, 0x002B466C, 10, 0x002B70B2},   // 177
    {false, 0, 0x0605E0E8, 3, 0x0605E148},    // 178
    {false, 0, 0x00000000, 0, 0x0605E150},    // 179
    {false, 4, 0x002ED508, 18, 0x002EFEBE},   // 180
    {true, 4, 0x00000B5E, 0, 0x002AC3A0},     // 181
    {true, 4, 0x00000B5E, 0, 0x002AC4BC},     // 182
    {false, 0, 0x06059E08, 6, 0x06059DF8},    // 183
};

} // namespace

void f_060032d4() {
    constexpr u32 Text = 0x06059ECE;
    constexpr u32 CellAdd = 0xFFFFF000; // character - 0x1000
    // The same text is drawn three times. At 128 bytes a row the offsets 0, 0xD00 and 0xD80 are
    // the starts of rows 0, 26 and 27.
    f_060283e0(8, 0, CellAdd, Text);
    f_060283e0(8, 0xD00, CellAdd, Text);
    f_060283e0(8, 0xD80, CellAdd, Text);
}

void f_0600330a() {
    // Offsets are bytes at 128 to a row: 3016 is byte 72 of row 23, 198 is byte 70 of row 1 and
    // 3074 is byte 2 of row 24.
    put_graphic(12, 109, 3016, 0x3000);
    put_graphic(12, 111, 198, 0x4000);
    put_graphic(12, 110, 3074, 0x5000);
}

void f_0600338c(u32 flags, u32 row) {
    // Row 3 gives 3 * 128 + 22 = 406.
    const u32 offset = row * 128 + 22;
    // There are three outcomes: with bit 2 clear the text is drawn; with it set graphic 112 is
    // drawn, but if the pad word has bit 0x200 set nothing is drawn and the map keeps what it
    // held.
    if ((flags & 0x04) == 0)
        f_060284ae(12, offset, 96, 0x0605ACDD);
    else if ((rd16(PadHeldPort2) & 0x200) == 0)
        put_graphic(12, 112, offset, 0x5000);
}

// The two graphics start at different places: 2304 is the start of row 18, and 1168 is byte 16 of
// row 9.
void f_06003430() {
    if (rd8(ExtraVehicleChosen) == 0)
        put_graphic(4, 9, 2304, 0);
    else
        put_graphic(4, 8, 1168, 0);
}

void f_060038d4() {
    for (const PaletteCopy& c : FixedPalettes) f_0602766c(c.dest, c.source, c.bytes);
}
// The extra table at 0x0605CA4C lies 8 bytes before the one f_060039f2 uses, and the car tables
// lie 40 bytes apart. An index above 1 for the extra vehicle, or above 9 for a car, would
// therefore read from the other function's table.
void f_060039c8() {
    car_palette(0x0605CA4C, 0x0605C97C);
}
void f_060039f2() {
    car_palette(0x0605CA54, 0x0605C9A4);
}

void f_06003a3c() {
    // The scratch, count and next-cell words are reset before any row is registered, so a repeated
    // call starts from the same values instead of carrying on from the last run.
    wr32(GraphicScratchBytes, 0);
    wr32(GraphicScratch, 0x060F0000);
    wr32(GraphicCount, 0);
    wr32(GraphicNextCell0, 128);
    wr32(GraphicNextCell1, 1);
    for (const FixedGraphic& g : FixedGraphics) {
        // The two functions take their arguments in different orders: flags come last for a given
        // cell, but second for cell data.
        if (g.given_cell)
            f_0600508a(g.block, g.cell_data_or_cell, g.flags);
        else
            f_06004f14(g.block, g.flags, g.cell_data_or_cell, g.cells);
    }
}

void colour_copy_and_maps(u32 source, u32 words, u32 first, u32 second, u32 third) {
    // Words here are 16 bits wide, so 48 of them fill 96 bytes. A short set leaves the tail of a
    // longer earlier one in place: 48 words after 128 keep entries 48 to 127.
    for (u32 i = 0; i < words; ++i) wr16(0x25F00200 + 2 * i, rd16(source + 2 * i));
    f_06028654(first, 0x25E34000);
    // The address of the map area is read from console memory, and the third block goes 0x2000
    // bytes after the second. The first block has a fixed destination.
    const u32 map = rd32(0x060612AC);
    f_06028654(second, map);
    f_06028654(third, map + 0x2000);
}

uint32_t entry_060032d4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060032d4>(r4, r5, r6, r7);
}
uint32_t entry_0600330a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600330a>(r4, r5, r6, r7);
}
uint32_t entry_0600338c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600338c>(r4, r5, r6, r7);
}
uint32_t entry_060033e6(uint32_t, uint32_t, uint32_t, uint32_t) {
    // Bit 2 of the word picks one of two texts, both drawn at the same place: 0xC04 is byte 4 of
    // row 24. The register arguments are ignored.
    const u32 text = (rd32(0x0607EBC8) & 4) ? 0x06044638 : 0x0605ACF0;
    f_060284ae(8, 0xC04, 0x90, text);
    return 0;
}
uint32_t entry_06003430(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06003430>(r4, r5, r6, r7);
}
uint32_t entry_06003466(uint32_t, uint32_t, uint32_t, uint32_t) {
    // The colours come from the 576-byte block f_06003578 copies to 0x25F00800. This set and the
    // next two split it exactly: 96, 224 and 256 bytes, starting at 0x25F00800, 0x25F00860 and
    // 0x25F00940.
    colour_copy_and_maps(0x25F00800, 48, 0x25E4363C, 0x25E40000, 0x25E407F0);
    return 0;
}
uint32_t entry_060034d4(uint32_t, uint32_t, uint32_t, uint32_t) {
    colour_copy_and_maps(0x25F00860, 112, 0x25E497E4, 0x25E4108C, 0x25E41A24);
    return 0;
}
uint32_t entry_06003508(uint32_t, uint32_t, uint32_t, uint32_t) {
    // The largest of the three sets: its 128 colours end at 0x25F00A40, the end of the start-up
    // colour block.
    colour_copy_and_maps(0x25F00940, 128, 0x25E4EFEC, 0x25E42300, 0x25E42C78);
    return 0;
}
uint32_t entry_060038d4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060038d4>(r4, r5, r6, r7);
}
uint32_t entry_060039c8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060039c8>(r4, r5, r6, r7);
}
uint32_t entry_060039f2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060039f2>(r4, r5, r6, r7);
}
uint32_t entry_06003a3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06003a3c>(r4, r5, r6, r7);
}

} // namespace kel::vtr
