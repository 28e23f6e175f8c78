// The race camera: distance bands and steps, the sub-frame step cache, pitch, roll and
// orbit blends, the crash distance, the mirror and the view matrix.
#include "port/mod_06005174.h"
#include "port/mod_06005ecc.h"
#include "port/mod_0600a474.h"
#include "port/mod_06026ce0.h"
#include "race_rig_test.h"

#include <gtest/gtest.h>

#include <vector>

namespace kel::vtr::testing {
namespace {

constexpr u32 ViewSelection = 0x0600C3A8;
constexpr u32 DamageWarning = 0x06020E74;

class Camera : public RaceTest {
  protected:
    void SetUp() override {
        RaceTest::SetUp();
        // The view buttons and the HUD warning belong to other modules.
        for (const RoutineInfo& r : routine_table()) {
            if (r.address == ViewSelection && r.pending)
                m.registerRoutine(ViewSelection, &fixtures::stand_in<ViewSelection>, "stand-in");
            if (r.address == DamageWarning && r.pending)
                m.registerRoutine(DamageWarning, &fixtures::stand_in<DamageWarning>, "stand-in");
        }
        // The four distances are the targets that CameraTargetMode chooses from. The band steps
        // reach them exactly, which the expected step lists depend on.
        const u32 views[4] = {0, 0x58000, 0x78000, 0xF8000};
        for (u32 k = 0; k < 4; ++k) m.write32(race::ViewDistances + 4 * k, views[k]);
        m.write8(modes::CameraControl, 1);
        f_06026e02(); // the frame resets the main stack before the view is built
    }
    s32 word(u32 a) const { return static_cast<s32>(m.read32(a)); }
    void put(u32 a, s32 v) { m.write32(a, static_cast<u32>(v)); }
    // One tick of the distance step.
    void step_tick() {
        // The step goes through run_tick so that the same test body covers a whole-frame tick and
        // a tick split into sub-frames.
        fixtures::run_tick([] { f_060064f2(); });
    }
};

// Going out, each band takes eight ticks: 8 x 0x1000 reaches 0x8000, 8 x 0xA000 reaches 0x58000, 8
// x 0x4000 reaches 0x78000 and 8 x 0x10000 reaches 0xF8000. A tick split into sub-frames must give
// the same sum.
TEST_F(Camera, ViewThreeFromViewZeroWalksOutBandByBand) {
    for (bool sub : {false, true}) {
        subframes(sub);
        put(race::CameraDistance, 0);
        put(race::CameraMode, 0);
        put(race::CameraTargetMode, 3);
        std::vector<s32> steps;
        for (int t = 0; t < 40; ++t) {
            const s32 before = word(race::CameraDistance);
            step_tick();
            steps.push_back(word(race::CameraDistance) - before);
        }
        std::vector<s32> want;
        for (s32 s : {0x1000, 0xA000, 0x4000, 0x10000})
            for (int k = 0; k < 8; ++k) want.push_back(s);
        // The 32 moving ticks are filled up with eight zeros, so the test also proves that the
        // camera stands still once it has arrived.
        want.resize(40, 0);
        EXPECT_EQ(steps, want) << "sub-frames " << sub;
        EXPECT_EQ(word(race::CameraDistance), 0xF8000);
        EXPECT_EQ(word(race::CameraMode), 3);
        EXPECT_EQ(word(race::CameraStartFlag), 1);
        // The near limit is the distance times 0x1999 / 0x10000, about a tenth, here 0x18CC3. The
        // product needs more than 32 bits, hence the 64-bit constant.
        EXPECT_EQ(word(NearLimit), static_cast<s32>((0xF8000ull * 0x1999) >> 16));
    }
}

// The step stops only when the distance equals the target. 0x7C000 lies between 0x78000 and
// 0x88000, and the step there is 0x10000 both ways, so the camera swings between the two. A new
// view distance must therefore be one that the band steps land on.
TEST_F(Camera, AViewDistanceTheStepsMissIsCircledForever) {
    m.write32(race::ViewDistances + 8, 0x7C000);
    put(race::CameraDistance, 0x78000);
    put(race::CameraTargetMode, 2);
    std::vector<s32> seen;
    for (int t = 0; t < 4; ++t) {
        step_tick();
        seen.push_back(word(race::CameraDistance));
    }
    EXPECT_EQ(seen, (std::vector<s32>{0x88000, 0x78000, 0x88000, 0x78000}));
}

// The mode number depends on the direction as well as the distance: between 0x8000 and 0x78000 the
// modes going out are 1 and 2, and going in 2 and 3. A boundary such as 0x78000 counts with the
// band below it when moving in. At either end, or on the target, no step is selected but the mode
// is still written.
TEST_F(Camera, BandsAndTheirEnds) {
    struct Case {
        s32 d, t;
        bool selected;
        u32 mode;
        s32 delta, screen1;
    } cases[] = {
        {0x8000, 0, true, 1, -0x1000, -0xD0000},  // 0x8000 moving in: mode 1's band
        {0x8000, 0x58000, true, 1, 0xA000, 0},    // and moving out, mode 1 too
        {0x8001, 0, true, 2, -0xA000, 0},
        {0x78000, 0, true, 3, -0x4000, 0},
        {0x78001, 0, true, 4, -0x10000, 0},
        {0x7FFF, 0x58000, true, 0, 0x1000, 0xD0000},
        {0x77FFF, 0xF8000, true, 2, 0x4000, 0},
        {0x178000, 0x200000, false, 4, 0, 0},     // far end
        {0, -0x1000, false, 0, 0, 0},             // near end
        {-0x1000, -0x2000, false, 0, 0, 0},
        {0x30000, 0x30000, false, 2, 0, 0},       // on the target: the target mode
    };
    // The last case expects mode 2 only because the target mode is set to 2 here.
    put(race::CameraTargetMode, 2);
    for (const Case& c : cases) {
        // No case expects mode 9, so a call that failed to write the mode would show up.
        put(race::CameraMode, 9);
        CameraStep step{};
        EXPECT_EQ(camera_step_select(c.d, c.t, 0xD0000, step), c.selected) << std::hex << c.d;
        EXPECT_EQ(m.read32(race::CameraMode), c.mode) << std::hex << c.d;
        // Without a selected step the array has no meaning, so its entries are compared only when
        // the call returned true.
        if (!c.selected) continue;
        EXPECT_EQ(step[0], c.mode);
        EXPECT_EQ(static_cast<s32>(step[1]), c.delta) << std::hex << c.d;
        // The screen amount passed in, 0xD0000, is used only in the innermost band: added when
        // moving out and subtracted when moving in.
        EXPECT_EQ(static_cast<s32>(step[5]), c.screen1) << std::hex << c.d;
    }
}

// Starting from distance 0 puts the step in the innermost band, where the screen amount applies,
// and starting from 0 makes the word afterwards equal to that one step's amount.
TEST_F(Camera, AlternateVehicleWidensTheScreenOneStep) {
    m.write8(race::AlternateVehicle, 1);
    put(race::CameraDistance, 0);
    put(race::CameraParamB, 0);
    put(race::CameraTargetMode, 1);
    step_tick();
    EXPECT_EQ(word(race::CameraParamB), 0x170000);
}

TEST_F(Camera, SubFrameSharesAddUpToTheWholeStep) {
    // A step of -0xA000 / +0x40 / -0x10000 / +0x2000 in thirds: 3 shares each.
    subframes(true);
    put(race::CameraDistance, 0x30000);
    put(race::CameraTargetMode, 0);
    std::vector<s32> distances;
    // The sub-frames must run in the order 0, 1, 2: the first picks the step and stores it in the
    // cache, and the others pay out what is still owed.
    for (u8 s = 0; s < 3; ++s) {
        on_subframe(s, [] { f_060064f2(); });
        distances.push_back(word(race::CameraDistance));
    }
    // The division drops a remainder: -0xA000 / 3 is -13653, and three of those make only -40959.
    // The last share has to be -13654 for the distance to end exactly 0xA000 lower.
    const s32 third = -0xA000 / 3;
    EXPECT_EQ(distances, (std::vector<s32>{0x30000 + third, 0x30000 + 2 * third, 0x30000 - 0xA000}));
    EXPECT_EQ(word(race::CameraHeight), 0x2000);
    EXPECT_EQ(m.cameraStepCache.applied, 3);
}

// The cached step holds only while the distance is where the last share left it. After an outside
// change, sub-frames 1 and 2 add nothing, so the other routine's value stands until sub-frame 0
// picks a new step.
TEST_F(Camera, ADistanceMovedBetweenSubFramesDropsTheOwedShares) {
    subframes(true);
    put(race::CameraDistance, 0x30000);
    put(race::CameraTargetMode, 0);
    on_subframe(0, [] { f_060064f2(); });
    const s32 after0 = word(race::CameraDistance);
    put(race::CameraDistance, after0 + 0x100); // another routine moved it
    on_subframe(1, [] { f_060064f2(); });
    on_subframe(2, [] { f_060064f2(); });
    EXPECT_EQ(word(race::CameraDistance), after0 + 0x100) << "the rest of the step is dropped";
    on_subframe(0, [] { f_060064f2(); });
    EXPECT_EQ(word(race::CameraDistance), after0 + 0x100 + -0xA000 / 3) << "a new step starts";
    EXPECT_EQ(m.cameraStepCache.applied, 1);
}

TEST_F(Camera, ATickCutShortPaysTheOwedSharesFirst) {
    subframes(true);
    put(race::CameraDistance, 0x30000);
    put(race::CameraTargetMode, 0);
    on_subframe(0, [] { f_060064f2(); });
    // Sub-frames 1 and 2 never ran: the next sub-frame 0 finishes the step, then starts one.
    on_subframe(0, [] { f_060064f2(); });
    // The two unpaid shares first bring the distance to 0x26000, and the first third of the next
    // step then takes it to 0x22AAB. Without the catch-up, part of the step would be lost.
    EXPECT_EQ(word(race::CameraDistance), 0x30000 - 0xA000 + -0xA000 / 3);
}

TEST_F(Camera, PitchBlendsWithinAModeAndJumpsBetweenModes) {
    set(C::Pitch, 0x400);
    put(race::CameraPitchOffset, 0);
    // The goal is the car's pitch times 900 / 1024, so 0x400 gives 900.
    const s32 e = (0x400 * 900) >> 10;
    // Mode and target mode differ here, so the pitch takes the goal of 900 in one call. Once both
    // are 2, a tick covers only 224 / 1024 of the way, 196 from a start of 0.
    put(race::CameraMode, 1);
    put(race::CameraTargetMode, 2);
    put(race::CameraPitch, 0);
    f_0600bf70();
    EXPECT_EQ(word(race::CameraPitch), e);
    put(race::CameraMode, 2);
    for (bool sub : {false, true}) {
        subframes(sub);
        put(race::CameraPitch, 0);
        fixtures::run_tick([] { f_0600bf70(); });
        const s32 once = (e * 224) >> 10;
        // Split into sub-frames, the blend rounds on every share, so a difference of up to 2 is
        // allowed there, while the whole tick must match exactly.
        EXPECT_NEAR(word(race::CameraPitch), once, sub ? 2 : 0);
    }
}

// With camera control 4 the car's PitPoint word holds the orbit angle. The first tick adds 0x800,
// a sixteenth of the half turn 0x8000. After that the angle may never fall or pass 0x8000, and
// within 200 ticks it must come closer than 0x10.
TEST_F(Camera, OrbitClosesOnHalfATurnAndNeverPassesIt) {
    m.write8(modes::CameraControl, 4);
    put(race::CameraTargetMode, 0);
    set(C::CrashTimer, 0);
    set(C::PitPoint, 0);
    s32 last = 0;
    for (int t = 0; t < 200; ++t) {
        fixtures::run_tick([] { f_0600bb94(); });
        const s32 o = car(C::PitPoint);
        ASSERT_GE(o, last);
        ASSERT_LE(o, 0x8000);
        if (t == 0) {
            EXPECT_EQ(o, 0x800);
        }
        last = o;
    }
    EXPECT_GT(last, 0x7FF0);
    EXPECT_EQ(word(race::CameraTargetMode), 2);
}

// At timer 45 the distance shrinks by 0x2C00 and at timer 12 it grows by the same amount, so the
// pair returns to 0x58000. At timer 7 the camera is placed outright, and at timer 20 the distance
// stays as it is.
TEST_F(Camera, CrashDistanceByTimer) {
    for (bool sub : {false, true}) {
        subframes(sub);
        put(race::CameraDistance, 0x58000);
        set(C::CrashTimer, 45);
        fixtures::run_tick([&] { crash_camera_step(Car0); });
        EXPECT_EQ(word(race::CameraDistance), 0x58000 - 0x2C00);
        set(C::CrashTimer, 12);
        fixtures::run_tick([&] { crash_camera_step(Car0); });
        EXPECT_EQ(word(race::CameraDistance), 0x58000);
    }
    // The camera starts far from its place and in another mode, so that reaching 0x58000 and mode
    // 2 in one call can only be a jump and not a step.
    put(race::CameraDistance, 0x1000);
    put(race::CameraMode, 0);
    set(C::CrashTimer, 7);
    crash_camera_step(Car0);
    EXPECT_EQ(word(race::CameraDistance), 0x58000);
    EXPECT_EQ(word(race::CameraMode), 2);
    EXPECT_EQ(word(race::CameraPitchOffset), 0xF300);
    EXPECT_EQ(word(race::CameraParamA), 0x6E0000);
    set(C::CrashTimer, 20);
    crash_camera_step(Car0);
    EXPECT_EQ(word(race::CameraDistance), 0x58000);
}

// The camera yaw is the drawn yaw plus the lean, 0x4000 + 0x100. With distance 0 the eye is offset
// from the car by just the sine and cosine of that yaw, and its height is the car's plus the
// camera height. The stack marks must match afterwards, since a push left behind would shift every
// later matrix.
TEST_F(Camera, FrameCameraFollowsTheCar) {
    set(C::X, 0x100000);
    set(C::Y, 0x20000);
    set(C::Z, -0x300000);
    set(C::DrawnYaw, 0x4000);
    set(C::Lean, 0x100);
    set(C::Roll, 0x1000);
    put(race::CameraHeight, 0x8000);
    put(race::CameraDistance, 0);
    put(race::CameraTargetMode, 0);
    const fixtures::StackMarks before = fixtures::stack_marks();
    f_0600bb94();
    EXPECT_EQ(fixtures::stack_marks(), before);
    EXPECT_EQ(word(race::CameraYaw), 0x4100);
    const s32 s = race::sine(0x4100), c = race::cosine(0x4100);
    EXPECT_EQ(word(modes::ViewEye + 0), 0x100000 - s);
    EXPECT_EQ(word(modes::ViewEye + 4), 0x28000);
    EXPECT_EQ(word(modes::ViewEye + 8), -0x300000 + c);
    const s32 k = race::cosine(0x100);
    EXPECT_EQ(word(race::CarDrawCosine), -(k >> 7));
    // The roll is scaled by the cosine of the lean and then halved, so the camera leans about half
    // as far as the car.
    EXPECT_EQ(word(race::CameraRoll), fixmul(k, 0x1000) >> 1);
    // The view buttons are read with port 1's newly pressed word; the HUD warning runs.
    std::vector<u32> called;
    for (const auto& [a, r4] : fixtures::stand_in_calls())
        if (a == ViewSelection || a == DamageWarning) called.push_back(a);
    EXPECT_EQ(called, (std::vector<u32>{ViewSelection, DamageWarning}));
}

TEST_F(Camera, MirrorFlipsTheScrollAndTheView) {
    put(race::CameraYaw, 0x100);
    put(race::CameraTargetMode, 2); // the yaw is kept in view 2
    f_0600bb94();
    const u32 plain = m.read32(zra2::Image + 0x70);
    // The scroll word moves by the yaw shifted left by 10, here 0x40000: down from 0xFFA00000 in
    // the plain view, up from 0x1A00000 in the mirrored one.
    EXPECT_EQ(plain, 0xFFA00000u - (0x100u << 10));
    m.write8(race::MirrorFlag, 1);
    f_0600bb94();
    EXPECT_EQ(m.read32(zra2::Image + 0x70), (0x100u << 10) + 0x1A00000u);

    const u32 eye = 0x06063EF8, angles = 0x06063EEC;
    put(eye, 0x10000);
    put(eye + 4, 0x20000);
    put(eye + 8, 0x30000);
    put(angles, 0x0800);
    put(angles + 4, 0x2000);
    put(angles + 8, 0x0400);
    // Builds the view with the given mirror flag and returns the 12 words of the matrix on top of
    // the main stack. It also checks that the build leaves the stacks level and closes its precise
    // trigonometry scope.
    auto view = [&](u8 mirror) {
        m.write8(race::MirrorFlag, mirror);
        const fixtures::StackMarks before = fixtures::stack_marks();
        f_060053ac(eye, angles, 0x58000);
        EXPECT_EQ(fixtures::stack_marks(), before);
        EXPECT_EQ(precise_trig_scope, 0);
        std::vector<s32> words;
        for (u32 k = 0; k < 12; ++k) words.push_back(word(m.read32(MainMatrixTop) + 4 * k));
        return words;
    };
    const std::vector<s32> a = view(0), b = view(1);
    // Row 0 and its translation word change sign (up to the rounding of the fixed products
    // of negated terms); the rest is the plain view.
    for (u32 k = 0; k < 12; ++k) {
        // Words 0 to 2 are the first row and word 9 is the sideways translation, so only the
        // view's left and right change places.
        if (k < 3 || k == 9)
            EXPECT_NEAR(b[k], -a[k], 8) << k;
        else
            EXPECT_EQ(b[k], a[k]) << k;
    }
}

// With all angles zero the view looks along negative z, so the focus lies 0x58000 in front of the
// eye, at z -0x28000. The matrix then holds the negated focus as its translation, 0x28000 in z.
TEST_F(Camera, ViewMatrixFocusAndPreciseScope) {
    const u32 eye = 0x06063EF8, angles = 0x06063EEC;
    put(eye, 0x10000);
    put(eye + 4, 0x20000);
    put(eye + 8, 0x30000);
    put(angles, 0);
    put(angles + 4, 0);
    put(angles + 8, 0);
    f_060053ac(eye, angles, 0x58000);
    EXPECT_EQ(word(race::FocusPoint + 0), 0x10000);
    EXPECT_EQ(word(race::FocusPoint + 4), 0x20000);
    EXPECT_EQ(word(race::FocusPoint + 8), 0x30000 - 0x58000);
    const u32 top = m.read32(MainMatrixTop);
    EXPECT_EQ(word(top + Matrix34::Translation + 0), -0x10000);
    EXPECT_EQ(word(top + Matrix34::Translation + 8), 0x58000 - 0x30000);
    precise_trig = true;
    put(angles + 4, 0x1234);
    f_060053ac(eye, angles, 0x58000);
    EXPECT_EQ(precise_trig_scope, 0);
    // The switch is put back so that it does not stay on after this test.
    precise_trig = false;
}

} // namespace
} // namespace kel::vtr::testing
