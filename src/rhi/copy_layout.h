// Where a texture's pixels sit in a buffer for copies: rows of blocks at a pitch that is a
// multiple of 256 bytes, subresources starting at multiples of 512 bytes.
#pragma once

#include "rhi/rhi.h"

namespace ostrel::rhi {

constexpr uint32_t kRowPitchAlignment = 256;
constexpr uint64_t kPlacementAlignment = 512;

// Raises "%s: a depth format has no copy layout" with op for depth formats.
CopyLayout copy_layout(const char* op, Format format, uint32_t width, uint32_t height,
                       uint64_t offset);
// mips records, mip i of max(1, width >> i) x max(1, height >> i), one after another.
void copy_layout_chain(const char* op, Format format, uint32_t width, uint32_t height,
                       uint32_t mips, uint64_t offset, CopyLayout* out);

} // namespace ostrel::rhi
