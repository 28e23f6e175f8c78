// The save-file parser on damaged images: no crash, no allocation beyond the
// image, and whatever it loads builds into a file that loads the same saves.
//
// Input: one flag byte, one trailer-length byte, then the bytes of one backup
// image, placed at the start of the internal image (flag bit 0 clear) or of
// the cartridge image (set). Flag bit 1 stamps the format mark on both images,
// so that the run spends its time on the saves rather than on the mark.

#include "vtr/backup.h"
#include "vtr/save_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kel::vtr;

bool same_saves(const BackupDevice& a, const BackupDevice& b) {
    if (a.present != b.present || a.saves.size() != b.saves.size()) return false;
    for (auto i = a.saves.begin(), j = b.saves.begin(); i != a.saves.end(); ++i, ++j) {
        if (i->first != j->first || i->second.data != j->second.data) return false;
        // The block count (bytes 32 and 33) follows the packing, not the input.
        if (!std::equal(i->second.dir.begin(), i->second.dir.begin() + memo_dir::blocks,
                        j->second.dir.begin()))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static std::vector<uint8_t> file(save_file_bytes);
    std::memset(file.data(), 0, file.size());
    uint8_t flags = data[0];
    size_t length = save_images_bytes + data[1] % (save_trailer_bytes + 1);
    size_t at = (flags & 1) ? save_cartridge_offset : save_internal_offset;
    size_t room = (flags & 1) ? save_cartridge_bytes : save_internal_bytes;
    std::memcpy(file.data() + at, data + 2, std::min(size - 2, room));
    if (flags & 2) {
        std::memcpy(file.data() + save_internal_offset, backup_format_mark, 16);
        std::memcpy(file.data() + save_cartridge_offset, backup_format_mark, 16);
    }

    backup_device(0) = BackupDevice::internal();
    backup_device(1) = BackupDevice::cartridge();
    std::string error;
    if (!parse_save_image(std::span(file.data(), length), error)) return 0;

    BackupDevice internal = backup_device(0), cartridge = backup_device(1);
    static std::vector<uint8_t> built;
    if (!build_save_file(built, error)) return 0; // saves of a damaged image that share blocks
    if (built.size() != save_file_bytes) __builtin_trap();
    if (!parse_save_image(built, error)) __builtin_trap();
    if (!same_saves(internal, backup_device(0)) || !same_saves(cartridge, backup_device(1)))
        __builtin_trap();
    return 0;
}
