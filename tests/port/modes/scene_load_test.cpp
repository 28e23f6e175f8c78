// The scene graphics load of the select set-up (the common file, the textures and their
// aliases in table order, the three fixed commands, the colour blocks, the screens and the
// frame wait) and the graphic loader into ZRA2 VRAM.
#include "fixtures/screen_memory.h"
#include "port/attached_disc.h"
#include "port/core/06004670_display_start_up.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"
#include "port/race/0600d266_race_order.h"
#include "port/race/race_ram.h"

namespace kel::vtr::testing {
namespace {

using namespace modes;

constexpr uint32_t kBase = 0x25C00000;
constexpr uint32_t kColourLocation = 0x40;

class SceneLoadTest : public ModesTest {
  protected:
    void SetUp() override {
        ModesTest::SetUp();
        disc.attach(m, {{"COMMON.BIN", std::string(16, '\0')}});
        fixtures::write_screen_text(NameEntryFileName, "COMMON.BIN");
        enableVblanks();
        fixtures::write_screen_data();
        m.write32(CommandTableBase, kBase);
        m.write32(ColourTableLocation, kColourLocation);
        for (uint32_t k = 0; k < 96; k += 4) m.write32(CommandTemplates + k, 0xC0DE0000 + k);
    }
    AttachedDisc disc;
};

TEST_F(SceneLoadTest, RegistersTheTexturesInTableOrderAndSetsTheScreens) {
    // Each colour block's source words tell their address.
    const uint32_t sources[] = {0x0604814C, 0x060483EC, 0x0604842C, 0x0604846C, 0x060484CC,
                                0x060484EC, 0x0604870C, 0x060487AC, 0x0605CA5C};
    for (uint32_t s : sources)
        for (uint32_t k = 0; k < 192; k += 2) m.write16(s + k, static_cast<uint16_t>(s + k));
    m.write8(TitleSubState, 3);

    f_0600ec78();

    const uint32_t a = kBase + 8 * kColourLocation;
    EXPECT_EQ(m.read32(race::SlotAColours), a + 64);
    EXPECT_EQ(m.read32(race::SlotBColours), a + 256);
    EXPECT_EQ(m.read32(race::PictureColours[0]), a + 960);
    EXPECT_EQ(m.read32(race::PictureColours[1]), a + 992);
    EXPECT_EQ(m.read32(race::PictureColours[2]), a + 1024);
    // The 52 textures, their 52 aliases, then the three more and theirs, each an entry in
    // the order registered.
    EXPECT_EQ(m.read32(TextureEntryCount), 110u);
    struct Id {
        uint32_t id, entry, colour;
    } ids[] = {{1, 0, 0},       {10, 9, 0x3C},   {16, 10, 8},     {57, 51, 0x10},
               {65, 52, 0},     {74, 61, 0x3C},  {80, 62, 32},    {121, 103, 40},
               {257, 104, 120}, {259, 106, 128}, {260, 107, 132}, {262, 109, 140}};
    for (const Id& i : ids) {
        SCOPED_TRACE(i.id);
        EXPECT_EQ(m.read16(TextureIdMap[i.id]), i.entry);
        EXPECT_EQ(m.read16(TextureEntries + 8 * i.entry + 6), i.colour);
    }
    EXPECT_EQ(m.read32(TextureEntries + 8 * 107), m.read32(TextureEntries + 8 * 104));
    EXPECT_EQ(m.read16(TextureBankTable[0]), 0u);
    EXPECT_EQ(m.read16(TextureBankTable[1]), 1u);
    // The three fixed commands and the end of the list behind them.
    for (uint32_t k = 0; k < 96; k += 4) EXPECT_EQ(m.read32(kBase + k), 0xC0DE0000 + k);
    EXPECT_EQ(m.read16(kBase + 96), 0x8000u);
    EXPECT_EQ(m.read32(CommandCountWord), 3u);
    // Colour blocks: each destination holds its source, the back colour its word.
    struct Block {
        uint32_t dest, source, words;
    } blocks[] = {{0x25F00060, 0x060484EC, 96}, {0x25F00460, 0x060484EC, 96},
                  {0x25F001E0, 0x0604846C, 16}, {0x25F005A0, 0x0605CA5C, 32},
                  {0x25F00600, 0x0604814C, 48}, {0x25F00140, 0x060487CC, 16},
                  {0x25F006C0, 0x060483EC, 16}};
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.dest);
        EXPECT_EQ(m.read16(b.dest), static_cast<uint16_t>(b.source));
        EXPECT_EQ(m.read16(b.dest + 2 * (b.words - 1)),
                  static_cast<uint16_t>(b.source + 2 * (b.words - 1)));
    }
    EXPECT_EQ(m.read16(zra2::Vram + 0xFFE), 0x8000u) << "the library's back-screen place";
    EXPECT_EQ(m.read16(FrontSpriteCount), 0u);
    EXPECT_EQ(m.read8(TitleSubState), 0u);
    EXPECT_EQ(m.read32(frame::FrameReady), 0u) << "the frame wait ran";
    EXPECT_EQ(m.read32(frame::VblanksThisFrame), 0u);
}

TEST_F(SceneLoadTest, GraphicLoaderCopiesOrDecodesIntoVram) {
    constexpr uint32_t kSource = 0x060D0000;
    for (uint32_t k = 0; k < 64; k += 4) m.write32(kSource + k, 0x01020304 * (k + 1));
    // A copy of 10 bytes takes three words; R7 & 3 moves the destination 0x20000 on.
    struct Case {
        uint32_t r7, dest;
    } cases[] = {{0, 0x25E00100}, {2, 0x25E20100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r7);
        EXPECT_EQ(entry_0600511e(kSource, 0x100, 10, c.r7), 0u);
        for (uint32_t k = 0; k < 12; k += 4) EXPECT_EQ(m.read32(c.dest + k), m.read32(kSource + k));
        EXPECT_EQ(m.read32(c.dest + 12), 0u);
    }
    // With R7 & 8 the source is the game's compressed data, decoded as its decoder does.
    f_06028654(kSource, 0x060D1000);
    EXPECT_EQ(entry_0600511e(kSource, 0x400, 0, 9), 0u);
    for (uint32_t k = 0; k < 64; k += 4)
        EXPECT_EQ(m.read32(0x25E20400 + k), m.read32(0x060D1000 + k)) << k;
}

} // namespace
} // namespace kel::vtr::testing
