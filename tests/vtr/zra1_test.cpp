#include "machine_test.h"

#include <cstdlib>
#include <vector>

namespace kel::vtr::testing {
namespace {

// A hand-built ZRA1 command list in a 512 KB VRAM image.
class CommandList {
  public:
    CommandList() : vram(kZra1VramSize, 0) {}

    // A command at byte address at: control, link (byte address / 8), the first
    // and third coordinate pairs.
    void command(uint32_t at, uint16_t control, uint16_t link = 0, uint16_t x1 = 0, uint16_t y1 = 0,
                 uint16_t x3 = 0, uint16_t y3 = 0) {
        put(at, control);
        put(at + 2, link);
        put(at + 12, x1);
        put(at + 14, y1);
        put(at + 20, x3);
        put(at + 22, y3);
    }
    void end(uint32_t at) { put(at, 0x8000); }

    std::vector<uint8_t> vram;

  private:
    void put(uint32_t at, uint16_t v) {
        vram[at] = static_cast<uint8_t>(v >> 8);
        vram[at + 1] = static_cast<uint8_t>(v);
    }
};

constexpr uint16_t kUserClip = 8, kSystemClip = 9, kLocal = 10, kPolygon = 4;
constexpr uint16_t kSkip = 0x4000, kJump = 0x1000, kCall = 0x2000, kReturn = 0x3000;

TEST(Zra1WalkTest, AnEmptyListKeepsTheIncomingState) {
    CommandList list;
    list.end(0);
    Zra1ClipState in{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(walk_command_list(list.vram, in), in);
}

TEST(Zra1WalkTest, ClippingAndLocalCommandsSetTheirFields) {
    CommandList list;
    list.command(0, kSystemClip, 0, 0, 0, 0x015F, 0x00DF);
    list.command(32, kUserClip, 0, 0x0010, 0x0008, 0x1FFF, 0xE010);
    list.command(64, kLocal, 0, 0x00B0, 0x1F80);
    list.command(96, kPolygon, 0, 0x0123, 0x0456, 0x0789, 0x0ABC);
    list.command(128, kSkip | kLocal, 0, 0x0001, 0x0001); // skipped: no effect
    list.end(160);
    Zra1ClipState s = walk_command_list(list.vram, Zra1ClipState{});
    EXPECT_EQ(s.systemClipX, 351);
    EXPECT_EQ(s.systemClipY, 223);
    EXPECT_EQ(s.userClipX1, 16);
    EXPECT_EQ(s.userClipY1, 8);
    EXPECT_EQ(s.userClipX2, -1) << "0x1FFF is -1 in 13 bits";
    EXPECT_EQ(s.userClipY2, 16) << "bits above 12 are not part of the value";
    EXPECT_EQ(s.localX, 176);
    EXPECT_EQ(s.localY, -128);
}

TEST(Zra1WalkTest, JumpsCallsAndReturns) {
    CommandList list;
    // 0: call 0x1000; 32: local (1, 1); 64: return without a call (goes on); 96: end.
    list.command(0, kCall | kPolygon, 0x1000 / 8);
    list.command(32, kLocal, 0, 1, 1);
    list.command(64, kReturn | kPolygon);
    list.end(96);
    // 0x1000: system clip, then a skipped command that still jumps to 0x2000.
    list.command(0x1000, kSystemClip, 0, 0, 0, 100, 50);
    list.command(0x1020, kSkip | kJump | kSystemClip, 0x2000 / 8, 0, 0, 9, 9);
    // 0x2000: user clip, return.
    list.command(0x2000, kUserClip, 0, 1, 2, 3, 4);
    list.command(0x2020, kReturn | kPolygon);
    Zra1ClipState s = walk_command_list(list.vram, Zra1ClipState{});
    EXPECT_EQ(s.systemClipX, 100);
    EXPECT_EQ(s.systemClipY, 50);
    EXPECT_EQ(s.userClipX2, 3);
    EXPECT_EQ(s.localX, 1) << "came back to the command after the call";

    // One return address only: a call inside a call returns to the later caller.
    CommandList nested;
    nested.command(0, kCall | kPolygon, 0x100 / 8);
    nested.end(32);
    nested.command(0x100, kCall | kPolygon, 0x200 / 8);
    nested.command(0x120, kLocal, 0, 7, 7);
    nested.command(0x140, kReturn | kPolygon); // no call open any more: goes on
    nested.end(0x160);
    nested.command(0x200, kReturn | kPolygon);
    EXPECT_EQ(walk_command_list(nested.vram, Zra1ClipState{}).localX, 7);
}

TEST(Zra1WalkTest, EndlessListsStopAfter20000Commands) {
    CommandList list;
    list.command(0, kLocal, 0, 5, 6);
    list.command(32, kJump | kPolygon, 0);
    Zra1ClipState s = walk_command_list(list.vram, Zra1ClipState{});
    EXPECT_EQ(s.localX, 5);
    EXPECT_EQ(s.localY, 6);

    // Positions wrap inside VRAM and are kept on 32-byte commands.
    CommandList wrap;
    wrap.command(0, kJump | kPolygon, 0xFFFF); // 0x7FFF8 -> 0x7FFE0
    wrap.command(0x7FFE0, kSystemClip, 0, 0, 0, 10, 20);
    // 0x7FFE0 + 32 wraps to 0, which jumps back: an endless loop.
    EXPECT_EQ(walk_command_list(wrap.vram, Zra1ClipState{}).systemClipX, 10);

    // A short VRAM image reads as zero-padded.
    EXPECT_EQ(walk_command_list(std::vector<uint8_t>{0x80, 0}, Zra1ClipState{}), Zra1ClipState{});
}

// Records every rasterizer call and draws a marker into the frame.
class Zra1DeviceTest : public MachineTest {
  protected:
    struct Call {
        uint64_t serial;
        Zra1ClipState clip;
        uint8_t firstVramByte;
        uint16_t pixel5;
        uint8_t drawnWithoutErase;
    };

    void SetUp() override {
        MachineTest::SetUp();
        m.mapDevices();
        zra1 = dynamic_cast<Zra1Device*>(m.deviceAt(0x25D00000));
        ASSERT_NE(zra1, nullptr);
    }
    void attach() {
        m.rasterizer = [this](Zra1Frame& f) {
            calls.push_back({f.serial, f.clip, f.vram.at(0), f.pixels.at(5), f.drawnWithoutErase});
            f.pixels[0] = static_cast<uint16_t>(0x1000 + calls.size());
        };
    }
    uint16_t frameBufferWord(uint32_t i) { return m.read16(0x25C80000 + 2 * i); }

    Zra1Device* zra1 = nullptr;
    std::vector<Call> calls;
};

TEST_F(Zra1DeviceTest, AutomaticModeChangesEveryVblankAndErasesTheNextOne) {
    attach();
    m.write16(0x25D00006, 0x8001); // erase colour
    uint64_t displayedSerial = zra1->displayed.serial;
    zra1->frame_change();
    EXPECT_EQ(zra1->frameChanges, 1u);
    EXPECT_EQ(zra1->erasePending, 1);
    EXPECT_TRUE(calls.empty()) << "no plot trigger";
    // The frame that became displayed is the old drawing frame (it took the pixels).
    EXPECT_EQ(zra1->displayed.pixels.size(), kZra1FramePixels);
    EXPECT_NE(zra1->displayed.serial, displayedSerial);

    zra1->displayed.pixels.assign(kZra1FramePixels, 0x1111);
    zra1->frame_change();
    EXPECT_EQ(zra1->frameChanges, 2u);
    EXPECT_EQ(zra1->erasePending, 1);
    // The displayed frame was erased first and then became the drawing frame.
    EXPECT_EQ(zra1->drawing.erased, 1);
    EXPECT_EQ(zra1->drawing.eraseColour, 0x8001);
    EXPECT_EQ(zra1->drawing.pixels[7], 0x8001);
    EXPECT_EQ(frameBufferWord(7), 0x8001) << "the frame buffer shows the drawing frame";
}

TEST_F(Zra1DeviceTest, ManualModeWaitsForRequests) {
    m.write16(0x25D00002, 0x0002); // manual, and bits 0-1 = 2: an erase request
    EXPECT_EQ(zra1->eraseRequested, 1);
    zra1->eraseRequested = 0;

    zra1->frame_change(); // no request: nothing changes
    EXPECT_EQ(zra1->frameChanges, 0u);
    EXPECT_EQ(zra1->erasePending, 0);

    m.write16(0x25D00002, 0x0003); // change request
    EXPECT_EQ(zra1->changeRequested, 1);
    zra1->frame_change();
    EXPECT_EQ(zra1->frameChanges, 1u);
    EXPECT_EQ(zra1->changeRequested, 0);
    EXPECT_EQ(zra1->erasePending, 0);

    // An erase without a change waits for the V-blank-OUT after the next.
    zra1->displayed.erased = 0;
    m.write16(0x25D00002, 0x0002);
    zra1->frame_change();
    EXPECT_EQ(zra1->frameChanges, 1u);
    EXPECT_EQ(zra1->erasePending, 1);
    EXPECT_EQ(zra1->displayed.erased, 0);
    zra1->frame_change();
    EXPECT_EQ(zra1->displayed.erased, 1);
    EXPECT_EQ(zra1->erasePending, 0);
    EXPECT_EQ(zra1->frameChanges, 1u);

    // A change and an erase together erase the displayed frame, then change.
    m.write16(0x25D00002, 0x0002);
    m.write16(0x25D00002, 0x0003);
    zra1->drawing.erased = 0;
    zra1->displayed.erased = 0;
    zra1->frame_change();
    EXPECT_EQ(zra1->frameChanges, 2u);
    EXPECT_EQ(zra1->drawing.erased, 1) << "the erased frame is now the drawing frame";
    EXPECT_EQ(zra1->erasePending, 0);
}

TEST_F(Zra1DeviceTest, ModeBit3ErasesTheDisplayedFrameAtEveryVblank) {
    m.write16(0x25D00002, 0x0002); // manual, no change
    zra1->eraseRequested = 0;
    m.write16(0x25D00000, 0x0008);
    zra1->displayed.erased = 0;
    zra1->frame_change();
    EXPECT_EQ(zra1->displayed.erased, 1);
    EXPECT_EQ(zra1->frameChanges, 0u);
}

TEST_F(Zra1DeviceTest, PlotTriggers) {
    attach();
    m.write8(0x25C00000, 0x9C);    // VRAM as the list sees it
    m.write16(0x25C8000A, 0x7777); // the game's own pixel 5
    m.write16(0x25D00004, 0x0001); // plot now
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].firstVramByte, 0x9C);
    EXPECT_EQ(calls[0].pixel5, 0x7777) << "the rasterizer draws over the frame buffer";
    EXPECT_EQ(calls[0].drawnWithoutErase, 0);
    EXPECT_EQ(frameBufferWord(0), 0x1001) << "what was drawn is in the frame buffer";
    EXPECT_EQ(zra1->drawing.erased, 0);

    m.write8(0x25D00005, 0x01); // an 8-bit write of the trigger's low byte plots too
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].drawnWithoutErase, 1);
    EXPECT_GT(calls[1].serial, calls[0].serial);

    m.write16(0x25D00004, 0x0002); // plot after every frame change
    EXPECT_EQ(calls.size(), 2u);
    zra1->frame_change();
    EXPECT_EQ(calls.size(), 3u);
    zra1->frame_change();
    EXPECT_EQ(calls.size(), 4u);
    m.write16(0x25D00006, 0x0001); // a write at 6 only stores
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(Zra1DeviceTest, PlotsCarryTheClipStateFromListToList) {
    attach();
    CommandList list;
    list.command(0, kSystemClip, 0, 0, 0, 351, 223);
    list.end(32);
    std::copy(list.vram.begin(), list.vram.end(), m.zra1Vram.begin());
    m.write16(0x25D00004, 1);
    m.write16(0x25D00004, 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].clip, Zra1ClipState{}) << "the first list starts from the initial state";
    EXPECT_EQ(calls[1].clip.systemClipX, 351);
    EXPECT_EQ(zra1->clip.systemClipY, 223);
}

TEST_F(Zra1DeviceTest, WithoutARasterizerThePixelsStayEmpty) {
    m.keepDisplayCopies = true;
    m.write16(0x25C80000, 0x4321);
    m.write16(0x25D00004, 1);
    zra1->frame_change();
    EXPECT_EQ(zra1->displayed.vram.size(), kZra1VramSize) << "the plotted frame is shown";
    zra1->frame_change();
    EXPECT_TRUE(zra1->displayed.pixels.empty());
    EXPECT_TRUE(zra1->drawing.pixels.empty());
    EXPECT_EQ(frameBufferWord(0), 0x4321);
}

// A plot keeps its copy of VRAM (as at the plot, not as the game leaves it afterwards) only
// while a reader wants it; without one it keeps none, not a stale one, and the clip state
// still follows the list.
TEST_F(Zra1DeviceTest, APlotCopiesVramOnlyForItsReaders) {
    CommandList list;
    list.command(0, kSystemClip, 0, 0, 0, 351, 223);
    list.end(32);
    std::copy(list.vram.begin(), list.vram.end(), m.zra1Vram.begin());
    m.zra1Vram[0x40000] = 0x77;

    m.keepDisplayCopies = true;
    m.write16(0x25D00004, 1);
    m.zra1Vram[0x40000] = 0x88; // after the plot
    ASSERT_EQ(zra1->drawing.vram.size(), kZra1VramSize);
    EXPECT_EQ(zra1->drawing.vram[0x40000], 0x77);
    EXPECT_EQ(zra1->drawing.vram[1], m.zra1Vram[1]);
    const uint64_t serial = zra1->drawing.serial;

    m.keepDisplayCopies = false;
    zra1->clip = Zra1ClipState{};
    m.write16(0x25D00004, 1);
    EXPECT_TRUE(zra1->drawing.vram.empty()) << "no copy, and no stale one";
    EXPECT_GT(zra1->drawing.serial, serial);
    EXPECT_EQ(zra1->drawing.clip, Zra1ClipState{});
    EXPECT_EQ(zra1->clip.systemClipX, 351) << "the list is walked all the same";
    EXPECT_EQ(zra1->clip.systemClipY, 223);
}

TEST_F(Zra1DeviceTest, AnEmptiedFrameIsRefilledWithItsEraseColour) {
    m.rasterizer = [](Zra1Frame& f) { f.pixels.clear(); }; // a failing rasterizer
    zra1->drawing.eraseColour = 0x0123;
    m.write16(0x25D00004, 1);
    EXPECT_EQ(zra1->drawing.pixels.size(), kZra1FramePixels);
    EXPECT_EQ(frameBufferWord(100), 0x0123);
}

TEST_F(Zra1DeviceTest, TraceLinesGoToStandardError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process reads the variables
    EXPECT_EXIT(
        {
            setenv("KEL_TRACE_ZRA1", "1", 1);
            m.fieldCounter = 120;
            m.write16(0x25D00002, 3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^\\[120\\] zra1 02 = 3\n$");
    EXPECT_EXIT(
        {
            setenv("KEL_TRACE_ZRA1", "1", 1);
            setenv("KEL_TRACE_ZRA1_CALLS", "1", 1);
            m.registerRoutine(
                0x06026CE0, [](uint32_t, uint32_t, uint32_t, uint32_t) { return 0u; },
                "f_06026ce0");
            m.call(0x06026CE0, 0, 0, 0);
            m.fieldCounter = 120;
            m.write32(0x25D00004, 0x00020003);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^\\[120\\] zra1 04 = 20003 06026CE0:f_06026ce0\n$");
}

} // namespace
} // namespace kel::vtr::testing
