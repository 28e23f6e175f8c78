/*
 * Computes offsets, row pitches and sizes in whole blocks, so block-compressed and plain formats
 * share the same arithmetic. Both entry points refuse depth formats before producing a result and
 * leave the numbers to place; the chain passes the end of one mip as the earliest start of the
 * next.
 */
#include "rhi/copy_layout.h"

namespace ostrel::rhi {

namespace {

uint64_t align_up(uint64_t v, uint64_t a) {
    return (v + a - 1) / a * a;
}

CopyLayout place(Format format, const FormatInfo& fi, uint32_t width, uint32_t height,
                 uint64_t offset) {
    CopyLayout l;
    // A block dimension of 0 counts as 1, which keeps the divisions below defined.
    const uint32_t bw = fi.blockWidth ? fi.blockWidth : 1;
    const uint32_t bh = fi.blockHeight ? fi.blockHeight : 1;
    const uint64_t rowBytes = uint64_t{(width + bw - 1) / bw} * fi.bytesPerBlock;
    l.offset = align_up(offset, kPlacementAlignment);
    l.rowPitch = static_cast<uint32_t>(align_up(rowBytes, kRowPitchAlignment));
    l.rows = (height + bh - 1) / bh;
    // The last row counts without its padding: 10x10 texels in 4x4 blocks of 8 bytes make 3 rows
    // of 24 bytes at pitch 256, so 2 * 256 + 24 = 536.
    l.size = uint64_t{l.rowPitch} * (l.rows ? l.rows - 1 : 0) + rowBytes;
    l.vkFormat = vk_format(format);
    l.width = width;
    l.height = height;
    l.slices = 1;
    return l;
}

void check_not_depth(const char* op, const FormatInfo& fi) {
    if (fi.isDepth) RHI_RULE("%s: a depth format has no copy layout", op);
}

} // namespace

CopyLayout copy_layout(const char* op, Format format, uint32_t width, uint32_t height,
                       uint64_t offset) {
    const FormatInfo fi = format_info(format);
    check_not_depth(op, fi);
    return place(format, fi, width, height, offset);
}

void copy_layout_chain(const char* op, Format format, uint32_t width, uint32_t height,
                       uint32_t mips, uint64_t offset, CopyLayout* out) {
    const FormatInfo fi = format_info(format);
    check_not_depth(op, fi);
    uint64_t at = offset;
    for (uint32_t i = 0; i < mips; ++i) {
        // Shifting a 32-bit value by 32 or more is undefined, so those mips take 0 here and the
        // minimum of 1 below.
        const uint32_t w = i < 32 ? width >> i : 0, h = i < 32 ? height >> i : 0;
        out[i] = place(format, fi, w ? w : 1, h ? h : 1, at);
        at = out[i].offset + out[i].size;
    }
}

} // namespace ostrel::rhi
