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

namespace kel::vtr {

using namespace mem;

// ---- Race start ----

namespace {

constexpr u32 ButtonAssignment = 0x06026590; // reached by address

} // namespace

// Puts every car on the grid, sets up the viewed car's controls and resets the camera. The order
// matters: f_0600e1d4 takes its car from CurrentCar and its grid place from Type, so both are
// written before each call, and CameraYaw can be copied only once the loop has given the viewed
// car its DrawnYaw. CurrentCar is left on the last car placed.
u32 f_0600629c() {
    using namespace race;
    using C = race::CarRecord;
    for (u32 k = 0; k < 4; ++k) wr16(WheelEffectCounters + 2 * k, 0);
    const u32 course = rd32(CourseNumber);
    // Course 0 starts with the cars already moving (f_0600e1d4 gives them a speed), hence gear 3;
    // the other courses start in gear 0.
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
    // The flag is 1 only when both conditions hold; f_0600e99c clears it when the viewed car is in
    // segment 0.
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
    // Same value as CameraPitchOffset. With CameraMode and CameraTargetMode both 2, f_0600bf70
    // eases from the stored pitch instead of jumping, so this is the value it starts from.
    wr32(CameraPitch, 0xF300);
    wr32(CameraTargetMode, 2);
    return f_060067c8();
}

u32 f_060067c8() {
    using namespace race;
    machine()->call(ButtonAssignment, rd8(ButtonPage), rd16(PadKindWord) == 16 ? 0xA8 : 0xA9, 0);
    const bool mirrored = rd8(MirrorFlag) != 0;
    // The two masks trade places when the course is mirrored, so code that tests them needs no
    // mirror check of its own.
    wr16(SteerLeftMask, mirrored ? 0x8000 : 0x4000);
    wr16(SteerRightMask, mirrored ? 0x4000 : 0x8000);
    // The byte is widened with its sign: 1 gives 1, 0xFF gives 0xFFFFFFFF.
    return as_u32(sext8(rd8(MirrorFlag)));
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

// Decides whether V-blank-OUT may change frames. The request is cleared first, so one left from an
// earlier V-blank does not carry over; f_06007268 then only tests it for non-zero and clears it
// together with FrameReady.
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
            m.write16(Zra1RegTvMode, static_cast<u16>(rd16(TvModeShadow) | 8));
            m.write16(Zra1RegFrameControl, static_cast<u16>(rd16(Zra1FrameControlShadow) | 3));
            f_060389a6();
            wr32(FrameChangeRequest, 3);
        }
        break;
    case 0:
        f_060389a6();
        wr32(FrameReady, 0);
        break;
    default: {
        // Counted pacing: with a divisor of 2 the first V-blank only counts, and the second arms
        // the request if a frame is ready. The count restarts either way, so a frame that misses
        // its turn waits for another full divisor.
        const u32 count = rd32(ModeCount) + 1;
        wr32(ModeCount, count);
        const s32 divisor = as_s32(rd32(ModeDivisor));
        if (rd32(EarlyErase) == 1 && as_s32(count) >= sub32(divisor, 1))
            MemRef<u16>{Zra1RegFrameControl} = static_cast<u16>(rd16(Zra1FrameControlShadow) | 2);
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

// Reads the mask afresh for each test, and run_jobs clears it in one write at the end. A bit set
// by one of the jobs themselves is therefore seen only by the tests after it, and is then wiped.
bool job(u32 bit) {
    return (rd32(frame::VblankRequestMask) & bit) != 0;
}

void run_jobs() {
    using namespace frame;
    Machine& m = *machine();
    if (job(0x20000000))
        f_0602766c(rd32(Texture10Address), rd32(BackdropLineTable), kBackdropBytes);
    if (job(0x00000004))
        f_0602766c(rd32(TextBufferDestination), rd32(TextBufferSource), kTextBufferBytes);
    for (u32 i = 0; i < 4; ++i) {
        if (job(0x10u << i)) {
            // Bit, pair and screen select go together: i = 2 is bit 0x40, the pair at offset 16
            // and select 16. The zoom loop below uses the same layout from bit 0x10000.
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
    // Off is handled before on, so a mask holding both bits ends with the display on.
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
        // Whole-number division picks the start of the copy: x = 10, y = 9 gives 5 + 2 * 80 = 165
        // bytes into BackdropLines. It has to be stored before run_jobs, whose backdrop job reads
        // its source address from here.
        wr32(BackdropLineTable, BackdropLines + x / 2 + (y / 4) * 80);
        run_jobs();
    }
    wr32(HandlerPhase, 2);
}

uint32_t entry_06006f3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06006f3c>(r4, r5, r6, r7);
}

} // namespace kel::vtr
