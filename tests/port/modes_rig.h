// Shared set-up of the game-state, sound-request and records tests: a machine with its
// devices, the BIOS table and the port map; the sound side running the synthetic Brume
// driver, with fault modes; scripted pads fed by a stand-in V-blank-OUT handler; and the
// call record (fixtures/call_spy.h) emptied for each test.
#pragma once

#include "fixtures/brume_image.h"
#include "fixtures/call_spy.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/race/race_ram.h"
#include "port/registry.h"
#include "vtr/bios.h"
#include "vtr/brume.h"
#include "vtr/machine_test.h"
#include "vtr/sound_system.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kel::vtr::testing {

// ---- Sound side ----

enum class SoundFault {
    None,
    NeverTakes,  // the driver has stopped: the mailbox stays full, nothing answers
    NeverReady,  // the driver takes requests but never reports ready for a bank
    NeverStarts, // the driver file is not the Brume driver: no start word
};

inline constexpr uint32_t kMailbox = 0x25A02C20;
inline constexpr uint32_t kStartWord = 0x25A02DBC;
inline constexpr uint32_t kReadyWord = 0x25A02DBE;

// The synthetic driver and bank in sound RAM, started as ORMA command 6 starts it.
inline void start_sound_side(Machine& m, SoundFault fault = SoundFault::None) {
    std::vector<uint8_t> image = fixtures::brume_sound_ram();
    if (fault == SoundFault::NeverStarts) image[kBrumeIdText] = 'X';
    std::copy(image.begin(), image.end(), m.soundRam.begin());
    detect_sound_driver(m.sound);
    if (fault == SoundFault::NeverTakes) m.sound.brume_active = 0;
    // Music voices that never end keep the driver from reporting ready.
    if (fault == SoundFault::NeverReady) m.soundRam[kBrumeMusicVoices] = 0x10;
}

// Every request the driver has taken from the mailbox since it started, in order.
inline std::vector<uint32_t> taken_requests(Machine& m) {
    std::vector<uint32_t> out;
    const uint32_t end = m.read16(0x25A00000 + kBrumeRingWrite);
    for (uint32_t i = 0; i < end && i < 0x400; i += 4)
        out.push_back(m.read32(0x25A00000 + kBrumeRing + i));
    return out;
}

// ---- Scripted pads ----

struct PadFrame {
    uint16_t held1 = 0, new1 = 0, held2 = 0;
};

inline constexpr uint32_t kVblankOutStandIn = 0x07000000;
inline constexpr uint32_t kVblankInStandIn = 0x07000010;

struct PadScript {
    std::vector<PadFrame> frames; // one per V-blank-OUT; the last repeats, none = no buttons
    size_t next = 0;
    std::vector<uint32_t> requests; // VblankRequestMask at each V-blank-IN (non-zero ones)
};

inline PadScript& pad_script() {
    static PadScript script;
    return script;
}

// V-blank-OUT: the next scripted pads into PadBlock, the frame counted and ready.
inline uint32_t vblank_out_stand_in(uint32_t, uint32_t, uint32_t, uint32_t) {
    Machine& m = *machine();
    PadScript& s = pad_script();
    PadFrame f;
    if (!s.frames.empty()) f = s.frames[std::min(s.next, s.frames.size() - 1)];
    ++s.next;
    m.write16(frame::PadBlock + frame::PadHeld, f.held1);
    m.write16(frame::PadBlock + frame::PadNew, f.new1);
    m.write16(frame::PadBlock + frame::PadPortStride + frame::PadHeld, f.held2);
    m.write32(frame::VblanksThisFrame, m.read32(frame::VblanksThisFrame) + 1);
    m.write32(frame::FrameReady, 0);
    return 0;
}

// V-blank-IN: the requested jobs are logged and taken.
inline uint32_t vblank_in_stand_in(uint32_t, uint32_t, uint32_t, uint32_t) {
    Machine& m = *machine();
    const uint32_t r = m.read32(frame::VblankRequestMask);
    if (r != 0) pad_script().requests.push_back(r);
    m.write32(frame::VblankRequestMask, 0);
    return 0;
}

// Sets the pads as the next pad read leaves them, for a handler that reads them at once.
inline void set_pads(Machine& m, PadFrame f) {
    m.write16(frame::PadBlock + frame::PadHeld, f.held1);
    m.write16(frame::PadBlock + frame::PadNew, f.new1);
    m.write16(frame::PadBlock + frame::PadPortStride + frame::PadHeld, f.held2);
}

inline constexpr uint16_t kStart = 0x0800, kA = 0x0400, kB = 0x0100, kC = 0x0200;
inline constexpr uint16_t kX = 0x0040, kY = 0x0020, kZ = 0x0010;

// The select screens' 17 sub-state handlers, as the game's table holds them (13 and 14,
// never entered, only advance).
inline constexpr uint32_t kSelectSubStates[17] = {
    0x0600F650, 0x0600F794, 0x0600F822, 0x0600F870, 0x0600F898, 0x0600F8BE,
    0x0600F914, 0x0600F98C, 0x0600F9C6, 0x0600FB78, 0x0600FD54, 0x0600FD8A,
    0x0600FDFE, 0x0600F90A, 0x0600F90A, 0x0600FE38, 0x0600FED0};
// The sub-state table, and the block and text tables of the pages naming graphic entry 1's
// block and one text (after fixtures::write_screen_data).
inline void write_select_data(Machine& m) {
    using namespace modes;
    for (uint32_t i = 0; i < 17; ++i) m.write32(SelectSubStates[i], kSelectSubStates[i]);
    const uint32_t block = m.read32(GraphicTable + 8);
    for (uint32_t k = 0; k < 9; ++k) {
        m.write32(CourseEntryBlocks[k], block);
        m.write32(CourseModeBlocks[k], block);
    }
    for (uint32_t k = 0; k < 28; ++k) m.write32(CarNameBlocks[k], block);
    constexpr uint32_t text = 0x060E3000;
    m.write8(text, 'A');
    m.write8(text + 1, 0);
    for (uint32_t n = 0; n < 14; ++n) {
        m.write32(CarDataLinesA[n], text);
        m.write32(CarDataLinesB[n], text);
    }
}

// What the course scene load of GameState 12 leaves for the select screens: the addresses of
// the five ZRA1 colour-table entries they colour (colour table at 0x25C00000 + 8 x 0x100),
// the turntable's texture banks, an empty queue and sub-state 0.
inline constexpr uint32_t kSelectColourTable = 0x25C00800;
inline void select_scene_loaded(Machine& m) {
    using namespace modes;
    m.write32(ColourTableLocation, 0x100);
    m.write32(SlotBColours, kSelectColourTable + 256);
    m.write32(SlotAColours, kSelectColourTable + 64);
    for (uint32_t i = 0; i < 3; ++i)
        m.write32(PictureColours[i], kSelectColourTable + 960 + 32 * i);
    m.write16(TextureBankTable[0], 0);
    m.write16(TextureBankTable[1], 1);
    m.write16(FrontSpriteCount, 0);
    m.write8(TitleSubState, 0);
}

inline void write_text(Machine& m, uint32_t at, const std::string& text) {
    for (uint32_t i = 0; i <= text.size(); ++i)
        m.write8(at + i, i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// Devices, BIOS table, port map, stand-in V-blank handlers; the sound side when asked.
class ModesTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        fixtures::recorded_calls().clear();
        pad_script() = PadScript{};
        m.mapDevices();
        install_unported_bios_stubs(m);
        install_bios_table(m);
        register_ports(m);
        enableVblanks();
        m.write32(zra2::RegisterBase, zra2::Registers);
        // A wait that never ends fails the test instead of hanging it.
        m.fieldHook = [](Machine& mm) {
            if (mm.fieldCounter > kFieldLimit) {
                ADD_FAILURE() << "more than " << kFieldLimit << " fields: a wait never ended";
                throw Machine::StopRun{};
            }
        };
    }
    // The stand-in V-blank handlers on their vectors, interrupts unmasked (again after
    // anything that fills the BIOS table).
    void enableVblanks() {
        m.registerRoutine(kVblankOutStandIn, &vblank_out_stand_in, "vblank-out-stand-in");
        m.registerRoutine(kVblankInStandIn, &vblank_in_stand_in, "vblank-in-stand-in");
        m.vectors[0x40] = kVblankInStandIn;
        m.vectors[0x41] = kVblankOutStandIn;
        m.interruptMask = 0;
    }
    static constexpr uint64_t kFieldLimit = 20000;
};

// ---- The HUD's time string ----

// The time (1/100 s) the HUD's time cells 0x06063E14 spell: tens of minutes (11 for a
// blank 0), minutes, a separator, tens of seconds, seconds, a separator, tenths and
// hundredths, each digit + 1.
inline uint32_t time_of_time_cells() {
    Machine& m = *machine();
    const auto digit = [&](uint32_t k) {
        const uint32_t v = m.read8(race::TimeCells + k);
        return k == 0 && v == 11 ? 0u : v - 1;
    };
    return digit(0) * 60000 + digit(1) * 6000 + digit(3) * 1000 + digit(4) * 100 + digit(6) * 10 +
           digit(7);
}

} // namespace kel::vtr::testing
