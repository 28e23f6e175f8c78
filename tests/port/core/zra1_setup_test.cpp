// The game's ZRA1 set-up routines and the rev-counter marker command.
#include "fixtures/maths_memory.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/06039250_controller_library.h"
#include "port/core/core_ram.h"
#include "vtr/machine_test.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <utility>

namespace kel::vtr {
namespace {

// Calls the game's ZRA1 routines on a test machine and compares the words they leave in work RAM
// and in the registers. The mode call reads a width and height pair from the size table and sets
// the high-resolution and double-height words; the erase call uses those two words to scale its
// corners, so a test either writes them itself or gets them from a mode call. The initialisation
// does both jobs with fixed values. A second fixture runs the marker routine, which appends one
// 32-byte command to the staging buffer on each call, and checks the corner coordinates in it.
class Zra1SetupTest : public testing::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        m.mapDevices();
    }
};

TEST_F(Zra1SetupTest, EraseAreaCorners) {
    f_060393fc(0x8000, 0, 0, 351, 223);
    EXPECT_EQ(m.read16(Zra1EraseTopLeft), 0);
    // A corner word is y plus the scaled x times 512. The right edge is inclusive, so 1 is added
    // before the division: (351 + 1) >> 3 = 44, where 351 >> 3 would give 43.
    EXPECT_EQ(m.read16(Zra1EraseBottomRight), 223 + (352 >> 3) * 512);
    // The kept value is the argument as passed, before the addition and the scaling.
    EXPECT_EQ(m.read16(Zra1EraseParams[3]), 351);
    // High resolution divides x by 16; double height halves y.
    m.write16(Zra1HighResolution, 1);
    m.write16(Zra1DoubleHeight, 8);
    // Here x1 is 32 / 16 = 2 and y1 is 10 / 2 = 5; x2 is 704 / 16 = 44 and y2 is 447 / 2 = 223,
    // the same bottom right word as in normal resolution.
    f_060393fc(0, 32, 10, 703, 447);
    EXPECT_EQ(m.read16(Zra1EraseTopLeft), 5 + 2 * 512);
    EXPECT_EQ(m.read16(Zra1EraseBottomRight), 223 + 44 * 512);
}

TEST_F(Zra1SetupTest, ModeAndFrameSize) {
    for (u32 i = 0; i < 8; ++i) {
        m.write16(Zra1SizeTable + 4 * i, static_cast<u16>(320 + 16 * i));
        m.write16(Zra1SizeTable + 4 * i + 2, static_cast<u16>(224 + i));
    }
    // Only the low three bits of the mode count: 9 & 7 = 1. Index 2 picks the pair 352 by 226, and
    // the last argument doubles the height to 452.
    EXPECT_EQ(f_0603931c(9, 2, 1), 1);
    EXPECT_EQ(m.read16(TvModeShadow), 1);
    EXPECT_EQ(m.read32(Zra1FrameWidth), 352u);
    EXPECT_EQ(m.read32(Zra1FrameHeight), 2u * 226);
    EXPECT_EQ(m.read16(Zra1HighResolution), 1);
    EXPECT_EQ(m.read16(Zra1DoubleHeight), 8);
    EXPECT_EQ(f_0603931c(2, 9, 0), 2);
    EXPECT_EQ(m.read32(Zra1FrameWidth), 320u) << "index 8 and above take pair 0";
    EXPECT_EQ(m.read16(Zra1HighResolution), 0);

    constexpr u32 W = 0x06070000;
    // The size table must be filled before this call, as the erase area comes from pair 0: 320 by
    // 224 gives the corner 319, 223.
    EXPECT_EQ(f_06039250(W), 1u);
    EXPECT_EQ(m.read32(W), 0x25C00000u);
    EXPECT_EQ(m.read8(0x25C00000), 0x80);
    EXPECT_EQ(m.read32(Zra1ReadyWord), 1u);
    EXPECT_EQ(m.read16(Zra1EraseBottomRight), 223 + (320 >> 3) * 512);
}

// The initialisation's words and registers: every set-up word it names goes back to 0, the
// registers get their fixed values, and the erase area is the whole first-size frame.
TEST_F(Zra1SetupTest, InitialisationResetsTheSetUpWordsAndRegisters) {
    m.write16(Zra1SizeTable, 320);
    m.write16(Zra1SizeTable + 2, 224);
    // The words expected to be 0 afterwards start non-zero, and the plot trigger starts at 0
    // because 2 is expected, so a write left out by the routine shows up as a failure.
    m.write16(Zra1FrameControlShadow, 0x10);
    m.write16(TvModeShadow, 3);
    m.write16(Zra1RegTvMode, 3);
    m.write16(Zra1HighResolution, 1);
    m.write16(Zra1DoubleHeight, 8);
    m.write16(Zra1DoubleHeightBeside, 0x1234);
    m.write16(Zra1RegPlotTrigger, 0);
    m.write8(0x25C00001, 0xEE);
    constexpr u32 W = 0x06070000;
    EXPECT_EQ(f_06039250(W), 1u);
    EXPECT_EQ(m.read16(Zra1FrameControlShadow), 0);
    EXPECT_EQ(m.read16(Zra1RegFrameControl), 0);
    EXPECT_EQ(m.read16(TvModeShadow), 0);
    EXPECT_EQ(m.read16(Zra1RegTvMode), 0);
    EXPECT_EQ(m.read32(Zra1FrameWidth), 320u);
    EXPECT_EQ(m.read32(Zra1FrameHeight), 224u);
    EXPECT_EQ(m.read16(Zra1HighResolution), 0);
    EXPECT_EQ(m.read16(Zra1DoubleHeight), 0);
    EXPECT_EQ(m.read16(Zra1DoubleHeightBeside), 0);
    EXPECT_EQ(m.read16(Zra1RegPlotTrigger), 2);
    EXPECT_EQ(m.read16(Zra1RegEraseColour), 0x8000);
    EXPECT_EQ(m.read16(Zra1EraseParams[0]), 0x8000);
    EXPECT_EQ(m.read16(Zra1EraseParams[3]), 319);
    EXPECT_EQ(m.read16(Zra1EraseParams[4]), 223);
    EXPECT_EQ(m.read16(Zra1RegEraseTopLeft), 0);
    EXPECT_EQ(m.read16(Zra1RegEraseBottomRight), 223 + (320 >> 3) * 512);
    EXPECT_EQ(m.read32(W), 0x25C00000u);
    EXPECT_EQ(m.read8(0x25C00000), 0x80);
    EXPECT_EQ(m.read8(0x25C00001), 0);
    EXPECT_EQ(m.read32(Zra1ReadyWord), 1u);
}

// The mode's edges: only modes 1 and 3 are high resolution, only double = 1 doubles the
// height while any non-zero double sets the double-height value, index 8 is past the table.
TEST_F(Zra1SetupTest, ModeIndexAndDoubleHeightEdges) {
    for (u32 i = 0; i < 8; ++i) {
        m.write16(Zra1SizeTable + 4 * i, static_cast<u16>(320 + 16 * i));
        m.write16(Zra1SizeTable + 4 * i + 2, static_cast<u16>(224 + i));
    }
    // A lookup that ran on to index 8 would read 999 from offset 4 * 8 = 32, instead of falling
    // back to pair 0.
    m.write16(Zra1SizeTable + 32, 999); // the word after the eighth pair
    m.write16(Zra1SizeTable + 34, 999);
    struct Case {
        u32 mode, index, dbl;
        u16 tv, highRes, doubleValue;
        // Mode 0x0B is cut to 3. The row {0, 2, 2} keeps the height 226 though the double-height
        // value becomes 8; {1, 2, 1} has the same value 8 but the height 452.
        u32 width, height;
    } cases[] = {
        {3, 7, 0, 3, 1, 0, 432, 231}, {0x0B, 1, 0, 3, 1, 0, 336, 225}, {5, 8, 0, 5, 0, 0, 320, 224},
        {0, 2, 2, 0, 0, 8, 352, 226}, {1, 2, 1, 1, 1, 8, 352, 452},    {7, 0, 0, 7, 0, 0, 320, 224},
    };
    for (const Case& c : cases) {
        // Filled again before each call, so that the 0 expected below must come from this call and
        // not from the one before.
        m.write16(Zra1DoubleHeightBeside, 0xEEEE);
        EXPECT_EQ(f_0603931c(c.mode, c.index, c.dbl), c.tv) << c.mode;
        EXPECT_EQ(m.read16(TvModeShadow), c.tv) << c.mode;
        EXPECT_EQ(m.read16(Zra1RegTvMode), c.tv) << c.mode;
        EXPECT_EQ(m.read16(Zra1HighResolution), c.highRes) << c.mode;
        EXPECT_EQ(m.read16(Zra1DoubleHeight), c.doubleValue) << c.mode;
        EXPECT_EQ(m.read16(Zra1DoubleHeightBeside), 0) << c.mode;
        EXPECT_EQ(m.read32(Zra1FrameWidth), c.width) << c.mode << " " << c.index;
        EXPECT_EQ(m.read32(Zra1FrameHeight), c.height) << c.mode << " " << c.index;
    }
}

// The erase call keeps its five values in order and sets the colour register and both
// corner registers beside their kept words; y2 is halved like y1.
TEST_F(Zra1SetupTest, EraseAreaKeepsItsValuesAndSetsTheRegisters) {
    m.write16(Zra1DoubleHeight, 8);
    // The odd coordinates show that the divisions drop the remainder: 41 / 2 = 20, 17 >> 3 = 2,
    // 101 / 2 = 50 and (200 + 1) >> 3 = 25.
    f_060393fc(0x1234, 17, 41, 200, 101);
    const u16 kept[5] = {0x1234, 17, 41, 200, 101};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(m.read16(Zra1EraseParams[i]), kept[i]) << i;
    EXPECT_EQ(m.read16(Zra1RegEraseColour), 0x1234);
    EXPECT_EQ(m.read16(Zra1EraseTopLeft), 20 + (17 >> 3) * 512);
    EXPECT_EQ(m.read16(Zra1RegEraseTopLeft), 20 + (17 >> 3) * 512);
    EXPECT_EQ(m.read16(Zra1EraseBottomRight), 50 + (201 >> 3) * 512);
    EXPECT_EQ(m.read16(Zra1RegEraseBottomRight), 50 + (201 >> 3) * 512);
}

TEST_F(Zra1SetupTest, FrameBufferControlShadow) {
    // The flag 0x100 has an empty low byte, so it catches a test of that byte alone. The zeros
    // between check that the bit is cleared again.
    for (const auto& [flag, shadow] : {std::pair{1u, 16}, {0u, 0}, {0x100u, 16}, {0u, 0}}) {
        f_060394f0(flag);
        EXPECT_EQ(m.read16(Zra1FrameControlShadow), shadow) << flag;
    }
}

class MarkerTest : public testing::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        fixtures::write_sine_table();
        m.write32(ViewedCar, CarTable);
        m.write32(CommandWritePointer, CommandStagingBuffer);
        m.write32(CommandCountWord, 1);
    }
    // Runs the routine once for the given rpm and returns the command's four corners as x, y
    // pairs, x at the even indices.
    std::array<u16, 8> marker(s32 rpm) {
        m.write32(CarTable + 228, as_u32(rpm));
        // Read before the call, because the routine moves the pointer on to the next free command.
        const u32 w = m.read32(CommandWritePointer);
        f_06007a50();
        std::array<u16, 8> p{};
        for (u32 i = 0; i < 8; ++i) p[i] = m.read16(w + 12 + 2 * i);
        return p;
    }
};

TEST_F(MarkerTest, AngleIsCappedAt8500) {
    const auto capped = marker(8500);
    EXPECT_EQ(marker(9000), capped);
    // Without this check, a routine that ignored the rpm would pass the comparison above.
    EXPECT_NE(marker(0), capped);
    // The count starts at 1 in SetUp and the three calls so far add one each.
    EXPECT_EQ(m.read32(CommandCountWord), 4u);
    EXPECT_EQ(m.read32(CommandWritePointer), CommandStagingBuffer + 3 * 32);
    EXPECT_EQ(m.read16(CommandStagingBuffer + 6), 0xA3FF);
    EXPECT_EQ(m.read16(CommandStagingBuffer + 4), 0x14C0);
    // The race variant moves the dial up by 16.
    const auto low = marker(0);
    m.write8(0x06085FF4, 1);
    const auto high = marker(0);
    // Odd indices are y. The cast brings the difference, computed as int, back to 16 bits, so it
    // also holds where a coordinate has wrapped below zero.
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<u16>(low[i] - high[i]), (i & 1) ? 16 : 0) << i;
}

// The dial's four corners from the table sine and cosine of its angle, with the capped rpm.
TEST_F(MarkerTest, CornersFollowTheAngle) {
    // The last row joins the cap with the race variant, whose centre is at y = 52 - 16 = 36.
    for (const auto& [rpm, y0, variant] : {std::tuple{0, 52, 0}, {8500, 52, 0}, {9000, 36, 1}}) {
        SCOPED_TRACE(rpm);
        m.write8(0x06085FF4, static_cast<u8>(variant));
        const s64 r = rpm > 8500 ? 8500 : rpm;
        // An rpm of 0 gives 0x7000; 8500 gives (8500 * 0xD1B7) >> 16 = 0x1B33, so the angle is
        // 0x8B33.
        const u32 angle = static_cast<u32>((r * 0xD1B7) >> 16) + 0x7000;
        f_06027358(angle, 0x06071000, 0x06071004);
        const s64 sn = as_s32(m.read32(0x06071000)), cs = as_s32(m.read32(0x06071004));
        // A thin diamond along the radius: its tips lie 151 and 137 from the centre, its two side
        // corners at 144, offset by 2 to either side. Sine and cosine have 16 fraction bits, which
        // the shift below removes only after the sum, so that the rounding matches.
        const s64 v[8] = {-151 * sn, 151 * cs, 2 * cs - 144 * sn,  2 * sn + 144 * cs,
                          -137 * sn, 137 * cs, -2 * cs - 144 * sn, 144 * cs - 2 * sn};
        const auto p = marker(rpm);
        for (u32 i = 0; i < 8; ++i)
            EXPECT_EQ(p[i], static_cast<u16>((v[i] >> 16) + ((i & 1) ? y0 : 8))) << i;
    }
}

} // namespace
} // namespace kel::vtr
