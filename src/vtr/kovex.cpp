// The Kovex driver's frame: start-up and reset, the command log, the command blocks,
// the area map and the two periodic steps (every 88 and every 178 output samples).
#include "vtr/kovex.h"

#include "vtr/kovex_io.h"

namespace kel::vtr {

using namespace kovex;

// Resets the chip side only; the driver's own fields are left to kovex_start_state. Both slot
// loops cover all 32 slots, and the 0x0D bytes are complete before the first 0x00 byte is written.
// Register 0x401 ends at 0x0F, the highest value command 0x82 can set.
void kovex_start_audx(SoundSystem& s) {
    catch_up(s);
    audx_reset(s.audx);
    reg_store(s, 0x400, 0x02);
    for (uint32_t slot = 0; slot < 32; ++slot) slot_byte(s, slot, 0x0D, 0xFF);
    for (uint32_t slot = 0; slot < 32; ++slot) slot_byte(s, slot, 0x00, 0x10);
    reg_store(s, 0x401, 0x0F);
}

// Replaces the whole driver state with its defaults and puts back only the fields copied out
// first. A new field that must survive a reset has to be added to both lists.
void kovex_start_state(SoundSystem& s) {
    KovexDriver& k = s.kovex;
    const uint32_t ticks = k.tick_count;
    const uint16_t cursor = k.modulation_cursor;
    const int16_t pitch_start = k.pitch_start;
    const uint8_t last[3] = {k.last_81, k.last_82, k.last_83};
    k = KovexDriver{};
    k.tick_count = ticks;
    k.modulation_cursor = cursor;
    k.pitch_start = pitch_start;
    k.last_81 = last[0];
    k.last_82 = last[1];
    k.last_83 = last[2];
    // Holds the numbers 0 to 31 once each, in the order 0, 8, 16, 24, 1, 9 and so on, shifted left
    // by 6: i = 5 gives 9, stored as 0x240.
    for (uint32_t i = 0; i < 32; ++i)
        k.ring[i] = static_cast<uint16_t>((((i & 3) * 8) + (i >> 2)) << 6);
    for (uint32_t p = 0; p < 8; ++p) {
        k.pcm[p][0] = static_cast<uint8_t>(2 * p);
        k.pcm[p][1] = static_cast<uint8_t>(2 * p + 1);
    }
}

// The log is a ring of 128 entries of 16 bytes: 14 bytes of the command block, then the low 16
// bits of the ticks since the previous command.
void kovex_log_command(SoundSystem& s, uint32_t block) {
    KovexDriver& k = s.kovex;
    const uint32_t entry = kKovexLog + k.log_index;
    for (uint32_t i = 0; i < 14; ++i) set8(s, entry + i, u8(s, block + i));
    set16(s, entry + 14, static_cast<uint16_t>(k.tick_count));
    k.tick_count = 0;
    // The mask wraps the index: 0x7F0 + 16 is 0x800, which becomes 0.
    k.log_index = static_cast<uint16_t>((k.log_index + 16) & 0x7F0);
    // The entry after the newest is filled with 0xFF, which marks the end of the log for a reader
    // and overwrites the oldest entry once the ring is full.
    fill(s, kKovexLog + k.log_index, kKovexLog + k.log_index + 16, 0xFF);
    set16(s, kKovexLogIndex, k.log_index);
}

namespace {

// Sets the low five bits of byte 0x0B in each slot and keeps the upper three.
void release_rate_31(SoundSystem& s) {
    for (uint32_t slot = 0; slot < 32; ++slot)
        slot_byte(s, slot, 0x0B, static_cast<uint8_t>(slot_reg(s, slot, 0x0B) | 0x1F));
}

void post_raw(SoundSystem& s, uint8_t kind, uint8_t target, uint8_t d1, uint8_t d2) {
    KovexDriver& k = s.kovex;
    k.events[k.event_write] = {kind, target, d1, d2};
    ++k.event_write;
}

// Starts sequence n of bank id on player p. The checks must keep this order: e is set only by a
// successful lookup, and the area's header is read only once the area is known to be loaded.
void start_command(SoundSystem& s, uint8_t p, uint8_t id, uint8_t n) {
    uint32_t e = 0;
    // Ids from 16 up are refused before the OR, which would otherwise fold them onto other banks:
    // 0x10 | 0x12 is the area of bank 2.
    bool found = id < 16 && find_area(s, 0x7F, static_cast<uint8_t>(0x10 | id), e);
    if (check_bit(s, kKovexErrors + 2, 6, !found)) return;
    if (check_bit(s, kKovexErrors + 1, 0, !area_loaded(s, e))) return;
    const uint32_t a = area_address(s, e);
    if (check_bit(s, kKovexErrors, 2, n >= u16(s, a))) return;
    // The area starts with a 16-bit count, followed by 32-bit offsets from the area's start; the
    // offset of sequence 2 is at a + 10.
    kovex_start_sequence(s, p, a + u32(s, a + 2 + 4 * uint32_t{n}));
}

// The change is in 4096ths: 0x1000 doubles the step and -0x1000 halves it. It works from
// base_step, not from the current step, so repeated commands don't add up and 0 restores the base
// tempo.
void tempo_scale(SoundSystem& s, uint8_t p, int16_t d) {
    KovexPlayer& pl = s.kovex.players[p];
    const uint32_t b = pl.base_step;
    if (d >= 0) {
        pl.step = (b * ((0x1000u + static_cast<uint32_t>(d)) & 0xFFFF)) >> 12;
    } else {
        const uint32_t div = (0x1000u - static_cast<uint32_t>(int32_t{d})) & 0xFFFF;
        pl.step = div == 0 ? 0 : ((b << 12) / div) & 0xFFFF;
    }
}

// Command 0x80 (levels) and 0x81 (pans) of the CD-DA input pair.
void cdda_returns(SoundSystem& s, uint8_t left, uint8_t right, bool levels) {
    KovexDriver& k = s.kovex;
    const uint8_t in[2] = {left, right};
    for (uint32_t i = 0; i < 2; ++i) {
        // Entries 16 and 17 belong to the CD-DA pair. The level is in the upper three bits and the
        // pan in the lower five, and each command replaces only its part: a saved 0xE5 with a new
        // level of 0x40 becomes 0x45.
        uint8_t& saved = k.saved_returns[16 + i];
        saved = levels ? static_cast<uint8_t>((in[i] & 0xE0) | (saved & 0x1F))
                       : static_cast<uint8_t>((saved & 0xE0) | (in[i] & 0x1F));
        // In mono the pan is dropped from the saved value too, so it needs a new command 0x81
        // after a return to stereo.
        if (!in_stereo(s)) saved &= 0xE0;
        reg_byte(s, 0x217 + 0x20 * i, saved);
    }
}

// Bytes 2 to 6 of the block are separate switches, and each acts only on the exact value 1.
void switches(SoundSystem& s, uint32_t a) {
    KovexDriver& k = s.kovex;
    if (u8(s, a + 2) == 1) {
        kovex_stop_all_sequences(s);
        release_rate_31(s);
        fill(s, kKovexPlayerReports, kKovexPlayerReports + 16, 0);
    }
    if (u8(s, a + 3) == 1)
        for (uint8_t c = 0; c < 8; ++c) kovex_pcm_stop(s, c);
    if (u8(s, a + 4) == 1) {
        reg_byte(s, 0x217, 0);
        reg_byte(s, 0x237, 0);
    }
    if (u8(s, a + 5) == 1) {
        for (uint32_t slot = 0; slot < 16; ++slot) {
            slot_byte(s, slot, 0x15, 0);
            slot_byte(s, slot, 0x17, 0);
            k.saved_returns[slot] = 0;
        }
        zero_regs(s, 0x700, 0xE00);
        // Applied last, over return levels and registers that have just been cleared.
        kovex_apply_mix(s);
    }
    if (u8(s, a + 6) == 1) {
        for (uint32_t slot = 0; slot < 16; ++slot) {
            slot_byte(s, slot, 0x17, 0);
            k.saved_returns[slot] = 0;
        }
    }
}

} // namespace

// Carries out the command block at a: the code is byte 0 and the parameters start at byte 2.
// Player numbers are cut to 0 to 7, and unknown codes do nothing.
void kovex_execute_command(SoundSystem& s, uint32_t a) {
    KovexDriver& k = s.kovex;
    uint8_t code = u8(s, a);
    // Changes only 0x90, which becomes 0x80; 0x80 to 0x8F come out as they went in.
    if (code >= 0x80 && code <= 0x90) code = static_cast<uint8_t>(0x80 | (code & 0x0F));
    const uint8_t b2 = u8(s, a + 2), b3 = u8(s, a + 3);
    const uint8_t p = b2 & 7;
    KovexPlayer& pl = k.players[p];
    switch (code) {
    case 0x01: start_command(s, p, b3, u8(s, a + 4)); break;
    // The notes are released before the state is cleared. The event below is posted even for an
    // idle player; the shift puts the player number in the top three bits, so player 2 gives 0x40.
    case 0x02:
        if (pl.state != 0) {
            pl.flags = 0;
            kovex_release_notes(s, p);
            pl.state = pl.status = 0;
            kovex_report(s, p);
        }
        if (b3 & 0x80) post_raw(s, 3, static_cast<uint8_t>(b2 << 5), 0x78, 0x40);
        break;
    // Pausing adds 2 to the state and command 0x04 takes it off again, so the number itself
    // remembers which of the two running states to return to.
    case 0x03:
        if (pl.state == 1 || pl.state == 2) {
            pl.flags |= 0x40;
            pl.state = static_cast<uint8_t>(pl.state + 2);
            // The target byte packs the player id, the low flag bit and the channel: id 3, flag 1
            // and status 0x95 give 0x75.
            for (const KovexPendingNote& n : k.pending)
                if ((n.flags & 0x80) && n.player == p)
                    post_raw(s, 0,
                             static_cast<uint8_t>((((pl.id * 2) | (n.flags & 1)) << 4) |
                                                  (n.status & 0x0F)),
                             n.note, n.velocity);
            pl.status = 0;
            kovex_report(s, p);
        }
        break;
    case 0x04:
        if (pl.state == 3 || pl.state == 4) {
            pl.flags &= static_cast<uint8_t>(~0x40);
            pl.state = static_cast<uint8_t>(pl.state - 2);
            pl.status = 0;
            kovex_report(s, p);
        }
        break;
    case 0x05: kovex_fade(s, p, b3, u8(s, a + 4)); break;
    case 0x06:
        kovex_stop_all_sequences(s);
        release_rate_31(s);
        break;
    case 0x07: tempo_scale(s, p, s16(s, a + 4)); break;
    case 0x08: kovex_select_map(s, b2); break;
    case 0x09: post_raw(s, b2, b3, u8(s, a + 4), u8(s, a + 5)); break;
    case 0x0A: k.meter_decay = 1; break;
    case 0x0B: k.meter_decay = 0; break;
    case 0x0C: zero_regs(s, 0x800, 0xC00); break;
    // log_index is not among the fields kovex_start_state keeps, so it is carried over here;
    // otherwise the log would go back to entry 0. The player reports lie outside the driver state
    // and are cleared separately.
    case 0x0D: {
        const uint16_t log = k.log_index;
        const uint32_t ticks = k.tick_count;
        kovex_start_audx(s);
        kovex_start_state(s);
        k.log_index = log;
        k.tick_count = ticks;
        fill(s, kKovexPlayerReports, kKovexPlayerReports + 16, 0);
        break;
    }
    case 0x0E: kovex_force_pan(s, b2 & 7, b3); break;
    case 0x10: switches(s, a); break;
    case 0x12: kovex_effect_parameters(s, b2, b3); break;
    case 0x13:
        for (uint32_t r : {0x488u, 0x489u, 0x48Bu, 0x48Cu, 0x48Du, 0x48Eu, 0x490u, 0x491u})
            set8(s, r, 0);
        set8(s, 0x48A, 0x20);
        set8(s, 0x492, 0x20);
        // Must come before the two stores that follow: 0x4AC and 0x4B8 lie inside the cleared
        // range and would lose their 0x20.
        fill(s, 0x4A8, 0x4D6, 0);
        set8(s, 0x4AC, 0x20);
        set8(s, 0x4B8, 0x20);
        break;
    case 0x80: cdda_returns(s, b2, b3, true); break;
    case 0x81: cdda_returns(s, b2, b3, false); break;
    case 0x82: reg_byte(s, 0x401, b2 & 0x0F); break;
    case 0x83: kovex_select_effect(s, b2); break;
    case 0x85: kovex_pcm_start(s, a + 2); break;
    case 0x86: kovex_pcm_stop(s, b2 & 7); break;
    // The mix is remembered and selected only when the bank is found; otherwise the current one
    // stays and kovex_find_bank has set an error bit.
    case 0x87: {
        uint32_t bank = 0;
        if (kovex_find_bank(s, b2, bank)) {
            k.mix_base = bank;
            k.mix_index = b3 & 0x7F;
            kovex_select_mix(s, bank, b3 & 0x7F);
        }
        break;
    }
    case 0x88:
        // Covers 16 slots and the CD-DA pair at 16 and 17. The value is saved as well as written
        // to the chip.
        if (b2 < 18) {
            k.saved_returns[b2] = b3;
            audx_write_slot_byte(s, b2, 0x17, b3);
        }
        break;
    case 0x8A: kovex_pcm_update(s, a + 2); break;
    default: // 0x0F, 0x11, 0x14-0x7F, 0x84, 0x89, 0x8B-0x8F, 0x91-0xFF
        break;
    }
}

// address is set as soon as the area is found, even if it is not loaded yet and the result is
// false; with no area it keeps the caller's value. Both failures set the same error bit.
bool kovex_find_bank(SoundSystem& s, uint8_t id, uint32_t& address) {
    uint32_t e = 0;
    bool ok = find_area(s, 0x7F, static_cast<uint8_t>(id & 0x0F), e);
    if (ok) {
        address = area_address(s, e);
        ok = area_loaded(s, e);
    }
    if (!ok) set_bit(s, kKovexErrors + 2, 2);
    return ok;
}

void kovex_select_map(SoundSystem& s, uint8_t n) {
    KovexDriver& k = s.kovex;
    // Cleared before the search, so a map number that isn't found leaves an empty map, not the
    // previous one.
    fill(s, kKovexAreaMap, kKovexAreaMap + 0x100, 0);
    for (KovexChannel& c : k.channels) c.bank = 0;
    for (KovexVoice& v : k.voices) {
        v.pcm_owner = 0;
        v.flags = 0;
        v.layer = 0;
    }
    uint32_t pos = kKovexMapImages;
    bool found = true;
    // Map images lie one after another, made of 8-byte entries and ended by a byte with bit 7 set.
    // An image of three entries has its end byte at +24, and the next image starts at +25.
    for (uint32_t skip = 0; skip < n && found; ++skip) {
        while (found && (u8(s, pos) & 0x80) == 0) {
            pos += 8;
            // Stops the search at the end of the image area when no end byte turns up.
            found = pos <= kKovexMapImagesEnd;
        }
        ++pos;
    }
    if (!found) {
        set_bit(s, kKovexErrors + 2, 1);
    } else {
        for (uint32_t i = 0; i < 0x100; ++i) set8(s, kKovexAreaMap + i, u8(s, pos + i));
        if (s.kovex_version_kind == 1 || s.kovex_version_kind == 2) kovex_stream_setup(s);
    }
    zero_regs(s, 0x700, 0xC00);
    uint32_t bank = 0;
    // The result is not tested: when bank 0 has no area, bank stays 0 and the channels get that.
    kovex_find_bank(s, 0, bank);
    for (KovexChannel& c : k.channels) {
        c.bank = bank;
        c.volume = c.expression = c.volume_product = 0x80;
    }
}

// tick_count advances here and supplies the time stamps of the command log.
void kovex_timer_tick(SoundSystem& s) {
    KovexDriver& k = s.kovex;
    ++k.tick_count;
    if (k.meter_decay) {
        // The countdown runs from 7 to 0, so the meters halve on every eighth tick while the decay
        // is on.
        if (k.meter_countdown == 0) {
            k.meter_countdown = 7;
            for (uint32_t i = 0; i < 8; ++i)
                set16(s, kKovexMeters + 2 * i,
                      static_cast<uint16_t>(u16(s, kKovexMeters + 2 * i) >> 1));
        } else {
            --k.meter_countdown;
        }
    }
    kovex_pcm_status(s);
    // Runs before the players, so a note that a player step adds to the pending list is first
    // looked at on the next tick.
    kovex_pending_note_offs(s);
    for (uint8_t p = 0; p < 8; ++p) kovex_player_step(s, p);
}

// Splits its work by the counter: voices on each tick, the mono switch on every second, modulators
// and a waiting effect change on every fourth. The counter's wrap at 256 keeps this rhythm, as 256
// is a multiple of 4.
void kovex_voice_tick(SoundSystem& s) {
    KovexDriver& k = s.kovex;
    const uint8_t c = ++k.voice_ticks;
    kovex_modulate_voices(s);
    if ((c & 1) == 0) {
        if ((c & 3) == 0) {
            if (k.modulator_count != 0) kovex_modulators_step(s);
            // Before a new effect is installed the slots' return levels step down by one, so 0x65
            // goes to 0x45, 0x25 and 0x05. The test on the upper bits stops there, keeping the
            // subtraction from wrapping to a high level. saved_returns is left alone.
            if (k.install_countdown != 0) {
                for (uint32_t slot = 0; slot < 16; ++slot) {
                    const uint8_t r = slot_reg(s, slot, 0x17);
                    if (r & 0xE0) slot_byte(s, slot, 0x17, static_cast<uint8_t>(r - 0x20));
                }
                if (--k.install_countdown == 0) kovex_install_effect(s);
            }
        }
        const uint8_t mono = u8(s, kKovexMono);
        // Acts only on a change, so the slots are not rewritten each time. With bit 7 clear, the
        // mix and the voices' stored pans are put back.
        if (mono != k.mono) {
            k.mono = mono;
            if ((mono & 0x80) == 0) {
                kovex_apply_mix(s);
                for (uint32_t slot = 0; slot < 32; ++slot)
                    slot_byte(s, slot, 0x16, k.voices[slot].pan);
            } else {
                // Slots 0 to 17 use both bytes 0x16 and 0x17, so both pans are cleared in one
                // word: 0x6A75 becomes 0x6060. The remaining slots have only byte 0x16 changed.
                for (uint32_t slot = 0; slot < 18; ++slot) {
                    const uint32_t r = 0x20 * slot + 0x16;
                    const uint16_t w = static_cast<uint16_t>((reg(s, r) << 8) | reg(s, r + 1));
                    reg_word(s, r, w & 0xE0E0);
                }
                for (uint32_t slot = 18; slot < 32; ++slot)
                    slot_byte(s, slot, 0x16, slot_reg(s, slot, 0x16) & 0xE0);
            }
        }
    }
    if (s.kovex_version_kind != 0) kovex_stream_step(s);
}

} // namespace kel::vtr
