// The game's CD file-system library, provided natively: initialisation, file
// name to file id and load. Files are found in the disc's file index and read
// from the disc image at once, inside the call.
#pragma once

#include <cstdint>

namespace kel::cd {
class SectorSource;
class Iso9660;
} // namespace kel::cd

namespace kel::vtr {

// Attached by the run once the first program is loaded; not owned.
extern const cd::Iso9660* flx_index;
extern const cd::SectorSource* flx_source;

// File id of index entry i is i + 2.
inline constexpr int32_t kFlxFirstFileId = 2;
inline constexpr int32_t kFlxBadOpenCount = -5;
inline constexpr int32_t kFlxBadWorkArea = -21;
inline constexpr int32_t kFlxNoSuchFile = -1;
inline constexpr int32_t kFlxBadFileId = -9;

// Initialisation: the number of index entries + 2, or an error code.
int32_t f_0603ac1c(uint32_t openFiles, uint32_t workArea);
// The file id of the NUL-ended name at nameAddress, or -1.
int32_t f_0603ae08(uint32_t nameAddress);
// Loads from sector firstSector of the file on; limit < 0 loads the rest.
// Returns the bytes copied.
int32_t f_0603b1b6(int32_t fileId, int32_t firstSector, uint32_t dest, int32_t limit);

} // namespace kel::vtr
