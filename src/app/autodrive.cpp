/*
 * Steers a car from numbers read out of work RAM. parse_autodrive fills the tuning values;
 * autodrive_step goes from the car's position to an aim point on the course, from the angle
 * towards it to a steering direction, and from bend and speed to accelerator and brake.
 * AutodriveState carries the lane, the steering error and the last word from call to call, so
 * calls must come in the race's time order.
 */
#include "app/autodrive.h"

#include "app/entry.h"
#include "port/race/race_ram.h"
#include "vtr/machine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kel::app {

namespace race = vtr::race;

// Items are applied as they are read, so those before a failing one have already changed params
// when false comes back. strtod reads a value without a leading number as 0.
bool parse_autodrive(std::string_view text, AutodriveParams& params, std::string& error) {
    struct Key {
        const char* name;
        double AutodriveParams::*field;
    };
    static constexpr Key keys[] = {
        {"look", &AutodriveParams::look},     {"lane", &AutodriveParams::lane},
        {"dead", &AutodriveParams::dead},     {"kd", &AutodriveParams::kd},
        {"lift", &AutodriveParams::lift},     {"cl", &AutodriveParams::cl},
        {"curv", &AutodriveParams::curv},     {"vlift", &AutodriveParams::vlift},
        {"vbrake", &AutodriveParams::vbrake}, {"ahead", &AutodriveParams::ahead},
        {"back", &AutodriveParams::back},     {"clear", &AutodriveParams::clear},
        {"lstep", &AutodriveParams::lstep},
    };
    for (const std::string& item : split_list(std::string(text))) {
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        if (eq == std::string::npos) {
            error = "autodrive: '" + item + "' is not key=value";
            return false;
        }
        const std::string key = item.substr(0, eq);
        const Key* found = nullptr;
        for (const Key& k : keys)
            if (key == k.name) found = &k;
        if (!found) {
            error = "autodrive: unknown key '" + key + "'";
            return false;
        }
        params.*(found->field) = std::strtod(item.c_str() + eq + 1, nullptr);
    }
    return true;
}

bool car_touches_wall(vtr::Machine& machine, uint32_t car) {
    for (uint32_t i = 0; i < 4; ++i)
        if (peek32(machine, car + race::CarRecord::Surfaces.off + 4 * i) & 0x80) return true;
    return false;
}

namespace {

struct Point {
    double x = 0, z = 0;
};

// The non-negative remainder of a segment number.
int64_t wrap(int64_t segment, int64_t n) {
    // The remainder takes the sign of the dividend: -1 % 100 is -1, which becomes 99. n must not
    // be zero.
    const int64_t r = segment % n;
    return r < 0 ? r + n : r;
}

class CourseLine {
  public:
    CourseLine(vtr::Machine& m, int64_t n)
        : m_(m), n_(n), table_(peek32(m, race::CourseLinePointer.addr)) {}
    // Lateral point k (0..7) of segment s (taken modulo the segment count).
    Point point(int64_t s, int k) const {
        const uint32_t at = table_ +
                            static_cast<uint32_t>(wrap(s, n_)) * race::CourseLineSegment::Size +
                            static_cast<uint32_t>(k) * race::CourseLineSegment::PointSize;
        return {double(peek_s32(m_, at)), double(peek_s32(m_, at + 4))};
    }

  private:
    vtr::Machine& m_;
    int64_t n_;
    uint32_t table_;
};

} // namespace

bool autodrive_step(AutodriveState& state, vtr::Machine& m, uint16_t& word) {
    const AutodriveParams& p = state.params;
    // Leaving state 17 clears active, so the next race begins at the preferred lane without an old
    // steering error.
    if (peek32(m, vtr::GameState.addr) != 17) {
        state.active = false;
        return false;
    }
    const uint32_t t = peek32(m, race::RaceTime.addr);
    if (!state.active) {
        state.lane = p.lane;
        state.hasPrevious = false;
    } else if (t == state.lastRaceTime) {
        word = state.lastWord; // one decision a game tick
        return true;
    }
    state.active = true;
    state.lastRaceTime = t;

    const uint32_t car = peek32(m, vtr::ViewedCar.addr);
    const double cx = peek_s32(m, car + race::CarRecord::X);
    const double cz = peek_s32(m, car + race::CarRecord::Z);
    const int64_t d = peek_s32(m, car + vtr::CarRecord::Segment);
    const int64_t n = int64_t{peek_s32(m, race::SegmentsPerLap.addr)} + 1;
    if (n <= 0) return false;
    const CourseLine line(m, n);

    // Aim segment and its lateral axis.
    const int64_t aimSegment = d + static_cast<int64_t>(p.look);
    const Point p0 = line.point(aimSegment, 0), p7 = line.point(aimSegment, 7);
    const double wx = p7.x - p0.x, wz = p7.z - p0.z;
    const double v = wx * wx + wz * wz;

    // Course direction at the car.
    const Point here = line.point(d, 3), next = line.point(d + 1, 3);
    double fx = next.x - here.x, fz = next.z - here.z;
    const double e_len = std::sqrt(fx * fx + fz * fz);

    // Lateral positions of the other cars in the window along the course.
    std::vector<double> others;
    // Both lengths are divisors here. If either is zero, no other car counts and the preferred
    // lane stands.
    if (e_len > 0 && v > 0) {
        fx /= e_len;
        fz /= e_len;
        const uint32_t cars = std::min<uint32_t>(peek32(m, race::CarCount.addr), 40);
        for (uint32_t i = 1; i < cars; ++i) {
            const uint32_t other = vtr::CarTable + vtr::CarRecord::Size * i;
            const double x = peek_s32(m, other + race::CarRecord::X);
            const double z = peek_s32(m, other + race::CarRecord::Z);
            const double s = (z - cz) * fz + (x - cx) * fx;
            // s is the distance along the course, negative behind the car. The other car is
            // projected on the aim segment's lateral line and scaled to lanes: halfway across
            // gives 0.5 * 7 = 3.5.
            if (-p.back < s && s < p.ahead)
                others.push_back(((z - p0.z) * wz + (x - p0.x) * wx) / v * 7);
        }
    }

    // Target lane: the freest candidate, a little in favour of the preferred lane.
    double target = p.lane;
    if (!others.empty()) {
        double best = -1;
        // With the defaults and one car at lane 2, lane 1 scores 1 - 0.01 = 0.99, lane 4 scores 2
        // - 0.02 = 1.98 and lane 4.5 gets 1.975, so the target is 4. Equal scores keep the lower
        // lane.
        for (int k = 0; k <= 10; ++k) {
            const double c = 1.0 + 0.5 * k;
            double nearest = 99;
            for (double o : others) nearest = std::min(nearest, std::abs(c - o));
            const double score = std::min(p.clear, nearest) - 0.01 * std::abs(c - p.lane);
            if (score > best) {
                best = score;
                target = c;
            }
        }
    }
    // The lane moves by at most lstep a decision, and min or max stops it at the target: 2.0 to
    // 4.0 at 0.15 takes 14 decisions.
    if (target > state.lane)
        state.lane = std::min(state.lane + p.lstep, target);
    else if (target < state.lane)
        state.lane = std::max(state.lane - p.lstep, target);

    // Aim point between two lateral points of the aim segment.
    const int i = static_cast<int>(std::clamp(std::floor(state.lane), 0.0, 7.0));
    // Lane 2.15 gives i = 2 and f = 0.15, so the aim is 0.85 of point 2 plus 0.15 of point 3. At
    // lane 7 both indices are 7 and f is 0.
    const double f = state.lane - i;
    const int j = std::min(i + 1, 7);
    const Point pi = line.point(aimSegment, i), pj = line.point(aimSegment, j);
    const double aimX = (1 - f) * pi.x + f * pj.x, aimZ = (1 - f) * pi.z + f * pj.z;

    const double h1 = peek_s32(m, car + race::CarRecord::StepX);
    const double h2 = peek_s32(m, car + race::CarRecord::StepZ);
    const double speed = peek_s32(m, car + race::CarRecord::Speed);
    double error = 0, bend = 0;
    uint16_t pad = kPadC;
    // A car with no step has no heading to compare: it gets the accelerator alone and the
    // remembered error stays as it was.
    if (h1 * h1 + h2 * h2 > 0) {
        const double ax = aimX - cx, az = aimZ - cz;
        // Cross and dot product of the car's step and the line to the aim point give a signed
        // angle, zero when the car heads straight at it.
        error = std::atan2(h1 * az - h2 * ax, h2 * az + h1 * ax);
        const double previous = state.hasPrevious ? state.previousError : error;
        state.previousError = error;
        state.hasPrevious = true;
        // The sign turns, so a positive error steers left. Error 0.10 after 0.08 with kd 1 gives r
        // = -(0.10 + 0.02) = -0.12, beyond the default dead band of 0.04.
        const double r = -(error + p.kd * (error - previous));
        if (r > p.dead)
            pad = kPadRight | kPadC;
        else if (r < -p.dead)
            pad = kPadLeft | kPadC;

        // The bend between the course direction just ahead and cl segments on.
        const Point a1 = line.point(d + 1, 3), a2 = line.point(d + 2, 3);
        const int64_t u = d + static_cast<int64_t>(p.cl);
        const Point c1 = line.point(u + 1, 3), c2 = line.point(u + 2, 3);
        const double b1x = a2.x - a1.x, b1z = a2.z - a1.z;
        const double b2x = c2.x - c1.x, b2z = c2.z - c1.z;
        bend = std::abs(std::atan2(b2z * b1x - b2x * b1z, b2z * b1z + b2x * b1x));
        // With the defaults, a bend of 0.9 at speed 260000 only releases C; at 310000 B is pressed
        // as well.
        if (bend > p.curv) {
            if (speed > p.vlift) pad &= static_cast<uint16_t>(~kPadC);
            if (speed > p.vbrake) pad |= kPadB;
        }
        if (std::abs(error) > p.lift) pad &= static_cast<uint16_t>(~kPadC);
    }
    state.lastWord = pad;
    word = pad;

    // Calls answered with the repeated word return earlier, so the log gets one row a decision,
    // its columns in the order of kAutodriveHeader.
    if (state.file) {
        std::fprintf(state.file.get(), "%u\t%d\t%d\t%d\t%.3f\t%.2f\t%s\t%x\t%.2f\t%zu\t%s%s%s\n", t,
                     peek_s32(m, car + race::CarRecord::Lap), static_cast<int>(d), int(speed),
                     error, bend, car_touches_wall(m, car) ? "W" : "-",
                     peek32(m, car + race::CarRecord::State) >> 28, state.lane, others.size(),
                     (pad & kPadRight)  ? "R"
                     : (pad & kPadLeft) ? "L"
                                        : "-",
                     (pad & kPadC) ? "C" : "", (pad & kPadB) ? "B" : "");
    }
    return true;
}

} // namespace kel::app
