/*
 * Fills the scene's memories from a xorshift generator, so equal seeds give equal scenes.
 */
#include "zra2_builder.h"

namespace gfx_test {

void Zra2Scene::randomise(uint32_t seed, bool withSprite) {
    uint32_t s = seed * 2654435761u + 12345;
    const auto next = [&] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    for (auto& b : vram) b = uint8_t(next() >> 7);
    for (auto& b : cram) b = uint8_t(next() >> 9);
    // Drawn last, so asking for sprites leaves the seed's VRAM and colour RAM unchanged.
    if (withSprite) {
        sprite.assign(512 * 256, 0);
        for (auto& d : sprite) {
            const uint32_t r = next();
            d = (r & 7) == 0 ? 0 : uint16_t(r >> 11);
        }
    }
}

} // namespace gfx_test
