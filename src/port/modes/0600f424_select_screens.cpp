// Module 0x0600F424..0x06011F92: the select screens. Both pages run inside GameState 13, one
// frame a call, as a chain of sub-states whose handlers stand in a table of the game's data:
// the course page (three courses, 1200 ticks to choose), the scroll-in of the car page, the
// car page (the transmission page of the timed race, the turntable of the untimed one, 1800
// ticks), then the leave-taking: palettes fade, the chosen course's preview shows and the
// countdown runs out into the race set-up. The countdown counts real ticks only, the short
// timers count frames.
//
// The FrontSpriteQueue collects the frame's 2D quadrangles for the frame end. The select
// state follows its sixteenth entry in work RAM, so a quadrangle beyond the sixteenth of a
// frame is dropped rather than written over that state.
// Also used by the core.
#include "port/modes/0600f424_select_screens.h"

#include "port/capture_hooks.h"
#include "port/console_memory.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/0603136e_collision_and_models.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/modes/060088cc_game_states.h"
#include "port/modes/06012f80_name_entry.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

// ---- Car colours of the race ----

// The player's car at +64 (or, for the extra vehicle, one 32-byte row chosen by the course
// and the select screen's row word), the recorded run's car at +256.
void f_06010994() {
    // ColourTableLocation counts units of eight bytes, so a location of 0x100 puts the colour
    // tables 0x800 bytes past the command table's base.
    const u32 base = rd32(CommandTableBase) + 8 * rd32(ColourTableLocation);
    if (rd8(AlternateVehicle) == 0) {
        f_0602761e(base + 64, rd32(RegionCarColours[rd32(CarChoice)]), 192);
    } else {
        // The row is the course's byte plus the row word, and each row is 32 bytes long: row 3
        // starts 96 bytes past the base. The 32-byte copy below therefore fills exactly one row,
        // where an ordinary car takes 192 bytes, or six.
        const u32 row = rd8(AlternateColourSlots[rd32(CourseNumber)]) + rd16(AlternateColourSlot);
        f_0602761e(base + (row << 5), rd32(RegionAlternateColours[rd32(TransmissionChoice)]), 32);
    }
    // This runs for both kinds of vehicle. The recorded run's car number is the byte at offset 1
    // of the run, and its 192 bytes start at +256, exactly where the player's block of 64 + 192
    // bytes ends.
    f_0602761e(base + 256, rd32(RegionCarColours[rd8(RecordedRun + 1)]), 192);
}

// The adapter for callers that pass four register words: it hands them to the typed function
// through forward.
uint32_t entry_06010994(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06010994>(r4, r5, r6, r7);
}

namespace {

constexpr u16 kRight = 0x8000, kLeft = 0x4000, kUp = 0x1000, kStart = 0x0800, kC = 0x0200,
              kB = 0x0100;
constexpr u32 kPlane1 = 4, kPlane2 = 8, kPlane3 = 12;
constexpr u32 kTimeFont = 24, kTextFont = 144;
constexpr u32 kAnalogKind = 16;
constexpr u32 kCoursePageTicks = 1200, kCarPageTicks = 1800;
constexpr u32 kCarConfirmAfter = 1788; // the first 11 ticks of the car page take no C
constexpr u32 kLastCourse = 2;
// Positions beside the turntable are 16.16 fixed point. At a speed of 1.0 a frame, a car starting
// 12.0 away needs twelve frames to reach the middle.
constexpr s32 kSlideStart = 0xC0000; // 12.0 beside the turntable
constexpr s32 kSlideSpeed = 0x10000;
constexpr u32 kHoldOffFrames = 30;
constexpr u32 kFullScale = 0x10000, kUpright = 0x8000;
constexpr u32 kLineScrollTable = 0x25E5F800; // 256 long words
constexpr u32 kLineScrollControl = 0x25F800A4, kLineScrollEnable = 0x25F8009A;
constexpr u32 kColourRam = 0x25F00000;
constexpr u32 kChoicePalettes = kColourRam + 0x460;
constexpr u32 kFadePaletteA = kColourRam + 0x1E0, kFadePaletteB = kColourRam + 0x520;
constexpr u32 kFadeTarget = kColourRam + 0x540, kPreviewPalette = kColourRam + 0x4A0;
constexpr u32 kPreviewMap = 0x25E34000;
constexpr u32 kBackgroundMap = 0x25E75DDC, kLeavingMap = 0x060EFB24;
// Both preview tables are indexed by the course number and hold three entries, so an index must be
// checked against kLastCourse first.
constexpr u32 kPreviewMaps[3] = {0x25E61CEC, 0x25E665D4, 0x25E6A9CC};
constexpr u32 kPreviewBlocks[3] = {0x25E60000, 0x25E609A4, 0x25E61348};
// Blocks of the game's data put straight into the planes.
constexpr u32 kCourseFrameBlock = 0x0605A634, kCarFrameBlock = 0x0605A718;
constexpr u32 kAutomaticBlock = 0x0605A7FC, kManualBlock = 0x0605A8B6;
constexpr u32 kUnitsBlockA = 0x0605A9B8, kUnitsBlockB = 0x0605A9B0; // by the units word
constexpr u32 kAutomaticGears[2] = {0x0605A978, 0x0605A998};
constexpr u32 kManualGears[2] = {0x0605A980, 0x0605A9A0};
constexpr u32 kCarColourBytes = 192, kPictureColourBytes = 32, kPaletteBytes = 64;

u16 pad_new() {
    return rd16(frame::PadBlock + frame::PadNew);
}
u16 pad_held() {
    return rd16(frame::PadBlock + frame::PadHeld);
}
u32 pad_kind() {
    return rd16(frame::PadBlock + frame::PadKind);
}
u32 steering() {
    return rd16(frame::PadBlock + frame::PadSteering) & 0xFF;
}
u32 sub_state() {
    return rd8(TitleSubState);
}
void set_sub_state(u32 s) {
    wr8(TitleSubState, static_cast<u8>(s));
}
s32 countdown() {
    return get(ModeCountdown);
}
void set_countdown(s32 v) {
    wr32(ModeCountdown, as_u32(v));
}
// Lowers the countdown by at most one a call. The leave-taking states rely on this: they compare
// the countdown with exact values such as 171, 153 and 120, which a larger step could jump over.
void tick_countdown() {
    if (is_real_tick()) set_countdown(sub32(countdown(), 1));
}
s32 cursor() {
    return get(SelectCursor);
}
void set_cursor(s32 v) {
    wr32(SelectCursor, as_u32(v));
}
bool untimed_race() {
    return rd8(RaceVariant) != 0;
}
u32 units() {
    return rd32(MessageVariant);
}
u32 frame_counter() {
    return rd32(GameFrameCounter);
}
u32 graphic_cell(u32 n) {
    return rd32(GraphicTable + GraphicEntry::Size * n + GraphicEntry::Cell);
}
// Graphic entry n into plane p at the offset, with its cell number plus the palette bits.
void put_graphic(u32 p, u32 n, u32 offset, u32 palette) {
    // The palette number lands in the top four bits of the cell word: palette 9 adds 0x9000. It is
    // added and not merged, so a carry out of the cell number would change the palette.
    f_06028400(p, rd32(GraphicTable + GraphicEntry::Size * n + GraphicEntry::Block), offset,
               graphic_cell(n) + (palette << 12));
}
// The length is in bytes although the copy moves 16-bit words, so 192 bytes are 96 words. Lengths
// and both addresses should be even.
void copy_words(u32 dest, u32 source, u32 bytes) {
    for (u32 k = 0; k < bytes; k += 2) wr16(dest + k, rd16(source + k));
}
// A word of the game's tables is posted only when it is a request word.
void post_table_word(u32 word) {
    // Both bit 31 and bit 29 must be set. 0xAB1103FF passes, while a zero entry in a table is
    // passed over without posting anything.
    if ((word & 0xA0000000u) == 0xA0000000u) post_sound_request(word);
}
// The blink palette: 3 and 4 every two frames, every frame in the fast blink.
u32 blink_palette(bool fast) {
    // In the slow blink, frames 0 and 1 give 3 and frames 2 and 3 give 4. In the fast blink, even
    // frames give 4 and odd frames give 3.
    const u32 fc = frame_counter();
    if (fast) return (fc & 1) != 0 ? 3 : 4;
    return (fc & 2) != 0 ? 4 : 3;
}
// The car confirm leaves the peripheral kind for the race, except for three kinds.
u16 race_peripheral_code() {
    // The three excepted kinds are stored as 0, the same value the pages test for when they pick
    // the pad's graphics.
    const u16 kind = static_cast<u16>(pad_kind());
    return kind == 225 || kind == 226 || kind == 4 ? 0 : kind;
}
// SlotAColours and SlotBColours hold addresses, so the result is the place to copy colours to and
// not the colours themselves. It follows CurrentSlot, so call it after a turntable step has
// switched slots.
u32 current_slot_colours() {
    return rd32(rd8(CurrentSlot) == 0 ? SlotAColours.addr : SlotBColours.addr);
}

// ---- Queue helpers ----

// The entry the next quadrangle fills, or 0 when the queue is full.
u32 front_sprite_slot() {
    // This only looks the place up and reserves nothing. A caller writes the corners there and
    // then calls front_sprite_push, which advances the count; two lookups without a push between
    // them return the same entry.
    const u32 count = rd16(FrontSpriteCount);
    if (count >= FrontSpriteLimit) return 0;
    return FrontSprites + ((FrontSpriteSize * count) & 0xFFFF);
}
void put_corner(u32 entry, u32 k, s32 x, s32 y) {
    // A corner takes four bytes, x then y, each cut to its low 16 bits.
    const u32 at = entry + FrontSprite::Corners + 4 * k;
    wr16(at, static_cast<u16>(as_u32(x)));
    wr16(at + 2, static_cast<u16>(as_u32(y)));
}
// Bits 32..47 of the 64-bit product.
s32 high16(s32 v, s32 scale) {
    // With both factors in 16.16, dropping 32 bits leaves a whole number: 56.0 times a scale of
    // 1.0 gives 56. The shift rounds down, so small negative products become -1 and not 0.
    return sext16(static_cast<u32>(static_cast<u64>(mul64(v, scale)) >> 32));
}

// Sine and cosine of a 16-bit angle through the game's routine and two port-stack words.
struct SinCos {
    s32 s, c;
};
SinCos sin_cos(u32 angle) {
    // The guard gives the two stack words back when the function returns. The results are read
    // while the return value is being built, which is before the guard is destroyed.
    restore_port_stack guard;
    const u32 words = port_stack_alloc(8);
    f_06027358(angle & 0xFFFF, words, words + 4);
    return {as_s32(rd32(words)), as_s32(rd32(words + 4))};
}

// ---- Turntable helpers ----

constexpr s32 kTurntableY = -0xCCCC, kTurntableZ = 0x63333;
constexpr s32 kPairX = 0x38000, kPairY = -0x10000, kPairZ = 0x6B333;
constexpr u32 kCarParts = 3;

s32 slot_x(u32 slot_address) {
    return as_s32(rd32(slot_address));
}
// Takes levels off the main matrix stack, where a level is 48 bytes. Every path that adds a level
// must take it off again, or the stack pointer drifts from frame to frame.
void pop_main(u32 bytes) {
    wr32(MainMatrixTop, rd32(MainMatrixTop) - bytes);
}
void pop_second(u32 bytes) {
    wr32(SecondMatrixTop, rd32(SecondMatrixTop) - bytes);
}
struct PartOffset {
    u32 x, y, z;
};
// The part number starts at 1, because 0 stands for the body in the model tables. Calling this
// with 0 would index before the first wheel offset.
PartOffset part_offset(u32 k) {
    // The turntable's parts sit at the race's wheel-group offsets.
    const Table<s32> w = race::WheelOffsets[k - 1];
    // The z offset is negated for the turntable, while x and y are used as they stand in the
    // race's table.
    return {rd32(w[0]), rd32(w[1]), as_u32(neg32(get(w[2])))};
}

// Slides both slots by the speed; the current slot's car stops exactly at 0.
void slide_turntable() {
    // Both slots move by the same amount, so the leaving car keeps its distance from the arriving
    // one. A car arriving from 12.0 at -1.0 a frame reaches 0 after twelve calls, when the other
    // one has gone from 0 to -12.0.
    const s32 speed = get(TurntableSpeed);
    wr32(SlotAX, as_u32(add32(slot_x(SlotAX.addr), speed)));
    wr32(SlotBX, as_u32(add32(slot_x(SlotBX.addr), speed)));
    const u32 current = rd8(CurrentSlot) == 0 ? SlotAX.addr : SlotBX.addr;
    // The test depends on the direction: a car moving down has arrived once it is below 1, a car
    // moving up once it is at least 0. At rest, with speed 0 and position 0, the second test also
    // holds and merely writes the zeros again.
    const bool stops = speed < 0 ? slot_x(current) < 1 : slot_x(current) >= 0;
    if (stops) {
        wr32(current, 0);
        wr32(TurntableSpeed, 0);
    }
}

// After a turntable input: the choice, its colours into the current slot, its palette.
void take_turntable_choice(bool palette) {
    // The cursor is the master copy. Its lowest bit gives the transmission, so choice 6 is
    // automatic (0) and choice 7 manual (1).
    const u32 choice = as_u32(cursor());
    wr32(CarChoice, choice);
    wr32(TransmissionChoice, choice & 1);
    // Choices 10 and up have no colours loaded into a slot here. The car drawing skips the same
    // choices.
    if (choice < 10)
        f_0602766c(current_slot_colours(), rd32(RegionCarColours[choice]), kCarColourBytes);
    // This must come after the two writes above, since load_choice_palette reads both CarChoice
    // and TransmissionChoice.
    if (palette) load_choice_palette();
}

// The two data lines of the car choice on the turntable page, or blanks while it moves.
void draw_turntable_texts() {
    // The blanks overwrite the lines of the previous car while the cars slide. They also clear the
    // panel line at 1954, which is why choices up to 9 need not write anything there below.
    if (rd32(TurntableSpeed) != 0) {
        f_060283e0(kPlane3, 1670, 0, SlideBlankText);
        f_060283e0(kPlane3, 1798, 0, SlideBlankText);
        f_060284ae(kPlane3, 1954, kTextFont, PanelBlankText);
        return;
    }
    const u32 choice = rd32(CarChoice);
    f_060283e0(kPlane3, 1670, 0x2000, CarLabelA);
    f_060283e0(kPlane3, 1696, 0x2000, rd32(CarDataLinesA[choice]));
    f_060283e0(kPlane3, 1798, 0x2000, CarLabelB);
    f_060283e0(kPlane3, 1824, 0x2000, rd32(CarDataLinesB[choice]));
    if (choice > 9) {
        // Choices 12 and 13 use the high lines, 10 and 11 the low ones. Any units word other than
        // 1 moves 16 bytes on to the second text: choice 11 with units 0 reads ExtraLinesLow + 16.
        const u32 line = (choice >= 12 ? ExtraLinesHigh : ExtraLinesLow) + (units() != 1 ? 16 : 0);
        f_060284ae(kPlane3, 1954, kTextFont, line);
    }
}

} // namespace

// ---- One frame ----

void f_0600f424() {
    // The state is read once for the texts, before the handler runs, so the texts of a frame
    // belong to the state the frame began in.
    const u32 s = sub_state();
    // The countdown is shown in seconds of 60 ticks: 1200 shows as 20 and 1799 as 29. State 9
    // draws on plane 3 and the earlier states on plane 2.
    if (s < 5 || s == 9)
        f_06028430(s == 9 ? kPlane3 : kPlane2, 328, kTimeFont, as_u32(div32(countdown(), 60)));
    // After the car page, a held view button replaces the music picked on the course page. The
    // lowest matching index wins when several are held, and with none held the earlier choice
    // stays. A set CourseTextFlag turns this off.
    if (s > 9 && rd16(ViewLayoutMark) == 0x8000 && rd8(CourseTextFlag) == 0) {
        for (u32 i = 0; i < 4; ++i) {
            if ((rd16(ViewMasks[i]) & pad_held()) != 0) {
                wr8(MusicChoice, static_cast<u8>(i));
                break;
            }
        }
    }
    if (s >= 9 && s <= 11) {
        if (rd32(frame::RaceKind) != 0) {
            put_graphic(kPlane3, units() == 1 ? 31 : 32, 2212, 5);
        } else {
            // The blanks take the place of the graphic on the frames when Start is not held, so
            // the graphic disappears as soon as the button is released.
            f_060284ae(kPlane3, 2212, kTextFont, SelectBlankText);
            f_060284ae(kPlane3, 2468, kTextFont, SelectBlankText);
            f_060283e0(kPlane3, 2724, 0, SelectBlankText);
        }
    }
    f_06026dbc();
    // The handler is looked up by the current sub-state. A state it sets is dispatched on the next
    // frame, but f_0600ffd0 below already sees it in this one.
    machine()->call(rd32(SelectSubStates[sub_state()]), 0, 0, 0);
    f_0600ffd0();
    // Takes off the 48-byte level that f_06026dbc put on the main matrix stack before the handler.
    // Handlers must leave the stack as they found it.
    pop_main(48);
    f_060078dc();
}

// ---- Course page ----

void f_0600f650() {
    f_0600a026();
    post_sound_request(0xAE0003FF);
    f_06038bd4(16, 7);
    f_06038bd4(8, 6);
    f_06038bd4(256, 5);
    f_06038bd4(32, 3);
    f_06038bd4(4, 1);
    // The counters drive the spin and shrink of the pictures in f_060100a4. Clearing them lets the
    // movement start from the beginning when the player returns here from the car page.
    for (u32 i = 0; i < 4; ++i) wr16(PictureCounters[i], 0);
    copy_words(kChoicePalettes, CoursePageColours, 192);
    // TitleMap is the working buffer: it is filled here and drawn by the next call, so the two
    // must stay in this order.
    f_06028654(kBackgroundMap, TitleMap);
    f_06028400(kPlane3, TitleMap, 0, 0xE000);
    f_0601143e();
    post_sound_request(0xAB1103FF);
    // Sets the cursor to 0 and puts the highlight straight on its target, so the first f_060114ac
    // does not glide in from a position left by another page.
    f_06011494(0);
    f_060114ac(0);
    f_06011094();
    const bool pad = pad_kind() == 0;
    put_graphic(kPlane2, pad ? 36 : 41, 2820, 9);
    put_graphic(kPlane2, pad ? 34 : 38, 2872, 9);
    put_graphic(kPlane2, 46, 3110, 10);
    set_cursor(0);
    set_countdown(kCoursePageTicks);
    set_sub_state(1);
}

void f_0600f794() {
    // The new presses are read once and handed to both the choice and the confirm, so both act on
    // the same input. The blocks and the highlight are drawn first and therefore show a changed
    // choice one frame later.
    const u32 pressed = pad_new();
    f_060114ac(0);
    f_06011094();
    if (pad_kind() == kAnalogKind)
        f_06010238();
    else
        f_060102a8(pressed);
    // This runs after the choice, so a direction and C pressed in the same frame confirm the
    // course just moved to.
    f_060102ea(pressed);
    // The flag follows the held button while this page runs, including the frame of the confirm,
    // and later pages keep that last value. In the timed race it is left untouched.
    if (untimed_race()) wr8(MirrorFlag, (pad_held() & kStart) != 0 ? 1 : 0);
}

void f_0600f822() {
    post_sound_request(0xAB1101FF);
    f_060114ac(0);
    f_06011094();
    // Starts the 120-frame pause of state 3, in which the chosen course blinks fast.
    wr16(SelectTimer, 120);
    set_sub_state(3);
}

void f_0600f870() {
    f_060114ac(0);
    f_06011094();
    // The timer is kept as a signed 16-bit value and counts calls. From 120 it reaches 0 on the
    // 120th call, which moves on.
    const s32 t = sext16(as_u32(get(SelectTimer) - 1));
    wr16(SelectTimer, static_cast<u16>(t));
    if (t < 1) set_sub_state(4);
}

void f_0600f898() {
    text_buffer_clear();
    // The car page's time is loaded here, well before that page opens. The scroll-in states do not
    // tick the countdown, so the page still starts with the full 1800.
    set_countdown(kCarPageTicks);
    wr16(SelectTimer, 20);
    // The word has two uses: in the next state f_060115f0 counts its steps in it, and later it is
    // the column of the incoming strip. Each use starts from 0.
    wr16(TitleStripColumn, 0);
    set_sub_state(sub_state() + 1);
}

void f_0600f8be() {
    // From 20, the first 19 calls spread the lines further apart and the 20th moves on.
    const s32 t = sext16(as_u32(get(SelectTimer) - 1));
    wr16(SelectTimer, static_cast<u16>(t));
    if (t >= 1) {
        f_060115f0();
    } else {
        f_0602853e(kPlane1);
        set_sub_state(sub_state() + 1);
    }
}

// Does nothing but pass one frame; the pictures keep moving meanwhile, since f_0600f424 draws them
// after every handler.
void f_0600f90a() {
    set_sub_state(sub_state() + 1);
}

void f_0600f914() {
    // Resets the line offsets left by the previous state, so the new frame drawn below is not torn
    // apart line by line.
    f_06011678();
    f_06038bd4(8, 7);
    f_06038bd4(0x100, 5);
    f_06038bd4(0x10, 4);
    wr16(TitleStripColumn, 0);
    set(TitleStrip + MapCellBlock::Width, 2);
    // The slide starts at -352.0 in 16.16.
    wr32(TitleSlide, 0xFEA00000);
    f_06014884(16, 0xFEA00000, 0);
    f_06011450();
    set_sub_state(7);
    wr16(TitleStripColumn, 0);
    f_0601155e(0);
}

void f_0600f98c() {
    // Each frame moves the slide 16.0 and the strip two columns. The slide reaches exactly 0 after
    // 352 / 16 = 22 frames, which the equality test below needs: another step size could miss 0
    // and never leave this state.
    const u32 x = rd32(TitleSlide) + 0x100000;
    wr32(TitleSlide, x);
    f_06014884(16, x, 0);
    const u16 column = static_cast<u16>(rd16(TitleStripColumn) + 2);
    wr16(TitleStripColumn, column);
    f_0601155e(column);
    if (rd32(TitleSlide) == 0) set_sub_state(8);
}

// ---- Car page ----

void f_0600f9c6() {
    post_sound_request(0xAE0003FF);
    f_0602853e(kPlane3);
    // 128 bytes are two palettes of 64, one for each transmission. On the turntable
    // load_choice_palette later replaces the one that belongs to the chosen car.
    copy_words(kChoicePalettes, CarPalettes, 128);
    f_06038bd4(32, 7);
    f_06038bd4(8, 6);
    f_06038bd4(256, 5);
    f_06038bd4(16, 4);
    const bool pad = pad_kind() == 0;
    put_graphic(kPlane3, pad ? 37 : 40, 2820, 9);
    put_graphic(kPlane3, pad ? 35 : 39, 2872, 9);
    put_graphic(kPlane3, 46, 3110, 4);
    post_sound_request(0xAB1104FF);
    // The state is set before the first drawing below because the blink and highlight routines
    // read it.
    set_sub_state(9);
    set_cursor(0);
    wr32(TransmissionChoice, 0);
    wr32(CarChoice, 0);
    wr32(SlotAChoice, 0);
    // Slot A starts with choice 0 and slot B with choice 1. Both are under 10, so both cars of the
    // transmission page are drawn.
    wr32(SlotBChoice, 1);
    if (untimed_race()) {
        wr32(SlotAX, 0);
        // The second slot waits 12.0 to the side while slot A stands in the middle.
        wr32(SlotBX, as_u32(kSlideStart));
        wr32(TurntableSpeed, 0);
        wr8(CurrentSlot, 0);
        f_060284ae(kPlane3, 1954, kTextFont, SelectBlankText);
    } else {
        f_06011494(1);
        f_060114ac(1);
    }
    f_06010bc4();
    f_06011eb4();
}

void f_0600fb78() {
    // Drawing comes before input here as well, so the cars and texts show the choice of the
    // previous frame.
    const u32 pressed = pad_new();
    f_06010bc4();
    f_06011eb4();
    if (!untimed_race()) {
        f_060114ac(1);
        if (pad_kind() == kAnalogKind)
            f_06010470();
        else
            f_060103b8(pressed);
    } else {
        draw_turntable_texts();
        if (pad_kind() == kAnalogKind)
            f_06010760();
        else
            f_060104e0(pressed);
    }
    // This must stand before f_06010aa4: a confirm in this frame calls f_06010b54, which picks the
    // voice by RaceKind.
    wr32(frame::RaceKind, (pad_held() & kStart) != 0 ? 1 : 0);
    f_06010aa4(pressed);
}

void f_0600fd54() {
    post_sound_request(0xAB1101FF);
    wr16(ConfirmTimer, 120);
    // In state 11 the chosen blocks blink fast and input is no longer read, while the cars keep
    // turning.
    set_sub_state(11);
    f_06010bc4();
    f_06011eb4();
    if (!untimed_race()) f_060114ac(1);
}

void f_0600fd8a() {
    // Unlike the course page's pause, this one ends only below 0, so a timer of 120 lasts 121
    // calls.
    const s32 t = sext16(as_u32(get(ConfirmTimer) - 1));
    wr16(ConfirmTimer, static_cast<u16>(t));
    f_06010bc4();
    f_06011eb4();
    if (!untimed_race()) f_060114ac(1);
    if (t < 0) {
        f_0602853e(kPlane3);
        f_0602853e(kPlane1);
        set_countdown(20);
        set_sub_state(12);
    }
}

// ---- Leave-taking ----

void f_0600fdfe() {
    // The 20 ticks set on entry end when the countdown falls below 0, on the 21st real tick. It is
    // then reloaded with 180, which the next two states share.
    tick_countdown();
    if (countdown() < 0) {
        post_sound_request(0xAB110DFF);
        set_countdown(180);
        set_sub_state(15);
    }
}

void f_0600fe38() {
    tick_countdown();
    // Nine real ticks after 180. The map is filled and drawn once, because the state changes in
    // the same call.
    if (countdown() == 171) {
        f_06028654(kLeavingMap, TitleMap);
        f_06028400(kPlane1, TitleMap, 0, graphic_cell(29) + 0x9000);
        wr32(PreviewShown, 0);
        set_sub_state(16);
    }
    f_060284ae(kPlane3, 1954, kTextFont, SelectBlankText);
    // The fades step on each call and not on each real tick, so they can run further than the
    // ticks alone would suggest.
    f_06011f1c(kFadePaletteA);
    f_06011f1c(kFadePaletteB);
}

void f_0600fed0() {
    tick_countdown();
    const s32 c = countdown();
    // This state begins at 171, so its first real tick gives 170 and the palette climbs until 154.
    // At 153 the preview takes over.
    if (c > 153) f_06011f92(kFadePaletteB, kFadeTarget);
    if (c == 153) {
        const u32 course = rd32(CourseNumber);
        // The guard keeps the two three-entry preview tables from being read past their end.
        if (course <= kLastCourse) {
            f_0602761e(kPreviewPalette, PreviewPalettes + 32 * course, 32);
            f_06028654(kPreviewMaps[course], kPreviewMap);
            f_06028400(kPlane1, kPreviewBlocks[course], 0, 0x5A00);
        }
    }
    // Drops the remaining 120 ticks at once instead of counting them down.
    if (c == 120) set_countdown(0);
}

// ---- Course pictures and choice ----

void f_0600ffd0() {
    // The pictures are drawn before the mirror counter moves, so a change of the flag alters their
    // width from the next frame.
    for (u32 i = 0; i < 3; ++i) f_060100a4(i);
    const s32 n = get(MirrorCounter);
    if (rd8(MirrorFlag) != 0) {
        // The counter walks between 0 and 12, one step a frame, and indexes PictureWidths in
        // f_060100a4. Letting the button go halfway turns it back from where it stands, without a
        // jump.
        if (n < 12) wr32(MirrorCounter, as_u32(n + 1));
    } else if (n > 0) {
        wr32(MirrorCounter, as_u32(n - 1));
    }
    const u32 s = sub_state();
    if (s < 5 || s == 9) {
        // The text is written every frame, blank or not, so the word vanishes once the flag is
        // cleared.
        const u32 text = rd8(MirrorFlag) != 0 ? MirrorText : SelectBlankText;
        if (s == 9)
            f_060284ae(kPlane3, 1698, kTextFont, text);
        else
            f_060284ae(kPlane2, 2850, kTextFont, text);
    }
}

// Draws one course picture. Until state 5 it stands still and upright at its place; afterwards the
// chosen one drifts and shrinks a little while the others shrink away, all of them turning.
void f_060100a4(u32 i) {
    const bool chosen = rd32(CourseNumber) == i;
    f_0602766c(rd32(PictureColours[i]),
               (chosen ? PictureColoursChosen : PictureColoursOther) + 32 * i, kPictureColourBytes);
    s32 x = get(PicturePlaces[4 * i]);
    s32 y = get(PicturePlaces[4 * i + 1]);
    u32 angle = kUpright;
    s32 scale = kFullScale;
    const u32 s = sub_state();
    if (s >= 5) {
        const Word<u16> counter = PictureCounters[i];
        s32 t = rd16(counter);
        if (chosen) {
            // The counter rises to 30 and then jumps to 32, where it stays. At 32 the angle is -48
            // * 0x800 = -0x18000, which is 0x8000 in 16 bits, so the picture has made one full
            // turn and rests upright.
            t = t >= 30 ? 32 : t + 1;
            wr16(counter, static_cast<u16>(t));
            x = add32(x, mul32(t, get(PictureDrifts[3 * i])));
            y = add32(y, mul32(t, get(PictureDrifts[3 * i + 1])));
            // At the resting value 32 the scale is 65536 - 524 * 32 = 48768, about three quarters.
            scale = sub32(kFullScale, mul32(524, t));
        } else {
            if (t >= 30) return; // shrunk away
            t += 1;
            wr16(counter, static_cast<u16>(t));
            // At the last step, 30, the scale is 65536 - 1835 * 30 = 10486, about a sixth. On the
            // next frame the picture is no longer queued.
            scale = sub32(kFullScale, mul32(1835, t));
        }
        angle = as_u32(mul32(-16 - t, 0x800)) & 0xFFFF;
    }
    // From the leave-taking on, the height is fixed at 150.0 in place of the drifted one.
    if (s >= 12) y = 0x960000;
    // Halves the width and turns it into 16.16 in one shift, then drops the fraction: a width of
    // 63 gives 31.0.
    const u32 half_width = (rd32(PictureWidths[rd32(MirrorCounter)]) << 15) & 0xFFFF0000u;
    f_06011af4(as_u32(x), as_u32(y), half_width, 0x200000, angle, as_u32(scale), 0x101 + i);
}

void f_06010238() {
    // The wheel sets the course directly instead of stepping: below 63 gives course 2, 63 to 126
    // course 1, 127 and above course 0.
    const u32 v = steering();
    const s32 course = v < 63 ? 2 : v < 127 ? 1 : 0;
    set_cursor(course);
    wr8(CourseCursorCopy, static_cast<u8>(course));
    wr32(CourseNumber, as_u32(course));
}

void f_060102a8(u32 pressed) {
    // The cursor stops at both ends and does not wrap. Right is handled before left, so pressing
    // both at course 0 goes to 1 and back, while at course 2 it ends at 1.
    if ((pressed & kRight) != 0 && cursor() < static_cast<s32>(kLastCourse))
        set_cursor(cursor() + 1);
    if ((pressed & kLeft) != 0 && cursor() > 0) set_cursor(cursor() - 1);
    // The copies are written every frame, pressed or not, so CourseNumber cannot drift from the
    // cursor while this page runs.
    wr8(CourseCursorCopy, static_cast<u8>(cursor()));
    wr32(CourseNumber, as_u32(cursor()));
}

void f_060102ea(u32 pressed) {
    tick_countdown();
    // Back is tested first and wins over C in the same frame; it leaves the select screens through
    // GameState.
    if ((pressed & kB) != 0) {
        wr32(GameState, 6);
        return;
    }
    // Going past this line takes either C or a countdown that has run out, so the page confirms
    // the current course by itself when the time is up.
    if (countdown() >= 1 && (pressed & kC) == 0) return;
    post_table_word(rd32(CourseVoices[as_u32(cursor())]));
    set_countdown(0);
    set_sub_state(2);
    // The course's number is the default music. f_0600f424 can still replace it by a held view
    // button unless the text flag below is set.
    wr8(MusicChoice, static_cast<u8>(rd32(CourseNumber)));
    const bool text = !untimed_race() && rd32(ModeIndex) == 0 && (pad_held() & kUp) != 0;
    wr8(CourseTextFlag, text ? 1 : 0);
}

// ---- Transmission page ----

void set_transmission_car_colours(bool manual) {
    // The chosen car gets its own colours and the other one a second set: with automatic chosen,
    // slot A takes row 0 and slot B row 11; with manual, slot A takes row 10 and slot B row 1.
    f_0602766c(rd32(SlotAColours), rd32(RegionCarColours[manual ? 10 : 0]), kCarColourBytes);
    f_0602766c(rd32(SlotBColours), rd32(RegionCarColours[manual ? 1 : 11]), kCarColourBytes);
}

namespace {
void take_transmission() {
    const u32 choice = as_u32(cursor());
    // On this page the car and the transmission are the same number, 0 or 1.
    wr32(TransmissionChoice, choice);
    wr32(CarChoice, choice);
    set_transmission_car_colours(choice != 0);
}
} // namespace

void f_060103b8(u32 pressed) {
    if ((pressed & kRight) != 0 && cursor() < 1) set_cursor(cursor() + 1);
    if ((pressed & kLeft) != 0 && cursor() > 0) set_cursor(cursor() - 1);
    take_transmission();
}

void f_06010470() {
    // The wheel has just two zones here: below 63 is manual, the rest automatic.
    set_cursor(steering() < 63 ? 1 : 0);
    take_transmission();
}

// ---- Turntable page ----

u32 last_selectable_car() {
    // Later tests override earlier ones, so CarUnlockB decides when it is 7 or 15: with A at 7 and
    // B at 15 the result is 13. Values not listed change nothing. Each result is odd, so the cars
    // come in whole automatic and manual pairs.
    const u32 a = rd8(CarUnlockA);
    u32 last = 3;
    if (a == 1 || a == 2 || a == 4) last = 5;
    if (a == 3 || a == 5 || a == 6) last = 7;
    if (a == 7) last = 9;
    const u32 b = rd8(CarUnlockB);
    if (b == 7) last = 11;
    if (b == 15) last = 13;
    return last;
}

void turntable_step(s32 direction, u32 last, u32 start_x) {
    // The speed must point against start_x: direction 1 starts at +12.0 and moves at -1.0. With
    // equal signs the car would not slide in towards the middle.
    wr32(TurntableSpeed, as_u32(direction >= 1 ? -kSlideSpeed : kSlideSpeed));
    s32 c = add32(cursor(), direction);
    // The choice wraps at both ends: with last at 5, a step up from 5 gives 0 and a step down from
    // 0 gives 5.
    if (c > static_cast<s32>(last)) c = 0;
    if (c < 0) c = static_cast<s32>(last);
    set_cursor(c);
    u32 x_word, choice_word;
    // The new car enters in the slot that was not current, and that slot becomes current. The old
    // car stays in its slot and slides out. Callers step only at speed 0, so a slot still sliding
    // is not reused.
    if (rd8(CurrentSlot) == 0) {
        wr8(CurrentSlot, 1);
        x_word = SlotBX.addr;
        choice_word = SlotBChoice.addr;
    } else {
        wr8(CurrentSlot, 0);
        x_word = SlotAX.addr;
        choice_word = SlotAChoice.addr;
    }
    wr32(x_word, start_x);
    wr32(choice_word, as_u32(c));
}

void load_choice_palette() {
    const u32 choice = rd32(CarChoice);
    // Choices 12 and 13 share the palettes of 10 and 11.
    const u32 palette = choice < 12 ? choice : choice - 2;
    copy_words(kChoicePalettes + kPaletteBytes * rd32(TransmissionChoice),
               CarPalettes + kPaletteBytes * palette, kPaletteBytes);
}

u32 f_060104e0(u32 pressed) {
    // Presses during a slide change neither the cursor nor the slots; they are not kept for later.
    if (rd32(TurntableSpeed) == 0) {
        const u32 last = last_selectable_car();
        if ((pressed & kRight) != 0)
            turntable_step(1, last, as_u32(kSlideStart));
        else if ((pressed & kLeft) != 0)
            turntable_step(-1, last, as_u32(-kSlideStart));
    }
    // This runs every frame, after any step, so the colours go into the slot that has just become
    // current. The palette is copied only when a direction was pressed.
    take_turntable_choice((pressed & (kRight | kLeft)) != 0);
    return rd32(CarChoice);
}

u32 f_06010760() {
    const u32 v = steering();
    const s32 hold = get(AnalogHoldOff);
    // A wheel held to one side repeats slowly: a step sets 30, the next 30 frames count that down
    // and the following one steps again. The twelve-frame slide is long over by then.
    if (hold != 0) {
        wr32(AnalogHoldOff, as_u32(hold - 1));
    } else if (rd32(TurntableSpeed) == 0) {
        const u32 last = last_selectable_car();
        // Values 111 to 143 are the rest zone. Below it the choice goes up, above it down.
        if (v < 111) {
            turntable_step(1, last, as_u32(kSlideStart));
            wr32(AnalogHoldOff, kHoldOffFrames);
        } else if (v > 143) {
            turntable_step(-1, last, as_u32(-kSlideStart));
            wr32(AnalogHoldOff, kHoldOffFrames);
        }
    }
    take_turntable_choice(v < 111 || v > 143);
    return rd32(CarChoice);
}

void f_06010a5c(u32 choice) {
    const u32 base = rd32(CommandTableBase) + 8 * rd32(ColourTableLocation);
    // Puts a car's colours in the place at +256 that f_06010994 fills for the recorded run.
    f_0602761e(base + 256, rd32(RegionCarColours[choice]), kCarColourBytes);
}

void f_06010aa4(u32 pressed) {
    tick_countdown();
    // Back leads to the first state of the course page. It stands before the waiting time, so it
    // works from the first frame on.
    if ((pressed & kB) != 0) {
        set_sub_state(0);
        return;
    }
    if (countdown() > static_cast<s32>(kCarConfirmAfter)) return;
    // As on the course page, a countdown that has run out confirms without C.
    if (countdown() > 0 && (pressed & kC) == 0) return;
    wr16(race::ControllerChoice, race_peripheral_code());
    set_countdown(0);
    f_06010b54();
    set_sub_state(10);
    // Choices from 10 up keep their extra line during the blinking; state 15 blanks it later.
    if (rd32(CarChoice) < 10) f_060284ae(kPlane3, 1954, kTextFont, PanelBlankText);
}

void f_06010b54() {
    // RaceKind takes precedence: when set, the voice depends on the units word, otherwise on the
    // transmission.
    if (rd32(frame::RaceKind) != 0)
        post_sound_request(units() == 1 ? 0xAB110AFF : 0xAB110BFF);
    else
        post_table_word(rd32(TransmissionVoices[rd32(TransmissionChoice)]));
}

// Draws both cars of the page, slot B's through the second matrix stack and slot A's through the
// main one. The angle grows by 0x100 a call, so a full turn of 0x10000 takes 256 calls.
void f_06010bc4() {
    s32 xa, xb, y, z;
    if (untimed_race()) {
        wr16(TurntableAngle, static_cast<u16>(rd16(TurntableAngle) + 0x100));
        // The slide must come before the two slot_x reads below, or the cars would be drawn one
        // frame behind.
        slide_turntable();
        f_060111e2();
        xa = slot_x(SlotAX.addr);
        xb = slot_x(SlotBX.addr);
        y = kTurntableY;
        z = kTurntableZ;
    } else {
        // f_06010d94 draws nothing when this word is above 9, so it is set to a value that lets
        // the left car appear.
        wr32(SlotAChoice, 1);
        wr16(TurntableAngle, static_cast<u16>(rd16(TurntableAngle) + 0x100));
        f_06011310();
        xa = -kPairX;
        xb = kPairX;
        y = kPairY;
        z = kPairZ;
    }
    // Opens a 48-byte level for slot B's car. f_06010f04 works inside it and takes off just its
    // own part levels; the pop at the end of this function closes it.
    wr32(SecondMatrixTop, rd32(SecondMatrixTop) + 48);
    f_060270d0();
    set(TurntableJob[0], 1);
    set(TurntableJob[1], xb);
    set(TurntableJob[2], y);
    set(TurntableJob[3], z);
    // The job's address is stored and the job is then called right here, so slot B's car is
    // finished before slot A's is begun. Its four parameters have to be in TurntableJob by then.
    wr32(race::SecondJob, 0x06010F04);
    wr16(SecondKick, 0xFFFF);
    machine()->call(0x06010F04, 0, 0, 0);
    wr32(race::SecondJob, 0);
    f_06010d94(0, as_u32(xa), as_u32(y), as_u32(z));
    wr8(TimerStatus, static_cast<u8>(rd8(TimerStatus) & 0x0F));
    pop_second(48);
}

void f_06010d94(u32 slot, u32 x, u32 y, u32 z) {
    // The return stands before the matrix level is opened, so leaving here keeps the stack
    // balanced. The slot argument only picks the texture bank; whether the car is drawn depends on
    // SlotAChoice.
    if (rd32(SlotAChoice) > 9) return;
    const u32 bank = rd16(TextureBankTable[slot]);
    wr32(MainMatrixTop, rd32(MainMatrixTop) + 48);
    f_06026e0c();
    f_06026e2e(x, y, z);
    f_06026ede(rd16(TurntableAngle));
    // The flag covers the drawing of this car only and has to be cleared before every way out from
    // here on.
    capture::car_polygons = true;
    transform_model_vertices(rd32(MainMatrixTop), rd32(CarModels.vertices), MainModelVertices,
                             rd32(CarModels.vertexCounts));
    f_06031a28(rd32(CarModels.polygons), bank, rd32(CarModels.polygonCounts));
    for (u32 k = 1; k <= kCarParts; ++k) {
        const PartOffset t = part_offset(k);
        // Each part gets a level on top of the car's, so its offset is relative to the turned body
        // and does not add to the previous part's.
        f_06026dbc();
        f_06026e2e(t.x, t.y, t.z);
        transform_model_vertices(rd32(MainMatrixTop), rd32(CarModels.vertices + 4 * k),
                                 MainModelVertices, rd32(CarModels.vertexCounts + 4 * k));
        f_06031a28(rd32(CarModels.polygons + 4 * k), bank, rd32(CarModels.polygonCounts + 4 * k));
        pop_main(k < kCarParts ? 48 : 96); // the last part also pops the car's own level
    }
    capture::car_polygons = false;
}

void f_06010f04() {
    // As with slot A, choices from 10 up draw no car, but the done mark at the end is written
    // either way.
    if (rd32(SlotBChoice) < 10) {
        const u32 bank = rd16(TextureBankTable[rd32(TurntableJob[0])]);
        f_060270f2(rd32(TurntableJob[1]), rd32(TurntableJob[2]), rd32(TurntableJob[3]));
        f_060271a2(rd16(TurntableAngle));
        capture::car_polygons = true;
        transform_model_vertices(rd32(SecondMatrixTop), rd32(CarModels.vertices),
                                 SecondModelVertices, rd32(CarModels.vertexCounts));
        f_06031df4(rd32(CarModels.polygons), bank, rd32(CarModels.polygonCounts));
        for (u32 k = 1; k <= kCarParts; ++k) {
            const PartOffset t = part_offset(k);
            f_06027080();
            f_060270f2(t.x, t.y, t.z);
            transform_model_vertices(rd32(SecondMatrixTop), rd32(CarModels.vertices + 4 * k),
                                     SecondModelVertices, rd32(CarModels.vertexCounts + 4 * k));
            f_06031df4(rd32(CarModels.polygons + 4 * k), bank,
                       rd32(CarModels.polygonCounts + 4 * k));
            // Here the last part pops one level like the others, since the car's own level belongs
            // to the caller.
            pop_second(48);
        }
        capture::car_polygons = false;
    }
    wr16(SecondDone, 0xFFFF);
}

// ---- Page blocks, highlight, strips and wobble ----

void f_06011094() {
    const u32 h = blink_palette(sub_state() == 3);
    const u32 units_word = units();
    const u32 mode = rd32(ModeIndex);
    for (u32 k = 0; k < 3; ++k) {
        // Each course has its own palette pair: courses 0, 1 and 2 rest at 3, 5 and 7, and the
        // chosen one alternates with 4, 6 or 8. In state 3 the fast blink is used.
        const u32 p = as_u32(cursor()) == k ? h + 2 * k : 3 + 2 * k;
        // Both block tables have three entries a course, indexed by the units word here and by the
        // mode below; 28 is the distance between neighbouring courses in the plane.
        f_06028400(kPlane1, rd32(CourseEntryBlocks[3 * k + units_word]), 642 + 28 * k,
                   graphic_cell(26) + p * 0x1000);
        f_06028400(kPlane2, rd32(CourseModeBlocks[3 * k + mode]), 1164 + 28 * k,
                   graphic_cell(28) + p * 0x1000);
    }
}

void f_060111e2() {
    // Before the confirm the palette stays at 3. In state 11 it turns to 4 on even frames, and
    // manual adds 2, which gives 5 and 6.
    const u32 a = sub_state() == 11 && (frame_counter() & 1) == 0 ? 4 : 3;
    const bool manual = rd32(TransmissionChoice) != 0;
    const u32 add = graphic_cell(27) + (manual ? a + 2 : a) * 0x1000;
    const u32 choice = rd32(CarChoice);
    const bool other_units = units() != 0;
    f_06028400(kPlane1, manual ? kManualBlock : kAutomaticBlock, 672, add);
    f_06028400(kPlane1, rd32(CarNameBlocks[2 * choice + (other_units ? 1 : 0)]), 1328, add);
    f_06028400(kPlane1, other_units ? kUnitsBlockB : kUnitsBlockA, 1332, add);
}

void f_06011310() {
    // Both transmissions are drawn, and the one under the cursor blinks: automatic between 3 and
    // 4, manual between 5 and 6. The other keeps 3 or 5.
    const u32 e = blink_palette(sub_state() == 11);
    const u32 base = graphic_cell(27);
    const u32 u = units() == 0 ? 0 : 1;
    const u32 units_block = u == 0 ? kUnitsBlockA : kUnitsBlockB;
    const u32 pa = (cursor() == 0 ? e : 3) * 0x1000;
    f_06028400(kPlane1, kAutomaticBlock, 648, base + pa);
    f_06028400(kPlane1, units_block, 1308, base + pa);
    f_06028400(kPlane1, kAutomaticGears[u], 1304, base + pa);
    const u32 pm = (cursor() == 1 ? e + 2 : 5) * 0x1000;
    f_06028400(kPlane1, kManualBlock, 694, base + pm);
    f_06028400(kPlane1, units_block, 1354, base + pm);
    f_06028400(kPlane1, kManualGears[u], 1350, base + pm);
}

void f_0601143e() {
    f_06028400(kPlane1, kCourseFrameBlock, 14, graphic_cell(27) + 0xD000);
}

void f_06011450() {
    f_06028400(kPlane1, kCarFrameBlock, 16, graphic_cell(27) + 0xE000);
}

void f_06011494(u32 page) {
    set_cursor(0);
    // Uses the target of cursor 0, matching the cursor that was just reset.
    wr32(HighlightX, rd32(HighlightTargets[4 * (page & 0xFFFF)]));
}

void f_060114ac(u32 page) {
    const s32 target = get(HighlightTargets[4 * page + as_u32(cursor())]);
    const s32 x = get(HighlightX);
    // Each call covers half the remaining way: a distance of 64.0 shrinks to 32.0, 16.0 and 8.0.
    // The movement is fast at first and slows towards the target.
    const s32 nx = add32(x, div32(sub32(target, x), 2));
    wr32(HighlightX, as_u32(nx));
    const u32 s = sub_state();
    // During the confirm pauses the highlight is left out on odd frames. The position has already
    // been stored, so the glide goes on while it blinks.
    if ((s == 3 || s == 11) && (frame_counter() & 1) != 0) return;
    const u32 colour = rd16(HighlightColours[page]);
    const u32 y = rd32(HighlightY[page]);
    // The highlight takes three queue entries. With the three course pictures that makes six at
    // most, well within the sixteen of a frame.
    f_060116a8(as_u32(nx), y, kUpright, kFullScale, colour);
    f_06011978(HighlightCornersA.addr, as_u32(nx), y, colour);
    f_06011978(HighlightCornersB.addr, as_u32(nx), y, colour);
}

// Copies two columns of 28 rows from graphic 7 into the strip block and draws them at the same
// column of the plane. Source rows are 88 bytes, or 44 cells, apart, and the cells begin four
// bytes into the block.
void f_0601155e(u32 column) {
    const u32 source =
        rd32(GraphicTable + GraphicEntry::Size * 7 + GraphicEntry::Block) + 2 * column + 4;
    for (u32 r = 0; r < 28; ++r) {
        const u32 to = TitleStrip + MapCellBlock::Cells + 4 * r;
        wr16(to, rd16(source + 88 * r));
        wr16(to + 2, rd16(source + 88 * r + 2));
    }
    // The column wraps at 64 and is doubled into a byte offset, so column 6 is drawn at 12.
    f_06028400(kPlane2, TitleStrip, 2 * (column & 63), graphic_cell(7) + 0xF000);
}

void f_0601164a() {
    wr32(kLineScrollControl, 0x12F2FC00);
    wr16(kLineScrollEnable, 0x0200);
}

void f_060115f0() {
    f_0601164a();
    const u16 c = static_cast<u16>(rd16(TitleStripColumn) + 1);
    wr16(TitleStripColumn, c);
    const u32 shift = as_u32(mul32(c, 0x80000));
    // Even lines move by -shift and odd lines by +shift, which pulls the picture apart. Each call
    // adds 8.0, so after 19 calls the lines stand 152.0 to either side.
    for (u32 i = 0; i < 256; ++i) wr32(kLineScrollTable + 4 * i, (i & 1) == 0 ? 0u - shift : shift);
}

void f_06011678() {
    f_0601164a();
    for (u32 i = 0; i < 256; ++i) wr32(kLineScrollTable + 4 * i, 0);
}

void f_06011e7c() {
    put_graphic(kPlane3, 44, 1214, 4);
    put_graphic(kPlane3, 42, 1158, 4);
}

void f_06011eb4() {
    // The untimed race shows both graphics, the timed one only the graphic of the chosen
    // transmission.
    if (untimed_race())
        f_06011e7c();
    else
        put_graphic(kPlane3, cursor() != 0 ? 44 : 42, 1056, 4);
}

// ---- Palette steps (RGB555, bit 15 dropped) ----

void f_06011f1c(u32 palette) {
    // Lowers a channel by 2 and stops at 0: 3 becomes 1, and 2 or 1 become 0. Without the test the
    // unsigned value would wrap and spill into the other channels. A full 31 is black after 16
    // calls.
    auto down = [](u32 v) { return v < 3 ? 0u : v - 2; };
    for (u32 i = 0; i < 16; ++i) {
        const u32 w = rd16(palette + 2 * i);
        const u32 r = down(w & 31), g = down((w >> 5) & 31), b = down((w >> 10) & 31);
        wr16(palette + 2 * i, static_cast<u16>(r | g << 5 | b << 10));
    }
}

void f_06011f92(u32 palette, u32 target) {
    for (u32 i = 0; i < 16; ++i) {
        const u32 w = rd16(palette + 2 * i);
        const u32 t = rd16(target + 2 * i);
        const u32 tr = t & 31;
        // Only red moves in steps, by one a call; green and blue take the target's value at once.
        // With a target of 20, red 4 becomes 5, while red 25 drops straight to 20.
        const u32 r = (w & 31) + 1 < tr ? (w & 31) + 1 : tr;
        wr16(palette + 2 * i, static_cast<u16>(r | (t & 0x3E0) | (t & 0x7C00)));
    }
}

// ---- FrontSpriteQueue ----

void front_sprite_push(u32 key, u32 flat) {
    // There is no limit check here: the caller must have got a non-zero entry from
    // front_sprite_slot. The corners have to be written before, since the count moves on at the
    // end.
    const u32 count = rd16(FrontSpriteCount);
    const u32 entry = FrontSprites + ((FrontSpriteSize * count) & 0xFFFF);
    wr16(entry + FrontSprite::Key, static_cast<u16>(key));
    wr8(entry + FrontSprite::Mode, 0);
    wr8(entry + FrontSprite::Flat, static_cast<u8>(flat));
    wr16(FrontSpriteCount, static_cast<u16>(count + 1));
}

void f_060116a8(u32 x, u32 y, u32 angle, u32 scale, u32 colour) {
    const u32 entry = front_sprite_slot();
    if (entry == 0) return;
    const SinCos t = sin_cos(angle);
    const s32 s = t.s, c = t.c, d = as_s32(scale);
    const s32 cx = asr32(as_s32(x), 16), cy = asr32(as_s32(y), 16);
    // The rectangle reaches 56 to each side and 30 up and down before scaling. With sine 0 and
    // cosine -1.0 at full scale, the first corner lands at x + 56, y - 30.
    const s32 c56 = mul32(56, c), s56 = mul32(56, s), c30 = mul32(30, c), s30 = mul32(30, s);
    const s32 dx[4] = {sub32(neg32(c56), s30), sub32(c56, s30), add32(c56, s30),
                       add32(neg32(c56), s30)};
    const s32 dy[4] = {sub32(c30, s56), add32(s56, c30), sub32(s56, c30), sub32(neg32(s56), c30)};
    for (u32 k = 0; k < 4; ++k)
        put_corner(entry, k, add32(cx, high16(dx[k], d)), add32(cy, high16(dy[k], d)));
    front_sprite_push(colour, 1);
}

void f_06011978(u32 corners, u32 x, u32 y, u32 colour) {
    const u32 entry = front_sprite_slot();
    if (entry == 0) return;
    const Table<s32> offsets{corners}; // four (x, y) pairs
    for (u32 k = 0; k < 4; ++k) {
        // Offset and position are added before the fractions are dropped, so two halves still make
        // a whole: 0.5 + 10.5 gives 11.
        const s32 cx = add32(get(offsets[2 * k]), as_s32(x));
        const s32 cy = add32(get(offsets[2 * k + 1]), as_s32(y));
        put_corner(entry, k, asr32(cx, 16), asr32(cy, 16));
    }
    front_sprite_push(colour, 1);
}

void f_06011af4(u32 x, u32 y, u32 half_width, u32 half_height, u32 angle, u32 scale, u32 id) {
    const u32 entry = front_sprite_slot();
    if (entry == 0) return;
    const SinCos t = sin_cos(angle);
    const s32 s = t.s, c = t.c, d = as_s32(scale);
    // Half sizes are 16.16, and fixmul keeps the corners in 16.16 until high16 scales them down to
    // whole numbers.
    const s32 a = as_s32(half_width), b = as_s32(half_height);
    const s32 cx = asr32(as_s32(x), 16), cy = asr32(as_s32(y), 16);
    const s32 ex[4] = {sub32(fixmul(c, neg32(a)), fixmul(s, b)), sub32(fixmul(c, a), fixmul(s, b)),
                       sub32(fixmul(c, a), fixmul(s, neg32(b))),
                       sub32(fixmul(c, neg32(a)), fixmul(s, neg32(b)))};
    const s32 ey[4] = {add32(fixmul(c, b), fixmul(s, neg32(a))), add32(fixmul(c, b), fixmul(s, a)),
                       add32(fixmul(c, neg32(b)), fixmul(s, a)),
                       add32(fixmul(c, neg32(b)), fixmul(s, neg32(a)))};
    // The x part is subtracted and the y part added. At sine 0 and cosine -1.0 the first corner is
    // therefore the centre minus both half sizes, which draws the picture unmirrored.
    for (u32 k = 0; k < 4; ++k)
        put_corner(entry, k, sub32(cx, high16(ex[k], d)), add32(cy, high16(ey[k], d)));
    // The flat mark is 0, so f_06011dc0 uses its other command builder and the key carries the
    // picture's id instead of a colour.
    front_sprite_push(id, 0);
}

void f_06011dc0() {
    const u32 count = rd16(FrontSpriteCount);
    for (u32 i = 0; i < count; ++i) {
        const u32 entry = FrontSprites + ((FrontSpriteSize * i) & 0xFFFF);
        // Read anew for each entry, because the pointer is moved on by one command at the end of
        // every round.
        const u32 command = rd32(CommandWritePointer);
        // The command builders take a PolygonSortEntry, whose byte 4 the entry begins with.
        if (rd8(entry + FrontSprite::Flat) != 0) {
            f_060280c4(entry - 4, command);
            wr8(entry + FrontSprite::Flat, 0);
        } else {
            f_060280f8(entry - 4, command);
        }
        wr32(CommandCountWord, rd32(CommandCountWord) + 1);
        wr32(CommandWritePointer, command + Zra1Command::Size);
    }
    // Empties the queue for the next frame. Without it the same entries would be sent again and
    // the sixteen places would soon be used up.
    wr16(FrontSpriteCount, 0);
}

// Makes the register-argument adapter of a function without a result. The two turntable input
// functions return the car choice and are written out below with forward_result.
#define SELECT_ENTRY(a)                                                                            \
    uint32_t entry_##a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {                       \
        return forward<f_##a>(r4, r5, r6, r7);                                                     \
    }
SELECT_ENTRY(0600f424)
SELECT_ENTRY(0600f650)
SELECT_ENTRY(0600f794)
SELECT_ENTRY(0600f822)
SELECT_ENTRY(0600f870)
SELECT_ENTRY(0600f898)
SELECT_ENTRY(0600f8be)
SELECT_ENTRY(0600f90a)
SELECT_ENTRY(0600f914)
SELECT_ENTRY(0600f98c)
SELECT_ENTRY(0600f9c6)
SELECT_ENTRY(0600fb78)
SELECT_ENTRY(0600fd54)
SELECT_ENTRY(0600fd8a)
SELECT_ENTRY(0600fdfe)
SELECT_ENTRY(0600fe38)
SELECT_ENTRY(0600fed0)
SELECT_ENTRY(0600ffd0)
SELECT_ENTRY(060100a4)
SELECT_ENTRY(06010238)
SELECT_ENTRY(060102a8)
SELECT_ENTRY(060102ea)
SELECT_ENTRY(060103b8)
SELECT_ENTRY(06010470)
SELECT_ENTRY(06010a5c)
SELECT_ENTRY(06010aa4)
SELECT_ENTRY(06010b54)
SELECT_ENTRY(06010bc4)
SELECT_ENTRY(06010d94)
SELECT_ENTRY(06010f04)
SELECT_ENTRY(06011094)
SELECT_ENTRY(060111e2)
SELECT_ENTRY(06011310)
SELECT_ENTRY(0601143e)
SELECT_ENTRY(06011450)
SELECT_ENTRY(06011494)
SELECT_ENTRY(060114ac)
SELECT_ENTRY(0601155e)
SELECT_ENTRY(060115f0)
SELECT_ENTRY(0601164a)
SELECT_ENTRY(06011678)
SELECT_ENTRY(060116a8)
SELECT_ENTRY(06011978)
SELECT_ENTRY(06011af4)
SELECT_ENTRY(06011dc0)
SELECT_ENTRY(06011e7c)
SELECT_ENTRY(06011eb4)
SELECT_ENTRY(06011f1c)
SELECT_ENTRY(06011f92)
#undef SELECT_ENTRY

uint32_t entry_060104e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060104e0>(r4, r5, r6, r7);
}
uint32_t entry_06010760(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06010760>(r4, r5, r6, r7);
}

} // namespace kel::vtr
