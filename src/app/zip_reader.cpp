/*
 * Reads a zip from its end: the end record gives the place of the central directory, whose entries
 * are walked in order and matched against the wanted names. Each match is checked, located through
 * its local header, copied or inflated, and compared with its CRC-32. Nothing is read before its
 * range has been checked, and the first failure ends the call with an error text. A last pass
 * makes sure that every wanted name was found.
 */
#include "app/zip_reader.h"

#include <zlib.h>

namespace kel::app {
namespace {

constexpr uint32_t end_signature = 0x06054B50;
constexpr uint32_t central_signature = 0x02014B50;
constexpr uint32_t local_signature = 0x04034B50;
constexpr uint64_t end_size = 22;
constexpr uint64_t central_size = 46;
constexpr uint64_t local_size = 30;

// Little-endian: the bytes 34 12 (hex) give 0x1234. The callers check the range first, as b[at +
// 1] is not checked here.
uint32_t u16_at(std::string_view b, uint64_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

uint32_t u32_at(std::string_view b, uint64_t at) {
    return u16_at(b, at) | u16_at(b, at + 2) << 16;
}

// Inflates a raw deflate stream into exactly `size` bytes. A stream that ends
// early, is damaged, or would give more than `size` bytes is refused.
bool inflate_exact(std::string_view input, uint64_t size, std::string& out) {
    // The buffer gets its full size first because zlib writes straight into it. The size cap in
    // zip_extract bounds this allocation.
    out.assign(size, '\0');
    z_stream zs{};
    // Negative window bits tell zlib to expect a raw stream, which is how a zip stores it, without
    // zlib header and checksum.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    zs.avail_in = static_cast<uInt>(input.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(size);
    int rc = inflate(&zs, Z_FINISH);
    // Z_FINISH may fill the buffer before the end mark of the stream has been read. The extra byte
    // of room lets zlib reach that mark; if the byte gets written, the data is longer than
    // declared.
    if (rc != Z_STREAM_END && zs.avail_out == 0) {
        // The buffer is full: the stream may still hold only its end, or more bytes.
        unsigned char probe = 0;
        zs.next_out = &probe;
        zs.avail_out = 1;
        rc = inflate(&zs, Z_FINISH);
        if (zs.avail_out == 0) rc = Z_DATA_ERROR;
    }
    // The size test catches a stream that ends properly but too soon.
    bool ok = rc == Z_STREAM_END && zs.total_out == size;
    inflateEnd(&zs);
    return ok;
}

} // namespace

bool zip_extract(std::string_view archive, const std::vector<std::string>& wanted,
                 std::vector<ZipEntry>& out, std::string& error) {
    out.clear();
    const uint64_t size = archive.size();
    // The search below starts at size - 22, which would wrap for a shorter input.
    if (size < end_size) {
        error = "not a zip (too short)";
        return false;
    }

    // The last end record in the file's last 65,557 bytes (22 + the longest comment).
    uint64_t lowest = size > 65557 ? size - 65557 : 0;
    uint64_t end_at = 0;
    bool found = false;
    // Runs backward from the last place where a whole record fits. The decrement happens in the
    // test, so lowest itself is still tried and the unsigned counter is not used after wrapping.
    for (uint64_t at = size - end_size + 1; at-- > lowest;) {
        if (u32_at(archive, at) == end_signature) {
            end_at = at;
            found = true;
            break;
        }
    }
    if (!found) {
        error = "not a zip (no end record)";
        return false;
    }
    if (u16_at(archive, end_at + 4) != 0 || u16_at(archive, end_at + 6) != 0) {
        error = "a zip on several disks";
        return false;
    }
    const uint64_t entries = u16_at(archive, end_at + 10);
    const uint64_t directory_size = u32_at(archive, end_at + 12);
    const uint64_t directory_at = u32_at(archive, end_at + 16);
    if (entries == 0xFFFF || directory_at == 0xFFFFFFFF) {
        error = "a ZIP64 zip";
        return false;
    }
    // Both values have 32 bits but are added in 64, so the sum cannot wrap.
    if (directory_at + directory_size > end_at) {
        error = "the zip's directory lies outside it";
        return false;
    }

    out.resize(wanted.size());
    // Kept apart from out because a member may be empty, so an entry without data does not mean a
    // missing one.
    std::vector<bool> have(wanted.size(), false);
    uint64_t at = directory_at;
    for (uint64_t n = 0; n < entries; ++n) {
        if (at + central_size > end_at || u32_at(archive, at) != central_signature) {
            error = "a broken zip directory";
            return false;
        }
        const uint32_t flags = u16_at(archive, at + 8);
        const uint32_t method = u16_at(archive, at + 10);
        const uint32_t crc = u32_at(archive, at + 16);
        const uint64_t packed = u32_at(archive, at + 20);
        const uint64_t unpacked = u32_at(archive, at + 24);
        const uint64_t name_length = u16_at(archive, at + 28);
        const uint64_t extra_length = u16_at(archive, at + 30);
        const uint64_t comment_length = u16_at(archive, at + 32);
        const uint64_t local_at = u32_at(archive, at + 42);
        if (at + central_size + name_length > end_at) {
            error = "a broken zip directory";
            return false;
        }
        std::string_view name = archive.substr(at + central_size, name_length);
        // Moves on to the next entry before any continue. The extra and comment lengths are not
        // checked here; the test at the top of the loop catches a position past the end.
        at += central_size + name_length + extra_length + comment_length;

        // The search stops at the first equal name, so a name given twice in wanted fills only its
        // first place and the call then fails.
        size_t index = 0;
        while (index < wanted.size() && wanted[index] != name) ++index;
        if (index == wanted.size()) continue;

        const std::string member(name);
        if (have[index]) {
            error = "the zip holds " + member + " twice";
            return false;
        }
        if (flags & 1) {
            error = member + " is encrypted";
            return false;
        }
        if (method != 0 && method != 8) {
            error = member + ": compression method " + std::to_string(method);
            return false;
        }
        if (unpacked > zip_max_member_size) {
            error = member + " is too large";
            return false;
        }
        // Local headers and member data must lie wholly before the central directory.
        if (local_at + local_size > directory_at || u32_at(archive, local_at) != local_signature) {
            error = member + ": no local header";
            return false;
        }
        // The two lengths come from the local header, because its extra field may differ in length
        // from the one in the directory.
        const uint64_t data_at =
            local_at + local_size + u16_at(archive, local_at + 26) + u16_at(archive, local_at + 28);
        if (data_at + packed > directory_at) {
            error = member + " is cut short";
            return false;
        }
        std::string_view data = archive.substr(data_at, packed);
        ZipEntry& entry = out[index];
        entry.name = member;
        if (method == 0) {
            // Stored data is copied as it is, so both sizes must agree.
            if (packed != unpacked) {
                error = member + ": stored with two sizes";
                return false;
            }
            entry.data = std::string(data);
        } else if (!inflate_exact(data, unpacked, entry.data)) {
            error = member + " does not inflate";
            return false;
        }
        uLong sum = crc32(0L, reinterpret_cast<const Bytef*>(entry.data.data()),
                          static_cast<uInt>(entry.data.size()));
        if (static_cast<uint32_t>(sum) != crc) {
            error = member + ": wrong CRC-32";
            return false;
        }
        have[index] = true;
    }

    for (size_t i = 0; i < wanted.size(); ++i) {
        if (!have[i]) {
            error = "the zip has no " + wanted[i];
            return false;
        }
    }
    return true;
}

} // namespace kel::app
