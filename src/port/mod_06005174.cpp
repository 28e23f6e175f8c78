// Module 0x06005174..0x06005DD4: pad block, view matrix, camera paths, race HUD fields.
#include "port/mod_06005174.h"

#include "port/compound_thunks.h"
#include "port/console_memory.h"
#include "port/mod_0601d5f4.h"
#include "port/mod_060280c4.h"
#include "port/mod_06039250.h"
#include "port/thunks.h"
#include "port/work_ram.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;

// ---- Pad block ----

void f_06005174() {
    for (u32 k = 0; k < 8; ++k) wr16(frame::PadBlock + 2 * k, 0);
}

void f_06005198() {
    using namespace frame;
    Machine& m = *machine();
    restore_port_stack guard;
    // The four-byte slot receives the address of the peripheral records; the guard declared before
    // it covers the allocation on exit.
    const u32 slot = port_stack_alloc(4);
    f_06039808(slot);
    // In sub-frame mode the second step hands over the records the first has just made,
    // so a press shows at the V-blank in which the machine first holds it.
    if (m.subframeOn != 0 && m.fullStep == 0) f_06039808(slot);
    const u32 records = rd32(slot);
    // The first V-blank of a frame replaces the stored buttons and later ones are ORed in, so a
    // short press is not lost: 0x0100 followed by 0 stays 0x0100.
    const bool first = rd32(VblanksThisFrame) == 1;
    for (u32 port = 0; port < 2; ++port) {
        const u32 r = records + PeripheralRecordSize * port;
        const u32 pad = PadBlock + PadPortStride * port;
        // The records hold 0 for a pressed button, so the words are inverted and a set bit means
        // pressed from here on.
        const u16 held = static_cast<u16>(~rd16(r + 0));
        const u16 pressed = static_cast<u16>(~rd16(r + 8));
        // Steering is outside the first-V-blank test: the newest sample replaces the old one, as
        // ORing positions together would give a meaningless value.
        wr16(pad + PadSteering, static_cast<u16>(~rd16(r + 2)));
        if (first) {
            wr16(pad + PadKind, rd8(r + 16));
            wr16(pad + PadHeld, held);
            wr16(pad + PadNew, pressed);
        } else {
            wr16(pad + PadHeld, static_cast<u16>(rd16(pad + PadHeld) | held));
            wr16(pad + PadNew, static_cast<u16>(rd16(pad + PadNew) | pressed));
        }
    }
}

// ---- Race HUD fields ----

namespace {

constexpr u32 HudPlane = 8;
constexpr s32 LongestTime = 599999; // 99 minutes 59.99 seconds

// Graphic g8 (byte offset of its GraphicTable entry) as a block of map cells.
void put_hud_block(u32 g8, u32 offset, u32 extra) {
    // Entries are eight bytes, so g8 = 32 selects graphic 4. The extra value is added to the cell
    // number in the entry.
    const u32 entry = GraphicTable + g8;
    f_06028400(HudPlane, rd32(entry), offset, rd32(entry + 4) + extra);
}

// Only the upper end is limited; a negative time passes through unchanged.
s32 capped_time(s32 t) {
    return t > LongestTime ? LongestTime : t;
}

void draw_time(u32 offset, u32 font, s32 t) {
    f_060284ae(HudPlane, offset, font, f_06005dd4(t));
}

} // namespace

// Times are in hundredths of a second. Digits are stored plus one, which leaves 0 free for the
// closing cell, and a zero in the tens of minutes becomes 11. For 12345, or 2:03.45, the cells are
// 11, 3, 12, 1, 4, 13, 5, 6, 0. The buffer is shared, so a result must be used before the next
// call.
u32 f_06005dd4(s32 t) {
    const s32 q6 = div32(t, 600000), q5 = div32(t, 60000), q4 = div32(t, 6000);
    const s32 q3 = div32(t, 1000), q2 = div32(t, 100), q1 = div32(t, 10);
    const s32 tens_of_minutes = sub32(q5, mul32(q6, 10));
    wr8(race::TimeCells + 0, tens_of_minutes == 0 ? 11u : as_u32(tens_of_minutes + 1));
    wr8(race::TimeCells + 1, as_u32(sub32(q4, mul32(q5, 10)) + 1));
    wr8(race::TimeCells + 2, 12);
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
        // Each row is filled from 256 bytes further on, two map rows of 128 bytes. The rows must
        // go upwards: row 152 reads row 408 before row 408 is itself overwritten.
        for (u32 row : {152u, 280u, 408u, 536u, 664u, 792u})
            for (u32 i = 0; i < 21; ++i) wr16(map + row + 2 * i, rd16(map + row + 256 + 2 * i));
        f_060284ae(HudPlane, 792, 96, race::HudCompactText);
    }
    // The compact offsets are 256 less than the normal ones, matching the two-row move above; the
    // fields in f_06005ae8 follow the same rule.
    if ((rd32(race::TransmissionChoice) & 1) == 0) put_hud_block(40, compact ? 690 : 946, 0);
    const u32 laps = rd32(race::LapsToRun);
    // From ten laps on, the value passed is 12 whatever the count, so 10 and 25 laps look the
    // same.
    f_06028430(HudPlane, 272, 0, laps >= 10 ? 12 : laps);
    if (rd32(frame::RaceKind) == 0) f_06028430(HudPlane, 334, 48, rd32(race::CarCount));
    if (rd32(modes::SpeedUnits) == 0) put_hud_block(48, compact ? 556 : 812, 0x1000);
}

void f_06005ae8() {
    using race::CarRecord;
    const u32 car = rd32(ViewedCar);
    const bool compact = rd8(modes::RaceVariant) != 0;
    const u32 laps_done = rd32(car + CarRecord::LapsDone);
    // Once the last lap is done nothing is drawn here, so the field keeps the final lap number.
    if (laps_done + 1 <= rd32(race::LapsToRun)) f_06028430(HudPlane, 264, 12, laps_done + 1);
    u32 speed = rd32(car + CarRecord::DisplaySpeed);
    // 40730 / 65536 is about 0.6215, and the shift drops the fraction: 200 km/h gives 124.
    if (rd32(modes::SpeedUnits) == 0) speed = (speed * 40730u) >> 16; // km/h to mph
    f_06028430(HudPlane, compact ? 544 : 800, 36, speed);
    if (rd32(frame::RaceKind) == 0)
        f_06028430(HudPlane, 322, 48, rd32(car + CarRecord::Position) + 1);
    const u32 gear_field =
        (rd32(race::TransmissionChoice) & 1) == 0 ? CarRecord::Gear : CarRecord::RequestedGear;
    // The gear is a signed 16-bit value shown plus one, so a stored 0 appears as 1 and -1 as 0.
    f_06028430(HudPlane, compact ? 566 : 822, 108, as_u32(sext16(rd16(car + gear_field)) + 1));
    if (compact) return;

    const s32 left = as_s32(rd32(modes::TimeLeft));
    // Bit 17 of the mask stands for state 17, so the countdown beeps run in that state only.
    if ((rd32(GameStateMask) & 0x20000u) != 0) {
        // The beep fields are armed only when the value is exactly 120; the branch below starts
        // under it, so this pass still draws the number.
        if (left == 120) {
            wr32(race::BeepPeriod, 60);
            wr32(race::BeepCountdown, 8);
        }
        if (left < 120) {
            const s32 period = as_s32(rd32(race::BeepPeriod));
            if (is_real_tick()) {
                const s32 countdown = sub32(as_s32(rd32(race::BeepCountdown)), 1);
                wr32(race::BeepCountdown, as_u32(countdown));
                if (countdown == 0) {
                    post_sound_request(0xAE1114FFu);
                    // The period shrinks by 3 per beep down to 8, and the countdown is an eighth
                    // of it plus one. From 60 the next period is 57 and the countdown 8; at the
                    // floor the countdown is 2, so the beeps come faster.
                    const s32 next = period - 3 < 8 ? 8 : period - 3;
                    wr32(race::BeepPeriod, as_u32(next));
                    wr32(race::BeepCountdown, as_u32(asr32(next, 3) + 1));
                    f_060284ae(HudPlane, 166, 96, race::HudBeepText);
                    return;
                }
            } else if (as_s32(rd32(race::BeepCountdown)) == asr32(period, 3) + 1) {
                // Between real ticks the countdown still equals the value reloaded at the beep, so
                // the text stays up until the next real tick instead of flickering.
                f_060284ae(HudPlane, 166, 96, race::HudBeepText);
                return;
            }
        }
    }
    // Twenty units make one displayed second, rounded down: 120 shows 6 and 19 shows 0.
    const s32 shown = div32(left, 20);
    f_06028430(HudPlane, 166, 24, as_u32(shown > 999 ? 999 : shown));
}

void f_06005c98() {
    using race::CarRecord;
    const u32 car = rd32(ViewedCar);
    const u32 laps_done = rd32(car + CarRecord::LapsDone);
    const u32 laps = rd32(race::LapsToRun);
    // The index stops at the last lap, so a finished race does not point beyond it.
    const u32 end = laps_done < laps - 1 ? laps_done : laps - 1;
    if (rd32(race::LapDisplayTimer) != 40) {
        if (laps_done == laps) return;
        // The list has eight rows. From the eighth lap on, the running lap stays in the bottom
        // one: index 9 is drawn in row 7 as lap 10.
        const u32 row = end < 7 ? end : 7;
        // Race time advances in twentieths of a second, so times 5 gives the hundredths in which
        // the lap start is kept.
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
    // With a last index of 9 this draws indices 2 to 9, numbered 3 to 10, from the top row down.
    for (s32 j = last - 7 < 0 ? 0 : last - 7; j <= last; ++j, offset += 128) {
        const s32 t = capped_time(as_s32(rd32(race::LapTimes + 4 * as_u32(j))));
        draw_time(offset + 4, t == best ? 84 : 72, t);
        f_06028430(HudPlane, offset, 60, as_u32(j) + 1);
    }
}

void f_06005928() {
    using race::CarRecord;
    const s32 timer = as_s32(rd32(race::LapDisplayTimer));
    if (timer < 1) return;
    // The timer falls on real ticks only, so the flash keeps its speed when sub-frames add passes.
    const s32 now = is_real_tick() ? timer - 1 : timer;
    if (now != timer) wr32(race::LapDisplayTimer, as_u32(now));
    const u32 car = rd32(ViewedCar);
    // The timer has already been stored, so it runs down even when nothing is drawn.
    if (rd32(car + CarRecord::LapsDone) == 0 || rd32(modes::RaceEvent) != 0) return;
    // Bit 1 gives two ticks shown and two erased: 39 and 38 draw, 37 and 36 erase. The count ends
    // on 1 and 0, which leaves the area erased.
    if ((as_u32(now) & 2) != 0) {
        const s32 t = capped_time(as_s32(rd32(car + CarRecord::LastLapTime)));
        put_hud_block(t == as_s32(rd32(car + CarRecord::BestLap)) ? 192 : 200, 1444, 0x7000);
        draw_time(1564, 120, t);
    } else {
        f_060283e0(HudPlane, 1444, 0x5000, race::HudLapFlashErase);
        f_060284ae(HudPlane, 1564, 144, race::HudBlankText);
    }
}

void f_06005a22() {
    const s32 blink = as_s32(rd32(race::MessageBlink));
    if (blink <= 0) return;
    const s32 now = is_real_tick() ? blink - 1 : blink;
    if (now != blink) wr32(race::MessageBlink, as_u32(now));
    // Bit 0 alternates on each real tick, and the final 0 takes the erase branch, so no message is
    // left behind.
    if ((as_u32(now) & 1) != 0) {
        const bool compact = rd8(modes::RaceVariant) != 0;
        // While the lap timer runs, the message moves up two rows, from 1436 to 1180, because the
        // lap flash uses the row at 1444.
        put_hud_block(compact ? 1408 : 264, rd32(race::LapDisplayTimer) != 0 ? 1180 : 1436, 0x5000);
    } else {
        // Both positions are erased, since the lap timer may have started or ended after the
        // message was drawn.
        f_060284ae(HudPlane, 1180, 144, race::HudBlankText);
        f_060284ae(HudPlane, 1436, 144, race::HudBlankText);
    }
}

uint32_t entry_06005174(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_06005174();
    return 0;
}
uint32_t entry_06005198(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06005198>(r4, r5, r6, r7);
}

uint32_t entry_06005788(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_06005788();
    return 0;
}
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
// This uses forward_result because the caller needs the returned address of the time cells.
uint32_t entry_06005dd4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06005dd4>(r4, r5, r6, r7);
}

} // namespace kel::vtr
