// Short names for the machine's accessors in the carried-over module files: big-endian
// 8-, 16- and 32-bit reads and writes of console memory.
#pragma once

#include "vtr/machine.h"

#include <cstdint>

namespace kel::vtr::mem {

inline uint8_t rd8(uint32_t a) {
    return machine()->read8(a);
}
inline uint16_t rd16(uint32_t a) {
    return machine()->read16(a);
}
inline uint32_t rd32(uint32_t a) {
    return machine()->read32(a);
}
inline void wr8(uint32_t a, uint8_t v) {
    machine()->write8(a, v);
}
inline void wr16(uint32_t a, uint16_t v) {
    machine()->write16(a, v);
}
inline void wr32(uint32_t a, uint32_t v) {
    machine()->write32(a, v);
}

} // namespace kel::vtr::mem
