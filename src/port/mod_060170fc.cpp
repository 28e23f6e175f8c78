// Module 0x060170FC..0x06017CEC: task scheduler and task-module helpers.
#include "port/mod_060170fc.h"

#include "port/console_memory.h"
#include "port/compound_thunks.h"
#include "port/thunks.h"
#include "port/work_ram.h"
#include "vtr/subframe.h"

#include <array>

namespace kel::vtr {

using namespace mem;
using namespace frame;

// ---- Task scheduler ----

namespace {

// Runs the task slots through a handler table and keeps the sprite records that the handlers move.
// While sub-frames are active, handlers run only at index 0: run_real_tick leaves each corner a
// third of the way along and stores the move in taskDeltas, and run_subframe adds the remaining
// shares. Both sub-frames must therefore run before the next tick, or the handlers start from
// corners that fall short. The tile routines share TileBuffer, which f_06017784 patches and
// f_0601772e copies to the map.
constexpr u32 kCdPlay = 0x06018DDC;
constexpr u32 kCdSeek = 0x06018E1E;
constexpr u32 kSpriteCommand = 0x060280F8;
constexpr u32 kMapPlane3Slot = 0x06028620; // holds the address of plane 3's map base word
// Width word, height word and room for 25 cell words: 4 + 50 = 54 bytes.
constexpr u32 kTileEntrySize = 54;
constexpr u32 kTileEntries = 44;

constexpr u32 kPort1New = PadBlock + PadNew;

u32 slot_address(u32 i) {
    return TaskTable + TaskSlotSize * i;
}
u32 sprite_address(u32 k) {
    return TaskSprites + TaskSpriteSize * k;
}
u32 corner_address(u32 k, u32 j) {
    return sprite_address(k) + 4 + 2 * j;
}

// The handler byte is read just before each call, so a slot freed or filled by an earlier slot's
// handler counts in the same pass.
void run_slots() {
    Machine& m = *machine();
    for (u32 i = 0; i < TaskSlotCount; ++i) {
        const u8 handler = rd8(slot_address(i));
        if (handler != 0) m.call(rd32(TaskHandlerTable + 4 * handler), i, 0, 0);
    }
}

// The share of a tick's move D that sub-frame s shows.
s32 subframe_share(s32 d, u32 s) {
    // The last share takes the remainder of the division: a move of 10 shows as 3, 3 and 4, and
    // -10 as -3, -3 and -4.
    return s == 1 ? d / 3 : d - 2 * (d / 3);
}

// No handler runs here, so new presses are gathered in padPresses until the next real tick.
void run_subframe(u32 s) {
    Machine& m = *machine();
    m.padPresses = static_cast<u16>(m.padPresses | rd16(kPort1New));
    for (u32 k = 0; k < TaskSpriteCount; ++k) {
        for (u32 j = 0; j < 8; ++j) {
            const u32 a = corner_address(k, j);
            wr16(a, static_cast<u16>(rd16(a) + subframe_share(m.taskDeltas[k][j], s)));
        }
    }
}

// Takes a copy of keys and corners before the handlers run, since the moves are found by comparing
// both states. The local arrays hold 12 records, so TaskSpriteCount must not exceed 12.
void run_real_tick() {
    Machine& m = *machine();
    std::array<u32, 12> keys{};
    std::array<std::array<u16, 8>, 12> corners{};
    for (u32 k = 0; k < TaskSpriteCount; ++k) {
        keys[k] = rd32(sprite_address(k));
        for (u32 j = 0; j < 8; ++j) corners[k][j] = rd16(corner_address(k, j));
    }
    // Presses seen on the sub-frames reach the handlers with this tick's.
    const u16 pressed = rd16(kPort1New);
    wr16(kPort1New, static_cast<u16>(pressed | m.padPresses));
    m.padPresses = 0;
    {
        restore_tick_guard guard;
        m.inRealTick = 1;
        run_slots();
        // Puts back the tick's own presses, so code that reads the pad word later does not see the
        // gathered ones again.
        wr16(kPort1New, pressed);
    }
    // The record shows a third of the tick's move now and the rest on the sub-frames; a
    // record that changed its key, or is not in use, shows its new place at once.
    for (u32 k = 0; k < TaskSpriteCount; ++k) {
        const u32 r = sprite_address(k);
        const bool moving = rd32(r) == keys[k] && rd16(r + 2) != 0;
        for (u32 j = 0; j < 8; ++j) {
            const u32 a = corner_address(k, j);
            const u16 now = rd16(a);
            // The signed 16-bit difference survives a wrap: from 0xFFFE to 0x0003 is a move of 5.
            const s32 d = moving ? static_cast<s16>(static_cast<u16>(now - corners[k][j])) : 0;
            m.taskDeltas[k][j] = static_cast<s16>(d);
            // Equals the old place plus a third: from 100 to 110, d is 10 and 103 is stored; the
            // sub-frames then make it 106 and 110.
            wr16(a, static_cast<u16>(now + d / 3 - d));
        }
    }
}

void cd_play(u32 first, u32 last, u32 repeat) {
    machine()->call(kCdPlay, first, last, repeat);
}
void cd_seek(u32 track) {
    machine()->call(kCdSeek, track, 0, 0);
}
void free_slot(u8 slot) {
    f_060172e4(slot);
}
void clear_record(u8 record) {
    f_06017330(record);
}

} // namespace

// Saves the flag instead of assuming 0, so leaving a nested tick restores the outer one's value.
restore_tick_guard::restore_tick_guard() : saved_(machine()->inRealTick) {}
restore_tick_guard::~restore_tick_guard() {
    machine()->inRealTick = saved_;
}

void f_0601712c() {
    if (!subframe_active()) {
        run_slots();
        return;
    }
    const u32 s = machine()->subframeIndex;
    if (s != 0)
        run_subframe(s);
    else
        run_real_tick();
}

// Adds commands only while slot 0 has a handler and its second byte is 0. Each command moves the
// shared write pointer on by 32 bytes and raises the count by one, so the two stay in step.
void f_060171ac() {
    const u32 state = rd32(GameState);
    if (state != 25 && state != 21) return;
    if (rd8(slot_address(0)) == 0 || rd8(slot_address(0) + 1) != 0) return;
    static constexpr u32 kResults[] = {7, 6, 5, 4, 3, 2, 1, 0};
    Machine& m = *machine();
    // State 25 sends records 7 down to 0; state 21 starts at index 4 and sends only 3 down to 0.
    for (u32 i = state == 25 ? 0 : 4; i < 8; ++i) {
        m.call(kSpriteCommand, sprite_address(kResults[i]) - 4, rd32(CommandWritePointer), 0);
        wr32(CommandCountWord, rd32(CommandCountWord) + 1);
        wr32(CommandWritePointer, rd32(CommandWritePointer) + 32);
    }
}

// A zero handler byte makes run_slots skip the slot. Bytes 3 and 60 to 63 keep their values. The
// caller must pass a slot below TaskSlotCount.
void f_060172e4(u32 slot) {
    const u32 a = slot_address(slot & 0xFF);
    wr8(a, 0);
    wr8(a + 1, 0);
    wr8(a + 2, 0);
    for (u32 k = 4; k < 52; k += 4) wr32(a + k, 0);
    wr32(a + 52, 0);
    wr32(a + 56, 0);
    wr8(a + 64, 0);
    wr8(a + 65, 0);
}

// With the word at +2 zero, run_real_tick treats the record as not in use and shows its corners
// without splitting the move.
u32 f_06017330(u32 record) {
    const u32 r = sprite_address(record & 0xFF);
    wr8(r, 0);
    wr16(r + 2, 0);
    wr8(r + 1, 0);
    for (u32 j = 0; j < 8; ++j) wr16(r + 4 + 2 * j, 0);
    return 0;
}

// Only the low byte is compared. TaskSlotCount means no match, and handler 0 finds the first free
// slot.
u32 f_06017372(u32 handler) {
    const u8 h = static_cast<u8>(handler);
    for (u32 i = 0; i < TaskSlotCount; ++i)
        if (rd8(slot_address(i)) == h) return i;
    return TaskSlotCount;
}

// Writes the block turned on its side: block column j selects the tile entry and block row i the
// word inside it. The + 2 skips the entry's width and height words. Column plus i must stay at 24
// or below, or the write lands in the next entry.
void f_06017784(u32 block, u32 cell_add, u32 row, u32 column) {
    const u32 w = rd16(block);
    const u32 h = rd16(block + 2);
    row &= 0xFF;
    for (u32 i = 0; i < h; ++i) {
        for (u32 j = 0; j < w; ++j) {
            // In a block 3 wide, i = 1 and j = 2 read cell 5, at byte 14, and write entry row + 2,
            // word column + 3.
            const u32 cell = rd16(block + 4 + 2 * (i * w + j));
            const u32 a =
                TileBuffer + kTileEntrySize * ((row + j) & 0xFF) + 2 * ((column + i + 2) & 0xFF);
            wr16(a, static_cast<u16>(cell_add + cell));
        }
    }
}

// Entry i goes to map column first_column + i, so 4 copies 40 entries into columns 4 to 43. The
// argument must not exceed 44: 45 would wrap the count to 255.
void f_0601772e(u32 first_column) {
    const u32 base = rd32(rd32(kMapPlane3Slot));
    const u32 columns = (kTileEntries - first_column) & 0xFF;
    for (u32 i = 0; i < columns; ++i) {
        const u32 entry = TileBuffer + kTileEntrySize * i;
        const u32 w = rd16(entry);
        const u32 h = rd16(entry + 2);
        // A map row is 128 bytes, or 64 cells; the extra 128 starts the copy one row down.
        const u32 dest = base + 128 + 2 * first_column + 2 * i;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                wr16(dest + 128 * y + 2 * x, rd16(entry + 4 + 2 * (y * w + x)));
    }
}

// Rounds the stored word to a multiple of 6, going up only from a remainder of 4: 15 becomes 12
// and 16 becomes 18. Below 4 the unsigned subtraction wraps and the + 6 brings it back to 0.
u32 f_06017c9c(u32 address) {
    const u32 v = rd16(address);
    const u32 rounded = (v / 6 - (v % 6 < 4 ? 1 : 0)) * 6 + 6;
    wr16(address, static_cast<u16>(rounded));
    return rounded & 0xFFFF;
}

uint32_t entry_060170fc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_060170fc<cd_play, free_slot>(r4, r5, r6, r7);
}
uint32_t entry_06017116(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06017116<cd_seek, free_slot>(r4, r5, r6, r7);
}
uint32_t entry_0601712c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601712c>(r4, r5, r6, r7);
}
uint32_t entry_060171ac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060171ac>(r4, r5, r6, r7);
}
uint32_t entry_060172bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_060172bc<free_slot, clear_record>(r4, r5, r6, r7);
}
uint32_t entry_060172e4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060172e4>(r4, r5, r6, r7);
}
uint32_t entry_06017330(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06017330>(r4, r5, r6, r7);
}
uint32_t entry_06017372(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    return f_06017372(r4);
}
uint32_t entry_0601772e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601772e>(r4, r5, r6, r7);
}
uint32_t entry_06017784(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06017784>(r4, r5, r6, r7);
}
uint32_t entry_06017c9c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06017c9c>(r4, r5, r6, r7);
}

} // namespace kel::vtr
