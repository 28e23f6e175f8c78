// Random register writes, sound RAM contents, renders and takes on the sound system:
// no crash, no access outside the register file or the 512 KB sound RAM.
#include "vtr/sound_system.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace kel::vtr;

namespace {

// Turns the input into a stream of operands. Past the end it yields zeros, so an operation cut
// short still runs with zero operands.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool more() const { return at < size; }
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>((u8() << 8) | u8()); }
    uint32_t u32() { return (uint32_t{u16()} << 16) | u16(); }
};

constexpr uint32_t kMaxSamples = 4096; // per input, to keep runs fast

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> ram(kSoundRamSize);
    // The buffer is static to save an allocation per input, so it must be cleared here or one
    // input's bytes would leak into the next and crashes would not reproduce.
    std::fill(ram.begin(), ram.end(), 0);
    SoundSystem sound(ram.data());
    sound.kovex_active = 1;
    audx_write(sound.audx, 0x400, uint16_t{0x000F});
    Reader in{data, size};
    uint32_t samples = 0;
    std::vector<StereoFrame> dest;
    // Each pass takes at least the operation byte, so the loop ends with the input.
    while (in.more()) {
        switch (in.u8() % 10) {
        case 0: {
            uint32_t offset = in.u16() % 0x1000;
            // The width is 1, 2 or 4 bytes and the offset isn't aligned to it, so a 4-byte write
            // at 0xFFF is possible.
            uint32_t bytes = 1u << (in.u8() % 3);
            audx_write(sound.audx, offset, bytes, in.u32());
            break;
        }
        case 1: audx_write_byte(sound.audx, in.u16(), in.u8()); break;
        case 2: {
            uint32_t address = in.u32();
            uint32_t n = in.u8();
            // The mask is applied per byte, so a block that runs off the end of sound RAM
            // continues at its start.
            for (uint32_t i = 0; i < n; ++i) ram[(address + i) & kSoundRamMask] = in.u8();
            break;
        }
        case 3: {
            uint32_t n = in.u8() + 1u;
            // Ends the whole input instead of skipping the render: sixteen renders of 256 samples
            // reach 4096, and the next one stops here.
            if (samples + n > kMaxSamples) return 0;
            samples += n;
            run_sound(sound, n);
            break;
        }
        case 4: sound.audx.effect.kind = static_cast<AudxDspEffect>(in.u8() % 10); break;
        case 5: {
            uint32_t n = in.u8();
            for (uint32_t i = 0; i < n; ++i)
                sound.cdda_queue.push_back(
                    {static_cast<int16_t>(in.u16()), static_cast<int16_t>(in.u16())});
            break;
        }
        case 6: {
            // The size may be 0 to 65535, so takes of nothing and takes larger than the rendered
            // output both occur.
            dest.resize(in.u16());
            take_sound_output(sound, dest.data(), dest.size());
            break;
        }
        case 7: {
            uint32_t slot = in.u8();
            uint32_t offset = in.u8();
            // Slot and offset are full bytes, passed on without being reduced to a valid range.
            audx_write_slot_byte(sound, slot, offset, in.u8());
            (void)audx_read(sound.audx, in.u16(), 1u << (in.u8() % 3));
            // A driver may also store a register byte directly.
            const uint32_t address = in.u16() % kAudxRegisterBytes;
            // The remainder keeps the index inside the register array, because this store bypasses
            // the write functions.
            sound.audx.regs[address] = in.u8();
            break;
        }
        case 8: {
            // Each bit is independent, so both drivers can be active at once. For example, 0x35
            // enables the DSP and Brume, clears keep_all_output and Kovex, then runs a key execute
            // followed by a reset.
            uint8_t flags = in.u8();
            sound.audx.dsp_enabled = flags & 1;
            sound.keep_all_output = (flags >> 1) & 1;
            sound.brume_active = (flags >> 2) & 1;
            sound.kovex_active = (flags >> 3) & 1;
            // Set without regard to the queue's length, so the two may disagree.
            sound.cdda_consumed = in.u16();
            if (flags & 0x10) audx_key_execute(sound.audx);
            if (flags & 0x20) audx_reset(sound.audx);
            break;
        }
        case 9: {
            // A snapshot copy carries on from the same state over the same RAM.
            SoundSystem copy = sound;
            // Copying out and back exercises both copy construction and copy assignment in the
            // middle of a run.
            sound = copy;
            sound_ram_write32(ram.data(), in.u32(), in.u32());
            break;
        }
        }
    }
    return 0;
}
