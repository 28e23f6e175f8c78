// Shared set-up of the machine tests: a machine at power-on state and crash
// reports kept in a fresh folder.
#pragma once

#include "fixtures/temp_dir.h"
#include "vtr/fatal.h"
#include "vtr/machine.h"

#include <gtest/gtest.h>

namespace kel::vtr::testing {

class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Machine::resetForTest();
        crash_folder = (reports / "logs").string();
    }
    void TearDown() override { Machine::resetForTest(); }

    Machine& m = Machine::instance();
    fixtures::TempDir reports;
};

// Escapes a fixed text for the regular expressions of death tests.
inline std::string literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

} // namespace kel::vtr::testing
