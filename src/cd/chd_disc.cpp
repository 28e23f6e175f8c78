#include "cd/chd_disc.h"

#include "cd/cd_ecc.h"
#include "cd/text_escape.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace kel::cd {

// Hunks decoded ahead of a sequential reader by a few workers, each with its own
// decoders, into a fixed set of hunk buffers: whole, or for the frames' user data when the
// reader reads sectors (ChdFile::readHunkUserData). A hunk a worker fails to read is read
// again by the caller, so errors come from the caller's own read.
class HunkReadAhead {
  public:
    HunkReadAhead(const ChdFile& file, uint32_t threads, uint32_t depth) : file_(file) {
        slots_.resize(depth);
        for (Slot& s : slots_) s.data.resize(file.hunkBytes());
        for (uint32_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }

    ~HunkReadAhead() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // True with the hunk's bytes swapped into buffer (hunkBytes long) when it was read
    // ahead whole, or for the user data when that is all the caller wants (whole false);
    // whole then tells whether the bytes are complete. False when the caller must read it,
    // also when a worker failed on it.
    bool take(uint32_t hunk, std::vector<uint8_t>& buffer, bool& whole) {
        std::unique_lock<std::mutex> lock(mutex_);
        Slot* slot = nullptr;
        for (Slot& s : slots_)
            if (s.state != State::empty && s.hunk == hunk) slot = &s;
        if (!slot) return false;
        if (slot->state == State::queued) { // not started: the caller is as quick
            slot->state = State::empty;
            return false;
        }
        if (slot->state == State::busy) {
            waiting_ = true;
            done_.wait(lock, [slot] { return slot->state != State::busy; });
            waiting_ = false;
        }
        // Bytes read for the user data alone are of no use to a reader of whole hunks.
        const bool ready = slot->state == State::ready && (!whole || slot->complete);
        if (ready) {
            slot->data.swap(buffer);
            whole = slot->complete;
        }
        slot->state = State::empty;
        return ready;
    }

    // Queues the hunks from first on (below count) that fill the buffers, reusing the
    // buffers of hunks behind first; whole, or for the user data.
    void schedule(uint32_t first, uint32_t count, bool whole) {
        const uint32_t depth = uint32_t(slots_.size());
        const uint32_t last = uint32_t(std::min<uint64_t>(uint64_t(first) + depth, count));
        // Reading on in order, the hunks up to the previous call's end are held already.
        const uint32_t from = first <= queuedEnd_ && queuedEnd_ <= last ? queuedEnd_ : first;
        queuedEnd_ = from;
        uint32_t queued = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (uint32_t h = from; h < last; ++h) {
                bool held = false;
                for (const Slot& s : slots_)
                    held = held || (s.state != State::empty && s.hunk == h);
                if (held) continue;
                Slot* free = nullptr;
                for (Slot& s : slots_) {
                    const bool stale = s.state != State::busy && (s.hunk < first || s.hunk >= last);
                    if (s.state == State::empty || stale) {
                        free = &s;
                        break;
                    }
                }
                if (!free) break;
                free->hunk = h;
                free->whole = whole;
                free->state = State::queued;
                ++queued;
                queuedEnd_ = h + 1;
            }
        }
        // One worker a hunk: waking them all for one hunk costs more than it decodes.
        if (queued >= threads_.size())
            wake_.notify_all();
        else
            for (uint32_t i = 0; i < queued; ++i) wake_.notify_one();
    }

  private:
    enum class State : uint8_t { empty, queued, busy, ready, failed };
    struct Slot {
        uint32_t hunk = 0;
        bool whole = true;    // asked for whole, or for the user data
        bool complete = true; // the bytes read are all there
        State state = State::empty;
        std::vector<uint8_t> data; // written only by the worker that holds it busy
    };

    void work() {
        ChdFile::HunkScratch scratch;
        std::string error;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Slot* next = nullptr;
            wake_.wait(lock, [&] {
                next = nullptr;
                if (stop_) return true;
                for (Slot& s : slots_)
                    if (s.state == State::queued && (!next || s.hunk < next->hunk)) next = &s;
                return next != nullptr;
            });
            if (stop_) return;
            next->state = State::busy;
            const uint32_t hunk = next->hunk;
            const bool whole = next->whole;
            lock.unlock();
            bool complete = true;
            const bool ok =
                whole ? file_.readHunk(hunk, next->data.data(), error, scratch)
                      : file_.readHunkUserData(hunk, next->data.data(), error, scratch, complete);
            lock.lock();
            next->complete = complete;
            next->state = ok ? State::ready : State::failed;
            if (waiting_) done_.notify_one(); // only the caller waits, and only when it says so
        }
    }

    const ChdFile& file_;
    std::mutex mutex_;
    std::condition_variable wake_; // work queued or stop
    std::condition_variable done_; // a worker finished a hunk the caller waits for
    bool waiting_ = false;         // the caller waits in take()
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
    uint32_t queuedEnd_ = 0; // one past the last hunk queued (the caller's side only)
};

namespace {

constexpr uint32_t kCht2MaxBytes = 255;
constexpr int32_t kLastTrack = 99; // a CD's tracks are numbered 1 to 99
constexpr uint32_t kUserBytes = 2048;

// The value of a present key must be a number that fits a non-negative int32.
bool check_metadata_number(const std::map<std::string, std::string>& map, const std::string& key,
                           int32_t track, std::string& err) {
    auto it = map.find(key);
    if (it == map.end()) return true;
    const std::string& v = it->second;
    uint64_t n = 0;
    size_t i = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + uint64_t(v[i] - '0');
        if (n > INT32_MAX) break;
    }
    if (i == 0 || i != v.size() || n > INT32_MAX) { // "12abc" is not a number either
        err = "track " + std::to_string(track) + ": " + key + " value \"" + escaped_text(v) +
              "\" is not a number of 32 bits";
        return false;
    }
    return true;
}

bool begins_with_mode1(const std::string& type) {
    return type.compare(0, 5, "MODE1") == 0;
}

} // namespace

std::map<std::string, std::string> parse_cht2_metadata(const std::string& text) {
    std::map<std::string, std::string> map;
    size_t i = 0;
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (i < text.size()) {
        while (i < text.size() && space(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !space(text[i])) ++i;
        if (start == i) break;
        std::string word = text.substr(start, i - start);
        size_t colon = word.find(':');
        if (colon == std::string::npos) continue;
        map[word.substr(0, colon)] = word.substr(colon + 1);
    }
    return map;
}

int32_t metadata_number(const std::map<std::string, std::string>& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return 0;
    uint32_t n = 0;
    for (char c : it->second) {
        if (c < '0' || c > '9') break;
        n = n * 10 + uint32_t(c - '0');
    }
    return int32_t(n);
}

bool SectorSource::readBytes(uint32_t firstSector, uint32_t byteCount, std::vector<uint8_t>& out,
                             std::string& err) const {
    // In 64 bits: a count near 2^32 must not wrap to no sectors at all.
    const uint64_t n = (uint64_t(byteCount) + kUserBytes - 1) / kUserBytes;
    if (uint64_t(firstSector) + n > sectorCount()) {
        err = "sectors " + std::to_string(firstSector) + "+" + std::to_string(n) +
              " are past the end of the track";
        return false;
    }
    out.resize(size_t(n) * kUserBytes);
    for (uint64_t k = 0; k < n; ++k) {
        uint32_t lba = firstSector + uint32_t(k);
        if (!readSector(lba, out.data() + k * kUserBytes)) {
            err = "cannot read sector " + std::to_string(lba);
            return false;
        }
    }
    out.resize(byteCount);
    return true;
}

std::unique_ptr<ChdDisc> ChdDisc::open(const std::string& path, std::string& err) {
    std::string why;
    auto file = ChdFile::open(path, why);
    if (!file) {
        err = "cannot open " + path + ": " + why;
        return nullptr;
    }
    return build(std::move(file), err);
}

std::unique_ptr<ChdDisc> ChdDisc::openMemory(std::vector<uint8_t> bytes, const std::string& label,
                                             std::string& err) {
    std::string why;
    auto file = ChdFile::openMemory(std::move(bytes), why);
    if (!file) {
        err = "cannot open " + label + ": " + why;
        return nullptr;
    }
    return build(std::move(file), err);
}

ChdDisc::~ChdDisc() = default;

void ChdDisc::setReadAheadThreads(uint32_t threads) {
    readAhead_.reset();
    readAheadThreads_ = threads;
}

std::unique_ptr<ChdDisc> ChdDisc::build(std::unique_ptr<ChdFile> file, std::string& err) {
    std::unique_ptr<ChdDisc> disc(new ChdDisc);
    // Leaves a processor for the reader itself. Waking one worker a hunk lets eight share
    // the work without the hand-over eating the gain.
    disc->readAheadThreads_ = std::min(8u, std::max(std::thread::hardware_concurrency(), 1u) - 1);
    disc->chd_ = std::move(file);
    disc->hunkBytes_ = disc->chd_->hunkBytes();
    disc->hunkCount_ = disc->chd_->hunkCount();
    if (disc->hunkBytes_ % kChdFrameBytes != 0) {
        err =
            "hunk size " + std::to_string(disc->hunkBytes_) + " is not a whole number of CD frames";
        return nullptr;
    }
    disc->framesPerHunk_ = disc->hunkBytes_ / kChdFrameBytes;
    disc->hunkBuffer_.resize(disc->hunkBytes_);

    uint64_t total = 0;
    for (uint32_t index = 0;; ++index) {
        std::string text, why;
        if (!disc->chd_->metadata(kMetaTagCht2, index, text, kCht2MaxBytes, why)) break;
        text = text.substr(0, text.find('\0'));
        auto map = parse_cht2_metadata(text);
        // An entry that lost a key or its place would shift every track after it.
        const std::string entry =
            "track entry " + std::to_string(index + 1) + " (\"" + escaped_text(text) + "\")";
        for (const char* key : {"TRACK", "TYPE", "FRAMES"})
            if (map.find(key) == map.end()) {
                err = entry + " has no " + key;
                return nullptr;
            }
        Track t;
        t.number = metadata_number(map, "TRACK");
        for (const char* key : {"TRACK", "FRAMES", "PREGAP"})
            if (!check_metadata_number(map, key, t.number, err)) return nullptr;
        if (int64_t(t.number) != int64_t(index) + 1 || t.number > kLastTrack) {
            err = entry + " is numbered " + std::to_string(t.number) + ", not " +
                  (index + 1 > uint32_t(kLastTrack) ? "a CD track (1 to 99)"
                                                    : std::to_string(index + 1));
            return nullptr;
        }
        if (auto it = map.find("TYPE"); it != map.end()) t.type = it->second;
        t.frames = metadata_number(map, "FRAMES");
        t.pregap = metadata_number(map, "PREGAP");
        if (auto it = map.find("PGTYPE"); it != map.end()) t.pgtype = it->second;
        // A stored pregap is part of the track's frames; more pregap than frames
        // would leave the track a negative length.
        if (t.pregapStored() && t.pregap > t.frames) {
            err = "track " + std::to_string(t.number) + ": pregap of " + std::to_string(t.pregap) +
                  " frames is longer than its " + std::to_string(t.frames) + " frames";
            return nullptr;
        }
        t.chdStartFrame = uint32_t(total);
        total += (uint64_t(t.frames) + 3) & ~uint64_t(3);
        if (total > UINT32_MAX) {
            err = "track layout (" + std::to_string(total) +
                  " frames) does not match the logical size";
            return nullptr;
        }
        disc->tracks_.push_back(std::move(t));
    }
    if (disc->tracks_.empty()) {
        err = "no CHT2 track metadata (not a CD image?)";
        return nullptr;
    }
    if (total * kChdFrameBytes != disc->chd_->logicalBytes()) {
        err = "track layout (" + std::to_string(total) + " frames) does not match the logical size";
        return nullptr;
    }
    for (const Track& t : disc->tracks_) {
        if (t.type.size() >= 5 && begins_with_mode1(t.type)) {
            disc->dataTrack_ = &t;
            break;
        }
    }
    return disc;
}

const uint8_t* ChdDisc::frame(uint32_t chdFrame) const {
    return hunkFrame(chdFrame, true);
}

const uint8_t* ChdDisc::hunkFrame(uint32_t chdFrame, bool whole) const {
    const uint32_t hunk = chdFrame / framesPerHunk_;
    if (hunk >= hunkCount_) {
        lastError_ = "frame " + std::to_string(chdFrame) + " is past the end of the disc";
        return nullptr;
    }
    const size_t at = size_t(chdFrame % framesPerHunk_) * kChdFrameBytes;
    if (int64_t(hunk) == cachedHunk_ && (cachedWhole_ || !whole)) return hunkBuffer_.data() + at;
    sequentialRun_ = hunk == nextHunk_ ? sequentialRun_ + 1 : 0;
    nextHunk_ = hunk + 1;
    if (sequentialRun_ >= 2 && readAheadThreads_ != 0) {
        if (!readAhead_)
            readAhead_ =
                std::make_unique<HunkReadAhead>(*chd_, readAheadThreads_, 16 * readAheadThreads_);
        bool ahead = whole;
        const bool ready = readAhead_->take(hunk, hunkBuffer_, ahead);
        readAhead_->schedule(hunk + 1, hunkCount_, whole);
        if (ready) {
            cachedHunk_ = int32_t(hunk);
            cachedWhole_ = ahead;
            return hunkBuffer_.data() + at;
        }
    }
    std::string why;
    bool complete = true;
    if (!(whole ? chd_->readHunk(hunk, hunkBuffer_.data(), why)
                : chd_->readHunkUserData(hunk, hunkBuffer_.data(), why, complete))) {
        cachedHunk_ = -1;
        lastError_ = "hunk " + std::to_string(hunk) + ": " + why;
        return nullptr;
    }
    cachedHunk_ = int32_t(hunk);
    cachedWhole_ = complete;
    return hunkBuffer_.data() + at;
}

const uint8_t* ChdDisc::trackFrame(const Track& track, uint32_t index, bool whole) const {
    if (index >= uint32_t(track.frames)) {
        lastError_ = "frame " + std::to_string(index) + " is past the end of track " +
                     std::to_string(track.number);
        return nullptr;
    }
    return hunkFrame(track.chdStartFrame + index, whole);
}

bool ChdDisc::readTrackFrame(const Track& track, uint32_t index, uint8_t* out) const {
    const uint8_t* f = trackFrame(track, index, true);
    if (!f) return false;
    if (track.type == "AUDIO") {
        for (uint32_t i = 0; i < kFrameBytes; i += 2) {
            out[i] = f[i + 1];
            out[i + 1] = f[i];
        }
    } else {
        std::memcpy(out, f, kFrameBytes);
    }
    return true;
}

uint32_t ChdDisc::sectorCount() const {
    if (!dataTrack_) return 0;
    const Track& t = *dataTrack_;
    return uint32_t(t.frames - (t.pregapStored() ? t.pregap : 0));
}

bool ChdDisc::readSector(uint32_t lba, uint8_t* dst) const {
    if (!dataTrack_) {
        lastError_ = "the disc has no MODE1 data track";
        return false;
    }
    const Track& t = *dataTrack_;
    // A raw track holds whole 2352-byte sectors; a cooked one its 2048 user
    // bytes at the start of each frame.
    const bool raw = t.type == "MODE1_RAW";
    if (!raw && t.type != "MODE1") {
        lastError_ = "data track type " + t.type + " is not supported";
        return false;
    }
    const uint64_t index = uint64_t(lba) + uint64_t(t.pregapStored() ? t.pregap : 0);
    if (index > UINT32_MAX) {
        lastError_ = "frame " + std::to_string(index) + " is past the end of track " +
                     std::to_string(t.number);
        return false;
    }
    // Straight from the hunk: a data track's frame comes out unchanged, so the copy that
    // readTrackFrame makes would only be copied again. Only the user data and the mode byte
    // are read, so the sync and parity the image dropped are not made again.
    const uint8_t* f = trackFrame(t, uint32_t(index), false);
    if (!f) return false;
    if (!raw) {
        std::memcpy(dst, f, kUserBytes);
        return true;
    }
    if (f[15] != 1) {
        lastError_ = "sector " + std::to_string(lba) + " is not MODE1";
        return false;
    }
    std::memcpy(dst, f + 16, kUserBytes);
    return true;
}

void build_toc(CdToc& toc, const ChdDisc& disc) {
    uint32_t pos = 150;
    for (const Track& t : disc.tracks()) {
        if (t.number < 1 || t.number > 99) continue;
        const uint32_t start = pos + uint32_t(t.pregap);
        const uint32_t end =
            start + uint32_t(t.frames) - (t.pregapStored() ? uint32_t(t.pregap) : 0);
        toc.entries[size_t(t.number)] = {start, end};
        pos = end;
    }
}

} // namespace kel::cd
