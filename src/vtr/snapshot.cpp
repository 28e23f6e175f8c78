/*
 * Copies the machine's state into a Snapshot by value and writes it back. RAM blocks and device
 * registers are matched by position alone, so capture and restore both walk the RAM through
 * for_each_ram_block and the devices in list order. The ZRA1 has state beyond its register bytes,
 * which is found through the region map and copied field by field. Restore compares sizes just
 * before it overwrites each block, so it relies on raise_fatal not returning. A field added to one
 * direction must be added to the other.
 */
#include "vtr/snapshot.h"

#include <algorithm>

namespace kel::vtr {

namespace {

// Must equal the number of calls in for_each_ram_block, because restore checks the image count
// against it before indexing.
constexpr std::size_t kRamBlockCount = 9;

// Calls f on each RAM block in the order snapshots keep them.
template <typename M, typename F> void for_each_ram_block(M& machine, F f) {
    // The images carry no names, so this order is what pairs an image with its block. M is const
    // when capturing and mutable when restoring, which lets one list serve both.
    f(machine.workRamHigh);
    f(machine.workRamLow);
    f(machine.zra1Vram);
    f(machine.zra1FrameBuffer);
    f(machine.zra2Vram);
    f(machine.zra2ColourRam);
    f(machine.soundRam);
    f(machine.backupRam);
    f(machine.portStackRam);
}

constexpr uint32_t kZra1RegistersAddress = 0x05D00000;

// Searches for the region that covers the ZRA1 register address. The first such region decides the
// result: null if it has no device or one of another type.
Zra1Device* zra1_device(const Machine& machine) {
    for (const Region& region : machine.regions) {
        // Testing the base first keeps the subtraction from going below zero, so it yields a true
        // offset to compare with the size.
        if (kZra1RegistersAddress >= region.base &&
            kZra1RegistersAddress - region.base < region.size)
            return region.device == nullptr ? nullptr : dynamic_cast<Zra1Device*>(region.device);
    }
    return nullptr;
}

} // namespace

Snapshot capture_snapshot(const Machine& machine) {
    Snapshot s;
    for_each_ram_block(machine,
                       [&](const auto& block) { s.ram.emplace_back(block.begin(), block.end()); });
    // Only the register bytes are taken here, so a device with further state needs its own copy,
    // as the ZRA1 has below.
    for (const auto& device : machine.devices) s.devices.push_back(device->regs);
    // Without a ZRA1 the snapshot keeps the default values of this part.
    if (const Zra1Device* zra1 = zra1_device(machine)) {
        s.zra1.displayed = zra1->displayed;
        s.zra1.drawing = zra1->drawing;
        s.zra1.changeRequested = zra1->changeRequested;
        s.zra1.eraseRequested = zra1->eraseRequested;
        s.zra1.erasePending = zra1->erasePending;
        s.zra1.frameChanges = zra1->frameChanges;
        s.zra1.serialCounter = zra1->serialCounter;
        s.zra1.clip = zra1->clip;
    }
    s.vectors = machine.vectors;
    s.interruptMask = machine.interruptMask;
    s.fieldCounter = machine.fieldCounter;
    s.pads = machine.pads;
    s.cd = machine.cd;
    // SoundSystem has no default constructor, so the snapshot holds it in an optional that is
    // filled here.
    s.sound.emplace(machine.sound);
    s.sampleRemainder = machine.sampleRemainder;
    s.portStackPointer = machine.portStackPointer;
    s.framePoint = machine.framePoint;
    s.subframeOn = machine.subframeOn;
    s.subframeIndex = machine.subframeIndex;
    s.subframeInputs = machine.subframeInputs;
    s.subframeInputEntry = machine.subframeInputEntry;
    s.subframeInputWriteIndex = machine.subframeInputWriteIndex;
    s.subframeInputReadIndex = machine.subframeInputReadIndex;
    s.padPresses = machine.padPresses;
    s.wobbleLeanTarget = machine.wobbleLeanTarget;
    s.wobbleLeanDelta = machine.wobbleLeanDelta;
    s.carPairMasks = machine.carPairMasks;
    s.gameStepCounter = machine.gameStepCounter;
    s.taskDeltas = machine.taskDeltas;
    s.cameraStepCache = machine.cameraStepCache;
    s.rivalDrive = machine.rivalDrive;
    return s;
}

void restore_snapshot(Machine& machine, const Snapshot& s) {
    // This must come before the walk, whose s.ram[i++] has no bounds check of its own.
    if (s.ram.size() != kRamBlockCount) raise_fatal("snapshot: image size changed");
    std::size_t i = 0;
    for_each_ram_block(machine, [&](auto& block) {
        const std::vector<uint8_t>& image = s.ram[i++];
        // Equal lengths are required because std::copy writes into the block's existing storage
        // and does not resize it.
        if (image.size() != block.size()) raise_fatal("snapshot: image size changed");
        std::copy(image.begin(), image.end(), block.begin());
    });
    // Only the count and the register lengths are compared, so the devices must have been attached
    // in the same order as at capture.
    if (s.devices.size() != machine.devices.size()) raise_fatal("snapshot: image size changed");
    for (std::size_t d = 0; d < s.devices.size(); ++d) {
        std::vector<uint8_t>& regs = machine.devices[d]->regs;
        if (s.devices[d].size() != regs.size()) raise_fatal("snapshot: image size changed");
        std::copy(s.devices[d].begin(), s.devices[d].end(), regs.begin());
    }
    if (Zra1Device* zra1 = zra1_device(machine)) {
        zra1->displayed = s.zra1.displayed;
        zra1->drawing = s.zra1.drawing;
        zra1->changeRequested = s.zra1.changeRequested;
        zra1->eraseRequested = s.zra1.eraseRequested;
        zra1->erasePending = s.zra1.erasePending;
        zra1->frameChanges = s.zra1.frameChanges;
        zra1->serialCounter = s.zra1.serialCounter;
        zra1->clip = s.zra1.clip;
    }
    machine.vectors = s.vectors;
    machine.interruptMask = s.interruptMask;
    machine.fieldCounter = s.fieldCounter;
    machine.pads = s.pads;
    machine.cd = s.cd;
    // A Snapshot that was never captured has no sound state, and the machine then keeps its own.
    if (s.sound) machine.sound = *s.sound;
    machine.sampleRemainder = s.sampleRemainder;
    machine.portStackPointer = s.portStackPointer;
    machine.framePoint = s.framePoint;
    machine.subframeOn = s.subframeOn;
    machine.subframeIndex = s.subframeIndex;
    machine.subframeInputs = s.subframeInputs;
    machine.subframeInputEntry = s.subframeInputEntry;
    machine.subframeInputWriteIndex = s.subframeInputWriteIndex;
    machine.subframeInputReadIndex = s.subframeInputReadIndex;
    machine.padPresses = s.padPresses;
    machine.wobbleLeanTarget = s.wobbleLeanTarget;
    machine.wobbleLeanDelta = s.wobbleLeanDelta;
    machine.carPairMasks = s.carPairMasks;
    machine.gameStepCounter = s.gameStepCounter;
    machine.taskDeltas = s.taskDeltas;
    machine.cameraStepCache = s.cameraStepCache;
    machine.rivalDrive = s.rivalDrive;
}

} // namespace kel::vtr
