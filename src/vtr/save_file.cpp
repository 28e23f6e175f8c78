#include "vtr/save_file.h"

#include "vtr/backup.h"

#include <algorithm>

namespace kel::vtr {

std::array<uint8_t, save_trailer_bytes>& save_file_trailer() {
    static std::array<uint8_t, save_trailer_bytes> trailer{};
    return trailer;
}

bool parse_save_image(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.size() < save_images_bytes) {
        error = "shorter than a save-RAM image (32 KB + 512 KB)";
        return false;
    }
    // Both images are read into fresh devices first, so that a file that
    // cannot be used leaves the saves in memory as they were.
    BackupDevice internal = backup_device(0);
    BackupDevice cartridge = backup_device(1);
    internal.saves.clear();
    cartridge.saves.clear();
    cartridge.header.clear();
    if (!parse_backup_image(bytes.data() + save_internal_offset, save_internal_bytes, internal)) {
        error = "the internal backup memory is not formatted";
        return false;
    }
    cartridge.present =
        parse_backup_image(bytes.data() + save_cartridge_offset, save_cartridge_bytes, cartridge)
            ? 1
            : 0;

    backup_device(0) = std::move(internal);
    backup_device(1) = std::move(cartridge);
    auto& trailer = save_file_trailer();
    trailer.fill(0);
    size_t kept = std::min(bytes.size() - save_images_bytes, save_trailer_bytes);
    std::copy_n(bytes.data() + save_images_bytes, kept, trailer.begin());
    return true;
}

bool build_save_file(std::vector<uint8_t>& out, std::string& error) {
    out.assign(save_file_bytes, 0);
    if (!build_backup_image(backup_device(0), out.data() + save_internal_offset,
                            save_internal_bytes)) {
        error = "the internal backup memory's saves do not fit";
        return false;
    }
    if (!build_backup_image(backup_device(1), out.data() + save_cartridge_offset,
                            save_cartridge_bytes)) {
        error = "the backup cartridge's saves do not fit";
        return false;
    }
    const auto& trailer = save_file_trailer();
    std::copy(trailer.begin(), trailer.end(), out.begin() + save_images_bytes);
    return true;
}

} // namespace kel::vtr
