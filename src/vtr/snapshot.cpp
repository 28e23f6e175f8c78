#include "vtr/snapshot.h"

#include <cstring>

namespace kel::vtr {

namespace {

struct RamBlock {
    uint32_t base;
    uint32_t size;
};

// The nine RAM blocks in the order snapshots keep them.
constexpr RamBlock kRamBlocks[] = {
    {0x06000000, 0x100000}, {0x00200000, 0x100000}, {0x05C00000, 0x80000},
    {0x05C80000, 0x40000},  {0x05E00000, 0x80000},  {0x05F00000, 0x1000},
    {0x05A00000, 0x80000},  {0x00180000, 0x10000},  {0x07F00000, 0x40000},
};

constexpr uint32_t kZra1RegistersAddress = 0x05D00000;

const uint8_t* block_pointer(const Machine& machine, const RamBlock& block) {
    return const_cast<Machine&>(machine).hostPointer(block.base, block.size);
}

Zra1Device* zra1_device(const Machine& machine) {
    for (const Region& region : machine.regions) {
        if (kZra1RegistersAddress >= region.base &&
            kZra1RegistersAddress - region.base < region.size)
            return region.device == nullptr ? nullptr : dynamic_cast<Zra1Device*>(region.device);
    }
    return nullptr;
}

} // namespace

Snapshot capture_snapshot(const Machine& machine) {
    Snapshot s;
    for (const RamBlock& block : kRamBlocks) {
        const uint8_t* p = block_pointer(machine, block);
        s.ram.emplace_back(p, p + block.size);
    }
    for (const auto& device : machine.devices) s.devices.push_back(device->regs);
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
    return s;
}

void restore_snapshot(Machine& machine, const Snapshot& s) {
    if (s.ram.size() != std::size(kRamBlocks)) raise_fatal("snapshot: image size changed");
    for (std::size_t i = 0; i < s.ram.size(); ++i) {
        if (s.ram[i].size() != kRamBlocks[i].size) raise_fatal("snapshot: image size changed");
        std::memcpy(machine.hostPointer(kRamBlocks[i].base, kRamBlocks[i].size), s.ram[i].data(),
                    kRamBlocks[i].size);
    }
    if (s.devices.size() != machine.devices.size()) raise_fatal("snapshot: image size changed");
    for (std::size_t i = 0; i < s.devices.size(); ++i) {
        std::vector<uint8_t>& regs = machine.devices[i]->regs;
        if (s.devices[i].size() != regs.size()) raise_fatal("snapshot: image size changed");
        std::copy(s.devices[i].begin(), s.devices[i].end(), regs.begin());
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
}

} // namespace kel::vtr
