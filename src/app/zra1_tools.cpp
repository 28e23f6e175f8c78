// The ZRA1 rasterizer attachment and the compose and zra1 commands.
#include "app/zra1_tools.h"

#include "app/commands.h"
#include "app/entry.h"
#include "app/file_io.h"
#include "gfx/picture.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace kel::app {

namespace {

// Pixels are counted as 16-bit values, not bytes. A pixel list of any other size is treated as
// absent.
constexpr size_t kFramePixels = kel::vtr::kZra1FramePixels;

} // namespace

// Draws the frame's command list over its own pixels. With keep, the pixels from before the
// drawing are saved first, so that current_zra1_frame can hand out the same starting point for
// drawing the list again.
void rasterize_zra1_frame(kel::gfx::Renderer& renderer, bool keep, kel::vtr::Zra1Frame& frame) {
    const bool hasPixels = frame.pixels.size() == kFramePixels;
    if (keep && hasPixels)
        frame.previousPixels = frame.pixels;
    else
        frame.previousPixels.clear();
    kel::gfx::Zra1FrameRef ref;
    ref.vram = frame.vram.data();
    ref.eraseWrite = frame.eraseColour;
    ref.clip = frame.clip;
    // The renderer takes the starting pixels before it writes the output into the same list.
    ref.pixels = hasPixels ? frame.pixels.data() : nullptr;
    std::string error;
    // Tested before the call, since the renderer gets only a bare pointer without a size.
    if (frame.vram.size() < kel::vtr::kZra1VramSize) {
        error = "the frame has no ZRA1 VRAM";
    } else if (renderer.drawZra1Frame(ref, frame.pixels, error, nullptr)) {
        return;
    }
    std::fprintf(stderr, "zra1: list not drawn: %s\n", error.c_str());
    // An empty list marks the frame as not drawn; zra1_frame_pixels then tries to draw it into its
    // cache.
    frame.pixels.clear();
}

void attach_rasterizer(kel::vtr::Machine& machine, kel::gfx::Renderer& renderer, bool keep) {
    // The renderer is captured by reference, so it must live as long as the machine may call this;
    // keep is copied.
    machine.rasterizer = [&renderer, keep](kel::vtr::Zra1Frame& frame) {
        rasterize_zra1_frame(renderer, keep, frame);
    };
}

kel::vtr::Zra1Device* zra1_device(kel::vtr::Machine& machine) {
    // Gives null when the device there is of another type, and the callers test for that.
    return dynamic_cast<kel::vtr::Zra1Device*>(machine.deviceAt(0x05D00000));
}

// The result points into the displayed frame or into the cache, so it holds only until that list
// changes.
const uint16_t* zra1_frame_pixels(Zra1PixelCache& cache, kel::vtr::Machine& machine,
                                  kel::gfx::Renderer& renderer) {
    kel::vtr::Zra1Device* device = zra1_device(machine);
    if (!device) return nullptr;
    const kel::vtr::Zra1Frame& frame = device->displayed;
    if (frame.pixels.size() == kFramePixels) return frame.pixels.data();
    if (frame.vram.size() < kel::vtr::kZra1VramSize) return nullptr;
    // A failed drawing is remembered as well: the same serial is not tried again, and null comes
    // back until a new frame is shown. The drawn flag covers the first call, when no serial has
    // been stored yet.
    if (!cache.drawn || cache.serial != frame.serial) {
        kel::gfx::Zra1FrameRef ref;
        ref.vram = frame.vram.data();
        ref.eraseWrite = frame.eraseColour;
        ref.clip = frame.clip;
        std::string error;
        cache.ok = renderer.drawZra1Frame(ref, cache.pixels, error, nullptr);
        cache.serial = frame.serial;
        cache.drawn = true;
    }
    return cache.ok ? cache.pixels.data() : nullptr;
}

kel::gfx::DisplayState display_state_of(kel::vtr::Machine& machine, Zra1PixelCache& cache,
                                        kel::gfx::Renderer* renderer) {
    kel::gfx::DisplayState s;
    const kel::vtr::Zra2Frame& latched = machine.zra2;
    // The latched frame is used only as a whole, so that registers, VRAM and colours belong to the
    // same field. Otherwise all three come from the machine's current state.
    if (!latched.vram.empty() && latched.registers.size() >= 288 &&
        latched.colourRam.size() >= 4096) {
        s.registers = latched.registers.data();
        s.vram = latched.vram.data();
        s.colourRam = latched.colourRam.data();
    } else {
        kel::vtr::Device* regs = machine.deviceAt(0x05F80000);
        // Static because the returned state only points to the registers; a local list would be
        // gone when the function returns.
        static const std::vector<uint8_t> noRegisters(288, 0);
        s.registers = regs && regs->regs.size() >= 288 ? regs->regs.data() : noRegisters.data();
        s.vram = machine.zra2Vram.data();
        s.colourRam = machine.zra2ColourRam.data();
    }
    // Without a renderer the state has no ZRA1 pixels, even if the frame already holds some.
    s.zra1Pixels = renderer ? zra1_frame_pixels(cache, machine, *renderer) : nullptr;
    return s;
}

// The result borrows from the displayed frame and holds only while that frame stays unchanged. On
// false, out and serial are left as they were.
bool current_zra1_frame(kel::vtr::Machine& machine, kel::gfx::Zra1FrameRef& out, uint64_t& serial) {
    kel::vtr::Zra1Device* device = zra1_device(machine);
    if (!device || device->displayed.vram.size() < kel::vtr::kZra1VramSize) return false;
    const kel::vtr::Zra1Frame& frame = device->displayed;
    out = {};
    out.vram = frame.vram.data();
    out.eraseWrite = frame.eraseColour;
    out.clip = frame.clip;
    // These are the pixels from before the list was drawn, not the finished picture, so drawing
    // the list on them repeats the frame. They exist only when the rasterizer was attached with
    // keep.
    out.pixels =
        frame.previousPixels.size() == kFramePixels ? frame.previousPixels.data() : nullptr;
    serial = frame.serial;
    return true;
}

std::vector<uint8_t> read_exact_file(const std::string& path, size_t n) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes(n, 0);
    // A file shorter than n makes read() fail. The callers take the empty list as the error.
    if (!f || !f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(n))) return {};
    return bytes;
}

bool write_text_file(const std::string& path, const std::string& text) {
    std::string error;
    // The error text is dropped; the caller learns only whether the write worked.
    return write_file_atomic(path, text, error);
}

std::string clip_state_options(const kel::gfx::Zra1ClipState& c) {
    // Writes the options in the form and order that parse_clip_option reads, so the text can be
    // passed back to the compose and zra1 commands, as in "--local 160,112 --sysclip 319,223
    // --userclip 0,0,319,223".
    return "--local " + std::to_string(c.localX) + "," + std::to_string(c.localY) + " --sysclip " +
           std::to_string(c.systemClipX) + "," + std::to_string(c.systemClipY) + " --userclip " +
           std::to_string(c.userClipX1) + "," + std::to_string(c.userClipY1) + "," +
           std::to_string(c.userClipX2) + "," + std::to_string(c.userClipY2);
}

// Needs exactly n numbers: for n = 2, "3,-4" passes while "3", "3,", "3,,4" and "3,4,5" fail. On
// failure the first numbers may already be in out, so it must not be used then.
bool parse_int_list(const std::string& text, int n, int32_t* out) {
    const char* p = text.c_str();
    for (int k = 0; k < n; ++k) {
        if (k > 0) {
            if (*p != ',') return false;
            ++p;
        }
        if (*p == '\0' || *p == ',') return false;
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it, so an old ERANGE would look like a
        // new one.
        errno = 0;
        const long long v = std::strtoll(p, &end, 10);
        if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
        out[k] = static_cast<int32_t>(v);
        p = end;
    }
    // Text left after the last number, such as a further comma, makes the list invalid.
    return *p == '\0';
}

// Returns 1 for a clip option that was read, 0 for any other argument and -1 for a clip option
// with a missing or bad value. Only on 1 does i move, onto the value, and the caller's loop then
// steps past it.
int parse_clip_option(const std::vector<std::string>& args, size_t& i,
                      kel::gfx::Zra1ClipState& clip) {
    // Bound to the option's name before i moves, so the comparisons after ++i still see the name.
    const std::string& a = args[i];
    int n = 0;
    if (a == "--local" || a == "--sysclip")
        n = 2;
    else if (a == "--userclip")
        n = 4;
    else
        return 0;
    if (i + 1 >= args.size()) return -1;
    int32_t v[4];
    if (!parse_int_list(args[i + 1], n, v)) return -1;
    ++i;
    if (a == "--local") {
        clip.localX = v[0];
        clip.localY = v[1];
    } else if (a == "--sysclip") {
        clip.systemClipX = v[0];
        clip.systemClipY = v[1];
    } else {
        clip.userClipX1 = v[0];
        clip.userClipY1 = v[1];
        clip.userClipX2 = v[2];
        clip.userClipY2 = v[3];
    }
    return 1;
}

int command_compose(const std::vector<std::string>& args) {
    if (args.size() < 5) return 2;
    // Not const, because --no-offset changes this copy.
    std::vector<uint8_t> regs = read_exact_file(args[1], 288);
    const std::vector<uint8_t> vram = read_exact_file(args[2], 0x80000);
    const std::vector<uint8_t> cram = read_exact_file(args[3], 4096);
    if (regs.empty() || vram.empty() || cram.empty())
        return report_fatal("compose: cannot read the snapshot files");
    kel::gfx::Zra1ClipState clip;
    std::vector<uint8_t> zra1Vram;
    std::vector<uint16_t> pixels;
    bool hw = false;
    for (size_t i = 5; i < args.size(); ++i) {
        const int clipOption = parse_clip_option(args, i, clip);
        // The result 2 stands for wrong arguments, while failures with a message go through
        // report_fatal.
        if (clipOption < 0) return 2;
        if (clipOption > 0) continue;
        const std::string& a = args[i];
        if (a == "--no-offset") {
            regs[0x110] = regs[0x111] = 0;
        } else if (a == "--zra1") {
            if (i + 1 >= args.size()) return 2;
            // A layer that was asked for and cannot be read is no picture.
            zra1Vram = read_exact_file(args[++i], 0x80000);
            if (zra1Vram.empty())
                return report_fatal("compose: cannot read the ZRA1 VRAM dump " + args[i]);
        } else if (a == "--fb") {
            if (i + 2 >= args.size()) return 2;
            int32_t n = 0;
            if (!parse_int_list(args[i + 2], 1, &n)) return 2;
            const std::vector<uint8_t> dump = read_exact_file(args[i + 1], 0x80000);
            // i moves onto the last value here, and the path and number were read from i + 1 and i
            // + 2 before that.
            i += 2;
            if (dump.empty() || (n != 0 && n != 1))
                return report_fatal("compose: cannot read the framebuffer dump");
            pixels.resize(kFramePixels);
            // The dump holds two buffers of 0x40000 bytes, and n picks the first or the second.
            // Pixels are stored high byte first.
            const uint8_t* fb = dump.data() + size_t(n) * 0x40000;
            for (size_t k = 0; k < kFramePixels; ++k)
                pixels[k] = uint16_t(fb[2 * k] << 8 | fb[2 * k + 1]);
        } else if (a == "--hw") {
            hw = true;
        } else {
            return 2;
        }
    }
    // The output is made before the drawing, so that a path that cannot be
    // written fails at once; an older file stays until the picture is complete.
    std::string error;
    AtomicFile out;
    if (!out.open(args[4], error, false)) return report_fatal("compose: " + error);
    std::unique_ptr<kel::gfx::Renderer> renderer = kel::gfx::create_renderer(!hw, error);
    if (renderer && !zra1Vram.empty()) {
        kel::gfx::Zra1FrameRef frame;
        frame.vram = zra1Vram.data();
        frame.eraseWrite = 0;
        frame.clip = clip;
        // Dropping the renderer sends a failed list to the common error exit below, with error
        // already set. A renderer that could not be created ends there too.
        if (!renderer->drawZra1Frame(frame, pixels, error, nullptr)) renderer.reset();
    }
    kel::gfx::Rgb24Picture picture;
    // A null pixel pointer stands for no ZRA1 layer, which is the case when neither --zra1 nor
    // --fb was given.
    const kel::gfx::DisplayState state{regs.data(), vram.data(), cram.data(),
                                       pixels.size() == kFramePixels ? pixels.data() : nullptr};
    if (!renderer || !renderer->drawDisplay(state, picture, error))
        return report_fatal("compose: " + error);
    const std::string ppm = kel::gfx::ppm_bytes(picture);
    // The steps run in this order, and a failed write skips the commit.
    if (!out.write(ppm.data(), ppm.size(), error) || !out.commit(error))
        return report_fatal("compose: " + error);
    return 0;
}

int command_zra1(const std::vector<std::string>& args) {
    if (args.size() < 3) return 2;
    const std::vector<uint8_t> vram = read_exact_file(args[1], 0x80000);
    if (vram.empty()) return report_fatal("zra1: cannot read " + args[1]);
    kel::gfx::Zra1ClipState clip;
    uint16_t erase = 0;
    for (size_t i = 3; i < args.size(); ++i) {
        const int clipOption = parse_clip_option(args, i, clip);
        if (clipOption < 0) return 2;
        if (clipOption > 0) continue;
        // An --erase at the very end has no value and falls into the usage error.
        if (args[i] == "--erase" && i + 1 < args.size()) {
            const char* text = args[++i].c_str();
            char* end = nullptr;
            // Base 0 accepts decimal as well as hex with 0x, so 32768 and 0x8000 are the same.
            // Only the low 16 bits are kept: 0x18000 also gives 0x8000.
            const unsigned long long v = std::strtoull(text, &end, 0);
            if (end == text) return 2;
            erase = static_cast<uint16_t>(v & 0xFFFF);
        } else {
            return 2;
        }
    }
    std::string error;
    AtomicFile out;
    if (!out.open(args[2], error, false)) return report_fatal("zra1: " + error);
    // The same choice that compose makes without --hw.
    std::unique_ptr<kel::gfx::Renderer> renderer = kel::gfx::create_renderer(true, error);
    std::vector<uint16_t> pixels;
    uint64_t primitives = 0;
    kel::gfx::Zra1FrameRef frame;
    frame.vram = vram.data();
    frame.eraseWrite = erase;
    frame.clip = clip;
    if (!renderer || !renderer->drawZra1Frame(frame, pixels, error, &primitives))
        return report_fatal("zra1: " + error);
    renderer.reset();
    // Two bytes a pixel, high byte first, as --fb reads them. The file is a single buffer of
    // 0x40000 bytes, half the size of the dump that --fb expects.
    std::string bytes(0x40000, '\0');
    for (size_t k = 0; k < kFramePixels; ++k) {
        bytes[2 * k] = char(pixels[k] >> 8);
        bytes[2 * k + 1] = char(pixels[k]);
    }
    if (!out.write(bytes.data(), bytes.size(), error) || !out.commit(error))
        return report_fatal("zra1: " + error);
    std::printf("zra1: %d primitives\n", static_cast<int>(primitives));
    std::fflush(stdout);
    return 0;
}

} // namespace kel::app
