// The save file on the host: loading it into the two backup devices, and the
// saves-changed hook that writes it whole after every change of a device.
#pragma once

#include <filesystem>
#include <string>

namespace kel::app {

// Loads the save file (at most 557,068 bytes) into the two backup devices.
// A file that does not exist loads nothing and succeeds (missing, when given,
// is set). Any other failure to open or read it fails with "cannot open " +
// path + ": " + reason; a file too short or not usable fails with the path and
// the reason. On failure the devices are unchanged.
bool load_save_file(const std::filesystem::path& path, std::string& error, bool* missing = nullptr);

// Builds the save file from the two backup devices and writes it whole with
// write_file_atomic.
bool write_save_file(const std::filesystem::path& path, std::string& error);

} // namespace kel::app
