// The set-up shared by the race tests: a reset machine with the port map, the synthetic
// oval and game tables, stand-ins for the race routines of other modules, the viewed car
// at car 0 and the race-frame state.
#pragma once

#include "fixtures/race_course.h"
#include "fixtures/race_rig.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "vtr/machine_test.h"

namespace kel::vtr::testing {

class RaceTest : public MachineTest {
  protected:
    using C = race::CarRecord;
    static constexpr u32 Car0 = CarTable;

    void SetUp() override {
        MachineTest::SetUp();
        fixtures::reset_race_machine();
        fixtures::write_race_tables();
        fixtures::write_oval_course(courseOptions());
        fixtures::stand_in_race_callees();
        fixtures::enter_race_state(false);
        m.write32(ViewedCar, Car0);
        m.write32(CurrentCar, Car0);
        m.write32(race::SecondCarPointer, race::SecondCar);
    }
    virtual fixtures::OvalOptions courseOptions() const { return {}; }

    void subframes(bool on) { fixtures::enter_race_state(on); }
    s32 car(u32 off, u32 base = Car0) const { return race::get32(base, off); }
    s32 car16(u32 off, u32 base = Car0) const { return race::get16(base, off); }
    void set(u32 off, s32 v, u32 base = Car0) { race::put32(base, off, v); }
    void set16(u32 off, s32 v, u32 base = Car0) { race::put16(base, off, v); }
    // Runs body once as one pass of sub-frame s (sub-frame mode must be on).
    void on_subframe(u8 s, const std::function<void()>& body) {
        m.subframeIndex = s;
        body();
        m.subframeIndex = 0;
    }
};

} // namespace kel::vtr::testing
