// The Brume sequencer: track steps over the bank's event data, song lists with the
// hang test, and every channel message other than notes.
#include "vtr/brume_seq.h"

#include <set>
#include <tuple>

namespace kel::vtr {

namespace {

// Reads event bytes of one track step, at most one full wrap of sound RAM.
struct EventReader {
    const BrumeDriver& d;
    uint32_t at;
    // Not refilled when a song change moves the address, so one step stays bounded however many
    // songs it passes through.
    uint32_t left = kSoundRamSize;

    bool next(uint8_t& b) {
        if (left == 0) return false;
        --left;
        b = brume_u8(d, at);
        at = (at + 1) & kSoundRamMask;
        return true;
    }
};

// Part records whose channel byte is c (active or not) get f applied.
template <typename F> void for_channel_parts(BrumeDriver& d, uint8_t c, F f) {
    for (uint32_t p = 0; p < kBrumePartCount; ++p)
        if (brume_u8(d, kBrumeParts + 16 * p + 1) == c) f(kBrumeParts + 16 * p);
}

// Voices in use on channel c get f(voice number, record address).
template <typename F> void for_channel_voices(BrumeDriver& d, uint8_t c, F f) {
    for (uint32_t v = 0; v < 32; ++v) {
        uint32_t rec = brume_voice_record(v);
        if (brume_u8(d, rec + 2) != 0 && brume_u8(d, rec + 4) == c) f(v, rec);
    }
}

// The stored word is the register offset of the slot, such as 0xA0 for voice 5, and callers add
// the register number to it.
uint32_t slot_of(const BrumeDriver& d, uint32_t rec) {
    return brume_u16(d, rec) & 0x3FF;
}

// Total level of a note level under an effective volume; small products go silent
// only when zero_only_silent is clear.
uint8_t total_level(uint8_t note_level, uint8_t volume, bool zero_only_silent) {
    // Level 200 at volume 255 gives 51000, whose high byte 199 becomes (255 - 199) >> 1 = 28; a
    // lower result is louder. A product of 200 has high byte 0: it yields 127 with
    // zero_only_silent set and 0xFF, silence, without it.
    uint32_t y = uint32_t{note_level} * volume;
    bool silent = zero_only_silent ? y == 0 : (y >> 8) == 0;
    return silent ? 0xFF : static_cast<uint8_t>((255 - (y >> 8)) >> 1);
}

// Clears the oscillator depths and the bend of a channel (0xFF for group layers,
// whose bytes then lie beyond the tables, as on the console).
void clear_channel(BrumeDriver& d, uint8_t c) {
    brume_set8(d, kBrumePitchDepth + c, 0);
    brume_set8(d, kBrumeAmpDepth + c, 0);
    // Two bytes per channel; for 0xFF they are 0x2FBE and 0x2FBF, still below the bank.
    brume_set8(d, kBrumeChannelBend + 2 * uint32_t{c}, 0);
    brume_set8(d, kBrumeChannelBend + 2 * uint32_t{c} + 1, 0);
}

} // namespace

// Called at the end of a song. True means events holds the next song's address and the track's
// cursor has moved past it; false means the track has been stopped, and the caller must leave
// without saving a position.
bool brume_next_song(BrumeDriver& d, uint32_t track, uint32_t& events) {
    if (!(brume_u8(d, track + kTrackFlags) & 0x08)) {
        brume_set8(d, track + kTrackFlags, 0);
        return false;
    }
    uint32_t cursor = brume_u32(d, track + kTrackSongList);
    uint32_t entry = brume_u32(d, cursor);
    if (entry == 0xFFFFFFFFu) {
        brume_set8(d, track + kTrackFlags, 0);
        return false;
    }
    // This marker stops all eight tracks, not just the one that reached it.
    if (entry == 0xFFFFFFF2u) {
        brume_fill(d, kBrumeTracks, kBrumeTracks + 8 * 32, 0);
        return false;
    }
    // A jump: the next word is the address of a list position. The entry found there is taken
    // directly as an event address, without a test for the markers above, and the cursor goes on
    // behind it.
    if (entry == 0xFFFFFFF1u) {
        uint32_t a = brume_u32(d, cursor + 4);
        events = brume_u32(d, a);
        brume_set32(d, track + kTrackSongList, a + 4);
    } else {
        events = entry;
        brume_set32(d, track + kTrackSongList, cursor + 4);
    }
    return true;
}

// Runs one track for one timer A firing. It counts the delay down, and when that is used up reads
// events and queues their messages until one is followed by a nonzero delay. Position and
// countdown are written back at that point, not along the way.
void brume_track_step(BrumeDriver& d, uint32_t track) {
    if (!(brume_u8(d, track + kTrackFlags) & 0x80)) return;
    uint16_t countdown = static_cast<uint16_t>(brume_u16(d, track + kTrackCountdown) - 1);
    brume_set16(d, track + kTrackCountdown, countdown);
    if (static_cast<int16_t>(countdown) > 0) return;

    EventReader in{d, brume_u32(d, track + kTrackEvents) & kSoundRamMask};
    // Holds the state at each song change within this step. Meeting the same running status,
    // cursor and events again means the list circles without ever reaching a delay, so the step
    // would not end by itself.
    std::set<std::tuple<uint8_t, uint32_t, uint32_t>> song_changes; // the hang test
    auto hang = [&] { d.hung = 1; };

    for (;;) {
        // Bit 0 is raised when an event chains to the next and is dropped here once that event
        // begins.
        brume_set8(d, track + kTrackFlags, brume_u8(d, track + kTrackFlags) & 0xFE);
        uint8_t b = 0;
        if (!in.next(b)) return hang();
        uint8_t status = b;
        // A byte below 0x80 is data for the previous status. After 0x90 0x3C 0x40 and a delay,
        // 0x3E 0x40 plays another note on the same channel.
        bool have_first = b < 0x80;
        if (have_first) status = brume_u8(d, track + kTrackRunningStatus);
        brume_set8(d, track + kTrackRunningStatus, status);
        // The event's data bytes: the byte read in place of a status comes first.
        auto data = [&](uint8_t& v) {
            if (have_first) {
                have_first = false;
                v = b;
                return true;
            }
            return in.next(v);
        };

        bool chain = false;
        bool end = false;
        uint8_t x = 0, y = 0;
        switch (status >> 4) {
        case 0x8:
            if (!data(x)) return hang();
            brume_queue_message(d, status, x & 0x7F, 0x7F);
            // The top bit of the last data byte says that the next event follows at once, with no
            // delay byte between. It is masked off before queueing: 0x90 0x3C 0xE4 queues 0x90
            // 0x3C 0x64 and chains.
            chain = x & 0x80;
            break;
        case 0x9:
        // Kind 0xA passes through the ring as well, which lets a track issue driver commands.
        case 0xA:
        case 0xE:
            if (!data(x) || !data(y)) return hang();
            brume_queue_message(d, status, x, y & 0x7F);
            chain = y & 0x80;
            break;
        case 0xB:
            if (!data(x) || !data(y)) return hang();
            // Controller 16 sets the master level, so during a fade the song's value gives way to
            // the fade's level; otherwise the music would jump back up.
            if (x == 16 && brume_u8(d, kBrumeFadePeriod) != 0) y = brume_u8(d, kBrumeFadeLevel);
            brume_queue_message(d, status, x, y & 0x7F);
            chain = y & 0x80;
            break;
        case 0xC:
        case 0xD:
            if (!data(x)) return hang();
            brume_queue_message(d, status, x & 0x7F, 0);
            chain = x & 0x80;
            break;
        case 0xF:
            if (status == 0xF0) {
                // Skips everything up to and including the closing 0xF7; running out of bytes
                // first counts as a hang.
                do {
                    if (!data(x)) return hang();
                } while (x != 0xF7);
            } else if (status == 0xF7 || status == 0xFF) {
                if (!data(x)) return hang();
                // The end event is recognised by its type alone; its length byte is not read.
                if (status == 0xFF && x == 0x2F) {
                    end = true;
                } else {
                    // For 0xF7 the byte just read is the length. For 0xFF it was the type, so the
                    // length comes next. It is a single byte, at most 255.
                    uint8_t length = x;
                    if (status == 0xFF && !data(length)) return hang();
                    for (uint32_t i = 0; i < length; ++i)
                        if (!data(x)) return hang();
                }
            } else {
                end = true;
            }
            break;
        default:
            // Running status 0 on a fresh track: the data byte is consumed, nothing
            // is queued, and a delay follows.
            break;
        }

        if (end) {
            uint32_t events = 0;
            if (!brume_next_song(d, track, events)) return;
            auto key = std::make_tuple(brume_u8(d, track + kTrackRunningStatus),
                                       brume_u32(d, track + kTrackSongList), events);
            if (!song_changes.insert(key).second) return hang();
            // The new song starts within the same step and inherits the running status.
            in.at = events & kSoundRamMask;
            continue;
        }
        if (chain) {
            brume_set8(d, track + kTrackFlags, brume_u8(d, track + kTrackFlags) | 0x01);
            continue;
        }
        uint8_t v = 0;
        if (!in.next(v)) return hang();
        uint32_t delay = v;
        // A first byte of 0x80 or more supplies seven high bits: 0x82 0x05 gives 2 * 128 + 5 = 261
        // timer A firings. The largest result, 0x3FFF, stays positive in the signed countdown
        // test.
        if (v >= 0x80) {
            uint8_t low = 0;
            if (!in.next(low)) return hang();
            delay = ((v & 0x7Fu) << 7) | low;
        }
        if (delay == 0) continue;
        brume_set16(d, track + kTrackCountdown, static_cast<uint16_t>(delay));
        brume_set32(d, track + kTrackEvents, in.at);
        return;
    }
}

void brume_program_change(BrumeDriver& d, uint32_t part, uint8_t program) {
    uint32_t table = brume_pointer(d, kBankPrograms);
    uint32_t r = 0;
    // An unknown program leaves the part as it was.
    if (!brume_table_entry(d, table, program, true, r)) return;
    uint8_t flags = brume_u8(d, part);
    // Bit 1 of the part flags mirrors the top bit of the program's first byte; the other flags
    // survive.
    flags = static_cast<uint8_t>((flags & ~0x02) | ((brume_u8(d, r) & 0x80) ? 0x02 : 0));
    brume_set8(d, part, flags);
    brume_set8(d, part + 2, program);
}

void brume_pitch_bend(BrumeDriver& d, uint32_t part, uint8_t channel, uint32_t data1) {
    uint32_t low = brume_u8(d, data1);
    uint32_t high = brume_u8(d, data1 + 1);
    // Nine bits of the bend are used, with 0x100 as the centre. Upward the fraction is e - 256,
    // downward 256 - e, and full down is held at 255 so that it matches full up.
    uint32_t e = ((high << 2) | (low >> 5)) & 0x1FF;
    bool up = e & 0x100;
    uint32_t f = up ? e & 0xFF : (e == 0 ? 255 : 256 - e);
    uint32_t range = brume_u8(d, part + 7);
    if (range == 0) return;
    // The range counts sixteenths of a semitone: 32 with a fraction of 128 gives 16, one semitone
    // exactly. A full bend gives 31, one semitone and 15 sixteenths.
    uint32_t x = (range * f) >> 8;
    uint8_t semis = static_cast<uint8_t>(x >> 4);
    uint8_t sixteenths = static_cast<uint8_t>(x & 0x0F);
    // Both bytes are negated, so they carry the same sign and can simply be added.
    if (!up) {
        semis = static_cast<uint8_t>(-semis);
        sixteenths = static_cast<uint8_t>(-sixteenths);
    }
    brume_set8(d, kBrumeLastBend, semis);
    brume_set8(d, kBrumeLastBend + 1, sixteenths);
    brume_set8(d, kBrumeChannelBend + 2 * uint32_t{channel}, semis);
    brume_set8(d, kBrumeChannelBend + 2 * uint32_t{channel} + 1, sixteenths);
    for_channel_voices(d, channel, [&](uint32_t v, uint32_t rec) {
        brume_write_pitch(d, v, part, static_cast<int8_t>(semis), static_cast<int8_t>(sixteenths),
                          brume_u8(d, rec + 5));
    });
}

void brume_set_channel_lfo_depth(BrumeDriver& d, uint8_t channel, uint8_t value, uint8_t kept,
                                 uint32_t table) {
    // An unchanged depth needs no register writes. The stored value starts at zero after a channel
    // clear.
    if (brume_u8(d, table + channel) == value) return;
    brume_set8(d, table + channel, value);
    for_channel_voices(d, channel, [&](uint32_t, uint32_t rec) {
        // Both depths share this register. The kept mask preserves the other one's bits: 0x1F when
        // pitch is set, 0xF8 when amplitude is set.
        uint32_t r = slot_of(d, rec) + 0x13;
        brume_reg_byte(d, r, static_cast<uint8_t>(value | (kept & brume_reg(d, r))));
    });
}

void brume_set_part_volume(BrumeDriver& d, uint32_t part, uint8_t channel, uint8_t value) {
    // Stretches 7 bits to 8: 0 stays 0, 1 becomes 3 and 127 becomes 255.
    uint8_t volume = value == 0 ? 0 : static_cast<uint8_t>(2 * value + 1);
    brume_set8(d, part + 3, volume);
    // Bit 0 exempts a part from the master level. The combined volume is kept in byte 10 of the
    // part.
    uint8_t level = (brume_u8(d, part) & 0x01) ? 0xFF : brume_u8(d, kBrumeMasterLevel);
    uint8_t e = brume_effective_volume(volume, level);
    brume_set8(d, part + 10, e);
    for_channel_voices(d, channel, [&](uint32_t, uint32_t rec) {
        brume_reg_byte(d, slot_of(d, rec) + 0x0D, total_level(brume_u8(d, rec + 8), e, true));
    });
}

void brume_set_master_volume(BrumeDriver& d, uint8_t level) {
    brume_set8(d, kBrumeMasterLevel, level);
    for (uint32_t p = 0; p < kBrumePartCount; ++p) {
        uint32_t part = kBrumeParts + 16 * p;
        uint8_t flags = brume_u8(d, part);
        // Inactive and exempt parts are passed over. For the rest the volume is worked out afresh
        // from byte 3, so repeated changes do not add up rounding losses.
        if (flags == 0 || (flags & 0x01)) continue;
        uint8_t e = brume_effective_volume(brume_u8(d, part + 3), level);
        brume_set8(d, part + 10, e);
        for_channel_voices(d, brume_u8(d, part + 1), [&](uint32_t, uint32_t rec) {
            brume_reg_byte(d, slot_of(d, rec) + 0x0D, total_level(brume_u8(d, rec + 8), e, false));
        });
    }
}

void brume_load_part_set(BrumeDriver& d, uint8_t set) {
    uint32_t table = brume_pointer(d, kBankPartSets);
    uint32_t q = 0;
    if (!brume_table_entry(d, table, set, true, q)) return;
    uint32_t f = brume_u8(d, q);
    // An empty set changes nothing, not even the parts now active.
    if (f == 0) return;
    if (f > kBrumePartCount) f = kBrumePartCount; // the part area holds 20 records
    // Parts with bit 0 set outlast this sweep, but the copy below still overwrites the first f
    // records whatever their flags.
    for (uint32_t p = 0; p < kBrumePartCount; ++p)
        if (!(brume_u8(d, kBrumeParts + 16 * p) & 0x01)) brume_set8(d, kBrumeParts + 16 * p, 0);
    for (uint32_t i = 0; i < 16 * f; ++i) brume_set8(d, kBrumeParts + i, brume_u8(d, q + 1 + i));
    for (uint32_t p = 0; p < f; ++p) {
        uint32_t part = kBrumeParts + 16 * p;
        // The copy replaced byte 10 with the bank's value, so it is recomputed against the current
        // master level.
        uint8_t level = (brume_u8(d, part) & 0x01) ? 0xFF : brume_u8(d, kBrumeMasterLevel);
        brume_set8(d, part + 10, brume_effective_volume(brume_u8(d, part + 3), level));
    }
}

void brume_load_dsp_program(BrumeDriver& d, uint8_t setup) {
    // 127 clears the DSP program without touching the remembered setup, so a later reset can load
    // that setup again.
    if (setup == 127) {
        for (uint32_t r = 0x700; r < 0xC00; r += 2) brume_reg_word(d, r, 0);
        return;
    }
    uint32_t table = brume_pointer(d, kBankDspSetups);
    uint32_t b = 0;
    if (!brume_table_entry(d, table, setup, true, b)) return;
    brume_set8(d, kBrumeDspSetup, setup);
    for (uint32_t k = 0; k < 0x500; k += 2) brume_reg_word(d, 0x700 + k, brume_u16(d, b + k));
}

void brume_channel_control(BrumeDriver& d, uint8_t channel, uint8_t value) {
    switch (value) {
    case 0x7C:
        clear_channel(d, channel);
        for_channel_voices(d, channel, [&](uint32_t v, uint32_t) { brume_free_voice(d, v); });
        break;
    case 0x7D:
    case 0x7E:
        // These two values ignore the channel they arrive on: 0x7D takes voices with flag bit 3,
        // and 0x7E takes those in use with bit 7 of byte 9 clear. The bend and depths of each such
        // voice's channel are cleared as well.
        for (uint32_t v = 0; v < 32; ++v) {
            uint32_t rec = brume_voice_record(v);
            uint8_t flags = brume_u8(d, rec + 2);
            bool take =
                value == 0x7D ? (flags & 0x08) != 0 : flags != 0 && !(brume_u8(d, rec + 9) & 0x80);
            if (!take) continue;
            clear_channel(d, brume_u8(d, rec + 4));
            brume_free_voice(d, v);
        }
        // The end of a fade counts on this: it has already put back the saved master level, which
        // is applied to the parts here.
        if (value == 0x7E) brume_set_master_volume(d, brume_u8(d, kBrumeMasterLevel));
        break;
    case 0x7F:
        // The DSP program is zeroed before its memory is filled, and the remembered setup is
        // loaded again as the last step.
        for (uint32_t r = 0x700; r < 0xC00; r += 2) brume_reg_word(d, r, 0);
        for (uint32_t a = 0x70000; a < 0x80000; a += 2) {
            brume_set8(d, a, 0xE7);
            brume_set8(d, a + 1, 0xEC);
        }
        for (uint32_t v = 0; v < 32; ++v)
            if (brume_u8(d, brume_voice_record(v) + 2) != 0) brume_free_voice(d, v);
        brume_set8(d, kBrumeMusicVoices, 0);
        brume_set8(d, kBrumeEffectVoices, 0);
        // These 0x40 bytes cover the bends and both depth tables, which lie one after the other.
        brume_fill(d, kBrumeChannelBend, kBrumeChannelBend + 0x40, 0);
        brume_load_dsp_program(d, brume_u8(d, kBrumeDspSetup));
        break;
    default: break;
    }
}

// Called once for each active part on the channel. Some controllers act on that part alone, others
// on all parts or voices of the channel, and others on the whole driver.
void brume_control_change(BrumeDriver& d, uint32_t part, uint8_t channel, uint32_t data1) {
    uint8_t controller = brume_u8(d, data1);
    uint8_t v = brume_u8(d, data1 + 1);
    bool mono = brume_u8(d, kBrumeMono) != 0;
    switch (controller) {
    case 1:
        brume_set_channel_lfo_depth(d, channel, static_cast<uint8_t>((v & 0xF0) * 2), 0x1F,
                                    kBrumePitchDepth);
        break;
    case 2: brume_set_channel_lfo_depth(d, channel, v >> 4, 0xF8, kBrumeAmpDepth); break;
    case 7: brume_set_part_volume(d, part, channel, v); break;
    case 10: {
        // A pan would undo the cleared low bits of mono mode.
        if (mono) break;
        // The upper three bits are the part's own and stay; the pan fills the lower five.
        uint8_t send = static_cast<uint8_t>((brume_u8(d, part + 6) & 0xE0) | brume_pan(v));
        brume_set8(d, part + 6, send);
        for_channel_voices(d, channel, [&](uint32_t, uint32_t rec) {
            brume_reg_byte(d, slot_of(d, rec) + 0x16, send);
        });
        break;
    }
    case 16: brume_set_master_volume(d, v == 0 ? 0 : static_cast<uint8_t>(2 * v + 1)); break;
    case 26:
        // A fade already running is not restarted, which also protects the saved master level. A
        // value of 0 leaves the period at 0, so nothing fades.
        if (brume_u8(d, kBrumeFadePeriod) != 0) break;
        brume_set8(d, kBrumeFadePeriod, v);
        brume_set8(d, kBrumeFadeCountdown, v);
        brume_set8(d, kBrumeSavedMaster, brume_u8(d, kBrumeMasterLevel));
        // Halved to fit the 7-bit data of controller 16, which doubles it again: 255 becomes 127.
        brume_set8(d, kBrumeFadeLevel, brume_u8(d, kBrumeMasterLevel) >> 1);
        break;
    case 32: brume_load_part_set(d, v); break;
    case 41:
        for_channel_parts(d, channel, [&](uint32_t p) {
            // Swaps the two halves of the value: 0x35 gives (5 << 3) | 3 = 0x2B. Controllers 42
            // and 43 build byte 12 in the same layout, one half at a time.
            brume_set8(d, p + 13, static_cast<uint8_t>(((v & 0x0F) << 3) | ((v >> 4) & 7)));
        });
        break;
    case 42:
        for_channel_parts(d, channel, [&](uint32_t p) {
            brume_set8(d, p + 12, static_cast<uint8_t>((brume_u8(d, p + 12) & 0x78) | (v >> 4)));
        });
        break;
    case 43:
        for_channel_parts(d, channel, [&](uint32_t p) {
            brume_set8(d, p + 12,
                       static_cast<uint8_t>((brume_u8(d, p + 12) & 0x07) | ((v & 0x0F) << 3)));
        });
        break;
    case 44: brume_load_dsp_program(d, v); break;
    case 45: brume_set_mixer_preset(d, v); break;
    case 46: {
        // The channel number serves directly as a slot number here, independent of which voices
        // play on it.
        uint32_t r = 0x20 * uint32_t{channel} + 0x17;
        brume_reg_byte(d, r, static_cast<uint8_t>((brume_reg(d, r) & 0x1F) | ((v & 0xF0) * 2)));
        break;
    }
    case 47: {
        if (mono) break;
        uint32_t r = 0x20 * uint32_t{channel} + 0x17;
        brume_reg_byte(d, r, static_cast<uint8_t>((brume_reg(d, r) & 0xE0) | brume_pan(v)));
        break;
    }
    case 58: brume_repoint_waves(d, v); break;
    case 64:
        // The bank decides which value means off. Off clears bit 6 of the part and releases voices
        // with flag bit 1; any other value sets bit 6.
        if (v == brume_u8(d, kBankSustainOff)) {
            brume_set8(d, part, brume_u8(d, part) & 0xBF);
            for_channel_voices(d, channel, [&](uint32_t voice, uint32_t rec) {
                if (brume_u8(d, rec + 2) & 0x02) brume_release_voice(d, voice);
            });
        } else {
            brume_set8(d, part, brume_u8(d, part) | 0x40);
        }
        break;
    case 80: brume_channel_control(d, channel, v); break;
    default: break;
    }
}

} // namespace kel::vtr
