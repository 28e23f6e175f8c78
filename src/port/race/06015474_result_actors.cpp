// Module 0x06015474..0x06016DD8: result actors and their task handlers. The task run calls
// each active slot's handler with the slot index; group handlers act on the eight result
// actors (slots 0..7) at once and free their own slot once all eight are done. Angles move
// toward rest by fixed steps (0x10000 a full turn). Each actor is a textured quad with a
// position, a scale, a spin and a tilt; its movers step it toward targets once a game tick
// and redraw its quad into the slot's sprite record.
#include "port/race/06015474_result_actors.h"

#include "port/compound_thunks.h"
#include "port/console_memory.h"
#include "port/core/060170fc_tasks_and_extras.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

// ---- Task slot free by entry ----

namespace {

// Takes the slot as a byte so that it fits the thunk's parameter type; the entry below
// instantiates the thunk with it and passes its four registers through.
void free_task_slot(uint8_t slot) {
    f_060172e4(slot);
}

} // namespace

uint32_t entry_06015474(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06015474<free_task_slot>(r4, r5, r6, r7);
}

// ---- Task handlers ----

namespace {

// The group handlers count finished actors against this number within one call, so an actor that
// has finished must still count as done on later calls while the others catch up.
constexpr u32 kResultActors = 8;
constexpr u32 kDefaultTiltLimit = 0x06017182;

// Slots lie back to back in the task table, so a field's address is the table base plus slot size
// times index plus the field offset. No range check is made here.
u32 slot_at(u32 s) {
    return frame::TaskTable + frame::TaskSlotSize * s;
}
// A handler gets its slot in a 32-bit register; the low byte alone is the index.
u32 own(u32 r4) {
    return r4 & 0xFF;
}
s32 word(u32 s, u32 field) {
    return as_s32(rd32(slot_at(s) + field));
}
void set_word(u32 s, u32 field, s32 v) {
    wr32(slot_at(s) + field, as_u32(v));
}
u8 byte(u32 s, u32 field) {
    return rd8(slot_at(s) + field);
}
void set_byte(u32 s, u32 field, u32 v) {
    wr8(slot_at(s) + field, static_cast<u8>(v));
}
// Handlers move on by adding one to their own step byte, which dispatch_task_step reads on its
// next run.
void next_step(u32 s) {
    set_byte(s, ResultSlot::Step.off, byte(s, ResultSlot::Step.off) + 1);
}
void draw(u32 s) {
    f_06016dd8(s);
}
void release(u32 s) {
    f_060172e4(s);
}
// The slot another slot names by its parameter; a name outside the table names nothing.
bool named_slot(u32 s, u32& named) {
    // The index is written out even when it is out of range, so callers must test the result
    // before they use it.
    named = byte(s, ResultSlot::Param.off);
    return named < frame::TaskSlotCount;
}
// Turns a signed table halfword into a 16.16 word: 5 becomes 0x50000 and -5 becomes -0x50000.
s32 shifted16(Word<s16> w) {
    return shl32(get(w), 16);
}

} // namespace

// Calls the handler found at the slot's step byte, with the slot index as its first argument. The
// byte indexes the table unchecked, so a handler must leave a step for which its table has an
// entry.
void dispatch_task_step(Table<u32> table, u32 slot) {
    const u32 s = own(slot);
    machine()->call(rd32(table[byte(s, ResultSlot::Step.off)]), s, 0, 0);
}

// Ends the results and picks the next game state: 22 for race kind 0 with a place value of 0 to 2,
// or when the trigger is held, otherwise 24. Bit 0 of RaceFinished, set here, later makes
// f_06016cdc use its second set of start records.
void f_06015482(u32 slot) {
    const u32 s = own(slot);
    wr8(ResultsHold, 0);
    wr16(ResultsStep, 0);
    wr32(RaceFinished, rd32(RaceFinished) | 1);
    const bool podium = rd32(frame::RaceKind) == 0 && rd32(rd32(ViewedCar) + FlowCar::Place) < 3;
    const bool trigger = (rd16(PadHeldPort2) & 0x400) != 0; // the hidden scene trigger
    wr32(GameState, podium || trigger ? 22 : 24);
    release(s);
}

// Seeds the motion that f_060155a4 integrates for slots 0 to 3: Word28 is the speed and Word32 its
// change per call, while Word36 is the change of the growth rate Word24. The middle slots 1 and 2
// grow a little more slowly, 80 against 96.
void f_0601550c(u32 slot) {
    for (u32 k = 0; k < 4; ++k) {
        const u32 pair = ResultStartValues + ResultStartPair::Size * k;
        set_word(k, ResultSlot::Word28, as_s32(rd32(pair + ResultStartPair::Word28)));
        set_word(k, ResultSlot::Word32, as_s32(rd32(pair + ResultStartPair::Word32)));
        set_word(k, ResultSlot::Word36, k == 1 || k == 2 ? 80 : 96);
    }
    next_step(own(slot));
}

void f_060158de(u32 slot) {
    const u32 s = own(slot);
    if (rd32(frame::RaceKind) != 0) {
        wr16(ResultsKindDone, 1);
    } else {
        set_byte(s, ResultSlot::Flag.off, 1);
        const u32 c = rd32(PlaceVoices[rd32(FirstCarPlace)]);
        // A voice word is posted only when bits 31 and 29 are both set; other table values leave
        // the place without a voice.
        if ((c & 0xA0000000u) == 0xA0000000u) post_sound_request(c);
    }
    release(s);
}

// Turns the tilts to rest while holding spin at 0 and step at 2. Below half a turn the tilt falls
// by 0x2000 a call: 0x3000 goes to 0x1000, then to 0, and counts as done on the call after that.
void f_06015954(u32 slot) {
    u32 done = 0;
    for (u32 j = 0; j < kResultActors; ++j) {
        set_word(j, ResultSlot::Spin, 0);
        set_byte(j, ResultSlot::Step.off, 2);
        const s32 w = word(j, ResultSlot::Tilt);
        if (w >= 1 && w <= 0x7FFF) {
            const s32 v = sub32(w, 0x2000);
            set_word(j, ResultSlot::Tilt, v < 0 ? 0 : v);
        } else if (w <= 0 || w == 0x8000) {
            // Exactly half a turn has no nearer side, so it drops straight to 0 and is done in the
            // same call.
            set_word(j, ResultSlot::Tilt, 0);
            ++done;
        } else {
            const s32 v = add32(w, 0x2000);
            set_word(j, ResultSlot::Tilt, v > 0x10000 ? 0x10000 : v);
        }
        draw(j);
    }
    if (done == kResultActors) release(own(slot));
}

// Prepares the spin-in by setting the eight spins to -0x2000, an eighth of a turn back. The slot's
// parameter decides whether the actors are also put on step 2; with other values than 1 they keep
// their steps.
void f_06015aa4(u32 slot) {
    const u32 s = own(slot);
    set_byte(s, ResultSlot::Flag.off, 1);
    for (u32 j = 0; j < kResultActors; ++j) {
        set_word(j, ResultSlot::Spin, -0x2000);
        if (byte(s, ResultSlot::Param.off) == 1) set_byte(j, ResultSlot::Step.off, 2);
    }
    next_step(s);
}

// Brings the spins to 0, from below for slots 0 to 6 and from above for slot 7. From -0x2000 the
// values are -0x1400, -0x800 and then 0x400, which is cut to 0 on the third call.
void f_06015b48(u32 slot) {
    u32 done = 0;
    for (u32 j = 0; j < kResultActors; ++j) {
        if (j < 7) {
            const s32 w = add32(word(j, ResultSlot::Spin), 0xC00);
            set_word(j, ResultSlot::Spin, w);
            if (w >= 0) {
                set_word(j, ResultSlot::Spin, 0);
                // An actor already at 0 is pushed past it, put back and counted again, so it stays
                // done until the slowest one arrives.
                ++done;
            }
        } else {
            const s32 w = sub32(word(j, ResultSlot::Spin), 0xC00);
            set_word(j, ResultSlot::Spin, w);
            if (w < 1) {
                set_word(j, ResultSlot::Spin, 0);
                ++done;
            }
        }
        draw(j);
    }
    if (done == kResultActors) release(own(slot));
}

// Sets the start angle for a spin-in such as that of f_06015cac and frees the slot in the same
// call; nothing is drawn here.
void f_06015c5e(u32 slot) {
    for (u32 j = 0; j < kResultActors; ++j) set_word(j, ResultSlot::Spin, -0x2000);
    release(own(slot));
}

// Raises the eight spins to 0 by 0x800 a call, so a start at -0x2000 takes four calls. It stores
// the angles without drawing; the quads change when another handler draws the slots.
void f_06015cac(u32 slot) {
    u32 done = 0;
    for (u32 j = 0; j < kResultActors; ++j) {
        const s32 w = add32(word(j, ResultSlot::Spin), 0x800);
        set_word(j, ResultSlot::Spin, w);
        if (w >= 0) {
            set_word(j, ResultSlot::Spin, 0);
            ++done;
        }
    }
    if (done == kResultActors) release(own(slot));
}

void f_06015d30(u32 slot) {
    for (u32 j = 0; j < kResultActors; ++j) {
        set_word(j, ResultSlot::Spin, 0);
        // Actors on other steps than 2 keep their step, though their spin has been cleared too.
        if (byte(j, ResultSlot::Step.off) == 2) set_byte(j, ResultSlot::Step.off, 5);
    }
    release(own(slot));
}

// Puts the actors on step 9 with a count of 3. f_06016b98 counts this byte down, reaches 0 on its
// third call and then sets step 7.
void f_06015d94(u32 slot) {
    for (u32 j = 0; j < kResultActors; ++j) {
        set_byte(j, ResultSlot::Step.off, 9);
        set_byte(j, ResultSlot::Counter.off, 3);
    }
    release(own(slot));
}

// Moves the actor named by the parameter to step 5. The slot is freed even when the name is
// outside the table, so a bad name cannot keep the task alive.
void f_06015de8(u32 slot) {
    const u32 s = own(slot);
    u32 named;
    if (named_slot(s, named)) set_byte(named, ResultSlot::Step.off, 5);
    release(s);
}

// Skips whatever is left of the motion: x jumps to its target, tilt and spin go to rest and the
// step becomes 8. The quads are not redrawn here.
void f_06015e26(u32 slot) {
    for (u32 j = 0; j < kResultActors; ++j) {
        set_byte(j, ResultSlot::Step.off, 8);
        set_word(j, ResultSlot::X, word(j, ResultSlot::TargetX));
        set_word(j, ResultSlot::Tilt, 0);
        set_word(j, ResultSlot::Spin, 0);
    }
    release(own(slot));
}

// Starts the slot's list of moves at entry 0. f_06015eb8 already adds one to the step, so with the
// call below the step rises by two and the separate loading step is passed over the first time.
void f_06015e78(u32 slot) {
    const u32 s = own(slot);
    set_byte(s, ResultSlot::Counter.off, 0);
    f_06015eb8(s);
    next_step(s);
}

// Loads the slide that f_06016298 runs: target, speed, and in Word32 the x to which the first
// arriving actor jumps.
void f_06016228(u32 slot) {
    const u32 s = own(slot);
    const u32 t = ResultSlotStarts + ResultSlotStart::Size * s;
    set_word(s, ResultSlot::Tilt, 0);
    set_word(s, ResultSlot::TargetX, shifted16(t + ResultSlotStart::TargetX));
    set_word(s, ResultSlot::SpeedX, shifted16(t + ResultSlotStart::SpeedX));
    // The length of one step serves as the arrival window in f_06016298, so an actor is caught
    // before it can step over its target.
    set_word(s, ResultSlot::Word36, shl32(abs32(get(t + ResultSlotStart::SpeedX)), 16));
    set_word(s, ResultSlot::Word32, shifted16(t + ResultSlotStart::Word32));
    next_step(s);
}

// The spin turns back to 0 by 0x800 a call once ResultsStart is set; until then the actor is
// redrawn unchanged.
void f_06016410(u32 slot) {
    const u32 s = own(slot);
    if (rd8(ResultsStart) != 0) {
        const s32 w = add32(word(s, ResultSlot::Spin), 0x800);
        set_word(s, ResultSlot::Spin, w >= 0 ? 0 : w);
    }
    draw(s);
}

// Sets up the zoom of zoom_step: scale 11.0, shrinking by 4.0 a call, with that rate itself
// falling by 0.75 a call. These writes must follow f_06016cdc, which loads its own scale from the
// start record and draws with it.
void f_06016a18(u32 slot) {
    const u32 s = own(slot);
    f_06016cdc(s, byte(s, ResultSlot::Param.off));
    set_word(s, ResultSlot::Scale, 0xB0000);
    set_word(s, ResultSlot::Word24, 0x40000);
    set_word(s, ResultSlot::Word36, 0xC000);
    next_step(s);
}

void f_06016468(u32 slot) {
    f_06016a18(slot);
    // Overrides the step just set, so the zoom is passed over when start is already set.
    if (rd8(ResultsStart) != 0) set_byte(own(slot), ResultSlot::Step.off, 3);
}

void f_06016630(u32 slot) {
    const u32 s = own(slot);
    if (rd8(ResultsStart) != 0) {
        set_word(s, ResultSlot::Tilt, 0);
        // With start set the actor jumps to its slot's fixed x and faces front, wherever its
        // motion had brought it.
        set_word(s, ResultSlot::X, shifted16(ResultSlotX[s]));
    }
    draw(s);
}

void f_0601667a(u32 slot) {
    const u32 s = own(slot);
    for (u32 j = 0; j < kResultActors; ++j) set_byte(j, ResultSlot::Step.off, 6);
    set_byte(s, ResultSlot::Flag.off, 1);
    release(s);
}

// Does for step 4 what f_06015de8 does for step 5, and also raises its own flag before the slot is
// freed.
void f_060166e4(u32 slot) {
    const u32 s = own(slot);
    u32 named;
    if (named_slot(s, named)) set_byte(named, ResultSlot::Step.off, 4);
    set_byte(s, ResultSlot::Flag.off, 1);
    release(s);
}

// Clears the parameter because f_06016750 uses it as its pass count, so the next pass begins with
// the first tilt limit.
void f_06016724(u32 slot) {
    const u32 s = own(slot);
    set_word(s, ResultSlot::TargetSpin, 0);
    set_byte(s, ResultSlot::Param.off, 0);
    next_step(s);
}

// Chooses the tilt limit for the next turn of f_060167c8. The parameter counts passes: 0 to 3 read
// the table, advance one step and return 64; from 4 on the step is forced to 2 and the result is
// 2.
u32 f_06016750(u32 slot) {
    const u32 s = own(slot);
    const u32 k = byte(s, ResultSlot::Param.off);
    set_word(s, ResultSlot::TiltLimit,
             as_s32(k <= 3 ? rd32(ResultTiltLimits[k]) : kDefaultTiltLimit));
    next_step(s);
    set_byte(s, ResultSlot::Param.off, k + 1);
    if (k + 1 > 4) {
        set_byte(s, ResultSlot::Step.off, 2);
        return 2;
    }
    return 64;
}

// Spreads the actors like a fan, 0x800 apart: slot 0 aims at -0x4000, slot 1 at -0x3800 and slot 6
// at -0x1000. Slot 7 goes the other way to 0x4000, which is why the spin movers treat it
// separately.
void f_060168da(u32 slot) {
    const u32 s = own(slot);
    set_word(s, ResultSlot::TargetSpin, s <= 6 ? as_s32(s * 2048) - 0x4000 : 0x4000);
    next_step(s);
}

// Waits by counting the byte down, then goes to step 7. The count must be set beforehand, since 0
// on entry wraps to 255 and gives a wait of 256 calls.
void f_06016b98(u32 slot) {
    const u32 s = own(slot);
    const u8 c = static_cast<u8>(byte(s, ResultSlot::Counter.off) - 1);
    set_byte(s, ResultSlot::Counter.off, c);
    if (c == 0) set_byte(s, ResultSlot::Step.off, 7);
}

// Loads the count from which f_06016c6a works down by 6 a call: 39, 33, 27 and so on to 3.
void f_06016c40(u32 slot) {
    const u32 s = own(slot);
    set_byte(s, ResultSlot::Flag.off, 1);
    wr8(TileWindowCount, 39);
    next_step(s);
}

void f_06016c6a(u32 slot) {
    f_0601772e(as_u32(sext8(rd8(TileWindowCount))));
    const u8 c = static_cast<u8>(rd8(TileWindowCount) - 6);
    wr8(TileWindowCount, c);
    // The count is read as signed because the last step takes 3 to -3, stored as 253. That seventh
    // call passes a final 0 and frees the slot.
    if (sext8(c) < 1) {
        f_0601772e(0);
        release(own(slot));
    }
}

// ---- Scene-object slots and result actors: quads, set-ups and movers ----

namespace {

// The scene objects use slots 0 to 3 of the same task table as the result actors, with the same
// fields.
constexpr u32 kSceneObjects = 4;
constexpr u32 kSpriteBank = 58;

u32 sprite_of(u32 s) {
    return frame::TaskSprites + frame::TaskSpriteSize * s;
}
// The slot's sprite record shows texture t in mode 1 from the result bank.
void set_sprite(u32 s, u32 texture) {
    // These bytes head the record; the four corners that f_06016dd8 writes start at offset 4, so
    // drawing and setting the texture can come in either order.
    const u32 r = sprite_of(s);
    wr16(r + 2, static_cast<u16>(texture));
    wr8(r + 0, 1);
    wr8(r + 1, kSpriteBank);
}
bool start_pressed() {
    return rd8(ResultsStart) != 0;
}
// The 64-bit quotient n / d limited to the signed 32-bit range (d is not 0).
s32 clamped_quotient(s64 n, s32 d) {
    // The division is done in 64 bits and limited afterwards, because a small d can give a
    // quotient far beyond 32 bits.
    return sat32(n / d);
}

// Steps 2 and 3 of the zoom: move toward the target x while shrinking; at full size the
// zoom ends. Gives whether it ended.
bool zoom_step(u32 s) {
    // With the values of f_06016a18 the scale runs 11.0, 7.0, 3.75, 1.25, then falls by 1536 a
    // call. It dips to 0xFE00 on the fourteenth call, and the fifteenth sets exactly 1.0 and
    // reports the end.
    if (word(s, ResultSlot::Scale) > 0x10000) {
        s32 x = add32(word(s, ResultSlot::X), word(s, ResultSlot::SpeedX));
        const s32 target = word(s, ResultSlot::TargetX);
        // Slots 0 to 3 move toward larger x and the others toward smaller x, so the test for
        // passing the target depends on the side.
        if (s <= 3 ? x >= target : x <= target) x = target;
        set_word(s, ResultSlot::X, x);
        set_word(s, ResultSlot::Scale,
                 sub32(word(s, ResultSlot::Scale), word(s, ResultSlot::Word24)));
        const s32 rate = sub32(word(s, ResultSlot::Word24), word(s, ResultSlot::Word36));
        set_word(s, ResultSlot::Word24, rate);
        // Once the next rate would be 2.0 or less, the sideways motion stops and a slow creep of
        // 1536 a call replaces the fast shrink. Without it the rate would go on falling, turn
        // negative and make the quad grow again.
        if (rate <= 0x20000) {
            set_word(s, ResultSlot::Word24, 1536);
            set_word(s, ResultSlot::SpeedX, 0);
        }
        return false;
    }
    set_word(s, ResultSlot::Scale, 0x10000);
    set_word(s, ResultSlot::Word36, 0);
    set_word(s, ResultSlot::Word24, 0);
    return true;
}

} // namespace

// Builds the quad in three stages: spin turns the corners in the plane, tilt foreshortens them
// with a depth term, and scale and position place them on the screen. In game state 21 the half
// sizes are 24 and 32 instead of 12 and 16.
void f_06016dd8(u32 slot) {
    const u32 s = own(slot);
    const bool large = rd32(GameState) == 21;
    const s32 w = large ? 24 << 16 : 12 << 16;
    const s32 h = large ? 32 << 16 : 16 << 16;
    restore_port_stack guard;
    const u32 scratch = port_stack_alloc(8);
    f_06027358(as_u32(word(s, ResultSlot::Spin)), scratch, scratch + 4);
    // Both results are read out now because the tilt call below writes to the same scratch words.
    const s32 s1 = as_s32(rd32(scratch));
    const s32 c1 = as_s32(rd32(scratch + 4));
    const s32 cx[4] = {neg32(w), neg32(w), w, w};
    const s32 cy[4] = {neg32(h), h, h, neg32(h)};
    s32 p[4], q[4];
    for (u32 k = 0; k < 4; ++k) {
        p[k] = add32(fixmul(cx[k], s1), fixmul(cy[k], c1));
        q[k] = sub32(fixmul(cx[k], c1), fixmul(cy[k], s1));
    }
    // On a mirrored course the tilt is turned half round for the drawing only.
    const s32 tilt = word(s, ResultSlot::Tilt);
    const bool mirrored = rd8(race::MirrorFlag) != 0;
    if (mirrored) set_word(s, ResultSlot::Tilt, add32(tilt, 0x8000));
    f_06027358(as_u32(word(s, ResultSlot::Tilt)), scratch, scratch + 4);
    // The stored angle is put back at once, since the movers step it and compare it with their
    // limits in its unturned form.
    if (mirrored) set_word(s, ResultSlot::Tilt, tilt);
    const s32 s2 = as_s32(rd32(scratch));
    const s32 c2 = as_s32(rd32(scratch + 4));
    const s32 scale = word(s, ResultSlot::Scale);
    const s32 sx = word(s, ResultSlot::X);
    const s32 sy = word(s, ResultSlot::Y);
    const u32 record = sprite_of(s);
    for (u32 k = 0; k < 4; ++k) {
        const s32 d = fixmul(s2, p[k]);
        s32 a = fixmul(c2, p[k]);
        s32 b = q[k];
        // A depth of 0 means no perspective and also cannot be divided by, so the corner stays
        // flat. Otherwise a gains a / d and b loses a sixth of b / d, both as 16.16 quotients.
        if (d != 0) {
            a = add32(a, clamped_quotient(mul64(a, 65536), d));
            b = sub32(b, clamped_quotient(mul64(q[k], 65536), d) / 6);
        }
        // Corner k takes four bytes from offset 4 + 4k, x before y, as whole pixels. The shift
        // rounds down: 12.5 at scale 1.0 with X at 100.0 gives 112.
        wr16(record + 4 + 4 * k, static_cast<u16>(as_u32(asr32(add32(fixmul(a, scale), sx), 16))));
        wr16(record + 6 + 4 * k, static_cast<u16>(as_u32(asr32(add32(fixmul(b, scale), sy), 16))));
    }
}

// Places an actor from start record k. If the race-finished bit is set and start is not, record k
// + 8 is used and the actor begins half a turn round; otherwise its tilt is left as it was.
void f_06016cdc(u32 slot, u32 start) {
    const u32 s = own(slot);
    const u32 k = start & 0xFF;
    set_byte(s, ResultSlot::Flag.off, 0);
    u32 record = k;
    if (!start_pressed() && (rd32(RaceFinished) & 1) != 0) {
        set_word(s, ResultSlot::Tilt, 0x8000);
        record = k + 8;
    }
    const u32 r = ResultActorStarts + ResultActorStart::Size * record;
    set_word(s, ResultSlot::X, shifted16(r + ResultActorStart::X));
    set_word(s, ResultSlot::Y, shifted16(r + ResultActorStart::Y));
    set_word(s, ResultSlot::Scale, shifted16(r + ResultActorStart::Scale));
    set_word(s, ResultSlot::SpeedX, shifted16(r + ResultActorStart::SpeedX));
    set_word(s, ResultSlot::TargetX, shifted16(r + ResultActorStart::TargetX));
    draw(s);
    // The texture follows k and not the record chosen, so start 2 shows texture 25 whether it was
    // placed from record 2 or record 10.
    set_sprite(s, k + 23);
}

// Slides an actor to its target and goes to step 7 on arrival. Here slots 0 to 3 travel toward
// smaller x and the others toward larger x, the reverse of the zoom.
void f_06016298(u32 slot) {
    const u32 s = own(slot);
    s32 x = add32(word(s, ResultSlot::X), word(s, ResultSlot::SpeedX));
    set_word(s, ResultSlot::X, x);
    const s32 target = word(s, ResultSlot::TargetX);
    // FirstArrival is shared by the slots, so one actor alone gets the special ending: it jumps to
    // its Word32 x and covers the rest at a tenth of its speed, for example -2.0 after -20.0. The
    // others keep their full speed.
    if (abs32(sub32(x, target)) <= word(s, ResultSlot::Word36) && rd8(FirstArrival) == 0) {
        wr8(FirstArrival, 1);
        x = word(s, ResultSlot::Word32);
        set_word(s, ResultSlot::X, x);
        set_word(s, ResultSlot::SpeedX, div32(word(s, ResultSlot::SpeedX), 10));
    }
    const bool arrived = s <= 3 ? x <= target : x >= target;
    if (arrived) set_word(s, ResultSlot::X, target);
    if (start_pressed()) {
        const s32 spin = add32(word(s, ResultSlot::Spin), 2048);
        set_word(s, ResultSlot::Spin, spin >= 0 ? 0 : spin);
    }
    draw(s);
    if (arrived) set_byte(s, ResultSlot::Step.off, 7);
}

// Runs the zoom with a way out: start turns the actor to the front and goes to step 3 at once,
// leaving scale and x as they are.
void f_060164ce(u32 slot) {
    const u32 s = own(slot);
    if (start_pressed()) {
        set_word(s, ResultSlot::Tilt, 0);
        set_byte(s, ResultSlot::Step.off, 3);
    } else if (zoom_step(s)) {
        next_step(s);
    }
    draw(s);
}

// The same zoom without the start test; its end leads to step 2.
void f_06016a60(u32 slot) {
    const u32 s = own(slot);
    if (zoom_step(s)) set_byte(s, ResultSlot::Step.off, 2);
    draw(s);
}

// Turns the tilt up to its limit while the spin returns to 0 by 6144 a call, from below for slots
// 0 to 6 and from above for slot 7. A spin of -0x4000 is gone after three calls.
void f_060167c8(u32 slot) {
    const u32 s = own(slot);
    const s32 limit = word(s, ResultSlot::TiltLimit);
    s32 tilt = add32(word(s, ResultSlot::Tilt), 3840);
    if (tilt > limit) tilt = limit;
    set_word(s, ResultSlot::Tilt, tilt);
    const s32 spin = word(s, ResultSlot::Spin);
    if (spin != 0) {
        if (s == 7) {
            const s32 v = sub32(spin, 6144);
            set_word(s, ResultSlot::Spin, v <= 0 ? 0 : v);
        } else {
            const s32 v = add32(spin, 6144);
            set_word(s, ResultSlot::Spin, v >= 0 ? 0 : v);
        }
    }
    draw(s);
    // The tilt was cut to the limit above, so equality is enough to detect the end. The spin is
    // not asked about and may still be short of 0 when the step changes.
    if (tilt == limit) {
        set_byte(s, ResultSlot::Counter.off, 4);
        set_byte(s, ResultSlot::Step.off, 3);
    }
}

// Moves by a quarter of the target angle a call, so from 0 the targets of f_060168da are reached
// on the fourth call: slot 0 passes -0x1000, -0x2000 and -0x3000. With a target of 0 the step is
// 0, and a spin on the actor's usual side snaps to 0 at once.
void f_06016940(u32 slot) {
    const u32 s = own(slot);
    const s32 target = word(s, ResultSlot::TargetSpin);
    const s32 spin = add32(word(s, ResultSlot::Spin), div32(target, 4));
    set_word(s, ResultSlot::Spin, spin);
    if (s == 7 ? spin >= target : spin <= target) {
        set_word(s, ResultSlot::Spin, target);
        set_byte(s, ResultSlot::Step.off, 2);
    }
    draw(s);
}

// Turns each scene object's speed in Word28 into the x and y speeds that f_0601574c adds. It works
// on the four slots together and takes no slot index.
void f_060155a4() {
    for (u32 s = 0; s < kSceneObjects; ++s) {
        const s32 speed = word(s, ResultSlot::Word28);
        if (s == 1 || s == 2) {
            set_word(s, ResultSlot::SpeedX, speed);
        } else {
            // The outer objects move on a slope: 56754 / 65536 is about 0.866, and y gets half the
            // speed as a positive value, so y rises toward its stop at 0 whichever way x goes.
            set_word(s, ResultSlot::SpeedX, fixmul(speed, 56754));
            set_word(s, ResultSlot::SpeedY, abs32(asr32(speed, 1)));
        }
    }
    // The rates change after the speeds were taken, so this call still used the old Word28 and the
    // change shows from the next call on.
    for (u32 s = 0; s < kSceneObjects; ++s) {
        set_word(s, ResultSlot::Word24,
                 add32(word(s, ResultSlot::Word24), word(s, ResultSlot::Word36)));
        set_word(s, ResultSlot::Word28,
                 add32(word(s, ResultSlot::Word28), word(s, ResultSlot::Word32)));
    }
}

void f_060156a6(u32 slot) {
    const u32 s = own(slot);
    const u32 r = SceneObjectStarts + SceneObjectStart::Size * s;
    set_word(s, ResultSlot::X, as_s32(rd32(r + SceneObjectStart::X)));
    set_word(s, ResultSlot::Y, as_s32(rd32(r + SceneObjectStart::Y)));
    set_word(s, ResultSlot::Scale, as_s32(rd32(r + SceneObjectStart::Scale)));
    set_word(s, ResultSlot::TargetX, as_s32(rd32(r + SceneObjectStart::TargetX)));
    draw(s);
    set_sprite(s, rd8(SceneObjectTextures[s]));
    // f_0601574c counts this down once a call, which fixes the length of the flight at 60 calls.
    set_byte(s, ResultSlot::Counter.off, 60);
    next_step(s);
}

// Flies a scene object in, holding x at its target, y at 0 and scale at 1.0 once each is reached.
// The counter alone ends the step, so an early arrival waits in place.
void f_0601574c(u32 slot) {
    const u32 s = own(slot);
    s32 x = add32(word(s, ResultSlot::X), word(s, ResultSlot::SpeedX));
    s32 y = add32(word(s, ResultSlot::Y), word(s, ResultSlot::SpeedY));
    s32 scale = add32(word(s, ResultSlot::Scale), word(s, ResultSlot::Word24));
    const s32 target = word(s, ResultSlot::TargetX);
    // Slots 1 and 3 approach from smaller x, slots 0 and 2 from larger x.
    if (s == 1 || s == 3 ? x >= target : x <= target) x = target;
    if (y >= 0) y = 0;
    if (scale > 0xFFFF) scale = 0x10000;
    set_word(s, ResultSlot::X, x);
    set_word(s, ResultSlot::Y, y);
    set_word(s, ResultSlot::Scale, scale);
    draw(s);
    const u8 c = static_cast<u8>(byte(s, ResultSlot::Counter.off) - 1);
    set_byte(s, ResultSlot::Counter.off, c);
    if (c == 0) next_step(s);
}

// Loads one move from the slot's own list, with the counter as entry number, for f_06015fb0 to
// carry out.
void f_06015eb8(u32 slot) {
    const u32 s = own(slot);
    using E = SceneObjectStep;
    const u32 steps = SceneObjectSteps + E::SlotSize * s;
    const u32 e = steps + E::Size * byte(s, ResultSlot::Counter.off);
    set_word(s, ResultSlot::TargetX, as_s32(rd32(e + E::TargetX)));
    const s32 speed = as_s32(rd32(e + E::SpeedX));
    set_word(s, ResultSlot::SpeedX, speed);
    // Marks a move of 16.0 a call in either direction as fast; f_06015fb0 then doubles its braking
    // speed.
    set_word(s, ResultSlot::Word28, abs32(speed) == 0x100000 ? 1 : 0);
    set_word(s, ResultSlot::TargetSpin, as_s32(rd32(e + E::TargetSpin)));
    set_word(s, ResultSlot::Word24, as_s32(rd32(e + E::SpinRate)));
    // With start set, spin and x jump to the goals of the third entry, whichever entry the counter
    // names. The target and speeds loaded above stay in force.
    if (start_pressed()) {
        const u32 third = steps + E::Size * 2;
        set_word(s, ResultSlot::Spin, as_s32(rd32(third + E::TargetSpin)));
        set_word(s, ResultSlot::X, as_s32(rd32(third + E::TargetX)));
    }
    next_step(s);
}

// Carries out the loaded move: spin and x advance together, x brakes near its target, and arrival
// either fetches the next entry or ends the list. Arrival depends on x alone, not on the spin.
void f_06015fb0(u32 slot) {
    const u32 s = own(slot);
    const s32 targetSpin = word(s, ResultSlot::TargetSpin);
    if (word(s, ResultSlot::Spin) != targetSpin) {
        const s32 rate = word(s, ResultSlot::Word24);
        const s32 spin = add32(word(s, ResultSlot::Spin), rate);
        // The sign of the rate tells from which side the angle comes, so an overshoot is cut to
        // the target exactly.
        set_word(s, ResultSlot::Spin,
                 (rate < 0 ? spin <= targetSpin : spin >= targetSpin) ? targetSpin : spin);
    }
    const s32 old = word(s, ResultSlot::SpeedX);
    const s32 x = add32(word(s, ResultSlot::X), old);
    set_word(s, ResultSlot::X, x);
    const s32 target = word(s, ResultSlot::TargetX);
    // The window reaches 15.0 to both sides, 30.0 in all, so a fast move of 16.0 a call cannot
    // jump across it.
    if (abs32(sub32(x, target)) <= 0xF0000) {
        // The soft stop: 4.0 less 1/32, twice that for a fast step, in the old direction.
        s32 base = 0x40000, less = 2048;
        if (word(s, ResultSlot::Word28) != 0) {
            base *= 2;
            less *= 2;
        }
        // The braked speed is 3.96875, or 7.9375 after a fast move: -16.0 becomes -7.9375. Keeping
        // the direction matters because the arrival test below picks its side by this sign.
        set_word(s, ResultSlot::SpeedX, old < 0 ? less - base : base - less);
    }
    const s32 speed = word(s, ResultSlot::SpeedX);
    const bool arrived = speed >= 0 ? x >= target : x <= target;
    if (!arrived) {
        draw(s);
        return;
    }
    set_word(s, ResultSlot::X, target);
    draw(s);
    const u8 c = static_cast<u8>(byte(s, ResultSlot::Counter.off) + 1);
    set_byte(s, ResultSlot::Counter.off, c);
    // Arrivals 1 to 3 go back one step, where f_06015eb8 loads the next entry; the fourth has used
    // entries 0 to 3 and sets step 2.
    set_byte(s, ResultSlot::Step.off, c <= 3 ? byte(s, ResultSlot::Step.off) - 1 : 2);
}

// Register-style entry for handlers without a result: the slot comes in r4, the other registers
// are ignored and 0 is returned.
#define RESULT_ACTOR_ENTRY(a)                                                                      \
    uint32_t entry_##a(uint32_t r4, uint32_t, uint32_t, uint32_t) {                                \
        f_##a(r4);                                                                                 \
        return 0;                                                                                  \
    }
RESULT_ACTOR_ENTRY(06015482)
RESULT_ACTOR_ENTRY(0601550c)
RESULT_ACTOR_ENTRY(060158de)
RESULT_ACTOR_ENTRY(06015954)
RESULT_ACTOR_ENTRY(06015aa4)
RESULT_ACTOR_ENTRY(06015b48)
RESULT_ACTOR_ENTRY(06015c5e)
RESULT_ACTOR_ENTRY(06015cac)
RESULT_ACTOR_ENTRY(06015d30)
RESULT_ACTOR_ENTRY(06015d94)
RESULT_ACTOR_ENTRY(06015de8)
RESULT_ACTOR_ENTRY(06015e26)
RESULT_ACTOR_ENTRY(06015e78)
RESULT_ACTOR_ENTRY(06016228)
RESULT_ACTOR_ENTRY(06016410)
RESULT_ACTOR_ENTRY(06016468)
RESULT_ACTOR_ENTRY(06016630)
RESULT_ACTOR_ENTRY(0601667a)
RESULT_ACTOR_ENTRY(060166e4)
RESULT_ACTOR_ENTRY(06016724)
RESULT_ACTOR_ENTRY(060168da)
RESULT_ACTOR_ENTRY(06016a18)
RESULT_ACTOR_ENTRY(06016b98)
RESULT_ACTOR_ENTRY(06016c40)
RESULT_ACTOR_ENTRY(06016c6a)
RESULT_ACTOR_ENTRY(06016dd8)
RESULT_ACTOR_ENTRY(06016298)
RESULT_ACTOR_ENTRY(060164ce)
RESULT_ACTOR_ENTRY(06016a60)
RESULT_ACTOR_ENTRY(060167c8)
RESULT_ACTOR_ENTRY(06016940)
RESULT_ACTOR_ENTRY(060156a6)
RESULT_ACTOR_ENTRY(0601574c)
RESULT_ACTOR_ENTRY(06015eb8)
RESULT_ACTOR_ENTRY(06015fb0)
#undef RESULT_ACTOR_ENTRY

uint32_t entry_060155a4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060155a4>(r4, r5, r6, r7);
}
uint32_t entry_06016cdc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06016cdc>(r4, r5, r6, r7);
}

// Written out by hand because this handler's result, 64 or 2, has to reach the caller; the macro
// above would return 0.
uint32_t entry_06016750(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    return f_06016750(r4);
}

// Each of these entries binds one step table to the shared dispatcher, so the task kinds differ by
// their table and not by their code.
#define STEP_DISPATCH_ENTRY(a, table)                                                              \
    uint32_t entry_##a(uint32_t r4, uint32_t, uint32_t, uint32_t) {                                \
        dispatch_task_step(table, r4);                                                             \
        return 0;                                                                                  \
    }
STEP_DISPATCH_ENTRY(06015678, ResultStepTableA)
STEP_DISPATCH_ENTRY(060158b0, ResultStepTableB)
STEP_DISPATCH_ENTRY(06015c30, ResultStepTableC)
STEP_DISPATCH_ENTRY(06016bd8, ResultStepTableD)
STEP_DISPATCH_ENTRY(06016c06, ResultStepTableE)
STEP_DISPATCH_ENTRY(06016ca4, ResultStepTableF)
#undef STEP_DISPATCH_ENTRY

} // namespace kel::vtr
