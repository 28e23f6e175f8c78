// The one console of the process: its memory as big-endian bytes behind a
// folding bus with a 4 KB page table, the register devices, the port map from
// SH-2 addresses to native routines, the port stack, the field steps and the
// host-side state of the carried-over game.
#pragma once

#include "cd/cd_drive_state.h"
#include "vtr/device.h"
#include "vtr/sound_system.h"
#include "vtr/zra1.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace kel::vtr {

// A native routine in place of an SH-2 routine: R4..R7 in, R0 out.
using PortRoutine = uint32_t (*)(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

struct PortEntry {
    PortRoutine routine = nullptr; // null: no routine
    std::string name;
};

// One entry of the address map: [base, base + size) after folding.
struct Region {
    uint32_t base = 0;
    uint32_t size = 0;
    uint8_t* host = nullptr; // RAM block, or null for a device
    Device* device = nullptr;
};

// The ZRA2 state latched at every V-blank-OUT for the picture side (empty while nothing
// wants the display copies).
struct Zra2Frame {
    std::vector<uint8_t> registers; // the 288 register bytes
    std::vector<uint8_t> vram;      // 512 KB
    std::vector<uint8_t> colourRam; // 4 KB
};

// A pad word in the console's layout, 1 = pressed (bit 15 Right .. bit 3 L).
using PadWord = uint16_t;

struct AnalogPad {
    uint8_t mode = 0; // non-zero: analog
    uint8_t x = 0x80;
    uint8_t y = 0x80;
    uint8_t r = 0;
    uint8_t l = 0;
    uint8_t unused = 0;
    uint16_t triggerLatch = 0; // kept by the game's controller read
};

// Host pad state taken by the game's peripheral read at V-blank-OUT.
struct PadState {
    std::array<PadWord, 2> words{};
    std::array<uint8_t, 2> connected{1, 1};
    std::array<AnalogPad, 2> analog{};
};

// Camera distance steps spread over sub-frames.
struct CameraStepCache {
    std::array<uint32_t, 6> step{}; // mode, then the deltas
    uint8_t applied = 3;            // shares applied, 3 = none owed
    uint32_t distance = 0;
};

// Host-side state of the computer-car driving: the kind of the last steering target, the
// sub-frame speed correction of the current car's move, and the two per-car heading
// caches the car drawing reads (valid only for the field they were written in).
struct RivalHeadingEntry {
    uint64_t field = ~uint64_t{0}; // all ones: none
    int32_t estimate = 0;
    uint8_t inStep = 0;
};
struct IntroHeadingEntry {
    uint64_t field = ~uint64_t{0};
    int32_t heading = 0;
    int32_t segment = 0;
    uint64_t changeField = 0;
    int32_t span = 0;
    int32_t headingAtChange = 0;
};
struct RivalDriveState {
    int32_t targetSource = 0; // 1 course-line target, 2 driving-line target
    int32_t curveFactor = 0;  // 16.16
    std::array<RivalHeadingEntry, 40> rivalHeading{};
    std::array<IntroHeadingEntry, 40> introHeading{};
};

struct Snapshot;

// Thrown (by a field hook) to restart the run from a snapshot.
struct RestoreRun {
    std::shared_ptr<const Snapshot> snapshot;
};

// Console memory sizes and bases.
inline constexpr uint32_t kPortStackBase = 0x07F00000;
inline constexpr uint32_t kPortStackSize = 0x40000;
inline constexpr uint32_t kPortStackTop = kPortStackBase + kPortStackSize;
inline constexpr uint32_t kPageCount = 0x08000000 >> 12;

// Folds the cache-through mirror and the low addresses to their 27 bits;
// 0x40000000 and above are used unchanged.
inline uint32_t fold_address(uint32_t a) {
    return a < 0x40000000u ? (a & 0x07FFFFFFu) : a;
}

class Machine {
  public:
    // Ends the run cleanly (field hook, stop field).
    struct StopRun {};

    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The process-wide machine, created on first use.
    static Machine& instance();
    // Brings the process-wide machine back to its power-on state (tests).
    static void resetForTest();

    // Accessors: 32-bit console addresses, host-order values, big-endian memory.
    // An address below 0x40000000 folds to its low 27 bits. Work RAM high, where the game
    // keeps nearly all its data, is one host block, so a value inside it is read or
    // written there directly (the same bytes as through its pages). Elsewhere the page
    // index is bits 26-12 and one mask tests both the fold and that the value stays in
    // its page. Only a value across a page boundary outside work RAM high, an unmapped
    // page or an address of 0x40000000 and above takes the slow path. The watch range is
    // looked at only while a watch function is set (without one it is never called).
    uint8_t read8(uint32_t a) {
        if (uint8_t* p = fastPointer<1>(a)) [[likely]]
            return *p;
        return static_cast<uint8_t>(readSlow(a, 1));
    }
    uint16_t read16(uint32_t a) {
        if (uint8_t* p = fastPointer<2>(a)) [[likely]] {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return __builtin_bswap16(v);
        }
        return static_cast<uint16_t>(readSlow(a, 2));
    }
    uint32_t read32(uint32_t a) {
        if (uint8_t* p = fastPointer<4>(a)) [[likely]] {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return __builtin_bswap32(v);
        }
        return readSlow(a, 4);
    }
    void write8(uint32_t a, uint8_t v) {
        if (writeWatch) [[unlikely]]
            checkWatch(a, 1);
        if (uint8_t* p = fastPointer<1>(a)) [[likely]] {
            *p = v;
            return;
        }
        writeSlow(a, 1, v);
    }
    void write16(uint32_t a, uint16_t v) {
        if (writeWatch) [[unlikely]]
            checkWatch(a, 2);
        if (uint8_t* p = fastPointer<2>(a)) [[likely]] {
            uint16_t s = __builtin_bswap16(v);
            std::memcpy(p, &s, 2);
            return;
        }
        writeSlow(a, 2, v);
    }
    void write32(uint32_t a, uint32_t v) {
        if (writeWatch) [[unlikely]]
            checkWatch(a, 4);
        if (uint8_t* p = fastPointer<4>(a)) [[likely]] {
            uint32_t s = __builtin_bswap32(v);
            std::memcpy(p, &s, 4);
            return;
        }
        writeSlow(a, 4, v);
    }

    // The same accessors for a typed console name (an address with its data width, such as
    // the game's work-RAM words): the access must have the name's width.
    template <class A>
    requires requires(A x) { A::bytes + x.addr; }
    uint8_t read8(A a) {
        static_assert(A::bytes == 1, "8-bit access of a name of another width");
        return read8(a.addr);
    }
    template <class A>
    requires requires(A x) { A::bytes + x.addr; }
    uint16_t read16(A a) {
        static_assert(A::bytes == 2, "16-bit access of a name of another width");
        return read16(a.addr);
    }
    template <class A>
    requires requires(A x) { A::bytes + x.addr; }
    uint32_t read32(A a) {
        static_assert(A::bytes == 4, "32-bit access of a name of another width");
        return read32(a.addr);
    }
    template <class A>
    requires requires(A x) { A::bytes + x.addr; }
    void write8(A a, uint8_t v) {
        static_assert(A::bytes == 1, "8-bit access of a name of another width");
        write8(a.addr, v);
    }
    template <class A>
    requires requires(A x) { A::bytes + x.addr; }
    void write16(A a, uint16_t v) {
        static_assert(A::bytes == 2, "16-bit access of a name of another width");
        write16(a.addr, v);
    }
    template <class A>
    requires requires(A x) { A::bytes + x.addr; }
    void write32(A a, uint32_t v) {
        static_assert(A::bytes == 4, "32-bit access of a name of another width");
        write32(a.addr, v);
    }

    // Host bytes of [a, a + len) when work RAM high holds the whole span, else null: the
    // accessors' own fast path, checked once for a run of values that a caller then reads
    // in place. The write form is null while a write watch is set, so that watched stores
    // keep going through write8..write32 and reach the watch.
    const uint8_t* readSpan(uint32_t a, uint32_t len) { return workRamHighSpan(a, len); }
    uint8_t* writeSpan(uint32_t a, uint32_t len) {
        return writeWatch ? nullptr : workRamHighSpan(a, len);
    }

    // Host bytes of [addr, addr + len) when one RAM region holds the whole span
    // (after folding), else null.
    uint8_t* hostPointer(uint32_t addr, uint32_t len);
    // The same through the page table alone: null past 0x07FFFFFF, across a
    // 4 KB page boundary, or outside RAM.
    uint8_t* pagePointer(uint32_t addr, uint32_t len);

    // The slow paths: device registers, the low-ROM vectors, else fatal.
    uint32_t readDevice(uint32_t addr, uint32_t size);
    void writeDevice(uint32_t addr, uint32_t size, uint32_t value);

    // Appends a device region; the machine takes ownership.
    void attachDevice(uint32_t base, std::unique_ptr<Device> device);
    // Creates and attaches the ten register devices; a second call maps nothing again.
    void mapDevices();
    // The device region holding the folded address, or null.
    Device* deviceAt(uint32_t addr);

    // Port map.
    void registerRoutine(uint32_t address, PortRoutine fn, const char* name);
    uint32_t call(uint32_t address, uint32_t r4, uint32_t r5, uint32_t r6);
    std::string recentCalls() const;

    // Field half-steps.
    void vblankOut();
    void vblankIn();

    // RAM blocks, in declaration order of the address map's RAM.
    alignas(32) std::array<uint8_t, 0x100000> workRamHigh{};
    alignas(32) std::array<uint8_t, 0x100000> workRamLow{};
    alignas(32) std::array<uint8_t, 0x80000> zra1Vram{};
    alignas(32) std::array<uint8_t, 0x40000> zra1FrameBuffer{};
    alignas(32) std::array<uint8_t, 0x80000> zra2Vram{};
    alignas(32) std::array<uint8_t, 0x1000> zra2ColourRam{};
    alignas(32) std::array<uint8_t, 0x80000> soundRam{};
    alignas(32) std::array<uint8_t, 0x10000> backupRam{};
    alignas(32) std::array<uint8_t, kPortStackSize> portStackRam{};

    // Write watch over [watchLow, watchHigh) of 28-bit addresses; set all three together.
    uint32_t watchLow = 0;
    uint32_t watchHigh = 0;
    std::function<void(uint32_t address, uint32_t size)> writeWatch;

    std::array<uint8_t*, kPageCount> pageTable{};
    std::vector<Region> regions;
    std::vector<std::unique_ptr<Device>> devices;

    std::array<uint32_t, 128> vectors{};
    uint32_t interruptMask = 0xFFFFFFFF;
    std::map<uint32_t, PortEntry> ports;
    uint64_t fieldCounter = 0;
    bool inDisplay = false;
    std::function<void(Machine&)> fieldHook;
    std::function<void(Zra1Frame&)> rasterizer;
    // Whether V-blank-OUT latches the ZRA2 state into zra2 and a ZRA1 plot keeps its copy of
    // ZRA1 VRAM in the frame: set by whoever will read those copies (pictures, dumps, snapshots
    // whose frames are drawn later); an attached rasterizer reads them as well. Without them
    // the latch and the plotted frame's VRAM copy are left empty.
    bool keepDisplayCopies = false;
    bool displayCopiesWanted() const { return keepDisplayCopies || rasterizer != nullptr; }
    Zra2Frame zra2;
    PadState pads;
    kel::cd::CdDriveState cd;
    SoundSystem sound;
    uint64_t sampleRemainder = 0;
    uint32_t portStackPointer = kPortStackTop;
    uint8_t tick = 30;
    uint8_t fullStep = 0;
    uint8_t subframeOn = 0;
    uint8_t subframeIndex = 0;
    std::vector<uint64_t> subframeInputs;
    uint64_t subframeInputEntry = 0;
    uint32_t subframeInputWriteIndex = 0;
    uint32_t subframeInputReadIndex = 0;
    std::array<uint64_t, 40> carPairMasks{};
    uint32_t gameStepCounter = 0;
    int32_t wobbleLeanTarget = 0;
    int32_t wobbleLeanDelta = 0;
    uint16_t padPresses = 0;
    int32_t speedCarry = 0;
    std::array<std::array<int16_t, 8>, 12> taskDeltas{};
    CameraStepCache cameraStepCache;
    RivalDriveState rivalDrive;
    uint8_t pendingTick = 0;
    uint8_t inRealTick = 0;
    uint64_t stopField = 0;
    uint32_t framePoint = 0;
    std::function<void(Machine&)> afterRestore;
    std::array<uint32_t, 32> recentAddresses{};
    uint64_t callCount = 0;

  private:
    // The host bytes of an N-byte value at a when the fast path holds them, else null.
    template <uint32_t N> uint8_t* fastPointer(uint32_t a) {
        // Bits 31-30 clear and the folded address inside work RAM high with all N bytes.
        const uint32_t high = (a & 0xC7FFFFFFu) - 0x06000000u;
        if (high <= 0x100000u - N) [[likely]]
            return workRamHigh.data() + high;
        if ((a & 0xC0000FFFu) <= 0x1000u - N) {
            if (uint8_t* p = pageTable[(a >> 12) & (kPageCount - 1)]) return p + (a & 0xFFF);
        }
        return nullptr;
    }
    uint8_t* workRamHighSpan(uint32_t a, uint32_t len) {
        const uint32_t high = (a & 0xC7FFFFFFu) - 0x06000000u;
        if (len <= 0x100000u && high <= 0x100000u - len) return workRamHigh.data() + high;
        return nullptr;
    }
    void checkWatch(uint32_t a, uint32_t n) {
        uint32_t w = a & 0x0FFFFFFFu;
        if (static_cast<uint32_t>(w - watchLow + (n - 1)) <
                static_cast<uint32_t>(watchHigh - watchLow + (n - 1)) &&
            writeWatch)
            writeWatch(a, n);
    }
    uint32_t readSlow(uint32_t a, uint32_t n);
    void writeSlow(uint32_t a, uint32_t n, uint32_t v);
    const Region* regionFor(uint32_t folded, uint32_t len) const;
    void addRamRegion(uint32_t base, uint8_t* block, uint32_t size);
};

namespace machine_storage {
// The process-wide machine is built here by Machine::instance() on first use, so its
// address is a constant of the program and reaching it needs no pointer load.
alignas(Machine) inline unsigned char bytes[sizeof(Machine)];
inline std::atomic<bool> built{false};
} // namespace machine_storage

// The instance: a flag test per use in the game code, the first use builds it.
inline Machine* machine() {
    if (!machine_storage::built.load(std::memory_order_acquire)) [[unlikely]]
        return &Machine::instance();
    return std::launder(reinterpret_cast<Machine*>(machine_storage::bytes));
}

// Proxy of one console value of type T (uint8_t, uint16_t or uint32_t).
template <class T> struct MemRef {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
    uint32_t address;

    operator T() const {
        if constexpr (sizeof(T) == 1)
            return static_cast<T>(machine()->read8(address));
        else if constexpr (sizeof(T) == 2)
            return static_cast<T>(machine()->read16(address));
        else
            return static_cast<T>(machine()->read32(address));
    }
    const MemRef& operator=(T v) const {
        if constexpr (sizeof(T) == 1)
            machine()->write8(address, static_cast<uint8_t>(v));
        else if constexpr (sizeof(T) == 2)
            machine()->write16(address, static_cast<uint16_t>(v));
        else
            machine()->write32(address, static_cast<uint32_t>(v));
        return *this;
    }
    // Assigning one proxy to another copies the value, not the address.
    const MemRef& operator=(const MemRef& other) const { return *this = static_cast<T>(other); }
};

// Console array of T at address; element n is at address + n * sizeof(T).
template <class T> struct MemPtr {
    uint32_t address;
    MemRef<T> operator[](uint32_t n) const {
        return MemRef<T>{static_cast<uint32_t>(address + n * static_cast<uint32_t>(sizeof(T)))};
    }
};

// A NUL-ended string of at most 32 bytes read with read8.
std::string read_guest_string(uint32_t addr);
// Copies count bytes into console memory: in one block when one RAM region
// holds the span (no write watch), else byte by byte through write8.
void write_guest_block(uint32_t addr, const uint8_t* bytes, uint32_t count);

// Reserves n zeroed bytes on the port stack (4-byte aligned); fatal on overflow.
uint32_t port_stack_alloc(uint32_t n);

// Scope guard of a routine with port-stack locals: puts the port stack pointer
// back as it was at entry, on return or on unwinding.
class restore_port_stack {
  public:
    explicit restore_port_stack(Machine& m = Machine::instance())
        : m_(m), saved_(m.portStackPointer) {}
    ~restore_port_stack() { m_.portStackPointer = saved_; }
    restore_port_stack(const restore_port_stack&) = delete;
    restore_port_stack& operator=(const restore_port_stack&) = delete;

  private:
    Machine& m_;
    uint32_t saved_;
};

// The one fatal-error path of the console side: crash report, "pellix: " and
// the text on standard error, exit status 3; nothing is unwound.
[[noreturn]] void raise_fatal(const std::string& message);
// "reached unported function f_%08x (field %llu)".
[[noreturn]] void raise_unported(uint32_t sh2Address);

// Routines that were never carried over, called directly by carried-over code.
[[noreturn]] void f_0600e47c();
[[noreturn]] void f_06012bdc();
[[noreturn]] void f_06033ea8();
[[noreturn]] void f_0603ddfc();
[[noreturn]] void f_06035844();

} // namespace kel::vtr
