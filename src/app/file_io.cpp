#include "app/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <time.h>
#include <unistd.h>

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
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}

std::filesystem::path temp_path_for(const std::filesystem::path& path) {
    std::random_device rd;
    uint64_t value = (static_cast<uint64_t>(rd()) << 32) | static_cast<uint64_t>(rd());
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(value);
    return temp;
}

// Flushes the folder entry so that a rename survives a power cut.
void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool write_temp_file(const std::filesystem::path& path, std::string_view bytes,
                     std::string& error) {
    int fd = -1;
    for (size_t attempt = 0;; ++attempt) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd >= 0) break;
        int err = errno;
        if (is_busy(err) && attempt < std::size(retry_sleeps_ms)) {
            sleep_ms(retry_sleeps_ms[attempt]);
            continue;
        }
        error = "cannot open " + path.string() + " to write (error " +
                std::to_string(err ? err : 1006) + ")";
        return false;
    }
    const char* data = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       std::string& error) {
    std::filesystem::path folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = "cannot make the folder of " + path.string() + ": " + ec.message();
            return false;
        }
    }
    std::filesystem::path temp = temp_path_for(path);
    if (!write_temp_file(temp, bytes, error)) {
        ::unlink(temp.c_str());
        return false;
    }
    for (size_t attempt = 0;; ++attempt) {
        if (::rename(temp.c_str(), path.c_str()) == 0) break;
        int err = errno;
        if (is_busy(err) && attempt < std::size(retry_sleeps_ms)) {
            sleep_ms(retry_sleeps_ms[attempt]);
            continue;
        }
        ::unlink(temp.c_str());
        error = "cannot replace " + path.string() + " (error " + std::to_string(err) + ")";
        return false;
    }
    sync_folder(folder);
    return true;
}

bool read_file(const std::filesystem::path& path, std::string& out, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path.string();
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = "cannot read " + path.string();
        return false;
    }
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            error = "cannot read " + path.string();
            return false;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

} // namespace kel::app
