/*
 * Runs two repeatable experiments on a live game by capturing a snapshot, letting the game play
 * one way, throwing RestoreRun to rewind, and playing it another way. Both are small state
 * machines driven from the field hook: the start function moves phase from 0 to 1, and the
 * progress function collects results, advances the phase and throws. The phase is set before each
 * throw because run_after_restore reads it to choose the stepping mode for what follows.
 * Measurements pile up in the state objects; the tripletest turns them into tables in
 * tripletest_report, while the pacetest writes a row as each window closes.
 */
#include "app/tripletest.h"

#include "app/file_io.h"

#include "port/race/race_ram.h"
#include "vtr/machine.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

namespace kel::app {

namespace race = vtr::race;

namespace {

// Reads both words as signed and subtracts in 64 bits, so no pair can overflow: 0xFFFFFFFF against
// 1 is -1 - 1, giving 2.
uint64_t abs_difference(uint32_t a, uint32_t b) {
    const int64_t d = int64_t{static_cast<int32_t>(a)} - int64_t{static_cast<int32_t>(b)};
    return static_cast<uint64_t>(d < 0 ? -d : d);
}

bool at_frame_point(const vtr::Machine& m) {
    return m.framePoint == vtr::kFramePoint;
}

// Steps since mark, as a signed distance: negative after a restore took the
// counter back past the mark.
int64_t steps_since(const vtr::Machine& m, uint32_t mark) {
    // The unsigned subtraction wraps before the cast, so a counter of 5 against a mark of
    // 0xFFFFFFFE gives 7, and 10 against 12 gives -2.
    return static_cast<int32_t>(m.gameStepCounter - mark);
}

std::shared_ptr<const vtr::Snapshot> take_snapshot(const vtr::Machine& m) {
    return std::make_shared<const vtr::Snapshot>(vtr::capture_snapshot(m));
}

uint32_t previous_state(vtr::Machine& m) {
    return peek32(m, vtr::PreviousGameState.addr);
}

} // namespace

CarObject capture_car_object(vtr::Machine& machine, uint32_t address) {
    CarObject words{};
    for (uint32_t i = 0; i < kCarWords; ++i) words[i] = peek32(machine, address + 4 * i);
    return words;
}

// The player's car must stay at index 0, because tripletest_compare sorts its statistics into
// player and cpu by that position.
void tripletest_select(TripletestState& s, vtr::Machine& m) {
    s.cars.clear();
    const uint32_t player = peek32(m, vtr::ViewedCar.addr);
    s.cars.push_back(player);
    // The cap bounds the table walk whatever the RAM word holds.
    const uint32_t count = std::min<uint32_t>(peek32(m, race::CarCount.addr), 40);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t car = vtr::CarTable + vtr::CarRecord::Size * i;
        if (car != player && (peek32(m, car + race::CarRecord::State) & 0xE00000))
            s.cars.push_back(car); // drawn: one of the level-of-detail bits is set
    }
    // Kept parallel to cars: the copy at index c belongs to the car at index c, as do the later
    // fullCopies.
    s.startCopies.clear();
    for (uint32_t car : s.cars) s.startCopies.push_back(capture_car_object(m, car));
}

// While a sample is in progress this either ends the hook or throws, so tripletest_start is
// reached only in phase 0.
HookFlow tripletest_progress(TripletestState& s, vtr::Machine& m) {
    if (s.phase == 0) return HookFlow::go_on;
    if (!at_frame_point(m)) return HookFlow::end;
    // In thirds mode the second pass needs three counted steps to cover what the first pass did in
    // one; the other modes compare one step with one.
    const int64_t n = (s.mode == 0 && s.phase == 2) ? 3 : 1;
    if (steps_since(m, s.passStart) < n) return HookFlow::end;
    // The first pass's results must be copied out before the throw, since the restore rewinds the
    // RAM they are read from.
    if (s.phase == 1) {
        s.fullCopies.clear();
        for (uint32_t car : s.cars) s.fullCopies.push_back(capture_car_object(m, car));
        s.fullRam.assign(m.workRamHigh.begin(), m.workRamHigh.end());
        s.phase = 2;
        throw vtr::RestoreRun{s.snapshot};
    }
    // Both comparisons read the second pass from the live machine, so they have to run before the
    // final restore.
    tripletest_compare(s, m);
    tripletest_ram_compare(s, m);
    s.phase = 0;
    // The run resumes at the sample's start: the next sample waits `every`
    // steps from there, not from the end of the passes.
    s.lastSample = s.passStart;
    throw vtr::RestoreRun{s.snapshot};
}

HookFlow tripletest_start(TripletestState& s, vtr::Machine& m) {
    if (!s.enabled || s.phase != 0 || m.fieldCounter < s.startField || !at_frame_point(m) ||
        previous_state(m) != s.scene || steps_since(m, s.lastSample) < int64_t{s.every})
        return HookFlow::go_on;
    // The snapshot and both sets of start copies are taken before the stepping switches below
    // change, so they describe the same moment.
    s.snapshot = take_snapshot(m);
    tripletest_select(s, m);
    s.startRam.assign(m.workRamHigh.begin(), m.workRamHigh.end());
    s.passStart = s.lastSample = m.gameStepCounter;
    // In mode 2 the first pass runs with sub-frames off, so the "full" copies then hold the game's
    // own pace and the second pass supplies the full step.
    m.subframeOn = s.mode == 2 ? 0 : 1;
    m.fullStep = 1;
    m.subframeIndex = 2; // the next step begins at sub-frame 0
    s.phase = 1;
    return HookFlow::end;
}

void tripletest_compare(TripletestState& s, vtr::Machine& m) {
    ++s.points;
    for (size_t c = 0; c < s.cars.size() && c < s.fullCopies.size(); ++c) {
        WordStats& set = c == 0 ? s.player : s.cpu;
        const CarObject now = capture_car_object(m, s.cars[c]);
        for (uint32_t w = 0; w < kCarWords; ++w) {
            const uint32_t start = s.startCopies[c][w], full = s.fullCopies[c][w], t = now[w];
            if (s.mode != 0 && full != t) ++s.differingWords;
            // The largest difference takes in every word, even those too still to give a ratio
            // below.
            set.largest[w] = std::max(set.largest[w], abs_difference(full, t));
            const uint64_t moved = abs_difference(full, start);
            // Only words that moved at least 64 give a ratio, as a tiny divisor would swamp the
            // statistics. With start 1000, full 1300 and now 1100 the ratio is 200 / 300, about
            // 0.67; 0 means both passes agree.
            if (moved > 63)
                set.samples[w].push_back(
                    static_cast<float>(double(abs_difference(t, full)) / double(moved)));
        }
    }
}

void tripletest_ram_compare(TripletestState& s, vtr::Machine& m) {
    const size_t halfwords = m.workRamHigh.size() / 2;
    if (s.halfwordCounts.empty()) s.halfwordCounts.assign(halfwords, 0);
    if (s.startRam.size() != m.workRamHigh.size() || s.fullRam.size() != m.workRamHigh.size())
        return;
    auto half = [](const uint8_t* p, size_t h) {
        // Joins the bytes high first: 0x12, 0x34 becomes 0x1234.
        return static_cast<uint16_t>(p[2 * h] << 8 | p[2 * h + 1]);
    };
    const uint8_t* now = m.workRamHigh.data();
    for (size_t h = 0; h < halfwords; ++h) {
        const uint16_t start = half(s.startRam.data(), h), full = half(s.fullRam.data(), h),
                       t = half(now, h);
        bool counted;
        // Thirds mode counts halfwords that moved by the whole full-step amount in each third. The
        // casts keep this right across a wrap: start 0xFFFE, full 0x0001 and now 0x0007 are moves
        // of 3 and 9, so it counts. Unmoved halfwords are excluded because 0 equals 3 times 0.
        if (s.mode == 0)
            counted = full != start &&
                      static_cast<uint16_t>(t - start) == static_cast<uint16_t>(3 * (full - start));
        else
            counted = t != full;
        if (counted) ++s.halfwordCounts[h];
    }
}

bool tripletest_report(const TripletestState& s, const std::string& folder, std::string& failure) {
    failure.clear();
    std::ostringstream table;
    table << "set\toffset\tpoints\tmedian\tp90\tmax_abs\n";
    const std::pair<const char*, const WordStats*> sets[] = {{"player", &s.player},
                                                             {"cpu", &s.cpu}};
    std::vector<std::vector<std::pair<uint32_t, float>>> medians(2);
    for (size_t k = 0; k < 2; ++k) {
        const WordStats& set = *sets[k].second;
        for (uint32_t w = 0; w < kCarWords; ++w) {
            // Sorted as a copy, since the state is const and its samples stay in arrival order.
            std::vector<float> v = set.samples[w];
            if (v.empty()) continue;
            std::sort(v.begin(), v.end());
            const size_t count = v.size();
            // With 10 samples the median is v[5] and p90 is v[9]; an even count takes the upper
            // middle value, not an average.
            const float median = v[count / 2];
            const float p90 = v[std::min(count * 9 / 10, count - 1)];
            char row[160];
            std::snprintf(row, sizeof row, "%s\t+0x%x\t%zu\t%g\t%g\t%" PRIu64 "\n", sets[k].first,
                          4 * w, count, double(median), double(p90), set.largest[w]);
            table << row;
            medians[k].emplace_back(4 * w, median);
        }
    }
    for (size_t k = 0; k < 2; ++k) {
        auto& list = medians[k];
        // Equal medians are ordered by higher offset first, which keeps the output the same from
        // run to run.
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first > b.first;
        });
        std::printf("tripletest: %s words moved by a step, by median |thirds - full| / |full - "
                    "start| (largest):",
                    k == 0 ? "player" : "cpu cars");
        for (size_t i = 0; i < list.size() && i < 16; ++i)
            std::printf(" +0x%03x %.2f", list[i].first, double(list[i].second));
        std::printf("\n");
    }

    std::vector<std::pair<uint32_t, uint32_t>> rows; // address, count
    // The index becomes an address at two bytes per halfword, so index 0x10 is listed as
    // 0x06000020.
    for (size_t h = 0; h < s.halfwordCounts.size(); ++h)
        if (s.halfwordCounts[h] != 0)
            rows.emplace_back(0x06000000u + 2 * static_cast<uint32_t>(h), s.halfwordCounts[h]);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first > b.first;
    });
    write_file_atomic(folder + "/tripletest.tsv", table.str(), failure);
    std::ostringstream ram;
    ram << "address\tpoints\n";
    for (const auto& [address, count] : rows) {
        char row[40];
        std::snprintf(row, sizeof row, "%x\t%u\n", address, count);
        ram << row;
    }
    // The second table is attempted even if the first failed, and its separate error string keeps
    // the first message from being replaced.
    if (std::string error;
        !write_file_atomic(folder + "/tripletest_ram.tsv", ram.str(), error) && failure.empty())
        failure = error;
    std::printf("tripletest: %zu work RAM halfwords %s (most points first):", rows.size(),
                s.mode == 0 ? "moved 3x the full step" : "differ");
    for (size_t i = 0; i < rows.size() && i < 24; ++i)
        std::printf(" %08x:%u", rows[i].first, rows[i].second);
    // Stays empty in thirds mode, where differingWords is not counted and a verdict would mean
    // nothing.
    const char* objects = "";
    if (s.mode != 0)
        objects =
            s.differingWords != 0 ? " (objects: words DIFFER)" : " (objects: every word equal)";
    std::printf("\ntripletest: %" PRIu64 " points%s\n", s.points, objects);
    std::fflush(stdout);
    return failure.empty();
}

// Leaves walls at 0; pacetest_progress fills it from its own counter.
CarSample car_sample(vtr::Machine& m) {
    const uint32_t car = peek32(m, vtr::ViewedCar.addr);
    CarSample c;
    c.x = peek_s32(m, car + race::CarRecord::X);
    c.z = peek_s32(m, car + race::CarRecord::Z);
    c.speed = peek_s32(m, car + race::CarRecord::Speed);
    c.yaw = peek_s32(m, car + race::CarRecord::Yaw);
    c.segment = peek_s32(m, car + vtr::CarRecord::Segment);
    return c;
}

void pacetest_row(PacetestState& s) {
    const CarSample &S = s.start, &A = s.first, &B = s.second;
    // The first run's displacement is the reference direction. The second run's displacement is
    // projected on it for along, and the signed cross product gives across. With dz 100, dx 0, ez
    // 90 and ex 10, along is 90, across is -10 and pace is 0.9.
    const double dz = A.z - S.z, dx = A.x - S.x;
    const double dist = std::sqrt(dz * dz + dx * dx);
    const double ez = B.z - S.z, ex = B.x - S.x;
    double along = 0, across = 0, pace = 0;
    // A car that did not move in the first run has no direction, so the three values stay 0
    // instead of dividing by zero.
    if (dist != 0) {
        along = (ez * dz + ex * dx) / dist;
        across = (ez * dx - ex * dz) / dist;
        pace = along / dist;
    }
    // Keeps the low 16 bits as a signed turn, so going from 0xFFF0 to 0x0010 reads as 32 and not
    // as a near-full turn back.
    auto turn = [&](int32_t yaw) {
        return static_cast<int>(
            static_cast<int16_t>(static_cast<uint32_t>(yaw) - static_cast<uint32_t>(S.yaw)));
    };
    if (s.file) {
        std::fprintf(s.file.get(),
                     "%" PRIu64 "\t%u\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\t%.6f\t%.0f\t%u\t%u\t%d\t%d\n",
                     s.windowStartField, static_cast<uint32_t>(S.segment), S.speed, dist, along,
                     A.speed, B.speed, pace, across, static_cast<uint32_t>(A.walls),
                     static_cast<uint32_t>(B.walls), turn(A.yaw), turn(B.yaw));
        std::fflush(s.file.get());
    }
    // Counted even without an output file, because the trace uses this number as its window index
    // and limit.
    ++s.windowsWritten;
}

void pacetest_start(PacetestState& s, vtr::Machine& m) {
    if (!s.enabled || s.phase != 0 || m.fieldCounter < s.startField || !at_frame_point(m) ||
        previous_state(m) != s.scene || steps_since(m, s.last) < int64_t{s.ticks})
        return;
    s.startSnapshot = take_snapshot(m);
    s.start = car_sample(m);
    s.windowStartField = m.fieldCounter;
    // The restore rewinds the step counter to this value, so both passes measure their length from
    // the same windowStart.
    s.last = s.windowStart = m.gameStepCounter;
    s.recordedPads.clear();
    s.replayPad = m.pads.words[0];
    s.wallCounter = 0;
    s.phase = 1;
}

HookFlow pacetest_progress(PacetestState& s, vtr::Machine& m) {
    if (s.phase == 0) return HookFlow::go_on;
    if (at_frame_point(m)) {
        // The sub-frame pass counts three steps for each original one: 60 ticks need 180. With
        // zero set, the second pass repeats the first at the same length.
        const int64_t n = (s.phase == 2 && !s.zero) ? 3 * int64_t{s.ticks} : int64_t{s.ticks};
        const bool scene = previous_state(m) == s.scene;
        // Leaving the scene closes a pass early; if that happens in the second pass, no row is
        // written.
        if (int64_t{m.gameStepCounter - s.windowStart} >= n || !scene) {
            if (s.phase == 1) {
                s.first = car_sample(m);
                s.first.walls = s.wallCounter;
                // The run continues from here once the replay is over, so the window's own-pace
                // play is kept and only the replay is undone.
                s.afterSnapshot = take_snapshot(m);
                // Makes the next window due at once after that restore: a window ending at step
                // 1060 with 60 ticks sets last to 1000, and 1060 - 1000 meets the test in
                // pacetest_start.
                s.last = m.gameStepCounter - s.ticks;
                s.wallCounter = 0;
                s.phase = 2;
                throw vtr::RestoreRun{s.startSnapshot};
            }
            s.second = car_sample(m);
            s.second.walls = s.wallCounter;
            if (scene) pacetest_row(s);
            s.phase = 0;
            throw vtr::RestoreRun{s.afterSnapshot};
        }
    }
    // Adds one for each hook call with contact, so a long scrape counts many times.
    if (car_touches_wall(m, peek32(m, vtr::ViewedCar.addr))) ++s.wallCounter;
    if (s.phase == 2) {
        // A field with no recording holds the last replayed word.
        const auto it =
            s.recordedPads.find(static_cast<uint32_t>(m.fieldCounter - s.windowStartField));
        if (it != s.recordedPads.end()) s.replayPad = it->second;
        m.pads.words[0] = s.replayPad;
    }
    if (s.traceFile && at_frame_point(m) && s.windowsWritten < s.traceWindows) {
        std::FILE* f = s.traceFile.get();
        std::fprintf(f, "%" PRIu64 "\t%d\t%u\t%" PRIu64 "\t%04x", s.windowsWritten, s.phase,
                     m.gameStepCounter - s.windowStart, m.fieldCounter, unsigned{m.pads.words[0]});
        const uint32_t car = peek32(m, vtr::ViewedCar.addr);
        for (uint32_t offset : s.traceOffsets) std::fprintf(f, "\t%d", peek_s32(m, car + offset));
        std::fprintf(f, "\tsub%d\n", int{m.subframeIndex});
    }
    // The replay ends the hook here so that the pad word just set stands; the first pass goes on,
    // as pacetest_pads still has to record.
    return s.phase == 2 ? HookFlow::end : HookFlow::go_on;
}

void pacetest_pads(PacetestState& s, vtr::Machine& m) {
    if (s.phase != 1) return;
    const uint64_t field = m.fieldCounter - s.windowStartField;
    // With padReleaseFields at 10, fields 0 to 9 get 0 and padWord applies from field 10.
    if (s.padOption) m.pads.words[0] = field < s.padReleaseFields ? 0 : s.padWord;
    // Recorded after the override, so the replay repeats the word actually used.
    s.recordedPads[static_cast<uint32_t>(field)] = m.pads.words[0];
}

void run_after_restore(TripletestState& triple, PacetestState& pace, AutodriveState& driver,
                       vtr::Machine& m) {
    // An enabled pacetest takes over completely; the tripletest settings below are then not
    // applied.
    if (pace.enabled) {
        m.fullStep = 0;
        if (pace.phase == 2 && !pace.zero) {
            m.subframeOn = 1;
            m.subframeIndex = 2;
        } else {
            m.subframeOn = 0;
        }
        if (pace.phase == 2) {
            // The map is ordered, so its first entry is the earliest field. It is used only if it
            // is field 0; otherwise the restored machine's own pad word starts the replay.
            if (!pace.recordedPads.empty() && pace.recordedPads.begin()->first == 0)
                pace.replayPad = pace.recordedPads.begin()->second;
            else
                pace.replayPad = m.pads.words[0];
            m.pads.words[0] = pace.replayPad;
        } else {
            // Outside the replay the automatic driver chooses the pad again, and the restored word
            // stays when it returns false.
            uint16_t word = 0;
            if (autodrive_step(driver, m, word)) m.pads.words[0] = word;
        }
        return;
    }
    if (triple.enabled && triple.phase == 2) {
        m.subframeOn = 1;
        m.subframeIndex = 2;
        // Thirds mode clears fullStep so the second pass runs in sub-frames; the other two modes
        // make it a full step.
        m.fullStep = triple.mode != 0 ? 1 : 0;
    } else {
        m.fullStep = 0;
    }
}

} // namespace kel::app
