// Arbitrary bytes as a Kovex driver image, run for a bounded number of fields with
// command blocks posted: no crash, no access outside sound RAM or the register file,
// no hang, no undefined behaviour.
//
// Input: a flags byte, the body, then eight 14-byte command blocks (bytes 0 and 2-14
// of a block; byte 1 is left 0). Flags bits 1-0 choose the driver text ("Kovex ",
// "Ver1.40-c<KOVEX>", "Ver1.00" or none), bit 2 turns mono output on at field 4, bit 3
// the handshake mode (the host grants every second field), bit 4 copies the body to
// sound RAM 0 as a whole image; otherwise the body's 4 KB slices become a tone bank
// (0x20000), a sequence block (0x30000), an effect program (0x38000) and the stream
// blocks (0x7F000) of an area map that the harness installs first.
#include "vtr/kovex.h"
#include "vtr/sound_system.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace kel::vtr;

namespace {

constexpr int kFields = 12;
constexpr size_t kBlockBytes = 14;
constexpr size_t kPostBytes = 8 * kBlockBytes;

void put32(std::vector<uint8_t>& ram, uint32_t at, uint32_t v) {
    sound_ram_write32(ram.data(), at, v);
}

void area_map(std::vector<uint8_t>& ram) {
    const uint32_t m = kKovexMapImages;
    const uint32_t entries[4][2] = {{0x00020000, 0x80000000},
                                    {0x10030000, 0x80000000},
                                    {0x21038000, 0x80000000},
                                    {0x30060000, 0x8000D040}};
    for (uint32_t i = 0; i < 4; ++i) {
        put32(ram, m + 8 * i, entries[i][0]);
        put32(ram, m + 8 * i + 4, entries[i][1]);
    }
    ram[m + 32] = 0x80;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + kPostBytes) return 0;
    static std::vector<uint8_t> ram(kSoundRamSize);
    std::fill(ram.begin(), ram.end(), 0);
    const uint8_t flags = data[0];
    const uint8_t* body = data + 1;
    const size_t length = size - 1 - kPostBytes;
    const uint8_t* posts = data + size - kPostBytes;
    const bool whole = (flags & 0x10) != 0;
    if (whole) {
        std::memcpy(ram.data(), body, std::min<size_t>(length, kSoundRamSize));
    } else {
        const uint32_t slices[4] = {0x20000, 0x30000, 0x38000, 0x7F000};
        for (size_t i = 0; i < 4 && 0x1000 * i < length; ++i)
            std::memcpy(ram.data() + slices[i], body + 0x1000 * i,
                        std::min<size_t>(length - 0x1000 * i, 0x1000));
        area_map(ram);
    }
    static const char* const texts[3] = {"Kovex ", "Ver1.40-c<KOVEX>", "Ver1.00"};
    if ((flags & 3) != 3)
        std::memcpy(ram.data() + kKovexIdText, texts[flags & 3], std::strlen(texts[flags & 3]));
    if (flags & 0x08) ram[kKovexHandshakeMode] |= 0x80;

    SoundSystem sound(ram.data());
    detect_sound_driver(sound);
    if (!sound.kovex_active || sound.brume_active) __builtin_trap();
    if (!whole) {
        std::memset(ram.data() + kKovexCommandBlocks, 0, 16);
        ram[kKovexCommandBlocks] = 0x08;
        ram[kKovexHostHandshake] |= 0x80;
        sound_field_tick(sound);
    }
    uint64_t remainder = 0;
    for (int field = 0; field < kFields; ++field) {
        if (field < 8) {
            uint8_t* block = ram.data() + kKovexCommandBlocks + 16 * field;
            block[0] = posts[kBlockBytes * field];
            block[1] = 0;
            std::memcpy(block + 2, posts + kBlockBytes * field + 1, kBlockBytes - 1);
        }
        if (field == 4 && (flags & 0x04)) ram[kKovexMono] = 0x80;
        if ((flags & 0x08) && (field & 1) == 0) ram[kKovexHostHandshake] |= 0x80;
        sound_field_tick(sound);
        remainder += 44144100;
        run_sound(sound, static_cast<uint32_t>(remainder / 60000));
        remainder %= 60000;
    }
    return 0;
}
