// Sound RAM and register access of the Kovex driver: big-endian, every sound RAM
// address wrapped to 19 bits, every register byte by the byte rule.
#pragma once

#include "vtr/kovex.h"
#include "vtr/sound_system.h"

namespace kel::vtr::kovex {

inline uint8_t u8(const SoundSystem& s, uint32_t a) {
    return s.sound_ram[a & kSoundRamMask];
}
inline int8_t s8(const SoundSystem& s, uint32_t a) {
    return static_cast<int8_t>(u8(s, a));
}
inline uint16_t u16(const SoundSystem& s, uint32_t a) {
    return static_cast<uint16_t>((u8(s, a) << 8) | u8(s, a + 1));
}
inline int16_t s16(const SoundSystem& s, uint32_t a) {
    return static_cast<int16_t>(u16(s, a));
}
inline uint32_t u32(const SoundSystem& s, uint32_t a) {
    return (uint32_t{u16(s, a)} << 16) | u16(s, a + 2);
}
// The driver runs ahead of the model's rendering within run_sound: before it reads what
// rendering writes or changes what rendering reads, the model catches up.
inline void catch_up(SoundSystem& s) {
    if (s.audx_behind != 0) audx_catch_up(s);
}
// Any sound RAM byte may be a sample some slot reads.
inline void set8(SoundSystem& s, uint32_t a, uint8_t v) {
    uint8_t& b = s.sound_ram[a & kSoundRamMask];
    if (b == v) return;
    catch_up(s);
    b = v;
}
inline void set16(SoundSystem& s, uint32_t a, uint16_t v) {
    set8(s, a, static_cast<uint8_t>(v >> 8));
    set8(s, a + 1, static_cast<uint8_t>(v));
}
inline void set32(SoundSystem& s, uint32_t a, uint32_t v) {
    for (uint32_t i = 0; i < 4; ++i) set8(s, a + i, static_cast<uint8_t>(v >> (24 - 8 * i)));
}
inline void fill(SoundSystem& s, uint32_t from, uint32_t to, uint8_t v) {
    for (uint32_t a = from; a < to; ++a) set8(s, a, v);
}
inline void set_bit(SoundSystem& s, uint32_t a, uint32_t bit) {
    set8(s, a, static_cast<uint8_t>(u8(s, a) | (1u << bit)));
}
inline void clear_bit(SoundSystem& s, uint32_t a, uint32_t bit) {
    set8(s, a, static_cast<uint8_t>(u8(s, a) & ~(1u << bit)));
}
// Sets the bit when failed is true, clears it otherwise; returns failed.
inline bool check_bit(SoundSystem& s, uint32_t a, uint32_t bit, bool failed) {
    if (failed)
        set_bit(s, a, bit);
    else
        clear_bit(s, a, bit);
    return failed;
}
// A signed offset added to an address, wrapping.
inline uint32_t offset(uint32_t base, int32_t by) {
    return base + static_cast<uint32_t>(by);
}

// Registers.
inline uint8_t reg(SoundSystem& s, uint32_t r) {
    if (r >= kAudxEffectOutputs) catch_up(s); // stored by rendering
    return r < kAudxRegisterBytes ? s.audx.regs[r] : 0;
}
inline void reg_byte(SoundSystem& s, uint32_t r, uint8_t v) {
    if (s.audx_behind != 0 && audx_write_matters(s.audx, r, v)) audx_catch_up(s);
    audx_write_byte(s.audx, r, v);
}
inline void reg_word(SoundSystem& s, uint32_t r, uint16_t v) {
    if (r >= kAudxRegisterBytes) return; // as audx_write, which keeps r + 1 from wrapping
    reg_byte(s, r, static_cast<uint8_t>(v >> 8));
    reg_byte(s, r + 1, static_cast<uint8_t>(v));
}
// A byte stored as it stands, without the byte rule.
inline void reg_store(SoundSystem& s, uint32_t r, uint8_t v) {
    if (r >= kAudxRegisterBytes) return;
    if (r >= kAudxEffectOutputs || s.audx.regs[r] != v) catch_up(s);
    s.audx.regs[r] = v;
}
inline void key_execute(SoundSystem& s) {
    catch_up(s);
    audx_key_execute(s.audx);
}
// A slot's play position as rendering has left it at the current sample.
inline uint32_t slot_position(SoundSystem& s, uint32_t slot) {
    catch_up(s);
    return s.audx.slots[slot & 31].position;
}
inline uint8_t slot_reg(SoundSystem& s, uint32_t slot, uint32_t o) {
    return reg(s, 0x20 * (slot & 31) + o);
}
inline void slot_byte(SoundSystem& s, uint32_t slot, uint32_t o, uint8_t v) {
    reg_byte(s, 0x20 * (slot & 31) + o, v);
}
inline void slot_word(SoundSystem& s, uint32_t slot, uint32_t o, uint16_t v) {
    reg_word(s, 0x20 * (slot & 31) + o, v);
}
inline void zero_regs(SoundSystem& s, uint32_t from, uint32_t to) {
    for (uint32_t r = from; r < to; ++r) reg_byte(s, r, 0);
}

// The area map: entry i (0-31) as long as no end marker comes before it.
inline uint32_t area_entry(uint32_t i) {
    return kKovexAreaMap + 8 * i;
}
inline uint32_t area_address(const SoundSystem& s, uint32_t entry) {
    return u32(s, entry) & 0xFFFFF;
}
inline bool area_loaded(const SoundSystem& s, uint32_t entry) {
    return (u8(s, entry + 4) & 0x80) != 0;
}
// The first entry before the end marker whose first byte, masked, equals want; false
// when there is none.
inline bool find_area(const SoundSystem& s, uint8_t mask, uint8_t want, uint32_t& entry) {
    for (uint32_t i = 0; i < 32; ++i) {
        uint32_t e = area_entry(i);
        uint8_t b = u8(s, e);
        if (b & 0x80) return false;
        if ((b & mask) == want) {
            entry = e;
            return true;
        }
    }
    return false;
}

inline bool in_stereo(const SoundSystem& s) {
    return (s.kovex.mono & 0x80) == 0;
}

inline KovexChannel& current_channel(SoundSystem& s) {
    return s.kovex.channels[(s.kovex.channel_word >> 5) & 127];
}

// The voice allocation ring, position i modulo 32.
inline uint16_t& ring_at(SoundSystem& s, uint32_t i) {
    return s.kovex.ring[i & 31];
}

inline uint8_t pending_events(const SoundSystem& s) {
    return static_cast<uint8_t>(s.kovex.event_write - s.kovex.event_read);
}

// Wrapping 32-bit arithmetic on signed values.
inline int32_t wadd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wsub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wmul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t wshl(int32_t a, uint32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << n);
}

} // namespace kel::vtr::kovex
