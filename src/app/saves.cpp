/*
 * Loads the saves at start, writes them back whenever they change and keeps other instances off
 * the same file through a lock. Opening reads the save file, or a seed when there is none, and
 * installs the change hook only after loading has succeeded; each later change then runs that
 * hook, which builds a whole image and replaces the file. When the loaded file was damaged, its
 * bytes are first set aside under another name. Write failures in the hook are printed and
 * reported to the memo code, not returned.
 */
#include "app/saves.h"

#include "app/file_io.h"
#include "vtr/hooks.h"
#include "vtr/machine.h"
#include "vtr/memo.h"
#include "vtr/save_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kel::app {
namespace {

std::string reason_text(int err) {
    std::string text = std::generic_category().message(err);
    // Lowers the first letter because the text follows a colon: "Permission denied" becomes
    // "permission denied".
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// Reads at most limit bytes of the file. missing is set when nothing is at the path.
bool read_head(const std::filesystem::path& path, size_t limit, std::vector<uint8_t>& out,
               bool& missing, std::string& error) {
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        // An absent file is a success with missing set, and out is left as it was.
        if (err == ENOENT) {
            missing = true;
            return true;
        }
        error = "cannot open " + path.string() + ": " + reason_text(err);
        return false;
    }
    out.assign(limit, 0);
    size_t got = 0;
    // read may return fewer bytes than asked or be interrupted by a signal, so the loop runs on
    // until the limit or the end of the file. Bytes past the limit are not seen.
    while (got < limit) {
        ssize_t n = ::read(fd, out.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            error = "cannot open " + path.string() + ": " + reason_text(err);
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // Trims the zero filling so a short file shows its true length to the parser.
    out.resize(got);
    return true;
}

} // namespace

bool load_save_file(const std::filesystem::path& path, std::string& error, bool* missing,
                    std::string* damage) {
    if (damage) damage->clear();
    std::vector<uint8_t> bytes;
    bool absent = false;
    if (!read_head(path, vtr::save_file_bytes, bytes, absent, error)) return false;
    // Set only after a successful read; on an open or read error the caller's flag keeps its
    // value.
    if (missing) *missing = absent;
    if (absent) return true;
    std::string reason;
    if (!vtr::parse_save_image(bytes, reason, damage)) {
        error = path.string() + ": " + reason;
        return false;
    }
    return true;
}

SaveFileLock::~SaveFileLock() {
    if (fd_ >= 0) ::close(fd_); // ends the lock
}

bool SaveFileLock::lock(const std::filesystem::path& path, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Resolving links and relative parts gives different names of one file the same lock path. If
    // that fails, the path is used as given.
    fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) real = path;
    // A failure here is not reported by itself; opening the lock file below then fails and gives
    // the reason.
    if (!real.parent_path().empty()) fs::create_directories(real.parent_path(), ec);
    fs::path lock_path = real;
    lock_path += ".lock";
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot lock " + path.string() + ": " + reason_text(errno);
        return false;
    }
    // Does not wait: a lock held elsewhere fails at once with EWOULDBLOCK. Locking the same file
    // again through this object fails too, since the new descriptor conflicts with the one still
    // held.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        error = err == EWOULDBLOCK ? path.string() + " is in use by another instance of pellix"
                                   : "cannot lock " + path.string() + ": " + reason_text(err);
        return false;
    }
    // The earlier lock is given up only once the new one is held, so a failed call leaves it in
    // force.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    return true;
}

bool write_save_file(const std::filesystem::path& path, std::string& error) {
    std::vector<uint8_t> bytes;
    // The image is complete before the file is touched, so a failed build leaves the old save in
    // place.
    if (!vtr::build_save_file(bytes, error)) return false;
    return write_file_atomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error,
        file_role::save);
}

std::filesystem::path damaged_save_path(const std::filesystem::path& path) {
    std::filesystem::path kept = path;
    kept += ".damaged";
    return kept;
}

namespace {

// Keeps the save file's bytes as they are under damaged_save_path, never over
// a file of that name: written whole under a temporary name, then linked in.
bool keep_damaged_file(const std::filesystem::path& path, std::string& error) {
    const std::filesystem::path kept = damaged_save_path(path);
    std::error_code ec;
    // Nothing to do when a damaged copy is already kept or the save file has gone.
    if (std::filesystem::exists(kept, ec) || !std::filesystem::exists(path, ec)) return true;
    std::string bytes;
    // Reads at most 64 MiB, 67108864 bytes.
    if (!read_file(path, bytes, error, size_t{64} << 20)) return false;
    std::filesystem::path temp = kept;
    temp += ".tmp" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (!write_temp_file(temp, bytes, error)) {
        ::unlink(temp.c_str());
        return false;
    }
    // link refuses an existing name where rename would replace it, so a copy that appeared since
    // the check above survives; that case counts as success below.
    const int linked = ::link(temp.c_str(), kept.c_str());
    // Taken before unlink, which may change errno.
    const int err = errno;
    ::unlink(temp.c_str());
    if (linked != 0 && err != EEXIST) {
        error = "cannot keep " + path.string() + " as " + kept.string() + ": " + reason_text(err);
        return false;
    }
    return true;
}

} // namespace

std::function<void()> write_saves_hook(std::filesystem::path path, bool keep_damaged) {
    return [path = std::move(path), keep_damaged]() mutable {
        std::string error;
        if (keep_damaged) {
            // The save is given up when the copy fails, because writing would destroy the only
            // damaged bytes. The flag stays set, so the next change tries again.
            if (!keep_damaged_file(path, error)) {
                std::fprintf(stderr, "play: saves not written: %s\n", error.c_str());
                vtr::memo_change_not_kept();
                return;
            }
            // Cleared in the hook's own state: later saves skip the copy, as the file then no
            // longer holds the damaged bytes.
            keep_damaged = false;
        }
        if (write_save_file(path, error)) return;
        std::fprintf(stderr, "play: saves not written: %s\n", error.c_str());
        vtr::memo_change_not_kept();
    };
}

bool open_saves(const std::filesystem::path& save_path, const std::filesystem::path& seed_path,
                SavesLoaded& loaded, std::string& error, std::string* report) {
    // Until the saves are loaded nothing may write the save file.
    vtr::saves_changed_hook = nullptr;
    if (report) report->clear();
    bool missing = false;
    std::string damage;
    // A failure from here on returns with the hook still empty, so an unreadable save file is not
    // overwritten by later changes.
    if (!load_save_file(save_path, error, &missing, &damage)) return false;
    loaded = SavesLoaded::save_file;
    bool keep = false;
    if (!damage.empty()) {
        std::error_code ec;
        const std::filesystem::path kept = damaged_save_path(save_path);
        // Decided now for the report and the hook alike; an earlier damaged copy has priority over
        // the present file.
        keep = !std::filesystem::exists(kept, ec);
        if (report)
            *report = save_path.string() + " is damaged: " + damage +
                      (keep ? "; the file as it is now is kept as " + kept.string() +
                                  " before the first save"
                            : "; " + kept.string() +
                                  " already holds an earlier damaged file and "
                                  "is kept as it is");
    }
    if (missing) {
        loaded = SavesLoaded::nothing;
        if (!seed_path.empty()) {
            // The load clears damage before reading, so the text can only concern the seed. keep
            // remains false, as there is no save file to set aside.
            if (!load_save_file(seed_path, error, nullptr, &damage)) return false;
            loaded = SavesLoaded::seed;
            if (!damage.empty() && report)
                *report = seed_path.string() + " is damaged: " + damage +
                          " (the seed itself is never written)";
        }
    }
    // The hook gets the save path even when the seed was loaded, so changes go to the save file.
    vtr::saves_changed_hook = write_saves_hook(save_path, keep);
    return true;
}

} // namespace kel::app
