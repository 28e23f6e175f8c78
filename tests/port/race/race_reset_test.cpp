// The race reset: the car table, both matrix stacks and the race words it clears, then the
// start grid and the per-course set-ups.
#include "fixtures/write_order.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/race/0600d266_race_order.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

namespace kel::vtr::testing {
namespace {

using Reset = RaceTest;

// Every target is filled with a non-zero pattern before the call, so a word the reset skips fails
// its check instead of passing on memory that was zero anyway.
TEST_F(Reset, ClearsTheCarTableTheStacksAndTheRaceWords) {
    for (u32 a = CarTable; a < CarTable + C::Size * race::CarCountMax; a += 4)
        m.write32(a, 0xA5A5A5A5);
    // The tops start three and two matrices of 48 bytes above the first, so the reset has to move
    // both pointers back as well as rewrite the bottom matrices.
    m.write32(MainMatrixTop, MainMatrixFirst + 48 * 3);
    m.write32(SecondMatrixTop, SecondMatrixFirst + 48 * 2);
    for (u32 k = 0; k < 12; ++k) {
        m.write32(MainMatrixFirst + 4 * k, 7);
        m.write32(SecondMatrixFirst + 4 * k, 7);
    }
    // These three lists are split by access width and drive both the fill and the later zero
    // check. A variable put in the wrong list would drag its neighbours into the test or leave
    // part of itself unchecked.
    const u32 words[] = {race::PhysicsPhase.addr,       race::RaceWordE8.addr,
                         race::RaceWordEC.addr,         race::RaceTime.addr,
                         race::RaceFinished.addr,       race::PitFlag.addr,
                         race::PitState.addr,           race::ExtensionDisplayTimer.addr,
                         race::LapDisplayTimer.addr,    race::MessageBlinkCounter.addr,
                         race::PitStepIndex.addr,       race::BrakeDipTimer.addr,
                         race::BrakeDip.addr,           race::PreviousCrossingTime.addr,
                         race::WrongWayVoiceCount.addr, race::RescueSteps.addr};
    const u32 bytes[] = {race::PitEntryLatch.addr,      race::PitViewKind.addr,
                         race::DemoDrivingVariant.addr, modes::StartCueFlag.addr,
                         race::ReverseLapFlag.addr,     race::ReelPairAnnounced.addr,
                         modes::CueArming.addr};
    const u32 halves[] = {race::CameraAnimation.addr, modes::CueIndex.addr,
                          race::CarSoundState.addr, race::CarSoundState.addr + 8};
    for (u32 a : words) m.write32(a, 0x11111111);
    for (u32 a : bytes) m.write8(a, 0x22);
    for (u32 a : halves) m.write16(a, 0x3333);
    // This byte stays out of the zero list because the reset leaves 5 in it. Starting from 1 shows
    // that the 5 was written.
    m.write8(modes::CameraControl, 1);
    // Neighbours that stay.
    m.write32(race::PitStepIndex.addr + 4, 0x44);
    m.write8(race::CarSoundState.addr + 10, 0x55);

    // Course 0's scenery count and gadget words, which the reset writes again.
    m.write32(race::SceneryObjectCount, 0x77);
    for (u32 k = 0; k < 6; ++k) m.write16(modes::Course0Extras[k], 0x9999);
    // The watch is created after the junk writes and just before the call, so the order it reports
    // is the reset's own. The 12 covers the six 16-bit gadget words.
    fixtures::WriteOrder order({{"scenery tables", race::SceneryObjectCount.addr},
                                {"course gadgets", modes::Course0Extras.addr, 12}});
    f_0600eb14();

    // The start grid placed car 0 of the one-car race; every other car stays cleared.
    for (u32 a = CarTable + C::Size; a < CarTable + C::Size * race::CarCountMax; a += 4)
        ASSERT_EQ(m.read32(a), 0u) << std::hex << a;
    // 384 must be written after the table is cleared, since a later clear would wipe it. The same
    // holds for the four surface words, which read 1.
    EXPECT_EQ(car(C::Lateral), 384);
    EXPECT_EQ(m.read32(Car0 + C::Damage), 0u);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(m.read32(Car0 + C::Surfaces.off + 4 * k), 1u);
    EXPECT_EQ(m.read32(MainMatrixTop), MainMatrixFirst);
    EXPECT_EQ(m.read32(SecondMatrixTop), SecondMatrixFirst);
    for (u32 k = 0; k < 12; ++k) {
        // The first nine words are a 3x3 matrix and the last three its translation, so the
        // diagonal falls on words 0, 4 and 8. Each holds 0x10000, which is 1.0 in 16.16 fixed
        // point.
        const u32 identity = k % 4 == 0 ? 0x10000u : 0u;
        EXPECT_EQ(m.read32(MainMatrixFirst + 4 * k), identity) << k;
        EXPECT_EQ(m.read32(SecondMatrixFirst + 4 * k), identity) << k;
    }
    for (u32 a : words) EXPECT_EQ(m.read32(a), 0u) << std::hex << a;
    for (u32 a : bytes) EXPECT_EQ(m.read8(a), 0u) << std::hex << a;
    for (u32 a : halves) EXPECT_EQ(m.read16(a), 0u) << std::hex << a;
    EXPECT_EQ(m.read8(modes::CameraControl), 5u);
    EXPECT_EQ(m.read32(race::PitStepIndex.addr + 4), 0x44u);
    EXPECT_EQ(m.read8(race::CarSoundState.addr + 10), 0x55u);
    // The scenery tables (course 0: ten objects), then the course gadgets (course 0's six
    // words cleared).
    EXPECT_EQ(order.order(), (std::vector<std::string>{"scenery tables", "course gadgets"}));
    EXPECT_EQ(m.read32(race::SceneryObjectCount), 10u);
    for (u32 k = 0; k < 6; ++k) EXPECT_EQ(m.read16(modes::Course0Extras[k]), 0u) << k;
}

} // namespace
} // namespace kel::vtr::testing
