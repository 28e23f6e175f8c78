#include "app/play_runtime.h"

#include "app/host_audio.h"
#include "app/host_window.h"
#include "app/input_script.h"
#include "gfx/renderer.h"
#include "vtr/machine.h"
#include "vtr/switches.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace kel::app {
namespace {

constexpr uint32_t kGameStateAddress = 0x0605AD10;
constexpr uint16_t kPadRight = 1u << 15;
constexpr uint16_t kPadLeft = 1u << 14;
constexpr uint16_t kPadR = 1u << 7;
constexpr uint16_t kPadL = 1u << 3;

} // namespace

uint8_t analog_steering_x(int16_t axis, uint16_t pad1) {
    const int a = std::abs(int(axis));
    if (a <= 3000) {
        if (pad1 & kPadLeft) return 0;
        if (pad1 & kPadRight) return 255;
        return 128;
    }
    const double f = std::min((a - 3000) / 29767.0, 1.0);
    if (axis < 0) return uint8_t(128 - std::lround(f * 128));
    return uint8_t(128 + std::lround(f * 127));
}

int32_t wide_extra_width_for(double aspect) {
    if (aspect <= 10.0 / 7.0) return 0;
    const int32_t e = int32_t(2 * std::lround((aspect * 352 / (10.0 / 7.0) - 352) * 0.25));
    return e < 1 ? 0 : e;
}

std::string crash_status_text() {
    return "field: " + std::to_string(vtr::Machine::instance().fieldCounter) + "\n";
}

PlayRuntime::PlayRuntime(vtr::Machine& machine, HostWindow& window, HostAudio* audio, FrameLog* log,
                         const PlayOptions& options, PaceClock& clock, gfx::Renderer* renderer)
    : machine_(machine), window_(window), audio_(audio), log_(log), options_(options),
      clock_(clock), renderer_(renderer) {
    steeringChosen_ = steeringInForce_ = options_.steering;
    // The sleeps are clock_nanosleep's, exact without a timer resolution; a
    // paced run asks for a high priority (refused without the right: ignored).
    if (options_.paced) SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    // The dot-exact picture is never shown as a CRT.
    if (options_.resolution == 0) options_.crtDisplay = 0;
    if (options_.crtBeam && !(options_.crtDisplay == 1 && options_.paced))
        std::fputs("play: crt_beam needs display = crt (enhanced): off\n", stderr);
    const bool enhanced = options_.resolution != 0;
    if (renderer_) {
        gfx::CrtParams crt;
        crt.mode = options_.crtDisplay;
        crt.mask = options_.crtMask;
        crt.strength = options_.crtStrength;
        crt.refreshesPerField = 0.0f;
        crt.persistence = options_.crtFixed;
        crt.brightness = options_.crtBeamBrightness;
        renderer_->setCrt(crt);
        // Paced fields present at the pacer's moment, after the picture is drawn.
        renderer_->setDeferredPresent(options_.paced);
    }
    updateRasterizer(machine_);
    if (renderer_) {
        renderer_->setModern(enhanced && options_.modern);
        renderer_->setDepthTest(options_.depth);
    }
    vtr::wide_extra_width = enhanced ? wide_extra_width_for(effectiveAspect()) : 0;
    vtr::capture_scene = enhanced && options_.modern;
    vtr::draw_distance_cells = options_.drawDistanceFull ? 63 : 0;
    vtr::draw_distance_full = options_.drawDistanceFull;
    vtr::precise_trig = enhanced;
}

PlayRuntime::~PlayRuntime() {
    vtr::wide_extra_width = 0;
    vtr::capture_scene = false;
    vtr::precise_trig = false;
    machine_.rasterizer = nullptr;
    if (renderer_) renderer_->setDeferredPresent(false);
}

void PlayRuntime::updateRasterizer(vtr::Machine& machine) {
    const bool enhanced = options_.resolution != 0;
    if (!renderer_ || (enhanced && options_.modern))
        machine.rasterizer = nullptr;
    else
        attach_rasterizer(machine, *renderer_, enhanced);
}

bool PlayRuntime::setShots(const std::string& folder, std::vector<uint64_t> fields, uint64_t every,
                           std::string& error) {
    outDir_ = folder;
    shotAt_ = std::move(fields);
    shotEvery_ = every;
    if (folder.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        error = "cannot make the folder " + folder + (ec ? ": " + ec.message() : std::string());
        return false;
    }
    return true;
}

bool PlayRuntime::shotDue(uint64_t field) const {
    if (outDir_.empty()) return false;
    if (shotEvery_ != 0 && field % shotEvery_ == 0) return true;
    return std::find(shotAt_.begin(), shotAt_.end(), field) != shotAt_.end();
}

double PlayRuntime::effectiveAspect() {
    if (options_.aspect > 0) return options_.aspect;
    int32_t w = 0, h = 0;
    window_.pixelSize(w, h);
    if (w > 0 && h > 0) return double(w) / double(h);
    return 4.0 / 3.0;
}

void PlayRuntime::restartPacing() {
    pacer_.restart(clock_.now());
}

void PlayRuntime::printPresentErrorOnce(const std::string& error) {
    if (presentErrorPrinted_) return;
    presentErrorPrinted_ = true;
    std::fprintf(stderr, "play: %s\n", error.c_str());
}

bool PlayRuntime::presentFrame(vtr::Machine& machine, std::string& error) {
    if (!renderer_) return false;
    int32_t width = 0, height = 0;
    window_.pixelSize(width, height);
    gfx::DisplayState state = display_state_of(machine, zra1Cache_, nullptr);
    int32_t nw = 0, nh = 0;
    gfx::display_native_size(state.registers[1], nw, nh);
    gfx::PresentOptions po;
    po.windowWidth = width;
    po.windowHeight = height;
    po.aspect = 320.0 / nh; // the undistorted picture: 4:3 at 240 lines
    if (options_.resolution == 0) {
        state.zra1Pixels = zra1_frame_pixels(zra1Cache_, machine, *renderer_);
        po.integerScale = options_.pixelExact;
        return renderer_->presentOriginal(window_.nativeHandle(), state, po, error);
    }
    // The wide picture (a captured scene with its letterbox rows) lands with the scene
    // capture; until then the enhanced picture keeps the display's width and rows.
    gfx::Zra1FrameRef frame;
    uint64_t serial = 0;
    const bool haveFrame = current_zra1_frame(machine, frame, serial);
    return renderer_->presentEnhanced(window_.nativeHandle(), state, haveFrame ? &frame : nullptr,
                                      serial, options_.resolution, po, error, nullptr);
}

void PlayRuntime::playShot(vtr::Machine& machine, uint64_t field) {
    std::string error;
    bool ok = false;
    if (options_.resolution == 0) {
        ok = renderer_->readPresented(shot_, error);
    } else {
        const int32_t scale = options_.resolution == -1 ? 3 : options_.resolution;
        const gfx::DisplayState state = display_state_of(machine, zra1Cache_, nullptr);
        int32_t nw = 0, nh = 0;
        gfx::display_native_size(state.registers[1], nw, nh);
        gfx::Zra1FrameRef frame;
        uint64_t serial = 0;
        const bool haveFrame = current_zra1_frame(machine, frame, serial);
        ok = renderer_->drawEnhanced(state, haveFrame ? &frame : nullptr, serial, nw * scale,
                                     nh * scale, shot_, error, nullptr);
    }
    if (!ok) {
        std::fprintf(stderr, "play: no shot at field %llu: %s\n", (unsigned long long)field,
                     error.c_str());
        return;
    }
    const std::string path =
        (std::filesystem::path(outDir_) / ("frame_" + std::to_string(field) + ".ppm")).string();
    if (gfx::write_ppm(path, shot_))
        ++shots_;
    else
        std::fprintf(stderr, "play: cannot write %s\n", path.c_str());
}

void PlayRuntime::onField(vtr::Machine& machine) {
    FrameLogRow row;
    row.field = machine.fieldCounter;
    const int64_t start = clock_.now();
    row.start_ns = start;
    row.game_ns = lastEnd_ < 0 ? 0 : start - lastEnd_;

    if (!window_.pumpEvents()) throw vtr::Machine::StopRun{};
    if (audio_) audio_->pump(machine);

    const int64_t pictureStart = clock_.now();
    std::string error;
    const bool presented = presentFrame(machine, error);
    if (presented) {
        if (shotDue(row.field)) playShot(machine, row.field);
    } else if (!error.empty()) {
        printPresentErrorOnce(error);
    }
    const int64_t pictureEnd = clock_.now();
    row.present_ns = pictureEnd - pictureStart;

    if (options_.paced) {
        pacer_.waitForPresent(clock_, row);
        row.shown_ns = clock_.now();
        if (renderer_ && !renderer_->presentDeferred(error)) printPresentErrorOnce(error);
    } else {
        row.shown_ns = pictureEnd;
    }
    row.presents = presented ? 1 : 0;

    const int64_t padsStart = clock_.now();
    readPads(machine);
    const int64_t padsEnd = clock_.now();
    row.events_ns = (pictureStart - start) + (padsEnd - padsStart);

    row.deadline_ns = options_.paced ? pacer_.waitForDeadline(clock_, row) : padsEnd;
    const int64_t wake = clock_.now();
    row.wake_ns = wake;
    row.late_ns = wake - row.deadline_ns;
    row.interval_ns = lastWake_ < 0 ? 0 : wake - lastWake_;
    lastWake_ = wake;
    if (log_) log_->writeRow(row);
    lastEnd_ = clock_.now();
}

void PlayRuntime::readPads(vtr::Machine& machine) {
    // The settings menu's requests are taken here once the menu exists.
    std::array<uint16_t, 2> pad{};
    window_.pads(pad[0], pad[1]);
    for (size_t i = 0; i < 2; ++i) {
        held_[i] &= pad[i]; // a held button counts again once it was released
        pad[i] &= uint16_t(~held_[i]);
    }
    const uint32_t state = machine.read32(kGameStateAddress);
    if (state < 14 || state > 29) steeringInForce_ = steeringChosen_;
    const bool analog = steeringInForce_ == 1;
    vtr::AnalogPad& a = machine.pads.analog[0];
    a.mode = analog ? 1 : 0;
    if (analog) {
        int16_t axis1 = 0, axis2 = 0;
        window_.steeringAxes(axis1, axis2);
        a.x = analog_steering_x(axis1, pad[0]);
        a.y = 128;
        a.r = (pad[0] & kPadR) ? 255 : 0;
        a.l = (pad[0] & kPadL) ? 255 : 0;
        pad[0] &= uint16_t(~(kPadR | kPadL)); // the game reads the shoulders from the record
    }
    machine.pads.words[0] = pad[0];
    machine.pads.words[1] = pad[1];
}

void play_on_field(PlayRuntime& runtime, const InputScript* script, int64_t offset,
                   vtr::Machine& machine) {
    runtime.onField(machine);
    if (script) apply_input_script(*script, int64_t(machine.fieldCounter) + offset, machine);
}

} // namespace kel::app
