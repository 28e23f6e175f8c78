// Module 0x060321C0..0x06033020: the animated pit-crew figures (scripts, key-framed poses,
// joints and drawing).
// Also used by the modes.
#include "port/race/060321c0_pit_figures.h"

#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/core_ram.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/race/0600a474_car_drawing.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"

#include <utility>

namespace kel::vtr {

using namespace mem;
using namespace race;
using F = race::FigureRecord;

namespace {

// Animates and draws the figures of FigureList from scripts and key frames. f_060321c0 puts them
// at their start; f_0603226c then goes through them once a field and moves the shared script
// counter last. For each figure, due commands change motion, flags or models, then the pose is
// read, the frame stepped, the joint matrices built and the parts drawn. FigureCounting gates both
// the counter and the frames, and both move on real ticks only, while drawing happens every time.
// Matrix work goes through one shared stack, so pushes and pops have to balance.
constexpr u32 MatrixWords = 12;
constexpr u32 MatrixBytes = 48;

// One joint of the figure's skeleton: push first, the joint's offset vector (a byte offset
// into FigureJointOffsets), the angle fields about X, Y and Z (-1: none), where its matrix
// goes and how many pops follow.
struct Joint {
    bool push;
    s32 offset, x, y, z, output, pops;
};
// Rows run parent before child, and a row without a push builds on the joint before it. The three
// pushes here and the one that opens f_0603268c are matched by four pops; a changed row has to
// keep that balance. The outputs lie 48 bytes apart, the step at which f_06032584 reads them.
constexpr Joint FigureJointTable[] = {
    {true, 12, 34, 36, 38, 132, 0},   {true, 24, 40, 42, 44, 180, 0},
    {false, 36, -1, -1, 46, 228, 0},  {false, 48, -1, -1, 48, 276, 1},
    {false, 60, 50, 52, 54, 324, 0},  {false, 72, -1, -1, 56, 372, 0},
    {false, 84, -1, -1, 58, 420, 1},  {false, 96, 60, 62, 64, 468, 0},
    {true, 108, 66, 68, 70, 516, 0},  {false, 120, -1, -1, 72, 564, 1},
    {false, 132, 74, 76, 78, 612, 0}, {false, 144, -1, -1, 80, 660, 1},
};

u32 figure_at(u32 i) {
    return rd32(FigureList[i]);
}

u32 flags_of(u32 f) {
    return rd16(f + F::Flags);
}
void set_flags(u32 f, u32 v) {
    wr16(f + F::Flags, static_cast<u16>(v));
}

// The way the frame moves: 0 while the counter stands or the figure is stopped, -1
// reversed, else +1.
s32 direction(u32 f) {
    // The value serves twice: f_0603253c adds it to the frame, and f_06032e6c subtracts it to find
    // the frame before.
    const u32 flags = flags_of(f);
    if (rd8(FigureCounting) == 0 || (flags & FigureBit::Stopped) != 0) return 0;
    return (flags & FigureBit::Reversed) != 0 ? -1 : 1;
}

u32 frame_address(u32 f, s32 frame) {
    return rd32(f + F::FrameData) + as_u32(mul32(frame, FigureFrameSize));
}

void translate(u32 point) {
    f_06026e2e(rd32(point), rd32(point + 4), rd32(point + 8));
}

void rotate_field(void (*rotate)(u32), u32 f, s32 field) {
    if (field >= 0) rotate(as_u32(sext16(rd16(f + as_u32(field)))));
}

void draw_model(s32 index) {
    f_0600a474(as_u32(index));
}

// One command of a figure's script.
void run_command(u32 f, u32 opcode, u32 arg) {
    switch (opcode) {
    case 0:
        // The flags change before the motion is set, because f_06032e18 picks the first frame by
        // the reversed bit. A motion that is already running is not set again and goes on from its
        // present frame.
        set_flags(f, flags_of(f) & ~(FigureBit::Stopped | FigureBit::Reversed));
        if (arg != rd32(f + F::Motion)) f_06032e18(arg, f);
        break;
    case 1: set_flags(f, flags_of(f) | FigureBit::Stopped); break;
    case 2: f_060321c0(); break;
    case 3:
        set_flags(f, (flags_of(f) & ~FigureBit::Stopped) | FigureBit::Reversed);
        if (arg != rd32(f + F::Motion)) f_06032e18(arg, f);
        break;
    // Bits 16 to 23 of the argument pick the part and the low byte is its model: 0x00030012 gives
    // part 3 model 0x12.
    case 4: wr8(f + F::PartModels + ((arg >> 16) & 0xFF), static_cast<u8>(arg)); break;
    case 5: set_flags(f, flags_of(f) | (arg & 0xFFFF)); break;
    case 6: set_flags(f, flags_of(f) & ~arg); break;
    case 7:
        // Arguments without both bits 31 and 29 are dropped and post nothing.
        if ((arg & 0xA0000000u) == 0xA0000000u) post_sound_request(arg);
        break;
    case 8:
        wr8(FigureFlags, static_cast<u8>(rd8(FigureFlags) | FigureFlag::Lift));
        wr32(CarLift, 0);
        break;
    case 9: wr8(FigureFlags, static_cast<u8>(rd8(FigureFlags) & ~FigureFlag::Lift)); break;
    case 10: wr8(FigureFlags, static_cast<u8>(rd8(FigureFlags) & ~FigureFlag::Service)); break;
    case 11: wr8(FigureFlags, static_cast<u8>(rd8(FigureFlags) | FigureFlag::Service)); break;
    // Ends the sequence: with counting off, the script counter and the frames stand until
    // something turns it on again.
    case 12: {
        const u32 v = rd32(ViewedCar);
        wr32(v + race::CarRecord::State, rd32(v + race::CarRecord::State) & ~0x10000u);
        wr8(FigureCounting, 0);
        wr8(FigureFlags, static_cast<u8>(rd8(FigureFlags) | FigureFlag::Finished));
        break;
    }
    default: raise_unported(rd32(FigureOpcodeTable[opcode]));
    }
}

// The commands due at the counter, in list order. A restart (opcode 2) puts the counter at
// 0 and every script at its start, and the figure goes on with its own commands stamped 0;
// a script whose stamp-0 commands restart again would repeat that for ever within the
// tick, so a second restart in one pass waits for the next tick (the loop then runs once a
// field, as long as the script keeps restarting).
void run_due_commands(u32 f) {
    bool restarted = false;
    for (;;) {
        const u32 c = rd32(f + F::Script);
        // The stamp has to equal the counter, so a script must be in rising order of stamps; a
        // command whose stamp has passed would block those after it.
        if (rd32(c + FigureCommand::Stamp) != rd32(FigureScriptCounter)) return;
        const u32 opcode = rd32(c + FigureCommand::Opcode);
        if (opcode == 2 && restarted) return;
        // Moved on before the command runs, because opcode 2 resets the script pointers. Doing it
        // afterwards would overwrite the fresh start.
        wr32(f + F::Script, c + FigureCommand::Size);
        run_command(f, opcode, rd32(c + FigureCommand::Argument));
        if (opcode == 2) restarted = true;
    }
}

} // namespace

void f_060321c0() {
    for (u32 i = 0; i < FigureCount; ++i) {
        const u32 f = figure_at(i);
        // The number comes first, as f_06032d90 finds the start pose by it. The flags are likewise
        // set before f_06032e18 reads the reversed bit.
        wr8(f + F::Number, static_cast<u8>(i));
        f_06032d90(f);
        set_flags(f, FigureBit::ItemA);
        f_06032e18(0, f);
        const u32 models = rd32(FigurePartModels[i]);
        for (u32 k = 0; k < FigureParts; ++k) wr8(f + F::PartModels + k, rd8(models + k));
    }
    wr32(FigureScriptCounter, 0);
    wr8(FigureCounting, 0);
    wr8(FigureFlags, 0);
}

// Start place is the pose entry plus the course's offset, three words a course, so course 2 begins
// at word 6. The entry's kind selects the script, which is set to its first command.
void f_06032d90(u32 f) {
    const u32 course = rd32(CourseNumber);
    const u32 e = rd32(FigureStartPoses[course]) + FigureStartPose::Size * rd8(f + F::Number);
    for (u32 k = 0; k < 3; ++k)
        wr32(f + F::X.off + 4 * k,
             rd32(e + FigureStartPose::X.off + 4 * k) + rd32(FigureCourseOffsets[3 * course + k]));
    wr16(f + F::Heading, rd16(e + FigureStartPose::Heading));
    const u8 kind = rd8(e + FigureStartPose::Kind);
    wr8(f + F::Kind, kind);
    wr32(f + F::Script, rd32(FigureScripts[kind]));
}

void f_06032e18(u32 m, u32 f) {
    wr32(f + F::Motion, m);
    const u32 motion = FigureMotions + FigureMotion::Size * m;
    wr32(f + F::FrameData, rd32(motion + FigureMotion::Frames));
    const u32 count = rd32(motion + FigureMotion::Count);
    wr32(f + F::FrameCount, count);
    // A forward motion starts at frame 1, which leaves frame 0 as the earlier pose for blending.
    wr32(f + F::Frame, (flags_of(f) & FigureBit::Reversed) != 0 ? count - 1 : 1);
}

void f_060322e8() {
    if (is_real_tick() && rd8(FigureCounting) != 0)
        wr32(FigureScriptCounter, rd32(FigureScriptCounter) + 1);
}

void f_0603226c() {
    for (u32 i = 0; i < FigureCount; ++i) f_06032304(i);
    // Counted after the loop, so that every figure compares its commands with the same value
    // within a tick.
    f_060322e8();
}

void f_06032304(u32 i) {
    const u32 f = figure_at(i);
    if (is_real_tick()) run_due_commands(f);
    const u32 number = rd8(f + F::Number);
    // Figure 0 and those with bit 4 in their number work out a pose. The others only draw, from
    // the matrices at FigurePartMatrices, and their own frame is not stepped here.
    if (number == 0) {
        // The pose is read before f_0603253c steps the frame, so the real tick shows the frame as
        // it stood.
        f_06032e6c(f);
        f_0603253c(f);
        f_0603268c(f);
        f_06032584(f);
        f_06032ea4(f);
    } else if ((number & 4) != 0) {
        f_06032e6c(f);
        f_0603253c(f);
        f_0603268c(f);
        f_06032584(f);
    } else {
        f_06032584(f);
        f_06032ea4(f);
    }
}

void f_06032e6c(u32 f) {
    const s32 frame = as_s32(rd32(f + F::Frame));
    const u32 cur = frame_address(f, frame);
    // The whole frame is copied first; it stands as it is on sub-frame 0 and for a figure that
    // does not move.
    for (u32 k = 0; k < FigureFrameSize; k += 4) wr32(f + F::Root.off + k, rd32(cur + k));
    if (!subframe_active()) return;
    const s64 k = machine()->subframeIndex;
    const s32 e = direction(f);
    if (k == 0 || e == 0) return;
    // Between the previous frame and this one by thirds of the tick.
    const u32 prev = frame_address(f, sub32(frame, e));
    for (u32 w = 0; w < 3; ++w) {
        const s64 p = as_s32(rd32(prev + 4 * w)), c = as_s32(rd32(cur + 4 * w));
        // The first three words are the position, blended in 64 bits so that the product cannot
        // overflow. From 0x100 to 0x400, sub-frame 1 gives 0x200.
        wr32(f + F::Root.off + 4 * w,
             as_u32(static_cast<s32>(static_cast<u32>(p + (c - p) * k / 3))));
    }
    for (u32 a = 12; a < FigureFrameSize; a += 2) {
        const s32 p = sext16(rd16(prev + a));
        // The angle difference is cut to 16 signed bits, so the blend takes the short way round:
        // from 0x7F00 to 0x8100 it is +0x200, and sub-frame 1 gives 0x7FAA.
        const s32 d = sext16(as_u32(sub32(sext16(rd16(cur + a)), p)));
        wr16(f + F::Root.off + a, static_cast<u16>(as_u32(p + static_cast<s32>(k) * d / 3)));
    }
}

void f_0603253c(u32 f) {
    if (!is_real_tick()) return;
    wr32(f + F::Frame, as_u32(add32(as_s32(rd32(f + F::Frame)), direction(f))));
}

void store_top_matrix(u32 f, u32 offset) {
    const u32 top = rd32(MainMatrixTop);
    // Copies the matrix out of the stack, since the joints that follow change the top in place.
    for (u32 k = 0; k < MatrixWords; ++k) wr32(f + offset + 4 * k, rd32(top + 4 * k));
}

// Builds the matrices from the pose alone. The figure's place and heading are left out, as
// f_06032584 applies them when drawing.
void f_0603268c(u32 f) {
    f_06026dbc();
    f_06026e0c();
    translate(f + F::Root.off);
    f_06026ede(as_u32(get(f + F::RootAngleY)));
    f_06026e94(as_u32(get(f + F::RootAngleX)));
    f_06026f2a(as_u32(get(f + F::RootAngleZ)));
    store_top_matrix(f, F::Matrices);
    for (const Joint& j : FigureJointTable) {
        if (j.push) f_06026dbc();
        translate(FigureJointOffsets.addr + as_u32(j.offset)); // a byte offset into the vectors
        // Joints turn about X, Z, then Y, while the root turns about Y, X, then Z. Rotations do
        // not commute, so neither order can be changed without bending the pose.
        rotate_field(f_06026e94, f, j.x);
        rotate_field(f_06026f2a, f, j.z);
        rotate_field(f_06026ede, f, j.y);
        store_top_matrix(f, as_u32(j.output));
        for (s32 n = 0; n < j.pops; ++n) f_06026df8();
    }
}

void f_06032584(u32 f) {
    f_06026dbc();
    translate(f + F::X.off);
    f_06026ede(rd16(f + F::Heading));
    const bool jointed = (rd8(f + F::Number) & 4) != 0;
    // Set anew on each call, because the loop below moves it on by one matrix a part and leaves it
    // past the last.
    wr32(f + F::MatrixBase, jointed ? f + F::Matrices : FigurePartMatrices);
    for (u32 k = 0; k < FigureParts; ++k) {
        // The push keeps the figure's place and heading for the next part; without it each part's
        // matrix would be multiplied onto that of the part before.
        f_06026dbc();
        f_06026f72(rd32(f + F::MatrixBase));
        draw_model(sext8(rd8(f + F::PartModels + k)));
        wr32(f + F::MatrixBase, rd32(f + F::MatrixBase) + MatrixBytes);
        f_06026df8();
    }
    f_06026df8();
}

void f_06032ea4(u32 f) {
    const u32 flags = flags_of(f);
    if ((flags & (FigureBit::ItemA | FigureBit::ItemB | FigureBit::ItemC)) == 0) return;
    f_06026dbc();
    translate(f + F::X.off);
    f_06026ede(rd16(f + F::Heading));
    // Each place holds three words of offset and a fourth, at +12, with the angle. The items are
    // set within the figure's own place and heading, so they move and turn with it.
    for (const auto& [bit, place] : {std::pair{FigureBit::ItemA, FigureItemA.addr},
                                     std::pair{FigureBit::ItemB, FigureItemB.addr}}) {
        if ((flags & bit) == 0) continue;
        f_06026dbc();
        translate(place);
        f_06026f2a(rd32(place + 12));
        f_0600a4aa();
        f_06026df8();
    }
    if ((flags & FigureBit::ItemC) != 0) {
        f_06026dbc();
        translate(FigureItemC.addr);
        draw_model(0);
        f_06026df8();
    }
    f_06026df8();
}

uint32_t entry_060321c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060321c0>(r4, r5, r6, r7);
}
uint32_t entry_0603226c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603226c>(r4, r5, r6, r7);
}
uint32_t entry_060322e8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060322e8>(r4, r5, r6, r7);
}
uint32_t entry_06032304(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06032304>(r4, r5, r6, r7);
}
uint32_t entry_0603253c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603253c>(r4, r5, r6, r7);
}
uint32_t entry_06032584(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06032584>(r4, r5, r6, r7);
}
uint32_t entry_0603268c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603268c>(r4, r5, r6, r7);
}
uint32_t entry_06032d90(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06032d90>(r4, r5, r6, r7);
}
uint32_t entry_06032e18(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06032e18>(r4, r5, r6, r7);
}
uint32_t entry_06032e6c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06032e6c>(r4, r5, r6, r7);
}
uint32_t entry_06032ea4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06032ea4>(r4, r5, r6, r7);
}

} // namespace kel::vtr
