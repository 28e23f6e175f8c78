/*
 * Runs the machine field by field and checks what happens in each half-step and in which order. A
 * field is vblankOut followed by vblankIn: the first runs DMA, the game's handler, the display
 * latch and the plot, the second runs DMA, the handler, sound and CD timing, and then the field
 * hook. The handlers and hooks log to one shared list of strings, which the tests compare with the
 * expected sequence. Sample and CD counts are fractions per field, so their remainders are carried
 * over and checked over long runs.
 */
#include "machine_test.h"

#include <string>
#include <vector>

namespace kel::vtr::testing {
namespace {

// Shared at file scope because the V-blank handlers are free functions and cannot reach the
// fixture. SetUp empties it, or one test would see the events of another.
std::vector<std::string> events;

uint32_t vblank_out_handler(uint32_t, uint32_t, uint32_t, uint32_t) {
    Machine& m = Machine::instance();
    events.push_back("out field " + std::to_string(m.fieldCounter));
    // The value is field + 1, so that field 0 writes 1 and can be told from untouched memory.
    m.write8(0x25E00000, static_cast<uint8_t>(m.fieldCounter + 1)); // seen by the latch
    return 0;
}

uint32_t vblank_in_handler(uint32_t, uint32_t, uint32_t, uint32_t) {
    events.push_back("in field " + std::to_string(Machine::instance().fieldCounter));
    return 0;
}

class FieldTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        events.clear();
        m.mapDevices();
        // A handler needs both steps: the routine is registered under its address, and the vector
        // then names that address. Vector 0x41 is V-blank-OUT and 0x40 is V-blank-IN.
        m.registerRoutine(0x06007268, vblank_out_handler, "f_06007268");
        m.registerRoutine(0x06006F3C, vblank_in_handler, "f_06006f3c");
        m.vectors[0x41] = 0x06007268;
        m.vectors[0x40] = 0x06006F3C;
        // A set bit masks an interrupt. Bit 0 belongs to V-blank-IN and bit 1 to V-blank-OUT; both
        // are clear here.
        m.interruptMask = 0xFFFFFF7C;
    }
    // A DMA level of one word that runs at the given V-blank event.
    void armDma(uint32_t level, uint32_t factor, uint32_t dest) {
        uint32_t base = 0x25FE0000 + 0x20 * level;
        m.write32(base + 0x00, 0x00200000);
        m.write32(base + 0x04, dest);
        m.write32(base + 0x08, 4);
        m.write32(base + 0x0C, 0x102);
        m.write32(base + 0x14, factor);
        // Enable without the start bit, written last when the other registers are ready. The level
        // then waits for its V-blank event.
        m.write32(base + 0x10, 0x100);
    }
    // Counts the samples each field renders (and keeps the queue small).
    std::vector<size_t> samples;
    void countSamples() {
        m.fieldHook = [this](Machine& mm) {
            // The hook runs after the field's sound has been rendered. Clearing the queue makes
            // the next size the count of one field alone.
            samples.push_back(mm.sound.output_queue.size());
            mm.sound.output_queue.clear();
        };
    }
};

TEST_F(FieldTest, HalfStepsRunTheirStepsInOrder) {
    armDma(0, 1, 0x06000000);
    armDma(1, 0, 0x06000010);
    // The watched range leaves out the handler's store at 0x25E00000, so only the two DMA words
    // are logged.
    m.watchLow = 0x06000000;
    m.watchHigh = 0x06100000;
    m.writeWatch = [](uint32_t a, uint32_t) {
        events.push_back("dma " + std::to_string(a - 0x06000000));
    };
    m.rasterizer = [](Zra1Frame&) { events.push_back("plot"); };
    m.write16(0x25D00004, 2); // plot after every frame change
    events.clear();
    m.fieldHook = [](Machine& mm) {
        events.push_back("hook field " + std::to_string(mm.fieldCounter) + " samples " +
                         std::to_string(mm.sound.output_queue.size()) + " in display " +
                         std::to_string(mm.inDisplay));
    };

    m.vblankOut();
    EXPECT_TRUE(m.inDisplay);
    EXPECT_EQ(events, (std::vector<std::string>{"dma 0", "out field 0", "plot"}));
    ASSERT_EQ(m.zra2.vram.size(), 0x80000u);
    EXPECT_EQ(m.zra2.vram[0], 1) << "the latch follows the handler";
    EXPECT_EQ(m.zra2.colourRam.size(), 0x1000u);
    EXPECT_EQ(m.zra2.registers.size(), 288u);

    events.clear();
    m.vblankIn();
    EXPECT_FALSE(m.inDisplay);
    // 16 is the offset 0x10 in decimal. The handler still sees field 0 and the hook already field
    // 1, so the counter goes up between them.
    EXPECT_EQ(events, (std::vector<std::string>{"dma 16", "in field 0",
                                                "hook field 1 samples 735 in display 0"}));
}

TEST_F(FieldTest, HalfStepsAlwaysAlternate) {
    // Outside the display half, vblankIn first runs the missing vblankOut, so a single call makes
    // a whole field. Later tests count on this.
    m.vblankIn();
    m.vblankIn();
    EXPECT_EQ(events,
              (std::vector<std::string>{"out field 0", "in field 0", "out field 1", "in field 1"}));
    EXPECT_EQ(m.fieldCounter, 2u);
    events.clear();
    m.vblankOut();
    // The display half is still open, so this call first finishes field 2 and then opens field 3.
    m.vblankOut();
    EXPECT_EQ(events, (std::vector<std::string>{"out field 2", "in field 2", "out field 3"}));
    EXPECT_EQ(m.fieldCounter, 3u);
    EXPECT_TRUE(m.inDisplay);
}

TEST_F(FieldTest, TheMaskAndEmptyVectorsDecideWhichHandlersRun) {
    struct Case {
        uint32_t mask;
        std::vector<std::string> expected;
    } cases[] = {
        {0xFFFFFF7C, {"out field 0", "in field 0"}},
        {0xFFFFFF7D, {"out field 0"}},
        {0xFFFFFF7E, {"in field 0"}},
        {0xFFFFFFFF, {}},
        {0x00000000, {"out field 0", "in field 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // Set back so that each case logs field 0 as its expected strings do.
        m.fieldCounter = 0;
        events.clear();
        m.interruptMask = c.mask;
        m.vblankIn();
        EXPECT_EQ(events, c.expected);
    }
    m.interruptMask = 0;
    // An empty vector is passed over without an error, whereas a nonzero one that has no routine
    // ends the program.
    m.vectors[0x40] = 0;
    m.vectors[0x41] = 0;
    events.clear();
    m.vblankIn();
    EXPECT_TRUE(events.empty());
}

TEST_F(FieldTest, FieldsGive735Or736SamplesExactly) {
    countSamples();
    for (int i = 0; i < 2; ++i) m.vblankIn();
    EXPECT_EQ(samples, (std::vector<size_t>{735, 736}));
    // The reset brings the remainder back to 0 and drops the hook's machine state, so the counting
    // hook is installed again.
    Machine::resetForTest();
    samples.clear();
    countSamples();
    m.vblankIn();
    // A field lasts 1001 / 60000 seconds: 44100 * 1001 is 44144100, which is 735 * 60000 with
    // 44100 left over. The second field reaches 88200 and so gives one sample more.
    EXPECT_EQ(m.sampleRemainder, 44100u);
    for (int i = 1; i < 1000; ++i) m.vblankIn();
    uint64_t total = 0;
    for (size_t n : samples) {
        ASSERT_TRUE(n == 735 || n == 736) << n;
        total += n;
    }
    EXPECT_EQ(total, 735735u);
    EXPECT_EQ(m.sampleRemainder, 0u);
}

TEST_F(FieldTest, CdPositionAdvancesBy75075Over60000AField) {
    m.cd.status = 3;
    // The largest end keeps the range from running out during the test.
    m.cd.end = 0xFFFFFFFF;
    struct Step {
        // Totals counted from position 150. After 4 fields 4 * 75075 = 300300, which is 5 sectors
        // with 300 left over.
        uint32_t fields, position, remainder;
    } steps[] = {{1, 151, 15075}, {4, 155, 300}, {800, 1151, 0}};
    for (const Step& s : steps) {
        while (m.fieldCounter < s.fields) m.vblankIn();
        EXPECT_EQ(m.cd.position, s.position) << s.fields;
        EXPECT_EQ(m.cd.remainder, s.remainder) << s.fields;
    }
    m.cd.status = 1;
    m.vblankIn();
    EXPECT_EQ(m.cd.position, 1151u) << "a paused drive stays";
}

TEST_F(FieldTest, SixtyThousandFieldsCarrySamplesAndCdExactly) {
    // Empty vectors skip the handlers, which would otherwise add 120000 strings to the event list.
    m.vectors.fill(0);
    m.cd.status = 3;
    m.cd.end = 0xFFFFFFFF;
    uint64_t total = 0;
    m.fieldHook = [&](Machine& mm) {
        total += mm.sound.output_queue.size();
        mm.sound.output_queue.clear();
    };
    for (int i = 0; i < 60000; ++i) m.vblankIn();
    EXPECT_EQ(total, 44144100u);
    EXPECT_EQ(m.sampleRemainder, 0u);
    EXPECT_EQ(m.cd.position, 150u + 75075u);
    EXPECT_EQ(m.cd.remainder, 0u);
}

TEST_F(FieldTest, PlayRangesRepeatThenPause) {
    m.cd.status = 3;
    m.cd.position = 990;
    m.cd.repeatStart = 900;
    m.cd.end = 1000;
    m.cd.repeat = 1;
    int jumps = 0;
    uint32_t last = m.cd.position;
    // The field limit ends the loop should the drive never pause; the 110 sectors need fewer than
    // 100 fields.
    while (m.cd.status == 3 && m.fieldCounter < 1000) {
        m.vblankIn();
        // The position goes down only when the drive jumps back to repeatStart.
        if (m.cd.position < last) ++jumps;
        last = m.cd.position;
    }
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(m.cd.position, 1000u);
    EXPECT_EQ(m.cd.status, 1);
    EXPECT_EQ(m.cd.repeat, 0);

    m.cd.status = 3;
    m.cd.position = 990;
    // A repeat of 15 is not counted down. About 2500 sectors pass in 2000 fields, over a range of
    // 100, so there are far more than 10 jumps.
    m.cd.repeat = 15;
    jumps = 0;
    last = m.cd.position;
    for (int i = 0; i < 2000; ++i) {
        m.vblankIn();
        if (m.cd.position < last) ++jumps;
        last = m.cd.position;
    }
    EXPECT_GT(jumps, 10);
    EXPECT_EQ(m.cd.repeat, 15);
    EXPECT_EQ(m.cd.status, 3);
}

TEST_F(FieldTest, TheCurrentTrackFollowsThePosition) {
    m.cd.toc.entries[1] = {150, 1000};
    m.cd.toc.entries[2] = {1000, 2000};
    m.cd.toc.entries[3] = {2000, 0}; // no end: not a track
    m.cd.status = 3;
    // The first field reaches 999, the last sector of track 1. The second reaches 1000, which is
    // the end of entry 1 and already belongs to track 2.
    m.cd.position = 998;
    m.cd.end = 5000;
    m.vblankIn();
    EXPECT_EQ(m.cd.track, 1);
    m.vblankIn();
    EXPECT_EQ(m.cd.track, 2);
    m.cd.position = 2500; // outside every track: the track stays
    m.vblankIn();
    EXPECT_EQ(m.cd.track, 2);
}

TEST_F(FieldTest, TheStopFieldEndsTheRunAfterItsHook) {
    std::vector<uint64_t> hooked;
    m.fieldHook = [&](Machine& mm) { hooked.push_back(mm.fieldCounter); };
    m.stopField = 5;
    for (int i = 0; i < 4; ++i) m.vblankIn();
    EXPECT_THROW(m.vblankIn(), Machine::StopRun);
    EXPECT_EQ(m.fieldCounter, 5u);
    EXPECT_EQ(hooked, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
}

TEST_F(FieldTest, AHookMayEndOrRestartTheRun) {
    m.fieldHook = [](Machine&) { throw Machine::StopRun{}; };
    EXPECT_THROW(m.vblankIn(), Machine::StopRun);
    m.fieldHook = [](Machine&) { throw RestoreRun{}; };
    EXPECT_THROW(m.vblankIn(), RestoreRun);
    // The counter has gone up before the hook throws, so both abandoned fields are counted.
    EXPECT_EQ(m.fieldCounter, 2u);
}

TEST_F(FieldTest, MissingDevicesSkipTheirSteps) {
    Machine::resetForTest();
    m.keepDisplayCopies = true;
    m.vblankOut();
    m.vblankIn();
    EXPECT_EQ(m.fieldCounter, 1u);
    EXPECT_TRUE(m.zra2.registers.empty());
    // VRAM is plain memory and not a device, so it is latched even when no ZRA2 register block is
    // mapped.
    EXPECT_EQ(m.zra2.vram.size(), 0x80000u);
}

// The latch holds ZRA2 as it stood at V-blank-OUT, and only while a reader wants it: the
// handler writes field + 1 into VRAM byte 0 before the latch, the game 0xEE after it.
TEST_F(FieldTest, TheDisplayIsLatchedOnlyForItsReaders) {
    struct Case {
        const char* name;
        bool keep, rasterizer, latched;
    };
    const Case cases[] = {{"no reader", false, false, false},
                          {"copies kept", true, false, true},
                          {"rasterizer attached", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.keepDisplayCopies = c.keep;
        m.rasterizer = c.rasterizer ? [](Zra1Frame&) {} : std::function<void(Zra1Frame&)>{};
        m.write8(0x25F00002, 0x5A);
        m.vblankOut();
        // Read before vblankIn raises the counter, so it matches what the handler stored.
        const uint8_t seen = static_cast<uint8_t>(m.fieldCounter + 1);
        m.write8(0x25E00000, 0xEE); // after the latch: the picture must not see it
        if (c.latched) {
            ASSERT_EQ(m.zra2.vram.size(), 0x80000u);
            ASSERT_EQ(m.zra2.colourRam.size(), 0x1000u);
            EXPECT_EQ(m.zra2.registers.size(), 288u);
            EXPECT_EQ(m.zra2.vram[0], seen);
            EXPECT_EQ(m.zra2.colourRam[2], 0x5A);
        } else {
            EXPECT_TRUE(m.zra2.vram.empty());
            EXPECT_TRUE(m.zra2.colourRam.empty());
            EXPECT_TRUE(m.zra2.registers.empty());
        }
        // Closes the field; otherwise the next vblankOut would have to run this half-step first.
        m.vblankIn();
    }
    // Copies that are no longer wanted leave no stale latch behind.
    m.keepDisplayCopies = true;
    // The last case left a rasterizer attached, and it alone would keep the latch filled.
    m.rasterizer = nullptr;
    m.vblankOut();
    m.vblankIn();
    ASSERT_FALSE(m.zra2.vram.empty());
    m.keepDisplayCopies = false;
    m.vblankOut();
    EXPECT_TRUE(m.zra2.vram.empty());
}

using FieldDeathTest = FieldTest;

TEST_F(FieldDeathTest, AVectorWithoutARoutineIsFatal) {
    m.vectors[0x41] = 0x06001234;
    EXPECT_EXIT(m.vblankOut(), ::testing::ExitedWithCode(3),
                literal("call to unported code at 0x06001234 (field 0)"));
}

} // namespace
} // namespace kel::vtr::testing
