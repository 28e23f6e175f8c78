/*
 * Builds the console's address map and handles the accesses that the header's inline accessors
 * cannot finish themselves. RAM is entered twice, in the region list and in the page table, while
 * a device goes into the list alone, so its accesses fall through to the slow path. There an
 * address is folded, matched against the regions in order, and ends in RAM, a device register, a
 * low-ROM word or a fatal error. Calls between routines go through a map keyed by address, which
 * also feeds a short call trace for diagnosis.
 */
#include "vtr/machine.h"

#include "vtr/fatal.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>

namespace kel::vtr {

namespace {

// Text beyond 159 characters is cut off, since snprintf stays within the buffer and keeps room for
// the terminator.
std::string format_text(const char* format, auto... args) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// The boot-ROM vector word of the 4-byte slot.
uint32_t low_rom_word(uint32_t slot) {
    switch (slot) {
    case 0:
    case 2: return 0x20000200;
    case 1:
    case 3: return 0x06002000;
    case 4:
    case 6:
    case 9:
    case 10: return 0x20000222;
    case 11: return 0x20000534;
    default: return 0x20000226; // 5, 7, 8 and 12 onwards
    }
}

[[noreturn]] void raise_unmapped(const char* kind, uint32_t size, uint32_t addr) {
    raise_fatal(format_text("unmapped %s of %d bytes at 0x%08X", kind, static_cast<int>(size),
                            static_cast<unsigned>(addr)));
}

} // namespace

// The sound system is given a pointer into soundRam, so that array must stay declared before sound
// in the class. The bases are already folded, because the page table is indexed by them directly.
Machine::Machine() : sound(soundRam.data()) {
    addRamRegion(0x07F00000, portStackRam.data(), kPortStackSize);
    addRamRegion(0x06000000, workRamHigh.data(), 0x100000);
    addRamRegion(0x00200000, workRamLow.data(), 0x100000);
    addRamRegion(0x05C00000, zra1Vram.data(), 0x80000);
    addRamRegion(0x05C80000, zra1FrameBuffer.data(), 0x40000);
    addRamRegion(0x05E00000, zra2Vram.data(), 0x80000);
    addRamRegion(0x05F00000, zra2ColourRam.data(), 0x1000);
    addRamRegion(0x05A00000, soundRam.data(), 0x80000);
    addRamRegion(0x00180000, backupRam.data(), 0x10000);
    prepare_crash_stack(); // the stack walker's state exists before any fatal error
}

Machine::~Machine() = default;

Machine& Machine::instance() {
    // Built once (thread-safe, as a function-local static) and destroyed at exit.
    struct Owner {
        // This initializer runs before the constructor body, so the flag is published after the
        // machine is complete. The release store pairs with the acquire load in machine().
        Machine* m = ::new (static_cast<void*>(machine_storage::bytes)) Machine();
        Owner() { machine_storage::built.store(true, std::memory_order_release); }
        ~Owner() { std::destroy_at(m); }
    };
    static Owner owner;
    return *owner.m;
}

// Rebuilds in the same storage, so the address that machine() returns stays right. Attached
// devices, registered routines and hooks are gone afterwards and must be set again.
void Machine::resetForTest() {
    Machine& m = instance();
    std::destroy_at(&m);
    ::new (static_cast<void*>(&m)) Machine();
}

void Machine::addRamRegion(uint32_t base, uint8_t* block, uint32_t size) {
    regions.push_back(Region{base, size, block, nullptr});
    for (uint32_t offset = 0; offset < size; offset += 0x1000) {
        uint8_t*& entry = pageTable[(base + offset) >> 12];
        // The first region to claim a page keeps it, which agrees with regionFor returning the
        // first match.
        if (!entry) entry = block + offset;
    }
}

const Region* Machine::regionFor(uint32_t folded, uint32_t len) const {
    for (const Region& r : regions) {
        // 64-bit: a span longer than the region never fits by wrapping.
        if (folded >= r.base && uint64_t{folded - r.base} + len <= r.size) return &r;
    }
    return nullptr;
}

uint8_t* Machine::hostPointer(uint32_t addr, uint32_t len) {
    uint32_t f = fold_address(addr);
    const Region* r = regionFor(f, len);
    if (!r || !r->host) return nullptr;
    return r->host + (f - r->base);
}

uint8_t* Machine::pagePointer(uint32_t addr, uint32_t len) {
    uint32_t f = fold_address(addr);
    if (f >= 0x08000000u || uint64_t{f & 0xFFF} + len > 0x1000) return nullptr;
    uint8_t* page = pageTable[f >> 12];
    return page ? page + (f & 0xFFF) : nullptr;
}

Device* Machine::deviceAt(uint32_t addr) {
    const Region* r = regionFor(fold_address(addr), 1);
    return r ? r->device : nullptr;
}

uint32_t Machine::readSlow(uint32_t a, uint32_t n) {
    if (const uint8_t* p = hostPointer(a, n)) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    }
    return readDevice(a, n);
}

void Machine::writeSlow(uint32_t a, uint32_t n, uint32_t v) {
    if (uint8_t* p = hostPointer(a, n)) {
        // Stores the low byte last in memory: for n = 2 and v = 0x1234, p[1] gets 0x34 and then
        // p[0] gets 0x12.
        for (uint32_t i = n; i-- > 0;) {
            p[i] = static_cast<uint8_t>(v);
            v >>= 8;
        }
        return;
    }
    writeDevice(a, n, v);
}

uint32_t Machine::readDevice(uint32_t addr, uint32_t size) {
    uint32_t f = fold_address(addr);
    if (const Region* r = regionFor(f, size)) {
        // A RAM region has no device, so a RAM address passed here directly falls through to the
        // checks below.
        if (r->device) return r->device->read(f - r->base, size);
    }
    if (uint64_t{f} + size <= 1024 && size >= 1 && size <= 4) {
        // Byte by byte, so that a value across two vector slots takes each
        // byte from its own slot.
        uint32_t v = 0;
        // Four bytes at 0x2E take 05 34 from slot 11 and 20 00 from slot 12, giving 0x05342000.
        for (uint32_t x = f; x < f + size; ++x)
            v = (v << 8) | ((low_rom_word(x >> 2) >> ((3 - (x & 3)) * 8)) & 0xFF);
        return v;
    }
    raise_unmapped("read", size, addr);
}

void Machine::writeDevice(uint32_t addr, uint32_t size, uint32_t value) {
    uint32_t f = fold_address(addr);
    if (const Region* r = regionFor(f, size)) {
        if (r->device) {
            r->device->write(f - r->base, size, value);
            return;
        }
    }
    // The low-ROM vectors can be read but not written, so a store to them ends here too.
    raise_unmapped("write", size, addr);
}

void Machine::attachDevice(uint32_t base, std::unique_ptr<Device> device) {
    // The region keeps a raw pointer, taken before ownership moves on; it stays valid because the
    // device itself does not move. The region's size is that of the device's register block.
    regions.push_back(
        Region{base, static_cast<uint32_t>(device->regs.size()), nullptr, device.get()});
    devices.push_back(std::move(device));
}

// Registering an address again replaces its routine and name. The address is used as given,
// without folding, so call() must be passed the same form.
void Machine::registerRoutine(uint32_t address, PortRoutine fn, const char* name) {
    PortEntry& e = ports[address];
    e.routine = fn;
    e.name = name ? name : "";
}

uint32_t Machine::call(uint32_t address, uint32_t r4, uint32_t r5, uint32_t r6) {
    auto it = ports.find(address);
    if (it == ports.end() || !it->second.routine)
        raise_fatal(format_text("call to unported code at 0x%08X (field %llu)",
                                static_cast<unsigned>(address),
                                static_cast<unsigned long long>(fieldCounter)));
    // Recorded before the routine runs, so a fatal error inside it still finds it in the trace.
    // The low five bits of the count pick the slot in the 32-entry ring.
    recentAddresses[callCount & 31] = address;
    ++callCount;
    return it->second.routine(r4, r5, r6, 0);
}

std::string Machine::recentCalls() const {
    std::string out;
    uint64_t m = callCount < 32 ? callCount : 32;
    for (uint64_t i = 0; i < m; ++i) {
        // Walks from oldest to newest: after 40 calls it starts at slot 8, wraps past 31 and ends
        // at slot 7.
        uint32_t a = recentAddresses[(callCount + i - m) & 31];
        out += format_text(" %08X", static_cast<unsigned>(a));
        auto it = ports.find(a);
        if (it != ports.end()) out += ":" + it->second.name;
    }
    return out;
}

std::string read_guest_string(uint32_t addr) {
    Machine& m = *machine();
    std::string out;
    for (uint32_t i = 0; i < 32; ++i) {
        uint8_t c = m.read8(addr + i);
        if (c == 0) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

void write_guest_block(uint32_t addr, const uint8_t* bytes, uint32_t count) {
    // Returning early also means that bytes may be null when there is nothing to copy.
    if (count == 0) return;
    Machine& m = *machine();
    if (uint8_t* p = m.hostPointer(addr, count)) {
        std::memcpy(p, bytes, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) m.write8(addr + i, bytes[i]);
}

uint32_t port_stack_alloc(uint32_t n) {
    Machine& m = *machine();
    uint32_t sp = m.portStackPointer;
    // The size is checked before it is subtracted, so no size wraps past the test.
    if (sp < kPortStackBase || sp > kPortStackTop || n > sp - kPortStackBase)
        raise_fatal("port stack overflow");
    // The stack grows downwards and rounding down can only enlarge the block: 6 bytes from
    // 0x07F40000 give 0x07F3FFF8. The base is itself aligned, so rounding cannot pass below it.
    sp = (sp - n) & ~3u;
    m.portStackPointer = sp;
    // Space is reused once a restore_port_stack guard has put the pointer back, so old contents
    // must be cleared here.
    if (uint8_t* p = m.hostPointer(sp, n)) std::memset(p, 0, n);
    return sp;
}

void raise_fatal(const std::string& message) {
    fatal_exit(message);
}

void raise_unported(uint32_t sh2Address) {
    raise_fatal(format_text("reached unported function f_%08x (field %llu)",
                            static_cast<unsigned>(sh2Address),
                            static_cast<unsigned long long>(machine()->fieldCounter)));
}

void f_0600e47c() {
    raise_unported(0x0600E47C);
}
void f_06012bdc() {
    raise_unported(0x06012BDC);
}
void f_06033ea8() {
    raise_unported(0x06033EA8);
}
void f_0603ddfc() {
    raise_unported(0x0603DDFC);
}
void f_06035844() {
    raise_unported(0x06035844);
}

} // namespace kel::vtr
