// Takes named members out of a zip package held in memory: stored or deflated
// members only, each checked against its CRC-32. Split archives, ZIP64 and
// encryption are refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kel::app {

struct ZipEntry {
    std::string name; // as stored in the central directory
    std::string data; // the uncompressed bytes
};

// The largest member taken out.
constexpr uint64_t zip_max_member_size = 0x4000000; // 64 MiB

// On success out holds one entry per wanted name, in the wanted order.
// On failure error is set and out must be ignored.
bool zip_extract(std::string_view archive, const std::vector<std::string>& wanted,
                 std::vector<ZipEntry>& out, std::string& error);

} // namespace kel::app
