// Module 0x0601C3E4..0x0601D5F4: the viewed car's wheel effects, the logo and the title.
// A wheel-effect event starts an eight-frame effect at its wheel, one at a time; the rear
// effect cycles while the car skids or slides. The logo shows three pictures in
// 300 frames, each faded in from and out to the back-screen colour; START skips to the
// attract and an 11-press pad sequence sets the logo-code flag. The title slides its picture
// in strip by strip, settles it with a wobble and blinks its prompt until START; two held
// words at that START unlock more cars. Colour copies go through the MXU DMA block copy.
// Also used by the race.
#include "port/modes/0601c3e4_logo_and_title.h"

#include "port/console_memory.h"
#include "port/core/06003000_main_loop.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/06036e90_screen_library.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/modes/060088cc_game_states.h"
#include "port/modes/06012f80_name_entry.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/race/0600a474_car_drawing.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

// Draws short wheel effects on the viewed car and runs the logo and title screens frame by frame.
// The logo's frame function, f_0601caee, takes its timing from LogoCountdown: which picture to
// load, when to restart the fade and when to leave. A fade step reads unfaded colours at
// kColourRam and writes blended copies to two palettes, so a picture's colours must be loaded
// there before its fade. The title's frame function, f_0601d3c0, handles START and then runs the
// routine selected by TitleSubState, which the slide and wobble steps advance themselves. Both
// screens record START in TitleStartWord, so one press is acted on once.
constexpr u16 kStart = 0x0800;
constexpr u32 kPlane0 = 0, kPlane1 = 4, kPlane2 = 8, kPlane3 = 12;
constexpr u32 kLogoOffset = 1304;
constexpr u32 kColourRam = 0x25F00000;
constexpr u32 kFadeRamA = 0x25F00200, kFadeRamB = 0x25F00400;
constexpr u32 kDisplayOn = 0x40000000;
// LogoFadePercents is read at steps 0 to 17, so it needs at least this many entries.
constexpr u32 kFadeSteps = 18;
constexpr s32 kBackChannel = 29; // each channel of the back-screen colour 0x77BD
// The hidden sequence: X, X, Y, Y, Z, L, Z, L, R, C, B.
constexpr u16 kSequence[11] = {64, 64, 32, 32, 16, 8, 16, 8, 128, 512, 256};

u32 graphic(u32 entry) {
    return GraphicTable + GraphicEntry::Size * entry;
}
void set_priorities(u32 p100, u32 p4, u32 p8, u32 p16, u32 p32) {
    f_06038bd4(0x100, p100);
    f_06038bd4(4, p4);
    f_06038bd4(8, p8);
    f_06038bd4(16, p16);
    f_06038bd4(32, p32);
}
s32 logo_countdown() {
    return get(LogoCountdown);
}
void fade_palettes(u32 source_a, u32 source_b) {
    // The size is in bytes: 32 bytes are 16 colours, half of the 64 bytes a picture loads at
    // kColourRam.
    f_0602766c(kFadeRamA, source_a, 32);
    f_0602766c(kFadeRamB, source_b, 32);
}
void title_scroll(u32 x) {
    f_06014884(32, x, 0);
}
void next_title_sub_state() {
    wr8(TitleSubState, static_cast<u8>(rd8(TitleSubState) + 1));
}

// The first entry's block into map plane 1, the second's into map plane 0.
void draw_logo_maps(u32 first, u32 second) {
    f_06028400(kPlane1, rd32(first + GraphicEntry::Block), kLogoOffset,
               rd32(first + GraphicEntry::Cell));
    f_06028400(kPlane0, rd32(second + GraphicEntry::Block), kLogoOffset,
               rd32(second + GraphicEntry::Cell));
}

// One channel of a faded colour, the percentage p of the way from v to the back colour
// (direction 1) or from the back colour to v (direction 0).
s32 fade_channel(u32 direction, s32 p, s32 v) {
    // With p = 50 and v = 9 both directions give (50 * 29 + 50 * 9) / 100 = 19. With p = 100,
    // direction 1 gives the back colour and direction 0 gives v.
    if (direction == 1) return (p * kBackChannel + (100 - p) * v) / 100;
    return ((100 - p) * kBackChannel + p * v) / 100;
}

} // namespace

// ---- Wheel effects ----

namespace {

// One animated wheel effect: the frame byte at f steps 0, 1, 2 and the counter at c runs
// down, once a tick.
void draw_wheel_effect(s32 x, s32 z, Word<u8> f, Word<u16> c, bool small, s32 angle) {
    using namespace race;
    f_06027080();
    // With both camera words at 1, the front effects ignore their own z, sit at -0x1C000 and
    // shrink to about 0.4 of 0x10000 on all three axes.
    if (small && rd32(CameraMode) == 1 && rd32(CameraTargetMode) == 1) {
        f_060270f2(as_u32(x), 0x8000, as_u32(-0x1C000));
        f_06027124(0x6666, 0x6666, 0x6666);
    } else {
        f_060270f2(as_u32(x), 0x8000, as_u32(z));
    }
    f_060271a2(as_u32(angle));
    draw_effect_model(rd8(f) + 18u);
    // In-between subframes redraw the same frame. Stepping on them as well would shorten the eight
    // ticks of the effect.
    if (!subframe_active() || machine()->subframeIndex == 0) {
        const u32 next = rd8(f) + 1u;
        wr8(f, static_cast<u8>(next == 3 ? 0 : next));
        wr16(c, static_cast<u16>(rd16(c) - 1));
    }
}

// Entry k belongs to WheelEffectCounters[k]. Entries 0 and 2 share one frame byte and 1 and 3 the
// other, and a new event does not reset it: after eight ticks from frame 0 the byte stands at 2,
// where the next effect on that side begins.
struct WheelEffect {
    u32 event;
    s32 x, z;
    Word<u8> frame;
    bool small;
    s32 angle;
};
// In the order of their events: the first with a running counter is drawn.
constexpr WheelEffect kWheelEffects[4] = {
    {0x40, 0x14872, -0x10000, race::WheelEffectFrames[0], true, 0x1000},
    {0x80, -0x14872, -0x10000, race::WheelEffectFrames[1], true, 0x7000},
    {0x100, 0x1620C, 0x13333, race::WheelEffectFrames[0], false, 0x1000},
    {0x200, -0x1620C, 0x13333, race::WheelEffectFrames[1], false, 0x7000},
};

} // namespace

void f_0601c3e4() {
    using namespace race;
    using C = race::CarRecord;
    const u32 v = rd32(ViewedCar);
    if (rd32(CameraMode) == 0 || rd32(CameraTargetMode) == 0) {
        // Contact bits raised in these views are dropped here, and running counters stand still
        // until the view changes.
        wr32(v + C::State, rd32(v + C::State) & ~CarState::ContactBits);
        return;
    }
    // An event bit is used up once: it sets its counter to 8 and is cleared without touching the
    // other state bits. The state is read again on each pass because the previous pass may have
    // changed it. A repeated event restarts its count.
    for (u32 k = 0; k < 4; ++k) {
        const u32 state = rd32(v + C::State);
        if ((state & kWheelEffects[k].event) == 0) continue;
        wr16(WheelEffectCounters[k], 8);
        wr32(v + C::State, state & ~kWheelEffects[k].event);
    }
    // Counters behind the first running one keep their value and wait. If events 0x40 and 0x200
    // arrive together, the first plays its eight ticks and the second follows with its full eight.
    for (u32 k = 0; k < 4; ++k) {
        const Word<u16> counter = WheelEffectCounters[k];
        if (rd16(counter) == 0) continue;
        const WheelEffect& e = kWheelEffects[k];
        draw_wheel_effect(e.x, e.z, e.frame, counter, e.small, e.angle);
        break;
    }
    if (rd32(CameraStartFlag) == 0) return; // the outside-view word
    // Once both timers are zero the cycle is reset, so the next skid or slide starts at frame 0.
    if (get16(v, C::SlideCounter) == 0 && get16(v, C::SkidTimer) == 0) {
        wr16(RearEffectFrame, 0);
        return;
    }
    const Table<s32> w = WheelOffsets[2];
    f_06027080();
    // The third wheel offset is the anchor: 0x3333 is taken off its second component, and its
    // third is negated and moved by -0xA000.
    f_060270f2(rd32(w[0]), as_u32(sub32(get(w[1]), 0x3333)), as_u32(sub32(-0xA000, get(w[2]))));
    f_060271a2(0x8000);
    const s32 frame = get(RearEffectFrame);
    draw_effect_model(as_u32(add32(get(RearEffectModels[as_u32(frame)]), 14)));
    // The frame runs 0, 1, 2, 3, 0 and must stay in that range, since it indexes RearEffectModels.
    // It advances on real ticks, not on in-between frames.
    if (is_real_tick()) wr16(RearEffectFrame, static_cast<u16>(frame + 1 == 4 ? 0 : frame + 1));
}

// ---- Logo ----

void f_0601c978() {
    wr32(LogoSequenceCount, 0);
    wr8(ForcedLevelFlag, 0);
    wr16(LogoBackColour, 0x77BD);
    zra2_display_off();
    // All the priorities go to 0 before loading starts, and the two that the logo uses are raised
    // again once colours and maps are in place.
    for (u32 mask : {0x100u, 4u, 8u, 16u, 32u, 1u}) f_06038bd4(mask, 0);
    end_plain_frame();
    f_0600a026();
    wr32(LogoCountdown, 300);
    wr32(LogoFadeStep, 0);
    wr32(TitleStartWord, 0);
    const u16 back = rd16(LogoBackColour);
    // Both palettes start as plain back colour, which hides the first picture during the opening
    // frames, when f_0601caee does no fade.
    for (u32 i = 0; i < 32; ++i) wr16(kFadeRamA + 2 * i, back);
    for (u32 i = 0; i < 32; ++i) wr16(kFadeRamB + 2 * i, back);
    f_0602766c(kColourRam, 0x0604880C, 64);
    f_06028654(0x25E70E40, 0x25E34000);
    f_06028654(0x25E7B168, 0x25E36BC0);
    draw_logo_maps(graphic(65), graphic(66));
    set_priorities(0, 1, 2, 0, 0);
    f_06036e90(0x25F00FFE, 1, LogoBackColour.addr);
    // The bit is added to the mask, so requests already waiting there are kept.
    wr32(frame::VblankRequestMask, rd32(frame::VblankRequestMask) | kDisplayOn);
    end_plain_frame();
}

void f_0601caee() {
    // The count drops before it is tested, so the first frame after set-up sees 299 and the last
    // sees 0.
    wr32(LogoCountdown, as_u32(sub32(logo_countdown(), 1)));
    const s32 c = logo_countdown();
    const u16 held = rd16(frame::PadBlock + frame::PadHeld);
    // The word records which picture was up: 1 above 192, 2 from 192 down to 91, 3 from 90 down.
    // The test for zero keeps the first choice.
    if ((held & kStart) != 0 && rd32(TitleStartWord) == 0)
        wr32(TitleStartWord, c > 192 ? 1 : c <= 90 ? 3 : 2);
    f_0601d12c();
    switch (rd32(TitleStartWord)) {
    case 0: break;
    case 1: fade_palettes(0x0604880C, 0x0604882C); break;
    case 2:
        // The second picture is loaded again here because START at a count of exactly 192 takes
        // the START branch below, and f_0601d014 is then not called.
        f_0602766c(kColourRam, 0x0604884C, 64);
        draw_logo_maps(graphic(67), graphic(68));
        wr32(LogoFadeStep, 0);
        fade_palettes(0x0604884C, 0x0604886C);
        break;
    case 3: fade_palettes(0x0605D17C, 0x0605D19C); break;
    default: break;
    }
    // START overrides the countdown. Otherwise counts 299 to 295 change nothing, 294 to 235 fade
    // the first picture in and 234 to 193 fade it out. The second loads at 192, fades in from 191
    // to 133 and out from 132 to 91. The third loads at 90, fades in from 89 to 31 and out from 30
    // to 1, and 0 leaves.
    if (rd32(TitleStartWord) != 0) {
        wr32(GameState, 2);
    } else if (c > 294) {
    } else if (c >= 235) {
        f_0601cdc0(1);
    } else if (c == 234 || c == 132 || c == 30) {
        // The fade-out needs its own 18 steps. Without this reset the step would still be past the
        // end from the fade-in and nothing would change.
        wr32(LogoFadeStep, 0);
        f_0601cdc0(0);
    } else if (c >= 193) {
        f_0601cdc0(0);
    } else if (c == 192) {
        f_0601d014();
    } else if (c >= 133) {
        f_0601cdc0(1);
    } else if (c >= 91) {
        f_0601cdc0(0);
    } else if (c == 90) {
        f_0601d074();
    } else if (c >= 31) {
        f_0601cdc0(1);
    } else if (c >= 1) {
        f_0601cdc0(0);
    } else {
        wr32(GameState, 2);
    }
    end_plain_frame();
}

void f_0601cdc0(u32 direction) {
    const u32 s = rd32(LogoFadeStep);
    if (s < kFadeSteps) {
        restore_port_stack scope;
        // The block copy takes console addresses, so the blended colours are built on the port
        // stack: 64 bytes for 32 colours, then three words for the channels.
        const u32 buffer = port_stack_alloc(64);
        const u32 channels = port_stack_alloc(12);
        const s32 p = rd16(LogoFadePercents[s]);
        for (u32 i = 0; i < 32; ++i) {
            const u32 colour = rd16(kColourRam + 2 * i);
            for (u32 k = 0; k < 3; ++k)
                wr32(channels + 4 * k,
                     as_u32(fade_channel(direction, p, static_cast<s32>(colour >> (5 * k) & 31))));
            // The channels are packed back at bits 0, 5 and 10. Three channels of 29 give 29 + 928
            // + 29696 = 0x77BD, the back colour.
            const u32 faded = rd32(channels) + rd32(channels + 4) * 32 + rd32(channels + 8) * 1024;
            wr16(buffer + 2 * i, static_cast<u16>(faded));
        }
        f_0602766c(kFadeRamA, buffer, 32);
        f_0602766c(kFadeRamB, buffer + 32, 32);
    }
    // The step goes on counting past 18. Later calls then skip the blend, and the palettes hold
    // their last colours until a caller resets the step.
    wr32(LogoFadeStep, s + 1);
}

void f_0601d014() {
    // This replaces the unfaded colours and the maps but not the two faded palettes, which the
    // fade from the next frame on rewrites. The step must return to 0 for that fade to run.
    f_0602766c(kColourRam, 0x0604884C, 64);
    draw_logo_maps(graphic(67), graphic(68));
    wr32(LogoFadeStep, 0);
}

void f_0601d074() {
    f_0602853e(kPlane1);
    f_0602766c(kColourRam, 0x0605D17C, 64);
    draw_logo_maps(graphic(181), graphic(182));
    wr32(LogoFadeStep, 0);
}

void f_0601d0bc(u32 colour, u32 red, u32 green, u32 blue) {
    // The three results are halfwords at console addresses. Bit 15 of the colour is ignored, so
    // 0x77BD gives 29 three times.
    wr16(red, static_cast<u16>(colour & 31));
    wr16(green, static_cast<u16>(colour >> 5 & 31));
    wr16(blue, static_cast<u16>(colour >> 10 & 31));
}

void f_0601d12c() {
    u32 n = rd32(LogoSequenceCount);
    const u16 w = rd16(frame::PadBlock + frame::PadNew);
    // n is the index of the press expected next, and the range test guards the 11-entry array. The
    // right button advances it even when others are pressed in the same frame, and frames with no
    // new press leave it alone. A wrong press returns to 0 and does not count as a new first
    // press: after X, X, X the sequence needs two more X.
    if (n <= 10 && (w & kSequence[n]) != 0)
        n += 1;
    else if (w != 0)
        n = 0;
    if (n == 11) {
        wr8(ForcedLevelFlag, 1);
        n = 0;
        post_sound_request(0xAE1146FF);
    }
    wr32(LogoSequenceCount, n);
}

// ---- Title ----

void f_0601d2dc() {
    zra2_display_off();
    set_priorities(0, 0, 0, 6, 7);
    f_0600a026();
    f_06028654(0x25E6F9C4, 0x25E17700);
    f_0602766c(0x25F00600, 0x0604842C, 64);
    f_0602766c(0x25F00660, 0x0604888C, 96);
    f_0602766c(kColourRam, 0x0604842C, 96);
    // Both maps must be unpacked before use: the second is drawn at once, while TitleMap is read
    // later by the strip copy and by the START branch.
    f_06028654(0x25E759EC, TitleMap);
    f_06028654(0x25E75DDC, TitleSecondMap);
    f_06028400(kPlane2, TitleSecondMap, 0, 0x1000);
    wr8(TitleSubState, 0);
    zra2_display_on();
}

void f_0601d3c0() {
    if (rd32(TitleStartWord) == 0 && (rd16(frame::PadBlock + frame::PadNew) & kStart) != 0) {
        const u16 h = rd16(frame::PadBlock + frame::PadHeld);
        // The whole held word must match, so one extra button spoils it. Both words contain the
        // START bit. The OR keeps unlock bits that were already set.
        if (h == 0x9C58) wr8(CarUnlockA, rd8(CarUnlockA) | 7);
        if (h == 0x6BA0) {
            wr8(CarUnlockA, rd8(CarUnlockA) | 7);
            wr8(CarUnlockB, rd8(CarUnlockB) | 7);
        }
        // START may come in the middle of the slide or wobble, so the scroll is zeroed and the
        // whole picture drawn. Sub-state 4 then already runs in this same call.
        title_scroll(0);
        f_06028400(kPlane3, TitleMap, 0, 0);
        wr32(ModeCountdown, 12);
        wr8(TitleSubState, 4);
        wr32(TitleStartWord, 1);
    }
    // The sub-state indexes a table of routine addresses with no range check, so it must stay
    // within 0 to 4.
    machine()->call(rd32(TitleSubStates[rd8(TitleSubState)]), 0, 0, 0);
}

void f_0601d478() {
    set(TitleStrip + MapCellBlock::Width, 2);
    // The slide is 16.16 fixed point: 0x1500000 is 336, or 21 steps of 16. The picture is 44 cells
    // wide, so column 42 is its last two-cell strip.
    wr32(TitleSlide, 0x1500000);
    title_scroll(rd32(TitleSlide));
    wr16(TitleStripColumn, 42);
    f_0601d57c(42);
    next_title_sub_state();
}

void f_0601d4a8() {
    // Each call moves the scroll by 16 and adds the strip to the left of the last one. After 21
    // calls the column and the slide reach 0 together.
    const u32 column = rd16(TitleStripColumn);
    if (column != 0) {
        wr32(TitleSlide, rd32(TitleSlide) - 0x100000);
        title_scroll(rd32(TitleSlide));
        wr16(TitleStripColumn, static_cast<u16>(column - 2));
        f_0601d57c(column - 2);
    } else {
        next_title_sub_state();
        // The slide goes on to -16 without being shown, which gives the wobble its starting size.
        wr32(TitleSlide, rd32(TitleSlide) - 0x100000);
    }
}

void f_0601d50c() {
    const s32 x = get(TitleSlide);
    if (x == 0) {
        next_title_sub_state();
        return;
    }
    if ((rd32(GameFrameCounter) & 1) != 0) {
        // Odd frames halve the offset and show it, and even frames show it mirrored. Signed
        // division rounds towards zero, so -1 becomes 0 and the wobble ends. An arithmetic shift
        // would stay at -1 for good.
        const s32 half = x / 2;
        wr32(TitleSlide, as_u32(half));
        title_scroll(as_u32(half));
    } else {
        title_scroll(as_u32(neg32(x)));
    }
}

void f_0601d546() {
    f_0600338c(rd32(ModeCountdown), 23);
}

void f_0601d568() {
    // The comparison is signed, so a countdown that has gone below zero also leaves.
    if (get(ModeCountdown) < 1) wr32(GameState, 6);
}

void f_0601d57c(u32 column) {
    for (u32 r = 0; r < 28; ++r) {
        // A picture row is 44 cells of 2 bytes, 88 in all, and a strip row is 4 bytes. Column 42
        // of row 1 is read at 84 + 88 = 172 and written at 4.
        const u32 from = TitleMap + MapCellBlock::Cells + 2 * column + 88 * r;
        const u32 to = TitleStrip + MapCellBlock::Cells + 4 * r;
        wr16(to, rd16(from));
        wr16(to + 2, rd16(from + 2));
    }
    // The strip goes to its own column of the plane, as a byte offset: column 42 gives 84. The
    // block is drawn with the width of 2 that f_0601d478 stored, so that routine must have run
    // first.
    f_06028400(kPlane3, TitleStrip, 2 * (column & 0x3F), 0);
}

uint32_t entry_0601c3e4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601c3e4>(r4, r5, r6, r7);
}
uint32_t entry_0601c978(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601c978>(r4, r5, r6, r7);
}
// This entry's address differs from that of the routine it runs, the logo's frame function.
uint32_t entry_0600890a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601caee>(r4, r5, r6, r7);
}
uint32_t entry_0601cdc0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601cdc0>(r4, r5, r6, r7);
}
// A second entry to the same fade step as entry_0601cdc0, with the direction in r4.
uint32_t entry_0601cefc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    f_0601cdc0(r4);
    (void)r5, (void)r6, (void)r7;
    return 0;
}
uint32_t entry_0601d014(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601d014>(r4, r5, r6, r7);
}
uint32_t entry_0601d074(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601d074>(r4, r5, r6, r7);
}
uint32_t entry_0601d0bc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601d0bc>(r4, r5, r6, r7);
}
uint32_t entry_0601d12c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601d12c>(r4, r5, r6, r7);
}
uint32_t entry_0601d2dc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601d2dc>(r4, r5, r6, r7);
}
uint32_t entry_0601d3c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601d3c0>(r4, r5, r6, r7);
}
uint32_t entry_0601d478(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601d478>(r4, r5, r6, r7);
}
uint32_t entry_0601d4a8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601d4a8>(r4, r5, r6, r7);
}
uint32_t entry_0601d50c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601d50c>(r4, r5, r6, r7);
}
uint32_t entry_0601d546(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601d546>(r4, r5, r6, r7);
}
uint32_t entry_0601d568(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601d568>(r4, r5, r6, r7);
}
uint32_t entry_0601d57c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601d57c>(r4, r5, r6, r7);
}

} // namespace kel::vtr
