// The back-end-neutral core of the GPU interface, without a GPU.
#include "rhi/allocators.h"
#include "rhi/copy_layout.h"
#include "rhi/layout_rules.h"
#include "rhi/retire.h"
#include "rhi/scopes.h"
#include "rhi/tracker.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel::rhi {
namespace {

// Exercises error texts, the debug-message sink, format and layout rules, the allocators, state
// tracking, scope timing and delayed destruction as plain CPU objects. Fake devices, objects,
// clocks and callbacks take the place of a GPU, and fences are integers passed in by the test, so
// raising the number stands for finished work. Expected failures are turned into their message
// text, and exceptions of other types pass through. Many tests carry one object through several
// steps, so the order of their statements matters.
std::string what_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Searching backwards from position 0 can match only at the start. A prefix test suits these
// messages because they end with a source position that moves when the code is edited.
bool starts_with(const std::string& s, const std::string& p) {
    return s.rfind(p, 0) == 0;
}

TEST(Error, MessageForm) {
    Error e(kRuleBroken, "x", "f", 7, false, 0, nullptr);
    EXPECT_STREQ(e.what(), "x failed: VK_ERROR_UNKNOWN (-13) (f:7)");
    // Null text and a null file name each print as a question mark.
    Error n(kDeviceLost, nullptr, nullptr, 1, true, 0, nullptr);
    EXPECT_STREQ(n.what(), "? failed: VK_ERROR_DEVICE_LOST (-4) (?:1)");
    const std::string longText(2000, 'a');
    Error l(kRuleBroken, longText.c_str(), "f", 1, false, 0, nullptr);
    // Over-long text is cut: 2000 characters in, 511 out, with the closing parts lost.
    EXPECT_EQ(std::string(l.what()).size(), 511u);
    auto report = std::make_shared<const std::string>("r");
    Error a(kDeviceLost, "t", "f", 1, true, 0, report);
    // A copied error shares the report by pointer, so copying it does not duplicate the text.
    Error b = a;
    EXPECT_EQ(b.report.get(), report.get());
    EXPECT_STREQ(b.what(), a.what());
}

TEST(Error, DeviceLossCodes) {
    EXPECT_TRUE(is_device_lost(kDeviceLost));
    // Other failures are not device loss, and neither are success codes, which are zero or
    // positive.
    for (int32_t r : {0, -1, -2, -3, -13, 1000001003}) EXPECT_FALSE(is_device_lost(r)) << r;
    EXPECT_FALSE(failed(1000001003)); // VK_SUBOPTIMAL_KHR is a success
    EXPECT_TRUE(failed(-1000001004));
    EXPECT_STREQ(result_name(-1000001004), "VK_ERROR_OUT_OF_DATE_KHR");
    EXPECT_STREQ(result_name(12345), "VK_RESULT_UNKNOWN");
}

TEST(Error, OutOfMemoryText) {
    try {
        // 12u << 20 is 12582912 bytes, printed as 12.0 MiB. The exact byte count also travels in
        // the error.
        raise_out_of_memory(kOutOfDeviceMemory, "target", 12u << 20, "f", 3);
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "out of memory allocating target (12.0 MiB) failed: "
                               "VK_ERROR_OUT_OF_DEVICE_MEMORY (-2) (f:3)");
        EXPECT_EQ(e.bytes, 12u << 20);
        EXPECT_FALSE(e.report);
    }
    // A code other than out-of-memory drops the "out of memory" wording but still names the object
    // and its size.
    EXPECT_TRUE(starts_with(what_of([] { raise_out_of_memory(-3, nullptr, 64u << 20, "f", 3); }),
                            "allocating ? (64.0 MiB) failed: VK_ERROR_INITIALIZATION_FAILED"));
}

// A device whose loss reason the test can set. The counter goes into the report text, so a
// repeated query would be visible there; it is mutable because the override is const.
struct FakeDevice : ReportSource {
    int32_t reason = 0;
    mutable int asked = 0;
    int32_t removedReason() const override { return reason; }
    void appendFaultReport(std::string& r) const override {
        ++asked;
        append_line(r, "fault data %d", asked);
    }
};

TEST(Error, DeviceLostReport) {
    FakeDevice d;
    d.reason = kOutOfDeviceMemory;
    register_report_device(&d);
    auto r = device_lost_report(kDeviceLost);
    // The removal reason leads and the failing call's own code follows on a second line, because
    // the two differ here.
    EXPECT_EQ(*r, "the device was lost: VK_ERROR_OUT_OF_DEVICE_MEMORY (the memory ran out) (-2)\n"
                  "the failing call returned VK_ERROR_DEVICE_LOST (-4)\n"
                  "fault data 1\n");
    // A second loss on the same device shares the text and does not ask again.
    EXPECT_EQ(device_lost_report(kDeviceLost).get(), r.get());
    EXPECT_EQ(d.asked, 1);
    try {
        // An error raised with the device-lost code picks up the cached report without the caller
        // passing it.
        raise_result(kDeviceLost, "vkQueueSubmit2", "f", 1);
    } catch (const Error& e) {
        EXPECT_TRUE(e.deviceLost);
        EXPECT_EQ(e.report.get(), r.get());
    }
    // Unregistered, the cached text stays; a new device drops it.
    unregister_report_device(&d);
    EXPECT_EQ(device_lost_report(kDeviceLost).get(), r.get());
    FakeDevice other;
    register_report_device(&other);
    auto r2 = device_lost_report(kDeviceLost);
    // With no removal reason set, the failing code takes the first line and the second line is
    // left out.
    EXPECT_EQ(*r2, "the device was lost: VK_ERROR_DEVICE_LOST (-4)\nfault data 1\n");
    // Registration takes a raw pointer, so the local device is unregistered before it goes out of
    // scope.
    unregister_report_device(&other);
    try {
        raise_result(-1, "vkAllocateMemory", "f", 1);
    } catch (const Error& e) {
        EXPECT_FALSE(e.deviceLost);
        EXPECT_FALSE(e.report);
    }
}

TEST(DebugSink, ErrorsRaiseOnceWarningsStay) {
    // The second flag decides whether check raises; compare the quiet sink below, which keeps its
    // errors as messages instead.
    DebugSink s(true, true);
    s.add(false, 5, "a warning");
    s.add(true, 123, "bad call");
    s.add(true, 9, "second");
    // One check raises for both errors together, giving their count and the text of the first, and
    // uses them up. The error added next is therefore raised on its own.
    EXPECT_TRUE(starts_with(what_of([&] { s.check(); }),
                            "the debug layer: 2 error(s), the first is error 123: bad call failed: "
                            "VK_ERROR_VALIDATION_FAILED_EXT"));
    // The place in the text is relative to the source tree, wherever it was built.
    s.add(true, 7, "third");
    const std::string text = what_of([&] { s.check(); });
    EXPECT_NE(text.find(" (src/rhi/error.cpp:"), std::string::npos) << text;
    EXPECT_NO_THROW(s.check());
    // Raised errors are gone from the list, which leaves the warning, and taking the messages
    // empties it.
    auto m = s.take();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, "warning 5: a warning");
    EXPECT_TRUE(s.take().empty());

    DebugSink quiet(true, false);
    quiet.add(true, 1, "x");
    quiet.add(false, 2, "y");
    EXPECT_NO_THROW(quiet.check());
    EXPECT_EQ(quiet.take().size(), 2u);
}

TEST(DebugSink, LimitDiscardsWithOneNotice) {
    DebugSink s(true, false);
    for (size_t i = 0; i < DebugSink::kMessageLimit + 10; ++i) s.add(false, 1, "w");
    auto m = s.take();
    // Ten messages over the limit are dropped and one notice is added, hence the limit plus one.
    // The notice is marked as an error although the messages were warnings.
    ASSERT_EQ(m.size(), DebugSink::kMessageLimit + 1);
    EXPECT_TRUE(m.back().isError);
    EXPECT_EQ(m.back().text,
              "the debug layer's message limit was reached and messages were discarded");
}

TEST(Formats, StatesOfUses) {
    const struct {
        Use use;
        uint32_t state;
    } cases[] = {
        {UseSampled | UseCopySrc, 0x8C0},
        {UseRenderTarget | UseCopySrc, 0x4},
        {0, 0},
        {UsePresent, 0},
        {UseStorage | UseSampled, 0x8},
        {UseVertex | UseIndex, 0x3},
        {UseCopyDst, 0x400},
        {UseDepth | UseSampled, 0x10},
        {UseIndirect, 0x200},
        {UseNonPixelShader, 0x40},
    };
    // Read uses combine their bits: vertex with index gives 0x3. A writing use stands alone, so a
    // render target that is also a copy source stays 0x4. Present maps to 0, the same as no use.
    for (const auto& c : cases) EXPECT_EQ(resource_state(c.use), c.state) << c.use;
}

TEST(Formats, Information) {
    EXPECT_EQ(format_info(Format::BC7).bytesPerBlock, 16);
    EXPECT_EQ(format_info(Format::BC1).blockWidth, 4);
    EXPECT_TRUE(format_info(Format::D32S8).isDepth);
    EXPECT_EQ(format_info(static_cast<Format>(13)).bytesPerBlock, 0); // above R32U: None
    EXPECT_EQ(vk_format(Format::R16U), 74u);                          // VK_FORMAT_R16_UINT
    EXPECT_TRUE(is_integer_format(Format::R32U));
    EXPECT_FALSE(is_integer_format(Format::RGBA8));
}

Layout layout_of(const char* name, std::initializer_list<LayoutSlot> slots) {
    Layout l;
    l.name = name;
    // List order becomes slot order, which the plan's offsets and slot lookups refer to.
    for (const LayoutSlot& s : slots) l.slots[l.slotCount++] = s;
    return l;
}

TEST(Layouts, Rules) {
    const LayoutSlot b0{SlotKind::RootConstants, 0, 4, 7};
    const LayoutSlot t0{SlotKind::RootSrv, 0, 0, 7};
    const LayoutSlot t1{SlotKind::RootSrv, 1, 0, 7};
    // The name takes no part in equality; the slots do, including their register numbers.
    EXPECT_TRUE(layouts_equal(layout_of("a", {b0, t0}), layout_of("b", {b0, t0})));
    EXPECT_FALSE(layouts_equal(layout_of("a", {b0, t0}), layout_of("a", {b0, t1})));
    EXPECT_NO_THROW(plan_layout(layout_of("b0 t0", {b0, t0}), 128));
    EXPECT_EQ(what_of([&] {
                  plan_layout(layout_of("twice", {t1, t1}), 128);
              }).rfind("layout 'twice' is not valid (limits or a register used twice) failed", 0),
              0u);
    EXPECT_THROW(plan_layout(layout_of("r32", {{SlotKind::RootUav, 32, 0, 7}}), 128), Error);
    EXPECT_THROW(plan_layout(layout_of("kind", {{static_cast<SlotKind>(3), 0, 0, 7}}), 128), Error);
    // Cost: 62 constants and the two tables fit 64; 63 do not.
    EXPECT_NO_THROW(plan_layout(layout_of("62", {{SlotKind::RootConstants, 0, 62, 7}}), 256));
    // 63 constants take 252 bytes, which fit the 256 offered, so it is the cost limit that refuses
    // them: 63 and the two tables make 65. In the next case 33 constants cost little but need 132
    // bytes of 128.
    EXPECT_THROW(plan_layout(layout_of("63", {{SlotKind::RootConstants, 0, 63, 7}}), 256), Error);
    // The push-constant block of the device bounds it too.
    EXPECT_THROW(plan_layout(layout_of("33", {{SlotKind::RootConstants, 0, 33, 7}}), 128), Error);
    Layout sixteen;
    sixteen.name = "16";
    for (uint8_t i = 0; i < 16; ++i)
        sixteen.slots[sixteen.slotCount++] = {SlotKind::RootSrv, i, 0, 7};
    // Each root view takes 8 bytes of push constants, so sixteen fill the 128 bytes exactly.
    EXPECT_NO_THROW(plan_layout(sixteen, 128));
    // Seventeen views would need 136 bytes, well within the 1024 offered, so the push block is not
    // what stops them.
    sixteen.slotCount = 17;
    EXPECT_THROW(plan_layout(sixteen, 1024), Error);
}

TEST(Layouts, PushConstantPlacement) {
    const Layout l = layout_of("mix", {{SlotKind::RootConstants, 0, 3, 7},
                                       {SlotKind::RootSrv, 0, 0, 7},
                                       {SlotKind::RootConstants, 1, 2, 7},
                                       {SlotKind::RootUav, 0, 0, 7}});
    const LayoutPlan p = plan_layout(l, 128);
    EXPECT_EQ(p.offsets[0], 0u);
    // Three constants end at byte 12 and the 8-byte view after them moves up to 16. It ends at 24,
    // where two constants follow without a gap, and the last view runs from 32 to 40.
    EXPECT_EQ(p.offsets[1], 16u);
    EXPECT_EQ(p.offsets[2], 24u);
    EXPECT_EQ(p.offsets[3], 32u);
    EXPECT_EQ(p.pushBytes, 40u);
    // These tables go from register number to slot index: constant register 1 is slot 2. A
    // register the layout does not use holds -1.
    EXPECT_EQ(p.constantsSlot[1], 2);
    EXPECT_EQ(p.uavSlot[0], 3);
    EXPECT_EQ(p.srvSlot[1], -1);
}

TEST(CopyLayouts, Placement) {
    const CopyLayout l = copy_layout("copyLayout", Format::R16U, 512, 256, 0);
    EXPECT_EQ(l.offset, 0u);
    // 512 texels of 2 bytes make 1024, already a multiple of 256, so the pitch has no padding.
    EXPECT_EQ(l.rowPitch, 1024u);
    EXPECT_EQ(l.rows, 256u);
    EXPECT_EQ(l.size, 1024u * 255 + 1024);
    // A start of 1 is rounded up to the next multiple of 512.
    EXPECT_EQ(copy_layout("copyLayout", Format::R16U, 512, 256, 1).offset, 512u);
    const CopyLayout odd = copy_layout("copyLayout", Format::RGBA8, 5, 3, 0);
    EXPECT_EQ(odd.rowPitch, 256u);
    // A row holds 5 x 4 = 20 bytes, padded to 256. The last row counts without its padding, so
    // three rows take 532 bytes.
    EXPECT_EQ(odd.size, 256u * 2 + 20);
    const CopyLayout bc = copy_layout("copyLayout", Format::BC1, 8, 8, 0);
    // Rows are counted in blocks: 8 texels high is two rows, each of two 8-byte blocks.
    EXPECT_EQ(bc.rows, 2u);
    EXPECT_EQ(bc.size, 256u + 16);
    EXPECT_TRUE(starts_with(what_of([] { copy_layout("copyLayout", Format::D32, 4, 4, 0); }),
                            "copyLayout: a depth format has no copy layout failed"));
    CopyLayout chain[3];
    copy_layout_chain("copyLayoutChain", Format::RGBA8, 5, 3, 3, 0, chain);
    EXPECT_EQ(chain[1].width, 2u);
    EXPECT_EQ(chain[1].height, 1u);
    EXPECT_EQ(chain[1].offset, 1024u); // after 256 x 2 + 20 bytes, at the next 512
    EXPECT_EQ(chain[2].width, 1u);
}

TEST(RangeAllocator, FirstFitAndMerge) {
    RangeAllocator r(262144);
    EXPECT_EQ(r.allocate(10), 0u);
    EXPECT_EQ(r.allocate(10), 10u);
    EXPECT_EQ(r.allocate(10), 20u);
    r.release(0, 10);
    r.release(20, 10);
    using R = RangeAllocator::Range;
    // The range released at 20 touches the free tail and merges with it, while the one at 0 stays
    // apart because 10 to 20 is still in use.
    EXPECT_EQ(r.freeRanges(), (std::vector<R>{{0, 10}, {20, 262144 - 20}}));
    // Twelve entries do not fit the hole of ten at 0, so the search goes on to 20. The next
    // request for ten fills the hole.
    EXPECT_EQ(r.allocate(12), 20u);
    EXPECT_EQ(r.allocate(10), 0u);
    r.release(0, 10);
    r.release(10, 10);
    r.release(20, 12);
    EXPECT_EQ(r.freeRanges(), (std::vector<R>{{0, 262144}}));
    // A request for nothing is refused with the same error as a full heap.
    EXPECT_EQ(what_of([&] { r.allocate(0); })
                  .rfind("descriptor set of 0 entries: the shader-visible descriptor heap has no "
                         "room failed",
                         0),
              0u);
    EXPECT_EQ(r.allocate(262144), 0u);
    EXPECT_THROW(r.allocate(1), Error);
}

TEST(IndexAllocator, PoolsOnDemandMostRecentFirst) {
    std::vector<uint32_t> grown;
    IndexAllocator a(4096, 512, [&](uint32_t h) { grown.push_back(h); });
    for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(a.allocate(), i);
    // Index 4096 is the first that heap 0 cannot hold, so heap 1 is opened; the callback ran once
    // for each heap, with its number.
    EXPECT_EQ(a.allocate(), 4096u);
    EXPECT_EQ(grown, (std::vector<uint32_t>{0, 1}));
    a.free(7);
    a.free(3);
    // Freed indices come back last in, first out: 3 was freed after 7.
    EXPECT_EQ(a.allocate(), 3u);
    EXPECT_EQ(a.allocate(), 7u);
    IndexAllocator small(16, 2, {});
    // Two heaps of 16 give 32 indices, and the next request fails. The empty callback shows that
    // the growth hook is optional.
    for (int i = 0; i < 32; ++i) small.allocate();
    EXPECT_TRUE(starts_with(what_of([&] { small.allocate(); }),
                            "more CPU descriptor heaps than the table holds failed"));
}

TEST(AllocatorPool, BusyUntilTheFence) {
    AllocatorPool p;
    int made = 0;
    auto make = [&] { ++made; };
    const size_t a = p.acquire(0, make);
    const size_t b = p.acquire(0, make); // two lists at once: two allocators
    EXPECT_NE(a, b);
    // From here a stays busy until the completed fence passed to acquire reaches 5. Releasing b
    // without a submission makes it available at once.
    p.submitted(a, 5);
    p.release(b);
    EXPECT_EQ(p.acquire(4, make), b);
    EXPECT_EQ(p.acquire(4, make), 2u); // a is busy until 5
    EXPECT_EQ(made, 3);
    EXPECT_EQ(p.acquire(5, make), a);
    // All three allocators are handed out, so a new one must be made. When making it throws, the
    // pool keeps no entry for it and the size stays 3.
    EXPECT_THROW(p.acquire(5, [] { raise_rule("no", "f", 1); }), Error);
    EXPECT_EQ(p.size(), 3u);
}

// Reports the two properties these tests vary: the object kind and whether it is a swap-chain
// buffer.
struct FakeObject : Object {
    ObjectKind k;
    bool swapchain = false;
    explicit FakeObject(ObjectKind kind) : k(kind) {}
    ObjectKind kind() const override { return k; }
    bool isSwapchainBuffer() const override { return swapchain; }
};

TEST(Tracker, MipStates) {
    auto owner = std::make_shared<FakeObject>(ObjectKind::Texture);
    std::vector<uint32_t> s(4, StateCommon);
    std::vector<Transition> t;
    // The state list has one entry per mip, and sub -1 means the whole texture. All four mips
    // agree here, so a single transition covers them.
    track_mip_states(s, 0xC0, -1, "t", t, owner, nullptr);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].sub, -1);
    EXPECT_EQ(t[0].after, 0xC0u);
    t.clear();
    track_mip_states(s, StateRenderTarget, 2, "t", t, owner, nullptr);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].sub, 2);
    t.clear();
    track_mip_states(s, 0xC0, -1, "t", t, owner, nullptr);
    // Mips 0, 1 and 3 are already in the wanted state, so a whole-texture request yields a
    // transition for mip 2 alone.
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].sub, 2);
    EXPECT_EQ(t[0].before, StateRenderTarget);
    EXPECT_TRUE(starts_with(what_of([&] { track_mip_states(s, 0x4, 4, "t", t, owner, nullptr); }),
                            "use: mip 4 is past the 4 mips of texture 't' failed"));
    std::vector<uint32_t> one(1, StateCommon);
    t.clear();
    track_mip_states(one, 0xC0, 3, "one", t, owner, nullptr); // one level: the whole texture
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].sub, -1);
}

TEST(Tracker, UndoRestoresLiveResources) {
    StateUndoLog undo;
    auto a = std::make_shared<FakeObject>(ObjectKind::Texture);
    std::vector<uint32_t> s(2, 0);
    std::vector<Transition> t;
    track_mip_states(s, 0x4, -1, "a", t, a, &undo);
    track_mip_states(s, 0x400, 1, "a", t, a, &undo);
    EXPECT_EQ(s, (std::vector<uint32_t>{0x4, 0x400}));
    undo.rollback();
    // Mip 1 changed twice, from 0 to 0x4 to 0x400. Undoing the newest change first brings it back
    // to 0; the other order would leave 0x4.
    EXPECT_EQ(s, (std::vector<uint32_t>{0, 0}));
    auto gone = std::make_shared<FakeObject>(ObjectKind::Buffer);
    uint32_t slot = 0x400;
    // The log must not keep the owner alive. The slot is a local variable here, so the test can
    // still see that nothing was written to it.
    undo.changed(gone, &slot, 0);
    gone.reset();
    undo.rollback(); // the buffer is gone: nothing written
    EXPECT_EQ(slot, 0x400u);
}

TEST(Tracker, BarrierBatching) {
    std::vector<size_t> calls;
    BarrierBatch batch([&](const std::vector<Barrier>& b) { calls.push_back(b.size()); });
    int a = 0, b = 0;
    batch.addTransitions(&a, true, {{0, 0, 0x4}});
    batch.addTransitions(&b, true, {{0, 0, 0x4}});
    batch.flush();
    EXPECT_EQ(calls, (std::vector<size_t>{2})); // two textures: one call
    calls.clear();
    batch.addTransitions(&a, true, {{1, 0x4, 0xC0}});
    // A whole-texture transition overlaps the pending one for mip 1, and their order matters, so
    // the batch issues the first before taking the second.
    batch.addTransitions(&a, true, {{-1, 0xC0, 0x400}}); // same texture, "all": issued between
    batch.flush();
    EXPECT_EQ(calls, (std::vector<size_t>{1, 1}));
    calls.clear();
    batch.addTransitions(&a, true, {{1, 0, 0x4}});
    batch.addTransitions(&a, true, {{2, 0, 0x4}}); // other mip: no split
    batch.addUav(nullptr);
    // Pending barriers are looked at before the flush, which empties the batch.
    ASSERT_EQ(batch.pending().size(), 3u);
    EXPECT_EQ(batch.pending()[2].kind, Barrier::Kind::Uav);
    batch.flush();
    batch.flush(); // empty: nothing
    EXPECT_EQ(calls, (std::vector<size_t>{3}));
}

TEST(Scopes, RecordingOrderAndLimits) {
    ScopeRecorder r;
    // Scope n uses index 2n for its begin and 2n + 1 for its end. Ends close the innermost scope
    // first, so the order is 0, 2, 3, 1.
    EXPECT_EQ(r.begin("outer"), 0u);
    EXPECT_EQ(r.begin("inner"), 2u);
    EXPECT_EQ(r.end(), 3u);
    EXPECT_EQ(r.end(), 1u);
    EXPECT_TRUE(starts_with(what_of([&] { r.end(); }), "endScope: no scope is open failed"));
    r.reset();
    for (int i = 0; i < 8; ++i) r.begin("n");
    EXPECT_TRUE(starts_with(what_of([&] { r.begin("n"); }),
                            "beginScope: scopes nest at most kMaxScopeDepth deep failed"));
    r.reset();
    // Each scope is closed before the next begins, so the depth stays at one and the limit reached
    // is the total per list.
    for (int i = 0; i < 36; ++i) {
        r.begin("s");
        r.end();
    }
    EXPECT_TRUE(starts_with(what_of([&] { r.begin("s"); }),
                            "beginScope: at most kMaxScopesPerList scopes in one list failed"));
    // The refused begin is not counted.
    EXPECT_EQ(r.count(), 36u);
}

TEST(Scopes, TicksToNanoseconds) {
    EXPECT_EQ(ticks_to_ns(3, 1000000000), 3u);
    // One tick at 10 MHz is 100 ns, so 10000001 ticks are one second and 100 ns.
    EXPECT_EQ(ticks_to_ns(10000001, 10000000), 1000000100u);
    EXPECT_EQ(ticks_to_ns(~0ull, 1000000000), ~0ull); // no overflow at 1 GHz
    EXPECT_EQ(ticks_to_ns(12345, 0), 0u);             // no frequency: no time
}

TEST(Scopes, CollectInSubmitOrder) {
    ScopeTimerCore timer(1000); // 1 tick = 1 ms
    int setA = 0, setB = 0;
    // Begin and end ticks alternate. The first pair of set B runs backwards, from 20 to 10.
    uint64_t ticksA[2] = {5, 9}, ticksB[4] = {20, 10, 30, 40};
    ScopeTimerCore::Pending a, b;
    a.set = &setA;
    a.names[0] = "a";
    a.count = 1;
    a.fence = 3;
    b.set = &setB;
    b.names[0] = "b0";
    b.names[1] = "b1";
    b.count = 2;
    b.fence = 4;
    timer.push(a);
    timer.push(b);
    auto read = [&](void* s, uint32_t) -> const uint64_t* { return s == &setA ? ticksA : ticksB; };
    std::vector<ScopeResult> out;
    // Fence 2 is below both records, so nothing is read yet.
    timer.collect(2, out, read, {});
    EXPECT_TRUE(out.empty());
    int calibrations = 0;
    timer.collect(4, out, read, [&]() -> std::optional<ClockCalibration> {
        ++calibrations;
        return ClockCalibration{0, 1000};
    });
    ASSERT_EQ(out.size(), 3u);
    // Two records were collected in this pass, but the clocks were compared once.
    EXPECT_EQ(calibrations, 1);
    EXPECT_STREQ(out[0].name, "a");
    EXPECT_EQ(out[0].durationNs, 4000000u);
    // The calibration ties tick 0 to host time 1000 ns, so an end at tick 9, 9 ms later, is 1000 +
    // 9000000.
    EXPECT_EQ(out[0].hostEndNs, 1000 + 9000000);
    EXPECT_EQ(out[1].durationNs, 0u); // end below begin
    EXPECT_EQ(out[2].fence, 4u);
    // Both query sets are free for reuse once their results have been read.
    EXPECT_EQ(timer.freeSets(), 2u);
    EXPECT_EQ(timer.pending(), 0u);
    // A failing read keeps the record at the front.
    timer.push(a);
    EXPECT_THROW(
        timer.collect(9, out, [](void*, uint32_t) -> const uint64_t* { raise_rule("map", "f", 1); },
                      {}),
        Error);
    EXPECT_EQ(timer.pending(), 1u);
    // A zero frequency gives zero times instead of dividing by it.
    ScopeTimerCore none(0);
    none.push(a);
    out.clear();
    none.collect(9, out, read, [] { return std::optional<ClockCalibration>(ClockCalibration{}); });
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].durationNs, 0u);
    EXPECT_EQ(out[0].hostEndNs, 0);
}

TEST(Retire, FrontEntryBlocksAndKindsDefer) {
    int64_t now = 1;
    RetireQueue q(0.5, [&] { return now; });
    auto tex = std::make_shared<FakeObject>(ObjectKind::Texture);
    std::weak_ptr<Object> weak = tex;
    q.retire(tex, 5);
    q.retire(std::make_shared<FakeObject>(ObjectKind::Texture), 3);
    // The test drops its own reference, since an object still held elsewhere would not be
    // deferred.
    tex.reset();
    q.releaseRetired(4);
    // The second entry's fence, 3, has passed, but it waits behind the front entry's 5.
    EXPECT_EQ(q.stats().retirePending, 2u);
    q.releaseRetired(5);
    EXPECT_EQ(q.stats().deferred, 2u); // textures wait for a paced pass
    // Deferred objects are still owned by the queue and stay alive.
    EXPECT_FALSE(weak.expired());

    // The first pass after creation has no credit; 16.667 ms later there is 0.5 ms.
    now += 16667000;
    q.releaseRetired(5);
    EXPECT_EQ(q.stats().pacedPasses, 1u);
    EXPECT_GE(q.stats().destroyed, 1u);
}

TEST(Retire, BatchesAndHeldObjects) {
    // The clock never moves, so no paced pass earns credit and the counts below depend on the
    // batch rules alone.
    RetireQueue q(0.5, [] { return int64_t{1}; });
    for (int i = 0; i < 63; ++i)
        q.retire(std::make_shared<FakeObject>(ObjectKind::DescriptorSet), 1);
    q.releaseRetired(1);
    EXPECT_EQ(q.stats().deferred, 0u); // a batch of 63 is destroyed at once
    for (int i = 0; i < 64; ++i)
        q.retire(std::make_shared<FakeObject>(ObjectKind::DescriptorSet), 1);
    q.releaseRetired(1);
    // One more than the batch above tips the whole batch into deferral.
    EXPECT_EQ(q.stats().deferred, 64u);
    auto held = std::make_shared<FakeObject>(ObjectKind::Texture);
    auto chain = std::make_shared<FakeObject>(ObjectKind::Texture);
    chain->swapchain = true;
    std::weak_ptr<Object> weakChain = chain;
    q.retire(held, 2);
    q.retire(std::move(chain), 2);
    q.releaseRetired(2);
    EXPECT_EQ(q.stats().deferred, 64u); // held by the caller, or a swap-chain buffer: not deferred
    EXPECT_TRUE(weakChain.expired());
    // The queue has let go of the held texture, and the test's reference is the only one left.
    EXPECT_EQ(held.use_count(), 1);
    int polls = 0;
    // The poll returns true on its fourth call. Each of the three false answers before it lets one
    // deferred object be destroyed.
    q.drainWhileWaiting([&] { return ++polls > 3; });
    EXPECT_EQ(q.stats().destroyedWhileWaiting, 3u);
    // Destroys the 61 objects still deferred, with no pacing.
    q.releaseAll();
    EXPECT_EQ(q.stats().deferred, 0u);
}

} // namespace
} // namespace ostrel::rhi
