/*
 * Turns a fatal signal into a crash report, then lets the same signal end the process. Once
 * install_crash_handlers has run, on_fatal_signal claims reporting_thread, builds the reason line,
 * has vtr write the report, repeats reason and path on standard error and raises the signal again.
 * reporting_thread is never reset, so only the first thread to fault writes a report.
 */
#include "app/crash_report.h"

#include "vtr/fatal.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace kel::app {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The thread writing a report (0 = none).
std::atomic<long> reporting_thread{0};

const char* signal_name(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

// Takes the program counter from the register state saved for the handler. On other processors, or
// with a null context, the result is null and the reason line shows sixteen zeros.
const void* instruction_of(void* context) {
#if defined(__x86_64__)
    if (context)
        return reinterpret_cast<const void*>(
            static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (context)
        return reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#endif
    return nullptr;
}

// Ends the process by the signal itself, so that its parent sees how it ended.
void end_by_signal(int sig) {
    std::signal(sig, SIG_DFL);
    raise(sig); // blocked until the handler returns; a real fault repeats on return
}

void on_fatal_signal(int sig, siginfo_t*, void* context) {
    const long self = static_cast<long>(syscall(SYS_gettid));
    long none = 0;
    // A failed exchange stores the current owner in none, which tells a fault of the reporting
    // thread itself from one in another thread.
    if (!reporting_thread.compare_exchange_strong(none, self)) {
        if (none == self) return end_by_signal(sig); // the report itself failed
        for (;;) pause();                            // the other report ends the process
    }
    const std::string reason = signal_crash_reason(sig, instruction_of(context));
    const std::string path = vtr::write_crash_report(reason);
    std::fprintf(stderr, "pellix: %s\n", reason.c_str());
    if (!path.empty()) std::fprintf(stderr, "crash report: %s\n", path.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    end_by_signal(sig);
}

} // namespace

std::string signal_crash_reason(int signal_number, const void* instruction) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "unhandled signal %s at 0x%016llx",
                  signal_name(signal_number),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(instruction)));
    return buffer;
}

void install_crash_handlers() {
    vtr::prepare_crash_stack();
    // Static because the kernel goes on using this memory after the function returns. sigaltstack
    // sets it for the calling thread only.
    static char alternate_stack[256 * 1024];
    stack_t ss{};
    ss.ss_sp = alternate_stack;
    ss.ss_size = sizeof alternate_stack;
    sigaltstack(&ss, nullptr);
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) sigaction(sig, &action, nullptr);
}

} // namespace kel::app
