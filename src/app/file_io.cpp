/*
 * Writes files through a temporary sibling and a rename, and reads whole files up to a size limit.
 * AtomicFile::open checks the guarded files, follows links, sweeps leftovers of dead writers, then
 * creates a locked temporary file and registers it for removal by signal. Writes go to that file,
 * and commit syncs, closes and renames it, while a failure on the way ends in discard. The process
 * shares three tables, each under its own mutex: the signal handler's slots, the guarded files and
 * the leftovers found per folder.
 */
#include "app/file_io.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kel::app {
namespace {

// Waits between tries while another process holds the file: ten retries, 400 ms in all.
constexpr int retry_sleeps_ms[] = {10, 20, 30, 40, 50, 50, 50, 50, 50, 50};

// Errors that mean the file is held by someone else for a moment.
bool is_busy(int err) {
    return err == EBUSY || err == ETXTBSY;
}

void sleep_ms(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // An interrupted sleep stores the time left in ts, so the loop goes on with the remainder
    // instead of starting the whole wait again. The call returns its error rather than setting
    // errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}

std::filesystem::path temp_path_for(const std::filesystem::path& path) {
    std::random_device rd;
    uint64_t value = (static_cast<uint64_t>(rd()) << 32) | static_cast<uint64_t>(rd());
    std::filesystem::path temp = path;
    // The suffix must stay ".tmp" plus decimal digits, the only form temp_target_name recognises;
    // otherwise remove_stale_temps would not find leftovers.
    temp += ".tmp" + std::to_string(value);
    return temp;
}

// Flushes the folder entry so that a rename survives a power cut.
void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Nothing is reported from here: commit calls this after the rename has already succeeded.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A temporary file under its final name, already locked, so that
// remove_stale_temps never takes it for a dead writer's: made unnamed, locked,
// then linked in. -2 when the name is taken; -1 when this way fails otherwise
// (a file system without unnamed files, no /proc), for the plain way to try.
int create_locked_temp(const std::filesystem::path& temp) {
    const std::filesystem::path folder = temp.parent_path();
    // The unnamed file is made in the target's own folder because linkat cannot link across file
    // systems.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::flock(fd, LOCK_EX) != 0 ||
        ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        // close may change errno, and create_temp still reads it to choose between a new name, a
        // wait and giving up.
        const int err = errno;
        ::close(fd);
        errno = err;
        return err == EEXIST ? -2 : -1;
    }
    return fd;
}

// Creates a fresh temporary file beside target (never an existing one),
// locked for as long as it is open; -1 with errno set on failure.
int create_temp(const std::filesystem::path& target, std::filesystem::path& temp) {
    // Taken names and busy errors are counted apart: up to 100 names are tried, but busy indexes
    // the wait table, so at most ten of those tries sleep.
    for (size_t attempt = 0, busy = 0; attempt < 100; ++attempt) {
        temp = temp_path_for(target);
        int fd = create_locked_temp(temp);
        if (fd >= 0) return fd;
        if (fd == -1) {
            // The plain way: O_EXCL makes the open fail when the name exists, even as a dangling
            // link, so nothing already there is opened or truncated.
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::flock(fd, LOCK_EX);
                return fd;
            }
        }
        // errno comes from the linkat when the result was -2, and from the plain open when it was
        // -1. A taken name only needs another draw, without a wait.
        if (errno == EEXIST) continue;
        if (is_busy(errno) && busy < std::size(retry_sleeps_ms)) {
            sleep_ms(retry_sleeps_ms[busy++]);
            continue;
        }
        return -1;
    }
    errno = EEXIST;
    return -1;
}

bool write_all(int fd, const char* data, size_t left, int& err) {
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        // A write may take fewer bytes than asked: of 10 bytes with 4 accepted, data moves by 4
        // and left becomes 6. A result of 0 sets no errno, so it is reported as a full disk
        // instead of looping forever.
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Temporary files a signal handler removes before the process ends.
constexpr size_t kSlots = 16;
// A fixed character array, because the signal handler must not allocate or take a lock. The path
// means something only while used is true.
struct TempSlot {
    std::atomic<bool> used{false};
    char path[PATH_MAX] = {};
};
std::array<TempSlot, kSlots> temp_slots;
std::mutex slot_mutex;

// Calls only functions that are allowed in a signal handler. The default action is put back before
// the raise, so the process still ends by the signal itself and its parent sees that; the raised
// signal is delivered once the handler returns, being blocked while it runs.
extern "C" void remove_temps_and_reraise(int sig) {
    for (TempSlot& s : temp_slots)
        if (s.used.load()) ::unlink(s.path);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
// This count and the flags below change only under slot_mutex, held by take_slot and release_slot
// around the calls to the two handler functions.
size_t slots_in_use = 0;
bool handler_installed[std::size(kCleanupSignals)] = {};

// While a temporary file exists, the signals that end a program from outside
// remove it first, where nobody else handles them; afterwards they are given
// back, so that a handler installed later (SDL's quit event) is not kept out.
void install_cleanup_handlers() {
    for (size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        struct sigaction old {};
        // Passing no new action only queries the current one. An ignored signal also differs from
        // SIG_DFL and is left alone, so a program started with SIGHUP ignored keeps ignoring it.
        if (::sigaction(kCleanupSignals[i], nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction sa {};
        sa.sa_handler = remove_temps_and_reraise;
        sigemptyset(&sa.sa_mask);
        handler_installed[i] = ::sigaction(kCleanupSignals[i], &sa, nullptr) == 0;
    }
}

void restore_default_handlers() {
    for (size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        if (!handler_installed[i]) continue;
        handler_installed[i] = false;
        struct sigaction now {};
        // The default returns only where our handler is still in place; one that other code
        // installed in the meantime stays.
        if (::sigaction(kCleanupSignals[i], nullptr, &now) == 0 &&
            now.sa_handler == remove_temps_and_reraise)
            ::signal(kCleanupSignals[i], SIG_DFL);
    }
}

// Returns -1 when the path does not fit or all 16 slots are taken. AtomicFile::open goes on
// regardless: the file is then written as usual, but the signal handler does not know it.
int take_slot(const std::filesystem::path& temp) {
    if (temp.native().size() >= PATH_MAX) return -1;
    std::lock_guard lock(slot_mutex);
    for (size_t i = 0; i < kSlots; ++i) {
        if (temp_slots[i].used.load()) continue;
        // The path is copied with its terminating zero before used is set, so a signal arriving in
        // between never makes the handler unlink a half-written path.
        std::memcpy(temp_slots[i].path, temp.c_str(), temp.native().size() + 1);
        temp_slots[i].used.store(true);
        if (slots_in_use++ == 0) install_cleanup_handlers();
        return static_cast<int>(i);
    }
    return -1;
}

// Sets the caller's slot to -1, so a second call does nothing. With two files open, releasing one
// lowers the count from 2 to 1 and keeps the handlers; releasing the other gives them back.
void release_slot(int& slot) {
    if (slot < 0) return;
    std::lock_guard lock(slot_mutex);
    temp_slots[size_t(slot)].used.store(false);
    slot = -1;
    if (--slots_in_use == 0) restore_default_handlers();
}

// The file a write to path lands in: symbolic links followed to their end.
bool resolve_links(const std::filesystem::path& path, std::filesystem::path& out,
                   std::string& error) {
    out = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        // A missing path ends the walk as success, so a new file, or the absent target of a
        // dangling link, can still be created.
        if (::lstat(out.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::error_code ec;
        std::filesystem::path link = std::filesystem::read_symlink(out, ec);
        if (ec) {
            error = "cannot read the link " + path.string() + ": " + system_reason(ec.value());
            return false;
        }
        // A relative link counts from the folder holding the link: /a/b pointing to c/d leads to
        // /a/c/d.
        out = link.is_absolute() ? link : out.parent_path() / link;
    }
    error = "cannot write " + path.string() + ": " + system_reason(ELOOP);
    return false;
}

} // namespace

std::string system_reason(int err) {
    std::string text = std::generic_category().message(err);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    namespace fs = std::filesystem;
    if (a == b) return true;
    struct stat sa {
    }, sb{};
    const bool a_exists = ::stat(a.c_str(), &sa) == 0;
    const bool b_exists = ::stat(b.c_str(), &sb) == 0;
    // With both files present the inode decides, which also catches hard links that no comparison
    // of paths would reveal.
    if (a_exists && b_exists) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea, eb;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ea), ea);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, eb), eb);
    return !ea && !eb && ca == cb;
}

namespace {

struct GuardedFile {
    std::filesystem::path path;
    std::string role;
};
std::mutex guard_mutex;
std::vector<GuardedFile> guarded_files;

// The target's name of a temporary file "name.tmp<decimal digits>"; empty for
// any other name.
std::string temp_target_name(const std::string& entry) {
    // The last ".tmp" counts, so "a.tmp1.tmp23" belongs to "a.tmp1". A bare ".tmp5" has no target
    // and "a.tmp" has no digits; both give an empty name.
    const size_t at = entry.rfind(".tmp");
    if (at == std::string::npos || at == 0 || at + 4 == entry.size()) return {};
    for (size_t i = at + 4; i < entry.size(); ++i)
        if (entry[i] < '0' || entry[i] > '9') return {};
    return entry.substr(0, at);
}

// The folders this process has looked through for leftover temporary files,
// each with the ones it found by their target's name: a folder is read once,
// so that writing many files into one folder stays linear.
std::mutex stale_mutex;
std::map<std::filesystem::path, std::map<std::string, std::vector<std::filesystem::path>>>
    stale_found;

} // namespace

void guard_file(const std::filesystem::path& path, std::string_view role) {
    if (path.empty()) return;
    std::lock_guard lock(guard_mutex);
    guarded_files.push_back({path, std::string(role)});
}

void clear_guarded_files() {
    std::lock_guard lock(guard_mutex);
    guarded_files.clear();
}

bool check_output_path(const std::filesystem::path& path, std::string& error,
                       std::string_view own_role) {
    std::lock_guard lock(guard_mutex);
    for (const GuardedFile& g : guarded_files) {
        // Only entries of the caller's own role are passed over; the others are still compared. A
        // writer with the settings role may replace the settings file but not the disc image.
        if (g.role == own_role || !same_file(path, g.path)) continue;
        error = "cannot write " + path.string() + ": it is " + g.role;
        return false;
    }
    return true;
}

size_t remove_stale_temps(const std::filesystem::path& target) {
    const std::string name = target.filename().string();
    if (name.empty()) return 0;
    const std::filesystem::path folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::vector<std::filesystem::path> candidates;
    {
        std::lock_guard lock(stale_mutex);
        // The entry is created even if the folder cannot be read, so it is not tried again. The
        // lock is held during the scan, so another thread waits for the finished list.
        auto [found, fresh] = stale_found.try_emplace(folder);
        if (fresh) {
            std::error_code ec;
            for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
                 it.increment(ec)) {
                const std::string of = temp_target_name(it->path().filename().string());
                if (!of.empty()) found->second[of].push_back(it->path());
            }
        }
        if (auto it = found->second.find(name); it != found->second.end()) {
            // Taken out of the table, so each leftover is tried once per process, and the file
            // operations below run without the lock.
            candidates = std::move(it->second);
            found->second.erase(it);
        }
    }
    size_t removed = 0;
    for (const std::filesystem::path& temp : candidates) {
        // O_NOFOLLOW refuses a symbolic link under that name, and O_NONBLOCK keeps a named pipe
        // without a writer from blocking the open.
        int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat open_st {
        }, named_st{};
        // A writer that is alive holds its lock; only a regular file still
        // under that name is removed.
        if (::fstat(fd, &open_st) == 0 && S_ISREG(open_st.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(temp.c_str(), &named_st) == 0 &&
            named_st.st_dev == open_st.st_dev && named_st.st_ino == open_st.st_ino &&
            ::unlink(temp.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::open(const std::filesystem::path& target, std::string& error, bool make_folders,
                      std::string_view own_role) {
    // An object may be opened again; an earlier file that was not committed is dropped first.
    discard();
    shown_ = target;
    if (!check_output_path(target, error, own_role)) return false;
    // From here on the resolved path is used, so the temporary file lies beside the real file and
    // the rename replaces that file, not the link.
    if (!resolve_links(target, target_, error)) return false;
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        error = "cannot replace " + target.string() + ": it is not a regular file";
        return false;
    }
    std::filesystem::path folder = target_.parent_path();
    if (make_folders && !folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = "cannot make the folder of " + target.string() + ": " + ec.message();
            return false;
        }
    }
    remove_stale_temps(target_);
    fd_ = create_temp(target_, temp_);
    if (fd_ < 0) {
        error = "cannot write " + target.string() + ": " + system_reason(errno);
        // create_temp leaves the last name it tried in temp_. Without clearing it, discard would
        // unlink a file that may belong to someone else.
        temp_.clear();
        return false;
    }
    slot_ = take_slot(temp_);
    // A replaced file keeps its permissions.
    if (exists) ::fchmod(fd_, st.st_mode & 07777);
    return true;
}

bool AtomicFile::write(const void* bytes, size_t count, std::string& error) {
    if (fd_ < 0) {
        error = "cannot write " + shown_.string() + ": the file is not open";
        return false;
    }
    int err = 0;
    if (!write_all(fd_, static_cast<const char*>(bytes), count, err)) {
        error = "cannot write " + shown_.string() + ": " + system_reason(err);
        // After a failure the object is closed, so later writes and commit report that the file is
        // not open rather than committing partial content.
        discard();
        return false;
    }
    return true;
}

bool AtomicFile::write_at(uint64_t offset, const void* bytes, size_t count, std::string& error) {
    if (fd_ < 0) {
        error = "cannot write " + shown_.string() + ": the file is not open";
        return false;
    }
    const char* data = static_cast<const char*>(bytes);
    while (count > 0) {
        // pwrite does not move the file position, so a later write continues where the last one
        // ended, not behind the patched bytes.
        ssize_t n = ::pwrite(fd_, data, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error =
                "cannot write " + shown_.string() + ": " + system_reason(n < 0 ? errno : ENOSPC);
            discard();
            return false;
        }
        data += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFile::commit(std::string& error) {
    if (fd_ < 0) {
        error = "cannot write " + shown_.string() + ": the file is not open";
        return false;
    }
    int err = 0;
    // The data must reach the disk before the rename; otherwise a power cut could leave the
    // target's name on incomplete content. The first error is the one kept.
    if (::fsync(fd_) != 0) err = errno;
    if (::close(fd_) != 0 && err == 0) err = errno;
    // Cleared even when close failed, so that discard does not close the same number twice.
    fd_ = -1;
    if (err != 0) {
        error = "cannot write " + shown_.string() + ": " + system_reason(err);
        discard();
        return false;
    }
    for (size_t attempt = 0;; ++attempt) {
        if (::rename(temp_.c_str(), target_.c_str()) == 0) break;
        err = errno;
        // Only busy errors are retried: ten waits, so the eleventh failed rename is final.
        if (is_busy(err) && attempt < std::size(retry_sleeps_ms)) {
            sleep_ms(retry_sleeps_ms[attempt]);
            continue;
        }
        error = "cannot replace " + shown_.string() + ": " + system_reason(err);
        discard();
        return false;
    }
    // The slot is held until the rename is done, so a signal before that still removes the
    // temporary file. Clearing temp_ then keeps the destructor from unlinking a name that is no
    // longer ours.
    release_slot(slot_);
    temp_.clear();
    sync_folder(target_.parent_path());
    return true;
}

// Can be called in any state and more than once, since each step checks whether it has work. The
// slot goes last, so a signal during the unlink still finds the path.
void AtomicFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    release_slot(slot_);
}

bool write_temp_file(const std::filesystem::path& path, std::string_view bytes,
                     std::string& error) {
    int fd = -1;
    for (size_t attempt = 0;; ++attempt) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) break;
        int err = errno;
        if (is_busy(err) && attempt < std::size(retry_sleeps_ms)) {
            sleep_ms(retry_sleeps_ms[attempt]);
            continue;
        }
        error = "cannot open " + path.string() + " to write: " + system_reason(err);
        return false;
    }
    int err = 0;
    bool ok = write_all(fd, bytes.data(), bytes.size(), err);
    // Both assignments belong to the if through the comma operator. The file is closed in either
    // case, but a close error counts only when nothing failed before it.
    if (ok && ::fsync(fd) != 0) ok = false, err = errno;
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (!ok) {
        error = "cannot write " + path.string() + ": " + system_reason(err);
        return false;
    }
    return true;
}

bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       std::string& error, std::string_view own_role) {
    // If a step fails, the chain stops and the destructor removes whatever temporary file is left.
    AtomicFile file;
    return file.open(path, error, true, own_role) &&
           file.write(bytes.data(), bytes.size(), error) && file.commit(error);
}

bool read_file(const std::filesystem::path& path, std::string& out, std::string& error,
               size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path.string() + ": " + system_reason(errno);
        return false;
    }
    struct stat st {};
    // Opening a folder for reading succeeds, so it has to be caught here. If fstat fails, st stays
    // zero and the size is checked only while reading.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = "cannot read " + path.string() + ": " + system_reason(EISDIR);
        return false;
    }
    auto too_large = [&] {
        ::close(fd);
        error = path.string() + " is larger than " + std::to_string(limit >> 20) + " MiB";
        return false;
    };
    // Checked before anything is allocated; a pipe or device is checked as it is read.
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limit) return too_large();
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            error = "cannot read " + path.string() + ": " + system_reason(err);
            return false;
        }
        if (n == 0) break;
        // Tested before appending, so out never grows beyond limit; a file of exactly limit bytes
        // is accepted.
        if (out.size() + static_cast<size_t>(n) > limit) return too_large();
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

} // namespace kel::app
