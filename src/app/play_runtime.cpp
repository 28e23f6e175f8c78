/*
 * Does the host's work for each field of the running game: events, sound, picture, pacing, pads
 * and a timing row for the log. play_on_field enters through onField, which either hands the field
 * to the CRT beam or presents once and waits on the pacer, then reads the pads. Reading the pads
 * can open the settings menu, which holds the game in its own loop and sends changes through
 * applySettings. The options in force live in options_ and are mirrored into process-wide vtr and
 * gfx switches, so a change has to reach both. The run is ended from here by throwing StopRun.
 */
#include "app/play_runtime.h"

#include "app/file_io.h"
#include "app/host_audio.h"
#include "app/host_window.h"
#include "app/input_script.h"
#include "app/settings_menu.h"
#include "gfx/capture.h"
#include "gfx/renderer.h"
#include "vtr/machine.h"
#include "vtr/switches.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace kel::app {
namespace {

constexpr uint32_t kGameStateAddress = 0x0605AD10;
// In the pad words a set bit means a held button.
constexpr uint16_t kPadRight = 1u << 15;
constexpr uint16_t kPadLeft = 1u << 14;
constexpr uint16_t kPadR = 1u << 7;
constexpr uint16_t kPadL = 1u << 3;
// The menu loop's step of 8 ms, at most 125 steps a second.
constexpr int64_t kMenuStepNs = 8'000'000;

// The renderer's CRT parameters from the options in force.
gfx::CrtParams crt_params_of(const PlayOptions& options) {
    gfx::CrtParams crt;
    crt.mode = options.crtDisplay;
    crt.mask = options.crtMask;
    crt.strength = options.crtStrength;
    crt.refreshesPerField = options.crtBeamRefreshes;
    crt.persistence = options.crtFixed;
    crt.brightness = options.crtBeamBrightness;
    return crt;
}

// Removes top rows from the top of the picture and bottom rows from its bottom.
void cut_rows(gfx::Rgb24Picture& picture, int32_t top, int32_t bottom) {
    // With 240 rows, top 16 and bottom 16, 208 rows are kept: the erase drops the first 16 rows
    // and the resize then cuts the last 16 off the end. Cuts that add up to the whole height or
    // more leave an empty picture.
    const int32_t kept = std::max(picture.height - top - bottom, 0);
    const size_t rowBytes = size_t(picture.width) * 3;
    const size_t cut = std::min(size_t(std::max(top, 0)) * rowBytes, picture.pixels.size());
    picture.pixels.erase(picture.pixels.begin(), picture.pixels.begin() + ptrdiff_t(cut));
    picture.pixels.resize(size_t(kept) * rowBytes);
    picture.height = kept;
}

// The steady clock the renderer reports its wait times on.
int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// What the CRT beam drives: the renderer's presents and waits, the sound's
// speed and the runtime's clock and pacing.
class PlayRuntime::BeamHosts final : public BeamHost {
  public:
    // Holds nothing but the reference, so a short-lived one on the stack serves for a call into
    // beam_.
    explicit BeamHosts(PlayRuntime& rt) : rt_(rt) {}
    bool waitFrameLatency(int64_t& after_ns, bool& blocked) override {
        blocked = false;
        if (!rt_.renderer_) return false;
        // The renderer waits at most 100 ms and reports steady-clock time.
        int64_t steady = 0;
        if (!rt_.renderer_->waitFrameLatency(steady, blocked)) return false;
        // Moves the renderer's steady time onto the runtime's clock. If steady time was 5000 when
        // the clock read 200, the base is 4800, and a steady time of 5300 becomes 500.
        after_ns = steady - rt_.steadyBase_;
        return true;
    }
    void setBeam(const BeamRefresh& refresh) override {
        if (rt_.renderer_) rt_.renderer_->setBeam(beam_params_of(refresh));
    }
    bool presentFrame() override {
        std::string error;
        const bool shown = rt_.presentFrame(rt_.machine_, error);
        if (!shown && !error.empty()) rt_.printPresentErrorOnce(error);
        return shown;
    }
    bool redrawBeam(const BeamRefresh& refresh) override {
        if (!rt_.renderer_) return false;
        std::string error;
        return rt_.renderer_->redrawBeam(beam_params_of(refresh), error);
    }
    void setCrtRefreshes(float refreshes) override {
        // Kept in options_ too, because applySettings rebuilds the CRT parameters from there and
        // would otherwise lose the beam's value.
        rt_.options_.crtBeamRefreshes = refreshes;
        if (rt_.renderer_) rt_.renderer_->setCrt(crt_params_of(rt_.options_));
    }
    int hdrOutput() override { return rt_.renderer_ ? rt_.renderer_->hdrOutput() : -1; }
    void setSoundSpeed(double ratio) override {
        if (rt_.audio_) rt_.audio_->setSpeed(ratio);
    }
    int32_t audioQueued() override { return rt_.audio_ ? int32_t(rt_.audio_->stats().queued) : 0; }
    void beamStopped() override {
        // Hands presenting back to the pacer, which did not run while the beam paced the fields;
        // its schedule therefore starts again from now.
        if (rt_.renderer_) rt_.renderer_->setDeferredPresent(rt_.options_.paced);
        rt_.restartPacing();
    }
    int64_t now() override { return rt_.clock_.now(); }
    void sleepUntil(int64_t t) override { rt_.clock_.sleepUntil(t); }

  private:
    static gfx::BeamParams beam_params_of(const BeamRefresh& refresh) {
        gfx::BeamParams beam;
        beam.phase = refresh.phase;
        beam.span = refresh.span;
        beam.late = refresh.late != 0;
        beam.index = refresh.index;
        return beam;
    }

    PlayRuntime& rt_;
};

// Maps a stick axis to the game's 0 to 255 with 128 as the centre. Inside the dead zone of 3000
// the direction buttons steer instead, fully to one side, and left wins when both are held.
uint8_t analog_steering_x(int16_t axis, uint16_t pad1) {
    // Widened to int first, since the absolute value of -32768 does not fit in 16 bits.
    const int a = std::abs(int(axis));
    if (a <= 3000) {
        if (pad1 & kPadLeft) return 0;
        if (pad1 & kPadRight) return 255;
        return 128;
    }
    // 29767 is 32767 less the dead zone, so steering starts from 0 at its edge. The cap at 1 is
    // for -32768, which would come out slightly above.
    const double f = std::min((a - 3000) / 29767.0, 1.0);
    // The two sides scale differently so that both ends are reached: full left is 128 - 128 = 0,
    // full right is 128 + 127 = 255.
    if (axis < 0) return uint8_t(128 - std::lround(f * 128));
    return uint8_t(128 + std::lround(f * 127));
}

// Gives the columns to add on each side so that the rows shown fill the aspect. For 320 columns,
// 240 rows and 16:9, the width grows by 106.7; a quarter of that rounds to 27, doubled 54 a side.
// Halving this way keeps the result even. An aspect no wider than the picture's own gives 0.
int32_t wide_picture_columns(int32_t width, int32_t shownRows, double aspect) {
    if (shownRows <= 0 || !(aspect > 320.0 / shownRows)) return 0;
    const double added = width * aspect / (320.0 / shownRows) - width;
    const int32_t e = int32_t(2 * std::lround(added / 4));
    return e < 1 ? 0 : e;
}

// The same sum as wide_picture_columns for 352 columns and 224 rows, as 320 / 224 is 10 / 7. At
// 16:9 the 352 columns become about 438, and the 86 added give 22 doubled, 44 a side.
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
    // The runtime's time base on the renderer's steady clock.
    steadyBase_ = steady_ns() - clock_.now();
    // Two values, because a steering choice made in the menu waits in steeringChosen_ until
    // readPads finds the game outside states 14 to 29.
    steeringChosen_ = steeringInForce_ = options_.steering;
    // The sleeps are clock_nanosleep's, exact without a timer resolution; a
    // paced run asks for a high priority (refused without the right: ignored).
    if (options_.paced) SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    // The dot-exact picture is never shown as a CRT.
    if (options_.resolution == 0) options_.crtDisplay = 0;
    // Relies on crtDisplay having just been cleared for the dot-exact picture, so this test also
    // refuses the beam there.
    const bool beamRequested = options_.crtBeam && options_.crtDisplay == 1 && options_.paced;
    if (options_.crtBeam && !beamRequested)
        std::fputs("play: crt_beam needs display = crt (enhanced): off\n", stderr);
    // Cleared before the beam starts, since the beam can set it through setCrtRefreshes; clearing
    // it afterwards would lose that value.
    options_.crtBeamRefreshes = 0;
    if (beamRequested) {
        BeamHosts hosts(*this);
        beam_.start(window_.refreshRate(), hosts);
    }
    const bool enhanced = options_.resolution != 0;
    if (renderer_) {
        // Comes after the beam's start so that the parameters carry its refreshes, and the
        // deferred present below knows whether it is running.
        renderer_->setCrt(crt_params_of(options_));
        // Paced fields present at the pacer's moment, after the picture is drawn;
        // the beam clock presents each refresh itself.
        renderer_->setDeferredPresent(options_.paced && !beam_.running());
    }
    updateRasterizer(machine_);
    // Every field's picture reads the latched display and the ZRA1 frame's VRAM copy.
    machine_.keepDisplayCopies = renderer_ != nullptr;
    if (renderer_) {
        renderer_->setModern(enhanced && options_.modern);
        renderer_->setDepthTest(options_.depth);
    }
    // With an aspect of 0 this uses the window's size at this moment. It sets how far the game
    // draws sideways, and presentFrame does not widen beyond it.
    vtr::wide_extra_width = enhanced ? wide_extra_width_for(effectiveAspect()) : 0;
    vtr::capture_scene = enhanced && options_.modern;
    // These lists are process-wide; emptying them keeps records of an earlier run out of this
    // one's first picture.
    gfx::wide_records.clear();
    gfx::clear_capture();
    gfx::capture_queue.clear();
    vtr::draw_distance_cells = options_.drawDistanceFull ? 63 : 0;
    vtr::draw_distance_full = options_.drawDistanceFull;
    vtr::precise_trig = enhanced;
}

// Undoes the constructor's process-wide switches and detaches the machine, which is only borrowed
// and still exists here. Left attached, the machine would go on drawing through a renderer this
// runtime no longer looks after.
PlayRuntime::~PlayRuntime() {
    const std::string report = beam_.report();
    if (!report.empty()) {
        std::fputs(report.c_str(), stdout);
        std::fflush(stdout);
    }
    vtr::wide_extra_width = 0;
    vtr::capture_scene = false;
    gfx::wide_records.clear();
    gfx::clear_capture();
    gfx::capture_queue.clear();
    vtr::precise_trig = false;
    machine_.rasterizer = nullptr;
    machine_.keepDisplayCopies = false;
    if (renderer_) renderer_->setDeferredPresent(false);
}

// The modern renderer works from the captured scene, so the machine then gets no rasterizer. Has
// to run again whenever options_.modern changes, as applySettings does.
void PlayRuntime::updateRasterizer(vtr::Machine& machine) {
    const bool enhanced = options_.resolution != 0;
    if (!renderer_ || (enhanced && options_.modern))
        machine.rasterizer = nullptr;
    else
        attach_rasterizer(machine, *renderer_, enhanced);
}

// The menu is borrowed and must live as long as the runtime uses it. run becomes the state that
// applySettings compares with to see whether the window must change. A shotField of 0 means no
// menu shot.
void PlayRuntime::attachMenu(SettingsMenu* menu, const Settings& run, std::function<bool()> restart,
                             uint64_t shotField, std::string shotPath, int32_t shotRow) {
    menu_ = menu;
    applied_ = run;
    textureFilter_ = run.texture_filter;
    anisotropy_ = run.anisotropy;
    restart_ = std::move(restart);
    shotField_ = shotField;
    shotPath_ = std::move(shotPath);
    shotRow_ = shotRow;
}

void PlayRuntime::crtBeamOff(const std::string& reason) {
    if (!beam_.running()) return;
    BeamHosts hosts(*this);
    beam_.off(reason, hosts);
}

bool PlayRuntime::setShots(const std::string& folder, std::vector<uint64_t> fields, uint64_t every,
                           std::string& error) {
    outDir_ = folder;
    shotAt_ = std::move(fields);
    shotEvery_ = every;
    // An empty folder turns shots off, since shotDue tests it first; the fields and the interval
    // are then without effect.
    if (folder.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The second test catches a path that exists but is not a folder.
    if (ec || !std::filesystem::is_directory(folder)) {
        error = "cannot make the folder " + folder + (ec ? ": " + ec.message() : std::string());
        return false;
    }
    return true;
}

bool PlayRuntime::shotDue(uint64_t field) const {
    if (outDir_.empty()) return false;
    // Field 0 counts as a multiple: an interval of 60 takes fields 0, 60, 120 and so on. The zero
    // test also keeps the remainder from dividing by zero.
    if (shotEvery_ != 0 && field % shotEvery_ == 0) return true;
    return std::find(shotAt_.begin(), shotAt_.end(), field) != shotAt_.end();
}

// The aspect setting wins; 0 means the window's own shape, and a window without a size falls back
// to 4:3.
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
    // A lasting error would otherwise print a line for every field.
    if (presentErrorPrinted_) return;
    presentErrorPrinted_ = true;
    std::fprintf(stderr, "play: %s\n", error.c_str());
}

// Draws the field's picture in the original or the enhanced way. False with an empty error means
// there was nothing to report, for example without a renderer. The enhanced path leaves wide_,
// scene_ and the letterbox rows behind for playShot, which has to run for the same field.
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
    gfx::Zra1FrameRef frame;
    uint64_t serial = 0;
    const bool haveFrame = current_zra1_frame(machine, frame, serial);
    const double wanted = effectiveAspect();
    // The HUD's fully covered rows at the top and bottom stay out of the widening, unless the
    // wanted aspect is narrower than the rows left would be.
    thread_local LetterboxScan scan;
    scan_letterbox(state, nw, nh, scan);
    int32_t top = 0, bottom = 0;
    letterbox_rows(scan, top, bottom);
    // With 16 covered rows at top and bottom of 240, the 208 left have an aspect of 1.54. A wanted
    // 16:9 is wider, so the rows are cut; a wanted 4:3 is narrower, so the whole picture stays.
    // The first test also covers a fully covered picture, which would divide by zero.
    if (nh - top - bottom <= 0 || wanted < 320.0 / (nh - top - bottom)) top = bottom = 0;
    const int32_t shownRows = nh - top - bottom;
    const int32_t extra = wide_picture_columns(nw, shownRows, wanted);
    // The game must have drawn at least as far as the picture widens.
    wide_ = (extra > 0 || vtr::capture_scene) && vtr::wide_extra_width >= extra && haveFrame &&
            build_wide_frame(frame.vram, state, nw, nh, extra, options_.hud, vtr::capture_scene,
                             scene_, &scan);
    if (wide_) {
        letterboxTop_ = top;
        letterboxBottom_ = bottom;
        scene_.letterboxTop = top;
        scene_.letterboxBottom = bottom;
        po.hiddenTop = top;
        po.hiddenBottom = bottom;
        // Without added columns the picture can still lose its letterbox rows, so its aspect is
        // that of the rows left.
        po.aspect = extra > 0 ? wanted : 320.0 / shownRows;
    } else {
        // Cleared so that a shot of this field does not cut rows found for an earlier one.
        letterboxTop_ = letterboxBottom_ = 0;
    }
    return renderer_->presentEnhanced(window_.nativeHandle(), state, haveFrame ? &frame : nullptr,
                                      serial, options_.resolution, po, error,
                                      wide_ ? &scene_ : nullptr);
}

// Needs a renderer, which onField ensures by calling it only after a picture was presented. The
// original picture is read back as presented; an enhanced one is drawn again at a whole multiple
// of its native size, so the shot does not depend on the window.
void PlayRuntime::playShot(vtr::Machine& machine, uint64_t field) {
    std::string error;
    bool ok = false;
    if (options_.resolution == 0) {
        ok = renderer_->readPresented(shot_, error);
    } else {
        // Fit to window has no multiple of its own, so shots then use 3.
        const int32_t scale = options_.resolution == -1 ? 3 : options_.resolution;
        const gfx::DisplayState state = display_state_of(machine, zra1Cache_, nullptr);
        int32_t nw = 0, nh = 0;
        gfx::display_native_size(state.registers[1], nw, nh);
        gfx::Zra1FrameRef frame;
        uint64_t serial = 0;
        const bool haveFrame = current_zra1_frame(machine, frame, serial);
        // 320 columns with 54 extra a side at scale 2 make a shot 856 pixels wide.
        const int32_t columns = wide_ ? nw + 2 * scene_.extraColumns : nw;
        ok = renderer_->drawEnhanced(state, haveFrame ? &frame : nullptr, serial, columns * scale,
                                     nh * scale, shot_, error, wide_ ? &scene_ : nullptr);
        // The wide picture's letterbox rows are not part of the shot.
        if (ok && wide_ && (letterboxTop_ > 0 || letterboxBottom_ > 0) &&
            shot_.height == nh * scale)
            cut_rows(shot_, letterboxTop_ * scale, letterboxBottom_ * scale);
    }
    if (!ok) return shotFailed(field, error);
    const std::string path =
        (std::filesystem::path(outDir_) / ("frame_" + std::to_string(field) + ".ppm")).string();
    if (write_file_atomic(path, gfx::ppm_bytes(shot_), error)) {
        ++shots_;
    } else {
        std::fprintf(stderr, "play: %s\n", error.c_str());
        // The first failure is kept; later ones are printed but do not replace it.
        if (shotFailure_.empty()) shotFailure_ = error;
    }
}

void PlayRuntime::shotFailed(uint64_t field, const std::string& error) {
    std::fprintf(stderr, "play: no shot at field %llu: %s\n", (unsigned long long)field,
                 error.c_str());
    if (shotFailure_.empty()) shotFailure_ = error;
}

void PlayRuntime::onField(vtr::Machine& machine) {
    FrameLogRow row;
    row.field = machine.fieldCounter;
    const int64_t start = clock_.now();
    row.start_ns = start;
    // The time the game itself ran: from the end of the last onField to this start, and 0 on the
    // first field, when lastEnd_ is still negative.
    row.game_ns = lastEnd_ < 0 ? 0 : start - lastEnd_;

    // Stops before any picture or log row, so the field in which the window closes is not logged.
    if (!window_.pumpEvents()) throw vtr::Machine::StopRun{};
    if (audio_) audio_->pump(machine);

    // The beam's branch returns before the shot check and the pacer, so neither plays a part while
    // it runs.
    if (beam_.running()) {
        // Every refresh is presented; the display's flips pace the field.
        const int64_t beamStart = clock_.now();
        BeamHosts hosts(*this);
        beam_.field(row.field, start, row, hosts);
        row.present_ns = clock_.now() - beamStart;
        row.shown_ns = clock_.now();
        const int64_t padsStart = clock_.now();
        readPads(machine);
        row.events_ns = (beamStart - start) + (clock_.now() - padsStart);
        // The first flip serves as the deadline; without one the field's start stands in. Lateness
        // is logged as 0 because the pacer had no deadline to miss.
        row.deadline_ns = beam_.firstFlip() >= 0 ? beam_.firstFlip() : start;
        const int64_t wake = clock_.now();
        row.wake_ns = wake;
        row.late_ns = 0;
        row.interval_ns = lastWake_ < 0 ? 0 : wake - lastWake_;
        lastWake_ = wake;
        if (log_) log_->writeRow(row);
        lastEnd_ = clock_.now();
        return;
    }

    const int64_t pictureStart = clock_.now();
    std::string error;
    const bool presented = presentFrame(machine, error);
    if (!presented && !error.empty()) printPresentErrorOnce(error);
    if (shotDue(row.field)) {
        // A field that was not shown has no picture to take.
        ++shotsDue_;
        if (presented)
            playShot(machine, row.field);
        else
            shotFailed(row.field, error.empty() ? "no picture was shown" : error);
    }
    const int64_t pictureEnd = clock_.now();
    row.present_ns = pictureEnd - pictureStart;

    if (options_.paced) {
        // The picture is already drawn; this waits for the moment to show it, and presentDeferred
        // then does so. An uneven drawing time therefore does not move the moment of display.
        pacer_.waitForPresent(clock_, row);
        row.shown_ns = clock_.now();
        if (renderer_ && !renderer_->presentDeferred(error)) printPresentErrorOnce(error);
    } else {
        row.shown_ns = pictureEnd;
    }
    row.presents = presented ? 1 : 0;

    const int64_t padsStart = clock_.now();
    // Read after the picture and before the wait for the deadline. The settings menu may run
    // inside this call, and its time then counts into events_ns.
    readPads(machine);
    const int64_t padsEnd = clock_.now();
    // Adds the event and sound time before the picture to the pad time after it, leaving out
    // drawing and waiting.
    row.events_ns = (pictureStart - start) + (padsEnd - padsStart);

    // An unpaced run has no deadline; taking padsEnd keeps late_ns close to 0.
    row.deadline_ns = options_.paced ? pacer_.waitForDeadline(clock_, row) : padsEnd;
    const int64_t wake = clock_.now();
    row.wake_ns = wake;
    row.late_ns = wake - row.deadline_ns;
    row.interval_ns = lastWake_ < 0 ? 0 : wake - lastWake_;
    lastWake_ = wake;
    if (log_) log_->writeRow(row);
    // Taken after the log row is written, so the cost of logging is not counted as game time in
    // the next row.
    lastEnd_ = clock_.now();
}

// Opens the menu if it is due, then passes the pads to the machine. The menu comes first because
// closing it fills held_, which masks the buttons read below.
void PlayRuntime::readPads(vtr::Machine& machine) {
    if (menu_ && menu_->font.loaded) {
        bool open = window_.takeMenuRequest();
        bool byItself = false;
        if (!firstMenuCheck_) {
            firstMenuCheck_ = true;
            // Considered once in a run, at the first check: the menu opens unasked if the settings
            // may be written and were not shown before.
            byItself = menu_->mayWrite && !menu_->edited.settings_shown;
        }
        // At or after the field, so the shot is still taken if the exact field was missed;
        // runSettingsMenu then ends the run.
        const bool shot = shotField_ != 0 && machine.fieldCounter >= shotField_;
        if (open || byItself || shot) runSettingsMenu(machine, byItself);
    }
    std::array<uint16_t, 2> pad{};
    window_.pads(pad[0], pad[1]);
    for (size_t i = 0; i < 2; ++i) {
        // A button held when the menu closed stays in held_ and is hidden from the game. Once a
        // read finds it up, its bit drops out, and the next press gets through.
        held_[i] &= pad[i]; // a held button counts again once it was released
        pad[i] &= uint16_t(~held_[i]);
    }
    const uint32_t state = machine.read32(kGameStateAddress);
    // States 14 to 29 keep the steering they began with; a choice from the menu takes effect at
    // the first read outside them.
    if (state < 14 || state > 29) steeringInForce_ = steeringChosen_;
    const bool analog = steeringInForce_ == 1;
    vtr::AnalogPad& a = machine.pads.analog[0];
    a.mode = analog ? 1 : 0;
    if (analog) {
        int16_t axis1 = 0, axis2 = 0;
        window_.steeringAxes(axis1, axis2);
        // Uses the masked pad word, so a direction still held from the menu does not steer.
        a.x = analog_steering_x(axis1, pad[0]);
        a.y = 128;
        a.r = (pad[0] & kPadR) ? 255 : 0;
        a.l = (pad[0] & kPadL) ? 255 : 0;
        pad[0] &= uint16_t(~(kPadR | kPadL)); // the game reads the shoulders from the record
    }
    machine.pads.words[0] = pad[0];
    machine.pads.words[1] = pad[1];
}

// Runs the menu inside the current field, so the game stands still until it closes. Leaves
// normally with sound and pacing resumed, or by StopRun when the window closes, a menu shot was
// asked for or a restart succeeded.
void PlayRuntime::runSettingsMenu(vtr::Machine& machine, bool byItself) {
    if (!menu_) return;
    SettingsMenu& menu = *menu_;
    if (audio_) audio_->setPaused(true);
    window_.setMenuOpen(true);
    (void)window_.takeMenuRequest();
    const bool shotMode = shotField_ != 0;
    if (menu.font.loaded) {
        menu.open(byItself);
        // Keeps the cursor on an existing row: with 12 selectable rows, 99 becomes 11 and -3
        // becomes 0.
        if (shotMode && !menu.selectable.empty())
            menu.cursor = std::clamp(shotRow_, 0, int32_t(menu.selectable.size()) - 1);
    }
    bool overlayErrorPrinted = false;
    while (menu.isOpen) {
        const int64_t stepStart = clock_.now();
        if (!window_.pumpEvents()) {
            // The window closes: the menu closes (and writes) first.
            menu.step({0, 0, false, true});
            window_.setMenuOpen(false);
            throw vtr::Machine::StopRun{};
        }
        SettingsMenuInput input;
        window_.pads(input.pad1, input.pad2);
        input.menuKey = window_.takeMenuRequest();
        input.escape = window_.takeMenuEscape();
        // Input is ignored for a shot, so the picture does not depend on what is pressed.
        if (!shotMode) menu.step(input);
        if (menu.changed) {
            menu.changed = false;
            // Applied while the menu is still open, and from a copy, so the menu's own settings
            // are not handed out.
            applySettings(Settings(menu.effective));
        }
        bool shotTaken = false;
        // The step above may have closed the menu; nothing is drawn then.
        if (menu.isOpen) {
            menu.draw(overlay_);
            std::string error;
            if (renderer_) {
                int32_t width = 0, height = 0;
                window_.pixelSize(width, height);
                gfx::OverlayPicture picture;
                picture.width = overlay_.width;
                picture.height = overlay_.height;
                picture.rgba = overlay_.pixels.data();
                picture.opacity = 0.55f;
                gfx::Rgb24Picture menuShot;
                // The picture is read back only in shot mode; otherwise the null pointer asks for
                // none.
                renderer_->presentOverlay(window_.nativeHandle(), width, height, picture, error,
                                          shotMode ? &menuShot : nullptr);
                if (shotMode && !menuShot.pixels.empty()) {
                    shotTaken = true;
                    std::string writeError;
                    if (write_file_atomic(shotPath_, gfx::ppm_bytes(menuShot), writeError)) {
                        std::fprintf(stdout, "play: settings menu shot at field %llu: %s\n",
                                     (unsigned long long)machine.fieldCounter, shotPath_.c_str());
                        std::fflush(stdout);
                    } else {
                        std::fprintf(stderr, "play: %s\n", writeError.c_str());
                    }
                }
            }
            if (!error.empty() && !overlayErrorPrinted) {
                overlayErrorPrinted = true;
                std::fprintf(stderr, "play: settings menu: %s\n", error.c_str());
            }
        }
        // Shot mode ends the run after a single pass, whether or not the shot succeeded.
        if (shotMode) {
            // A shot that could not be taken must not end the run as if it had been.
            if (!shotTaken)
                std::fprintf(stderr, "play: no settings menu shot: no picture was shown\n");
            window_.setMenuOpen(false);
            throw vtr::Machine::StopRun{};
        }
        // Measured from the step's start, so drawing time counts towards the 8 ms instead of
        // adding to it.
        clock_.sleepUntil(stepStart + kMenuStepNs);
    }
    window_.setMenuOpen(false);
    if (audio_) audio_->setPaused(false);
    // Without this the pacer would take the time spent in the menu for fields that are overdue.
    restartPacing();
    beam_.afterMenu();
    // Remembers the buttons down at this moment, so the press that closed the menu does not reach
    // the game.
    window_.pads(held_[0], held_[1]);
    if (menu.restartRequested) {
        menu.restartRequested = false;
        // True means the new start worked and this run ends. On false, or with no restart
        // function, the game goes on after the message.
        if (restart_ && restart_()) throw vtr::Machine::StopRun{};
        std::fputs("play: Pellix could not be started again\n", stderr);
    }
}

// Puts changed settings into force while the game runs. Values read later, such as the aspect and
// modern, are stored in options_ before the calls that depend on them.
void PlayRuntime::applySettings(const Settings& s) {
    steeringChosen_ = s.steering;

    // Between the original picture and an enhanced one only a restart switches.
    const int32_t wanted = play_resolution(s, false);
    // Takes the new resolution only when both are original or both enhanced: from 2 to fit the
    // window applies now, from 2 to the original leaves 2 in force.
    if ((wanted == 0) == (options_.resolution == 0)) options_.resolution = wanted;

    // The original picture uses none of these, so its run leaves them alone until a restart.
    if (options_.resolution != 0) {
        options_.crtDisplay = s.display;
        options_.crtMask = s.crt_mask;
        options_.crtStrength = float(s.crt_strength) / 100.0f;
        options_.crtBeamBrightness = float(s.crt_beam_brightness) / 100.0f;
        if (beam_.running() && s.display != 1) crtBeamOff("the settings menu chose the HD version");
        options_.aspect = s.aspect;
        options_.hud = s.hud;
        options_.modern = s.renderer == 1;
        updateRasterizer(machine_);
        options_.drawDistanceFull = s.draw_distance == 1;
        vtr::draw_distance_cells = options_.drawDistanceFull ? 63 : 0;
        vtr::draw_distance_full = options_.drawDistanceFull;
        textureFilter_ = s.texture_filter;
        anisotropy_ = s.anisotropy;
        vtr::wide_extra_width = wide_extra_width_for(effectiveAspect());
        vtr::capture_scene = options_.modern;
        if (renderer_) {
            renderer_->setCrt(crt_params_of(options_));
            renderer_->setModern(options_.modern);
            renderer_->setTextureFilter(textureFilter_, anisotropy_);
        }
        // Records made under the old width or renderer must not be drawn with the new ones.
        gfx::wide_records.clear();
        gfx::clear_capture();
        gfx::capture_queue.clear();
    }

    // The logic rate changes when the game next leaves the race states.
    const uint8_t rate = s.tick == 60 && wanted != 0 ? 60 : 30;
    // 0 means no change is waiting. At a running rate of 30, choosing 60 sets 60, and going back
    // to 30 before it takes effect cancels it.
    machine_.pendingTick = rate == machine_.tick ? 0 : rate;

    if (s.fullscreen != applied_.fullscreen) window_.setFullscreen(s.fullscreen);
    // Resizes on a new scale or on leaving fullscreen, after fullscreen is switched off above. A
    // new aspect alone leaves the window's size as it is.
    if (!s.fullscreen && (s.scale != applied_.scale || applied_.fullscreen)) {
        // Scale 3 at 16:9 gives 1280 by 720; at 4:3, or with the fill value 0, it gives 960 by
        // 720.
        const int32_t width = wanted != 0 && s.aspect > 4.0 / 3.0
                                  ? int32_t(std::lround(s.scale * 240 * s.aspect))
                                  : 320 * s.scale;
        window_.setSize(width, 240 * s.scale);
    }
    // Comes last, because the window tests above need the previous settings.
    applied_ = s;
}

// The script comes after onField because readPads overwrites the pad words; the other way round
// its input would be lost. The offset shifts the script against the field counter: at field 1000
// an offset of -100 plays the script's field 900.
void play_on_field(PlayRuntime& runtime, const InputScript* script, int64_t offset,
                   vtr::Machine& machine) {
    runtime.onField(machine);
    if (script) apply_input_script(*script, int64_t(machine.fieldCounter) + offset, machine);
}

} // namespace kel::app
