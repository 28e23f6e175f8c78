/*
 * Encodes a command into its 32-byte slot, high byte first.
 */
#include "zra1_table.h"

namespace gfx_test {

uint32_t Zra1Table::put(uint32_t slot, const Zra1Command& c) {
    const uint32_t a = slot * 32;
    be16(a, c.control);
    be16(a + 2, c.link);
    be16(a + 4, c.drawMode);
    be16(a + 6, c.colour);
    be16(a + 8, c.texture);
    vram[a + 10] = c.width8;
    vram[a + 11] = c.height;
    // Keeps the low 13 bits: -5 becomes 0x1FFB.
    for (int k = 0; k < 8; ++k) be16(a + 12 + 2 * k, uint16_t(c.v[k]) & 0x1FFF);
    be16(a + 28, c.gouraud);
    // Putting an earlier slot moves the append position back too.
    next_ = slot + 1;
    return slot;
}

} // namespace gfx_test
