// Shared set-up of the frame, screen-library, pad and task tests: a machine at power-on
// with its devices, the game's V-blank handlers on their vectors, the controller
// library's work area as the start-up leaves it, and the call record (fixtures/call_spy.h)
// emptied for each test.
#pragma once

#include "fixtures/call_spy.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/core_ram.h"
#include "port/race/06005ecc_race_set_up.h"
#include "port/registry.h"
#include "vtr/machine_test.h"

#include <cstdint>

namespace kel::vtr::testing {

// Record buffers and other places the start-up gives the controller library.
inline constexpr uint32_t kRecordsA = 0x06063DA8;
inline constexpr uint32_t kRecordsB = 0x06063DCC;
inline constexpr uint32_t kRawBuffer = 0x06070000;
inline constexpr uint32_t kClockA = 0x060A4CD9;
inline constexpr uint32_t kClockB = 0x060A4CE0;

// Mode 2 (pads and clock), two ports, format 16, empty records (kind 255) in both buffers.
inline void write_peripheral_work_area() {
    using namespace frame;
    Machine& m = *machine();
    m.write8(PeripheralMode, 2);
    m.write8(PeripheralSkipCount, 0);
    m.write16(PeripheralPortCount, 2);
    m.write8(PeripheralSize255, 5);
    m.write8(PeripheralFormat, 16);
    m.write32(0x060A4CB0, kRecordsA);
    m.write32(PeripheralWriting, kRecordsA);
    m.write32(PeripheralHandedOver, kRecordsB);
    m.write32(PeripheralRawBuffer, kRawBuffer);
    m.write32(PeripheralClockWritten, kClockA);
    m.write32(PeripheralClockOther, kClockB);
    m.write32(PeripheralPortIndex, 2);
    for (uint32_t buffer : {kRecordsA, kRecordsB}) {
        for (uint32_t port = 0; port < 2; ++port) {
            const uint32_t r = buffer + 18 * port;
            m.write16(r, 0xFFFF);
            m.write16(r + 8, 0xFFFF);
            m.write8(r + 16, 255);
        }
    }
}

// Devices, vectors and the controller library ready; V-blanks per frame of every state b.
class FrameTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        fixtures::recorded_calls().clear();
        m.mapDevices();
        m.registerRoutine(0x06006F3C, &entry_06006f3c, "f_06006f3c");
        m.registerRoutine(0x06007268, &entry_06007268, "f_06007268");
        m.vectors[0x40] = 0x06006F3C;
        m.vectors[0x41] = 0x06007268;
        m.interruptMask = 0;
        write_peripheral_work_area();
        m.write32(GameState, 0);
        m.write32(zra2::RegisterBase, zra2::Registers);
    }
    void setVblanksPerFrame(uint32_t state, uint8_t count) {
        m.write8(frame::VblanksPerFrame[state], count);
    }
};

} // namespace kel::vtr::testing
