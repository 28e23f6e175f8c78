// Module 0x0601D5F4..0x0601E26C: sound requests and voice cues. The driver takes a request
// from the mailbox at a sound tick and empties it; the game writes the mailbox only after
// reading it empty, or after giving up on it.
// Also used by the core and the race.
#include "port/modes/0601d5f4_sound_requests.h"

#include "port/console_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/06034f08_runtime_library.h"
#include "port/core/core_ram.h"
#include "port/modes/0601ab8c_best_records.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005174_view_and_hud.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/sound_system.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

// Sends request words to the sound driver, times the spoken lap cues and draws the race's time
// panels. Requests meet at f_0601db84, which runs the driver until the mailbox is empty or, on a
// time-out, sets SoundOffFlag and so silences later requests. At a lap, f_0601d7d0 posts a cue and
// loads DelayedCueTimer, which f_0601d9b0 counts down to a second cue chosen by course and
// CueIndex. The panels pass their times through one shared digit block, and f_0601e100 must lay
// out the panel before the other routines update it.
bool sound_off() {
    return rd32(SoundOffFlag) != 0;
}

// Posts a word taken from a game table: only request words (bits 0xA0000000 both set).
void post_table_word(u32 word) {
    if ((word & 0xA0000000u) == 0xA0000000u) post_sound_request(word);
}

} // namespace

// The driver is run from inside the loop, since waiting without a tick would never see the word
// taken. The tick comes before the first read, so even an empty mailbox costs one sound tick. The
// result is 0 when the mailbox is free, or the word still stuck in it.
u32 f_0601db84() {
    Machine& m = *machine();
    u32 word = 0;
    for (u32 i = 0; i < kMailboxPolls; ++i) {
        sound_field_tick(m.sound);
        word = rd32(SoundMailboxWord);
        if (word == 0) return 0;
    }
    wr32(SoundOffFlag, 1);
    return word;
}

// Requests are dropped without notice while sound is off. The flag is tested before the wait, so
// the request that meets the time-out is still written and later ones are not.
void post_sound_request(u32 word) {
    if (sound_off()) return;
    f_0601db84(); // after a time-out the word still replaces the untaken one
    wr32(SoundMailboxWord, word);
    wr32(SoundMailboxCopy, word);
}

// The slot holds the last word sent, so repeating a setting costs no wait. The result is the type
// when nothing changed, otherwise what f_0601db84 gave. There is no sound-off test here;
// f_0601d5f4 makes it first.
u32 send_sound_command_if_changed(u32 type, u32 slot, u32 word) {
    if (rd32(slot) == word) return type;
    const u32 r = f_0601db84();
    wr32(slot, word);
    wr32(SoundMailboxCopy, word);
    wr32(SoundMailboxWord, word);
    return r;
}

u32 f_0601d5f4(u32 type, u32 value) {
    if (sound_off()) return 0;
    switch (type) {
    case 0:
    case 15: post_table_word(value); return 0;
    case 1:
        // The value lands in bits 8 to 15: 5 gives 0xA07005FF. A value above 255 would carry into
        // the bits that select the command.
        return send_sound_command_if_changed(type, SoundSlotEngine.addr,
                                             (value << 8) + 0xA07000FFu);
    case 2:
        return send_sound_command_if_changed(type, SoundSlotGroup1.addr,
                                             (value << 8) + 0xA17000FFu);
    case 3:
        return send_sound_command_if_changed(type, SoundSlotGroup2.addr,
                                             (value << 8) + 0xA27000FFu);
    case 4: return send_sound_command_if_changed(type, SoundSlotMixer.addr, value);
    case 5:
        return send_sound_command_if_changed(type, SoundSlotGroup3.addr,
                                             (value << 8) + 0xA37000FFu);
    default: return 0;
    }
}

// Nothing happens while figure minus laps is above the window: with a figure of 20 and a window of
// 8, the index first moves at 12 laps.
void step_voice_cue_index(u32 figure, u32 car, u32 window, bool reset) {
    const s32 laps = as_s32(rd32(car + FlowCar::Laps));
    if (sub32(as_s32(figure), laps) > as_s32(window)) return;
    // The first call inside the window arms the cue and leaves the index alone or zeroes it; later
    // calls count up. With ModeIndex 0 it is not armed here, so each call inside the window
    // counts.
    if (rd8(CueArming) == 0 && rd32(ModeIndex) != 0) {
        wr8(CueArming, 1);
        if (reset) wr16(CueIndex, 0);
    } else {
        wr16(CueIndex, static_cast<u16>(rd16(CueIndex) + 1));
    }
}

void f_0601d7d0() {
    const u32 course = rd32(CourseNumber);
    const u32 car = rd32(ViewedCar);
    // The table has three figures per course: course 1 with ModeIndex 2 reads entry 5.
    const s32 t = as_s32(rd32(LapCueTable[3 * course + rd32(ModeIndex)]));
    const s32 laps = as_s32(rd32(car + FlowCar::Laps));
    // FinalLapFlag makes the final-lap cue play once, even if this runs again at the same lap
    // count.
    const bool final_lap = laps == sub32(as_s32(rd32(LapsToRun)), 1) && rd32(FinalLapFlag) == 0;
    // This variant leaves CueIndex and DelayedCueTimer alone, because f_0601d9b0 returns at once
    // for it.
    if (rd8(RaceVariant) == 1) {
        if (final_lap) {
            post_sound_request(0xAE1121FF);
            wr16(VoiceCueTimer, 80);
            wr32(FinalLapFlag, 1);
        } else {
            post_sound_request(0xAE1146FF);
        }
        return;
    }
    if (course == 0)
        step_voice_cue_index(as_u32(t), car, 8, true);
    else if (course == 1)
        step_voice_cue_index(as_u32(t), car, 4, false);
    else if (course == 2)
        step_voice_cue_index(as_u32(t), car, 2, false);
    // The first half is tested before the final lap, so a final lap that falls in the first half
    // gets this cue and leaves FinalLapFlag clear. With t = 20 the first half lasts up to 9
    // completed laps.
    if (add32(laps, 1) <= div32(t, 2)) {
        post_sound_request(0xAE1126FF);
        wr16(VoiceCueTimer, 1200);
        wr16(DelayedCueTimer, 20);
    } else if (final_lap) {
        post_sound_request(0xAE1121FF);
        // The second cue waits 80 ticks here instead of 20, leaving the final-lap announcement
        // time to finish.
        wr16(DelayedCueTimer, 80);
        wr16(VoiceCueTimer, 80);
        wr32(FinalLapFlag, 1);
    } else {
        post_sound_request(0xAE1127FF);
        wr16(VoiceCueTimer, 1200);
        wr16(DelayedCueTimer, 20);
    }
}

namespace {

struct DelayedCue {
    u32 course;
    u16 index;
    u32 word; // 0: nothing spoken
    u16 hold;
};

// The cues of the delayed-cue timer by course and cue index; an index not listed speaks
// nothing and holds the voice for 100 frames on courses 0 and 1.
constexpr DelayedCue kDelayedCues[] = {
    {0, 1, 0xAE1129FF, 40}, {0, 2, 0xAE112BFF, 40}, {0, 4, 0xAE112BFF, 40}, {0, 6, 0xAE112BFF, 40},
    {0, 3, 0xAE112AFF, 20}, {0, 5, 0xAE112CFF, 20}, {1, 1, 0xAE112BFF, 40}, {1, 3, 0xAE112BFF, 40},
    {1, 6, 0xAE112DFF, 40}, {2, 8, 0xAE112FFF, 40},
};

void speak_delayed_cue() {
    const u32 course = rd32(CourseNumber);
    const u16 index = rd16(CueIndex);
    // Both course and index must match, and the first match ends the search.
    for (const DelayedCue& c : kDelayedCues) {
        if (c.course != course || c.index != index) continue;
        wr16(VoiceCueTimer, c.hold); // also while sound is off and the post is dropped
        post_sound_request(c.word);
        return;
    }
    // On course 2 an unlisted index leaves VoiceCueTimer as it was.
    if (course == 0 || course == 1) wr16(VoiceCueTimer, 100);
}

} // namespace

void f_0601d9b0() {
    if (rd8(RaceVariant) == 1 || !is_real_tick()) return;
    const u16 timer = rd16(DelayedCueTimer);
    // One timer serves two cues. While StartCueFlag is 1 it belongs to the start cue below, so it
    // drops once per tick in either case. A timer of 20 speaks on the 20th tick.
    if (timer != 0 && rd8(StartCueFlag) != 1) {
        wr16(DelayedCueTimer, static_cast<u16>(timer - 1));
        if (timer == 1) speak_delayed_cue();
    }
    if (rd8(StartCueFlag) == 1) {
        // The start cue needs a timer of at least 1 when its flag is set, since 0 would wrap to
        // 65535.
        const u16 t = rd16(DelayedCueTimer);
        wr16(DelayedCueTimer, static_cast<u16>(t - 1));
        if (t == 1) {
            wr8(StartCueFlag, 0);
            wr16(DelayedCueTimer, 0);
            wr16(VoiceCueTimer, 40);
            post_sound_request(0xAE1120FF);
        }
    }
}

// ---- Race HUD panels ----
// Map plane 2 (plane argument 8) holds the panels and the message line. Times are
// hundredths of a second; the shown times stop at 9'59"99.

namespace {

constexpr u32 kHudPlane = 8;
constexpr u32 kShownTimeCap = 599999;
// The palette number sits in the top four bits of a cell word and is added to the graphic's base
// cell: 9 becomes 0x9000.
constexpr u32 kPalette8 = 0x8000, kPalette9 = 0x9000, kPalette10 = 0xA000;
constexpr u32 kDigitFontEntry = 85;

u32 graphic_block(u32 entry) {
    return rd32(GraphicTable + GraphicEntry::Size * entry + GraphicEntry::Block);
}
u32 graphic_cell(u32 entry) {
    return rd32(GraphicTable + GraphicEntry::Size * entry + GraphicEntry::Cell);
}
void put_hud_graphic(u32 entry, u32 offset, u32 palette) {
    f_06028400(kHudPlane, graphic_block(entry), offset, graphic_cell(entry) + palette);
}
// The entry at a byte offset of the GraphicTable, with palette 10.
void draw_hud_graphic(u32 entry_offset, u32 offset) {
    // Byte offset 8 * 79 becomes entry 79.
    put_hud_graphic(entry_offset / 8, offset, kPalette10);
}
void draw_hud_digits(u32 offset, u32 palette) {
    f_06028400(kHudPlane, DigitBlock, offset, graphic_cell(kDigitFontEntry) + palette);
}
void digits(u32 time, u32 offset, u32 palette) {
    // The digit block is shared, so a time must be drawn before the next one is converted.
    f_0601e26c(time);
    draw_hud_digits(offset, palette);
}
u32 capped(u32 time) {
    return time > kShownTimeCap ? kShownTimeCap : time;
}
// Two calls on, two off.
bool blink_record_text() {
    const u32 b = (rd8(RecordBlink) + 64u) & 0xFF;
    wr8(RecordBlink, static_cast<u8>(b));
    return (b & 0x80) != 0;
}
bool race_kind_1() {
    return rd32(frame::RaceKind) == 1;
}
u32 split_index() {
    return unsigned_modulo(rd32(SplitCheckpoints), rd32(FirstCarCheckpoints) - 1);
}

} // namespace

void f_0601e26c(u32 time) {
    // The eight characters come back as bytes and are widened to halfword cells, at the places
    // DigitBlockLayout::Cells gives for them.
    const u32 cells = f_06005dd4(as_s32(time));
    wr32(DigitString, cells);
    for (u32 k = 0; k < 8; ++k) wr16(DigitBlock + DigitBlockLayout::Cells[k], rd8(cells + k));
}

void f_0601ddf6() {
    f_060284ae(kHudPlane, 1986, 144, PanelBlankText);
    f_060284ae(kHudPlane, 2242, 144, PanelBlankText);
    // The third row is written straight into the map, whose address is found through two pointers.
    // The rows start 256 bytes apart: 1986, 2242 and 2498.
    const u32 map = rd32(rd32(MapPlaneWriterBases + kHudPlane)) + 2498;
    for (u32 i = 0;; ++i) {
        const u8 c = rd8(PanelBlankText + i);
        if (c == 0) break;
        // Subtracting 0x2000 sets the top bits to 0xE000, so a byte 0x20 becomes cell 0xE020. The
        // zero byte is the one thing that ends the loop.
        wr16(map + 2 * i, static_cast<u16>(as_u32(sub32(sext8(c), 0x2000))));
    }
}

void f_0601e100() {
    if (race_kind_1()) {
        f_0602761e(0x25F00100, RecordPanelColours, 32);
        put_hud_graphic(rd32(MessageVariant) == 1 ? 31 : 32, 196, kPalette8);
        put_hud_graphic(79, 962, kPalette9);
        put_hud_graphic(80, 1218, kPalette9);
        put_hud_graphic(82, 1474, kPalette9);
        f_0601ab8c();
        // Each time starts 130 bytes after its label: 962 and 1092, 1218 and 1348, 1474 and 1604.
        // The running time starts at zero, and f_0601de50 redraws it in the same cells.
        digits(rd32(HudBestLap), 1092, kPalette9);
        digits(rd32(HudBestTotal), 1348, kPalette9);
        digits(0, 1604, kPalette9);
    } else {
        f_0602761e(0x25F00100, 0x0604892C, 32);
        put_hud_graphic(2, 836, kPalette8);
        put_hud_graphic(78, 1734, kPalette8);
    }
    wr8(SplitActive, 0);
}

void f_0601de50() {
    digits(capped(rd32(RaceTime) * 5u), 1604, kPalette9);
    const u32 best = rd32(FirstCarBestLap);
    // The lap test keeps a value present before the first completed lap from becoming a record.
    // HudBestLap is not updated here, so the comparison stays true and the new record goes on
    // blinking.
    if (best < rd32(HudBestLap) && as_s32(rd32(FirstCarLaps)) >= 1) {
        wr32(record_block(rd32(CourseNumber), rd32(frame::RaceKind)) + RecordBlock::BestLap, best);
        draw_hud_graphic(8 * 79, 962);
        if (blink_record_text())
            f_060283e0(kHudPlane, 1090, 0xE000, PanelBlankText);
        else
            digits(best, 1092, kPalette10);
    }
}

void f_0601dbb8() {
    // Blink and frame counters below count ticks, so in-between subframes must not reach them.
    if (subframe_active() && machine()->subframeIndex != 0) return;
    // The wrong-way case blanks the message rows but leaves the split's counters alone, so an open
    // split carries on afterwards where it stopped.
    if (rd32(WrongWayAtCheckpoint) != 0) {
        f_0601ddf6();
        return;
    }
    const bool trigger = (rd32(RaceFinished) & 1) != 0 || ((rd32(ExtensionDisplayTimer) & 1) != 0 &&
                                                           (rd8(FirstCarStateByte3) & 8) == 0);
    // A trigger opens the display when it is closed. While one is running, further triggers
    // neither restart it nor replace its time.
    if (rd8(SplitActive) == 0 && trigger) {
        wr8(SplitActive, 1);
        wr16(SplitFrames, 160);
        wr8(SplitBlink, 0);
        const u32 split = rd32(SectionTime);
        wr32(SplitTime, split);
        const bool course2 = rd32(CourseNumber) == 2;
        // This count must be stored before split_index is called, because that function reads it.
        wr32(SplitCheckpoints, course2 ? 6 : 3);
        const Table<u32> records = course2 ? CheckpointRecords2 : CheckpointRecords;
        const Word<u32> slot = records[split_index()];
        wr32(SplitRecord, rd32(slot));
        wr8(SplitPalette, 9);
        // A faster split replaces the stored record at once, so the record shown beside it is
        // already the new one, and palette 10 marks it. An equal time does not count.
        if (split < rd32(SplitRecord)) {
            wr8(SplitPalette, 10);
            wr32(SplitRecord, split);
            wr32(slot, split);
        }
    }
    if (rd8(SplitActive) == 0) return;
    // The step of 48 modulo 256 repeats after 16 calls. Four of those values, 192, 208, 224 and
    // 240, blank the rows, so the text shows for 12 calls out of 16.
    const u32 blink = (rd8(SplitBlink) + 48u) & 0xFF;
    wr8(SplitBlink, static_cast<u8>(blink));
    if (blink >= 192) {
        f_0601ddf6();
    } else {
        const u32 digit_cells = graphic_cell(kDigitFontEntry);
        f_06028400(kHudPlane, CheckpointLabels + 14 * split_index(), 1992, digit_cells + kPalette9);
        f_06028400(kHudPlane, graphic_block(81), 2114,
                   graphic_cell(82) + rd8(SplitPalette) * 0x1000u);
        put_hud_graphic(82, 2370, kPalette9);
        digits(rd32(SplitRecord), 2244, kPalette9);
        digits(capped(rd32(SplitTime)), 2500, kPalette9);
    }
    const u32 left = (rd16(SplitFrames) - 1u) & 0xFFFF;
    wr16(SplitFrames, static_cast<u16>(left));
    // The clearing comes after the drawing, so the last call leaves the rows blank. Counting the
    // opening call, that is the 160th.
    if (left == 0) {
        wr8(SplitActive, 0);
        f_0601ddf6();
    }
}

void f_0601df88() {
    const u32 best = rd32(FirstCarBestLap);
    // The new best lap is shown steadily in palette 10, while a new best total blinks below. This
    // routine changes the display and stores neither record.
    if (best < rd32(HudBestLap)) {
        put_hud_graphic(79, 962, kPalette10);
        digits(best, 1092, kPalette10);
    }
    const u32 total = rd32(GoalTotal);
    digits(total, 1604, kPalette9);
    if (total < rd32(HudBestTotal)) {
        put_hud_graphic(80, 1218, kPalette10);
        digits(capped(total), 1604, kPalette9);
        // Adding 64 modulo 256 sets bit 7 for two calls out of four. HudBestTotal keeps the old
        // value, so the blinking goes on.
        const u32 b = (rd8(RecordBlink) + 64u) & 0xFF;
        wr8(RecordBlink, static_cast<u8>(b));
        if ((b & 0x80) != 0)
            f_060283e0(kHudPlane, 1346, 0xE000, PanelBlankText);
        else
            digits(capped(total), 1348, kPalette10);
    }
}

uint32_t entry_0601e26c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601e26c>(r4, r5, r6, r7);
}
uint32_t entry_0601ddf6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601ddf6>(r4, r5, r6, r7);
}
uint32_t entry_0601e100(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601e100>(r4, r5, r6, r7);
}
uint32_t entry_0601de50(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601de50>(r4, r5, r6, r7);
}
uint32_t entry_0601dbb8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601dbb8>(r4, r5, r6, r7);
}
uint32_t entry_0601df88(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601df88>(r4, r5, r6, r7);
}

// This entry and the next use forward_result because their routines return a word to the caller.
uint32_t entry_0601db84(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601db84>(r4, r5, r6, r7);
}
uint32_t entry_0601d5f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601d5f4>(r4, r5, r6, r7);
}
uint32_t entry_0601d7d0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601d7d0>(r4, r5, r6, r7);
}
uint32_t entry_0601d9b0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601d9b0>(r4, r5, r6, r7);
}

} // namespace kel::vtr
