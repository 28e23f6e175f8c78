// The Brume driver's frame: start-up, the three timers counted in output samples,
// the main-loop pass, the message ring, the driver commands, mixer presets and the
// bank-upload handshake.
#include "vtr/brume.h"

#include "vtr/brume_seq.h"

#include <algorithm>

namespace kel::vtr {

namespace {

// Counts three timers down per output sample; a timer that expires runs its handler, and one main
// pass then empties the message ring. Tracks, fade and the host's mailbox all put four-byte
// messages into that ring, and brume_process_message hands them to the parts on their channel or,
// for kind 0xA, to the driver commands. Nearly all state sits in sound RAM, so brume_start must
// run first to clear it and load the timer registers. A nonzero ready word parks the driver once
// no voice is in use; when it returns to zero, the driver reloads from the bank and goes on.
constexpr uint16_t kTimerEnable[3] = {0x0040, 0x0080, 0x0100};

// A first of 1 spares track 0. The range ends at 0x2600, where the voice records begin.
void zero_tracks(BrumeDriver& d, uint32_t first) {
    brume_fill(d, kBrumeTracks + 32 * first, kBrumeTracks + 32 * 8, 0);
}

// Starts track 0 on a song list: the first song at songs, the cursor after it.
void start_song_list(BrumeDriver& d, uint32_t songs) {
    brume_fill(d, kBrumeTracks, kBrumeTracks + 32, 0);
    // fade_step does nothing while the period is 0, so this ends a fade in progress.
    brume_set8(d, kBrumeFadePeriod, 0);
    brume_set32(d, kBrumeTracks + kTrackEvents, brume_u32(d, songs));
    brume_set32(d, kBrumeTracks + kTrackSongList, songs + 4);
    // The next timer A step takes 1 down to 0, so the first event is read at that step.
    brume_set16(d, kBrumeTracks + kTrackCountdown, 1);
    // Bit 7 marks the track as playing; bit 3 makes brume_next_song follow the list at the end of
    // a song instead of stopping.
    brume_set8(d, kBrumeTracks + kTrackFlags, 0x88);
}

// The fade step of timer A, while a fade runs.
void fade_step(BrumeDriver& d) {
    if (brume_u8(d, kBrumeFadePeriod) == 0) return;
    // The level moves by 4 once per period, counted in timer A firings. From 127 it takes 32 moves
    // to reach -1, so a period of 10 lasts 320 firings.
    uint8_t count = static_cast<uint8_t>(brume_u8(d, kBrumeFadeCountdown) - 1);
    brume_set8(d, kBrumeFadeCountdown, count);
    if (count != 0) return;
    int8_t level = static_cast<int8_t>(brume_u8(d, kBrumeFadeLevel) - 4);
    brume_set8(d, kBrumeFadeLevel, static_cast<uint8_t>(level));
    if (level < 0) {
        brume_set8(d, kBrumeTracks + kTrackFlags, 0);
        brume_set8(d, kBrumeFadePeriod, 0);
        // Controller 80 with value 0x7E frees the voices whose record byte 9 has bit 7 clear, then
        // reapplies the master level. The message waits in the ring, so the saved level restored
        // below is in place when it is handled. It needs an active part on channel 14.
        brume_queue_message(d, 0xBE, 0x50, 0x7E, false);
        brume_set8(d, kBrumeMasterLevel, brume_u8(d, kBrumeSavedMaster));
    } else {
        // Controller 16 expands the 7-bit level to 2 * v + 1, so 123 sets a master level of 247.
        brume_queue_message(d, 0xBE, 0x10, static_cast<uint8_t>(level), false);
        brume_set8(d, kBrumeFadeCountdown, brume_u8(d, kBrumeFadePeriod));
    }
}

void timer_a(BrumeDriver& d) {
    // Shift 0 and count 0xCE give 256 - 206 = 50 samples; brume_sample_tick reads the register
    // after this handler returns.
    brume_reg_store16(d, 0x418, 0x00CE);
    brume_reg_store16(d, 0x422, 0x0040);
    // One more message at 0xFF would wrap the 8-bit count to 0 and hide the waiting messages, so
    // tracks and fade skip this firing.
    if (brume_u8(d, kBrumeRingCount) == 0xFF) return;
    // The fade goes first: when it ends it clears track 0's flags, and the loop below then passes
    // over that track.
    fade_step(d);
    for (uint32_t t = 0; t < 8 && !d.hung; ++t) brume_track_step(d, kBrumeTracks + 32 * t);
}

void timer_b(BrumeDriver& d) {
    brume_reg_store16(d, 0x41A, 0x00CE);
    brume_reg_store16(d, 0x422, 0x0080);
    brume_take_host_message(d);
}

void timer_c(BrumeDriver& d) {
    // Shift 3 and count 0xC6 give 8 * (256 - 198) = 464 samples.
    brume_reg_store16(d, 0x41C, 0x03C6);
    brume_reg_store16(d, 0x422, 0x0100);
    for (uint32_t v = 0; v < 32; ++v) {
        uint32_t rec = brume_voice_record(v);
        // Both bits 6 and 0 of the flags must be set for the count in bytes 14 and 15 to run; at
        // zero the voice is freed.
        if ((brume_u8(d, rec + 2) & 0x41) != 0x41) continue;
        uint16_t count = static_cast<uint16_t>(brume_u16(d, rec + 14) - 1);
        brume_set16(d, rec + 14, count);
        if (count == 0) brume_free_voice(d, v);
    }
}

// Applies a pause (or resume) to slot s's first byte by the byte rule.
void pause_slot(BrumeDriver& d, uint32_t s, bool pause) {
    uint8_t b = brume_reg(d, 0x20 * s);
    // Pausing adds bit 0; resuming keeps bits 1 to 3 and drops the rest.
    brume_reg_byte(d, 0x20 * s, pause ? static_cast<uint8_t>(b | 0x01) : b & 0x0E);
}

// Toggles on the stored pause state. A fade is frozen by parking its period in kBrumeSavedFade,
// which must be saved before the period is zeroed. This is separate from d.paused, which belongs
// to the upload handshake and keeps the timer handlers from running.
void pause_or_resume(BrumeDriver& d) {
    if (brume_u8(d, kBrumePauseState) == 0) {
        brume_set8(d, kBrumeSavedFade, brume_u8(d, kBrumeFadePeriod));
        brume_set8(d, kBrumeFadePeriod, 0);
        for (uint32_t s = 0; s < kAudxSlots; ++s) pause_slot(d, s, true);
        brume_set8(d, kBrumePauseState, 0x10);
    } else {
        brume_set8(d, kBrumePauseState, 0);
        brume_set8(d, kBrumeFadePeriod, brume_u8(d, kBrumeSavedFade));
        for (uint32_t s = 0; s < kAudxSlots; ++s) pause_slot(d, s, false);
    }
}

// Control command d2 of list 0 with its entry E.
void control_command(BrumeDriver& d, uint8_t d2, uint32_t e) {
    switch (d2) {
    case 1:
        brume_clear_groups(d);
        zero_tracks(d, 0);
        brume_start_music_track(d, e);
        break;
    case 2: start_song_list(d, e); break;
    case 3:
        brume_clear_groups(d);
        // Track 0 is left out because brume_start_music_track clears it itself.
        zero_tracks(d, 1);
        brume_start_music_track(d, e);
        break;
    case 4: pause_or_resume(d); break;
    case 5:
        // Any nonzero value asks brume_upload_check to park the driver as soon as no voice is in
        // use.
        brume_set16(d, kBrumeReadyWord, 0x8000);
        control_command(d, 1, e);
        break;
    case 6:
        // The flag is cleared first because brume_set_mixer_preset reads it to decide whether to
        // mask the low five bits.
        brume_set8(d, kBrumeMono, 0);
        brume_set_mixer_preset(d, brume_u8(d, kBrumeMixerPreset));
        break;
    case 7:
        for (uint32_t s = 0; s < 18; ++s)
            brume_reg_store(d, 0x20 * s + 0x17, brume_reg(d, 0x20 * s + 0x17) & 0xE0);
        brume_set8(d, kBrumeMono, 1);
        // Slots 16 and 17 get a fixed value after the loop, replacing what it left there.
        brume_reg_store(d, 0x217, 0x60);
        brume_reg_store(d, 0x237, 0x60);
        break;
    default: break;
    }
}

// A sound entry of the lists 16 and above.
void start_sound_entry(BrumeDriver& d, uint32_t e) {
    // Bit 7 selects an effect track, bit 4 asks to reuse the track of the same group, and the low
    // four bits name the group. A kind of 0x93 takes over the track with group 3, or the first
    // idle one of tracks 1 to 7 if there is none.
    uint8_t kind = brume_u8(d, e);
    if (kind & 0x80) {
        uint32_t track = 0;
        if (kind & 0x10) {
            // A match counts whether or not that track still plays. No track has address 0, so 0
            // can mean not found.
            for (uint32_t t = 1; t < 8 && track == 0; ++t)
                if (brume_u8(d, kBrumeTracks + 32 * t + kTrackGroup) == (kind & 0x0F))
                    track = kBrumeTracks + 32 * t;
        }
        for (uint32_t t = 1; t < 8 && track == 0; ++t)
            if (!(brume_u8(d, kBrumeTracks + 32 * t + kTrackFlags) & 0x80))
                track = kBrumeTracks + 32 * t;
        if (track == 0) return; // every effect track plays
        brume_fill(d, track, track + 32, 0);
        brume_set8(d, track + kTrackGroup, kind & 0x0F);
        brume_set32(d, track + kTrackEvents, e + 1);
        brume_set16(d, track + kTrackCountdown, 1);
        brume_set8(d, track + kTrackFlags, 0x80);
    } else if (kind == 0) {
        start_song_list(d, e + 4);
    }
}

// Copies count 16-byte part records from src to the part area at dest, never past it.
void copy_parts(BrumeDriver& d, uint32_t src, uint32_t dest, uint32_t count) {
    for (uint32_t i = 0; i < 16 * count && dest + i < kBrumePartsEnd; ++i)
        brume_set8(d, dest + i, brume_u8(d, src + i));
}

} // namespace

bool brume_table_entry(const BrumeDriver& d, uint32_t table, uint32_t i, bool signed_compare,
                       uint32_t& entry) {
    uint16_t highest = brume_u16(d, table);
    // A highest index of 0xFFFF reads as -1 when signed and rejects even entry 0, while the
    // unsigned test lets indexes up to 65535 through. On failure entry keeps its old value.
    bool valid =
        signed_compare ? static_cast<int32_t>(i) <= static_cast<int16_t>(highest) : i <= highest;
    if (!valid) return false;
    entry = (table + brume_u16(d, table + 2 + 2 * i)) & kSoundRamMask;
    return true;
}

// The low three bits of the first byte are a shift and the second byte counts up to 256. The
// result runs from 1 to 128 * 256 = 32768 and is never zero, so a reloaded countdown can reach
// zero normally.
int32_t brume_timer_period(const BrumeDriver& d, int i) {
    uint32_t r = 0x418 + 2 * static_cast<uint32_t>(i);
    return static_cast<int32_t>((1u << (brume_reg(d, r) & 7)) * (256u - brume_reg(d, r + 1)));
}

void brume_queue_message(BrumeDriver& d, uint8_t status, uint8_t d1, uint8_t d2, bool write_d3) {
    uint16_t w = brume_u16(d, kBrumeRingWrite);
    // The index runs on as 16 bits and is masked on use: 0x3FC writes at 0x2BFC, and the following
    // 0x400 lands back at 0x2800. There is no test for a full ring here.
    uint32_t e = kBrumeRing + (w & 0x3FF);
    brume_set8(d, e, status);
    brume_set8(d, e + 1, d1);
    brume_set8(d, e + 2, d2);
    if (write_d3) brume_set8(d, e + 3, 0);
    brume_set16(d, kBrumeRingWrite, static_cast<uint16_t>(w + 4));
    brume_set8(d, kBrumeRingCount, static_cast<uint8_t>(brume_u8(d, kBrumeRingCount) + 1));
}

void brume_start(BrumeDriver& d) {
    d.paused = 0;
    d.hung = 0;
    brume_reg_store16(d, 0x400, 0x0300);
    brume_load_dsp_setup(d);
    for (uint32_t s = 0; s < kAudxSlots; ++s) {
        brume_reg_byte(d, 0x20 * s + 0x0B, 0xFF);
        brume_reg_byte(d, 0x20 * s + 0x0D, 0xFF);
        brume_reg_byte(d, 0x20 * s, 0x10);
    }
    // These words include the timer periods and the enable bits at 0x41E, so they must be in place
    // before the countdowns are set at the end.
    for (uint32_t k = 0; k < 10; ++k)
        brume_reg_word(d, 0x418 + 2 * k, brume_u16(d, kBrumeRegisterStart + 2 * k));
    // Clears ring, tracks, voices and variables. It has to precede brume_load_parts and
    // brume_init_voices, which write into this area.
    brume_fill(d, kBrumeWorkStart, kBrumeWorkEnd, 0);
    // The whole byte is compared here but bit 2 alone is tested below: flags of 0x06 skip this
    // clear and still set the two registers.
    if (brume_u8(d, kBankStartFlags) == 2) brume_fill(d, 0x7000, 0x8000, 0);
    brume_load_parts(d);
    brume_init_voices(d);
    for (uint32_t s = 0; s < 16; ++s) brume_reg_byte(d, 0x20 * s + 0x17, 0);
    if (brume_u8(d, kBankStartFlags) & 0x04) {
        brume_reg_store(d, 0x217, 0x5F);
        brume_reg_store(d, 0x237, 0x4F);
    }
    brume_reg_store(d, 0x401, 0x0F);
    brume_set16(d, kBrumeStartWord, 0x4F4B);
    for (int i = 0; i < 3; ++i) d.timer_count[i] = brume_timer_period(d, i);
}

void brume_load_dsp_setup(BrumeDriver& d) {
    brume_reg_store16(d, 0x402, 0x0138);
    uint32_t table = brume_pointer(d, kBankDspSetups);
    // The word at table + 2 is the offset of entry 0. Its 0x500 bytes fill registers 0x700 to
    // 0xBFF.
    uint32_t b = table + brume_u16(d, table + 2);
    for (uint32_t k = 0; k < 0x140; ++k) {
        brume_reg_word(d, 0x700 + 4 * k, brume_u16(d, b + 4 * k));
        brume_reg_word(d, 0x702 + 4 * k, brume_u16(d, b + 4 * k + 2));
    }
}

void brume_load_parts(BrumeDriver& d) {
    brume_fill(d, kBrumeParts, kBrumePartsEnd, 0);
    brume_set32(d, kBrumeVoiceSearch, kBrumeVoices);
    uint32_t sets = brume_pointer(d, kBankPartSets);
    uint32_t q = sets + brume_u16(d, sets + 2);
    uint32_t n = std::min<uint32_t>(brume_u8(d, q), kBrumePartCount);
    copy_parts(d, q + 1, kBrumeParts, n);
    uint32_t second = brume_pointer(d, kBankSecondParts);
    uint32_t m = std::min<uint32_t>(brume_u8(d, second), kBrumePartCount);
    // The second list is set flush against the end of the area: with m = 4 it starts at 0x2D40,
    // record 16. Where the lists overlap, these records win.
    if (m != 0) copy_parts(d, second + 1, kBrumePartsEnd - 16 * m, m);
    brume_set8(d, kBrumeMasterLevel, 0xFF);
}

// The first word of a voice record is its slot's register offset, 32 * v, which later register
// writes depend on. The stream mask loses one high bit per buffer, so 8 gives 0x00FFFFFF; masking
// with 31 keeps the shift defined.
void brume_init_voices(BrumeDriver& d) {
    for (uint32_t v = 0; v < 32; ++v)
        brume_set16(d, brume_voice_record(v), static_cast<uint16_t>(32 * v));
    brume_set32(d, kBrumeStreamMask, 0xFFFFFFFFu >> (brume_u8(d, kBankStreamBuffers) & 31));
}

void brume_sample_tick(BrumeDriver& d) {
    if (d.hung) return;
    bool ran = false;
    for (int i = 0; i < 3 && !d.hung; ++i) {
        int32_t& count = d.timer_count[i];
        if (count <= 0) count = brume_timer_period(d, i);
        if (--count != 0) continue;
        if (!d.paused && (brume_reg16(d, 0x41E) & kTimerEnable[i])) {
            if (i == 0)
                timer_a(d);
            else if (i == 1)
                timer_b(d);
            else
                timer_c(d);
            ran = true;
        }
        // The period is read after the handler, which rewrites its own register. A disabled or
        // paused timer is reloaded too, so it keeps its rhythm.
        count = brume_timer_period(d, i);
    }
    // Runs once however many timers fired in this sample. While paused no handler runs, so leaving
    // the pause takes a separate call of brume_field_step.
    if (ran) brume_field_step(d);
}

void brume_sample_ticks(BrumeDriver& d, uint32_t k) {
    if (k == 0 || d.hung) return;
    // The first k - 1 ticks only count down (k - 1 is within brume_quiet_ticks): a timer
    // that had run out takes its period at the first of them, as a single tick would.
    if (k > 1) {
        for (int i = 0; i < 3; ++i) {
            int32_t& count = d.timer_count[i];
            if (count <= 0) count = brume_timer_period(d, i);
            // With a count of 10 and k = 10 this leaves 1, and the final tick below fires the
            // timer.
            count -= static_cast<int32_t>(k - 1);
        }
    }
    brume_sample_tick(d);
}

uint32_t brume_quiet_ticks(const BrumeDriver& d) {
    if (d.hung) return UINT32_MAX;
    int32_t first = INT32_MAX; // ticks until the first timer fires, that tick included
    for (int i = 0; i < 3; ++i) {
        const int32_t count = d.timer_count[i];
        first = std::min(first, count <= 0 ? brume_timer_period(d, i) : count);
    }
    // Counts of 50, 12 and 464 give 11 quiet ticks; the twelfth fires.
    return static_cast<uint32_t>(std::max(first, 1) - 1);
}

void brume_field_step(BrumeDriver& d) {
    if (d.hung) return;
    if (d.paused) {
        brume_upload_check(d);
        return;
    }
    brume_take_host_message(d);
    bool r = false;
    do {
        r = brume_process_message(d);
        // The upload check follows each message, so a pause can begin between two of them and
        // leave the rest in the ring.
        brume_upload_check(d);
    } while (r && !d.paused && !d.hung);
}

void brume_take_host_message(BrumeDriver& d) {
    uint32_t w = brume_u32(d, kBrumeMailbox);
    // A request needs 0xA as its top four bits and a nonzero last byte; anything else stays in the
    // mailbox. 0xA0100501 is accepted and later asks for entry 5 of list 16.
    if ((w & 0xFF) == 0 || (w & 0xF0000000u) != 0xA0000000u) return;
    brume_set32(d, kBrumeMailbox, 0);
    uint16_t idx = brume_u16(d, kBrumeRingWrite);
    brume_set32(d, kBrumeRing + (idx & 0x3FF), w);
    brume_set16(d, kBrumeRingWrite, static_cast<uint16_t>(idx + 4));
    brume_set8(d, kBrumeRingCount, static_cast<uint8_t>(brume_u8(d, kBrumeRingCount) + 1));
}

bool brume_process_message(BrumeDriver& d) {
    uint8_t count = brume_u8(d, kBrumeRingCount);
    if (count == 0) return false;
    if (count >= brume_u8(d, kBrumeHighWater)) brume_set8(d, kBrumeHighWater, count);
    brume_set8(d, kBrumeRingCount, static_cast<uint8_t>(count - 1));
    uint16_t idx = brume_u16(d, kBrumeRingRead);
    uint32_t e = kBrumeRing + (idx & 0x3FF);
    brume_set16(d, kBrumeRingRead, static_cast<uint16_t>(idx + 4));
    uint8_t status = brume_u8(d, e);
    brume_set8(d, kBrumeStatus, status);
    uint8_t kind = status >> 4;
    if (kind == 0xA) {
        brume_driver_command(d, e + 1);
        return true;
    }
    uint8_t channel = status & 0x0F;
    for (uint32_t p = 0; p < kBrumePartCount; ++p) {
        uint32_t part = kBrumeParts + 16 * p;
        // Every active part on the channel gets the message, so two parts sharing a channel both
        // apply it.
        if (brume_u8(d, part + 1) != channel || brume_u8(d, part) == 0) continue;
        switch (kind) {
        case 0x8: brume_note_off(d, part, channel, brume_u8(d, e + 1)); break;
        case 0x9: brume_note_on(d, part, channel, e + 1); break;
        case 0xB: brume_control_change(d, part, channel, e + 1); break;
        case 0xC: brume_program_change(d, part, brume_u8(d, e + 1)); break;
        case 0xE: brume_pitch_bend(d, part, channel, e + 1); break;
        default: break;
        }
    }
    return true;
}

void brume_driver_command(BrumeDriver& d, uint32_t data1) {
    uint8_t d1 = brume_u8(d, data1);
    uint8_t d2 = brume_u8(d, data1 + 1);
    if (d1 >= 0x70) {
        brume_group_command(d, data1 - 1, d1, d2);
        return;
    }
    uint32_t table = brume_pointer(d, kBankSoundEntries);
    uint32_t list = 0;
    if (!brume_table_entry(d, table, d1, false, list)) return;
    // Below 16, d2 is a command or preset number and is not checked against the list. The offset
    // fetched next counts from the start of the table, not of the list.
    if (d1 >= 16 && d2 > brume_u16(d, list)) return;
    uint32_t e = (table + brume_u16(d, list + 2 + 2 * uint32_t{d2})) & kSoundRamMask;
    if (d1 >= 16)
        start_sound_entry(d, e);
    else if (d1 == 6)
        brume_set_mixer_preset(d, d2);
    else if (d1 == 0)
        control_command(d, d2, e);
}

void brume_set_mixer_preset(BrumeDriver& d, uint8_t preset) {
    uint32_t table = brume_pointer(d, kBankMixerPresets);
    uint32_t p = 0;
    if (!brume_table_entry(d, table, preset, true, p)) return;
    // Remembered in mono too, so that control command 6 can bring back the full values.
    brume_set8(d, kBrumeMixerPreset, preset);
    bool mono = brume_u8(d, kBrumeMono) != 0;
    for (uint32_t s = 0; s < 18; ++s) {
        uint8_t b = brume_u8(d, p + s);
        brume_reg_store(d, 0x20 * s + 0x17, mono ? b & 0xE0 : b);
    }
    if (mono) {
        brume_reg_store(d, 0x217, 0x60);
        brume_reg_store(d, 0x237, 0x60);
    }
}

void brume_upload_check(BrumeDriver& d) {
    if (d.paused) {
        // The driver stays parked until the ready word is zero, then reloads DSP setup, mixer
        // preset 0 and parts before it lets the timer handlers run again.
        if (brume_u16(d, kBrumeReadyWord) != 0) return;
        brume_load_dsp_setup(d);
        brume_set_mixer_preset(d, 0);
        brume_load_parts(d);
        d.paused = 0;
        return;
    }
    // The sum is read as a signed byte, so a total of 0xFF counts as -1, which is also no voice in
    // use.
    int in_use = static_cast<int8_t>(
        static_cast<uint8_t>(brume_u8(d, kBrumeMusicVoices) + brume_u8(d, kBrumeEffectVoices)));
    if (brume_u16(d, kBrumeReadyWord) != 0 && in_use < 1) {
        brume_set8(d, kBrumeMusicVoices, 0);
        brume_set8(d, kBrumeEffectVoices, 0);
        brume_set16(d, kBrumeReadyWord, 0xFFFF);
        d.paused = 1;
    }
}

void brume_clear_groups(BrumeDriver& d) {
    // With the top bit of this bank word set, the group records are left alone.
    if (brume_u32(d, kBankGroupDefinitions) & 0x80000000u) return;
    uint32_t groups = brume_pointer(d, kBankGroups);
    for (uint32_t g = 0; g < 8; ++g) brume_set8(d, groups + 16 * g, 0);
}

void brume_start_music_track(BrumeDriver& d, uint32_t events) {
    brume_fill(d, kBrumeTracks, kBrumeTracks + 32, 0);
    brume_set32(d, kBrumeTracks + kTrackEvents, events);
    brume_set16(d, kBrumeTracks + kTrackCountdown, 1);
    // Without bit 3 the track stops at its end event instead of looking for a song list.
    brume_set8(d, kBrumeTracks + kTrackFlags, 0x80);
}

} // namespace kel::vtr
