/*
 * Turns register writes into plots, erases and frame swaps, and works out the clip state a command
 * list leaves behind. A write either plots at once or records a request that frame_change later
 * uses up. The frame buffer bytes mirror the drawing frame, so its pixels are read in before a
 * plot or swap and written back afterwards; both copies do nothing without a rasterizer. Every
 * erase, plot or detected pixel change takes a new serial from one shared counter.
 */
#include "vtr/zra1.h"

#include "vtr/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kel::vtr {

namespace {

uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// A coordinate word: its low 13 bits as a signed number.
int32_t coordinate(const uint8_t* p) {
    int32_t v = be16(p) & 0x1FFF;
    // Flipping bit 12 and subtracting it extends the sign without a branch: 0x1FFF becomes 0x0FFF
    // - 0x1000 = -1, and 0x0FFF stays 4095.
    return (v ^ 0x1000) - 0x1000;
}

// Ends lists that link back on themselves. VRAM holds 16,384 commands of 32 bytes, so one straight
// pass fits below the limit.
constexpr uint32_t kMaxCommands = 20000;

} // namespace

Zra1ClipState walk_command_list(const uint8_t* vram, Zra1ClipState clip) {
    uint32_t p = 0;
    uint32_t ret = 0;
    bool callOpen = false;
    for (uint32_t count = 0; count < kMaxCommands; ++count) {
        const uint8_t* c = vram + p;
        uint16_t control = be16(c);
        if (control & 0x8000) break;
        // A skipped command leaves the clip state alone, but its link below is still followed.
        if (!(control & 0x4000)) {
            switch (control & 0xF) {
            case 8:
                clip.userClipX1 = coordinate(c + 12);
                clip.userClipY1 = coordinate(c + 14);
                clip.userClipX2 = coordinate(c + 20);
                clip.userClipY2 = coordinate(c + 22);
                break;
            case 9:
                clip.systemClipX = coordinate(c + 20);
                clip.systemClipY = coordinate(c + 22);
                break;
            case 10:
                clip.localX = coordinate(c + 12);
                clip.localY = coordinate(c + 14);
                break;
            default: break;
            }
        }
        uint32_t next = p + 32;
        uint32_t link = uint32_t{be16(c + 2)} * 8;
        switch ((control >> 12) & 3) {
        case 1: next = link; break;
        case 2:
            // There is one return slot: a call inside a call overwrites it, and a return with no
            // call open just goes on to the next command.
            ret = p + 32;
            next = link;
            callOpen = true;
            break;
        case 3:
            next = callOpen ? ret : p + 32;
            callOpen = false;
            break;
        default: break;
        }
        p = next & 0x7FFE0; // a whole command inside the 512 KB
    }
    return clip;
}

Zra1ClipState walk_command_list(const std::vector<uint8_t>& vram, Zra1ClipState clip) {
    if (vram.size() >= kZra1VramSize) return walk_command_list(vram.data(), clip);
    // The walk needs the full 512 KB behind its pointer, so a short copy is padded. Zero words
    // carry no end bit; the walk passes through them as commands that change nothing.
    std::vector<uint8_t> whole(kZra1VramSize, 0);
    std::copy(vram.begin(), vram.end(), whole.begin());
    return walk_command_list(whole.data(), clip);
}

Zra1Device::Zra1Device(Machine* m) : Device("ZRA1 regs", 24), machine(m) {}

uint16_t Zra1Device::reg16(uint32_t offset) const {
    return be16(regs.data() + offset);
}

void Zra1Device::trace(uint32_t offset, uint32_t value) {
    static const bool enabled = std::getenv("KEL_TRACE_ZRA1") != nullptr;
    if (!enabled) return;
    std::string calls;
    if (std::getenv("KEL_TRACE_ZRA1_CALLS")) calls = machine->recentCalls();
    std::fprintf(stderr, "[%llu] zra1 %02X = %X%s\n",
                 static_cast<unsigned long long>(machine->fieldCounter),
                 static_cast<unsigned>(offset), static_cast<unsigned>(value), calls.c_str());
}

void Zra1Device::write(uint32_t offset, uint32_t size, uint32_t value) {
    Device::write(offset, size, value);
    trace(offset, value);
    if (size == 0) return;
    // Summed in 64 bits so that a large offset cannot wrap. The range tests catch wide writes too:
    // four bytes at offset 2 reach both registers.
    uint64_t last = uint64_t{offset} + size - 1;
    if (offset <= 3 && last >= 2) {
        uint32_t control = reg16(2) & 3;
        if (control == 3)
            changeRequested = 1;
        else if (control == 2)
            eraseRequested = 1;
    }
    if (offset <= 5 && last >= 4 && (reg16(4) & 3) == 1) plot_frame();
}

void Zra1Device::frame_change() {
    // Must come before the swap, or pixels written straight into the frame buffer would be lost
    // when write_frame_buffer overwrites it.
    take_frame_buffer();
    if (erasePending) {
        erase_frame(displayed);
        erasePending = 0;
    }
    bool manual = (reg16(2) & 2) != 0;
    bool change = !manual || changeRequested;
    // Taken before the requests are cleared; a request lasts for one step, whether or not it had
    // an effect.
    bool eraseNow = eraseRequested && manual;
    changeRequested = 0;
    eraseRequested = 0;
    if (reg16(0) & 8)
        erase_frame(displayed);
    else if (change && eraseNow)
        erase_frame(displayed);
    if (change) {
        ++frameChanges;
        // The frame erased above as displayed now becomes the one to draw on, so a plot below
        // starts on the cleared pixels.
        std::swap(displayed, drawing);
        write_frame_buffer();
        if ((reg16(4) & 3) == 2) plot_frame();
    }
    // The erase waits for the next step, so the frame now displayed stays intact until then. In
    // automatic mode this repeats at each step.
    if (!manual || (eraseNow && !change)) erasePending = 1;
}

void Zra1Device::plot_frame() {
    take_frame_buffer();
    // Reads the erased flag before clearing it: a second plot without an erase between them sets
    // drawnWithoutErase.
    drawing.drawnWithoutErase = drawing.erased ? 0 : 1;
    drawing.erased = 0;
    // The frame keeps its copy of VRAM only for readers (rasterizer, pictures, snapshots);
    // the walk reads VRAM as it stands at the plot either way.
    if (machine->displayCopiesWanted()) {
        drawing.vram.resize(kZra1VramSize);
        std::memcpy(drawing.vram.data(), machine->zra1Vram.data(), kZra1VramSize);
    } else {
        drawing.vram.clear();
    }
    // The frame keeps the state its list starts with; the walk then moves the device's own state
    // on for the next plot.
    drawing.clip = clip;
    clip = walk_command_list(machine->zra1Vram.data(), clip);
    drawing.serial = ++serialCounter;
    if (machine->rasterizer) machine->rasterizer(drawing);
    write_frame_buffer();
}

void Zra1Device::erase_frame(Zra1Frame& frame) {
    frame.erased = 1;
    frame.eraseColour = reg16(6);
    // Fills nothing while pixels is empty; write_frame_buffer later uses the stored colour
    // instead.
    std::fill(frame.pixels.begin(), frame.pixels.end(), frame.eraseColour);
    frame.serial = ++serialCounter;
}

void Zra1Device::take_frame_buffer() {
    if (!machine->rasterizer) return;
    bool changed = false;
    if (drawing.pixels.size() != kZra1FramePixels) {
        drawing.pixels.resize(kZra1FramePixels, 0);
        changed = true;
    }
    const uint8_t* fb = machine->zra1FrameBuffer.data();
    for (uint32_t i = 0; i < kZra1FramePixels; ++i) {
        uint16_t w = be16(fb + 2 * i);
        if (drawing.pixels[i] != w) {
            drawing.pixels[i] = w;
            changed = true;
        }
    }
    // The serial moves only on a real difference, so an unchanged buffer does not make the frame
    // look new.
    if (changed) drawing.serial = ++serialCounter;
}

void Zra1Device::write_frame_buffer() {
    if (!machine->rasterizer) return;
    if (drawing.pixels.size() != kZra1FramePixels)
        drawing.pixels.assign(kZra1FramePixels, drawing.eraseColour);
    uint8_t* fb = machine->zra1FrameBuffer.data();
    for (uint32_t i = 0; i < kZra1FramePixels; ++i) {
        fb[2 * i] = static_cast<uint8_t>(drawing.pixels[i] >> 8);
        fb[2 * i + 1] = static_cast<uint8_t>(drawing.pixels[i]);
    }
}

} // namespace kel::vtr
