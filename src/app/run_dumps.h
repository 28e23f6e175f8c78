// The run command's pictures and chip dumps: the record that owns run's
// renderer and writes the "frame_" pictures, and the raw dumps of the video
// chips' memories and registers of a field.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kel::vtr {
class Machine;
}

namespace kel::gfx {
class Renderer;
}

namespace kel::app {

// The renderer of run's pictures with what it keeps between shots.
struct RunRenderer;

struct RunPictures {
    RunPictures();
    ~RunPictures(); // detaches the rasterizer, then releases the renderer
    RunPictures(const RunPictures&) = delete;
    RunPictures& operator=(const RunPictures&) = delete;

    std::string folder; // the "--out" folder
    std::unique_ptr<RunRenderer> renderer;
    vtr::Machine* attached = nullptr; // the machine whose rasterizer the renderer is
    bool disabled = false;            // a renderer could not be made: no more pictures
    int written = 0;                  // "frame_" files written
};

// Makes run's renderer on the software adapter, or null with the reason.
std::unique_ptr<gfx::Renderer> make_software_renderer(std::string& error);
// How run makes its renderer; tests put in one that fails or counts.
inline std::unique_ptr<gfx::Renderer> (*run_renderer_maker)(std::string& error) =
    make_software_renderer;

// Creates the renderer when there is none and attaches it as the machine's
// ZRA1 rasterizer; without one, prints "run: no renderer, no frames: <reason>"
// once and disables the record.
void run_attach_renderer(RunPictures& pictures, vtr::Machine& machine);

// One picture of the current field as "frame_<field>.ppm" in the folder. False
// only when the picture was drawn and its file could not be written, with the
// message in failure ("cannot write <path>: <reason>").
bool run_shot(RunPictures& pictures, vtr::Machine& machine, std::string& failure);

// The chip dumps of the current field into folder: ZRA1 and ZRA2 VRAM, colour
// RAM, both register blocks, the ZRA2 state latched at the last V-blank-out,
// the ZRA1 clip states and both ZRA1 frame buffers. False at the first file
// that cannot be written, with its message in failure.
bool dump_chips(const std::string& folder, vtr::Machine& machine, std::string& failure);

// Writes bytes as the whole file through write_file_atomic, replacing it;
// false when that failed, with its message in error.
bool write_bytes_file(const std::string& path, const uint8_t* bytes, size_t size,
                      std::string& error);
bool write_bytes_file(const std::string& path, const uint8_t* bytes, size_t size);
inline bool write_bytes_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    return write_bytes_file(path, bytes.data(), bytes.size());
}

} // namespace kel::app
