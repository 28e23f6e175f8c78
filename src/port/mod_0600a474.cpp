// Module 0x0600A474..0x0600C302: player and rival car drawing, car-to-car collision, race
// camera, world step, slave jobs.
#include "port/mod_0600a474.h"

#include "port/console_memory.h"
#include "port/mod_06005ecc.h"
#include "port/mod_06026ce0.h"
#include "port/mod_06038044.h"
#include "port/race_car.h"
#include "port/thunks.h"
#include "port/work_ram.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;

// ---- Race camera ----

namespace {

using C = race::CarRecord;

constexpr u32 ViewSelection = 0x0600C3A8;  // reached by address
constexpr u32 DamageWarning = 0x06020E74;  // reached by address
constexpr u32 CameraHeading = C::DrawnYaw; // the heading the camera follows
// Shares its storage with PitPoint, which f_0600e1d4 clears, so the orbit begins at 0 after a race
// start.
constexpr u32 OrbitAngle = C::PitPoint;    // the crash camera's orbit angle

// The scroll of one background screen, with the register image's dirty flag kept as the
// game keeps it around the call.
void scroll_screen(u32 select, u32 x, u32 y) {
    using namespace zra2;
    // A flag of 1 is taken down for the call and a flag of 0 is raised after it, so it is not left
    // at 0; other values are not touched here.
    if (rd16(DirtyFlag) == 1) wr16(DirtyFlag, 0);
    wr32(ScreenSelect, select);
    f_0603853c(x, y, 0);
    if (rd16(DirtyFlag) == 0) wr16(DirtyFlag, 1);
}

} // namespace

// Moves the camera by windows of the crash timer: 41 to 48 shortens the distance, 9 to 16
// lengthens it again, 7 and 8 restore the race set-up values of f_0600629c. Eight whole steps of
// 0x2C00 make 0x16000, so 0x58000 would go to 0x42000 and back. The final absolute write removes
// any remainder.
void crash_camera_step(u32 car) {
    using namespace race;
    const s32 timer = get32(car, C::CrashTimer);
    const s32 d = as_s32(rd32(CameraDistance));
    if (timer >= 41 && timer <= 48) {
        // 0x2C00 is 11264, and 3754 + 3754 + 3756 adds up to the same amount.
        wr32(CameraDistance, as_u32(sub32(d, tick_constant(0x2C00, 3754, 3756))));
    } else if (timer >= 9 && timer <= 16) {
        wr32(CameraDistance, as_u32(add32(d, split_tick_step(0x2C00))));
    } else if (timer == 7 || timer == 8) {
        wr32(CameraMode, 2);
        wr32(CameraStartFlag, 1);
        f_06038bd4(8, 0);
        wr32(CameraDistance, 0x58000);
        wr32(CameraPitchOffset, 0xF300);
        wr32(CameraParamA, 0x6E0000);
        wr32(CameraParamB, 0x100000);
        wr32(CameraHeight, 0);
    }
}

// Chooses yaw and view by CameraControl, then derives the background scroll, eye position, pitch
// and roll from them. The yaw is read only after the switch, because the cases may change it. The
// 8-byte stack slot receives two words from f_06027358 that offset the eye from the car, and the
// guard releases it on both return paths.
void f_0600bb94() {
    using namespace race;
    Machine& m = *machine();
    restore_port_stack guard;
    const u32 slot = port_stack_alloc(8);
    const u32 v = rd32(ViewedCar);
    const auto select_view = [&] { m.call(ViewSelection, rd16(PadPressedWord), 0, 0); };

    switch (rd8(modes::CameraControl)) {
    case 1:
        if (rd32(PitFlag) == 0) {
            if (rd32(CameraTargetMode) <= 1)
                wr32(CameraYaw, as_u32(add32(get32(v, C::Lean), get32(v, CameraHeading))));
            select_view();
        }
        break;
    case 4: {
        if (get32(v, C::CrashTimer) == 0)
            wr32(CameraTargetMode, 2);
        else
            crash_camera_step(v);
        const s32 orbit = get32(v, OrbitAngle);
        wr32(CameraYaw, as_u32(sub32(get32(v, CameraHeading), orbit)));
        // The orbit closes a sixteenth of its gap to 0x8000 per step: 0, 0x800, 0xF80 and so on.
        // The shift gives 0 for gaps under 16, so outside sub-frame mode it settles at 0x7FF1. The
        // yaw above used the old angle; the new one counts from the next call.
        const s32 gap = sub32(0x8000, orbit);
        put32(v, OrbitAngle, add32(orbit, subframe_active() ? subframe_factor(0x1000, gap) : asr32(gap, 4)));
        break;
    }
    case 6: wr32(CameraTargetMode, 3); break;
    case 7:
        crash_camera_step(v);
        select_view();
        break;
    default: break;
    }

    const u32 yaw = rd32(CameraYaw);
    // The sum wraps in 32 bits, and mirroring reverses its direction: yaw 0x100 gives 0x1A40000
    // mirrored and 0xFF9C0000 otherwise.
    const u32 scroll_x = rd8(MirrorFlag) != 0 ? shl32(yaw, 10) + 0x1A00000u : 0xFFA00000u - shl32(yaw, 10);

    // The pit view adds its own offsets to the eye and returns early, so CameraPitch, CameraRoll
    // and the near limits keep their last values.
    if (rd32(PitState) != 0) {
        wr32(zra2::ScreenSelect, 4);
        f_0603853c(scroll_x, rd32(CameraParamA), 0);
        f_06027358(yaw, slot, slot + 4);
        const s32 s = as_s32(rd32(slot));
        const s32 c = as_s32(rd32(slot + 4));
        wr32(modes::ViewEye + 0, as_u32(add32(sub32(get32(v, C::X), s), as_s32(rd32(PitCameraOffsetX)))));
        wr32(modes::ViewEye + 4, as_u32(add32(get32(v, C::Y), as_s32(rd32(CameraHeight)))));
        wr32(modes::ViewEye + 8, as_u32(add32(add32(get32(v, C::Z), c), as_s32(rd32(PitCameraOffsetZ)))));
        return;
    }

    if (get32(v, C::CrashTimer) != 0) {
        wr32(NearLimitOneVertex, CameraCrashNear);
        wr32(NearLimit, CameraCrashNear);
    } else {
        f_060064f2();
    }
    scroll_screen(4, scroll_x, rd32(CameraParamA));
    // The mask keeps 0, 4, 8 or 12, so the shake changes every four counts: count 6 gives 4, which
    // is byte offset 16.
    const s32 shake = as_s32(rd32(ScrollShakes + 4 * (rd16(CameraAnimation) & 0xC)));
    s32 tilt = shl32(get32(v, C::Pitch), 8);
    // Negative pitch moves the screen twice as far: 16 gives 4096, -16 gives -8192.
    if (tilt < 0) tilt = mul32(tilt, 2);
    const s32 base = add32(add32(as_s32(rd32(CameraParamB)), mul32(shake, 512)), tilt);
    scroll_screen(8, 0, as_u32(base));
    m.call(DamageWarning, 0, 0, 0);

    f_06027358(yaw, slot, slot + 4);
    const s32 s = as_s32(rd32(slot));
    const s32 c = as_s32(rd32(slot + 4));
    wr32(modes::ViewEye + 0, as_u32(sub32(get32(v, C::X), s)));
    wr32(modes::ViewEye + 4, as_u32(add32(get32(v, C::Y), as_s32(rd32(CameraHeight)))));
    wr32(modes::ViewEye + 8, as_u32(add32(get32(v, C::Z), c)));
    f_0600bf70();

    const s32 k = cosine(sub32(as_s32(rd32(CameraYaw)), get32(v, CameraHeading)));
    wr32(CarDrawCosine, as_u32(neg32(asr32(k, 7))));
    // The car's roll is scaled by the cosine of the angle between camera and car, so a camera
    // looking along the car takes the full roll and one at right angles takes none. The camera
    // then goes half of the way each step: from 0 towards 100 it passes 50, then 75.
    const s32 target = fixmul(k, get32(v, C::Roll));
    const s32 roll = as_s32(rd32(CameraRoll));
    wr32(CameraRoll, as_u32(subframe_active() ? add32(roll, subframe_factor(0x8000, sub32(target, roll)))
                                              : asr32(add32(roll, target), 1)));
}

void f_0600bf70() {
    using namespace race;
    const u32 v = rd32(ViewedCar);
    const s32 b = sext16(rd32(v + C::Pitch));
    // The sum is cut to a signed 16-bit angle: pitch 1024 gives 900, and with an offset of 0xF300
    // the result is -2428.
    const s32 e = sext16(as_u32(add32(asr32(mul32(b, 900), 10), as_s32(rd32(CameraPitchOffset)))));
    // While the camera is changing modes the pitch jumps to its goal; easing applies only once
    // both modes agree.
    if (rd32(CameraMode) != rd32(CameraTargetMode)) {
        wr32(CameraPitch, as_u32(e));
        return;
    }
    const s32 old = sext16(rd32(CameraPitch));
    // The weights 800 and 224 add up to 1024, so 224/1024 of the gap closes per tick; 0x3800 is
    // the same share of 0x10000 for sub-frames. From 0 towards 1024 the pitch passes 224, then
    // 399.
    wr32(CameraPitch, as_u32(subframe_active() ? add32(old, subframe_factor(0x3800, sub32(e, old)))
                                               : asr32(add32(mul32(old, 800), mul32(e, 224)), 10)));
}

uint32_t entry_0600bb94(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600bb94>(r4, r5, r6, r7);
}
uint32_t entry_0600bf70(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600bf70>(r4, r5, r6, r7);
}

} // namespace kel::vtr
