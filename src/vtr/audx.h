// Model of the AUDX sound processor, sample by sample: 32 slots that play 8- or
// 16-bit samples from the 512 KB sound RAM (or noise), each with an envelope, a
// low-frequency oscillator for pitch and amplitude, frequency modulation from the
// outputs of other slots, four loop modes, linear interpolation, a direct send with
// pan and a send into the effect mixer; the CD-DA input pair and a master volume.
// The DSP is not run: its program is recognised and replaced by a native effect.
//
// Register access. Every register write is split into bytes, and each byte follows
// one rule (audx_write_byte):
//   - a byte address of 0xEE4 or above is ignored;
//   - the high byte of a slot's first word (below 0x400, low five bits zero) is
//     stored with bit 4 cleared; when bit 4 was set, key execute runs at once, after
//     the store and before any further byte of the same write;
//   - any other byte is stored; a changed byte of the DSP program (0x800-0xBFF)
//     marks the program for recognition at the end of the next sample.
// Words are big-endian: the high byte is written first, at the lower address.
#pragma once

#include "vtr/audx_effect.h"

#include <cstdint>

namespace kel::vtr {

inline constexpr uint32_t kSoundRamSize = 0x80000; // 512 KB
inline constexpr uint32_t kSoundRamMask = 0x7FFFF; // sound RAM addresses wrap at 19 bits
inline constexpr uint32_t kAudxRegisterBytes = 0xEE4;
inline constexpr uint32_t kAudxSlots = 32;
inline constexpr uint32_t kAudxMasterVolume = 0x400;  // bits 3-0 of the low byte
inline constexpr uint32_t kAudxEffectOutputs = 0xEC0; // 16 words, low 16 bits of each output
inline constexpr uint32_t kAudxExternalInput = 0xEE0; // CD-DA left at 0xEE0, right at 0xEE2

// Running state of one slot.
struct AudxSlotState {
    uint8_t phase = 3;             // envelope: 0 attack, 1 decay 1, 2 decay 2, 3 release
    uint16_t level = 1023;         // envelope attenuation, 0 loudest to 1023 silent
    uint32_t rate_accumulator = 0; // envelope time fraction, 15 bits
    uint8_t attack_toggle = 0;     // alternates on every attack step
    uint8_t ended = 0;             // a non-looping sample ran past its end
    uint8_t backwards = 0;         // moving towards the loop start
    uint32_t position = 0;         // whole samples from the start address
    uint32_t fraction = 0;         // 1/16384 sample
    uint8_t lfo_phase = 0;
    uint16_t lfo_countdown = 0; // samples until the next oscillator step
    uint8_t lfo_noise = 0;      // the oscillator's noise value, taken at each step
};

// A send byte decoded: level in bits 7-5, the full side in bit 4 (set: left), far-side
// attenuation in bits 3-0 (15: nothing on the far side).
struct AudxPan {
    uint8_t on = 0;        // the level is not 0
    uint8_t shift = 7;     // 7 - level
    uint8_t far = 0;       // 0 none, 1 y >> far_shift, 2 the same times 3/4
    uint8_t far_shift = 0; // (bits 3-0) >> 1
    uint8_t left_full = 0; // the left side gets the full value
    uint8_t far_mul = 0; // far side in quarters of y >> far_shift: 0 none, 4 all, 3 three quarters
    int32_t on_mask = 0; // -1 when the level is not 0
};

// How a slot reads its samples.
enum class AudxFetch : uint8_t { Ram16, Ram8, Noise, Zero };

// A slot's registers 0x00-0x17 decoded for the per-sample loop. Derived state: the
// model rebuilds it whenever the register bytes differ from the ones it came from, so
// any write to the register file (also a direct one) takes effect at the next sample.
struct AudxSlotDecode {
    uint64_t raw[3] = {~0ull, ~0ull, ~0ull}; // the register bytes decoded
    uint32_t start = 0;                      // 20-bit byte address
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    int32_t xor_value = 0;
    uint32_t envelope_inc[4] = {}; // per-sample increment by phase, 0 for rate 0
    uint32_t attack_rate = 0;      // the attack's scaled rate, for its shift
    uint32_t total_level = 0;      // 4 units a step
    int64_t step = 0;              // phase step without the pitch oscillator
    int32_t inc = 0x400;           // 0x400 + frequency number
    uint32_t octave_shift = 8;     // octave + 8
    uint16_t lfo_period = 0;       // countdown reload
    AudxFetch fetch = AudxFetch::Ram16;
    uint8_t lfo_reset = 0;
    uint8_t pitch_on = 0; // a pitch depth is set
    uint8_t pitch_wave = 0;
    uint8_t pitch_shift = 7; // 7 - depth
    uint8_t amp_on = 0;
    uint8_t amp_wave = 0;
    uint8_t amp_shift = 7;
    uint8_t loop_mode = 0;
    uint8_t direct = 0;
    uint8_t keep_history = 0;
    uint8_t hold = 0;
    uint8_t link = 0;
    uint8_t decay_level = 0;
    uint8_t modulated = 0; // modulation level 5 or more
    uint8_t mod_left = 0;  // shifts of the history sum
    uint8_t mod_right = 0;
    uint8_t source_x = 0; // modulating slots and the history age each is read at
    uint8_t source_y = 0;
    uint8_t age_x = 0;
    uint8_t age_y = 0;
    uint8_t mix_on = 0; // a mix input level is set
    uint8_t mix_select = 0;
    uint8_t mix_shift = 7;
    AudxPan direct_pan;          // the byte at 0x16
    AudxPan return_pan;          // the byte at 0x17
    uint16_t silent_level = 960; // level from which a released slot is silent; above 1023 if direct
    int64_t loop_s = 0;          // loop start and end in 1/16384 sample
    int64_t loop_e = 0;
    int64_t loop_e_last = 0x3FFF; // the last position within the loop end sample
    uint8_t valid = 0;            // decoded since construction or reset
    uint16_t decay_top = 0;       // decay level << 5, compared with the level's top five bits
    // Derived from the oscillator's phase and noise; refreshed whenever either changes.
    int64_t lfo_step = 0;     // phase step with the pitch oscillator
    uint32_t attenuation = 0; // total level plus the amplitude oscillator's attenuation
    uint8_t mix_index = 16;   // the mix input fed, 16 (unused) when the level is 0
};

// The whole processor state. A value: copies carry the register file, the slots and
// the effect ring; the sound RAM is not owned.
struct AudxModel {
    explicit AudxModel(uint8_t* sound_ram);

    uint8_t* sound_ram = nullptr; // 512 KB, big-endian console bytes, not owned, not null
    uint8_t regs[kAudxRegisterBytes] = {};
    AudxSlotState slots[kAudxSlots];
    int16_t history[2][kAudxSlots] = {}; // the last two outputs of every slot
    uint32_t noise = 1;                  // 17-bit noise shift register
    uint32_t sample_counter = 0;         // output samples since reset
    AudxEffectState effect;
    uint8_t program_changed = 0;
    uint8_t dsp_enabled = 1; // cleared only for dry renders; reset keeps it
    AudxSlotDecode decoded[kAudxSlots];
    // The slot register bytes as last checked against the decoded slots.
    uint8_t decoded_regs[kAudxSlots * 0x20];
};

// Zeroes the register file, releases all 32 slots, clears history, noise, counter and
// the effect state; the sound RAM pointer and dsp_enabled stay.
void audx_reset(AudxModel& model);

// One register byte by the byte rule above.
void audx_write_byte(AudxModel& model, uint32_t address, uint8_t value);

// Whether audx_write_byte(address, value) changes anything rendering reads or leaves: a
// changed byte, a key execution, or a byte rendering itself stores (0xEC0 on).
bool audx_write_matters(const AudxModel& model, uint32_t address, uint8_t value);

// 16-bit register write: the high byte at address, then the low byte at address + 1.
void audx_write(AudxModel& model, uint32_t address, uint16_t value);

// Console-side register write of 1, 2 or 4 bytes at a byte offset into the register
// block, big-endian, each byte by the byte rule (the machine forwards its writes here).
// Other sizes are ignored.
void audx_write(AudxModel& model, uint32_t offset, uint32_t size, uint32_t value);

// Console-side register read of 1, 2 or 4 bytes, big-endian; bytes at 0xEE4 and above
// read as 0; no side effects. Other sizes read 0.
uint32_t audx_read(const AudxModel& model, uint32_t offset, uint32_t size);

// Key execute for all 32 slots: keys on released slots whose key-on bit is set and
// releases the others whose bit is clear.
void audx_key_execute(AudxModel& model);

// One envelope step of one slot with the key-scale addend k.
void audx_envelope_step(AudxModel& model, uint32_t slot, uint32_t k);

// One sample value of a slot at a whole-sample position.
int16_t audx_fetch_sample(const AudxModel& model, uint32_t slot, uint32_t position);

// Recognises the DSP program again: resets the effect and sets its kind.
void audx_recognise_program(AudxModel& model);

// A stereo pair of 16-bit samples.
struct StereoOut {
    int16_t left = 0;
    int16_t right = 0;
};

// One stereo output sample at 44,100 Hz with the CD-DA input pair; both outputs are in
// -32768..32767.
void audx_sample(AudxModel& model, int& left, int& right, int16_t cdda_left, int16_t cdda_right);

// The same sample as a 16-bit pair.
inline StereoOut audx_sample(AudxModel& model, int16_t cdda_left, int16_t cdda_right) {
    int l = 0, r = 0;
    audx_sample(model, l, r, cdda_left, cdda_right);
    return {static_cast<int16_t>(l), static_cast<int16_t>(r)};
}

// n output samples with their CD-DA input pairs (null: silence), the same as n calls of
// audx_sample with no register write between them: the slots run through blocks of up to
// kAudxBlockSamples samples one after the other, those that modulate by other slots'
// outputs after their sources. Nothing is allocated.
inline constexpr uint32_t kAudxBlockSamples = 128;
void audx_render(AudxModel& model, const StereoOut* cdda, StereoOut* out, uint32_t n);

// Four bytes big-endian at address .. address + 3 of the sound RAM, each wrapped to
// 19 bits.
void sound_ram_write32(uint8_t* sound_ram, uint32_t address, uint32_t value);

} // namespace kel::vtr
