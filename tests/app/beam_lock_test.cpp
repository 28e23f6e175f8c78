// The CRT beam lock on a scripted display whose flips come at a fixed period:
// 60, 119.88, 120 and 144 Hz, a display off its mode's rate, one that never
// blocks, stalls, episodes, the sound rate and the end report.
#include "app/beam_lock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace kel::app {
namespace {

// A swap chain that takes one present per refresh: a wait blocks until the
// next flip of a display with the given period.
struct Display : BeamHost {
    double period;
    int64_t t = 1'000'000;
    bool blocks = true;
    int presents = 0, redraws = 0;
    std::vector<BeamRefresh> beams;
    std::vector<float> crt;
    std::vector<double> speeds;
    std::vector<int64_t> sleeps;
    bool stopped = false;
    int hdr = 0;
    int waits = 0;
    std::map<int, int64_t> delayBeforeWait; // wait number (from 1) -> time lost before it

    explicit Display(double hz) : period(1e9 / hz) {}
    bool waitFrameLatency(int64_t& after, bool& blocked) override {
        if (auto it = delayBeforeWait.find(++waits); it != delayBeforeWait.end()) t += it->second;
        if (!blocks) {
            after = t;
            blocked = false;
            return true;
        }
        auto j = int64_t(std::floor(double(t) / period)) + 1;
        while (std::llround(double(j) * period) <= t) ++j;
        t = std::llround(double(j) * period);
        after = t;
        blocked = true;
        return true;
    }
    void setBeam(const BeamRefresh& r) override { beams.push_back(r); }
    bool presentFrame() override {
        ++presents;
        return true;
    }
    bool redrawBeam(const BeamRefresh& r) override {
        beams.push_back(r);
        ++redraws;
        return true;
    }
    void setCrtRefreshes(float r) override { crt.push_back(r); }
    int hdrOutput() override { return hdr; }
    void setSoundSpeed(double s) override { speeds.push_back(s); }
    int32_t audioQueued() override { return 3; }
    void beamStopped() override { stopped = true; }
    int64_t now() override { return t; }
    void sleepUntil(int64_t u) override {
        sleeps.push_back(u);
        if (u > t) t = u;
    }
};

struct BeamRun {
    std::vector<FrameLogRow> rows;
    std::string out, err;
};

// Fields 1..count (while the beam runs), the game taking game_ns after each;
// extra(field) adds time before that field.
template <typename Extra>
BeamRun run(BeamLock& beam, Display& d, uint64_t count, Extra extra, int64_t game_ns = 2'000'000) {
    BeamRun r;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (uint64_t f = 1; f <= count && beam.running(); ++f) {
        d.t += extra(f);
        FrameLogRow row;
        row.field = f;
        beam.field(f, d.t, row, d);
        r.rows.push_back(row);
        d.t += game_ns;
    }
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

BeamRun run(BeamLock& beam, Display& d, uint64_t count) {
    return run(beam, d, count, [](uint64_t) { return int64_t(0); });
}

TEST(BeamLock, A60HzDisplayHasTooFewRefreshesAndTurnsTheBeamOff) {
    Display d(60);
    BeamLock beam;
    beam.start(60, d);
    const BeamRun r = run(beam, d, 400);
    EXPECT_FALSE(beam.running());
    EXPECT_EQ(r.err, "play: crt_beam off: the display flips at 60.000 Hz (mode 60.000 Hz): under 2 "
                     "refreshes a field (120 Hz or more needed)\n");
    EXPECT_TRUE(d.stopped);
    EXPECT_EQ(d.crt.back(), 0.0f);
    EXPECT_EQ(beam.offField(), r.rows.size());
    EXPECT_GE(r.rows.size(), 120u);
    EXPECT_LT(r.rows.size(), 130u);
}

TEST(BeamLock, RatesNearTwoRefreshesAFieldLockAtTwo) {
    struct Case {
        double hz;
        const char* line;
        double rate;
    };
    const Case cases[] = {
        {119.88,
         "play: crt beam: 119.880 Hz (mode 119.880 Hz), 2.0000 refreshes a field: locked at 2 a "
         "field (sound rate 1.00000 until measured)\n",
         1.0},
        {120.0,
         "play: crt beam: 120.000 Hz (mode 120.000 Hz), 2.0020 refreshes a field: locked at 2 a "
         "field (sound rate 1.00100 until measured)\n",
         1.001},
    };
    for (const Case& c : cases) {
        Display d(c.hz);
        BeamLock beam;
        beam.start(c.hz, d);
        const BeamRun r = run(beam, d, 300);
        EXPECT_TRUE(beam.running()) << c.hz << r.err;
        EXPECT_EQ(r.out, c.line);
        EXPECT_EQ(beam.lockedRefreshes(), 2);
        EXPECT_EQ(beam.refreshesPerField(), 2.0);
        EXPECT_NEAR(beam.soundRate(), c.rate, 1e-6);
        EXPECT_EQ(d.crt.back(), 2.0f);
        // Once locked, every field shows exactly two refreshes, the second half a field on.
        for (size_t i = 200; i < r.rows.size(); ++i) {
            EXPECT_EQ(r.rows[i].presents, 2) << i;
            EXPECT_EQ(r.rows[i].lock, 2);
            EXPECT_EQ(r.rows[i].missed, 0);
            EXPECT_EQ(r.rows[i].phase, 0.0);
            EXPECT_EQ(r.rows[i].audio_q, 3);
        }
        EXPECT_EQ(d.beams.back().phase, 1.0f);
        EXPECT_EQ(d.beams.back().span, 1.0f);
        EXPECT_EQ(beam.missedTotal(), 0u);
    }
}

TEST(BeamLock, A144HzDisplayRunsTheFractionalClock) {
    Display d(144);
    BeamLock beam;
    beam.start(144, d);
    const BeamRun r = run(beam, d, 500);
    EXPECT_TRUE(beam.running()) << r.err;
    EXPECT_EQ(r.out, "play: crt beam: 144.000 Hz (mode 144.000 Hz), 2.4024 refreshes a field: not "
                     "locked, 2.4024 refreshes a field is 20.1% from 2, over the 0.3% bound: the "
                     "fractional clock\n");
    EXPECT_EQ(beam.lockedRefreshes(), 0);
    int twos = 0, threes = 0;
    for (size_t i = 200; i < 450; ++i) {
        const int p = r.rows[i].presents;
        EXPECT_TRUE(p == 2 || p == 3) << i << " " << p;
        (p == 2 ? twos : threes) += 1;
    }
    EXPECT_NEAR(double(2 * twos + 3 * threes) / 250.0, 2.4024, 0.01);
    EXPECT_GT(beam.longFields(), 0u);
    EXPECT_TRUE(d.speeds.empty()); // no sound trim without a lock
}

TEST(BeamLock, FlipsOffTheModesRateTurnTheBeamOff) {
    Display d(120 * 1.01);
    BeamLock beam;
    beam.start(120, d);
    const BeamRun r = run(beam, d, 300);
    EXPECT_FALSE(beam.running());
    EXPECT_EQ(r.err, "play: crt_beam off: the display flips at 121.200 Hz (mode 120.000 Hz): not "
                     "the mode's rate (vsync off?)\n");
}

TEST(BeamLock, ADisplayThatNeverBlocksIsHeldToTheFieldRateThenTurnedOff) {
    Display d(120);
    d.blocks = false;
    BeamLock beam;
    beam.start(120, d);
    const BeamRun r = run(beam, d, 700);
    EXPECT_EQ(r.rows.size(), 600u);
    EXPECT_EQ(r.err, "play: crt_beam off: the display does not pace the presents (no flip seen)\n");
    EXPECT_EQ(beam.offField(), 600u);
    ASSERT_EQ(d.sleeps.size(), 599u); // the last field turned it off before its wait
    EXPECT_EQ(d.sleeps[0], 1'000'000 + 16'683'333);
    EXPECT_EQ(r.rows[0].spin_ns, 0);
}

TEST(BeamLock, AStallRestartsTheClockAndAShortGapOnlyCountsIt) {
    // Locked at 119.88 Hz: one game hold of 150 ms at field 300.
    {
        Display d(119.88);
        BeamLock beam;
        beam.start(119.88, d);
        const BeamRun r = run(beam, d, 400, [](uint64_t f) { return f == 300 ? 150'000'000 : 0; });
        EXPECT_TRUE(beam.running()) << r.err;
        EXPECT_EQ(beam.stalls(), 1u);
        ASSERT_EQ(beam.episodes().size(), 1u);
        EXPECT_EQ(beam.episodes()[0].field, 300u);
        EXPECT_TRUE(beam.episodes()[0].stall);
        EXPECT_EQ(beam.episodes()[0].missed, 18); // 19 refreshes between the flips, one presented
        EXPECT_TRUE(r.rows[299].resync);
        EXPECT_TRUE(r.rows[299].restart);
        EXPECT_EQ(r.rows[299].presents, 2);
        EXPECT_EQ(r.rows[300].presents, 2);
    }
    // The fractional clock at 144 Hz: a 30 ms gap is a stall without a restart.
    {
        Display d(144);
        BeamLock beam;
        beam.start(144, d);
        const BeamRun r = run(beam, d, 400, [](uint64_t f) { return f == 300 ? 28'000'000 : 0; });
        EXPECT_EQ(beam.stalls(), 1u);
        ASSERT_EQ(beam.episodes().size(), 1u);
        EXPECT_FALSE(beam.episodes()[0].stall);
        EXPECT_GT(r.rows[299].missed, 0);
        EXPECT_FALSE(r.rows[299].restart);
        EXPECT_FALSE(r.rows[299].resync);
        EXPECT_EQ(beam.fieldsRestarted(), 0u);
        EXPECT_EQ(r.rows[299].span, 5.0); // the missed refreshes go into the next span
        // The clock catches up with a field of no refresh, which is not held
        // a field long, so that no further refresh is missed.
        EXPECT_EQ(r.rows[300].presents, 0);
        EXPECT_EQ(r.rows[301].missed, 0);
        EXPECT_EQ(beam.missedTotal(), 4u);
    }
}

TEST(BeamLock, ALockedFieldOneRefreshLateStartsLate) {
    Display d(119.88);
    BeamLock beam;
    beam.start(119.88, d);
    // The game takes one refresh longer before field 300.
    const BeamRun r = run(beam, d, 400, [](uint64_t f) { return f == 300 ? 8'400'000 : 0; });
    EXPECT_TRUE(beam.running()) << r.err;
    EXPECT_EQ(r.rows[299].missed, 1);
    EXPECT_EQ(beam.fieldsRestarted(), 0u);
    EXPECT_EQ(beam.stalls(), 0u);
    EXPECT_EQ(beam.missedTotal(), 1u);
}

TEST(BeamLock, TwoMissedRefreshesRestartALockedClockUnlessTheFieldBeganOnItsBoundary) {
    // Lost before a field's first refresh: the clock starts again at B.
    {
        Display d(119.88);
        BeamLock beam;
        beam.start(119.88, d);
        const BeamRun r = run(beam, d, 400, [](uint64_t f) { return f == 300 ? 20'000'000 : 0; });
        EXPECT_EQ(r.rows[299].missed, 2);
        EXPECT_TRUE(r.rows[299].restart);
        EXPECT_EQ(beam.fieldsRestarted(), 1u);
        EXPECT_EQ(beam.stalls(), 1u); // three refreshes are just over one and a half fields
        EXPECT_FALSE(r.rows[299].resync);
        EXPECT_EQ(r.rows[300].presents, 2);
    }
    // Lost between the two refreshes of a field that began on its boundary: forgiven.
    {
        Display d(119.88);
        BeamLock beam;
        beam.start(119.88, d);
        run(beam, d, 299);
        d.delayBeforeWait[d.waits + 2] = 20'000'000;
        const BeamRun r = run(beam, d, 1);
        EXPECT_EQ(r.rows[0].missed, 2);
        EXPECT_EQ(r.rows[0].phase, 0.0);
        EXPECT_FALSE(r.rows[0].restart);
        EXPECT_EQ(beam.fieldsRestarted(), 0u);
        EXPECT_EQ(beam.missedTotal(), 2u);
    }
}

TEST(BeamLock, TheSoundRateIsClamped) {
    Display d(120);
    BeamLock beam;
    beam.setSoundRate(60.06 * kFieldNs / 1e9, d);
    EXPECT_NEAR(beam.soundRate(), 1.002, 0.0001);
    beam.setSoundRate(60.5 * kFieldNs / 1e9, d);
    EXPECT_EQ(beam.soundRate(), 1.003);
    beam.setSoundRate(0.5, d);
    EXPECT_EQ(beam.soundRate(), 0.997);
    beam.setSoundRate(0.5, d); // unchanged: not handed on again
    EXPECT_EQ(d.speeds.size(), 3u);
}

TEST(BeamLock, TheReportAfterAMeasuredLockedRun) {
    Display d(119.88);
    BeamLock beam;
    beam.start(119.88, d);
    const BeamRun r = run(beam, d, 1850);
    EXPECT_TRUE(beam.running()) << r.err;
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1),
              "play: crt beam: 59.9400 fields a second against 119.880 refreshes a second: sound "
              "rate 1.00000\n");
    EXPECT_EQ(beam.report(),
              "play: crt beam: 119.880 Hz measured (mode 119.880 Hz), 2.0000 refreshes a field; "
              "1850 fields, 3699 refreshes presented, missed refreshes 0, stalls 0, 3-refresh "
              "fields 60\n"
              "play: crt beam lock: locked at 2 refreshes a field (fields started a refresh late "
              "0); output SDR; sound rate 1.00000, measured 59.9400 fields/s against 119.880 "
              "refreshes/s over 1200 fields, set at field 1800\n"
              "play: crt beam episodes 0 (fields started again 0):\n");
}

TEST(BeamLock, TheReportOfABeamTurnedOffKeepsThirtyTwoEpisodes) {
    Display d(60);
    BeamLock beam;
    beam.start(60, d);
    EXPECT_EQ(beam.report(), ""); // no field counted yet
    for (int i = 1; i <= 33; ++i) beam.noteEpisode(uint64_t(i), i % 3, i == 2);
    run(beam, d, 400);
    const std::string report = beam.report();
    EXPECT_NE(report.find("play: crt beam lock: fractional (no start check); output unknown; "
                          "sound rate 1.00000 (not measured); beam off at field 121\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("2-refresh fields"), std::string::npos);
    EXPECT_NE(
        report.find("play: crt beam episodes 33 (fields started again 0): 1:1 2:2(stall) 3:0"),
        std::string::npos);
    EXPECT_EQ(report.substr(report.size() - 17), " 32:2 ... 1 more\n");
}

TEST(BeamLock, AfterTheMenuTheClockStartsAgainAtTheNextField) {
    Display d(119.88);
    BeamLock beam;
    beam.start(119.88, d);
    run(beam, d, 200);
    beam.afterMenu();
    d.t += 2'000'000'000; // two seconds in the menu
    const BeamRun r = run(beam, d, 5);
    EXPECT_TRUE(beam.running());
    EXPECT_EQ(beam.stalls(), 0u); // the gap before the first flip is not one
    EXPECT_EQ(r.rows[0].presents, 2);
    EXPECT_EQ(r.rows[0].phase, 0.0);
}

} // namespace
} // namespace kel::app
