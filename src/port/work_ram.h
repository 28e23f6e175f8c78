// Console addresses of the game's shared work-RAM structures and their record layouts.
// One header for every module of the carried-over program; append new blocks below.
#pragma once

#include <cstdint>

namespace kel::vtr {

// ---- Runtime library ----

// Set to RuntimeDivideByZero by the step divisions and the unsigned remainder when the
// divisor is 0; nothing in the game reads or clears it.
inline constexpr std::uint32_t RuntimeErrorWord = 0x060A246C;
inline constexpr std::uint32_t RuntimeDivideByZero = 1102;

// MXU level-0 DMA registers used by the game's block copy.
inline constexpr std::uint32_t MxuDma0ReadAddress = 0x25FE0000;
inline constexpr std::uint32_t MxuDma0WriteAddress = 0x25FE0004;
inline constexpr std::uint32_t MxuDma0Count = 0x25FE0008;
inline constexpr std::uint32_t MxuDma0AddressAdd = 0x25FE000C;
inline constexpr std::uint32_t MxuDma0Enable = 0x25FE0010;
inline constexpr std::uint32_t MxuDma0Mode = 0x25FE0014;
inline constexpr std::uint32_t MxuDmaStatus = 0x25FE007C;
inline constexpr std::uint32_t MxuDmaBusyBits = 0x272E;

// ---- Fixed-point maths ----

// SineTable: 4096 s32 16.16 sines, entry i for i/4096 of a turn.
inline constexpr std::uint32_t SineTable = 0x002F2F20;
// ArcTangentTable: 4096 s16 angles, entry i the angle whose tangent is i/256.
inline constexpr std::uint32_t ArcTangentTable = 0x002F0000;

// Matrix34: twelve s32 16.16 words: rotation rows 0..2 (three words each), then Tx Ty Tz.
struct Matrix34 {
    static constexpr std::uint32_t Size = 48;
    static constexpr std::uint32_t Words = 12;
    static constexpr std::uint32_t Translation = 36; // Tx at +36, Ty at +40, Tz at +44
};

// MatrixStack: the main stack (32 slots) and the second stack (8 slots). Each top-pointer
// word holds the console address of the current top slot.
inline constexpr std::uint32_t MainMatrixTop = 0x06089EDC;
inline constexpr std::uint32_t MainMatrixFirst = 0x06089EE0;
inline constexpr std::uint32_t MainMatrixSlots = 32;
inline constexpr std::uint32_t MainMatrixScratch = 0x0608A4E0; // 4 words: vector or sin/cos block
inline constexpr std::uint32_t MainMatrixProduct = 0x0608A4F0; // 12 words: product of a multiply
inline constexpr std::uint32_t MainMatrixPoint = 0x0608A520;   // 3 words: transformed point
inline constexpr std::uint32_t SecondMatrixTop = 0x0608A52C;
inline constexpr std::uint32_t SecondMatrixFirst = 0x0608A530;
inline constexpr std::uint32_t SecondMatrixSlots = 8;
inline constexpr std::uint32_t SecondMatrixScratch = 0x0608A6B0; // 4 words

// ---- Course ground ----

// CourseGrid: 64 x 64 cells; per cell a ground list entry {u16 byte offset into
// GroundPolygonList, u16 count}.
inline constexpr std::uint32_t CourseGridLists = 0x060C2000;
inline constexpr std::uint32_t GroundPolygonList = 0x060BF000; // s16 polygon numbers
// GroundPolygon: 52-byte records.
inline constexpr std::uint32_t GroundPolygons = 0x060A6000;
struct GroundPolygon {
    static constexpr std::uint32_t Size = 52;
    // u32: surface code in bits 0..7; bit 8 + i edge i inside at <= 0; bit 24 + i no z term
    static constexpr std::uint32_t Flags = 0;
    static constexpr std::uint32_t SlopeX = 4;  // s32 16.16
    static constexpr std::uint32_t SlopeZ = 8;  // s32 16.16
    static constexpr std::uint32_t Height = 12; // s32
    static constexpr std::uint32_t Edges = 16;  // 4 x {s32 slope along x, s32 offset}
    static constexpr std::uint32_t EdgeSize = 8;
    static constexpr std::uint32_t Direction = 48; // s16 road direction (angle)
};
// Course-2 override of the ground lists: s16 cell numbers ending with 0, and per entry a
// pair {s16 byte offset, s16 count}; the offset taken is also stored in GroundOverrideLast.
inline constexpr std::uint32_t GroundOverrideCells = 0x06061270;
inline constexpr std::uint32_t GroundOverrideLists = 0x06061240;
inline constexpr std::uint32_t GroundOverrideLast = 0x06063F50;
inline constexpr std::int32_t GroundOverrideMaxSegment = 70;
// u16 per wheel 0..3: offset of the wheel's surface word in the CarRecord.
inline constexpr std::uint32_t WheelSurfaceFieldTable = 0x0606128A;

// WheelContact: 20-byte records.
struct WheelContact {
    static constexpr std::uint32_t X = 0;          // s32
    static constexpr std::uint32_t Y = 4;          // s32
    static constexpr std::uint32_t Z = 8;          // s32
    static constexpr std::uint32_t Surface = 12;   // u16, 0 = no polygon
    static constexpr std::uint32_t Polygon = 14;   // u16
    static constexpr std::uint32_t Direction = 16; // s32
};

// ---- Race ----

inline constexpr std::uint32_t CurrentCar = 0x0607E940;   // u32 address of the car being updated
inline constexpr std::uint32_t ViewedCar = 0x0607E944;    // u32 address of the player's car
inline constexpr std::uint32_t CourseNumber = 0x0607EAD8; // u32, 0..2
inline constexpr std::uint32_t CarTable = 0x06078900;
struct CarRecord {
    static constexpr std::uint32_t Size = 616;
    static constexpr std::uint32_t Segment = 492;       // s32 course segment
    static constexpr std::uint32_t RoadDirection = 604; // s32 road direction under wheel 0
};

} // namespace kel::vtr
