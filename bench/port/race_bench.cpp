// One tick of the player-car physics, and one race-frame all-cars update over the full
// car table (40 cars; the computer cars' own steps, not carried over yet, are stand-ins),
// at the console rate and as three sub-frames.
#include "fixtures/race_course.h"
#include "fixtures/race_rig.h"
#include "port/mod_06005ecc.h"
#include "port/mod_0600d266.h"
#include "port/mod_0602d08a.h"
#include "port/race_car.h"

#include <benchmark/benchmark.h>

namespace kel::vtr {
namespace {

using C = race::CarRecord;

// A race on course 1 with cars cars on the grid, the player accelerating.
void set_up_race(u32 cars, bool subframes) {
    fixtures::reset_race_machine();
    fixtures::write_race_tables();
    fixtures::write_oval_course();
    fixtures::stand_in_race_callees();
    fixtures::enter_race_state(subframes);
    Machine& m = *machine();
    m.write32(ViewedCar, CarTable);
    m.write32(race::CourseNumber, 1);
    m.write32(race::CarCount, cars);
    m.write8(race::PlayerPhysicsCars, 1);
    m.write32(MainMatrixTop, MainMatrixFirst);
    m.write32(SecondMatrixTop, SecondMatrixFirst);
    fixtures::stand_in_action() = [](u32 address, u32 r4, u32) {
        if (address != 0x0600CA96) return;
        const u32 seg = machine()->read32(machine()->read32(CurrentCar) + C::Segment);
        const fixtures::OvalPoint p = fixtures::oval_point(seg, 3);
        machine()->write32(r4 + race::SteerTarget::X, static_cast<u32>(p.x));
        machine()->write32(r4 + race::SteerTarget::Z, static_cast<u32>(p.z));
    };
    f_0600629c();
    for (u32 k = 0; k < 4; ++k) {
        const u32 w = race::ContactPoints + race::WheelContactSize * k;
        m.write32(w + WheelContact::X, m.read32(CarTable + C::X));
        m.write32(w + WheelContact::Z, m.read32(CarTable + C::Z));
    }
    m.write16(race::PadHeldWord, fixtures::PadAccelerate);
    m.write32(race::PhysicsPhase, 1);
    fixtures::stand_in_action() = nullptr;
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

void BM_AllCarsTick(benchmark::State& state) {
    set_up_race(40, state.range(0) != 0);
    for (auto _ : state) tick(&f_0600de70);
    state.SetLabel(state.range(0) != 0 ? "40 cars, three sub-frames" : "40 cars, console rate");
}
BENCHMARK(BM_AllCarsTick)->Arg(0)->Arg(1);

} // namespace
} // namespace kel::vtr

BENCHMARK_MAIN();
