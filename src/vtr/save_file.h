// The save file: the internal backup image, the cartridge image, then 12
// trailing bytes that are written back as they were read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kel::vtr {

constexpr size_t save_internal_offset = 0;
constexpr size_t save_internal_bytes = 0x8000;
constexpr size_t save_cartridge_offset = 0x8000;
constexpr size_t save_cartridge_bytes = 0x80000;
constexpr size_t save_images_bytes = save_cartridge_offset + save_cartridge_bytes; // 557,056
constexpr size_t save_trailer_bytes = 12;
constexpr size_t save_file_bytes = save_images_bytes + save_trailer_bytes; // 557,068

// The trailer kept from the last save file loaded (zero until one is).
std::array<uint8_t, save_trailer_bytes>& save_file_trailer();

// Loads a save file's bytes into the two backup devices and the trailer. On
// failure error is filled and nothing changes. damage, when given, is set to
// one text naming what the next save would lose (saves that cannot be read, a
// cartridge image without its format mark that is not all zero), or emptied.
bool parse_save_image(std::span<const uint8_t> bytes, std::string& error,
                      std::string* damage = nullptr);

// Makes the save file's 557,068 bytes from the two backup devices and the trailer.
bool build_save_file(std::vector<uint8_t>& out, std::string& error);

} // namespace kel::vtr
