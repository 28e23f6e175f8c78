#include "vtr/audx_effect.h"

#include "vtr/cpu_features.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The effects work a run of samples at a time, stage by stage. What does not depend on an
// earlier sample (input gains, mixes, the overdrive, the non-recursive taps of the filters,
// the output gains) runs over the whole run in plain loops of 32-bit values; what does (the
// filters' feedback and everything that reads or writes the ring) runs sample by sample. The
// stages of one effect that touch the ring share one sample-by-sample pass, in the order of
// the effect's steps, so that every ring entry is read and written as the steps do. Where no
// write of that pass can meet another of its accesses within the run (ring_apart), the ring
// stages read their taps as rows first and store their writes last instead (EchoRows,
// ReverbRows), and only the filter states' recursions are left sample by sample.
constexpr uint32_t kRun = 128;

using Row = int32_t[kRun];

// C·v, (C × v) >> 12 with the 13-bit coefficient C, in 32-bit arithmetic: C × (v >> 12) +
// (C × (v & 4095)) >> 12 is the same value (the low part's floor is the whole product's),
// and neither product overflows for |v| below 2^30. Every value that reaches it is 24-bit.
[[gnu::always_inline]] inline int32_t mul_c(int32_t c, int32_t v) {
    return c * (v >> 12) + ((c * (v & 4095)) >> 12);
}

// The signed 24-bit limit of a 32-bit value, branch-free for the run loops.
[[gnu::always_inline]] inline int32_t clip_run(int32_t v) {
    return std::min(std::max(v, -8388608), 8388607);
}

// C·v in 64 bits, for the sample-by-sample stages.
[[gnu::always_inline]] inline int64_t mul64(int64_t c, int64_t v) {
    return (c * v) >> 12;
}

[[gnu::always_inline]] inline int32_t clip32(int64_t v) {
    return static_cast<int32_t>(audx_clip24(v));
}

// The decoded registers, the ring and the filter states of one effect run.
struct Fx {
    explicit Fx(AudxEffectState& s) : state(s), ring(s.ring.data()), mask(s.mask) {
        std::memcpy(c, s.coefficient, sizeof c);
        std::memcpy(a, s.address, sizeof a);
    }

    AudxEffectState& state;
    int32_t* ring;
    uint32_t mask;
    uint32_t pos = 0; // the ring position at the run's first sample
    int32_t c[64];
    uint32_t a[32];
};

// o = clip(C[k]·v)
[[gnu::always_inline]] inline void scaled(const Fx& f, int k, const int32_t* __restrict v,
                                          int32_t* __restrict o, uint32_t n) {
    const int32_t ck = f.c[k];
    for (uint32_t t = 0; t < n; ++t) o[t] = clip_run(mul_c(ck, v[t]));
}

// An output on the 16-bit scale: clip(C[k]·v) >> 8.
[[gnu::always_inline]] inline void output(const Fx& f, int k, const int32_t* __restrict v,
                                          int32_t* __restrict o, uint32_t n) {
    const int32_t ck = f.c[k];
    for (uint32_t t = 0; t < n; ++t) o[t] = clip_run(mul_c(ck, v[t])) >> 8;
}

// o = clip(C[k0]·v[0] + C[k0 + 1]·v[1] + ...): at most six terms of 2^23 each.
template <int Count>
[[gnu::always_inline]] inline void mixed(const Fx& f, int k0, const int32_t* const (&v)[Count],
                                         int32_t* __restrict o, uint32_t n) {
    int32_t c[Count];
    const int32_t* __restrict p[Count];
    for (int i = 0; i < Count; ++i) {
        c[i] = f.c[k0 + i];
        p[i] = v[i];
    }
    for (uint32_t t = 0; t < n; ++t) {
        int32_t s = 0;
        for (int i = 0; i < Count; ++i) s += mul_c(c[i], p[i][t]);
        o[t] = clip_run(s);
    }
}

// Stages that wait for the sample before run through serial_pass, every stage of a pass in
// turn within a sample, so that the independent recursions of one pass overlap. A stage
// reads its input row at sample t only when it is Late (the row comes from an earlier stage
// of the same pass); otherwise the part of its work that needs no earlier sample is done
// over the whole run beforehand. The ring stages address the ring through pointers set by
// start(pos) for a stretch of samples that moves no address past entry 0 (where the masked
// address wraps), and the pass splits the run into such stretches: sample j of a stretch
// reads entry p[-j] of each pointer p.
template <typename... Stages>
[[gnu::always_inline]] inline void serial_pass(const Fx& f, uint32_t n, Stages&... stages) {
    const uint32_t pos0 = f.pos;
    for (uint32_t t = 0; t < n;) {
        uint32_t len = n - t;
        ((len = std::min(len, stages.start(pos0 - t))), ...);
        for (uint32_t j = 0; j < len; ++j) (stages.step(t + j, j), ...);
        t += len;
    }
    (stages.finish(), ...);
}

// A ring entry pointer for a stretch from ring position pos; lim becomes at most the
// samples before the address wraps.
[[gnu::always_inline]] inline int32_t* ring_at(int32_t* ring, size_t mask, size_t a, uint32_t pos,
                                               uint32_t& lim) {
    const size_t i = (a + pos) & mask;
    lim = std::min(lim, static_cast<uint32_t>(i) + 1);
    return ring + i;
}

// Stages that do not touch the ring run through a whole pass in one stretch.
constexpr uint32_t kNoWrap = UINT32_MAX;

// audx_biquad over a run: x' = clip(C[0]·x); y = C[j]·x' + C[j+1]·x1 + C[j+2]·x2 + C[j+3]·y1 +
// C[j+4]·y2; y1 becomes clip(2y); the result clip(2 × (C[2]·x' + y)).
template <bool Late = false> struct Biquad {
    [[gnu::always_inline]] Biquad(const Fx& f, AudxFilterState& state, int j, const int32_t* input,
                                  int32_t* result, uint32_t run)
        : s(state), x(input), res(result), n(run), c0(f.c[0]), c2(f.c[2]), cj(f.c[j]),
          cj1(f.c[j + 1]), cj2(f.c[j + 2]), c3(f.c[j + 3]), c4(f.c[j + 4]), x1(state.x1),
          x2(state.x2), y1(state.y1), y2(state.y2) {
        if constexpr (!Late) {
            int32_t xs[kRun + 2];
            xs[0] = state.x2;
            xs[1] = state.x1;
            for (uint32_t t = 0; t < n; ++t) xs[t + 2] = clip_run(mul_c(c0, x[t]));
            for (uint32_t t = 0; t < n; ++t) {
                taps[t] = mul_c(cj, xs[t + 2]) + mul_c(cj1, xs[t + 1]) + mul_c(cj2, xs[t]);
                direct[t] = mul_c(c2, xs[t + 2]);
            }
            if (n != 0) {
                x1 = xs[n + 1];
                x2 = xs[n];
            }
        }
    }
    [[gnu::always_inline]] uint32_t start(uint32_t) const { return kNoWrap; }
    [[gnu::always_inline]] void step(uint32_t t, uint32_t) {
        int64_t y, d;
        if constexpr (Late) {
            const int64_t xs = audx_clip24(mul64(c0, x[t]));
            y = mul64(cj, xs) + mul64(cj1, x1) + mul64(cj2, x2);
            d = mul64(c2, xs);
            x2 = x1;
            x1 = xs;
        } else {
            y = taps[t];
            d = direct[t];
        }
        y += mul64(c3, y1) + mul64(c4, y2);
        y2 = y1;
        y1 = audx_clip24(2 * y);
        res[t] = clip32(2 * (d + y));
    }
    [[gnu::always_inline]] void finish() {
        s.x1 = static_cast<int32_t>(x1);
        s.x2 = static_cast<int32_t>(x2);
        s.y1 = static_cast<int32_t>(y1);
        s.y2 = static_cast<int32_t>(y2);
    }

    AudxFilterState& s;
    const int32_t* x;
    int32_t* res;
    uint32_t n;
    int64_t c0, c2, cj, cj1, cj2, c3, c4;
    int64_t x1, x2, y1, y2;
    Row taps, direct;
};

// audx_two_pole over a run: y = clip(2 × (C[j]·x + C[j+1]·y1 + C[j+2]·y2)).
template <bool Late = false> struct TwoPole {
    [[gnu::always_inline]] TwoPole(const Fx& f, AudxTwoPoleState& state, int j,
                                   const int32_t* input, int32_t* result, uint32_t run)
        : s(state), x(input), res(result), cj(f.c[j]), c1(f.c[j + 1]), c2(f.c[j + 2]), y1(state.y1),
          y2(state.y2) {
        if constexpr (!Late)
            for (uint32_t t = 0; t < run; ++t) p[t] = mul_c(cj, x[t]);
    }
    [[gnu::always_inline]] uint32_t start(uint32_t) const { return kNoWrap; }
    [[gnu::always_inline]] void step(uint32_t t, uint32_t) {
        int64_t v;
        if constexpr (Late)
            v = mul64(cj, x[t]);
        else
            v = p[t];
        const int64_t y = audx_clip24(2 * (v + mul64(c1, y1) + mul64(c2, y2)));
        y2 = y1;
        y1 = y;
        res[t] = static_cast<int32_t>(y);
    }
    [[gnu::always_inline]] void finish() {
        s.y1 = static_cast<int32_t>(y1);
        s.y2 = static_cast<int32_t>(y2);
    }

    AudxTwoPoleState& s;
    const int32_t* x;
    int32_t* res;
    int64_t cj, c1, c2;
    int64_t y1, y2;
    Row p;
};

// audx_overdrive of clip(C[k]·in) over a run: eleven times x = clip(2 × C[a]·x); the
// result clip(C[b]·x). Stateless.
[[gnu::always_inline]] inline void audx_overdrive(const Fx& f, int k, const int32_t* __restrict in,
                                                  int a, int b, int32_t* __restrict o, uint32_t n) {
    const int32_t ck = f.c[k], ca = f.c[a], cb = f.c[b];
    for (uint32_t t = 0; t < n; ++t) {
        int32_t v = clip_run(mul_c(ck, in[t]));
        for (int i = 0; i < 11; ++i) v = clip_run(2 * mul_c(ca, v));
        o[t] = clip_run(mul_c(cb, v));
    }
}

// audx_echo_block: coefficient indices fb, fp1, fp2, gain, in, tap, dry; addresses W, T1, T2.
struct EchoTaps {
    int fb, fp1, fp2, gain, in, tap, dry, w, t1, t2;
};

// The echo over a run: its write term C[in]·x first, the ring and the filter states sample
// by sample, then (outputs) clip(C[tap]·b0 + C[dry]·x) and clip(C[tap]·a0 + C[dry]·x) from
// the taps kept.
struct Echo {
    [[gnu::always_inline]] Echo(const Fx& f, const EchoTaps& k, const int32_t* input, uint32_t n)
        : state(f.state), ring(f.ring), mask(f.mask), x(input), fb(f.c[k.fb]), fp1(f.c[k.fp1]),
          fp2(f.c[k.fp2]), gain(f.c[k.gain]), tap(f.c[k.tap]), dry(f.c[k.dry]), w(f.a[k.w]),
          t1(f.a[k.t1]), t2(f.a[k.t2]), sb(f.state.echo_b), sa(f.state.echo_a) {
        const int32_t cin = f.c[k.in];
        for (uint32_t t = 0; t < n; ++t) in_term[t] = mul_c(cin, x[t]);
    }
    [[gnu::always_inline]] uint32_t start(uint32_t pos) {
        uint32_t lim = kNoWrap;
        pa0 = ring_at(ring, mask, t2, pos, lim);
        pa1 = ring_at(ring, mask, t2 + 1, pos, lim);
        pb0 = ring_at(ring, mask, t1, pos, lim);
        pb1 = ring_at(ring, mask, t1 + 1, pos, lim);
        pw = ring_at(ring, mask, w, pos, lim);
        return lim;
    }
    [[gnu::always_inline]] void step(uint32_t t, uint32_t j) {
        const ptrdiff_t e = -static_cast<ptrdiff_t>(j);
        const int64_t a0 = pa0[e], a1 = pa1[e], b0 = pb0[e], b1 = pb1[e];
        sb = audx_clip24(mul64(fp1, b0) + mul64(fp2, b1) + mul64(fb, sb));
        sa = audx_clip24(mul64(fp1, a0) + mul64(fp2, a1) + mul64(fb, sa));
        pw[e] = clip32(in_term[t] + mul64(gain, sa) + mul64(gain, sb));
        tap_b[t] = static_cast<int32_t>(b0);
        tap_a[t] = static_cast<int32_t>(a0);
    }
    [[gnu::always_inline]] void finish() {
        state.echo_b = static_cast<int32_t>(sb);
        state.echo_a = static_cast<int32_t>(sa);
    }
    [[gnu::always_inline]] void outputs(int32_t* __restrict first, int32_t* __restrict second,
                                        uint32_t n) const {
        for (uint32_t t = 0; t < n; ++t) {
            const int32_t d = mul_c(dry, x[t]);
            first[t] = clip_run(mul_c(tap, tap_b[t]) + d);
            second[t] = clip_run(mul_c(tap, tap_a[t]) + d);
        }
    }

    AudxEffectState& state;
    int32_t* ring;
    size_t mask;
    const int32_t* x;
    int64_t fb, fp1, fp2, gain;
    int32_t tap, dry;
    size_t w, t1, t2;
    int32_t *pa0 = nullptr, *pa1 = nullptr, *pb0 = nullptr, *pb1 = nullptr, *pw = nullptr;
    int64_t sb, sa;
    Row in_term, tap_b, tap_a;
};

// audx_reverb_block: addresses I, U, L1, Q1, L2, Q2, O1 to O4; coefficient bases j and k,
// gain G, dry D.
struct ReverbTaps {
    int i, u, l1, q1, l2, q2, o1, o2, o3, o4;
};
struct ReverbGains {
    int j, k, g, d;
};

// The reverb's input row, its four output taps kept over a run and (outputs) what it gives
// from them: clip(C[G]·l + C[D]·x) and clip(C[G]·r + C[D]·x), with l = clip(C[K]·o1 +
// C[K+2]·o2) and r = clip(C[K+1]·o3 + C[K+3]·o4). Both reverb stages fill the taps.
struct ReverbOutputs {
    [[gnu::always_inline]] ReverbOutputs(const Fx& f, const ReverbGains& g, const int32_t* input)
        : x(input), k0(f.c[g.k]), k1(f.c[g.k + 1]), k2(f.c[g.k + 2]), k3(f.c[g.k + 3]),
          gain(f.c[g.g]), dry(f.c[g.d]) {}
    [[gnu::always_inline]] void outputs(int32_t* __restrict first, int32_t* __restrict second,
                                        uint32_t n) const {
        for (uint32_t t = 0; t < n; ++t) {
            const int32_t l = clip_run(mul_c(k0, o1[t]) + mul_c(k2, o2[t]));
            const int32_t r = clip_run(mul_c(k1, o3[t]) + mul_c(k3, o4[t]));
            const int32_t dx = mul_c(dry, x[t]);
            first[t] = clip_run(mul_c(gain, l) + dx);
            second[t] = clip_run(mul_c(gain, r) + dx);
        }
    }

    const int32_t* x;
    int32_t k0, k1, k2, k3, gain, dry;
    Row o1, o2, o3, o4;
};

// The reverb over a run: its input write clip(C[0]·x) first, the ring and the line states
// sample by sample (keeping the four output taps, read after the sample's writes), then
// (outputs) from the taps kept.
struct Reverb : ReverbOutputs {
    [[gnu::always_inline]] Reverb(const Fx& f, const ReverbTaps& a, const ReverbGains& g,
                                  const int32_t* input, uint32_t n)
        : ReverbOutputs(f, g, input), state(f.state), ring(f.ring), mask(f.mask), ai(f.a[a.i]),
          au(f.a[a.u]), al1(f.a[a.l1]), aq1(f.a[a.q1]), al2(f.a[a.l2]), aq2(f.a[a.q2]),
          ao1(f.a[a.o1]), ao2(f.a[a.o2]), ao3(f.a[a.o3]), ao4(f.a[a.o4]), line1(f.state.line1),
          line2(f.state.line2) {
        for (int i = 0; i < 8; ++i) c[i] = f.c[g.j + i];
        const int32_t c0 = f.c[0];
        for (uint32_t t = 0; t < n; ++t) in_term[t] = clip_run(mul_c(c0, x[t]));
    }
    [[gnu::always_inline]] uint32_t start(uint32_t pos) {
        uint32_t lim = kNoWrap;
        pi = ring_at(ring, mask, ai, pos, lim);
        pu = ring_at(ring, mask, au, pos, lim);
        pq1 = ring_at(ring, mask, aq1, pos, lim);
        pq1n = ring_at(ring, mask, aq1 + 1, pos, lim);
        pl1 = ring_at(ring, mask, al1, pos, lim);
        pq2 = ring_at(ring, mask, aq2, pos, lim);
        pq2n = ring_at(ring, mask, aq2 + 1, pos, lim);
        pl2 = ring_at(ring, mask, al2, pos, lim);
        po1 = ring_at(ring, mask, ao1, pos, lim);
        po2 = ring_at(ring, mask, ao2, pos, lim);
        po3 = ring_at(ring, mask, ao3, pos, lim);
        po4 = ring_at(ring, mask, ao4, pos, lim);
        return lim;
    }
    [[gnu::always_inline]] void step(uint32_t t, uint32_t j) {
        const ptrdiff_t e = -static_cast<ptrdiff_t>(j);
        pi[e] = in_term[t];
        const int64_t u = pu[e];
        int64_t s = mul64(c[1], pq1[e]) + mul64(c[2], pq1n[e]) + mul64(c[3], line1);
        line1 = audx_clip24(s);
        pl1[e] = clip32(s + mul64(c[0], u));
        s = mul64(c[5], pq2[e]) + mul64(c[6], pq2n[e]) + mul64(c[7], line2);
        line2 = audx_clip24(s);
        pl2[e] = clip32(s + mul64(c[4], u));
        o1[t] = po1[e];
        o2[t] = po2[e];
        o3[t] = po3[e];
        o4[t] = po4[e];
    }
    [[gnu::always_inline]] void finish() {
        state.line1 = static_cast<int32_t>(line1);
        state.line2 = static_cast<int32_t>(line2);
    }

    AudxEffectState& state;
    int32_t* ring;
    size_t mask;
    int64_t c[8]; // C[j] .. C[j+7]
    size_t ai, au, al1, aq1, al2, aq2, ao1, ao2, ao3, ao4;
    int32_t *pi = nullptr, *pu = nullptr, *pq1 = nullptr, *pq1n = nullptr, *pl1 = nullptr;
    int32_t *pq2 = nullptr, *pq2n = nullptr, *pl2 = nullptr;
    int32_t *po1 = nullptr, *po2 = nullptr, *po3 = nullptr, *po4 = nullptr;
    int64_t line1, line2;
    Row in_term;
};

constexpr ReverbTaps kReverbA{0, 3, 1, 4, 2, 7, 5, 8, 6, 9};

// --- the ring stages when no access of a pass meets a write of it within the run ---
//
// An address a reaches ring entries (a + pos - j) & mask over the samples j of a run of n
// from position pos: a write's entries and another access's meet when the two addresses lie
// less than n apart round the ring. Where no write of a pass meets any other access of the
// pass, every read of the run sees the ring as it stood before the run and no entry is
// written twice, so the reads can be made into rows first and the writes stored after the
// sample-by-sample part, which keeps only the recursions of the filter states.
struct RingUse {
    uint32_t writes[4];
    uint32_t reads[16];
    int write_count = 0;
    int read_count = 0;

    void write(uint32_t a) { writes[write_count++] = a; }
    void read_pair(uint32_t a) { // a and a + 1
        reads[read_count++] = a;
        reads[read_count++] = a + 1;
    }
    void read(uint32_t a) { reads[read_count++] = a; }
};

inline void use_echo(RingUse& u, const Fx& f, const EchoTaps& k) {
    u.write(f.a[k.w]);
    u.read_pair(f.a[k.t1]);
    u.read_pair(f.a[k.t2]);
}

inline void use_reverb(RingUse& u, const Fx& f, const ReverbTaps& k) {
    u.write(f.a[k.i]);
    u.write(f.a[k.l1]);
    u.write(f.a[k.l2]);
    u.read(f.a[k.u]);
    u.read_pair(f.a[k.q1]);
    u.read_pair(f.a[k.q2]);
    for (int o : {k.o1, k.o2, k.o3, k.o4}) u.read(f.a[o]);
}

// Whether the entries of addresses a and b over n samples meet: (b - a) within -(n - 1) ..
// n - 1 round the ring.
[[gnu::always_inline]] inline bool ring_meet(uint32_t a, uint32_t b, uint32_t mask, uint32_t n) {
    return ((b - a + n - 1) & mask) <= 2 * n - 2;
}

inline bool ring_apart(const RingUse& u, uint32_t mask, uint32_t n) {
    for (int i = 0; i < u.write_count; ++i) {
        for (int k = i + 1; k < u.write_count; ++k)
            if (ring_meet(u.writes[i], u.writes[k], mask, n)) return false;
        for (int k = 0; k < u.read_count; ++k)
            if (ring_meet(u.writes[i], u.reads[k], mask, n)) return false;
    }
    return true;
}

// A stretch of entries from ring entry i downwards into a row, and back. Out of line (a
// cloned function is reached through its resolver), so that the compiler knows the row and
// the ring apart and vectorises the copy.
__attribute__((target_clones("avx2", "default"))) void
ring_down(int32_t* __restrict row, const int32_t* __restrict ring, size_t i, size_t len) {
    for (size_t k = 0; k < len; ++k) row[k] = ring[i - k];
}
__attribute__((target_clones("avx2", "default"))) void
ring_up(int32_t* __restrict ring, const int32_t* __restrict row, size_t i, size_t len) {
    for (size_t k = 0; k < len; ++k) ring[i - k] = row[k];
}

// row[j] = the entry of address a at sample j of a run from position pos, for j below n.
inline void ring_read(const int32_t* ring, uint32_t mask, uint32_t a, uint32_t pos, int32_t* row,
                      uint32_t n) {
    uint32_t i = (a + pos) & mask;
    for (uint32_t j = 0; j < n; i = mask) {
        const uint32_t len = std::min(n - j, i + 1);
        ring_down(row + j, ring, i, len);
        j += len;
    }
}

// The entry of address a at sample j = row[j], for j below n.
inline void ring_write(int32_t* ring, uint32_t mask, uint32_t a, uint32_t pos, const int32_t* row,
                       uint32_t n) {
    uint32_t i = (a + pos) & mask;
    for (uint32_t j = 0; j < n; i = mask) {
        const uint32_t len = std::min(n - j, i + 1);
        ring_up(ring, row + j, i, len);
        j += len;
    }
}

// A row of n + 1 entries of address a + 1: sample j reads a + 1 at row[j] and a at row[j + 1].
using PairRow = int32_t[kRun + 1];

// The echo on a run whose ring accesses are apart: the taps as rows and their filter terms
// before, the one-pole states sample by sample, the write after (finish: its input row is
// read there, so it may come from a stage of the same pass that finishes earlier).
struct EchoRows {
    [[gnu::always_inline]] EchoRows(const Fx& f, const EchoTaps& k, const int32_t* input,
                                    uint32_t run)
        : state(f.state), ring(f.ring), mask(f.mask), pos(f.pos), n(run), x(input), cin(f.c[k.in]),
          fb(f.c[k.fb]), gain(f.c[k.gain]), tap(f.c[k.tap]), dry(f.c[k.dry]), w(f.a[k.w]),
          sb(f.state.echo_b), sa(f.state.echo_a) {
        ring_read(ring, mask, f.a[k.t2] + 1, pos, ta, n + 1);
        ring_read(ring, mask, f.a[k.t1] + 1, pos, tb, n + 1);
        const int32_t fp1 = f.c[k.fp1], fp2 = f.c[k.fp2];
        for (uint32_t t = 0; t < n; ++t) {
            pa[t] = mul_c(fp1, ta[t + 1]) + mul_c(fp2, ta[t]);
            pb[t] = mul_c(fp1, tb[t + 1]) + mul_c(fp2, tb[t]);
        }
    }
    [[gnu::always_inline]] uint32_t start(uint32_t) const { return kNoWrap; }
    [[gnu::always_inline]] void step(uint32_t t, uint32_t) {
        sb = audx_clip24(pb[t] + mul64(fb, sb));
        sa = audx_clip24(pa[t] + mul64(fb, sa));
        state_b[t] = static_cast<int32_t>(sb);
        state_a[t] = static_cast<int32_t>(sa);
    }
    [[gnu::always_inline]] void finish() {
        state.echo_b = static_cast<int32_t>(sb);
        state.echo_a = static_cast<int32_t>(sa);
        for (uint32_t t = 0; t < n; ++t)
            pa[t] = clip_run(mul_c(cin, x[t]) + mul_c(gain, state_a[t]) + mul_c(gain, state_b[t]));
        ring_write(ring, mask, w, pos, pa, n);
    }
    [[gnu::always_inline]] void outputs(int32_t* __restrict first, int32_t* __restrict second,
                                        uint32_t) const {
        for (uint32_t t = 0; t < n; ++t) {
            const int32_t d = mul_c(dry, x[t]);
            first[t] = clip_run(mul_c(tap, tb[t + 1]) + d);
            second[t] = clip_run(mul_c(tap, ta[t + 1]) + d);
        }
    }

    AudxEffectState& state;
    int32_t* ring;
    uint32_t mask, pos, n;
    const int32_t* x;
    int32_t cin;
    int64_t fb;
    int32_t gain, tap, dry;
    uint32_t w;
    int64_t sb, sa;
    PairRow ta, tb;
    Row pa, pb, state_a, state_b;
};

// The reverb on a run whose ring accesses are apart: the taps as rows and the lines' read
// terms before, the line states sample by sample (keeping their sums), the writes after.
struct ReverbRows : ReverbOutputs {
    [[gnu::always_inline]] ReverbRows(const Fx& f, const ReverbTaps& a, const ReverbGains& g,
                                      const int32_t* input, uint32_t run)
        : ReverbOutputs(f, g, input), state(f.state), ring(f.ring), mask(f.mask), pos(f.pos),
          n(run), c0(f.c[0]), u0(f.c[g.j]), u4(f.c[g.j + 4]), fb1(f.c[g.j + 3]), fb2(f.c[g.j + 7]),
          ai(f.a[a.i]), al1(f.a[a.l1]), al2(f.a[a.l2]), line1(f.state.line1), line2(f.state.line2) {
        ring_read(ring, mask, f.a[a.u], pos, u, n);
        ring_read(ring, mask, f.a[a.q1] + 1, pos, q1, n + 1);
        ring_read(ring, mask, f.a[a.q2] + 1, pos, q2, n + 1);
        ring_read(ring, mask, f.a[a.o1], pos, o1, n);
        ring_read(ring, mask, f.a[a.o2], pos, o2, n);
        ring_read(ring, mask, f.a[a.o3], pos, o3, n);
        ring_read(ring, mask, f.a[a.o4], pos, o4, n);
        const int32_t c1 = f.c[g.j + 1], c2 = f.c[g.j + 2], c5 = f.c[g.j + 5], c6 = f.c[g.j + 6];
        for (uint32_t t = 0; t < n; ++t) {
            p1[t] = mul_c(c1, q1[t + 1]) + mul_c(c2, q1[t]);
            p2[t] = mul_c(c5, q2[t + 1]) + mul_c(c6, q2[t]);
        }
    }
    [[gnu::always_inline]] uint32_t start(uint32_t) const { return kNoWrap; }
    [[gnu::always_inline]] void step(uint32_t t, uint32_t) {
        const int64_t s1 = p1[t] + mul64(fb1, line1);
        const int64_t s2 = p2[t] + mul64(fb2, line2);
        line1 = audx_clip24(s1);
        line2 = audx_clip24(s2);
        p1[t] = static_cast<int32_t>(s1); // |s| < 2^25
        p2[t] = static_cast<int32_t>(s2);
    }
    [[gnu::always_inline]] void finish() {
        state.line1 = static_cast<int32_t>(line1);
        state.line2 = static_cast<int32_t>(line2);
        for (uint32_t t = 0; t < n; ++t) {
            q1[t] = clip_run(mul_c(c0, x[t]));
            p1[t] = clip_run(p1[t] + mul_c(u0, u[t]));
            p2[t] = clip_run(p2[t] + mul_c(u4, u[t]));
        }
        ring_write(ring, mask, ai, pos, q1, n);
        ring_write(ring, mask, al1, pos, p1, n);
        ring_write(ring, mask, al2, pos, p2, n);
    }

    AudxEffectState& state;
    int32_t* ring;
    uint32_t mask, pos, n;
    int32_t c0, u0, u4;
    int64_t fb1, fb2;
    uint32_t ai, al1, al2;
    int64_t line1, line2;
    PairRow q1, q2;
    Row u, p1, p2;
};

#if defined(__x86_64__)
// The two lines of a reverb and the two taps of an echo run side by side in the four 64-bit
// lanes of a vector: C·v is the signed 32 × 32 to 64 product shifted right by 12, whose low
// 32 bits are exact (|C·v| < 2^43) whichever the shift; the sum and the 24-bit limit work on
// those low 32 bits. The stages given beside them run in the same loop.
template <typename... Stages>
__attribute__((target("avx2"))) void pole_lanes_avx2(ReverbRows& rv, EchoRows& ec, uint32_t n,
                                                     Stages&... stages) {
    alignas(16) int32_t terms[kRun][4];
    for (uint32_t t = 0; t < n; ++t) {
        terms[t][0] = rv.p1[t];
        terms[t][1] = rv.p2[t];
        terms[t][2] = ec.pb[t];
        terms[t][3] = ec.pa[t];
    }
    const __m256i c = _mm256_setr_epi64x(rv.fb1, rv.fb2, ec.fb, ec.fb);
    const __m256i hi = _mm256_set1_epi32(8388607), lo = _mm256_set1_epi32(-8388608);
    const __m256i low_words = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    __m256i st = _mm256_setr_epi64x(rv.line1, rv.line2, ec.sb, ec.sa);
    for (uint32_t t = 0; t < n; ++t) {
        (stages.step(t, 0), ...);
        auto* at = reinterpret_cast<__m128i*>(terms[t]);
        const __m256i p = _mm256_cvtepi32_epi64(_mm_load_si128(at));
        const __m256i s = _mm256_add_epi32(_mm256_srli_epi64(_mm256_mul_epi32(c, st), 12), p);
        _mm_store_si128(at, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(s, low_words)));
        st = _mm256_max_epi32(_mm256_min_epi32(s, hi), lo);
    }
    for (uint32_t t = 0; t < n; ++t) {
        rv.p1[t] = terms[t][0];
        rv.p2[t] = terms[t][1];
        ec.state_b[t] = clip_run(terms[t][2]);
        ec.state_a[t] = clip_run(terms[t][3]);
    }
    alignas(32) int32_t last[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(last), st);
    rv.line1 = last[0];
    rv.line2 = last[2];
    ec.sb = last[4];
    ec.sa = last[6];
}
#endif

// The sample-by-sample part of a reverb and an echo on rows with the stages given.
template <typename... Stages>
[[gnu::always_inline]] inline void pole_pass(const Fx& f, uint32_t n, ReverbRows& rv, EchoRows& ec,
                                             Stages&... stages) {
#if defined(__x86_64__)
    if (kCpuHasAvx2) {
        pole_lanes_avx2(rv, ec, n, stages...);
        (stages.finish(), ...);
        rv.finish();
        ec.finish();
        return;
    }
#endif
    serial_pass(f, n, stages..., rv, ec);
}

// One run of an effect: the 16 input rows, the CD-DA rows X0 and X1 (scaled by 256), the
// output rows (only those the effect names are written).
struct Run {
    const int32_t* in[16];
    const int32_t* x0;
    const int32_t* x1;
    int32_t* out[16];
    uint32_t n;
};

// g_i = clip(C[5 + i]·in_i) for i below count.
[[gnu::always_inline]] inline void input_gains(const Fx& f, const Run& r, int count, Row* g) {
    for (int i = 0; i < count; ++i) scaled(f, 5 + i, r.in[i], g[i], r.n);
}

// The stage types of a ring pass: rows where its accesses are apart, else sample by sample.
struct RowStages {
    using EchoStage = EchoRows;
    using ReverbStage = ReverbRows;
};
struct StepStages {
    using EchoStage = Echo;
    using ReverbStage = Reverb;
};

template <typename Fn>
[[gnu::always_inline]] inline void ring_pass(const Fx& f, uint32_t n, const RingUse& use, Fn&& fn) {
    if (ring_apart(use, f.mask, n))
        fn(RowStages{});
    else
        fn(StepStages{});
}

[[gnu::always_inline]] inline RingUse echo_use(const Fx& f, const EchoTaps& k) {
    RingUse u;
    use_echo(u, f, k);
    return u;
}

[[gnu::always_inline]] inline RingUse reverb_echo_use(const Fx& f, const ReverbTaps& a,
                                                      const EchoTaps& k) {
    RingUse u;
    use_reverb(u, f, a);
    use_echo(u, f, k);
    return u;
}

[[gnu::always_inline]] inline void effect_echo_lowpass(Fx& f, const Run& r) {
    constexpr EchoTaps kEcho{8, 6, 7, 9, 0, 10, 11, 0, 1, 2};
    const uint32_t n = r.n;
    Row x, lx, lp, e0, e1;
    scaled(f, 5, r.in[0], x, n);
    scaled(f, 14, r.in[1], lx, n);
    ring_pass(
        f, n, echo_use(f, kEcho), [&](auto stages) __attribute__((always_inline)) {
            typename decltype(stages)::EchoStage echo(f, kEcho, x, n);
            Biquad lowpass(f, f.state.lowpass, 15, lx, lp, n);
            serial_pass(f, n, echo, lowpass);
            echo.outputs(e0, e1, n);
        });
    output(f, 12, e0, r.out[0], n);
    output(f, 13, e1, r.out[1], n);
    output(f, 20, lp, r.out[2], n);
}

[[gnu::always_inline]] inline void effect_race_matrix(Fx& f, const Run& r) {
    constexpr EchoTaps kEcho{47, 45, 46, 48, 0, 49, 50, 0, 1, 2};
    const uint32_t n = r.n;
    Row g[5], rows[4], p[3], q[3], o, e0, e1;
    input_gains(f, r, 5, g);
    for (int k = 0; k < 4; ++k) {
        // M_k = C[11 + k]·g0 + C[15 + k]·g1 + C[19 + k]·g2 + C[23 + k]·g3, then its limit.
        const int32_t c0 = f.c[11 + k], c1 = f.c[15 + k], c2 = f.c[19 + k], c3 = f.c[23 + k];
        for (uint32_t t = 0; t < n; ++t)
            rows[k][t] = clip_run(mul_c(c0, g[0][t]) + mul_c(c1, g[1][t]) + mul_c(c2, g[2][t]) +
                                  mul_c(c3, g[3][t]));
    }
    ring_pass(
        f, n, echo_use(f, kEcho), [&](auto stages) __attribute__((always_inline)) {
            AudxTwoPoleState* tp = f.state.two_pole;
            TwoPole p0(f, tp[0], 27, rows[0], p[0], n);
            TwoPole<true> p1(f, tp[1], 30, p[0], p[1], n), p2(f, tp[2], 33, p[1], p[2], n);
            TwoPole q0(f, tp[3], 36, rows[3], q[0], n);
            TwoPole<true> q1(f, tp[4], 39, q[0], q[1], n), q2(f, tp[5], 42, q[1], q[2], n);
            typename decltype(stages)::EchoStage echo(f, kEcho, g[4], n);
            serial_pass(f, n, p0, p1, p2, q0, q1, q2, echo);
            echo.outputs(e0, e1, n);
        });
    const int32_t c0 = f.c[0];
    for (uint32_t t = 0; t < n; ++t) {
        rows[1][t] = clip_run(mul_c(c0, rows[1][t]) + mul_c(c0, p[2][t])); // L
        rows[2][t] = clip_run(mul_c(c0, rows[2][t]) + mul_c(c0, q[2][t])); // R
    }
    audx_overdrive(f, 10, r.in[5], 51, 52, o, n);
    output(f, 53, rows[1], r.out[0], n);
    output(f, 54, rows[2], r.out[1], n);
    output(f, 55, e0, r.out[2], n);
    output(f, 56, e1, r.out[3], n);
    output(f, 57, o, r.out[4], n);
}

[[gnu::always_inline]] inline void effect_race_mix(Fx& f, const Run& r) {
    constexpr EchoTaps kEcho{17, 15, 16, 18, 0, 19, 20, 0, 1, 2};
    const uint32_t n = r.n;
    Row g[5], s, o, e0, e1;
    input_gains(f, r, 5, g);
    mixed(f, 11, {g[0], g[1], g[2], g[3]}, s, n);
    ring_pass(
        f, n, echo_use(f, kEcho), [&](auto stages) __attribute__((always_inline)) {
            typename decltype(stages)::EchoStage echo(f, kEcho, g[4], n);
            serial_pass(f, n, echo);
            echo.outputs(e0, e1, n);
        });
    audx_overdrive(f, 10, r.in[5], 21, 22, o, n);
    output(f, 23, s, r.out[0], n);
    output(f, 24, s, r.out[1], n);
    output(f, 25, e0, r.out[2], n);
    output(f, 26, e1, r.out[3], n);
    output(f, 27, o, r.out[4], n);
}

[[gnu::always_inline]] inline void effect_echo_overdrive(Fx& f, const Run& r) {
    constexpr EchoTaps kEcho{9, 7, 8, 10, 0, 11, 12, 0, 1, 2};
    const uint32_t n = r.n;
    Row x, o, e0, e1;
    scaled(f, 6, r.in[0], x, n);
    ring_pass(
        f, n, echo_use(f, kEcho), [&](auto stages) __attribute__((always_inline)) {
            typename decltype(stages)::EchoStage echo(f, kEcho, x, n);
            serial_pass(f, n, echo);
            echo.outputs(e0, e1, n);
        });
    output(f, 13, e0, r.out[0], n);
    output(f, 14, e1, r.out[1], n);
    audx_overdrive(f, 5, r.in[5], 15, 16, o, n);
    output(f, 17, o, r.out[4], n);
}

[[gnu::always_inline]] inline void effect_belvane_race(Fx& f, const Run& r) {
    constexpr ReverbGains kReverb{26, 22, 34, 35};
    constexpr EchoTaps kEcho{55, 53, 54, 56, 0, 57, 58, 10, 11, 12};
    const uint32_t n = r.n;
    Row g[4], v0, v1, fl, b1, b2, r0, r1, e0, e1;
    input_gains(f, r, 4, g);
    mixed(f, 11, {g[0], g[1]}, v0, n);
    mixed(f, 13, {g[0], g[1], g[2], g[3]}, v1, n);
    AudxFilterState* bq = f.state.biquad;
    if (ring_apart(reverb_echo_use(f, kReverbA, kEcho), f.mask, n)) {
        // Section 2 reads section 1's whole run, so it joins the ring pass; the echo reads
        // its input (section 2's result) only when it finishes, after section 2 has.
        {
            Biquad f0(f, bq[0], 17, v0, fl, n), f1(f, bq[1], 36, v1, b1, n);
            serial_pass(f, n, f0, f1);
        }
        Biquad f2(f, bq[2], 48, b1, b2, n);
        ReverbRows reverb(f, kReverbA, kReverb, fl, n);
        EchoRows echo(f, kEcho, b2, n);
        pole_pass(f, n, reverb, echo, f2);
        reverb.outputs(r0, r1, n);
        echo.outputs(e0, e1, n);
    } else {
        {
            Biquad f0(f, bq[0], 17, v0, fl, n), f1(f, bq[1], 36, v1, b1, n);
            Biquad<true> f2(f, bq[2], 48, b1, b2, n);
            serial_pass(f, n, f0, f1, f2);
        }
        Reverb reverb(f, kReverbA, kReverb, fl, n);
        Echo echo(f, kEcho, b2, n);
        serial_pass(f, n, reverb, echo);
        reverb.outputs(r0, r1, n);
        echo.outputs(e0, e1, n);
    }
    output(f, 41, r0, r.out[0], n);
    output(f, 42, r1, r.out[1], n);
    output(f, 43, g[1], r.out[4], n);
    output(f, 44, g[2], r.out[5], n);
    scaled(f, 9, r.x0, v0, n);
    output(f, 45, v0, r.out[14], n);
    scaled(f, 10, r.x1, v0, n);
    output(f, 46, v0, r.out[15], n);
    output(f, 47, fl, r.out[6], n);
    output(f, 59, b1, r.out[7], n);
    output(f, 60, e0, r.out[2], n);
    output(f, 61, e1, r.out[3], n);
}

[[gnu::always_inline]] inline void effect_belvane_select(Fx& f, const Run& r) {
    constexpr ReverbGains kReverb{38, 34, 46, 47};
    constexpr EchoTaps kEcho{54, 52, 53, 55, 0, 56, 57, 10, 11, 12};
    const uint32_t n = r.n;
    Row v[4], fs[4], m, r0, r1, e0, e1;
    scaled(f, 5, r.in[0], v[0], n);
    scaled(f, 6, r.in[2], v[1], n);
    scaled(f, 7, r.in[3], v[2], n);
    scaled(f, 8, r.in[1], v[3], n);
    {
        AudxFilterState* bq = f.state.biquad;
        Biquad f0(f, bq[0], 11, v[0], fs[0], n), f1(f, bq[1], 16, v[1], fs[1], n);
        Biquad f2(f, bq[2], 21, v[2], fs[2], n), f3(f, bq[3], 26, v[3], fs[3], n);
        serial_pass(f, n, f0, f1, f2, f3);
    }
    mixed(f, 31, {fs[0], fs[1], fs[2]}, m, n);
    ring_pass(
        f, n, reverb_echo_use(f, kReverbA, kEcho), [&](auto stages) __attribute__((always_inline)) {
            typename decltype(stages)::ReverbStage reverb(f, kReverbA, kReverb, m, n);
            typename decltype(stages)::EchoStage echo(f, kEcho, fs[3], n);
            serial_pass(f, n, reverb, echo);
            reverb.outputs(r0, r1, n);
            echo.outputs(e0, e1, n);
        });
    output(f, 48, r0, r.out[0], n);
    output(f, 49, r1, r.out[1], n);
    scaled(f, 9, r.x0, m, n);
    output(f, 50, m, r.out[14], n);
    scaled(f, 10, r.x1, m, n);
    output(f, 51, m, r.out[15], n);
    output(f, 58, e0, r.out[2], n);
    output(f, 59, e1, r.out[3], n);
}

[[gnu::always_inline]] inline void effect_belvane_name_entry(Fx& f, const Run& r) {
    constexpr EchoTaps kEcho{26, 24, 25, 27, 0, 28, 29, 0, 1, 2};
    constexpr ReverbTaps kReverbTaps{3, 6, 4, 7, 5, 10, 8, 11, 9, 12};
    constexpr ReverbGains kReverb{34, 30, 42, 43};
    const uint32_t n = r.n;
    Row g[4], x0, x1, v, fl, mix, r0, r1, e0, e1, b1, b2;
    input_gains(f, r, 4, g);
    scaled(f, 9, r.x0, x0, n);
    scaled(f, 10, r.x1, x1, n);
    mixed(f, 11, {g[0], g[1]}, v, n);
    mixed(f, 13, {g[0], g[1], g[2], g[3], x0, x1}, mix, n);
    {
        Biquad f0(f, f.state.biquad[0], 19, v, fl, n);
        serial_pass(f, n, f0);
    }
    // The echo's step comes before the reverb's in every sample.
    ring_pass(
        f, n,
        reverb_echo_use(f, kReverbTaps, kEcho), [&](auto stages) __attribute__((always_inline)) {
            typename decltype(stages)::EchoStage echo(f, kEcho, mix, n);
            typename decltype(stages)::ReverbStage reverb(f, kReverbTaps, kReverb, fl, n);
            serial_pass(f, n, echo, reverb);
            echo.outputs(e0, e1, n);
            reverb.outputs(r0, r1, n);
        });
    {
        Biquad f1(f, f.state.biquad[1], 44, e0, b1, n), f2(f, f.state.biquad[2], 49, e1, b2, n);
        serial_pass(f, n, f1, f2);
    }
    output(f, 54, b1, r.out[2], n);
    output(f, 55, b2, r.out[3], n);
    output(f, 56, r1, r.out[1], n);
    output(f, 57, g[1], r.out[4], n);
    output(f, 58, g[2], r.out[5], n);
    output(f, 59, r0, r.out[0], n);
    output(f, 60, x0, r.out[14], n);
    output(f, 61, x1, r.out[15], n);
}

[[gnu::always_inline]] inline void effect_belvane_music(Fx& f, const Run& r) {
    constexpr ReverbGains kReverb{15, 11, 23, 24};
    constexpr EchoTaps kEcho{35, 33, 34, 36, 0, 37, 38, 10, 11, 12};
    const uint32_t n = r.n;
    Row v[4], fs[4], r0, r1, e0, e1;
    scaled(f, 5, r.in[0], v[0], n);
    scaled(f, 27, r.in[1], v[1], n);
    scaled(f, 41, r.in[2], v[2], n);
    scaled(f, 48, r.in[3], v[3], n);
    {
        AudxFilterState* bq = f.state.biquad;
        Biquad f0(f, bq[0], 6, v[0], fs[0], n), f1(f, bq[1], 28, v[1], fs[1], n);
        Biquad f2(f, bq[2], 42, v[2], fs[2], n), f3(f, bq[3], 49, v[3], fs[3], n);
        serial_pass(f, n, f0, f1, f2, f3);
    }
    ring_pass(
        f, n, reverb_echo_use(f, kReverbA, kEcho), [&](auto stages) __attribute__((always_inline)) {
            typename decltype(stages)::ReverbStage reverb(f, kReverbA, kReverb, fs[0], n);
            typename decltype(stages)::EchoStage echo(f, kEcho, fs[1], n);
            serial_pass(f, n, reverb, echo);
            reverb.outputs(r0, r1, n);
            echo.outputs(e0, e1, n);
        });
    output(f, 25, r0, r.out[0], n);
    output(f, 26, r1, r.out[1], n);
    output(f, 39, e0, r.out[2], n);
    output(f, 40, e1, r.out[3], n);
    output(f, 47, fs[2], r.out[4], n);
    output(f, 54, fs[3], r.out[5], n);
    scaled(f, 55, r.x0, v[0], n);
    output(f, 56, v[0], r.out[14], n);
    scaled(f, 57, r.x1, v[0], n);
    output(f, 58, v[0], r.out[15], n);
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

// n steps of the state's effect in runs of up to kRun samples. Built twice, for processors
// with AVX2 and for the others (the stages inline into each), and chosen when the program
// loads.
__attribute__((target_clones("avx2", "default"))) void
run_effect(AudxEffectState& state, const int32_t* inputs, size_t stride, const int32_t* cdda,
           int32_t* outputs, uint32_t n) {
    Fx f(state);
    Row x0, x1;
    for (uint32_t t0 = 0; t0 < n; t0 += kRun) {
        Run r;
        r.n = std::min(kRun, n - t0);
        for (uint32_t k = 0; k < 16; ++k) {
            r.in[k] = inputs + k * stride + t0;
            r.out[k] = outputs + k * stride + t0;
        }
        if (cdda) {
            const int32_t* __restrict pair = cdda + 2 * size_t{t0};
            for (size_t t = 0; t < r.n; ++t) {
                x0[t] = pair[2 * t];
                x1[t] = pair[2 * t + 1];
            }
        } else {
            std::fill_n(x0, r.n, 0);
            std::fill_n(x1, r.n, 0);
        }
        r.x0 = x0;
        r.x1 = x1;
        f.pos = state.position;
        switch (state.kind) {
        case AudxDspEffect::EchoLowpass: effect_echo_lowpass(f, r); break;
        case AudxDspEffect::RaceMatrix: effect_race_matrix(f, r); break;
        case AudxDspEffect::RaceMix: effect_race_mix(f, r); break;
        case AudxDspEffect::EchoOverdrive: effect_echo_overdrive(f, r); break;
        case AudxDspEffect::BelvaneRace: effect_belvane_race(f, r); break;
        case AudxDspEffect::BelvaneSelect: effect_belvane_select(f, r); break;
        case AudxDspEffect::BelvaneNameEntry: effect_belvane_name_entry(f, r); break;
        case AudxDspEffect::BelvaneMusic: effect_belvane_music(f, r); break;
        default: return;
        }
        state.position -= r.n;
    }
}

// The outputs each effect writes (bit k: output k); 14 and 15 carry the CD-DA pair.
constexpr uint32_t kEffectOutputs[9] = {0, 0x07, 0x1F, 0x1F, 0x13, 0xC0FF, 0xC00F, 0xC03F, 0xC03F};

} // namespace

uint32_t audx_dsp_effect_block(AudxEffectState& state, const uint8_t* regs, const int32_t* inputs,
                               size_t stride, const int32_t* cdda, int32_t* outputs, uint32_t n) {
    if (state.kind == AudxDspEffect::None || state.kind >= AudxDspEffect::Unknown) return 0;
    if (state.ring.size() != kAudxRingEntries) return 0; // a moved-from state has no ring
    const uint32_t len =
        (((uint32_t{regs[kAudxRingLengthWord]} << 8) | regs[kAudxRingLengthWord + 1]) >> 7) & 3;
    state.mask = (0x2000u << len) - 1;
    refresh_params(state, regs);
    run_effect(state, inputs, stride, cdda, outputs, n);
    return kEffectOutputs[static_cast<uint32_t>(state.kind)];
}

void audx_dsp_effect(AudxEffectState& state, const uint8_t* regs, const int32_t* inputs,
                     int32_t* outputs, const int32_t* cdda) {
    std::fill(outputs, outputs + 16, 0);
    audx_dsp_effect_block(state, regs, inputs, 1, cdda, outputs, 1);
}

} // namespace kel::vtr
