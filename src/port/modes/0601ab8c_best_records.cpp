// Module 0x0601AB8C..0x0601B074: the best records after a race. Times are hundredths of a
// second; totals compare unsigned, best laps signed (0 and below: no lap time). The attract
// records window opens over the demo race and shows four pages of the ranking, five rows
// each, sliding its window shut between pages.
#include "port/modes/0601ab8c_best_records.h"

#include "port/console_memory.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/modes/0601b074_records_screen.h"
#include "port/modes/modes_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

u32 course() {
    return rd32(CourseNumber);
}
u32 mode() {
    return rd32(ModeIndex);
}
u32 race_kind() {
    return rd32(frame::RaceKind);
}
bool race_finished() {
    return rd32(RaceFinished) != 0;
}
s32 goal_best_lap() {
    return as_s32(rd32(GoalBestLap));
}
// 0 < lap < time, signed.
bool beats(s32 lap, u32 time) {
    // A stored time of 0 can't be beaten, because no lap is both above 0 and below it. An equal
    // lap doesn't count as a new record.
    return lap > 0 && lap < as_s32(time);
}
u32 entry_total(u32 table, u32 n) {
    return rd32(table + RankingEntry::Size * n + RankingEntry::Total);
}

} // namespace

u32 ranking_table(u32 course, u32 mode) {
    // Each course has three modes and each course and mode pair has two table addresses; this
    // takes the first of the two. Course 2, mode 1 gives index 2 * (6 + 1) = 14.
    return rd32(RankingList[2 * (3 * course + mode)]);
}

u32 record_block(u32 course, u32 kind) {
    // kind must be 0 or 1: a 2 would land on the next course's first block.
    return rd32(RecordBlockList[2 * course + kind]);
}

void f_0601ab8c() {
    // The best total depends on course and mode alone, while the best lap below also depends on
    // the race kind.
    wr32(HudBestTotal, rd32(BestTotals[3 * course() + mode()]));
    wr32(HudBestLap, rd32(record_block(course(), race_kind()) + RecordBlock::BestLap));
}

u32 f_0601adb0() {
    const u32 kind = race_kind();
    const u32 b = record_block(course(), kind);
    // Kind 0 leaves here with nothing written; its records are stored by f_0601ac7c.
    if (kind == 0) return 0;
    if (beats(goal_best_lap(), rd32(b + RecordBlock::BestLap)))
        wr32(b + RecordBlock::BestLap, rd32(FirstCarBestLap));
    const Word<u32> s = BestTotals[3 * course() + mode()];
    // The lap record above doesn't need a finished race, but the total does, since RaceTotal only
    // counts once the race is complete. A tie keeps the old value.
    if (rd32(RaceTotal) < rd32(s) && race_finished()) wr32(s, rd32(RaceTotal));
    return 0;
}

u32 f_0601abc6() {
    // Flags and pointers are cleared first, so the early return below can't leave a result from
    // the previous race. This must run before f_0601ac7c: it would wipe the pointers set there,
    // and once the new lap is stored the comparison here would no longer see a record.
    wr8(RankingFlag, 0);
    wr8(LapFlag, 0);
    wr32(RankingEntryPtr, 0);
    wr32(LapBlockPtr, 0);
    f_0601adb0();
    if (beats(goal_best_lap(), rd32(record_block(course(), 0) + RecordBlock::BestLap)))
        wr8(LapFlag, 1);
    if (!race_finished()) return 0;
    // The ranking is kept in ascending order, so comparing with the last entry is enough to know
    // whether the total gets in. Only the flag is set here; the entry is inserted by f_0601ac7c,
    // which repeats the test.
    if (rd32(RaceTotal) < entry_total(ranking_table(course(), mode()), RankingEntries - 1))
        wr8(RankingFlag, 1);
    return 0;
}

u32 f_0601ae2c() {
    // Codes 10 and up mean the alternate vehicle, and 12 more marks mirror. Car choice 3 with the
    // mirror flag gives 15. The rows of the records screen take the code apart in the same way.
    u32 code = rd8(AlternateVehicle) != 0 ? 10 + rd32(TransmissionChoice) : rd32(CarChoice);
    if (rd8(MirrorFlag) != 0) code += 12;
    return code;
}

// A total equal to an existing one goes below it; the old 20th entry is lost.
u32 f_0601ac7c() {
    const u32 t = ranking_table(course(), mode());
    const u32 b = record_block(course(), 0);
    const u32 total = rd32(RaceTotal);
    if (!(total < entry_total(t, RankingEntries - 1)) || !race_finished()) {
        wr32(RankingEntryPtr, 0);
    } else {
        u32 n = RankingEntries - 1;
        // Entries move down one place from the bottom up, so none is overwritten before it has
        // been copied. If the total beats only places 17 to 19, 18 goes to 19, 17 goes to 18, and
        // n stops at 17. The n > 0 test comes first because n - 1 would wrap at 0.
        while (n > 0 && total < entry_total(t, n - 1)) {
            for (u32 i = 0; i < RankingEntry::Size; ++i)
                wr8(t + RankingEntry::Size * n + i, rd8(t + RankingEntry::Size * (n - 1) + i));
            --n;
        }
        const u32 e = t + RankingEntry::Size * n;
        wr32(e + RankingEntry::Total, total);
        wr8(e + RankingEntry::Car, static_cast<u8>(f_0601ae2c()));
        wr8(e + RankingEntry::ReverseLap, rd8(ReverseLapFlag));
        wr8(e + RankingEntry::Kind, static_cast<u8>(race_kind()));
        // A zero name makes the records screen leave the name blank. RankingEntryPtr then gives
        // the address of the new entry.
        wr32(e + RankingEntry::Name, 0);
        wr32(RankingEntryPtr, e);
        // The place counts from 0. It keeps its old value when nothing is inserted, so it means
        // something only while RankingEntryPtr is not 0.
        wr8(RankingPlace, static_cast<u8>(n));
    }
    if (beats(goal_best_lap(), rd32(b + RecordBlock::BestLap))) {
        wr32(b + RecordBlock::BestLap, as_u32(goal_best_lap()));
        wr32(LapBlockPtr, b);
    } else {
        wr32(LapBlockPtr, 0);
    }
    return 0;
}

// ---- Attract records window ----

namespace {

constexpr u32 kWindowTop = 48, kWindowBottom = 167;

void records_window(u32 top) {
    // Only the top edge varies: the window closes downwards towards the fixed bottom line.
    f_06039100(0, 48, 48, 0, 1, top, 352, kWindowBottom);
}
void window_step_to(u32 step, u32 timer) {
    wr8(RecordsWindowTimer, static_cast<u8>(timer));
    wr8(RecordsWindowStep, static_cast<u8>(step));
}

} // namespace

void f_0601ae80() {
    wr8(RecordsWindowRow, 0);
    wr8(RecordsWindowTimer, 40);
    wr8(RecordsWindowStep, 0);
    f_0602766c(0x25F006C0, 0x0604866C, 96);
    f_0602766c(0x25F00180, 0x060485CC, 32);
    // 384 bytes is 0x180, so this block ends just where the one written at 0x25F00180 begins.
    f_0602766c(0x25F00000, 0x0604996C, 384);
}

void f_0601aeb6() {
    if (!is_real_tick()) return;
    const u32 step = rd8(RecordsWindowStep);
    // The first page is drawn at step 1, straight after opening, and waits at step 2. The later
    // pages wait between opening and drawing (steps 6, 11, 16) and start closing on the tick after
    // they are drawn.
    switch (step) {
    case 0:
    case 5:
    case 10:
    case 15:
        wr32(RecordsWindowTop, kWindowTop);
        records_window(kWindowTop);
        f_0601b0d8();
        window_step_to(step + 1, 20);
        break;
    case 1:
    case 7:
    case 12:
    case 17: {
        const u32 entry = GraphicTable + GraphicEntry::Size * 47;
        f_06028400(8, rd32(entry + GraphicEntry::Block), 150,
                   rd32(entry + GraphicEntry::Cell) + 0xC000);
        f_0601b09a(course(), mode(), rd8(RecordsWindowRow));
        // The row goes 0, 5, 10, 15 over the four pages, and f_0601ae80 sets it back to 0.
        wr8(RecordsWindowRow, static_cast<u8>(rd8(RecordsWindowRow) + 5));
        window_step_to(step + 1, 10);
        break;
    }
    case 3:
    case 8:
    case 13:
    case 18: {
        records_window(rd32(RecordsWindowTop));
        // The window is set with the old top before the top moves by 2. From 48 it takes 60 real
        // ticks to reach 168, the first value not below 167.
        const u32 top = rd32(RecordsWindowTop) + 2;
        wr32(RecordsWindowTop, top);
        if (top >= kWindowBottom) window_step_to(step + 1, 40);
        break;
    }
    case 20:
        // This step doesn't advance, so the closing text is drawn again on each real tick until
        // the step is set anew.
        f_0601b0d8();
        f_060284ae(8, 150, 96, RecordsWindowText);
        f_060284ae(8, 406, 96, RecordsWindowText);
        break;
    case 21: break;
    default: {
        // The waits: the step advances when the timer is 0, and the timer counts on (u8).
        const u8 timer = rd8(RecordsWindowTimer);
        // A timer of 20 holds the step for 21 ticks, as the tick that reads 0 still counts. The
        // decrement then wraps to 255, but the step after a wait doesn't read the timer, and a new
        // value is set before the next wait.
        if (timer == 0) wr8(RecordsWindowStep, static_cast<u8>(step + 1));
        wr8(RecordsWindowTimer, static_cast<u8>(timer - 1));
        break;
    }
    }
}

// The entry functions share one signature with four register arguments. forward serves the
// functions without a result and forward_result those that return one.
uint32_t entry_0601ab8c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601ab8c>(r4, r5, r6, r7);
}
uint32_t entry_0601abc6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601abc6>(r4, r5, r6, r7);
}
uint32_t entry_0601ac7c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601ac7c>(r4, r5, r6, r7);
}
uint32_t entry_0601adb0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601adb0>(r4, r5, r6, r7);
}
uint32_t entry_0601ae2c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0601ae2c>(r4, r5, r6, r7);
}
uint32_t entry_0601ae80(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601ae80>(r4, r5, r6, r7);
}
uint32_t entry_0601aeb6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601aeb6>(r4, r5, r6, r7);
}

} // namespace kel::vtr
