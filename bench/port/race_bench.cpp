// One tick of the player-car physics, and one race frame with 8 or 40 cars on the oval
// between walls: the all-cars update (the player car with its ground contact, walls and
// hit reactions; the computer cars' speed, targets, lane choice, steering, motion, wheel
// contact, walls and wrecks), the car-to-car sweep with the computer-car and player pairs,
// and the race order step (places, ring, level of detail), at the console rate and as
// three sub-frames. The counters give the share of ticks with a wall response of the
// player's car, a contact of the player's car with another, and a computer car crashing.
//
// One full race frame: the race frame's own handler with the all-cars update, the
// collisions, the camera and view matrix, the world step with the race order, the course
// and car drawing, the HUD fields, the car sounds and cues, and the frame end's sort and
// command emission: microseconds per tick, per drawing frame and its share of a field.
#include "fixtures/race_course.h"
#include "fixtures/race_rig.h"
#include "fixtures/screen_memory.h"
#include "gfx/capture.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/modes/060088cc_game_states.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005174_view_and_hud.h"
#include "port/race/06005ecc_race_set_up.h"
#include "port/race/0600a474_car_drawing.h"
#include "port/race/0600d266_race_order.h"
#include "port/race/0602d08a_car_motion.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/registry.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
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
    fixtures::recorded_calls().clear();
}

// FNV-1a 64 of work RAM high and low, in hexadecimal: the same race leaves the same memory.
std::string work_ram_hash() {
    const Machine& m = *machine();
    uint64_t h = 0xcbf29ce484222325ull;
    for (const auto* block : {&m.workRamHigh, &m.workRamLow})
        for (const uint8_t b : *block) h = (h ^ b) * 0x100000001b3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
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
    for (u32 a : {modes::HardHitEvent.addr, race::CarContactSound.addr,
                  race::SideContactSoundA.addr, race::SideContactSoundB.addr})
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

// The frame end's wait: a V-blank-OUT handler that ends the frame at once.
constexpr u32 FieldEndHandler = 0x060FFF00;
uint32_t end_of_field(uint32_t, uint32_t, uint32_t, uint32_t) {
    Machine& m = *machine();
    m.write32(frame::VblanksThisFrame, m.read32(frame::VblanksThisFrame) + 1);
    m.write32(frame::FrameReady, 0);
    return 0;
}

void set_up_frame(u32 cars, bool subframes) {
    set_up_race(cars, subframes);
    Machine& m = *machine();
    m.mapDevices(); // the second processor's start and end registers, the on-chip timer
    fixtures::write_course_cells();
    fixtures::write_car_models();
    fixtures::write_screen_data(); // the map planes and graphic blocks of the HUD
    m.write8(modes::CameraControl, 1);
    const u32 views[4] = {0, 0x58000, 0x78000, 0xF8000};
    for (u32 k = 0; k < 4; ++k) m.write32(race::ViewDistances[k], views[k]);
    f_060270c6();
    m.write32(race::TimeLeft, 100000);
    m.write32(CommandTableBase, 0x25C00000);
    m.write32(MasterSortCount, 0);
    m.write32(SlaveSortCursor, SlaveSortFirst);
    m.registerRoutine(FieldEndHandler, &end_of_field, "field end");
    m.vectors[0x41] = FieldEndHandler;
    m.interruptMask = 0;
    m.inDisplay = true;
}

// The race frame's own handler: time and HUD words, the all-cars update, the collisions,
// the camera and view matrix, the voice cue, the world step (race order, course and car
// drawing, HUD fields, objects and map) and the frame end's sort and command emission.
void full_frame() {
    Machine& m = *machine();
    const u16 steer = (m.read32(race::RaceTime) & 3) == 0 ? fixtures::PadLeft : 0;
    m.write16(race::PadHeldWord, static_cast<u16>(fixtures::PadAccelerate | steer));
    m.write16(race::PadPressedWord, 0);
    f_060092d0();
}

// The benchmark's ticks of the full race frame (the mailbox emptied after each); the wall
// time in microseconds.
double run_full_frames(benchmark::State& state) {
    fixtures::MailboxObserver mailbox;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        tick(&full_frame);
        mailbox.posted.clear();
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    return us;
}

// The work-RAM hash after a fixed number of race frames from the set-up (untimed).
std::string hash_after_frames(u32 cars, bool sub, int frames) {
    set_up_frame(cars, sub);
    fixtures::MailboxObserver mailbox;
    for (int i = 0; i < frames; ++i) {
        tick(&full_frame);
        mailbox.posted.clear();
    }
    return work_ram_hash();
}

void BM_FullRaceFrame(benchmark::State& state) {
    const u32 cars = static_cast<u32>(state.range(0));
    const bool sub = state.range(1) != 0;
    const std::string hash = hash_after_frames(cars, sub, 300);
    set_up_frame(cars, sub);
    const double us = run_full_frames(state);
    // Each pass draws a frame: one a tick at the console rate, three in sub-frame mode,
    // where each has one field (16,683 us) to itself.
    const double ticks = static_cast<double>(state.iterations());
    const double frames = ticks * (sub ? 3 : 1);
    constexpr double FieldUs = 16683.0;
    state.counters["us_per_tick"] = us / ticks;
    state.counters["us_per_frame"] = us / frames;
    state.counters["field_share"] = us / frames / FieldUs;
    if (machine()->read32(GameState) != fixtures::RaceFrameState)
        state.SkipWithError("the race left its frame state");
    state.SetLabel(
        std::to_string(cars) +
        (sub ? " cars, three sub-frames (three fields)" : " cars, console rate (one frame)") +
        ", work RAM after 300 ticks " + hash);
}
BENCHMARK(BM_FullRaceFrame)
    ->Args({4, 0})
    ->Args({4, 1})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Args({40, 0})
    ->Args({40, 1});

// The scene capture's share of a race frame with 8 cars at the console rate: the same frame
// with the enhancement switches off (0), with the capture of the game's own polygons and the
// wide picture (1), and with the full draw distance besides (2: the cars beyond the game's
// range, the whole car meshes and the course ground); the trigonometry stays the game's in
// all, so the differences are the capture's. The counters describe the last captured frame:
// its polygon commands, whether every polygon had its corners, and its modern draw items.
void BM_RaceFrameCapture(benchmark::State& state) {
    const bool on = state.range(0) != 0, full = state.range(0) == 2;
    set_up_frame(8, false);
    capture_scene = on;
    draw_distance_cells = full ? 63 : 0;
    draw_distance_full = full;
    wide_extra_width = on ? 40 : 0;
    const gfx::SceneCapture scene; // as a renderer holds it, also with the switches off
    gfx::reset_capture();
    const double us = run_full_frames(state);
    state.counters["us_per_frame"] = us / static_cast<double>(state.iterations());
    if (!gfx::capture_queue.empty()) {
        const gfx::CaptureFrame& f = gfx::capture_queue.back();
        state.counters["commands"] = f.commandCount;
        state.counters["complete"] = f.cornersComplete;
        state.counters["items"] = static_cast<double>(f.items.size());
    }
    if (machine()->read32(GameState) != fixtures::RaceFrameState)
        state.SkipWithError("the race left its frame state");
    state.SetLabel(full ? "8 cars, capture with the full draw distance"
                   : on ? "8 cars, capture of the game's polygons"
                        : "8 cars, capture off");
    capture_scene = false;
    draw_distance_cells = 0;
    draw_distance_full = false;
    wide_extra_width = 0;
    gfx::reset_capture();
}
BENCHMARK(BM_RaceFrameCapture)->Arg(0)->Arg(1)->Arg(2);

} // namespace
} // namespace kel::vtr

BENCHMARK_MAIN();
