/*
 * Converts between the bytes of a save file and the state in memory: the two backup devices and a
 * trailer that follows their images. parse_save_image fills working copies and moves them into the
 * devices only once the file proves usable; build_save_file lays out the current devices and the
 * trailer kept from the last successful parse, unless other code has changed it through
 * save_file_trailer.
 */
#include "vtr/save_file.h"

#include "vtr/backup.h"

#include <algorithm>

namespace kel::vtr {

// One trailer for the whole process, all zero until something fills it; callers get a reference
// and can change it in place.
std::array<uint8_t, save_trailer_bytes>& save_file_trailer() {
    static std::array<uint8_t, save_trailer_bytes> trailer{};
    return trailer;
}

namespace {

// "1 save of the internal backup memory cannot be read" and the like.
void add_losses(std::string& text, const BackupImageLosses& losses, const char* memory) {
    // A zero count adds nothing, and the separator goes in only when text already holds something,
    // so calls for both memories can share one string.
    auto add = [&](uint32_t n, const char* what) {
        if (n == 0) return;
        if (!text.empty()) text += "; ";
        text += std::to_string(n) + (n == 1 ? " save of " : " saves of ") + memory + what;
    };
    add(losses.unreadable, " cannot be read");
    add(losses.replaced, " had the name of a later one");
}

} // namespace

bool parse_save_image(std::span<const uint8_t> bytes, std::string& error, std::string* damage) {
    if (bytes.size() < save_images_bytes) {
        error = "shorter than a save-RAM image (32 KB + 512 KB)";
        return false;
    }
    // Both images are read into fresh devices first, so that a file that
    // cannot be used leaves the saves in memory as they were.
    BackupDevice internal = backup_device(0);
    // The copies keep the devices' other fields; only what the image is to supply is emptied
    // before parsing.
    BackupDevice cartridge = backup_device(1);
    internal.saves.clear();
    cartridge.saves.clear();
    cartridge.header.clear();
    BackupImageLosses internalLosses, cartridgeLosses;
    // An unformatted internal memory rejects the file, before damage or either device is touched.
    if (!parse_backup_image(bytes.data() + save_internal_offset, save_internal_bytes, internal,
                            &internalLosses)) {
        error = "the internal backup memory is not formatted";
        return false;
    }
    const uint8_t* cartridgeBytes = bytes.data() + save_cartridge_offset;
    // A cartridge image that does not parse is no error: the cartridge becomes absent and the load
    // goes on.
    cartridge.present =
        parse_backup_image(cartridgeBytes, save_cartridge_bytes, cartridge, &cartridgeLosses) ? 1
                                                                                              : 0;
    if (damage) {
        damage->clear();
        add_losses(*damage, internalLosses, "the internal backup memory");
        // An absent cartridge is written back all zero: anything else in its
        // place was a cartridge image whose format mark is damaged.
        if (!cartridge.present && std::any_of(cartridgeBytes, cartridgeBytes + save_cartridge_bytes,
                                              [](uint8_t b) { return b != 0; })) {
            if (!damage->empty()) *damage += "; ";
            *damage += "the backup cartridge's image has no format mark (its saves cannot be read)";
        }
        add_losses(*damage, cartridgeLosses, "the backup cartridge");
    }

    // Nothing below returns an error, so both devices and the trailer are replaced together.
    backup_device(0) = std::move(internal);
    backup_device(1) = std::move(cartridge);
    auto& trailer = save_file_trailer();
    trailer.fill(0);
    // The size check at the top keeps this subtraction from wrapping. A file that ends right after
    // the images leaves the trailer all zero, and bytes beyond the trailer's length are dropped.
    size_t kept = std::min(bytes.size() - save_images_bytes, save_trailer_bytes);
    std::copy_n(bytes.data() + save_images_bytes, kept, trailer.begin());
    return true;
}

bool build_save_file(std::vector<uint8_t>& out, std::string& error) {
    // The buffer gets its full size first because the images are written through raw pointers into
    // it. After a failure it may hold a partial file, so out is usable only when the result is
    // true.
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
