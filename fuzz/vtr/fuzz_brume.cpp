// Arbitrary bytes as a Brume bank (or as the whole sound RAM image beside the
// driver's ID text), started and run for a bounded number of fields with requests
// posted: no crash, no access outside sound RAM or the register file, no hang.
#include "vtr/brume.h"
#include "vtr/sound_system.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace kel::vtr;

namespace {

constexpr int kFields = 12;          // 735 or 736 samples each
constexpr size_t kPostBytes = 4 * 8; // the last bytes: eight request words

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + kPostBytes) return 0;
    static std::vector<uint8_t> ram(kSoundRamSize);
    std::fill(ram.begin(), ram.end(), 0);
    const uint8_t* posts = data + size - kPostBytes;
    const uint8_t* body = data + 1;
    size_t length = size - 1 - kPostBytes;
    uint32_t at = (data[0] & 1) ? 0 : kBrumeBank; // whole image or bank only
    std::memcpy(ram.data() + at, body, std::min<size_t>(length, kSoundRamSize - at));
    std::memcpy(ram.data() + kBrumeIdText, "Brume", 5);

    SoundSystem sound(ram.data());
    detect_sound_driver(sound);
    if (!sound.brume_active) __builtin_trap();
    uint64_t remainder = 0;
    for (int field = 0; field < kFields; ++field) {
        if (field < 8) sound_ram_write32(ram.data(), kBrumeMailbox, be32(posts + 4 * field));
        if (field == 6 && (data[0] & 2)) sound_ram_write32(ram.data(), kBrumeReadyWord, 0);
        sound_field_tick(sound);
        remainder += 44144100;
        run_sound(sound, static_cast<uint32_t>(remainder / 60000));
        remainder %= 60000;
    }
    return 0;
}
