// An in-memory copy of everything in the machine that the game's future
// depends on: RAM, device registers, the ZRA1 frames, vectors, counters, pads,
// CD and sound state and the sub-frame state. It has no file form.
#pragma once

#include "cd/cd_drive_state.h"
#include "vtr/machine.h"
#include "vtr/sound_system.h"
#include "vtr/zra1.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kel::vtr {

// The game waits at its frame end: the only place a snapshot resumes.
inline constexpr uint32_t kFramePoint = 0x060078DC;

struct Snapshot {
    // The nine RAM blocks in address-map order of construction (work RAM high,
    // work RAM low, ZRA1 VRAM, ZRA1 frame buffer, ZRA2 VRAM, ZRA2 colour RAM,
    // sound RAM, backup RAM, port stack).
    std::vector<std::vector<uint8_t>> ram;
    // The register bytes of every device, in attach order.
    std::vector<std::vector<uint8_t>> devices;

    struct Zra1State {
        Zra1Frame displayed;
        Zra1Frame drawing;
        uint8_t changeRequested = 0;
        uint8_t eraseRequested = 0;
        uint8_t erasePending = 0;
        uint64_t frameChanges = 0;
        uint64_t serialCounter = 0;
        Zra1ClipState clip;
    } zra1;

    decltype(Machine::vectors) vectors{};
    uint32_t interruptMask = 0;
    uint64_t fieldCounter = 0;
    decltype(Machine::pads) pads{};
    cd::CdDriveState cd;
    std::optional<SoundSystem> sound;
    uint64_t sampleRemainder = 0;
    uint32_t portStackPointer = 0;
    uint32_t framePoint = 0;
    uint8_t subframeOn = 0;
    uint8_t subframeIndex = 0;
    decltype(Machine::subframeInputs) subframeInputs;
    decltype(Machine::subframeInputEntry) subframeInputEntry{};
    decltype(Machine::subframeInputWriteIndex) subframeInputWriteIndex{};
    decltype(Machine::subframeInputReadIndex) subframeInputReadIndex{};
    decltype(Machine::padPresses) padPresses{};
    decltype(Machine::wobbleLeanTarget) wobbleLeanTarget{};
    decltype(Machine::wobbleLeanDelta) wobbleLeanDelta{};
    decltype(Machine::carPairMasks) carPairMasks{};
    decltype(Machine::gameStepCounter) gameStepCounter{};
    decltype(Machine::taskDeltas) taskDeltas{};
    decltype(Machine::cameraStepCache) cameraStepCache{};
    decltype(Machine::rivalDrive) rivalDrive{};
};

// Copies the machine's state; called by the tools from their field hook.
Snapshot capture_snapshot(const Machine& machine);

// Puts a snapshot back. An image of another length, or another number of
// device images, ends the run: "snapshot: image size changed".
void restore_snapshot(Machine& machine, const Snapshot& snapshot);

} // namespace kel::vtr
