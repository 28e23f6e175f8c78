/*
 * Ends the process after a fatal error and saves what is known about it first. The report joins
 * the reason, the text of the context hook and a stack walked by libbacktrace, and goes into a
 * newly created file. fatal_exit drives this: a mutex lets one thread at a time write its report,
 * and a per-thread flag sends an error raised during the report straight to the plain message. The
 * message hook runs after the report and outside the lock, just before the exit.
 */
#include "vtr/fatal.h"

#include "vtr/hooks.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cxxabi.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unistd.h>

#if __has_include(<backtrace.h>)
#include <backtrace.h>
// Without this header the stack text is empty and the rest of the report is unchanged.
#define PELLIX_HAVE_BACKTRACE 1
#endif

namespace kel::vtr {

std::string crash_folder = "logs";

namespace {

#ifdef PELLIX_HAVE_BACKTRACE
constexpr int kMaxFrames = 48;

// __cxa_demangle allocates its result with malloc, hence the deleter. A name it can't decode, such
// as a plain C function's, is returned as it stands.
std::string demangle(const char* name) {
    if (!name) return {};
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> out(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

void ignore_error(void*, const char*, int) {}

// Built once and kept for the whole process, since libbacktrace has no call to free a state. The
// argument 1 allows use from several threads.
backtrace_state* stack_state() {
    static backtrace_state* state = backtrace_create_state(nullptr, 1, ignore_error, nullptr);
    return state;
}

struct Walk {
    backtrace_state* state;
    std::string text;
    int frames = 0;
};

// Filled by take_symbol; name stays null when the lookup finds nothing, and take_frame then prints
// the bare address.
struct Symbol {
    const char* name = nullptr;
    uintptr_t value = 0;
};

void take_symbol(void* data, uintptr_t, const char* name, uintptr_t value, uintptr_t) {
    auto* s = static_cast<Symbol*>(data);
    s->name = name;
    s->value = value;
}

// Called by libbacktrace for each frame; a nonzero return ends the walk, either at an address of 0
// or all ones or after kMaxFrames lines.
int take_frame(void* data, uintptr_t pc, const char* file, int line, const char* function) {
    auto* w = static_cast<Walk*>(data);
    if (pc == 0 || pc == static_cast<uintptr_t>(-1)) return 1;
    char buffer[512];
    if (function && file) {
        std::snprintf(buffer, sizeof buffer, "  %s  %s:%lu\n", demangle(function).c_str(), file,
                      static_cast<unsigned long>(line));
    } else {
        Symbol s;
        // Without line information the symbol table still gives the nearest name: an address of
        // 0x401234 in a function starting at 0x401200 prints as name+0x34.
        backtrace_syminfo(w->state, pc, take_symbol, ignore_error, &s);
        if (s.name)
            std::snprintf(buffer, sizeof buffer, "  %s+0x%llx\n", demangle(s.name).c_str(),
                          static_cast<unsigned long long>(pc - s.value));
        else
            std::snprintf(buffer, sizeof buffer, "  0x%016llx\n",
                          static_cast<unsigned long long>(pc));
    }
    // A line cut at the buffer's end still ends the line.
    std::string text_line = buffer;
    if (text_line.empty() || text_line.back() != '\n') text_line += '\n';
    w->text += text_line;
    return ++w->frames >= kMaxFrames ? 1 : 0;
}
#endif

} // namespace

void prepare_crash_stack() {
#ifdef PELLIX_HAVE_BACKTRACE
    stack_state();
#endif
}

std::string stack_text(int skip) {
#ifdef PELLIX_HAVE_BACKTRACE
    Walk w{stack_state(), {}, 0};
    if (!w.state) return {};
    // A skip of 0 would make libbacktrace start at this function, so the added 1 leaves it out.
    // write_crash_report passes 2 to drop itself and fatal_exit too, and the list starts at the
    // code that failed.
    backtrace_full(w.state, skip + 1, take_frame, ignore_error, &w);
    return w.text;
#else
    (void)skip;
    return {};
#endif
}

std::string crash_report_text(const std::string& reason, const std::string& context,
                              const std::string& stack) {
    return "reason: " + reason + "\n" + context + "stack:\n" + stack;
}

std::string write_crash_report(const std::string& reason) {
    std::string context;
    if (crash_context_hook) {
        // A context hook that throws costs only its own part; the reason and the stack are still
        // written.
        try {
            context = crash_context_hook();
        } catch (...) {
            context = "(context unavailable)\n";
        }
    }
    std::string text = crash_report_text(reason, context, stack_text(2));

    std::error_code ec;
    // An error here is not tested, as the open below then fails and gives the empty path.
    std::filesystem::create_directories(crash_folder, ec);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // Never over an earlier report: a second one in the same second gets "-2", and so on.
    std::string path;
    int fd = -1;
    for (int n = 1; n <= 1000 && fd < 0; ++n) {
        path = crash_folder + "/crash-" + stamp;
        if (n > 1) path.append(1, '-').append(std::to_string(n));
        path += ".txt";
        // O_EXCL makes the test for an existing file and its creation one step, so two processes
        // can't take the same name. Only EEXIST leads to the next number; other errors end the
        // attempt.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return {};
    }
    if (fd < 0) return {};
    size_t done = 0;
    // write may take only part of the text, so the loop goes on from done. An interrupted call is
    // repeated; another error leaves done short, which the check below turns into an empty path.
    while (done < text.size()) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    const bool ok = ::close(fd) == 0 && done == text.size();
    return ok ? path : std::string();
}

void fatal_exit(const std::string& message) {
    // A second failing thread waits here until the first has written its report. The flag is per
    // thread and stays set, so a nested call skips the lock its own thread already holds instead
    // of blocking on it.
    static std::mutex crash_mutex;
    thread_local bool inside = false;
    if (!inside) {
        // A fatal error inside the report (the context hook) skips the report.
        inside = true;
        std::lock_guard lock(crash_mutex);
        std::string path = write_crash_report(message);
        std::fprintf(stderr, "pellix: %s\n", message.c_str());
        if (!path.empty()) std::fprintf(stderr, "crash report: %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "pellix: %s\n", message.c_str());
    }
    // _exit does not flush the stdio buffers, so output still held there would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    if (fatal_message_hook) {
        auto show = std::move(fatal_message_hook); // once, even if showing it fails fatally
        fatal_message_hook = nullptr;
        show(message);
    }
    _exit(3);
}

} // namespace kel::vtr
