// Whole-file input and output. Every file the program writes for the user
// (settings, saves, default settings, update files) goes through write_file_atomic.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kel::app {

// Replaces or creates the file so that a reader sees either the old or the
// complete new content: parent folders are made, the bytes go to a temporary
// file beside the target (flushed to disk), which is then renamed onto it.
bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       std::string& error);

// The temporary-file step of write_file_atomic: creates or truncates path and
// writes, flushes and syncs the bytes.
bool write_temp_file(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// Reads a whole file into out.
bool read_file(const std::filesystem::path& path, std::string& out, std::string& error);

} // namespace kel::app
