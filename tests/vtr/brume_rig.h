// A sound system over the synthetic Brume image, started as the ORMA sound-on
// command starts it, with readers of sound RAM and the ring.
#pragma once

#include "fixtures/brume_image.h"
#include "vtr/brume.h"
#include "vtr/brume_seq.h"
#include "vtr/sound_system.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kel::vtr::testing {

using Message = std::array<uint8_t, 4>;

class BrumeRig : public ::testing::Test {
  protected:
    void SetUp() override { detect_sound_driver(sound); }

    // The driver state with its pointers set, for direct calls.
    BrumeDriver& d() {
        sound.brume.sound_ram = ram.data();
        sound.brume.audx = &sound.audx;
        return sound.brume;
    }
    uint8_t u8(uint32_t a) const { return ram[a & 0x7FFFF]; }
    uint16_t u16(uint32_t a) const { return static_cast<uint16_t>((u8(a) << 8) | u8(a + 1)); }
    uint32_t u32(uint32_t a) const { return (uint32_t{u16(a)} << 16) | u16(a + 2); }
    uint8_t reg(uint32_t r) const { return sound.audx.regs[r]; }
    uint16_t reg16(uint32_t r) const { return static_cast<uint16_t>((reg(r) << 8) | reg(r + 1)); }

    // A host request through the mailbox and one main-loop pass.
    void post(uint32_t word) {
        fixtures::put_u32(ram, kBrumeMailbox, word);
        sound_field_tick(sound);
    }
    // A channel message through the ring, processed at once.
    void send(uint8_t status, uint8_t d1, uint8_t d2) {
        brume_queue_message(d(), status, d1, d2);
        while (brume_process_message(d())) {
        }
    }
    void render(uint32_t n) { run_sound(sound, n); }

    uint16_t ring_write() const { return u16(kBrumeRingWrite); }
    // Messages queued since the ring write index was `from`.
    std::vector<Message> queued_since(uint16_t from) const {
        std::vector<Message> out;
        for (uint16_t i = from; i != ring_write(); i = static_cast<uint16_t>(i + 4)) {
            uint32_t e = kBrumeRing + (i & 0x3FF);
            out.push_back({u8(e), u8(e + 1), u8(e + 2), u8(e + 3)});
        }
        return out;
    }

    uint8_t voice_flags(uint32_t v) const { return u8(brume_voice_record(v) + 2); }
    uint8_t voice_stamp(uint32_t v) const { return u8(brume_voice_record(v) + 9); }
    int voices_in_use() const {
        int n = 0;
        for (uint32_t v = 0; v < 32; ++v) n += voice_flags(v) != 0;
        return n;
    }
    uint32_t part(uint32_t p) const { return kBrumeParts + 16 * p; }

    std::vector<uint8_t> ram = fixtures::brume_sound_ram();
    SoundSystem sound{ram.data()};
};

} // namespace kel::vtr::testing
