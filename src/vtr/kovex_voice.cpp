// Kovex events, notes and voices: the event ring, tone banks, note-on with layer
// selection over a ring of the 32 slots, voice set-up, pitch, note-off with sustain
// and held notes; channel controls, program change, pitch bend, forced pan, and
// the per-voice-tick modulation (bend, vibrato, pitch envelope).
#include "vtr/kovex.h"

#include "vtr/kovex_io.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kel::vtr {

using namespace kovex;

namespace {

// Pitch fraction within an octave, 128 entries to the semitone: the table holds 1024 * (2^(i/1536)
// - 1), so entry 768, half an octave, is 424 and the last is 1023, which fits ten bits. It is
// built once, on first use.
const std::array<uint16_t, 1536>& frequency_table() {
    static const std::array<uint16_t, 1536> table = [] {
        std::array<uint16_t, 1536> t{};
        for (uint32_t i = 0; i < 1536; ++i)
            t[i] = static_cast<uint16_t>(std::floor((std::exp2(i / 1536.0L) - 1.0L) * 1024.0L));
        return t;
    }();
    return table;
}

// Pitch distances in 1/256 semitone, fine for small bytes and coarse for large ones. The segments
// meet at their ends: 32 gives 1024 by either formula, 64 gives 3072. Byte 8 is 256, one semitone.
constexpr std::array<int16_t, 128> kPitchRange = [] {
    std::array<int16_t, 128> t{};
    for (int i = 0; i < 128; ++i) {
        int v = 0;
        if (i <= 32)
            v = 32 * i;
        else if (i <= 64)
            v = 1024 + 64 * (i - 32);
        else if (i <= 80)
            v = 3072 + 128 * (i - 64);
        else if (i <= 112)
            v = 5120 + 256 * (i - 80);
        else if (i <= 120)
            v = 13312 + 512 * (i - 112);
        else
            v = 17408 + 1024 * (i - 120);
        t[i] = static_cast<int16_t>(v);
    }
    // The formula would give 24576, exactly 96 semitones; the last entry stays one unit below it.
    t[127] = 24575;
    return t;
}();

// Slots with either mark are left alone by note allocation, note-off, pan and modulation.
bool is_free_for_notes(const KovexVoice& v) {
    return (v.pcm_owner & 0x80) == 0 && (v.flags & 0x80) == 0;
}

// The voices of the channel c on the current group.
bool of_channel(const SoundSystem& s, const KovexVoice& v, uint8_t c) {
    return v.channel == c && v.group_word == s.kovex.group_word;
}

// A table of signed 16-bit offsets from the bank's start begins at its byte 8. The program must
// have passed the check in kovex_program_change, or the read runs past the table.
uint32_t tone_address(const SoundSystem& s, const KovexChannel& ch) {
    return offset(ch.bank, s16(s, ch.bank + 8 + 2 * uint32_t{ch.program}));
}

// Turns the velocity into the slot's level register through a curve of up to four segments, then
// the layer's level and the channel volume. A curve is 10 bytes: a first shape, then three sets of
// breakpoint, start value and shape. voice.loudness keeps the part that does not depend on the
// channel, so that volume changes can be applied later.
uint8_t velocity_level(SoundSystem& s, KovexVoice& voice, uint32_t layer, uint32_t bank,
                       uint8_t v) {
    const KovexChannel& ch = current_channel(s);
    const uint32_t c = offset(bank, s16(s, bank + 2)) + 10 * uint32_t{u8(s, layer + 0x1D)};
    uint8_t shape = u8(s, c), base = 0, off = 0;
    for (uint32_t t = 0; t < 3; ++t) {
        const uint32_t at = c + 1 + 3 * t;
        const uint8_t breakpoint = u8(s, at);
        // A velocity equal to the breakpoint still belongs to the segment below it.
        if (v <= breakpoint) break;
        base = breakpoint;
        off = u8(s, at + 1);
        shape = u8(s, at + 2);
    }
    const uint32_t b = static_cast<uint8_t>(v - base);
    const uint32_t k = shape >> 4;
    auto scaled = [&] {
        // Bit 3 makes the slope half as steep again: 12 / 8 is 1.5. With b = 20 and k = 1 the
        // result is 480 >> 3 = 60, where the plain shift gives 40.
        if (shape & 0x08) return ((((b & 0x7F) * 12) << k) & 0xFFFF) >> 3;
        return b << k;
    };
    switch (shape & 7) {
    case 1: off = static_cast<uint8_t>(off + scaled()); break;
    case 2: off = static_cast<uint8_t>(off + b); break;
    case 3: off = static_cast<uint8_t>(off + (b >> k)); break;
    case 5: off = static_cast<uint8_t>(off - (b >> k)); break;
    case 6: off = static_cast<uint8_t>(off - b); break;
    case 7: off = static_cast<uint8_t>(off - scaled()); break;
    default: break;
    }
    // The sum was kept in a byte, so a result below zero shows up as 0xC0 or more and one above
    // 127 as 0x80-0xBF: 10 - 20 is 0xF6 and becomes 0, 120 + 20 is 0x8C and becomes 127.
    if (off >= 0xC0)
        off = 0;
    else if (off >= 0x80)
        off = 0x7F;
    off &= 0x7F;
    // The -1 and +1 around the shift keep m within 1 to 128: a layer byte of 0 with off 127 gives
    // (32767 >> 8) + 1 = 128.
    const uint32_t m = ((((0x100u - u8(s, layer + 0xF)) * (off + 1u) - 1u) & 0xFFFF) >> 8) + 1u;
    voice.loudness = static_cast<uint8_t>(m);
    int32_t e = static_cast<int32_t>((((ch.volume_product * m - 1u) & 0xFFFF) >> 6) & 0xFF);
    e = std::clamp(e + ch.level_offset, 0, 255);
    // The register counts attenuation, so full loudness is 0: 128 * 128 - 1 shifted right by 6 is
    // 255. The tone's signed offset is added before the clamp, so it cannot wrap the level round.
    return static_cast<uint8_t>(255 - e);
}

// The rate's top bit is its sign and the rest is squared. The envelope level has 16 fraction bits,
// so rate 4 moves it by 65536, or 1/256 semitone, at each step.
int32_t envelope_step_of(uint8_t r) {
    const int32_t m = (r & 0x7F) * (r & 0x7F) * 4096;
    return (r & 0x80) ? -m : m;
}

int32_t envelope_target_of(uint8_t t) {
    return wshl(kovex_pitch_range(t), 16);
}

// Applies a pan value to the slots of the channel's voices.
void apply_pan(SoundSystem& s, uint8_t c, uint8_t p) {
    for (uint32_t slot = 0; slot < 32; ++slot) {
        const KovexVoice& v = s.kovex.voices[slot];
        if (!of_channel(s, v, c) || !is_free_for_notes(v)) continue;
        // The upper three bits of this register belong to the layer and must survive a pan change.
        slot_byte(s, slot, 0x16, static_cast<uint8_t>((slot_reg(s, slot, 0x16) & 0xE0) | p));
    }
}

} // namespace

uint16_t kovex_frequency_table(uint32_t index) {
    return frequency_table()[std::min<uint32_t>(index, 1535)];
}

int16_t kovex_pitch_range(uint8_t b) {
    if (b < 0x80) return kPitchRange[b];
    // Negative bytes mirror the positive ones: 0xF8 is -8 and gives -256. 0x80 masks to index 0
    // and so gives 0.
    return static_cast<int16_t>(-kPitchRange[static_cast<uint8_t>(-b) & 0x7F]);
}

uint8_t kovex_pan_value(uint8_t v) {
    // Controller 64 gives 0, the centre. Higher values run up to 15 at 127, while lower ones run
    // from 16 at 63 up to 31 at 0, with bit 4 marking the side.
    const uint8_t d = (v >> 2) & 0x1F;
    return static_cast<uint8_t>(d < 16 ? 31 - d : d - 16);
}

void kovex_process_events(SoundSystem& s) {
    KovexDriver& k = s.kovex;
    // Nothing performed here posts further events; the bound is the ring's size.
    for (uint32_t n = 0; n < 256 && k.event_read != k.event_write; ++n) {
        const KovexEvent e = k.events[k.event_read];
        ++k.event_read;
        // Each group has 16 channels of 32 units, so a group is 512 apart from the next. Player 3,
        // channel 5 gives 0x600 + 0xA0 = 0x6A0, and current_channel turns that into index 53. Both
        // words must be set before the handlers run, since they find their channel through them.
        k.group_word = static_cast<uint16_t>((e.target & 0xE0) << 4);
        const uint8_t c = e.target & 0x1F;
        // Only 16 channels exist in a group; an event for the second bank is noted as an error and
        // dropped.
        if (c >= 16) {
            set_bit(s, kKovexEventErrors, 1);
            continue;
        }
        k.channel_word = static_cast<uint16_t>(k.group_word + 32 * c);
        switch (e.kind & 7) {
        case 0: kovex_note_off(s, c, e.data1); break;
        case 1: kovex_note_on(s, c, e.data1, e.data2); break;
        case 3: kovex_control_change(s, c, e.data1, e.data2); break;
        case 4: kovex_program_change(s, e.data1); break;
        case 6: kovex_pitch_bend(s, e.data1, e.data2); break;
        case 2: set_bit(s, kKovexEventErrors + 1, 2); break;
        case 5: set_bit(s, kKovexEventErrors + 1, 3); break;
        default: set_bit(s, kKovexEventErrors + 1, 4); break;
        }
    }
}

void kovex_note_on(SoundSystem& s, uint8_t c, uint8_t n, uint8_t v) {
    KovexDriver& k = s.kovex;
    // A velocity faded down to 0 also arrives here and releases the note.
    if (v == 0) {
        kovex_note_off(s, c, n);
        return;
    }
    // Carried from layer to layer by kovex_setup_voice, so it has to start over with each note.
    k.pitch_start = 0;
    kovex_modulators_restart(s, c);
    KovexChannel& ch = current_channel(s);
    const uint32_t bank = ch.bank;
    if (bank == 0) {
        set_bit(s, kKovexErrors, 1);
        return;
    }
    const uint32_t tone = tone_address(s, ch);
    const uint8_t layers = u8(s, tone + 2);
    if (layers & 0x80) {
        set_bit(s, kKovexEventErrors + 1, 5);
        return;
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i <= (layers & 0x7Fu); ++i) {
        const uint32_t layer = tone + 4 + 32 * i;
        // Layers whose key range, both ends included, holds the note become candidates. The
        // layer's index is kept with them because modulation sources are named by it.
        if (n < u8(s, layer) || n > u8(s, layer + 1)) continue;
        k.candidates[count] = {layer, 0, static_cast<uint16_t>(i)};
        // There are 32 slots, so a 33rd match refuses the whole note before any slot or the held
        // notes have been touched.
        if (++count == 33) {
            set_bit(s, kKovexEventErrors + 1, 6);
            return;
        }
    }
    k.layer_count = k.to_set_up = count;
    if (count == 0) {
        set_bit(s, kKovexErrors, 0);
        return;
    }
    ch.velocity = v;
    ch.held[2] = ch.held[1];
    ch.held[1] = ch.held[0];
    ch.held[0] = n;
    ch.level_offset = s8(s, tone + 3);
    k.candidate_index = 0;
    k.tone_mode = u8(s, tone) & 0x70;
    // A tone with any of these bits plays one note at a time on the channel: held notes are
    // tracked, newest first, and kovex_note_off can go back to an older one.
    if (k.tone_mode != 0)
        ch.mode |= 0x80;
    else
        ch.held[0] = 0;

    bool done = false;
    // From release_cursor the ring lists the slots in use, oldest first, up to alloc_cursor; the
    // free ones follow from there. This first pass takes over slots the channel already has: any
    // of them in a one-note tone, otherwise only those playing the same note. Their places in the
    // ring do not change.
    const uint32_t in_use = 32u - std::min<uint32_t>(k.free_count, 32);
    for (uint32_t i = 0; i < in_use && !done; ++i) {
        const uint16_t entry = ring_at(s, k.release_cursor + i);
        const KovexVoice& voice = k.voices[(entry >> 6) & 31];
        if (!is_free_for_notes(voice) || !of_channel(s, voice, c)) continue;
        if (k.tone_mode == 0 && voice.note != n) continue;
        kovex_setup_voice(s, c, n, v, entry, bank);
        done = --k.to_set_up == 0;
    }
    for (uint32_t i = 0; i < 32 && !done; ++i) {
        // With nothing free, both cursors stand at the same place and move on together, which
        // takes the slot that has been in use longest and makes it the newest. A slot barred from
        // notes uses up its turn but is not set up.
        if (k.free_count == 0)
            k.release_cursor = (k.release_cursor + 1) & 31;
        else
            --k.free_count;
        const uint16_t entry = ring_at(s, k.alloc_cursor);
        k.alloc_cursor = (k.alloc_cursor + 1) & 31;
        if (!is_free_for_notes(k.voices[(entry >> 6) & 31])) continue;
        kovex_setup_voice(s, c, n, v, entry, bank);
        done = --k.to_set_up == 0;
    }
    // Keying waits until every layer has been given its slot, because the modulation words are
    // worked out from the distances between slots.
    kovex_key_on_voices(s);
}

void kovex_setup_voice(SoundSystem& s, uint8_t c, uint8_t n, uint8_t v, uint16_t e, uint32_t bank) {
    KovexDriver& k = s.kovex;
    const uint32_t slot = (e >> 6) & 31;
    KovexVoice& voice = k.voices[slot];
    const KovexChannel& ch = current_channel(s);
    // The slot is keyed off before its registers change under it.
    kovex_key_off(s, slot);
    // 0x08 stands for a key that is down and 0x02 for a voice not yet released; under sustain a
    // note-off clears only the first.
    voice.key_state |= 0x0A;
    voice.group_word = k.group_word;
    voice.channel = c;
    voice.note = n;
    voice.velocity = v;
    KovexCandidate& cand = k.candidates[std::min<uint32_t>(k.candidate_index, 32)];
    const uint32_t l = cand.layer;
    // kovex_key_on_voices and kovex_modulation_selector later find the layer's slot through this
    // entry.
    cand.entry = e;
    voice.layer = l;

    // The sample address is relative to the bank. Its top byte also carries the layer's flags,
    // read again below; kovex_key_on_voices keeps only the low three bits of that byte.
    const uint32_t a = u32(s, l + 2) + bank;
    slot_word(s, slot, 0x00, static_cast<uint16_t>(a >> 16));
    slot_word(s, slot, 0x02, static_cast<uint16_t>(a));
    slot_word(s, slot, 0x0E, u16(s, l + 0x10));
    slot_word(s, slot, 0x04, u16(s, l + 6));
    slot_word(s, slot, 0x06, u16(s, l + 8));
    slot_word(s, slot, 0x08, u16(s, l + 0xA));
    slot_word(s, slot, 0x0A, u16(s, l + 0xC));
    const uint8_t b0e = u8(s, l + 0xE);
    slot_byte(s, slot, 0x0C, b0e);
    uint16_t osc = u16(s, l + 0x14);
    // Such a layer starts with these low bits off; controller 1 at 64 or more puts them back from
    // the layer.
    if (b0e & 0x80) osc &= 0xFF18;
    slot_word(s, slot, 0x12, osc);
    slot_word(s, slot, 0x14, u16(s, l + 0x16));
    uint8_t pan = u8(s, l + 0x18);
    if (!in_stereo(s))
        pan &= 0xE0;
    else if (ch.pan & 0xC0)
        pan = static_cast<uint8_t>((pan & 0xE0) | (ch.pan & 0x1F));
    slot_byte(s, slot, 0x16, pan);
    voice.pan = pan;
    const uint8_t flags = u8(s, l + 2);
    uint8_t level = 0;
    // Only layers that meet one of these tests take their level from velocity and volume. Bit 0 of
    // key_state records it, so controllers 7 and 11 leave the fixed levels of the others alone.
    if ((flags & 0x20) || (u8(s, l + 0x17) & 7) || (u8(s, l + 0x18) & 0xE0)) {
        voice.key_state |= 0x01;
        level = velocity_level(s, voice, l, bank, v);
    } else {
        voice.key_state &= static_cast<uint8_t>(~0x01);
        level = u8(s, l + 0xF);
    }
    slot_byte(s, slot, 0x0D, level);

    voice.flags &= static_cast<uint8_t>(~0x20);
    if (flags & 0x40) {
        const uint32_t r = bank + u16(s, bank + 6) + 4 * uint32_t{u8(s, l + 0x1F)};
        const uint32_t r0 = u8(s, r), r1 = u8(s, r + 1), r2 = u8(s, r + 2), r3 = u8(s, r + 3);
        voice.vib_value = 0;
        // The record's bytes are squared for fine control at the low end: a delay byte of 20 gives
        // 100, which kovex_modulate_voices counts down by 4 a visit, so 25 visits.
        voice.vib_delay = static_cast<uint16_t>((r0 * r0) >> 2);
        voice.vib_depth = static_cast<int32_t>((r1 * r1) << 8);
        voice.vib_period = static_cast<uint16_t>((r2 * r2) >> 4);
        const uint32_t g = (r3 * r3) >> 6;
        // Without growth the first swing lasts half a period, so that the full swings after it lie
        // evenly about the note. A growing vibrato starts with a whole period, and its odd count
        // of reversals, 2g - 1, leaves it centred as well.
        voice.vib_phase = static_cast<int16_t>(g != 0 ? voice.vib_period : voice.vib_period >> 1);
        voice.vib_growth = static_cast<uint16_t>(g != 0 ? 2 * g - 1 : 0);
        voice.vib_step = voice.vib_depth;
        voice.flags |= 0x20;
        k.pitch_start = static_cast<int16_t>(voice.vib_growth);
    }
    voice.flags &= static_cast<uint8_t>(~0x40);
    int16_t start = 0;
    if (flags & 0x80) {
        const uint32_t env = bank + u16(s, bank + 4) + 10 * uint32_t{u8(s, l + 0x1E)};
        voice.env_phase = 1;
        voice.env_record = env;
        voice.env_hold = static_cast<uint16_t>((u8(s, env) * u8(s, env)) >> 2);
        voice.env_level = wshl(k.pitch_start, 16);
        start = k.pitch_start;
        k.pitch_start = kovex_pitch_range(u8(s, env + 1));
        voice.flags |= 0x40;
    }
    // Comes after note and layer have been stored, since the pitch is worked out from both.
    kovex_set_pitch(s, slot, static_cast<uint16_t>(start));
    slot_byte(s, slot, 0x12, slot_reg(s, slot, 0x12) & 0x7F);
    ++k.candidate_index;
}

void kovex_key_on_voices(SoundSystem& s) {
    KovexDriver& k = s.kovex;
    for (uint32_t i = 0; i < std::min<uint32_t>(k.layer_count, 33); ++i) {
        const KovexCandidate& cand = k.candidates[i];
        const uint32_t slot = (cand.entry >> 6) & 31;
        // Keeps the top bits of the sample address in this byte and adds the key bit 0x08.
        uint8_t key = static_cast<uint8_t>((slot_reg(s, slot, 0x00) & 7) | 0x08);
        if (k.tone_mode & 0x20) key |= 0x10;
        slot_byte(s, slot, 0x00, key);
        // The two selectors, each a six-bit slot distance, go into bits 6-11 and 0-5 of the
        // layer's modulation word. A word of 0 means no modulation, and what kovex_setup_voice
        // wrote stands.
        const uint16_t mod = u16(s, cand.layer + 0x10);
        if (mod != 0)
            slot_word(
                s, slot, 0x0E,
                static_cast<uint16_t>(
                    mod |
                    (kovex_modulation_selector(s, u8(s, cand.layer + 0x1C), cand.entry) >> 6) |
                    kovex_modulation_selector(s, u8(s, cand.layer + 0x1B), cand.entry)));
    }
    // One call after the loop, so that all layers of the note are keyed together.
    key_execute(s);
}

// Gives the distance from slot e to the slot of the layer that b names, in steps of 0x40, or 0
// when no candidate has that index.
uint16_t kovex_modulation_selector(const SoundSystem& s, uint8_t b, uint16_t e) {
    for (const KovexCandidate& cand : s.kovex.candidates) {
        if ((cand.index & 0xFF) != (b & 0x7F)) continue;
        uint32_t r = static_cast<uint32_t>(cand.entry - e) & 0x7C0;
        // Distances of 28 to 31 slots ahead are taken as 4 to 1 back, by extending the sign into
        // bit 11: source slot 3 seen from slot 5 is -2, or 0x780, and becomes 0xF80. Bit 7 of b
        // then flips bit 11.
        if (r >= 0x700) r += 0x800;
        if (b & 0x80) r += 0x800;
        return static_cast<uint16_t>(r & 0xFC0);
    }
    return 0;
}

// b is a signed pitch offset in 1/256 semitone. It is added to the layer's fine tuning and to the
// note's distance from the layer's base key.
void kovex_set_pitch(SoundSystem& s, uint32_t slot, uint16_t b) {
    const KovexVoice& voice = s.kovex.voices[slot & 31];
    const uint32_t l = voice.layer;
    const uint32_t bp = static_cast<uint16_t>(b + s8(s, l + 0x1A));
    // The 96 is eight octaves, added so that the division and remainder below work on a positive
    // number; d / 12 - 8 takes it off again.
    const uint32_t d = (voice.note - u8(s, l + 0x19) + (bp >> 8) + 96u) & 0xFF;
    uint32_t e = 0;
    if (d < 192)
        e = ((d % 12) | ((d / 12 - 8) << 4)) & 0xFFFF;
    else
        e = kovex_frequency_table(d - 192);
    // The octave goes to bits 11-14 as a four-bit signed number, the fraction below it. Note 67 on
    // base key 60 gives d = 103: octave 0, semitone 7, index 896, word 510. Note 53 gives octave
    // -1, semitone 5, index 640, word 0x7800 + 342.
    const uint32_t word =
        ((e << 7) & 0x7800) | kovex_frequency_table(((e << 7) & 0x780) | ((bp >> 1) & 0x7F));
    slot_word(s, slot, 0x10, static_cast<uint16_t>(word));
}

void kovex_key_off(SoundSystem& s, uint32_t slot) {
    slot_byte(s, slot, 0x00, static_cast<uint8_t>((slot_reg(s, slot, 0x00) & 7) | 0x10));
}

void kovex_note_off(SoundSystem& s, uint8_t c, uint8_t n) {
    KovexDriver& k = s.kovex;
    KovexChannel& ch = current_channel(s);
    if (ch.mode & 0x80) {
        if (ch.held[0] == 0) {
            set_bit(s, kKovexEventErrors, 0);
            return;
        }
        if (ch.held[0] == n) {
            if (ch.held[1] != 0) {
                const uint8_t older = ch.held[1];
                // Prepared for the shift that kovex_note_on makes. With 64, 62, 60 held, newest
                // first, releasing 64 leaves 60 alone in the list, and the note-on of 62 then
                // makes it 62, 60.
                ch.held[0] = ch.held[2];
                ch.held[1] = ch.held[2] = 0;
                kovex_note_on(s, c, older, ch.velocity & 0x7F);
                return;
            }
            ch.held[0] = 0;
        } else {
            // An older key coming up changes nothing that sounds; it is only dropped from the list
            // so that it is not returned to.
            if (ch.held[1] == n) {
                ch.held[1] = ch.held[2];
                ch.held[2] = 0;
            }
            set_bit(s, kKovexEventErrors, 0);
            return;
        }
    }
    if (k.free_count >= 32) {
        set_bit(s, kKovexEventErrors, 2);
        return;
    }
    // Both values are taken before the loop, because each release below moves release_cursor and
    // free_count while the scan goes on.
    const uint32_t in_use = 32u - k.free_count;
    const uint32_t first = k.release_cursor;
    for (uint32_t i = 0; i < in_use; ++i) {
        const uint32_t pos = (first + i) & 31;
        const uint16_t entry = k.ring[pos];
        const uint32_t slot = (entry >> 6) & 31;
        KovexVoice& voice = k.voices[slot];
        if (!is_free_for_notes(voice) || !of_channel(s, voice, c) || voice.note != n) continue;
        voice.key_state &= static_cast<uint8_t>(~0x08);
        // With the sustain pedal down the voice keeps 0x02 and goes on sounding; controller 64
        // looks for that state when the pedal comes up.
        if (ch.mode & 0x40) continue;
        voice.key_state &= static_cast<uint8_t>(~0x02);
        ++k.free_count;
        if (voice.flags & 0x40) kovex_pitch_envelope_release(s, voice);
        kovex_key_off(s, slot);
        // Moves the released entry to the front of the used part and then steps the cursor past
        // it, which makes it the last of the free ones. With A B C D from position 4, releasing C
        // gives C A B D and cursor 5: the others keep their age order, and entries not yet scanned
        // stay where they are.
        for (uint32_t j = pos; j != k.release_cursor; j = (j + 31) & 31)
            k.ring[j] = k.ring[(j + 31) & 31];
        k.ring[k.release_cursor] = entry;
        k.release_cursor = (k.release_cursor + 1) & 31;
    }
    kovex_modulators_release(s, c);
}

void kovex_control_change(SoundSystem& s, uint8_t c, uint8_t controller, uint8_t v) {
    KovexDriver& k = s.kovex;
    KovexChannel& ch = current_channel(s);
    const uint8_t n = controller & 0x7F;
    switch (n) {
    case 1:
        for (uint32_t slot = 0; slot < 32; ++slot) {
            const KovexVoice& voice = k.voices[slot];
            if (!of_channel(s, voice, c) || (u8(s, voice.layer + 0x0E) & 0x80) == 0) continue;
            const uint8_t b = u8(s, voice.layer + 0x15);
            // Works as a switch at 64: the layer's full byte, or only the bits kovex_setup_voice
            // had left on.
            slot_byte(s, slot, 0x13, (v & 0x40) ? b : static_cast<uint8_t>(b & 0x18));
        }
        break;
    case 7:
    case 11: {
        (n == 7 ? ch.volume : ch.expression) = static_cast<uint8_t>((v & 0x7F) + 1);
        // Volume and expression are stored as 1 to 128, and so is their product: 128 and 128 give
        // 128, 64 and 64 give 32.
        ch.volume_product =
            static_cast<uint8_t>(((uint32_t{ch.volume} * ch.expression - 1u) >> 7) + 1u);
        for (uint32_t slot = 0; slot < 32; ++slot) {
            const KovexVoice& voice = k.voices[slot];
            if (!of_channel(s, voice, c) || !is_free_for_notes(voice) || (voice.key_state & 1) == 0)
                continue;
            // Works from the loudness saved at note-on, so the velocity curve need not be read
            // again.
            const uint32_t x =
                (((uint32_t{voice.loudness} * ch.volume_product - 1u) & 0xFFFF) >> 6) & 0xFF;
            slot_byte(s, slot, 0x0D, static_cast<uint8_t>(255 - x));
        }
        break;
    }
    case 10: {
        uint8_t p = kovex_pan_value(v);
        ch.pan |= 0x80;
        // In stereo a forced pan wins over the controller. In mono the slots get 0 and the
        // controller's value is not kept in the channel.
        if (ch.pan & 0x40) {
            if (in_stereo(s)) break;
            p = 0;
        } else if (in_stereo(s)) {
            ch.pan = static_cast<uint8_t>(p | 0x80);
        } else {
            p = 0;
        }
        apply_pan(s, c, p);
        break;
    }
    case 16:
        if (ch.bank == 0) {
            set_bit(s, kKovexErrors + 2, 3);
            kovex_clear_mix(s);
        } else {
            k.mix_base = ch.bank;
            k.mix_index = v & 0x7F;
            kovex_select_mix(s, ch.bank, v & 0x7F);
        }
        break;
    case 17: {
        const uint8_t p = in_stereo(s) ? kovex_pan_value(v) : 0;
        // The low five bits of a saved return are its pan; the upper three are set by controller
        // 71. Each controller keeps the other's part.
        k.saved_returns[c] = static_cast<uint8_t>((k.saved_returns[c] & 0xE0) | p);
        audx_write_slot_byte(s, c, 0x17, k.saved_returns[c]);
        break;
    }
    case 18:
        if (k.stream_bank != 0) {
            uint32_t w = v & 0x7F;
            if (w == 0x44) w = 0x45;
            set16(s, kKovexStreamStepWord, static_cast<uint16_t>(w * 0x45));
        }
        break;
    case 19:
        if (k.stream_bank != 0) set32(s, kKovexStreamVariant, (v >> 3) & 0x0F);
        break;
    case 32: {
        uint32_t bank = 0;
        // An unknown bank leaves the channel as it was. A new one brings full volume and
        // expression and program 0.
        if (kovex_find_bank(s, v, bank)) {
            ch.bank = bank;
            ch.volume = ch.expression = ch.volume_product = 0x80;
            kovex_program_change(s, 0);
        }
        break;
    }
    case 64:
        if (v & 0x40) {
            ch.mode |= 0x40;
        } else {
            // Must be cleared first, or kovex_note_off would hold the same voices again.
            ch.mode &= static_cast<uint8_t>(~0x40);
            const uint32_t in_use = 32u - std::min<uint32_t>(k.free_count, 32);
            const uint32_t first = k.release_cursor;
            for (uint32_t i = 0; i < in_use; ++i) {
                const KovexVoice& voice = k.voices[(k.ring[(first + i) & 31] >> 6) & 31];
                // Only voices whose key is already up are released; those with 0x08 still set play
                // on.
                if (of_channel(s, voice, c) && (voice.key_state & 0x0A) == 0x02)
                    kovex_note_off(s, c, voice.note);
            }
        }
        break;
    case 71:
        if (c < 18) {
            k.saved_returns[c] =
                static_cast<uint8_t>((k.saved_returns[c] & 0x1F) | (((v & 0xF0) << 1) & 0xFF));
            audx_write_slot_byte(s, c, 0x17, k.saved_returns[c]);
        }
        break;
    case 80: kovex_effect_parameters(s, c, v); break;
    case 81:
    case 82:
    case 83:
        (n == 81 ? k.last_81 : n == 82 ? k.last_82 : k.last_83) = v;
        kovex_effect_bytes(s, k.last_81, k.last_82, k.last_83);
        break;
    case 91: kovex_select_effect(s, v); break;
    case 120:
    case 123: break;
    default: set_bit(s, kKovexErrors + 1, 6); break;
    }
}

void kovex_program_change(SoundSystem& s, uint8_t program) {
    KovexChannel& ch = current_channel(s);
    if (ch.bank == 0) {
        set_bit(s, kKovexErrors + 2, 4);
        return;
    }
    const uint8_t p = program & 0x7F;
    // The bank's first word marks the end of the offset table, and a program's offset lies at byte
    // 8 + 2 * p. A word of 24 allows programs 0 to 7, as program 8 would be at byte 24.
    if ((p + 4u) * 2u >= u16(s, ch.bank)) {
        set_bit(s, kKovexErrors + 2, 5);
        return;
    }
    ch.program = p;
    // Sounding voices read the bend from the channel, so they too lose it at their next modulation
    // visit.
    ch.pitch_bend = 0;
    if ((ch.pan & 0x40) == 0) ch.pan &= 0x7F;
}

// Scales the 14-bit bend, centred on 0x2000, to 1/256 semitone. Codes 1 to 12 give that many
// semitones at full bend and code 13 gives 24: code 7 at the lowest bend is -1024 - 512 - 256 =
// -1792, or seven semitones down.
int16_t kovex_bend_value(uint8_t code, uint8_t low, uint8_t high) {
    const int16_t v = static_cast<int16_t>((((high & 0x7F) << 7) | (low & 0x7F)) - 0x2000);
    auto sum = [](int a, int b) { return static_cast<int16_t>(static_cast<uint16_t>(a + b)); };
    int16_t a = 0, b = 0;
    switch (code & 15) {
    case 0: return 0;
    case 1: return static_cast<int16_t>(v >> 5);
    case 2: return static_cast<int16_t>(v >> 4);
    case 3: a = static_cast<int16_t>(v >> 4); return sum(a, a >> 1);
    case 4: return static_cast<int16_t>(v >> 3);
    case 5: a = static_cast<int16_t>(v >> 3); return sum(a, a >> 2);
    case 6: a = static_cast<int16_t>(v >> 3); return sum(a, a >> 1);
    case 7:
        a = static_cast<int16_t>(v >> 3);
        b = static_cast<int16_t>(a >> 1);
        return sum(sum(a, b), b >> 1);
    case 8: return static_cast<int16_t>(v >> 2);
    case 9: a = static_cast<int16_t>(v >> 2); return sum(a, a >> 3);
    case 10: a = static_cast<int16_t>(v >> 2); return sum(a, a >> 2);
    case 11:
        a = static_cast<int16_t>(v >> 2);
        b = static_cast<int16_t>(a >> 2);
        return sum(sum(a, b), b >> 1);
    case 12: a = static_cast<int16_t>(v >> 2); return sum(a, a >> 1);
    case 13: a = static_cast<int16_t>(v >> 1); return sum(a, a >> 1);
    case 14: return sum(v, 64 * (high & 0x7F));
    default: a = static_cast<int16_t>(v >> 2); return sum(sum(v, a), a >> 1);
    }
}

void kovex_pitch_bend(SoundSystem& s, uint8_t low, uint8_t high) {
    KovexChannel& ch = current_channel(s);
    ch.pitch_bend = kovex_bend_value(u8(s, tone_address(s, ch)) & 0x0F, low, high);
}

void kovex_force_pan(SoundSystem& s, uint8_t g, uint8_t v) {
    KovexDriver& k = s.kovex;
    g &= 7;
    if (v & 0x80) {
        // Clears the forced mark and the controller's mark together, so new notes use their
        // layer's pan again; sounding voices are not touched.
        for (uint32_t c = 0; c < 16; ++c) k.channels[16 * g + c].pan &= 0x3F;
        return;
    }
    const uint8_t p = kovex_pan_value(v);
    for (uint32_t c = 0; c < 16; ++c) k.channels[16 * g + c].pan = static_cast<uint8_t>(p | 0xC0);
    for (uint32_t slot = 0; slot < 32; ++slot) {
        KovexVoice& voice = k.voices[slot];
        if (voice.group_word != g * 512u) continue;
        const uint8_t q =
            static_cast<uint8_t>((slot_reg(s, slot, 0x16) & 0xE0) | (in_stereo(s) ? p : 0));
        slot_byte(s, slot, 0x16, q);
        voice.pan = q;
    }
}

void kovex_modulate_voices(SoundSystem& s) {
    KovexDriver& k = s.kovex;
    // Each call serves eight slots, 0, 8, 16 or 24 onwards in turn, so a voice is visited at every
    // fourth call. That is why the delay and vibrato below advance by 4 at a time.
    k.modulation_cursor = (k.modulation_cursor + 0x100) & 0x300;
    const uint32_t first = k.modulation_cursor >> 5;
    for (uint32_t slot = first; slot < first + 8; ++slot) {
        KovexVoice& v = k.voices[slot];
        if (!is_free_for_notes(v) || v.layer == 0) continue;
        int32_t off = k.channels[16 * ((v.group_word >> 9) & 7) + (v.channel & 15)].pitch_bend;
        if (v.flags & 0x20) {
            if (v.vib_delay != 0) {
                v.vib_delay = static_cast<uint16_t>(v.vib_delay < 4 ? 0 : v.vib_delay - 4);
            } else {
                const int16_t t = static_cast<int16_t>(v.vib_phase - 4);
                if (t >= 0) {
                    v.vib_phase = t;
                    v.vib_value = wadd(v.vib_value, wmul(4, v.vib_step));
                } else {
                    v.vib_phase = static_cast<int16_t>(static_cast<uint16_t>(t + v.vib_period));
                    int32_t x = 0;
                    if (v.vib_growth != 0) {
                        x = v.vib_depth;
                        --v.vib_growth;
                        v.vib_depth = wsub(0, v.vib_depth);
                    }
                    // The reversal falls inside these four steps: m of them still run in the old
                    // direction and the rest in the new one. A phase of 3 gives t = -1, so three
                    // before and one after.
                    const int32_t m = t & 3;
                    v.vib_value = wadd(v.vib_value, wmul(m, v.vib_step));
                    // While growth lasts, each reversal also adds the starting depth D: the step
                    // goes D, -2D, 3D, -4D, and the swings widen evenly about the note. After that
                    // the step only changes sign.
                    v.vib_step = wsub(0, wadd(v.vib_step, x));
                    v.vib_value = wadd(v.vib_value, wmul(4 - m, v.vib_step));
                }
                off += v.vib_value >> 16;
            }
        }
        if (v.flags & 0x40) off += kovex_pitch_envelope_step(s, v);
        const int16_t o = static_cast<int16_t>(static_cast<uint16_t>(off));
        // Writing only a changed pitch spares the register writes and any catching up of the model
        // they would cause.
        if (o != v.last_pitch) {
            v.last_pitch = o;
            kovex_set_pitch(s, slot, static_cast<uint16_t>(o));
        }
    }
}

// Runs one visit of the envelope and returns its pitch offset. Phase 1 is the hold, 2 to 4 move
// towards targets, 5 stays until the release, 6 is the release and 7 stays at the end; phase 0 has
// no envelope.
int16_t kovex_pitch_envelope_step(SoundSystem& s, KovexVoice& v) {
    auto high = [&] { return static_cast<int16_t>(v.env_level >> 16); };
    // Enters the segment after phase ph from the pair at p; false when the pair is 0, 0
    // and the new phase's step is to run at once.
    auto enter = [&](uint8_t ph, uint32_t p) {
        v.env_phase = static_cast<uint8_t>(ph + 1);
        const uint8_t a = u8(s, p), b = u8(s, p + 1);
        if (a != 0) {
            v.env_step = envelope_step_of(a);
            v.env_target = envelope_target_of(b);
            return true;
        }
        if (b != 0) {
            v.env_step = envelope_step_of(b);
            v.env_target = envelope_target_of(u8(s, p + 2));
            return true;
        }
        return false;
    };
    // A segment that ends at once passes on to the next within the same visit; the bound keeps
    // this finite.
    for (uint32_t guard = 0; guard < 8; ++guard) {
        const uint8_t ph = v.env_phase;
        if (ph == 0) return 0;
        if (ph == 1) {
            const uint16_t hold = v.env_hold;
            v.env_hold = static_cast<uint16_t>(hold - 4);
            if (hold >= 4 || enter(1, v.env_record + 2)) return high();
            continue;
        }
        if (ph == 5 || ph >= 7) return high();
        const int32_t next = wadd(v.env_level, v.env_step);
        // The test follows the direction of travel, and the level is then set to the target
        // itself, so a large step does not overshoot.
        const bool met = v.env_step >= 0 ? next >= v.env_target : v.env_target >= next;
        if (!met) {
            v.env_level = next;
            return high();
        }
        v.env_level = v.env_target;
        if (ph == 6) {
            v.env_phase = 7;
            return high();
        }
        // The pairs for phases 2, 3 and 4 lie at bytes 2, 4 and 6 of the record; phase 5 holds the
        // level whatever pair is read on entering it.
        if (enter(ph, v.env_record + 2u * ph)) return high();
    }
    return high();
}

void kovex_pitch_envelope_release(SoundSystem& s, KovexVoice& v) {
    v.env_phase = 6;
    const uint8_t r = u8(s, v.env_record + 8);
    // A release rate of 0 leaves the pitch where the note-off found it.
    if (r == 0) {
        v.env_phase = 7;
        return;
    }
    const int32_t magnitude = (r & 0x7F) * (r & 0x7F) * 4096;
    v.env_target = envelope_target_of(u8(s, v.env_record + 9));
    if (v.env_target == v.env_level) {
        v.env_phase = 7;
        return;
    }
    // The direction comes from where the target lies, so the rate's sign bit has no effect here,
    // unlike in the other segments.
    v.env_step = v.env_target > v.env_level ? magnitude : -magnitude;
}

} // namespace kel::vtr
