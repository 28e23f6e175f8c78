/*
 * Converts backup devices between a map of saves and a block image. Parsing scans the image for
 * marked first blocks, follows the block list stored inside a save's own stream, and files the
 * result under the save's name. Building packs the saves from block 2 upward, taking the number of
 * blocks from the same count that the free-space checks use. Both directions share one stream
 * layout: a 30-byte header, 16-bit block numbers ending in 0, then the data, cut into pieces that
 * follow four leading bytes in a block.
 */
#include "vtr/backup.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kel::vtr {

// Sixteen characters with no terminating NUL, so it is compared by its sizeof and must not be
// passed to string functions.
const char backup_format_mark[16] = {'B', 'a', 'c', 'k', 'U', 'p', 'R', 'a',
                                     'm', ' ', 'F', 'o', 'r', 'm', 'a', 't'};

namespace {

// Bytes of a save's stream before its block list: name, language, comment,
// date and data size.
constexpr uint32_t stream_header_bytes = 30;
constexpr uint8_t first_block_mark = 0x80;

uint32_t get_u32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void put_u32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// A save's stream inside an image: byte j lies in block list[j / p] at
// 4 + j % p. Every access is checked against the list and the image.
class StreamReader {
  public:
    // The list starts with the first block alone, which the stream itself never names. block_size
    // must exceed 4, or payload_ is zero and read() divides by it; parse_backup_image checks this
    // beforehand.
    StreamReader(const uint8_t* image, uint32_t block_size, uint32_t blocks, uint32_t first)
        : image_(image), block_size_(block_size), payload_(block_size - 4),
          blocks_(blocks), list_{first} {}

    const std::vector<uint32_t>& list() const { return list_; }
    void append(uint32_t block) { list_.push_back(block); }

    // Copies n stream bytes from offset j into out; false when any of them
    // lies past the list or in a block outside the image.
    bool read(uint64_t j, uint64_t n, uint8_t* out) const {
        // A read may cross blocks, so it goes piece by piece. With 64-byte blocks the payload is
        // 60: stream byte 130 has index 2 and within 10, so it lies 14 bytes into the third listed
        // block.
        while (n > 0) {
            uint64_t index = j / payload_;
            if (index >= list_.size()) return false;
            uint32_t block = list_[index];
            if (block >= blocks_) return false;
            uint64_t within = j % payload_;
            uint64_t take = std::min<uint64_t>(n, payload_ - within);
            std::memcpy(out, image_ + uint64_t{block} * block_size_ + 4 + within, take);
            out += take;
            j += take;
            n -= take;
        }
        return true;
    }

    // Counts listed blocks, including numbers outside the image; those are caught later by read().
    uint64_t capacity() const { return uint64_t{list_.size()} * payload_; }

  private:
    const uint8_t* image_;
    uint32_t block_size_;
    uint32_t payload_;
    uint32_t blocks_;
    std::vector<uint32_t> list_;
};

// Reads the save whose first block is k; false when it cannot be read whole.
bool read_save(const uint8_t* image, uint32_t block_size, uint32_t blocks, uint32_t k,
               std::string& name, BackupSave& save) {
    StreamReader stream(image, block_size, blocks, k);

    // The block list: u16 numbers from offset 30 up to the first 0. It grows
    // while it is read; a list longer than the image has blocks is damaged
    // (blocks that list each other) and would never end.
    uint64_t j = stream_header_bytes;
    // The list may run on into blocks it has itself named. With 64-byte blocks the first holds 15
    // entries (bytes 30 to 59), and the 16th is read from the second block, appended by then.
    for (;;) {
        uint8_t pair[2];
        if (!stream.read(j, 2, pair)) return false;
        uint32_t next = (uint32_t{pair[0]} << 8) | pair[1];
        if (next == 0) break;
        stream.append(next);
        if (stream.list().size() > blocks) return false;
        j += 2;
    }
    // Steps over the terminating 0, so the data begins right behind the list.
    uint64_t data_offset = j + 2;

    uint8_t head[stream_header_bytes];
    if (!stream.read(0, stream_header_bytes, head)) return false;
    uint32_t size = get_u32(head + 26);
    // The stated size must lie within the listed blocks before any memory is
    // reserved for it.
    if (data_offset + size > stream.capacity()) return false;
    std::vector<uint8_t> data(size);
    if (!stream.read(data_offset, size, data.data())) return false;

    // The stream packs its fields without the padding of the directory record: 11 name bytes, the
    // language at 11, 10 comment bytes from 12. Zeroing the record first supplies the NUL after
    // name and comment.
    save.dir.fill(0);
    std::memcpy(save.dir.data() + memo_dir::name, head, 11);
    std::memcpy(save.dir.data() + memo_dir::comment, head + 12, 10);
    save.dir[memo_dir::language] = head[11];
    std::memcpy(save.dir.data() + memo_dir::date, head + 22, 4);
    std::memcpy(save.dir.data() + memo_dir::size, head + 26, 4);
    uint32_t count = static_cast<uint32_t>(stream.list().size());
    save.dir[memo_dir::blocks] = static_cast<uint8_t>(count >> 8);
    save.dir[memo_dir::blocks + 1] = static_cast<uint8_t>(count);
    save.data = std::move(data);
    name = backup_save_name(save.dir.data());
    return true;
}

} // namespace

// The pair is built on the first call and lives until the program ends, so returned references
// stay valid and callers share the same saves. Higher bits of n are ignored: 2 gives the internal
// memory again.
BackupDevice& backup_device(uint32_t n) {
    static BackupDevice devices[2] = {BackupDevice::internal(), BackupDevice::cartridge()};
    return devices[n & 1];
}

// A block carries block_size - 4 stream bytes but costs a 2-byte list entry, hence the 6. For 100
// data bytes in 64-byte blocks: 130 / 58 leaves a remainder, giving 3 blocks, whose 180 payload
// bytes hold the 136-byte stream.
uint32_t backup_block_count(uint32_t block_size, uint64_t data_size) {
    // n * p >= s + 32 + 2 (n - 1)  <=>  n (p - 2) >= s + 30.
    if (block_size <= 6) return std::numeric_limits<uint32_t>::max();
    uint64_t per_block = uint64_t{block_size} - 6;
    uint64_t need = data_size + stream_header_bytes;
    // The sum wraps for sizes near the 64-bit limit; the saturated result then makes backup_fits
    // fail for whatever blockCount a device has.
    if (need < data_size) return std::numeric_limits<uint32_t>::max();
    uint64_t n = need / per_block + (need % per_block != 0 ? 1 : 0);
    if (n < 1) n = 1;
    return n > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                    : static_cast<uint32_t>(n);
}

uint64_t backup_used_blocks(const BackupDevice& device) {
    uint64_t used = 0;
    for (const auto& [name, save] : device.saves)
        used += backup_block_count(device.blockSize, save.data.size());
    return used;
}

uint32_t backup_free_blocks(const BackupDevice& device) {
    // The 2 stands for the header blocks. Comparing before subtracting keeps an overfull device at
    // 0 instead of wrapping to a huge count.
    uint64_t used = backup_used_blocks(device) + 2;
    return used >= device.blockCount ? 0 : static_cast<uint32_t>(device.blockCount - used);
}

bool backup_fits(const BackupDevice& device, const std::string& name, uint64_t data_size) {
    uint64_t used = backup_used_blocks(device);
    // The save being replaced gives its blocks back first, so rewriting a save at its old size
    // fits even on a full device.
    auto old = device.saves.find(name);
    if (old != device.saves.end())
        used -= backup_block_count(device.blockSize, old->second.data.size());
    used += backup_block_count(device.blockSize, data_size);
    return used + 2 <= device.blockCount;
}

std::string backup_save_name(const uint8_t* name_bytes) {
    // The length test comes first, so a name that fills all 11 bytes needs no NUL.
    size_t n = 0;
    while (n < memo_name_max && name_bytes[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(name_bytes), n);
}

bool parse_backup_image(const uint8_t* bytes, size_t size, BackupDevice& device,
                        BackupImageLosses* losses) {
    if (size < sizeof backup_format_mark ||
        std::memcmp(bytes, backup_format_mark, sizeof backup_format_mark) != 0)
        return false;
    if (device.blockSize <= 4) return false;
    uint64_t blocks64 = size / device.blockSize;
    // List entries are 16-bit, so the block count is capped to that range.
    uint32_t blocks = blocks64 > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(blocks64);
    for (uint32_t k = 2; k < blocks; ++k) {
        const uint8_t* block = bytes + uint64_t{k} * device.blockSize;
        // Continuation blocks written by build_backup_image begin with four zero bytes, so these
        // four bytes tell where a save starts.
        if (block[0] != first_block_mark || block[1] != 0 || block[2] != 0 || block[3] != 0)
            continue;
        std::string name;
        BackupSave save;
        if (!read_save(bytes, device.blockSize, blocks, k, name, save)) {
            if (losses) ++losses->unreadable;
            continue;
        }
        // The save is fully read before the map is touched, so a damaged one leaves an earlier
        // save of that name in place. A save the device held before the call also counts as
        // replaced when overwritten.
        auto [at, added] = device.saves.try_emplace(name);
        if (!added && losses) ++losses->replaced;
        at->second = std::move(save);
    }
    // An image shorter than two blocks gives a shorter header, which build_backup_image does not
    // reuse because it requires the full length.
    size_t header_bytes = std::min<uint64_t>(size, uint64_t{2} * device.blockSize);
    device.header.assign(bytes, bytes + header_bytes);
    return true;
}

bool build_backup_image(const BackupDevice& device, uint8_t* out, size_t size) {
    // Clearing everything first also supplies the zero lead bytes of continuation blocks and the
    // unused tails. When the function returns false later on, out may already hold the header and
    // some saves.
    std::memset(out, 0, size);
    if (!device.present) return true;
    if (device.blockSize <= 6) return false;
    uint64_t blocks = size / device.blockSize;
    uint64_t header_bytes = uint64_t{2} * device.blockSize;
    if (device.header.size() == header_bytes && header_bytes <= size) {
        std::memcpy(out, device.header.data(), header_bytes);
    } else {
        size_t block0 = std::min<size_t>(size, device.blockSize);
        // Repeats the 16-byte mark through block 0, four times in a 64-byte block; block 1 stays
        // zero.
        for (size_t i = 0; i < block0; ++i)
            out[i] = static_cast<uint8_t>(backup_format_mark[i % sizeof backup_format_mark]);
    }

    uint32_t payload = device.blockSize - 4;
    uint64_t next = 2;
    std::vector<uint8_t> stream;
    for (const auto& [name, save] : device.saves) {
        uint64_t n = backup_block_count(device.blockSize, save.data.size());
        // Tested before this save is written, so the copies below stay inside out.
        if (next + n > blocks) return false;

        stream.assign(stream_header_bytes, 0);
        std::memcpy(stream.data(), save.dir.data() + memo_dir::name, 11);
        stream[11] = save.dir[memo_dir::language];
        std::memcpy(stream.data() + 12, save.dir.data() + memo_dir::comment, 10);
        std::memcpy(stream.data() + 22, save.dir.data() + memo_dir::date, 4);
        // The size comes from the data itself, not from the record's size field, and so agrees
        // with the block count n.
        put_u32(stream.data() + 26, static_cast<uint32_t>(save.data.size()));
        // Lists the blocks after the first, which are consecutive. A 3-block save starting at
        // block 2 lists 3, 4 and then 0.
        for (uint64_t b = next + 1; b < next + n; ++b) {
            stream.push_back(static_cast<uint8_t>(b >> 8));
            stream.push_back(static_cast<uint8_t>(b));
        }
        stream.push_back(0);
        stream.push_back(0);
        stream.insert(stream.end(), save.data.begin(), save.data.end());

        for (uint64_t j = 0; j < stream.size(); j += payload) {
            uint64_t block = next + j / payload;
            uint64_t take = std::min<uint64_t>(payload, stream.size() - j);
            std::memcpy(out + block * device.blockSize + 4, stream.data() + j, take);
        }
        // Set on the first block alone; a mark on another block would make the parser try to read
        // a save there.
        out[next * device.blockSize] = first_block_mark;
        next += n;
    }
    return true;
}

} // namespace kel::vtr
