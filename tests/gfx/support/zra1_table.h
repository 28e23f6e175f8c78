// Builds ZRA1 VRAM images with command tables for the walker and zra1 pass tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace gfx_test {

struct Zra1Command {
    uint16_t control = 0;
    uint16_t link = 0;
    uint16_t drawMode = 0;
    uint16_t colour = 0;
    uint16_t texture = 0; // units of 8 bytes
    uint8_t width8 = 0;   // units of 8 dots
    uint8_t height = 0;
    int16_t v[8] = {};    // XA, YA, XB, YB, XC, YC, XD, YD (stored as 13-bit words)
    uint16_t gouraud = 0; // units of 8 bytes
};

class Zra1Table {
  public:
    Zra1Table() : vram(0x80000, 0) {}
    // Writes a command at slot (32-byte units) and returns its slot.
    uint32_t put(uint32_t slot, const Zra1Command& c);
    // Appends a command after the last one put and returns its slot.
    uint32_t add(const Zra1Command& c) { return put(next_, c); }
    void end() { be16(next_ * 32, 0x8000); }
    void be16(uint32_t address, uint16_t value) {
        vram[address] = uint8_t(value >> 8);
        vram[address + 1] = uint8_t(value);
    }
    void bytes(uint32_t address, std::initializer_list<uint8_t> b) {
        for (uint8_t x : b) vram[address++] = x;
    }
    std::vector<uint8_t> vram;

  private:
    uint32_t next_ = 0;
};

inline Zra1Command sprite(int16_t x, int16_t y, uint8_t width8, uint8_t height, uint16_t texture,
                          uint16_t mode, uint16_t colour = 0) {
    Zra1Command c;
    c.control = 0;
    c.drawMode = mode;
    c.colour = colour;
    c.texture = texture;
    c.width8 = width8;
    c.height = height;
    c.v[0] = x;
    c.v[1] = y;
    return c;
}

inline Zra1Command quad(uint16_t code, std::initializer_list<int16_t> xy, uint16_t mode,
                        uint16_t colour) {
    Zra1Command c;
    c.control = code;
    c.drawMode = mode;
    c.colour = colour;
    int i = 0;
    for (int16_t v : xy) c.v[i++] = v;
    return c;
}

} // namespace gfx_test
