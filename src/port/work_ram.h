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

// ---- Drawing pipeline: sort list, texture table, ZRA1 commands, text and graphics ----

// PolygonSortEntry: 24 bytes; 1600 entries, the first processor's from 0, the second's from 600.
inline constexpr std::uint32_t PolygonSortEntries = 0x0608AC20;
inline constexpr std::uint32_t PolygonSortKeys = 0x0606A4F8; // u16 depth key per entry
inline constexpr std::uint32_t MasterSortCount = 0x060620D0;
inline constexpr std::uint32_t SlaveSortCursor = 0x060620D4;
inline constexpr std::uint32_t SlaveSortFirst = 600;
struct PolygonSortEntry {
    static constexpr std::uint32_t Size = 24;
    static constexpr std::uint32_t Mode = 4;      // u8
    static constexpr std::uint32_t Bank = 5;      // u8 texture bank
    static constexpr std::uint32_t TextureId = 6; // u16 (colour for flat polygons)
    static constexpr std::uint32_t Points = 8;    // 4 x (s16 x, s16 y)
};
inline constexpr std::uint32_t NearLimit = 0x06063F08;
inline constexpr std::uint32_t NearLimitOneVertex = 0x06063F04;
inline constexpr std::uint32_t DepthPushHeight = 0x06063F54;
inline constexpr std::uint32_t Texture151Skip = 0x0605BE36; // u16

// Zra1CommandList
inline constexpr std::uint32_t CommandTableBase = 0x06063F5C; // u32, 0x25C00000
inline constexpr std::uint32_t CommandStaging = 0x0606BDFC;
inline constexpr std::uint32_t CommandWritePointer = 0x060785FC;
inline constexpr std::uint32_t CommandCount = 0x0605A008;
inline constexpr std::uint32_t CommandTemplates = 0x0605A018;
inline constexpr std::uint32_t DrawingModeWord = 0x0605A016;
struct Zra1Command {
    static constexpr std::uint32_t Size = 32;
    static constexpr std::uint32_t Control = 0;
    static constexpr std::uint32_t DrawMode = 4;
    static constexpr std::uint32_t Colour = 6;
    static constexpr std::uint32_t Location = 8;
    static constexpr std::uint32_t TextureSize = 10;
    static constexpr std::uint32_t Points = 12;
};

// TextureTable
inline constexpr std::uint32_t TextureIdMap = 0x060684EC; // u16 entry number per id
inline constexpr std::uint32_t TextureEntries =
    0x06063F64; // 8 bytes: u32 location, u16 size, u16 colour
inline constexpr std::uint32_t TextureEntryCount = 0x0606A4F4;
inline constexpr std::uint32_t TextureCursor = 0x0606A4EC;
inline constexpr std::uint32_t TextureReducedCursor = 0x0606A4F0;
inline constexpr std::uint32_t Texture10Address = 0x06063F60;
inline constexpr std::uint32_t ColourTableLocation = 0x06059FFC;
inline constexpr std::uint32_t TextureBankTable = 0x06089E44; // u16 banks
inline constexpr std::uint32_t CommonTextureData = 0x002A0000;
inline constexpr std::uint32_t CourseTextureData = 0x002A8000;

// Text, tiles and graphics
inline constexpr std::uint32_t MapPlaneWriterBases = 0x06028614;
inline constexpr std::uint32_t MapPlaneFillBases = 0x0602862C;
inline constexpr std::uint32_t MapPlaneFillValues = 0x06028644;
inline constexpr std::uint32_t LzssRing = 0x0602872C; // 4096 bytes, kept between decodes
inline constexpr std::uint32_t NumberBuffer = 0x060620C4;
inline constexpr std::uint32_t FontTable = 0x06063690;
struct FontDescriptor {
    static constexpr std::uint32_t Size = 12;
    static constexpr std::uint32_t GlyphMap = 0; // u32
    static constexpr std::uint32_t CellAdd = 4;  // u16
    static constexpr std::uint32_t Width = 6;    // u8
    static constexpr std::uint32_t Height = 7;   // u8
    static constexpr std::uint32_t Stride = 8;   // u8
    static constexpr std::uint32_t FirstOrDigits = 9;
    static constexpr std::uint32_t RowSkip = 10; // u16
};
inline constexpr std::uint32_t GraphicTable = 0x06063750; // {u32 block, u32 cell}
inline constexpr std::uint32_t GraphicCount = 0x06059F10;
inline constexpr std::uint32_t GraphicNextCell0 = 0x06059F18;
inline constexpr std::uint32_t GraphicNextCell1 = 0x06059F1C;
inline constexpr std::uint32_t GraphicScratch = 0x06063D90;
inline constexpr std::uint32_t GraphicScratchBytes = 0x06063D94;
inline constexpr std::uint32_t PadHeldPort2 = 0x06063DA0;

// ZRA1 set-up words and registers
inline constexpr std::uint32_t Zra1TvModeShadow = 0x060A4C90;    // u16
inline constexpr std::uint32_t Zra1FrameControlShadow = 0x060A4C92; // u16
inline constexpr std::uint32_t Zra1FrameWidth = 0x060A4C88;      // s32
inline constexpr std::uint32_t Zra1FrameHeight = 0x060A4C8C;     // s32
inline constexpr std::uint32_t Zra1DoubleHeight = 0x060A4C94;    // u16, 8 or 0; u16 0x060A4C96 beside
inline constexpr std::uint32_t Zra1HighResolution = 0x060635DE;  // u16
inline constexpr std::uint32_t Zra1SizeTable = 0x060635E0;       // 8 x (s16 width, s16 height)
inline constexpr std::uint32_t Zra1EraseParams = 0x060635D4;     // 5 x u16: colour, x1, y1, x2, y2
inline constexpr std::uint32_t Zra1EraseTopLeft = 0x060635D0;    // u16
inline constexpr std::uint32_t Zra1EraseBottomRight = 0x060635D2; // u16
inline constexpr std::uint32_t Zra1ReadyWord = 0x060635CC;
inline constexpr std::uint32_t Zra1RegTvMode = 0x25D00000;
inline constexpr std::uint32_t Zra1RegFrameControl = 0x25D00002;
inline constexpr std::uint32_t Zra1RegPlotTrigger = 0x25D00004;
inline constexpr std::uint32_t Zra1RegEraseColour = 0x25D00006;
inline constexpr std::uint32_t Zra1RegEraseTopLeft = 0x25D00008;
inline constexpr std::uint32_t Zra1RegEraseBottomRight = 0x25D0000A;

} // namespace kel::vtr
