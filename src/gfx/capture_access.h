// Console reads of the scene capture: words through the machine's accessors, and big-endian
// words of a span the capture took through hostPointer (its bounds checked once).
#pragma once

#include "vtr/machine.h"

#include <cstdint>
#include <cstring>

namespace kel::gfx::capture_access {

// A plain address or a typed console name (read at its own width).
template <class A> inline uint32_t rd32(A a) {
    return vtr::machine()->read32(a);
}
template <class A> inline uint16_t rd16(A a) {
    return vtr::machine()->read16(a);
}

inline int32_t be32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(__builtin_bswap32(v));
}
inline uint16_t be16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return __builtin_bswap16(v);
}

} // namespace kel::gfx::capture_access
