// Module 0x060170FC..0x06017CEC: task scheduler and task-module helpers, the results window,
// and the per-course extras the course drawer runs after the course cells.
// Also used by the race and the modes.
#include "port/core/060170fc_tasks_and_extras.h"

#include "port/compound_thunks.h"
#include "port/console_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/0603136e_collision_and_models.h"
#include "port/core/core_ram.h"
#include "port/modes/06018166_race_init.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005174_view_and_hud.h"
#include "port/race/060210f6_scenery.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/subframe.h"

#include <array>

namespace kel::vtr {

using namespace mem;
using namespace frame;

// ---- Task scheduler ----

namespace {

// Runs the task slots and smooths their sprite records over sub-frames, moves cell blocks through
// a tile buffer to a map plane, draws the extras of two courses and composes the results window.
// In sub-frame mode f_0601712c calls the handlers on sub-frame 0 only and spreads the resulting
// sprite moves over the sub-frames after it. The results window fills TileBuffer through
// f_06017784, and f_0601772e copies that buffer out, so filling has to come first. The course
// drawers advance their tick counters on real ticks only, but turn their models by thirds on each
// sub-frame. State is kept in console memory and in Machine.
constexpr u32 kMapPlane3Slot = 0x06028620; // holds the address of plane 3's map base word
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

// Handler byte 0 marks a free slot; other values index TaskHandlerTable, and the handler receives
// its slot number. The byte is read as the loop reaches the slot, so a task started in a higher
// slot runs in this same pass, while one started in a lower slot waits for the next.
void run_slots() {
    Machine& m = *machine();
    for (u32 i = 0; i < TaskSlotCount; ++i) {
        const u8 handler = rd8(slot_address(i));
        if (handler != 0) m.call(rd32(TaskHandlerTable[handler]), i, 0, 0);
    }
}

// The share of a tick's move D that sub-frame s shows.
s32 subframe_share(s32 d, u32 s) {
    // The last share takes the rounding remainder, so the three parts add up to d: 31 gives 10 on
    // the real tick, 10 on sub-frame 1 and 11 on the next; -31 gives -10, -10 and -11.
    return s == 1 ? d / 3 : d - 2 * (d / 3);
}

void run_subframe(u32 s) {
    Machine& m = *machine();
    // Handlers do not run on sub-frames, so new presses are collected here until run_real_tick
    // hands them over.
    m.padPresses = static_cast<u16>(m.padPresses | rd16(kPort1New));
    for (u32 k = 0; k < TaskSpriteCount; ++k) {
        for (u32 j = 0; j < 8; ++j) {
            const u32 a = corner_address(k, j);
            wr16(a, static_cast<u16>(rd16(a) + subframe_share(m.taskDeltas[k][j], s)));
        }
    }
}

void run_real_tick() {
    Machine& m = *machine();
    // The snapshot must be taken before the handlers run, as they rewrite the records in place.
    // Both arrays hold twelve records, so TaskSpriteCount may not exceed 12.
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
        // The guard has to be built before the flag is set, because it saves the value it will put
        // back at the end of this block.
        restore_tick_guard guard;
        m.inRealTick = 1;
        run_slots();
        // Only the handlers see the merged presses; code that reads the pad word afterwards finds
        // this tick's own value again.
        wr16(kPort1New, pressed);
    }
    // The record shows a third of the tick's move now and the rest on the sub-frames; a
    // record that changed its key, or is not in use, shows its new place at once.
    for (u32 k = 0; k < TaskSpriteCount; ++k) {
        const u32 r = sprite_address(k);
        // The key is the record's first four bytes, which include the halfword at +2 that marks it
        // as in use. A record the handler cleared or switched to another key therefore gets no
        // move, and is not slid across from its old place.
        const bool moving = rd32(r) == keys[k] && rd16(r + 2) != 0;
        for (u32 j = 0; j < 8; ++j) {
            const u32 a = corner_address(k, j);
            const u16 now = rd16(a);
            // Subtracting in 16 bits and then reading the result as signed keeps moves across zero
            // short: from 0xFFFE to 4 is a move of 6.
            const s32 d = moving ? static_cast<s16>(static_cast<u16>(now - corners[k][j])) : 0;
            m.taskDeltas[k][j] = static_cast<s16>(d);
            // now equals the old corner plus d, so this stores old + d / 3. With old 100 and now
            // 130 the record shows 110, and the sub-frames bring it to 120 and 130.
            wr16(a, static_cast<u16>(now + d / 3 - d));
        }
    }
}

// Byte-parameter forms of the two clearing routines, for use as template arguments of the thunks
// further down.
void free_slot(u8 slot) {
    f_060172e4(slot);
}
void clear_record(u8 record) {
    f_06017330(record);
}

} // namespace

restore_tick_guard::restore_tick_guard() : saved_(machine()->inRealTick) {}
restore_tick_guard::~restore_tick_guard() {
    machine()->inRealTick = saved_;
}

void f_0601712c() {
    if (!subframe_active()) {
        run_slots();
        return;
    }
    // Index 0 is the real tick and must come first, since the other indexes use the deltas it
    // stores.
    const u32 s = machine()->subframeIndex;
    if (s != 0)
        run_subframe(s);
    else
        run_real_tick();
}

void f_060171ac() {
    const u32 state = rd32(GameState);
    if (state != 25 && state != 21) return;
    // Slot 0 must be in use with its second byte still zero, otherwise no commands are added.
    if (rd8(slot_address(0)) == 0 || rd8(slot_address(0) + 1) != 0) return;
    static constexpr u32 kResults[] = {7, 6, 5, 4, 3, 2, 1, 0};
    // State 25 sends records 7 down to 0; state 21 starts at i = 4 and so sends only 3 down to 0.
    for (u32 i = state == 25 ? 0 : 4; i < 8; ++i) {
        f_060280f8(sprite_address(kResults[i]) - 4, rd32(CommandWritePointer));
        wr32(CommandCountWord, rd32(CommandCountWord) + 1);
        // Each command takes 32 bytes. Count and pointer have to advance together, as the next
        // pass reads its destination from the pointer.
        wr32(CommandWritePointer, rd32(CommandWritePointer) + 32);
    }
}

// Only the low byte of slot is used, and it must be below TaskSlotCount. Byte 3 and bytes 60 to 63
// of the slot are left as they were.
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

u32 f_06017330(u32 record) {
    const u32 r = sprite_address(record & 0xFF);
    wr8(r, 0);
    // A zero here also tells run_real_tick that the record is not in use, so its corners are shown
    // without smoothing.
    wr16(r + 2, 0);
    wr8(r + 1, 0);
    for (u32 j = 0; j < 8; ++j) wr16(r + 4 + 2 * j, 0);
    return 0;
}

// Searching for handler 0 gives the first free slot. Callers have to check for TaskSlotCount
// before using the result as an index.
u32 f_06017372(u32 handler) {
    const u8 h = static_cast<u8>(handler);
    for (u32 i = 0; i < TaskSlotCount; ++i)
        if (rd8(slot_address(i)) == h) return i;
    return TaskSlotCount;
}

// The block starts with its width and height, followed by its cells row by row. Despite the
// parameter names, row selects the buffer entry and moves with the block's x, while column selects
// the cell inside the entry and moves with y. A block 2 wide and 1 high at row 3, column 5 lands
// at byte offsets 176 and 230.
void f_06017784(u32 block, u32 cell_add, u32 row, u32 column) {
    const u32 w = rd16(block);
    const u32 h = rd16(block + 2);
    row &= 0xFF;
    for (u32 i = 0; i < h; ++i) {
        for (u32 j = 0; j < w; ++j) {
            const u32 cell = rd16(block + 4 + 2 * (i * w + j));
            // The + 2 skips the entry's own width and height halfwords, which this function leaves
            // alone.
            const u32 a =
                TileBuffer + kTileEntrySize * ((row + j) & 0xFF) + 2 * ((column + i + 2) & 0xFF);
            wr16(a, static_cast<u16>(cell_add + cell));
        }
    }
}

void f_0601772e(u32 first_column) {
    // Two reads are needed: the slot holds the address of the word, and that word holds the map
    // base.
    const u32 base = rd32(rd32(kMapPlane3Slot));
    // first_column should not exceed 44, because the difference wraps in eight bits: 45 would give
    // 255 entries.
    const u32 columns = (kTileEntries - first_column) & 0xFF;
    for (u32 i = 0; i < columns; ++i) {
        const u32 entry = TileBuffer + kTileEntrySize * i;
        const u32 w = rd16(entry);
        const u32 h = rd16(entry + 2);
        // Map rows are 128 bytes apart and the first row is skipped. With first_column 4, entry 0
        // starts at base + 136 and 40 entries are copied.
        const u32 dest = base + 128 + 2 * first_column + 2 * i;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                wr16(dest + 128 * y + 2 * x, rd16(entry + 4 + 2 * (y * w + x)));
    }
}

u32 f_06017c9c(u32 address) {
    const u32 v = rd16(address);
    // Remainders 0 to 3 round down and 4 or 5 round up: 45 becomes 42 and 46 becomes 48. Values 0
    // to 3 give 0, as the unsigned -1 * 6 + 6 wraps back to zero.
    const u32 rounded = (v / 6 - (v % 6 < 4 ? 1 : 0)) * 6 + 6;
    wr16(address, static_cast<u16>(rounded));
    return rounded & 0xFFFF;
}

// ---- Course extras: the course-0 reel machine, the course-1 animations ----

namespace {

using namespace race;

constexpr u32 kStateRace = 0x20000;    // mask of state 17
constexpr u32 kStateGoalRun = 0x80000; // mask of state 19
constexpr u32 kButtonX = 0x40;

// A per-tick angle step: a third of it on each sub-frame in sub-frame mode.
s32 angle_step(s32 full) {
    // The steps used here, 819 and 1638, divide by three exactly, so three sub-frames turn a model
    // just as far as one full tick.
    return subframe_active() ? full / 3 : full;
}
u32 texture_entry(u32 numberWord) {
    return TextureEntries + TextureEntry::Size * rd16(numberWord);
}
void add_location(u32 numberWord, u32 add) {
    const u32 e = texture_entry(numberWord);
    wr32(e + TextureEntry::Location, rd32(e + TextureEntry::Location) + add);
}
void set_location(u32 numberWord, u32 location) {
    wr32(texture_entry(numberWord) + TextureEntry::Location, location);
}
void translate_by(u32 place) {
    // The third coordinate is negated on its way into the transform, the first two are passed as
    // stored.
    f_06026e2e(rd32(place), rd32(place + 4), 0u - rd32(place + 8));
}
void draw_model(u32 vertices, u32 count, u32 model, u32 polygons, u32 bankWord) {
    // Vertices are transformed with the matrix in place at this moment, so translation and
    // rotation must come before draw_model. MainModelVertices is overwritten by each model, which
    // is why transforming and drawing stay paired.
    transform_model_vertices(rd32(MainMatrixTop), vertices, MainModelVertices, count);
    f_06031a28(model, rd16(bankWord), polygons);
}
// Laps of the car at least the race's lap count less one (unsigned).
bool on_final_lap(u32 car) {
    // With three laps to run this holds from two laps done. A lap count of 0 wraps to the largest
    // unsigned value, so the test then practically never holds.
    return rd32(car + race::CarRecord::LapsDone) >= rd32(LapsToRun) - 1u;
}
void add16(Word<u16> w, s32 add) {
    wr16(w, static_cast<u16>(as_u32(add32(sext16(rd16(w)), add))));
}

} // namespace

void f_06017814() {
    const bool real = is_real_tick();
    // Rotating part.
    f_06026dbc();
    wr32(ReelRotorAngle, rd32(ReelRotorAngle) - as_u32(angle_step(819)));
    translate_by(ReelRotorPlace.addr);
    f_06026ede(rd32(ReelRotorAngle));
    draw_model(ReelRotorVertices, 8, ReelRotorModel, 6, CourseModelBank.addr);
    f_06026df8();
    // Ratchet: turns a step a tick and snaps back on every eleventh.
    f_06026dbc();
    if (real) {
        // The snap tick leaves the count at 1, so nine turning ticks, counts 1 to 9, come before
        // the next snap. Their 9 * 819 = 7371 is exactly what the snap takes back, and the angle
        // does not drift.
        if (rd16(ReelTicks) == 10) {
            wr16(ReelTicks, 0);
            wr32(ReelRatchetAngle, rd32(ReelRatchetAngle) - 7371);
        } else {
            wr32(ReelRatchetAngle, rd32(ReelRatchetAngle) + as_u32(angle_step(819)));
        }
    } else if (rd16(ReelTicks) != 1) {
        wr32(ReelRatchetAngle, rd32(ReelRatchetAngle) + as_u32(angle_step(819)));
    }
    translate_by(ReelRatchetPlace.addr);
    f_06026f2a(rd32(ReelRatchetAngle));
    draw_model(ReelRatchetVertices, 4, ReelRatchetModel, 1, CourseModelBank.addr);
    f_06026df8();
    // Counted after the ratchet is drawn, so on the sub-frames following a snap the count reads 1
    // and the ratchet stands still.
    if (real) wr16(ReelTicks, static_cast<u16>(rd16(ReelTicks) + 1));
    // Lamp.
    f_06026dbc();
    // Bit 2 is set for counts 4 to 7, which gives the lamp its own bank for four ticks out of ten.
    draw_model(ReelLampVertices, 4, ReelLampModel, 1,
               (rd16(ReelTicks) & 4) != 0 ? ExtrasLampBank.addr : CourseModelBank.addr);
    f_06026df8();
    // Sign.
    const u32 sign = on_final_lap(rd32(CurrentCar)) ? 2 : (rd8(modes::StartStepFlag) == 0 ? 1 : 0);
    wr16(ReelSign, static_cast<u16>(sign));
    draw_model(rd32(ReelSignVertexLists[sign]), rd32(ReelSignVertices[sign]),
               rd32(ReelSignModels[sign]), rd32(ReelSignPolygons[sign]), CourseModelBank.addr);
    // X stops the next reel, outside the race and goal-run frames all spin.
    const u32 mask = rd32(GameStateMask);
    if (rd32(RollingStart) != 0 || (mask & (kStateRace | kStateGoalRun)) == 0) {
        wr16(ReelBonusGiven, 0);
        wr16(ReelStops, 0);
        wr16(ReelButtonHeld, 0);
    } else if ((rd16(PadBlock + PadHeld) & kButtonX) == 0) {
        // Releasing X re-arms the latch; while it is held, the latch lets a press count only once,
        // however many frames it lasts.
        wr16(ReelButtonHeld, 0);
    } else if (rd16(ReelButtonHeld) == 0) {
        wr16(ReelButtonHeld, 1);
        // The count runs 0, 1, 2, 3 and back to 0, so a fourth press sets all reels spinning
        // again. ReelBonusGiven is not reset by that, only by the branch above.
        wr16(ReelStops, static_cast<u16>((rd16(ReelStops) + 1) & 3));
    }
    if (real) {
        switch (rd16(ReelStops)) {
        case 0:
            add16(ReelA, -1);
            add16(ReelB, -2);
            add16(ReelC, -3);
            break;
        case 1:
            // Stopping moves the reel onto a multiple of 6, without which the equality tests for
            // pairs and triples would seldom match.
            f_06017c9c(ReelA.addr);
            add16(ReelB, -2);
            add16(ReelC, -3);
            break;
        case 2:
            f_06017c9c(ReelB.addr);
            if (rd8(ReelPairAnnounced) == 0) f_06017c78();
            add16(ReelC, -3);
            break;
        default:
            f_06017c9c(ReelC.addr);
            if (rd16(ReelBonusGiven) == 0) f_06017bf4();
            break;
        }
    }
    // Keeps the reels within 1 to 48. It must follow the switch, since both a decrement and the
    // rounding can give 0 or less, and precede the texture locations computed from the values.
    for (const Word<u16> reel : {ReelA, ReelC, ReelB})
        if (sext16(rd16(reel)) < 1) wr16(reel, 48);
    const u32 g = rd32(TextureReducedCursor);
    // Three location units per reel step: a reel at 42 shows the texture 126 past the cursor.
    set_location(ReelTextureNumbers[0].addr, g + 3 * rd16(ReelA));
    set_location(ReelTextureNumbers[1].addr, g + 3 * rd16(ReelB));
    set_location(ReelTextureNumbers[2].addr, g + 3 * rd16(ReelC));
}

void f_06017c78() {
    // Only a pair of 42 is announced; the flag then keeps f_06017814 from calling here again.
    if (rd16(ReelA) == rd16(ReelB) && rd16(ReelA) == 42) {
        wr8(ReelPairAnnounced, 1);
        post_sound_request(0xAE1118FF);
    }
}

void f_06017bf4() {
    // Returning before the flag is set leaves the check open, so it is repeated on later ticks
    // until the mask is exactly the race state.
    if (rd32(GameStateMask) != kStateRace) return;
    const u32 a = rd16(ReelA);
    // Three 42s add 140 and three 18s add 100. Other results add nothing, yet still use up the
    // check and post the sound.
    if (a == rd16(ReelB) && a == rd16(ReelC) && (a == 42 || a == 18))
        wr32(modes::TimeLeft, rd32(modes::TimeLeft) + (a == 42 ? 140 : 100));
    wr16(ReelBonusGiven, 1);
    post_sound_request(0xAE1117FF);
}

u32 f_06017cec() {
    const bool real = is_real_tick();
    const u32 v = rd32(ViewedCar);
    if (real) {
        wr16(ExtrasAnimation, static_cast<u16>(rd16(ExtrasAnimation) + 1));
        wr16(Course1Ticks, static_cast<u16>(rd16(Course1Ticks) + 1));
    }
    const bool final_lap = on_final_lap(v);
    // The colour follows the final lap on the same call, whereas the first frame chosen below
    // changes only when the animation restarts.
    wr16(texture_entry(Course1AnimatedA.addr) + TextureEntry::Colour, final_lap ? 956 : 936);
    if (real) {
        // The counter was raised just before, so counts 1 to 5 step on by 144 and count 6
        // restarts: six frames at offsets 0 to 720.
        if (rd16(ExtrasAnimation) <= 5) {
            add_location(Course1AnimatedA.addr, 144);
            add_location(Course1AnimatedB.addr, 144);
        } else {
            set_location(Course1AnimatedA.addr, rd32(Course1Locations[final_lap ? 1 : 0]));
            set_location(Course1AnimatedB.addr, rd32(Course1Locations[2]));
            wr16(ExtrasAnimation, 0);
        }
        // Ten blinking textures: five of each of two first frames.
        static constexpr u32 kFirst[5] = {0x06069BF4, 0x06069C0C, 0x06069C1E, 0x06069C2E,
                                          0x06069C3E};
        static constexpr u32 kSecond[5] = {0x06069BFC, 0x06069C04, 0x06069C14, 0x06069C26,
                                           0x06069C36};
        // Each fourth tick returns to the first frame, so the offsets run 0, 64, 128, 192.
        if ((rd16(Course1Ticks) & 3) != 0) {
            for (u32 k = 0; k < 5; ++k) {
                add_location(kFirst[k], 64);
                add_location(kSecond[k], 64);
            }
        } else {
            for (u32 k = 0; k < 5; ++k) {
                set_location(kFirst[k], rd32(Course1Locations[3]));
                set_location(kSecond[k], rd32(Course1Locations[4]));
            }
        }
    }
    // Bit 4 changes every 16 ticks, so each of the two frames stays for 16 ticks.
    set_location(Course1TwoFrame.addr,
                 rd32(Course1Locations[6]) + ((rd16(Course1Ticks) & 0x10) != 0 ? 256 : 0));
    // Read as signed, so a negative segment falls outside all the ranges below; both ends of each
    // range are included.
    const s32 h = as_s32(rd32(v + race::CarRecord::Segment));
    wr16(Texture151Skip, h >= 168 && h <= 193 ? 1 : 0);
    wr16(Course1Region, h >= 75 && h <= 87 ? 4 : 0);
    if (h >= 137 && h <= 182) {
        // The ring angles advance only while the viewed car is in this range and keep their value
        // outside it.
        wr32(Course1EvenAngle, rd32(Course1EvenAngle) + as_u32(angle_step(819)));
        wr32(Course1OddAngle, rd32(Course1OddAngle) + as_u32(angle_step(1638)));
        for (u32 k = 0; k < 14; ++k) {
            f_06026dbc();
            translate_by(Course1RingPlaces[k].addr);
            f_06026ede(0xC000);
            // Neighbouring rings start 5461 apart in groups of four, and odd ones turn twice as
            // fast: ring 5 uses 5461 plus the odd angle.
            f_06026f2a((k & 3) * 5461 +
                       rd32((k & 1) != 0 ? Course1OddAngle.addr : Course1EvenAngle.addr));
            draw_model(Course1RingVertices, 12, Course1RingModel, 3, CourseModelBank.addr);
            f_06026df8();
        }
    }
    f_06021178();
    return f_06018278();
}

uint32_t entry_060170fc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_060170fc<f_06018ddc, free_slot>(r4, r5, r6, r7);
}
uint32_t entry_06017116(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06017116<f_06018e1e, free_slot>(r4, r5, r6, r7);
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
// Only r4 matters here; the slot number is returned directly.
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
uint32_t entry_06017814(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06017814>(r4, r5, r6, r7);
}
uint32_t entry_06017bf4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06017bf4>(r4, r5, r6, r7);
}
uint32_t entry_06017c78(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06017c78>(r4, r5, r6, r7);
}
uint32_t entry_06017cec(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06017cec>(r4, r5, r6, r7);
}

// ---- The results window ----

namespace {

constexpr s32 kTimeCap = 599999;

u32 graphic_block(u32 n) {
    return rd32(GraphicTable + GraphicEntry::Size * n + GraphicEntry::Block);
}
u32 graphic_cell(u32 n) {
    return rd32(GraphicTable + GraphicEntry::Size * n + GraphicEntry::Cell);
}

// Item k of the layout of the race kind: its column and row.
void put_item(u32 layout, u32 k, u32 block, u32 cell_add) {
    const u32 item = layout + modes::ResultsLayoutItem::Size * k;
    // The item's column goes to the parameter named row, because each TileBuffer entry holds one
    // screen column.
    f_06017784(block, cell_add, rd16(item + modes::ResultsLayoutItem::Column),
               rd16(item + modes::ResultsLayoutItem::Row));
}

u32 ordinal_suffix(s32 place) {
    // 11 to 13 must be caught before the last digit is looked at: 12 gives 108, while 22 gives
    // 106.
    if (place >= 11 && place <= 13) return 108;
    switch (rem32(place, 10)) {
    case 1: return 105;
    case 2: return 106;
    case 3: return 107;
    default: return 108;
    }
}

} // namespace

// Assumes a block eight cells wide: after the four header bytes the upper row fills +4 to +19 and
// the lower row +20 to +35. The header is not written, so it must already be in place.
void results_window_digit_rows(u32 cells, u32 block) {
    for (u32 j = 0; j < 8; ++j) {
        const u32 c = rd8(cells + j);
        wr16(block + 4 + 2 * j, rd16(modes::ResultsUpperCells[c]));
        wr16(block + 20 + 2 * j, rd16(modes::ResultsLowerCells[c]));
    }
}

// The digits go into a copy of the time block on the port stack: the game's block stays as
// it is.
u32 f_060173ac() {
    const u32 layout = rd32(RaceKind) == 0 ? modes::ResultsLayoutMap : modes::ResultsLayoutPlain;
    // Must be set up before the allocation, so that the stack is put back on both return paths.
    restore_port_stack keep;
    const u32 block = port_stack_alloc(modes::ResultsTimeBlockSize);
    for (u32 i = 0; i < modes::ResultsTimeBlockSize; ++i)
        wr8(block + i, rd8(modes::ResultsTimeBlock + i));
    const u32 frame_add = graphic_cell(91) + 0x3000;
    put_item(layout, 0, graphic_block(91), frame_add);
    put_item(layout, 1, graphic_block(93), frame_add);
    put_item(layout, 3, graphic_block(92), frame_add);
    s32 t;
    if ((rd32(race::RaceFinished) & 1) != 0) {
        t = get(race::RaceTotal);
        if (t > kTimeCap) t = kTimeCap;
    } else {
        t = as_s32(rd32(race::RaceTime) * 5);
    }
    const u32 time_add = graphic_cell(87) + 0x3000;
    results_window_digit_rows(f_06005dd4(t), block);
    put_item(layout, 2, block, time_add);
    // The same block can be refilled for the best lap because put_item has already copied the
    // first time's cells into TileBuffer.
    results_window_digit_rows(f_06005dd4(as_s32(rd32(modes::FirstCarBestLap))), block);
    put_item(layout, 4, block, time_add);
    // Race kinds other than 0 get graphic 94 as item 5 and end here, without a place.
    if (rd32(RaceKind) != 0) {
        put_item(layout, 5, graphic_block(94), graphic_cell(94) + 0x5000);
        return 0;
    }
    // The place is signed: a car without a place (-1 and below) keeps its digits in range.
    const s32 p = add32(as_s32(rd32(modes::FirstCarPlace)), 1);
    // Place 12 gives tens 1 and ones 2, so blocks 96 and 97 are used; below ten the tens item is
    // left out.
    const s32 tens = div32(p, 10), ones = rem32(p, 10);
    put_item(layout, 7, graphic_block(ordinal_suffix(p)), graphic_cell(105) + 0x6000);
    const u32 digit_add = graphic_cell(95) + 0x5000;
    if (tens != 0) put_item(layout, 5, graphic_block(as_u32(95 + tens)), digit_add);
    put_item(layout, 6, graphic_block(as_u32(95 + ones)), digit_add);
    return 0;
}

uint32_t entry_060173ac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060173ac>(r4, r5, r6, r7);
}

} // namespace kel::vtr
