// The CHD disc image as CD frames: its track list from the CHT2 metadata, raw
// frames of any track, 2048-byte sectors of the data track, and the table of
// contents the console's CD drive keeps.
#pragma once

#include "cd/cd_drive_state.h"
#include "cd/chd_file.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kel::cd {

// An abstract source of 2048-byte sectors.
class SectorSource {
  public:
    virtual ~SectorSource() = default;
    virtual uint32_t sectorCount() const = 0;
    // 2048 bytes of sector lba into dst; false on failure, the reason kept by
    // the implementation.
    virtual bool readSector(uint32_t lba, uint8_t* dst) const = 0;

    // byteCount bytes from the first byte of firstSector.
    bool readBytes(uint32_t firstSector, uint32_t byteCount, std::vector<uint8_t>& out,
                   std::string& err) const;
};

// One track from one CHT2 metadata text.
struct Track {
    int32_t number = 0;
    std::string type;           // "AUDIO", "MODE1", "MODE1_RAW", ...
    int32_t frames = 0;         // frames in the image, a stored pregap included
    int32_t pregap = 0;         // frames of pregap before index 1
    std::string pgtype;         // a first letter V: the pregap is stored in the image
    uint32_t chdStartFrame = 0; // first frame of the track in the image

    bool pregapStored() const { return !pgtype.empty() && pgtype[0] == 'V'; }
};

class HunkReadAhead;

class ChdDisc : public SectorSource {
  public:
    // Opens the image at path (a file-system path as bytes). Null with err set.
    static std::unique_ptr<ChdDisc> open(const std::string& path, std::string& err);
    // The same for an image held in memory; label stands for the path in texts.
    static std::unique_ptr<ChdDisc> openMemory(std::vector<uint8_t> bytes, const std::string& label,
                                               std::string& err);

    ~ChdDisc() override;
    ChdDisc(const ChdDisc&) = delete;
    ChdDisc& operator=(const ChdDisc&) = delete;

    uint32_t sectorCount() const override;
    bool readSector(uint32_t lba, uint8_t* dst) const override;

    // The 2448 bytes of image frame chdFrame inside the hunk buffer, or null.
    // Valid until the next call that loads another hunk.
    const uint8_t* frame(uint32_t chdFrame) const;

    // Frame index of track, counted from the track's first stored frame; the
    // samples of an "AUDIO" track come out little-endian.
    bool readTrackFrame(const Track& track, uint32_t index, uint8_t* out) const;

    const std::vector<Track>& tracks() const { return tracks_; }
    const Track* dataTrack() const { return dataTrack_; }
    uint32_t hunkBytes() const { return hunkBytes_; }
    uint32_t hunkCount() const { return hunkCount_; }
    uint32_t framesPerHunk() const { return framesPerHunk_; }
    const std::string& lastError() const { return lastError_; }
    const ChdFile& chd() const { return *chd_; }

    // Sequential reading: from the third hunk in a row, the hunks that follow are decoded
    // ahead by this many worker threads (0: none), at most 16 hunks a worker, and the bytes
    // and errors are those of the reads one at a time. Any other access reads on demand.
    // The default is a pool of up to eight (at most 2.5 MB of hunks at the usual hunk size),
    // one processor left for the reader.
    void setReadAheadThreads(uint32_t threads);
    uint32_t readAheadThreads() const { return readAheadThreads_; }

  private:
    ChdDisc() = default;
    static std::unique_ptr<ChdDisc> build(std::unique_ptr<ChdFile> file, std::string& err);
    // Image frame chdFrame in the hunk buffer, or null: whole, or (whole false) good for
    // its user data and mode byte alone (ChdFile::readHunkUserData).
    const uint8_t* hunkFrame(uint32_t chdFrame, bool whole) const;
    // Frame index of track as the image stores it (the bound of readTrackFrame), or null.
    const uint8_t* trackFrame(const Track& track, uint32_t index, bool whole) const;

    std::unique_ptr<ChdFile> chd_;
    std::vector<Track> tracks_;
    const Track* dataTrack_ = nullptr;
    uint32_t hunkBytes_ = 0;
    uint32_t hunkCount_ = 0;
    uint32_t framesPerHunk_ = 0;
    mutable std::vector<uint8_t> hunkBuffer_;
    mutable int32_t cachedHunk_ = -1;
    mutable bool cachedWhole_ = false; // every byte of the cached hunk is there
    mutable std::string lastError_;
    uint32_t readAheadThreads_ = 0;
    mutable uint32_t nextHunk_ = UINT32_MAX; // the hunk after the last one loaded
    mutable uint32_t sequentialRun_ = 0;     // hunks loaded in a row, each the next one
    // Declared after chd_: its workers read through chd_ and end before it goes.
    mutable std::unique_ptr<HunkReadAhead> readAhead_;
};

// Fills toc entry n for each track numbered 1 to 99 (callers pass a fresh, zero toc).
void build_toc(CdToc& toc, const ChdDisc& disc);

// The words of a CHT2 text split at their first colon; the last of a repeated key counts.
std::map<std::string, std::string> parse_cht2_metadata(const std::string& text);

// 0 when the key is absent; else the value read as a base-10 number up to its
// first non-digit.
int32_t metadata_number(const std::map<std::string, std::string>& map, const std::string& key);

} // namespace kel::cd
