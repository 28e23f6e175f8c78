// The disc inspection commands: "info", "ls", "sha1" and "extract" on an
// opened image and its file index. Each prints to standard output and returns
// the exit code; failures go through report_fatal.
#pragma once

#include "cd/chd_disc.h"
#include "cd/iso9660.h"

#include <string>

namespace kel::app {

int disc_info(const std::string& disc_path, const kel::cd::ChdDisc& disc,
              const kel::cd::Iso9660& index);
int disc_ls(const kel::cd::Iso9660& index);
int disc_sha1(const kel::cd::Iso9660& index, const std::string& name);
int disc_extract(const kel::cd::Iso9660& index, const std::string& name,
                 const std::string& out_path);

// The SHA-1 of every frame of the first track numbered number.
int sha1_track(const kel::cd::ChdDisc& disc, int number);

// The number behind "track:": decimal digits up to the first other character;
// no digits read as 0.
int track_argument_number(const std::string& text);

} // namespace kel::app
