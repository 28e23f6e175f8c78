/*
 * Checks three parts of the machine layer: the table that maps addresses to native routines, the
 * port stack that carried-over routines take scratch memory from, and the fatal error path with
 * its crash reports. The tests work on the machine m and on process-wide state such as
 * crash_context_hook and crash_folder, so what a test sets there has to be cleared or reset before
 * the next. Fatal cases run inside EXPECT_EXIT, which executes the statement in a child process:
 * the parent sees only exit code 3, the stderr text and the files left on disk, while its own
 * machine stays as it was.
 */
#include "machine_test.h"

#include "vtr/hooks.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kel::vtr::testing {
namespace {

using PortMapTest = MachineTest;
using PortMapDeathTest = MachineTest;
using PortStackTest = MachineTest;
using PortStackDeathTest = MachineTest;
using FatalDeathTest = MachineTest;

// Filled by record_args, since a plain function has nowhere else to leave what it received.
// Nothing clears it between tests.
uint32_t last_args[4];

uint32_t record_args(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    last_args[0] = r4;
    last_args[1] = r5;
    last_args[2] = r6;
    last_args[3] = r7;
    // Leaves r7 out of the sum, so the result alone cannot show what r7 held; the test reads
    // last_args[3] for that.
    return r4 + r5 + r6;
}

uint32_t return_one(uint32_t, uint32_t, uint32_t, uint32_t) {
    return 1;
}
uint32_t return_two(uint32_t, uint32_t, uint32_t, uint32_t) {
    return 2;
}

TEST_F(PortMapTest, CallPassesR4ToR6AndZeroInR7) {
    m.registerRoutine(0x06026CE0, record_args, "f_06026ce0");
    // A stale non-zero value, so that the zero found later must have been passed by the call and
    // not left from static initialisation.
    last_args[3] = 99;
    EXPECT_EQ(m.call(0x06026CE0, 1, 2, 3), 6u);
    EXPECT_EQ(last_args[0], 1u);
    EXPECT_EQ(last_args[1], 2u);
    EXPECT_EQ(last_args[2], 3u);
    EXPECT_EQ(last_args[3], 0u);
    EXPECT_EQ(m.callCount, 1u);
}

// The address is the key: a second registration overwrites both fields of the entry, and the size
// of 1 shows that no duplicate stays behind.
TEST_F(PortMapTest, RegisteringAgainReplacesRoutineAndName) {
    m.registerRoutine(0x06003000, return_one, "first");
    m.registerRoutine(0x06003000, return_two, "f_06003000");
    ASSERT_EQ(m.ports.size(), 1u);
    EXPECT_EQ(m.ports.at(0x06003000).name, "f_06003000");
    EXPECT_EQ(m.call(0x06003000, 0, 0, 0), 2u);
}

TEST_F(PortMapDeathTest, CallsWithoutARoutineAreFatal) {
    m.registerRoutine(0x06003000, return_one, "f_06003000");
    // An entry with a null routine still counts as unported, so call has to test the pointer as
    // well as the presence of the address.
    m.registerRoutine(0x00001000, nullptr, "bios-unported");
    m.fieldCounter = 1234;
    // One byte past a registered address: the lookup is exact and does not round down to the
    // routine at 0x06003000.
    EXPECT_EXIT(m.call(0x06003001, 0, 0, 0), ::testing::ExitedWithCode(3),
                literal("pellix: call to unported code at 0x06003001 (field 1234)"));
    EXPECT_EXIT(m.call(0x00001000, 0, 0, 0), ::testing::ExitedWithCode(3),
                literal("call to unported code at 0x00001000 (field 1234)"));
}

TEST_F(PortMapTest, RecentCallsListTheLast32OldestFirst) {
    EXPECT_EQ(m.recentCalls(), "");
    for (uint32_t i = 0; i < 40; ++i) m.registerRoutine(0x06010000 + 4 * i, return_one, "");
    m.registerRoutine(0x06026CE0, return_one, "f_06026ce0");
    m.call(0x06026CE0, 0, 0, 0);
    m.call(0x06010000, 0, 0, 0);
    // Names are looked up when the list is made, not when the call happens. With the entry gone,
    // the address is printed without colon or name, unlike an entry whose name is empty, which
    // keeps its colon.
    m.ports.erase(0x06010000);
    EXPECT_EQ(m.recentCalls(), " 06026CE0:f_06026ce0 06010000")
        << "an address without an entry has no name part";

    Machine::resetForTest();
    for (uint32_t i = 0; i < 40; ++i) m.registerRoutine(0x06010000 + 4 * i, return_one, "");
    for (uint32_t i = 0; i < 40; ++i) m.call(0x06010000 + 4 * i, 0, 0, 0);
    std::string expected;
    char item[16];
    // 40 calls into a history of 32 push out the first 8, so the list starts at i = 8, address
    // 0x06010020, and ends at i = 39. The empty names leave a bare colon after each address.
    for (uint32_t i = 8; i < 40; ++i) {
        std::snprintf(item, sizeof item, " %08X:", 0x06010000 + 4 * i);
        expected += item;
    }
    EXPECT_EQ(m.recentCalls(), expected);
}

TEST_F(PortStackTest, NestedAllocationsAreAlignedZeroedAndReleased) {
    // Dirty memory first, so that the zeros read below can only come from port_stack_alloc
    // clearing what it hands out.
    m.portStackRam.fill(0xEE);
    {
        restore_port_stack outer;
        uint32_t a = port_stack_alloc(6);
        EXPECT_EQ(a, 0x07F3FFF8u);
        {
            restore_port_stack middle;
            uint32_t b = port_stack_alloc(8);
            EXPECT_EQ(b, 0x07F3FFF0u);
            {
                restore_port_stack inner(m);
                uint32_t c = port_stack_alloc(10);
                // Sizes are rounded up to 4 bytes and the stack grows down: 10 takes 12, and
                // 0x07F3FFF0 - 12 = 0x07F3FFE4. Likewise the 6 bytes of a take 8.
                EXPECT_EQ(c, 0x07F3FFE4u);
                for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(m.read8(c + i), 0) << i;
            }
            // The inner guard gives back only what was taken since its own construction, so the
            // pointer returns to b and not to the top.
            EXPECT_EQ(m.portStackPointer, 0x07F3FFF0u);
            // The outer blocks must still be zero after the inner scopes end: neither clearing c
            // nor releasing it may touch the memory above.
            for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(m.read8(b + i), 0);
        }
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(m.read8(a + i), 0);
    }
    EXPECT_EQ(m.portStackPointer, kPortStackTop);
}

TEST_F(PortStackTest, GuardRestoresOnEveryExitPath) {
    struct Unwind {};
    auto early_return = [&](bool leave) {
        restore_port_stack guard;
        // Leaves by one of two returns with a different amount taken, 16 or 48 bytes. The guard
        // has to restore a saved pointer; adding back a fixed size would fail on one of the paths.
        port_stack_alloc(16);
        if (leave) return 1;
        port_stack_alloc(32);
        return 2;
    };
    EXPECT_EQ(early_return(true), 1);
    EXPECT_EQ(m.portStackPointer, kPortStackTop);
    EXPECT_EQ(early_return(false), 2);
    EXPECT_EQ(m.portStackPointer, kPortStackTop);
    // The run's own exceptions unwind carried-over routines.
    for (int kind = 0; kind < 3; ++kind) {
        // The guard lives inside the try block, so its destructor has run by the time the handler
        // is entered. Catching everything matters because Unwind shares no base with the other two
        // types, and an exception with no handler need not unwind the stack at all.
        try {
            restore_port_stack guard;
            port_stack_alloc(64);
            if (kind == 0) throw Machine::StopRun{};
            if (kind == 1) throw RestoreRun{};
            throw Unwind{};
        } catch (...) {
        }
        EXPECT_EQ(m.portStackPointer, kPortStackTop) << kind;
    }
}

TEST_F(PortStackTest, TheWholeStackCanBeTaken) {
    restore_port_stack guard;
    EXPECT_EQ(port_stack_alloc(kPortStackSize), kPortStackBase);
    // The lower limit is inclusive: with nothing left, a request for 0 bytes still succeeds and
    // returns the base.
    EXPECT_EQ(port_stack_alloc(0), kPortStackBase);
}

TEST_F(PortStackDeathTest, GoingBelowTheStackIsFatal) {
    EXPECT_EXIT(port_stack_alloc(kPortStackSize + 1), ::testing::ExitedWithCode(3),
                "pellix: port stack overflow");
    // Places the pointer near the base by hand, so that a small request crosses it. The limit
    // depends on where the pointer is, not just on the size asked for.
    m.portStackPointer = 0x07F00010;
    EXPECT_EXIT(port_stack_alloc(0x11), ::testing::ExitedWithCode(3), "port stack overflow");
    // A size near 2^32 would wrap a subtract-then-compare test back into range.
    m.portStackPointer = kPortStackTop;
    // Subtracting 0xFFFFFFFC modulo 2^32 equals adding 4, and subtracting 0xF8100000 equals adding
    // 0x07F00000. Both results lie above the base, so the size has to be compared with the room
    // left before any subtraction.
    EXPECT_EXIT(port_stack_alloc(0xFFFFFFFC), ::testing::ExitedWithCode(3), "port stack overflow");
    EXPECT_EXIT(port_stack_alloc(0xF8100000), ::testing::ExitedWithCode(3), "port stack overflow");
}

TEST_F(FatalDeathTest, UnportedRoutinesNameTheirAddressAndField) {
    m.fieldCounter = 77;
    struct Case {
        void (*routine)();
        const char* text;
    } cases[] = {
        {[] { raise_unported(0x0603EF34); }, "reached unported function f_0603ef34 (field 77)"},
        {f_0600e47c, "reached unported function f_0600e47c (field 77)"},
        {f_06012bdc, "reached unported function f_06012bdc (field 77)"},
        {f_06033ea8, "reached unported function f_06033ea8 (field 77)"},
        {f_0603ddfc, "reached unported function f_0603ddfc (field 77)"},
        {f_06035844, "reached unported function f_06035844 (field 77)"},
    };
    // Each routine runs in its own child process, since none of them returns. The expected name is
    // the address as eight lowercase hex digits after f_, as in 0x0603EF34 giving f_0603ef34.
    for (const Case& c : cases)
        EXPECT_EXIT(c.routine(), ::testing::ExitedWithCode(3), "pellix: " + literal(c.text));
}

// Reads the report that the child process wrote and checks that it is the only entry in the
// folder. The checks are EXPECT because ASSERT cannot be used in a function that returns a value;
// with several files the text of the last one visited is returned.
std::string only_report(const std::filesystem::path& folder) {
    std::string text;
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        EXPECT_EQ(name.rfind("crash-", 0), 0u) << name;
        // The exact length also rejects a name with a counter, such as one ending in -2.txt, which
        // is two characters longer.
        EXPECT_EQ(name.size(), std::string("crash-YYYYmmdd-HHMMSS.txt").size()) << name;
        std::ifstream in(e.path());
        std::stringstream s;
        s << in.rdbuf();
        text = s.str();
        ++count;
    }
    EXPECT_EQ(count, 1);
    return text;
}

TEST_F(FatalDeathTest, FatalErrorsWriteACrashReportFirst) {
    // Set before the death test so that the child process has it too. It is global and has to be
    // cleared afterwards, or later fatal errors would still call it.
    crash_context_hook = [] { return std::string("field: 1234\n"); };
    EXPECT_EXIT(raise_fatal("port stack overflow"), ::testing::ExitedWithCode(3),
                "pellix: port stack overflow\ncrash report: .*/logs/crash-[0-9]{8}-[0-9]{6}\\.txt");
    crash_context_hook = nullptr;
    std::string report = only_report(crash_folder);
    // rfind with position 0 is a prefix test: the reason comes first, then the hook's text as
    // given, then the stack.
    EXPECT_EQ(report.rfind("reason: port stack overflow\nfield: 1234\nstack:\n", 0), 0u) << report;
    EXPECT_NE(report.find("raise_fatal"), std::string::npos) << "the stack names its frames";
}

// Reports already named for this second and the next two stay as they are: the new
// report takes a name of its own.
TEST_F(FatalDeathTest, TwoReportsInOneSecondKeepBothNames) {
    std::filesystem::create_directories(crash_folder);
    std::vector<std::string> earlier;
    const std::time_t now = std::time(nullptr);
    // The child reads the clock later than this loop does. Occupying three consecutive seconds
    // makes its first choice of name collide even if it starts up to two seconds late.
    for (std::time_t t = now; t <= now + 2; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        earlier.push_back(crash_folder + "/crash-" + stamp + ".txt");
        std::ofstream(earlier.back()) << "earlier";
    }
    EXPECT_EXIT(raise_fatal("x"), ::testing::ExitedWithCode(3),
                "pellix: x\ncrash report: .*/logs/crash-[0-9]{8}-[0-9]{6}-2\\.txt");
    for (const std::string& path : earlier) {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, "earlier") << path;
    }
    // Three files made above plus the new report, which took the suffix -2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(crash_folder), {}), 4);
}

TEST_F(FatalDeathTest, AThrowingContextHookStillGivesAReport) {
    // Throws an int, which a handler for std::exception would miss. The report must go on with a
    // placeholder line in place of the context.
    crash_context_hook = []() -> std::string { throw 1; };
    EXPECT_EXIT(raise_fatal("x"), ::testing::ExitedWithCode(3), "pellix: x");
    crash_context_hook = nullptr;
    std::string report = only_report(crash_folder);
    EXPECT_EQ(report.rfind("reason: x\n(context unavailable)\nstack:\n", 0), 0u) << report;
}

TEST_F(FatalDeathTest, AFatalErrorInsideTheReportEndsAtOnce) {
    // The hook runs while the outer report is being made. A second report would call the hook
    // again and recurse without end, so the nested error has to exit without starting one.
    crash_context_hook = []() -> std::string { raise_fatal("inner"); };
    EXPECT_EXIT(raise_fatal("outer"), ::testing::ExitedWithCode(3), "pellix: inner");
    crash_context_hook = nullptr;
}

TEST_F(FatalDeathTest, AnUnwritableFolderStillExitsWithTheText) {
    reports.write("blocked", "a file where the folder should be");
    // A regular file stands where a parent directory is needed, so the folder cannot be created.
    // Losing the report must not cost the message or the exit code.
    crash_folder = (reports / "blocked" / "logs").string();
    EXPECT_EXIT(raise_fatal("unmapped read of 4 bytes at 0x46000000"), ::testing::ExitedWithCode(3),
                "pellix: unmapped read of 4 bytes at 0x46000000");
}

TEST(CrashReportTest, TextHoldsReasonContextAndStack) {
    EXPECT_EQ(crash_report_text("r", "field: 5\n", "  f  a.cpp:3\n"),
              "reason: r\nfield: 5\nstack:\n  f  a.cpp:3\n");
    // Context is inserted as it is, with its own line breaks, so an empty one adds no blank line.
    EXPECT_EQ(crash_report_text("r", "", ""), "reason: r\nstack:\n");
}

} // namespace
} // namespace kel::vtr::testing
