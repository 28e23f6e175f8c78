// Module 0x06014A04..0x06015474: results sequence, results screen, after-race menu and
// leaving the race. The results run as task handlers that a spawner starts one after another
// from a step list of the game's data; leaving decides between the name entry and the save.
#include "port/modes/06014a04_results.h"

#include "port/compound_thunks.h"
#include "port/console_memory.h"
#include "port/core/06003000_main_loop.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/060170fc_tasks_and_extras.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/modes/06012f80_name_entry.h"
#include "port/modes/06018166_race_init.h"
#include "port/modes/0601ab8c_best_records.h"
#include "port/modes/0601fd74_car_scene.h"
#include "port/modes/modes_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"

#include <initializer_list>
#include <utility>

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

constexpr u32 kSprites = 0x100;
constexpr u32 kPlane1 = 4, kPlane3 = 12;
constexpr u32 kMenuFont = 96, kMarkFont = 144;
constexpr u16 kStart = 0x0800, kRight = 0x8000, kLeft = 0x4000, kC = 0x0200, kB = 0x0100;
constexpr u32 kLastSlot = 16; // slot 17 is never given a step

// The first byte of a slot is its handler number, and 0 marks the slot as free.
u32 slot_address(u32 slot) {
    return frame::TaskTable + frame::TaskSlotSize * slot;
}

void reset_tasks() {
    for (u32 i = 0; i < frame::TaskSlotCount; ++i) {
        f_060172e4(i);
        f_06017330(i);
    }
}

u16 step_counter() {
    return rd16(ResultsStepCounter);
}
void set_step_counter(u32 v) {
    wr16(ResultsStepCounter, static_cast<u16>(v));
}
// Signed, because f_06014f34 subtracts elapsed vertical blanks and may pass below 0.
s16 delay() {
    return get(ResultsKindDone);
}
void set_delay(s32 v) {
    wr16(ResultsKindDone, static_cast<u16>(as_u32(v)));
}
// Tests bit 0, while f_0601503a tests the whole word.
bool race_finished() {
    return (rd32(RaceFinished) & 1) != 0;
}

void priorities(std::initializer_list<std::pair<u32, u32>> list) {
    for (auto [layer, priority] : list) f_06038bd4(layer, priority);
}

// The location word counts in units of 8 bytes: 0x100 stands for address 0x25C00800.
u32 colour_table() {
    return 0x25C00000 + 8 * rd32(ColourTableLocation);
}

void frame_wait() {
    wr32(frame::CommandCopyFlag, 0);
    wr32(frame::FrameReady, 1);
    f_06026ce0();
}

// A map row is 128 bytes and a cell 2, so row 10, column 14 gives 1308, the offset at which
// f_0601503a draws the first mark.
u32 mark_offset() {
    return rd8(AfterRaceRow) * 128 + rd8(AfterRaceColumn) * 2;
}

} // namespace

// ---- Results sequence ----

void f_06014a04() {
    f_0602761e(colour_table() + 0x260, ResultsStartColours, 32);
    reset_tasks();
    wr32(RaceFinished, rd32(RaceFinished) | 1);
    set_step_counter(0);
    set_delay(1);
}

// Steps whose delay is 0 start at once, one after another, as long as a slot is free and
// the list has not ended: the end is tested again after each of them, so a list that ends
// on a step of delay 0 is never read past its end.
void f_06014f34() {
    // The list and its last index must be changed together. They are chosen anew on every call, so
    // the step counter is read against whichever list fits the current state.
    u32 list = ResultsStepListPlain, last = 35;
    const u32 state = rd32(GameState);
    if (state == 25 && race_finished()) {
        list = ResultsStepListFinished;
        last = 40;
    } else if (state == 21) {
        list = ResultsStepListGoalRun;
        last = 6;
    }
    auto ended = [&] { return step_counter() > last || step_counter() == ResultsStepDone; };
    if (ended()) return;
    // Time is counted in vertical blanks and not in calls: a delay of 10 with two blanks per frame
    // runs out on the fifth call.
    set_delay(sub32(delay(), as_s32(rd32(frame::VblanksLastFrame))));
    if (delay() > 0) return;
    do {
        u32 slot = 0;
        while (slot <= kLastSlot && rd8(slot_address(slot)) != 0) ++slot;
        // With no free slot the step is not used up; the counter stays and the next call tries
        // again.
        if (slot > kLastSlot) return;
        const u32 step = list + ResultsStep::Size * step_counter();
        const u8 handler = rd8(step + ResultsStep::Handler);
        wr8(slot_address(slot), handler);
        wr8(slot_address(slot) + ResultSlot::Param, rd8(step + ResultsStep::Param));
        set_delay(rd8(step + ResultsStep::Delay));
        set_step_counter(step_counter() + 1);
        // The end step is given a slot like any other, and the counter is then parked on the done
        // value, which keeps later calls from starting anything.
        if (handler == ResultsStepEnd) set_step_counter(ResultsStepDone);
    } while (delay() == 0 && !ended());
}

// Prepares planes, colours, pictures and the tile buffer, then resets the task slots and the step
// counter. Sprites are at priority 0 during the first part. ResultsHold selects between drawing
// the scene once more and clearing plane 1.
void f_06014a74() {
    priorities({{kSprites, 0}, {4, 1}, {8, 1}, {16, 2}, {32, 7}, {1, 0}});
    if (rd8(ResultsHold) != 0) {
        f_06020cf4();
        f_060078dc();
    } else {
        f_0602853e(kPlane1);
        f_06014884(8, 0, 0);
        f_06038bd4(16, 6);
        text_buffer_clear();
        f_060032d4();
    }
    f_06038bd4(kSprites, 4);
    f_0602853e(kPlane3);
    f_06014884(16, 0, 0);
    f_06014884(32, 0, 0);

    constexpr std::pair<u32, u32> colour_ram[] = {{0x06044A64, 0x25F00660},
                                                  {0x06044A84, 0x25F00680},
                                                  {0x06044AA4, 0x25F006A0},
                                                  {0x06044AC4, 0x25F006C0}};
    for (auto [source, dest] : colour_ram) f_0602761e(dest, source, 32);
    constexpr std::pair<u32, u32> colour_table_rows[] = {
        {0x06044AE4, 0x260}, {0x06044B24, 0x280}, {0x06044B04, 0x220}, {0x06044B44, 0x240}};
    for (auto [source, offset] : colour_table_rows) f_0602761e(colour_table() + offset, source, 32);
    constexpr std::pair<u32, u32> pictures[] = {{0x25E73B98, 0x25E17700},
                                                {0x25E74158, 0x25E189E0},
                                                {0x25E74AFC, 0x25E1AFA0},
                                                {0x25E75730, 0x25E1C980}};
    for (auto [source, dest] : pictures) f_06028654(source, dest);

    // Each row is two header words and 25 cells: 4 + 25 * 2 = 54 bytes. The cells are filled with
    // 0x0020, so the text starts blank.
    constexpr u32 kRowBytes = 54;
    for (u32 r = 0; r < 44; ++r) {
        const u32 row = frame::TileBuffer + kRowBytes * r;
        wr16(row, 1);
        wr16(row + 2, 25);
        for (u32 k = 0; k < 25; ++k) wr16(row + 4 + 2 * k, 0x0020);
    }

    reset_tasks();
    f_060173ac();

    wr8(ResultsStart, 0);
    set_step_counter(0);
    set_delay(1);
    f_060149cc();

    // Has to come after the counter was set to 0 above. For input source 2 after a finished race
    // the sequence enters at step 39, and the viewed car's place, best lap and total are taken
    // from the stored goal values.
    if (rd16(InputSource) == 2 && race_finished()) {
        set_step_counter(39);
        const u32 car = rd32(ViewedCar);
        wr32(car + FlowCar::Place, as_u32(sext8(rd8(GoalPlace))));
        wr32(car + FlowCar::BestLap, rd32(GoalBestLap));
        wr32(RaceTotal, rd32(GoalTotal));
    }
}

// Runs one results frame: the Start check first, then the spawner, the task handlers and the
// sprite colours. A skip sets the delay to 1, so the spawner can act on the new step in the same
// call.
void f_06014d2c() {
    if (rd8(ResultsStart) == 0 && (rd16(frame::PadBlock + frame::PadNew) & kStart) != 0) {
        const u32 c = step_counter();
        const u32 f = race_finished() ? 1 : 0;
        // A finished race uses a list whose matching steps lie one later, so the limit is 23 and
        // not 22. ResultsStart lets one press through; steps 0 to 3 ignore Start and leave it
        // unused.
        const u32 limit = 22 + f;
        if (c >= 12 && c < limit) {
            wr8(ResultsStart, 1);
            // From step 12 on, the tasks in slots 8 to 15 are dropped before jumping, so they do
            // not run on beside the later steps.
            for (u32 slot = 8; slot <= 15; ++slot) f_060172e4(slot);
            set_delay(1);
            if (f == 1)
                set_step_counter(c <= 20 ? 35 : 38);
            else
                set_step_counter(c <= 20 ? 32 : 34);
        } else if (c >= 4 && c < limit) {
            wr8(ResultsStart, 1);
            set_delay(1);
            // Steps 4 to 11 jump to a matching later step: step 4 goes to 22, or to 23 after a
            // finished race.
            set_step_counter(c + 18 + f);
        }
    }
    if (rd8(ResultsHold) != 0) f_06020cf4();
    f_06014f34();
    f_0601712c();

    const u32 t = rd32(ResultsSpriteTexture);
    for (u32 k = 0; k < 8; ++k) {
        const u32 w = rd32(slot_address(k) + ResultSlot::Tilt);
        // Tilts of exactly 0, half a turn and a full turn count as straight and take the other
        // colour.
        const bool turned = w != 0 && w != 0x8000 && w != 0x10000;
        wr16(TextureEntries + TextureEntry::Size * (t + k) + TextureEntry::Colour,
             turned ? 68 : 76);
        wr16(TextureEntries + TextureEntry::Size * (t + 6) + TextureEntry::Colour,
             turned ? 72 : 80);
    }
}

// ---- After-race menu ----

// Offered after a finished untimed race without rivals while the recorded inputs still leave
// room; a run too long to replay clears the playback word and leaves at once.
u32 f_0601503a(u32 slot) {
    if (rd8(RaceVariant) == 1 && rd32(RaceFinished) != 0 && rd32(frame::RaceKind) != 0) {
        if (rd32(RunIndex) < RecordedRunMenuLimit) {
            f_0602853e(kPlane3);
            text_buffer_clear();
            f_060032d4();
            f_060284ae(kPlane3, 800, kMenuFont, AfterRaceTexts);
            f_060284ae(kPlane3, 1310, kMenuFont, AfterRaceTexts + 8);
            f_060284ae(kPlane3, 1330, kMenuFont, AfterRaceTexts + 12);
            f_060284ae(kPlane3, 1308, kMarkFont, AfterRaceMark);
            // Applied to the caller's own slot, so the menu is laid out once; f_06015150 then
            // works from the four bytes set below.
            f_060172e4(slot);
            wr8(AfterRaceBlink, 0);
            wr8(AfterRaceColumn, 14);
            wr8(AfterRaceRow, 10);
            wr8(AfterRaceChoice, 0);
            return 0;
        }
        wr16(InputSource, 0);
    }
    f_06015338();
    return 0;
}

// Moves the mark, then handles the choice. Right is tested before left and C before B. Choice 0
// always goes with column 14 and choice 1 with column 24, and the two must be changed together.
void f_06015150() {
    const u16 pressed = rd16(frame::PadBlock + frame::PadNew);
    if ((pressed & kRight) != 0) {
        // The old mark is blanked before the column changes, because mark_offset reads the column.
        f_060284ae(kPlane3, mark_offset(), kMarkFont, AfterRaceBlank);
        wr8(AfterRaceChoice, 1);
        wr8(AfterRaceColumn, 24);
        wr8(AfterRaceBlink, 0);
    } else if ((pressed & kLeft) != 0) {
        f_060284ae(kPlane3, mark_offset(), kMarkFont, AfterRaceBlank);
        wr8(AfterRaceColumn, 14);
        wr8(AfterRaceChoice, 0);
        wr8(AfterRaceBlink, 0);
    }
    auto leave_without_replay = [] {
        wr16(InputSource, 0);
        wr16(ResultsStep, 0);
        wr32(RunIndex, 8);
        f_06015338();
    };
    if ((pressed & kC) != 0) {
        if (rd8(AfterRaceChoice) == 1) {
            leave_without_replay();
        } else {
            // These words are set before f_06015338, which skips f_0601ac7c when ResultsStep is
            // not 0.
            wr16(InputSource, 1);
            wr32(RaceRestartFlag, 1);
            wr16(ResultsStep, 1);
            wr32(RunIndex, 8);
            f_06015338();
            // Must stay after the call, because f_06015338 itself writes 30 or 26 to GameState.
            wr32(GameState, 14);
        }
    } else if ((pressed & kB) != 0) {
        leave_without_replay();
    }
    // The byte wraps after four frames: 64, 128 and 192 show the mark and 0 blanks it. Moving the
    // mark resets it to 0, so the new position shows at once.
    const u8 blink = static_cast<u8>(rd8(AfterRaceBlink) + 64);
    wr8(AfterRaceBlink, blink);
    f_060284ae(kPlane3, mark_offset(), kMarkFont, blink != 0 ? AfterRaceMark : AfterRaceBlank);
}

// ---- Leaving the race ----

void f_06015338() {
    f_06018e70();
    f_06038bd4(kSprites, 0);
    wr8(ResultsHold, 0);
    wr32(GameState, 30);

    f_0601abc6();
    if (rd8(RankingFlag) != 0 || rd8(LapFlag) != 0) {
        if (rd16(ResultsStep) == 0) f_0601ac7c();
        wr32(GameState, 26);
    }

    reset_tasks();
    priorities({{kSprites, 0}, {4, 1}, {16, 6}});
    // The display is turned off and a frame waited before the planes are cleared, so the clearing
    // is not seen. This routine does not set the display bit again itself.
    f_060149e0();
    frame_wait();
    wr16(frame::FirstCommandIndex, 3);
    for (int i = 0; i < 2; ++i) {
        f_06020cf4();
        f_060078dc();
    }
    f_0602853e(kPlane1);
    f_0602853e(kPlane3);
    text_buffer_clear();
    f_060032d4();
    wr32(frame::VblankRequestMask, rd32(frame::VblankRequestMask) | 4);
    frame_wait();
    priorities({{kSprites, 4}, {4, 0}});

    // The table holds machine addresses, one for each course, so CourseNumber must still be that
    // of the race being left.
    machine()->call(rd32(CourseLeaveRoutines[rd32(CourseNumber)]), 0, 0, 0);
}

uint32_t entry_06014a04(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06014a04>(r4, r5, r6, r7);
}
// Takes the spawner and f_0601712c, the pair that f_06014d2c also runs, but without the Start
// check.
uint32_t entry_06014a42(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06014a42<f_06014f34, f_0601712c>(r4, r5, r6, r7);
}
uint32_t entry_06014a74(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06014a74>(r4, r5, r6, r7);
}
uint32_t entry_06014d2c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06014d2c>(r4, r5, r6, r7);
}
uint32_t entry_06014f34(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06014f34>(r4, r5, r6, r7);
}
uint32_t entry_0601503a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601503a>(r4, r5, r6, r7);
}
uint32_t entry_06015150(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06015150>(r4, r5, r6, r7);
}
uint32_t entry_06015338(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06015338>(r4, r5, r6, r7);
}

} // namespace kel::vtr
