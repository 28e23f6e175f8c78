// The state of one run of play that the machine's field hook works on: window
// events, sound, the picture, pacing, pads and the frame-log row of every field.
//
// The renderer is optional: without one no field has a picture (tests of the
// loop's host side run that way).
#pragma once

#include "app/beam_lock.h"
#include "app/frame_log.h"
#include "app/menu_font.h"
#include "app/pacing.h"
#include "app/play_options.h"
#include "app/settings.h"
#include "app/wide_frame.h"
#include "app/zra1_tools.h"
#include "gfx/picture.h"
#include "gfx/scene.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kel::vtr {
class Machine;
}
namespace kel::gfx {
class Renderer;
}

namespace kel::app {

class HostWindow;
class HostAudio;
class SettingsMenu;
struct InputScript;

// The analog X of pad 1 from the stick of gamepad slot 1: a dead zone of 3000,
// full left 0, full right 255; inside the dead zone Left gives 0, Right 255.
uint8_t analog_steering_x(int16_t axis, uint16_t pad1);

// The columns the game draws beyond 352 on each side for an aspect: 0 up to
// 10:7, else 2 × round((a × 352 / (10/7) − 352) / 4).
int32_t wide_extra_width_for(double aspect);

// The columns the wide picture adds on each side of a display width dots wide with shownRows
// rows left by the letterbox, for the wanted aspect: 2 × round((width × aspect / (320 /
// shownRows) − width) / 4), halves away from zero; 0 when the aspect is not wider than the
// rows' own or the result is below 1.
int32_t wide_picture_columns(int32_t width, int32_t shownRows, double aspect);

// "field: " and the machine's field counter, a line feed: the crash context.
std::string crash_status_text();

class PlayRuntime {
  public:
    PlayRuntime(vtr::Machine& machine, HostWindow& window, HostAudio* audio, FrameLog* log,
                const PlayOptions& options, PaceClock& clock, gfx::Renderer* renderer = nullptr);
    ~PlayRuntime();
    PlayRuntime(const PlayRuntime&) = delete;
    PlayRuntime& operator=(const PlayRuntime&) = delete;

    // The shots' folder (made with its parents), fields and period.
    bool setShots(const std::string& folder, std::vector<uint64_t> fields, uint64_t every,
                  std::string& error);
    // The settings menu (not owned; may be null), the run's settings, the
    // restart (true when a new instance was started) and the settings shot:
    // at field shotField (0 = none) the menu opens on selectable row shotRow,
    // its picture goes to shotPath and the run ends.
    void attachMenu(SettingsMenu* menu, const Settings& run, std::function<bool()> restart,
                    uint64_t shotField, std::string shotPath, int32_t shotRow);

    // One field on the host side; throws StopRun when the window is to close.
    void onField(vtr::Machine& machine);
    // Builds and submits the field's picture; false with an empty error when
    // there is no picture to show.
    bool presentFrame(vtr::Machine& machine, std::string& error);
    // The settings menu when asked for, then the window's pads into the
    // machine (pad 1 analog with analog steering); buttons held when the menu
    // closed count again once released.
    void readPads(vtr::Machine& machine);
    // The menu's own loop of 8 ms steps while the game stands still; throws
    // StopRun when the window closes, the shot was taken or a restart started.
    void runSettingsMenu(vtr::Machine& machine, bool byItself);
    // Applies what can change while the game runs; the rest waits for a restart.
    void applySettings(const Settings& settings);
    // Turns the CRT beam off for the rest of the run.
    void crtBeamOff(const std::string& reason);
    double effectiveAspect();
    // A shot is due at the field: "--shot-every" divides it or "--shot-at" lists it.
    bool shotDue(uint64_t field) const;
    int shotsWritten() const { return shots_; }
    // Shots were due and not one could be taken; reason says why the first failed.
    bool noShotTaken(std::string& reason) const {
        reason = shotFailure_;
        return shotsDue_ > 0 && shots_ == 0;
    }
    // Restarts the pacing (after the settings menu).
    void restartPacing();

    const PlayOptions& options() const { return options_; }
    // The settings last applied, and the texture filter and anisotropy in force.
    const Settings& applied() const { return applied_; }
    int32_t textureFilter() const { return textureFilter_; }
    int32_t anisotropy() const { return anisotropy_; }
    const BeamLock& beam() const { return beam_; }
    // The last presented picture's scene, and whether that picture was wide.
    const gfx::CapturedScene& scene() const { return scene_; }
    bool widePicture() const { return wide_; }

  private:
    class BeamHosts;
    void printPresentErrorOnce(const std::string& error);
    // The ZRA1 rasterizer: none for an enhanced modern picture, else the renderer's.
    void updateRasterizer(vtr::Machine& machine);
    // Writes the field's picture to <out>/frame_<field>.ppm.
    void playShot(vtr::Machine& machine, uint64_t field);
    // A due shot that could not be taken: one line, and the first reason kept.
    void shotFailed(uint64_t field, const std::string& error);

    // The wide picture: its scene (the renderer may copy it), whether the current picture is
    // wide, and its letterbox rows at the top and bottom.
    gfx::CapturedScene scene_;
    bool wide_ = false;
    int32_t letterboxTop_ = 0;
    int32_t letterboxBottom_ = 0;

    vtr::Machine& machine_;
    HostWindow& window_;
    HostAudio* audio_;
    FrameLog* log_;
    PlayOptions options_;
    PaceClock& clock_;
    gfx::Renderer* renderer_;
    int64_t steadyBase_ = 0; // the time base on the steady clock the renderer reports
    std::function<bool()> restart_;
    Zra1PixelCache zra1Cache_; // the original picture's ZRA1 dots

    // Pads.
    std::array<uint16_t, 2> held_{}; // buttons held when the settings menu closed
    int32_t steeringChosen_ = 0;     // the steering mode chosen last
    int32_t steeringInForce_ = 0;
    bool firstMenuCheck_ = false; // the menu's first-start check was made

    // The settings menu and live settings.
    SettingsMenu* menu_ = nullptr;
    Settings applied_;
    int32_t textureFilter_ = 0;
    int32_t anisotropy_ = 0;
    uint64_t shotField_ = 0;
    std::string shotPath_;
    int32_t shotRow_ = 0;
    RgbaPicture overlay_;

    // The CRT beam.
    BeamLock beam_;

    // Pacing.
    FieldPacer pacer_;
    int64_t lastEnd_ = -1;
    int64_t lastWake_ = -1;
    bool presentErrorPrinted_ = false;

    // Shots.
    std::string outDir_;
    std::vector<uint64_t> shotAt_;
    uint64_t shotEvery_ = 0;
    int shots_ = 0;
    uint64_t shotsDue_ = 0;
    std::string shotFailure_;
    gfx::Rgb24Picture shot_;
};

// The machine's field hook of play: the runtime's field, then the input script
// (when loaded) at the field counter plus the offset.
void play_on_field(PlayRuntime& runtime, const InputScript* script, int64_t offset,
                   vtr::Machine& machine);

} // namespace kel::app
