// The save file on the host: loading it into the two backup devices, and the
// saves-changed hook that writes it whole after every change of a device.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace kel::app {

// Loads the save file (at most 557,068 bytes) into the two backup devices.
// A file that does not exist loads nothing and succeeds (missing, when given,
// is set). Any other failure to open or read it fails with "cannot open " +
// path + ": " + reason; a file too short or not usable fails with the path and
// the reason. On failure the devices are unchanged. A file that loads with
// damage sets damage (when given) to what the next save would lose.
bool load_save_file(const std::filesystem::path& path, std::string& error, bool* missing = nullptr,
                    std::string* damage = nullptr);

// An advisory lock on a save file for the life of the object, so that two
// instances never write one file. The save file itself is replaced at every
// save, so the lock is held on "<file>.lock" beside it (links of the path
// resolved, so that every spelling of the path shares it); that small file
// stays.
class SaveFileLock {
  public:
    SaveFileLock() = default;
    ~SaveFileLock();
    SaveFileLock(const SaveFileLock&) = delete;
    SaveFileLock& operator=(const SaveFileLock&) = delete;

    // Takes the lock, making the file's missing folders. False with
    // "<path> is in use by another instance of pellix" when another process
    // holds it, or with the reason when the lock cannot be made.
    bool lock(const std::filesystem::path& path, std::string& error);

  private:
    int fd_ = -1;
};

// Builds the save file from the two backup devices and writes it whole with
// write_file_atomic (as the save file's own writer).
bool write_save_file(const std::filesystem::path& path, std::string& error);

// play's saves-changed hook, bound to the save file's path: writes the save
// file after every change of a backup device. When that fails it prints
// "play: saves not written: <reason>" once and tells the backup library, so
// that the call that made the change reports the library's write-error status
// to the game; the next change tries again. With keep_damaged, the file as it
// is is first kept as "<path>.damaged" (never over an older one); until that
// has succeeded nothing is written.
std::function<void()> write_saves_hook(std::filesystem::path path, bool keep_damaged = false);

// The name under which a damaged save file is kept: "<path>.damaged".
std::filesystem::path damaged_save_path(const std::filesystem::path& path);

// What open_saves loaded.
enum class SavesLoaded {
    save_file, // the save file
    seed,      // no save file: the seed (which may itself be missing)
    nothing,   // no save file and no seed: an empty backup memory
};

// The saves of a run of play: loads the save file, or the seed when there is
// no save file (an empty seed path means none), and only then installs
// write_saves_hook for the save file as the saves-changed hook. A file that
// exists but cannot be loaded fails the call and leaves the hook empty, so it
// is never written over. The seed is never written. A file that loads with
// damage sets report to one line naming what was lost and where the file is
// kept (a damaged save file is kept before the first save); else report is
// emptied.
bool open_saves(const std::filesystem::path& save_path, const std::filesystem::path& seed_path,
                SavesLoaded& loaded, std::string& error, std::string* report = nullptr);

} // namespace kel::app
