// The console's two backup memories (internal 32 KB, cartridge 512 KB) as the
// backup library sees them: saves by name, and the console's block format in
// which a backup memory is stored as one image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kel::vtr {

// Offsets in the 34-byte directory record (big-endian fields).
namespace memo_dir {
constexpr size_t name = 0;      // 12 bytes: at most 11 characters, NUL-padded
constexpr size_t comment = 12;  // 11 bytes: at most 10 characters, NUL-padded
constexpr size_t language = 23; // 1 byte
constexpr size_t date = 24;     // u32: minutes since 1980-01-01 00:00
constexpr size_t size = 28;     // u32: data size in bytes
constexpr size_t blocks = 32;   // u16: block count of the save in its image
constexpr size_t bytes = 34;
} // namespace memo_dir

// The longest save name the library keeps.
constexpr size_t memo_name_max = 11;

// "BackUpRam Format": the first 16 bytes of a formatted backup image.
extern const char backup_format_mark[16];

struct BackupSave {
    std::array<uint8_t, memo_dir::bytes> dir{};
    std::vector<uint8_t> data;
};

struct BackupDevice {
    uint8_t present = 0;
    uint32_t blockSize = 0;
    uint32_t blockCount = 0;
    std::map<std::string, BackupSave> saves; // ordered byte-wise by name
    std::vector<uint8_t> header;             // blocks 0 and 1 of the last image loaded

    // The two memories as they are at start: the internal one present and
    // empty, the cartridge absent.
    static BackupDevice internal() { return BackupDevice{1, 64, 512, {}, {}}; }
    static BackupDevice cartridge() { return BackupDevice{0, 512, 1024, {}, {}}; }

    uint64_t imageBytes() const { return uint64_t{blockCount} * blockSize; }
};

// The process-wide pair: n's lowest bit picks the internal memory (0) or the
// cartridge (1). Created on first use; not part of the machine.
BackupDevice& backup_device(uint32_t n);

// Blocks a save of data_size bytes takes in an image of the given block size:
// the smallest n >= 1 with n * (block_size - 4) >= data_size + 32 + 2 * (n - 1).
// The result saturates at UINT32_MAX.
uint32_t backup_block_count(uint32_t block_size, uint64_t data_size);

// The blocks all saves of the device take, by their data lengths (saturating).
uint64_t backup_used_blocks(const BackupDevice& device);

// Blocks left for saves (the first two hold the format header); 0 when the
// saves take them all or more.
uint32_t backup_free_blocks(const BackupDevice& device);

// Whether the device still fits its saves after the save under name (if any)
// is replaced by one of data_size bytes.
bool backup_fits(const BackupDevice& device, const std::string& name, uint64_t data_size);

// What a backup image lost as it was read: saves that cannot be read whole,
// and saves replaced by a later one of the same name.
struct BackupImageLosses {
    uint32_t unreadable = 0;
    uint32_t replaced = 0;
};

// Reads a backup image of size bytes into the device's saves (added to what it
// holds) and keeps its first two blocks as the header. False when the image
// does not begin with the format mark; the device is then unchanged. Saves
// that cannot be read whole are skipped; losses, when given, counts them.
bool parse_backup_image(const uint8_t* bytes, size_t size, BackupDevice& device,
                        BackupImageLosses* losses = nullptr);

// Writes the device as a backup image of size bytes: all zero when the device
// is absent, else the kept header (or a fresh format block) and the saves
// packed from block 2 in name order. False when the saves do not fit.
bool build_backup_image(const BackupDevice& device, uint8_t* out, size_t size);

// The key of a directory record's name: its bytes up to the first NUL, at most 11.
std::string backup_save_name(const uint8_t* name_bytes);

} // namespace kel::vtr
