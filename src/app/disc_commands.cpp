#include "app/disc_commands.h"

#include "app/boot_command.h"
#include "app/commands.h"
#include "app/entry.h"
#include "app/file_io.h"
#include "app/progress.h"
#include "app/run_command.h"
#include "app/sound_command.h"
#include "cd/cd_drive_state.h"
#include "cd/cd_ecc.h"
#include "cd/sha1.h"
#include "cd/text_escape.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace kel::app {

namespace {

// Bytes of a file are read in pieces of this many sectors, so that a file of
// any size listed by a crafted image costs bounded memory.
constexpr uint32_t kPieceSectors = 512;

constexpr const char* kNoDataTrack = "the disc has no MODE1 data track";

// The entry of name, or null after report_fatal (its code in rc).
const kel::cd::Iso9660::Entry* find_entry(const kel::cd::Iso9660& index, const std::string& name,
                                          int& rc) {
    const kel::cd::Iso9660::Entry* entry = index.find(name);
    if (!entry) rc = report_fatal("no file " + name + " on the disc");
    return entry;
}

// A failed sector read names the image's own reason (the damaged hunk).
void add_read_reason(const kel::cd::SectorSource& source, std::string& err) {
    auto* disc = dynamic_cast<const kel::cd::ChdDisc*>(&source);
    if (disc && !disc->lastError().empty() && err.rfind("cannot read sector ", 0) == 0)
        err += ": " + disc->lastError();
}

// Hands the entry's bytes to take piece by piece; the whole range is checked
// first, with the text readBytes gives for it.
template <typename Take>
bool read_entry(const kel::cd::SectorSource& source, const kel::cd::Iso9660::Entry& entry,
                Take take, std::string& err, Progress* progress = nullptr) {
    const uint64_t sectors = (uint64_t(entry.size) + 2047) / 2048;
    if (uint64_t(entry.lba) + sectors > source.sectorCount()) {
        err = "sectors " + std::to_string(entry.lba) + "+" + std::to_string(sectors) +
              " are past the end of the track";
        return false;
    }
    std::vector<uint8_t> piece;
    for (uint64_t done = 0; done < sectors; done += kPieceSectors) {
        const uint64_t bytesLeft = uint64_t(entry.size) - done * 2048;
        const uint32_t bytes = uint32_t(std::min<uint64_t>(bytesLeft, kPieceSectors * 2048));
        if (!source.readBytes(entry.lba + uint32_t(done), bytes, piece, err)) {
            add_read_reason(source, err);
            return false;
        }
        if (!take(piece)) return false;
        if (progress) progress->update(done + kPieceSectors);
    }
    return true;
}

// Everything printed so far reached standard output; otherwise one line and 1.
int finish_output(int rc) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return report_fatal("cannot write to standard output: " + system_reason(errno));
    return rc;
}

} // namespace

int disc_info(const std::string& disc_path, const kel::cd::ChdDisc& disc,
              const kel::cd::Iso9660* index) {
    std::printf("disc: %s\nhunks: %u x %u bytes\n", disc_path.c_str(), disc.hunkCount(),
                disc.hunkBytes());
    kel::cd::CdDriveState drive;
    kel::cd::build_toc(drive.toc, disc);
    for (const kel::cd::Track& t : disc.tracks()) {
        const kel::cd::CdTocEntry& e = drive.toc.entries[size_t(((t.number % 100) + 100) % 100)];
        std::printf("track%02d  %-9s frames=%-6u pregap=%-3u pgtype=%-4s start=%-6u fad=%u-%u\n",
                    t.number, kel::cd::escaped_text(t.type).c_str(), unsigned(t.frames),
                    unsigned(t.pregap), kel::cd::escaped_text(t.pgtype).c_str(), t.chdStartFrame,
                    e.start, e.end);
    }
    if (index)
        std::printf("data track: %u user sectors, %zu files\n", disc.sectorCount(),
                    index->entries().size());
    else
        std::printf("data track: none (%s)\n", kNoDataTrack);
    return finish_output(0);
}

int disc_ls(const kel::cd::Iso9660& index) {
    for (const kel::cd::Iso9660::Entry& e : index.entries())
        std::printf("%7u %10u  %s\n", e.lba, e.size, kel::cd::escaped_text(e.path).c_str());
    return finish_output(0);
}

int disc_sha1(const kel::cd::Iso9660& index, const std::string& name) {
    int rc = 0;
    const kel::cd::Iso9660::Entry* entry = find_entry(index, name, rc);
    if (!entry) return rc;
    kel::cd::Sha1 sha;
    std::string err;
    auto take = [&](const std::vector<uint8_t>& bytes) {
        sha.update(bytes.data(), bytes.size());
        return true;
    };
    Progress progress("sha1 " + entry->path, (uint64_t(entry->size) + 2047) / 2048);
    if (!read_entry(index.source(), *entry, take, err, &progress)) {
        progress.clear();
        return report_fatal(err);
    }
    progress.finish();
    std::printf("%s  %s\n", sha.hexDigest().c_str(), kel::cd::escaped_text(entry->path).c_str());
    return finish_output(0);
}

int disc_extract(const std::string& disc_path, const kel::cd::Iso9660& index,
                 const std::string& name, const std::string& out_path) {
    int rc = 0;
    const kel::cd::Iso9660::Entry* entry = find_entry(index, name, rc);
    if (!entry) return rc;
    // By identity, so that no spelling of the image's path (a link, "./", "..") overwrites it.
    if (same_file(out_path, disc_path))
        return report_fatal("cannot write " + out_path + ": it is the disc image");
    // The output is opened before the read starts, under a temporary name that
    // becomes the output only when every byte is written: a failure or an
    // interrupt leaves any older file of that name as it was.
    std::string err;
    AtomicFile out;
    if (!out.open(out_path, err, false)) return report_fatal(err);
    auto take = [&](const std::vector<uint8_t>& bytes) {
        return out.write(bytes.data(), bytes.size(), err);
    };
    Progress progress("extract " + entry->path, (uint64_t(entry->size) + 2047) / 2048);
    if (!read_entry(index.source(), *entry, take, err, &progress) || !out.commit(err)) {
        progress.clear();
        return report_fatal(err);
    }
    progress.finish();
    std::printf("%s: %u bytes -> %s\n", kel::cd::escaped_text(entry->path).c_str(), entry->size,
                out_path.c_str());
    return finish_output(0);
}

int sha1_track(const kel::cd::ChdDisc& disc, int number, const std::string& typed) {
    const kel::cd::Track* track = nullptr;
    for (const kel::cd::Track& t : disc.tracks()) {
        if (t.number == number) {
            track = &t;
            break;
        }
    }
    if (!track) return report_fatal("no track " + (typed.empty() ? std::to_string(number) : typed));
    kel::cd::Sha1 sha;
    uint8_t frame[kel::cd::kFrameBytes];
    const uint32_t frames = uint32_t(std::max(track->frames, 0));
    Progress progress("sha1 track:" + std::to_string(number), frames);
    for (uint32_t i = 0; i < frames; ++i) {
        if (!disc.readTrackFrame(*track, i, frame)) {
            progress.clear();
            return report_fatal(disc.lastError());
        }
        sha.update(frame, sizeof frame);
        if ((i & 255) == 0) progress.update(i);
    }
    progress.finish();
    std::printf("%s  track%02d.bin\n", sha.hexDigest().c_str(), number);
    return finish_output(0);
}

int track_argument_number(const std::string& text) {
    int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > INT32_MAX) return INT32_MAX;
    }
    return int(n);
}

int command_on_disc(const std::string& disc_path, const CommandLine& line) {
    const std::vector<std::string>& args = line.args;
    const std::string& command = args.front();
    std::string err;
    std::unique_ptr<kel::cd::ChdDisc> disc = kel::cd::ChdDisc::open(disc_path, err);
    if (!disc) return report_fatal(err);
    // No output of any command replaces the image.
    guard_file(disc_path, file_role::disc);

    if (command == "sha1" && args.size() == 2 && args[1].rfind("track:", 0) == 0) {
        const std::string digits =
            args[1].substr(6, args[1].find_first_not_of("0123456789", 6) - 6);
        const int number = track_argument_number(args[1].substr(6));
        // A number too large for a track is shown as it was typed.
        return sha1_track(*disc, number, number == INT32_MAX ? digits : std::string());
    }

    // An image without a data track still lists its tracks; the rest need files.
    if (!disc->dataTrack()) {
        if (command == "info" && args.size() == 1) return disc_info(disc_path, *disc, nullptr);
        if (!is_command_name(command)) return unknown_command_usage(command);
        return report_fatal(disc_path + ": " + kNoDataTrack);
    }
    std::optional<kel::cd::Iso9660> index = kel::cd::Iso9660::open(*disc, err);
    if (!index) return report_fatal(err);

    if (command == "boot" && args.size() == 1) return boot_report(*disc, *index);
    if (command == "run") return command_run(*disc, *index, args);
    if (command == "sound") return sound_command(*disc, *index, args);
    if (command == "info" && args.size() == 1) return disc_info(disc_path, *disc, &*index);
    if (command == "ls" && args.size() == 1) return disc_ls(*index);
    if (command == "sha1" && args.size() == 2) return disc_sha1(*index, args[1]);
    if (command == "extract" && args.size() == 3 && !is_option_word(args[2]))
        return disc_extract(disc_path, *index, args[1], args[2]);
    return unknown_command_usage(command);
}

} // namespace kel::app
