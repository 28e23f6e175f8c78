/*
 * Opens a CHD version 5 image from a path or from memory and gives back its hunks and metadata.
 * Both ways of opening set fileBytes_ and then run load, which checks the header, builds map_ with
 * one entry a hunk and collects the metadata entries. Reads then go through expandHunk, which
 * looks the hunk up in map_, fetches its bytes with readAt, decodes them and checks their CRC. The
 * const reads take the caller's scratch, so several threads can read at once; the one table they
 * write, userDataCrc_, is atomic. The reads without a scratch argument share the object's own, so
 * they are for one thread at a time.
 */
#include "cd/chd_file.h"

#include "cd/cd_ecc.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace kel::cd {

namespace {

// Slicing by sixteen: table k holds the CRC of a byte followed by k zero bytes, so sixteen
// bytes take sixteen independent look-ups and one dependency step instead of sixteen.
struct Crc16Tables {
    uint16_t t[16][256];
    // Table 0 is the plain byte table, the polynomial 0x1021 taken from the top bit down: t[0][1]
    // is 0x1021.
    constexpr Crc16Tables() : t{} {
        for (uint32_t i = 0; i < 256; ++i) {
            uint16_t c = uint16_t(i << 8);
            for (int k = 0; k < 8; ++k) c = uint16_t((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
            t[0][i] = c;
        }
        // Each further table pushes one more zero byte through the register: the high byte shifts
        // out and its table 0 value folds back in. It needs table k - 1 complete, hence the order
        // of the loops.
        for (uint32_t k = 1; k < 16; ++k)
            for (uint32_t i = 0; i < 256; ++i)
                t[k][i] = uint16_t((t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 8]);
    }
};

constexpr Crc16Tables kCrc16;

} // namespace

// crc is the register to go on from, and nothing is inverted at the end, so a long run of bytes
// can be summed in pieces by passing each result to the next call.
uint16_t crc16_ccitt(const uint8_t* data, size_t bytes, uint16_t crc) {
    const auto& t = kCrc16.t;
    // The register folds into the first two bytes of each group of sixteen.
    for (; bytes >= 16; bytes -= 16, data += 16) {
        // The first byte has fifteen more after it in the group and so uses table 15; the last has
        // none and uses table 0. Only the first two look-ups depend on the previous group.
        const uint32_t a = t[15][data[0] ^ (crc >> 8)] ^ t[14][data[1] ^ (crc & 0xFF)] ^
                           t[13][data[2]] ^ t[12][data[3]] ^ t[11][data[4]] ^ t[10][data[5]] ^
                           t[9][data[6]] ^ t[8][data[7]];
        const uint32_t b = t[7][data[8]] ^ t[6][data[9]] ^ t[5][data[10]] ^ t[4][data[11]] ^
                           t[3][data[12]] ^ t[2][data[13]] ^ t[1][data[14]] ^ t[0][data[15]];
        crc = uint16_t(a ^ b);
    }
    // The 0 to 15 bytes left over go one at a time, with the same result as the groups.
    for (size_t i = 0; i < bytes; ++i)
        crc = uint16_t((crc << 8) ^ t[0][((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

namespace {

// Big-endian, as the CHD header, map and metadata store their numbers. At most 8 bytes fit the
// result.
uint64_t be(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// Writes from the last byte back, so bits of v above the field are dropped: 0x01234567 in 3 bytes
// becomes 23 45 67.
void put_be(uint8_t* p, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = uint8_t(v);
}

// Map kinds of the compressed map's type stream.
enum : uint8_t {
    // Values 0 to 3 have no name here: they are the index of the compressor the hunk uses.
    kTypeNone = 4,
    kTypeSelf = 5,
    kTypeParent = 6,
    // The two run kinds occur only in the type stream; loadCompressedMap expands them, so no hunk
    // keeps one.
    kTypeRleSmall = 7,
    kTypeRleLarge = 8,
    // Short forms that carry no number of their own: the last self reference again, or the one
    // after it. The parent forms below work alike, and kTypeParentSelf means the hunk's own
    // position in the parent.
    kTypeSelf0 = 9,
    kTypeSelf1 = 10,
    kTypeParentSelf = 11,
    kTypeParent0 = 12,
    kTypeParent1 = 13,
};

// MSB-first bit reader; bits past the end read as zero and are counted, so
// a caller can tell that the stream ran out.
class BitReader {
  public:
    BitReader(const uint8_t* data, size_t bytes) : data_(data), bits_(uint64_t(bytes) * 8) {}
    // Reads bit by bit without moving on. A count of up to 32 fits the result.
    uint32_t peek(uint32_t count) const {
        uint32_t v = 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint64_t b = pos_ + i;
            uint32_t bit = b < bits_ ? (data_[b >> 3] >> (7 - (b & 7))) & 1 : 0;
            v = (v << 1) | bit;
        }
        return v;
    }
    void skip(uint32_t count) { pos_ += count; }
    uint32_t read(uint32_t count) {
        uint32_t v = peek(count);
        pos_ += count;
        return v;
    }
    // The position keeps moving past the end, so one check after several reads catches an overrun
    // in any of them.
    bool overrun() const { return pos_ > bits_; }

  private:
    const uint8_t* data_;
    uint64_t bits_;
    uint64_t pos_ = 0;
};

// Huffman decoder over 16 symbols with codes of at most 8 bits. Codes are
// assigned canonically from the longest length down; the tree is stored as
// run-length-coded 4-bit code lengths.
class HuffmanDecoder {
  public:
    static constexpr uint32_t kSymbols = 16;
    static constexpr uint32_t kMaxBits = 8;

    // Reads the 16 code lengths, gives each length its first code, then fills the look-up table.
    // False when the lengths cannot form a code.
    bool importTree(BitReader& in) {
        uint8_t lengths[kSymbols] = {};
        uint32_t n = 0;
        while (n < kSymbols) {
            uint32_t bits = in.read(4);
            // A nibble of 1 is an escape. A second 1 stands for a real length of 1; any other
            // value is a length to repeat, with the count less 3 in a third nibble. So 1, 0, 5
            // gives eight symbols of length 0.
            if (bits != 1) {
                lengths[n++] = uint8_t(bits);
                continue;
            }
            bits = in.read(4);
            if (bits == 1) {
                lengths[n++] = 1;
                continue;
            }
            uint32_t repeat = in.read(4) + 3;
            // Keeps a damaged repeat count from writing past the lengths.
            if (n + repeat > kSymbols) return false;
            while (repeat--) lengths[n++] = uint8_t(bits);
        }
        // Bits past the end read as zero lengths, so the loop above ends even on a short stream
        // and the check can wait until here.
        if (in.overrun()) return false;

        uint32_t histogram[kMaxBits + 1] = {};
        for (uint8_t len : lengths) {
            if (len > kMaxBits) return false;
            histogram[len]++;
        }
        uint32_t start = 0;
        // Turns each count into the first code of its length. Two codes of one length share a
        // parent one bit shorter, so the sum must be even, except at length 1. With lengths 1, 2,
        // 2 the two-bit codes start at 0 and the one-bit code at 1, giving 00, 01 and 1.
        for (uint32_t len = kMaxBits; len > 0; --len) {
            uint32_t next = (start + histogram[len]) >> 1;
            if (len != 1 && next * 2 != start + histogram[len]) return false;
            histogram[len] = start;
            start = next;
        }
        lookup_.fill(0);
        for (uint32_t sym = 0; sym < kSymbols; ++sym) {
            uint32_t len = lengths[sym];
            if (len == 0) continue;
            // Symbols of equal length take consecutive codes in symbol order.
            uint32_t code = histogram[len]++;
            uint32_t shift = kMaxBits - len;
            uint32_t first = code << shift;
            uint32_t last = ((code + 1) << shift) - 1;
            // Lengths that claim more codes than 8 bits can hold would run past the table.
            if (last >= lookup_.size()) return false;
            // Every 8-bit window that begins with the code gets the same entry, the symbol above a
            // 5-bit length. Code 01 of two bits fills entries 64 to 127.
            for (uint32_t i = first; i <= last; ++i) lookup_[i] = uint16_t((sym << 5) | len);
        }
        return true;
    }

    uint32_t decode(BitReader& in) const {
        // Looks at 8 bits but consumes only the code's own length, so a short code at the very end
        // of the stream is no overrun.
        uint16_t entry = lookup_[in.peek(kMaxBits)];
        in.skip(entry & 0x1F);
        return entry >> 5;
    }

  private:
    std::array<uint16_t, 1u << kMaxBits> lookup_{};
};

} // namespace

ChdFile::~ChdFile() {
    if (fd_ >= 0) ::close(fd_);
}

// On every failure the unique_ptr destroys the half-built object, whose destructor closes the
// descriptor.
std::unique_ptr<ChdFile> ChdFile::open(const std::string& path, std::string& error) {
    std::unique_ptr<ChdFile> f(new ChdFile);
    // Without blocking: opening a FIFO or a device may wait for ever before
    // the type can be looked at.
    f->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (f->fd_ < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // Asks about the open descriptor and not the path, so the file checked is the file that is
    // read.
    struct stat st {};
    if (fstat(f->fd_, &st) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode)                          ? "a folder, not a disc image file"
                : S_ISFIFO(st.st_mode)                       ? "a FIFO, not a disc image file"
                : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device, not a disc image file"
                                                             : "not a regular file";
        return nullptr;
    }
    // O_NONBLOCK served only the open; the reads that follow expect a blocking descriptor.
    const int flags = fcntl(f->fd_, F_GETFL);
    if (flags == -1 || fcntl(f->fd_, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        error = std::strerror(errno);
        return nullptr;
    }
    // Taken once here; readAt and the checks on the map and metadata measure against this size.
    f->fileBytes_ = uint64_t(st.st_size);
    if (!f->load(error)) return nullptr;
    return f;
}

std::unique_ptr<ChdFile> ChdFile::openMemory(std::vector<uint8_t> bytes, std::string& error) {
    std::unique_ptr<ChdFile> f(new ChdFile);
    f->memory_ = std::move(bytes);
    f->inMemory_ = true;
    // Must be set before load, since readAt refuses whatever lies beyond fileBytes_.
    f->fileBytes_ = f->memory_.size();
    if (!f->load(error)) return nullptr;
    return f;
}

// Reads all the bytes or fails. pread takes its own offset, so threads sharing the descriptor do
// not disturb each other's position.
bool ChdFile::readAt(uint64_t offset, void* dst, size_t bytes) const {
    // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that a
    // huge offset could overflow.
    if (offset > fileBytes_ || bytes > fileBytes_ - offset) return false;
    if (inMemory_) {
        if (bytes) std::memcpy(dst, memory_.data() + offset, bytes);
        return true;
    }
    auto* p = static_cast<uint8_t*>(dst);
    while (bytes > 0) {
        ssize_t n = ::pread(fd_, p, bytes, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file has become shorter than the size taken at opening.
        if (n <= 0) return false;
        p += n;
        offset += uint64_t(n);
        bytes -= size_t(n);
    }
    return true;
}

bool ChdFile::load(std::string& error) {
    uint8_t h[kChdHeaderBytes];
    // Only the first 16 bytes are read at first, so that another version's header gets a message
    // about its version and not about its length.
    if (fileBytes_ < 16 || !readAt(0, h, 16)) {
        error = "not a CHD image (file too short)";
        return false;
    }
    if (std::memcmp(h, "MComprHD", 8) != 0) {
        error = "not a CHD image";
        return false;
    }
    const uint32_t length = uint32_t(be(h + 8, 4));
    const uint32_t version = uint32_t(be(h + 12, 4));
    if (version >= 1 && version <= 4) {
        error = "CHD version " + std::to_string(version) + " is not supported (only version 5)";
        return false;
    }
    if (version != 5) {
        error = "unknown CHD version " + std::to_string(version);
        return false;
    }
    if (length != kChdHeaderBytes) {
        error = "bad CHD header length " + std::to_string(length);
        return false;
    }
    if (!readAt(0, h, kChdHeaderBytes)) {
        error = "the CHD header is truncated";
        return false;
    }
    for (int i = 0; i < 4; ++i) compressors_[i] = uint32_t(be(h + 16 + 4 * i, 4));
    logicalBytes_ = be(h + 32, 8);
    mapOffset_ = be(h + 40, 8);
    metaOffset_ = be(h + 48, 8);
    hunkBytes_ = uint32_t(be(h + 56, 4));
    unitBytes_ = uint32_t(be(h + 60, 4));
    std::memcpy(rawSha1_.data(), h + 64, 20);
    std::memcpy(parentSha1_.data(), h + 104, 20);

    // A zero slot holds no compressor. Whether the first slot is zero also decides the form of the
    // hunk map below.
    for (uint32_t c : compressors_) {
        if (c != 0 && !is_cd_codec(c)) {
            error = "unsupported codec \"" + fourcc_text(c) + "\"";
            return false;
        }
    }
    // A parent hash with any byte set names a parent image; all zeros means the image stands
    // alone.
    for (uint8_t b : parentSha1_) {
        if (b != 0) {
            error = "the image needs a parent image, which is not supported";
            return false;
        }
    }
    // The size is a divisor and a buffer length from here on, so it must be neither zero nor
    // unbounded.
    if (hunkBytes_ == 0 || hunkBytes_ > kMaxHunkBytes) {
        error = "bad hunk size " + std::to_string(hunkBytes_);
        return false;
    }
    // Rounded up, so a partial last hunk counts: 100000 bytes in hunks of 19584 make 6. The sum
    // may wrap for a huge size; the first test below rejects that case before the result is used.
    const uint64_t hunks = (logicalBytes_ + hunkBytes_ - 1) / hunkBytes_;
    if (logicalBytes_ > UINT64_MAX - hunkBytes_ || hunks > kMaxHunkCount) {
        error = "logical size " + std::to_string(logicalBytes_) + " is too large";
        return false;
    }
    hunkCount_ = uint32_t(hunks);
    if (!(compressors_[0] != 0 ? loadCompressedMap(error) : loadRawMap(error))) return false;
    // One slot a hunk, starting at zero, which expandHunk takes as not learned yet. It needs
    // hunkCount_, so it follows the checks above.
    userDataCrc_ = std::make_unique<std::atomic<uint32_t>[]>(hunkCount_);
    return loadMetadata(error);
}

// The map of an image without compressors: a 4-byte number for each hunk, giving its place in the
// file in units of the hunk size. It holds no CRCs.
bool ChdFile::loadRawMap(std::string& error) {
    const uint64_t bytes = uint64_t(hunkCount_) * 4;
    // Checked before anything is allocated: the size comes from the file.
    if (mapOffset_ > fileBytes_ || bytes > fileBytes_ - mapOffset_) {
        error = "the hunk map lies past the end of the file";
        return false;
    }
    std::vector<uint8_t> raw(bytes);
    if (!readAt(mapOffset_, raw.data(), raw.size())) {
        error = "the hunk map lies past the end of the file";
        return false;
    }
    map_.assign(hunkCount_, MapEntry{});
    for (uint32_t i = 0; i < hunkCount_; ++i) {
        uint64_t block = be(&raw[size_t(i) * 4], 4);
        MapEntry& e = map_[i];
        if (block == 0) continue; // zeros
        e.kind = HunkKind::stored;
        // Block 3 with hunks of 19584 bytes lies at byte 58752.
        e.offset = block * hunkBytes_;
        e.length = hunkBytes_;
        if (e.offset > fileBytes_ || hunkBytes_ > fileBytes_ - e.offset) {
            error = "hunk " + std::to_string(i) + " lies past the end of the file";
            return false;
        }
    }
    return true;
}

// Works in passes: all hunk kinds from the bit stream, then each hunk's length, reference and CRC
// from the same stream, then the references. On the way it rebuilds the plain 12-byte entries,
// because the map's CRC is taken over those and not over the packed bits.
bool ChdFile::loadCompressedMap(std::string& error) {
    uint8_t mh[16];
    if (!readAt(mapOffset_, mh, sizeof mh)) {
        error = "the hunk map lies past the end of the file";
        return false;
    }
    const uint32_t mapBytes = uint32_t(be(mh, 4));
    const uint64_t firstOffset = be(mh + 4, 6);
    const uint16_t mapCrc = uint16_t(be(mh + 10, 2));
    const uint32_t lengthBits = mh[12], selfBits = mh[13], parentBits = mh[14];
    // BitReader returns 32 bits, so a wider field could not be read whole.
    if (lengthBits > 32 || selfBits > 32 || parentBits > 32) {
        error = "the hunk map header is damaged";
        return false;
    }
    // The 16-byte read above succeeded, so the subtraction cannot wrap.
    if (mapBytes > fileBytes_ - mapOffset_ - 16) {
        error = "the hunk map runs past the end of the file";
        return false;
    }
    std::vector<uint8_t> bits(mapBytes);
    if (!readAt(mapOffset_ + 16, bits.data(), bits.size())) {
        error = "the hunk map runs past the end of the file";
        return false;
    }
    BitReader in(bits.data(), bits.size());
    HuffmanDecoder decoder;
    if (!decoder.importTree(in)) {
        error = "the hunk map's code tree is damaged";
        return false;
    }

    // An entry is the kind in 1 byte, the length in 3, the offset in 6 and the CRC in 2.
    std::vector<uint8_t> raw(size_t(hunkCount_) * 12);
    uint8_t last = 0;
    uint32_t repeat = 0;
    // The kinds of all hunks come before any other field, so this loop must finish before the next
    // one reads on.
    for (uint32_t h = 0; h < hunkCount_; ++h) {
        uint8_t& kind = raw[size_t(h) * 12];
        if (repeat > 0) {
            kind = last;
            --repeat;
            continue;
        }
        uint32_t v = decoder.decode(in);
        if (v == kTypeRleSmall) {
            kind = last;
            // The hunk at hand takes the last kind too, so this makes a run of 3 to 18 hunks. last
            // stays as it was, and a later run can repeat it again.
            repeat = 2 + decoder.decode(in);
        } else if (v == kTypeRleLarge) {
            kind = last;
            // Two symbols, high part first: 1 then 4 gives 18 + 16 + 4 = 38 further hunks. The
            // separate statements fix the order of the two reads.
            repeat = 2 + 16 + (decoder.decode(in) << 4);
            repeat += decoder.decode(in);
        } else {
            kind = last = uint8_t(v);
        }
        if (in.overrun()) {
            error = "the hunk map is truncated";
            return false;
        }
    }

    map_.assign(hunkCount_, MapEntry{});
    // The map stores lengths, not places: hunks with data lie back to back from firstOffset. From
    // 124, lengths 500 and 300 put the next hunks at 624 and 924.
    uint64_t offset = firstOffset;
    uint64_t lastSelf = 0;
    uint64_t lastParent = 0;
    const uint64_t unit = unitBytes_ ? unitBytes_ : 1;
    for (uint32_t h = 0; h < hunkCount_; ++h) {
        uint8_t* r = &raw[size_t(h) * 12];
        MapEntry& e = map_[h];
        uint64_t entryOffset = offset;
        uint64_t length = 0;
        uint16_t crc = 0;
        switch (r[0]) {
        case 0:
        case 1:
        case 2:
        case 3:
            length = in.read(lengthBits);
            offset += length;
            crc = uint16_t(in.read(16));
            // For kinds 0 to 3 the number is both the HunkKind and the compressor slot, and
            // expandHunk relies on that to find the codec.
            e.kind = HunkKind(r[0]);
            e.checked = true;
            if (compressors_[r[0]] == 0) {
                error = "hunk " + std::to_string(h) + " uses compressor " + std::to_string(r[0]) +
                        ", which the image does not have";
                return false;
            }
            break;
        // Stored uncompressed: the length is known to be a whole hunk, so only the CRC is in the
        // stream.
        case kTypeNone:
            length = hunkBytes_;
            offset += length;
            crc = uint16_t(in.read(16));
            e.kind = HunkKind::stored;
            e.checked = true;
            break;
        case kTypeSelf:
            entryOffset = lastSelf = in.read(selfBits);
            e.kind = HunkKind::self;
            break;
        case kTypeParent:
            entryOffset = lastParent = in.read(parentBits);
            e.kind = HunkKind::parent;
            break;
        // After a copy of hunk 10, each kTypeSelf1 in turn copies 11, 12 and so on without
        // spending selfBits.
        case kTypeSelf1: ++lastSelf; [[fallthrough]];
        case kTypeSelf0:
            // The short form is written back as the long one, which is the form the map's CRC
            // covers.
            r[0] = kTypeSelf;
            entryOffset = lastSelf;
            e.kind = HunkKind::self;
            break;
        case kTypeParentSelf:
            r[0] = kTypeParent;
            // Parent references count units, not hunks: hunk 3 of 19584 bytes with units of 2448
            // is unit 24.
            entryOffset = lastParent = uint64_t(h) * hunkBytes_ / unit;
            e.kind = HunkKind::parent;
            break;
        case kTypeParent1: lastParent += hunkBytes_ / unit; [[fallthrough]];
        case kTypeParent0:
            r[0] = kTypeParent;
            entryOffset = lastParent;
            e.kind = HunkKind::parent;
            break;
        default:
            error =
                "hunk " + std::to_string(h) + " has an unknown map kind " + std::to_string(r[0]);
            return false;
        }
        if (in.overrun()) {
            error = "the hunk map is truncated";
            return false;
        }
        put_be(r + 1, length, 3);
        put_be(r + 4, entryOffset, 6);
        put_be(r + 10, crc, 2);
        // Cut to the same widths as the packed entry, so map_ holds just what the CRC below
        // vouches for.
        e.length = uint32_t(length & 0xFFFFFF);
        e.offset = entryOffset & 0xFFFFFFFFFFFFull;
        e.crc = crc;
    }
    if (crc16_ccitt(raw.data(), raw.size()) != mapCrc) {
        error = "the hunk map's CRC does not match";
        return false;
    }

    // Check every reference, and point every copy at the hunk that holds the
    // data so that reading a copy never chains.
    for (uint32_t h = 0; h < hunkCount_; ++h) {
        MapEntry& e = map_[h];
        if (e.kind == HunkKind::self) {
            // Only earlier hunks may be copied, which rules out loops and keeps the index into
            // map_ in range.
            if (e.offset >= h) {
                error = "hunk " + std::to_string(h) + " copies hunk " + std::to_string(e.offset) +
                        ", which is not before it";
                return false;
            }
            const MapEntry& target = map_[size_t(e.offset)];
            // Hunks are visited in rising order, so the target already points at its final source
            // and one step is enough. If 3 copies 1 and 5 copies 3, then 3 points at 1 by now and
            // 5 takes that.
            if (target.kind == HunkKind::self) e.offset = target.offset;
        } else if (e.kind != HunkKind::parent) {
            if (e.offset > fileBytes_ || e.length > fileBytes_ - e.offset) {
                error = "hunk " + std::to_string(h) + " lies past the end of the file";
                return false;
            }
        }
    }
    return true;
}

// Follows the chain of entries by file offset until a next offset of 0. It keeps only tag, place
// and length; metadata reads the contents on request.
bool ChdFile::loadMetadata(std::string& error) {
    std::unordered_set<uint64_t> seen;
    for (uint64_t at = metaOffset_; at != 0;) {
        if (!seen.insert(at).second) {
            error = "the metadata chain loops";
            return false;
        }
        uint8_t m[16];
        if (!readAt(at, m, sizeof m)) {
            error = "a metadata entry lies past the end of the file";
            return false;
        }
        // The 16-byte entry header has the tag in bytes 0 to 3, the data length in bytes 5 to 7
        // and the next entry's offset in bytes 8 to 15; the data follows it.
        MetaEntry e{uint32_t(be(m, 4)), at + 16, uint32_t(be(m + 5, 3))};
        if (e.dataOffset > fileBytes_ || e.length > fileBytes_ - e.dataOffset) {
            error = "a metadata entry runs past the end of the file";
            return false;
        }
        if (meta_.size() >= kMaxMetadataEntries) {
            error = "more than " + std::to_string(kMaxMetadataEntries) + " metadata entries";
            return false;
        }
        meta_.push_back(e);
        at = be(m + 8, 8);
    }
    return true;
}

// Finds entry index among those with this tag, counted from 0 in chain order. Data longer than
// maxBytes is cut without an error. Running out of entries returns false, which is how
// ChdDisc::build finds the end of the track list.
bool ChdFile::metadata(uint32_t tag, uint32_t index, std::string& out, size_t maxBytes,
                       std::string& error) const {
    for (const MetaEntry& e : meta_) {
        if (e.tag != tag) continue;
        if (index-- != 0) continue;
        size_t n = e.length < maxBytes ? e.length : maxBytes;
        out.assign(n, '\0');
        if (!readAt(e.dataOffset, out.data(), n)) {
            error = "cannot read a metadata entry";
            return false;
        }
        return true;
    }
    error = "no such metadata entry";
    return false;
}

// Uses the object's own scratch, so worker threads must call the overload that takes theirs.
bool ChdFile::readHunk(uint32_t hunk, uint8_t* dst, std::string& error) {
    return readHunk(hunk, dst, error, scratch_);
}

bool ChdFile::readHunkUserData(uint32_t hunk, uint8_t* dst, std::string& error, bool& complete) {
    return readHunkUserData(hunk, dst, error, scratch_, complete);
}

bool ChdFile::readHunk(uint32_t hunk, uint8_t* dst, std::string& error,
                       HunkScratch& scratch) const {
    bool complete = true;
    return expandHunk(hunk, dst, error, scratch, false, complete);
}

bool ChdFile::readHunkUserData(uint32_t hunk, uint8_t* dst, std::string& error,
                               HunkScratch& scratch, bool& complete) const {
    return expandHunk(hunk, dst, error, scratch, true, complete);
}

// Fills dst with hunkBytes_ bytes. complete turns false only for a user-data read that leaves sync
// and parity out. On failure dst may already be partly overwritten.
bool ChdFile::expandHunk(uint32_t hunk, uint8_t* dst, std::string& error, HunkScratch& scratch,
                         bool userData, bool& complete) const {
    complete = true;
    if (hunk >= hunkCount_) {
        error = "hunk number out of range";
        return false;
    }
    const MapEntry* e = &map_[hunk];
    // One step suffices, because loadCompressedMap has pointed each copy at a hunk that is not a
    // copy.
    if (e->kind == HunkKind::self) e = &map_[size_t(e->offset)];
    switch (e->kind) {
    case HunkKind::zeros: std::memset(dst, 0, hunkBytes_); return true;
    case HunkKind::parent:
        error = "the hunk is in a parent image, which is not supported";
        return false;
    case HunkKind::stored:
        if (!readAt(e->offset, dst, hunkBytes_)) {
            error = "read error";
            return false;
        }
        break;
    case HunkKind::self: error = "bad copy reference"; return false;
    default: {
        std::vector<uint8_t>& compressed = scratch.compressed;
        compressed.resize(e->length);
        if (!readAt(e->offset, compressed.data(), e->length)) {
            error = "read error";
            return false;
        }
        uint32_t codec = compressors_[size_t(e->kind)];
        // A user-data read leaves the dropped sync and parity out (the frames marked in
        // dropped) once the CRC of the hunk without them is known.
        std::atomic<uint32_t>& learned = userDataCrc_[size_t(e - map_.data())];
        // The slot belongs to the hunk that holds the data, so its copies share what was learned.
        // Relaxed order is enough, as the value stands alone and guards no other memory.
        const uint32_t known = userData && e->checked ? learned.load(std::memory_order_relaxed) : 0;
        uint8_t* dropped = nullptr;
        if (userData && e->checked && is_cd_codec(codec)) {
            // One bit a frame, rounded up to bytes: 8 frames need 1 byte, 9 need 2.
            scratch.dropped.resize((hunkBytes_ / kChdFrameBytes + 7) / 8);
            dropped = scratch.dropped.data();
        }
        if (!scratch.codecs.decompress(codec, compressed.data(), compressed.size(), dst, hunkBytes_,
                                       error, dropped)) {
            error = fourcc_text(codec) + ": " + error;
            return false;
        }
        if (!dropped) break;
        bool any = false;
        for (uint8_t b : scratch.dropped) any = any || b != 0;
        if (!any) break; // nothing left out: the whole hunk, checked as such
        if (known != 0) {
            complete = false;
            // The low 16 bits are the CRC learned without the dropped parts; the bit above only
            // marks the slot as filled. The map's own CRC covers the whole hunk and would not
            // match here.
            if (crc16_ccitt(dst, hunkBytes_) != (known & 0xFFFF)) {
                error = "the hunk's CRC does not match";
                return false;
            }
            return true;
        }
        // The first such read: learn the CRC without them, then make them again and check
        // the whole hunk as any read does.
        const uint16_t without = crc16_ccitt(dst, hunkBytes_);
        const uint32_t frames = hunkBytes_ / kChdFrameBytes;
        // Frame 10 is bit 2 of byte 1.
        for (uint32_t f = 0; f < frames; ++f)
            if (scratch.dropped[f / 8] & (1u << (f % 8)))
                cd_restore_sync_and_ecc(dst + size_t(f) * kChdFrameBytes);
        if (crc16_ccitt(dst, hunkBytes_) != e->crc) {
            error = "the hunk's CRC does not match";
            return false;
        }
        // Stored only after the whole hunk matched the map's CRC, so a damaged hunk never sets the
        // value that later reads are compared with. Bit 16 keeps a CRC of 0 apart from a slot not
        // learned yet.
        learned.store(0x10000u | without, std::memory_order_relaxed);
        return true;
    }
    }
    // Reached by stored hunks and by compressed ones decoded whole. Hunks from a raw map have no
    // CRC to compare with.
    if (e->checked && crc16_ccitt(dst, hunkBytes_) != e->crc) {
        error = "the hunk's CRC does not match";
        return false;
    }
    return true;
}

} // namespace kel::cd
