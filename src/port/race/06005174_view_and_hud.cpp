// Module 0x06005174..0x06005DD4: pad block, view matrix, camera paths, race HUD fields.
// Also used by the core and the modes.
#include "port/race/06005174_view_and_hud.h"

#include "port/compound_thunks.h"
#include "port/console_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/06039250_controller_library.h"
#include "port/core/core_ram.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/race/0600c302_computer_cars.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/subframe.h"
#include "vtr/switches.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kel::vtr {

using namespace mem;

// ---- Pad block ----

void f_06005174() {
    // The eight words are 16 bits each, so this clears the 16 bytes from PadBlock on.
    for (u32 k = 0; k < 8; ++k) wr16(frame::PadBlock + 2 * k, 0);
}

// Reads both controller ports into PadBlock. The first V-blank of a frame overwrites the held and
// new buttons and later ones OR into them, so a short press in a frame of several V-blanks is
// still there when the frame ends.
void f_06005198() {
    using namespace frame;
    Machine& m = *machine();
    restore_port_stack guard;
    // The slot is an out-parameter: f_06039808 leaves the address of the peripheral records in it,
    // so it is read only after the last of the calls.
    const u32 slot = port_stack_alloc(4);
    f_06039808(slot);
    // In sub-frame mode the second step hands over the records the first has just made,
    // so a press shows at the V-blank in which the machine first holds it.
    if (m.subframeOn != 0 && m.fullStep == 0) f_06039808(slot);
    const u32 records = rd32(slot);
    const bool first = rd32(VblanksThisFrame) == 1;
    for (u32 port = 0; port < 2; ++port) {
        const u32 r = records + PeripheralRecordSize * port;
        const u32 pad = PadBlock + PadPortStride * port;
        // The records hold a 0 bit for a button that is down, and the inversion makes it a 1:
        // 0xFFFB becomes 0x0004. The cast drops the upper bits that integer promotion adds.
        const u16 held = static_cast<u16>(~rd16(r + 0));
        const u16 pressed = static_cast<u16>(~rd16(r + 8));
        // Stored on every V-blank and not accumulated, so the latest reading stands. The kind
        // below is taken on the first V-blank only.
        wr16(pad + PadSteering, static_cast<u16>(~rd16(r + 2)));
        if (first) {
            wr16(pad + PadKind, rd8(r + 16));
            wr16(pad + PadHeld, held);
            wr16(pad + PadNew, pressed);
        } else {
            // Held 0x0001 in one V-blank and 0x0004 in the next leaves 0x0005.
            wr16(pad + PadHeld, static_cast<u16>(rd16(pad + PadHeld) | held));
            wr16(pad + PadNew, static_cast<u16>(rd16(pad + PadNew) | pressed));
        }
    }
}

// ---- View matrix ----

void f_060053ac(u32 eye, u32 angles, u32 distance) {
    PreciseTrigScope precise;
    restore_port_stack guard;
    const u32 slot = port_stack_alloc(16);
    const s32 ex = as_s32(rd32(eye + 0));
    const s32 ey = as_s32(rd32(eye + 4));
    const s32 ez = as_s32(rd32(eye + 8));
    const u32 pitch = rd32(angles + 0);
    const u32 yaw = rd32(angles + 4);
    const u32 roll = rd32(angles + 8);
    f_06026e0c();
    // The distance goes straight into the z translation before the rotations are multiplied in, so
    // the point given as eye lands at (0, 0, distance) in view space.
    wr32(rd32(MainMatrixTop) + Matrix34::Translation + 8, distance);
    // A scale of -1.0 in x (16.16). It comes ahead of the rotations, so it flips the picture left
    // to right and not the world's x axis.
    if (rd8(race::MirrorFlag) != 0) f_06026e60(0xFFFF0000u, 0x10000, 0x10000);
    f_06026e94(0u - pitch);
    f_06026f2a(0u - roll);
    f_06026ede(0u - yaw);
    // Must come last: the last step multiplied in is the first to act on a point, so the world is
    // moved to the eye before it is turned.
    f_06026e2e(as_u32(neg32(ex)), as_u32(neg32(ey)), as_u32(neg32(ez)));
    // Sine goes to the first address, cosine to the second. Roll is not needed, as it does not
    // move the focus point.
    f_06027358(pitch, slot, slot + 4);
    f_06027358(yaw, slot + 8, slot + 12);
    const s32 sp = as_s32(rd32(slot));
    const s32 cp = as_s32(rd32(slot + 4));
    const s32 sy = as_s32(rd32(slot + 8));
    const s32 cy = as_s32(rd32(slot + 12));
    // With pitch and yaw 0 the sines are 0 and the cosines 1.0, so the focus point comes out as
    // (ex, ey, ez - distance).
    const s32 t = as_s32(distance);
    set(race::FocusPoint[0], add32(ex, fixmul(t, fixmul(sy, cp))));
    set(race::FocusPoint[1], sub32(ey, fixmul(t, sp)));
    set(race::FocusPoint[2], sub32(ez, fixmul(t, fixmul(cy, cp))));
}

// ---- Key-framed camera paths ----

const s32* precise_camera_eye = nullptr;
// Both pointers are set only around the call of f_06005294 in f_060055bc and are null again after
// it. They point at static arrays there, not at emulated memory.
const s32* precise_camera_target = nullptr;
// Written by each f_06005294 call, with the table angle when precise trigonometry is off. Its sign
// is opposite to that of the yaw word f_06005294 stores.
s32 precise_camera_yaw = 0;
s32 precise_camera_pitch = 0;

namespace {

using race::CameraKey;

// Thirteen words: one that is only cleared here, then target, eye, B and A of three words each. B
// and A are adjacent, which the save and restore in f_060055bc relies on.
constexpr u32 PlayerBlockSize = 52;
constexpr u32 BlockTarget = 4;
constexpr u32 BlockEye = 16;
constexpr u32 BlockB = 28; // vector of the next key
constexpr u32 BlockA = 40; // vector of the current key
// 65536 / 3 rounded down: one sub-frame's share of a tick in 16.16.
constexpr s32 ThirdOfATick = 21845;
constexpr double RadiansToAngle = 10430.378350470453; // 65536 / 2 pi

// Quotients of 16.16 values by a small divisor can exceed 32 bits, so they saturate here and do
// not wrap.
s32 clamp_to_s32(s64 v) {
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<s32>(v));
}

// The product is formed in 64 bits, as a difference times a 16.16 fraction overflows 32. For a =
// 100, b = 300, f = 0x8000 the result is 200. A fraction outside 0 to 1.0 extrapolates.
s32 lerp(s32 a, s32 b, s32 f) {
    return add32(a, static_cast<s32>(static_cast<u32>(
                        static_cast<u64>(asr64(static_cast<s64>(sub32(b, a)) * f, 16)))));
}

// The octagonal horizontal length of (dx, dz).
u32 octagon(u32 ax, u32 az) {
    // Weights of about 0.924 and 0.383 replace a square root. For 400 and 300 this gives 369 + 114
    // = 483 where the true length is 500; the result runs from about 8 percent short up to nearly
    // exact.
    const u64 hi = ax > az ? ax : az;
    const u64 lo = ax > az ? az : ax;
    return static_cast<u32>(((hi * 60547u) >> 16) + ((lo * 25079u) >> 16));
}

// Negating as unsigned keeps INT32_MIN defined: it gives 0x80000000.
u32 abs_u(s32 v) {
    return v < 0 ? 0u - as_u32(v) : as_u32(v);
}

// A full turn is 65536, so a quarter turn gives 0x4000. Half a turn, 32768, wraps to -32768 in the
// sign extension.
s32 host_angle(double y, double x) {
    return sext16(static_cast<u32>(std::lround(std::atan2(y, x) * RadiansToAngle)));
}

// Screen 0's scroll from the key-framed view, the dirty flag kept as around every scroll.
void path_scroll(u32 x, u32 y) {
    using namespace zra2;
    // A flag of 1 is lowered while the screen select and scroll are written and raised again
    // afterwards. These lines leave a value other than 0 or 1 alone.
    if (rd16(DirtyFlag) == 1) wr16(DirtyFlag, 0);
    wr32(ScreenSelect, 4);
    f_0603853c(x, y, 0);
    if (rd16(DirtyFlag) == 0) wr16(DirtyFlag, 1);
}

} // namespace

// Expects A and B to have been filled for the same pair of keys. Fraction 0 gives A, the current
// key.
void camera_key_lerp(u32 block, s32 f, s32 (&out)[3]) {
    for (u32 j = 0; j < 3; ++j)
        out[j] =
            lerp(as_s32(rd32(block + BlockA + 4 * j)), as_s32(rd32(block + BlockB + 4 * j)), f);
}

// Builds the car's frame on the main matrix top, overwriting what was there. The shortcut compares
// car numbers only, so the caller must pass as previous_byte the byte whose frame the top really
// holds, or 0 to force a rebuild.
void f_0600553c(u32 car_byte, u32 previous_byte) {
    using race::CarRecord;
    const u32 index = rd8(car_byte);
    if (previous_byte != 0 && rd8(previous_byte) == index) return; // the top holds that frame
    f_06026e0c();
    if (index == 255) return;
    const u32 car = CarTable + CarRecord::Size * index;
    // Translation first, then heading, pitch and roll, so a point in car coordinates is rolled
    // first and moved into the world last. Height and heading come from the draw helpers, not
    // straight from the record.
    f_06026e2e(rd32(car + CarRecord::X), as_u32(race::car_draw_height(car)),
               rd32(car + CarRecord::Z));
    f_06026ede(as_u32(race::car_draw_heading(car)));
    f_06026e94(rd32(car + CarRecord::Pitch));
    f_06026f2a(rd32(car + CarRecord::Roll));
}

// Has to run before f_060055bc, which takes its current key and its clock from the two values set
// here.
void f_060054ea(u32 keys) {
    wr32(race::CameraKeyAddress, keys);
    wr16(race::CameraKeyFrame, 0);
    wr32(NearLimitOneVertex, 0);
    wr32(NearLimit, 0);
}

// Runs once per picture. In sub-frame mode three calls (index 0 to 2) make up one tick, and only
// the last one advances the clock.
void f_060055bc() {
    using namespace race;
    Machine& m = *machine();
    const bool sub = subframe_active();
    const u32 index = sub ? m.subframeIndex : 0;

    // 1. Advance by at most one key; a jump mark continues at its key in the same call.
    u32 k = rd32(CameraKeyAddress);
    u32 next = k + CameraKey::Size;
    const u16 counter0 = rd16(CameraKeyFrame);
    const s32 next_time = get16(next, CameraKey::Time);
    // Sub-frames 0 and 1 show moments two thirds and one third of a tick before the counter. With
    // the next key at 30 and the counter at 30, index 0 stands at 29.33, still between the old
    // keys, so the step waits for index 2.
    const bool held = sub && index < 2 && static_cast<s32>(counter0) == next_time;
    if (!held && static_cast<s32>(counter0) >= next_time) {
        // A time of -1 marks a jump. The counter is widened from 16 unsigned bits and is never
        // negative, so the test above always passes at a mark.
        if (next_time == -1) next = rd32(next + CameraKey::JumpTo);
        k = next;
        wr32(CameraKeyAddress, k);
        // Only a key with time 0 restarts the clock; a jump to a later key lets the counter run
        // on. This is why the counter is read again below.
        if (get16(k, CameraKey::Time) == 0) wr16(CameraKeyFrame, 0);
        next = k + CameraKey::Size;
    }

    // 2. The fraction of the way from key k to the next.
    const u32 counter = rd16(CameraKeyFrame);
    const u32 t0 = as_u32(get16(k, CameraKey::Time));
    const u32 t1 = as_u32(get16(next, CameraKey::Time));
    // Ticks since key k in 16.16.
    s32 mpart = as_s32(shl32(counter - t0, 16));
    if (sub) {
        // Adds -43690, -21845 or 0 for index 0, 1 or 2. Just after a path starts the counter is 0
        // and the sum negative, so the clamp holds the first key.
        mpart = add32(mpart, mul32(static_cast<s32>(index) - 2, ThirdOfATick));
        if (mpart < 0) mpart = 0;
    }
    // With keys at 10 and 30 and the counter at 15, the fraction is 5/20, or 16384. The interval
    // has to stay below 32768 ticks to fit the signed 16.16 value.
    const s32 span = as_s32(shl32(t1 - t0, 16));
    s32 f;
    // Two keys with the same time would divide by zero; the fraction saturates by the sign of the
    // elapsed part.
    if (span == 0)
        f = mpart < 0 ? INT32_MIN : INT32_MAX;
    else
        f = clamp_to_s32(static_cast<s64>(mpart) * 65536 / span);

    // 3. Eye and target, each taken into its key's car frame and interpolated.
    restore_port_stack guard;
    const u32 blk = port_stack_alloc(PlayerBlockSize);
    for (u32 o = 0; o < PlayerBlockSize; o += 4) wr32(blk + o, 0);
    // Leaves the current key's vector in A and the next key's in B, each carried through its own
    // car's frame. It works on the main matrix top, which afterwards holds the second frame.
    const auto evaluate = [&](u32 byte, u32 vector, u32 first_previous, u32 second_previous) {
        f_0600553c(k + byte, first_previous);
        f_06026ffc(k + vector, blk + BlockA);
        f_0600553c(next + byte, second_previous);
        f_06026ffc(next + vector, blk + BlockB);
    };
    const auto into_block = [&](u32 at) {
        s32 v[3];
        camera_key_lerp(blk, f, v);
        for (u32 j = 0; j < 3; ++j) wr32(blk + at + 4 * j, as_u32(v[j]));
    };
    // The first argument 0 forces a build, since the top's content is unknown here. The second
    // frame is skipped when both keys name the same car.
    evaluate(CameraKey::EyeCar.off, CameraKey::Eye.off, 0, k + CameraKey::EyeCar.off);
    into_block(BlockEye);
    // The eye pass ended with the next key's eye car on the top, so that is the byte to compare
    // with. Swapping the two passes would make this comparison wrong.
    evaluate(CameraKey::TargetCar.off, CameraKey::Target.off, next + CameraKey::EyeCar.off,
             k + CameraKey::TargetCar.off);
    into_block(BlockTarget);

    // 4. The key-frame clock counts ticks.
    if (!sub || index == 2) wr16(CameraKeyFrame, static_cast<u16>(counter + 1));

    // 5. The precise evaluation with host sine and cosine in the car frames.
    PreciseTrigScope precise;
    // The table evaluation above is finished before the precise scope opens, so the block keeps
    // table results whatever the switch says.
    precise_camera_eye = nullptr;
    precise_camera_target = nullptr;
    static s32 host_eye[3];
    static s32 host_target[3];
    if (sub && precise_trig) {
        // The second evaluation overwrites B and A. Their six words are kept and put back, so
        // emulated memory ends up as the table evaluation left it.
        u32 saved[6];
        for (u32 j = 0; j < 6; ++j) saved[j] = rd32(blk + BlockB + 4 * j);
        // The 0 matters here: the top may hold this car's frame built from table sines, which must
        // not be reused.
        evaluate(CameraKey::EyeCar.off, CameraKey::Eye.off, 0, k + CameraKey::EyeCar.off);
        camera_key_lerp(blk, f, host_eye);
        evaluate(CameraKey::TargetCar.off, CameraKey::Target.off, next + CameraKey::EyeCar.off,
                 k + CameraKey::TargetCar.off);
        camera_key_lerp(blk, f, host_target);
        for (u32 j = 0; j < 6; ++j) wr32(blk + BlockB + 4 * j, saved[j]);
        precise_camera_eye = host_eye;
        precise_camera_target = host_target;
    }

    // 6. The view from a plain identity.
    const u32 top = rd32(MainMatrixTop);
    // f_06005294 multiplies onto the top without resetting it, and the evaluations left a car
    // frame there. Words 0, 4 and 8 are the diagonal.
    for (u32 w = 0; w < Matrix34::Words; ++w)
        wr32(top + 4 * w, w == 0 || w == 4 || w == 8 ? 0x10000 : 0);
    f_06005294(blk + BlockEye, blk + BlockTarget, CameraPitch.addr);
    // Cleared so that another caller of f_06005294 gets a view from its own arguments and not from
    // this path's points.
    precise_camera_eye = nullptr;
    precise_camera_target = nullptr;

    // 7. Background screen 0 from the view's yaw and pitch.
    const bool host = precise_trig && precise_trig_scope > 0;
    // f_06005294 stores its yaw negated, so the host yaw is negated too and both sources have the
    // same sign.
    const u32 h = host ? as_u32(neg32(precise_camera_yaw)) : rd32(CameraYaw);
    const s32 p = host ? precise_camera_pitch : as_s32(rd32(CameraPitch));
    // A full turn of 65536 shifted left by 10 is 1024.0 in 16.16, so a quarter turn scrolls by
    // 256. The mirrored view scrolls the other way from a different origin.
    const u32 x = rd8(MirrorFlag) != 0 ? shl32(h, 10) + 0x1A00000u : 0u - shl32(h, 10) - 0x600000u;
    // 128 angle units of pitch move the scroll by 1.0, from a base of 58.0.
    path_scroll(x, as_u32(sub32(0x3A0000, mul32(p, 512))));
}

// Works out two sets of angles: the table ones always go to emulated memory, while the matrix
// takes the host ones when precise trigonometry is active. The caller must have put an identity on
// the main top.
void f_06005294(u32 eye, u32 target, u32 angles) {
    s32 e[3], d[3];
    for (u32 j = 0; j < 3; ++j) {
        e[j] = as_s32(rd32(eye + 4 * j));
        d[j] = sub32(as_s32(rd32(target + 4 * j)), e[j]);
    }
    // 1-3. The table angles.
    s32 g;
    // The arc tangent of x / z covers only half a turn, so a target with negative z is turned by
    // another half. For x = 1, z = -1 it gives -0x2000, less 0x8000 wraps to 0x6000, or 135
    // degrees. A z of 0 is a quarter turn by the sign of x.
    if (d[2] == 0)
        g = d[0] < 0 ? -0x4000 : 0x4000;
    else
        g = sext16(f_06027378(as_u32(clamp_to_s32((static_cast<s64>(d[0]) * 65536) / d[2]))) -
                   (d[2] < 0 ? 0x8000u : 0u));
    // A length of 0 means the target is straight above or below, so the pitch becomes a quarter
    // turn without a division.
    const u32 h = octagon(abs_u(d[0]), abs_u(d[2]));
    s32 q;
    if (h == 0)
        q = d[1] < 0 ? -0x4000 : 0x4000;
    else
        q = sext16(f_06027378(
            as_u32(clamp_to_s32((static_cast<s64>(d[1]) * 65536) / static_cast<s64>(h)))));

    // 4-5. With precise trigonometry, host arc tangents of the host points when given.
    s32 y = g, r = q;
    // The eye the matrix is moved by; it must belong to the same pair of points as the angles.
    const s32* used = e;
    if (precise_trig && precise_trig_scope > 0) {
        s32 hd[3] = {d[0], d[1], d[2]};
        if (precise_camera_eye != nullptr && precise_camera_target != nullptr) {
            used = precise_camera_eye;
            for (u32 j = 0; j < 3; ++j)
                hd[j] = sub32(precise_camera_target[j], precise_camera_eye[j]);
        }
        // The same octagonal length as the table path, without its truncation. A true square root
        // would give a pitch that differs from the table one.
        const double ax = std::fabs(static_cast<double>(hd[0]));
        const double az = std::fabs(static_cast<double>(hd[2]));
        const double hh =
            std::max(ax, az) * 60547.0 / 65536.0 + std::min(ax, az) * 25079.0 / 65536.0;
        y = host_angle(hd[0], hd[2]);
        r = host_angle(hd[1], hh);
    }
    precise_camera_yaw = y;
    precise_camera_pitch = r;

    // 6. The matrix on the main top.
    if (rd8(race::MirrorFlag) != 0) f_06026e60(0xFFFF0000u, 0x10000, 0x10000);
    // Same order as in f_060053ac, without roll and distance, so the eye itself becomes the view's
    // origin.
    f_06026e94(as_u32(neg32(r)));
    f_06026ede(as_u32(y));
    f_06026e2e(as_u32(neg32(used[0])), as_u32(neg32(used[1])), as_u32(neg32(used[2])));

    // 7. Focus point and the table angles.
    for (u32 j = 0; j < 3; ++j) set(race::FocusPoint[j], e[j]);
    // Stored with the signs f_060053ac expects: it negates pitch and yaw, so the negated yaw here
    // yields the same rotation.
    wr32(angles + 0, as_u32(q));
    wr32(angles + 4, as_u32(neg32(g)));
    wr32(angles + 8, 0);
}

// ---- Race HUD fields ----

namespace {

constexpr u32 HudPlane = 8;
constexpr s32 LongestTime = 599999; // 99 minutes 59.99 seconds

// Graphic g8 (byte offset of its GraphicTable entry) as a block of map cells.
void put_hud_block(u32 g8, u32 offset, u32 extra) {
    // Offsets are bytes into the text map, 128 to a row of two-byte cells: 946 is row 7, column
    // 25. The extra value is added to the graphic's cell word.
    const u32 entry = GraphicTable + g8;
    f_06028400(HudPlane, rd32(entry + GraphicEntry::Block), offset,
               rd32(entry + GraphicEntry::Cell) + extra);
}

// 600000 would need a third minute digit, and f_06005dd4 would show it as zero.
s32 capped_time(s32 t) {
    return t > LongestTime ? LongestTime : t;
}

// The converted text lives in the one shared TimeCells buffer, so it is drawn at once, before the
// next conversion overwrites it.
void draw_time(u32 offset, u32 font, s32 t) {
    f_060284ae(HudPlane, offset, font, f_06005dd4(t));
}

} // namespace

// Turns a time into font codes. A digit d is stored as d + 1 because 0 ends the text, 12 and 13
// are the separators, and 11 replaces a zero in the tens of minutes. 7543 (1:15.43) gives 11, 2,
// 12, 2, 6, 13, 5, 4, 0.
u32 f_06005dd4(s32 t) {
    const s32 q6 = div32(t, 600000), q5 = div32(t, 60000), q4 = div32(t, 6000);
    const s32 q3 = div32(t, 1000), q2 = div32(t, 100), q1 = div32(t, 10);
    const s32 tens_of_minutes = sub32(q5, mul32(q6, 10));
    wr8(race::TimeCells + 0, tens_of_minutes == 0 ? 11u : as_u32(tens_of_minutes + 1));
    wr8(race::TimeCells + 1, as_u32(sub32(q4, mul32(q5, 10)) + 1));
    wr8(race::TimeCells + 2, 12);
    // Six, not ten: tens of seconds run from 0 to 5.
    wr8(race::TimeCells + 3, as_u32(sub32(q3, mul32(q4, 6)) + 1));
    wr8(race::TimeCells + 4, as_u32(sub32(q2, mul32(q3, 10)) + 1));
    wr8(race::TimeCells + 5, 13);
    wr8(race::TimeCells + 6, as_u32(sub32(q1, mul32(q2, 10)) + 1));
    wr8(race::TimeCells + 7, as_u32(sub32(t, mul32(q1, 10)) + 1));
    wr8(race::TimeCells + 8, 0);
    return race::TimeCells;
}

void f_06005788() {
    const bool compact = rd8(modes::RaceVariant) != 0;
    put_hud_block(32, 128, 0);
    if (compact) {
        // The compact layout: six rows of the frame two rows higher.
        const u32 map = rd32(frame::TextBufferSource);
        // Each row is copied from two rows (256 bytes) below. The order must be ascending, as row
        // 408 is the source for 152 before it is itself overwritten.
        for (u32 row : {152u, 280u, 408u, 536u, 664u, 792u})
            for (u32 i = 0; i < 21; ++i) wr16(map + row + 2 * i, rd16(map + row + 256 + 2 * i));
        f_060284ae(HudPlane, 792, 96, race::HudCompactText);
    }
    // In the compact layout offsets are 256 lower, matching the rows moved up above.
    if ((rd32(race::TransmissionChoice) & 1) == 0) put_hud_block(40, compact ? 690 : 946, 0);
    const u32 laps = rd32(race::LapsToRun);
    f_06028430(HudPlane, 272, 0, laps >= 10 ? 12 : laps);
    // Same row as the position f_06005ae8 draws at 322, six cells to its right.
    if (rd32(frame::RaceKind) == 0) f_06028430(HudPlane, 334, 48, rd32(race::CarCount));
    // Drawn under the same condition that makes f_06005ae8 convert the speed to mph.
    if (rd32(modes::MessageVariant) == 0) put_hud_block(48, compact ? 556 : 812, 0x1000);
}

void f_06005ae8() {
    using race::CarRecord;
    const u32 car = rd32(ViewedCar);
    const bool compact = rd8(modes::RaceVariant) != 0;
    const u32 laps_done = rd32(car + CarRecord::LapsDone);
    // Once all laps are done nothing is drawn, so the last lap number stays on the screen.
    if (laps_done + 1 <= rd32(race::LapsToRun)) f_06028430(HudPlane, 264, 12, laps_done + 1);
    u32 speed = rd32(car + CarRecord::DisplaySpeed);
    // 40730 / 65536 is about 0.6215: 200 becomes 124.
    if (rd32(modes::MessageVariant) == 0) speed = (speed * 40730u) >> 16; // km/h to mph
    f_06028430(HudPlane, compact ? 544 : 800, 36, speed);
    if (rd32(frame::RaceKind) == 0)
        f_06028430(HudPlane, 322, 48, rd32(car + CarRecord::Position) + 1);
    const u32 gear_field = (rd32(race::TransmissionChoice) & 1) == 0 ? CarRecord::Gear.off
                                                                     : CarRecord::RequestedGear.off;
    // The stored gear counts from 0, so it is shown one higher; the sign extension lets -1 appear
    // as 0.
    f_06028430(HudPlane, compact ? 566 : 822, 108, as_u32(sext16(rd16(car + gear_field)) + 1));
    if (compact) return;

    const s32 left = as_s32(rd32(modes::TimeLeft));
    if ((rd32(GameStateMask) & 0x20000u) != 0) {
        // Arms the beep at exactly 120, which the display below shows as 6.
        if (left == 120) {
            wr32(race::BeepPeriod, 60);
            wr32(race::BeepCountdown, 8);
        }
        if (left < 120) {
            const s32 period = get(race::BeepPeriod);
            if (is_real_tick()) {
                const s32 countdown = sub32(get(race::BeepCountdown), 1);
                wr32(race::BeepCountdown, as_u32(countdown));
                if (countdown == 0) {
                    post_sound_request(0xAE1114FFu);
                    // The period shrinks by 3 per beep down to 8, and the countdown is an eighth
                    // of it plus one. Beeps therefore start 8 ticks apart and end 2 ticks apart.
                    const s32 next = period - 3 < 8 ? 8 : period - 3;
                    wr32(race::BeepPeriod, as_u32(next));
                    wr32(race::BeepCountdown, as_u32(asr32(next, 3) + 1));
                    f_060284ae(HudPlane, 166, 96, race::HudBeepText);
                    // Returning here keeps the number from being drawn over the beep text.
                    return;
                }
            } else if (get(race::BeepCountdown) == asr32(period, 3) + 1) {
                // Between real ticks the countdown is not touched. If it still has its reload
                // value, the last real tick beeped, so its text stays up for these pictures too.
                f_060284ae(HudPlane, 166, 96, race::HudBeepText);
                return;
            }
        }
    }
    // Twenty ticks make a second, and three digits are the most shown.
    const s32 shown = div32(left, 20);
    f_06028430(HudPlane, 166, 24, as_u32(shown > 999 ? 999 : shown));
}

// Normally redraws only the running lap's row; while the timer stands at 40 it redraws the whole
// board from the stored lap times.
void f_06005c98() {
    using race::CarRecord;
    const u32 car = rd32(ViewedCar);
    const u32 laps_done = rd32(car + CarRecord::LapsDone);
    const u32 laps = rd32(race::LapsToRun);
    // Zero-based lap index, held at the last lap once the race is complete.
    const u32 end = laps_done < laps - 1 ? laps_done : laps - 1;
    if (rd32(race::LapDisplayTimer) != 40) {
        // The board stays as it is after the final lap.
        if (laps_done == laps) return;
        // From the eighth lap on, the running lap stays on the bottom row.
        const u32 row = end < 7 ? end : 7;
        // Race time counts twentieths of a second, and times 5 makes hundredths like the lap
        // start: 400 ticks with a start of 500 give 1500, or 15.00 s.
        const s32 t = sub32(mul32(as_s32(rd32(race::RaceTime)), 5),
                            as_s32(rd32(car + CarRecord::LapStartTime)));
        draw_time(646 + 128 * row, 72, capped_time(t));
        f_06028430(HudPlane, 642 + 128 * row, 60, end + 1);
        return;
    }
    // The frame after a lap end: the last eight laps, the best one highlighted.
    const s32 best = as_s32(rd32(car + CarRecord::BestLap));
    const s32 last = as_s32(end);
    u32 offset = 642;
    // For last = 9 this lists indexes 2 to 9; with fewer than eight laps it starts at 0. The
    // newest lap lands on the row the running display uses.
    for (s32 j = last - 7 < 0 ? 0 : last - 7; j <= last; ++j, offset += 128) {
        const s32 t = capped_time(as_s32(rd32(race::LapTimes[as_u32(j)])));
        draw_time(offset + 4, t == best ? 84 : 72, t);
        f_06028430(HudPlane, offset, 60, as_u32(j) + 1);
    }
}

void f_06005928() {
    using race::CarRecord;
    const s32 timer = as_s32(rd32(race::LapDisplayTimer));
    if (timer < 1) return;
    const s32 now = is_real_tick() ? timer - 1 : timer;
    // Stored before the checks below, so the timer runs out even when nothing is drawn.
    if (now != timer) wr32(race::LapDisplayTimer, as_u32(now));
    const u32 car = rd32(ViewedCar);
    if (rd32(car + CarRecord::LapsDone) == 0 || rd32(modes::RaceFinished) != 0) return;
    // Two ticks on, two off: 39 and 38 show the lap, 37 and 36 erase it. The count ends at 0, so
    // the field is left erased.
    if ((as_u32(now) & 2) != 0) {
        const s32 t = capped_time(as_s32(rd32(car + CarRecord::LastLapTime)));
        put_hud_block(t == as_s32(rd32(car + CarRecord::BestLap)) ? 192 : 200, 1444, 0x7000);
        draw_time(1564, 120, t);
    } else {
        f_060283e0(HudPlane, 1444, 0x5000, race::HudLapFlashErase);
        f_060284ae(HudPlane, 1564, 144, race::HudBlankText);
    }
}

// Alternates each real tick, drawn on odd counts and erased on even ones; ending at 0 leaves it
// erased.
void f_06005a22() {
    const s32 blink = as_s32(rd32(race::ExtensionDisplayTimer));
    if (blink <= 0) return;
    const s32 now = is_real_tick() ? blink - 1 : blink;
    if (now != blink) wr32(race::ExtensionDisplayTimer, as_u32(now));
    if ((as_u32(now) & 1) != 0) {
        const bool compact = rd8(modes::RaceVariant) != 0;
        // Moves up two rows while the lap timer runs, since the finished lap flashes at 1444, on
        // the same row as 1436.
        put_hud_block(compact ? 1408 : 264, rd32(race::LapDisplayTimer) != 0 ? 1180 : 1436, 0x5000);
    } else {
        // Both rows are blanked because the lap timer may have started or run out since the
        // message was drawn.
        f_060284ae(HudPlane, 1180, 144, race::HudBlankText);
        f_060284ae(HudPlane, 1436, 144, race::HudBlankText);
    }
}

// The entry functions give each routine one common four-argument signature; those without a result
// return 0.
uint32_t entry_06005174(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_06005174();
    return 0;
}
uint32_t entry_06005198(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06005198>(r4, r5, r6, r7);
}
uint32_t entry_060053ac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060053ac>(r4, r5, r6, r7);
}
uint32_t entry_06005294(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06005294>(r4, r5, r6, r7);
}
uint32_t entry_0600553c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600553c>(r4, r5, r6, r7);
}
uint32_t entry_060054ea(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060054ea>(r4, r5, r6, r7);
}
uint32_t entry_060055bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060055bc>(r4, r5, r6, r7);
}

uint32_t entry_06005788(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_06005788();
    return 0;
}
// Joins the four changing HUD routines under one entry; the fixed parts from f_06005788 are not
// among them.
uint32_t entry_060058fa(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_060058fa<f_06005c98, f_06005a22, f_06005928, f_06005ae8>(r4, r5, r6, r7);
}
uint32_t entry_06005928(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_06005928();
    return 0;
}
uint32_t entry_06005a22(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_06005a22();
    return 0;
}
uint32_t entry_06005ae8(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_06005ae8();
    return 0;
}
uint32_t entry_06005c98(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_06005c98();
    return 0;
}
// Uses forward_result because the caller needs the returned address of TimeCells.
uint32_t entry_06005dd4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06005dd4>(r4, r5, r6, r7);
}

} // namespace kel::vtr
