// The disc inspection commands: "info", "ls", "sha1" and "extract" on an
// opened image and its file index. Each prints to standard output and returns
// the exit code; failures, a failed write to standard output included, go
// through report_fatal.
#pragma once

#include "cd/chd_disc.h"
#include "cd/iso9660.h"

#include <string>

namespace kel::app {

// index is null for an image without a MODE1 data track: its tracks are still listed.
int disc_info(const std::string& disc_path, const kel::cd::ChdDisc& disc,
              const kel::cd::Iso9660* index);
int disc_ls(const kel::cd::Iso9660& index);
int disc_sha1(const kel::cd::Iso9660& index, const std::string& name);
// Refuses an output that is the image at disc_path itself; writes through an
// AtomicFile, so a failure or an interrupt leaves an older output untouched.
int disc_extract(const std::string& disc_path, const kel::cd::Iso9660& index,
                 const std::string& name, const std::string& out_path);

// The SHA-1 of every frame of the first track numbered number; a missing
// track is named by typed when it is not empty.
int sha1_track(const kel::cd::ChdDisc& disc, int number, const std::string& typed = "");

// The number behind "track:": decimal digits up to the first other character;
// no digits read as 0.
int track_argument_number(const std::string& text);

} // namespace kel::app
