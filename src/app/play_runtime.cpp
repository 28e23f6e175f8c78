#include "app/play_runtime.h"

#include "app/host_audio.h"
#include "app/host_window.h"
#include "app/input_script.h"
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
                         const PlayOptions& options, PaceClock& clock)
    : machine_(machine), window_(window), audio_(audio), log_(log), options_(options),
      clock_(clock) {
    steeringChosen_ = steeringInForce_ = options_.steering;
    // The sleeps are clock_nanosleep's, exact without a timer resolution; a
    // paced run asks for a high priority (refused without the right: ignored).
    if (options_.paced) SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    // The dot-exact picture is never shown as a CRT.
    if (options_.resolution == 0) options_.crtDisplay = 0;
    if (options_.crtBeam && !(options_.crtDisplay == 1 && options_.paced))
        std::fputs("play: crt_beam needs display = crt (enhanced): off\n", stderr);
    // Renderer: setCrt with the CRT values, setDeferredPresent(paced), the ZRA1
    // rasterizer (attach_rasterizer unless an enhanced modern picture), setModern
    // and setDepthTest; the scene capture's lists are emptied here too.
    machine_.rasterizer = nullptr;
    const bool enhanced = options_.resolution != 0;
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
    // Renderer: setDeferredPresent(false); the scene capture's lists emptied.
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

bool PlayRuntime::presentFrame(vtr::Machine&, std::string&) {
    // Renderer: read the window's pixel size, build the display state from the
    // latched ZRA2 copy (else the live registers and memories), and submit the
    // original picture (presentOriginal with the ZRA1 frame's pixels) or the
    // enhanced one (current_zra1_frame, the letterbox scan, the wide extension,
    // build_wide_frame, presentEnhanced). With deferred presents it only draws.
    return false;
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
        if (shotDue(row.field)) {
            // Renderer: playShot — readPresented (original) or drawEnhanced at the
            // scale, cut to the letterbox, write_ppm to <out>/frame_<field>.ppm,
            // counted in shots_; failures print and are otherwise ignored.
        }
    } else if (!error.empty()) {
        printPresentErrorOnce(error);
    }
    const int64_t pictureEnd = clock_.now();
    row.present_ns = pictureEnd - pictureStart;

    if (options_.paced) {
        pacer_.waitForPresent(clock_, row);
        row.shown_ns = clock_.now();
        // Renderer: presentDeferred shows the picture built above (a failure is
        // printed once per run, like the picture's).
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
