#include "vtr/audx.h"

#include "vtr/cpu_features.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Oscillator waveforms by phase: pitch values (signed) and amplitude values; the noise
// waveform (3) takes the oscillator's noise value instead.
struct LfoTables {
    int8_t pitch[4][256];
    uint8_t amplitude[4][256];
};

constexpr LfoTables make_lfo_tables() {
    LfoTables t{};
    for (int p = 0; p < 256; ++p) {
        t.pitch[0][p] = static_cast<int8_t>((p & 0xFE) - 128);
        t.pitch[1][p] = static_cast<int8_t>(p < 128 ? 126 : -128);
        t.pitch[2][p] =
            static_cast<int8_t>(p < 64 ? 2 * p : (p < 192 ? 2 * (127 - p) : 2 * (p - 256)));
        t.pitch[3][p] = 0;
        t.amplitude[0][p] = static_cast<uint8_t>(p & 0xFE);
        t.amplitude[1][p] = static_cast<uint8_t>(p < 128 ? 0 : 0xFE);
        t.amplitude[2][p] = static_cast<uint8_t>(2 * (p < 128 ? p : 255 - p));
        t.amplitude[3][p] = 0;
    }
    return t;
}

constexpr LfoTables kLfo = make_lfo_tables();

// For each waveform but noise, each shift and each phase: the oscillator steps from that
// phase to the first phase whose value, shifted right, differs (255: at least 255).
struct LfoRuns {
    uint8_t pitch[3][8][256];
    uint8_t amplitude[3][8][256];
};

constexpr LfoRuns make_lfo_runs() {
    LfoRuns t{};
    for (int w = 0; w < 3; ++w) {
        for (int sh = 0; sh < 8; ++sh) {
            auto pitch = [&](int p) { return int32_t{kLfo.pitch[w][p & 255]} >> sh; };
            auto amp = [&](int p) { return uint32_t{kLfo.amplitude[w][p & 255]} >> sh; };
            // Backwards over two turns of the phase, so that every entry sees a whole turn.
            int dp = 255, da = 255;
            for (int p = 511; p >= 0; --p) {
                dp = pitch(p + 1) != pitch(p) ? 1 : std::min(dp + 1, 255);
                da = amp(p + 1) != amp(p) ? 1 : std::min(da + 1, 255);
                t.pitch[w][sh][p & 255] = static_cast<uint8_t>(dp);
                t.amplitude[w][sh][p & 255] = static_cast<uint8_t>(da);
            }
        }
    }
    return t;
}

constexpr LfoRuns kLfoRuns = make_lfo_runs();

AudxPan decode_pan(uint32_t send) {
    AudxPan p;
    const uint32_t level = send >> 5;
    const uint32_t q = send & 0x0F;
    p.on = level ? 1 : 0;
    p.shift = static_cast<uint8_t>(7 - level);
    p.far = q == 15 ? 0 : (q & 1 ? 2 : 1);
    p.far_shift = static_cast<uint8_t>(q >> 1);
    p.left_full = (send & 0x10) ? 1 : 0;
    p.far_mul = p.far == 0 ? 0 : (p.far == 2 ? 3 : 4);
    p.on_mask = level ? -1 : 0;
    return p;
}

// Adds x to the output pair by a decoded send byte: y = x >> (7 - level) to the full side,
// y >> (q >> 1) (times 3/4, rounded towards zero, for odd q; nothing for q = 15) to the
// far side.
inline void pan_mix(int32_t& left, int32_t& right, int32_t x, const AudxPan& p) {
    const int32_t y = (x >> p.shift) & p.on_mask;
    const int32_t t = (y >> p.far_shift) * p.far_mul;
    const int32_t far = (t + ((t >> 31) & 3)) >> 2; // quarters, rounded towards zero
    const int32_t l = p.left_full ? y : far;
    left += l;
    right += y + far - l;
}

inline int32_t ram_sample16(const uint8_t* ram, uint32_t start, int32_t xor_value, uint32_t p) {
    const uint32_t a = (start + 2 * p) & (kSoundRamMask & ~1u);
    uint16_t be;
    std::memcpy(&be, ram + a, 2);
    const auto v = static_cast<int16_t>(__builtin_bswap16(be)); // big-endian sample
    return static_cast<int16_t>(v ^ xor_value);
}

inline int32_t ram_sample8(const uint8_t* ram, uint32_t start, int32_t xor_value, uint32_t p) {
    const int32_t v = static_cast<int16_t>(uint32_t{ram[(start + p) & kSoundRamMask]} << 8);
    return static_cast<int16_t>(v ^ xor_value);
}

inline int32_t noise_sample(uint32_t noise) {
    return static_cast<int16_t>((noise & 0xFF) << 8);
}

// The two samples at p1 and p2.
inline void fetch_pair(const uint8_t* ram, uint32_t noise, const AudxSlotDecode& d, uint32_t p1,
                       uint32_t p2, int32_t& a, int32_t& b) {
    if (d.fetch == AudxFetch::Ram16) [[likely]] {
        a = ram_sample16(ram, d.start, d.xor_value, p1);
        b = ram_sample16(ram, d.start, d.xor_value, p2);
        return;
    }
    switch (d.fetch) {
    case AudxFetch::Ram8:
        a = ram_sample8(ram, d.start, d.xor_value, p1);
        b = ram_sample8(ram, d.start, d.xor_value, p2);
        break;
    case AudxFetch::Noise: a = b = noise_sample(noise); break;
    default: a = b = 0; break;
    }
}

// Per-sample envelope increments of the four phases with the key-scale addend k; 0 for a
// rate of 0. The attack's increment is at most 0x4000.
void envelope_increments(uint32_t rates, uint32_t envelope, uint32_t k, uint32_t* inc,
                         uint32_t& attack_rate) {
    const uint32_t rate[4] = {rates & 31, (rates >> 6) & 31, (rates >> 11) & 31, envelope & 31};
    attack_rate = 0;
    for (int p = 0; p < 4; ++p) {
        if (rate[p] == 0) {
            inc[p] = 0;
            continue;
        }
        uint32_t r = std::min(rate[p] + k, 31u);
        inc[p] = (4 + 2 * (r & 1)) << (r >> 1);
        if (p == 0) {
            inc[p] = std::min(inc[p], 0x4000u);
            attack_rate = r;
        }
    }
}

void attack_ticks(AudxSlotState& st, uint32_t n, uint32_t attack_rate) {
    int32_t level = st.level;
    for (uint32_t i = 0; i < n && level > 0; ++i) {
        // The shift by rate; 25, 27 and 29 alternate between two shifts.
        const uint32_t t = st.attack_toggle ? 1 : 0;
        uint32_t c;
        switch (attack_rate) {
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

// decay_top: the decay level shifted up into the level's top five bits.
inline void envelope_tick(AudxSlotState& st, const uint32_t* increments, uint32_t attack_rate,
                          uint32_t decay_top) {
    uint32_t phase = st.phase & 3;
    if (phase == 1 && (st.level & ~31u) == decay_top) st.phase = static_cast<uint8_t>(phase = 2);
    const uint32_t acc = st.rate_accumulator + increments[phase];
    const uint32_t n = acc >> 15;
    st.rate_accumulator = acc & 0x7FFF;
    if (n == 0) return; // most samples: no tick (the level never exceeds 1023)
    if (phase != 0)
        st.level = static_cast<uint16_t>(std::min<uint32_t>(st.level + n, 1023));
    else
        attack_ticks(st, n, attack_rate);
}

void decode_slot(AudxSlotDecode& d, const uint8_t* sr, uint32_t s) {
    std::memcpy(d.raw, sr, sizeof d.raw);
    d.valid = 1;
    const uint32_t control = word_at(sr, kControl);
    const uint32_t rates = word_at(sr, kRates);
    const uint32_t envelope = word_at(sr, kEnvelope);
    const uint32_t lvl = word_at(sr, kLevel);
    const uint32_t modulation = word_at(sr, kModulation);
    const uint32_t pitch = word_at(sr, kPitch);
    const uint32_t osc = word_at(sr, kOscillator);
    const uint32_t mix_in = word_at(sr, kMixInput);

    d.start = ((control & 0xF) << 16) | word_at(sr, kStartLow);
    d.loop_start = word_at(sr, kLoopStart);
    d.loop_end = word_at(sr, kLoopEnd);
    d.xor_value = kXorModes[(control >> 9) & 3];
    const uint32_t source = (control >> 7) & 3; // 0 sound RAM, 1 noise, 2 and 3 zero
    d.fetch = source == 1        ? AudxFetch::Noise
              : source != 0      ? AudxFetch::Zero
              : (control & 0x10) ? AudxFetch::Ram8
                                 : AudxFetch::Ram16;
    d.loop_mode = static_cast<uint8_t>((control >> 5) & 3);

    envelope_increments(rates, envelope, key_scale(envelope, pitch), d.envelope_inc, d.attack_rate);
    d.hold = (rates & kHold) ? 1 : 0;
    d.link = (envelope & kLoopStartLink) ? 1 : 0;
    d.decay_level = static_cast<uint8_t>((envelope >> 5) & 31);
    d.decay_top = static_cast<uint16_t>(envelope & 0x3E0);
    d.total_level = 4 * (lvl & 0xFF);
    d.direct = (lvl & kDirect) ? 1 : 0;
    d.keep_history = (lvl & kHistoryInhibit) ? 0 : 1;

    const uint32_t mdl = modulation >> 12;
    d.modulated = mdl >= 5 ? 1 : 0;
    d.mod_left = static_cast<uint8_t>(mdl >= 10 ? mdl - 10 : 0);
    d.mod_right = static_cast<uint8_t>(mdl >= 10 ? 0 : 10 - mdl);
    // A source before this slot has written this sample's output; a selector outside
    // 28..59 reads one sample further back.
    auto source_age = [s](uint32_t sel, uint8_t& src, uint8_t& age) {
        src = static_cast<uint8_t>((s + sel) & 31);
        age = static_cast<uint8_t>((src < s ? 0 : 1) + (sel >= 28 && sel <= 59 ? 0 : 1));
    };
    source_age(modulation & 63, d.source_x, d.age_x);
    source_age((modulation >> 6) & 63, d.source_y, d.age_y);

    d.inc = 0x400 + static_cast<int32_t>(pitch & 0x3FF);
    d.octave_shift = static_cast<uint32_t>(octave_of(pitch) + 8);
    d.step = (int64_t{d.inc} << d.octave_shift) >> 4;
    const uint32_t f = (osc >> 10) & 31;
    d.lfo_period = static_cast<uint16_t>(((1024 - 128 * (f & 3)) >> (f >> 2)) - 4);
    d.lfo_reset = (osc & kOscillatorReset) ? 1 : 0;
    const uint32_t pitch_depth = (osc >> 5) & 7;
    d.pitch_on = pitch_depth ? 1 : 0;
    d.pitch_wave = static_cast<uint8_t>((osc >> 8) & 3);
    d.pitch_shift = static_cast<uint8_t>(7 - pitch_depth);
    const uint32_t amp_depth = osc & 7;
    d.amp_on = amp_depth ? 1 : 0;
    d.amp_wave = static_cast<uint8_t>((osc >> 3) & 3);
    d.amp_shift = static_cast<uint8_t>(7 - amp_depth);

    const uint32_t mix_level = mix_in & 7;
    d.mix_on = mix_level ? 1 : 0;
    d.mix_select = static_cast<uint8_t>((mix_in >> 3) & 15);
    d.mix_shift = static_cast<uint8_t>(7 - mix_level);
    d.mix_index = mix_level ? d.mix_select : 16;
    d.direct_pan = decode_pan(sr[kSends]);
    d.return_pan = decode_pan(sr[kSends + 1]);
    d.silent_level = d.direct ? 0xFFFF : 960;
    d.loop_s = int64_t{d.loop_start} << 14;
    d.loop_e = int64_t{d.loop_end} << 14;
    d.loop_e_last = d.loop_e + 0x3FFF;
}

// The phase step of the slot's oscillator at a phase and noise value.
inline int64_t lfo_step_at(const AudxSlotDecode& d, uint8_t phase, uint8_t noise) {
    if (!d.pitch_on) return d.step;
    const int32_t o =
        d.pitch_wave == 3 ? (static_cast<int8_t>(noise) & ~1) : kLfo.pitch[d.pitch_wave][phase];
    const int32_t inc = std::max(d.inc + (((o >> d.pitch_shift) * d.inc) >> 10), 0);
    return (int64_t{inc} << d.octave_shift) >> 4;
}

// The total level plus the amplitude oscillator's attenuation at a phase and noise value.
inline uint32_t lfo_attenuation_at(const AudxSlotDecode& d, uint8_t phase, uint8_t noise) {
    uint32_t amp = 0;
    if (d.amp_on) {
        amp = d.amp_wave == 3 ? (noise & 0xFEu) : kLfo.amplitude[d.amp_wave][phase];
        amp >>= d.amp_shift;
    }
    return d.total_level + amp;
}

// The phase step and the amplitude attenuation of the slot's oscillator at its phase and
// noise value.
void refresh_lfo(AudxSlotDecode& d, const AudxSlotState& st) {
    d.lfo_step = lfo_step_at(d, st.lfo_phase, st.lfo_noise);
    d.attenuation = lfo_attenuation_at(d, st.lfo_phase, st.lfo_noise);
}

} // namespace

AudxModel::AudxModel(uint8_t* ram) : sound_ram(ram), decoded_regs{} {
    audx_reset(*this);
}

void audx_reset(AudxModel& model) {
    std::memset(model.regs, 0, sizeof model.regs);
    for (AudxSlotState& s : model.slots) s = AudxSlotState{};
    for (AudxSlotDecode& d : model.decoded) d = AudxSlotDecode{};
    std::memset(model.decoded_regs, 0xFF, sizeof model.decoded_regs);
    std::memset(model.history, 0, sizeof model.history);
    model.noise = 1;
    model.sample_counter = 0;
    audx_effect_reset(model.effect);
    model.program_changed = 0;
}

namespace {

// A slot's first byte: bit 4 executes the keys and is not kept.
inline bool key_byte(uint32_t address) {
    return address < 0x400 && (address & 31) == 0;
}

} // namespace

void audx_write_byte(AudxModel& model, uint32_t address, uint8_t value) {
    if (address >= kAudxRegisterBytes) return;
    if (key_byte(address)) {
        model.regs[address] = static_cast<uint8_t>(value & ~0x10u);
        if (value & 0x10) audx_key_execute(model);
        return;
    }
    if (address >= kAudxProgram && address < kAudxProgram + kAudxProgramBytes &&
        model.regs[address] != value)
        model.program_changed = 1;
    model.regs[address] = value;
}

bool audx_write_matters(const AudxModel& model, uint32_t address, uint8_t value) {
    if (address >= kAudxRegisterBytes) return false;
    if (address >= kAudxEffectOutputs) return true; // the effect outputs and CD-DA input
    if (key_byte(address)) return (value & 0x10) != 0 || model.regs[address] != (value & ~0x10u);
    return model.regs[address] != value;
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
    const uint32_t envelope = word_at(sr, kEnvelope);
    uint32_t inc[4];
    uint32_t attack_rate = 0;
    envelope_increments(word_at(sr, kRates), envelope, k, inc, attack_rate);
    envelope_tick(model.slots[slot], inc, attack_rate, envelope & 0x3E0);
}

int16_t audx_fetch_sample(const AudxModel& model, uint32_t slot, uint32_t position) {
    if (slot >= kAudxSlots) return 0;
    AudxSlotDecode d;
    decode_slot(d, model.regs + 0x20 * slot, slot);
    int32_t a = 0, b = 0;
    fetch_pair(model.sound_ram, model.noise, d, position, position, a, b);
    return static_cast<int16_t>(a);
}

void audx_recognise_program(AudxModel& model) {
    audx_effect_reset(model.effect);
    model.effect.kind = audx_effect_for_program(model.regs + kAudxProgram);
}

namespace {

// n samples rounded up to whole groups of eight. Loops over a block's rows run over whole
// groups, so that they take no single-sample tail; the entries past the block's last
// sample hold zero sums (or the zeros' sums) and nothing reads them.
inline uint32_t whole_groups(uint32_t n) {
    return (n + 7) & ~7u;
}

// One block's per-sample sums: the two output accumulators and the 16 mix inputs, each a
// row of samples. At most 50 sends of 16-bit values a sample.
struct BlockSums {
    int32_t left[kAudxBlockSamples];
    int32_t right[kAudxBlockSamples];
    int32_t mix[16][kAudxBlockSamples];
    // Rows no slot has sent to yet (bit k mix input k, 16 left, 17 right): the first slot
    // to send over the whole block stores its values, so no row is cleared only to be
    // overwritten. Rows still unsent at the end are cleared where something reads them.
    uint32_t unsent = kAllRows;

    static constexpr uint32_t kLeftRow = 16, kRightRow = 17;
    static constexpr uint32_t kAllRows = (1u << 18) - 1;
    int32_t* row(uint32_t k) { return k < 16 ? mix[k] : k == kLeftRow ? left : right; }
    // Whether row k is unsent (and from now on counts as sent).
    bool take(uint32_t k) {
        const bool first = (unsent >> k & 1) != 0;
        unsent &= ~(1u << k);
        return first;
    }
    // Clears the unsent rows of mask over n samples and the rest of their last group of
    // eight samples; they count as sent.
    void clear(uint32_t mask, uint32_t n) {
        for (uint32_t m = unsent & mask; m != 0; m &= m - 1)
            std::fill_n(row(static_cast<uint32_t>(__builtin_ctz(m))), whole_groups(n), 0);
        unsent &= ~mask;
    }
};

template <bool Store> [[gnu::always_inline]] inline void send(int32_t& sum, int32_t v) {
    if constexpr (Store)
        sum = v;
    else
        sum += v;
}

// The direct send of samples t0 <= t < t1 into the full and the far side (pan_mix), storing
// into a side whose row nothing has sent to yet.
template <bool StoreFull, bool StoreOther>
[[gnu::always_inline]] inline void direct_sends(const int32_t* x, uint32_t t0, uint32_t t1,
                                                const AudxPan& p, int32_t* full, int32_t* other) {
    const uint32_t shift = p.shift, far_shift = p.far_shift;
    // The far side in quarters, rounded towards zero: all of y >> far_shift for 4, three
    // quarters for 3.
    switch (p.far_mul) {
    case 0:
        for (uint32_t t = t0; t < t1; ++t) send<StoreFull>(full[t], x[t] >> shift);
        break;
    case 4:
        for (uint32_t t = t0; t < t1; ++t) {
            const int32_t y = x[t] >> shift;
            send<StoreFull>(full[t], y);
            send<StoreOther>(other[t], y >> far_shift);
        }
        break;
    default:
        for (uint32_t t = t0; t < t1; ++t) {
            const int32_t y = x[t] >> shift;
            const int32_t v = y >> far_shift;
            const int32_t q = v + 2 * v;
            send<StoreFull>(full[t], y);
            send<StoreOther>(other[t], (q + ((q >> 31) & 3)) >> 2);
        }
        break;
    }
}

// The far side's share of a panned sample y: y >> far_shift for FarMul 4, three quarters of it
// (rounded toward zero) for 3, nothing for 0.
template <int FarMul>
[[gnu::always_inline]] inline void add_far_side(int32_t& other, int32_t y, uint32_t far_shift) {
    if constexpr (FarMul == 4) {
        other += y >> far_shift;
    } else if constexpr (FarMul == 3) {
        const int32_t q = 3 * (y >> far_shift);
        other += (q + ((q >> 31) & 3)) >> 2;
    }
}

// The mix input and both sides of the direct send added in one pass over the samples,
// FarMul as AudxPan::far_mul. The three rows are distinct.
template <int FarMul>
[[gnu::always_inline]] inline void
add_sends_together(const int32_t* x, uint32_t t0, uint32_t t1, int32_t* __restrict mix,
                   uint32_t mix_shift, int32_t* __restrict full, int32_t* __restrict other,
                   uint32_t shift, uint32_t far_shift) {
    for (uint32_t t = t0; t < t1; ++t) {
        const int32_t v = x[t];
        mix[t] += (v * 256) >> mix_shift;
        const int32_t y = v >> shift;
        full[t] += y;
        add_far_side<FarMul>(other[t], y, far_shift);
    }
}

// Adds a slot's samples t0 <= t < t1 to the sums: its mix input and its direct send
// (pan_mix), in loops the compiler can run several samples at a time. A row nothing has
// sent to yet takes the values as they are; that needs the whole block (t0 = 0, t1 = n),
// so callers of shorter spans clear the unsent rows first.
[[gnu::always_inline]] inline void add_sends(const int32_t* x, uint32_t t0, uint32_t t1,
                                             const AudxSlotDecode& d, BlockSums& sums) {
    const AudxPan& p = d.direct_pan;
    if (d.mix_index < 16 && p.on) {
        // Most slots add to rows others have sent to: one pass.
        const uint32_t full_row = p.left_full ? BlockSums::kLeftRow : BlockSums::kRightRow;
        const uint32_t other_row = p.left_full ? BlockSums::kRightRow : BlockSums::kLeftRow;
        const uint32_t rows =
            1u << d.mix_index | 1u << full_row | (p.far_mul ? 1u << other_row : 0);
        if ((sums.unsent & rows) == 0) {
            int32_t* mix = sums.mix[d.mix_index];
            int32_t* full = p.left_full ? sums.left : sums.right;
            int32_t* other = p.left_full ? sums.right : sums.left;
            if (p.far_mul == 0)
                add_sends_together<0>(x, t0, t1, mix, d.mix_shift, full, other, p.shift, 0);
            else if (p.far_mul == 4)
                add_sends_together<4>(x, t0, t1, mix, d.mix_shift, full, other, p.shift,
                                      p.far_shift);
            else
                add_sends_together<3>(x, t0, t1, mix, d.mix_shift, full, other, p.shift,
                                      p.far_shift);
            return;
        }
    }
    if (d.mix_index < 16) { // 16: the slot feeds no mix input
        int32_t* mix = sums.mix[d.mix_index];
        const uint32_t mix_shift = d.mix_shift;
        if (sums.take(d.mix_index))
            for (uint32_t t = t0; t < t1; ++t) mix[t] = (x[t] * 256) >> mix_shift;
        else
            for (uint32_t t = t0; t < t1; ++t) mix[t] += (x[t] * 256) >> mix_shift;
    }
    if (!p.on) return;
    const uint32_t full_row = p.left_full ? BlockSums::kLeftRow : BlockSums::kRightRow;
    const uint32_t other_row = p.left_full ? BlockSums::kRightRow : BlockSums::kLeftRow;
    int32_t* full = p.left_full ? sums.left : sums.right;
    int32_t* other = p.left_full ? sums.right : sums.left;
    const bool store_full = sums.take(full_row);
    const bool store_other = p.far_mul != 0 && sums.take(other_row); // 0: nothing sent there
    if (store_full) {
        if (store_other)
            direct_sends<true, true>(x, t0, t1, p, full, other);
        else
            direct_sends<true, false>(x, t0, t1, p, full, other);
    } else {
        if (store_other)
            direct_sends<false, true>(x, t0, t1, p, full, other);
        else
            direct_sends<false, false>(x, t0, t1, p, full, other);
    }
}

// Adds y = v >> shift to the full side and the far side of it (FarMul as
// AudxPan::far_mul) to the other, for v[0..n).
template <int FarMul>
[[gnu::always_inline]] inline void
add_pan_sides(const int32_t* v, uint32_t n, int32_t* __restrict full, int32_t* __restrict other,
              uint32_t shift, uint32_t far_shift) {
    for (uint32_t t = 0; t < n; ++t) {
        const int32_t y = v[t] >> shift;
        full[t] += y;
        add_far_side<FarMul>(other[t], y, far_shift);
    }
}

// Adds the values v[0..n) to the output sums by a decoded send byte, as pan_mix does.
[[gnu::always_inline]] inline void add_pan_row(const int32_t* v, uint32_t n, const AudxPan& p,
                                               int32_t* left, int32_t* right) {
    if (!p.on) return; // adds 0
    int32_t* full = p.left_full ? left : right;
    int32_t* other = p.left_full ? right : left;
    if (p.far_mul == 0)
        add_pan_sides<0>(v, n, full, other, p.shift, 0);
    else if (p.far_mul == 4)
        add_pan_sides<4>(v, n, full, other, p.shift, p.far_shift);
    else
        add_pan_sides<3>(v, n, full, other, p.shift, p.far_shift);
}

// Every slot's history through the block: entry t + 2 holds what history[parity of
// sample t] holds after the slot's step in sample t, entries 0 and 1 the ring before the
// block. A slot that keeps no history carries the entry of two samples before. Eight
// entries past the block's end take the unused lanes of the last group of eight samples.
inline constexpr uint32_t kGroupSpare = 8;
using BlockHistory = int16_t[kAudxSlots][kAudxBlockSamples + 2 + kGroupSpare];

// After the oscillator step of a sample: how many samples from this one on, at most limit,
// leave the oscillator's phase step and attenuation as they are. The later steps of the
// oscillator (at the samples whose noise values noise_from holds, from this one on) may
// move its phase and take new noise, as long as the two values stay.
inline uint32_t lfo_steady_samples(const AudxSlotState& st, const AudxSlotDecode& d,
                                   const uint32_t* noise_from, uint32_t limit) {
    if (d.lfo_reset) return limit;               // held at phase 0
    uint32_t r = uint32_t{st.lfo_countdown} + 1; // the next step
    uint8_t phase = st.lfo_phase;
    if (!(d.pitch_on && d.pitch_wave == 3) && !(d.amp_on && d.amp_wave == 3)) {
        // The values follow the phase alone: the first step that changes one is k steps on.
        // The oscillator steps every two samples or less often, so 254 steps run past any
        // block.
        static_assert(254 * 2 >= kAudxBlockSamples);
        const uint32_t kp = d.pitch_on ? kLfoRuns.pitch[d.pitch_wave][d.pitch_shift][phase] : 255;
        const uint32_t ka = d.amp_on ? kLfoRuns.amplitude[d.amp_wave][d.amp_shift][phase] : 255;
        return std::min(limit, r + (std::min(kp, ka) - 1) * (uint32_t{d.lfo_period} + 1));
    }
    while (r < limit) {
        phase = static_cast<uint8_t>(phase + 1);
        const auto noise = static_cast<uint8_t>(noise_from[r] >> 3);
        if (lfo_step_at(d, phase, noise) != d.lfo_step ||
            lfo_attenuation_at(d, phase, noise) != d.attenuation)
            return r;
        r += uint32_t{d.lfo_period} + 1;
    }
    return limit;
}

// The oscillator through the samples u <= t < end, as the per-sample step runs it, for a
// stretch over which its phase step and attenuation stay (see lfo_steady_samples).
inline void lfo_advance(AudxSlotState& st, const AudxSlotDecode& d, const uint32_t* noise_at,
                        uint32_t u, uint32_t end) {
    if (d.lfo_reset || u >= end) return; // held: the countdown stays 0 and the phase 0
    const uint32_t countdown = st.lfo_countdown;
    if (countdown >= end - u) {
        st.lfo_countdown = static_cast<uint16_t>(countdown - (end - u));
        return;
    }
    // Steps at the sample the countdown runs out at and then every period + 1 samples;
    // after the last one the countdown starts again from the period.
    const uint32_t first = u + countdown;
    const uint32_t every = uint32_t{d.lfo_period} + 1;
    const uint32_t more = first + every < end ? (end - 1 - first) / every : 0;
    const uint32_t last = first + more * every;
    st.lfo_phase = static_cast<uint8_t>(st.lfo_phase + more + 1);
    st.lfo_countdown = static_cast<uint16_t>(d.lfo_period - (end - 1 - last));
    st.lfo_noise = static_cast<uint8_t>(noise_at[last] >> 3);
}

// After the oscillator step of a sample: how many samples from this one on, at most limit,
// change nothing but the read position: the oscillator's phase step and attenuation stay,
// the envelope neither ticks nor changes phase, and the slot moves forwards within its
// loop (a slot that reads no other also reads before its loop end sample). 0 for a
// silent, ended or backwards slot and for an attack the loop start may end.
inline uint32_t steady_samples(const AudxSlotState& st, const AudxSlotDecode& d,
                               const uint32_t* noise_from, uint32_t limit) {
    if (st.ended || st.backwards) return 0;
    if (st.phase == 3 && st.level >= d.silent_level) return 0;
    if (st.phase == 0 && d.link) return 0;
    if (st.phase == 1 && (st.level & ~31u) == d.decay_top) return 0;
    uint32_t r = lfo_steady_samples(st, d, noise_from, limit);
    const uint32_t inc = d.envelope_inc[st.phase & 3];
    if (uint64_t{st.rate_accumulator} + uint64_t{r} * inc > 0x7FFF) // no tick: stays below
        r = (0x7FFFu - st.rate_accumulator) / inc;
    const int64_t P = (int64_t{st.position} << 14) | st.fraction;
    const int64_t step = d.lfo_step; // never negative
    // Every moved position at most the last one of the loop end sample.
    if (P > d.loop_e_last) return 0;
    if (P + int64_t{r} * step > d.loop_e_last)
        r = static_cast<uint32_t>((d.loop_e_last - P) / step);
    if (!d.modulated) {
        // Every read position before the loop end sample.
        if (P >= d.loop_e) return 0;
        if (r != 0 && P + int64_t{r - 1} * step >= d.loop_e)
            r = static_cast<uint32_t>((d.loop_e - 1 - P) / step + 1);
    }
    return r;
}

#if defined(__x86_64__)
// The count samples of a steady run of 16-bit sound RAM samples from block sample t, in
// groups of eight. The position of every sample of the run is below 2^30 and the step
// below 2^23, so both fit 32-bit lanes. Each lane needs the two words of its pair: taken
// from two 32-byte reads when a group's pairs lie within 34 bytes of unwrapped RAM, from
// four when they lie within 66, from eight (without modulation) within 130, else one
// 4-byte read a lane, where a lane whose first sample is the last word of the sound RAM
// (its second wraps to 0) ends the groups early.
// Returns the samples done, at most count; the caller does the rest. The last group may
// store up to seven values past the run into x and own, which the slot's later samples
// overwrite (or nothing reads, past the block). The histories hx and hy are final (read
// only when modulated); the slot's start, XOR, step and shifts come from its decode.
template <bool Modulated>
__attribute__((target("avx2"))) uint32_t
steady_ram16_avx2(const uint8_t* ram, const AudxSlotDecode& dec, const int16_t* hx,
                  const int16_t* hy, int32_t P, int32_t mul, int32_t shift, uint32_t t,
                  uint32_t count, int16_t* own, int32_t* x) {
    const auto step = static_cast<int32_t>(dec.lfo_step);
    const uint32_t start = dec.start;
    const int32_t xor_value = dec.xor_value;
    const uint32_t mod_left = dec.mod_left, mod_right = dec.mod_right;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i pv =
        _mm256_add_epi32(_mm256_set1_epi32(P), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step)));
    const __m256i step8 = _mm256_set1_epi32(8 * step);
    const __m256i start_v = _mm256_set1_epi32(static_cast<int32_t>(start));
    const __m256i mask_v = _mm256_set1_epi32(static_cast<int32_t>(kSoundRamMask & ~1u));
    const __m256i xor_v = _mm256_set1_epi32(
        static_cast<int32_t>((static_cast<uint32_t>(xor_value) & 0xFFFF) * 0x10001u));
    const __m256i mul_v = _mm256_set1_epi32(mul);
    const __m128i shift_c = _mm_cvtsi32_si128(shift);
    const __m128i left_c = _mm_cvtsi32_si128(static_cast<int32_t>(mod_left));
    const __m128i right_c = _mm_cvtsi32_si128(static_cast<int32_t>(mod_right));
    const __m256i w_mask = _mm256_set1_epi32(63);
    // Big-endian words to host order, and the low halves of eight lanes.
    const __m256i swap16 = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1,
                                            0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    const __m256i low16 =
        _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5, 8, 9,
                         12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    // Without modulation a group's first samples lie within ceil(7 step / 2^14) words of
    // its first lane's.
    const auto steady_span = static_cast<uint32_t>((7 * int64_t{step} + 0x3FFF) >> 14);
    uint32_t done = 0;
    for (; done < count; done += 8, t += 8) {
        // Read position in 1/64 sample (moved by the modulating slots' outputs).
        __m256i pos = _mm256_srai_epi32(pv, 8);
        if constexpr (Modulated) {
            const __m256i sx =
                _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hx + t)));
            const __m256i sy =
                _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hy + t)));
            const __m256i sum = _mm256_add_epi32(sx, sy);
            pos = _mm256_add_epi32(pos, _mm256_sra_epi32(_mm256_sll_epi32(sum, left_c), right_c));
        }
        const __m256i p1 = _mm256_srai_epi32(pos, 6);
        const __m256i w = _mm256_and_si256(pos, w_mask);
        // The group's first samples as word offsets d from a base word q0: within 15 words
        // (a read of 34 bytes), 31 (66 bytes) or 63 (130 bytes) of it, or else gathered.
        int32_t q0;
        uint32_t span; // at least the largest d (modulated: 15, 31, or 32 for more)
        __m256i d;
        if constexpr (!Modulated) {
            q0 = _mm256_cvtsi256_si32(p1);
            span = steady_span;
            d = _mm256_sub_epi32(p1, _mm256_set1_epi32(q0));
        } else {
            // Moved apart by the modulation: offsets from a few words before the first.
            q0 = _mm256_cvtsi256_si32(p1) - 4;
            d = _mm256_sub_epi32(p1, _mm256_set1_epi32(q0));
            const auto within = [&](int32_t most) __attribute__((target("avx2"))) {
                const __m256i m = _mm256_set1_epi32(most);
                return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(d, m), d)) == -1;
            };
            span = within(15) ? 15 : within(31) ? 31 : 32;
        }
        const uint32_t a0 = (start + 2 * static_cast<uint32_t>(q0)) & (kSoundRamMask & ~1u);
        __m256i pair;
        if (span <= 15 && a0 <= kSoundRamSize - 34) {
            // The even word offsets from one 32-byte read, the odd ones from another two
            // bytes on.
            const __m256i idx = _mm256_srli_epi32(d, 1);
            const __m256i even = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ram + a0)), idx);
            const __m256i odd = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ram + a0 + 2)), idx);
            pair = _mm256_castps_si256(
                _mm256_blendv_ps(_mm256_castsi256_ps(even), _mm256_castsi256_ps(odd),
                                 _mm256_castsi256_ps(_mm256_slli_epi32(d, 31))));
        } else if (span <= 31 && a0 <= kSoundRamSize - 66) {
            // The same from two 32-byte halves each, the upper for offsets 16 to 31.
            const __m256i idx = _mm256_srli_epi32(d, 1);
            const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(d, 27));
            auto half_pair = [&](uint32_t from) __attribute__((target("avx2"))) {
                const __m256i lo = _mm256_permutevar8x32_epi32(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ram + from)), idx);
                const __m256i hi = _mm256_permutevar8x32_epi32(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ram + from + 32)), idx);
                return _mm256_blendv_ps(_mm256_castsi256_ps(lo), _mm256_castsi256_ps(hi), upper);
            };
            pair = _mm256_castps_si256(_mm256_blendv_ps(
                half_pair(a0), half_pair(a0 + 2), _mm256_castsi256_ps(_mm256_slli_epi32(d, 31))));
        } else if (!Modulated && span <= 63 && a0 <= kSoundRamSize - 130) {
            // The same from four 32-byte quarters each, chosen by bits 4 and 5 of the offset.
            const __m256i idx = _mm256_srli_epi32(d, 1);
            const __m256 bit4 = _mm256_castsi256_ps(_mm256_slli_epi32(d, 27));
            const __m256 bit5 = _mm256_castsi256_ps(_mm256_slli_epi32(d, 26));
            auto quarter = [&](uint32_t from) __attribute__((target("avx2"))) {
                return _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ram + from)), idx));
            };
            auto words = [&](uint32_t from) __attribute__((target("avx2"))) {
                const __m256 lo = _mm256_blendv_ps(quarter(from), quarter(from + 32), bit4);
                const __m256 hi = _mm256_blendv_ps(quarter(from + 64), quarter(from + 96), bit4);
                return _mm256_blendv_ps(lo, hi, bit5);
            };
            pair = _mm256_castps_si256(_mm256_blendv_ps(
                words(a0), words(a0 + 2), _mm256_castsi256_ps(_mm256_slli_epi32(d, 31))));
        } else {
            const __m256i a =
                _mm256_and_si256(_mm256_add_epi32(start_v, _mm256_slli_epi32(p1, 1)), mask_v);
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, mask_v)) != 0) break;
            pair = _mm256_i32gather_epi32(reinterpret_cast<const int*>(ram), a, 1);
        }
        pair = _mm256_xor_si256(_mm256_shuffle_epi8(pair, swap16), xor_v);
        const __m256i sa = _mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16);
        const __m256i sb = _mm256_srai_epi32(pair, 16);
        const __m256i raw = _mm256_add_epi32(
            sa, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(sb, sa), w), 6));
        const __m256i sample = _mm256_sra_epi32(_mm256_mullo_epi32(raw, mul_v), shift_c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + t), sample);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(sample, low16), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(own + t + 2), _mm256_castsi256_si128(packed));
        pv = _mm256_add_epi32(pv, step8);
    }
    return std::min(done, count);
}

#endif

// r steady samples of a slot from block sample t, whose oscillator step is done (see
// steady_samples): the gain stays, and the position moves by the same step each sample.
template <bool Modulated, AudxFetch Fetch>
[[gnu::always_inline]] inline void
steady_run(const uint8_t* ram, AudxSlotState& st, const AudxSlotDecode& d, uint32_t t, uint32_t r,
           const uint32_t* noise_at, const BlockHistory& hist, int16_t* own, int32_t* x) {
    // Direct: the sample as read; else the attenuation of the general step.
    int32_t mul = 1, shift = 0;
    if (!d.direct) {
        if (st.level >= 960) {
            mul = 0;
        } else {
            uint32_t att = ((st.phase == 0 && d.hold) ? 0u : st.level) + d.attenuation;
            att = std::min(att, 1023u);
            mul = static_cast<int32_t>(127 - (att & 63));
            shift = static_cast<int32_t>((att >> 6) + 7);
        }
    }
    int64_t P = (int64_t{st.position} << 14) | st.fraction;
    // Kept in locals: the stores below may not alias them.
    const int64_t step = d.lfo_step;
    const uint32_t start = d.start;
    const int32_t xor_value = d.xor_value;
    const bool keep = d.keep_history != 0;
    const int16_t* hx = hist[d.source_x] + 2 - d.age_x;
    const int16_t* hy = hist[d.source_y] + 2 - d.age_y;
    const uint32_t mod_left = d.mod_left, mod_right = d.mod_right;
    const uint32_t end = t + r;
#if defined(__x86_64__)
    // Eight at a time where no sample depends on an earlier one of the run: the history is
    // kept and the slot does not read its own.
    if (Fetch == AudxFetch::Ram16 && keep && r >= 3 && kCpuHasAvx2 &&
        (!Modulated || (hist[d.source_x] != own && hist[d.source_y] != own))) {
        const uint32_t done = steady_ram16_avx2<Modulated>(ram, d, hx, hy, static_cast<int32_t>(P),
                                                           mul, shift, t, r, own, x);
        P += int64_t{done} * step;
        t += done;
    }
#endif
    for (; t < end; ++t) {
        const auto position = static_cast<uint32_t>(static_cast<uint64_t>(P >> 14));
        const auto fraction = static_cast<uint32_t>(static_cast<uint64_t>(P) & 0x3FFF);
        uint32_t p1, w;
        if constexpr (Modulated) {
            const int64_t sum = int64_t{hx[t]} + hy[t];
            const int64_t pos = int64_t{position} * 64 + (fraction >> 8) +
                                ((sum * (int64_t{1} << mod_left)) >> mod_right);
            p1 = static_cast<uint32_t>(static_cast<uint64_t>(pos >> 6));
            w = static_cast<uint32_t>(static_cast<uint64_t>(pos)) & 63;
        } else {
            p1 = position;
            w = fraction >> 8;
        }
        int32_t a, b;
        if constexpr (Fetch == AudxFetch::Ram16) {
            a = ram_sample16(ram, start, xor_value, p1);
            b = ram_sample16(ram, start, xor_value, p1 + 1);
        } else {
            fetch_pair(ram, noise_at[t], d, p1, p1 + 1, a, b);
        }
        const int32_t raw_sample = a + (((b - a) * static_cast<int32_t>(w)) >> 6);
        const int32_t sample = (raw_sample * mul) >> shift;
        P += step;
        own[t + 2] = keep ? static_cast<int16_t>(sample) : own[t];
        x[t] = sample;
    }
    st.position = static_cast<uint32_t>(static_cast<uint64_t>(P >> 14));
    st.fraction = static_cast<uint32_t>(static_cast<uint64_t>(P) & 0x3FFF);
    lfo_advance(st, d, noise_at, end - r + 1, end);
    st.rate_accumulator += r * d.envelope_inc[st.phase & 3];
}

// The samples t0 <= t < t1 of one slot. A modulated slot reads the histories of its
// sources at t - age; the caller orders the slots so that those entries are final.
// sources: the slots some modulated slot reads.
[[gnu::always_inline]] inline void render_slot(AudxModel& model, uint32_t s, uint32_t t0,
                                               uint32_t t1, const uint32_t* noise_at,
                                               BlockHistory& hist, BlockSums& sums,
                                               uint32_t sources) {
    AudxSlotState st = model.slots[s];
    AudxSlotDecode& d = model.decoded[s];
    const uint8_t* ram = model.sound_ram;
    int16_t* own = hist[s];
    if (st.phase == 3 && st.level >= d.silent_level) {
        // Silent throughout (only a key event changes that): the oscillator runs, the
        // history holds 0 (unless inhibited), and nothing is sent.
        bool stepped = false;
        for (uint32_t t = t0; t < t1;) {
            if (st.lfo_countdown != 0) {
                const uint32_t k = std::min<uint32_t>(st.lfo_countdown, t1 - t);
                st.lfo_countdown = static_cast<uint16_t>(st.lfo_countdown - k);
                t += k;
            } else if (d.lfo_reset) {
                stepped = stepped || st.lfo_phase != 0;
                st.lfo_phase = 0;
                break;
            } else {
                st.lfo_phase = static_cast<uint8_t>(st.lfo_phase + 1);
                st.lfo_countdown = d.lfo_period;
                st.lfo_noise = static_cast<uint8_t>(noise_at[t] >> 3);
                stepped = true;
                ++t;
            }
        }
        if (stepped) refresh_lfo(d, st); // derived from the last phase and noise alone
        // An inhibited history keeps the entry two samples back: it repeats the two before
        // t0. Unless a modulated slot reads it, only the last two entries, which the next
        // block starts from, are needed.
        const int16_t even = d.keep_history ? int16_t{0} : own[t0];
        const int16_t odd = d.keep_history ? int16_t{0} : own[t0 + 1];
        const uint32_t from = (sources >> s & 1) != 0 ? t0 : std::max(t0, t1 - std::min(t1, 2u));
        for (uint32_t t = from; t < t1; ++t) own[t + 2] = ((t - t0) & 1) != 0 ? odd : even;
        model.slots[s] = st;
        return;
    }
    int32_t x[kAudxBlockSamples + kGroupSpare]; // the slot's samples, 0 while silent
    for (uint32_t t = t0; t < t1; ++t) {
        // Oscillator: steps when the countdown has run out; held at 0 while reset (a reset
        // slot's countdown is cleared when it is decoded and stays 0).
        if (st.lfo_countdown != 0) [[likely]] {
            st.lfo_countdown = static_cast<uint16_t>(st.lfo_countdown - 1);
        } else if (d.lfo_reset) {
            if (st.lfo_phase != 0) {
                st.lfo_phase = 0;
                refresh_lfo(d, st);
            }
        } else {
            st.lfo_phase = static_cast<uint8_t>(st.lfo_phase + 1);
            st.lfo_countdown = d.lfo_period;
            st.lfo_noise = static_cast<uint8_t>(noise_at[t] >> 3);
            refresh_lfo(d, st);
        }

        if (st.phase == 3 && st.level >= d.silent_level) {
            own[t + 2] = d.keep_history ? int16_t{0} : own[t];
            x[t] = 0; // adds nothing
            continue;
        }

        // The rest of this sample and the next ones while they are steady.
        if (const uint32_t r = steady_samples(st, d, noise_at + t, t1 - t); r != 0) {
            const bool ram16 = d.fetch == AudxFetch::Ram16;
            if (d.modulated && ram16)
                steady_run<true, AudxFetch::Ram16>(ram, st, d, t, r, noise_at, hist, own, x);
            else if (d.modulated)
                steady_run<true, AudxFetch::Zero>(ram, st, d, t, r, noise_at, hist, own, x);
            else if (ram16)
                steady_run<false, AudxFetch::Ram16>(ram, st, d, t, r, noise_at, hist, own, x);
            else
                steady_run<false, AudxFetch::Zero>(ram, st, d, t, r, noise_at, hist, own, x);
            t += r - 1;
            continue;
        }

        envelope_tick(st, d.envelope_inc, d.attack_rate, d.decay_top);

        int32_t raw_sample = 0;
        if (!st.ended) {
            const uint32_t loop_start = d.loop_start;
            const uint32_t loop_end = d.loop_end;
            uint32_t p1, p2, w;
            if (d.modulated) {
                // Read position in 1/64 sample, moved by the modulating slots' outputs.
                const int64_t sum =
                    int64_t{hist[d.source_x][t + 2 - d.age_x]} + hist[d.source_y][t + 2 - d.age_y];
                const int64_t pos = int64_t{st.position} * 64 + (st.fraction >> 8) +
                                    ((sum * (int64_t{1} << d.mod_left)) >> d.mod_right);
                p1 = static_cast<uint32_t>(static_cast<uint64_t>(pos >> 6));
                p2 = p1 + 1;
                w = static_cast<uint32_t>(static_cast<uint64_t>(pos)) & 63;
            } else {
                p1 = st.position;
                p2 = p1 + 1;
                if (p1 >= loop_end) [[unlikely]] {
                    p2 = (d.loop_mode == 1 && loop_end > loop_start)
                             ? p1 + 1 + loop_start - loop_end
                             : loop_end;
                }
                w = st.fraction >> 8;
            }
            int32_t a, b;
            fetch_pair(ram, noise_at[t], d, p1, p2, a, b);
            raw_sample = a + (((b - a) * static_cast<int32_t>(w)) >> 6);

            // Movement by the phase step in 1/16384 sample.
            int64_t P = (int64_t{st.position} << 14) | st.fraction;
            const int64_t S = d.loop_s;
            const int64_t E = d.loop_e;
            if (!st.backwards) {
                P += d.lfo_step;
                if (P > d.loop_e_last) [[unlikely]] {
                    switch (d.loop_mode) {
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
                P -= d.lfo_step;
                if (P < S) [[unlikely]] {
                    if (d.loop_mode == 3) {
                        st.backwards = 0;
                        P = std::min(E, 2 * S - P);
                    } else {
                        P = P + E - S;
                    }
                }
            }
            st.position = static_cast<uint32_t>(static_cast<uint64_t>(P >> 14));
            st.fraction = static_cast<uint32_t>(static_cast<uint64_t>(P) & 0x3FFF);
            if (st.phase == 0 && d.link && st.position >= loop_start) st.phase = 1;
        }

        // Attenuation: envelope, total level and amplitude oscillator, unless direct.
        int32_t sample = raw_sample;
        if (!d.direct) {
            if (st.level >= 960) {
                sample = 0;
            } else {
                uint32_t att = ((st.phase == 0 && d.hold) ? 0u : st.level) + d.attenuation;
                att = std::min(att, 1023u);
                sample = (raw_sample * static_cast<int32_t>(127 - (att & 63))) >> ((att >> 6) + 7);
            }
        }

        // Both the interpolated and the attenuated sample stay within 16 bits.
        own[t + 2] = d.keep_history ? static_cast<int16_t>(sample) : own[t];
        x[t] = sample;
    }
    // A whole block's sends run over whole groups, on zeros past its last sample; the mix
    // input is unused on a dry render.
    const uint32_t end = t0 == 0 ? whole_groups(t1) : t1;
    std::fill(x + t1, x + end, 0);
    add_sends(x, t0, end, d, sums);
    model.slots[s] = st;
}

// Built twice, for processors with AVX2 and for the others (the per-slot loops inline
// into each), and chosen when the program loads.
// Up to kAudxBlockSamples samples; slot registers are decoded once, at the start, as no
// register byte of a slot changes during the block.
__attribute__((target_clones("avx2", "default"))) void
render_block(AudxModel& model, const StereoOut* cdda, StereoOut* out, uint32_t n) {
    uint8_t* regs = model.regs;
    const uint32_t counter0 = model.sample_counter;

    // Slots whose register bytes changed (by any write) are decoded again.
    if (!model.decoded[0].valid ||
        std::memcmp(regs, model.decoded_regs, sizeof model.decoded_regs) != 0) [[unlikely]] {
        for (uint32_t s = 0; s < kAudxSlots; ++s) {
            AudxSlotDecode& d = model.decoded[s];
            if (!d.valid || std::memcmp(regs + 0x20 * s, d.raw, sizeof d.raw) != 0) {
                decode_slot(d, regs + 0x20 * s, s);
                AudxSlotState& st = model.slots[s];
                if (d.lfo_reset) st.lfo_countdown = 0; // as the oscillator step would
                refresh_lfo(d, st);
            }
        }
        std::memcpy(model.decoded_regs, regs, sizeof model.decoded_regs);
    }

    uint32_t noise_at[kAudxBlockSamples];
    uint32_t noise = model.noise;
    uint32_t t = 0;
    if (noise <= 0x1FFFF) {
        // Bit j of a 17-bit register is bit j of a sequence whose bit j + 17 is bit j XOR
        // bit j + 5: twelve steps' new bits come from the register at once, and the value
        // after step i is the 17 bits from bit i of the register and those new bits.
        for (; t + 12 <= n; t += 12) {
            const uint32_t bits = noise | ((noise ^ (noise >> 5)) & 0xFFF) << 17;
            for (uint32_t i = 0; i < 12; ++i) noise_at[t + i] = (bits >> (i + 1)) & 0x1FFFF;
            noise = bits >> 12;
        }
    }
    for (; t < n; ++t) {
        noise = (noise >> 1) | (((noise ^ (noise >> 5)) & 1) << 16);
        noise_at[t] = noise;
    }
    model.noise = noise;

    BlockSums sums; // its rows are written by the first slot that sends to them
    BlockHistory hist;
    for (uint32_t s = 0; s < kAudxSlots; ++s) {
        hist[s][0] = model.history[counter0 & 1][s];
        hist[s][1] = model.history[(counter0 + 1) & 1][s];
        std::fill_n(hist[s] + n + 2, kGroupSpare, int16_t{0}); // read only by unused lanes
    }

    // Slots that read no other slot go first, each through the whole block (their sums
    // add in any order). Modulated slots follow in slot order; while one reads a later
    // modulated slot, they go sample by sample.
    uint32_t modulated = 0, sources = 0;
    for (uint32_t s = 0; s < kAudxSlots; ++s) {
        const AudxSlotDecode& d = model.decoded[s];
        if (d.modulated) {
            modulated |= 1u << s;
            sources |= 1u << d.source_x | 1u << d.source_y;
        }
    }
    for (uint32_t s = 0; s < kAudxSlots; ++s)
        if (!(modulated >> s & 1)) render_slot(model, s, 0, n, noise_at, hist, sums, sources);
    bool interleave = false;
    for (uint32_t m = modulated; m != 0; m &= m - 1) {
        const uint32_t s = static_cast<uint32_t>(__builtin_ctz(m));
        const AudxSlotDecode& d = model.decoded[s];
        const uint32_t later = modulated & ~((2u << s) - 1);
        interleave = interleave || (later >> d.source_x & 1) || (later >> d.source_y & 1);
    }
    if (!interleave) {
        for (uint32_t m = modulated; m != 0; m &= m - 1)
            render_slot(model, static_cast<uint32_t>(__builtin_ctz(m)), 0, n, noise_at, hist, sums,
                        sources);
    } else {
        sums.clear(BlockSums::kAllRows, n); // sample by sample: every send adds
        for (uint32_t t = 0; t < n; ++t)
            for (uint32_t m = modulated; m != 0; m &= m - 1)
                render_slot(model, static_cast<uint32_t>(__builtin_ctz(m)), t, t + 1, noise_at,
                            hist, sums, sources);
    }
    for (uint32_t s = 0; s < kAudxSlots; ++s) {
        model.history[(counter0 + n) & 1][s] = hist[s][n];
        model.history[(counter0 + n + 1) & 1][s] = hist[s][n + 1];
    }

    const bool mixing = model.dsp_enabled != 0;
    const int64_t volume = kMasterVolumes[regs[kAudxMasterVolume + 1] & 15];
    // A changed program is recognised in the block's first sample; no register byte
    // changes during a block, so the effect runs through it with the registers as they
    // stand. Nothing reads the CD-DA input and effect output registers during a block (the
    // effect takes the CD-DA pair as an argument), so they are stored for its last sample.
    if (model.program_changed) {
        model.program_changed = 0;
        audx_recognise_program(model);
    }
    // The output sums are read below; the mix inputs only by the effect.
    sums.clear(1u << BlockSums::kLeftRow | 1u << BlockSums::kRightRow, n);
    for (uint32_t t = 0; t < n; ++t) {
        pan_mix(sums.left[t], sums.right[t], cdda ? cdda[t].left : 0, model.decoded[16].return_pan);
        pan_mix(sums.left[t], sums.right[t], cdda ? cdda[t].right : 0,
                model.decoded[17].return_pan);
    }
    int32_t fx_last[16] = {};
    const bool effect_ran = mixing && model.effect.kind != AudxDspEffect::None;
    if (effect_ran) {
        // Rows no slot sent to hold zeros once cleared: only the others need the clamp.
        const uint32_t sent = ~sums.unsent & 0xFFFF;
        sums.clear(0xFFFF, n);
        const uint32_t w = whole_groups(n);
        for (uint32_t m = sent; m != 0; m &= m - 1) {
            int32_t* row = sums.mix[__builtin_ctz(m)];
            for (uint32_t t = 0; t < w; ++t) row[t] = std::clamp(row[t], -0x800000, 0x7FFFFF);
        }
        int32_t cd[2 * kAudxBlockSamples];
        for (uint32_t t = 0; t < n; ++t) {
            cd[2 * t] = cdda ? cdda[t].left * 256 : 0;
            cd[2 * t + 1] = cdda ? cdda[t].right * 256 : 0;
        }
        int32_t fx[16][kAudxBlockSamples];
        const uint32_t produced = audx_dsp_effect_block(model.effect, regs, &sums.mix[0][0],
                                                        kAudxBlockSamples, cd, &fx[0][0], n);
        // The outputs the effect leaves at 0 add nothing.
        for (uint32_t m = produced; m != 0; m &= m - 1) {
            const auto k = static_cast<uint32_t>(__builtin_ctz(m));
            std::fill(fx[k] + n, fx[k] + w, 0);
            add_pan_row(fx[k], w, model.decoded[k].return_pan, sums.left, sums.right);
            fx_last[k] = fx[k][n - 1];
        }
    }
    for (uint32_t t = 0; t < n; ++t) {
        out[t].left = static_cast<int16_t>(
            std::clamp<int64_t>((int64_t{sums.left[t]} * volume) >> 8, -32768, 32767));
        out[t].right = static_cast<int16_t>(
            std::clamp<int64_t>((int64_t{sums.right[t]} * volume) >> 8, -32768, 32767));
    }
    const int16_t cdda_left = cdda ? cdda[n - 1].left : int16_t{0};
    const int16_t cdda_right = cdda ? cdda[n - 1].right : int16_t{0};
    regs[kAudxExternalInput] = static_cast<uint8_t>(static_cast<uint16_t>(cdda_left) >> 8);
    regs[kAudxExternalInput + 1] = static_cast<uint8_t>(cdda_left);
    regs[kAudxExternalInput + 2] = static_cast<uint8_t>(static_cast<uint16_t>(cdda_right) >> 8);
    regs[kAudxExternalInput + 3] = static_cast<uint8_t>(cdda_right);
    if (effect_ran) {
        for (uint32_t k = 0; k < 16; ++k) {
            const uint16_t be = __builtin_bswap16(static_cast<uint16_t>(fx_last[k]));
            std::memcpy(regs + kAudxEffectOutputs + 2 * k, &be, 2);
        }
    }
    model.sample_counter = counter0 + n;
}

} // namespace

void audx_render(AudxModel& model, const StereoOut* cdda, StereoOut* out, uint32_t n) {
    for (uint32_t done = 0; done < n;) {
        const uint32_t k = std::min(n - done, kAudxBlockSamples);
        render_block(model, cdda ? cdda + done : nullptr, out + done, k);
        done += k;
    }
}

void audx_sample(AudxModel& model, int& left, int& right, int16_t cdda_left, int16_t cdda_right) {
    const StereoOut cdda{cdda_left, cdda_right};
    StereoOut out;
    render_block(model, &cdda, &out, 1);
    left = out.left;
    right = out.right;
}

void sound_ram_write32(uint8_t* sound_ram, uint32_t address, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i)
        sound_ram[(address + i) & kSoundRamMask] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

} // namespace kel::vtr
