// Module 0x06005ECC..0x06006F3C: wheel contact, race set-up, course drawing by cell,
// V-blank-IN handler.
#include "port/mod_06005ecc.h"

#include "port/console_memory.h"
#include "port/mod_0600d266.h"
#include "port/mod_06026ce0.h"
#include "port/mod_0602d08a.h"
#include "port/mod_06038044.h"
#include "port/race_car.h"
#include "port/thunks.h"
#include "port/work_ram.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;

// ---- Race start ----

namespace {

constexpr u32 ButtonAssignment = 0x06026590; // reached by address

} // namespace

u32 f_0600629c() {
    using namespace race;
    using C = race::CarRecord;
    for (u32 k = 0; k < 4; ++k) wr16(WheelEffectCounters + 2 * k, 0);
    const u32 course = rd32(CourseNumber);
    const s32 gear = course == 0 ? 3 : 0;
    // A car count from the course data above the table's 40 places no more cars.
    for (u32 i = 0; i < rd32(CarCount) && i < CarCountMax; ++i) {
        const u32 car = CarTable + C::Size * i;
        wr32(CurrentCar, car);
        wr32(car + C::Type, i);
        f_0600e1d4();
    }
    const u32 v = rd32(ViewedCar);
    put32(v, C::ThrottleInput, 56);
    put32(v, C::BrakeInput, 56);
    wr16(v + C::Manual, static_cast<u16>(rd32(TransmissionChoice)));
    wr16(v + C::Analog, rd16(ControllerChoice));
    wr16(v + C::Model, static_cast<u16>(rd32(CarChoice)));
    f_0600d280();
    f_0602e5e4();
    wr32(RollingStart, rd32(PreviousGameState) == 14 && course == 0 ? 1 : 0);

    wr32(CameraYaw, rd32(v + C::DrawnYaw));
    wr32(CameraRoll, 0);
    wr32(CameraWordF10, 0);
    for (u32 k = 0; k < 4; ++k) wr32(HeightPoints + WheelContactSize * k + WheelContact::Y, 0);
    wr32(CameraWordF14, 0xFEA00000);
    put16(v, C::Gear, gear);
    put16(v, C::RequestedGear, gear);
    wr32(MasterSortCount, 0);
    wr32(CameraMode, 2);
    wr32(CameraStartFlag, 1);
    f_06038bd4(8, 0);
    wr32(CameraDistance, 0x58000);
    wr32(CameraPitchOffset, 0xF300);
    wr32(CameraParamA, 0x6E0000);
    wr32(CameraParamB, 0x100000);
    wr32(CameraHeight, 0);
    wr32(CameraPitch, 0xF300);
    wr32(CameraTargetMode, 2);
    return f_060067c8();
}

u32 f_060067c8() {
    using namespace race;
    machine()->call(ButtonAssignment, rd8(ButtonPage), rd16(PadKindWord) == 16 ? 0xA8 : 0xA9, 0);
    const bool mirrored = rd8(MirrorFlag) != 0;
    wr16(SteerLeftMask, mirrored ? 0x8000 : 0x4000);
    wr16(SteerRightMask, mirrored ? 0x4000 : 0x8000);
    return as_u32(sext8(rd8(MirrorFlag)));
}

// ---- Camera distance step ----

namespace {

// The words a camera step moves, in the order of a step record's deltas.
constexpr u32 StepWords[5] = {race::CameraDistance, race::CameraPitchOffset, race::CameraParamA,
                              race::CameraHeight, race::CameraParamB};

constexpr s32 BandEdge1 = 0x8000;
constexpr s32 BandEdge2 = 0x58000;
constexpr s32 BandEdge3 = 0x78000;
constexpr s32 FarEnd = 0x178000;

} // namespace

bool camera_step_select(s32 d, s32 t, s32 screen1_step, CameraStep& step) {
    using namespace race;
    if (d == t) {
        wr32(CameraMode, rd32(CameraTargetMode));
        return false;
    }
    auto choose = [&](u32 mode, s32 dd, s32 dp, s32 da, s32 dh, s32 db) {
        step = {mode, as_u32(dd), as_u32(dp), as_u32(da), as_u32(dh), as_u32(db)};
        wr32(CameraMode, mode);
        return true;
    };
    if (d > t) {
        if (d > BandEdge3) return choose(4, -0x10000, 0x240, -0x3C000, 0, 0);
        if (d > BandEdge2) return choose(3, -0x4000, 0x80, -0x1C000, 0, 0);
        if (d > BandEdge1) return choose(2, -0xA000, 0x40, -0x10000, 0x2000, 0);
        if (d > 0) return choose(1, -0x1000, 0x160, -0x58000, 0, neg32(screen1_step));
        wr32(CameraMode, 0);
        return false;
    }
    if (d < BandEdge1) return choose(0, 0x1000, -0x160, 0x58000, 0, screen1_step);
    if (d < BandEdge2) return choose(1, 0xA000, -0x40, 0x10000, -0x2000, 0);
    if (d < BandEdge3) return choose(2, 0x4000, -0x80, 0x1C000, 0, 0);
    if (d < FarEnd) return choose(3, 0x10000, -0x240, 0x3C000, 0, 0);
    wr32(CameraMode, 4);
    return false;
}

void camera_step_apply(const CameraStep& step, u32 index) {
    for (u32 k = 0; k < 5; ++k) {
        const s32 delta = as_s32(step[k + 1]);
        if (delta == 0) continue;
        s32 share = delta;
        if (subframe_active()) share = index < 2 ? delta / 3 : sub32(delta, mul32(2, delta / 3));
        wr32(StepWords[k], as_u32(add32(as_s32(rd32(StepWords[k])), share)));
    }
}

void camera_step_driver(s32 d, s32 t, s32 screen1_step) {
    using namespace race;
    Machine& m = *machine();
    CameraStepCache& cache = m.cameraStepCache;
    CameraStep step{};
    if (!subframe_active()) {
        if (camera_step_select(d, t, screen1_step, step)) camera_step_apply(step, 0);
        return;
    }
    const u32 index = m.subframeIndex;
    const bool valid = cache.applied < 3 && rd32(CameraDistance) == cache.distance;
    if (index != 0) {
        if (!valid || cache.applied != index) return;
        wr32(CameraMode, cache.step[0]);
        camera_step_apply(cache.step, index);
        cache.applied = static_cast<u8>(index + 1);
        cache.distance = rd32(CameraDistance);
        return;
    }
    if (valid)
        for (u32 i = cache.applied; i < 3; ++i) camera_step_apply(cache.step, i);
    cache.applied = 3;
    // The owed shares have moved the distance: the band is chosen from where it is now.
    if (camera_step_select(as_s32(rd32(CameraDistance)), t, screen1_step, step)) {
        cache.step = step;
        camera_step_apply(step, 0);
        cache.applied = 1;
        cache.distance = rd32(CameraDistance);
    }
}

void f_060064f2() {
    using namespace race;
    const u32 target = rd32(CameraTargetMode);
    wr32(CameraTargetDistance, rd32(ViewDistances + 4 * target));
    const s32 d = as_s32(rd32(CameraDistance));
    f_06038bd4(8, d > 0x8000 || rd8(modes::CameraControl) == 4 ? 0 : 5);
    camera_step_driver(as_s32(rd32(CameraDistance)), as_s32(rd32(CameraTargetDistance)),
                       rd8(AlternateVehicle) != 0 ? 0x170000 : 0xD0000);
    const u64 near = (static_cast<u64>(rd32(CameraDistance)) * 0x1999u) >> 16;
    wr32(NearLimitOneVertex, static_cast<u32>(near));
    wr32(NearLimit, static_cast<u32>(near));
    const u32 mode = rd32(CameraMode);
    wr32(CameraStartFlag, mode == 0 || (mode == 1 && rd32(CameraTargetMode) <= 1) ? 0 : 1);
}

uint32_t entry_060064f2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060064f2>(r4, r5, r6, r7);
}

uint32_t entry_0600629c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600629c>(r4, r5, r6, r7);
}
uint32_t entry_060067c8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060067c8>(r4, r5, r6, r7);
}

// ---- V-blank-IN handler ----

namespace {

// Screen helpers of the game's modes, reached by address.
constexpr u32 kZoomScreens = 0x06014868;
constexpr u32 kScrollScreens = 0x06014884;
constexpr u32 kPriorityTable = 0x060148A2;
constexpr u32 kScreenChange = 0x06020C3C;
constexpr u32 kCourseMap = 0x06033354;

constexpr u32 kBackdropBytes = 1600;
constexpr u32 kTextBufferBytes = 3584;

void frame_change_by_mode() {
    using namespace frame;
    Machine& m = *machine();
    wr32(FrameChangeRequest, 0);
    switch (rd16(FrameChangeMode)) {
    case 2:
        if (rd32(FrameReady) != 0) {
            f_060389a6();
            wr32(FrameChangeRequest, 2);
        }
        break;
    case 3:
        if (rd32(FrameReady) != 0) {
            m.write16(Zra1TvMode, static_cast<u16>(rd16(Zra1TvModeShadow) | 8));
            m.write16(Zra1FbControl, static_cast<u16>(rd16(Zra1FbControlShadow) | 3));
            f_060389a6();
            wr32(FrameChangeRequest, 3);
        }
        break;
    case 0:
        f_060389a6();
        wr32(FrameReady, 0);
        break;
    default: {
        const u32 count = rd32(ModeCount) + 1;
        wr32(ModeCount, count);
        const s32 divisor = as_s32(rd32(ModeDivisor));
        if (rd32(EarlyErase) == 1 && as_s32(count) >= sub32(divisor, 1))
            MemRef<u16>{Zra1FbControl} = static_cast<u16>(rd16(Zra1FbControlShadow) | 2);
        if (as_s32(count) >= divisor) {
            const u32 ready = rd32(FrameReady);
            if (ready != 0) f_060389a6();
            wr32(FrameChangeRequest, ready != 0 ? 1 : 0);
            wr32(ModeCount, 0);
        }
        break;
    }
    }
}

bool job(u32 bit) {
    return (rd32(frame::VblankRequestMask) & bit) != 0;
}

void run_jobs() {
    using namespace frame;
    Machine& m = *machine();
    if (job(0x20000000))
        f_0602766c(rd32(BackdropDestination), rd32(BackdropLineTable), kBackdropBytes);
    if (job(0x00000004))
        f_0602766c(rd32(TextBufferDestination), rd32(TextBufferSource), kTextBufferBytes);
    for (u32 i = 0; i < 4; ++i) {
        if (job(0x10u << i)) {
            const u32 pair = JobScrollPairs + 8 * i;
            m.call(kScrollScreens, 4u << i, rd32(pair), rd32(pair + 4));
        }
    }
    for (u32 i = 0; i < 4; ++i) {
        if (job(0x10000u << i)) {
            const u32 pair = JobZoomPairs + 8 * i;
            m.call(kZoomScreens, 4u << i, rd32(pair), rd32(pair + 4));
        }
    }
    if (job(0x80000000)) zra2_display_off();
    if (job(0x40000000)) zra2_display_on();
    if (job(0x00100000)) m.call(kPriorityTable, 0, 0, 0);
    if (job(0x04000000)) m.call(kScreenChange, 0, 0, 0);
    if (job(0x08000000)) m.call(kCourseMap, 0, 0, 0);
    wr32(VblankRequestMask, 0);
}

} // namespace

void f_06006f3c() {
    using namespace frame;
    wr32(VblankInCounter, rd32(VblankInCounter) + 1);
    wr32(HandlerPhase, 1);
    // The frame end writes the copy flag as a word and clears it before it waits; this
    // half-word test is the game's own.
    if (rd16(CommandCopyFlag) == 0) {
        frame_change_by_mode();
        const u32 x = rd32(BackdropScrollX);
        const u32 y = rd32(BackdropScrollY);
        wr32(BackdropLineTable, BackdropLines + x / 2 + (y / 4) * 80);
        run_jobs();
    }
    wr32(HandlerPhase, 2);
}

uint32_t entry_06006f3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06006f3c>(r4, r5, r6, r7);
}

} // namespace kel::vtr
