// A sound system over the synthetic Kovex image, started as the ORMA sound-on command
// starts it and with area map image 0 installed, with helpers that post command
// blocks, post events and read sound RAM and registers.
#pragma once

#include "fixtures/brume_image.h"
#include "fixtures/kovex_image.h"
#include "vtr/kovex.h"
#include "vtr/sound_system.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace kel::vtr::testing {

class KovexRig : public ::testing::Test {
  protected:
    void SetUp() override {
        detect_sound_driver(sound);
        command({0x08, 0, 0});
    }

    KovexDriver& k() { return sound.kovex; }
    uint8_t u8(uint32_t a) const { return ram[a & 0x7FFFF]; }
    uint16_t u16(uint32_t a) const { return static_cast<uint16_t>((u8(a) << 8) | u8(a + 1)); }
    uint8_t reg(uint32_t r) const { return sound.audx.regs[r]; }
    uint16_t reg16(uint32_t r) const { return static_cast<uint16_t>((reg(r) << 8) | reg(r + 1)); }
    uint8_t slot(uint32_t s, uint32_t o) const { return reg(0x20 * s + o); }
    uint16_t slot16(uint32_t s, uint32_t o) const { return reg16(0x20 * s + o); }

    // Writes command block b (bytes from byte 0; byte 1 is left 0) and takes the blocks.
    void put_block(uint32_t b, std::initializer_list<uint8_t> bytes) {
        uint32_t at = 0x700 + 16 * b;
        for (uint8_t x : bytes) ram[at++] = x;
    }
    void command(std::initializer_list<uint8_t> bytes) {
        put_block(0, bytes);
        sound_field_tick(sound);
    }
    // One event through command 0x09 (kind, group << 5 | channel, data 1, data 2).
    void event(uint8_t kind, uint8_t target, uint8_t d1, uint8_t d2) {
        command({0x09, 0, kind, target, d1, d2});
    }
    void note_on(uint8_t channel, uint8_t note, uint8_t velocity, uint8_t group = 0) {
        event(1, static_cast<uint8_t>(group << 5 | channel), note, velocity);
    }
    void note_off(uint8_t channel, uint8_t note, uint8_t group = 0) {
        event(0, static_cast<uint8_t>(group << 5 | channel), note, 0);
    }
    void control(uint8_t channel, uint8_t controller, uint8_t value, uint8_t group = 0) {
        event(3, static_cast<uint8_t>(group << 5 | channel), controller, value);
    }
    void program(uint8_t channel, uint8_t p, uint8_t group = 0) {
        event(4, static_cast<uint8_t>(group << 5 | channel), p, 0);
    }
    void timer_ticks(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            kovex_timer_tick(sound);
            kovex_process_events(sound);
        }
    }
    void voice_ticks(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) kovex_voice_tick(sound);
    }
    // Slots of voices in use, oldest first.
    std::vector<uint32_t> in_use() {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 32u - k().free_count; ++i)
            out.push_back(k().ring[(k().release_cursor + i) & 31] >> 6);
        return out;
    }

    std::vector<uint8_t> ram = fixtures::kovex_sound_ram();
    SoundSystem sound{ram.data()};
};

} // namespace kel::vtr::testing
