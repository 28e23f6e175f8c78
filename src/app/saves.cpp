#include "app/saves.h"

#include "app/file_io.h"
#include "vtr/hooks.h"
#include "vtr/machine.h"
#include "vtr/memo.h"
#include "vtr/save_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kel::app {
namespace {

std::string reason_text(int err) {
    std::string text = std::generic_category().message(err);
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
        if (err == ENOENT) {
            missing = true;
            return true;
        }
        error = "cannot open " + path.string() + ": " + reason_text(err);
        return false;
    }
    out.assign(limit, 0);
    size_t got = 0;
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
    out.resize(got);
    return true;
}

} // namespace

bool load_save_file(const std::filesystem::path& path, std::string& error, bool* missing) {
    std::vector<uint8_t> bytes;
    bool absent = false;
    if (!read_head(path, vtr::save_file_bytes, bytes, absent, error)) return false;
    if (missing) *missing = absent;
    if (absent) return true;
    std::string reason;
    if (!vtr::parse_save_image(bytes, reason)) {
        error = path.string() + ": " + reason;
        return false;
    }
    return true;
}

bool write_save_file(const std::filesystem::path& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!vtr::build_save_file(bytes, error)) return false;
    return write_file_atomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

std::function<void()> write_saves_hook(std::filesystem::path path) {
    return [path = std::move(path)] {
        std::string error;
        if (write_save_file(path, error)) return;
        std::fprintf(stderr, "play: saves not written: %s\n", error.c_str());
        vtr::memo_change_not_kept();
    };
}

bool open_saves(const std::filesystem::path& save_path, const std::filesystem::path& seed_path,
                SavesLoaded& loaded, std::string& error) {
    // Until the saves are loaded nothing may write the save file.
    vtr::saves_changed_hook = nullptr;
    bool missing = false;
    if (!load_save_file(save_path, error, &missing)) return false;
    loaded = SavesLoaded::save_file;
    if (missing) {
        loaded = SavesLoaded::nothing;
        if (!seed_path.empty()) {
            if (!load_save_file(seed_path, error)) return false;
            loaded = SavesLoaded::seed;
        }
    }
    vtr::saves_changed_hook = write_saves_hook(save_path);
    return true;
}

} // namespace kel::app
