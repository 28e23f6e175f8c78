// The game's start-up on a synthetic disc and memory image: every routine runs its real
// body (the sound start-up on the synthetic Brume driver, the records load on an empty
// internal memory), the calls of other modules' routines watched; the frame wait steps fields
// until the game's V-blank-IN handler clears the frame-ready word.
#include "port/attached_disc.h"
#include "port/core/06003000_main_loop.h"
#include "port/core/06039250_controller_library.h"
#include "port/core/core_ram.h"
#include "port/game_flow.h"
#include "port/game_run.h"
#include "port/modes/modes_ram.h"
#include "port/registry.h"

#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "fixtures/write_order.h"
#include "vtr/backup.h"
#include "vtr/bios.h"
#include "vtr/flx.h"
#include "vtr/machine_test.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kel::vtr::testing {
namespace {

// Free work RAM for the start-up's data that the tests do not look at.
constexpr uint32_t kFreeRam = 0x06072000;

class StartUpTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        fixtures::recorded_calls().clear();
        backup_device(0) = BackupDevice::internal();
        backup_device(1) = BackupDevice::cartridge();
        // The graphics file: zeros (empty graphic blocks for the fixed graphics' set-up) but
        // for two blocks the start-up copies to ZRA2 memory as they are.
        const std::string pattern = fixtures::pattern_bytes(0x50100, 11);
        graphics.assign(0x50100, '\0');
        graphics.replace(0x400, 5244, pattern, 0x400, 5244);
        graphics.replace(0x7EC4, 2100, pattern, 0x7EC4, 2100);
        std::vector<fixtures::IsoFile> files = {{"APROG.BIN", "program"},
                                                {"TBL.BIN", fixtures::pattern_bytes(0x4000, 5)},
                                                {"HI.BIN", "high data"},
                                                {"GFX.BIN", graphics}};
        for (const fixtures::IsoFile& f : flow::sound_startup_files()) files.push_back(f);
        disc.attach(m, files);

        flow::write_startup_data(m, kFreeRam);
        flow::write_records_file(m);
        fixtures::write_screen_data();
        // The two ranges that the start-up zeroes.
        m.write32(0x06059C4C, 0x06070000);
        m.write32(0x06059C50, 0x06070010);
        m.write32(0x06059C54, 0x06071000);
        m.write32(0x06059C58, 0x06071008);
        for (uint32_t i = 0; i < 0x20; ++i) {
            m.write8(0x06070000 + i, 0xAA);
            m.write8(0x06071000 + i, 0xAA);
        }
        for (uint32_t i = 0; i < 16; ++i) m.write8(0x06063D98 + i, 0xAA);
        for (uint32_t i = 0; i < 576; ++i) m.write8(0x060481AC + i, uint8_t(i * 3));
    }
    void TearDown() override {
        disc.detach();
        backup_device(0) = BackupDevice::internal();
        backup_device(1) = BackupDevice::cartridge();
        MachineTest::TearDown();
    }

    AttachedDisc disc;
    std::string graphics;
};

TEST_F(StartUpTest, TheStartUpLeavesStateTwoWithTheFirstTwoFieldsPassed) {
    // Each step's first mark: the pad reset's command word, the fixed graphics' scratch
    // count, the first font descriptor, the text buffer cleared to spaces, sound RAM
    // cleared by the sound start-up, the records load's backup status.
    fixtures::WriteOrder order({{"pad reset", 0x06063578},
                                {"fixed graphics", 0x06063D94},
                                {"font table", 0x06063690},
                                {"2D screens cleared", 0x060612C4, 4, 0x00200020},
                                {"sound start-up", 0x25A00000},
                                {"records load", modes::BackupStatus.addr, 1}});
    EXPECT_EQ(m.call(0x060030FC, 0, 0, 0), 0u);

    EXPECT_EQ(m.fieldCounter, 2u);
    EXPECT_EQ(m.read32(0x0605AD10), 2u);
    EXPECT_EQ(m.interruptMask & 0x83u, 0u);
    EXPECT_EQ(m.vectors[0x40], 0x06006F3Cu);
    EXPECT_EQ(m.vectors[0x41], 0x06007268u);
    EXPECT_EQ(m.vectors[0x47], 0x0603990Eu);
    EXPECT_EQ(m.vectors[4], 0x06028218u);
    EXPECT_EQ(m.vectors[6], 0x06028230u);
    EXPECT_EQ(m.vectors[9], 0x06028248u);
    EXPECT_EQ(m.vectors[0x65], 0x060072E4u);
    EXPECT_EQ(m.read16(0x060A3D88) & 0x8000, 0); // display disabled
    EXPECT_EQ(m.read16(0x25F80000) & 0x8000, 0) << "and never flushed on";
    EXPECT_EQ(m.read16(0x060635AC), 1);
    EXPECT_EQ(m.read8(0x06084AEC), 0);

    // The zeroed ranges stop at their ends.
    EXPECT_EQ(m.read32(0x0607000C), 0u);
    EXPECT_EQ(m.read8(0x06070010), 0xAA);
    EXPECT_EQ(m.read32(0x06071004), 0u);
    EXPECT_EQ(m.read8(0x06071008), 0xAA);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(m.read8(0x06063D98 + i), 0) << i;

    // The files: the tables over the graphics file's tail, the high data, and
    // blocks of the graphics file in ZRA2 memory.
    EXPECT_EQ(m.read32(0x060F8000), 0x68696768u); // "high"
    EXPECT_EQ(m.read8(0x002F0000), 5);
    EXPECT_EQ(m.read8(0x25E6F9C4), uint8_t(graphics[0x400]));
    EXPECT_EQ(m.read8(0x25E6F9C4 + 5243), uint8_t(graphics[0x400 + 5243]));
    EXPECT_EQ(m.read8(0x25E7B168 + 2099), uint8_t(graphics[0x7EC4 + 2099]));
    EXPECT_EQ(m.read16(0x25F00800 + 574), m.read16(0x060481AC + 574));
    EXPECT_EQ(m.read32(0x25E20000), 0u);
    EXPECT_EQ(m.read32(0x060EFB24 + 976), m.read32(0x002CD048 + 976));

    // The peripheral start-up's record buffers (the pad reads of the fields swap the first two).
    const uint32_t records[] = {m.read32(0x060A4CBC), m.read32(0x060A4CC0)};
    EXPECT_EQ(std::min(records[0], records[1]), 0x06063DA8u);
    EXPECT_EQ(std::max(records[0], records[1]), 0x06063DCCu);
    EXPECT_EQ(m.read32(0x060A4CC8), 0x06063DF0u);
    EXPECT_EQ(m.read8(0x060A4CAA), 2);
    EXPECT_EQ(m.read16(0x060A4CAC), 2);
    EXPECT_EQ(m.read8(0x060A4CAE), 5);
    EXPECT_EQ(m.read8(0x060A4CAF), 16);

    // The free-running timer's registers are stored only.
    EXPECT_EQ(m.read8(0xFFFFFE10) & 8, 8);
    EXPECT_EQ(m.read8(0xFFFFFE14), 0x01);
    EXPECT_EQ(m.read8(0xFFFFFE15), 0x66);

    // The port stack is back where it was.
    EXPECT_EQ(m.portStackPointer, kPortStackTop);

    // The sound driver started; the records load found no file on the empty internal memory
    // and made one there.
    EXPECT_EQ(m.read32(SoundOffFlag), 0u);
    EXPECT_EQ(m.read8(modes::BackupStatus), 0);
    EXPECT_EQ(backup_device(0).saves.count(flow::kSaveName), 1u);

    // Order: the pad reset before the display start-up (fixed graphics, fonts, then the
    // 2D screens cleared), then the sound start-up; then the records load.
    EXPECT_EQ(order.order(),
              (std::vector<std::string>{"pad reset", "fixed graphics", "font table",
                                        "2D screens cleared", "sound start-up", "records load"}));
    // The final screen priorities: sprite field 0 at 4, normal screens 0..3 at
    // 1, 5, 6, 7, the rotation screen at 0.
    EXPECT_EQ(m.read16(0x060A4D28) & 0x000F, 4);
    EXPECT_EQ(m.read16(0x060A4D30), 0x0501);
    EXPECT_EQ(m.read8(0x060A4D32), 7);
    EXPECT_EQ(m.read8(0x060A4D33), 6);
    EXPECT_EQ(m.read16(0x060A4D34), 0);
}

// The display start-up's four normal screens, line scroll and register image, read from what
// the screen library leaves: a map word holds two planes' page numbers (address from VRAM /
// 0x2000, one-word names of 8 x 8 cells), the second plane in the high byte.
TEST_F(StartUpTest, TheDisplayStartUpSetsUpTheFourNormalScreens) {
    // Normal screen 0's second map: the first plus a signed halfword of the program (-0x2000).
    m.write16(0x06004BC0, 0xE000);
    for (uint32_t i = 0; i < 16; i += 2) m.write16(0x06059F20 + i, uint16_t(0x1111 * (i + 1)));
    for (uint32_t a = 0x06089494; a < 0x06089598; a += 4) m.write32(a, 0xA5A5A5A5);
    EXPECT_EQ(m.call(0x060030FC, 0, 0, 0), 0u);

    constexpr uint32_t image = 0x060A3D88;
    struct Screen {
        uint32_t mapWord, map, layout, mapWords, control, controlValue;
    } screens[] = {
        {0x06061294, 0x25E58000, 0x060612AC, 0x2B2C, 0x30, 0xC024},
        {0x06061298, 0x25E5C000, 0x060612B0, 0x2E2E, 0x32, 0xC044},
        {0x0606129C, 0x060612C4, 0x060612B4, 0x2F2F, 0x34, 0xC000},
        {0x060612A0, 0x25E7E000, 0x060612B8, 0x3F3F, 0x36, 0xC060},
    };
    for (uint32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(::testing::Message() << "normal screen " << s);
        const Screen& c = screens[s];
        EXPECT_EQ(m.read32(c.mapWord), c.map);
        EXPECT_EQ(m.read32(c.layout), s == 2 ? 0x25E5E000u : c.map);
        // Planes (a, b, a, b): both map words alike.
        EXPECT_EQ(m.read16(image + 0x40 + 4 * s), c.mapWords);
        EXPECT_EQ(m.read16(image + 0x42 + 4 * s), c.mapWords);
        // Written after the screen's set-up, over its pattern-name control.
        EXPECT_EQ(m.read16(image + c.control), c.controlValue);
    }
    EXPECT_EQ(m.read16(image + 0x20), 15) << "the four normal screens on";
    // RAM control: colour-RAM mode 1, then banks A and B split by the rotation record, every
    // bank without rotation data.
    EXPECT_EQ(m.read16(image + 0x0E), 0x1300);

    // Normal screen 1's line scroll: its descriptor bytes and tables, the 32 word pairs zeroed.
    const uint8_t lineScroll[] = {0, 0, 0, 1, 0};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(m.read8(0x06087C84 + i), lineScroll[i]) << i;
    EXPECT_EQ(m.read32(0x06087C8C), 0x25E5FE80u);
    EXPECT_EQ(m.read32(0x06087C90), 0x25E5FF00u);
    EXPECT_EQ(m.read32(0x06089494), 0u);
    EXPECT_EQ(m.read32(0x06089590), 0u);
    EXPECT_EQ(m.read32(0x06089594), 0xA5A5A5A5u);

    // The VRAM cycle patterns from the game's data; the back-screen colour.
    for (uint32_t i = 0; i < 16; i += 2)
        EXPECT_EQ(m.read16(image + 0x10 + i), uint16_t(0x1111 * (i + 1))) << i;
    EXPECT_EQ(m.read16(0x06086028), 0x8000);
    EXPECT_EQ(m.read32(image + 0xAC), 0x7FFu) << "one colour at VRAM 0xFFE";
}

// The peripheral start-up's record buffers by format, ports and size, seen
// where the work area's read counter is first cleared (the controller read
// that follows takes format 16 only).
TEST_F(StartUpTest, PeripheralRecordBuffersByFormat) {
    struct Case {
        uint32_t mode, ports, format, size;
        uint32_t first, second; // 0: not set
        uint8_t flags;          // 0x06063603
    } cases[] = {
        {2, 2, 16, 5, 36, 72, 8},      {1, 2, 32, 5, 36, 72, 8}, {2, 3, 0, 5, 18, 36, 8},
        {2, 3, 226, 5, 18, 36, 8},     {2, 2, 48, 5, 20, 40, 8}, {2, 2, 225, 5, 6, 12, 8},
        {2, 2, 255, 20, 42, 84, 0x58}, {2, 2, 7, 5, 0, 0, 8},
    };
    constexpr uint32_t buffer = 0x06063DA8;
    m.watchLow = 0x060A4CB4;
    m.watchHigh = 0x060A4CB8;
    m.writeWatch = [](uint32_t, uint32_t) { throw Machine::StopRun{}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format);
        m.write32(0x060A4CC0, 0);
        m.write32(0x060A4CC8, 0);
        m.write8(0x06063603, 0);
        EXPECT_THROW(f_0603950c(c.mode, c.ports, c.format, c.size, buffer, 0), Machine::StopRun);
        EXPECT_EQ(m.read32(0x060A4CBC), buffer);
        EXPECT_EQ(m.read32(0x060A4CC0), c.first == 0 ? 0u : buffer + c.first);
        EXPECT_EQ(m.read32(0x060A4CC8), c.second == 0 ? 0u : buffer + c.second);
        EXPECT_EQ(m.read8(0x06063603), c.flags);
        EXPECT_EQ(m.read8(0x060A4CAA), c.mode);
    }
    m.writeWatch = nullptr;
    m.watchLow = m.watchHigh = 0;
    EXPECT_EQ(m.vectors[0x47], 0x0603990Eu);
    EXPECT_EQ(m.interruptMask & 0x80u, 0u);
}

// ---- The game's run: entry, start-up and main loop on a booted disc ----

int passes = 0;

// The state-2 stand-in ends its frame as a drawing handler does.
uint32_t drawing_state(uint32_t, uint32_t, uint32_t, uint32_t) {
    Machine& m = Machine::instance();
    ++passes;
    m.write32(0x060635C4, 1);
    m.call(0x06026CE0, 0, 0, 0);
    return 0;
}

using GameRunStartTest = MachineTest;

TEST_F(GameRunStartTest, TheEntryStartsUpAndRunsMainLoopPassesUntilTheStopField) {
    // The game program (every GameState's handler the drawing stand-in) and the start-up's data.
    const std::string program = flow::write_startup_image(m, 0x06090000);

    fixtures::TempDir dir;
    std::vector<fixtures::IsoFile> disc_files = {{"APROG.BIN", program},
                                                 {"TBL.BIN", "tables"},
                                                 {"HI.BIN", "high"},
                                                 {"GFX.BIN", std::string(0x50100, '\0')}};
    for (const fixtures::IsoFile& f : flow::sound_startup_files()) disc_files.push_back(f);
    const auto path = fixtures::write_boot_disc(dir, disc_files);
    std::string err;
    auto disc = cd::ChdDisc::open(path.string(), err);
    ASSERT_TRUE(disc) << err;
    auto files = cd::Iso9660::open(*disc, err);
    ASSERT_TRUE(files) << err;

    RunProgram run = game_program();
    run.registerRoutines = [](Machine& mm) {
        register_ports(mm);
        mm.registerRoutine(0x06090000, &drawing_state, "drawing-state");
    };
    passes = 0;
    m.stopField = 6;
    ASSERT_TRUE(boot_and_run(m, *disc, *files, run, err)) << err;

    EXPECT_EQ(m.fieldCounter, 6u);
    EXPECT_EQ(m.read32(0x0605AD10), 2u);
    EXPECT_EQ(m.read32(0x0607EBC0), 2u);
    EXPECT_EQ(m.read32(0x0607EBC4), 4u);
    EXPECT_GE(passes, 1);
    EXPECT_EQ(m.read32(0x0607EBC8), uint32_t(passes));
    EXPECT_EQ(m.gameStepCounter, uint32_t(passes));
    EXPECT_EQ(m.read8(0x06084AEC), 0);
}

} // namespace
} // namespace kel::vtr::testing
