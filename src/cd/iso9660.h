// The flat file index of the data track's ISO 9660 file system: every file's
// path, first sector and size, read once when the disc is opened.
#pragma once

#include "cd/chd_disc.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kel::cd {

class Iso9660 {
  public:
    struct Entry {
        std::string path; // folders and name joined by "/", no leading "/", no ";1"
        uint32_t lba = 0;
        uint32_t size = 0;
    };

    // Largest directory extent read; real discs stay far below it.
    static constexpr uint32_t kMaxDirectoryBytes = 4u << 20;
    // All directory extents of one walk together; bounds the work a crafted
    // image can cause with many large directories.
    static constexpr uint64_t kMaxTotalDirectoryBytes = 32u << 20;
    // Directories nested below the root that are read.
    static constexpr int kMaxDepth = 8;

    static std::optional<Iso9660> open(const SectorSource& source, std::string& err);

    const std::vector<Entry>& entries() const { return entries_; }
    const SectorSource& source() const { return *source_; }

    // The first entry whose path equals name after both are normalised, or null.
    const Entry* find(const std::string& name) const;

  private:
    const SectorSource* source_ = nullptr;
    std::vector<Entry> entries_;
};

// Backslashes become slashes, a to z upper case, leading slashes removed.
std::string normalise_disc_path(const std::string& name);

} // namespace kel::cd
