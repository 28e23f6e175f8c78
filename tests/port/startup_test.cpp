// The game's start-up on a synthetic disc and memory image. Routines of other
// modules are recording stand-ins in the port map; the frame wait steps fields
// until the V-blank-IN stand-in clears the frame-ready word.
#include "attached_disc.h"
#include "port/game_run.h"
#include "port/mod_06003000.h"
#include "port/mod_06039250.h"
#include "port/registry.h"

#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "vtr/bios.h"
#include "vtr/flx.h"
#include "vtr/machine_test.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kel::vtr::testing {
namespace {

struct Call {
    uint32_t address, r4, r5, r6;
    bool operator==(const Call&) const = default;
};
std::vector<Call> calls;

template <uint32_t A> uint32_t record(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t) {
    calls.push_back({A, r4, r5, r6});
    return 0;
}

void write_text(Machine& m, uint32_t at, const std::string& text) {
    for (uint32_t i = 0; i <= text.size(); ++i)
        m.write8(at + i, i < text.size() ? uint8_t(text[i]) : 0);
}

class StartUpTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        calls.clear();
        graphics = fixtures::pattern_bytes(0x50100, 11);
        disc.attach(m, {{"APROG.BIN", "program"},
                        {"TBL.BIN", fixtures::pattern_bytes(0x4000, 5)},
                        {"HI.BIN", "high data"},
                        {"GFX.BIN", graphics}});
        stand_in<0x06034E58>(); // pad reset
        stand_in<0x06018EE4>(); // sound start-up
        stand_in<0x0601F936>(); // records load
        stand_in<0x06003A3C>();
        stand_in<0x06004670>();
        stand_in<0x0600A026>();

        write_text(m, 0x0604499C, "TBL.BIN");
        write_text(m, 0x060449A8, "HI.BIN");
        write_text(m, 0x06044990, "GFX.BIN");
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
        // The ZRA2 registers of the six colour and priority groups, words of the game's data.
        const uint32_t groups[] = {0x25F800E0, 0x25F800F0, 0x25F800F8,
                                   0x25F80100, 0x25F80108, 0x25F80110};
        for (uint32_t i = 0; i < 6; ++i) m.write32(0x0606360C + 4 * i, groups[i]);
    }
    void TearDown() override {
        disc.detach();
        MachineTest::TearDown();
    }
    template <uint32_t A> void stand_in() { m.registerRoutine(A, &record<A>, "stand-in"); }
    std::vector<Call> calls_to(uint32_t address) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.address == address) out.push_back(c);
        return out;
    }
    size_t first_call(uint32_t address) const {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].address == address) return i;
        return calls.size();
    }

    AttachedDisc disc;
    std::string graphics;
};

TEST_F(StartUpTest, TheStartUpLeavesStateTwoWithTheFirstTwoFieldsPassed) {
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

    // Order: the pad reset before the display start-up, which ends with the 2D
    // screens cleared before the sound start-up; then the records load.
    EXPECT_LT(first_call(0x06034E58), first_call(0x0600A026));
    EXPECT_LT(first_call(0x0600A026), first_call(0x06018EE4));
    EXPECT_LT(first_call(0x06018EE4), first_call(0x0601F936));
    // The final screen priorities: sprite field 0 at 4, normal screens 0..3 at
    // 1, 5, 6, 7, the rotation screen at 0.
    EXPECT_EQ(m.read16(0x060A4D28) & 0x000F, 4);
    EXPECT_EQ(m.read16(0x060A4D30), 0x0501);
    EXPECT_EQ(m.read8(0x060A4D32), 7);
    EXPECT_EQ(m.read8(0x060A4D33), 6);
    EXPECT_EQ(m.read16(0x060A4D34), 0);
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

void put32(std::string& image, uint32_t address, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) image[address - 0x06003000 + i] = char(value >> (24 - 8 * i));
}

void put_text(std::string& image, uint32_t address, const std::string& text) {
    image.replace(address - 0x06003000, text.size() + 1, text + '\0');
}

using GameRunStartTest = MachineTest;

TEST_F(GameRunStartTest, TheEntryStartsUpAndRunsMainLoopPassesUntilTheStopField) {
    // The game program: its handler table, the start-up's file names, range
    // bounds and the ZRA2 group registers.
    std::string program(0x60700, '\0');
    for (uint32_t n = 0; n < 32; ++n) put32(program, 0x0600307C + 4 * n, 0x06090000);
    put_text(program, 0x0604499C, "TBL.BIN");
    put_text(program, 0x060449A8, "HI.BIN");
    put_text(program, 0x06044990, "GFX.BIN");
    put_text(program, 0x060448C8, "APROG.BIN");
    put32(program, 0x06059C4C, 0x06070000);
    put32(program, 0x06059C50, 0x06070010);
    put32(program, 0x06059C54, 0x06070010);
    put32(program, 0x06059C58, 0x06070010);
    const uint32_t groups[] = {0x25F800E0, 0x25F800F0, 0x25F800F8,
                               0x25F80100, 0x25F80108, 0x25F80110};
    for (uint32_t i = 0; i < 6; ++i) put32(program, 0x0606360C + 4 * i, groups[i]);

    fixtures::TempDir dir;
    const auto path =
        fixtures::write_boot_disc(dir, {{"APROG.BIN", program},
                                        {"TBL.BIN", "tables"},
                                        {"HI.BIN", "high"},
                                        {"GFX.BIN", fixtures::pattern_bytes(0x50100, 1)}});
    std::string err;
    auto disc = cd::ChdDisc::open(path.string(), err);
    ASSERT_TRUE(disc) << err;
    auto files = cd::Iso9660::open(*disc, err);
    ASSERT_TRUE(files) << err;

    RunProgram run = game_program();
    run.registerRoutines = [](Machine& mm) {
        register_ports(mm);
        for (uint32_t a : {0x06034E58u, 0x06018EE4u, 0x0601F936u, 0x06003A3Cu, 0x06004670u,
                           0x0600A026u, 0x0600A392u})
            mm.registerRoutine(a, &record<0>, "stand-in");
        mm.registerRoutine(0x06090000, &drawing_state, "drawing-state");
    };
    passes = 0;
    calls.clear();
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
