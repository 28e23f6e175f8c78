#include "vtr/audx_effect.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace kel::vtr {

namespace {

struct HashKind {
    uint64_t hash;
    AudxDspEffect kind;
};

constexpr HashKind kProgramHashes[] = {
    {0x28d193820b672689ull, AudxDspEffect::EchoLowpass},
    {0x52eb1a292d71456eull, AudxDspEffect::RaceMatrix},
    {0x6f2865d1e8a26bd6ull, AudxDspEffect::RaceMix},
    {0x537000ac74780188ull, AudxDspEffect::EchoOverdrive},
    {0x26e94791cd492f34ull, AudxDspEffect::BelvaneRace},
    {0xe8aa8e4669cad02dull, AudxDspEffect::BelvaneSelect},
    {0xcbe703f075a305f9ull, AudxDspEffect::BelvaneNameEntry},
    {0x73646c58f2c36918ull, AudxDspEffect::BelvaneMusic},
    {0x84aef35904595a7full, AudxDspEffect::BelvaneMusic},
};

struct Pair {
    int64_t first;
    int64_t second;
};

// The filter states of the effects.
struct Filters {
    int32_t echo_b;
    int32_t echo_a;
    AudxFilterState lowpass;
    AudxTwoPoleState two_pole[6];
    AudxFilterState biquad[4];
    int32_t line1;
    int32_t line2;
};

// Effect steps' view of the decoded registers, the filter states and the ring. The
// registers and states are copied in (and the states back by store), so that stores to
// the ring need not reload them.
struct Fx {
    Fx(AudxEffectState& s, int32_t* ring_entries, uint32_t ring_mask, uint32_t position)
        : state(s), ring(ring_entries), mask(ring_mask), pos(position) {
        std::memcpy(coefficient, s.coefficient, sizeof coefficient);
        std::memcpy(address, s.address, sizeof address);
        st.echo_b = s.echo_b;
        st.echo_a = s.echo_a;
        st.lowpass = s.lowpass;
        std::copy(std::begin(s.two_pole), std::end(s.two_pole), st.two_pole);
        std::copy(std::begin(s.biquad), std::end(s.biquad), st.biquad);
        st.line1 = s.line1;
        st.line2 = s.line2;
    }
    void store() const {
        state.echo_b = st.echo_b;
        state.echo_a = st.echo_a;
        state.lowpass = st.lowpass;
        std::copy(std::begin(st.two_pole), std::end(st.two_pole), state.two_pole);
        std::copy(std::begin(st.biquad), std::end(st.biquad), state.biquad);
        state.line1 = st.line1;
        state.line2 = st.line2;
    }

    AudxEffectState& state;
    Filters st;
    int32_t* ring;
    uint32_t mask;
    uint32_t pos;
    int32_t coefficient[64];
    uint32_t address[32];

    uint32_t a(int k) const { return address[k]; }
    // C[k]·v
    int64_t m(int k, int64_t v) const { return (int64_t{coefficient[k]} * v) >> 12; }
    int32_t& r(uint32_t addr) { return ring[(addr + pos) & mask]; }
    // Output on the 16-bit scale: clip(C[k]·v) >> 8.
    int32_t out(int k, int64_t v) const { return static_cast<int32_t>(audx_clip24(m(k, v)) >> 8); }
};

// Decodes the coefficient and address words when their bytes changed.
void refresh_params(AudxEffectState& st, const uint8_t* regs) {
    if (st.params_valid &&
        std::memcmp(st.param_raw, regs + kAudxCoefficients, sizeof st.param_raw) == 0) [[likely]]
        return;
    std::memcpy(st.param_raw, regs + kAudxCoefficients, sizeof st.param_raw);
    st.params_valid = 1;
    for (uint32_t k = 0; k < 64; ++k) {
        const uint32_t at = kAudxCoefficients + 2 * k;
        const auto word = static_cast<int16_t>((uint32_t{regs[at]} << 8) | regs[at + 1]);
        st.coefficient[k] = word >> 3;
    }
    for (uint32_t k = 0; k < 32; ++k) {
        const uint32_t at = kAudxAddresses + 2 * k;
        st.address[k] = (uint32_t{regs[at]} << 8) | regs[at + 1];
    }
}

int32_t clip32(int64_t v) {
    return static_cast<int32_t>(audx_clip24(v));
}

[[gnu::always_inline]] inline Pair audx_echo_block(Fx& f, int64_t x, int fb, int fp1, int fp2,
                                                   int gain, int in, int tap, int dry, int w,
                                                   int t1, int t2) {
    uint32_t ta = f.a(t2);
    uint32_t tb = f.a(t1);
    int64_t a0 = f.r(ta), a1 = f.r(ta + 1), b0 = f.r(tb), b1 = f.r(tb + 1);
    Filters& st = f.st;
    st.echo_b = clip32(f.m(fp1, b0) + f.m(fp2, b1) + f.m(fb, st.echo_b));
    st.echo_a = clip32(f.m(fp1, a0) + f.m(fp2, a1) + f.m(fb, st.echo_a));
    f.r(f.a(w)) = clip32(f.m(in, x) + f.m(gain, st.echo_a) + f.m(gain, st.echo_b));
    return {audx_clip24(f.m(tap, b0) + f.m(dry, x)), audx_clip24(f.m(tap, a0) + f.m(dry, x))};
}

struct ReverbTaps {
    int i, u, l1, q1, l2, q2, o1, o2, o3, o4;
};

[[gnu::always_inline]] inline Pair audx_reverb_block(Fx& f, int64_t x, const ReverbTaps& t, int j,
                                                     int k, int g, int d) {
    Filters& st = f.st;
    f.r(f.a(t.i)) = clip32(f.m(0, x));
    int64_t u = f.r(f.a(t.u));
    uint32_t q1 = f.a(t.q1);
    int64_t s = f.m(j + 1, f.r(q1)) + f.m(j + 2, f.r(q1 + 1)) + f.m(j + 3, st.line1);
    st.line1 = clip32(s);
    f.r(f.a(t.l1)) = clip32(s + f.m(j, u));
    uint32_t q2 = f.a(t.q2);
    s = f.m(j + 5, f.r(q2)) + f.m(j + 6, f.r(q2 + 1)) + f.m(j + 7, st.line2);
    st.line2 = clip32(s);
    f.r(f.a(t.l2)) = clip32(s + f.m(j + 4, u));
    int64_t l = audx_clip24(f.m(k, f.r(f.a(t.o1))) + f.m(k + 2, f.r(f.a(t.o2))));
    int64_t r = audx_clip24(f.m(k + 1, f.r(f.a(t.o3))) + f.m(k + 3, f.r(f.a(t.o4))));
    return {audx_clip24(f.m(g, l) + f.m(d, x)), audx_clip24(f.m(g, r) + f.m(d, x))};
}

[[gnu::always_inline]] inline int64_t audx_biquad(Fx& f, AudxFilterState& s, int64_t x, int j) {
    int64_t xs = audx_clip24(f.m(0, x));
    int64_t y =
        f.m(j, xs) + f.m(j + 1, s.x1) + f.m(j + 2, s.x2) + f.m(j + 3, s.y1) + f.m(j + 4, s.y2);
    s.x2 = s.x1;
    s.x1 = static_cast<int32_t>(xs);
    s.y2 = s.y1;
    s.y1 = clip32(2 * y);
    return audx_clip24(2 * (f.m(2, xs) + y));
}

[[gnu::always_inline]] inline int64_t audx_overdrive(const Fx& f, int64_t x, int a, int b) {
    for (int i = 0; i < 11; ++i) x = audx_clip24(2 * f.m(a, x));
    return audx_clip24(f.m(b, x));
}

[[gnu::always_inline]] inline int64_t audx_two_pole(Fx& f, AudxTwoPoleState& s, int64_t x, int j) {
    int64_t y = audx_clip24(2 * (f.m(j, x) + f.m(j + 1, s.y1) + f.m(j + 2, s.y2)));
    s.y2 = s.y1;
    s.y1 = static_cast<int32_t>(y);
    return y;
}

constexpr ReverbTaps kReverbA{0, 3, 1, 4, 2, 7, 5, 8, 6, 9};

[[gnu::always_inline]] inline void effect_echo_lowpass(Fx& f, const int32_t* in, int32_t* out) {
    Pair e = audx_echo_block(f, audx_clip24(f.m(5, in[0])), 8, 6, 7, 9, 0, 10, 11, 0, 1, 2);
    out[0] = f.out(12, e.first);
    out[1] = f.out(13, e.second);
    out[2] = f.out(20, audx_biquad(f, f.st.lowpass, audx_clip24(f.m(14, in[1])), 15));
}

// The overdrive of input 5 of the race effects: stateless, so it is worked out for a run of
// samples ahead of the steps that share the ring (o below).
[[gnu::always_inline]] inline int64_t race_matrix_overdrive(const Fx& f, int32_t in5) {
    return audx_overdrive(f, audx_clip24(f.m(10, in5)), 51, 52);
}
[[gnu::always_inline]] inline int64_t race_mix_overdrive(const Fx& f, int32_t in5) {
    return audx_overdrive(f, audx_clip24(f.m(10, in5)), 21, 22);
}
[[gnu::always_inline]] inline int64_t echo_overdrive_overdrive(const Fx& f, int32_t in5) {
    return audx_overdrive(f, audx_clip24(f.m(5, in5)), 15, 16);
}

[[gnu::always_inline]] inline void effect_race_matrix(Fx& f, const int32_t* in, int64_t o,
                                                      int32_t* out) {
    int64_t g[5];
    for (int i = 0; i < 5; ++i) g[i] = audx_clip24(f.m(5 + i, in[i]));
    int64_t rows[4];
    for (int r = 0; r < 4; ++r)
        rows[r] = f.m(11 + r, g[0]) + f.m(15 + r, g[1]) + f.m(19 + r, g[2]) + f.m(23 + r, g[3]);
    int64_t p = audx_clip24(rows[0]);
    int64_t q = audx_clip24(rows[3]);
    for (int i = 0; i < 3; ++i) {
        p = audx_two_pole(f, f.st.two_pole[i], p, 27 + 3 * i);
    }
    for (int i = 0; i < 3; ++i) {
        q = audx_two_pole(f, f.st.two_pole[3 + i], q, 36 + 3 * i);
    }
    int64_t l = f.m(0, audx_clip24(rows[1])) + f.m(0, p);
    int64_t r = f.m(0, audx_clip24(rows[2])) + f.m(0, q);
    Pair e = audx_echo_block(f, g[4], 47, 45, 46, 48, 0, 49, 50, 0, 1, 2);
    out[0] = f.out(53, audx_clip24(l));
    out[1] = f.out(54, audx_clip24(r));
    out[2] = f.out(55, e.first);
    out[3] = f.out(56, e.second);
    out[4] = f.out(57, o);
}

[[gnu::always_inline]] inline void effect_race_mix(Fx& f, const int32_t* in, int64_t o,
                                                   int32_t* out) {
    int64_t g[5];
    for (int i = 0; i < 5; ++i) g[i] = audx_clip24(f.m(5 + i, in[i]));
    int64_t s = audx_clip24(f.m(11, g[0]) + f.m(12, g[1]) + f.m(13, g[2]) + f.m(14, g[3]));
    Pair e = audx_echo_block(f, g[4], 17, 15, 16, 18, 0, 19, 20, 0, 1, 2);
    out[0] = f.out(23, s);
    out[1] = f.out(24, s);
    out[2] = f.out(25, e.first);
    out[3] = f.out(26, e.second);
    out[4] = f.out(27, o);
}

[[gnu::always_inline]] inline void effect_echo_overdrive(Fx& f, const int32_t* in, int64_t o,
                                                         int32_t* out) {
    Pair e = audx_echo_block(f, audx_clip24(f.m(6, in[0])), 9, 7, 8, 10, 0, 11, 12, 0, 1, 2);
    out[0] = f.out(13, e.first);
    out[1] = f.out(14, e.second);
    out[4] = f.out(17, o);
}

[[gnu::always_inline]] inline void effect_belvane_race(Fx& f, const int32_t* in, const int64_t* x,
                                                       int32_t* out) {
    int64_t g[4];
    for (int i = 0; i < 4; ++i) g[i] = audx_clip24(f.m(5 + i, in[i]));
    int64_t fl = audx_biquad(f, f.st.biquad[0], audx_clip24(f.m(11, g[0]) + f.m(12, g[1])), 17);
    Pair rv = audx_reverb_block(f, fl, kReverbA, 26, 22, 34, 35);
    int64_t b1 =
        audx_biquad(f, f.st.biquad[1],
                    audx_clip24(f.m(13, g[0]) + f.m(14, g[1]) + f.m(15, g[2]) + f.m(16, g[3])), 36);
    int64_t b2 = audx_biquad(f, f.st.biquad[2], b1, 48);
    Pair e = audx_echo_block(f, b2, 55, 53, 54, 56, 0, 57, 58, 10, 11, 12);
    out[0] = f.out(41, rv.first);
    out[1] = f.out(42, rv.second);
    out[4] = f.out(43, g[1]);
    out[5] = f.out(44, g[2]);
    out[14] = f.out(45, audx_clip24(f.m(9, x[0])));
    out[15] = f.out(46, audx_clip24(f.m(10, x[1])));
    out[6] = f.out(47, fl);
    out[7] = f.out(59, b1);
    out[2] = f.out(60, e.first);
    out[3] = f.out(61, e.second);
}

[[gnu::always_inline]] inline void effect_belvane_select(Fx& f, const int32_t* in, const int64_t* x,
                                                         int32_t* out) {
    int64_t f0 = audx_biquad(f, f.st.biquad[0], audx_clip24(f.m(5, in[0])), 11);
    int64_t f1 = audx_biquad(f, f.st.biquad[1], audx_clip24(f.m(6, in[2])), 16);
    int64_t f2 = audx_biquad(f, f.st.biquad[2], audx_clip24(f.m(7, in[3])), 21);
    int64_t f3 = audx_biquad(f, f.st.biquad[3], audx_clip24(f.m(8, in[1])), 26);
    Pair rv = audx_reverb_block(f, audx_clip24(f.m(31, f0) + f.m(32, f1) + f.m(33, f2)), kReverbA,
                                38, 34, 46, 47);
    out[0] = f.out(48, rv.first);
    out[1] = f.out(49, rv.second);
    out[14] = f.out(50, audx_clip24(f.m(9, x[0])));
    out[15] = f.out(51, audx_clip24(f.m(10, x[1])));
    Pair e = audx_echo_block(f, f3, 54, 52, 53, 55, 0, 56, 57, 10, 11, 12);
    out[2] = f.out(58, e.first);
    out[3] = f.out(59, e.second);
}

[[gnu::always_inline]] inline void effect_belvane_name_entry(Fx& f, const int32_t* in,
                                                             const int64_t* x, int32_t* out) {
    int64_t g[4];
    for (int i = 0; i < 4; ++i) g[i] = audx_clip24(f.m(5 + i, in[i]));
    int64_t x0 = audx_clip24(f.m(9, x[0]));
    int64_t x1 = audx_clip24(f.m(10, x[1]));
    int64_t fl = audx_biquad(f, f.st.biquad[0], audx_clip24(f.m(11, g[0]) + f.m(12, g[1])), 19);
    int64_t mix = audx_clip24(f.m(13, g[0]) + f.m(14, g[1]) + f.m(15, g[2]) + f.m(16, g[3]) +
                              f.m(17, x0) + f.m(18, x1));
    Pair e = audx_echo_block(f, mix, 26, 24, 25, 27, 0, 28, 29, 0, 1, 2);
    constexpr ReverbTaps taps{3, 6, 4, 7, 5, 10, 8, 11, 9, 12};
    Pair rv = audx_reverb_block(f, fl, taps, 34, 30, 42, 43);
    int64_t b1 = audx_biquad(f, f.st.biquad[1], e.first, 44);
    int64_t b2 = audx_biquad(f, f.st.biquad[2], e.second, 49);
    out[2] = f.out(54, b1);
    out[3] = f.out(55, b2);
    out[1] = f.out(56, rv.second);
    out[4] = f.out(57, g[1]);
    out[5] = f.out(58, g[2]);
    out[0] = f.out(59, rv.first);
    out[14] = f.out(60, x0);
    out[15] = f.out(61, x1);
}

[[gnu::always_inline]] inline void effect_belvane_music(Fx& f, const int32_t* in, const int64_t* x,
                                                        int32_t* out) {
    int64_t fl = audx_biquad(f, f.st.biquad[0], audx_clip24(f.m(5, in[0])), 6);
    Pair rv = audx_reverb_block(f, fl, kReverbA, 15, 11, 23, 24);
    out[0] = f.out(25, rv.first);
    out[1] = f.out(26, rv.second);
    int64_t b1 = audx_biquad(f, f.st.biquad[1], audx_clip24(f.m(27, in[1])), 28);
    Pair e = audx_echo_block(f, b1, 35, 33, 34, 36, 0, 37, 38, 10, 11, 12);
    out[2] = f.out(39, e.first);
    out[3] = f.out(40, e.second);
    out[4] = f.out(47, audx_biquad(f, f.st.biquad[2], audx_clip24(f.m(41, in[2])), 42));
    out[5] = f.out(54, audx_biquad(f, f.st.biquad[3], audx_clip24(f.m(48, in[3])), 49));
    out[14] = f.out(56, audx_clip24(f.m(55, x[0])));
    out[15] = f.out(58, audx_clip24(f.m(57, x[1])));
}

} // namespace

const char* audx_effect_name(AudxDspEffect kind) {
    switch (kind) {
    case AudxDspEffect::None: return "none";
    case AudxDspEffect::EchoLowpass: return "echo+lowpass";
    case AudxDspEffect::RaceMatrix: return "race matrix+filters, echo, overdrive";
    case AudxDspEffect::RaceMix: return "race mix, echo, overdrive";
    case AudxDspEffect::EchoOverdrive: return "echo, overdrive";
    case AudxDspEffect::BelvaneRace: return "Belvane race: reverb, echo, straight sends";
    case AudxDspEffect::BelvaneSelect: return "Belvane select: filters, reverb, echo";
    case AudxDspEffect::BelvaneNameEntry:
        return "Belvane name entry: reverb, filtered echo, straight sends";
    case AudxDspEffect::BelvaneMusic: return "Belvane music: filters, reverb, echo";
    default: return "unknown";
    }
}

AudxEffectState::AudxEffectState() : ring(kAudxRingEntries, 0) {}

void audx_effect_reset(AudxEffectState& state) {
    uint32_t mask = state.mask;
    state.kind = AudxDspEffect::None;
    std::fill(state.ring.begin(), state.ring.end(), 0);
    state.position = 0;
    state.echo_b = 0;
    state.echo_a = 0;
    state.lowpass = {};
    for (AudxTwoPoleState& s : state.two_pole) s = {};
    for (AudxFilterState& s : state.biquad) s = {};
    state.line1 = 0;
    state.line2 = 0;
    state.params_valid = 0;
    state.mask = mask;
}

uint64_t audx_fnv1a64(const uint8_t* bytes, size_t count) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

AudxDspEffect audx_effect_for_hash(uint64_t hash) {
    for (const HashKind& e : kProgramHashes)
        if (e.hash == hash) return e.kind;
    return AudxDspEffect::Unknown;
}

AudxDspEffect audx_effect_for_program(const uint8_t* program) {
    bool all_zero =
        std::all_of(program, program + kAudxProgramBytes, [](uint8_t b) { return b == 0; });
    if (all_zero) return AudxDspEffect::None;
    return audx_effect_for_hash(audx_fnv1a64(program, kAudxProgramBytes));
}

namespace {

// n effect steps of one kind: the outputs in Mask, row k at outputs + k * stride. side, when
// given, is a stateless part of the step worked out from input 5 for a run of samples first
// (independent samples overlap there), handed to the step as o.
struct NoSide {};
template <uint32_t Mask, typename Step, typename Side = NoSide>
void run_steps(AudxEffectState& state, const int32_t* inputs, size_t stride, const int32_t* cdda,
               int32_t* outputs, uint32_t n, Step step, Side side = {}) {
    Fx f(state, state.ring.data(), state.mask, state.position);
    constexpr uint32_t kRun = 64;
    constexpr bool kSide = !std::is_same_v<Side, NoSide>;
    int64_t o[kSide ? kRun : 1]; // written for each run before it is read
    for (uint32_t t0 = 0; t0 < n; t0 += kRun) {
        const uint32_t run = std::min(kRun, n - t0);
        if constexpr (kSide)
            for (uint32_t j = 0; j < run; ++j) o[j] = side(f, inputs[5 * stride + t0 + j]);
        for (uint32_t j = 0; j < run; ++j) {
            const uint32_t t = t0 + j;
            int32_t in[16];
            for (uint32_t k = 0; k < 16; ++k) in[k] = inputs[k * stride + t];
            const int64_t x[2] = {cdda ? cdda[2 * t] : 0, cdda ? cdda[2 * t + 1] : 0};
            int32_t out[16];
            f.pos = state.position;
            int64_t side_value = 0;
            if constexpr (kSide) side_value = o[j];
            step(f, in, x, side_value, out);
            state.position -= 1;
            for (uint32_t k = 0; k < 16; ++k)
                if (Mask >> k & 1) outputs[k * stride + t] = out[k];
        }
    }
    f.store();
}

} // namespace

uint32_t audx_dsp_effect_block(AudxEffectState& state, const uint8_t* regs, const int32_t* inputs,
                               size_t stride, const int32_t* cdda, int32_t* outputs, uint32_t n) {
    if (state.kind == AudxDspEffect::None || state.kind >= AudxDspEffect::Unknown) return 0;
    if (state.ring.size() != kAudxRingEntries) return 0; // a moved-from state has no ring
    const uint32_t len =
        (((uint32_t{regs[kAudxRingLengthWord]} << 8) | regs[kAudxRingLengthWord + 1]) >> 7) & 3;
    state.mask = (0x2000u << len) - 1;
    refresh_params(state, regs);
    using In = const int32_t*;
    using X = const int64_t*;
    constexpr uint32_t kStraight = 0xC000; // outputs 14 and 15: the CD-DA pair
    switch (state.kind) {
    case AudxDspEffect::EchoLowpass:
        run_steps<0x07>(
            state, inputs, stride, cdda, outputs, n,
            [](Fx& f, In in, X, int64_t, int32_t* out) { effect_echo_lowpass(f, in, out); });
        return 0x07;
    case AudxDspEffect::RaceMatrix:
        run_steps<0x1F>(
            state, inputs, stride, cdda, outputs, n,
            [](Fx& f, In in, X, int64_t o, int32_t* out) { effect_race_matrix(f, in, o, out); },
            [](const Fx& f, int32_t in5) { return race_matrix_overdrive(f, in5); });
        return 0x1F;
    case AudxDspEffect::RaceMix:
        run_steps<0x1F>(
            state, inputs, stride, cdda, outputs, n,
            [](Fx& f, In in, X, int64_t o, int32_t* out) { effect_race_mix(f, in, o, out); },
            [](const Fx& f, int32_t in5) { return race_mix_overdrive(f, in5); });
        return 0x1F;
    case AudxDspEffect::EchoOverdrive:
        run_steps<0x13>(
            state, inputs, stride, cdda, outputs, n,
            [](Fx& f, In in, X, int64_t o, int32_t* out) { effect_echo_overdrive(f, in, o, out); },
            [](const Fx& f, int32_t in5) { return echo_overdrive_overdrive(f, in5); });
        return 0x13;
    case AudxDspEffect::BelvaneRace:
        run_steps<kStraight | 0xFF>(
            state, inputs, stride, cdda, outputs, n,
            [](Fx& f, In in, X x, int64_t, int32_t* out) { effect_belvane_race(f, in, x, out); });
        return kStraight | 0xFF;
    case AudxDspEffect::BelvaneSelect:
        run_steps<kStraight | 0x0F>(
            state, inputs, stride, cdda, outputs, n,
            [](Fx& f, In in, X x, int64_t, int32_t* out) { effect_belvane_select(f, in, x, out); });
        return kStraight | 0x0F;
    case AudxDspEffect::BelvaneNameEntry:
        run_steps<kStraight | 0x3F>(state, inputs, stride, cdda, outputs, n,
                                    [](Fx& f, In in, X x, int64_t, int32_t* out) {
                                        effect_belvane_name_entry(f, in, x, out);
                                    });
        return kStraight | 0x3F;
    case AudxDspEffect::BelvaneMusic:
        run_steps<kStraight | 0x3F>(
            state, inputs, stride, cdda, outputs, n,
            [](Fx& f, In in, X x, int64_t, int32_t* out) { effect_belvane_music(f, in, x, out); });
        return kStraight | 0x3F;
    default: return 0;
    }
}

void audx_dsp_effect(AudxEffectState& state, const uint8_t* regs, const int32_t* inputs,
                     int32_t* outputs, const int32_t* cdda) {
    std::fill(outputs, outputs + 16, 0);
    audx_dsp_effect_block(state, regs, inputs, 1, cdda, outputs, 1);
}

} // namespace kel::vtr
