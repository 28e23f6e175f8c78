// One tick of the player-car physics, and one race frame with 8 or 40 cars on the oval
// between walls: the all-cars update (the player car with its ground contact, walls and
// hit reactions; the computer cars' speed, targets, lane choice, steering, motion, wheel
// contact, walls and wrecks), the car-to-car sweep with the computer-car and player pairs,
// and the race order step (places, ring, level of detail), at the console rate and as
// three sub-frames. The counters give the share of ticks with a wall response of the
// player's car, a contact of the player's car with another, and a computer car crashing.
//
// One full race frame: the all-cars update, the camera and view matrix, the world step
// with the course and car drawing, and the frame end's sort and command emission.
#include "fixtures/race_course.h"
#include "fixtures/race_rig.h"
#include "port/mod_06005174.h"
#include "port/mod_06005ecc.h"
#include "port/mod_06007268.h"
#include "port/mod_0600a474.h"
#include "port/mod_0600d266.h"
#include "port/mod_06026ce0.h"
#include "port/mod_0602d08a.h"
#include "port/race_car.h"
#include "port/registry.h"

#include <benchmark/benchmark.h>

#include <string>

namespace kel::vtr {
namespace {

using C = race::CarRecord;

// A race on course 1 with cars cars on the grid, the player accelerating.
void set_up_race(u32 cars, bool subframes) {
    fixtures::reset_race_machine();
    fixtures::write_race_tables();
    fixtures::OvalOptions walls;
    walls.wall = true;
    fixtures::write_oval_course(walls);
    fixtures::write_hit_tables();
    fixtures::stand_in_race_callees();
    fixtures::enter_race_state(subframes);
    Machine& m = *machine();
    m.write32(ViewedCar, CarTable);
    m.write32(race::CourseNumber, 1);
    m.write32(race::CarCount, cars);
    m.write8(race::PlayerPhysicsCars, 1);
    m.write32(MainMatrixTop, MainMatrixFirst);
    m.write32(SecondMatrixTop, SecondMatrixFirst);
    m.write32(GameStateMask, 1u << fixtures::RaceFrameState);
    f_0600629c();
    m.write16(race::PadHeldWord, fixtures::PadAccelerate);
    m.write32(race::PhysicsPhase, 1);
}

void tick(void (*step)()) {
    fixtures::run_tick(step);
    fixtures::stand_in_calls().clear();
}

void BM_PlayerPhysicsTick(benchmark::State& state) {
    set_up_race(1, state.range(0) != 0);
    f_0602ecf2(); // the set-up tick
    for (auto _ : state) tick(&f_0602ecf2);
    state.SetLabel(state.range(0) != 0 ? "three sub-frames" : "console rate");
}
BENCHMARK(BM_PlayerPhysicsTick)->Arg(0)->Arg(1);

// What the last tick touched: a wall response of the player's car, a contact of the
// player's car with another, a computer car's crash.
struct TickEvents {
    double walls = 0, contacts = 0, crashes = 0;
};

void race_frame() {
    // The player steers left one tick in four, round the oval and into the other cars.
    Machine& m = *machine();
    const u16 steer = (m.read32(race::RaceTime) & 3) == 0 ? fixtures::PadLeft : 0;
    m.write16(race::PadHeldWord, static_cast<u16>(fixtures::PadAccelerate | steer));
    f_0600de70();
    f_0600a914();
    f_0600d31c(0, 0, 0, 0);
}

void count_events(TickEvents& e) {
    Machine& m = *machine();
    e.walls += m.read8(modes::HardHitEvent) != 0 ? 1 : 0;
    e.contacts += (m.read8(race::CarContactSound) | m.read8(race::SideContactSoundA) |
                   m.read8(race::SideContactSoundB)) != 0
                      ? 1
                      : 0;
    bool crash = false;
    for (u32 i = 1; i < m.read32(race::CarCount); ++i)
        crash = crash || m.read32(CarTable + C::Size * i + C::HitTimer) != 0;
    e.crashes += crash ? 1 : 0;
    for (u32 a : {modes::HardHitEvent, race::CarContactSound, race::SideContactSoundA,
                  race::SideContactSoundB})
        m.write8(a, 0);
    m.write32(race::RaceTime, m.read32(race::RaceTime) + 1);
}

void BM_AllCarsTick(benchmark::State& state) {
    const u32 cars = static_cast<u32>(state.range(0));
    const bool sub = state.range(1) != 0;
    set_up_race(cars, sub);
    fixtures::MailboxObserver mailbox; // a sound driver that takes every request
    TickEvents e;
    for (auto _ : state) {
        tick(&race_frame);
        count_events(e);
        mailbox.posted.clear();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["walls"] = e.walls / n;
    state.counters["contacts"] = e.contacts / n;
    state.counters["crashing"] = e.crashes / n;
    state.SetLabel(std::to_string(cars) +
                   (sub ? " cars, three sub-frames" : " cars, console rate"));
}
BENCHMARK(BM_AllCarsTick)->Args({8, 0})->Args({8, 1})->Args({40, 0})->Args({40, 1});

// ---- One full race frame ----

// Routines of the frame still waiting for their bodies: they do nothing here.
constexpr u32 FrameCallees[] = {0x06017814, 0x06017CEC, 0x06018166, 0x06022140, 0x06011DC0,
                                0x0602E610, 0x0601BDEC, 0x06005C98, 0x06005A22, 0x06005928,
                                0x06005AE8, 0x0600D37C, 0x0600D3C4, 0x0600D50C, 0x06020E74,
                                0x060333D8, 0x06034708};
uint32_t nothing(uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
}

// The course drawing's cells: every cell holds one square in each list, and every
// direction's window is the 11 x 11 round the focus cell.
void write_course_cells() {
    using namespace race;
    Machine& m = *machine();
    constexpr u32 Counts1 = 0x00250000, Counts2 = 0x00252000, Pointers1 = 0x00254000,
                  Pointers2 = 0x00258000, Polys = 0x0025C000, Verts = 0x0025E000;
    constexpr u32 WindowOffset = 0x1000;
    for (u32 c = 0; c < 3; ++c) {
        m.write32(CourseListBase1 + 8 * c, Polys);
        m.write32(CourseListBase2 + 8 * c, Polys);
        m.write32(CourseVertices1 + 8 * c, Verts);
        m.write32(CourseVertices2 + 8 * c, Verts);
        m.write32(CourseCellHeaders + 16 * c + 0, Counts1);
        m.write32(CourseCellHeaders + 16 * c + 4, Pointers1);
        m.write32(CourseCellHeaders + 16 * c + 8, Counts2);
        m.write32(CourseCellHeaders + 16 * c + 12, Pointers2);
    }
    m.write16(CourseWindowOffset, WindowOffset);
    for (u32 n = 0; n < 4096; ++n) {
        m.write16(Counts1 + 2 * n, 1);
        m.write16(Counts2 + 2 * n, 1);
        m.write32(Pointers1 + 4 * n, 0);
        m.write32(Pointers2 + 4 * n, 0);
    }
    const s32 v[4][3] = {{0, 0, 0}, {0x10000, 0, 0}, {0x10000, 0, 0x10000}, {0, 0, 0x10000}};
    for (u32 i = 0; i < 4; ++i)
        for (u32 k = 0; k < 3; ++k) m.write32(Verts + 12 * i + 4 * k, static_cast<u32>(v[i][k]));
    for (u32 k = 0; k < 12; k += 4) m.write32(Polys + k, 0);
    m.write16(Polys + 12, 8);
    m.write16(Polys + 14, 12);
    for (u32 i = 0; i < 4; ++i) m.write16(Polys + 16 + 2 * i, static_cast<u16>(i));
    for (u32 d = 0; d < 16; ++d)
        for (int i = 0; i < 11; ++i)
            for (int j = 0; j < 11; ++j)
                m.write16(CourseWindows + WindowOffset + CourseWindowSize * d +
                              2 * static_cast<u32>(11 * i + j),
                          static_cast<u16>((i - 5) * 64 + (j - 5)));
}

void set_up_frame(u32 cars, bool subframes) {
    set_up_race(cars, subframes);
    Machine& m = *machine();
    m.mapDevices(); // the second processor's start and end registers, the on-chip timer
    for (u32 a : FrameCallees)
        for (const RoutineInfo& r : routine_table())
            if (r.address == a && r.pending) m.registerRoutine(a, &nothing, "stand-in");
    write_course_cells();
    fixtures::write_car_models();
    m.write8(modes::CameraControl, 1);
    const u32 views[4] = {0, 0x58000, 0x78000, 0xF8000};
    for (u32 k = 0; k < 4; ++k) m.write32(race::ViewDistances + 4 * k, views[k]);
    f_060270c6();
}

void full_frame() {
    Machine& m = *machine();
    f_0600de70();
    f_0600a914();
    f_0600bb94();
    f_06026e02();
    f_060053ac(modes::ViewEye, race::CameraPitch, m.read32(race::CameraDistance));
    m.write32(MasterSortCount, 0);
    m.write32(SlaveSortCursor, SlaveSortFirst);
    f_0600bffc();
    // The frame end's merge of the halves, sort and emission (without its wait).
    const u32 first = m.read32(MasterSortCount);
    const u32 second = m.read32(SlaveSortCursor) - SlaveSortFirst;
    f_06027630(PolygonSortEntries + PolygonSortEntry::Size * first,
               PolygonSortEntries + PolygonSortEntry::Size * SlaveSortFirst,
               PolygonSortEntry::Size * second);
    f_0602761e(PolygonSortKeys + 2 * first, PolygonSortKeys + 2 * SlaveSortFirst, 2 * second);
    m.write32(MasterSortCount, first + second);
    m.write32(SlaveSortCursor, SlaveSortFirst);
    m.call(0x0602C494, first + second, PolygonSortKeys, 0);
    m.write32(CommandWritePointer, CommandStagingBuffer);
    m.write32(CommandCountWord, 1);
    f_06007bcc();
    f_06026df8();
}

void BM_FullRaceFrame(benchmark::State& state) {
    const u32 cars = static_cast<u32>(state.range(0));
    const bool sub = state.range(1) != 0;
    set_up_frame(cars, sub);
    for (auto _ : state) tick(&full_frame);
    state.SetLabel(std::to_string(cars) + (sub ? " cars, three sub-frames (three fields)"
                                               : " cars, console rate (one frame)"));
}
BENCHMARK(BM_FullRaceFrame)->Args({4, 0})->Args({4, 1})->Args({40, 0})->Args({40, 1});

} // namespace
} // namespace kel::vtr

BENCHMARK_MAIN();
