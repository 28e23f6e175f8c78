/*
 * Draws the run's display pictures as PPM files and writes the video chips' memories and registers
 * as raw files named by the field counter. One renderer is made at the first attach or shot and
 * kept in the record, so shots and the attached rasterizer share it; when it cannot be made, the
 * record is disabled and the run goes on without pictures. The chip dump needs no renderer and
 * reads the machine alone. File errors go back to the caller, while drawing errors are only
 * printed.
 */
#include "app/run_dumps.h"

#include "app/file_io.h"
#include "app/zra1_tools.h"
#include "gfx/picture.h"
#include "gfx/renderer.h"
#include "vtr/machine.h"
#include "vtr/zra1.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <string>

namespace kel::app {

// The renderer with the ZRA1 pixels it drew for shots and the last picture.
struct RunRenderer {
    std::unique_ptr<gfx::Renderer> gpu;
    Zra1PixelCache cache;
    gfx::Rgb24Picture picture;
};

namespace {

constexpr uint32_t kZra1Registers = 0x05D00000;
constexpr uint32_t kZra2Registers = 0x05F80000;

std::unique_ptr<RunRenderer> make_renderer(std::string& error) {
    std::unique_ptr<gfx::Renderer> gpu = run_renderer_maker(error);
    if (!gpu) return nullptr;
    auto r = std::make_unique<RunRenderer>();
    r->gpu = std::move(gpu);
    return r;
}

// Setting disabled makes later attach and shot calls return at once, which keeps this message from
// repeating.
void no_renderer(RunPictures& p, const std::string& error) {
    std::fprintf(stderr, "run: no renderer, no frames: %s\n", error.c_str());
    p.disabled = true;
}

std::string clip_text(const vtr::Zra1ClipState& c) {
    // The fixed text takes 36 characters and eight ints at most 11 each, 124 in all, so 160 holds
    // the longest line with its terminator.
    char text[160];
    std::snprintf(text, sizeof text, "--local %d,%d --sysclip %d,%d --userclip %d,%d,%d,%d",
                  c.localX, c.localY, c.systemClipX, c.systemClipY, c.userClipX1, c.userClipY1,
                  c.userClipX2, c.userClipY2);
    return text;
}

} // namespace

std::unique_ptr<gfx::Renderer> make_software_renderer(std::string& error) {
    return gfx::create_renderer(true, error);
}

RunPictures::RunPictures() = default;

RunPictures::~RunPictures() {
    // The machine is written to here, so an attached machine must outlive this record.
    if (attached) attached->rasterizer = nullptr;
    renderer.reset();
}

bool write_bytes_file(const std::string& path, const uint8_t* bytes, size_t size,
                      std::string& error) {
    return write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(bytes), size),
                             error);
}

bool write_bytes_file(const std::string& path, const uint8_t* bytes, size_t size) {
    std::string error;
    return write_bytes_file(path, bytes, size, error);
}

void run_attach_renderer(RunPictures& p, vtr::Machine& machine) {
    if (p.disabled) return;
    if (!p.renderer) {
        std::string error;
        p.renderer = make_renderer(error);
        if (!p.renderer) return no_renderer(p, error);
    }
    // Every plotted ZRA1 frame is drawn and written back into the frame buffer.
    attach_rasterizer(machine, *p.renderer->gpu, false);
    p.attached = &machine;
}

// A missing renderer or a failed drawing still returns true, so only an unwritable file can end
// the run; written counts finished files alone.
bool run_shot(RunPictures& p, vtr::Machine& machine, std::string& failure) {
    if (p.disabled) return true;
    if (!p.renderer) {
        std::string error;
        p.renderer = make_renderer(error);
        if (!p.renderer) {
            no_renderer(p, error);
            return true;
        }
    }
    RunRenderer& r = *p.renderer;
    const gfx::DisplayState state = display_state_of(machine, r.cache, r.gpu.get());
    std::string error;
    if (!r.gpu->drawDisplay(state, r.picture, error)) {
        std::fprintf(stderr, "run: no frame at field %" PRIu64 ": %s\n", machine.fieldCounter,
                     error.c_str());
        return true;
    }
    const std::string path = p.folder + "/frame_" + std::to_string(machine.fieldCounter) + ".ppm";
    if (!write_file_atomic(path, gfx::ppm_bytes(r.picture), failure)) return false;
    ++p.written;
    return true;
}

bool dump_chips(const std::string& folder, vtr::Machine& m, std::string& failure) {
    const std::string n = std::to_string(m.fieldCounter) + ".bin";
    // Each file in turn until one fails; the first failure is kept.
    auto write = [&](const std::string& path, const uint8_t* bytes, size_t size) {
        // The result is not needed: a failed write leaves its message in failure, and that text
        // turns the remaining writes into no-ops.
        if (failure.empty()) write_bytes_file(path, bytes, size, failure);
    };
    auto dump = [&](const char* stem, const uint8_t* bytes, size_t size) {
        write(folder + "/" + stem + n, bytes, size);
    };
    auto dump_vector = [&](const char* stem, const std::vector<uint8_t>& bytes) {
        dump(stem, bytes.data(), bytes.size());
    };
    failure.clear();
    // Stands in for the registers of a chip with no device mapped, which gives an empty file
    // instead of a null access.
    static const std::vector<uint8_t> none;
    const vtr::Device* zra2Regs = m.deviceAt(kZra2Registers);
    vtr::Device* zra1Regs = m.deviceAt(kZra1Registers);
    dump("zra1_", m.zra1Vram.data(), m.zra1Vram.size());
    dump("zra2_", m.zra2Vram.data(), m.zra2Vram.size());
    dump("cram_", m.zra2ColourRam.data(), m.zra2ColourRam.size());
    dump_vector("zra2regs_", zra2Regs ? zra2Regs->regs : none);
    dump_vector("zra1regs_", zra1Regs ? zra1Regs->regs : none);
    dump_vector("zra2disp_", m.zra2.vram);
    dump_vector("cramdisp_", m.zra2.colourRam);
    dump_vector("zra2regsdisp_", m.zra2.registers);

    // The cast also gives null for a null device. The clip states and frame buffers are then left
    // out, and the dump still succeeds if the earlier files were written.
    auto* zra1 = dynamic_cast<vtr::Zra1Device*>(zra1Regs);
    if (!zra1 || !failure.empty()) return failure.empty();
    const std::string field = std::to_string(m.fieldCounter);
    const std::string state =
        "shown " + clip_text(zra1->displayed.clip) + "\nnext " + clip_text(zra1->clip) + "\n";
    write(folder + "/zra1state_" + field + ".txt", reinterpret_cast<const uint8_t*>(state.data()),
          state.size());
    const std::vector<uint16_t>& shown = zra1->displayed.pixels;
    const std::vector<uint16_t>& drawing = zra1->drawing.pixels;
    // Both frames must have the full size, or neither is written; the file therefore has one fixed
    // layout.
    if (shown.size() != vtr::kZra1FramePixels || drawing.size() != vtr::kZra1FramePixels)
        return failure.empty();
    std::vector<uint8_t> buffers;
    buffers.reserve(2 * vtr::kZra1FrameBufferSize);
    for (const auto* frame : {&shown, &drawing})
        for (uint16_t pixel : *frame) {
            // High byte first, whatever the host's byte order: pixel 0x1234 becomes 12 34. The
            // shown frame fills the first half of the file, the drawing frame the second.
            buffers.push_back(static_cast<uint8_t>(pixel >> 8));
            buffers.push_back(static_cast<uint8_t>(pixel));
        }
    write(folder + "/zra1fb_" + field + ".bin", buffers.data(), buffers.size());
    return failure.empty();
}

} // namespace kel::app
