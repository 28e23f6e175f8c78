// Whole-file input and output. Every file the program writes for the user
// (settings, saves, default settings, extracted files, sound renders, update
// files) goes through AtomicFile, directly or through write_file_atomic.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kel::app {

// A file written under a temporary name beside its target and renamed onto
// the target only by commit, so that a reader sees either the old or the
// complete new content. Until commit succeeds the temporary file is removed
// on every failure, by the destructor, and when the process is ended by
// SIGINT, SIGTERM or SIGHUP (while a temporary file exists and the signal has
// no handler of its own). The target must be a regular file or absent;
// a symbolic link is followed and stays a link.
class AtomicFile {
  public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file, after making the target's missing folders
    // when make_folders is set.
    bool open(const std::filesystem::path& target, std::string& error, bool make_folders = true);
    bool write(const void* bytes, size_t count, std::string& error);
    // Flushes the temporary file to disk and renames it onto the target.
    bool commit(std::string& error);
    // Removes the temporary file; the target stays as it was.
    void discard();

    const std::filesystem::path& temp_path() const { return temp_; }

  private:
    int fd_ = -1;
    int slot_ = -1;                // in the table the signal handler empties
    std::filesystem::path target_; // the link's final target when the path is a link
    std::filesystem::path shown_;  // the path as the caller gave it, for messages
    std::filesystem::path temp_;
};

// Replaces or creates the file with the bytes through an AtomicFile.
bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       std::string& error);

// The temporary-file step of write_file_atomic: creates path, which must not
// exist yet, and writes, flushes and syncs the bytes.
bool write_temp_file(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// Files read whole are refused beyond this size.
inline constexpr size_t kMaxReadFileBytes = size_t{16} << 20;

// Reads a whole file into out; a file longer than limit is refused.
bool read_file(const std::filesystem::path& path, std::string& out, std::string& error,
               size_t limit = kMaxReadFileBytes);

// The system's text for an error number, starting lower case.
std::string system_reason(int err);

// True when both paths name one existing file (same device and inode).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace kel::app
