// The state of one run of play that the machine's field hook works on: window
// events, sound, the picture, pacing, pads and the frame-log row of every field.
//
// The renderer plugs in at the places marked "Renderer:" (the picture build in
// presentFrame, the deferred present and the shots in onField, its settings in
// the constructor and destructor); until it does, no field has a picture.
#pragma once

#include "app/frame_log.h"
#include "app/pacing.h"
#include "app/play_options.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kel::vtr {
class Machine;
}

namespace kel::app {

class HostWindow;
class HostAudio;
struct InputScript;

// The analog X of pad 1 from the stick of gamepad slot 1: a dead zone of 3000,
// full left 0, full right 255; inside the dead zone Left gives 0, Right 255.
uint8_t analog_steering_x(int16_t axis, uint16_t pad1);

// The columns the game draws beyond 352 on each side for an aspect: 0 up to
// 10:7, else 2 × round((a × 352 / (10/7) − 352) / 4).
int32_t wide_extra_width_for(double aspect);

// "field: " and the machine's field counter, a line feed: the crash context.
std::string crash_status_text();

class PlayRuntime {
  public:
    PlayRuntime(vtr::Machine& machine, HostWindow& window, HostAudio* audio, FrameLog* log,
                const PlayOptions& options, PaceClock& clock);
    ~PlayRuntime();
    PlayRuntime(const PlayRuntime&) = delete;
    PlayRuntime& operator=(const PlayRuntime&) = delete;

    // The shots' folder (made with its parents), fields and period.
    bool setShots(const std::string& folder, std::vector<uint64_t> fields, uint64_t every,
                  std::string& error);
    // The settings menu's restart: true when a new instance was started.
    void setRestart(std::function<bool()> restart) { restart_ = std::move(restart); }

    // One field on the host side; throws StopRun when the window is to close.
    void onField(vtr::Machine& machine);
    // Builds and submits the field's picture; false with an empty error when
    // there is no picture to show.
    bool presentFrame(vtr::Machine& machine, std::string& error);
    // The window's pads into the machine (pad 1 analog with analog steering).
    void readPads(vtr::Machine& machine);
    double effectiveAspect();
    // A shot is due at the field: "--shot-every" divides it or "--shot-at" lists it.
    bool shotDue(uint64_t field) const;
    int shotsWritten() const { return shots_; }
    // Restarts the pacing (after the settings menu).
    void restartPacing();

    const PlayOptions& options() const { return options_; }

  private:
    void printPresentErrorOnce(const std::string& error);

    vtr::Machine& machine_;
    HostWindow& window_;
    HostAudio* audio_;
    FrameLog* log_;
    PlayOptions options_;
    PaceClock& clock_;
    std::function<bool()> restart_;

    // Pads.
    std::array<uint16_t, 2> held_{}; // buttons held when the settings menu closed
    int32_t steeringChosen_ = 0;     // the steering mode chosen last
    int32_t steeringInForce_ = 0;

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
};

// The machine's field hook of play: the runtime's field, then the input script
// (when loaded) at the field counter plus the offset.
void play_on_field(PlayRuntime& runtime, const InputScript* script, int64_t offset,
                   vtr::Machine& machine);

} // namespace kel::app
