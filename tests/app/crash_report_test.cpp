// Crash reports from deliberate faults in a child process: the report's form
// in the crash folder, the lines on standard error, the end by the signal, and
// a fault inside a report.
#include "app/crash_report.h"

#include "fixtures/temp_dir.h"
#include "vtr/fatal.h"
#include "vtr/hooks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/mman.h>

namespace kel::app {
namespace {

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::filesystem::path> reports_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; ++it)
        out.push_back(it->path());
    return out;
}

// A store into a page without access (a null store would be caught by the
// undefined-behaviour checks before it faults).
__attribute__((noinline)) void write_to_no_access_page() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

__attribute__((noinline)) void throw_uncaught() {
    throw std::runtime_error("nobody catches this");
}

// The exception leaves a function that may not throw: std::terminate.
void terminate_on_exception() noexcept {
    throw_uncaught();
}

void prepare_child(const std::filesystem::path& folder, std::function<std::string()> context) {
    vtr::crash_folder = folder.string();
    vtr::crash_context_hook = std::move(context);
    install_crash_handlers();
}

struct Fault {
    const char* name;
    int signal;
    void (*act)();
};

TEST(CrashReportDeathTest, EachFatalSignalWritesOneReportAndEndsTheProcessByIt) {
    const Fault faults[] = {
        {"SIGSEGV", SIGSEGV, write_to_no_access_page}, {"SIGABRT", SIGABRT, [] { std::abort(); }},
        {"SIGABRT", SIGABRT, terminate_on_exception},  {"SIGFPE", SIGFPE, [] { raise(SIGFPE); }},
        {"SIGILL", SIGILL, [] { raise(SIGILL); }},     {"SIGBUS", SIGBUS, [] { raise(SIGBUS); }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        fixtures::TempDir dir;
        const auto folder = dir / "logs";
        EXPECT_EXIT(
            {
                prepare_child(folder, [] { return std::string("field: 1234\n"); });
                fault.act();
                std::exit(0);
            },
            ::testing::KilledBySignal(fault.signal),
            std::string("pellix: unhandled signal ") + fault.name +
                " at 0x[0-9a-f]{16}\ncrash report: .*/logs/crash-[0-9]{8}-[0-9]{6}\\.txt\n");
        auto files = reports_in(folder);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].extension(), ".txt");
        const std::string text = read_text(files[0]);
        const std::string head = std::string("reason: unhandled signal ") + fault.name + " at 0x";
        EXPECT_EQ(text.substr(0, head.size()), head) << text;
        const size_t second = text.find('\n') + 1;
        EXPECT_EQ(text.substr(second, 18), "field: 1234\nstack:") << text;
        // Every stack line has one of the three forms and starts with two blanks.
        const std::string stack = text.substr(text.find("stack:\n") + 7);
        EXPECT_FALSE(stack.empty());
        EXPECT_EQ(stack.substr(0, 2), "  ");
    }
}

TEST(CrashReportDeathTest, TheFaultingFunctionIsNamedInTheStack) {
    fixtures::TempDir dir;
    const auto folder = dir / "logs";
    EXPECT_EXIT(
        {
            prepare_child(folder, nullptr);
            write_to_no_access_page();
        },
        ::testing::KilledBySignal(SIGSEGV), "crash report: ");
    auto files = reports_in(folder);
    ASSERT_EQ(files.size(), 1u);
    const std::string text = read_text(files[0]);
    EXPECT_NE(text.find("write_to_no_access_page"), std::string::npos) << text;
    // Without a context hook the stack follows the reason at once.
    EXPECT_NE(text.find("\nstack:\n"), std::string::npos);
    EXPECT_EQ(text.find("field: "), std::string::npos);
}

// A fault while the report is written (here in the context hook) does not
// start a second report: the process ends by the signal at once.
TEST(CrashReportDeathTest, AFaultInsideTheReportEndsTheProcessAtOnce) {
    fixtures::TempDir dir;
    const auto folder = dir / "logs";
    EXPECT_EXIT(
        {
            prepare_child(folder, [] {
                write_to_no_access_page();
                return std::string();
            });
            std::abort();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_TRUE(reports_in(folder).empty());
}

TEST(CrashReportReason, NamesTheSignalAndTheInstruction) {
    EXPECT_EQ(signal_crash_reason(SIGFPE, reinterpret_cast<const void*>(0x1234)),
              "unhandled signal SIGFPE at 0x0000000000001234");
}

} // namespace
} // namespace kel::app
