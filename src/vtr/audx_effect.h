// Native stand-ins for the AUDX DSP programs: the program bytes are identified by
// their FNV-1a-64 hash and one of eight integer effects on signed 24-bit values
// runs in place of the program, taking its gains, filter coefficients and delay
// addresses from the coefficient and address registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace kel::vtr {

// The recognised program.
enum class AudxDspEffect : uint8_t {
    None = 0,             // all program bytes zero
    EchoLowpass = 1,      // echo with a low-pass side path
    RaceMatrix = 2,       // 4 x 4 matrix with filter chains, echo, overdrive
    RaceMix = 3,          // mix, echo, overdrive
    EchoOverdrive = 4,    // echo and overdrive
    BelvaneRace = 5,      // the game's race program
    BelvaneSelect = 6,    // the game's select-screen program
    BelvaneNameEntry = 7, // the game's name-entry program
    BelvaneMusic = 8,     // the game's music program
    Unknown = 9,          // any other program: no effect output
};

// The name the sound command prints for an effect kind ("unknown" for values above 9).
const char* audx_effect_name(AudxDspEffect kind);

// Register file layout used by the effects.
inline constexpr uint32_t kAudxCoefficients = 0x700; // 64 signed words
inline constexpr uint32_t kAudxAddresses = 0x780;    // 32 unsigned words
inline constexpr uint32_t kAudxProgram = 0x800;      // 1024 program bytes
inline constexpr uint32_t kAudxProgramBytes = 0x400;
inline constexpr uint32_t kAudxRingLengthWord = 0x402; // bits 8-7: ring length 8192 << n
inline constexpr uint32_t kAudxRingEntries = 65536;

// Allocator for the delay ring: 32-byte aligned storage.
template <typename T> struct AudxAlignedAllocator {
    using value_type = T;
    AudxAlignedAllocator() = default;
    template <typename U> AudxAlignedAllocator(const AudxAlignedAllocator<U>&) {}
    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{32}));
    }
    void deallocate(T* p, std::size_t) { ::operator delete (p, std::align_val_t{32}); }
    template <typename U> bool operator==(const AudxAlignedAllocator<U>&) const { return true; }
};

struct AudxFilterState {
    int32_t x1 = 0;
    int32_t x2 = 0;
    int32_t y1 = 0;
    int32_t y2 = 0;
};

struct AudxTwoPoleState {
    int32_t y1 = 0;
    int32_t y2 = 0;
};

// Running state of the native effect. A value: copies carry the whole ring.
struct AudxEffectState {
    AudxEffectState();

    AudxDspEffect kind = AudxDspEffect::None;
    std::vector<int32_t, AudxAlignedAllocator<int32_t>> ring; // 65,536 entries, allocated once
    uint32_t mask = 0x1FFF;  // (0x2000 << n) - 1, n from register word 0x402
    uint32_t position = 0;   // decreases by one after every sample in which an effect ran
    int32_t echo_b = 0;      // one-pole state of the echo's first tap
    int32_t echo_a = 0;      // one-pole state of the echo's second tap
    AudxFilterState lowpass; // the low-pass section of effect 1
    AudxTwoPoleState two_pole[6];
    AudxFilterState biquad[4];
    int32_t line1 = 0; // one-pole states of the reverb's two recirculating lines
    int32_t line2 = 0;

    // The coefficient and address registers decoded; derived state, rebuilt whenever
    // the register bytes 0x700-0x7BF differ from the ones they came from.
    uint64_t param_raw[24] = {};
    uint8_t params_valid = 0;
    int32_t coefficient[64] = {}; // 13-bit signed
    uint32_t address[32] = {};
};

// Kind None, ring and every filter state zero; the mask keeps its value.
void audx_effect_reset(AudxEffectState& state);

// FNV-1a 64-bit over the bytes.
uint64_t audx_fnv1a64(const uint8_t* bytes, size_t count);

// The effect kind of a program hash (Unknown for an unlisted hash).
AudxDspEffect audx_effect_for_hash(uint64_t hash);

// The effect kind of the 1024 program bytes: None when all are zero, else by hash.
AudxDspEffect audx_effect_for_program(const uint8_t* program);

// Signed 24-bit limit. Values rarely need limiting, so the test is a predictable branch
// that keeps the limit off the effects' dependency chains.
inline int64_t audx_clip24(int64_t v) {
    if (static_cast<uint64_t>(v) + 8388608u <= 0xFFFFFFu) [[likely]]
        return v;
    return v < 0 ? -8388608 : 8388607;
}

// One effect step. regs is the register file (at least 0x800 bytes); inputs are the
// 16 mix inputs (already limited to 24 bits); cdda is the CD-DA pair scaled by 256,
// or null for none. Clears the 16 outputs; kinds 1 to 8 run and move the ring position.
void audx_dsp_effect(AudxEffectState& state, const uint8_t* regs, const int32_t* inputs,
                     int32_t* outputs, const int32_t* cdda);

// n effect steps with the registers as they stand: input k of step t at
// inputs[k * stride + t], output k at outputs[k * stride + t], the CD-DA pair of step t
// (scaled by 256) at cdda[2 * t] and cdda[2 * t + 1] (null: none). Writes only the
// outputs the kind produces and returns their mask (bit k: output k); the others are 0.
// Kinds None and Unknown produce none and leave the ring position.
uint32_t audx_dsp_effect_block(AudxEffectState& state, const uint8_t* regs, const int32_t* inputs,
                               size_t stride, const int32_t* cdda, int32_t* outputs, uint32_t n);

} // namespace kel::vtr
