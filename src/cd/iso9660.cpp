/*
 * Builds a flat list of a disc's files by walking its ISO 9660 directory tree once, then answers
 * path lookups from that list. The volume descriptor supplies the root directory's extent, and
 * Walk descends from there depth first, appending files straight into the index's own entry
 * vector. One Walk carries the visited set, the byte total and the error text through the whole
 * recursion, so its limits cover the tree as a whole. The first failure ends the walk and no index
 * is returned.
 */
#include "cd/iso9660.h"

#include "cd/text_escape.h"

#include <cstring>
#include <unordered_set>

namespace kel::cd {

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct Walk {
    const SectorSource& source;
    std::vector<Iso9660::Entry>& entries;
    std::unordered_set<uint32_t> visited; // first sectors of the directories read
    uint64_t totalBytes = 0;
    std::string& err;

    // The root is depth 0, so a folder at depth 8 is still read and one at depth 9 fails the walk.
    bool directory(uint32_t extent, uint32_t size, const std::string& prefix, int depth) {
        if (depth > Iso9660::kMaxDepth) {
            err = "directory nesting deeper than 8 at " + escaped_text(prefix);
            return false;
        }
        // A crafted image could list a directory inside itself or make one huge.
        if (!visited.insert(extent).second) {
            err = "directory at sector " + std::to_string(extent) + " is listed more than once";
            return false;
        }
        if (size > Iso9660::kMaxDirectoryBytes) {
            err = "directory at sector " + std::to_string(extent) + " is too large (" +
                  std::to_string(size) + " bytes)";
            return false;
        }
        // Counted before the read, so a directory that breaks the limit is refused without being
        // loaded.
        totalBytes += size;
        if (totalBytes > Iso9660::kMaxTotalDirectoryBytes) {
            err = "directories take more than " + std::to_string(Iso9660::kMaxTotalDirectoryBytes) +
                  " bytes in all";
            return false;
        }
        std::vector<uint8_t> data;
        if (!source.readBytes(extent, size, data, err)) return false;
        uint64_t t = 0;
        while (t < size) {
            const uint32_t length = data[t];
            if (length == 0) {
                // A zero length byte means the rest of this 2048-byte sector is padding: from t =
                // 2100 the scan resumes at 4096.
                t = (t & ~uint64_t(2047)) + 2048;
                continue;
            }
            // Past this check the fixed fields and r[33] lie inside data.
            if (length <= 33 || t + length > size) {
                err = "bad directory record at sector " + std::to_string(extent) + " offset " +
                      std::to_string(t);
                return false;
            }
            const uint8_t* r = data.data() + t;
            const uint32_t nameLength = r[32];
            if (length < 33 + nameLength) {
                err = "bad name length in a directory record at sector " + std::to_string(extent);
                return false;
            }
            // Names of one byte 0 or 1 are the directory itself and its parent; following them
            // would trip the visited check.
            if (nameLength == 1 && (r[33] == 0 || r[33] == 1)) {
                t += length;
                continue;
            }
            std::string name(reinterpret_cast<const char*>(r + 33), nameLength);
            // Drops the version suffix: "A.TXT;1" becomes "A.TXT".
            if (size_t semi = name.find(';'); semi != std::string::npos) name.resize(semi);
            std::string path = prefix.empty() ? name : prefix + "/" + name;
            const uint32_t sector = le32(r + 2);
            const uint32_t bytes = le32(r + 10);
            if (r[25] & 0x02) {
                if (!directory(sector, bytes, path, depth + 1)) return false;
            } else {
                entries.push_back({std::move(path), sector, bytes});
            }
            t += length;
        }
        return true;
    }
};

} // namespace

std::optional<Iso9660> Iso9660::open(const SectorSource& source, std::string& err) {
    std::vector<uint8_t> pvd;
    if (!source.readBytes(16, 2048, pvd, err)) return std::nullopt;
    if (pvd[0] != 1 || std::memcmp(pvd.data() + 1, "CD001", 5) != 0) {
        err = "no ISO9660 primary volume descriptor at sector 16";
        return std::nullopt;
    }
    Iso9660 index;
    // The index keeps only a pointer, so the source must outlive it.
    index.source_ = &source;
    Walk walk{source, index.entries_, {}, 0, err};
    // The root's record starts at byte 156 of the descriptor, which puts its sector at 156 + 2 and
    // its size at 156 + 10.
    if (!walk.directory(le32(pvd.data() + 158), le32(pvd.data() + 166), "", 0)) return std::nullopt;
    return index;
}

std::string normalise_disc_path(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\\')
            c = '/';
        else if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        out.push_back(c);
    }
    // A name made only of slashes gives npos and becomes empty.
    size_t lead = out.find_first_not_of('/');
    out.erase(0, lead == std::string::npos ? out.size() : lead);
    return out;
}

// A linear scan that normalises each stored path again; the result points into entries_, so it
// must not outlive the index.
const Iso9660::Entry* Iso9660::find(const std::string& name) const {
    const std::string want = normalise_disc_path(name);
    for (const Entry& e : entries_)
        if (normalise_disc_path(e.path) == want) return &e;
    return nullptr;
}

} // namespace kel::cd
