// Module 0x06012F80..0x060149E0: name entry, screen helpers.
// Also used by the race.
#include "port/modes/06012f80_name_entry.h"

#include "port/compound_thunks.h"
#include "port/console_memory.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/06012b58_file_layer.h"
#include "port/core/060190b8_sound_upload.h"
#include "port/core/0602304c_course_textures.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/0603136e_collision_and_models.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/06039250_controller_library.h"
#include "port/core/core_ram.h"
#include "port/modes/0600f424_select_screens.h"
#include "port/modes/06018166_race_init.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005174_view_and_hud.h"
#include "port/thunks.h"
#include "vtr/machine.h"

namespace kel::vtr {

// ---- Name entry ----
// The result text screen, then a ring of 29 letter models from which three characters are
// picked by steering or pad; the name goes into the record candidates.

namespace {

using namespace mem;
using namespace modes;

// This word holds a routine's address, not the routine itself, so f_06012f80 reads it with rd32
// before calling.
constexpr u32 kBiosChangeMask = 0x06000344;

constexpr u32 kPlane1 = 4, kPlane2 = 8, kPlane3 = 12;
// kTakeButtons contains the kB bit, so a B press passes the same first test in f_060145bc as the
// two taking buttons and is told apart afterwards.
constexpr u16 kStart = 0x0800, kB = 0x0100, kTakeButtons = 0x0700;
constexpr u16 kLeft = 0x4000, kRight = 0x8000;
constexpr u32 kAnalogKind = 16;
constexpr u8 kDeleteCode = '}', kEndCode = '{';
constexpr u32 kCursorFrameModel = 29;
// Model indices and cursor indices are the same numbers: 0 to 25 are A to Z, 26 is the full stop,
// 27 deletes and 28 ends. Index 29 is the cursor frame, which lies outside the ring and cannot be
// chosen.
constexpr u32 kLastIndex = 28, kDeleteIndex = 27;
constexpr u32 kEntryFrames = 1200;
constexpr s32 kRaceTotalCap = 599999;
constexpr s32 kRingScale = 19660; // 0.3
constexpr s32 kUnitScale = 0x10000;

// The offset counts from CommonTextureData, so these entries are valid only for the name-entry
// file that f_06012f80 loads there first.
struct Texture {
    u16 id, size, colour, offset;
};
constexpr Texture LetterTextures[30] = {
    {138, 0x0730, 0x74, 0x63F6}, {139, 0x0630, 0x74, 0x64CB}, {140, 0x0630, 0x74, 0x6587},
    {141, 0x0730, 0x74, 0x663F}, {142, 0x0630, 0x74, 0x6709}, {143, 0x0630, 0x74, 0x67BD},
    {144, 0x0630, 0x74, 0x686D}, {145, 0x0830, 0x74, 0x6928}, {146, 0x0430, 0x74, 0x69FB},
    {147, 0x0540, 0x74, 0x6A6A}, {148, 0x0630, 0x74, 0x6B18}, {149, 0x0530, 0x74, 0x6BE9},
    {150, 0x0830, 0x74, 0x6C7E}, {151, 0x0730, 0x74, 0x6DA1}, {152, 0x0730, 0x74, 0x6E7F},
    {153, 0x0630, 0x74, 0x6F4B}, {154, 0x0840, 0x74, 0x6FFE}, {155, 0x0630, 0x74, 0x711E},
    {156, 0x0530, 0x74, 0x71DF}, {157, 0x0630, 0x74, 0x7293}, {158, 0x0730, 0x74, 0x734A},
    {159, 0x0630, 0x74, 0x7408}, {160, 0x0930, 0x74, 0x74D0}, {161, 0x0730, 0x74, 0x75F5},
    {162, 0x0630, 0x74, 0x76D2}, {163, 0x0730, 0x74, 0x778E}, {164, 0x0630, 0x74, 0x784A},
    {165, 0x0630, 0x74, 0x78E3}, {166, 0x0730, 0x74, 0x7987}, {167, 0x0310, 0x70, 0x7D47},
};

// The copy loop moves 16-bit words, so the byte count must be even.
struct ColourCopy {
    u32 source, dest, bytes;
};
constexpr ColourCopy EntryColours[] = {
    {0x0604878C, 0x25F00000, 32}, {0x0604814C, 0x25F00600, 96}, {0x0604848C, 0x25F00660, 64},
    {0x060484CC, 0x25F006A0, 64}, {0x060485AC, 0x25F006E0, 64}, {0x060485AC, 0x25F004E0, 64},
    {0x0605CD9C, 0x25F00720, 32},
};

// Calls a routine by its address in the machine's memory; registers that are not given are passed
// as 0.
u32 call(u32 address, u32 r4 = 0, u32 r5 = 0, u32 r6 = 0) {
    return machine()->call(address, r4, r5, r6);
}

void frame_wait() {
    wr32(frame::FrameReady, 1);
    f_06026ce0();
}

u32 sub_state() {
    return rd8(EntrySubState);
}
void set_sub_state(u32 n) {
    wr8(EntrySubState, static_cast<u8>(n));
}
u32 count() {
    return rd32(EnteredCount);
}
u32 cursor() {
    return rd32(EntryCursor);
}
u32 frame_counter() {
    return rd32(GameFrameCounter);
}
// The type of the field decides the width of the access, so the same address sum serves the 32-bit
// radius and the narrower turn values.
template <class T> Word<T> placement(u32 i, Field<T> field) {
    return LetterPlacements + LetterPlacement::Size * i + field;
}
s32 ring_radius(u32 i) {
    return get(placement(i, LetterPlacement::Radius));
}
u32 ring_angle(u32 i) {
    return rd16(placement(i, LetterPlacement::Angle));
}
// The place words hold signed 16.16 x positions. f_060140c4 also asks for place 3 once three
// characters are in, so there must be four of them.
s32 name_place(u32 i) {
    return as_s32(rd32(EntryNamePlaces[i]));
}

// Graphic entry k of the GraphicTable into plane p at a map byte offset.
void put_graphic(u32 p, u32 k, u32 offset, u32 cell_add) {
    const u32 g = GraphicTable + GraphicEntry::Size * k;
    f_06028400(p, rd32(g + GraphicEntry::Block), offset, rd32(g + GraphicEntry::Cell) + cell_add);
}

// A character's voice, or the plain letter sound below 'A'.
void post_letter_voice(u32 ch) {
    if (ch < 65)
        post_sound_request(0xAB1102FF);
    else
        f_0601d5f4(0, rd32(LetterVoices[ch]));
}

// The letter model n, transformed by the top matrix and drawn; the stack is popped.
void draw_letter_model(u32 n) {
    transform_model_vertices(rd32(MainMatrixTop), rd32(LetterVertexLists[n]), MainModelVertices, 4);
    f_06031a28(rd32(LetterPolygons[n]), rd16(LetterTextureBank), 1);
    f_06026df8();
}

// The ring place of letter i on the top matrix: rotated out to its radius, upright again.
void ring_place(u32 i, s32 radius) {
    f_06026e2e(0, as_u32(-0x8000), 0x10000);
    const u32 a = ring_angle(i);
    f_06026f2a(a);
    f_06026e2e(0, as_u32(radius), 0);
    f_06026f2a(as_u32(neg32(as_s32(a))));
}

// Scales the top matrix equally on three axes; 0x10000 leaves the size as it is.
void scale_all(s32 f) {
    f_06026e60(as_u32(f), as_u32(f), as_u32(f));
}

// The nine rotation words of the top matrix times a 16.16 factor.
void scale_rotation(s32 f) {
    const u32 m = rd32(MainMatrixTop);
    for (u32 k = 0; k < 9; ++k) wr32(m + 4 * k, as_u32(fixmul(as_s32(rd32(m + 4 * k)), f)));
}

// The cursor letter's model index for the taken characters: '.' is model 26.
u32 character_model(u8 ch) {
    return ch == '.' ? 26 : static_cast<u32>(ch) - 65;
}

// Must follow each cursor change before f_060145bc runs, because that routine takes
// CursorCharacter and does not look at the cursor index.
void set_cursor_character() {
    wr32(CursorCharacter, rd8(EntryCharacters[cursor()]));
}

} // namespace

// Turns the cursor letter once in every 32 frames and rests it for the others. The angle wraps at
// 16 bits: at count 17 it is 17 * 4096 = 0x11000, which acts as 0x1000, and at 31 it is 0xF000, so
// the turn starts and stops without a jump.
void f_06013e12() {
    const u32 fc = frame_counter();
    if ((fc & 31) > 16) f_06026ede(fc * 4096);
}

// Draws the 29 letters at their resting places. Each f_06026dbc is matched by the pop inside
// draw_letter_model, so the matrix stack is level again after every letter; a path that skips the
// draw would have to pop for itself.
void f_06014360() {
    f_06026e0c();
    for (u32 i = 0; i < EntryLetters; ++i) {
        f_06026dbc();
        ring_place(i, ring_radius(i));
        if (i == cursor()) f_06013e12();
        scale_all(kRingScale);
        draw_letter_model(i);
    }
}

// Draws the characters taken so far in a row at height -0.2 (-13107 in 16.16). The entry,
// read-back and shrink steps all use it, so the name stays in place while the ring changes.
void f_0601416c() {
    f_06026e0c();
    for (u32 i = 0; i < count(); ++i) {
        f_06026dbc();
        f_06026e2e(as_u32(name_place(i)), as_u32(-13107), 0x10000);
        scale_all(kUnitScale);
        draw_letter_model(character_model(rd8(EnteredName + i)));
    }
}

// Shows the letter under the cursor in the next free place of the name. Unlike the other drawing
// routines here it does not call f_06026e0c first, so it builds on the matrix state left by the
// one drawn before it. With three characters taken it uses place 3 and shows delete or end.
void f_060140c4() {
    if (count() > 3) return;
    f_06026dbc();
    f_06026e2e(as_u32(name_place(count())), as_u32(-13107), 0x10000);
    scale_all(kUnitScale);
    f_06013e12();
    draw_letter_model(cursor());
}

// The frame follows the cursor letter by covering half of the remaining angle and radius each
// frame. Both values are kept in memory between frames, which makes the movement smooth when the
// cursor jumps.
void f_0601424c() {
    f_06026e0c();
    f_06026dbc();
    f_06026e2e(0, as_u32(-0x8000), 0x108F5);
    const u32 c = cursor();
    const s32 angle = get(CursorFrameAngle);
    // The sign extension picks the short way round the ring. From 0x1000 to 0xF000 the difference
    // is 0xE000, read as -0x2000, so the frame moves back by 0x1000 to angle 0 and does not travel
    // forward through most of the circle.
    const s32 to_angle = sext16(ring_angle(c) - as_u32(angle)); // a 16-bit signed difference
    const s32 new_angle = add32(angle, to_angle / 2);
    wr16(CursorFrameAngle, static_cast<u16>(as_u32(new_angle)));
    f_06026f2a(as_u32(new_angle));
    const s32 radius = get(CursorFrameRadius);
    // The target lies 524 units outside the letter's own radius. f_06012f80 starts the frame at
    // this same distance, so it does not drift on the first frame.
    const s32 to_radius = add32(sub32(ring_radius(c), radius), 524);
    const s32 new_radius = add32(radius, asr32(to_radius, 1));
    wr32(CursorFrameRadius, as_u32(new_radius));
    f_06026e2e(0, as_u32(new_radius), 0);
    f_06026f2a(as_u32(neg32(new_angle)));
    // One full turn in 32 frames, since 32 << 11 is 0x10000.
    f_06026ede((frame_counter() & 31) << 11);
    scale_all(kUnitScale);
    draw_letter_model(kCursorFrameModel);
}

// Every offset is a per-letter rate multiplied by t, so nothing accumulates and the picture
// depends on ReadBackCounter alone. At t = 0 the formulas give the resting ring, so the scatter
// begins where the entry step left off.
void f_06013e3c() {
    const s32 t = static_cast<s32>(rd16(ReadBackCounter));
    f_06026e0c();
    for (u32 i = 0; i < EntryLetters; ++i) {
        auto word = [&](Field<s32> field) { return get(placement(i, field)); };
        auto turn = [&](u32 k) { return s32{get(placement(i, LetterPlacement::Turns[k]))}; };
        f_06026dbc();
        // The centre of the ring moves by 1310 a frame from its resting height of -0x8000; at t =
        // 25 it is at -18, almost 0.
        f_06026e2e(0, as_u32(sub32(mul32(t, 1310), 0x8000)), 0x10000);
        f_06026f2a(ring_angle(i));
        f_06026e2e(as_u32(mul32(word(LetterPlacement::Scatter[0]), t)),
                   as_u32(sub32(ring_radius(i), mul32(word(LetterPlacement::Scatter[1]), t))),
                   as_u32(mul32(word(LetterPlacement::Scatter[2]), t)));
        f_06026f2a(as_u32(neg32(as_s32(ring_angle(i)))));
        f_06026e94(as_u32(mul32(turn(0), t)));
        f_06026ede(as_u32(mul32(t, turn(1))));
        f_06026f2a(as_u32(mul32(t, turn(2))));
        // The scale begins at the ring's 0.3 and changes by the letter's own step each frame. The
        // factor is applied to the rotation words, so the position set above is kept.
        scale_rotation(add32(mul32(word(LetterPlacement::ScaleStep), t), kRingScale));
        draw_letter_model(i);
    }
}

// The scale factor is t * 983 - 19660, which reaches exactly 0 at t = 20 (983 * 20 = 19660). That
// is why f_06013c20 stops the counter at 20: a higher count would make the letters grow again.
void f_06013fc4() {
    const s32 t = static_cast<s32>(rd16(ReadBackCounter));
    f_06026e0c();
    for (u32 i = 0; i < EntryLetters; ++i) {
        f_06026dbc();
        ring_place(i, ring_radius(i));
        scale_rotation(sub32(mul32(t, 983), kRingScale));
        draw_letter_model(i);
    }
}

// The timer counts frames and is shown in whole seconds: 1200 appears as 20, and 59 already as 0.
void f_0601444c() {
    const s32 timer = get(EntryTimer);
    f_06028430(kPlane3, 456, 24, as_u32(timer / 60));
}

// Maps the low steering byte straight to a ring index, so the cursor follows the wheel's position
// and not its movement.
void f_06014466() {
    wr32(EntryPreviousCursor, cursor());
    const u32 steering = rd16(frame::PadBlock + frame::PadSteering) & 0xFF;
    // The top five bits are inverted, so higher steering values give lower indices: 255 gives 0,
    // 128 gives 16 ^ 31 = 15, and 0 gives 31, which is then limited to 28.
    u32 c = ((steering >> 3) & 31) ^ 31;
    if (c > kLastIndex) c = kLastIndex;
    // With the name full, the range is split in two halves, so delete and end are each reached
    // from one side of the steering.
    if (count() == 3) c = c < 15 ? kDeleteIndex : kLastIndex;
    wr32(EntryCursor, c);
    set_cursor_character();
    if (cursor() != rd32(EntryPreviousCursor)) post_sound_request(0xAB111DFF);
}

// Moves the cursor by one place on every fourth frame while a direction is held. Left wins if both
// bits are set, and the cursor stops at 0 and 28 without wrapping.
void f_0601450c() {
    wr32(EntryPreviousCursor, cursor());
    if ((frame_counter() & 3) == 0) {
        const u32 held = rd16(frame::PadBlock + frame::PadHeld);
        u32 c = cursor();
        if ((held & kLeft) != 0) {
            if (c > 0) --c;
        } else if ((held & kRight) != 0) {
            if (c < kLastIndex) ++c;
        }
        // With three characters taken, a cursor still on a letter is pulled to delete, which
        // leaves indices 27 and 28.
        if (count() == 3 && c < kDeleteIndex) c = kDeleteIndex;
        wr32(EntryCursor, c);
    }
    set_cursor_character();
    if (cursor() != rd32(EntryPreviousCursor)) post_sound_request(0xAB111DFF);
}

// Compares the name with a list of three-byte entries ended by 255. The first two entries replace
// the entered name with one of four substitutes; a later match keeps the name and raises
// SpecialNameFlag for the voice in f_06013b04. ModeCountdown is 180 unless a match supplies its
// own value.
u32 f_0601476c(u32 number_word) {
    wr16(SpecialNameFlag, 0);
    wr32(ModeCountdown, 180);
    u32 i = 0;
    u32 result = 0;
    for (;; ++i) {
        const u32 name = SpecialNames + 3 * i;
        if (rd8(name) == 255) break;
        bool match = true;
        for (u32 k = 0; k < 3; ++k)
            if (rd8(EnteredName + k) != rd8(name + k)) match = false;
        if (!match) continue;
        wr32(ModeCountdown, rd32(SpecialNameCountdowns[i]));
        if (i >= 2) {
            wr16(SpecialNameFlag, 1);
        } else {
            // Each of the first two names owns four substitutes of three bytes, and the low two
            // bits of the frame counter choose one. For i = 1 and a counter ending in 2, the entry
            // is number 6, at byte 18.
            const u32 r = SpecialNameReplacements + 3 * (4 * i + (frame_counter() & 3));
            for (u32 k = 0; k < 3; ++k) wr8(EnteredName + k, rd8(r + k));
            result = rd8(r + 3) == 255 ? 0 : 255;
        }
        // The stored number counts from 1 for a match: entry 2 is stored as 3. Without a match the
        // index of the end mark is stored, which equals the number of the last entry, so the
        // number alone does not prove a match.
        ++i;
        break;
    }
    wr32(number_word, i);
    return result;
}

// The special-name check has to come first, because it may rewrite EnteredName, and the copies
// below must carry the rewritten name. Its result also chooses what follows: sub-state 6 for a
// replaced name, 4 otherwise.
void f_060146d2() {
    wr32(ModeCountdown, 0);
    set_sub_state(f_0601476c(SpecialNameNumber.addr) != 0 ? 6 : 4);
    for (u32 ptr : {RankingEntryPtr.addr, LapBlockPtr.addr}) {
        // A pointer of 0 means there is no record to name and is skipped. Four bytes are copied:
        // three characters and the zero behind them.
        const u32 to = rd32(ptr);
        if (to == 0) continue;
        for (u32 k = 0; k < 4; ++k) wr8(to + k, rd8(EnteredName + k));
    }
}

// Works on new presses, so a held button takes one character. B deletes whatever the cursor shows;
// the other two buttons act on CursorCharacter, which the cursor routine has refreshed earlier in
// the same frame.
void f_060145bc() {
    if ((rd16(frame::PadBlock + frame::PadNew) & kTakeButtons) == 0) return;
    const u32 ch = rd32(CursorCharacter);
    const bool b = (rd16(frame::PadBlock + frame::PadNew) & kB) != 0;
    if (b || ch == kDeleteCode) {
        if (count() > 0) {
            post_sound_request(0xAB1101FF);
            // The count is lowered before the byte is cleared, so count() then names the removed
            // character: with two taken, the count becomes 1 and byte 1 is cleared.
            wr32(EnteredCount, count() - 1);
            wr8(EnteredName + count(), 0);
        } else {
            wr32(EnteredName, 0);
        }
    } else if (ch == kEndCode) {
        f_060146d2();
    } else if (count() < 3) {
        // Three characters leave the cursor on delete and end only, so no fourth is stored.
        wr8(EnteredName + count(), static_cast<u8>(ch));
        wr32(EnteredCount, count() + 1);
        post_letter_voice(ch);
        if (count() == 3) {
            // Moves the cursor to end, so that on the pad the next press finishes the name.
            wr32(EntryCursor, kLastIndex);
            post_sound_request(0xAB111EFF);
        }
    }
}

// Runs the first fly-in step in the same frame, so no frame is left without the ring.
void f_06013930() {
    wr16(FlyInCounter, 32);
    set_sub_state(1);
    f_06013948();
}

// The counter is lowered before drawing, so the steps run from 31 to 0. The extra radius is c *
// 1966 and the spin c * 2048; both are 0 on the last step, where the letters sit exactly as
// f_06014360 draws them, and sub-state 2 follows.
void f_06013948() {
    const s32 c = sub32(get(FlyInCounter), 1);
    wr16(FlyInCounter, static_cast<u16>(as_u32(c)));
    f_06026e0c();
    for (u32 i = 0; i < EntryLetters; ++i) {
        f_06026dbc();
        f_06026e2e(0, as_u32(-0x8000), 0x10000);
        f_06026f2a(ring_angle(i));
        f_06026e2e(0, as_u32(add32(mul32(c, 1966), ring_radius(i))), 0);
        f_06026f2a(as_u32(neg32(as_s32(ring_angle(i)))));
        f_06026ede(shl32(as_u32(c), 11));
        scale_all(kRingScale);
        draw_letter_model(i);
    }
    if (c == 0) set_sub_state(2);
}

// Draws with the cursor of the previous frame, then reads the input. The cursor must be moved
// before f_060145bc takes the character. The entry ends by the end character, by Start or when the
// timer reaches 0, and all three go through f_060146d2.
void f_06013a74() {
    f_06014360();
    f_0601416c();
    f_0601424c();
    f_060140c4();
    f_0601444c();
    if (rd16(frame::PadBlock + frame::PadKind) == kAnalogKind)
        f_06014466();
    else
        f_0601450c();
    f_060145bc();
    if ((rd16(frame::PadBlock + frame::PadNew) & kStart) != 0) f_060146d2();
    if (count() < 4) {
        const s32 timer = sub32(get(EntryTimer), 1);
        wr16(EntryTimer, static_cast<u16>(as_u32(timer)));
        if (timer <= 0) f_060146d2();
    } else {
        f_060146d2();
    }
}

void f_06013ada() {
    wr16(ReadBackCounter, 0);
    set_sub_state(5);
    f_06013b04();
}

// Scatters the ring while the name is spoken one character at a time. Counts 62, 94 and 126 give
// (t - 62) / 32 = 0, 1 and 2, the index of the character.
void f_06013b04() {
    const u32 t = (rd16(ReadBackCounter) + 1u) & 0xFFFF;
    wr16(ReadBackCounter, static_cast<u16>(t));
    f_06013e3c();
    f_0601416c();
    if (t == 62 || t == 94 || t == 126) post_letter_voice(rd8(EnteredName + (t - 62) / 32));
    // 32 frames after the third character, a flagged special name gets its own voice. The sound
    // data is chosen by the range of its number and uploaded before the request that plays from
    // it.
    if (t == 158 && rd16(SpecialNameFlag) != 0) {
        f_06018e70();
        const u32 n = rd32(SpecialNameNumber);
        f_060190b8(n < 37 ? f_06012f50 : n < 68 ? f_06012f58 : f_06012f60);
        f_0601d5f4(0, rd32(SpecialNameVoices[n]) * 256u + 0xAE1000FFu);
    }
}

void f_06013c10() {
    wr16(ReadBackCounter, 0);
    set_sub_state(7);
    f_06013c20();
}

void f_06013c20() {
    const u32 t = rd16(ReadBackCounter);
    if (t < 20) wr16(ReadBackCounter, static_cast<u16>(t + 1));
    f_06013fc4();
    f_0601416c();
}

// Clears planes 1 and 3, then fills in the background, headings, best lap and total, and last
// either the place or the text for no ranking.
void f_06013c58() {
    f_0602853e(kPlane1);
    f_0602853e(kPlane3);
    text_buffer_clear();
    f_0602853e(kPlane1);
    put_graphic(kPlane2, 30, 0, 0);
    put_graphic(kPlane1, 69, 24, 0x7000);
    put_graphic(kPlane1, 70, 3248, 0x7000);
    put_graphic(kPlane1, rd8(RaceVariant) == 1 ? 177 : 71, 3204, 0x7000);
    for (u32 mask : {8u, 16u, 32u}) f_06014884(mask, 0, 0);
    f_060284ae(kPlane3, 3268, 156, f_06005dd4(as_s32(rd32(FirstCarBestLap))));
    const s32 total = get(RaceTotal); // an s32: the limit is a signed minimum
    f_060284ae(kPlane3, 3224, 156, f_06005dd4(total > kRaceTotalCap ? kRaceTotalCap : total));
    if (rd8(RankingFlag) != 0) {
        const u32 place = rd8(RankingPlace);
        // Places count from 0 in memory and from 1 on screen. Places 0 to 2 have graphics 72 to
        // 74; all later ones share 75.
        f_06028430(kPlane3, 260, 48, place + 1);
        put_graphic(kPlane3, 72 + (place < 3 ? place : 3), 268, 0);
    } else {
        const u32 map = rd32(rd32(MapPlaneWriterBases + kPlane3)) + 258;
        for (u32 i = 0;; ++i) {
            const u8 c = rd8(NoRankingText + i);
            if (c == 0) break;
            // Subtracting 0x1000 sets the upper bits of the map word and keeps the character code:
            // 0x41 becomes 0xF041.
            wr16(map + 2 * i, static_cast<u16>(as_u32(sub32(sext8(c), 0x1000))));
        }
    }
}

// Builds the whole screen with the display off and turns it on as the last step before a frame
// wait, so the loading and clearing are not seen.
void f_06012f80() {
    zra2_display_off();
    frame_wait();
    f_06039250(CommandTableBase.addr);
    f_060393fc(0, 0, 0, 351, 223);
    wr32(CommandCountWord, 0);
    wr16(rd32(CommandTableBase), 0x8000);
    for (u32 p : {0u, kPlane1, kPlane2, kPlane3}) f_0602853e(p);
    // The arguments are an AND mask and an OR mask. Interrupt mask bits 0, 1 and 7 are set for the
    // file load, and the second call clears the same three bits (0xFFFFFF7C).
    call(rd32(kBiosChangeMask), 0xFFFFFFFF, 0x83);
    f_06012c3c(NameEntryFileName, CommonTextureData);
    call(rd32(kBiosChangeMask), 0xFFFFFF7C, 0);
    // Count and cursor are reset before the texture registrations below, which start from them.
    wr32(TextureEntryCount, 0);
    wr32(TextureCursor, 8408);
    wr16(LetterTextureBank, 2);
    wr16(TextureBankTable[0], 0);
    register_fixed_textures();
    wr16(TextureBankTable[1], 1);
    alias_fixed_textures();
    for (const Texture& t : LetterTextures)
        f_06007658(t.id, t.size, t.colour, CommonTextureData + t.offset);
    for (const ColourCopy& c : EntryColours)
        for (u32 k = 0; k < c.bytes; k += 2) wr16(c.dest + k, rd16(c.source + k));
    f_06038bd4(16, 4);
    f_06038bd4(0x100, 5);
    f_06038bd4(8, 6);
    f_06013c58();
    // The four starting values belong together: index 15 is the letter P, whose code is 80, and
    // the frame's angle and radius further down are taken from the same ring place.
    wr32(EntryCursor, 15);
    wr32(EntryPreviousCursor, 15);
    wr32(EnteredCount, 0);
    wr32(CursorCharacter, 80);
    wr16(EntryTimer, kEntryFrames);
    wr32(ModeCountdown, 1500);
    set_sub_state(0);
    wr32(EnteredName, 0);
    wr16(CursorFrameAngle, static_cast<u16>(ring_angle(15)));
    wr32(CursorFrameRadius, as_u32(add32(ring_radius(15), 524)));
    wr16(FrontSpriteCount, 0);
    post_sound_request(0xAB1100FF);
    zra2_display_on();
    frame_wait();
}

// Calls the routine of the current sub-state through a table of machine addresses. Start routines
// advance to the next sub-state and run its first step themselves; a sub-state set during the call
// is otherwise acted on in the next frame.
void f_0601389e() {
    call(rd32(EntrySubStateTable[sub_state()]));
    f_06011af4(0, 0x960000, 0x10000, 0x10000, 0x8000, 0x10000, 0);
    f_060078dc();
}

// Gives each routine the four-register form. f_0601476c is written out separately because its
// return value has to be passed back.
#define NAME_ENTRY_ENTRY(a)                                                                        \
    uint32_t entry_##a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {                       \
        return forward<f_##a>(r4, r5, r6, r7);                                                     \
    }
NAME_ENTRY_ENTRY(06012f80)
NAME_ENTRY_ENTRY(0601389e)
NAME_ENTRY_ENTRY(06013930)
NAME_ENTRY_ENTRY(06013948)
NAME_ENTRY_ENTRY(06013a74)
NAME_ENTRY_ENTRY(06013ada)
NAME_ENTRY_ENTRY(06013b04)
NAME_ENTRY_ENTRY(06013c10)
NAME_ENTRY_ENTRY(06013c20)
NAME_ENTRY_ENTRY(06013c58)
NAME_ENTRY_ENTRY(06013e12)
NAME_ENTRY_ENTRY(06013e3c)
NAME_ENTRY_ENTRY(06013fc4)
NAME_ENTRY_ENTRY(060140c4)
NAME_ENTRY_ENTRY(0601416c)
NAME_ENTRY_ENTRY(0601424c)
NAME_ENTRY_ENTRY(06014360)
NAME_ENTRY_ENTRY(0601444c)
NAME_ENTRY_ENTRY(06014466)
NAME_ENTRY_ENTRY(0601450c)
NAME_ENTRY_ENTRY(060145bc)
NAME_ENTRY_ENTRY(060146d2)
#undef NAME_ENTRY_ENTRY
uint32_t entry_0601476c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601476c>(r4, r5, r6, r7);
}

// ---- Screen helpers of the game states ----

namespace {

// One edit of the register image: the dirty word cleared while it is 1, the screens
// selected, the setter, the dirty word set while it is 0.
template <typename Setter> void edit_screens(u32 screens, Setter set) {
    using namespace mem;
    if (rd16(zra2::DirtyFlag) == 1) wr16(zra2::DirtyFlag, 0);
    wr32(zra2::ScreenSelect, screens);
    set();
    if (rd16(zra2::DirtyFlag) == 0) wr16(zra2::DirtyFlag, 1);
}

} // namespace

void f_06014868(u32 screens, u32 x, u32 y) {
    edit_screens(screens, [&] { f_06038794(x, y); });
}

void f_06014884(u32 screens, u32 x, u32 y) {
    edit_screens(screens, [&] { f_0603853c(x, y, 0); });
}

// The table is indexed by position in this list and not by layer mask, so the order of the layers
// must match PriorityTable.
void f_060148a2() {
    static constexpr u32 layers[] = {0x100, 4, 8, 16, 32, 1};
    for (u32 i = 0; i < 6; ++i) f_06038bd4(layers[i], mem::rd8(modes::PriorityTable[i]));
}

void f_0601492c() {
    static constexpr PrioritySet sets[] = {{0x100, 4}, {4, 1}, {8, 5}, {16, 6}, {32, 7}, {1, 0}};
    run_priority_sets<f_06038bd4>(sets);
}

uint32_t entry_06014868(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06014868>(r4, r5, r6, r7);
}
uint32_t entry_06014884(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06014884>(r4, r5, r6, r7);
}
uint32_t entry_060148a2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060148a2>(r4, r5, r6, r7);
}
uint32_t entry_0601492c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601492c>(r4, r5, r6, r7);
}

// ---- Screen priority sets (fixed sequences of the priority-set body) ----

uint32_t entry_060148fc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_060148fc<f_06038bd4>(r4, r5, r6, r7);
}
uint32_t entry_06014994(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06014994<f_06038bd4>(r4, r5, r6, r7);
}

// ---- Display on and off in the register image ----

void f_060149cc() {
    wr16(zra2::Image, static_cast<u16>(rd16(zra2::Image) | 0x8000));
    wr16(zra2::DirtyFlag, 1);
}

void f_060149e0() {
    wr16(zra2::Image, static_cast<u16>(rd16(zra2::Image) & 0x7FFF));
    wr16(zra2::DirtyFlag, 1);
}

uint32_t entry_060149cc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060149cc>(r4, r5, r6, r7);
}
uint32_t entry_060149e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060149e0>(r4, r5, r6, r7);
}

} // namespace kel::vtr
