// Console addresses of the game's shared work-RAM structures and their record layouts.
// One header for every module of the carried-over program; append new blocks below.
#pragma once

#include "port/typed_memory.h"

#include <cstdint>

namespace kel::vtr {

// ---- Runtime library ----

// Set to RuntimeDivideByZero by the step divisions and the unsigned remainder when the
// divisor is 0; nothing in the game reads or clears it.
inline constexpr Word<u32> RuntimeErrorWord{0x060A246C};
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
inline constexpr Table<s32> SineTable{0x002F2F20};
// ArcTangentTable: 4096 s16 angles, entry i the angle whose tangent is i/256.
inline constexpr Table<s16> ArcTangentTable{0x002F0000};

// Matrix34: twelve s32 16.16 words: rotation rows 0..2 (three words each), then Tx Ty Tz.
struct Matrix34 {
    static constexpr std::uint32_t Size = 48;
    static constexpr std::uint32_t Words = 12;
    static constexpr std::uint32_t Translation = 36; // Tx at +36, Ty at +40, Tz at +44
};

// MatrixStack: the main stack (32 slots) and the second stack (8 slots). Each top-pointer
// word holds the console address of the current top slot.
inline constexpr Word<u32> MainMatrixTop{0x06089EDC};
inline constexpr std::uint32_t MainMatrixFirst = 0x06089EE0;
inline constexpr std::uint32_t MainMatrixSlots = 32;
inline constexpr std::uint32_t MainMatrixScratch = 0x0608A4E0; // 4 words: vector or sin/cos block
inline constexpr std::uint32_t MainMatrixProduct = 0x0608A4F0; // 12 words: product of a multiply
inline constexpr std::uint32_t MainMatrixPoint = 0x0608A520;   // 3 words: transformed point
inline constexpr Word<u32> SecondMatrixTop{0x0608A52C};
inline constexpr std::uint32_t SecondMatrixFirst = 0x0608A530;
inline constexpr std::uint32_t SecondMatrixSlots = 8;
inline constexpr std::uint32_t SecondMatrixScratch = 0x0608A6B0; // 4 words

// ---- Course ground ----

// CourseGrid: 64 x 64 cells; per cell a ground list entry {u16 byte offset into
// GroundPolygonList, u16 count}.
inline constexpr std::uint32_t CourseGridLists = 0x060C2000;
struct CourseGridEntry {
    static constexpr std::uint32_t Size = 4;
    static constexpr Field<u16> Offset{0}; // u16 byte offset into GroundPolygonList
    static constexpr Field<u16> Count{2};  // u16 (the wheel lookup takes it as s16)
};
// u16 polygon numbers, reached at a byte offset from the cell's entry; the ground lookups
// take a number as s16.
inline constexpr Table<u16> GroundPolygonList{0x060BF000};
// GroundPolygon: 52-byte records.
inline constexpr std::uint32_t GroundPolygons = 0x060A6000;
struct GroundPolygon {
    static constexpr std::uint32_t Size = 52;
    // u32: surface code in bits 0..7; bit 8 + i edge i inside at <= 0; bit 24 + i no z term
    static constexpr Field<u32> Flags{0};
    static constexpr Field<s32> SlopeX{4};  // s32 16.16
    static constexpr Field<s32> SlopeZ{8};  // s32 16.16
    static constexpr Field<s32> Height{12}; // s32
    static constexpr Field<s32> Edges{16};  // 4 x {s32 slope along x, s32 offset}
    static constexpr std::uint32_t EdgeSize = 8;
    static constexpr Field<s16> Direction{48}; // s16 road direction (angle)
};
// Course-2 override of the ground lists: s16 cell numbers ending with 0, and per entry a
// pair {s16 byte offset, s16 count}; the offset taken is also stored in GroundOverrideLast.
inline constexpr Table<s16> GroundOverrideCells{0x06061270};
inline constexpr std::uint32_t GroundOverrideLists = 0x06061240;
struct GroundOverrideEntry {
    static constexpr std::uint32_t Size = 4;
    static constexpr Field<s16> Offset{0}; // s16 byte offset into GroundPolygonList
    static constexpr Field<s16> Count{2};  // s16, 0: the cell's own list
};
inline constexpr Word<s16> GroundOverrideLast{0x06063F50}; // s16, only stored
inline constexpr std::int32_t GroundOverrideMaxSegment = 70;
// u16 per wheel 0..3: offset of the wheel's surface word in the CarRecord.
inline constexpr Table<u16> WheelSurfaceFieldTable{0x0606128A};

// WheelContact: 20-byte records.
struct WheelContact {
    static constexpr Field<s32> X{0};          // s32
    static constexpr Field<s32> Y{4};          // s32
    static constexpr Field<s32> Z{8};          // s32
    static constexpr Field<u16> Surface{12};   // u16, 0 = no polygon
    static constexpr Field<u16> Polygon{14};   // u16
    static constexpr Field<s32> Direction{16}; // s32
};

// ---- Race ----

inline constexpr Word<u32> CurrentCar{0x0607E940};   // u32 address of the car being updated
inline constexpr Word<u32> ViewedCar{0x0607E944};    // u32 address of the player's car
inline constexpr Word<u32> CourseNumber{0x0607EAD8}; // u32, 0..2
inline constexpr std::uint32_t CarTable = 0x06078900;
struct CarRecord {
    static constexpr std::uint32_t Size = 616;
    static constexpr Field<s32> Segment{492};       // s32 course segment
    static constexpr Field<s32> RoadDirection{604}; // s32 road direction under wheel 0
};

// ---- Start-up, main loop, file loading, CD calls, sound-data upload ----

inline constexpr Word<u32> GameState{0x0605AD10};                  // u32, 0..31
inline constexpr Word<u32> PreviousGameState{0x0607EBC0};          // u32, state of the last pass
inline constexpr Word<u32> GameStateMask{0x0607EBC4};              // u32, 1 << state
inline constexpr Word<u32> GameFrameCounter{0x0607EBC8};           // u32, passes on real ticks
inline constexpr Table<u32> GameStateHandlerTable{0x0600307C};     // 32 u32 handler addresses
// Bounds [start, end) of the two work-RAM ranges zeroed at start-up: u32 start, u32 end.
inline constexpr Table<u32> StartupClearRange1{0x06059C4C};
inline constexpr Table<u32> StartupClearRange2{0x06059C54};
// Console addresses of the names of the start-up files.
inline constexpr std::uint32_t TablesFileName = 0x0604499C;   // into 0x002F0000
inline constexpr std::uint32_t HighDataFileName = 0x060449A8; // into 0x060F8000
inline constexpr std::uint32_t GraphicsFileName = 0x06044990; // into 0x002A0000

inline constexpr Word<u8> DiscCheckByte{0x06084AEC};       // u8, non-zero: not the game's disc
inline constexpr Word<u32> DirectoryTableKind{0x06084360}; // u32
inline constexpr Word<u32> DirectoryTableCapacity{0x06084364};
inline constexpr Word<u32> DirectoryTableEntries{0x06084368};
inline constexpr std::uint32_t DirectoryEntryArray = 0x0608436C;
inline constexpr std::uint32_t ProbeFileName = 0x060448C8; // text
inline constexpr Word<u32> BiosRetrySlot{0x0600026C};      // u32 BIOS table slot

inline constexpr Word<u32> SoundOffFlag{0x06086050};         // u32, non-zero: no posts
inline constexpr Word<u32> SoundMailboxWord{0x25A02C20};     // u32
inline constexpr Word<u32> SoundMailboxCopy{0x0608604C};     // u32
inline constexpr Word<u16> SoundDriverStartWord{0x25A02DBC}; // u16, 0x4F4B once running
inline constexpr Word<u16> SoundDriverReady{0x25A02DBE};     // u16, 0xFFFF: ready for a bank
inline constexpr std::uint32_t SoundRamStart = 0x25A00000;
inline constexpr std::uint32_t SoundBankArea = 0x25A03000;
inline constexpr std::uint32_t SoundStagingFirst = 0x00200000;
inline constexpr std::uint32_t SoundStagingSecond = 0x0026D000;
inline constexpr std::uint32_t SoundStagingSize = 0x6D000;

// ---- Drawing pipeline: sort list, texture table, ZRA1 commands, text and graphics ----

// PolygonSortEntry: 24 bytes; 1600 entries, the first processor's from 0, the second's from 600.
inline constexpr std::uint32_t PolygonSortEntries = 0x0608AC20;
inline constexpr Table<u16> PolygonSortKeys{0x0606A4F8}; // u16 depth key per entry
inline constexpr Word<u32> MasterSortCount{0x060620D0};
inline constexpr Word<u32> SlaveSortCursor{0x060620D4};
inline constexpr std::uint32_t SlaveSortFirst = 600;
struct PolygonSortEntry {
    static constexpr std::uint32_t Size = 24;
    static constexpr Field<u8> Mode{4};        // u8
    static constexpr Field<u8> Bank{5};        // u8 texture bank
    static constexpr Field<u16> TextureId{6};  // u16 (colour for flat polygons)
    static constexpr std::uint32_t Points = 8; // 4 x (s16 x, s16 y)
};
inline constexpr Word<s32> NearLimit{0x06063F08};          // s32 near z of the pipelines
inline constexpr Word<s32> NearLimitOneVertex{0x06063F04}; // s32 near z, one-vertex test
inline constexpr Word<s32> DepthPushHeight{0x06063F54};    // s32, the viewed car's y
inline constexpr Word<u16> Texture151Skip{0x0605BE36}; // u16

// Zra1CommandList
inline constexpr Word<u32> CommandTableBase{0x06063F5C}; // u32, 0x25C00000
inline constexpr std::uint32_t CommandStagingBuffer = 0x0606BDFC;
inline constexpr Word<u32> CommandWritePointer{0x060785FC};
inline constexpr Word<u32> CommandCountWord{0x0605A008};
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
inline constexpr Table<u16> TextureIdMap{0x060684EC}; // u16 entry number per id (64 a bank)
inline constexpr std::uint32_t TextureEntries = 0x06063F64;
struct TextureEntry {
    static constexpr std::uint32_t Size = 8;
    static constexpr Field<u32> Location{0}; // u32 VRAM location in 8-byte units
    static constexpr Field<u16> SizeWord{4}; // u16 (width / 8) << 8 | height
    static constexpr Field<u16> Colour{6};   // u16
};
inline constexpr Word<u32> TextureEntryCount{0x0606A4F4}; // u32
inline constexpr Word<u32> TextureCursor{0x0606A4EC};     // u32 VRAM cursor, 8-byte units
inline constexpr Word<u32> TextureReducedCursor{0x0606A4F0};
inline constexpr Word<u32> Texture10Address{0x06063F60}; // u32 VRAM address of texture 10
inline constexpr Word<u32> ColourTableLocation{0x06059FFC};
inline constexpr Table<u16> TextureBankTable{0x06089E44}; // u16 banks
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
    static constexpr Field<u32> GlyphMap{0};   // u32
    static constexpr Field<u16> CellAdd{4};    // u16
    static constexpr Field<u8> Width{6};       // u8
    static constexpr Field<u8> Height{7};      // u8
    static constexpr std::uint32_t Stride = 8; // u8
    static constexpr Field<u8> FirstOrDigits{9};
    static constexpr Field<u16> RowSkip{10}; // u16
};
inline constexpr std::uint32_t GraphicTable = 0x06063750;
struct GraphicEntry {
    static constexpr std::uint32_t Size = 8;
    static constexpr Field<u32> Block{0}; // u32 block data address
    static constexpr Field<u32> Cell{4};  // u32 first cell number
};
inline constexpr Word<u32> GraphicCount{0x06059F10};        // u32 entries
inline constexpr Word<u32> GraphicNextCell0{0x06059F18};    // u32 next free cell, bank 0
inline constexpr Word<u32> GraphicNextCell1{0x06059F1C};    // u32 next free cell, bank 1
inline constexpr Word<u32> GraphicScratch{0x06063D90};      // u32 block scratch pointer
inline constexpr Word<u32> GraphicScratchBytes{0x06063D94}; // u32 bytes copied there
inline constexpr Word<u16> PadHeldPort2{0x06063DA0}; // u16, PadBlock port 2 held

// ZRA1 set-up words and registers
inline constexpr Word<u16> TvModeShadow{0x060A4C90};           // u16
inline constexpr Word<u16> Zra1FrameControlShadow{0x060A4C92}; // u16
inline constexpr Word<s32> Zra1FrameWidth{0x060A4C88};         // s32
inline constexpr Word<s32> Zra1FrameHeight{0x060A4C8C};        // s32
inline constexpr Word<u16> Zra1DoubleHeight{0x060A4C94};       // u16, 8 or 0
inline constexpr Word<u16> Zra1DoubleHeightBeside{0x060A4C96}; // u16, only cleared
inline constexpr Word<u16> Zra1HighResolution{0x060635DE};     // u16
inline constexpr std::uint32_t Zra1SizeTable = 0x060635E0;     // 8 x Zra1Size
struct Zra1Size {
    static constexpr std::uint32_t Size = 4;
    static constexpr Field<s16> Width{0};
    static constexpr Field<s16> Height{2};
};
inline constexpr Table<u16> Zra1EraseParams{0x060635D4};       // 5 x u16: colour, x1, y1, x2, y2
inline constexpr Word<u16> Zra1EraseTopLeft{0x060635D0};       // u16
inline constexpr Word<u16> Zra1EraseBottomRight{0x060635D2};   // u16
inline constexpr Word<u32> Zra1ReadyWord{0x060635CC};          // u32, 1 once set up
inline constexpr std::uint32_t Zra1RegTvMode = 0x25D00000;
inline constexpr std::uint32_t Zra1RegFrameControl = 0x25D00002;
inline constexpr std::uint32_t Zra1RegPlotTrigger = 0x25D00004;
inline constexpr std::uint32_t Zra1RegEraseColour = 0x25D00006;
inline constexpr std::uint32_t Zra1RegEraseTopLeft = 0x25D00008;
inline constexpr std::uint32_t Zra1RegEraseBottomRight = 0x25D0000A;

// ---- Scene capture: the command builder's tables, ZRA1 VRAM ----

// The game's command-word tables: draw mode words (polygon mode bit 4 clear, set) and four
// u32 control words chosen by mode bits 6-7.
inline constexpr Word<u16> CommandDrawModePlain{0x06028174};
inline constexpr Word<u16> CommandDrawModeAlternate{0x06028176};
inline constexpr Table<u32> CommandControlWords{0x06028178};
inline constexpr std::uint32_t Zra1VramBase = 0x05C00000;
inline constexpr std::uint32_t Zra1VramSize = 0x80000;
inline constexpr std::uint16_t FlatTextureId = 9;
// ModelVertex: three s32; ModelPolygon: s32 normal x, y, z, u16 mode, u16 texture id,
// four u16 vertex indices.
struct ModelVertex {
    static constexpr std::uint32_t Size = 12;
};
struct ModelPolygon {
    static constexpr std::uint32_t Size = 24;
    static constexpr std::uint32_t Normal = 0;
    static constexpr std::uint32_t Mode = 12;
    static constexpr std::uint32_t TextureId = 14;
    static constexpr std::uint32_t Indices = 16;
};

} // namespace kel::vtr

// ---- Frame pacing, V-blank handlers, ZRA2 screen library, pads and tasks ----

namespace kel::vtr::frame {

inline constexpr Word<u32> RaceKind{0x0607EAE0};        // u32, 0 = race with course map
inline constexpr Table<u8> VblanksPerFrame{0x06059F58}; // u8 per GameState

// FrameSync.
inline constexpr Word<u32> FrameReady{0x060635C4};         // u32
inline constexpr Word<u32> FrameWaitHalfSteps{0x0605A010}; // u32
inline constexpr Word<u32> FrameChangeRequest{0x06063F58}; // u32: 0 none, else the mode
inline constexpr Word<u32> VblanksThisFrame{0x06059F44};   // u32 V-blank-OUT runs
inline constexpr Word<u32> VblanksLastFrame{0x0606BDF8};   // u32
inline constexpr Word<u32> HandlerPhase{0x06059F54};       // u32 1..4
inline constexpr Word<u16> FrameChangeMode{0x060635B4};    // u16 0..3
inline constexpr Word<u32> EarlyErase{0x060635B8};         // u32
inline constexpr Word<u32> ModeDivisor{0x060635BC};        // u32
inline constexpr Word<u32> ModeCount{0x060635C0};          // u32
inline constexpr Word<u32> PacingSpare{0x060635C8};        // u32
inline constexpr Word<u32> VblankInCounter{0x0607864C};    // u32
inline constexpr Word<u32> CommandCopyFlag{0x0605A00C};    // u32, read as u16 by V-blank-IN
inline constexpr std::uint32_t FramePointAddress = 0x060078DC; // code address of the frame-end wait

// VblankRequestMask and its parameters.
inline constexpr Word<u32> VblankRequestMask{0x0605B6D8};
inline constexpr std::uint32_t JobZoomPairs = 0x0605B6DC;   // 4 x JobPair
inline constexpr std::uint32_t JobScrollPairs = 0x0605B6FC; // 4 x JobPair
struct JobPair {
    static constexpr std::uint32_t Size = 8;
    static constexpr Field<u32> X{0};
    static constexpr Field<u32> Y{4};
};
inline constexpr Word<u32> BackdropLineTable{0x06059F34};   // u32 address
inline constexpr Word<u32> BackdropScrollX{0x06059F38};     // u32
inline constexpr Word<u32> BackdropScrollY{0x06059F3C};     // u32
inline constexpr std::uint32_t BackdropLines = 0x0606B178;
inline constexpr Word<u32> TextBufferSource{0x0606129C};      // u32 address
inline constexpr Word<u32> TextBufferDestination{0x060612B4}; // u32 address

// Template index of the frame's first command (the other frame-end words are in the
// polygon sort and command list blocks above).
inline constexpr Word<u16> FirstCommandIndex{0x0605A016}; // u16

// PadBlock: four u16 per port (held, newly pressed, steering, kind).
inline constexpr std::uint32_t PadBlock = 0x06063D98;
inline constexpr Field<u16> PadHeld{0};
inline constexpr Field<u16> PadNew{2};
inline constexpr Field<u16> PadSteering{4};
inline constexpr Field<u16> PadKind{6};
inline constexpr std::uint32_t PadPortStride = 8;

// TaskTable, TaskSlot and TaskSpriteRecord.
inline constexpr std::uint32_t TaskTable = 0x06084FC8;
inline constexpr std::uint32_t TaskSlotSize = 68;
inline constexpr std::uint32_t TaskSlotCount = 18;
inline constexpr Table<u32> TaskHandlerTable{0x0605BC10}; // u32 SH-2 address per handler byte
inline constexpr std::uint32_t TaskSprites = 0x06085494;
inline constexpr std::uint32_t TaskSpriteSize = 24;
inline constexpr std::uint32_t TaskSpriteCount = 12;
inline constexpr std::uint32_t TileBuffer = 0x06085640; // 44 entries of 54 bytes

} // namespace kel::vtr::frame

// ---- ZRA2 register image (Zra2RegisterImage) and the screen library's words ----

namespace kel::vtr::zra2 {

inline constexpr std::uint32_t Image = 0x060A3D88; // image byte k is register byte k
inline constexpr std::uint32_t ImageBytes = 0xE0;
inline constexpr Word<u32> RegisterBase{0x060A3D84}; // u32, 0x25F80000
inline constexpr std::uint32_t Registers = 0x25F80000;
inline constexpr std::uint32_t Vram = 0x25E00000;

inline constexpr Table<u32> LineScrollBuild{0x060A2470}; // up to 1536 u32
inline constexpr Table<u32> CellScrollBuild{0x060A3C70}; // 64 u32
inline constexpr Word<u32> LineScrollDest{0x060A3D70};
inline constexpr Word<u32> LineScrollSource{0x060A3D74};
inline constexpr Word<u32> CellScrollDest{0x060A3D78};
inline constexpr Word<u32> CellScrollSource{0x060A3D7C};

inline constexpr std::uint32_t RotationSetA = 0x060A3E68; // 0x80 bytes each
inline constexpr std::uint32_t RotationSetB = 0x060A3EE8;
inline constexpr std::uint32_t CoefficientsA = 0x060A3F68;
inline constexpr std::uint32_t CoefficientsB = 0x060A45D0;
inline constexpr Word<u32> CoefficientCountA{0x060A4C38}; // u32 16-bit words
inline constexpr Word<u32> CoefficientCountB{0x060A4C3C}; // u32 16-bit words
inline constexpr Word<u16> CoefficientPendingA{0x060A4C40}; // u16
inline constexpr Word<u16> CoefficientPendingB{0x060A4C42}; // u16
inline constexpr Word<u32> CoefficientDestA{0x060A4C44};    // u32, 0 = none
inline constexpr Word<u32> CoefficientDestB{0x060A4C48};    // u32, 0 = none
inline constexpr Word<u32> CoefficientOffsetA{0x060A4C4C};  // u32
inline constexpr Word<u32> CoefficientOffsetB{0x060A4C50};  // u32
inline constexpr Word<u8> RotationSetAInUse{0x060A4C58};       // u8
inline constexpr Word<u8> RotationSetBScreen{0x060A4C59};      // u8
inline constexpr Word<u32> RotationParameterTable{0x060A4C5C}; // u32 VRAM address
inline constexpr Word<u32> NoRecomputeA{0x060A4C70};           // u32
inline constexpr Word<u32> NoRecomputeB{0x060A4C74};           // u32
inline constexpr Word<u32> AccumulatedOffsetA{0x060A4C78};     // u32, non-zero: recompute
inline constexpr Word<u32> AccumulatedOffsetB{0x060A4C7C};     // u32
inline constexpr Word<u16> DefaultRotationMode{0x060A4C80}; // u16

inline constexpr std::uint32_t Groups = 0x060A4D18; // six colour and priority groups
inline constexpr Word<u8> GroupDirty{0x060A4D58};   // u8 (bit fields of the u32 here)
inline constexpr std::uint32_t SpritePriorities = 0x060A4D28;
inline constexpr std::uint32_t ScreenPriorities = 0x060A4D30;
inline constexpr Table<u32> FadeWork{0x060A4D60};     // 8 u32 and the u32 beside them
inline constexpr Word<u8> FadeMode{0x060A4DA6};       // u8

inline constexpr Word<u16> LineScrollCount{0x060635A0};   // u16
inline constexpr Word<u16> CellScrollCount{0x060635A2};   // u16
inline constexpr Word<u32> ScreenSelect{0x060635A8};      // u32 ScreenMask bit
inline constexpr Word<u16> DirtyFlag{0x060635AC};         // u16: 0, 1 image, 2 tables too
inline constexpr Word<u16> HorizontalDots{0x060635AE};    // u16
inline constexpr Word<u16> LineCount{0x060635B0};         // u16
inline constexpr Word<u16> RotationSetsInUse{0x060635B2}; // u16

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

inline constexpr std::uint32_t PeripheralRecordSize = 18;      // format 16
inline constexpr Word<u8> PeripheralToggle{0x060A4CA9};        // u8
inline constexpr Word<u8> PeripheralMode{0x060A4CAA};          // u8: 1 pads, 2 pads and clock
inline constexpr Word<u8> PeripheralSkipCount{0x060A4CAB};     // u8
inline constexpr Word<u16> PeripheralPortCount{0x060A4CAC};    // u16
inline constexpr Word<u8> PeripheralSize255{0x060A4CAE};       // u8
inline constexpr Word<u8> PeripheralFormat{0x060A4CAF};        // u8
inline constexpr Word<u32> PeripheralPortIndex{0x060A4CB4};    // u32
inline constexpr Word<u32> PeripheralSkipCounter{0x060A4CB8};  // u32
inline constexpr Word<u32> PeripheralHandedOver{0x060A4CBC};   // u32 record buffer
inline constexpr Word<u32> PeripheralWriting{0x060A4CC0};      // u32 record buffer
inline constexpr Word<u32> PeripheralSwap{0x060A4CC4};         // u32
inline constexpr Word<u32> PeripheralRawBuffer{0x060A4CC8};    // u32 address
inline constexpr Word<u8> PeripheralRawPresent{0x060A4CCC};    // u8
inline constexpr Word<u32> PeripheralRawAddress{0x060A4CD0};   // u32
inline constexpr Word<u32> PeripheralRawNext{0x060A4CD4};      // u32
inline constexpr Word<u8> PeripheralClockMade{0x060A4CD8};     // u8
inline constexpr Word<u32> PeripheralClockWritten{0x060A4CE8}; // u32 buffer address
inline constexpr Word<u32> PeripheralClockOther{0x060A4C98};   // u32 buffer address
inline constexpr Word<u32> PeripheralOutputEnd{0x060A4CEC};    // u32
inline constexpr Word<u32> PeripheralDone{0x060A4CF0};         // u32
inline constexpr Word<u8> PeripheralDoneByte{0x060A4CF4};      // u8
inline constexpr Word<u32> PeripheralDone2{0x060A4CF8};        // u32
inline constexpr Word<u8> PeripheralConnected{0x060A4CFC};     // u8, cleared per connected port
inline constexpr Word<u32> PeripheralPending{0x060A4D04};      // u32
inline constexpr Word<u8> PeripheralReading{0x060A4D0C};       // u8
inline constexpr Table<u8> PeripheralReadFlags{0x060A4D0D};    // 5 x u8

inline constexpr Word<u8> OrmaUnfinishedSteps{0x06063600}; // u8
inline constexpr Word<u8> OrmaBusySeen{0x06063601};        // u8
inline constexpr Table<u8> OrmaInputValues{0x06063602};    // 3 x u8
inline constexpr Word<u32> OrmaBusySteps{0x06063608};      // u32

inline constexpr std::uint32_t OrmaInput0 = 0x20100001; // input registers at +0, +2, +4
inline constexpr std::uint32_t OrmaCommand = 0x2010001F;
inline constexpr std::uint32_t OrmaOutput = 0x20100021;
inline constexpr std::uint32_t OrmaStatus = 0x20100061;
inline constexpr std::uint32_t OrmaFlag = 0x20100063;
inline constexpr std::uint32_t OrmaInterruptHandler = 0x0603990E; // never carried over

} // namespace kel::vtr::frame

// ---- Race: car records, course tables, race-wide words and the physics tables ----
//
// The words named in the Race block above (CurrentCar, ViewedCar, CourseNumber, CarTable,
// the ground records) keep their names; they are brought in here so that race code finds
// every race name in one place.

namespace kel::vtr::race {

using kel::vtr::CarTable;
using kel::vtr::CourseGridLists;
using kel::vtr::CourseNumber;
using kel::vtr::CurrentCar;
using kel::vtr::GroundPolygon;
using kel::vtr::GroundPolygonList;
using kel::vtr::GroundPolygons;
using kel::vtr::ViewedCar;
using kel::vtr::WheelContact;
using kel::vtr::frame::RaceKind; // u32 race-kind flag: non-zero, a race without rivals

inline constexpr std::uint32_t CarCountMax = 40;
inline constexpr std::uint32_t SecondCar = 0x06078B68; // car 1, where the rival walks start

// CarRecord: 616 bytes per car. Widths: s = signed, u = unsigned; every word big-endian.
// Aliases: +50 is the low half of +48; +352 is read as bytes and as a word; +448 as a
// byte and a word.
struct CarRecord : kel::vtr::CarRecord {
    static constexpr Field<u32> State{0};          // u32 state bits (CarState)
    static constexpr Field<s32> Type{4};           // s32 index of the start record
    static constexpr Field<s32> DisplaySpeed{8};   // s32 km/h, 0..344
    static constexpr Field<s32> Speed{12};         // s32 16.16 per tick
    static constexpr Field<s32> X{16};             // s32 16.16
    static constexpr Field<s32> Y{20};             // s32 height
    static constexpr Field<s32> Z{24};             // s32
    static constexpr Field<s32> Pitch{28};         // s32 angle
    static constexpr Field<s32> DrawnYaw{32};      // s32 yaw of the drawn body
    static constexpr Field<s32> Roll{36};          // s32 angle
    static constexpr Field<s32> Heading{40};       // s32 direction of travel
    static constexpr Field<s32> SlipDirection{44}; // s32 heading - yaw
    static constexpr Field<s32> Yaw{48};           // s32 body yaw of the physics
    static constexpr Field<s16> YawLow{50};        // s16 alias: low half of Yaw
    static constexpr Field<s32> LastX{56};         // s32 x before the last move
    static constexpr Field<s32> LastZ{60};         // s32
    static constexpr Field<s32> SteerAngle{64};    // s32 front-wheel steer angle
    static constexpr Field<s32> FrontWheelAngle{72};
    static constexpr Field<s32> RearWheelAngle{80};
    static constexpr Field<s32> TurnRateTarget{88};
    static constexpr Field<s32> YawRate{92};
    static constexpr Field<s32> FrontLateral{96};
    static constexpr Field<s32> RearLateral{100};
    static constexpr Field<s32> ThrottleInUse{104}; // s32 0..255
    static constexpr Field<s32> ThrottleInput{116}; // s32 56..184
    static constexpr Field<s32> Throttle{120};      // s32 0..255
    static constexpr Field<s16> Model{124};         // s16 0..11
    static constexpr Field<s8> FrontSlideByte{126}; // s8
    static constexpr Field<s8> RearSlideByte{127};  // s8
    static constexpr Field<s32> WallDirection{128}; // s32, -0x10000 none
    static constexpr Field<s32> BrakeInUse{132};    // s32 0..255
    static constexpr Field<s32> BrakeInput{144};    // s32 56..
    static constexpr Field<s32> Brake{148};         // s32 0..255
    static constexpr Field<u16> Manual{156};        // u16
    static constexpr Field<u16> Analog{158};        // u16
    static constexpr Field<s32> SteerInput{172};    // s32 -128..127
    static constexpr Field<s32> Steer{176};         // s32 -127..127
    static constexpr Field<s32> PreviousSteer{180};
    static constexpr Field<s32> WobbleTimer{184};
    static constexpr Field<s32> HitTimer{188};
    static constexpr Field<s32> Wheelspin{192};
    static constexpr Field<s32> BlipRpm{196};
    static constexpr Field<u32> TorqueCurve{200};    // u32 address
    static constexpr Field<s16> FrontSlideGain{204}; // s16
    static constexpr Field<s16> RearSlideGain{206};  // s16
    static constexpr Field<s32> SmoothedSteer{208};  // s32
    static constexpr Field<s16> HitCountdown{212};   // s16
    static constexpr Field<s16> CarAheadTimer{214};  // s16
    static constexpr Field<s32> GearTimer{216};      // s32
    static constexpr Field<s16> Gear{220};           // s16
    static constexpr Field<s16> RequestedGear{222};  // s16
    static constexpr Field<s32> Rpm{224};            // s32
    static constexpr Field<s32> EngineValue{228};    // s32
    static constexpr Field<s32> RpmExcess{232};      // s32
    static constexpr Field<s32> FrontBrakeForce{236};
    static constexpr Field<s32> RearBrakeForce{240};
    static constexpr Field<s32> SlopeForce{244};
    static constexpr Field<s32> Resistance{248};
    static constexpr Field<s32> Acceleration{252};
    static constexpr Field<s32> RollSine{256};
    static constexpr Field<s32> RollCosine{260};
    static constexpr Field<s32> FrontGrip{264};
    static constexpr Field<s32> RearGrip{268};
    static constexpr Field<s32> GripLoss{272};
    static constexpr Field<s32> Drag{276};
    static constexpr Field<u32> LaneCar{280}; // u32 car address
    static constexpr Field<s32> DriveForce{284};
    static constexpr Field<u32> Surfaces{288}; // u32 x4: +288, +292 front; +296, +300 rear
    static constexpr Field<s32> FrontLimit{320};
    static constexpr Field<s32> RearLimit{324};
    static constexpr Field<s32> RearDemand{328};
    static constexpr Field<s16> WallScrapeTimer{336}; // s16
    static constexpr Field<s16> SkidTimer{338};       // s16
    static constexpr Field<s32> LastTurn{340};        // s32
    static constexpr Field<s32> TimeExtensions{348};
    static constexpr Field<u8> LaneFlags{352};          // u8 x2, also read as one u16 word
    static constexpr Field<u8> PreviousLaneFlags{354};  // u8 x2
    static constexpr Field<s16> SlideCounter{358};      // s16
    static constexpr Field<s16> SlideCountdown{360};    // s16
    static constexpr Field<s16> DriveCutCounter{362};   // s16
    static constexpr Field<s16> CounterSteerTimer{364}; // s16
    static constexpr Field<s16> RearHoldTimer{368};     // s16
    static constexpr Field<s16> LaunchCutTimer{370};    // s16
    static constexpr Field<s16> LaunchHoldTimer{372};   // s16
    static constexpr Field<s32> LinePointIndex{388};    // s32 course-line index
    static constexpr Field<s32> StepX{396};             // s32
    static constexpr Field<s32> StepZ{400};             // s32
    static constexpr Field<s32> TargetSpeed{404};
    static constexpr Field<s32> TopSpeed{408};
    static constexpr Field<s32> PlacedPitch{420}; // s32 x3: +420..+428, the scripted placement
    static constexpr std::uint32_t PlacedYaw = 424;
    static constexpr std::uint32_t PlacedRoll = 428;
    static constexpr Field<s32> KeptHeading{432};
    static constexpr Field<s32> Lift{436};
    static constexpr Field<u32> ScriptStep{440}; // u32 address
    static constexpr Field<s32> CrashTimer{444};
    static constexpr Field<u32> ScriptFlip{
        448}; // u32 flip bits 31, 30 (bits 0x80, 0x40 of byte +448)
    static constexpr Field<s32> ScriptCounter{452};
    static constexpr Field<s32> PitchOffset{456};
    static constexpr Field<s32> YawOffset{460};
    static constexpr Field<s32> RollOffset{464};
    static constexpr Field<s32> CrashCount{468};
    static constexpr Field<s32> Lean{472};
    static constexpr Field<s32> WobbleDirection{476};
    static constexpr Field<u32> DrivingLine{480}; // u32 address
    static constexpr Field<u32> LineIndex{484};
    static constexpr Field<s32> Progress{488};
    static constexpr Field<s32> PreviousSegment{496};
    static constexpr Field<s32> Distance{500};
    static constexpr Field<s32> LateralTarget{504};
    static constexpr Field<s32> Lateral{508};
    static constexpr Field<s32> LaneTimer{516};
    static constexpr Field<s32> LaneCountdown{520};
    static constexpr Field<s32> StartLane{528};
    static constexpr Field<u32> Damage{532}; // u32
    static constexpr Field<s32> NearPlace{536};
    static constexpr Field<s32> LapsDone{540};
    static constexpr Field<s32> LastLapTime{544};
    static constexpr Field<s32> Position{548};
    static constexpr Field<s32> Lap{552};
    static constexpr Field<s32> LapStartTime{556};
    static constexpr Field<s32> Checkpoints{560};
    static constexpr Field<u32> FollowedCar{564}; // u32
    static constexpr Field<u32> CarAhead{568};    // u32
    static constexpr Field<u32> CarBehind{572};   // u32
    static constexpr Field<s32> BestLap{576};
    static constexpr Field<s32> PitPoint{580}; // also the crash camera's orbit angle
    static constexpr Field<s32> SpinHeading{584};
    static constexpr Field<s32> SpinTurn{588};
    static constexpr Field<s16> SpinCountdown{592}; // s16
    static constexpr Field<s16> SpinAtStart{594};   // s16
    static constexpr Field<s32> RoadAlignment{600};
};

// Bits of CarRecord::State.
namespace CarState {
inline constexpr std::uint32_t SlideEvent = 0x40000000;
inline constexpr std::uint32_t SideEventA = 0x20000000;
inline constexpr std::uint32_t SideEventB = 0x10000000;
inline constexpr std::uint32_t CrashEvent = 0x08000000;
inline constexpr std::uint32_t InPitLane = 0x00020000;
inline constexpr std::uint32_t ContactBits = 0x000003C0;
inline constexpr std::uint32_t SpinLeft = 0x00000300; // contact bits read by the spin turn
inline constexpr std::uint32_t WrongWay = 0x00000008;
inline constexpr std::uint32_t Near = 0x00800000;
} // namespace CarState

// Race-wide words (u32 unless noted).
inline constexpr Word<u32> SecondCarPointer{0x0607E948}; // u32 car address
inline constexpr Word<u32> CarCount{0x0607EA98};         // at most 40
inline constexpr Word<u32> SegmentsPerLap{0x0607EA9C};
inline constexpr Word<u32> CourseLineIndexPointer{0x0607EB84};
inline constexpr Word<u32> CourseLinePointer{0x0607EB88};
inline constexpr std::uint32_t CourseLineIndexTable = 0x060D5840; // 4-byte entries
inline constexpr std::uint32_t CourseLineTable = 0x060C6000;      // CourseLineSegment records
inline constexpr Word<u8> PlayerPhysicsCars{0x06078634};   // u8
inline constexpr Word<u8> RecordedRunRaceFlag{0x06078635}; // u8, always 0
inline constexpr Word<u32> RunIndex{0x0607ED88};           // byte offset into RecordedRun
inline constexpr Word<u16> InputSource{0x0607ED8C};        // u16, non-zero: playback
inline constexpr std::uint32_t RecordedRun = 0x0607ED90;   // 8-byte header, then pairs
inline constexpr std::uint32_t RecordedRunLastIndex = 10998;
inline constexpr Word<u8> MirrorFlag{0x06078663};          // u8
inline constexpr Word<u16> SteerLeftMask{0x06063F48};      // u16
inline constexpr Word<u16> SteerRightMask{0x06063F4A};     // u16
inline constexpr Word<s32> TransmissionChoice{0x0607EAB8}; // 0 automatic, 1 manual
inline constexpr Word<u32> CarChoice{0x06078868};
inline constexpr Word<u16> ControllerChoice{0x06063F42};   // u16, non-zero: analog
inline constexpr Word<u16> ControllerKindCopy{0x06063F44}; // u16
inline constexpr Word<u32> PhysicsPhase{0x0607EAE4};
inline constexpr Word<u32> RollingStart{0x0607EAD0};
inline constexpr Word<u8> DemoDrivingVariant{0x06083261}; // u8
inline constexpr Word<u8> AlternateVehicle{0x06083255};   // u8
inline constexpr Word<u32> ViewedCarCell{0x060786B8};
inline constexpr Word<u32> RescueSteps{0x060786BC};
inline constexpr Word<u32> RescueDeltaX{0x060786C0};
inline constexpr Word<u32> RescueDeltaZ{0x060786C4};
inline constexpr Word<s16> RescueTurn{0x060786C8}; // s16
inline constexpr Word<u32> OffRoadCounter{0x0605A228};
inline constexpr Word<u32> PitFlag{0x0605A1C4};
inline constexpr Word<u8> PitEntryLatch{0x06083260}; // u8
inline constexpr Word<u32> PitLaneTimer{0x0607EAC8};
inline constexpr Word<u32> LapsToRun{0x06063F28};
inline constexpr Word<u32> RaceTime{0x0607EBD0};              // RaceClock
inline constexpr Table<u32> DrivingLineTable{0x06085FD0};     // u32 point address per line
inline constexpr Word<u8> ButtonPage{0x0605D240};             // u8
inline constexpr Word<s32> ModeIndex{0x0605AD00};
inline constexpr Word<s32> DifficultyOption{0x0605AD04};
inline constexpr Word<u8> ForcedLevelFlag{0x06086030};
inline constexpr Word<u32> CarAheadCopy{0x06083264};             // u32
inline constexpr Word<u32> CarBehindCopy{0x06083268};            // u32
inline constexpr Table<u32> RaceOrderByDistance{0x0607E94C};     // 40 u32 car addresses
inline constexpr Table<u32> RaceOrderByProgress{0x0607E9EC};     // 40 u32
inline constexpr Table<u32> RaceOrderWords{0x0607EA8C};          // 3 u32
inline constexpr Table<u16> WheelEffectCounters{0x0605DF4E};     // 4 u16
// CarSoundState: ten bytes, also cleared as five u16; byte 9 is the engine state byte.
inline constexpr Table<u8> CarSoundState{0x0602FD98};
inline constexpr Word<u8> CarSoundEngineByte{0x0602FDA1}; // u8

// SteerTarget: 20 bytes for the car being updated.
inline constexpr std::uint32_t SteerTargetAddress = 0x06078680;
struct SteerTarget {
    static constexpr std::uint32_t Size = 20;
    static constexpr Field<s32> X{0};          // s32
    static constexpr Field<s32> Y{4};          // s32
    static constexpr Field<s32> Z{8};          // s32
    static constexpr Field<s16> Pitch{12};     // s16
    static constexpr Field<s16> Direction{14}; // s16
    static constexpr Field<s16> Roll{16};      // s16
    static constexpr Field<s16> YawOffset{18}; // s16
};

// CourseLineSegment: 128 bytes per segment, eight lateral points of 16 bytes.
struct CourseLineSegment {
    static constexpr std::uint32_t Size = 128;
    static constexpr std::uint32_t PointSize = 16;
    static constexpr std::uint32_t Points = 8;
    static constexpr Field<s32> X{0};           // s32, within a point
    static constexpr Field<s32> Z{4};           // s32
    static constexpr Field<s16> Pitch{8};       // s16
    static constexpr Field<s16> QuarterYaw{10}; // s16 road direction / 4
    static constexpr Field<s16> Roll{12};       // s16
};

// DrivingLinePoint: 24 bytes; a line has SegmentsPerLap + 1 points.
struct DrivingLinePoint {
    static constexpr std::uint32_t Size = 24;
    static constexpr Field<s32> X{0};                 // s32
    static constexpr Field<s32> Z{4};                 // s32
    static constexpr Field<s32> SpeedFactor{8};       // s32 16.16
    static constexpr Field<s16> Pitch{12};            // s16
    static constexpr Field<s16> QuarterDirection{14}; // s16
    static constexpr Field<s16> Roll{16};             // s16
    static constexpr Field<s16> YawOffset{18};        // s16
    static constexpr Field<s16> LateralTarget{20};    // s16 0..2048
    static constexpr Field<u16> LineIndex{22};        // u16 course-line index
};

// WheelContact records: the four height points and the four contact points.
inline constexpr std::uint32_t HeightPoints = 0x06063E4C;  // 4 records, 20 bytes apart
inline constexpr std::uint32_t ContactPoints = 0x06063E9C; // wheels of +288, +292, +296, +300
inline constexpr std::uint32_t WheelContactSize = 20;

// Camera words that the race start sets (CameraState).
// TimeCells (the HUD's time string) spans 0x06063E14..0x06063E1C: its last byte is the
// first byte of the camera-mode word.
inline constexpr std::uint32_t TimeCells = 0x06063E14;
inline constexpr std::uint32_t TimeCellsSize = 9;
inline constexpr Word<u32> CameraMode{0x06063E1C};
inline constexpr Word<u32> CameraTargetMode{0x06063E20};
inline constexpr Word<s32> CameraDistance{0x06063E24};
inline constexpr Word<s32> CameraParamA{0x06063E28};
inline constexpr Word<s32> CameraParamB{0x06063E2C};
inline constexpr Word<s32> CameraHeight{0x06063E30};
inline constexpr Word<s32> CameraPitchOffset{0x06063E34};
inline constexpr Word<u32> CameraPitch{0x06063EEC};
inline constexpr Word<u32> CameraYaw{0x06063EF0};
inline constexpr Word<u32> CameraRoll{0x06063EF4};
inline constexpr Word<s32> CameraWordF10{0x06063F10};
inline constexpr Word<u32> CameraWordF14{0x06063F14};
inline constexpr Word<u32> CameraStartFlag{0x06059F30};

// Race camera (CameraState and the words it reads); CameraParamA is the scroll of
// background screen 0, CameraParamB the scroll base of screen 1, CameraStartFlag the
// outside-view word (0 while the camera is in view 0, or in view 1 bound for 0 or 1).
inline constexpr Table<s32> FocusPoint{0x06063DF8};          // s32 x3: x, y, z
inline constexpr Word<s32> CameraTargetDistance{0x06063F4C}; // s32 16.16
inline constexpr Table<s32> ViewDistances{0x060446B8};       // s32 per view (game data)
inline constexpr Word<s32> CarDrawCosine{0x06078668};        // s32 -(cos(yaw - heading) >> 7)
inline constexpr Table<s32> ScrollShakes{0x0605BDCC};        // s32, read at 4 x (anim & 0xC)
inline constexpr Word<u16> CameraAnimation{0x06063F46};      // u16
inline constexpr Word<u32> PitState{0x06082A30};             // u32, non-zero during a stop
inline constexpr Word<s32> PitCameraOffsetX{0x06082A70};     // s32
inline constexpr Word<s32> PitCameraOffsetZ{0x06082A78};     // s32
inline constexpr std::uint32_t CameraCrashNear = 0x6666;     // near limits during a crash

// Key-framed camera paths: the current CameraKey and the key-frame counter.
// Course drawing by CourseGrid cell: per course c the list bases and vertex lists at
// 8c, the course header (list-1 counts, list-1 pointers, list-2 counts, list-2 pointers)
// at 16c, and the 16 direction windows of 11 x 11 s16 cell offsets.
inline constexpr Table<u32, 8> CourseListBase1{0x06062230}; // u32 by course
inline constexpr Table<u32, 8> CourseListBase2{0x06062234};
inline constexpr Table<u32, 8> CourseVertices1{0x06062248}; // u32 address by course
inline constexpr Table<u32, 8> CourseVertices2{0x0606224C};
inline constexpr std::uint32_t CourseCellHeaders = 0x06062260;
// CourseCellHeader: per course; list l's count table (s16 per cell) and pointer table (u32
// per cell) addresses.
struct CourseCellHeader {
    static constexpr std::uint32_t Size = 16;
    static constexpr FieldTable<u32, 8> Counts{0};   // u32 address, by list
    static constexpr FieldTable<u32, 8> Pointers{4}; // u32 address, by list
};
// Plain: the windows start at a byte offset taken from game data (CourseWindowOffset).
inline constexpr std::uint32_t CourseWindows = 0x002F0000;
inline constexpr Word<s16> CourseWindowOffset{0x06006DAC}; // s16 added to CourseWindows
inline constexpr std::uint32_t CourseWindowSize = 242;
inline constexpr Word<u16> CourseTextureBank{0x06089E96}; // u16, bank in the low byte
inline constexpr std::uint32_t SecondSortLimit = 1600;    // the second half's entries end here
// World step.
inline constexpr Word<u8> RivalCountRamp{0x0605A1DD};      // u8
inline constexpr Word<u16> SecondFirstCar{0x06078664};     // u16
inline constexpr Word<u32> SecondJob{0x06063574};          // u32 SH-2 address, 0 none
inline constexpr Word<u32> SecondJobWordIn{0x06059F40};    // u32
inline constexpr Word<u32> SecondJobWordOut{0x06059F4C};   // u32
inline constexpr Word<u8> PitViewKind{0x06082A26};         // u8
inline constexpr Word<u32> AlternateAnimation{0x0607EB8C}; // u32 record address
inline constexpr Word<u32> CameraKeyAddress{0x06063E04};   // u32
inline constexpr Word<u16> CameraKeyFrame{0x06063E08};     // u16
struct CameraKey {
    static constexpr std::uint32_t Size = 32;
    static constexpr Field<s16> Time{0};     // s16: 0 restarts the counter, -1 a jump
    static constexpr Field<u8> EyeCar{2};    // u8 CarTable index, 255 = world
    static constexpr Field<u8> TargetCar{3}; // u8
    static constexpr Field<u32> JumpTo{4};   // u32 key address of a jump mark
    static constexpr Field<s32> Eye{8};      // s32 x3
    static constexpr Field<s32> Target{20};  // s32 x3
};

// Pad words and the button map.
// Port 1 of PadBlock: held and newly pressed bits, the analog steering word, the kind.
inline constexpr Word<u16> PadHeldWord{frame::PadBlock + frame::PadHeld};
inline constexpr Word<u16> PadPressedWord{frame::PadBlock + frame::PadNew};
inline constexpr Word<u16> PadAnalogWord{frame::PadBlock + frame::PadSteering};
inline constexpr Word<u16> PadKindWord{frame::PadBlock + frame::PadKind};
inline constexpr Word<u16> ShiftUpMask{0x06081888};   // u16
inline constexpr Word<s16> ShiftDownMask{0x0608188A}; // s16, >= 1: sequential shifting
inline constexpr Word<u16> AccelerateMask{0x0608188C}; // u16
inline constexpr Word<u16> BrakeMask{0x0608188E};      // u16
inline constexpr Table<u16> GearMasks{0x06081890};     // 4 u16: gears 0..3

// Game tables of the drivetrain and tyres (read where the game put them).
inline constexpr Table<s32> DownshiftRpm{0x0604779C};  // s32 per gear
inline constexpr Table<s32> UpshiftRpm{0x060477AC};    // s32 per gear
inline constexpr Table<s32> GearRatios{0x060477BC};    // s32 16.16 per gear
inline constexpr Table<s32> AutoRpmRatios{0x060477CC}; // s32 16.16, gears 0..2 (DragTerms follow)
inline constexpr Table<s32> DragTerms{0x060477D8};     // s32 x5
// EngineStepBound: per gear, 8 bytes apart.
inline constexpr std::uint32_t EngineStepBounds = 0x0602F3CC;
struct EngineStepBound {
    static constexpr std::uint32_t Size = 8;
    static constexpr Field<s32> Lower{0}; // s32
    static constexpr Field<s32> Upper{4}; // s32
};
inline constexpr Table<s32> ResponseCurve{0x06045AEC};     // s32 x256
inline constexpr Table<s32> RollingResistance{0x060454CC}; // s32 by display speed
inline constexpr Table<s32> SurfaceResistance{0x0604679C}; // s32, two halves of 512
inline constexpr Table<u16> TractionLimits{0x0602E938};    // u16, entry 4 model + gear
inline constexpr Table<u32> PhysicsPhaseTable{0x0602ED0C}; // u32 SH-2 address per phase
inline constexpr std::uint32_t PhysicsSetUp = 0x0602ED18;  // SH-2 addresses of the two phases
inline constexpr std::uint32_t PhysicsRunning = 0x0602EEAC;
inline constexpr Table<s32> SpinDecay{0x0602E8B8};         // s32 16.16 by spin countdown
inline constexpr Table<u16> SlideGainsDigital{0x0602EE20}; // u16 front, rear per model
inline constexpr Table<u16> SlideGainsAnalog{0x0602EE58};
inline constexpr Table<s8> ModelSlideBytes{0x0602EE90}; // s8 front, rear per model
inline constexpr Table<u32> TorqueCurves{0x0602EDE8};   // u32 address per model

// Start grid: start records, speed levels and per-course offsets.
struct StartRecord {
    static constexpr std::uint32_t Size = 12;
    static constexpr Field<s32> TopSpeed{0}; // s32 16.16
    static constexpr Field<u16> Line{4};     // u16 driving-line number
    static constexpr Field<u16> Segment{6};  // u16
    static constexpr Field<u16> Lane{8};     // u16
};
inline constexpr std::uint32_t StartRecords = 0x06047DE4;
inline constexpr Table<s32> SpeedLevels{0x06047D8C};         // s32 16.16
inline constexpr Table<u8> LevelOffsets{0x06047DD0};         // u8 at 5 course + difficulty
inline constexpr Table<u8> ForcedLevels{0x06047DDF};         // u8 per course
inline constexpr Table<u16> StartSegmentOffsets{0x0605A220}; // u16 per course

// ---- Computer cars: targets, lane choice, speed and body ----
namespace CarState {
inline constexpr std::uint32_t NearOrMiddle = 0x00C00000;  // near or middle detail
inline constexpr std::uint32_t AnyDetail = 0x00E00000;     // any level of detail: drawn
inline constexpr std::uint32_t AheadOfViewed = 0x01000000; // one or two segments ahead
inline constexpr std::uint32_t BesideViewed = 0x02000000;  // same segment or one behind
} // namespace CarState
inline constexpr Word<u32> LineTargetCount{0x0607EBDC};        // cars on a course-line target
inline constexpr Table<s16> SegmentSpeedTable{0x0605A156};     // s16 per segment (69..98)
inline constexpr Word<u16> CarScriptState{0x06087804};         // u16
inline constexpr Table<s32> DriveTermTable{0x060477EC};        // s32 by display speed
inline constexpr std::int32_t LateralMax = 2048;

// ---- Race order, laps, checkpoints and level of detail ----
namespace CarState {
inline constexpr std::uint32_t PassEvent = 0x00000400; // a line or checkpoint passed
inline constexpr std::uint32_t Middle = 0x00400000;
inline constexpr std::uint32_t Far = 0x00200000;
} // namespace CarState
inline constexpr Word<u32> RingTailSegment{0x060786B4};
inline constexpr Word<u32> CheckpointTablePointer{0x06063F3C}; // entry: count, list address
inline constexpr Word<u32> CheckpointFullMask{0x06063F18};
inline constexpr Word<u32> CheckpointPassed{0x06063F1C};
inline constexpr Word<u32> LapMarker{0x06063F20};
inline constexpr Word<u32> LapsCounted{0x06063F24};
inline constexpr Word<u8> ReverseLapFlag{0x0605DE3C}; // u8
inline constexpr Word<u32> WrongWayAtCheckpoint{0x060786AC};
inline constexpr Word<u32> RaceFinished{0x0607EBF4}; // 3: finished; lap times after it
inline constexpr Word<u32> LapDisplayTimer{0x0607EAC0};
inline constexpr Word<u32> ExtensionDisplayTimer{0x0607EABC};
inline constexpr Word<u32> TimeLeft{0x0607EAAC};
inline constexpr Word<u32> TimeExtension{0x0607EAA0};
inline constexpr Word<s32> TicksSinceTiming{0x0607869C}; // s32
inline constexpr Word<s32> CrossingTime{0x060786B0};     // s32 hundredths
inline constexpr Word<s32> RaceTotal{0x060786A4};        // s32
inline constexpr Word<s32> SectionTime{0x060786A0};      // s32
inline constexpr Word<s32> PreviousCrossingTime{0x0605A21C};
inline constexpr Word<u16> WrongWayBlink{0x06078698};   // u16
inline constexpr Word<u16> WrongWayWarning{0x0607869A}; // u16, 1 active
inline constexpr Word<u32> WrongWayVoiceCount{0x060786A8};
inline constexpr Word<u32> MessageVariant{0x06078644};     // 1: the second texts and voice
inline constexpr Word<u16> VoiceCueTimer{0x06086054};      // u16
// The two wrong-way messages: GraphicTable entries 21 (second texts) and 23.
inline constexpr std::uint32_t WrongWayTextA = 0x060637F8;
inline constexpr std::uint32_t WrongWayTextB = 0x06063808;
struct WrongWayText {
    static constexpr Field<u32> Block{0}; // u32 block address
    static constexpr Field<u32> Cell{4};  // u32 cell number
};
inline constexpr std::uint32_t BlankText = 0x0605ACE8;

// ---- Car-to-car collision ----
inline constexpr Table<s32> CarRadiusTable{0x0605BCC8};     // 64 s32 radii by bearing
inline constexpr std::int32_t CrashSpeedGap = 0x1638E;      // computer cars: a hard hit
inline constexpr std::int32_t ContactDistance = 0x4B333;    // octagonal distance of a test
// Race HUD fields.
inline constexpr Word<s32> BeepPeriod{0x06063E0C};          // s32, low-time beep
inline constexpr Word<s32> BeepCountdown{0x06063E10};       // s32
inline constexpr Table<s32> LapTimes{0x0607EBF8};           // s32 per lap, 1/100 s
inline constexpr std::uint32_t HudCompactText = 0x0605ACDF; // texts of the game's data
inline constexpr std::uint32_t HudBlankText = 0x0605ACDD;
inline constexpr std::uint32_t HudLapFlashErase = 0x0605ACE5;
inline constexpr std::uint32_t HudBeepText = 0x0605ACF3;

// Car sounds: the bytes of CarSoundState after the three contact countdowns, and the
// game's cue tables (a CueList per course into the entries).
inline constexpr Word<u8> WallCountdownFirst{0x0602FD9B};  // u8, contact points 0, 2
inline constexpr Word<u8> WallCountdownSecond{0x0602FD9C}; // u8, contact points 1, 3
inline constexpr Word<u8> StartAreaFlag{0x0602FD9D};       // u8, course 0
inline constexpr Word<s8> StartAreaRepeat{0x0602FD9E};     // s8
inline constexpr Word<u8> BrakeSqueal{0x0602FD9F};         // u8 countdown
inline constexpr Word<u8> LevelCueHold{0x0602FDA0};        // u8
inline constexpr Table<u32> CueWords{0x0602FD30};          // u32 per cue kind
struct CueList {
    static constexpr std::uint32_t Size = 4;
    static constexpr Field<s16> Count{0};  // s16
    static constexpr Field<s16> Offset{2}; // s16 byte offset into the entries
};
struct LocationRange {
    static constexpr std::uint32_t Size = 4;
    static constexpr Field<s16> First{0}; // s16 segment
    static constexpr Field<s16> Last{2};  // s16 segment
};
struct SegmentCue {
    static constexpr std::uint32_t Size = 4;
    static constexpr Field<s16> Segment{0}; // s16
    static constexpr Field<s16> Kind{2};    // s16
};
inline constexpr std::uint32_t LocationRanges = 0x0602FD3C;       // CueList per course
inline constexpr std::uint32_t LocationRangeEntries = 0x0602FD48; // LocationRange records
inline constexpr std::uint32_t SegmentCues = 0x0602FD54;          // CueList per course
inline constexpr std::uint32_t SegmentCueEntries = 0x0602FD60;    // SegmentCue records

// Course map HUD: two MapMarker records, the map sprite entry, the radar picture and the
// game's map data per course.
struct MapMarker {
    static constexpr Field<s32> X{0};             // s32 16.16
    static constexpr Field<s32> Y{4};             // s32
    static constexpr Field<s32> Angle{8};         // s32
    static constexpr Field<u16> FirstTexture{12}; // u16
    static constexpr Field<s16> HalfSize{14};     // s16
};
inline constexpr std::uint32_t RivalMarker = 0x0606298C;
inline constexpr std::uint32_t ViewedMarker = 0x0606299C;
inline constexpr std::uint32_t MapSpriteEntry = 0x06062970; // a PolygonSortEntry
// 72 x 56 pixels, 4 bits: plotted by the nibble, copied out by the halfword.
inline constexpr std::uint32_t RadarImage = 0x060629AC;
inline constexpr std::uint32_t RadarImageSize = 2016;
inline constexpr std::uint32_t RadarBackground = 0x060430CE;
inline constexpr Table<u8> RadarMarks{0x0603390C}; // u8: 16 x 6 rows x 4 bytes of pixel pairs
// Six pairs of bytes, 4 apart (the colour bytes of the map's sprite entries).
struct RadarColourPair {
    static constexpr std::uint32_t Size = 4;
    static constexpr Field<u8> First{0};  // u8
    static constexpr Field<u8> Second{1}; // u8
};
inline constexpr std::uint32_t RadarColourPairs = 0x06062D95;
inline constexpr Word<u32> RadarColoursSelectHolder{0x06033868}; // u32 address of a word
inline constexpr Table<u8> RadarColoursOn{0x060338E8};           // 6 x 2 u8
inline constexpr Table<u8> RadarColoursOff{0x060338DC};          // 6 x 2 u8
struct RadarRestoreArea {
    static constexpr std::uint32_t Size = 4;
    static constexpr Field<s16> Offset{0}; // s16 byte offset into the image
    static constexpr Field<s16> Count{2};  // s16 bytes
};
inline constexpr std::uint32_t RadarRestoreAreas = 0x060338F4; // 6 RadarRestoreArea
inline constexpr std::uint32_t RadarVram = 0x25E03700;
inline constexpr std::uint32_t CourseMapDescriptors = 0x06033894; // 16 bytes per course
inline constexpr Table<u32> MapRotations{0x0603363C};             // u32 per course
inline constexpr Table<u32> MapAngleBases{0x06033630};            // u32 per course
inline constexpr Table<s16> MapOutlines{0x060338C4};              // s16 x, y, w, h per course
struct MapDirection {
    static constexpr std::uint32_t Size = 2;
    static constexpr Field<s8> TextureOffset{0}; // s8, added to the first texture
    static constexpr Field<s8> Quarter{1};       // s8 corner order 0..3
};
inline constexpr std::uint32_t MapDirections = 0x06033A8C;        // 16 MapDirection
inline constexpr std::uint32_t MapQuarterCases = 0x0603380C;      // jump table of the corner orders
inline constexpr Word<u32> MapSpriteBank{0x0605B734};             // u32, bank byte = >> 6
inline constexpr Word<s32> RadarSine{0x0606318C};
inline constexpr Word<s32> RadarCosine{0x06063190};

// Course extras: the course-0 reel machine and the course-1 animations (u16 unless noted).
inline constexpr Word<u32> ReelRotorAngle{0x06085FAC};   // u32, -819 a tick
inline constexpr Word<u32> ReelRatchetAngle{0x06085FBC}; // u32, +819 a tick, -7371 each 11th
inline constexpr Word<u16> ReelTicks{0x0605BE18};        // 0..10, bit 2 the lamp colour
inline constexpr Word<u16> ReelSign{0x0605BE1A};         // sign index 0..2
inline constexpr Word<u16> ReelC{0x0605BE20};            // the three reels, 1..48
inline constexpr Word<u16> ReelB{0x0605BE22};
inline constexpr Word<u16> ReelA{0x0605BE24};     // stopped first
inline constexpr Word<u16> ReelStops{0x0605BE26}; // 0..3 reels stopped
inline constexpr Word<u16> ReelBonusGiven{0x0605BE28};
inline constexpr Word<u16> ReelButtonHeld{0x0605BE2A};
inline constexpr Word<u8> ReelPairAnnounced{0x06085FCC};         // u8
inline constexpr Table<u32> ReelRotorPlace{0x06048128};          // 3 x u32: x, y, z
inline constexpr Table<u32> ReelRatchetPlace{0x06048134};        // 3 x u32
inline constexpr std::uint32_t ReelRotorVertices = 0x00237D88;   // 8
inline constexpr std::uint32_t ReelRotorModel = 0x00237DE8;      // 6 polygons
inline constexpr std::uint32_t ReelRatchetVertices = 0x00237E78; // 4
inline constexpr std::uint32_t ReelRatchetModel = 0x00237EA8;    // 1 polygon
inline constexpr std::uint32_t ReelLampVertices = 0x00237EC0;    // 4
inline constexpr std::uint32_t ReelLampModel = 0x00237EF0;       // 1 polygon
inline constexpr Table<u32> ReelSignVertexLists{0x06062290};     // u32 per sign
inline constexpr Table<u32> ReelSignModels{0x0606229C};          // u32 per sign
inline constexpr Table<u32> ReelSignPolygons{0x060622A8};        // u32 per sign
inline constexpr Table<u32> ReelSignVertices{0x060622B4};        // u32 per sign
inline constexpr Table<u16> ReelTextureNumbers{0x06069A06};      // 3 x u16 entry numbers
inline constexpr Word<u16> ExtrasLampBank{0x06089E9A};           // u16
inline constexpr Word<u16> ExtrasAnimation{0x0605BE2C}; // texture steps 0..6, courses 1 and 2
inline constexpr Word<u16> Course1Ticks{0x0605BE2E};
inline constexpr Word<u32> Course1EvenAngle{0x0605BE10};   // u32
inline constexpr Word<u32> Course1OddAngle{0x0605BE14};    // u32
inline constexpr Word<u16> Course1Region{0x0605BE38};      // 4 in segments 75..87
inline constexpr Word<u16> Course1AnimatedA{0x06069B7E};   // u16 entry numbers
inline constexpr Word<u16> Course1AnimatedB{0x06069B96};
inline constexpr Word<u16> Course1TwoFrame{0x06069BA4};
inline constexpr Table<u32> Course1Locations{0x06089E28};        // u32 VRAM locations, 0x28..0x40
inline constexpr Table<u32, 12> Course1RingPlaces{0x06048078};   // 14 x {u32 x, y, z}, x
inline constexpr std::uint32_t Course1RingVertices = 0x00288734; // 12
inline constexpr std::uint32_t Course1RingModel = 0x002887C4;    // 3 polygons
// Per-course scenery: the knockable trackside objects, their kinds' models and the shared
// flight table, filled at every race reset.
struct SceneryObject {
    static constexpr std::uint32_t Size = 24;
    static constexpr Field<s32> X{0};          // s32 16.16
    static constexpr Field<s32> Y{4};          // s32, 0: stands on the ground under x, z
    static constexpr Field<s32> Z{8};          // s32, the course record's z negated
    static constexpr Field<s32> VelocityX{12}; // s32 per flight step, subtracted from x
    static constexpr Field<s32> VelocityZ{16}; // s32 per flight step, added to z
    static constexpr Field<u16> AngleX{20};    // u16
    static constexpr Field<u16> AngleY{22};    // u16 heading
};
inline constexpr std::uint32_t SceneryObjectList = 0x060897D0; // 35 SceneryObject
inline constexpr Word<u32> SceneryObjectCount{0x06089E24};     // u32
// Four u32 per object, by its place in the list.
inline constexpr Table<u32> SceneryKind{0x060895A0};       // 0..6
inline constexpr Table<u32> SceneryState{0x0608962C};      // 0 standing, 1 flying
inline constexpr Table<u32> SceneryFlightStep{0x060896B8}; // next flight step
inline constexpr Table<u32> SceneryLift{0x06089744};       // 16.16 factor of the arc height
// SceneryKindModels: one u32 per kind 0..6 in each.
inline constexpr Table<u32> SceneryVertexLists{0x06089D98};
inline constexpr Table<u32> SceneryVertexCounts{0x06089DB4};
inline constexpr Table<u32> SceneryPolygonLists{0x06089DD0};
inline constexpr Table<u32> SceneryPolygonCounts{0x06089DEC};
inline constexpr Table<u32> SceneryLaunchScales{0x06089E08};     // 16.16
inline constexpr Table<u32> SceneryHitRadius{0x06050788};        // u32 16.16 per kind (game data)
// SceneryFlightTable: 80 entries; kinds 3 and 4 fly along the second part (40..79).
inline constexpr std::uint32_t SceneryFlightTable = 0x06089B18;
inline constexpr std::uint32_t SceneryFlightTableHigh = 0x06089C58;
struct SceneryFlightEntry {
    static constexpr std::uint32_t Size = 8;
    static constexpr Field<s32> Height{0}; // s32 16.16 arc height
    static constexpr Field<s16> SpinX{4};  // s16
    static constexpr Field<s16> SpinY{6};  // s16
};
// Bank word of the course models (bank 54), drawn with the scenery and course objects.
inline constexpr Word<u16> CourseModelBank{0x06089E98}; // u16
// Course-1 region palette swap.
inline constexpr Word<u16> RegionPaletteFlags{0x0608959C}; // u16: 1 inside, 2 swap pending
inline constexpr std::uint32_t RegionColours = 0x0604D408; // 512 bytes; shaded at +0x200
inline constexpr std::uint32_t RegionColoursShaded = 0x0604D608;
inline constexpr std::uint32_t RegionCourseColours = 0x0604D808; // 6080 bytes
inline constexpr std::uint32_t RegionCourseColoursShaded = 0x0604EFC8;
inline constexpr Table<u32> RegionCarColours{0x0605D05C};       // u32 block address per car
inline constexpr Table<u32> RegionCarColoursShaded{0x0605D084}; // u32 block address per car
// u32 per transmission; the shaded ones two entries on.
inline constexpr Table<u32> RegionAlternateColours{0x0605D0AC};
inline constexpr Table<u8> AlternateColourSlots{0x060448B5}; // u8 per course (game data)
inline constexpr Word<u16> AlternateColourSlot{0x0607886C};  // u16
inline constexpr Word<u8> RecordedRunCar{0x0607ED91};        // u8, RecordedRun + 1

// ModelTableSet entries drawn on the main stack: the per-course models (CourseModels, 7
// entries a course) and the common objects-B models (3 entries).
inline constexpr std::uint32_t ObjectModelPolygonLists = 0x06063514;
inline constexpr std::uint32_t ObjectModelVertexLists = 0x06063520;
inline constexpr std::uint32_t ObjectModelPolygonCounts = 0x0606352C;
inline constexpr std::uint32_t ObjectModelVertexCounts = 0x06063538;

// Course-side animated objects of course 2.
struct CourseObject {
    static constexpr std::uint32_t Size = 44;
    static constexpr Field<u8> Index{0};        // u8
    static constexpr Field<u8> Kind{1};         // u8
    static constexpr Field<u16> Angle{2};       // u16
    static constexpr Field<s32> X{4};           // s32
    static constexpr Field<s32> Y{8};           // s32
    static constexpr Field<s32> Z{12};          // s32
    static constexpr Field<u8> TickCounter{16}; // u8
    static constexpr Field<s8> Frame{17};       // s8 model index
    static constexpr Field<s16> Step{18};       // s16 per tick
    static constexpr Field<s32> BaseX{20};      // s32
    static constexpr Field<s32> BaseY{24};
    static constexpr Field<s32> BaseZ{28};
    static constexpr Field<s32> Radius{32};
    static constexpr Field<s16> Tilt{36};     // s16
    static constexpr Field<u8> Mode{38};      // u8: 0 normal, 1 start running off, 2 running
    static constexpr Field<s32> RunSpeed{40}; // s32
};
inline constexpr std::uint32_t CourseObjects = 0x06082A7C;
inline constexpr std::uint32_t CourseObjectCount = 45;
// CourseObjectStart records of the game's data.
struct CourseObjectStart {
    static constexpr std::uint32_t Size = 14;
    static constexpr Field<s16> BaseX{0};  // s16 whole units
    static constexpr Field<s16> BaseY{2};  // s16
    static constexpr Field<s16> BaseZ{4};  // s16
    static constexpr Field<s16> Radius{6}; // s16
    static constexpr Field<u16> Angle{8};  // u16
    static constexpr Field<s16> Step{10};  // s16
    static constexpr Field<s8> Tilt{12};   // s8
    static constexpr Field<u8> Kind{13};   // u8
};
inline constexpr std::uint32_t CourseObjectStarts = 0x060631BC;
inline constexpr Table<s8> CourseObjectTicksPerFrame{0x060631B3};      // s8 per kind
inline constexpr Table<s8> CourseObjectFrameCounts{0x060631B7};        // s8 per kind
inline constexpr Word<u32> CourseObjectTimer{0x06083250};              // u32, at most 3780
inline constexpr Word<u8> CourseObjectTimerByte{0x06083254};           // u8, cleared with it
// Scratch of the ground look-ups and the closeness test.
inline constexpr Word<s32> CourseObjectPoint{0x06083238};   // s32 x, y, z
inline constexpr Word<u16> CourseObjectPolygon{0x06083244}; // u16
inline constexpr Word<s32> CourseObjectSquareX{0x06083248}; // s32
// SpeedAnimRecord: the alternate vehicle's speed-driven animation.
struct SpeedAnimRecord {
    static constexpr std::uint32_t Size = 20;
    static constexpr Field<s8> Attachment{0}; // 3 bytes each: s8 model, u8 shown, u8 counter
    static constexpr std::uint32_t AttachmentSize = 3;
    static constexpr Field<u8> Number{6};          // u8
    static constexpr Field<s32> Phase{8};          // s32, below 0x60000
    static constexpr Field<s32> Frame{12};         // s32 0..5
    static constexpr Field<s32> PreviousFrame{16}; // s32
};
inline constexpr std::uint32_t SpeedAnimRecords = 0x0607EB94;
inline constexpr Table<u32> SpeedAnimHolders{0x060631AC}; // u32 address of a holder word, x2
// Race reset and scene load: the race words the reset clears besides those named above,
// and the command-table addresses the scene load keeps.
inline constexpr Word<u32> RaceWordE8{0x0607EAE8};
inline constexpr Word<u32> RaceWordEC{0x0607EAEC};
// Addresses of ZRA1 colour-table entries (command-table base + 8 x colour base + offset),
// stored by the scene load for the select screens.
inline constexpr Word<u32> SlotBColours{0x06078880};        // + 256, slot B's car
inline constexpr Word<u32> SlotAColours{0x06078884};        // + 64, slot A's car
inline constexpr Table<u32> PictureColours{0x06078888};     // 3 x u32: + 960, + 992, + 1024

// Pit stop: the state machine, the camera steps and the brake dip, and the game's
// per-course pit data (u32 per course).
inline constexpr Word<u32> PitApproachCounter{0x06082A2C}; // ticks since the entry
inline constexpr Word<u32> PitSavedMode{0x06082A34};       // camera mode at the entry
inline constexpr Word<u32> PitStepIndex{0x06082A38};
inline constexpr Word<u32> PitStepFlags{0x06082A3C};
inline constexpr Word<u32> PitStepTicks{0x06082A40};
inline constexpr Word<s32> PitTargetPitch{0x06082A44};
inline constexpr Word<s32> PitTargetYaw{0x06082A48};
inline constexpr Word<s32> PitTargetDistance{0x06082A50};
inline constexpr Word<s32> PitTargetEyeX{0x06082A54};
inline constexpr Word<s32> PitTargetEyeZ{0x06082A58};
inline constexpr Word<s32> PitStepPitch{0x06082A5C};
inline constexpr Word<s32> PitStepYaw{0x06082A60};
inline constexpr Word<s32> PitStepDistance{0x06082A68};
inline constexpr Word<s32> PitStepEyeX{0x06082A6C};
inline constexpr Word<s32> PitStepEyeZ{0x06082A74};
inline constexpr Word<s32> MessageBlinkCounter{0x060788FC};
inline constexpr Word<s32> BrakeDip{0x06083258};         // s32, read by the car drawing
inline constexpr Word<u32> BrakeDipTimer{0x0608325C};    // 16 ticks
inline constexpr Table<u32> PitHandlerTable{0x0602DC44}; // u32 SH-2 address per state
inline constexpr Table<s32> PitYaws{0x0602ECAC};         // s32 camera yaw per course
inline constexpr Table<u32> PitCameraSteps{0x0602ECBC};  // u32 list address per course
inline constexpr Table<u32> PitTargets{0x0602E8AC};      // u32 list address per course
inline constexpr Table<s32> BrakeDipValues{0x0602EC54};  // s32 at 4 x timer (1..16)
// PitCameraStep: 32 bytes; flags -1 ends a list.
struct PitCameraStep {
    static constexpr std::uint32_t Size = 32;
    static constexpr std::uint32_t Flags = 0; // PitStepBit
    static constexpr std::uint32_t Ticks = 4;
    static constexpr std::uint32_t EyeX = 8;
    static constexpr std::uint32_t EyeZ = 12;
    static constexpr std::uint32_t Pitch = 16;
    static constexpr std::uint32_t Yaw = 20;
    static constexpr std::uint32_t Distance = 24;
};
namespace PitStepBit {
inline constexpr std::uint32_t EyeX = 0x10;
inline constexpr std::uint32_t EyeZ = 0x08;
inline constexpr std::uint32_t Pitch = 0x04;
inline constexpr std::uint32_t Yaw = 0x02;
inline constexpr std::uint32_t Distance = 0x01;
} // namespace PitStepBit
// PitTarget: 16 bytes; seven per course.
struct PitTarget {
    static constexpr std::uint32_t Size = 16;
    static constexpr std::uint32_t X = 0;
    static constexpr std::uint32_t Z = 4;
    static constexpr std::uint32_t Speed = 8;
};
inline constexpr std::uint32_t PitTargetCount = 7;

// Animated figures: FigureRecord, FigureCommand and the shared words.
inline constexpr Word<u32> FigureScriptCounter{0x06082A20}; // ticks since the restart
inline constexpr Word<u8> FigureCounting{0x06082A24};       // u8, 255 while the car stands
inline constexpr Word<u8> FigureFlags{0x06082A25};          // u8 (FigureFlag)
inline constexpr Word<s32> CarLift{0x06082A28};             // s32 16.16
namespace FigureFlag {
inline constexpr std::uint32_t Lift = 0x01;
inline constexpr std::uint32_t Service = 0x02;
inline constexpr std::uint32_t Finished = 0x04;
} // namespace FigureFlag
inline constexpr std::uint32_t FigureCount = 6;
inline constexpr Table<u32> FigureList{0x060623B0};              // u32 FigureRecord address each
inline constexpr Table<s32> FigureJointOffsets{0x060623C8};      // s32 x3 per joint
inline constexpr Table<u32> FigurePartModels{0x06062464};        // u32 address of 13 s8 each
inline constexpr Table<s32> FigureCourseOffsets{0x060624A4};     // s32 x3 per course
inline constexpr Word<s32> FigureItemA{0x060624C8};              // s32 x, y, z, Z angle
inline constexpr Word<s32> FigureItemB{0x060624D8};              // s32 x, y, z, Z angle
inline constexpr Word<s32> FigureItemC{0x060624E8};              // s32 x, y, z
inline constexpr Table<u32> FigureStartPoses{0x060624F8};        // u32 table address per course
inline constexpr Table<u32> FigureScripts{0x06062624};           // u32 script address per kind
inline constexpr std::uint32_t FigureMotions = 0x060627F8;       // FigureMotion records
inline constexpr Table<u32> FigureOpcodeTable{0x06032334};       // u32 SH-2 address per opcode
inline constexpr std::uint32_t FigurePartMatrices = 0x060818EC;  // 13 Matrix34 of other figures
inline constexpr std::uint32_t FigureParts = 13;
struct FigureRecord {
    static constexpr Field<s32> X{0}; // s32 x3
    static constexpr Field<s32> Y{4};
    static constexpr Field<s32> Z{8};
    static constexpr Field<u16> Heading{12};      // u16
    static constexpr Field<u16> Flags{14};        // u16 (FigureBit)
    static constexpr Field<s32> Root{16};         // s32 x3; the motion frame starts here
    static constexpr Field<s16> RootAngleX{28};   // s16
    static constexpr Field<s16> RootAngleY{30};   // s16
    static constexpr Field<s16> RootAngleZ{32};   // s16
    static constexpr std::uint32_t Matrices = 84; // 13 Matrix34
    static constexpr Field<s32> Frame{708};
    static constexpr Field<s32> FrameCount{712};
    static constexpr Field<u32> FrameData{716}; // u32 address
    static constexpr Field<s32> Motion{720};
    static constexpr Field<u32> MatrixBase{724};     // u32 address
    static constexpr Field<u32> Script{728};         // u32 address
    static constexpr Field<u8> Number{732};          // u8 0..5
    static constexpr Field<u8> Kind{733};            // u8
    static constexpr std::uint32_t PartModels = 734; // 13 x s8
};
namespace FigureBit {
inline constexpr std::uint32_t Stopped = 0x01;
inline constexpr std::uint32_t Reversed = 0x02;
inline constexpr std::uint32_t ItemA = 0x04;
inline constexpr std::uint32_t ItemB = 0x08;
inline constexpr std::uint32_t ItemC = 0x10;
} // namespace FigureBit
inline constexpr std::uint32_t FigureFrameSize = 68; // three s32 roots and 28 s16 angles
struct FigureStartPose {
    static constexpr std::uint32_t Size = 16;
    static constexpr Field<s32> X{0};        // s32 x3
    static constexpr Field<u16> Heading{12}; // u16
    static constexpr Field<u8> Kind{14};     // u8
};
struct FigureMotion {
    static constexpr std::uint32_t Size = 8;
    static constexpr Field<u32> Frames{0}; // u32 frame data address
    static constexpr Field<u32> Count{4};  // u32 frames
};
struct FigureCommand {
    static constexpr std::uint32_t Size = 12;
    static constexpr std::uint32_t Stamp = 0;
    static constexpr std::uint32_t Opcode = 4;
    static constexpr std::uint32_t Argument = 8;
};
// Car drawing: the model table sets (four parallel u32 tables by model number), the bank
// words, the wheel sets and offsets, the body and wheel-effect words, the alternate
// vehicle's follower. ScrollShakes doubles as the body pitch offsets (s32 per counter
// value of CameraAnimation, the animation counter of the current car).
struct ModelTableSet {
    std::uint32_t polygons, vertices, polygonCounts, vertexCounts;
};
inline constexpr ModelTableSet CarModels{0x060620D8, 0x0606212C, 0x06062180, 0x060621D8};
inline constexpr ModelTableSet ObjectModelsA{0x06062820, 0x06062874, 0x0606291C, 0x060628C8};
// Per course 0..2: polygon and vertex lists 28 bytes apart; counts shared by the courses.
inline constexpr ModelTableSet CourseModels{0x06063434, 0x06063488, 0x060634DC, 0x060634F8};
inline constexpr std::uint32_t CourseModelStride = 28;
inline constexpr std::uint32_t CourseModelCourses = 3;
inline constexpr Word<u16> CarBodyBank{TextureBankTable.addr}; // u16, bank 0
inline constexpr Word<u16> CarEffectBank{0x06089E9C};     // u16, bank 56
inline constexpr Word<u16> ObjectModelBank{0x06089E9E};   // u16, bank 57: objects A
inline constexpr std::uint32_t WheelSets = 0x0605A1D5;    // 4 bytes per set: 3 models, bank index
// s32 x, y, z of the wheel groups 1, 2 and 3.
inline constexpr Table<s32> WheelOffsets[3] = {{0x06044640}, {0x0604464C}, {0x06044670}};
inline constexpr Table<s8> DamagedPitch{0x06044740};           // s8 per counter value
inline constexpr Table<u8> WheelEffectFrames{0x0605DF56};      // 2 u8: the effects at +x and -x
inline constexpr Word<s16> RearEffectFrame{0x0605DF44};        // s16 0..3
inline constexpr Table<s16> RearEffectModels{0x0605DF46};      // 4 s16 model offsets
inline constexpr Word<u8> FollowerShown{0x0607867C};           // u8
inline constexpr Table<s32> FollowerPosition{0x06078670};      // s32 x, y, z
inline constexpr Table<u8> RivalBankIndices{0x06047FC4};       // u8 per car
inline constexpr Word<u16> NextViewMask{0x06078660};           // u16
// The alternate vehicle's animation record (at the address in AlternateAnimation).
struct AlternateAnimationRecord {
    static constexpr Field<s8> Attachment1{0}; // s8 model offset
    static constexpr Field<u8> Show1{1};       // u8
    static constexpr Field<s8> Attachment2{3}; // s8
    static constexpr Field<u8> Show2{4};       // u8
    static constexpr Field<s32> Frame{12};     // s32 course model
};
// ---- Wheel contact, walls, the player's car contacts and hit reactions ----
// Car-space offsets (three s32 each, game data): the height points of the viewed car and
// the contact points of the other cars, the viewed car's contact points, the body centre.
inline constexpr std::uint32_t PointOffsetA = 0x0604464C;
inline constexpr std::uint32_t PointOffsetB = 0x06044640;
inline constexpr std::uint32_t PointOffsetC = 0x06044658;
inline constexpr std::uint32_t PointOffsetD = 0x06044664;
inline constexpr std::uint32_t ViewedContactOffsetA = 0x06044688;
inline constexpr std::uint32_t ViewedContactOffsetB = 0x0604467C;
inline constexpr std::uint32_t ViewedContactOffsetC = 0x06044694;
inline constexpr std::uint32_t ViewedContactOffsetD = 0x060446A0;
inline constexpr std::uint32_t BodyCentreOffset = 0x060446AC;
// Words of the wall code in the program area.
inline constexpr Word<u16> WallPushDirection{0x06030FBC};    // u16
inline constexpr Word<u16> WallCallerKind{0x06030FBE};       // u16: 0 player car, 1 computer car
inline constexpr Table<s16> WallWreckSpeeds{0x06030F74};     // s16 by crash count & 15
inline constexpr Table<s16> WallCrashSpeeds{0x06030F98};     // s16 by crash count & 15
inline constexpr Word<u8> CrashSound{0x0607866D};            // u8
// The player's car against another: the front-or-back flag of the last contact and the
// contact sound bytes of CarSoundState.
inline constexpr Word<u16> ContactFrontFlag{0x06031A24};     // u16
inline constexpr Word<u8> SideContactSoundA{0x0602FD98};     // u8
inline constexpr Word<u8> SideContactSoundB{0x0602FD99};     // u8
inline constexpr Word<u8> CarContactSound{0x0602FD9A};       // u8
inline constexpr std::int32_t PlayerCrashSpeedGap = 0x42AAA; // the player's car: a hard hit
inline constexpr std::int32_t SideHitSpeedGap = 0x21555;
// Hit reactions: wobble curves, crash script records, the script car type.
inline constexpr Table<s16> WobbleCurve{0x0604546C};      // s16 x48
inline constexpr Table<s16> SlideWobbleCurve{0x0604540C}; // s16 x48
inline constexpr Table<s16> RivalWobbleCurve{0x060453CC}; // s16 x33
// u32 record address each; the computer cars' two 8 apart, the second the player's.
inline constexpr Table<u32, 8> CrashScripts{0x060453B4};
inline constexpr Word<u32> PlayerCrashScript = CrashScripts[1]; // 0x060453BC
inline constexpr Word<u32> SceneCrashScript{0x060453C4};
inline constexpr Word<u32> LastSideHitCar{0x0607EBE0}; // u32 car address
inline constexpr Word<u8> CrashTimerCopy{0x0607866C};  // u8
inline constexpr Word<u8> ScriptCarType{0x0607EBBC};   // u8
// CrashScript record and its 12-byte steps.
struct CrashScript {
    static constexpr Field<u32> Steps{0};    // u32 address
    static constexpr Field<u32> Duration{4}; // u32 ticks
};
struct ScriptStep {
    static constexpr std::uint32_t Size = 12;
    static constexpr Field<s32> Lift{0};  // s32
    static constexpr Field<s16> Limit{4}; // s16, above 256 resets the step counter
    static constexpr Field<s16> Pitch{6}; // s16
    static constexpr Field<s16> Yaw{8};   // s16
    static constexpr Field<s16> Roll{10}; // s16
};
namespace CarState {
inline constexpr std::uint32_t DamagedModel = 0x00010000;
} // namespace CarState
inline constexpr std::uint32_t WreckDamage = 0xCC;

} // namespace kel::vtr::race

// ---- Modes: game states, sound requests, records and saves, result and scene actors ----
// Words named elsewhere in this header are used under those names (GameState, SoundOffFlag,
// frame::FrameReady, frame::FirstCommandIndex, frame::RaceKind, frame::VblankRequestMask...).

namespace kel::vtr::modes {

// Game flow.
inline constexpr Word<s32> ModeCountdown{0x0607EBCC};    // s32, frames of the running state
inline constexpr Word<u32> PauseReturnState{0x0607EACC}; // u32: 15, 17 or 29
using race::AlternateColourSlot;  // u16 (the select code called it ExtraCarColourRow)
using race::AlternateColourSlots; // (the select code called it ExtraCarColourRows)
using race::CarModels;            // the turntable draws the car models
using race::Course1Region; // cleared for every course (the course-2 code called it ExtrasWordB)
using race::ExtrasAnimation;
using race::FollowerShown; // u8, car choice 12 or more (the set-up code called it ExtraCarHigh)
using race::HudBlankText;  // (the start code called it StartBlankText)
using race::PictureColours;
using race::RaceFinished;           // u32, bit 0 race finished (the modes code called it RaceEvent)
using race::RaceTime;               // u32 game ticks
using race::RegionAlternateColours; // (the select code called it ExtraCarColourEntries)
using race::RegionCarColours;       // (the select code called it CarColourEntries)
using race::SlotAColours;
using race::SlotBColours;
using race::TimeLeft;                                    // u32 frames
inline constexpr Word<u8> GoalPlace{0x06078637};         // u8, 0 = first
inline constexpr Word<u32> GoalBestLap{0x06078638};      // u32
inline constexpr Word<u32> GoalTotal{0x0607863C};        // u32
using race::RaceTotal;                                   // s32
inline constexpr Word<u8> CameraControl{0x06078654};     // u8
inline constexpr Word<u8> CameraControlKept{0x06078652}; // u8, during the pause
inline constexpr Word<u16> PauseFrames{0x06078650};      // u16
inline constexpr Word<u32> RaceRestartFlag{0x0605AD08};  // u32 (also the files-loaded word)
using race::InputSource; // u16: 0 live, 1 replay, 2 left (the modes code called it PlaybackWord)
using race::RunIndex;    // u32 (the modes code called it RecordedInputIndex)
inline constexpr Word<u8> RaceVariant{0x06085FF4}; // u8: 0 timed, 1 untimed
using race::DemoDrivingVariant;                    // u8 (the modes code called it GoalRunChoice)
using race::RollingStart;                          // u32 (the modes code called it PreStartFlag)
inline constexpr Word<u8> CarUnlockA{0x0605AB16};  // u8
inline constexpr Word<u8> CarUnlockB{0x0605AB17};  // u8
// u16: the car-script state of the scenes, also the handler index of the scene actor table.
using race::CarScriptState; // (the modes code called it SceneScriptState)
inline constexpr Word<u8> OptionsExitFlag{0x0605E0A2}; // u8
inline constexpr Word<u8> BankReloadFlag{0x0607864B};  // u8
using race::MessageVariant;                            // u32 (the modes code called it SpeedUnits)
inline constexpr Word<u8> MusicChoice{0x06078648};     // u8 0..3
inline constexpr Word<u8> CourseTextFlag{0x0605AB18};  // u8
inline constexpr Table<u16> ViewMasks{0x06078656};     // 4 x u16
inline constexpr Word<u16> ViewLayoutMark{0x0607865E}; // u16, 0x8000: four view buttons
inline constexpr Word<s8> HighestView{0x06078662};     // s8
using race::PitFlag;                                   // u32: 0 out, 1 entered, 2 stop
inline constexpr Word<u8> StartStepFlag{0x06078636};   // u8
using race::AlternateVehicle;                          // u8 (the modes code called it ExtraVehicle)
using race::ForcedLevelFlag;                           // u8 (the modes code called it LogoCodeFlag)
using race::MirrorFlag;                                // u8
inline constexpr Word<u8> DiscCheckRequest{0x0607864A}; // u8: 1 disc check due, 2 done
using race::RecordedRun; // RecordedRun: u8 input kind, car, gear (the modes code called it
                         // RunHeader)
inline constexpr Word<u32> TitleStartWord{0x06086024}; // u32
inline constexpr Word<u8> ResultsHold{0x06085F8A};     // u8
inline constexpr Word<u16> ResultsStep{0x06085F92};    // u16
using race::CameraMode;                                // u32
using race::CarChoice;                                 // u32
using race::ControllerKindCopy;                        // u16 (the modes code called it InputKind)
using race::PlayerPhysicsCars;   // u8 (the modes code called it PhysicsCarCount)
using race::RecordedRunRaceFlag; // u8 (the modes code called it RunRaceFlag)
using race::TransmissionChoice;  // s32 (the modes code called it Transmission)
inline constexpr Table<u32> IntroCameraPaths{0x0605E158}; // u32 per course
inline constexpr Table<s32> ViewEye{0x06063EF8};          // s32 eye x, y, z
using race::CameraDistance; // s32 (the modes code called it ViewDistance)
using race::CameraPitch;    // (the modes code called it ViewAngles)
inline constexpr Table<u16> CourseTextRows{0x06061238}; // 4 x u16
using race::LapsToRun;                                  // u32 (the modes code called it TotalLaps)
inline constexpr Table<u8> PriorityTable{0x0605B71C};   // 6 x u8
inline constexpr Table<u32> TextBuffer{0x060612C4};     // 896 u32
inline constexpr std::uint32_t TextBufferWords = 896;
inline constexpr std::uint32_t TextBufferFill = 0x00200020;
inline constexpr Word<u32> FrameCounterA{0x0605A000};       // u32, zeroed with the frame's counts
inline constexpr Word<u32> FrameCounterB{0x0605A004};       // u32
inline constexpr Word<u32> DamagePictureBlock{0x06063798};  // u32 block address
inline constexpr Word<u32> DamagePictureCells{0x0606379C};  // u32 cell add
inline constexpr Word<s8> OptionsCursor{0x06085FF0};        // s8
inline constexpr Word<u32> OptionHighlightText{0x0605D4F0}; // u32 text address
inline constexpr std::uint32_t OptionCaptionPlaces = 0x06049AFC; // an OptionCaptionPlace per item
struct OptionCaptionPlace {
    static constexpr std::uint32_t Size = 2;
    static constexpr Field<u8> Column{0}; // u8
    static constexpr Field<u8> Row{1};    // u8
};
// Texts of the game's data.
inline constexpr std::uint32_t ReplayTextOn = 0x06044638;
inline constexpr std::uint32_t ReplayTextOff = 0x0605ACF0;
inline constexpr std::uint32_t LogoCodeText = 0x0605A1C8;
inline constexpr std::uint32_t PauseTitleText = 0x060446CC;
inline constexpr std::uint32_t PauseCellTextA = 0x0605ACCA; // also the resume blank at 1948
inline constexpr std::uint32_t PauseCellTextB = 0x0605ACCB;
inline constexpr std::uint32_t PauseResumeText = 0x0605ACD7;
inline constexpr std::uint32_t PauseBlankText = 0x0605ACC4;
inline constexpr std::uint32_t PauseItemText = 0x060446FC;
inline constexpr std::uint32_t PauseReplayQuitText = 0x06044718;
inline constexpr std::uint32_t PauseRaceQuitText = 0x0604472C;

// CarRecord fields read and written by the flow (offsets).
struct FlowCar {
    static constexpr Field<u8> StateByte3{3};    // u8, bit 3: goal run choice 2
    static constexpr Field<s32> DisplaySpeed{8}; // s32
    static constexpr Field<s32> X{16};           // s32
    static constexpr Field<s32> Z{24};           // s32
    static constexpr Field<s32> Word64{64};      // s32, cleared at the goal
    static constexpr Field<s32> Shake{188};      // s32 backdrop shake
    static constexpr Field<u32> Damage{532};     // u32 bits
    static constexpr Field<u32> Laps{540};       // u32 laps done
    static constexpr Field<u32> Place{548};      // u32, 0-based
    static constexpr Field<s32> BestLap{576};    // s32
};
inline constexpr Word<u8> PlayerCarFlags{0x06078901};   // u8, CarTable + 1
inline constexpr Word<u32> FirstCarPlace{0x06078B24};   // CarTable + 548
inline constexpr Word<u32> FirstCarBestLap{0x06078B40}; // CarTable + 576

// Sound requests.
inline constexpr Word<u32> SoundSlotEngine{0x0605DF94};  // type 1, group 0
inline constexpr Word<u32> SoundSlotGroup1{0x0605DF98};  // type 2
inline constexpr Word<u32> SoundSlotGroup2{0x0605DF9C};  // type 3
inline constexpr Word<u32> SoundSlotMixer{0x0605DFA4};   // type 4
inline constexpr Word<u32> SoundSlotGroup3{0x0605DFA8};  // type 5
using race::VoiceCueTimer;                               // u16 (the modes code called it VoiceHold)
inline constexpr Word<u16> DelayedCueTimer{0x06086056};  // u16
inline constexpr Word<u16> CueIndex{0x06086058};         // u16
inline constexpr Word<u8> StartCueFlag{0x0608605A};      // u8
inline constexpr Word<u32> FinalLapFlag{0x06086034};     // u32
inline constexpr Word<u8> CueArming{0x06087060};         // u8
inline constexpr Table<u32> LapCueTable{0x0604A50C};     // u32 at 3 x course + mode
inline constexpr std::uint32_t DriverFileName = 0x060449BC;
inline constexpr std::uint32_t StartupBankName = 0x060449C8;
inline constexpr std::uint32_t SelectBankName = 0x060449EC;
inline constexpr std::uint32_t SceneBankName = 0x06044A04;
inline constexpr std::uint32_t NameEntryBankName = 0x06044A1C;
inline constexpr Word<u16> AudxCommonWord{0x25B00400}; // u16
inline constexpr Word<u8> AudxCdLevelLeft{0x25B00217};
inline constexpr Word<u8> AudxCdLevelRight{0x25B00237};
inline constexpr std::uint32_t SoundRamClearBytes = 0x7FFFF;

// Option settings, saved with the records.
using race::DifficultyOption; // s32 0..4 (the modes code called it DifficultySetting)
using race::ModeIndex;        // s32 0..2 (the modes code called it ModeSetting)
inline constexpr Word<u32> TimeSetting{0x0605AD0C}; // u32 0..4
using race::ButtonPage; // u8 0..4 (the modes code called it ButtonLayout)
inline constexpr Word<u8> AudioOutput{0x0605D241}; // u8 0..1

// RecordTables.
// 9 pairs of u32 table addresses, k = 3 x course + mode: [2k] ranking table k, [2k + 1] the
// records screen's second table of the pair.
inline constexpr Table<u32> RankingList{0x0605DD6C};
inline constexpr Table<u32> RecordBlockList{0x0605DE24}; // 6 x u32, 2 x course + race kind
// 8 x u32 checkpoint times of courses 0 and 1; the save holds 64 bytes from here, both tables.
inline constexpr Table<u32> CheckpointRecords{0x0605DDB4};
inline constexpr Table<u32> BestTotals{0x0605DE40}; // 9 x u32, 3 x course + mode
using race::ReverseLapFlag; // u8 (the modes code called it ReverseLapByte)
struct RankingEntry {
    static constexpr std::uint32_t Size = 12;
    static constexpr std::uint32_t Name = 0; // 4 bytes
    static constexpr Field<u32> Total{4};
    static constexpr Field<u8> Car{8};
    static constexpr Field<u8> ReverseLap{9};
    static constexpr Field<u8> Kind{10};
};
inline constexpr std::uint32_t RankingEntries = 20;
struct RecordBlock {
    static constexpr std::uint32_t Size = 8;
    static constexpr std::uint32_t Name = 0;
    static constexpr Field<u32> BestLap{4}; // u32 best-lap record
};
// RecordCandidates and the HUD record times.
inline constexpr Word<u8> RankingFlag{0x06085FF8};      // u8
inline constexpr Word<u8> LapFlag{0x06085FF9};          // u8
inline constexpr Word<u32> RankingEntryPtr{0x06085FFC}; // u32
inline constexpr Word<u32> LapBlockPtr{0x06086000};     // u32
inline constexpr Word<u8> RankingPlace{0x06086012};     // u8
inline constexpr Word<u32> HudBestTotal{0x06086004};    // u32
inline constexpr Word<u32> HudBestLap{0x06086008};      // u32

// RecordsFile and the backup layer.
inline constexpr std::uint32_t SaveBuffer = 0x060A0FA8;
inline constexpr std::uint32_t RecordsHeader = 0x0604A5AC; // 16 bytes of game data
inline constexpr std::uint32_t RecordsHeaderBytes = 16;
struct RecordsFile {
    static constexpr std::uint32_t Rankings = 16;      // 9 x 240
    static constexpr std::uint32_t Blocks = 2176;      // 6 x 8
    static constexpr std::uint32_t Checkpoints = 2224; // 64
    static constexpr std::uint32_t Totals = 2288;      // 36
    static constexpr std::uint32_t Settings = 2324;    // 72
};
inline constexpr Word<u8> SaveKind{0x060877D8};           // u8, 0 = records file
inline constexpr std::uint32_t SaveNames = 0x0604A57C;    // 12 bytes per kind
inline constexpr std::uint32_t SaveComments = 0x0605E06C; // 11 bytes per kind
inline constexpr Table<u32> SaveSizes{0x0604A5C0};        // u32 per kind
inline constexpr Table<u8> SaveDeviceIndex{0x060877D9};   // u8 per kind
inline constexpr Table<u8> SaveAssigned{0x060877DD};      // u8 per kind
inline constexpr Word<u32> SaveBufferWord{0x0605E098};    // u32 buffer address
inline constexpr Word<u8> SaveRunFlag{0x06087080};        // u8, kind != 0
inline constexpr Word<u32> LibraryClearWord{0x0605E068};  // u32 address zeroed at the start
inline constexpr Word<u32> FreshHeaderWord{0x0605E09C};   // u32 address of the new header
inline constexpr Word<u32> MemoWorkWord1{0x0605E060};     // u32 work-area address
inline constexpr Word<u32> MemoWorkWord2{0x0605E064};     // u32 work-area address
inline constexpr Word<u8> BackupStatus{0x0605E05C};            // u8: 0, 4, 8, 12
inline constexpr Word<u8> LoadSkip{0x0605E05D};                // u8
// 3 slots of two u16, slot s for device s; [s] is its first word, non-zero: connected.
inline constexpr Table<u16, 4> BackupDeviceTable{0x06087086};
inline constexpr Word<u16> BackupDeviceCount{0x06087084};      // u16
inline constexpr std::uint32_t BackupDeviceEntries = 0x06087094;
struct BackupDeviceEntry {
    static constexpr std::uint32_t Size = 32;
    static constexpr Field<u32> FreeBytes{12}; // u32
    static constexpr Field<u16> Device{28};    // u16
    static constexpr Field<u8> Room{30};       // u8
};
inline constexpr std::uint32_t MemoDirRecord = 0x060877B4; // 34 bytes
inline constexpr std::uint32_t BackupDate = 0x060877E8;    // 6 bytes
inline constexpr Word<u32> BackupDateSource{0x060877E4};   // u32
inline constexpr Table<u32> StatusTexts{0x0605E0A4};       // u32 text addresses
inline constexpr std::uint32_t BackScreenColour = 0x25E7FFFE;

// Result actors (TaskTable slots) and the scripted scene's actors.
inline constexpr std::uint32_t ResultStartValues = 0x0605B838; // 4 x ResultStartPair
struct ResultStartPair {
    static constexpr std::uint32_t Size = 8;
    static constexpr Field<u32> Word28{0}; // u32, to the slot's +28
    static constexpr Field<u32> Word32{4}; // u32, to the slot's +32
};
inline constexpr std::uint32_t ResultSlotStarts = 0x0605BAB8; // a ResultSlotStart per slot
struct ResultSlotStart {
    static constexpr std::uint32_t Size = 8;
    static constexpr Field<s16> TargetX{0}; // s16 whole units
    static constexpr Field<s16> SpeedX{2};  // s16
    static constexpr Field<s16> Word32{6};  // s16 (the s16 at +4 is not read)
};
inline constexpr Table<s16> ResultSlotX{0x0605BAFA};           // s16 per slot
inline constexpr Table<u32> ResultTiltLimits{0x0605BB0C};      // 4 x u32
inline constexpr Table<u32> PlaceVoices{0x06044BD8};           // u32 per place
inline constexpr Word<u8> ResultsStart{0x06085F89};            // u8
inline constexpr Word<u8> TileWindowCount{0x06085F88};         // u8
inline constexpr Word<s16> ResultsKindDone{0x06085F94};        // s16
// Step tables of the step dispatchers: u32 SH-2 addresses by the slot's step byte.
inline constexpr Table<u32> ResultStepTableA{0x0605B858};
inline constexpr Table<u32> ResultStepTableB{0x0605B8A4};
inline constexpr Table<u32> ResultStepTableC{0x0605B8B0};
inline constexpr Table<u32> ResultStepTableD{0x0605BB1C};
inline constexpr Table<u32> ResultStepTableE{0x0605BB48};
inline constexpr Table<u32> ResultStepTableF{0x0605BB6C};
struct ResultSlot {
    static constexpr Field<u8> Handler{0}; // u8
    static constexpr Field<u8> Flag{1};    // u8
    static constexpr Field<u8> Step{2};    // u8
    static constexpr std::uint32_t X = 4;
    static constexpr std::uint32_t Y = 8;
    static constexpr std::uint32_t Scale = 12;
    static constexpr std::uint32_t SpeedX = 16;
    static constexpr std::uint32_t SpeedY = 20;
    static constexpr std::uint32_t Word24 = 24;
    static constexpr std::uint32_t Word28 = 28;
    static constexpr std::uint32_t Word32 = 32;
    static constexpr std::uint32_t Word36 = 36;
    static constexpr std::uint32_t Tilt = 44;
    static constexpr std::uint32_t Spin = 48;
    static constexpr std::uint32_t TargetX = 52;
    static constexpr std::uint32_t TargetSpin = 56;
    static constexpr std::uint32_t TiltLimit = 60;
    static constexpr Field<u8> Param{64};   // u8
    static constexpr Field<u8> Counter{65}; // u8
};
// Start tables of the result actors and the scene objects (game data).
inline constexpr Word<u8> FirstArrival{0x0605BAF8};            // u8
// ResultActorStart records, a second set of eight 80 bytes on.
inline constexpr std::uint32_t ResultActorStarts = 0x0605BB74;
struct ResultActorStart {
    static constexpr std::uint32_t Size = 10;
    static constexpr Field<s16> X{0};       // s16, all in whole units
    static constexpr Field<s16> Y{2};       // s16
    static constexpr Field<s16> Scale{4};   // s16
    static constexpr Field<s16> SpeedX{6};  // s16
    static constexpr Field<s16> TargetX{8}; // s16
};
inline constexpr std::uint32_t SceneObjectStarts = 0x0605B860; // a SceneObjectStart per slot
struct SceneObjectStart {
    static constexpr std::uint32_t Size = 16;
    static constexpr Field<u32> X{0};        // u32
    static constexpr Field<u32> Y{4};        // u32
    static constexpr Field<u32> Scale{8};    // u32
    static constexpr Field<u32> TargetX{12}; // u32
};
inline constexpr Table<u8> SceneObjectTextures{0x0605B8A0};    // u8 per slot
// Four SceneObjectStep entries per slot (64 bytes), entry c for the slot's counter c.
inline constexpr std::uint32_t SceneObjectSteps = 0x0605B8B8;
struct SceneObjectStep {
    static constexpr std::uint32_t Size = 16;
    static constexpr std::uint32_t SlotSize = 64;
    static constexpr Field<u32> TargetX{0};    // u32
    static constexpr Field<u32> SpeedX{4};     // u32
    static constexpr Field<u32> TargetSpin{8}; // u32
    static constexpr Field<u32> SpinRate{12};  // u32
};
inline constexpr std::uint32_t SceneActors = 0x0608782C;       // 16 slots of 68 bytes
inline constexpr std::uint32_t SceneActorCount = 16;
inline constexpr Word<u16> SceneSpawnFlag{0x0608780A};         // u16
inline constexpr Table<u32> SceneHandlerTable{0x0605F498};     // u32 per SceneScriptState
inline constexpr Word<s32> SceneScroll{0x06087814};            // s32

// Logo and title screens.
inline constexpr Word<s32> LogoCountdown{0x0608601C};         // s32, 300 at the set-up
inline constexpr Word<u32> LogoFadeStep{0x06086020};          // u32, 0..17 step the fade
inline constexpr Word<u16> LogoBackColour{0x06086028};        // u16
inline constexpr Word<u32> LogoSequenceCount{0x0608602C};     // u32, correct presses 0..11
inline constexpr Table<u16> LogoFadePercents{0x0605DF58};     // 18 x u16 (game data)
inline constexpr Word<u8> TitleSubState{0x0607887F};          // u8 (also the select screens)
inline constexpr Word<s32> TitleSlide{0x0607885C};            // s32, 16.16 pixels
inline constexpr Word<u16> TitleStripColumn{0x0607886E};      // u16
// Map-cell blocks, passed whole to the plane drawing: i16 width, i16 height, u16 cells.
struct MapCellBlock {
    static constexpr Field<s16> Width{0};     // s16
    static constexpr Field<s16> Height{2};    // s16
    static constexpr std::uint32_t Cells = 4; // u16 cells, row by row
};
inline constexpr std::uint32_t TitleStrip = 0x0605AAA2; // MapCellBlock, 2 cells a row
// MapCellBlock, 44 cells a row; the same RAM is the models' vertex and sort work area.
inline constexpr std::uint32_t TitleMap = 0x06094FA8;
inline constexpr std::uint32_t TitleSecondMap = 0x06095F48;
inline constexpr Table<u32> TitleSubStates{0x0605DF80}; // 5 x u32 handler (game data)
// Attract records window.
inline constexpr Word<u8> RecordsWindowTimer{0x0608600F}; // u8
inline constexpr Word<u8> RecordsWindowRow{0x06086010};   // u8: 0, 5, 10, 15
inline constexpr Word<u8> RecordsWindowStep{0x06086011};  // u8 0..21
inline constexpr Word<u32> RecordsWindowTop{0x06086014};  // u32, 48..167
inline constexpr std::uint32_t RecordsWindowText = 0x0604A480;
// Main menu.
inline constexpr Word<s8> MenuEntry{0x0605D244};               // s8 0..3
inline constexpr Word<u8> MenuBlink{0x0605D242};               // u8, + 1 a frame
inline constexpr Word<u8> MenuRepeat{0x0605D243};              // u8, held Left/Right repeat
inline constexpr Word<u8> OptionsRedraw{0x06085FF1};           // u8
inline constexpr Word<u8> MenuFrozen{0x06085FF5};              // u8
inline constexpr Word<u8> ControllerPage{0x06085FF2};          // u8
inline constexpr Word<u8> OptionsLock{0x06085FF3};             // u8
inline constexpr Word<s32> MirrorCounter{0x0605AA98};          // s32
inline constexpr Table<u32> MenuEntryHandlers{0x0605D250};     // 4 x u32 (game data)
inline constexpr std::uint32_t MenuEntryPlaces = 0x06049AEC;   // MenuEntryPlace per entry
struct MenuEntryPlace {
    static constexpr std::uint32_t Size = 2;
    static constexpr Field<u8> Column{0}; // u8
    static constexpr Field<u8> Row{1};    // u8
};
inline constexpr Table<u16> MenuEntryGraphics{0x06049AF4};     // u16 graphic entry per entry
inline constexpr Word<u32> MenuBlankText{0x0605D4EC};          // u32 text address
// Options.
inline constexpr Word<u8> SoundTestBanksToLoad{0x06085FF6}; // u8
inline constexpr Word<u8> SoundTestBank{0x06085FF7};        // u8: 0, 1, 255 none yet
inline constexpr Word<s32> CdTestValue{0x0605D248};         // s32 0..20
inline constexpr Word<s8> SoundTestEntry{0x0605D24C};       // s8 0..49
inline constexpr Table<u32> OptionHandlers{0x0605D260};     // 8 x u32 (game data)
inline constexpr Table<u32> OptionCaptions{0x0605D294};     // 8 x u32 text address
inline constexpr std::uint32_t OptionArrowText = 0x06049E44;
inline constexpr std::uint32_t ControllerPromptText = 0x06049E48;
inline constexpr std::uint32_t TestBlankLine = 0x06049CDC;
inline constexpr Table<u32> CdTestTitles{0x0605D2B4};       // 2 x u32 text per value
inline constexpr Table<u32> SoundTestNames{0x0605D35C};     // 2 x u32 text per entry
inline constexpr Table<u32> SoundTestWords{0x06049CFC};     // u32 per entry
inline constexpr Table<u32> ControllerPages{0x0605D280};    // u32 per page (game data)

// Name entry: NameEntryState, its game data and the words the screen sets.
inline constexpr Word<s16> EntryTimer{0x06084AF0};        // s16 frames
inline constexpr Word<u8> EntrySubState{0x06084AF2};      // u8
inline constexpr Word<s16> FlyInCounter{0x06084AF4};      // s16, 32 down to 0
inline constexpr Word<u16> ReadBackCounter{0x06084AF6};   // u16, also the shrink counter
inline constexpr Word<s16> CursorFrameAngle{0x06084AF8};  // s16
inline constexpr Word<s32> CursorFrameRadius{0x06084AFC}; // s32 16.16
inline constexpr Word<u32> EntryCursor{0x06084B08};       // u32 0..28
inline constexpr Word<u32> EntryPreviousCursor{0x06084B0C};
// 3 characters and a NUL, read byte by byte and cleared as one u32.
inline constexpr std::uint32_t EnteredName = 0x06084B14;
inline constexpr Word<u32> EnteredCount{0x06084B18};          // u32 0..3
inline constexpr Word<u32> CursorCharacter{0x06084B20};       // u32
inline constexpr Word<u32> SpecialNameNumber{0x06084FB4};     // u32 entries looked at
inline constexpr Word<u16> SpecialNameFlag{0x06084FB8};       // u16
inline constexpr Table<u8> EntryCharacters{0x0605AD2C};       // 29 u8 character codes
inline constexpr Table<s32> EntryNamePlaces{0x0605AD4C};      // 4 x s32 x
inline constexpr std::uint32_t LetterPlacements = 0x0605AD5C; // 29 x 32 bytes
struct LetterPlacement {
    static constexpr std::uint32_t Size = 32;
    static constexpr Field<s32> Radius{0};   // s32
    static constexpr FieldTable<s32> Scatter{4}; // 3 x s32 steps
    static constexpr Field<s32> ScaleStep{16};   // s32
    static constexpr Field<u16> Angle{24};       // u16
    static constexpr FieldTable<s16> Turns{26};  // 3 x s16 turn steps
};
inline constexpr std::uint32_t EntryLetters = 29;
inline constexpr Table<u32> LetterVertexLists{0x06062338};     // u32 per model, 29 = cursor frame
inline constexpr Table<u32> LetterPolygons{0x060622C0};        // u32 per model
inline constexpr Word<u16> LetterTextureBank{0x06089E4A};      // u16 (TextureBankTable + 6)
inline constexpr Table<u32> LetterVoices{0x0605AFF8};          // u32 per character code
inline constexpr Table<u32> SpecialNameVoices{0x0605B290};     // u32 per entry number
inline constexpr std::uint32_t SpecialNames = 0x0605B3C4;      // 3 bytes each, 255 ends
inline constexpr Table<u32> SpecialNameCountdowns{0x0605B164}; // u32 per entry
inline constexpr std::uint32_t SpecialNameReplacements = 0x0605B4A8; // 3 bytes, 4 per entry
inline constexpr Table<u32> EntrySubStateTable{0x0605B6B8};    // u32 SH-2 address per sub-state
inline constexpr std::uint32_t NameEntryFileName = 0x06044960; // into 0x002A0000
inline constexpr std::uint32_t NoRankingText = 0x06044A58;
inline constexpr Word<u16> FrontSpriteCount{0x0605AAA0}; // u16, FrontSpriteQueue count

// Race HUD panels.
inline constexpr Word<u32> FirstCarLaps{0x06078B1C};            // CarTable + 540
inline constexpr Word<u32> FirstCarCheckpoints{0x06078B30};     // CarTable + 560
inline constexpr Word<u8> FirstCarStateByte3{0x06078903};       // u8, CarTable + 3
using race::ExtensionDisplayTimer; // u32, 40 at an extension (the modes code called it
                                   // ExtensionTimer)
using race::SectionTime; // s32, time at the last one (the modes code called it CheckpointTime)
using race::WrongWayAtCheckpoint; // u32 (the modes code called it SplitStopWord)
inline constexpr Table<u32> CheckpointRecords2{0x0605DDD4};     // 6 x u32 of course 2
inline constexpr Word<u8> SplitActive{0x06087068};              // u8
inline constexpr Word<u16> SplitFrames{0x0608706A};             // u16
inline constexpr Word<u32> SplitRecord{0x0608706C};             // u32
inline constexpr Word<u32> SplitTime{0x06087070};               // u32
inline constexpr Word<u32> SplitCheckpoints{0x06087074};        // u32 per lap
inline constexpr Word<u8> SplitPalette{0x0608707C};             // u8: 9, 10 new record
inline constexpr Word<u8> RecordBlink{0x0605DFEC};              // u8
inline constexpr Word<u8> SplitBlink{0x0605DFED};               // u8
inline constexpr std::uint32_t DigitBlock = 0x0605DFF4;         // a DigitBlockLayout
struct DigitBlockLayout {
    static constexpr Field<s16> Width{0};      // s16
    static constexpr Field<s16> Height{2};     // s16
    static constexpr FieldTable<u16> Cells{4}; // 8 x u16
};
inline constexpr Word<u32> DigitString{0x06087064};             // u32 address
inline constexpr std::uint32_t CheckpointLabels = 0x0605E008;   // 14-byte blocks
inline constexpr std::uint32_t PanelBlankText = 0x0605ACE3;
inline constexpr std::uint32_t RecordPanelColours = 0x0605DFCC; // 32 bytes
inline constexpr Word<u32> DamageShown{0x06089598};             // u32
inline constexpr Word<u8> ShakeCounter{0x06089594};             // u8
inline constexpr Word<u8> HardHitEvent{0x06089595};             // u8
inline constexpr Table<u32> HorizonColumns{0x06089494};         // 44 x u32 cell-scroll values
inline constexpr Table<u32> HorizonBases{0x0604D3E0};           // u32 per shake count
inline constexpr std::uint32_t HorizonLineScroll = 0x06087C84;  // line-scroll descriptor
inline constexpr Word<u32> PreviousHeading{0x06086018};         // u32

// Race and course set-up: the inputs of the front end, the course tables of the game's data
// (u16 entries unless noted), the course files and the areas the course loaders fill.
inline constexpr std::uint32_t CheckpointEntries = 0x0604800C; // CheckpointEntry per course
struct CheckpointEntry {
    static constexpr std::uint32_t Size = 8;
    static constexpr Field<u32> Count{0}; // u32
    static constexpr Field<u32> List{4};  // u32 address of count u32 segment numbers
};
inline constexpr Table<u16> TimeExtensions{0x06048024};         // per course
inline constexpr Table<u16> BaseTimes{0x0604802A};              // rows of 3 by mode
inline constexpr Table<u16> PerLapTimes{0x0604803C};            // rows of 3 by time setting
inline constexpr Table<u16> LapsTable{0x0604805A};              // rows of 3 by mode
inline constexpr Table<u16> SegmentsTable{0x0604806C};          // per course
inline constexpr Table<u16> CarCounts{0x06048072};              // per course
inline constexpr Table<u32> CourseLoaders{0x0605D1BC};          // u32 SH-2 address per course
inline constexpr Table<u32> CourseSecondSetUps{0x0605D1CC};     // u32 SH-2 address per course
inline constexpr Table<u8> CourseTextTracks{0x0605D23C};        // u8 CD track per music choice
inline constexpr Table<u32> DrivingLineOffsets{0x0605D1DC};     // 8 x u32 per course
inline constexpr Table<u8> CourseSequenceBits{0x06048120};      // 7 x u8 bit numbers
inline constexpr Table<s32> SideObjectPosition{0x06048140};     // s32 x, y, z
inline constexpr std::uint32_t RaceColours = 0x0605CDDC;        // 160 bytes
inline constexpr std::uint32_t CourseFileArea = 0x00200000;
inline constexpr std::uint32_t SecondCourseFileArea = 0x00240000;
inline constexpr std::uint32_t CommonArea = 0x002F8000;
inline constexpr std::uint32_t CommonFileName = 0x060449B4;
inline constexpr std::uint32_t DrivingLines = 0x060D6900;
inline constexpr std::uint32_t FirstCourseFileNames[3] = {0x06044944, 0x0604490C, 0x06044928};
inline constexpr std::uint32_t SecondCourseFileNames[3] = {0x06044954, 0x0604491C, 0x06044938};
inline constexpr std::uint32_t ThirdCourseFileNames[3] = {0x06044900, 0x060448E8, 0x060448F4};
inline constexpr std::uint32_t CourseTextureFileNames[3] = {0x06044984, 0x0604496C, 0x06044978};
// CourseExtraWords (u16) and the course-2 side object.
inline constexpr Word<u16> SequenceDone{0x0605BE1C};            // u16
inline constexpr Word<u16> SequenceCount{0x0605BE1E};           // u16, 0..6
inline constexpr Table<u16> Course0Extras{0x0605BE20};          // 6 x u16
inline constexpr Word<s32> SideObjectAngleX{0x06085FC0};        // s32, 0x10000 a turn
inline constexpr Word<s32> SideObjectAngleY{0x06085FC4};        // s32, added to 0x38E3
inline constexpr Word<u16> SideObjectXBit{0x0605BE30};          // u16, held X bit of last frame
inline constexpr Word<u8> SideObjectStage{0x0605BE32};          // u8
inline constexpr Word<u8> SideObjectInZone{0x0605BE33};         // u8
inline constexpr Word<u8> SideObjectWasInZone{0x0605BE34};      // u8
inline constexpr Word<u8> SideObjectKeepOpen{0x0605BE35};       // u8
inline constexpr std::uint32_t SideObjectModel = 0x002BABE0;    // 376 vertices
inline constexpr std::uint32_t SideObjectPolygons = 0x002BBD80; // 325 polygons
inline constexpr std::uint32_t ModelVertexArea = TitleMap;      // transformed vertices, a buffer
// Texture ids and picture locations the course texture registration writes.
inline constexpr Word<u16> SwitchTextureId{0x06069BB6};  // u16, course 1
inline constexpr Word<u32> SwitchPicture{0x06089E3C};    // u32
inline constexpr Word<u16> AnimTextureIdA{0x06069B04};   // u16, course 2
inline constexpr Word<u16> AnimTextureIdB{0x06069B1C};   // u16
inline constexpr Word<u32> AnimPictureBase{0x06089E28};  // u32
inline constexpr Word<u32> AnimPictureFinal{0x06089E2C}; // u32
inline constexpr Word<u32> AnimPictureB{0x06089E30};     // u32
// Car colours of the race.
inline constexpr std::uint32_t FixedCommandEntry = 0x06087C6C; // PolygonSortEntry

// Results sequence and the after-race menu (ResultsStart is the START-skip flag, ResultsHold
// the results-over-2D flag, ResultsStep the replay flag, ResultsKindDone the step delay).
inline constexpr Word<u16> ResultsStepCounter{0x06085F90}; // u16, 100: list ended
inline constexpr std::uint32_t ResultsStepDone = 100;
inline constexpr Word<u32> ResultsSpriteTexture{0x06085F98};         // u32 first texture id
inline constexpr std::uint32_t ResultsStepListFinished = 0x0605B7A6; // ResultsStep lists
inline constexpr std::uint32_t ResultsStepListGoalRun = 0x0605B821;
inline constexpr std::uint32_t ResultsStepListPlain = 0x0605B73A;
struct ResultsStep {
    static constexpr std::uint32_t Size = 3;
    static constexpr Field<u8> Handler{0}; // u8 task handler index
    static constexpr Field<u8> Delay{1};   // u8
    static constexpr Field<u8> Param{2};   // u8
};
inline constexpr std::uint32_t ResultsStepEnd = 21;          // handler index that ends a list
inline constexpr Word<u8> AfterRaceChoice{0x06085F8B};       // u8: 0 replay, 1 leave
inline constexpr Word<u8> AfterRaceBlink{0x06085F8C};        // u8
inline constexpr Word<u8> AfterRaceColumn{0x06085F8D};       // u8: 14 or 24
inline constexpr Word<u8> AfterRaceRow{0x06085F8E};          // u8
inline constexpr Table<u32> CourseLeaveRoutines{0x0605B724}; // u32 SH-2 address per course
inline constexpr std::uint32_t AfterRaceTexts = 0x06044C78;  // three texts at +0, +8, +12
inline constexpr std::uint32_t AfterRaceMark = 0x06044C88;
inline constexpr std::uint32_t AfterRaceBlank = 0x06044C8C;
inline constexpr std::uint32_t ResultsStartColours = 0x06044B64; // 32 bytes
// The run index below which a replay is offered.
inline constexpr std::uint32_t RecordedRunMenuLimit = 10900;

// Race intro and start (StartSequenceObjects; StartStepFlag is the start-sequence flag).
inline constexpr Word<s32> StartCounter{0x060788AC};      // s32
inline constexpr Word<u16> BoardFlipAngle{0x060788B0};    // u16
inline constexpr Word<u16> IntroRollAngle{0x060788B2};    // u16
inline constexpr Table<s32> IntroObject{0x060788B4};      // s32 x, y, z (16.16)
inline constexpr Table<s32> StartObjects{0x060788C0};     // 4 x {s32 x, y, z}
inline constexpr Word<u8> FlyApartPosted{0x060788F0};     // u8
inline constexpr Word<s32> StartMessageStep{0x060788F4};  // s32
inline constexpr Word<s32> StartTravel{0x060788F8};       // s32 16.16
inline constexpr Word<u32> StartBannerScroll{0x0605B714}; // u32, for V-blank job 0x80
inline constexpr Table<u16> BoardEntries{0x0605ACF8};     // 4 x u16 graphic entries
inline constexpr Table<u16> BoardTargets{0x0605AC94};     // 4 x u16 flip angles
inline constexpr Table<u32> IntroPolygons{0x06063540};    // u32 per course
inline constexpr Table<u32> IntroVertices{0x06063548};    // u32 per course
inline constexpr Word<u32> IntroPolygonCount{0x06063554}; // u32
inline constexpr Word<u32> IntroVertexCount{0x06063558};  // u32
inline constexpr Table<u32> StartPolygons{0x06063558};    // u32 per course
inline constexpr Table<u32> StartVertices{0x06063560};    // u32 per course
inline constexpr Word<u32> StartPolygonCount{0x0606356C}; // u32
inline constexpr Word<u32> StartVertexCount{0x06063570};  // u32
inline constexpr Word<u16> IntroTextureBank{0x06089EA0};  // u16
inline constexpr std::uint32_t LowerBlankText = 0x0605AC9C;
// CourseTextState: row (1-based), next character, redraw and wrap flags at CourseTextRows;
// the field timer is frame::VblankInCounter.
inline constexpr Word<u16> CourseTextRow{CourseTextRows.addr + 0};    // u16
inline constexpr Word<u16> CourseTextChar{CourseTextRows.addr + 2};   // u16
inline constexpr Word<u16> CourseTextRedraw{CourseTextRows.addr + 4}; // u16
inline constexpr Word<u16> CourseTextWrap{CourseTextRows.addr + 6};   // u16
inline constexpr std::uint32_t CourseTextBlank = 0x06059826;
// Select screens: SelectScreenState (the sub-state is TitleSubState, the page scroll
// TitleSlide, the wobble counter and strip column TitleStripColumn, the strip TitleStrip),
// the FrontSpriteQueue and the game data of the course and car pages.
inline constexpr Table<u32> SelectSubStates{0x0605AC2C};     // 17 x u32 handler (game data)
inline constexpr Word<s32> SelectCursor{0x0607EADC};         // s32 cursor of the page
inline constexpr Word<u8> CourseCursorCopy{0x0607887E};      // u8
inline constexpr Word<s32> HighlightX{0x06078860};           // s32 16.16
inline constexpr Word<s16> SelectTimer{0x0607887C};          // s16, sub-states 2 to 5
inline constexpr Word<s16> ConfirmTimer{0x0607887A};         // s16, sub-states 10 and 11
inline constexpr Word<s32> PreviewShown{0x06078864};         // s32, 0 when the preview is up
inline constexpr Table<u16> PictureCounters{0x06078870};     // 4 x u16
inline constexpr Word<s32> AnalogHoldOff{0x0605AA9C};        // s32 frames
inline constexpr Word<u16> TurntableAngle{0x06078878};       // u16
inline constexpr Word<s32> SlotAX{0x06078894};               // s32 16.16
inline constexpr Word<s32> SlotBX{0x06078898};               // s32 16.16
inline constexpr Word<s32> TurntableSpeed{0x0607889C};       // s32 16.16 a frame, 0 at rest
inline constexpr Word<s32> SlotAChoice{0x060788A0};       // s32, above 9 (unsigned) draws nothing
inline constexpr Word<s32> SlotBChoice{0x060788A4};       // s32
inline constexpr Word<u8> CurrentSlot{0x060788A8};        // u8: 0 slot A, 1 slot B
inline constexpr Table<s32> TurntableJob{0x0607884C};     // s32 slot index, x, y, z
inline constexpr Word<u16> SecondKick{0x21000000};        // MINIT, u16
inline constexpr Word<u16> SecondDone{0x21800000};        // SINIT, u16
inline constexpr Word<u8> TimerStatus{0xFFFFFE11};        // u8, on-chip timer status
inline constexpr std::uint32_t FrontSprites = 0x060786D0; // 24-byte entries
inline constexpr std::uint32_t FrontSpriteSize = 24;
// The select state begins 16 entries on: a 17th entry would overwrite it.
inline constexpr std::uint32_t FrontSpriteLimit = 16;
struct FrontSprite {
    static constexpr Field<u8> Mode{0};         // u8, 0
    static constexpr Field<u8> Flat{1};         // u8: 1 flat-coloured, 0 textured (bank 0)
    static constexpr Field<u16> Key{2};         // u16 colour or texture id
    static constexpr std::uint32_t Corners = 4; // 4 x (s16 x, s16 y)
};
// Game data of the pages.
inline constexpr Table<u16> HighlightColours{0x060447A4};      // u16 per page
inline constexpr Table<s32> HighlightTargets{0x060447A8};      // s32 x 16.16, 4 per page
inline constexpr Table<s32, 16> HighlightY{0x060447B4};        // s32 16.16 per page
inline constexpr Table<s32> HighlightCornersA{0x06044764};     // 4 x (s32 x, s32 y) 16.16
inline constexpr Table<s32> HighlightCornersB{0x06044784};     // 4 x (s32 x, s32 y) 16.16
inline constexpr Table<s32> PicturePlaces{0x060447C8};         // s32 x, y 16.16; 4 per picture
inline constexpr Table<s32> PictureDrifts{0x060447F8};         // s32 x, y; 3 per picture
inline constexpr Table<u32> PictureWidths{0x06044844};         // u32 per mirror step
inline constexpr Table<u32> CourseVoices{0x0604481C};          // u32 per course
inline constexpr Table<u32> TransmissionVoices{0x0604483C};    // u32 per transmission
inline constexpr Table<u32> CourseEntryBlocks{0x0605AC70};     // u32, 3 per entry, 1 per units
inline constexpr Table<u32> CourseModeBlocks{0x0605AB98};      // u32, 3 per entry, 1 per mode
inline constexpr Table<u32> CarNameBlocks{0x0605ABBC};         // 2 x u32 per choice
inline constexpr Table<u32> CarDataLinesA{0x0605AB28};         // u32 text per choice
inline constexpr Table<u32> CarDataLinesB{0x0605AB60};         // u32 text per choice
inline constexpr std::uint32_t PictureColoursChosen = 0x0605D0BC; // 32 bytes per picture
inline constexpr std::uint32_t PictureColoursOther = 0x0605D11C;
inline constexpr std::uint32_t CarPalettes = 0x0605CA9C;       // 64 bytes per choice 0..11
inline constexpr std::uint32_t CoursePageColours = 0x060484EC; // 192 bytes
inline constexpr std::uint32_t PreviewPalettes = 0x0604872C;   // 32 bytes per course
inline constexpr std::uint32_t TurntablePartOffsets[3] = {0x06044640, 0x0604464C, 0x06044670};
inline constexpr std::uint32_t SelectBlankText = 0x0605ACE4;
inline constexpr std::uint32_t SlideBlankText = 0x0605ACE1;
inline constexpr std::uint32_t MirrorText = 0x0605AB19;
inline constexpr std::uint32_t CarLabelA = 0x06044750;
inline constexpr std::uint32_t CarLabelB = 0x0604475D;
inline constexpr std::uint32_t ExtraLinesHigh = 0x06044878; // choices 12, 13
inline constexpr std::uint32_t ExtraLinesLow = 0x06044898;  // choices 10, 11
// Records screen (RecordsViewState) and its game data.
inline constexpr Table<s8> RecordsChoice{0x0605D4F4};         // 3 x s8: course, mode, third
inline constexpr Table<u8> RecordsChoiceLimits{0x0605DF37};   // 3 x u8, exclusive maxima
inline constexpr Word<u8> RecordsPairIndex{0x0605D4F7};       // u8, ranking/block pair (x 4)
inline constexpr Word<u16> RecordsFrame{0x0605D4F8};          // u16, + 1 a frame
inline constexpr Word<s8> RecordsFirstRow{0x0605D4FA};        // s8: 0, 5, 10, 15
inline constexpr Word<u8> RecordsLeave{0x0608600C};           // u8
inline constexpr Word<u8> RecordsPage{0x0608600D};            // u8 0..4
inline constexpr Word<s8> RecordsCursor{0x0608600E};          // s8 0..2
inline constexpr Table<u32> RecordsPages{0x0605DEB4};         // 5 x u32 handler (game data)
inline constexpr Table<u8> RecordsEntryColumns{0x0605DF20};   // 3 x u8
inline constexpr Table<u8> RecordsEntryRows{0x0605DF23};      // 3 x u8
inline constexpr Word<u8> RecordsCourseRow{0x0605DF26};       // u8
inline constexpr Word<u8> RecordsModeRow{0x0605DF27};         // u8
inline constexpr Table<s32> RecordsPictureX{0x0605DF28};      // 3 x s32 16.16
inline constexpr Table<u8> RecordsLabelColumns{0x0605DF34};   // 3 x u8
inline constexpr std::uint32_t RecordsListBlank = 0x0605DF3A; // 4-byte text
inline constexpr std::uint32_t RecordsRowBlank = 0x0605DF3E;  // 4-byte text
inline constexpr Table<u32> RankTexts{0x0605DE64};            // 20 x u32 text address
inline constexpr std::uint32_t RecordsWindowLine = 0x0604A490;
inline constexpr std::uint32_t RecordsMarkBlank = 0x0604A4B8;
inline constexpr std::uint32_t RecordsTextureFile = NameEntryFileName; // into 0x002A0000

// Button-assignment screen and its game data.
inline constexpr Word<u8> ButtonSubState{0x06061198};        // u8: 0, 1, 2, 4, 5, 6
inline constexpr Word<u8> ButtonEditPhase{0x06061199};       // u8 0..1
inline constexpr Word<u16> ButtonLayoutCode{0x06089EC4};     // u16: 168 or 169
inline constexpr Word<u16> ButtonFrame{0x06089EC6};          // u16
inline constexpr Word<s32> ButtonLayoutShown{0x06089EC8};    // s32 0..4 (4 custom)
inline constexpr Word<s32> ButtonEditedItem{0x06089ECC};     // s32, -1 none
inline constexpr Word<s32> ButtonFunctionIndex{0x06089ED0};  // s32 0..14
inline constexpr Word<u16> ButtonGroupBForm{0x06089ED4};     // u16: 0, 1, 2
inline constexpr Word<u16> ButtonGroupAForm{0x06089ED6};     // u16: 0, 1, 2
inline constexpr Word<u16> ButtonChoiceResult{0x06089ED8};   // u16: 1 keep, 0 discard
inline constexpr Word<u16> ButtonChoiceRow{0x06089EDA};      // u16: 18 or 20
inline constexpr Word<u8> ButtonTakenOver{0x06060D78};       // u8
inline constexpr Word<u16> GroupAFormWord{0x06060D2A};       // u16: 0 or 0x8000
inline constexpr Word<u16> GroupBFormWord{0x06060D34};       // u16: 0 or 0x8000
inline constexpr std::uint32_t ButtonFunctions = 0x060610BC; // 15 x ButtonFunction
struct ButtonFunction {
    static constexpr std::uint32_t Size = 12;
    static constexpr Field<u32> Live{0};    // u32 address of the live mask word
    static constexpr Field<u32> Working{4}; // u32 address of the working mask word
    static constexpr Field<u16> Id{8};      // u16, 180 = none
};
inline constexpr std::uint32_t ButtonFunctionCount = 14;
// ButtonSelection: the entries of a selection table and of the preset tables.
struct ButtonSelection {
    static constexpr std::uint32_t Size = 8;
    static constexpr Field<u32> Target{0}; // u32 address of a mask word, 0 = none
    static constexpr Field<u16> Mask{4};   // u16
    static constexpr Field<u16> Id{6};     // u16
};
inline constexpr std::uint32_t ButtonLayoutNames = 0x06058F94; // 8-byte text per layout
inline constexpr std::uint32_t ButtonBlankText = 0x06059128;

// Car script of the attract demo and the scripted car scene (CarScript, ScriptPlacement,
// ScriptEvent records of the game's data).
inline constexpr Word<u32> CarScriptRunning{0x060877F4};    // u32 CarScript address
inline constexpr Word<u32> CarScriptList{0x060877F8};       // u32, u32 CarScript per number
inline constexpr Word<u32> CarScriptEvents{0x060877FC};     // u32 event list address
inline constexpr Word<u16> CarScriptEventIndex{0x06087800}; // u16
inline constexpr Word<u16> CarScriptTick{0x06087802};       // u16
inline constexpr Table<u32> CarScriptLists{0x0605F5EC};     // u32 per course; + 16 the scene's
struct CarScript {
    static constexpr Field<u32> Cars{0};       // u32
    static constexpr Field<u32> Events{4};     // u32 address
    static constexpr Field<u32> CameraKeys{8}; // u32 address
    static constexpr std::uint32_t Placements = 12;
};
struct ScriptPlacement {
    static constexpr std::uint32_t Size = 8;
    static constexpr Field<u16> Point{0};   // u16 course point
    static constexpr Field<s16> Speed{2};   // s16
    static constexpr Field<u16> Lateral{4}; // u16
};
struct ScriptEvent {
    static constexpr std::uint32_t Size = 8;
    static constexpr Field<u16> Tick{0};    // u16
    static constexpr Field<u16> Car{2};     // u16, bit 15: chain to another script
    static constexpr Field<s16> Speed{4};   // s16, or the next script's number
    static constexpr Field<u16> Lateral{6}; // u16
};

// The scripted scene's 2D screen: spawn list, hidden entry, zoom, wipe and screen change
// (SceneSpawnFlag is the caption flag, SceneScroll the y offset of the zoom and the rise).
inline constexpr Word<u16> SceneSpawnIndex{0x06087806};     // u16 0..20, 21 = list done
inline constexpr Word<s16> SceneSpawnDelay{0x06087808};     // s16 calls to the next spawn
inline constexpr std::uint32_t SceneSpawnList = 0x0605F4A8; // 21 x SceneSpawn
struct SceneSpawn {
    static constexpr std::uint32_t Size = 6;
    static constexpr Field<u16> Type{0};  // u16, low byte used
    static constexpr Field<u16> Delay{2}; // u16
    static constexpr Field<u16> Param{4}; // u16, low byte used
};
inline constexpr std::uint32_t SceneSpawnLast = 20;
inline constexpr Table<u32> SceneActorRoutines{0x0605F5A4};     // u32 per actor type
inline constexpr std::uint32_t SceneSpawnSlots = 15;            // slot 15 is never spawned into
inline constexpr Word<s8> HiddenSelector{0x06087825};           // s8 0..25
inline constexpr Word<u8> HiddenProgress{0x06087826};           // u8 code bytes matched
inline constexpr Word<u8> HiddenFlag{0x06087824};               // u8
inline constexpr Table<u8> HiddenCode{0x0605F526};              // 4 x u8 (game data)
inline constexpr Word<s32> SceneOffsetX{0x06087810};            // s32 16.16
inline constexpr Word<s32> SceneZoomX{0x06087818};              // s32 16.16
inline constexpr Word<s32> SceneZoomY{0x0608781C};              // s32 16.16
inline constexpr Word<s32> SceneZoomFactor{0x06087820};         // s32 16.16
inline constexpr Word<u16> WipeCounter{0x06087828};             // u16
inline constexpr Word<u8> WipeSoundFlag{0x0605F586};            // u8
inline constexpr std::uint32_t WipeTiles = 0x0605F52A;          // 92-byte block (game data)
inline constexpr std::uint32_t WipeTilesSize = 92;
inline constexpr Word<u16> ScreenChangeMode{0x0608780C};          // u16 0..4
// Two sets of eight u16 cycle-pattern words (game data), copied byte by byte.
inline constexpr std::uint32_t ScreenChangePatterns = 0x0605F588;
inline constexpr Table<u32> CaptionLists{0x0605F458};             // u32 line list per caption
inline constexpr Table<u32> CaptionFirstTexts{0x0605F478};        // u32 text per number
inline constexpr std::uint32_t CaptionLaterTexts = 0x0604BD72;    // 42 bytes per number
inline constexpr std::uint32_t CaptionGlyph = 0x0605F44E;         // a CaptionGlyphBlock
struct CaptionGlyphBlock {
    static constexpr Field<u16> Width{0};      // u16
    static constexpr Field<u16> Height{2};     // u16
    static constexpr FieldTable<u16> Cells{4}; // 2 x u16
};
// The results window: time block, its cell tables and the two layouts (game data).
inline constexpr std::uint32_t ResultsTimeBlock = 0x0605BC6C; // 36 bytes: w, h, 2 x 8 cells
inline constexpr std::uint32_t ResultsTimeBlockSize = 36;
inline constexpr Table<u16> ResultsUpperCells{0x0605BC90}; // 14 x u16 per time cell code
inline constexpr Table<u16> ResultsLowerCells{0x0605BCAC}; // 14 x u16 per time cell code
inline constexpr std::uint32_t ResultsLayoutMap = 0x06044B84;   // 8 x ResultsLayoutItem
inline constexpr std::uint32_t ResultsLayoutPlain = 0x06044BB4; // race kind 1
struct ResultsLayoutItem {
    static constexpr std::uint32_t Size = 6;
    static constexpr Field<u16> Column{0}; // u16
    static constexpr Field<u16> Row{2};    // u16; the word at +4 is not read
};

} // namespace kel::vtr::modes
