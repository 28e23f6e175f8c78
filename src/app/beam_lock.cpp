/*
 * Keeps a clock counted in display refreshes and corrects it by the times the display flips.
 * field() moves the field's start pos_ on by R_ refreshes and presents until the refresh at
 * boundary B_ no longer fits; before each present countRefresh turns the gap between flips into
 * missed refreshes, which passRefresh adds to B_. lockCheck then picks a whole or fractional R_,
 * trims the sound speed or ends the beam through off. start() must come first, and afterMenu()
 * after a pause, so that the pause is not taken for a gap.
 */
#include "app/beam_lock.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace kel::app {
namespace {

constexpr double kUnknownPeriodNs = 4166666.6666666665; // 240 Hz
constexpr int64_t kStallNs = 100'000'000;
constexpr int64_t kShortGapNs = 25'025'000; // one and a half fields
constexpr int64_t kFieldHoldNs = 16'683'333;
// The median is renewed at multiples of 60 intervals, so this count must be at least 60 for the
// check to find one.
constexpr uint64_t kCheckIntervals = 120;
constexpr uint64_t kNoFlipFields = 600;
constexpr uint64_t kWindowFirst = 600; // the 2 % rule's fields: 600 .. 1199
constexpr uint64_t kWindowEnd = 1200;
constexpr uint64_t kRateFields = 1200;
constexpr double kLockBound = 0.003;
constexpr double kSoundRateMin = 0.997, kSoundRateMax = 1.003;

std::string format(const char* f, ...) {
    char buffer[512];
    va_list args;
    va_start(args, f);
    std::vsnprintf(buffer, sizeof buffer, f, args);
    va_end(args);
    return buffer;
}

// Rounds halves away from zero.
int64_t round_away(double v) {
    return int64_t(std::llround(v));
}

const char* output_name(int hdr) {
    return hdr == 0 ? "SDR" : hdr == 1 ? "HDR" : "unknown";
}

} // namespace

// An unknown rate leaves modePeriod_ at 0, which the later checks take as no mode to compare with,
// while R_ uses the assumed period: 16683333.33 / 4166666.67 = 4.004.
void BeamLock::start(double refresh_hz, BeamHost& host) {
    requested_ = true;
    modePeriod_ = refresh_hz > 0 ? 1e9 / refresh_hz : 0;
    R_ = kFieldNs / (modePeriod_ > 0 ? modePeriod_ : kUnknownPeriodNs);
    running_ = true;
    crtRefreshes_ = float(R_);
    ring_.fill(0);
    host.setCrtRefreshes(crtRefreshes_);
}

// Moves the boundary past one refresh and those missed before it: with m_ = 1 the span is 2 and B_
// grows by 2. A null out moves the clock but leaves the row alone. The phase is negative when B_
// lags behind pos_ on the fractional clock.
void BeamLock::passRefresh(FrameLogRow& row, BeamRefresh* out) {
    const double d = B_ - pos_;
    const int32_t s = m_ + 1;
    B_ += s;
    m_ = 0;
    const bool wasLate = late_;
    late_ = false;
    const auto index = int32_t(uint32_t(refreshIndex_));
    ++refreshIndex_;
    ++k_;
    if (k_ == int32_t(R_) + 1) ++longFields_;
    if (out) {
        lastPhase_ = d;
        if (row.span == 0) row.phase = d;
        row.span = std::max(row.span, double(s));
        *out = {float(d), float(s), uint8_t(wasLate ? 1 : 0), index};
    }
}

void BeamLock::restartClock(FrameLogRow* row) {
    // The field starts over at the next boundary, so a restart within a field gives it a full set
    // of refreshes from there.
    pos_ = B_;
    m_ = 0;
    k_ = 0;
    late_ = false;
    restartHappened_ = true;
    if (row) row->restart = true;
}

void BeamLock::field(uint64_t field, int64_t field_start, FrameLogRow& row, BeamHost& host) {
    currentField_ = field;
    flipSeen_ = false;
    blocked_ = 0;
    firstFlip_ = -1;
    if (restartNext_) {
        pos_ = B_;
        restartNext_ = false;
    } else {
        pos_ += R_;
    }
    // Locked at 4, a field at 8 that misses one refresh before its last, at 11, leaves B_ at 13,
    // past the next start of 12; that next field then begins at 13. The fractional clock keeps its
    // start and passes fewer refreshes instead.
    if (locked_ && pos_ < B_) {
        pos_ = B_;
        ++lateFields_;
    }
    ++fields_;
    k_ = 0;
    restartHappened_ = false;

    // A refresh belongs to the field when it ends within it. At 4.004 the spare 0.004 adds up to a
    // fifth refresh in the 250th field, and the small tolerance keeps rounding from pushing that
    // one out.
    const auto fits = [&] { return B_ + 1 <= pos_ + R_ + 1e-9; };
    bool presented = false;
    const bool tried = fits();
    if (tried) {
        // Counting comes first: it sets the missed and late marks that passRefresh hands to the
        // picture and then clears.
        countRefresh(row, host);
        BeamRefresh refresh;
        passRefresh(row, &refresh);
        host.setBeam(refresh);
        presented = host.presentFrame();
    }
    // The new picture is presented once and the further refreshes redraw it. If a present fails,
    // the rest of the field is passed without pictures so that the clock still reaches its end.
    if (presented) {
        ++presents_;
        row.presents = 1;
        while (fits()) {
            countRefresh(row, host);
            BeamRefresh refresh;
            passRefresh(row, &refresh);
            if (!host.redrawBeam(refresh)) break;
            ++presents_;
            ++row.presents;
        }
    }
    while (fits()) passRefresh(row, nullptr);

    row.spin_ns = blocked_;
    row.lock = n_;
    row.restart = restartHappened_;
    row.audio_q = host.audioQueued();
    lockCheck(row, host);
    // A display that never blocks a present must not run the game faster
    // than 59.94 fields a second. A field with no refresh of its own (the
    // fractional clock catching up after missed refreshes) did not ask the
    // display, so it is not held: holding it would miss the next refreshes too.
    if (running_ && !flipSeen_ && tried) host.sleepUntil(field_start + kFieldHoldNs);
}

void BeamLock::countRefresh(FrameLogRow& row, BeamHost& host) {
    const int64_t before = host.now();
    int64_t after = 0;
    bool blocked = false;
    // Only a wait that blocked ends at a moment set by the display; presents that went through
    // without blocking add up in P until the next one.
    if (!host.waitFrameLatency(after, blocked) || !blocked) return;
    const int64_t F = after;
    flipSeen_ = true;
    if (F - before > 0) blocked_ += F - before;
    if (firstFlip_ < 0) firstFlip_ = F;
    if (lastFlip_ >= 0) {
        const auto P = int64_t(presents_ - presentsAtLastFlip_);
        const int64_t I = F - lastFlip_;
        const double period = median_ > 0 ? median_ : modePeriod_;
        // At 240 Hz with one present, a gap of 12.5 ms is round(3.0) - 1 = 2 missed refreshes.
        // With no known period none are counted.
        const auto missedFor = [&] {
            return period > 0 ? std::max<int64_t>(0, round_away(double(I) / period) - P) : 0;
        };
        if (I <= kStallNs) {
            if (P != 0) {
                const int64_t missed = missedFor();
                if (missed > 0) {
                    missedTotal_ += uint64_t(missed);
                    // The fractional clock takes the whole gap in, however many refreshes it
                    // holds. The locked clock takes in a single missed refresh; more than one
                    // restart the field at the next boundary rather than cut it short.
                    if (!locked_) {
                        m_ += int32_t(missed);
                    } else if (missed == 1) {
                        m_ = 1;
                        late_ = true;
                    } else if (k_ == 1 && lastPhase_ == 0) {
                        // The field began exactly on its boundary: the gap is forgiven.
                        m_ = 0;
                        late_ = false;
                    } else {
                        ++restarts_;
                        restartClock(&row);
                    }
                    row.missed += int32_t(missed);
                    noteEpisode(currentField_, int32_t(missed), false);
                    if (I <= kShortGapNs) {
                        if (beamFields_ > kWindowFirst && beamFields_ <= kWindowEnd)
                            windowMissed_ += uint64_t(missed);
                    } else {
                        ++stalls_;
                    }
                }
                counted_ += uint64_t(missed + P);
                // An interval with one present stands for one refresh. One that also covers a
                // missed refresh goes in too, but a few of those hardly move the median.
                if (P == 1) {
                    ring_[ringIndex_] = double(I);
                    ringIndex_ = (ringIndex_ + 1) % kBeamRing;
                    ++intervals_;
                    if (intervals_ % 60 == 0) {
                        const size_t c = size_t(std::min<uint64_t>(intervals_, kBeamRing));
                        std::vector<double> sorted(ring_.begin(), ring_.begin() + ptrdiff_t(c));
                        std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(c / 2),
                                         sorted.end());
                        median_ = sorted[c / 2];
                    }
                }
                if (checked_) {
                    if (longStartFlip_ >= 0) {
                        const double p = std::max(period, 1'000'000.0);
                        const uint64_t since = counted_ - longStartCount_;
                        // A long-run period covers at least ten seconds, for example 2400
                        // refreshes at 240 Hz, and the next one starts from its last flip.
                        if (double(since) >= 1e10 / p) {
                            longPeriod_ = double(F - longStartFlip_) / double(since);
                            longStartFlip_ = F;
                            longStartCount_ = counted_;
                        }
                    } else {
                        longStartFlip_ = F;
                        longStartCount_ = counted_;
                    }
                }
            }
        } else {
            // The gap of a stall goes into neither missedTotal_ nor counted_, so the long
            // measurement has to start over: its time would include refreshes that its count
            // lacks.
            restartClock(&row);
            ++stalls_;
            row.resync = true;
            longStartFlip_ = -1;
            noteEpisode(currentField_, int32_t(missedFor()), true);
        }
    }
    lastFlip_ = F;
    presentsAtLastFlip_ = presents_;
}

void BeamLock::lockCheck(FrameLogRow& row, BeamHost& host) {
    const uint64_t c = beamFields_;
    beamFields_ = c + 1;
    if (c >= kWindowFirst && c < kWindowEnd)
        windowPresented_ += uint64_t(std::max(row.presents, 0));

    if (!checked_) {
        if (intervals_ >= kCheckIntervals) {
            checked_ = true;
            const double M = median_, Pm = modePeriod_;
            const double r = M > 0 ? kFieldNs / M : 0;
            const double flipHz = M > 0 ? 1e9 / M : 0, modeHz = Pm > 0 ? 1e9 / Pm : 0;
            const bool modeRate = M > 0 && (Pm <= 0 || std::fabs(M - Pm) / Pm < 0.005);
            if (modeRate && r >= 1.9) {
                if (!locked_) R_ = r;
                std::printf("play: crt beam: %.3f Hz (mode %.3f Hz), %.4f refreshes a field",
                            flipHz, modeHz, r);
                const auto n = int32_t(round_away(r));
                // At 120 Hz r is 2.002, which is 0.1 % from n = 2 and locks. At 144 Hz r is
                // 2.4024, 20.1 % from 2, and the clock stays fractional.
                if (n >= 2 && std::fabs(r / n - 1) < kLockBound) {
                    n_ = n;
                    restartNext_ = true;
                    locked_ = true;
                    m_ = 0;
                    late_ = false;
                    R_ = n;
                    // A field now lasts n refreshes instead of r, so the game runs r / n times as
                    // fast and the sound must follow: 2.002 / 2 = 1.001.
                    setSoundRate(r / n, host);
                    std::printf(": locked at %d a field (sound rate %.5f until measured)\n", n,
                                soundRate_);
                } else {
                    lockText_ =
                        format("%.4f refreshes a field is %.1f%% from %d, over the %.1f%% bound", r,
                               n < 2 ? 100.0 : std::fabs(r / n - 1) * 100, std::max(n, 2),
                               kLockBound * 100);
                    if (lockText_.size() > 159) lockText_.resize(159);
                    std::printf(": not locked, %s: the fractional clock\n", lockText_.c_str());
                }
                hdr_ = host.hdrOutput();
                if (hdr_ == 1)
                    std::printf("play: crt beam: this display outputs HDR: the beam's light no "
                                "longer adds up row by row; turn HDR off for this display for "
                                "the beam\n");
                std::fflush(stdout);
            } else {
                off(format("the display flips at %.3f Hz (mode %.3f Hz): %s", flipHz, modeHz,
                           r < 1.9 ? "under 2 refreshes a field (120 Hz or more needed)"
                                   : "not the mode's rate (vsync off?)"),
                    host);
                return;
            }
        } else if (c + 1 >= kNoFlipFields) {
            off("the display does not pace the presents (no flip seen)", host);
            return;
        }
    }

    // Measured once, while locked, and only on fields with a flip, so that lastFlip_ belongs to
    // the field being counted.
    if (n_ > 0 && rateSetField_ == 0 && c + 1 >= kWindowFirst && flipSeen_) {
        // A stall, a late field or a restart breaks the tie between fields and refreshes, so the
        // 1200 fields are counted anew from here.
        const bool disturbed =
            row.resync || lateFields_ != rateStartLate_ || restarts_ != rateStartRestarts_;
        if (rateStartFlip_ < 0 || disturbed) {
            rateStartFlip_ = lastFlip_;
            rateStartCount_ = counted_;
            rateStartLate_ = lateFields_;
            rateStartRestarts_ = restarts_;
            rateStartFields_ = c + 1;
        } else if (c + 1 - rateStartFields_ >= kRateFields && lastFlip_ > rateStartFlip_) {
            const double span = double(lastFlip_ - rateStartFlip_);
            fieldsPerSecond_ = double(c + 1 - rateStartFields_) * 1e9 / span;
            refreshesPerSecond_ = double(counted_ - rateStartCount_) * 1e9 / span;
            // The ratio to the nominal field rate: 60.0 fields a second gives 60.0 * 0.01668333 =
            // 1.001.
            setSoundRate(fieldsPerSecond_ * kFieldNs / 1e9, host);
            rateSetField_ = std::max<uint64_t>(row.field, 1);
            std::printf("play: crt beam: %.4f fields a second against %.3f refreshes a second: "
                        "sound rate %.5f\n",
                        fieldsPerSecond_, refreshesPerSecond_, soundRate_);
            std::fflush(stdout);
        }
    }

    if (longPeriod_ > 0 && !locked_) R_ = kFieldNs / longPeriod_;
    if (float(R_) != crtRefreshes_) {
        crtRefreshes_ = float(R_);
        host.setCrtRefreshes(crtRefreshes_);
    }
    // Tested at one field only. With 2400 refreshes presented, 48 missed are 2 % and pass, while
    // 49 turn the beam off. It comes after the update of crtRefreshes_ above, which would
    // otherwise undo the 0 that off() sends.
    if (c + 1 == kWindowEnd && windowMissed_ * 50 > windowPresented_)
        off(format("missed %" PRIu64 " of %" PRIu64 " refreshes over 600 fields (over 2%%)",
                   windowMissed_, windowPresented_),
            host);
}

void BeamLock::setSoundRate(double rate, BeamHost& host) {
    rate = std::clamp(rate, kSoundRateMin, kSoundRateMax);
    if (rate == soundRate_) return;
    soundRate_ = rate;
    host.setSoundSpeed(rate);
}

// The sound returns to normal speed and the host is told of the stop last. R_ and the counters
// stay for report(); offField_ is at least 1 because 0 means that the beam never went off.
void BeamLock::off(const std::string& reason, BeamHost& host) {
    std::fprintf(stderr, "play: crt_beam off: %s\n", reason.c_str());
    offField_ = currentField_ == 0 ? 1 : currentField_;
    setSoundRate(1.0, host);
    running_ = false;
    crtRefreshes_ = 0;
    host.setCrtRefreshes(0);
    host.beamStopped();
}

void BeamLock::noteEpisode(uint64_t field, int32_t missed, bool stall) {
    ++episodeCount_;
    if (episodes_.size() < kBeamEpisodesKept) episodes_.push_back({field, missed, stall});
}

// Setting the flip marks to -1 makes the next flip a new starting point, so the time in the menu
// counts neither as a stall nor in a measurement.
void BeamLock::afterMenu() {
    if (!running_) return;
    restartNext_ = true;
    m_ = 0;
    late_ = false;
    lastFlip_ = -1;
    longStartFlip_ = -1;
    rateStartFlip_ = -1;
}

std::string BeamLock::report() const {
    if (!requested_ || fields_ == 0) return {};
    const double measured = longPeriod_ > 0 ? longPeriod_ : median_ > 0 ? median_ : modePeriod_;
    // The fields with one refresh more than the whole refreshes a field: five
    // only at 240 Hz, so the label follows the rate.
    std::string out =
        format("play: crt beam: %.3f Hz measured (mode %.3f Hz), %.4f refreshes a field; %" PRIu64
               " fields, %" PRIu64 " refreshes presented, missed refreshes %" PRIu64
               ", stalls %" PRIu64 ", %d-refresh fields %" PRIu64 "\n",
               measured > 0 ? 1e9 / measured : 0.0, modePeriod_ > 0 ? 1e9 / modePeriod_ : 0.0, R_,
               fields_, refreshIndex_, missedTotal_, stalls_, int32_t(R_) + 1, longFields_);
    if (n_ < 1)
        out += format("play: crt beam lock: fractional (%s); output %s; ",
                      lockText_.empty() ? "no start check" : lockText_.c_str(), output_name(hdr_));
    else
        out += format("play: crt beam lock: locked at %d refreshes a field (fields started a "
                      "refresh late %" PRIu64 "); output %s; ",
                      n_, lateFields_, output_name(hdr_));
    if (rateSetField_ != 0)
        out +=
            format("sound rate %.5f, measured %.4f fields/s against %.3f refreshes/s over %" PRIu64
                   " fields, set at field %" PRIu64,
                   soundRate_, fieldsPerSecond_, refreshesPerSecond_, kRateFields, rateSetField_);
    else
        out += format("sound rate %.5f (not measured)", soundRate_);
    if (offField_ != 0) out += format("; beam off at field %" PRIu64, offField_);
    out += format("\nplay: crt beam episodes %" PRIu64 " (fields started again %" PRIu64 "):",
                  episodeCount_, restarts_);
    for (const BeamEpisode& e : episodes_)
        out += format(" %" PRIu64 ":%d%s", e.field, e.missed, e.stall ? "(stall)" : "");
    // With 40 episodes the first 32 are listed, followed by "... 8 more".
    if (episodeCount_ > episodes_.size())
        out += format(" ... %" PRIu64 " more", episodeCount_ - uint64_t(episodes_.size()));
    out += "\n";
    return out;
}

} // namespace kel::app
