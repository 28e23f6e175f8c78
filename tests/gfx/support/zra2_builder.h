// Builds ZRA2 register blocks, VRAM, colour RAM and sprite layers for the zra2 pass tests.
#pragma once

#include "gfx/renderer.h"

#include <cstdint>
#include <vector>

namespace gfx_test {

struct Zra2Scene {
    std::vector<uint8_t> regs = std::vector<uint8_t>(288, 0);
    std::vector<uint8_t> vram = std::vector<uint8_t>(0x80000, 0);
    std::vector<uint8_t> cram = std::vector<uint8_t>(4096, 0);
    std::vector<uint16_t> sprite; // 512 x 256 when used

    uint16_t get(uint32_t o) const { return uint16_t(regs[o] << 8 | regs[o + 1]); }
    void set(uint32_t o, uint16_t v) {
        regs[o] = uint8_t(v >> 8);
        regs[o + 1] = uint8_t(v);
    }
    // Sets bits low..low+count-1 of register o to v.
    void field(uint32_t o, int low, int count, uint32_t v) {
        const uint32_t mask = ((1u << count) - 1) << low;
        set(o, uint16_t((get(o) & ~mask) | ((v << low) & mask)));
    }
    void vram16(uint32_t a, uint16_t v) {
        vram[a & 0x7FFFF] = uint8_t(v >> 8);
        vram[(a + 1) & 0x7FFFF] = uint8_t(v);
    }
    void vram32(uint32_t a, uint32_t v) {
        vram16(a, uint16_t(v >> 16));
        vram16(a + 2, uint16_t(v));
    }
    void cram16(uint32_t a, uint16_t v) {
        cram[a & 0xFFF] = uint8_t(v >> 8);
        cram[(a + 1) & 0xFFF] = uint8_t(v);
    }
    // Display on (R(0x00) bit 15), TV mode byte.
    void display(uint8_t tvMode) { set(0, uint16_t(0x8000 | tvMode)); }
    // Fills VRAM, colour RAM (and the sprite layer when asked) with a seeded pattern.
    void randomise(uint32_t seed, bool withSprite);

    kel::gfx::DisplayState state() const {
        return {regs.data(), vram.data(), cram.data(), sprite.empty() ? nullptr : sprite.data()};
    }
};

} // namespace gfx_test
