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

// ---- Start-up, main loop, file loading, CD calls, sound-data upload ----

inline constexpr std::uint32_t GameState = 0x0605AD10;             // u32, 0..31
inline constexpr std::uint32_t PreviousGameState = 0x0607EBC0;     // u32, state of the last pass
inline constexpr std::uint32_t GameStateMask = 0x0607EBC4;         // u32, 1 << state
inline constexpr std::uint32_t GameFrameCounter = 0x0607EBC8;      // u32, passes on real ticks
inline constexpr std::uint32_t GameStateHandlerTable = 0x0600307C; // 32 u32 handler addresses
// Bounds [start, end) of the two work-RAM ranges zeroed at start-up.
inline constexpr std::uint32_t StartupClearRange1 = 0x06059C4C;
inline constexpr std::uint32_t StartupClearRange2 = 0x06059C54;
// Console addresses of the names of the start-up files.
inline constexpr std::uint32_t TablesFileName = 0x0604499C;   // into 0x002F0000
inline constexpr std::uint32_t HighDataFileName = 0x060449A8; // into 0x060F8000
inline constexpr std::uint32_t GraphicsFileName = 0x06044990; // into 0x002A0000

inline constexpr std::uint32_t DiscCheckByte = 0x06084AEC;      // u8, non-zero: not the game's disc
inline constexpr std::uint32_t DirectoryTableKind = 0x06084360; // u32
inline constexpr std::uint32_t DirectoryTableCapacity = 0x06084364;
inline constexpr std::uint32_t DirectoryTableEntries = 0x06084368;
inline constexpr std::uint32_t DirectoryEntryArray = 0x0608436C;
inline constexpr std::uint32_t ProbeFileName = 0x060448C8; // text
inline constexpr std::uint32_t BiosRetrySlot = 0x0600026C; // u32 BIOS table slot

inline constexpr std::uint32_t SoundOffFlag = 0x06086050;         // u32, non-zero: no posts
inline constexpr std::uint32_t SoundMailboxWord = 0x25A02C20;     // u32
inline constexpr std::uint32_t SoundMailboxCopy = 0x0608604C;     // u32
inline constexpr std::uint32_t SoundDriverStartWord = 0x25A02DBC; // u16, 0x4F4B once running
inline constexpr std::uint32_t SoundDriverReady = 0x25A02DBE;     // u16, 0xFFFF: ready for a bank
inline constexpr std::uint32_t SoundRamStart = 0x25A00000;
inline constexpr std::uint32_t SoundBankArea = 0x25A03000;
inline constexpr std::uint32_t SoundStagingFirst = 0x00200000;
inline constexpr std::uint32_t SoundStagingSecond = 0x0026D000;
inline constexpr std::uint32_t SoundStagingSize = 0x6D000;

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
inline constexpr std::uint32_t CommandStagingBuffer = 0x0606BDFC;
inline constexpr std::uint32_t CommandWritePointer = 0x060785FC;
inline constexpr std::uint32_t CommandCountWord = 0x0605A008;
inline constexpr std::uint32_t CommandTemplates = 0x0605A018;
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
inline constexpr std::uint32_t TvModeShadow = 0x060A4C90;           // u16
inline constexpr std::uint32_t Zra1FrameControlShadow = 0x060A4C92; // u16
inline constexpr std::uint32_t Zra1FrameWidth = 0x060A4C88;         // s32
inline constexpr std::uint32_t Zra1FrameHeight = 0x060A4C8C;        // s32
inline constexpr std::uint32_t Zra1DoubleHeight = 0x060A4C94; // u16, 8 or 0; u16 0x060A4C96 beside
inline constexpr std::uint32_t Zra1HighResolution = 0x060635DE;   // u16
inline constexpr std::uint32_t Zra1SizeTable = 0x060635E0;        // 8 x (s16 width, s16 height)
inline constexpr std::uint32_t Zra1EraseParams = 0x060635D4;      // 5 x u16: colour, x1, y1, x2, y2
inline constexpr std::uint32_t Zra1EraseTopLeft = 0x060635D0;     // u16
inline constexpr std::uint32_t Zra1EraseBottomRight = 0x060635D2; // u16
inline constexpr std::uint32_t Zra1ReadyWord = 0x060635CC;
inline constexpr std::uint32_t Zra1RegTvMode = 0x25D00000;
inline constexpr std::uint32_t Zra1RegFrameControl = 0x25D00002;
inline constexpr std::uint32_t Zra1RegPlotTrigger = 0x25D00004;
inline constexpr std::uint32_t Zra1RegEraseColour = 0x25D00006;
inline constexpr std::uint32_t Zra1RegEraseTopLeft = 0x25D00008;
inline constexpr std::uint32_t Zra1RegEraseBottomRight = 0x25D0000A;

} // namespace kel::vtr

// ---- Frame pacing, V-blank handlers, ZRA2 screen library, pads and tasks ----

namespace kel::vtr::frame {

inline constexpr std::uint32_t RaceKind = 0x0607EAE0;        // u32, 0 = race with course map
inline constexpr std::uint32_t VblanksPerFrame = 0x06059F58; // u8 per GameState

// FrameSync.
inline constexpr std::uint32_t FrameReady = 0x060635C4;          // u32
inline constexpr std::uint32_t FrameWaitHalfSteps = 0x0605A010;  // u32
inline constexpr std::uint32_t FrameChangeRequest = 0x06063F58;  // u32: 0 none, else the mode
inline constexpr std::uint32_t VblanksThisFrame = 0x06059F44;    // u32 V-blank-OUT runs
inline constexpr std::uint32_t VblanksLastFrame = 0x0606BDF8;    // u32
inline constexpr std::uint32_t HandlerPhase = 0x06059F54;        // u32 1..4
inline constexpr std::uint32_t FrameChangeMode = 0x060635B4;     // u16 0..3
inline constexpr std::uint32_t EarlyErase = 0x060635B8;          // u32
inline constexpr std::uint32_t ModeDivisor = 0x060635BC;         // u32
inline constexpr std::uint32_t ModeCount = 0x060635C0;           // u32
inline constexpr std::uint32_t PacingSpare = 0x060635C8;         // u32
inline constexpr std::uint32_t VblankInCounter = 0x0607864C;     // u32
inline constexpr std::uint32_t CommandCopyFlag = 0x0605A00C;     // u32, read as u16 by V-blank-IN
inline constexpr std::uint32_t FramePointAddress = 0x060078DC;

// VblankRequestMask and its parameters.
inline constexpr std::uint32_t VblankRequestMask = 0x0605B6D8;
inline constexpr std::uint32_t JobZoomPairs = 0x0605B6DC;      // 4 x {u32 x, u32 y}
inline constexpr std::uint32_t JobScrollPairs = 0x0605B6FC;    // 4 x {u32 x, u32 y}
inline constexpr std::uint32_t BackdropLineTable = 0x06059F34; // u32 address
inline constexpr std::uint32_t BackdropScrollX = 0x06059F38;   // u32
inline constexpr std::uint32_t BackdropScrollY = 0x06059F3C;   // u32
inline constexpr std::uint32_t BackdropLines = 0x0606B178;
inline constexpr std::uint32_t TextBufferSource = 0x0606129C;      // u32 address
inline constexpr std::uint32_t TextBufferDestination = 0x060612B4; // u32 address

// Template index of the frame's first command (the other frame-end words are in the
// polygon sort and command list blocks above).
inline constexpr std::uint32_t FirstCommandIndex = 0x0605A016; // u16

// PadBlock: four u16 per port (held, newly pressed, steering, kind).
inline constexpr std::uint32_t PadBlock = 0x06063D98;
inline constexpr std::uint32_t PadHeld = 0;
inline constexpr std::uint32_t PadNew = 2;
inline constexpr std::uint32_t PadSteering = 4;
inline constexpr std::uint32_t PadKind = 6;
inline constexpr std::uint32_t PadPortStride = 8;

// TaskTable, TaskSlot and TaskSpriteRecord.
inline constexpr std::uint32_t TaskTable = 0x06084FC8;
inline constexpr std::uint32_t TaskSlotSize = 68;
inline constexpr std::uint32_t TaskSlotCount = 18;
inline constexpr std::uint32_t TaskHandlerTable = 0x0605BC10; // u32 SH-2 address per handler byte
inline constexpr std::uint32_t TaskSprites = 0x06085494;
inline constexpr std::uint32_t TaskSpriteSize = 24;
inline constexpr std::uint32_t TaskSpriteCount = 12;
inline constexpr std::uint32_t TileBuffer = 0x06085640; // 44 entries of 54 bytes

} // namespace kel::vtr::frame

// ---- ZRA2 register image (Zra2RegisterImage) and the screen library's words ----

namespace kel::vtr::zra2 {

inline constexpr std::uint32_t Image = 0x060A3D88; // image byte k is register byte k
inline constexpr std::uint32_t ImageBytes = 0xE0;
inline constexpr std::uint32_t RegisterBase = 0x060A3D84; // u32, 0x25F80000
inline constexpr std::uint32_t Registers = 0x25F80000;
inline constexpr std::uint32_t Vram = 0x25E00000;

inline constexpr std::uint32_t LineScrollBuild = 0x060A2470; // up to 1536 u32
inline constexpr std::uint32_t CellScrollBuild = 0x060A3C70; // 64 u32
inline constexpr std::uint32_t LineScrollDest = 0x060A3D70;
inline constexpr std::uint32_t LineScrollSource = 0x060A3D74;
inline constexpr std::uint32_t CellScrollDest = 0x060A3D78;
inline constexpr std::uint32_t CellScrollSource = 0x060A3D7C;

inline constexpr std::uint32_t RotationSetA = 0x060A3E68; // 0x80 bytes each
inline constexpr std::uint32_t RotationSetB = 0x060A3EE8;
inline constexpr std::uint32_t CoefficientsA = 0x060A3F68;
inline constexpr std::uint32_t CoefficientsB = 0x060A45D0;
inline constexpr std::uint32_t CoefficientCountA = 0x060A4C38; // u32 16-bit words
inline constexpr std::uint32_t CoefficientCountB = 0x060A4C3C;
inline constexpr std::uint32_t CoefficientPendingA = 0x060A4C40; // u16
inline constexpr std::uint32_t CoefficientPendingB = 0x060A4C42; // u16
inline constexpr std::uint32_t CoefficientDestA = 0x060A4C44;    // u32, 0 = none
inline constexpr std::uint32_t CoefficientDestB = 0x060A4C48;
inline constexpr std::uint32_t CoefficientOffsetA = 0x060A4C4C;
inline constexpr std::uint32_t CoefficientOffsetB = 0x060A4C50;
inline constexpr std::uint32_t RotationSetAInUse = 0x060A4C58;      // u8
inline constexpr std::uint32_t RotationSetBScreen = 0x060A4C59;     // u8
inline constexpr std::uint32_t RotationParameterTable = 0x060A4C5C; // u32 VRAM address
inline constexpr std::uint32_t NoRecomputeA = 0x060A4C70;
inline constexpr std::uint32_t NoRecomputeB = 0x060A4C74;
inline constexpr std::uint32_t AccumulatedOffsetA = 0x060A4C78;
inline constexpr std::uint32_t AccumulatedOffsetB = 0x060A4C7C;
inline constexpr std::uint32_t DefaultRotationMode = 0x060A4C80; // u16

inline constexpr std::uint32_t Groups = 0x060A4D18;     // six colour and priority groups
inline constexpr std::uint32_t GroupDirty = 0x060A4D58; // u8 (bit fields of the u32 here)
inline constexpr std::uint32_t SpritePriorities = 0x060A4D28;
inline constexpr std::uint32_t ScreenPriorities = 0x060A4D30;
inline constexpr std::uint32_t FadeWork = 0x060A4D60; // 9 u32
inline constexpr std::uint32_t FadeMode = 0x060A4DA6; // u8

inline constexpr std::uint32_t LineScrollCount = 0x060635A0;   // u16
inline constexpr std::uint32_t CellScrollCount = 0x060635A2;   // u16
inline constexpr std::uint32_t ScreenSelect = 0x060635A8;      // u32 ScreenMask bit
inline constexpr std::uint32_t DirtyFlag = 0x060635AC;         // u16: 0, 1 image, 2 tables too
inline constexpr std::uint32_t HorizontalDots = 0x060635AE;    // u16
inline constexpr std::uint32_t LineCount = 0x060635B0;         // u16
inline constexpr std::uint32_t RotationSetsInUse = 0x060635B2; // u16

// Register-image offsets.
inline constexpr std::uint32_t DisplayMode = 0x00;
inline constexpr std::uint32_t RamControl = 0x0E;
inline constexpr std::uint32_t CyclePatterns = 0x10;
inline constexpr std::uint32_t ScreenEnable = 0x20;
inline constexpr std::uint32_t BackScreenTable = 0xAC;
inline constexpr std::uint32_t RotationMode = 0xB0;
inline constexpr std::uint32_t CoefficientSwitches = 0xB4;
inline constexpr std::uint32_t CoefficientBanks = 0xB6;
inline constexpr std::uint32_t Windows = 0xC0;
inline constexpr std::uint32_t WindowControl = 0xD0;
inline constexpr std::uint32_t LineWindows = 0xD8;

} // namespace kel::vtr::zra2

// ---- Controller library: PeripheralWorkArea and the records of format 16 ----

namespace kel::vtr::frame {

inline constexpr std::uint32_t PeripheralRecordSize = 18;           // format 16
inline constexpr std::uint32_t PeripheralToggle = 0x060A4CA9;       // u8
inline constexpr std::uint32_t PeripheralMode = 0x060A4CAA;         // u8: 1 pads, 2 pads and clock
inline constexpr std::uint32_t PeripheralSkipCount = 0x060A4CAB;    // u8
inline constexpr std::uint32_t PeripheralPortCount = 0x060A4CAC;    // u16
inline constexpr std::uint32_t PeripheralSize255 = 0x060A4CAE;      // u8
inline constexpr std::uint32_t PeripheralFormat = 0x060A4CAF;       // u8
inline constexpr std::uint32_t PeripheralPortIndex = 0x060A4CB4;    // u32
inline constexpr std::uint32_t PeripheralSkipCounter = 0x060A4CB8;  // u32
inline constexpr std::uint32_t PeripheralHandedOver = 0x060A4CBC;   // u32 record buffer
inline constexpr std::uint32_t PeripheralWriting = 0x060A4CC0;      // u32 record buffer
inline constexpr std::uint32_t PeripheralSwap = 0x060A4CC4;         // u32
inline constexpr std::uint32_t PeripheralRawBuffer = 0x060A4CC8;    // u32 address
inline constexpr std::uint32_t PeripheralRawPresent = 0x060A4CCC;   // u8
inline constexpr std::uint32_t PeripheralRawAddress = 0x060A4CD0;   // u32
inline constexpr std::uint32_t PeripheralRawNext = 0x060A4CD4;      // u32
inline constexpr std::uint32_t PeripheralClockMade = 0x060A4CD8;    // u8
inline constexpr std::uint32_t PeripheralClockWritten = 0x060A4CE8; // u32 buffer address
inline constexpr std::uint32_t PeripheralClockOther = 0x060A4C98;   // u32 buffer address
inline constexpr std::uint32_t PeripheralOutputEnd = 0x060A4CEC;    // u32
inline constexpr std::uint32_t PeripheralDone = 0x060A4CF0;         // u32
inline constexpr std::uint32_t PeripheralDoneByte = 0x060A4CF4;     // u8
inline constexpr std::uint32_t PeripheralDone2 = 0x060A4CF8;        // u32
inline constexpr std::uint32_t PeripheralConnected = 0x060A4CFC; // u8, cleared per connected port
inline constexpr std::uint32_t PeripheralPending = 0x060A4D04;   // u32
inline constexpr std::uint32_t PeripheralReading = 0x060A4D0C;   // u8
inline constexpr std::uint32_t PeripheralReadFlags = 0x060A4D0D; // 5 x u8

inline constexpr std::uint32_t OrmaUnfinishedSteps = 0x06063600; // u8
inline constexpr std::uint32_t OrmaBusySeen = 0x06063601;        // u8
inline constexpr std::uint32_t OrmaInputValues = 0x06063602;     // 3 x u8
inline constexpr std::uint32_t OrmaBusySteps = 0x06063608;       // u32

inline constexpr std::uint32_t OrmaInput0 = 0x20100001; // input registers at +0, +2, +4
inline constexpr std::uint32_t OrmaCommand = 0x2010001F;
inline constexpr std::uint32_t OrmaOutput = 0x20100021;
inline constexpr std::uint32_t OrmaStatus = 0x20100061;
inline constexpr std::uint32_t OrmaFlag = 0x20100063;
inline constexpr std::uint32_t OrmaInterruptHandler = 0x0603990E; // never carried over

} // namespace kel::vtr::frame
