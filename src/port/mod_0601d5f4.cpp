// Module 0x0601D5F4..0x0601E26C: sound requests and voice cues. The driver takes a request
// from the mailbox at a sound tick and empties it; the game writes the mailbox only after
// reading it empty, or after giving up on it.
#include "port/mod_0601d5f4.h"

#include "port/console_memory.h"
#include "port/thunks.h"
#include "port/work_ram.h"
#include "vtr/machine.h"
#include "vtr/sound_system.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

// Passes request words to the sound driver through a one-word mailbox and times the voice cues
// with counters in work RAM. Both post_sound_request and f_0601d5f4 wait in f_0601db84 for the
// mailbox to empty; a wait that times out sets SoundOffFlag, and later requests are then dropped.
// f_0601d7d0 chooses a cue from the laps done and loads the timers. f_0601d9b0 then counts
// DelayedCueTimer down and speaks the cue selected by course and CueIndex.
bool sound_off() {
    return rd32(SoundOffFlag) != 0;
}

// Posts a word taken from a game table: only request words (bits 0xA0000000 both set).
void post_table_word(u32 word) {
    if ((word & 0xA0000000u) == 0xA0000000u) post_sound_request(word);
}

} // namespace

u32 f_0601db84() {
    Machine& m = *machine();
    u32 word = 0;
    for (u32 i = 0; i < kMailboxPolls; ++i) {
        // The tick runs the sound side inside the loop, so the mailbox can be emptied while the
        // caller waits. It comes before the first read, so even an empty mailbox costs one sound
        // tick.
        sound_field_tick(m.sound);
        word = rd32(SoundMailboxWord);
        if (word == 0) return 0;
    }
    wr32(SoundOffFlag, 1);
    return word;
}

void post_sound_request(u32 word) {
    if (sound_off()) return;
    f_0601db84(); // after a time-out the word still replaces the untaken one
    wr32(SoundMailboxWord, word);
    wr32(SoundMailboxCopy, word);
}

u32 send_sound_command_if_changed(u32 type, u32 slot, u32 word) {
    // The slot keeps the last word sent, so repeating a setting does not occupy the mailbox again.
    // The result is the type when nothing was sent, otherwise the result of the wait.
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
    // The value goes in above the low byte: 3 gives 0xA07003FF. A value over 255 would carry into
    // the bits that select the command.
    case 1: return send_sound_command_if_changed(type, SoundSlotEngine, (value << 8) + 0xA07000FFu);
    case 2: return send_sound_command_if_changed(type, SoundSlotGroup1, (value << 8) + 0xA17000FFu);
    case 3: return send_sound_command_if_changed(type, SoundSlotGroup2, (value << 8) + 0xA27000FFu);
    case 4: return send_sound_command_if_changed(type, SoundSlotMixer, value);
    case 5: return send_sound_command_if_changed(type, SoundSlotGroup3, (value << 8) + 0xA37000FFu);
    default: return 0;
    }
}

void step_voice_cue_index(u32 figure, u32 car, u32 window, bool reset) {
    const s32 laps = as_s32(rd32(car + FlowCar::Laps));
    // Nothing changes until the laps come within the window of the figure: with figure 20 and
    // window 8, 11 laps still return here and 12 go on.
    if (sub32(as_s32(figure), laps) > as_s32(window)) return;
    // With a non-zero ModeIndex the first call that gets here only arms, and later calls step the
    // index. With ModeIndex 0 every such call steps it.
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
    // Each course has three words of 4 bytes, picked by ModeIndex: course 1 with mode 2 reads
    // offset 20.
    const s32 t = as_s32(rd32(LapCueTable + 12 * course + 4 * rd32(ModeIndex)));
    const s32 laps = as_s32(rd32(car + FlowCar::Laps));
    const bool final_lap =
        laps == sub32(static_cast<s32>(rd16(LapsToRun)), 1) && rd32(FinalLapFlag) == 0;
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
    // This test comes before the final-lap one. With t = 10, laps 0 to 4 end here and FinalLapFlag
    // stays as it was.
    if (add32(laps, 1) <= div32(t, 2)) {
        post_sound_request(0xAE1126FF);
        wr16(VoiceCueTimer, 1200);
        // Hands over to f_0601d9b0, which looks up the index stepped above when the count runs
        // out.
        wr16(DelayedCueTimer, 20);
    } else if (final_lap) {
        post_sound_request(0xAE1121FF);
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
    for (const DelayedCue& c : kDelayedCues) {
        if (c.course != course || c.index != index) continue;
        wr16(VoiceCueTimer, c.hold); // also while sound is off and the post is dropped
        post_sound_request(c.word);
        return;
    }
    // On course 2 an index without a cue leaves VoiceCueTimer untouched.
    if (course == 0 || course == 1) wr16(VoiceCueTimer, 100);
}

} // namespace

void f_0601d9b0() {
    // Counting on real ticks only keeps the delays the same length however many sub-frames call
    // this.
    if (rd8(RaceVariant) == 1 || !is_real_tick()) return;
    const u16 timer = rd16(DelayedCueTimer);
    // One timer serves two uses: StartCueFlag at 1 sends it to the block below, and otherwise 0
    // means idle. The action falls on the step from 1 to 0, so a load of 20 speaks on the
    // twentieth real tick.
    if (timer != 0 && rd8(StartCueFlag) != 1) {
        wr16(DelayedCueTimer, static_cast<u16>(timer - 1));
        if (timer == 1) speak_delayed_cue();
    }
    if (rd8(StartCueFlag) == 1) {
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
