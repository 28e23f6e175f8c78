// Pacing with a scripted clock: the first field, the deadline grid and its
// resync, the present wait (sleep, spin, missed) and the present lead.
#include "app/pacing.h"

#include "app/frame_log.h"

#include <gtest/gtest.h>

namespace kel::app {
namespace {

constexpr int64_t ms = 1'000'000;

struct ScriptedClock : PaceClock {
    int64_t t = 0;
    int64_t pauseStep = 50'000;
    std::vector<int64_t> sleeps;
    int pauses = 0;
    int64_t now() override { return t; }
    void sleepUntil(int64_t until) override {
        sleeps.push_back(until);
        if (until > t) t = until;
    }
    void pause() override {
        ++pauses;
        t += pauseStep;
    }
};

TEST(FieldPacer, TheFirstFieldPresentsAtOnceAndItsDeadlineIsOnePeriodAfterTheBase) {
    ScriptedClock clock;
    FieldPacer pacer;
    FrameLogRow row;
    clock.t = 3 * ms;
    pacer.waitForPresent(clock, row);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(clock.pauses, 0);
    EXPECT_EQ(row.missed, 0);
    EXPECT_EQ(pacer.waitForDeadline(clock, row), 16'683'333);
    EXPECT_EQ(clock.sleeps, std::vector<int64_t>{16'683'333});
    EXPECT_FALSE(row.resync);
    // The grid is base + n × 50,050,000 / 3 without drift.
    for (int n = 2; n <= 600; ++n) pacer.waitForDeadline(clock, row);
    EXPECT_EQ(pacer.lastDeadline(), 10'010'000'000);
    // After a restart (the settings menu) the next field presents at once again.
    pacer.restart(clock.t);
    clock.sleeps.clear();
    pacer.waitForPresent(clock, row);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(pacer.waitForDeadline(clock, row), 10'010'000'000 + 16'683'333);
}

TEST(FieldPacer, MoreThan100MsBehindRestartsTheGridAt99ItIsKept) {
    ScriptedClock clock;
    FieldPacer pacer;
    FrameLogRow row;
    pacer.waitForDeadline(clock, row); // deadline 1 at 16,683,333
    // Field 2's deadline is 33,366,666; now is 99 ms past it: kept, no sleep.
    clock.t = 33'366'666 + 99 * ms;
    clock.sleeps.clear();
    EXPECT_EQ(pacer.waitForDeadline(clock, row), 33'366'666);
    EXPECT_FALSE(row.resync);
    EXPECT_TRUE(clock.sleeps.empty());
    // The following fields catch up without sleeping, then sleep again.
    int caught = 0;
    while (pacer.waitForDeadline(clock, row) < clock.t) ++caught;
    EXPECT_EQ(caught, 5);
    // Now 100 ms and one nanosecond late: the grid restarts at now.
    clock.t = field_deadline(0, 9) + 100 * ms + 1;
    FrameLogRow late;
    const int64_t now = clock.t;
    EXPECT_EQ(pacer.waitForDeadline(clock, late), now);
    EXPECT_TRUE(late.resync);
    FrameLogRow next;
    EXPECT_EQ(pacer.waitForDeadline(clock, next), now + 16'683'333);
    EXPECT_FALSE(next.resync);
}

TEST(FieldPacer, ThePresentSleepsToHalfAMillisecondBeforeItsTargetThenSpins) {
    ScriptedClock clock;
    FieldPacer pacer;
    FrameLogRow first;
    pacer.waitForDeadline(clock, first); // last deadline 16,683,333
    const int64_t last = pacer.lastDeadline();
    struct Case {
        int64_t at;  // now, after the last deadline
        bool sleeps; // sleeps to 0.5 ms before the target
        int32_t missed;
    } cases[] = {
        {2 * ms, true, 0},      // 4 ms to wait
        {5'600'000, false, 0},  // 0.4 ms left: spin only
        {6 * ms, false, 0},     // exactly on the target
        {6 * ms + 1, false, 1}, // past it: no wait
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        FieldPacer p = pacer;
        clock.t = last + c.at;
        clock.sleeps.clear();
        FrameLogRow row;
        p.waitForPresent(clock, row);
        EXPECT_EQ(row.missed, c.missed);
        EXPECT_EQ(clock.sleeps.size(), c.sleeps ? 1u : 0u);
        if (c.sleeps) {
            EXPECT_EQ(clock.sleeps[0], last + 6 * ms - 500'000);
        }
        if (c.missed == 0) {
            EXPECT_GE(clock.t, last + 6 * ms);
            EXPECT_EQ(row.spin_ns, clock.t - (last + c.at));
        } else {
            EXPECT_EQ(clock.t, last + c.at);
            EXPECT_EQ(row.spin_ns, 0);
        }
    }
}

TEST(PresentLead, FollowsTheCostsEvery240Fields) {
    PresentLead lead;
    auto feed = [&](int64_t cost, int times = 240) {
        for (int i = 0; i < times; ++i) lead.noteCost(cost);
    };
    feed(4 * ms);
    EXPECT_EQ(lead.lead(), 6 * ms); // 4 + 1 below the floor of 6
    feed(9 * ms, 239);
    EXPECT_EQ(lead.lead(), 6 * ms); // not re-evaluated before the ring wraps
    feed(9 * ms, 1);
    EXPECT_EQ(lead.lead(), 10 * ms); // a rise is followed at once
    feed(7'500'000);
    EXPECT_EQ(lead.lead(), 10 * ms); // 8.5 ms is less than 2 ms lower: ignored
    feed(4 * ms);
    EXPECT_EQ(lead.lead(), 6 * ms);
    // Costs above 13 ms never enter the ring; 13 ms itself does (and the lead stops at 13).
    feed(13 * ms + 1, 1000);
    EXPECT_EQ(lead.lead(), 6 * ms);
    feed(13 * ms);
    EXPECT_EQ(lead.lead(), 13 * ms);
}

TEST(PresentLead, UsesThe236thSmallestCost) {
    PresentLead lead;
    // 235 cheap fields and 5 expensive ones: the 236th smallest is an expensive one.
    for (int i = 0; i < 235; ++i) lead.noteCost(1 * ms);
    for (int i = 0; i < 5; ++i) lead.noteCost(8 * ms);
    EXPECT_EQ(lead.lead(), 9 * ms);
    PresentLead fewer;
    for (int i = 0; i < 236; ++i) fewer.noteCost(1 * ms);
    for (int i = 0; i < 4; ++i) fewer.noteCost(8 * ms);
    EXPECT_EQ(fewer.lead(), 6 * ms);
}

} // namespace
} // namespace kel::app
