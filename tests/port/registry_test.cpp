// The routine registry: the routine list itself, what register_ports puts in
// the port map, and what the shared callbacks do when reached.
#include "port/registry.h"

#include "vtr/machine.h"
#include "vtr/machine_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

namespace kel::vtr::testing {
namespace {

using RegistryTest = MachineTest;
using RegistryDeathTest = MachineTest;

// Pins the contents of the routine table and checks that registration carries them into the
// machine's port map. The RoutineList tests scan the table without a machine, looking at kinds,
// addresses, modules, shared callbacks and pending flags. The fixture tests call register_ports
// first, then look entries up or call them by address. Many totals are literals repeated between
// tests, so a routine that is added or changes kind needs matching edits in several places.
struct KindFigures {
    RoutineKind kind;
    uint32_t count;
    uint32_t lowest;
    uint32_t highest;
};

TEST(RoutineList, KindsCountsAndRanges) {
    const auto table = routine_table();
    ASSERT_EQ(table.size(), 1078u);
    // The four counts add up to the table size, 618 + 147 + 304 + 9 = 1078, so no routine has a
    // kind outside this list.
    const KindFigures figures[] = {
        {RoutineKind::Thunk, 618, 0x06003000, 0x0603EDC4},
        {RoutineKind::Inline, 147, 0x060033E6, 0x0603C156},
        {RoutineKind::Unported, 304, 0x060072E4, 0x06042BFC},
        {RoutineKind::NoOp, 9, 0x0600D266, 0x0603C000},
    };
    for (const KindFigures& f : figures) {
        // The start values let the first match set both bounds. A kind with no routines would
        // leave lowest at 0xFFFFFFFF and fail.
        uint32_t count = 0, lowest = 0xFFFFFFFF, highest = 0;
        for (const RoutineInfo& r : table) {
            if (r.kind != f.kind) continue;
            ++count;
            lowest = std::min(lowest, r.address);
            highest = std::max(highest, r.address);
        }
        EXPECT_EQ(count, f.count) << static_cast<int>(f.kind);
        EXPECT_EQ(lowest, f.lowest) << static_cast<int>(f.kind);
        EXPECT_EQ(highest, f.highest) << static_cast<int>(f.kind);
    }
    EXPECT_EQ(table.front().address, 0x06003000u);
    EXPECT_EQ(table.back().address, 0x06042BFCu);
}

TEST(RoutineList, AscendingWithNamesOfTheirAddresses) {
    uint32_t previous = 0;
    for (const RoutineInfo& r : routine_table()) {
        // Strictly greater, so a duplicate address fails as well as one out of order.
        EXPECT_GT(r.address, previous);
        previous = r.address;
        // The name needs 11 bytes: the two-character prefix, eight lower-case hex digits and the
        // terminator.
        char name[16];
        std::snprintf(name, sizeof name, "f_%08x", r.address);
        EXPECT_STREQ(r.name, name);
        ASSERT_NE(r.callback, nullptr) << r.name;
    }
}

TEST(RoutineList, EverythingFromTheFirstNeverCarriedOverLibraryIsUnported) {
    uint32_t above = 0;
    for (const RoutineInfo& r : routine_table()) {
        if (r.address < 0x0603EF34) continue;
        ++above;
        EXPECT_EQ(r.kind, RoutineKind::Unported) << r.name;
    }
    // The exact count keeps the test from passing when the loop matches nothing.
    EXPECT_EQ(above, 115u);
}

TEST(RoutineList, ModulesStartAtTheirLowestRoutine) {
    std::set<uint32_t> addresses, modules;
    for (const RoutineInfo& r : routine_table()) {
        addresses.insert(r.address);
        modules.insert(r.module);
        EXPECT_LE(r.module, r.address) << r.name;
    }
    // The loop above puts no routine below its module's address; this one requires that address to
    // be a routine itself. It runs after the loop, when the address set is complete.
    for (uint32_t m : modules) EXPECT_TRUE(addresses.count(m)) << std::hex << m;
    EXPECT_EQ(modules.size(), 49u);
}

TEST(RoutineList, SharedCallbacks) {
    const auto table = routine_table();
    auto find = [&](uint32_t a) -> const RoutineInfo& {
        for (const RoutineInfo& r : table)
            if (r.address == a) return r;
        // The lambda returns a reference, so an unknown address records a failure and falls back
        // to the first entry.
        ADD_FAILURE() << std::hex << a;
        return table.front();
    };
    std::vector<uint32_t> noops;
    for (const RoutineInfo& r : table) {
        if (r.kind != RoutineKind::NoOp) continue;
        noops.push_back(r.address);
        EXPECT_EQ(r.callback, &noop_entry);
    }
    // The addresses were gathered in table order, so this compares the exact list and its order.
    EXPECT_EQ(noops,
              (std::vector<uint32_t>{0x0600d266, 0x060158a4, 0x06016b8e, 0x0601e0de, 0x0601f8bc,
                                     0x06020510, 0x060394c2, 0x0603bf7c, 0x0603c000}));
    // The logo timeline serves two routines, so does the saturating division.
    EXPECT_EQ(find(0x0601caee).entry, 0x0600890au);
    EXPECT_EQ(find(0x06034fe0).entry, 0x0602ecccu);
    for (auto [a, b] : {std::pair{0x0601caeeu, 0x0600890au}, std::pair{0x06034fe0u, 0x0602ecccu}}) {
        EXPECT_EQ(find(a).pending, find(b).pending);
        // Callbacks are compared when the shared body exists; for a pending pair the test asks
        // only that both are pending.
        if (!find(a).pending) {
            EXPECT_EQ(find(a).callback, find(b).callback);
        }
    }
    // Every other routine has a callback of its own.
    std::set<EntryCallback> own;
    uint32_t expected = 0;
    for (const RoutineInfo& r : table) {
        // An entry that differs from the address marks a routine served by another's body.
        // Skipping those and the no-ops leaves routines whose callbacks must all differ, and the
        // set drops repeats, so its size falls short if two share one.
        if (r.kind == RoutineKind::NoOp || r.entry != r.address) continue;
        ++expected;
        own.insert(r.callback);
    }
    EXPECT_EQ(own.size(), expected);
}

TEST(RoutineList, PendingBodies) {
    uint32_t pending = 0, built = 0, results = 0;
    for (const RoutineInfo& r : routine_table()) {
        if (r.kind == RoutineKind::Unported || r.kind == RoutineKind::NoOp) {
            EXPECT_FALSE(r.pending) << r.name;
            continue;
        }
        if (r.pending)
            ++pending;
        else
            ++built;
        if (r.returnsResult) {
            ++results;
            EXPECT_EQ(r.kind, RoutineKind::Thunk) << r.name;
        }
    }
    EXPECT_EQ(pending, pending_body_count());
    // Unported and no-op entries were skipped above, which leaves the thunks and inlines: 765
    // bodies, each counted as built or pending.
    EXPECT_EQ(pending + built, 618u + 147u);
    EXPECT_EQ(results, 93u);
    std::printf("routine bodies: %u of %u carried over, %u pending\n", built, pending + built,
                pending);
}

TEST_F(RegistryTest, RegistersEveryRoutineUnderItsName) {
    // This address is also in the table, so registration has to replace both the callback and the
    // name.
    m.registerRoutine(0x06003000, &noop_entry, "old");
    register_ports(m);
    register_ports(m); // a second run registers the same entries again
    ASSERT_EQ(m.ports.size(), 1078u);
    for (const RoutineInfo& r : routine_table()) {
        auto it = m.ports.find(r.address);
        ASSERT_NE(it, m.ports.end()) << r.name;
        EXPECT_EQ(it->second.name, r.name);
        EXPECT_EQ(it->second.routine, r.callback) << r.name;
    }
}

TEST_F(RegistryTest, NoOpReturnsZeroAndTouchesNothing) {
    register_ports(m);
    // A varied pattern, the low byte of each index, makes a stray write of a constant show up.
    for (uint32_t i = 0; i < m.workRamHigh.size(); ++i) m.workRamHigh[i] = static_cast<uint8_t>(i);
    const auto high = m.workRamHigh;
    const auto low = m.workRamLow;
    const uint32_t sp = m.portStackPointer;
    EXPECT_EQ(m.call(0x0600D266, 1, 2, 3), 0u);
    // Called directly as well as through the port map; the non-zero arguments show that the result
    // is not one of them.
    EXPECT_EQ(noop_entry(0xFFFFFFFF, 1, 2, 3), 0u);
    EXPECT_TRUE(m.workRamHigh == high);
    EXPECT_TRUE(m.workRamLow == low);
    EXPECT_EQ(m.portStackPointer, sp);
}

TEST_F(RegistryDeathTest, ReachingAnUnportedRoutineEndsTheRun) {
    register_ports(m);
    m.fieldCounter = 42;
    // Each EXPECT_EXIT runs its call in a child process, so the exit does not end the test and the
    // parent's machine keeps its state for the next call.
    EXPECT_EXIT(m.call(0x0603EF34, 0, 0, 0), ::testing::ExitedWithCode(3),
                literal("pellix: reached unported function f_0603ef34 (field 42)"));
    EXPECT_EXIT(m.call(0x06035844, 0, 0, 0), ::testing::ExitedWithCode(3),
                literal("pellix: reached unported function f_06035844 (field 42)"));
    // This address gets the other message, which gives the raw address instead of a routine name.
    EXPECT_EXIT(m.call(0x06003002, 0, 0, 0), ::testing::ExitedWithCode(3),
                literal("pellix: call to unported code at 0x06003002 (field 42)"));
}

TEST_F(RegistryDeathTest, ReachingAPendingBodyEndsTheRunAsUnported) {
    register_ports(m);
    m.fieldCounter = 7;
    for (const RoutineInfo& r : routine_table()) {
        if (!r.pending) continue;
        EXPECT_EXIT(
            m.call(r.address, 0, 0, 0), ::testing::ExitedWithCode(3),
            literal("pellix: reached unported function " + std::string(r.name) + " (field 7)"));
        // One pending routine is enough. When no body is pending the loop makes no check and the
        // test passes.
        break;
    }
}

} // namespace
} // namespace kel::vtr::testing
