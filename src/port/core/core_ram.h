// Console addresses of the core's work-RAM structures and their record layouts: the runtime
// library, fixed-point maths, the course ground, start-up and the main loop, the drawing
// pipeline and scene capture, frame pacing, the ZRA2 screen library, pads and tasks.
#pragma once

#include "port/work_ram.h"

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

// ---- Start-up, main loop, file loading, CD calls, sound-data upload ----

inline constexpr Table<u32> GameStateHandlerTable{0x0600307C}; // 32 u32 handler addresses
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
inline constexpr Word<u16> Texture151Skip{0x0605BE36};     // u16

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
inline constexpr Word<u16> PadHeldPort2{0x06063DA0};        // u16, PadBlock port 2 held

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
inline constexpr Table<u16> Zra1EraseParams{0x060635D4};     // 5 x u16: colour, x1, y1, x2, y2
inline constexpr Word<u16> Zra1EraseTopLeft{0x060635D0};     // u16
inline constexpr Word<u16> Zra1EraseBottomRight{0x060635D2}; // u16
inline constexpr Word<u32> Zra1ReadyWord{0x060635CC};        // u32, 1 once set up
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
inline constexpr Word<u32> FrameReady{0x060635C4};             // u32
inline constexpr Word<u32> FrameWaitHalfSteps{0x0605A010};     // u32
inline constexpr Word<u32> FrameChangeRequest{0x06063F58};     // u32: 0 none, else the mode
inline constexpr Word<u32> VblanksThisFrame{0x06059F44};       // u32 V-blank-OUT runs
inline constexpr Word<u32> VblanksLastFrame{0x0606BDF8};       // u32
inline constexpr Word<u32> HandlerPhase{0x06059F54};           // u32 1..4
inline constexpr Word<u16> FrameChangeMode{0x060635B4};        // u16 0..3
inline constexpr Word<u32> EarlyErase{0x060635B8};             // u32
inline constexpr Word<u32> ModeDivisor{0x060635BC};            // u32
inline constexpr Word<u32> ModeCount{0x060635C0};              // u32
inline constexpr Word<u32> PacingSpare{0x060635C8};            // u32
inline constexpr Word<u32> VblankInCounter{0x0607864C};        // u32
inline constexpr Word<u32> CommandCopyFlag{0x0605A00C};        // u32, read as u16 by V-blank-IN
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
inline constexpr Word<u32> BackdropLineTable{0x06059F34}; // u32 address
inline constexpr Word<u32> BackdropScrollX{0x06059F38};   // u32
inline constexpr Word<u32> BackdropScrollY{0x06059F3C};   // u32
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
inline constexpr Word<u32> CoefficientCountA{0x060A4C38};      // u32 16-bit words
inline constexpr Word<u32> CoefficientCountB{0x060A4C3C};      // u32 16-bit words
inline constexpr Word<u16> CoefficientPendingA{0x060A4C40};    // u16
inline constexpr Word<u16> CoefficientPendingB{0x060A4C42};    // u16
inline constexpr Word<u32> CoefficientDestA{0x060A4C44};       // u32, 0 = none
inline constexpr Word<u32> CoefficientDestB{0x060A4C48};       // u32, 0 = none
inline constexpr Word<u32> CoefficientOffsetA{0x060A4C4C};     // u32
inline constexpr Word<u32> CoefficientOffsetB{0x060A4C50};     // u32
inline constexpr Word<u8> RotationSetAInUse{0x060A4C58};       // u8
inline constexpr Word<u8> RotationSetBScreen{0x060A4C59};      // u8
inline constexpr Word<u32> RotationParameterTable{0x060A4C5C}; // u32 VRAM address
inline constexpr Word<u32> NoRecomputeA{0x060A4C70};           // u32
inline constexpr Word<u32> NoRecomputeB{0x060A4C74};           // u32
inline constexpr Word<u32> AccumulatedOffsetA{0x060A4C78};     // u32, non-zero: recompute
inline constexpr Word<u32> AccumulatedOffsetB{0x060A4C7C};     // u32
inline constexpr Word<u16> DefaultRotationMode{0x060A4C80};    // u16

inline constexpr std::uint32_t Groups = 0x060A4D18; // six colour and priority groups
inline constexpr Word<u8> GroupDirty{0x060A4D58};   // u8 (bit fields of the u32 here)
inline constexpr std::uint32_t SpritePriorities = 0x060A4D28;
inline constexpr std::uint32_t ScreenPriorities = 0x060A4D30;
inline constexpr Table<u32> FadeWork{0x060A4D60}; // 8 u32 and the u32 beside them
inline constexpr Word<u8> FadeMode{0x060A4DA6};   // u8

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
