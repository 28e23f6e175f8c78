// Synthetic pit-crew figures in console memory: six FigureRecords, their start poses on
// course 0, part models, two motions of four frames, the joint offsets, the item
// placements and one script per figure kind (empty until a test writes one); the main
// matrix stack reset.
#pragma once

#include "port/core/core_ram.h"
#include "port/race/race_ram.h"
#include "vtr/machine.h"

#include <cstdint>
#include <vector>

namespace kel::vtr::testing {

struct FigureRig {
    static constexpr uint32_t Records = 0x060E0000; // 0x300 bytes per figure
    static constexpr uint32_t RecordStride = 0x300;
    static constexpr uint32_t Models = 0x060E1200; // 16 bytes per figure
    static constexpr uint32_t Poses = 0x060E1300;
    static constexpr uint32_t ScriptBase = 0x060E1400; // 0x100 bytes per kind
    static constexpr uint32_t FrameBase = 0x060E2000;  // 0x400 bytes per motion
    static constexpr uint32_t MotionFrames = 4;
    static constexpr int32_t CourseOffset[3] = {0x100, 0x200, 0x300};

    static uint32_t figure(uint32_t i) { return Records + RecordStride * i; }
    static uint32_t script_of(uint32_t kind) { return ScriptBase + 0x100 * kind; }
    // Figure i has kind i % 2.
    static uint32_t kind_of(uint32_t i) { return i % 2; }

    // Root word w (0..2) and angle a (0..27) of frame j of motion m.
    static int32_t root(uint32_t m, uint32_t j, uint32_t w) {
        return static_cast<int32_t>(j * 0x3000 + w * 0x100 + m * 0x10) * (w == 1 ? -1 : 1);
    }
    static int16_t angle(uint32_t m, uint32_t j, uint32_t a) {
        return static_cast<int16_t>(j * 0x100 * (a % 2 == 0 ? 1 : -1) + a * 3 + m);
    }

    struct Command {
        uint32_t stamp, opcode, argument;
    };

    void write() const {
        Machine& m = *machine();
        using namespace race;
        m.write32(CourseNumber, 0);
        // The main matrix stack at its first slot, as the race reset leaves it.
        m.write32(MainMatrixTop, MainMatrixFirst);
        for (uint32_t k = 0; k < 12; ++k)
            m.write32(MainMatrixFirst + 4 * k, k % 4 == 0 ? 0x10000 : 0);
        for (uint32_t i = 0; i < FigureCount; ++i) {
            m.write32(FigureList[i], figure(i));
            m.write32(FigurePartModels[i], Models + 16 * i);
            for (uint32_t k = 0; k < FigureParts; ++k)
                m.write8(Models + 16 * i + k, static_cast<uint8_t>(16 * i + k));
            const uint32_t p = Poses + FigureStartPose::Size * i;
            m.write32(p + 0, 0x10000 * (i + 1));
            m.write32(p + 4, 0x2000);
            m.write32(p + 8, static_cast<uint32_t>(-0x10000 * static_cast<int32_t>(i)));
            m.write16(p + FigureStartPose::Heading, static_cast<uint16_t>(0x1000 * i));
            m.write8(p + FigureStartPose::Kind, static_cast<uint8_t>(kind_of(i)));
        }
        m.write32(FigureStartPoses[0], Poses);
        for (uint32_t k = 0; k < 3; ++k)
            m.write32(FigureCourseOffsets[k], static_cast<uint32_t>(CourseOffset[k]));
        for (uint32_t kind = 0; kind < 2; ++kind) {
            m.write32(FigureScripts[kind], script_of(kind));
            script(kind, {});
        }
        for (uint32_t mo = 0; mo < 2; ++mo) {
            const uint32_t frames = FrameBase + 0x400 * mo;
            m.write32(FigureMotions + 8 * mo, frames);
            m.write32(FigureMotions + 8 * mo + 4, MotionFrames);
            for (uint32_t j = 0; j < MotionFrames; ++j) {
                const uint32_t f = frames + FigureFrameSize * j;
                for (uint32_t w = 0; w < 3; ++w)
                    m.write32(f + 4 * w, static_cast<uint32_t>(root(mo, j, w)));
                for (uint32_t a = 0; a < 28; ++a)
                    m.write16(f + 12 + 2 * a, static_cast<uint16_t>(angle(mo, j, a)));
            }
        }
        for (uint32_t n = 0; n < 13; ++n) {
            m.write32(FigureJointOffsets[3 * n], 0x1000 * n);
            m.write32(FigureJointOffsets[3 * n + 1], 0x800);
            m.write32(FigureJointOffsets[3 * n + 2], 0);
        }
        for (uint32_t item : {FigureItemA.addr, FigureItemB.addr, FigureItemC.addr})
            for (uint32_t k = 0; k < 4; ++k) m.write32(item + 4 * k, 0x4000 * (k + 1));
    }

    // The script of a kind: the commands, then one whose stamp is never reached.
    static void script(uint32_t kind, const std::vector<Command>& commands) {
        Machine& m = *machine();
        uint32_t a = script_of(kind);
        for (const Command& c : commands) {
            m.write32(a, c.stamp);
            m.write32(a + 4, c.opcode);
            m.write32(a + 8, c.argument);
            a += 12;
        }
        m.write32(a, 0xFFFFFFFF);
        m.write32(a + 4, 0);
        m.write32(a + 8, 0);
    }
};

} // namespace kel::vtr::testing
