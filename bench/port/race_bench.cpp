// One tick of the player-car physics, and one race frame with 8 or 40 cars: the all-cars
// update (the player car and the computer cars' speed, targets, lane choice, steering and
// motion), the car-to-car sweep with the computer-car pairs, and the race order step
// (places, ring, level of detail), at the console rate and as three sub-frames. The player
// car's collisions, walls and hit reactions are not carried over yet: stand-ins.
#include "fixtures/race_course.h"
#include "fixtures/race_rig.h"
#include "port/mod_06005ecc.h"
#include "port/mod_0600a474.h"
#include "port/mod_0600d266.h"
#include "port/mod_0602d08a.h"
#include "port/race_car.h"

#include <benchmark/benchmark.h>

#include <string>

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
    m.write32(GameStateMask, 1u << fixtures::RaceFrameState);
    f_0600629c();
    for (u32 k = 0; k < 4; ++k) {
        const u32 w = race::ContactPoints + race::WheelContactSize * k;
        m.write32(w + WheelContact::X, m.read32(CarTable + C::X));
        m.write32(w + WheelContact::Z, m.read32(CarTable + C::Z));
    }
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

void race_frame() {
    f_0600de70();
    f_0600a914();
    f_0600d31c(0, 0, 0, 0);
}

void BM_AllCarsTick(benchmark::State& state) {
    const u32 cars = static_cast<u32>(state.range(0));
    const bool sub = state.range(1) != 0;
    set_up_race(cars, sub);
    for (auto _ : state) tick(&race_frame);
    state.SetLabel(std::to_string(cars) +
                   (sub ? " cars, three sub-frames" : " cars, console rate"));
}
BENCHMARK(BM_AllCarsTick)->Args({8, 0})->Args({8, 1})->Args({40, 0})->Args({40, 1});

} // namespace
} // namespace kel::vtr

BENCHMARK_MAIN();
