#include "vtr/audx.h"

#include <algorithm>
#include <cstring>

namespace kel::vtr {

namespace {

// Slot register offsets.
constexpr uint32_t kControl = 0x00;   // key on, XOR mode, source, loop mode, 8-bit, start 19-16
constexpr uint32_t kStartLow = 0x02;  // start address 15-0
constexpr uint32_t kLoopStart = 0x04; // samples from the start address
constexpr uint32_t kLoopEnd = 0x06;
constexpr uint32_t kRates = 0x08;    // decay 2, decay 1, hold, attack
constexpr uint32_t kEnvelope = 0x0A; // loop-start link, key rate scaling, decay level, release
constexpr uint32_t kLevel = 0x0C;    // history inhibit, direct, total level
constexpr uint32_t kModulation = 0x0E;
constexpr uint32_t kPitch = 0x10;      // octave, frequency number
constexpr uint32_t kOscillator = 0x12; // reset, frequency, pitch and amplitude waveforms/depths
constexpr uint32_t kMixInput = 0x14;   // effect input select and level
constexpr uint32_t kSends = 0x16;      // direct level and pan; effect return level and pan

constexpr uint32_t kKeyOn = 0x800;
constexpr uint32_t kDirect = 0x100;
constexpr uint32_t kHistoryInhibit = 0x200;
constexpr uint32_t kHold = 0x20;
constexpr uint32_t kLoopStartLink = 0x4000;
constexpr uint32_t kOscillatorReset = 0x8000;

constexpr int32_t kXorModes[4] = {0x0000, 0x7FFF, -0x8000, -1};
constexpr int64_t kMasterVolumes[16] = {0,  2,  3,  4,  6,  8,   12,  16,
                                        24, 32, 48, 64, 96, 128, 192, 256};

inline uint32_t word_at(const uint8_t* p, uint32_t offset) {
    return (uint32_t{p[offset]} << 8) | p[offset + 1];
}

inline int32_t octave_of(uint32_t pitch) {
    int32_t o = static_cast<int32_t>((pitch >> 11) & 15);
    return o >= 8 ? o - 16 : o;
}

// The key-scale addend: 0 without key rate scaling, else scaling + octave in 0..15.
inline uint32_t key_scale(uint32_t envelope, uint32_t pitch) {
    uint32_t krs = (envelope >> 10) & 15;
    if (krs == 15) return 0;
    int32_t k = static_cast<int32_t>(krs) + octave_of(pitch);
    return static_cast<uint32_t>(std::clamp(k, 0, 15));
}

inline int16_t clamp16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// Adds x to the output pair by a send byte: level in bits 7-5, side in bit 4, far-side
// attenuation in bits 3-0.
inline void pan_mix(int64_t& left, int64_t& right, int32_t x, uint32_t send) {
    uint32_t level = send >> 5;
    if (level == 0) return;
    int64_t y = x >> (7 - level);
    uint32_t q = send & 0x0F;
    int64_t far = 0;
    if (q != 15) {
        far = y >> (q >> 1);
        if (q & 1) far = far * 3 / 4;
    }
    if (send & 0x10) {
        left += y;
        right += far;
    } else {
        left += far;
        right += y;
    }
}

inline int32_t fetch(const uint8_t* ram, uint32_t noise, uint32_t control, uint32_t start,
                     uint32_t p) {
    uint32_t source = (control >> 7) & 3;
    if (source == 1) return static_cast<int16_t>((noise & 0xFF) << 8);
    if (source != 0) return 0;
    int32_t v;
    if (control & 0x10) {
        v = static_cast<int16_t>(uint32_t{ram[(start + p) & kSoundRamMask]} << 8);
    } else {
        uint32_t a = (start + 2 * p) & kSoundRamMask & ~1u;
        v = static_cast<int16_t>(word_at(ram, a));
    }
    return static_cast<int16_t>(v ^ kXorModes[(control >> 9) & 3]);
}

void envelope_step(AudxSlotState& st, uint32_t rates, uint32_t envelope, uint32_t k) {
    if (st.phase == 1 && (st.level >> 5) == ((envelope >> 5) & 31)) st.phase = 2;
    uint32_t rate;
    switch (st.phase) {
    case 0: rate = rates & 31; break;
    case 1: rate = (rates >> 6) & 31; break;
    case 2: rate = (rates >> 11) & 31; break;
    default: rate = envelope & 31; break;
    }
    if (rate == 0) return;
    uint32_t r = std::min(rate + k, 31u);
    uint32_t inc = (4 + 2 * (r & 1)) << (r >> 1);
    if (st.phase == 0) inc = std::min(inc, 0x4000u);
    uint32_t acc = st.rate_accumulator + inc;
    uint32_t n = acc >> 15;
    st.rate_accumulator = acc & 0x7FFF;
    if (n == 0) return;
    if (st.phase != 0) {
        st.level = static_cast<uint16_t>(std::min<uint32_t>(st.level + n, 1023));
        return;
    }
    int32_t level = st.level;
    for (uint32_t i = 0; i < n && level > 0; ++i) {
        // The shift by rate; 25, 27 and 29 alternate between two shifts.
        const uint32_t t = st.attack_toggle ? 1 : 0;
        uint32_t c;
        switch (r) {
        case 25: c = 4 - t; break;
        case 26: c = 3; break;
        case 27: c = 3 - t; break;
        case 28: c = 2; break;
        case 29: c = 2 - t; break;
        case 30:
        case 31: c = 1; break;
        default: c = 4; break;
        }
        st.attack_toggle ^= 1;
        level = std::max(level - ((level + (1 << c)) >> c), 0);
    }
    st.level = static_cast<uint16_t>(level);
    if (level == 0) st.phase = 1;
}

// Pitch oscillator value from the phase p and waveform.
inline int32_t pitch_lfo(uint32_t wave, uint32_t p, uint32_t noise) {
    switch (wave) {
    case 0: return static_cast<int32_t>(p & 0xFE) - 128;
    case 1: return p < 128 ? 126 : -128;
    case 2:
        if (p < 64) return static_cast<int32_t>(2 * p);
        if (p < 192) return 2 * (127 - static_cast<int32_t>(p));
        return 2 * (static_cast<int32_t>(p) - 256);
    default: return static_cast<int8_t>(noise) & ~1;
    }
}

// Amplitude oscillator value from the phase p and waveform.
inline uint32_t amplitude_lfo(uint32_t wave, uint32_t p, uint32_t noise) {
    switch (wave) {
    case 0: return p & 0xFE;
    case 1: return p < 128 ? 0 : 0xFE;
    case 2: return 2 * (p < 128 ? p : 255 - p);
    default: return noise & 0xFE;
    }
}

} // namespace

AudxModel::AudxModel(uint8_t* ram) : sound_ram(ram) {
    audx_reset(*this);
}

void audx_reset(AudxModel& model) {
    std::memset(model.regs, 0, sizeof model.regs);
    for (AudxSlotState& s : model.slots) s = AudxSlotState{};
    std::memset(model.history, 0, sizeof model.history);
    model.noise = 1;
    model.sample_counter = 0;
    audx_effect_reset(model.effect);
    model.program_changed = 0;
}

void audx_write_byte(AudxModel& model, uint32_t address, uint8_t value) {
    if (address >= kAudxRegisterBytes) return;
    if (address < 0x400 && (address & 31) == 0) {
        model.regs[address] = static_cast<uint8_t>(value & ~0x10u);
        if (value & 0x10) audx_key_execute(model);
        return;
    }
    if (address >= kAudxProgram && address < kAudxProgram + kAudxProgramBytes &&
        model.regs[address] != value)
        model.program_changed = 1;
    model.regs[address] = value;
}

void audx_write(AudxModel& model, uint32_t address, uint16_t value) {
    if (address >= kAudxRegisterBytes) return; // also keeps address + 1 from wrapping
    audx_write_byte(model, address, static_cast<uint8_t>(value >> 8));
    audx_write_byte(model, address + 1, static_cast<uint8_t>(value));
}

void audx_write(AudxModel& model, uint32_t offset, uint32_t size, uint32_t value) {
    if (size != 1 && size != 2 && size != 4) return;
    for (uint32_t i = 0; i < size; ++i) {
        uint64_t a = uint64_t{offset} + i;
        if (a >= kAudxRegisterBytes) return;
        audx_write_byte(model, static_cast<uint32_t>(a),
                        static_cast<uint8_t>(value >> (8 * (size - 1 - i))));
    }
}

uint32_t audx_read(const AudxModel& model, uint32_t offset, uint32_t size) {
    if (size != 1 && size != 2 && size != 4) return 0;
    uint32_t v = 0;
    for (uint32_t i = 0; i < size; ++i) {
        uint64_t a = uint64_t{offset} + i;
        v = (v << 8) | (a < kAudxRegisterBytes ? model.regs[a] : 0u);
    }
    return v;
}

void audx_key_execute(AudxModel& model) {
    for (uint32_t s = 0; s < kAudxSlots; ++s) {
        const uint8_t* sr = model.regs + 0x20 * s;
        AudxSlotState& st = model.slots[s];
        bool key_on = word_at(sr, kControl) & kKeyOn;
        if (key_on && st.phase == 3) {
            st.rate_accumulator = 0;
            st.attack_toggle = 0;
            st.ended = 0;
            st.backwards = 0;
            st.position = 0;
            st.fraction = 0;
            uint32_t k = key_scale(word_at(sr, kEnvelope), word_at(sr, kPitch));
            if ((word_at(sr, kRates) & 31) + k < 32) {
                st.phase = 0;
                st.level = 640;
            } else {
                st.phase = 1;
                st.level = 0;
            }
        } else if (!key_on && st.phase != 3) {
            st.phase = 3;
        }
    }
}

void audx_envelope_step(AudxModel& model, uint32_t slot, uint32_t k) {
    if (slot >= kAudxSlots) return;
    const uint8_t* sr = model.regs + 0x20 * slot;
    envelope_step(model.slots[slot], word_at(sr, kRates), word_at(sr, kEnvelope), k);
}

int16_t audx_fetch_sample(const AudxModel& model, uint32_t slot, uint32_t position) {
    if (slot >= kAudxSlots) return 0;
    const uint8_t* sr = model.regs + 0x20 * slot;
    uint32_t control = word_at(sr, kControl);
    uint32_t start = ((control & 0xF) << 16) | word_at(sr, kStartLow);
    return static_cast<int16_t>(fetch(model.sound_ram, model.noise, control, start, position));
}

void audx_recognise_program(AudxModel& model) {
    audx_effect_reset(model.effect);
    model.effect.kind = audx_effect_for_program(model.regs + kAudxProgram);
}

void audx_sample(AudxModel& model, int& left, int& right, int16_t cdda_left, int16_t cdda_right) {
    uint32_t noise = model.noise;
    noise = (noise >> 1) | (((noise ^ (noise >> 5)) & 1) << 16);
    model.noise = noise;
    const uint32_t counter = model.sample_counter;
    const uint32_t h = counter & 1;
    uint8_t* regs = model.regs;
    const uint8_t* ram = model.sound_ram;
    const bool mixing = model.dsp_enabled != 0;
    int32_t mix[16] = {};
    int64_t acc_l = 0, acc_r = 0;

    for (uint32_t s = 0; s < kAudxSlots; ++s) {
        const uint8_t* sr = regs + 0x20 * s;
        AudxSlotState& st = model.slots[s];

        const uint32_t osc = word_at(sr, kOscillator);
        if (osc & kOscillatorReset) {
            st.lfo_phase = 0;
            st.lfo_countdown = 0;
        } else if (st.lfo_countdown == 0) {
            uint32_t f = (osc >> 10) & 31;
            st.lfo_phase = static_cast<uint8_t>(st.lfo_phase + 1);
            st.lfo_countdown = static_cast<uint16_t>(((1024 - 128 * (f & 3)) >> (f >> 2)) - 4);
            st.lfo_noise = static_cast<uint8_t>(noise >> 3);
        } else {
            st.lfo_countdown = static_cast<uint16_t>(st.lfo_countdown - 1);
        }

        const uint32_t lvl = word_at(sr, kLevel);
        const bool direct = lvl & kDirect;
        const bool keep_history = !(lvl & kHistoryInhibit);
        if (st.phase == 3 && st.level >= 960 && !direct) {
            if (keep_history) model.history[h][s] = 0;
            continue;
        }

        const uint32_t control = word_at(sr, kControl);
        const uint32_t pitch = word_at(sr, kPitch);
        const uint32_t envelope = word_at(sr, kEnvelope);
        const uint32_t rates = word_at(sr, kRates);
        const int32_t octave = octave_of(pitch);
        envelope_step(st, rates, envelope, key_scale(envelope, pitch));

        int32_t raw = 0;
        if (!st.ended) {
            const uint32_t loop_start = word_at(sr, kLoopStart);
            const uint32_t loop_end = word_at(sr, kLoopEnd);
            const uint32_t loop_mode = (control >> 5) & 3;
            const uint32_t start = ((control & 0xF) << 16) | word_at(sr, kStartLow);
            const uint32_t modulation = word_at(sr, kModulation);
            const uint32_t mdl = modulation >> 12;
            uint32_t p1, p2, w;
            if (mdl >= 5) {
                auto history_of = [&](uint32_t sel) -> int32_t {
                    uint32_t src = (s + sel) & 31;
                    uint32_t a = (src < s ? 0u : 1u) + (sel >= 28 && sel <= 59 ? 0u : 1u);
                    return model.history[(counter - a) & 1][src];
                };
                int64_t sum = history_of(modulation & 63) + history_of((modulation >> 6) & 63);
                int64_t offset = mdl >= 10 ? sum * (int64_t{1} << (mdl - 10)) : sum >> (10 - mdl);
                int64_t pos = int64_t{st.position} * 64 + (st.fraction >> 8) + offset;
                p1 = static_cast<uint32_t>(static_cast<uint64_t>(pos >> 6));
                p2 = p1 + 1;
                w = static_cast<uint32_t>(static_cast<uint64_t>(pos)) & 63;
            } else {
                p1 = st.position;
                p2 = p1 + 1;
                if (uint64_t{p1} + 1 > loop_end) {
                    p2 = (loop_mode == 1 && loop_end > loop_start) ? p1 + 1 + loop_start - loop_end
                                                                   : loop_end;
                }
                w = st.fraction >> 8;
            }
            const int32_t a = fetch(ram, noise, control, start, p1);
            const int32_t b = fetch(ram, noise, control, start, p2);
            raw = (a * static_cast<int32_t>(64 - w) + b * static_cast<int32_t>(w)) >> 6;

            int32_t inc = 0x400 + static_cast<int32_t>(pitch & 0x3FF);
            const uint32_t depth = (osc >> 5) & 7;
            if (depth) {
                int32_t o = pitch_lfo((osc >> 8) & 3, st.lfo_phase, st.lfo_noise);
                inc += ((o >> (7 - depth)) * inc) >> 10;
                if (inc < 0) inc = 0;
            }
            const int64_t step = (int64_t{inc} << (octave + 8)) >> 4;

            int64_t P = (int64_t{st.position} << 14) | st.fraction;
            const int64_t S = int64_t{loop_start} << 14;
            const int64_t E = int64_t{loop_end} << 14;
            if (!st.backwards) {
                P += step;
                if (P > E + 0x3FFF) {
                    switch (loop_mode) {
                    case 0:
                        st.ended = 1;
                        P = E;
                        break;
                    case 1: P = loop_end > loop_start ? P + S - E : S; break;
                    default:
                        st.backwards = 1;
                        P = std::max(S, 2 * E - P);
                        break;
                    }
                }
            } else {
                P -= step;
                if (P < S) {
                    if (loop_mode == 3) {
                        st.backwards = 0;
                        P = std::min(E, 2 * S - P);
                    } else {
                        P = P + E - S;
                    }
                }
            }
            st.position = static_cast<uint32_t>(static_cast<uint64_t>(P >> 14));
            st.fraction = static_cast<uint32_t>(static_cast<uint64_t>(P) & 0x3FFF);
            if (st.phase == 0 && (envelope & kLoopStartLink) && st.position >= loop_start)
                st.phase = 1;
        }

        int32_t sample;
        if (direct) {
            sample = raw;
        } else if (st.level >= 960) {
            sample = 0;
        } else {
            uint32_t att = (st.phase == 0 && (rates & kHold)) ? 0u : st.level;
            att += 4 * (lvl & 0xFF);
            const uint32_t depth = osc & 7;
            if (depth)
                att += amplitude_lfo((osc >> 3) & 3, st.lfo_phase, st.lfo_noise) >> (7 - depth);
            att = std::min(att, 1023u);
            sample = (raw * static_cast<int32_t>(127 - (att & 63))) >> ((att >> 6) + 7);
        }

        if (keep_history) model.history[h][s] = clamp16(sample);

        const uint32_t mix_in = word_at(sr, kMixInput);
        if (mixing && (mix_in & 7)) mix[(mix_in >> 3) & 15] += (sample * 256) >> (7 - (mix_in & 7));
        const uint32_t send = sr[kSends];
        if (send >> 5) pan_mix(acc_l, acc_r, sample, send);
    }

    regs[kAudxExternalInput] = static_cast<uint8_t>(static_cast<uint16_t>(cdda_left) >> 8);
    regs[kAudxExternalInput + 1] = static_cast<uint8_t>(cdda_left);
    regs[kAudxExternalInput + 2] = static_cast<uint8_t>(static_cast<uint16_t>(cdda_right) >> 8);
    regs[kAudxExternalInput + 3] = static_cast<uint8_t>(cdda_right);
    pan_mix(acc_l, acc_r, cdda_left, regs[0x20 * 16 + kSends + 1]);
    pan_mix(acc_l, acc_r, cdda_right, regs[0x20 * 17 + kSends + 1]);

    if (model.program_changed) {
        model.program_changed = 0;
        audx_recognise_program(model);
    }
    if (mixing && model.effect.kind != AudxDspEffect::None) {
        for (int32_t& v : mix) v = std::clamp(v, -0x800000, 0x7FFFFF);
        const int32_t x[2] = {cdda_left * 256, cdda_right * 256};
        int32_t out[16];
        audx_dsp_effect(model.effect, regs, mix, out, x);
        for (uint32_t k = 0; k < 16; ++k) {
            regs[kAudxEffectOutputs + 2 * k] =
                static_cast<uint8_t>(static_cast<uint32_t>(out[k]) >> 8);
            regs[kAudxEffectOutputs + 2 * k + 1] = static_cast<uint8_t>(out[k]);
            pan_mix(acc_l, acc_r, out[k], regs[0x20 * k + kSends + 1]);
        }
    }

    model.sample_counter = counter + 1;

    const int64_t volume = kMasterVolumes[regs[kAudxMasterVolume + 1] & 15];
    left = static_cast<int>(std::clamp<int64_t>((acc_l * volume) >> 8, -32768, 32767));
    right = static_cast<int>(std::clamp<int64_t>((acc_r * volume) >> 8, -32768, 32767));
}

void sound_ram_write32(uint8_t* sound_ram, uint32_t address, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i)
        sound_ram[(address + i) & kSoundRamMask] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

} // namespace kel::vtr
