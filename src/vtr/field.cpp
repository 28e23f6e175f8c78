/*
 * Advances the console by one video field in two half-steps, with inDisplay keeping them in turn.
 * vblankOut runs its DMA levels and the program's handler, then latches the video memory for
 * display. vblankIn does the same DMA and handler work for its own event, then moves the disc
 * position and the sound on by one field. The field hook and the stop test come last, when the
 * field's work is complete.
 */
#include "vtr/machine.h"

#include <cstring>

namespace kel::vtr {

namespace {

// A field lasts 1001/60000 of a second, so both rates are multiplied by 1001: 75 * 1001 = 75075,
// or 1.25125 sectors a field.
constexpr uint32_t kCdSectorsPerField = 75075;  // 75 a second, in 60000ths of a field
constexpr uint64_t kSamplesPerField = 44144100; // 44,100 a second, in 60000ths
constexpr uint32_t kFieldDenominator = 60000;

// A whole copy into a vector kept at the block's size.
void copy_block(std::vector<uint8_t>& out, const uint8_t* block, size_t size) {
    out.resize(size);
    std::memcpy(out.data(), block, size);
}

} // namespace

void Machine::vblankOut() {
    if (inDisplay) vblankIn(); // half-steps always alternate
    if (auto* mxu = dynamic_cast<MxuDevice*>(deviceAt(0x05FE0000))) mxu->mxu_start_factor(1);
    uint32_t v = vectors[0x41];
    // A vector of 0 means no handler. A masked interrupt is dropped, not kept for later.
    if (v != 0 && !(interruptMask & 2)) call(v, 0, 0, 0);
    if (auto* zra1 = dynamic_cast<Zra1Device*>(deviceAt(0x05D00000))) zra1->frame_change();
    // Latched after the handler and the frame change, so what the handler wrote is in this
    // picture.
    if (displayCopiesWanted()) {
        if (Device* regs = deviceAt(0x05F80000))
            zra2.registers = regs->regs;
        else
            zra2.registers.clear();
        copy_block(zra2.vram, zra2Vram.data(), zra2Vram.size());
        copy_block(zra2.colourRam, zra2ColourRam.data(), zra2ColourRam.size());
    } else {
        // Nothing reads the latch: no copy, and no stale one left behind.
        zra2.registers.clear();
        zra2.vram.clear();
        zra2.colourRam.clear();
    }
    inDisplay = true;
}

void Machine::vblankIn() {
    if (!inDisplay) vblankOut();
    inDisplay = false;
    if (auto* mxu = dynamic_cast<MxuDevice*>(deviceAt(0x05FE0000))) mxu->mxu_start_factor(0);
    uint32_t v = vectors[0x40];
    if (v != 0 && !(interruptMask & 1)) call(v, 0, 0, 0);
    ++fieldCounter;

    if (cd.status == 3) {
        // The remainder carries the fraction over: from 0, three fields move one sector each and
        // leave 45225, and the fourth moves two and leaves 300.
        uint32_t t = cd.remainder + kCdSectorsPerField;
        cd.position += t / kFieldDenominator;
        cd.remainder = t % kFieldDenominator;
        if (cd.position >= cd.end) {
            if (cd.repeat == 0) {
                cd.position = cd.end;
                cd.status = 1;
            } else {
                // 15 repeats without end; other values count down to the stop above.
                if (cd.repeat != 15) --cd.repeat;
                cd.position = cd.repeatStart;
            }
        }
        // When no entry holds the position, the track keeps its last value.
        for (uint32_t n = 99; n >= 1; --n) {
            const kel::cd::CdTocEntry& e = cd.toc.entries[n];
            if (e.end != 0 && e.start <= cd.position && cd.position < e.end) {
                cd.track = static_cast<uint8_t>(n);
                break;
            }
        }
    }

    sound_field_tick(sound);
    // From a remainder of 0 the first field gets 735 samples and the second 736, so the rate holds
    // over time without drift.
    sampleRemainder += kSamplesPerField;
    run_sound(sound, static_cast<uint32_t>(sampleRemainder / kFieldDenominator));
    sampleRemainder %= kFieldDenominator;

    if (fieldHook) fieldHook(*this);
    if (stopField != 0 && fieldCounter >= stopField) throw StopRun{};
}

} // namespace kel::vtr
