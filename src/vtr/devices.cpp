/*
 * Register blocks answer accesses outside RAM a byte at a time, with the high byte at the lowest
 * offset. The plain block only stores; the two derived ones store first and then act on what regs
 * now holds, one on a command byte and the other on a DMA enable. A DMA level copies through the
 * machine's own read and write calls, so a transfer can land in a device, even in the MXU itself,
 * and the running flag keeps that from nesting. mapDevices puts the blocks at their bases, where
 * field.cpp looks some of them up again.
 */
#include "vtr/device.h"

#include "vtr/audx.h"
#include "vtr/machine.h"
#include "vtr/sound_system.h"

namespace kel::vtr {

Device::Device(std::string n, uint32_t size) : name(std::move(n)), regs(size, 0) {}

Device::~Device() = default;

// A read that runs past the end still shifts in zero bytes, so the bytes that exist keep their
// place: two bytes at offset 3 of a 4-byte block holding 0xAB there give 0xAB00. The 64-bit index
// keeps an offset near the top of the 32-bit range from wrapping to the start.
uint32_t Device::read(uint32_t offset, uint32_t size) {
    uint32_t v = 0;
    for (uint64_t i = offset; i < uint64_t{offset} + size; ++i)
        v = (v << 8) | (i < regs.size() ? regs[i] : 0);
    return v;
}

void Device::write(uint32_t offset, uint32_t size, uint32_t value) {
    // Runs from the last byte to the first, taking the low byte of value each time. For offset 4,
    // size 2 and 0x1234, byte 5 gets 0x34 and byte 4 gets 0x12. The shift happens for bytes
    // outside the block too, so the rest stay aligned.
    for (uint64_t i = uint64_t{offset} + size; i-- > offset;) {
        if (i < regs.size()) regs[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

OrmaDevice::OrmaDevice(Machine* m) : Device("ORMA", 128), machine(m) {}

void OrmaDevice::write(uint32_t offset, uint32_t size, uint32_t value) {
    Device::write(offset, size, value);
    // The test is on the end of the access, so a byte at 0x1F, a word at 0x1E and a long at 0x1C
    // all count, and in each the command is the low byte of value.
    if (uint64_t{offset} + size != 0x20) return; // the command byte is at 0x1F
    uint8_t command = static_cast<uint8_t>(value);
    regs[0x5F] = command;
    regs[0x61] = 0x40;
    regs[0x63] = 0;
    if (command == 6) {
        detect_sound_driver(machine->sound);
    } else if (command == 7) {
        machine->sound.kovex_active = 0;
        machine->sound.brume_active = 0;
        audx_reset(machine->sound.audx);
    }
}

MxuDevice::MxuDevice(Machine* m) : Device("MXU", 208), machine(m) {}

// Does no bounds check: offset + 3 must lie inside the 208 bytes. The highest offset used here is
// 0x54.
uint32_t MxuDevice::reg32(uint32_t offset) const {
    return uint32_t{regs[offset]} << 24 | uint32_t{regs[offset + 1]} << 16 |
           uint32_t{regs[offset + 2]} << 8 | regs[offset + 3];
}

uint32_t MxuDevice::read(uint32_t offset, uint32_t size) {
    if (offset >= 0x7C && offset <= 0x7F) return 0; // DMA status: never busy
    return Device::read(offset, size);
}

void MxuDevice::write(uint32_t offset, uint32_t size, uint32_t value) {
    Device::write(offset, size, value);
    for (uint32_t level = 0; level < 3; ++level) {
        uint32_t enable = 0x20 * level + 0x10;
        // Goes on only when the write overlaps the level's four enable bytes (0x10, 0x30 or 0x50
        // on), so setting up addresses and counts starts nothing.
        if (uint64_t{offset} >= enable + 4 || uint64_t{offset} + size <= enable) continue;
        uint32_t e = reg32(enable);
        uint32_t factor = reg32(0x20 * level + 0x14) & 7;
        // Factor 7 starts at once and needs bit 0 as well as bit 8; the other factors wait for
        // mxu_start_factor.
        if ((e & 0x100) && (e & 1) && factor == 7 && !running) run_dma(level);
        // Bit 0 is dropped whether or not a level ran; if it stayed, a later write to another byte
        // of this register would start the transfer again.
        regs[enable + 3] &= static_cast<uint8_t>(~1u);
    }
}

void MxuDevice::mxu_start_factor(uint32_t factor) {
    for (uint32_t level = 0; level < 3; ++level) {
        uint32_t base = 0x20 * level;
        // Bit 8 is enough here and is left set, so the level runs again at each matching event
        // until the program clears it.
        if ((reg32(base + 0x10) & 0x100) && (reg32(base + 0x14) & 7) == factor) run_dma(level);
    }
}

void MxuDevice::run_dma(uint32_t level) {
    // The destructor clears the flag on each way out, including the early return and an exception.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } guard(running);
    uint32_t base = 0x20 * level;
    uint32_t add = reg32(base + 0x0C);
    bool readAdd = (add & 0x100) != 0;
    uint32_t code = add & 7;
    // The write step is 2 to the power of the code: 1 gives 2 bytes, 2 gives 4, 7 gives 128. Code
    // 0 keeps the destination still.
    uint32_t step = code ? 1u << code : 0;
    // Indirect mode: the destination register points to a table of 12-byte entries (count,
    // destination, source). Bit 31 of a source marks the last entry, which is still copied; the
    // limit of 4096 ends a table without that mark.
    if (reg32(base + 0x14) & 0x01000000) {
        uint32_t entry = reg32(base + 0x04);
        for (int i = 0; i < 4096; ++i, entry += 12) {
            uint32_t count = machine->read32(entry);
            uint32_t destination = machine->read32(entry + 4);
            uint32_t source = machine->read32(entry + 8);
            mxu_transfer(source & 0x7FFFFFFF, destination, count ? count : 0x100000, readAdd, step);
            if (source & 0x80000000) break;
        }
        return;
    }
    // Level 0 counts in 20 bits and the others in 12, and zero means the full range: on level 1,
    // 0x1000 masks to 0 and so becomes 0x1000 again.
    uint32_t mask = level == 0 ? 0xFFFFF : 0xFFF;
    uint32_t count = reg32(base + 0x08) & mask;
    if (count == 0) count = mask + 1;
    mxu_transfer(reg32(base), reg32(base + 0x04), count, readAdd, step);
}

void MxuDevice::mxu_transfer(uint32_t source, uint32_t destination, uint32_t count, bool readAdd,
                             uint32_t writeStep) {
    uint32_t folded = fold_address(destination);
    // The unit is chosen once, from the first destination. The step applies per unit, so code 1
    // packs 2-byte units and code 2 packs 4-byte ones. A count is rounded up to whole units: 6
    // bytes in units of 4 copy 8.
    uint32_t unit = folded >= 0x05A00000 && folded <= 0x05FDFFFF ? 2 : 4;
    for (uint64_t n = 0; n < count; n += unit) {
        if (unit == 2)
            machine->write16(destination, machine->read16(source));
        else
            machine->write32(destination, machine->read32(source));
        if (readAdd) source += unit;
        destination += writeStep;
    }
}

void Machine::mapDevices() {
    auto mapped = [this](uint32_t base) {
        for (const Region& r : regions)
            if (r.device && r.base == base) return true;
        return false;
    };
    // Mapping again (a second run in the process) keeps the devices in place.
    auto attach = [&](uint32_t base, auto make) {
        if (!mapped(base)) attachDevice(base, make());
    };
    auto plain = [&](uint32_t base, const char* name, uint32_t size) {
        attach(base, [&] { return std::make_unique<Device>(name, size); });
    };
    // vblankOut and vblankIn find the devices at 0x05D00000, 0x05F80000 and 0x05FE0000 by address
    // and cast two of them, so a changed base or type must change there too.
    attach(0x00100000, [this] { return std::make_unique<OrmaDevice>(this); });
    plain(0x01000000, "MINIT", 4);
    plain(0x01800000, "SINIT", 4);
    plain(0x05890000, "CD block", 64);
    plain(0x05898000, "CD data", 4);
    plain(0x05B00000, "AUDX", 4096);
    attach(0x05D00000, [this] { return std::make_unique<Zra1Device>(this); });
    plain(0x05F80000, "ZRA2 regs", 288);
    attach(0x05FE0000, [this] { return std::make_unique<MxuDevice>(this); });
    plain(0xFFFFFE00, "SH-2 on-chip", 512);
}

} // namespace kel::vtr
