// The controller library. Its reads and the work-area reset are still to be
// carried over and are reached through the port map.
#include "port/mod_06039250.h"

#include "port/thunks.h"
#include "vtr/machine.h"

namespace kel::vtr {

// ---- Peripheral start-up ----

namespace {

constexpr uint32_t kStartRead = 0x0603A766;
constexpr uint32_t kResetWorkArea = 0x0603A6C0;
constexpr uint32_t kControllerRead = 0x0603A72C;

} // namespace

uint32_t f_0603950c(uint32_t mode, uint32_t ports, uint32_t format, uint32_t size, uint32_t buffer,
                    uint32_t skip) {
    Machine& m = *machine();
    for (uint32_t a : {0x20100079u, 0x2010007Bu, 0x2010007Fu, 0x2010007Du}) m.write8(a, 0);
    m.call(m.read32(0x06000300), 0x47, 0x0603990E, 0);
    m.call(m.read32(0x06000344), 0xFFFFFF7F, 0, 0);
    const uint8_t modeByte = static_cast<uint8_t>(mode);
    m.write8(0x060A4CAA, modeByte);
    if (modeByte != 0) {
        if (modeByte == 1) {
            m.write8(0x06063602, 0);
            m.write8(0x06063603, 8);
        } else if (modeByte == 2) {
            m.write8(0x06063602, 1);
            m.write8(0x06063603, 8);
            m.write8(0x060A4CD8, 0);
        }
        const uint8_t sizeByte = static_cast<uint8_t>(size);
        m.write8(0x060A4CAB, static_cast<uint8_t>(skip));
        m.write32(0x060A4CB0, buffer);
        m.write32(0x060A4CB8, 0);
        if (sizeByte > 15) m.write8(0x06063603, static_cast<uint8_t>(m.read8(0x06063603) | 0x50));
        m.write32(0x060A4CE8, 0x060A4CD9);
        m.write32(0x060A4C98, 0x060A4CE0);
        m.write32(0x060A4CBC, buffer);
        const uint32_t n = ports & 0xFFFF;
        uint32_t first = 0, second = 0;
        bool set = true;
        switch (static_cast<uint8_t>(format)) {
        case 0:
        case 226:
            first = 6 * n;
            second = 12 * n;
            break;
        case 16:
        case 32:
            first = 18 * n;
            second = 36 * n;
            break;
        case 48:
            first = 10 * n;
            second = 20 * n;
            break;
        case 225:
            first = 3 * n;
            second = 6 * n;
            break;
        case 255:
            first = n * (sizeByte + 1u);
            second = 2 * first;
            break;
        default: set = false; break;
        }
        if (set) {
            m.write32(0x060A4CC0, buffer + first);
            m.write32(0x060A4CC8, buffer + second);
        }
        m.write32(0x060A4CB4, 0);
        m.write16(0x060A4CAC, static_cast<uint16_t>(n));
        m.write8(0x060A4CAE, sizeByte);
        m.write8(0x060A4CAF, static_cast<uint8_t>(format));
        m.call(kStartRead, 0, 0, 0);
        const uint32_t oldSecond = m.read32(0x060A4CC0);
        m.write32(0x060A4CC4, oldSecond);
        m.write32(0x060A4CC0, m.read32(0x060A4CBC));
        m.write32(0x060A4CBC, oldSecond);
        m.write32(0x060A4CB4, 0);
        m.call(kStartRead, 0, 0, 0);
        m.call(kResetWorkArea, 0, 0, 0);
    } else {
        m.write8(0x06063602, 1);
        m.write8(0x06063603, 0);
        m.write8(0x060A4CA8, 0);
    }
    return m.call(kControllerRead, 0, 0, 0);
}

uint32_t entry_0603950c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603950c>(r4, r5, r6, r7);
}

} // namespace kel::vtr
