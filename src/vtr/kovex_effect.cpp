// Kovex effect programs (select, the fading install, coefficient sets and parameter
// bytes), parameter modulators, stream blocks, PCM channels and the effect-return mix.
#include "vtr/kovex.h"

#include "vtr/kovex_io.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kel::vtr {

using namespace kovex;

namespace {

// cos(2 pi p / 256) x -32767 to the nearest integer, halves away from zero.
const std::array<int16_t, 256>& cosine_table() {
    // Built on the first call and shared by all later ones. The scale is 32767 rather than 32768,
    // so both extremes fit an int16_t: entry 0 is -32767 and entry 128 is 32767.
    static const std::array<int16_t, 256> table = [] {
        std::array<int16_t, 256> t{};
        for (int p = 0; p < 256; ++p)
            t[p] = static_cast<int16_t>(
                std::round(std::cos(2.0 * std::numbers::pi * p / 256.0) * -32767.0));
        return t;
    }();
    return table;
}

// Squares a signed step byte and keeps its sign, which gives fine control of slow ramps. 0x0A
// gives 100, 0xF6 gives -100 and 0x7F gives 16129; 0x80 masks to zero and gives 0.
int16_t modulator_step_of(uint8_t r) {
    if (r < 0x80) return static_cast<int16_t>((r & 0x7F) * (r & 0x7F));
    const int m = (256 - r) & 0x7F;
    return static_cast<int16_t>(-(m * m));
}

// Turns a signed level byte into the unsigned scale on which the ramps are compared: 0x80 becomes
// 0x0000, 0 becomes 0x8000 and 0x7F becomes 0xFF00. Adding 0x8000 again on output restores the
// signed value.
uint16_t modulator_target_of(uint8_t t) {
    return static_cast<uint16_t>((t + 0x80u) * 256u);
}

// Number of modulators to walk, at most 32, so it can index the modulator array directly. Zero
// stays zero; larger counts wrap instead of being clamped, so 32 gives 32 but 33 gives 1.
uint32_t modulator_limit(const KovexDriver& k) {
    return k.modulator_count == 0 ? 0 : ((k.modulator_count - 1u) & 31) + 1;
}

uint32_t stream_area(const SoundSystem& s) {
    return u32(s, kKovexStreamArea);
}

void key_off_now(SoundSystem& s, uint32_t slot) {
    slot_byte(s, slot, 0x00, 0);
    key_execute(s);
}

// Copy of the operand bytes of a PCM command. Words are big-endian. The local names used by the
// callers number the bytes two higher than this array does: b[0] is b2 and b[10] is b12.
struct PcmOperands {
    uint8_t b[11];
    uint16_t word(uint32_t i) const { return static_cast<uint16_t>((b[i] << 8) | b[i + 1]); }
};

PcmOperands pcm_operands(const SoundSystem& s, uint32_t at) {
    PcmOperands o{};
    for (uint32_t i = 0; i < 11; ++i) o.b[i] = u8(s, at + i);
    return o;
}

} // namespace

// Validates an effect program and its work area, then starts the countdown; the loading itself is
// done by kovex_install_effect. Each failed check returns with its own error bit and leaves the
// countdown as it was.
void kovex_select_effect(SoundSystem& s, uint8_t id) {
    KovexDriver& k = s.kovex;
    if (id >= 16) {
        set_bit(s, kKovexErrors, 6);
        return;
    }
    uint32_t e = 0;
    if (check_bit(s, kKovexErrors + 1, 1, !find_area(s, 0xFF, static_cast<uint8_t>(0x20 | id), e)))
        return;
    if (check_bit(s, kKovexErrors + 1, 2, !area_loaded(s, e))) return;
    const uint32_t program = area_address(s, e);
    // Stored before the work area is checked, so a return further down keeps this address while
    // work_area and work_size may still be those of the previous selection.
    k.program = program;
    uint32_t w = 0;
    if (check_bit(s, kKovexErrors + 1, 3, !find_area(s, 0x70, 0x30, w))) return;
    const uint32_t word = u32(s, w);
    // The work area must start on a multiple of 0x2000, because kovex_install_effect hands its
    // address to the registers in units of 8 KB.
    if (check_bit(s, kKovexErrors + 1, 4, (word & 0x1FFF) != 0)) return;
    const uint32_t size = u32(s, w + 4) & 0xFFFFF;
    if (check_bit(s, kKovexErrors, 3, size >= 0x20041)) return;
    k.work_area = word & 0xFE000;
    k.work_size = size;
    k.modulator_count = u8(s, program + 0x22);
    // Space for the ring buffer, the 0x40-byte parameter block and 2560 bytes per unit of byte
    // 0x21. With bytes 1 and 2 this is 0x8000 + 0x40 + 0x1400 = 0x9440. The largest ring, 0x20000,
    // just fits the 0x20040 bytes allowed above, and only if byte 0x21 is 0.
    const uint32_t need =
        (0x4000u << (u8(s, program + 0x20) & 3)) + 0x40 + 2560u * u8(s, program + 0x21);
    if (check_bit(s, kKovexErrors + 1, 5, size < need)) return;
    // While this is nonzero kovex_apply_mix writes nothing, so the effect returns are not restored
    // before the install.
    k.install_countdown = 8;
}

// Loads the program chosen by kovex_select_effect. The program registers are cleared first and
// filled again only after the work area has been reset and its ring set up. The closing
// kovex_apply_mix has an effect only if install_countdown is zero by then.
void kovex_install_effect(SoundSystem& s) {
    KovexDriver& k = s.kovex;
    const uint32_t p = k.program;
    zero_regs(s, 0x800, 0xE00);
    // Works in whole 16-byte units: a remainder below 16 bytes keeps its contents, and an area
    // under 32 bytes is not filled at all.
    if ((k.work_size >> 4) > 1)
        for (uint32_t a = 0; a < (k.work_size >> 4) * 16; a += 2) set16(s, k.work_area + a, 0x6000);
    const uint8_t kind = u8(s, p + 0x23);
    set8(s, kKovexEffectKind, kind);
    // The kind decides which host commands apply later. From 0x40 on, one of the two top bits is
    // set, which kovex_effect_bytes asks for; below that, byte 0x24 becomes the register offset
    // that kovex_effect_parameters adds to 0x700.
    if (kind >= 0x40) {
        set8(s, kKovexEffectKind + 2, u8(s, p + 0x24));
        set8(s, kKovexEffectKind + 3, u8(s, p + 0x25));
    } else {
        set8(s, kKovexEffectKind + 1, u8(s, p + 0x24));
    }
    zero_regs(s, 0xEC0, 0xEE0);
    const uint32_t n = u8(s, p + 0x20) & 3;
    // Ring length code in bits 8-7, start in 8 KB units in bits 6-0. Length code 2 and a work area
    // at 0x62000 give 0x100 | 0x31 = 0x131, written as 0x01 and 0x31.
    const uint16_t ring = static_cast<uint16_t>((n << 7) | ((k.work_area >> 13) & 0x7F));
    reg_store(s, 0x402, static_cast<uint8_t>(ring >> 8));
    reg_store(s, 0x403, static_cast<uint8_t>(ring));
    for (uint32_t i = 0; i < 0x500; ++i) reg_byte(s, 0x700 + i, u8(s, p + 0x40 + i));
    // The parameter block follows the ring directly: 32 words, one for each possible modulator,
    // and then the program's constants. kovex_modulators_step writes its outputs here.
    k.parameter_block = k.work_area + (0x4000u << n);
    fill(s, k.parameter_block, k.parameter_block + 0x40, 0);
    // Rounded down to a multiple of four, so a byte of 10 copies 8 bytes. The same rounded length
    // locates the modulator list that follows the constants in the program.
    const uint32_t constants = 4u * (u8(s, p + 0x21) >> 2);
    for (uint32_t i = 0; i < constants; ++i)
        set8(s, k.parameter_block + 0x40 + i, u8(s, p + 0x540 + i));
    k.modulator_list = p + 0x540 + constants;
    kovex_apply_mix(s);
}

// Copies one set of four coefficient words from a table in the driver image to the registers. For
// kind 0x20, offset byte 0x10, selector 5 and entry 3 with the first table, the words at 0x4228 go
// to 0x700 + 0x10 + 0x28 = 0x738. Kinds with bits 5 and 4 clear ignore the command.
void kovex_effect_parameters(SoundSystem& s, uint8_t selector, uint8_t entry) {
    const uint8_t c = u8(s, kKovexEffectKind);
    if ((c & 0x30) == 0) return;
    // Bit 4 limits the program to four sets and takes precedence over bit 5, which allows eight.
    // Larger selectors wrap.
    const uint32_t sel = (c & 0x10) ? selector & 3 : selector & 7;
    const uint32_t table = kKovexParameterTables[std::min<uint32_t>(s.kovex_version_kind, 2)];
    const uint32_t base = 0x700 + u8(s, kKovexEffectKind + 1) + 8 * sel;
    for (uint32_t i = 0; i < 4; ++i)
        reg_word(s, base + 2 * i, u16(s, table + 8 * (entry & 0x1Fu) + 2 * i));
}

// Passes three host bytes on through sound RAM for kinds of 0x40 and above; the four bytes after
// them get fixed values, not operands.
void kovex_effect_bytes(SoundSystem& s, uint8_t a, uint8_t b, uint8_t c) {
    if ((u8(s, kKovexEffectKind) & 0xC0) == 0) return;
    set8(s, 0x488, a);
    set8(s, 0x489, b);
    set8(s, 0x48A, c);
    set8(s, 0x48B, 0x80);
    set8(s, 0x48C, 0x7F);
    set8(s, 0x48D, 0x7F);
    set8(s, 0x48E, 0x7F);
}

// Restarts the modulators whose 24-byte record names channel c; several may match. Nothing is
// output here: the parameter word keeps its old value until the next kovex_modulators_step.
void kovex_modulators_restart(SoundSystem& s, uint8_t c) {
    KovexDriver& k = s.kovex;
    for (uint32_t i = 0; i < modulator_limit(k); ++i) {
        const uint32_t e = k.modulator_list + 24 * i;
        if (u8(s, e) != c) continue;
        KovexModulator& m = k.modulators[i];
        m.mode = u8(s, e + 1);
        m.entry = e;
        m.segment = 0;
        m.shift = u8(s, e + 17);
        m.value = 0;
        // At most 255 * 48 = 12240, so it stays positive. Oscillators use this rate; an envelope
        // replaces it with a segment's rate before its first ramp.
        m.rate = static_cast<int16_t>(static_cast<uint16_t>(u8(s, e + 16) * 48u));
    }
}

// Counterpart of kovex_modulators_restart for the same channel match. The mode is read from the
// record, not from the running modulator.
void kovex_modulators_release(SoundSystem& s, uint8_t c) {
    KovexDriver& k = s.kovex;
    for (uint32_t i = 0; i < modulator_limit(k); ++i) {
        const uint32_t e = k.modulator_list + 24 * i;
        if (u8(s, e) != c) continue;
        KovexModulator& m = k.modulators[i];
        const uint8_t mode = u8(s, e + 1);
        if (mode == 8) {
            // Freezes the oscillator: the step still runs but keeps writing the same phase's
            // output.
            m.rate = 0;
        } else if (mode > 8) {
            // Segment 6 is the release ramp. It can be entered from whatever segment the envelope
            // has reached and starts at the current value, so there is no jump in level.
            m.segment = 6;
            m.target = modulator_target_of(u8(s, e + 15));
            const int16_t step = modulator_step_of(u8(s, e + 14));
            const int16_t magnitude = static_cast<int16_t>(step < 0 ? -step : step);
            // The direction comes from where the value stands, not from the sign in the record. A
            // step byte of 0xF6 (-100) thus moves up by 100 when the target lies above.
            m.rate = m.value >= m.target ? static_cast<int16_t>(-magnitude) : magnitude;
        }
    }
}

uint16_t kovex_oscillator_output(uint16_t value, uint8_t shift) {
    const uint32_t p = value >> 8;
    int32_t x = cosine_table()[p];
    // Four entries, 0x16, 0x6A, 0x96 and 0xEA, lie 45 further from zero than the computed cosine.
    if ((p & 0x7F) == 0x16 || (p & 0x7F) == 0x6A) x += x >= 0 ? 45 : -45;
    // Without this case a negative sample would come out as 1 instead of 0, since its top bit
    // survives a shift by 15.
    if ((shift & 0x0F) == 15) return 0;
    // The shift is logical on the 16-bit pattern, so the sign is not extended: -32767 is 0x8001,
    // and shifted by 1 it gives 0x4000.
    return static_cast<uint16_t>((static_cast<uint32_t>(x) & 0xFFFF) >> (shift & 0x0F));
}

// Ends a segment exactly on the given value, outputs it, and loads the step and target for the
// next one. Here k is the modulator's index, not the driver. The pair is read with the old segment
// number, so leaving segment 1 reads bytes 8 and 9 for the ramp of segment 2.
void kovex_modulator_next(SoundSystem& s, KovexModulator& m, uint32_t k, uint16_t value) {
    m.value = value;
    set16(s, s.kovex.parameter_block + 2 * k, static_cast<uint16_t>(value + 0x8000));
    const uint32_t seg = m.segment & 7;
    m.rate = modulator_step_of(u8(s, m.entry + 6 + 2 * seg));
    m.target = modulator_target_of(u8(s, m.entry + 7 + 2 * seg));
    ++m.segment;
}

// Advances each modulator by one step. Oscillators add their rate to a wrapping 16-bit phase.
// Envelopes go through start level (0), hold (1) and three ramps (2 to 4), then rest in segment 5
// until kovex_modulators_release moves them to 6; segment 7 is idle again.
void kovex_modulators_step(SoundSystem& s) {
    KovexDriver& k = s.kovex;
    for (uint32_t i = 0; i < modulator_limit(k); ++i) {
        KovexModulator& m = k.modulators[i];
        const uint32_t out = k.parameter_block + 2 * i;
        if ((m.mode & 0x0C) == 0x08) {
            m.value = static_cast<uint16_t>(m.value + static_cast<uint16_t>(m.rate));
            set16(s, out, kovex_oscillator_output(m.value, m.shift));
            continue;
        }
        if ((m.mode & 0x0C) != 0x0C) continue;
        switch (m.segment & 7) {
        case 0: {
            const uint8_t v = u8(s, m.entry + 7);
            set16(s, out, static_cast<uint16_t>(v << 8));
            m.value = static_cast<uint16_t>((v << 8) + 0x8000);
            // The hold time grows with the square of the byte and falls by 8 per step. A byte of
            // 20 gives 400 >> 2 = 100, which drops below 8 on the 13th step of segment 1.
            m.hold = static_cast<uint16_t>((u8(s, m.entry + 6) * u8(s, m.entry + 6)) >> 2);
            m.segment = 1;
            break;
        }
        case 1: {
            const uint16_t hold = m.hold;
            m.hold = static_cast<uint16_t>(hold - 8);
            if (hold < 8) kovex_modulator_next(s, m, i, m.value);
            break;
        }
        case 2:
        case 3:
        case 4:
        case 6: {
            const uint16_t before = m.value;
            if (m.rate >= 0) {
                const uint32_t next = uint32_t{m.value} + static_cast<uint32_t>(m.rate);
                // Both ends of the 16-bit range are tested before the value is stored, so a ramp
                // cannot wrap past its target. From 0x8000 to 0xC000 with rate 0x1000 it stores
                // 0x9000, 0xA000 and 0xB000, and the fourth step lands on the target.
                if (next > 0xFFFF || next >= m.target) {
                    kovex_modulator_next(s, m, i, m.target);
                    break;
                }
                m.value = static_cast<uint16_t>(next);
            } else {
                const int32_t r = m.rate;
                // A rate pointing away from the target also meets this test or the one above at
                // once, so the value jumps there. A zero rate below the target stays put instead,
                // with no output written.
                if (-r > int32_t{m.value} || int32_t{m.target} >= int32_t{m.value} + r) {
                    kovex_modulator_next(s, m, i, m.target);
                    break;
                }
                m.value = static_cast<uint16_t>(m.value + r);
            }
            if (m.value != before) set16(s, out, static_cast<uint16_t>(m.value + 0x8000));
            break;
        }
        default: break;
        }
    }
}

// Prepares the 16 stream blocks of 128 bytes and sets aside voices 24 to 31 for them. Without bank
// 0 nothing changes.
void kovex_stream_setup(SoundSystem& s) {
    KovexDriver& k = s.kovex;
    uint32_t bank = 0;
    if (!kovex_find_bank(s, 0, bank)) return;
    // 0xFF matches no step from 0 to 34, so the first one requested is carried out.
    k.stream_step = 0xFF;
    k.stream_bank = bank;
    const uint32_t a0 = offset(bank + 4, s16(s, bank + 8));
    const uint32_t w = stream_area(s);
    for (uint32_t j = 0; j < 16; ++j) {
        set32(s, w + 128 * j, a0 + 32 * j);
        // Clears the block's voice word and its active flag. The level table starts at byte 7 and
        // has to survive.
        fill(s, w + 128 * j + 4, w + 128 * j + 7, 0);
    }
    for (uint32_t v = 24; v < 32; ++v) k.voices[v].flags |= 0x80;
    // Each word holds the slot number shifted left by 5, with bit 15 as the in-use mark: slot 24
    // is 0x0300, or 0x8300 when taken.
    for (uint32_t i = 0; i < 8; ++i) k.stream_voices[i] = static_cast<uint16_t>((24 + i) << 5);
}

void kovex_stream_step(SoundSystem& s) {
    KovexDriver& k = s.kovex;
    if (k.stream_bank == 0) return;
    const uint16_t word = u16(s, kKovexStreamStepWord);
    const uint8_t step = static_cast<uint8_t>(word >> 8);
    const uint8_t variant = u8(s, kKovexStreamVariant + 3);
    const uint32_t w = stream_area(s);
    // The whole word must be zero to stop the stream. 0x0001 therefore still selects step 0, and
    // 0x0500 selects step 5. Block flags and in-use marks are cleared together, since
    // kovex_stream_block relies on both agreeing.
    if (word == 0) {
        k.stream_step = 0xFF;
        for (uint32_t j = 0; j < 16; ++j) fill(s, w + 128 * j + 4, w + 128 * j + 7, 0);
        for (uint16_t& v : k.stream_voices) {
            if ((v & 0x8000) == 0) continue;
            v &= 0x7FFF;
            kovex_key_off(s, (v >> 5) & 31);
        }
        return;
    }
    if (step == k.stream_step && variant == k.stream_variant) return;
    k.stream_variant = variant & 0x0F;
    // These limits keep the reads inside a 128-byte block: 35 level bytes at 7 to 41, 16 variant
    // offsets at 42 to 57 and 35 pitch words at 58 to 127.
    k.stream_step = std::min<uint8_t>(step, 34);
    for (uint32_t j = 0; j < 16; ++j) kovex_stream_block(s, w + 128 * j, k.stream_step);
}

// Applies step d to one block. Pitch 0 releases its voice, an active block just gets a new pitch
// and level without a new key-on, and an inactive one takes the first free stream voice.
void kovex_stream_block(SoundSystem& s, uint32_t x, uint8_t d) {
    KovexDriver& k = s.kovex;
    const uint8_t level = u8(s, x + 7 + d);
    const int8_t off = s8(s, x + 42 + k.stream_variant);
    const uint16_t pitch = u16(s, x + 58 + 2u * d);
    const uint16_t voice_word = u16(s, x + 4);
    if (pitch == 0) {
        if (u8(s, x + 6) & 0x80) {
            set8(s, x + 6, u8(s, x + 6) & 0x7F);
            kovex_key_off(s, (voice_word >> 5) & 31);
            for (uint16_t& v : k.stream_voices)
                if ((v & 0x8000) && (v & 0x7FFF) == voice_word) {
                    v &= 0x7FFF;
                    break;
                }
        }
        return;
    }
    if (u8(s, x + 6) & 0x80) {
        kovex_stream_voice_level(s, (voice_word >> 5) & 31, pitch, level, off);
        return;
    }
    uint16_t* free_word = nullptr;
    for (uint16_t& v : k.stream_voices)
        if ((v & 0x8000) == 0) {
            free_word = &v;
            break;
        }
    // With all eight voices taken the block stays inactive, and it tries again when the next step
    // is processed.
    if (free_word == nullptr) return;
    *free_word |= 0x8000;
    const uint16_t value = *free_word & 0x7FFF;
    set16(s, x + 4, value);
    const uint32_t g = (value >> 5) & 31;
    const uint32_t m = u32(s, x) & 0xFFFFFF;
    // The sample address in the layer record is relative to the bank: 3 bits from byte 2, then
    // byte 3, then the word at 4. The three bits above the address end up in the slot's first
    // word.
    const uint32_t a =
        (((uint32_t{u8(s, m + 2)} & 7) << 24) | (uint32_t{u8(s, m + 3)} << 16) | u16(s, m + 4)) +
        k.stream_bank;
    slot_word(s, g, 0x00, static_cast<uint16_t>(a >> 16));
    slot_word(s, g, 0x02, static_cast<uint16_t>(a));
    slot_word(s, g, 0x04, u16(s, m + 6));
    slot_word(s, g, 0x06, u16(s, m + 8));
    slot_word(s, g, 0x08, u16(s, m + 10));
    slot_word(s, g, 0x0A, u16(s, m + 12));
    slot_byte(s, g, 0x0D, 0xFF);
    slot_word(s, g, 0x12, u16(s, m + 20));
    slot_word(s, g, 0x14, u16(s, m + 22));
    slot_word(s, g, 0x16, u16(s, m + 24));
    kovex_stream_voice_level(s, g, pitch, level, off);
    set8(s, x + 6, u8(s, x + 6) | 0x80);
    // Comes last so that the voice starts with its registers complete; the OR keeps the bits
    // already written to this byte.
    slot_byte(s, g, 0x00, static_cast<uint8_t>(slot_reg(s, g, 0x00) | 0x18));
}

void kovex_stream_voice_level(SoundSystem& s, uint32_t slot, uint16_t w, uint8_t level,
                              int8_t off) {
    // Moves the four octave bits up by one, after taking off a bias of 0x2000, and keeps the
    // 10-bit fraction. 0x2400 gives 0x0800; 0x1E00 lies below the bias and wraps to 0x7A00.
    slot_word(s, slot, 0x10, static_cast<uint16_t>((((w - 0x2000u) & 0x3C00) << 1) | (w & 0x3FF)));
    // A positive offset lowers the stored byte and a negative one raises it: level 100 with offset
    // -10 gives 109. The clamp keeps level 0 from wrapping to 255.
    slot_byte(s, slot, 0x0D, static_cast<uint8_t>(std::clamp(int{level} - off - 1, 0, 255)));
}

// Starts a PCM channel on its first slot, or on both when bit 7 of the first operand byte is set.
// The slots are keyed off before their registers are rewritten and keyed on at the end.
void kovex_pcm_start(SoundSystem& s, uint32_t at) {
    KovexDriver& k = s.kovex;
    const PcmOperands o = pcm_operands(s, at);
    const uint8_t b2 = o.b[0], b3 = o.b[1], b12 = o.b[10];
    const uint32_t ch = b2 & 7;
    const uint32_t f = k.pcm[ch][0] & 31, d = k.pcm[ch][1] & 31;
    const uint32_t a = (uint32_t{o.word(2)} << 4) | 0x200000 | ((b2 & 0x10) ? 0x100000 : 0);
    // The length operand becomes the last position; a length of 0 wraps to 0xFFFF.
    const uint16_t end = static_cast<uint16_t>(o.word(4) - 1);
    const uint16_t pitch = o.word(6);
    k.pcm[ch][0] |= 0x80;
    k.voices[f].pcm_owner = static_cast<uint8_t>(0x80 | ch);
    if (b2 & 0x80) {
        k.pcm[ch][1] |= 0x80;
        k.voices[d].pcm_owner = static_cast<uint8_t>(0x80 | ch);
        key_off_now(s, f);
        key_off_now(s, d);
        slot_word(s, f, 0x04, 0);
        slot_word(s, d, 0x04, 0);
        slot_word(s, f, 0x00, static_cast<uint16_t>(a >> 16));
        slot_word(s, f, 0x02, static_cast<uint16_t>(a));
        for (uint32_t slot : {f, d}) {
            slot_byte(s, slot, 0x0C, 0);
            slot_byte(s, slot, 0x0D, b12);
            slot_word(s, slot, 0x0E, 0);
        }
        slot_word(s, f, 0x12, 0);
        slot_word(s, d, 0x12, 0);
        slot_word(s, f, 0x06, end);
        slot_word(s, d, 0x06, end);
        // The second slot's data follows the first's. Bit 4 selects one byte per position,
        // otherwise two: with length 0x800 the second part begins 0x800 or 0x1000 bytes later.
        const uint32_t a2 = (b2 & 0x10) ? a + end + 1u : a + 2u * (end + 1u);
        slot_word(s, d, 0x00, static_cast<uint16_t>(a2 >> 16));
        slot_word(s, d, 0x02, static_cast<uint16_t>(a2));
        // Pan 15 on the first slot and pan 31 on the second, as the bytes are laid out:
        // the second slot, which plays the data that follows, thus goes to the left.
        uint8_t q = static_cast<uint8_t>((b3 & 0xEF) | 0x0F);
        // In mono the low bits go to zero. For b3 = 0xE5 the two pan bytes are 0xEF and 0xFF in
        // stereo, 0xE0 and 0xF0 in mono.
        if (!in_stereo(s)) q &= 0xF0;
        slot_byte(s, f, 0x16, q);
        k.voices[f].pan = q;
        slot_byte(s, d, 0x16, static_cast<uint8_t>(q | 0x10));
        k.voices[d].pan = static_cast<uint8_t>(q | 0x10);
        for (uint32_t slot : {f, d}) {
            slot_word(s, slot, 0x08, 0x001F);
            slot_word(s, slot, 0x0A, 0x001F);
        }
        slot_byte(s, f, 0x15, o.b[8]);
        slot_byte(s, d, 0x15, o.b[9]);
        slot_word(s, f, 0x10, pitch);
        slot_word(s, d, 0x10, pitch);
        slot_byte(s, f, 0x00, 0x08);
        slot_byte(s, d, 0x00, 0x08);
        // One execute after both key bits are set, so the two slots start together.
        key_execute(s);
        return;
    }
    // The previous start may have used both slots, so the second one is released and keyed off
    // here too.
    k.pcm[ch][1] &= 0x7F;
    k.voices[d].pcm_owner = 0;
    key_off_now(s, f);
    key_off_now(s, d);
    slot_word(s, f, 0x04, 0);
    slot_word(s, f, 0x00, static_cast<uint16_t>(a >> 16));
    slot_word(s, f, 0x02, static_cast<uint16_t>(a));
    slot_byte(s, f, 0x0C, 0);
    slot_byte(s, f, 0x0D, b12);
    slot_word(s, f, 0x0E, 0);
    slot_word(s, f, 0x12, 0);
    slot_word(s, f, 0x06, end);
    const uint8_t q = in_stereo(s) ? b3 : static_cast<uint8_t>(b3 & 0xF0);
    slot_byte(s, f, 0x16, q);
    slot_word(s, f, 0x08, 0x001F);
    slot_word(s, f, 0x0A, 0x001F);
    slot_byte(s, f, 0x15, o.b[8]);
    slot_word(s, f, 0x10, pitch);
    slot_byte(s, f, 0x00, 0x08);
    key_execute(s);
    k.voices[f].pan = q;
}

// Stops the slots marked as playing and gives up their voices. A slot without the mark is left
// alone, so stopping an idle channel has no effect.
void kovex_pcm_stop(SoundSystem& s, uint8_t ch) {
    KovexDriver& k = s.kovex;
    for (uint8_t& slot : k.pcm[ch & 7]) {
        if ((slot & 0x80) == 0) continue;
        slot &= 0x7F;
        k.voices[slot & 31].pcm_owner = 0;
        key_off_now(s, slot & 31);
    }
}

// Changes pan, level and pitch of a playing channel without keying it again. The operand layout
// differs from kovex_pcm_start, and whether one or two slots are changed follows from the marks
// left by that call.
void kovex_pcm_update(SoundSystem& s, uint32_t at) {
    KovexDriver& k = s.kovex;
    const PcmOperands o = pcm_operands(s, at);
    const uint32_t ch = o.b[0] & 7;
    if ((k.pcm[ch][0] & 0x80) == 0) return;
    const uint32_t f = k.pcm[ch][0] & 31, d = k.pcm[ch][1] & 31;
    const uint8_t b3 = o.b[1], b8 = o.b[6];
    const uint16_t pitch = o.word(2);
    if ((k.pcm[ch][1] & 0x80) == 0) {
        const uint8_t q = in_stereo(s) ? b3 : static_cast<uint8_t>(b3 & 0xE0);
        slot_byte(s, f, 0x16, q);
        slot_byte(s, f, 0x0D, b8);
        k.voices[f].pan = q;
        slot_word(s, f, 0x10, pitch);
        slot_byte(s, f, 0x15, o.b[4]);
        return;
    }
    const uint8_t q =
        in_stereo(s) ? static_cast<uint8_t>((b3 & 0xE0) | 0x0F) : static_cast<uint8_t>(b3 & 0xE0);
    slot_byte(s, f, 0x16, q);
    slot_byte(s, f, 0x0D, b8);
    k.voices[f].pan = q;
    slot_byte(s, d, 0x16, static_cast<uint8_t>(q | 0x10));
    k.voices[d].pan = static_cast<uint8_t>(q | 0x10);
    slot_byte(s, d, 0x0D, b8);
    slot_word(s, f, 0x10, pitch);
    slot_word(s, d, 0x10, pitch);
    slot_byte(s, f, 0x15, o.b[4]);
    slot_byte(s, d, 0x15, o.b[5]);
}

void kovex_pcm_status(SoundSystem& s) {
    KovexDriver& k = s.kovex;
    if (k.pcm_countdown != 0) {
        --k.pcm_countdown;
        return;
    }
    // The work below is done on one call in eight.
    k.pcm_countdown = 7;
    uint8_t mask = 0;
    for (uint32_t ch = 0; ch < 8; ++ch) {
        const uint32_t at = kKovexPcmProgress + 2 * ch;
        if ((k.pcm[ch][0] & 0x80) == 0) {
            set8(s, at, 0);
            continue;
        }
        // Progress in units of 4096 positions: 0x5A00 reports 5. A change sets the channel's bit
        // in the mask, while the reset of an idle channel above does not.
        const uint8_t n = static_cast<uint8_t>((slot_position(s, k.pcm[ch][0]) >> 12) & 0x0F);
        if (n != u8(s, at)) {
            set8(s, at, n);
            mask = static_cast<uint8_t>(mask | (1u << ch));
        }
    }
    if ((u8(s, kKovexPcmNotify) & 0x80) && mask != 0) {
        // The mask goes out before the flag, so a set flag has its mask in place.
        set8(s, kKovexPcmNotify + 2, mask);
        set8(s, kKovexPcmNotify + 1, 1);
    }
}

void kovex_select_mix(SoundSystem& s, uint32_t bank, uint8_t index) {
    KovexDriver& k = s.kovex;
    if (bank == 0) return;
    // Entries are 18 bytes long and end where the offset in the bank's second word points. With
    // offsets 0x10 and 0x34 there are two entries; index 2 lands on 0x34 and is refused, which
    // also silences the current mix.
    const uint32_t entry = offset(bank, s16(s, bank)) + 18u * index;
    const uint32_t limit = offset(bank, s16(s, bank + 2));
    if (entry >= limit) {
        set_bit(s, kKovexErrors + 2, 0);
        kovex_clear_mix(s);
        return;
    }
    for (uint32_t r = 0; r < 16; ++r) k.saved_returns[r] = u8(s, entry + r);
    kovex_apply_mix(s);
}

// Writes the saved return bytes to slots 0 to 15. In mono the low five bits are dropped on the way
// out only, so the saved bytes can be applied again in stereo.
void kovex_apply_mix(SoundSystem& s) {
    KovexDriver& k = s.kovex;
    if (k.install_countdown != 0) return;
    for (uint32_t r = 0; r < 16; ++r)
        slot_byte(s, r, 0x17,
                  in_stereo(s) ? k.saved_returns[r]
                               : static_cast<uint8_t>(k.saved_returns[r] & 0xE0));
}

// Takes effect even during an install countdown, and clears the saved bytes so that a later
// kovex_apply_mix does not bring the old mix back.
void kovex_clear_mix(SoundSystem& s) {
    for (uint32_t r = 0; r < 16; ++r) {
        slot_byte(s, r, 0x17, 0);
        s.kovex.saved_returns[r] = 0;
    }
}

} // namespace kel::vtr
