// The ZRA2 screen library on its work-RAM register image: the library start and the
// flush, the dirty-flag protocol, register packing of the screen operations, the
// scroll-screen descriptors, the coefficient tables and the group resets.
#include "port/core/06036e90_screen_library.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/0603c0a0_screen_fades.h"
#include "port/core/0603edc4_zra2_flush.h"
#include "port/core/core_ram.h"
#include "port/frame_rig.h"
#include "port/modes/06012050_race_intro.h"
#include "port/modes/modes_ram.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kel::vtr::testing {
namespace {

using namespace zra2;

// The register addresses that the game's data gives the six colour and priority groups.
constexpr u32 kGroupRegisters[6] = {0x25F800E0, 0x25F800F0, 0x25F800F8,
                                    0x25F80100, 0x25F80108, 0x25F80110};
constexpr u32 kGroupWords[6] = {0x0606360C, 0x06063610, 0x06063614,
                                0x06063618, 0x0606361C, 0x06063620};

class ScreenLibraryTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        for (u32 g = 0; g < 6; ++g) m.write32(kGroupWords[g], kGroupRegisters[g]);
    }
    u32 img(u32 offset) { return Image + offset; }
    u16 reg16(u32 offset) { return m.read16(Registers + offset); }
    u16 dirty() { return m.read16(DirtyFlag); }
};

TEST_F(ScreenLibraryTest, LibraryStartAndOneFlushFillTheRegisters) {
    m.write16(img(0x04), 0x1234);
    m.write16(img(0x08), 0x5678);
    m.write16(img(0x0A), 0x9ABC);
    for (u32 k = 0; k < ImageBytes; k += 2)
        if (k != 0x04 && k != 0x08 && k != 0x0A) m.write16(img(k), 0xEEEE);
    f_06038300();
    EXPECT_EQ(dirty(), 1u);
    f_060389a6();
    EXPECT_EQ(dirty(), 0u);
    for (u32 k = 0; k < ImageBytes; k += 2) {
        u16 expected = 0;
        if (k == 0x00) expected = 0x8000;
        if (k == 0x04) expected = 0x1234;
        if (k == 0x08) expected = 0x5678;
        if (k == 0x0A) expected = 0x9ABC;
        if (k == 0x0E) expected = 0x2000;
        if (k >= 0x10 && k < 0x20) expected = 0xFFFF;
        if (k == 0x78 || k == 0x7C || k == 0x88 || k == 0x8C) expected = 0x0001; // 1.0
        ASSERT_EQ(reg16(k), expected) << std::hex << k;
    }
    // The library start's whole reset leaves every group to copy: screen priorities too.
    EXPECT_EQ(m.read16(kGroupRegisters[2]), 0x0203u);
    EXPECT_EQ(m.read16(kGroupRegisters[2] + 4), 4u);
    EXPECT_EQ(m.read8(GroupDirty), 0u);
    EXPECT_EQ(m.read32(frame::EarlyErase), 1u); // the pacing words were reset
}

TEST_F(ScreenLibraryTest, DirtyFlagProtocol) {
    f_06038300();
    f_060389a6();
    // An edit bracket holds the flush back until it ends.
    f_0603850c(4);
    EXPECT_EQ(m.read32(ScreenSelect), 4u);
    f_0603853c(0x50000, 0x60000, 0);
    f_060389a6();
    EXPECT_EQ(m.read32(Registers + 0x70), 0u);
    f_06038520();
    EXPECT_EQ(dirty(), 1u);
    f_060389a6();
    EXPECT_EQ(m.read32(Registers + 0x70), 0x50000u);
    EXPECT_EQ(m.read32(Registers + 0x74), 0x60000u);

    // A flag of 2 (scroll tables pending) survives both the bracket and a marking.
    m.write16(DirtyFlag, 2);
    f_0603850c(8);
    EXPECT_EQ(dirty(), 2u);
    f_06038520();
    mark_zra2_image_dirty();
    EXPECT_EQ(dirty(), 2u);
    f_06038a64(1);
    EXPECT_EQ(dirty(), 2u);
}

TEST_F(ScreenLibraryTest, ACleanFlushStillAppliesPriorities) {
    f_06038300();
    f_060389a6();
    m.write16(img(0x70), 0x7777);
    f_06038bd4(0x04, 5);
    EXPECT_EQ(m.read8(GroupDirty), 0x20u);
    f_060389a6();
    EXPECT_EQ(reg16(0x70), 0u);
    EXPECT_EQ(m.read16(kGroupRegisters[2]), 0x0205u);
    EXPECT_EQ(m.read8(GroupDirty), 0u);
}

TEST_F(ScreenLibraryTest, PriorityPacking) {
    struct Case {
        u32 mask, value;
        u32 address;
        u16 before, after;
        u8 group;
    };
    const Case cases[] = {
        {0x100, 0x5, 0x060A4D28, 0xABCD, 0xABC5, 0x40},
        {0x200, 0x5, 0x060A4D28, 0xABCD, 0xA5CD, 0x40},
        {0x4000, 0x3, 0x060A4D2E, 0x1234, 0x1233, 0x40},
        {0x8000, 0x3, 0x060A4D2E, 0x1234, 0x1334, 0x40},
        {0x100, 0x17, 0x060A4D28, 0x0000, 0x0017, 0x40}, // the game's mask keeps bits 4-7
        {0x02, 0x6, 0x060A4D30, 0x1234, 0x1206, 0x20},
        {0x80, 0x6, 0x060A4D30, 0x1234, 0x0634, 0x20},
        {0x10, 0x7, 0x060A4D32, 0x1234, 0x1207, 0x20},
        {0x20, 0x7, 0x060A4D32, 0x1234, 0x0734, 0x20},
        {0x01, 0x1FF, 0x060A4D34, 0x1234, 0x00FF, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.mask);
        m.write8(GroupDirty, 0);
        m.write16(c.address, c.before);
        f_06038bd4(c.mask, c.value);
        EXPECT_EQ(m.read16(c.address), c.after);
        EXPECT_EQ(m.read8(GroupDirty), c.group);
    }
}

TEST_F(ScreenLibraryTest, ZoomStoresCoordinateIncrements) {
    struct Case {
        u32 screen, zoom;
        u32 address;
        u32 expected;
    };
    const Case cases[] = {
        {4, 0x20000, Image + 0x78, 0x8000},
        {4, 0, Image + 0x78, 0x40000},
        {4, 0xFFFFFFFF, Image + 0x78, 0x40000},
        {8, 0x1000000, Image + 0x88, 0x101}, // clamped to 255.0
        {1, 0, RotationSetA + 0x4C, 0x7FFFFFFF},
        {1, 0xFFFFFFFF, RotationSetA + 0x4C, 0x80000000},
        {2, 0x10000, RotationSetB + 0x4C, 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.screen << " " << std::hex << c.zoom);
        m.write32(ScreenSelect, c.screen);
        f_06038794(c.zoom, c.zoom);
        EXPECT_EQ(m.read32(c.address), c.expected);
        EXPECT_EQ(m.read32(c.address + 4), c.expected);
    }
    // Screen 16 has no zoom.
    m.write32(ScreenSelect, 16);
    std::vector<u8> before(m.workRamHigh.begin(), m.workRamHigh.end());
    f_06038794(0x20000, 0x20000);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), m.workRamHigh.begin()));
}

TEST_F(ScreenLibraryTest, ScrollSetAndAddBySelectedScreen) {
    m.write32(ScreenSelect, 16);
    f_0603853c(0x00123456, 0xFFFF0000, 0);
    EXPECT_EQ(m.read16(img(0x90)), 0x0012u);
    EXPECT_EQ(m.read16(img(0x92)), 0xFFFFu);
    f_06038642(0x00020000, 0x00010000, 0);
    EXPECT_EQ(m.read16(img(0x90)), 0x0014u);
    EXPECT_EQ(m.read16(img(0x92)), 0x0000u);

    m.write32(ScreenSelect, 8);
    f_0603853c(0xFFFFFFFF, 5, 0);
    f_06038642(1, 5, 0);
    EXPECT_EQ(m.read32(img(0x80)), 0u);
    EXPECT_EQ(m.read32(img(0x84)), 10u);

    // A rotation screen without a coefficient table needs no recomputation.
    m.write32(ScreenSelect, 1);
    f_0603853c(0x1000, 0x2000, 77);
    EXPECT_EQ(m.read32(RotationSetA + 0x44), 0x1000u);
    EXPECT_EQ(m.read32(AccumulatedOffsetA), 0u);
    // With a table whose offset and condition word are both set, neither.
    m.write32(CoefficientDestA, 0x25E00000);
    m.write32(CoefficientOffsetA, 4);
    m.write32(NoRecomputeA, 1);
    f_06038642(0x10, 0x10, 5);
    EXPECT_EQ(m.read32(RotationSetA + 0x48), 0x2010u);
    EXPECT_EQ(m.read32(AccumulatedOffsetA), 0u);
}

TEST_F(ScreenLibraryTest, RotationScrollThatNeedsRecomputationEndsTheRun) {
    m.write32(ScreenSelect, 2);
    m.write32(CoefficientDestB, 0x25E20000);
    EXPECT_DEATH(f_0603853c(0, 0, 3), literal("reached unported function f_0603ddfc"));
}

// Set A's coefficient switch is the low byte of +0xB4, set B's the high byte.
TEST_F(ScreenLibraryTest, RotationZoomRecomputesByItsSetsSwitchByte) {
    m.write16(img(CoefficientSwitches), 0x0100);
    m.write32(ScreenSelect, 1);
    f_06038794(0x10000, 0x10000);
    m.write16(img(CoefficientSwitches), 0x0001);
    m.write32(ScreenSelect, 2);
    f_06038794(0x10000, 0x10000);
    EXPECT_EQ(m.read32(RotationSetB + 0x4C), 0x10000u);
    m.write32(ScreenSelect, 1);
    EXPECT_DEATH(f_06038794(0x10000, 0x10000), literal("reached unported function f_0603ddfc"));
    m.write16(img(CoefficientSwitches), 0x0100);
    m.write32(ScreenSelect, 2);
    EXPECT_DEATH(f_06038794(0x10000, 0x10000), literal("reached unported function f_0603ddfc"));
}

TEST_F(ScreenLibraryTest, ColourRamMode) {
    m.write16(img(RamControl), 0x3ABC);
    EXPECT_EQ(f_06038a64(1), 0x1ABCu);
    EXPECT_EQ(f_0603c156(), 1u);
    EXPECT_EQ(f_06038a64(3), 3u);
    EXPECT_EQ(m.read16(img(RamControl)), 0x1ABCu);
    m.write16(img(RamControl), 0xF000); // bits 14 and 15 are other fields
    EXPECT_EQ(f_0603c156(), 3u);
}

TEST_F(ScreenLibraryTest, LineScrollDescriptorAndTables) {
    const u32 d = 0x06074000;
    f_0603806c(d);
    EXPECT_EQ(m.read32(d + 16 + 12 * 5 + 4), 0x50000u);
    EXPECT_EQ(m.read32(d + 16 + 12 * 511 + 4), 511u << 16);
    EXPECT_EQ(m.read32(d + 16 + 12 * 5 + 8), 0x10000u);
    for (u32 i = 0; i < 512; ++i) m.write32(d + 16 + 12 * i, 0x100 + i); // x values
    m.write8(d + 2, 1);                                                  // horizontal only
    m.write8(d + 4, 3);                                                  // every 8th line
    m.write32(d + 8, 0x25E60000);
    m.write32(d + 12, 0x25E70000);

    for (u32 screen : {1u, 16u}) {
        m.write32(ScreenSelect, screen);
        m.write16(DirtyFlag, 0);
        f_06038120(d);
        EXPECT_EQ(dirty(), 0u);
    }
    m.write32(ScreenSelect, 8);
    f_06038120(d);
    EXPECT_EQ(m.read16(LineScrollCount), 64u);
    EXPECT_EQ(m.read16(CellScrollCount), 0u);
    EXPECT_EQ(m.read32(LineScrollBuild[1]), 0x108u); // line 8
    EXPECT_EQ(m.read16(img(0x9A)), 0x3200u);         // interval 3, horizontal, screen 8
    EXPECT_EQ(m.read32(img(0xA4)), (0x25E60000u >> 1) & 0x7FFFF);
    EXPECT_EQ(m.read32(img(0x9C)), (0x25E70000u >> 1) & 0x7FFFF);
    EXPECT_EQ(dirty(), 2u);

    // The flush copies the line table into VRAM, then the image.
    f_060389a6();
    EXPECT_EQ(m.read32(0x25E60000 + 4 * 63), 0x100u + 504);
    EXPECT_EQ(m.read32(0x25E60000 + 4 * 64), 0u);
    EXPECT_EQ(reg16(0x9A), 0x3200u);
    EXPECT_EQ(dirty(), 0u);

    // With the vertical cell scroll on, all 64 cell entries are built and flushed.
    for (u32 j = 0; j < 64; ++j) m.write32(d + 0x1810 + 4 * j, 0x7000 + j);
    m.write8(d + 3, 1);
    f_06038120(d);
    EXPECT_EQ(m.read16(CellScrollCount), 64u);
    f_060389a6();
    EXPECT_EQ(m.read32(0x25E70000 + 4 * 63), 0x7000u + 63);
    EXPECT_EQ(m.read32(0x25E70000 + 4 * 64), 0u);
}

TEST_F(ScreenLibraryTest, WindowsAndTheirControlBytes) {
    EXPECT_EQ(f_06039100(2, 1, 1, 1, 5, 5, 5, 5), 2u);
    EXPECT_EQ(m.read16(img(0xC0)), 0u);
    EXPECT_EQ(dirty(), 0u);

    m.write16(HorizontalDots, 320);
    m.write16(DefaultRotationMode, 1);
    m.write8(img(WindowControl + 3), 0x40); // screen 16's byte
    // Window 0 on screens 4 and 8 (control byte +0 and +1), area inside for screen 4.
    const u32 last = f_06039100(0, 0x04, 0x0C, 0x04, 10, 20, 30, 40);
    EXPECT_EQ(m.read16(img(0xC0)), 20u);
    EXPECT_EQ(m.read16(img(0xC2)), 20u);
    EXPECT_EQ(m.read16(img(0xC4)), 60u);
    EXPECT_EQ(m.read16(img(0xC6)), 40u);
    EXPECT_EQ(m.read8(img(WindowControl + 1)), 0x83u); // mode, area, enable
    EXPECT_EQ(m.read8(img(WindowControl + 0)), 0x02u); // enable only
    EXPECT_EQ(m.read8(img(WindowControl + 3)), 0x40u); // other layers lose only the enable
    EXPECT_EQ(m.read16(img(RotationMode)), 1u);
    EXPECT_EQ(last, 0u); // the last byte merged: +6, none of the layers
    EXPECT_EQ(dirty(), 1u);

    // A 704-dot screen keeps the coordinates; window 1 uses bits 4 and 8.
    m.write16(HorizontalDots, 704);
    f_06039100(1, 0, 0x10000, 0x10000, 10, 0, 0, 0);
    EXPECT_EQ(m.read16(img(0xC8)), 10u);
    EXPECT_EQ(m.read8(img(WindowControl + 7)), 0x0Cu);
    EXPECT_EQ(m.read16(img(RotationMode)), 3u);

    // Only the 320- and 352-dot screens double the x coordinates.
    for (const auto& [dots, x] : {std::pair{320u, 20u}, {352u, 20u}, {640u, 10u}}) {
        m.write16(HorizontalDots, static_cast<u16>(dots));
        f_06039100(1, 0, 0x10000, 0x10000, 10, 0, 0, 0);
        EXPECT_EQ(m.read16(img(0xC8)), x) << dots;
    }
}

TEST_F(ScreenLibraryTest, WindowControlMergeGivesOffWhenNothingIsSelected) {
    EXPECT_EQ(f_0603edc4(0xFF, 0x40, img(WindowControl), 2, 0xFD), 0xFDu);
}

// Each layer group merges its own byte; the result is the byte of the group processed last.
TEST_F(ScreenLibraryTest, WindowControlMergeGroupsTheirBytesAndOrder) {
    struct Group {
        u32 layers, offset;
    };
    // In processing order.
    const Group groups[] = {{0x06, 1}, {0x88, 0},  {0x10, 3},    {0x20, 2},
                            {0x01, 5}, {0x100, 4}, {0x10000, 7}, {0x20000, 6}};
    const u32 base = img(WindowControl);
    auto fill = [&] {
        for (u32 k = 0; k < 8; ++k) m.write8(base + k, static_cast<u8>(0x50 + k));
    };
    for (const Group& g : groups) {
        SCOPED_TRACE(g.layers);
        fill();
        EXPECT_EQ(f_0603edc4(g.layers, g.layers, base, 0x80, 0x0F), 0xD0u + g.offset);
        for (u32 k = 0; k < 8; ++k)
            EXPECT_EQ(m.read8(base + k), k == g.offset ? 0xD0 + k : 0x50 + k) << k;
        fill();
        EXPECT_EQ(f_0603edc4(0, g.layers, base, 0x80, 0x0F), g.offset);
        for (u32 k = 0; k < 8; ++k) EXPECT_EQ(m.read8(base + k), k == g.offset ? k : 0x50 + k) << k;
    }
    for (u32 i = 0; i + 1 < 8; ++i) {
        fill();
        EXPECT_EQ(f_0603edc4(0, groups[i].layers | groups[i + 1].layers, base, 0x80, 0x0F),
                  groups[i + 1].offset)
            << groups[i].layers << " before " << groups[i + 1].layers;
    }
    // Through the entry the off mask is 0.
    fill();
    EXPECT_EQ(entry_0603edc4(0x10, 0x30, base, 0x80), 0u);
    EXPECT_EQ(m.read8(base + 3), 0xD3);
    EXPECT_EQ(m.read8(base + 2), 0);
}

TEST_F(ScreenLibraryTest, BackScreenColour) {
    const u32 src = 0x06075000;
    for (u32 k = 0; k < 240; ++k) m.write16(src + 2 * k, static_cast<u16>(0x100 + k));
    m.write16(LineCount, 240);
    f_06036e90(0x25E7FE00, 1, src);
    EXPECT_EQ(m.read16(0x25E7FE00), 0x100u);
    EXPECT_EQ(m.read32(img(BackScreenTable)), 0x7FE00u >> 1);
    f_06036e90(0x0007F000, 240, src);
    EXPECT_EQ(m.read16(0x25E7F000 + 2 * 239), 0x100u + 239);
    EXPECT_EQ(m.read32(img(BackScreenTable)), 0x80000000u | 0x7F000u >> 1);
    m.write16(DirtyFlag, 0);
    m.write32(img(BackScreenTable), 0);
    f_06036e90(0x25E70000, 2, src); // neither one colour nor one per line
    EXPECT_EQ(m.read32(img(BackScreenTable)), 0u);
    EXPECT_EQ(m.read16(0x25E70000), 0u);
    EXPECT_EQ(dirty(), 0u);
}

TEST_F(ScreenLibraryTest, TvMode) {
    m.registerRoutine(0x1120, &fixtures::recording_stand_in, "bios-change-clock");
    m.write32(0x06000320, 0x1120);
    m.write32(0x06000324, 0x1124);
    m.write16(img(DisplayMode), 0x8000);
    f_06036f0c(3, 1, 1);
    EXPECT_EQ(m.read16(img(DisplayMode)), 0x80D1u);
    EXPECT_EQ(m.read16(HorizontalDots), 352u);
    EXPECT_EQ(m.read16(LineCount), 480u);
    EXPECT_EQ(fixtures::recorded_calls(), (std::vector<fixtures::RecordedCall>{{0x1120, 1, 0, 0}}));

    f_06036f0c(2, 2, 6);
    EXPECT_EQ(m.read16(img(DisplayMode)), 0x80A6u);
    EXPECT_EQ(m.read16(HorizontalDots), 640u);
    EXPECT_EQ(m.read16(LineCount), 480u);
    f_06036f0c(0, 0, 9); // no mode index: resolution kept, index bits cleared
    EXPECT_EQ(m.read16(img(DisplayMode)), 0x8000u);
    EXPECT_EQ(m.read16(LineCount), 224u);
    EXPECT_EQ(m.read16(HorizontalDots), 640u);
    f_06036f0c(0, 1, 3); // index 3: 704 dots, the line count stays
    EXPECT_EQ(m.read16(img(DisplayMode)), 0x8013u);
    EXPECT_EQ(m.read16(HorizontalDots), 704u);
    EXPECT_EQ(m.read16(LineCount), 240u);
}

TEST_F(ScreenLibraryTest, ScrollScreenSetUpOfNormalScreen0) {
    const u32 d = 0x06076000;
    f_06037618(d);
    m.write8(d + 0, 1);
    m.write8(d + 2, 1);
    m.write8(d + 5, 3);
    const u32 planes[] = {0x25E40000, 0x25E42000, 0x25E44000, 0x25E46000};
    for (u32 i = 0; i < 4; ++i) m.write32(d + 12 + 4 * i, planes[i]);
    m.write16(img(0x28), 0xFF7F);
    m.write16(img(0x3C), 0xFFFF);
    f_06037660(4, d);
    EXPECT_EQ(m.read16(img(ScreenEnable)) & 1, 1u);
    EXPECT_EQ(m.read16(img(0x30)), 0x8000u);
    EXPECT_EQ(m.read16(img(0x28)), 0xFF30u);
    EXPECT_EQ(m.read16(img(0x3C)), 0xFFF0u); // map offset 0
    EXPECT_EQ(m.read16(img(0x40)), 0x2120u);
    EXPECT_EQ(m.read16(img(0x42)), 0x2322u);
    EXPECT_EQ(dirty(), 1u);
}

TEST_F(ScreenLibraryTest, ScrollScreenSetUpOfTheOtherScreens) {
    const u32 d = 0x06076000;
    f_06037618(d);
    // Normal screen 1 is enabled whatever its display byte says.
    f_06037660(8, d);
    EXPECT_EQ(m.read16(img(ScreenEnable)), 0x202u);

    // Another screen bit only marks the image.
    m.write16(DirtyFlag, 0);
    std::vector<u8> before(m.workRamHigh.begin(), m.workRamHigh.end());
    f_06037660(64, d);
    EXPECT_EQ(dirty(), 1u);
    m.write16(DirtyFlag, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), m.workRamHigh.begin()));

    // Rotation screen 0 without parameter sets: no map word.
    m.write8(d + 0, 1);
    m.write8(d + 3, 2);
    m.write8(d + 7, 1);
    m.write8(d + 5, 5);
    m.write32(d + 12, 0x25E44000);
    m.write16(img(0x50), 0xAAAA);
    f_06037660(1, d);
    EXPECT_EQ(m.read16(img(ScreenEnable)) & 0x10, 0x10u);
    EXPECT_EQ(m.read16(img(0x3A)), 0x0600u);
    EXPECT_EQ(m.read16(img(0x2A)), 0x5000u);
    EXPECT_EQ(m.read16(img(0x50)), 0xAAAAu);

    // With both sets in use, set B gets set A's map words and nibble.
    m.write8(RotationSetAInUse, 1);
    m.write8(RotationSetBScreen, 1);
    m.write8(d + 8, 0);
    for (u32 i = 0; i < 16; ++i) m.write32(d + 12 + 4 * i, 0x25E00000 + 0x4000 * (i + 8));
    m.write16(img(0x3E), 0x00F0); // a stale set B nibble is replaced by set A's, not merged
    f_06037660(1, d);
    EXPECT_EQ(m.read16(img(0x3E)), 0x0000u);
    // Page 0x4000 (two-word names, 2x2 characters): map offset (0x20000 / 0x4000 >> 6) = 0.
    EXPECT_EQ(m.read16(img(0x50)), 0x0908u);
    EXPECT_EQ(m.read16(img(0x5E)), 0x1716u);
    EXPECT_EQ(m.read16(img(0x60)), 0x0908u);
    EXPECT_EQ(m.read16(img(0x6E)), 0x1716u);
}

TEST_F(ScreenLibraryTest, CoefficientTablePlacement) {
    const u32 r = 0x06077000;
    f_060370c0(r);
    m.write32(r, 0x1000);
    m.write8(r + 10, 1); // bank A0 holds the coefficient table
    m.write16(img(RamControl), 0x8303);
    f_060370e4(r);
    EXPECT_EQ(m.read16(img(RamControl)), 0x0000u); // field 0 set, then cleared; bits 8, 9, 15
    EXPECT_EQ(m.read32(CoefficientDestA), 0x25E01000u);
    EXPECT_EQ(m.read32(CoefficientDestB), 0u);
    EXPECT_EQ(m.read8(img(CoefficientBanks) + 1), 0u);
    EXPECT_EQ(m.read32(CoefficientOffsetA), 0x1000u);

    // Offset A 0: the field stays until a second table is derived from the first.
    f_060370c0(r);
    m.write8(r + 11, 1); // bank A1
    m.write8(r + 8, 1);
    m.write8(RotationSetBScreen, 1);
    f_060370e4(r);
    EXPECT_EQ(m.read32(CoefficientOffsetA), 0xFFFFFFFFu);
    EXPECT_EQ(m.read32(CoefficientOffsetB), 1024u);
    EXPECT_EQ(m.read32(CoefficientDestA), 0x25E20000u);
    EXPECT_EQ(m.read32(CoefficientDestB), 0x25E20400u);
    EXPECT_EQ(m.read16(img(CoefficientBanks)), 0x0101u);
    EXPECT_EQ(m.read16(img(RamControl)), 0x0100u); // split bank A; field 1 cleared
}

TEST_F(ScreenLibraryTest, CoefficientTablesWithoutACodedBank) {
    const u32 r = 0x06077000;
    struct Case {
        const char* what;
        u8 codes[4];
        u32 offsetA, offsetB;
        u8 inUse; // both in-use bytes
        u32 destA, destB;
        u16 banks;
    };
    const Case cases[] = {
        // Code 4 places table B in a bank of A whatever offset B is, in B0 or B1 only with it.
        {"code 4 in A1", {0, 4, 0, 0}, 0, 0, 0, 0, 0x25E20000, 0x0100},
        {"code 4 in B0, offset 0", {0, 0, 4, 0}, 0, 0, 0, 0, 0, 0x0000},
        {"code 4 in B1", {0, 0, 0, 4}, 0, 0x400, 0, 0, 0x25E60400, 0x0300},
        // No bank coded: each offset names its bank by its 0x20000 block.
        {"offsets only", {0, 0, 0, 0}, 0x40100, 0x60000, 1, 0x25E40100, 0x25E60000, 0x0302},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f_060370c0(r);
        m.write32(r, c.offsetA);
        m.write32(r + 4, c.offsetB);
        for (u32 k = 0; k < 4; ++k) m.write8(r + 10 + k, c.codes[k]);
        m.write8(RotationSetAInUse, c.inUse);
        m.write8(RotationSetBScreen, c.inUse);
        m.write16(img(CoefficientBanks), 0);
        f_060370e4(r);
        EXPECT_EQ(m.read32(CoefficientDestA), c.destA);
        EXPECT_EQ(m.read32(CoefficientDestB), c.destB);
        EXPECT_EQ(m.read16(img(CoefficientBanks)), c.banks);
    }
}

// The character-control fields of each screen, set from all ones and cleared from all ones.
TEST_F(ScreenLibraryTest, ScrollScreenCharacterControlFields) {
    const u32 d = 0x06076000;
    struct Case {
        u32 screen;
        u32 offset;  // +0x28 or +0x2A
        u16 set;     // from 0x0000 with every field at its widest
        u16 colours; // from 0x0000 with only the colour-count code 7
        u16 cleared; // from 0xFFFF with every field 0
    };
    const Case cases[] = {
        {1, 0x2A, 0x7700, 0x7000, 0x88FF},  {2, 0x28, 0x0071, 0x0070, 0xFF8C},
        {4, 0x28, 0x007F, 0x0070, 0xFF80},  {8, 0x28, 0x3F00, 0x3000, 0xC0FF},
        {16, 0x2A, 0x0003, 0x0002, 0xFFFC}, {32, 0x2A, 0x0030, 0x0020, 0xFFCF},
    };
    m.write8(RotationSetAInUse, 1);
    m.write8(RotationSetBScreen, 2); // lets rotation screen 1 act
    auto apply = [&](const Case& c, u8 size, u8 bitmap, u8 colours, u8 mode, u16 before) {
        f_06037618(d);
        for (u32 i = 0; i < 16; ++i) m.write32(d + 12 + 4 * i, 0x25E40000);
        m.write8(d + 1, size);
        m.write8(d + 4, bitmap);
        m.write8(d + 5, colours);
        m.write8(d + 6, mode);
        m.write16(img(c.offset), before);
        f_06037660(c.screen, d);
        return m.read16(img(c.offset));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(apply(c, 1, 3, 7, 1, 0x0000), c.set);
        EXPECT_EQ(apply(c, 0, 0, 7, 0, 0x0000), c.colours);
        EXPECT_EQ(apply(c, 0, 0, 0, 0, 0xFFFF), c.cleared);
    }
}

TEST_F(ScreenLibraryTest, GroupResets) {
    for (u32 a = Groups; a <= Groups + 62; a += 2) m.write16(a, 0xFFFF);
    m.write8(GroupDirty, 0);
    m.write8(FadeMode, 3);
    m.write32(FadeWork[8], 9);
    f_0603c104();
    EXPECT_EQ(m.read16(0x060A4D18), 0x3FE7u);
    EXPECT_EQ(m.read16(0x060A4D24), 0x0980u);
    EXPECT_EQ(m.read16(0x060A4D28), 0xF0F0u);
    EXPECT_EQ(m.read16(0x060A4D30), 0x0203u);
    EXPECT_EQ(m.read16(0x060A4D32), 0x0001u);
    EXPECT_EQ(m.read16(0x060A4D34), 4u);
    EXPECT_EQ(m.read16(0x060A4D3C), 0xFF00u);
    EXPECT_EQ(m.read16(0x060A4D44), 0u);
    EXPECT_EQ(m.read16(0x060A4D46), 0xFF80u);
    EXPECT_EQ(m.read16(0x060A4D48), 0xFF80u);
    EXPECT_EQ(m.read16(0x060A4D1A), 0xFEC0u);
    EXPECT_EQ(m.read16(0x060A4D22), 0xFC00u);
    EXPECT_EQ(m.read16(0x060A4D54), 0u);
    EXPECT_EQ(m.read16(0x060A4D56), 0xFFFFu); // beyond the groups
    EXPECT_EQ(m.read8(GroupDirty), 0xFCu);
    EXPECT_EQ(m.read8(FadeMode), 0u);
    EXPECT_EQ(m.read32(FadeWork[8]), 0u);
    EXPECT_EQ(f_0603c728(), 0u);
}

TEST_F(ScreenLibraryTest, FixedPrioritySequences) {
    m.write8(GroupDirty, 0);
    m.registerRoutine(0x06012050, &entry_06012050, "f_06012050");
    m.call(0x06012050, 0, 0, 0);
    EXPECT_EQ(m.read16(0x060A4D30), 0x0601u); // screen 8: 6, screen 4: 1
    EXPECT_EQ(m.read16(0x060A4D32), 0x0307u); // screen 32: 3, screen 16: 7
    EXPECT_EQ(m.read16(0x060A4D28) & 0xF, 5u);
    EXPECT_EQ(m.read8(GroupDirty), 0x60u);
}

} // namespace
} // namespace kel::vtr::testing
