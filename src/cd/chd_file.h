// A CHD (version 5) container opened read-only: its header, its metadata
// entries and its hunks, decompressed and checked one at a time. The file is
// outside input: every offset, length, map entry and link is checked, and a
// damaged image gives an error text.
#pragma once

#include "cd/chd_codecs.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kel::cd {

// CRC-16 (polynomial 0x1021, initial 0xFFFF), as the map and the hunks carry it.
uint16_t crc16_ccitt(const uint8_t* data, size_t bytes, uint16_t crc = 0xFFFF);

constexpr uint32_t kChdHeaderBytes = 124;
constexpr uint32_t kMaxHunkBytes = 8u << 20;
constexpr uint32_t kMaxHunkCount = 1u << 21;
constexpr uint32_t kMaxMetadataEntries = 1u << 16;

constexpr uint32_t kMetaTagCht2 = fourcc("CHT2");

class ChdFile {
  public:
    // How a hunk is stored (the map's kinds).
    enum class HunkKind : uint8_t {
        codec0 = 0, // compressed with compressor 0..3
        codec1 = 1,
        codec2 = 2,
        codec3 = 3,
        stored = 4, // stored whole
        self = 5,   // a copy of an earlier hunk
        parent = 6, // a hunk of a parent image (not supported)
        zeros = 7,  // all zero (uncompressed map entry 0)
    };

    struct MapEntry {
        uint64_t offset = 0; // file offset, or hunk number of a copy
        uint32_t length = 0; // bytes in the file
        uint16_t crc = 0;    // CRC-16 of the expanded hunk
        HunkKind kind = HunkKind::zeros;
        bool checked = false; // the map carries a CRC for this hunk
    };

    ~ChdFile();
    ChdFile(const ChdFile&) = delete;
    ChdFile& operator=(const ChdFile&) = delete;

    // Opens a file read-only, or an image held in memory. Null with error set
    // (without the path: the caller names the file).
    static std::unique_ptr<ChdFile> open(const std::string& path, std::string& error);
    static std::unique_ptr<ChdFile> openMemory(std::vector<uint8_t> bytes, std::string& error);

    uint32_t hunkBytes() const { return hunkBytes_; }
    uint32_t hunkCount() const { return hunkCount_; }
    uint32_t unitBytes() const { return unitBytes_; }
    uint64_t logicalBytes() const { return logicalBytes_; }
    const std::array<uint32_t, 4>& compressors() const { return compressors_; }
    const std::array<uint8_t, 20>& rawSha1() const { return rawSha1_; }
    const MapEntry& mapEntry(uint32_t hunk) const { return map_[hunk]; }

    // The data of the index-th metadata entry with this tag (counted from 0),
    // at most maxBytes of it. False when there is no such entry or it cannot be read.
    bool metadata(uint32_t tag, uint32_t index, std::string& out, size_t maxBytes,
                  std::string& error) const;

    // The decoders and the compressed bytes of one reader of hunks.
    struct HunkScratch {
        CdCodecs codecs;
        std::vector<uint8_t> compressed;
        std::vector<uint8_t> dropped; // frames left without their sync and parity
    };

    // Expands one hunk into dst (hunkBytes long).
    bool readHunk(uint32_t hunk, uint8_t* dst, std::string& error);
    // The same with the caller's decoders: any number of threads may read hunks at once,
    // each with its own scratch (an image read from a file or held in memory is only read).
    bool readHunk(uint32_t hunk, uint8_t* dst, std::string& error, HunkScratch& scratch) const;
    // A hunk for a reader of the frames' user data (and mode byte) alone: the sync and
    // parity the image dropped are made again only at the hunk's first such read, which
    // checks the whole hunk against the map's CRC and learns the CRC of the hunk without
    // them; later reads leave them cleared and check the hunk against the learned CRC, so
    // damage still fails every read. complete tells whether dst holds every byte.
    bool readHunkUserData(uint32_t hunk, uint8_t* dst, std::string& error, HunkScratch& scratch,
                          bool& complete) const;
    bool readHunkUserData(uint32_t hunk, uint8_t* dst, std::string& error, bool& complete);

  private:
    ChdFile() = default;
    bool expandHunk(uint32_t hunk, uint8_t* dst, std::string& error, HunkScratch& scratch,
                    bool userData, bool& complete) const;
    bool readAt(uint64_t offset, void* dst, size_t bytes) const;
    bool load(std::string& error);
    bool loadRawMap(std::string& error);
    bool loadCompressedMap(std::string& error);
    bool loadMetadata(std::string& error);

    struct MetaEntry {
        uint32_t tag;
        uint64_t dataOffset;
        uint32_t length;
    };

    int fd_ = -1;
    std::vector<uint8_t> memory_;
    bool inMemory_ = false;
    uint64_t fileBytes_ = 0;

    std::array<uint32_t, 4> compressors_{};
    uint64_t logicalBytes_ = 0;
    uint64_t mapOffset_ = 0;
    uint64_t metaOffset_ = 0;
    uint32_t hunkBytes_ = 0;
    uint32_t unitBytes_ = 0;
    uint32_t hunkCount_ = 0;
    std::array<uint8_t, 20> rawSha1_{};
    std::array<uint8_t, 20> parentSha1_{};

    std::vector<MapEntry> map_;
    // Per hunk, the CRC-16 of its bytes with the dropped sync and parity left cleared, with
    // bit 16 set once learned (readHunkUserData); 0 before.
    std::unique_ptr<std::atomic<uint32_t>[]> userDataCrc_;
    std::vector<MetaEntry> meta_;
    HunkScratch scratch_;
};

} // namespace kel::cd
