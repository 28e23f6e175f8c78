// The race camera: distance bands and steps, the sub-frame step cache, pitch, roll and
// orbit blends, the crash distance, the mirror and the view matrix.
#include "fixtures/write_order.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005174_view_and_hud.h"
#include "port/race/06005ecc_race_set_up.h"
#include "port/race/0600a474_car_drawing.h"
#include "port/race/race_ram.h"
#include "port/race_rig_test.h"

#include <gtest/gtest.h>

#include <vector>

namespace kel::vtr::testing {
namespace {

// Sets the camera's RAM words by hand, runs the ported routines for a tick or a sub-frame, and
// checks the words they write. f_060064f2 moves CameraDistance towards the target view by the step
// camera_step_select picks, f_0600bb94 runs the follow camera for a frame, and f_060053ac turns
// eye and angles into the view matrix. Key-framed paths need f_060054ea to start them before
// f_060055bc plays them. Tests with sub-frames on expect thirds of a tick to add up to the same
// result. The step cache and the global precise_trig carry over between calls.
class Camera : public RaceTest {
  protected:
    void SetUp() override {
        RaceTest::SetUp();
        // These distances are exact sums of the steps, 8 to a band: 8 * 0x1000 = 0x8000, plus 8 *
        // 0xA000 = 0x58000, plus 8 * 0x4000 = 0x78000, plus 8 * 0x10000 = 0xF8000. A distance off
        // this grid is never reached.
        const u32 views[4] = {0, 0x58000, 0x78000, 0xF8000};
        for (u32 k = 0; k < 4; ++k) m.write32(race::ViewDistances[k], views[k]);
        m.write8(modes::CameraControl, 1);
        f_06026e02(); // the frame resets the main stack before the view is built
    }
    // RAM words are unsigned; distances, steps and angles are compared as signed, so a step
    // inwards reads as a negative number.
    s32 word(u32 a) const { return static_cast<s32>(m.read32(a)); }
    void put(u32 a, s32 v) { m.write32(a, static_cast<u32>(v)); }
    // One tick of the distance step.
    void step_tick() {
        // With sub-frames on, run_tick calls the routine three times, so one call here is a whole
        // tick in both settings.
        fixtures::run_tick([] { f_060064f2(); });
    }
};

// Four bands of 8 ticks take 32 of the 40 ticks; the last 8 must show a step of 0, as the camera
// rests on its target. The sub-frame run has to give the same steps per tick.
TEST_F(Camera, ViewThreeFromViewZeroWalksOutBandByBand) {
    for (bool sub : {false, true}) {
        subframes(sub);
        put(race::CameraDistance.addr, 0);
        put(race::CameraMode.addr, 0);
        put(race::CameraTargetMode.addr, 3);
        std::vector<s32> steps;
        for (int t = 0; t < 40; ++t) {
            const s32 before = word(race::CameraDistance.addr);
            step_tick();
            steps.push_back(word(race::CameraDistance.addr) - before);
        }
        std::vector<s32> want;
        for (s32 s : {0x1000, 0xA000, 0x4000, 0x10000})
            for (int k = 0; k < 8; ++k) want.push_back(s);
        want.resize(40, 0);
        EXPECT_EQ(steps, want) << "sub-frames " << sub;
        EXPECT_EQ(word(race::CameraDistance.addr), 0xF8000);
        EXPECT_EQ(word(race::CameraMode.addr), 3);
        EXPECT_EQ(word(race::CameraStartFlag.addr), 1);
        // NearLimit follows the distance at about a tenth, 0x1999 / 0x10000. The product 0xF8000 *
        // 0x1999 does not fit 32 bits, hence the 64-bit constant.
        EXPECT_EQ(word(NearLimit), static_cast<s32>((0xF8000ull * 0x1999) >> 16));
    }
}

TEST_F(Camera, AViewDistanceTheStepsMissIsCircledForever) {
    // 0x7C000 lies between two stops. From 0x78000 the outward step is 0x10000, giving 0x88000;
    // the step back is as long, so the distance swings round the target without meeting it.
    m.write32(race::ViewDistances[2], 0x7C000);
    put(race::CameraDistance.addr, 0x78000);
    put(race::CameraTargetMode.addr, 2);
    std::vector<s32> seen;
    for (int t = 0; t < 4; ++t) {
        step_tick();
        seen.push_back(word(race::CameraDistance.addr));
    }
    EXPECT_EQ(seen, (std::vector<s32>{0x88000, 0x78000, 0x88000, 0x78000}));
}

// A band takes in its inner end when moving out and its outer end when moving in. At 0x8000 the
// inward step is therefore the short -0x1000 and the outward one 0xA000, while one unit further,
// 0x8001, already moves in by -0xA000.
TEST_F(Camera, BandsAndTheirEnds) {
    struct Case {
        s32 d, t;
        bool selected;
        u32 mode;
        s32 delta, screen1;
    } cases[] = {
        {0x8000, 0, true, 1, -0x1000, -0xD0000}, // 0x8000 moving in: mode 1's band
        {0x8000, 0x58000, true, 1, 0xA000, 0},   // and moving out, mode 1 too
        {0x8001, 0, true, 2, -0xA000, 0},
        {0x78000, 0, true, 3, -0x4000, 0},
        {0x78001, 0, true, 4, -0x10000, 0},
        {0x7FFF, 0x58000, true, 0, 0x1000, 0xD0000},
        {0x77FFF, 0xF8000, true, 2, 0x4000, 0},
        {0x178000, 0x200000, false, 4, 0, 0}, // far end
        {0, -0x1000, false, 0, 0, 0},         // near end
        {-0x1000, -0x2000, false, 0, 0, 0},
        {0x30000, 0x30000, false, 2, 0, 0}, // on the target: the target mode
    };
    // Used by the last case: with distance and target equal no step is chosen and the mode becomes
    // this 2.
    put(race::CameraTargetMode.addr, 2);
    for (const Case& c : cases) {
        // 9 is no valid result here, so the check below proves that the mode is written even when
        // no step is selected.
        put(race::CameraMode.addr, 9);
        CameraStep step{};
        // The third argument is the screen change of the innermost band. It comes back in step[5]
        // with the sign of the movement, and as 0 for the outer bands.
        EXPECT_EQ(camera_step_select(c.d, c.t, 0xD0000, step), c.selected) << std::hex << c.d;
        EXPECT_EQ(m.read32(race::CameraMode), c.mode) << std::hex << c.d;
        // Without a selected step the array has nothing to compare.
        if (!c.selected) continue;
        EXPECT_EQ(step[0], c.mode);
        EXPECT_EQ(static_cast<s32>(step[1]), c.delta) << std::hex << c.d;
        EXPECT_EQ(static_cast<s32>(step[5]), c.screen1) << std::hex << c.d;
    }
}

TEST_F(Camera, AlternateVehicleWidensTheScreenOneStep) {
    m.write8(race::AlternateVehicle, 1);
    put(race::CameraDistance.addr, 0);
    // Starting from 0, the word after one tick is the step itself. Distance 0 lies in the
    // innermost band, the one whose step changes the screen.
    put(race::CameraParamB.addr, 0);
    put(race::CameraTargetMode.addr, 1);
    step_tick();
    EXPECT_EQ(word(race::CameraParamB.addr), 0x170000);
}

TEST_F(Camera, SubFrameSharesAddUpToTheWholeStep) {
    // A step of -0xA000 / +0x40 / -0x10000 / +0x2000 in thirds: 3 shares each.
    subframes(true);
    put(race::CameraDistance.addr, 0x30000);
    put(race::CameraTargetMode.addr, 0);
    std::vector<s32> distances;
    for (u8 s = 0; s < 3; ++s) {
        // Runs a single sub-frame, so the distance can be read between the shares.
        on_subframe(s, [] { f_060064f2(); });
        distances.push_back(word(race::CameraDistance.addr));
    }
    // -0xA000 / 3 is -13653 after truncation, and three of those make -40959, one short of -40960.
    // The last share must make up the difference, which is why the third distance is expected as
    // the exact whole step.
    const s32 third = -0xA000 / 3;
    EXPECT_EQ(distances,
              (std::vector<s32>{0x30000 + third, 0x30000 + 2 * third, 0x30000 - 0xA000}));
    EXPECT_EQ(word(race::CameraHeight.addr), 0x2000);
    EXPECT_EQ(m.cameraStepCache.applied, 3);
}

// The owed shares hold good only while the distance is where the last share left it. Once it has
// been moved, sub-frames 1 and 2 add nothing, and sub-frame 0 starts a new step from the moved
// position without paying the old one.
TEST_F(Camera, ADistanceMovedBetweenSubFramesDropsTheOwedShares) {
    subframes(true);
    put(race::CameraDistance.addr, 0x30000);
    put(race::CameraTargetMode.addr, 0);
    on_subframe(0, [] { f_060064f2(); });
    const s32 after0 = word(race::CameraDistance.addr);
    put(race::CameraDistance.addr, after0 + 0x100); // another routine moved it
    on_subframe(1, [] { f_060064f2(); });
    on_subframe(2, [] { f_060064f2(); });
    EXPECT_EQ(word(race::CameraDistance.addr), after0 + 0x100) << "the rest of the step is dropped";
    on_subframe(0, [] { f_060064f2(); });
    EXPECT_EQ(word(race::CameraDistance.addr), after0 + 0x100 + -0xA000 / 3) << "a new step starts";
    // One share of the new step is applied; the count does not carry on from the dropped one.
    EXPECT_EQ(m.cameraStepCache.applied, 1);
}

// Two sub-frame 0 calls in a row: the second first pays the two missing thirds, reaching 0x30000 -
// 0xA000 = 0x26000, and then adds the first third of the next step. That is still inside the same
// band, so the new step is -0xA000 again.
TEST_F(Camera, ATickCutShortPaysTheOwedSharesFirst) {
    subframes(true);
    put(race::CameraDistance.addr, 0x30000);
    put(race::CameraTargetMode.addr, 0);
    on_subframe(0, [] { f_060064f2(); });
    // Sub-frames 1 and 2 never ran: the next sub-frame 0 finishes the step, then starts one.
    on_subframe(0, [] { f_060064f2(); });
    EXPECT_EQ(word(race::CameraDistance.addr), 0x30000 - 0xA000 + -0xA000 / 3);
}

TEST_F(Camera, PitchBlendsWithinAModeAndJumpsBetweenModes) {
    set(C::Pitch, 0x400);
    put(race::CameraPitchOffset.addr, 0);
    // The pitch aimed at is the car's pitch times 900 / 1024: 0x400 gives 900.
    const s32 e = (0x400 * 900) >> 10;
    // Mode and target mode differ, so the pitch takes the full 900 in one call.
    put(race::CameraMode.addr, 1);
    put(race::CameraTargetMode.addr, 2);
    put(race::CameraPitch, 0);
    f_0600bf70();
    EXPECT_EQ(word(race::CameraPitch), e);
    // Mode and target mode now agree, so the pitch covers 224 / 1024 of the way in a tick: 900 *
    // 224 >> 10 = 196. In sub-frames each share is rounded, hence the tolerance of 2.
    put(race::CameraMode.addr, 2);
    for (bool sub : {false, true}) {
        subframes(sub);
        put(race::CameraPitch, 0);
        fixtures::run_tick([] { f_0600bf70(); });
        const s32 once = (e * 224) >> 10;
        EXPECT_NEAR(word(race::CameraPitch), once, sub ? 2 : 0);
    }
}

// The angle kept in the car's PitPoint grows towards 0x8000, half a turn. The first tick adds
// 0x800, a sixteenth of the way; later ticks must neither go back nor overshoot, and after 200 of
// them less than 0x10 is left.
TEST_F(Camera, OrbitClosesOnHalfATurnAndNeverPassesIt) {
    m.write8(modes::CameraControl, 4);
    put(race::CameraTargetMode.addr, 0);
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
    // The orbit selects view 2 itself, over the 0 set above.
    EXPECT_EQ(word(race::CameraTargetMode.addr), 2);
}

// The timer value decides what happens: at 45 the camera moves in by 0x2C00, at 12 it is back at
// 0x58000, at 7 the whole camera is put in place, and at 20 the distance is left alone. The first
// two are run with and without sub-frames and must move equally far in a tick.
TEST_F(Camera, CrashDistanceByTimer) {
    for (bool sub : {false, true}) {
        subframes(sub);
        put(race::CameraDistance.addr, 0x58000);
        set(C::CrashTimer, 45);
        fixtures::run_tick([&] { crash_camera_step(Car0); });
        EXPECT_EQ(word(race::CameraDistance.addr), 0x58000 - 0x2C00);
        set(C::CrashTimer, 12);
        fixtures::run_tick([&] { crash_camera_step(Car0); });
        EXPECT_EQ(word(race::CameraDistance.addr), 0x58000);
    }
    // A distance and mode far from the crash view, so that the reset at timer 7 shows in both; it
    // also sets the pitch offset and CameraParamA.
    put(race::CameraDistance.addr, 0x1000);
    put(race::CameraMode.addr, 0);
    set(C::CrashTimer, 7);
    crash_camera_step(Car0);
    EXPECT_EQ(word(race::CameraDistance.addr), 0x58000);
    EXPECT_EQ(word(race::CameraMode.addr), 2);
    EXPECT_EQ(word(race::CameraPitchOffset.addr), 0xF300);
    EXPECT_EQ(word(race::CameraParamA.addr), 0x6E0000);
    set(C::CrashTimer, 20);
    crash_camera_step(Car0);
    EXPECT_EQ(word(race::CameraDistance.addr), 0x58000);
}

// The yaw is the drawn yaw plus the lean, 0x4000 + 0x100 = 0x4100. The eye then sits one unit from
// the car along that yaw, and above it by CameraHeight: 0x20000 + 0x8000 = 0x28000.
TEST_F(Camera, FrameCameraFollowsTheCar) {
    set(C::X, 0x100000);
    set(C::Y, 0x20000);
    set(C::Z, -0x300000);
    set(C::DrawnYaw, 0x4000);
    set(C::Lean, 0x100);
    set(C::Roll, 0x1000);
    put(race::CameraHeight.addr, 0x8000);
    put(race::CameraDistance.addr, 0);
    put(race::CameraTargetMode.addr, 0);
    // Four view buttons; port 1's newly pressed word holds view 0's.
    m.write16(modes::ViewLayoutMark, 0x8000);
    // The masks are 0x10, 0x20, 0x40 and 0x80, one bit for each view. The pressed word 0x10 thus
    // picks view 0, which is the view already set, so the selection shows as a write and not as a
    // change.
    for (u32 v = 0; v < 4; ++v) m.write16(modes::ViewMasks[v], static_cast<u16>(0x10 << v));
    m.write16(race::PadPressedWord, 0x10);
    m.write32(modes::DamageShown, 0); // the damage shown already: no picture to draw
    // The frame must leave the stacks at the marks it found them at.
    const fixtures::StackMarks before = fixtures::stack_marks();
    fixtures::WriteOrder order({{"view selection", race::CameraTargetMode.addr},
                                {"damage warning", modes::DamageShown.addr}});
    f_0600bb94();
    EXPECT_EQ(fixtures::stack_marks(), before);
    EXPECT_EQ(word(race::CameraYaw), 0x4100);
    const s32 s = race::sine(0x4100), c = race::cosine(0x4100);
    EXPECT_EQ(word(modes::ViewEye[0]), 0x100000 - s);
    EXPECT_EQ(word(modes::ViewEye[1]), 0x28000);
    EXPECT_EQ(word(modes::ViewEye[2]), -0x300000 + c);
    const s32 k = race::cosine(0x100);
    EXPECT_EQ(word(race::CarDrawCosine.addr), -(k >> 7));
    // The roll is scaled by the cosine of the lean and halved.
    EXPECT_EQ(word(race::CameraRoll), fixmul(k, 0x1000) >> 1);
    // The view buttons are read with port 1's newly pressed word, then the HUD's damage
    // warning keeps the damage it shows.
    EXPECT_EQ(order.order(), (std::vector<std::string>{"view selection", "damage warning"}));
    EXPECT_EQ(m.read32(race::CameraTargetMode), 0u);
}

// Without the mirror the scroll word falls as the yaw grows; with it the sign of the yaw term
// turns and the base changes. For yaw 0x100 the term is 0x40000, giving 0xFF9C0000 plain and
// 0x01A40000 mirrored.
TEST_F(Camera, MirrorFlipsTheScrollAndTheView) {
    put(race::CameraYaw, 0x100);
    put(race::CameraTargetMode.addr, 2); // the yaw is kept in view 2
    f_0600bb94();
    const u32 plain = m.read32(zra2::Image + 0x70);
    EXPECT_EQ(plain, 0xFFA00000u - (0x100u << 10));
    m.write8(race::MirrorFlag, 1);
    f_0600bb94();
    EXPECT_EQ(m.read32(zra2::Image + 0x70), (0x100u << 10) + 0x1A00000u);

    const u32 eye = 0x06063EF8, angles = 0x06063EEC;
    put(eye, 0x10000);
    put(eye + 4, 0x20000);
    put(eye + 8, 0x30000);
    // All three angles are non-zero, so each row of the matrix mixes several terms and a sign
    // error in one of them would show.
    put(angles, 0x0800);
    put(angles + 4, 0x2000);
    put(angles + 8, 0x0400);
    // Builds the view with the given mirror setting and returns the 12 words of the matrix on top:
    // nine of rotation, then three of translation. The top is read after the call, along with
    // checks that stacks and precise scope are closed.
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
        // Words 0 to 2 are the first row and word 9 is the x translation.
        if (k < 3 || k == 9)
            EXPECT_NEAR(b[k], -a[k], 8) << k;
        else
            EXPECT_EQ(b[k], a[k]) << k;
    }
}

// With all angles 0 the focus point lies the view distance from the eye along z: 0x30000 - 0x58000
// = -0x28000. The matrix translates by the negated focus point, not by the eye, hence +0x28000 in
// z.
TEST_F(Camera, ViewMatrixFocusAndPreciseScope) {
    const u32 eye = 0x06063EF8, angles = 0x06063EEC;
    put(eye, 0x10000);
    put(eye + 4, 0x20000);
    put(eye + 8, 0x30000);
    put(angles, 0);
    put(angles + 4, 0);
    put(angles + 8, 0);
    f_060053ac(eye, angles, 0x58000);
    EXPECT_EQ(word(race::FocusPoint[0]), 0x10000);
    EXPECT_EQ(word(race::FocusPoint[1]), 0x20000);
    EXPECT_EQ(word(race::FocusPoint[2]), 0x30000 - 0x58000);
    const u32 top = m.read32(MainMatrixTop);
    EXPECT_EQ(word(top + Matrix34::Translation + 0), -0x10000);
    EXPECT_EQ(word(top + Matrix34::Translation + 8), 0x58000 - 0x30000);
    // The scope count must be back at 0 after a call with precise trigonometry on as well. The
    // switch is a global that outlives the test, so it is turned off again at the end.
    precise_trig = true;
    put(angles + 4, 0x1234);
    f_060053ac(eye, angles, 0x58000);
    EXPECT_EQ(precise_trig_scope, 0);
    precise_trig = false;
}

// ---- Key-framed paths ----

constexpr u32 Keys = 0x00240000; // the key list, in low work RAM

// Builds a key list in work RAM and reads back where the path stands. A list is read in memory
// order, so keys are numbered without gaps, and a test has to write its keys before it starts the
// path.
class Path : public Camera {
  protected:
    // Key n: time, eye x, target z (the rest 0; both vectors in the world).
    void key(u32 n, s16 time, s32 eye_x, s32 target_z = 0x100000) {
        // The key is zeroed first, so fields not set below do not keep what an earlier key left
        // there.
        const u32 k = Keys + race::CameraKey::Size * n;
        for (u32 o = 0; o < race::CameraKey::Size; o += 4) m.write32(k + o, 0);
        m.write16(k + race::CameraKey::Time, static_cast<u16>(time));
        // 255 ties the vector to no car; a car's number here makes it relative to that car.
        m.write8(k + race::CameraKey::EyeCar, 255);
        m.write8(k + race::CameraKey::TargetCar, 255);
        put(k + race::CameraKey::Eye.off, eye_x);
        put(k + race::CameraKey::Target.off + 8, target_z);
    }
    // A time of 0xFFFF marks the entry as a jump instead of a key. The destination is stored as an
    // address, not as a key number.
    void jump(u32 n, u32 to) {
        const u32 k = Keys + race::CameraKey::Size * n;
        m.write16(k + race::CameraKey::Time, 0xFFFF);
        m.write32(k + race::CameraKey::JumpTo, Keys + race::CameraKey::Size * to);
    }
    // Turns the stored key address back into a number, the inverse of the address sum in key().
    u32 current() const {
        return (m.read32(race::CameraKeyAddress) - Keys) / race::CameraKey::Size;
    }
    // The path leaves its eye in FocusPoint, so the first word is the eye's x.
    s32 eye_x() const { return word(race::FocusPoint[0]); }
};

// Keys 0 and 1 are 4 ticks and 0x40000 apart, so the eye moves 0x10000 a tick. The counter is read
// after the call and is one ahead: at eye 0x40000 it shows 5, since time 4 was just drawn. The
// loop is 9 ticks long, times 0 to 8, and the tenth call draws key 0 again.
TEST_F(Path, KeysAdvanceJumpAndRestartTheCounter) {
    key(0, 0, 0);
    key(1, 4, 0x40000);
    key(2, 8, 0x80000);
    jump(3, 0);
    f_060054ea(Keys);
    EXPECT_EQ(m.read32(NearLimit), 0u);
    struct Seen {
        u32 key, counter;
        s32 eye;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    const fixtures::StackMarks before = fixtures::stack_marks();
    for (int t = 0; t < 11; ++t) {
        f_060055bc();
        seen.push_back({current(), m.read16(race::CameraKeyFrame), eye_x()});
    }
    EXPECT_EQ(fixtures::stack_marks(), before);
    EXPECT_EQ(precise_trig_scope, 0);
    const std::vector<Seen> want = {
        {0, 1, 0},
        {0, 2, 0x10000},
        {0, 3, 0x20000},
        {0, 4, 0x30000},
        {1, 5, 0x40000},
        {1, 6, 0x50000},
        {1, 7, 0x60000},
        {1, 8, 0x70000},
        {2, 9, 0x80000},
        // The jump mark: key 0 again at once, its time 0 restarting the counter.
        {0, 1, 0},
        {0, 2, 0x10000}};
    EXPECT_EQ(seen, want);
}

// Both keys hold the same offset, so blending between them moves nothing and any change of the eye
// comes from the car. With the car turned half round, the offset of 0x10000 is subtracted:
// 0x200000 - 0x10000.
TEST_F(Path, AnEyeAttachedToACarFollowsIt) {
    const u32 car1 = CarTable + C::Size;
    key(0, 0, 0x10000);
    key(1, 4, 0x10000);
    for (u32 n = 0; n < 2; ++n)
        m.write8(Keys + race::CameraKey::Size * n + race::CameraKey::EyeCar, 1);
    set(C::X, 0x200000, car1);
    set(C::Z, -0x100000, car1);
    set(C::DrawnYaw, 0x8000, car1); // half a turn: the car's x axis points along -x
    f_060054ea(Keys);
    f_060055bc();
    EXPECT_NEAR(eye_x(), 0x200000 - 0x10000, 2);
    EXPECT_NEAR(word(race::FocusPoint[2]), -0x100000, 2);
    set(C::X, 0x300000, car1);
    // The car's position is read anew on this call, not kept from the start of the path.
    f_060055bc();
    EXPECT_NEAR(eye_x(), 0x300000 - 0x10000, 2) << "the eye moves with its car";
}

// The first call moves on by one key, to key 1, although key 2 has time 0 as well. The span from
// key 1 to key 2 is then 0, and the fraction becomes the largest word instead of a failed
// division. Times the x difference of 0x10000, which is 1.0, it gives 0x7FFFFFFF.
TEST_F(Path, AZeroSpanSaturatesTheFraction) {
    key(0, 0, 0);
    key(1, 0, 0);
    key(2, 0, 0x10000);
    f_060054ea(Keys);
    f_060055bc();
    EXPECT_EQ(current(), 1u);
    EXPECT_EQ(eye_x(), 0x7FFFFFFF);
}

TEST_F(Path, SubFramesPlaceTheFieldsInThirdsAndHoldTheAdvance) {
    subframes(true);
    key(0, 0, 0);
    // 0x60000 in 2 ticks is 0x30000 a tick, or 0x10000 a sub-frame. Key 2 has the same x, so the
    // eye has nowhere further to go after key 1.
    key(1, 2, 0x60000);
    key(2, 9, 0x60000);
    f_060054ea(Keys);
    std::vector<s32> eyes;
    std::vector<u32> keys;
    for (int t = 0; t < 3; ++t)
        fixtures::run_tick([&] {
            f_060055bc();
            eyes.push_back(eye_x());
            keys.push_back(current());
        });
    // Tick 0 clamps to the key; tick 1 passes 1/3 and 2/3 of the way to the tick's point.
    ASSERT_EQ(eyes.size(), 9u);
    EXPECT_EQ((std::vector<s32>{eyes[0], eyes[1], eyes[2]}), (std::vector<s32>{0, 0, 0}));
    EXPECT_NEAR(eyes[3], 0x10000, 4);
    EXPECT_NEAR(eyes[4], 0x20000, 4);
    // Compared exactly, as the third sub-frame lands on the tick's own point; the two before it
    // are blended and may be off by rounding.
    EXPECT_EQ(eyes[5], 0x30000);
    // Tick 2: the counter equals key 1's time; the advance waits for sub-frame 2.
    EXPECT_EQ((std::vector<u32>{keys[6], keys[7], keys[8]}), (std::vector<u32>{0, 0, 1}));
    EXPECT_NEAR(eyes[6], 0x40000, 4);
    EXPECT_NEAR(eyes[7], 0x50000, 4);
    EXPECT_EQ(eyes[8], 0x60000);
}

// The last two cases have no horizontal length. Straight down gives pitch -0x4000, and a target on
// the eye itself gives 0x4000; both leave the yaw at -0x4000, so the routine has a fixed answer
// even when no direction exists.
TEST_F(Path, TableAnglesOfTheAxesAndOfTheDiagonal) {
    struct Case {
        s32 dx, dy, dz;
        s32 pitch, yaw; // the words written: q and -g
    } cases[] = {
        {-0x10000, 0, 0, 0, 0x4000},
        {0x10000, 0, 0, 0, -0x4000},
        {0, -0x10000, 0, -0x4000, -0x4000},
        {0, 0, 0, 0x4000, -0x4000},
    };
    // Eye, target and angles are three vectors of 12 bytes in a row, placed beyond the key list.
    const u32 e = Keys + 0x400, t = e + 12, a = e + 24;
    for (const Case& c : cases) {
        // A common base for all axes, so the angles can only come from the differences.
        for (u32 j = 0; j < 3; ++j) put(e + 4 * j, 0x100000);
        put(t, 0x100000 + c.dx);
        put(t + 4, 0x100000 + c.dy);
        put(t + 8, 0x100000 + c.dz);
        f_06026e0c();
        f_06005294(e, t, a);
        EXPECT_EQ(word(a), c.pitch) << c.dx << " " << c.dy;
        EXPECT_EQ(word(a + 4), c.yaw) << c.dx << " " << c.dy;
        EXPECT_EQ(word(a + 8), 0);
        EXPECT_EQ(word(race::FocusPoint[0]), 0x100000);
    }
    // Unit sides across: the horizontal length is octagonal, h = 60547 + 25079. The rise is
    // chosen so that rise / h falls just on a step of the arc tangent's table.
    constexpr s32 h = 60547 + 25079, rise = 85459;
    put(t, 0x110000);
    put(t + 4, 0x100000 + rise);
    put(t + 8, 0x110000);
    f_06026e0c();
    f_06005294(e, t, a);
    // The shifted rise needs more than 32 bits, hence s64 before the division.
    EXPECT_EQ(word(a), sext16(f_06027378(static_cast<u32>((s64{rise} << 16) / h))));
    // Equal sides across give a ratio of exactly 0x10000; the yaw is stored negated.
    EXPECT_EQ(word(a + 4), -sext16(f_06027378(0x10000)));
}

// Precise trigonometry may change what is drawn but not the angle words the game reads. The same
// path is run with it off and on, and the yaw words must be equal, while the precise yaw is kept
// apart in precise_camera_yaw.
TEST_F(Path, PreciseViewKeepsTheTableAnglesAndClosesItsScope) {
    subframes(true);
    key(0, 0, 0, 0x10000);
    key(1, 4, 0, 0x10000);
    const u32 k0 = Keys, k1 = Keys + race::CameraKey::Size;
    put(k0 + race::CameraKey::Target.off, 0x10000); // target (1, 0, 1) from the origin
    put(k1 + race::CameraKey::Target.off, 0x10000);
    f_060054ea(Keys);
    std::vector<s32> yaw_words;
    for (bool precise : {false, true}) {
        precise_trig = precise;
        // Starts the path again, so both runs draw the same first tick.
        f_060054ea(Keys);
        fixtures::run_tick([] { f_060055bc(); });
        yaw_words.push_back(word(race::CameraYaw));
        EXPECT_EQ(precise_trig_scope, 0);
        // The eye and target pointers must be null again after the tick, or a later view would use
        // vectors that belong to this one.
        EXPECT_EQ(precise_camera_eye, nullptr);
        EXPECT_EQ(precise_camera_target, nullptr);
    }
    precise_trig = false;
    EXPECT_EQ(yaw_words[0], yaw_words[1]) << "the angle words are the table's";
    // Equal x and z make an eighth of a turn, and a full turn is 0x10000, hence 0x2000.
    EXPECT_EQ(precise_camera_yaw, 0x2000) << "the host arc tangent of the diagonal";
}

} // namespace
} // namespace kel::vtr::testing
