// Brume voices: note on and off, tone selection, voice allocation and stealing,
// effect-class limits, sample start and pitch, release and freeing, group sounds
// and their layers, and the repointing of wave sets.
#include "vtr/brume.h"

#include "vtr/brume_seq.h"

#include <algorithm>

namespace kel::vtr {

namespace {

// Voice record offsets.
constexpr uint32_t kVoiceFlags = 2;
constexpr uint32_t kVoiceNote = 3;
// Holds the part's channel byte, or 0xFF for a group layer voice, so messages on channels 0-15 do
// not match layer voices.
constexpr uint32_t kVoiceChannel = 4;
// Octave in the high nibble, semitone in the low one. A group layer voice keeps its layer number
// here instead.
constexpr uint32_t kVoicePitch = 5;
// Bit number in kBrumeStreamMask of the buffer this voice holds; it only counts while flag 0x04 is
// set.
constexpr uint32_t kVoiceStream = 6;
constexpr uint32_t kVoiceExclusive = 7;
constexpr uint32_t kVoiceLevel = 8;
// Bit 7 marks the effect class; the low bits give the starting order within the class, 0 being the
// oldest.
constexpr uint32_t kVoiceStamp = 9;
// Signed offset in sixteenths of a semitone.
constexpr uint32_t kVoiceFine = 10;
// The larger the number, the sooner an effect voice is given up for another effect.
constexpr uint32_t kVoicePriority = 11;
constexpr uint32_t kVoiceRelease = 12;
constexpr uint32_t kVoiceCountdown = 14;

// The first word of a voice record is the address of its slot registers. Slots lie 32 bytes apart,
// and record v must hold slot v, because the group code stores s >> 5 and reads it back as a voice
// number.
uint32_t slot_of(const BrumeDriver& d, uint32_t voice) {
    return brume_u16(d, brume_voice_record(voice));
}

// Zero means free. Bits: 0x01 a countdown runs, 0x02 note off was held back, 0x04 owns a stream
// buffer, 0x08 effect class, 0x10 ignores note off, 0x20 released, 0x40 started.
uint8_t flags_of(const BrumeDriver& d, uint32_t voice) {
    return brume_u8(d, brume_voice_record(voice) + kVoiceFlags);
}

void set_flags(BrumeDriver& d, uint32_t voice, uint8_t flags) {
    brume_set8(d, brume_voice_record(voice) + kVoiceFlags, flags);
}

void add_flags(BrumeDriver& d, uint32_t voice, uint8_t bits) {
    set_flags(d, voice, flags_of(d, voice) | bits);
}

void increment(BrumeDriver& d, uint32_t a) {
    brume_set8(d, a, static_cast<uint8_t>(brume_u8(d, a) + 1));
}

int8_t signed_at(const BrumeDriver& d, uint32_t a) {
    return static_cast<int8_t>(brume_u8(d, a));
}

// Gives back a voice's place in its class: the count (and the streamed count) go
// down and the later stamps of the class close up, so the stamps stay dense.
void leave_class(BrumeDriver& d, uint8_t stamp, bool streamed) {
    bool effect = stamp & 0x80;
    uint32_t count = effect ? kBrumeEffectVoices : kBrumeMusicVoices;
    // The count is read as signed and stays put at zero, so it cannot wrap to 255.
    if (signed_at(d, count) > 0) brume_set8(d, count, static_cast<uint8_t>(brume_u8(d, count) - 1));
    if (streamed) {
        uint32_t streams = effect ? kBrumeEffectStreams : kBrumeMusicStreams;
        brume_set8(d, streams, static_cast<uint8_t>(brume_u8(d, streams) - 1));
    }
    for (uint32_t v = 0; v < 32; ++v) {
        uint32_t at = brume_voice_record(v) + kVoiceStamp;
        uint8_t s = brume_u8(d, at);
        // With effect stamps 0x80, 0x81 and 0x82, the leaving of 0x81 turns 0x82 into 0x81, and
        // the next voice, stamped with the count 2, gets 0x82 again. Free records hold stamp 0 and
        // so are left alone.
        if ((s & 0x80) == (stamp & 0x80) && s > stamp)
            brume_set8(d, at, static_cast<uint8_t>(s - 1));
    }
}

// A voice claimed and stamped for a note that could not start (no stream buffer):
// it becomes free again and leaves its class, so the counts match the records.
void undo_claim(BrumeDriver& d, uint32_t voice, bool streamed_count) {
    uint32_t rec = brume_voice_record(voice);
    // The stamp is read before it is cleared because leave_class needs it. No mask bit has to be
    // returned: brume_start_sample fails before it claims one.
    uint8_t stamp = brume_u8(d, rec + kVoiceStamp);
    brume_set8(d, rec + kVoiceFlags, 0);
    brume_set8(d, rec + kVoiceStamp, 0);
    leave_class(d, stamp, streamed_count);
}

// Turns a loudness product into an attenuation, where a smaller result is louder. Volume 255 with
// level 127 gives 32385, high byte 126, result (255 - 126) >> 1 = 64. A product below 256 gives
// 0xFF, the most attenuation.
uint8_t total_level(uint8_t volume, uint8_t level) {
    uint32_t x = uint32_t{volume} * level;
    return (x >> 8) == 0 ? 0xFF : static_cast<uint8_t>((255 - (x >> 8)) >> 1);
}

// Group record bytes: 0 the mask of sounding layers, 1 the definition index, 2 pan, 3 mix, 7 the
// current level, and from 8 on the voice number of each layer.
uint32_t group_record(const BrumeDriver& d, uint8_t group) {
    return (brume_pointer(d, kBankGroups) + 16 * uint32_t{group}) & kSoundRamMask;
}

// Definition i of the group definition table; false above its highest index.
bool group_definition(const BrumeDriver& d, uint32_t i, uint32_t& def) {
    uint32_t table = brume_pointer(d, kBankGroupDefinitions);
    // The table opens with its highest index as a signed word, so 0xFFFF stands for an empty table
    // and refuses index 0 too. The four-byte pointers follow directly.
    if (static_cast<int32_t>(i) > static_cast<int16_t>(brume_u16(d, table))) return false;
    def = brume_pointer(d, table + 2 + 4 * i);
    return true;
}

uint32_t layer_voice(const BrumeDriver& d, uint32_t group, uint32_t layer) {
    return brume_u8(d, group + 8 + layer) & 0x1F;
}

// One index u picks both the attenuation byte and the pitch word from the layer's two curves, so a
// group level moves loudness and pitch together.
void update_layer_voice(BrumeDriver& d, uint32_t s, uint32_t layer, uint32_t u) {
    brume_reg_byte(d, s + 0x0D, brume_u8(d, brume_pointer(d, layer + 4) + u));
    int32_t offset = static_cast<int16_t>(static_cast<uint16_t>(2 * u));
    brume_reg_word(d, s + 0x10,
                   brume_u16(d, brume_pointer(d, layer + 8) + static_cast<uint32_t>(offset)));
}

// Keys the slot off and leaves the shortest countdown, as brume_release_voice does for a zero
// release. The layer's bit goes at once, so the layer may start on a new voice before the old one
// has been freed.
void release_layer(BrumeDriver& d, uint32_t group, uint32_t i) {
    uint32_t voice = layer_voice(d, group, i);
    uint32_t rec = brume_voice_record(voice);
    brume_reg_byte(d, slot_of(d, voice), 0x10);
    add_flags(d, voice, 0x01);
    brume_set8(d, rec + 12, 0);
    brume_set8(d, rec + 13, 0);
    brume_set8(d, rec + 14, 0);
    brume_set8(d, rec + 15, 1);
    brume_set8(d, group, brume_u8(d, group) & static_cast<uint8_t>(~(1u << (i & 7))));
}

void start_layer_voice(BrumeDriver& d, uint32_t group, uint32_t layer, uint32_t i, uint32_t u) {
    // At the effect limit the layer stays silent instead of taking another voice. Its bit stays
    // clear, so the next change of level that has the layer in range tries again.
    if (signed_at(d, kBrumeEffectVoices) >= signed_at(d, kBankEffectVoiceLimit)) return;
    // A non-zero kind makes brume_allocate_voice skip the stream buffer check and, if it must
    // steal, consider voices of either kind.
    brume_set8(d, kBrumeToneKind, 0x80);
    uint32_t voice = 0;
    if (!brume_allocate_voice(d, voice)) return;
    uint32_t rec = brume_voice_record(voice);
    uint32_t s = slot_of(d, voice);
    set_flags(d, voice, 0x08);
    brume_reg_byte(d, s, 0x10);
    brume_set8(d, group + 8 + i, static_cast<uint8_t>(s >> 5));
    brume_set8(d, group, brume_u8(d, group) | static_cast<uint8_t>(1u << (i & 7)));
    brume_set8(d, rec + kVoicePitch, static_cast<uint8_t>(i));
    brume_set8(d, rec + kVoiceChannel, 0xFF);
    // The stamp is the count before it is raised, which keeps the stamps of the class dense from
    // 0x80 up.
    brume_set8(d, rec + kVoiceStamp, brume_u8(d, kBrumeEffectVoices) | 0x80);
    increment(d, kBrumeEffectVoices);
    update_layer_voice(d, s, layer, u);
    brume_reg_byte(d, s + 0x0C, 0);
    brume_reg_word(d, s + 0x0E, 0);
    brume_reg_word(d, s + 0x12, 0x71B4);
    brume_reg_byte(d, s + 0x15, brume_u8(d, group + 3));
    brume_reg_byte(d, s + 0x16, static_cast<uint8_t>((brume_u8(d, group + 2) & 0x1F) | 0x40));
    uint32_t tone = brume_pointer(d, kBankTones) + 16 * (brume_u16(d, layer) & 0x3FFu);
    brume_reg_word(d, s + 0x08, brume_u16(d, tone + 12));
    brume_reg_word(d, s + 0x0A, brume_u16(d, tone + 14));
    if (!brume_start_sample(d, voice, tone, 256)) {
        // No streamed count was raised above, hence false. The layer's bit must go as well, or
        // later group commands would write to a slot that is no longer the group's.
        undo_claim(d, voice, false);
        brume_set8(d, group, brume_u8(d, group) & static_cast<uint8_t>(~(1u << (i & 7))));
    }
}

// Replaces one field of the mix byte and keeps the other through the mask kept. From 0x2B, bits 5
// with kept 0x78 gives 0x2D; then bits 0x30 with kept 0x07 gives 0x35. Sounding layers get the new
// byte at once, later ones read it from the group record.
void set_group_mix_input(BrumeDriver& d, uint32_t group, uint8_t bits, uint8_t kept) {
    uint8_t mix = static_cast<uint8_t>(bits | (kept & brume_u8(d, group + 3)));
    brume_set8(d, group + 3, mix);
    uint8_t layers = brume_u8(d, group);
    for (uint32_t i = 0; i < 8; ++i)
        if (layers & (1u << i)) brume_reg_byte(d, slot_of(d, layer_voice(d, group, i)) + 0x15, mix);
}

} // namespace

// Leaves the tone's address and kind in driver memory, where voice allocation and
// brume_start_note_voice read them, so it has to run before either. Kind 0 is a streamed tone,
// refused when the bank provides no stream buffers.
bool brume_select_tone(BrumeDriver& d, uint16_t tone) {
    uint32_t t = (brume_pointer(d, kBankTones) + 16 * (tone & 0x3FFu)) & kSoundRamMask;
    brume_set32(d, kBrumeToneAddress, t);
    uint8_t kind = brume_u8(d, t);
    brume_set8(d, kBrumeToneKind, kind);
    return kind != 0 || brume_u8(d, kBankStreamBuffers) != 0;
}

uint32_t brume_steal_voice(BrumeDriver& d) {
    // A streamed note needs a buffer, which only the freeing of a streaming voice can return.
    bool streamed_only = brume_u8(d, kBrumeToneKind) == 0;
    bool have_released = false;
    uint32_t released = 0, overall = 0;
    // Music stamps run from 0 to 31, so effect voices, with bit 7 set, never win the comparisons
    // below.
    uint32_t released_stamp = 32, overall_stamp = 32;
    for (uint32_t v = 0; v < 32; ++v) {
        uint32_t rec = brume_voice_record(v);
        uint8_t flags = brume_u8(d, rec + kVoiceFlags);
        if (streamed_only && !(flags & 0x04)) continue;
        uint32_t stamp = brume_u8(d, rec + kVoiceStamp);
        if ((flags & 0x20) && stamp <= released_stamp) {
            released = v;
            released_stamp = stamp;
            have_released = true;
        }
        if (stamp <= overall_stamp) {
            overall = v;
            overall_stamp = stamp;
        }
    }
    // A released voice goes before a held one even if it is younger: with voice 3 held at stamp 0
    // and voice 9 released at stamp 4, voice 9 is taken.
    uint32_t victim = have_released ? released : overall;
    brume_free_voice(d, victim);
    return victim;
}

// Checks the stream buffers first, then the total of voices, and steals when either is used up;
// otherwise it looks for a free record. The kind of the current tone must already be set. A stolen
// voice comes back already freed.
bool brume_allocate_voice(BrumeDriver& d, uint32_t& voice) {
    if (brume_u8(d, kBrumeToneKind) == 0 &&
        static_cast<int8_t>(brume_u8(d, kBrumeMusicStreams) + brume_u8(d, kBrumeEffectStreams)) >=
            signed_at(d, kBankStreamBuffers)) {
        voice = brume_steal_voice(d);
        return true;
    }
    if (static_cast<uint8_t>(brume_u8(d, kBrumeMusicVoices) + brume_u8(d, kBrumeEffectVoices)) ==
        32) {
        voice = brume_steal_voice(d);
        return true;
    }
    // The search resumes behind the last record handed out, so allocation goes round the slots
    // instead of crowding the first ones.
    uint32_t at = brume_u32(d, kBrumeVoiceSearch);
    uint32_t v = ((at - kBrumeVoices) >> 4) & 31; // 0x2800 continues at 0x2600
    for (uint32_t tries = 0; tries < 32; ++tries, v = (v + 1) & 31) {
        if (flags_of(d, v) != 0) continue;
        brume_set32(d, kBrumeVoiceSearch, brume_voice_record(v) + 16);
        voice = v;
        return true;
    }
    // Reached when all 32 records carry flags although the counts do not add up to 32; the callers
    // then drop the note.
    return false;
}

void brume_allocate_and_start(BrumeDriver& d, uint32_t part, uint8_t channel, uint32_t entry) {
    uint32_t voice = 0;
    if (brume_allocate_voice(d, voice)) brume_start_note_voice(d, part, channel, voice, entry);
}

// Keeps effects within their own limits. Below them the note is allocated normally; at a limit it
// may only replace another effect voice, and at the stream limit only a streaming one.
void brume_allocate_effect_voice(BrumeDriver& d, uint32_t part, uint8_t channel, uint32_t entry) {
    bool streamed_only = false;
    int32_t limit = 0;
    bool choose = false;
    if (brume_u8(d, kBrumeToneKind) == 0) {
        if (signed_at(d, kBrumeEffectStreams) >= signed_at(d, kBankEffectStreamLimit)) {
            limit = brume_u8(d, kBankEffectStreamLimit);
            streamed_only = true;
            choose = true;
        } else if (static_cast<int8_t>(brume_u8(d, kBrumeMusicStreams) +
                                       brume_u8(d, kBrumeEffectStreams)) >=
                   signed_at(d, kBankStreamBuffers)) {
            brume_steal_voice(d); // frees a buffer for later; this note is dropped
            return;
        }
    }
    if (!choose) {
        if (signed_at(d, kBrumeEffectVoices) < signed_at(d, kBankEffectVoiceLimit)) {
            brume_allocate_and_start(d, part, channel, entry);
            return;
        }
        limit = brume_u8(d, kBankEffectVoiceLimit);
    }
    uint32_t best = 0;
    int8_t best_priority = 0;
    // Stamps are compared as signed bytes: 0x80 is -128, the oldest, so a smaller value is an
    // older voice.
    int8_t best_stamp = static_cast<int8_t>(brume_u8(d, kBankEffectVoiceLimit) | 0x80);
    int32_t candidates = 0;
    for (uint32_t v = 0; v < 32; ++v) {
        uint32_t rec = brume_voice_record(v);
        uint8_t stamp = brume_u8(d, rec + kVoiceStamp);
        if (!(stamp & 0x80)) continue;
        if (streamed_only && !(brume_u8(d, rec + kVoiceFlags) & 0x04)) continue;
        int8_t priority = signed_at(d, rec + kVoicePriority);
        // The largest priority number wins and the older voice wins a tie. With stamps 0x80, 0x81,
        // 0x82 and priorities 2, 5, 5 the choice is 0x81.
        if (priority > best_priority ||
            (priority == best_priority && static_cast<int8_t>(stamp) <= best_stamp)) {
            best = v;
            best_priority = priority;
            best_stamp = static_cast<int8_t>(stamp);
        }
        // The decision falls as soon as as many candidates as the limit allows have been seen. If
        // fewer turn up, the note is dropped.
        if (++candidates == limit) {
            // A note with a larger priority number than the best candidate gives way: against a
            // candidate of 5, a new 6 is dropped, while a new 5 or 3 takes the voice.
            if (static_cast<uint8_t>(best_priority) < brume_u8(d, entry + 6)) return;
            brume_free_voice(d, best);
            brume_start_note_voice(d, part, channel, best, entry);
            return;
        }
    }
}

// Works out level, tone and pitch, leaving them in driver memory for brume_start_note_voice, then
// picks a voice. Bit 7 of the program's first byte chooses between key splits and one entry per
// note.
void brume_note_on(BrumeDriver& d, uint32_t part, uint8_t channel, uint32_t data1) {
    uint8_t note = brume_u8(d, data1);
    uint8_t velocity = brume_u8(d, data1 + 1);
    brume_set8(d, kBrumeNoteNumber, note);
    // By MIDI convention a note on with velocity 0 is a note off.
    if (velocity == 0) {
        brume_note_off(d, part, channel, note);
        return;
    }
    uint32_t curves = brume_pointer(d, kBankVelocityCurves);
    uint32_t curve = curves + brume_u16(d, curves + 2 + brume_u8(d, part + 14));
    brume_set8(d, kBrumeNoteLevel, brume_u8(d, curve + velocity));
    uint32_t programs = brume_pointer(d, kBankPrograms);
    uint32_t r = programs + brume_u16(d, programs + 2 + 2 * uint32_t{brume_u8(d, part + 2)});

    if (!(brume_u8(d, r) & 0x80)) {
        // The transpose is added modulo 256, so 0xF4 acts as -12: note 60 becomes 48. Note 5
        // becomes 249, which the test below rejects along with keys above 127.
        uint8_t key = static_cast<uint8_t>(note + brume_u8(d, part + 4));
        if (key >= 0x80) return;
        uint32_t split = 0;
        bool found = false;
        // Splits must be sorted by their top key, since the first one reaching the key wins: with
        // tops 59 and 127, key 59 takes the first and key 60 the second. The bound ends the walk
        // over a list that never matches.
        for (uint32_t i = 0; i < 128 && !found; ++i) {
            split = r + 6 * i;
            found = brume_u8(d, split) >= key;
        }
        if (!found) return;
        brume_set8(d, kBrumeNotePitch,
                   brume_u8(d, kBrumeNoteTable + ((key + brume_u8(d, split + 3)) & 0x7Fu)));
        if (!brume_select_tone(d, brume_u16(d, split + 4))) return;
        brume_allocate_and_start(d, part, channel, split);
        return;
    }

    int32_t low = signed_at(d, r + 2);
    int32_t n = static_cast<int8_t>(note);
    // The upper bound is exclusive. With low 36, note 38 uses the entry 16 bytes past the first,
    // as entries are 8 bytes each.
    if (n < low || n >= signed_at(d, r + 3)) return;
    uint32_t entry = r + 4 + 8 * static_cast<uint32_t>(n - low);
    // An entry with this bit set makes no sound.
    if (brume_u8(d, entry) & 0x80) return;
    if (!brume_select_tone(d, brume_u16(d, entry))) return;
    // Notes sharing a non-zero exclusive number on a channel cut each other off. The new note
    // reuses the very voice, and freeing it first gives back its class place and any stream buffer
    // before the start claims them anew.
    uint8_t exclusive = brume_u8(d, entry + 7);
    if (exclusive != 0) {
        for (uint32_t v = 0; v < 32; ++v) {
            uint32_t rec = brume_voice_record(v);
            if (brume_u8(d, rec + kVoiceChannel) != channel ||
                brume_u8(d, rec + kVoiceExclusive) != exclusive)
                continue;
            brume_free_voice(d, v);
            brume_start_note_voice(d, part, channel, v, entry);
            return;
        }
    }
    if (brume_u8(d, part) & 0x01)
        brume_allocate_effect_voice(d, part, channel, entry);
    else
        brume_allocate_and_start(d, part, channel, entry);
}

// Expects a free voice and the tone, note number and level already in driver memory. Part flag
// 0x02 decides whether entry is read as an 8-byte note entry or a 6-byte split, so it must agree
// with the program's bit 7 tested in brume_note_on.
void brume_start_note_voice(BrumeDriver& d, uint32_t part, uint8_t channel, uint32_t voice,
                            uint32_t entry) {
    uint32_t rec = brume_voice_record(voice);
    uint32_t s = slot_of(d, voice);
    bool mono = brume_u8(d, kBrumeMono) != 0;
    bool streamed = brume_u8(d, kBrumeToneKind) == 0;
    uint8_t part_flags = brume_u8(d, part);
    brume_reg_byte(d, s, 0x10);

    uint8_t pitch = 0;
    if (part_flags & 0x02) {
        brume_set8(d, rec + kVoicePriority, brume_u8(d, entry + 6));
        brume_set8(d, rec + kVoiceExclusive, brume_u8(d, entry + 7));
        brume_set8(d, rec + kVoiceFine, brume_u8(d, entry + 3));
        uint8_t pan = brume_u8(d, entry + 4);
        if (pan & 0x80) pan = brume_u8(d, part + 6);
        // Clearing the low five bits sets the pan to its centre value 0 and keeps the upper three
        // bits.
        if (mono) pan &= 0xE0;
        brume_reg_byte(d, s + 0x16, pan);
        // Part byte 13 is a mix for one note only: it is cleared once used. Without it the part's
        // own mix applies, unless its low three bits are zero, when the entry supplies the mix.
        uint8_t mix = brume_u8(d, part + 13);
        if (mix != 0) {
            brume_set8(d, part + 13, 0);
        } else {
            mix = brume_u8(d, part + 12);
            if ((mix & 7) == 0) mix = brume_u8(d, entry + 5);
        }
        brume_reg_byte(d, s + 0x15, mix);
        pitch = brume_u8(d, entry + 2);
        // Makes brume_note_off pass the voice over, so the sample plays to its end.
        // brume_start_sample takes the bit back for looped samples, which have no end.
        add_flags(d, voice, 0x10);
        if (part_flags & 0x01) {
            brume_set8(d, rec + kVoiceStamp, brume_u8(d, kBrumeEffectVoices) | 0x80);
            increment(d, kBrumeEffectVoices);
            add_flags(d, voice, 0x08);
            if (streamed) increment(d, kBrumeEffectStreams);
        } else {
            brume_set8(d, rec + kVoiceStamp, brume_u8(d, kBrumeMusicVoices));
            increment(d, kBrumeMusicVoices);
            if (streamed) increment(d, kBrumeMusicStreams);
        }
    } else {
        pitch = brume_u8(d, kBrumeNotePitch);
        brume_set8(d, rec + kVoicePriority, 0);
        brume_set8(d, rec + kVoiceFine, brume_u8(d, entry + 2));
        uint8_t send = brume_u8(d, part + 6);
        brume_reg_byte(d, s + 0x16, mono ? send & 0xE0 : send);
        brume_reg_byte(d, s + 0x15, brume_u8(d, part + 12));
        brume_set8(d, rec + kVoiceStamp, brume_u8(d, kBrumeMusicVoices));
        increment(d, kBrumeMusicVoices);
        if (streamed) increment(d, kBrumeMusicStreams);
    }

    brume_set8(d, rec + kVoiceNote, brume_u8(d, kBrumeNoteNumber));
    brume_set8(d, rec + kVoicePitch, pitch);
    brume_set8(d, rec + kVoiceChannel, brume_u8(d, part + 1));
    uint8_t level = brume_u8(d, kBrumeNoteLevel);
    brume_set8(d, rec + kVoiceLevel, level);
    brume_reg_byte(d, s + 0x0D, total_level(brume_u8(d, part + 10), level));

    uint32_t bend = kBrumeChannelBend + 2 * uint32_t{channel};
    BrumePitch p =
        brume_write_pitch(d, voice, part, signed_at(d, bend), signed_at(d, bend + 1), pitch);
    // The high nibble acts as a signed four-bit octave: 15 is -1 and shifts the table step right
    // by 1, 14 by 2. Octave 0 takes the table step unshifted, and octaves 1 to 7 all use 0xEBA.
    int32_t octave = p.octave / 0x800 + (pitch >> 4);
    uint16_t step = 0xEBA;
    if (octave < 1 || octave > 7)
        step = static_cast<uint16_t>(brume_u16(d, kBrumeStepTable + p.index) >>
                                     (static_cast<uint32_t>(-octave) & 15));

    brume_reg_byte(d, s + 0x0C, 0);
    brume_reg_word(d, s + 0x0E, 0);
    // The part's depth bits and the two depth settings of the channel share one register byte, so
    // they are merged here.
    uint8_t depths = brume_u8(d, part + 9) | brume_u8(d, kBrumeAmpDepth + channel) |
                     brume_u8(d, kBrumePitchDepth + channel);
    brume_reg_word(d, s + 0x12, static_cast<uint16_t>((brume_u8(d, part + 8) << 8) | depths));
    uint32_t tone = brume_u32(d, kBrumeToneAddress) & kSoundRamMask;
    brume_reg_word(d, s + 0x08, brume_u16(d, tone + 12));
    brume_reg_word(d, s + 0x0A, brume_u16(d, tone + 14));
    // The same five bits reach slot register 0x0B through the word written just above, so the
    // driver's release time is looked up by the rate the slot uses.
    brume_set16(d, rec + kVoiceRelease,
                brume_u16(d, kBrumeReleaseTable + 2 * (brume_u8(d, tone + 15) & 0x1Fu)));
    if (!brume_start_sample(d, voice, tone, step)) undo_claim(d, voice, streamed);
}

// Starts a tone already in sound RAM (address bit 31 set) or claims a buffer and requests a
// stream. Length bit 31 marks a loop. Unlooped samples get a countdown, since the voice must be
// ended by time. Returns false only when no buffer is free.
bool brume_start_sample(BrumeDriver& d, uint32_t voice, uint32_t tone, uint16_t step) {
    uint32_t rec = brume_voice_record(voice);
    uint32_t s = slot_of(d, voice);
    uint32_t address = brume_u32(d, tone);
    uint32_t length = brume_u32(d, tone + 4);
    uint32_t quarter = step >> 2;
    if (address & 0x80000000u) {
        uint32_t start = address & kSoundRamMask;
        uint16_t last = static_cast<uint16_t>(length - 1);
        if (static_cast<int32_t>(length - 1) < 0) {
            brume_reg_word(d, s, static_cast<uint16_t>(0x1030 | (start >> 16)));
            brume_reg_word(d, s + 2, static_cast<uint16_t>(start));
            brume_reg_word(d, s + 6, last);
            // The tone holds the loop start as an address while the slot wants an offset from the
            // sample start. The low 16 bits are enough for the difference.
            brume_reg_word(d, s + 4, static_cast<uint16_t>(brume_u16(d, tone + 10) - start));
            set_flags(d, voice, flags_of(d, voice) & 0xEF);
        } else {
            brume_reg_word(d, s, static_cast<uint16_t>(0x1010 | (start >> 16)));
            brume_reg_word(d, s + 2, static_cast<uint16_t>(start));
            brume_reg_word(d, s + 4, 0);
            brume_reg_word(d, s + 6, last);
            // The countdown is the length in quarter steps: step 0xEBA gives 942, so 10000 samples
            // give 9999 / 942 = 10. A zero quarter would divide by zero, so the plain length
            // serves instead.
            uint32_t count = quarter != 0 ? last / quarter : last;
            // At least 1, because brume_release_voice takes 0 to mean that no countdown runs.
            brume_set16(d, rec + kVoiceCountdown, static_cast<uint16_t>(count == 0 ? 1 : count));
            add_flags(d, voice, 0x01);
        }
    } else {
        uint32_t mask = brume_u32(d, kBrumeStreamMask);
        uint32_t i = 0;
        while (i < 32 && (mask & (0x80000000u >> i))) ++i;
        if (i == 32) return false; // every stream buffer is taken
        brume_set32(d, kBrumeStreamMask, mask | (0x80000000u >> i));
        // Buffers are searched from bit 31 down, but the record keeps the bit number, which
        // brume_free_voice shifts by: i = 2 stores 29.
        brume_set8(d, rec + kVoiceStream, static_cast<uint8_t>(31 - i));
        // Buffers are 0x2000 bytes each and go downwards: i = 2 gives 0x6A000.
        uint32_t buffer = 0x6E000 - 0x2000 * i;
        brume_reg_word(d, s + 4, 0);
        // The slot loops over the whole buffer whether or not the sample itself loops; the end of
        // an unlooped stream comes from the countdown.
        brume_reg_word(d, s + 6, 0x1FFF);
        brume_set32(d, kBrumeStreamRequest + 0x04, address);
        brume_set32(d, kBrumeStreamRequest + 0x08, buffer);
        brume_set32(d, kBrumeStreamRequest + 0x10, buffer);
        brume_reg_word(d, s, static_cast<uint16_t>(0x1030 | (buffer >> 16)));
        brume_reg_word(d, s + 2, static_cast<uint16_t>(buffer));
        brume_set16(d, kBrumeStreamRequest + 0x1C, static_cast<uint16_t>(2 * step));
        brume_set16(d, kBrumeStreamRequest + 0x1E, static_cast<uint16_t>(2 * step + 0xEBA));
        uint32_t samples = length & 0x7FFFFFFFu;
        if (length & 0x80000000u) {
            uint32_t loop = brume_u32(d, tone + 8);
            brume_set32(d, kBrumeStreamRequest + 0x14, loop);
            // For a stream the loop value is a length counted back from the end: 10000 samples
            // with a loop of 4000 resume at address + 6000.
            brume_set32(d, kBrumeStreamRequest + 0x18, samples - loop + address);
            brume_set8(d, kBrumeStreamRequest, brume_u8(d, kBrumeStreamRequest) | 0x01);
            set_flags(d, voice, flags_of(d, voice) & 0xEF);
        } else {
            uint32_t last = samples - 1;
            // The low 16 bits of the length stand in when quarter is zero or the quotient would
            // not fit the 16-bit countdown.
            uint32_t count = last & 0xFFFF;
            if (quarter != 0 && last / quarter <= 0xFFFF) count = last / quarter;
            brume_set16(d, rec + kVoiceCountdown, static_cast<uint16_t>(count == 0 ? 1 : count));
            add_flags(d, voice, 0x01);
        }
        brume_set32(d, kBrumeStreamRequest + 0x0C, samples);
        add_flags(d, voice, 0x04);
        brume_set8(d, kBrumeStreamRequest, brume_u8(d, kBrumeStreamRequest) | 0x80);
        brume_set32(d, kBrumeRequestTag, rec - 0x5000);
        brume_set16(d, kBrumeRequestTag + 4, 0);
    }
    add_flags(d, voice, 0x40);
    // Bit 0x08 keys the slot on, so this comes after the registers have been set up.
    brume_reg_byte(d, s, brume_reg(d, s) | 0x18);
    return true;
}

// Writes the slot's pitch word and returns the table index and octave carry, from which
// brume_start_note_voice derives its step.
BrumePitch brume_write_pitch(BrumeDriver& d, uint32_t voice, uint32_t part, int8_t bend_semitones,
                             int8_t bend_sixteenths, uint8_t pitch) {
    uint32_t rec = brume_voice_record(voice);
    int32_t fine = static_cast<int8_t>(brume_u8(d, rec + kVoiceFine) + brume_u8(d, part + 5) +
                                       static_cast<uint8_t>(bend_sixteenths));
    int32_t semi = static_cast<int8_t>((pitch & 0x0F) + static_cast<uint8_t>(bend_semitones));
    // Table entries are two bytes per sixteenth of a semitone, 384 bytes per octave. Pitch 0x2B
    // bent up 2 semitones gives 2 * 16 * 13 = 416, which becomes index 32 with the octave raised
    // from 2 to 3. Only one octave is corrected, so the sum must stay within one octave below or
    // above the table.
    int32_t j = 2 * (16 * semi + fine);
    BrumePitch out;
    if (j < 0) {
        j += 384;
        out.octave = -0x800;
    } else if (j >= 384) {
        j -= 384;
        out.octave = 0x800;
    }
    out.index = static_cast<uint32_t>(j);
    int32_t word =
        brume_u16(d, kBrumeFrequencyTable + out.index) + (pitch & 0xF0) * 128 + out.octave;
    // The mask keeps the four octave bits and ten frequency bits. Octave 0 lowered by one becomes
    // 0xF800 and is masked to 0x7800, octave 15, which is -1 in four bits.
    brume_reg_word(d, slot_of(d, voice) + 0x10,
                   static_cast<uint16_t>(static_cast<uint32_t>(word) & 0x7BFF));
    return out;
}

void brume_note_off(BrumeDriver& d, uint32_t part, uint8_t channel, uint8_t note) {
    for (uint32_t v = 0; v < 32; ++v) {
        uint32_t rec = brume_voice_record(v);
        // The voice must be started and not held back, playing to its end or already released:
        // flags 0x41 pass, 0x51 and 0x61 do not. The loop does not stop at a match, so every voice
        // playing this note is handled.
        if ((brume_u8(d, rec + kVoiceFlags) & 0x72) != 0x40 ||
            brume_u8(d, rec + kVoiceNote) != note || brume_u8(d, rec + kVoiceChannel) != channel)
            continue;
        // While the part has flag 0x40 the voice plays on and is only marked as having had its
        // note off.
        if (brume_u8(d, part) & 0x40)
            add_flags(d, v, 0x02);
        else
            brume_release_voice(d, v);
    }
}

void brume_release_voice(BrumeDriver& d, uint32_t voice) {
    uint32_t rec = brume_voice_record(voice);
    brume_reg_byte(d, slot_of(d, voice), 0x10);
    add_flags(d, voice, 0x21);
    uint16_t release = brume_u16(d, rec + kVoiceRelease);
    if (release == 0) {
        brume_set8(d, rec + 12, 0);
        brume_set8(d, rec + 13, 0);
        brume_set8(d, rec + 14, 0);
        brume_set8(d, rec + 15, 1);
        return;
    }
    uint16_t running = brume_u16(d, rec + kVoiceCountdown);
    // A release may shorten the remaining time but never lengthens it: with release 50, a
    // countdown of 200 becomes 50 and one of 20 stays. A looped voice without a countdown gets the
    // full 50.
    if (running == 0 || running > release) brume_set16(d, rec + kVoiceCountdown, release);
}

// Silences the slot at once and returns all the voice holds: stream buffer, request and class
// place. The flags and stamp are read before they are cleared because the later steps depend on
// them.
void brume_free_voice(BrumeDriver& d, uint32_t voice) {
    uint32_t rec = brume_voice_record(voice);
    uint32_t s = slot_of(d, voice);
    // The fastest release rate is set before the key off, so the old sound does not ring on into
    // the next use of the slot.
    brume_reg_byte(d, s + 0x0B, 0x1F);
    brume_reg_byte(d, s, 0x10);
    uint8_t flags = brume_u8(d, rec + kVoiceFlags);
    if (flags & 0x04) {
        brume_set8(d, kBrumeStreamRequest, 0);
        brume_set8(d, kBrumeStreamRequest + 1, 0);
        brume_set32(d, kBrumeRequestTag, rec - 0x5000);
        uint8_t bit = brume_u8(d, rec + kVoiceStream);
        if (bit < 32)
            brume_set32(d, kBrumeStreamMask, brume_u32(d, kBrumeStreamMask) & ~(1u << bit));
    }
    uint8_t stamp = brume_u8(d, rec + kVoiceStamp);
    brume_set8(d, rec + kVoiceFlags, 0);
    // The exclusive byte must be cleared too: brume_note_on searches by channel and exclusive
    // number without looking at the flags.
    for (uint32_t b : {7u, 9u, 11u, 12u, 13u, 14u, 15u}) brume_set8(d, rec + b, 0);
    leave_class(d, stamp, flags & 0x04);
}

void brume_group_command(BrumeDriver& d, uint32_t status_address, uint8_t d1, uint8_t d2) {
    // Bit 31 in the table's pointer means there are no group definitions to act on.
    if (brume_u32(d, kBankGroupDefinitions) & 0x80000000u) return;
    uint32_t group = group_record(d, brume_u8(d, status_address) & 0x0F);
    switch (d1 & 7) {
    case 0: brume_set_group_level(d, group, d2); break;
    case 1: {
        uint8_t pan = brume_pan(d2);
        brume_set8(d, group + 2, pan);
        uint8_t layers = brume_u8(d, group);
        for (uint32_t i = 0; i < 8; ++i)
            if (layers & (1u << i))
                brume_reg_byte(d, slot_of(d, layer_voice(d, group, i)) + 0x16, pan | 0x40);
        break;
    }
    case 2: set_group_mix_input(d, group, d2 >> 4, 0x78); break;
    case 3: set_group_mix_input(d, group, static_cast<uint8_t>((d2 & 0x0F) << 3), 0x07); break;
    case 4: {
        // The definition may only change while no layer sounds, because the sounding voices are
        // tracked by layer numbers of the current one.
        if (brume_u8(d, group) != 0) break;
        uint32_t def = 0;
        if (!group_definition(d, d2, def)) break;
        brume_set8(d, group + 1, d2);
        brume_set8(d, group + 2, 0);
        brume_set8(d, group + 3, brume_u8(d, def + 2));
        brume_set8(d, group + 4, brume_u8(d, def + 3));
        break;
    }
    default: break;
    }
}

// Moves a group to a new level: layers whose range no longer holds it are released, those still in
// range are updated, and those newly in range are started. Level 0 releases them all, and an
// unchanged level does nothing.
void brume_set_group_level(BrumeDriver& d, uint32_t group, uint8_t level) {
    uint32_t i = brume_u8(d, group + 1);
    uint32_t def = 0;
    if (!group_definition(d, i, def)) return;
    // Each block of 64 definitions uses its own 256-entry part of the layer curves: definition 70
    // at level 0x40 gives 0x118 & 0xFF00 = 0x100, so u = 0x140.
    uint32_t u = ((4 * i) & 0xFF00) | level;
    // A layer's number is kept in one byte of its voice: at most 256 layers are walked.
    uint32_t highest = std::min<uint32_t>(brume_u16(d, def), 255);
    if (level == 0) {
        if (brume_u8(d, group + 7) == 0) return;
        brume_set8(d, group + 7, 0);
        for (uint32_t l = 0; l <= highest; ++l)
            if (brume_u8(d, group) & (1u << (l & 7))) release_layer(d, group, l);
        return;
    }
    if (level == brume_u8(d, group + 7)) return;
    brume_set8(d, group + 7, level);
    for (uint32_t l = 0; l <= highest; ++l) {
        uint32_t layer = def + 4 + 12 * l;
        bool sounding = brume_u8(d, group) & (1u << (l & 7));
        // Both ends belong to the range: a layer from 32 to 80 sounds at 80 and is released at 81.
        bool outside =
            level < brume_u8(d, layer + 2) || static_cast<int8_t>(level) > signed_at(d, layer + 3);
        if (outside) {
            if (sounding) release_layer(d, group, l);
        } else if (sounding) {
            update_layer_voice(d, slot_of(d, layer_voice(d, group, l)), layer, u);
        } else {
            start_layer_voice(d, group, layer, l, u);
        }
    }
}

// Undoes the previous set before applying the next, so a tone's saved address is its own and not
// an earlier destination. Set 0x7F only undoes.
void brume_repoint_waves(BrumeDriver& d, uint8_t set) {
    uint32_t tones = brume_pointer(d, kBankTones);
    uint8_t saved = brume_u8(d, kBrumeRepointed);
    if (saved != 0) {
        brume_set8(d, kBrumeRepointed, 0);
        uint32_t at = 0; // tone record index of the walk
        for (uint32_t j = 0; j < saved; ++j) {
            uint32_t word = brume_u32(d, kBrumeSavedWaves + 4 * j);
            // The saved list holds addresses but no tone numbers, so the tones are found again by
            // their non-zero first byte, in ascending order. This relies on the set having listed
            // them in that order, with no other such tone in between.
            for (uint32_t skipped = 0; skipped < 32768 && brume_u8(d, tones + 16 * at) == 0;
                 ++skipped)
                at = (at + 1) & 0x7FFF;
            uint32_t r = tones + 16 * at;
            // Moves the loop address back by the same distance as the wave, and must precede the
            // next line, which overwrites the current address it uses. With wave 0x10000 moved to
            // 0x40000, loop 0x40400 returns to 0x10400.
            brume_set32(d, r + 8, brume_u32(d, r + 8) + word - (brume_u32(d, r) & 0x7FFFFFFFu));
            brume_set32(d, r, word);
            at = (at + 1) & 0x7FFF;
        }
    }
    if (set == 0x7F) return;
    uint32_t sets = brume_pointer(d, kBankWaveSets);
    uint32_t w = 0;
    if (!brume_table_entry(d, sets, set, true, w)) return;
    uint32_t dest = brume_u32(d, kBankWaveDestination);
    // The low nibble holds the number of waves less one, so a set has 1 to 16.
    uint32_t count = (brume_u8(d, w + 1) & 0x0Fu) + 1;
    for (uint32_t j = 0; j < count; ++j) {
        uint16_t t = brume_u16(d, w + 2 + 2 * j);
        // The byte offset is cut to a signed 16 bits, so tone numbers up to 2047 reach forward
        // from the table start.
        int32_t offset = static_cast<int16_t>(static_cast<uint16_t>(16 * t));
        uint32_t r = tones + static_cast<uint32_t>(offset);
        uint32_t a = brume_u32(d, r);
        brume_set32(d, kBrumeSavedWaves + 4 * j, a);
        // Bit 31 makes brume_start_sample play the tone from sound RAM, and the non-zero first
        // byte it causes is what the undo walk looks for.
        brume_set32(d, r, dest | 0x80000000u);
        brume_set8(d, kBrumeRepointed, static_cast<uint8_t>(brume_u8(d, kBrumeRepointed) + 1));
        brume_set32(d, r + 8, brume_u32(d, r + 8) - a + dest);
        uint32_t length = brume_u32(d, r + 4) & 0x7FFFFFFFu;
        brume_set32(d, kBrumeWaveRequest, a);
        brume_set32(d, kBrumeWaveRequest + 4, length);
        brume_set32(d, kBrumeWaveRequest + 8, dest);
        brume_set32(d, kBrumeRequestTag, 0xFFFFFFFEu);
        // The waves are packed one behind the other from the bank's destination address.
        dest += length;
    }
}

} // namespace kel::vtr
