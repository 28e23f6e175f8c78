// Whole-file input and output. Every file the program writes whole for the
// user (settings, saves, default settings, extracted files, sound renders,
// pictures, dumps, backup memories, update files) goes through AtomicFile,
// directly or through write_file_atomic. Every output, those written row by
// row included, is checked against the files this process must never replace
// (guard_file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kel::app {

// A file written under a temporary name beside its target and renamed onto
// the target only by commit, so that a reader sees either the old or the
// complete new content. Until commit succeeds the temporary file is removed
// on every failure, by the destructor, and when the process is ended by
// SIGINT, SIGTERM or SIGHUP (while a temporary file exists and the signal has
// no handler of its own). The target must be a regular file or absent and
// none of the guarded files (other than the one whose role the caller owns);
// a symbolic link is followed and stays a link. Opening also removes the
// temporary files of this target that a killed process left behind.
class AtomicFile {
  public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file, after making the target's missing folders
    // when make_folders is set.
    bool open(const std::filesystem::path& target, std::string& error, bool make_folders = true,
              std::string_view own_role = {});
    bool write(const void* bytes, size_t count, std::string& error);
    // Writes bytes at an offset of what was written so far (a header whose
    // sizes are known only at the end).
    bool write_at(uint64_t offset, const void* bytes, size_t count, std::string& error);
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

// Replaces or creates the file with the bytes through an AtomicFile; own_role
// as for AtomicFile::open.
bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       std::string& error, std::string_view own_role = {});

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

// True when both paths name one file: the same existing file (device and
// inode, so through symbolic and hard links), or, where one does not exist
// yet, the same absolute path once ".", ".." and the links of its existing
// parts are resolved.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The roles of guarded files, as messages name them.
namespace file_role {
inline constexpr std::string_view disc = "the disc image";
inline constexpr std::string_view save = "the save file";
inline constexpr std::string_view settings = "the settings file";
inline constexpr std::string_view seed = "the --saveram seed";
inline constexpr std::string_view saveram = "the --saveram image";
} // namespace file_role

// Guarded files: a file this process must never write over through an output
// of another role (the disc image; during play the save file, the settings
// file and the seed). role is how messages name it ("the disc image").
void guard_file(const std::filesystem::path& path, std::string_view role);
// Forgets every guarded file (tests, and the end of a command).
void clear_guarded_files();
// Forgets every guarded file when it goes (the end of a command).
struct ForgetGuardedFiles {
    ForgetGuardedFiles() = default;
    ForgetGuardedFiles(const ForgetGuardedFiles&) = delete;
    ForgetGuardedFiles& operator=(const ForgetGuardedFiles&) = delete;
    ~ForgetGuardedFiles() { clear_guarded_files(); }
};
// False with "cannot write <path>: it is <role>" when path names a guarded
// file whose role is not own_role.
bool check_output_path(const std::filesystem::path& path, std::string& error,
                       std::string_view own_role = {});

// Removes the temporary files "<target>.tmp<digits>" beside target that no
// live writer holds (a writer keeps its temporary file locked); returns how
// many were removed. Each folder is read once a process: the leftovers of
// writers killed before that are found.
size_t remove_stale_temps(const std::filesystem::path& target);

} // namespace kel::app
