// The controller read at V-blank-OUT: the machine's pads through the game's peripheral
// records into PadBlock, the analog triggers' hysteresis and the game clock.
#include "port/core/060349c4_cd_calls.h"
#include "port/core/06039250_controller_library.h"
#include "port/core/core_ram.h"
#include "port/frame_rig.h"
#include "port/race/06005174_view_and_hud.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kel::vtr::testing {
namespace {

using namespace frame;

// One port's words from PadBlock, with equality so that a test can check a whole port in one
// comparison.
struct PortWords {
    u16 held, pressed, steering, kind;
    bool operator==(const PortWords&) const = default;
};

// Lets a failed comparison print the words in hexadecimal; kind 255 appears as ff.
std::ostream& operator<<(std::ostream& os, const PortWords& p) {
    return os << std::hex << "{held " << p.held << " new " << p.pressed << " steering "
              << p.steering << " kind " << p.kind << "}";
}

class PadTest : public FrameTest {
  protected:
    PortWords port(u32 n) {
        const u32 a = PadBlock + PadPortStride * n;
        return {m.read16(a + PadHeld), m.read16(a + PadNew), m.read16(a + PadSteering),
                m.read16(a + PadKind)};
    }
    // One V-blank-OUT's pad read as the n-th V-blank of its frame.
    void readAt(u32 vblank) {
        // Must be stored before the read: on V-blank 1 the port's words are replaced, on later
        // ones presses are added to them.
        m.write32(VblanksThisFrame, vblank);
        f_06005198();
    }
};

// Each read hands over the records gathered by the read before it and then gathers new ones. The
// press therefore shows at the second read, and at the third it is still held but no longer new.
TEST_F(PadTest, ADigitalPressShowsAsNewExactlyOnceOneVblankLate) {
    m.pads.words[0] = 0x0400;
    readAt(1); // hands over the start-up's empty records
    EXPECT_EQ(port(0), (PortWords{0, 0, 0xFFFF, 255}));
    readAt(1);
    EXPECT_EQ(port(0), (PortWords{0x0400, 0x0400, 0xFFFF, 0}));
    readAt(1);
    EXPECT_EQ(port(0), (PortWords{0x0400, 0, 0xFFFF, 0}));
}

TEST_F(PadTest, LowBitsNeverReachThePadBlock) {
    // All 16 bits are set, and the lowest three must be gone from the held word.
    m.pads.words[0] = 0xFFFF;
    readAt(1);
    readAt(1);
    EXPECT_EQ(port(0).held, 0xFFF8);
}

TEST_F(PadTest, LaterVblanksOfAFrameGatherPresses) {
    m.pads.words[0] = 0x0400; // A for one V-blank only
    readAt(1);
    m.pads.words[0] = 0x0100; // then B
    readAt(1);
    m.pads.words[0] = 0;
    // This read hands over the B press gathered by the one before. Being V-blank 2, it adds 0x0100
    // to the 0x0400 already there, although neither button is down any more.
    readAt(2);
    EXPECT_EQ(port(0).held, 0x0500);
    EXPECT_EQ(port(0).pressed, 0x0500);
    // Kinds are taken only on the first V-blank.
    m.pads.connected[0] = 0;
    // The second of these reads hands over the unplugged pad's record, yet the kind stays 0 until
    // the next V-blank 1.
    readAt(3);
    readAt(3);
    EXPECT_EQ(port(0).kind, 0u);
    readAt(1);
    EXPECT_EQ(port(0), (PortWords{0, 0, 0xFFFF, 255}));
}

TEST_F(PadTest, AnUnpluggedPortShowsNothing) {
    // A button is set on the unplugged port, so the empty result comes from the connection flag
    // and not from an idle pad.
    m.pads.words[1] = 0x8000;
    m.pads.connected[1] = 0;
    readAt(1);
    readAt(1);
    EXPECT_EQ(port(1), (PortWords{0, 0, 0xFFFF, 255}));
}

// In sub-frame mode one V-blank does two steps, and the second hands over what the first gathered,
// which removes the delay of one V-blank.
TEST_F(PadTest, SecondStepInSubframeModeShowsAPressAtOnce) {
    m.subframeOn = 1;
    m.pads.words[0] = 0x0400;
    readAt(1);
    EXPECT_EQ(port(0), (PortWords{0x0400, 0x0400, 0xFFFF, 0}));
    // A full step per field reads once, like the 30 Hz logic.
    m.fullStep = 1;
    m.pads.words[0] = 0x0100;
    // With a single step this read still hands over the earlier record, so the held word is 0x0400
    // and not yet 0x0100.
    readAt(1);
    EXPECT_EQ(port(0).held, 0x0400);
}

TEST_F(PadTest, AnalogPadSteeringAndTriggerHysteresis) {
    m.subframeOn = 1; // the records of this V-blank at once
    m.pads.analog[0].mode = 1;
    m.pads.analog[0].x = 128;
    m.pads.words[0] = 0x0088; // the pad's own R and L bits are ignored
    readAt(1);
    // The steering word is the complement of X: 128 is 0x80 and gives 0xFF7F, just as a digital
    // pad's 0 gives 0xFFFF.
    EXPECT_EQ(port(0), (PortWords{0, 0, 0xFF7F, 16}));

    struct Step {
        u8 r, l;
        u16 held;
    };
    // A trigger switches on at 142 and off at 85; between them it keeps its state. So 86 leaves R
    // on, and in the step 255, 100 L stays on from the 200 before it. The order of the steps
    // matters, since each starts from the latch left by the last.
    const Step steps[] = {
        {141, 0, 0},      {142, 0, 0x0080},   {86, 0, 0x0080},   {85, 0, 0},
        {0, 200, 0x0008}, {255, 100, 0x0088}, {100, 85, 0x0080}, {0, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << int(s.r) << " " << int(s.l));
        m.pads.analog[0].r = s.r;
        m.pads.analog[0].l = s.l;
        readAt(1);
        EXPECT_EQ(port(0).held, s.held);
        EXPECT_EQ(m.pads.analog[0].triggerLatch, s.held);
    }
}

TEST_F(PadTest, AnalogRecordsCarryTheValuesAndTheirChange) {
    m.subframeOn = 1;
    m.pads.analog[0] = AnalogPad{1, 100, 50, 20, 0, 0, 0};
    readAt(1);
    m.pads.analog[0].x = 90;
    m.pads.analog[0].y = 60;
    readAt(1);
    // The record handed over last was gathered by the first step of this V-blank, so its changes
    // are still measured against the old X of 100 and Y of 50.
    const u32 r = m.read32(PeripheralHandedOver);
    EXPECT_EQ(m.read16(r + 2), 90u);
    EXPECT_EQ(m.read16(r + 4), 60u);
    EXPECT_EQ(m.read16(r + 6), 20u);
    EXPECT_EQ(m.read16(r + 10), 10u);     // previous X - X
    EXPECT_EQ(m.read16(r + 12), 0xFFF6u); // previous Y - Y, wrapping
    EXPECT_EQ(m.read16(r + 14), 0u);
    EXPECT_EQ(m.read8(r + 16), 16u);
    // Output registers after both records: 16 for the analog pad, 8 for the digital one.
    EXPECT_EQ(m.read32(PeripheralOutputEnd), OrmaOutput + 24);
}

// With the library off the call returns 1 and clears the caller's word, so the old 0x1234 cannot
// be taken for a record address.
TEST_F(PadTest, LibraryOffHandsOverNothing) {
    m.write8(PeripheralMode, 0);
    const u32 slot = 0x06072000;
    m.write32(slot, 0x1234);
    EXPECT_EQ(f_06039808(slot), 1u);
    EXPECT_EQ(m.read32(slot), 0u);
}

// A skipped step also returns 0, so the result alone does not tell it from a real one; the
// caller's word is simply left as it was. The count of 1 covers one call, and the next hands over
// records again.
TEST_F(PadTest, SkippedStepsHandOverNothing) {
    m.write8(PeripheralSkipCount, 1);
    const u32 slot = 0x06072000;
    m.write32(slot, 0x1234);
    EXPECT_EQ(f_06039808(slot), 0u);
    EXPECT_EQ(m.read32(slot), 0x1234u);
    EXPECT_EQ(f_06039808(slot), 0u); // read
    EXPECT_EQ(m.read32(slot), kRecordsA);
}

TEST_F(PadTest, UnfinishedReadsGetEmptyRecordsOnTheThirdStep) {
    const u32 slot = 0x06072000;
    for (int step = 0; step < 3; ++step) {
        // Set again before each step, because a step that runs its read to the end moves the index
        // on. An index of 2 means both ports were read, and that clears the count of unfinished
        // steps below.
        m.write32(PeripheralPortIndex, 1); // as if the last read stopped after port 1
        f_06039808(slot);
    }
    EXPECT_EQ(m.read8(OrmaUnfinishedSteps), 2u);
    m.write32(PeripheralPortIndex, 2);
    f_06039808(slot);
    EXPECT_EQ(m.read8(OrmaUnfinishedSteps), 0u);
}

TEST_F(PadTest, ClearsThePadBlock) {
    // Filled with a nonzero pattern first, so that the zeros can only come from the call.
    for (u32 k = 0; k < 8; ++k) m.write16(PadBlock + 2 * k, 0x1111);
    entry_06005174(0, 0, 0, 0);
    for (u32 k = 0; k < 8; ++k) EXPECT_EQ(m.read16(PadBlock + 2 * k), 0u);
}

TEST_F(PadTest, GameClockFromTheFieldCounter) {
    struct Case {
        u64 field;
        std::array<u8, 7> bytes;
    };
    // The bytes are decimal digits packed two to a byte: seconds, minutes, hours, day, weekday and
    // month, then the year with its low half first. A field lasts 1001/60000 s, so fields 3042 and
    // 3043 are 50.751 and 50.767 s after the start. The minute turns between them, which puts
    // field 0 about 9.24 s past midnight.
    const Case cases[] = {
        {0, {0x09, 0x00, 0x00, 0x01, 0x51, 0x10, 0x20}},
        {3042, {0x59, 0x00, 0x00, 0x01, 0x51, 0x10, 0x20}},
        {3043, {0x00, 0x01, 0x00, 0x01, 0x51, 0x10, 0x20}},
        // The next day: day 02 and the next weekday.
        {86400ull * 60000 / 1001 + 60, {0x10, 0x00, 0x00, 0x02, 0x61, 0x10, 0x20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        m.fieldCounter = c.field;
        f_06005198(); // mode 2 makes the clock at every read
        const u32 clock = m.read32(PeripheralClockWritten);
        for (u32 k = 0; k < 7; ++k) EXPECT_EQ(m.read8(clock + k), c.bytes[k]) << k;
    }
}

TEST_F(PadTest, EmptyRecordsAndKindPlacesByFormat) {
    struct Case {
        u8 format;
        u32 size;
        std::array<u8, 18> bytes; // record after f_0603a7b0 and f_0603ab46(0x5A) on 0x00
    };
    const Case cases[] = {
        {0, 6, {0xFF, 0xFF, 0xFF, 0xFF, 0x5A}},
        {32, 18, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x5A}},
        {48, 10, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x5A}},
        {225, 3, {0xFF, 0xFF, 0x5A}},
        {255, 6, {0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        m.write8(PeripheralFormat, c.format);
        // Port 1 makes the record start one record size after the base, so a wrong size for the
        // format shows as shifted bytes.
        m.write32(PeripheralPortIndex, 1);
        const u32 base = 0x06072100;
        m.write32(PeripheralWriting, base);
        for (u32 k = 0; k < 40; ++k) m.write8(base + k, 0);
        EXPECT_EQ(f_0603a7b0(), 0u);
        f_0603ab46(0x5A);
        // All 18 bytes are compared for the shorter formats too, which shows that nothing is
        // written past their end.
        for (u32 k = 0; k < 18; ++k) EXPECT_EQ(m.read8(base + c.size + k), c.bytes[k]) << k;
        EXPECT_EQ(m.read8(base + c.size - 1), 0u);
    }
}

TEST_F(PadTest, ControllerReadWithTheLibraryOffEndsTheRun) {
    m.write8(PeripheralMode, 0);
    // The call runs in a child process, so ending the run does not end the test program, and the
    // message must name the unported function.
    EXPECT_DEATH(f_0603a72c(), literal("reached unported function f_0603990e"));
}

TEST_F(PadTest, ControllerReadInAnotherFormatEndsTheRun) {
    m.write8(PeripheralFormat, 32);
    EXPECT_DEATH(f_0603a72c(), literal("reached unported function f_0603990e"));
}

TEST_F(PadTest, ABusyOrmaFlagDefersTheRead) {
    // The flag is already taken, so the call returns 1 instead of starting a read.
    m.write8(OrmaFlag, 1);
    EXPECT_EQ(f_0603a72c(), 1u);
}

} // namespace
} // namespace kel::vtr::testing

namespace kel::vtr::testing {
namespace {

TEST_F(PadTest, PeripheralStartSendsBothCommands) {
    // What stands at each command write, just before it: the flag, the command echoed
    // before it and the handler word.
    struct Seen {
        u32 flag, echo, handler;
    };
    std::vector<Seen> seen;
    // Set to a nonzero value so that the zero checked at the end must have been stored by the
    // call.
    m.write32(0x06063578, 0xFFFFFFFF);
    // These words hold the addresses of the flag, the command register and the handler word, which
    // the routine looks up in memory; the handler word is placed in free work memory for the test.
    m.write32(0x0606358C, frame::OrmaFlag);
    m.write32(0x06063584, frame::OrmaCommand);
    m.write32(0x06063580, 0x06072300);
    m.write8(0x06059CAD, 0x19);
    m.write8(0x06059CAC, 0x10);
    // The watch is set around the command register, so the hook runs at each command write and
    // sees memory as it was before the write.
    m.watchLow = 0x0010001F;
    m.watchHigh = 0x00100020;
    m.writeWatch = [&](uint32_t, uint32_t) {
        seen.push_back(
            {m.read8(frame::OrmaFlag), m.read8(frame::OrmaCommand + 0x40), m.read32(0x06072300)});
    };
    EXPECT_EQ(f_06034e58(), 0u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].flag, 1u);
    EXPECT_EQ(seen[0].handler, 0u) << "the handler word is stored after the first command";
    EXPECT_EQ(seen[1].flag, 1u);
    // The echo is one command behind at each write: the second write sees 0x19, and only after the
    // call does it read 0x10.
    EXPECT_EQ(seen[1].echo, 0x19u) << "the first command is the byte at 0x06059CAD";
    EXPECT_EQ(seen[1].handler, 0x06034F08u);
    EXPECT_EQ(m.read8(frame::OrmaCommand + 0x40), 0x10u); // last command echoed by ORMA
    EXPECT_EQ(m.read32(0x06072300), 0x06034F08u);
    EXPECT_EQ(m.read32(0x06063578), 0u);
}

} // namespace
} // namespace kel::vtr::testing
