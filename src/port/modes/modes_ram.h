// Console addresses of the modes' work-RAM structures and their record layouts: game states,
// sound requests, records and saves, result and scene actors, the front end's screens.
#pragma once

#include "port/race/race_ram.h"

#include <cstdint>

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
inline constexpr Word<u32> SoundSlotEngine{0x0605DF94}; // type 1, group 0
inline constexpr Word<u32> SoundSlotGroup1{0x0605DF98}; // type 2
inline constexpr Word<u32> SoundSlotGroup2{0x0605DF9C}; // type 3
inline constexpr Word<u32> SoundSlotMixer{0x0605DFA4};  // type 4
inline constexpr Word<u32> SoundSlotGroup3{0x0605DFA8}; // type 5
using race::VoiceCueTimer;                              // u16 (the modes code called it VoiceHold)
inline constexpr Word<u16> DelayedCueTimer{0x06086056}; // u16
inline constexpr Word<u16> CueIndex{0x06086058};        // u16
inline constexpr Word<u8> StartCueFlag{0x0608605A};     // u8
inline constexpr Word<u32> FinalLapFlag{0x06086034};    // u32
inline constexpr Word<u8> CueArming{0x06087060};        // u8
inline constexpr Table<u32> LapCueTable{0x0604A50C};    // u32 at 3 x course + mode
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
using race::ReverseLapFlag;                         // u8 (the modes code called it ReverseLapByte)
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
inline constexpr Word<u8> BackupStatus{0x0605E05C};       // u8: 0, 4, 8, 12
inline constexpr Word<u8> LoadSkip{0x0605E05D};           // u8
// 3 slots of two u16, slot s for device s; [s] is its first word, non-zero: connected.
inline constexpr Table<u16, 4> BackupDeviceTable{0x06087086};
inline constexpr Word<u16> BackupDeviceCount{0x06087084}; // u16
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
inline constexpr Table<s16> ResultSlotX{0x0605BAFA};      // s16 per slot
inline constexpr Table<u32> ResultTiltLimits{0x0605BB0C}; // 4 x u32
inline constexpr Table<u32> PlaceVoices{0x06044BD8};      // u32 per place
inline constexpr Word<u8> ResultsStart{0x06085F89};       // u8
inline constexpr Word<u8> TileWindowCount{0x06085F88};    // u8
inline constexpr Word<s16> ResultsKindDone{0x06085F94};   // s16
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
inline constexpr Word<u8> FirstArrival{0x0605BAF8}; // u8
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
inline constexpr Table<u8> SceneObjectTextures{0x0605B8A0}; // u8 per slot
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
inline constexpr std::uint32_t SceneActors = 0x0608782C; // 16 slots of 68 bytes
inline constexpr std::uint32_t SceneActorCount = 16;
inline constexpr Word<u16> SceneSpawnFlag{0x0608780A};     // u16
inline constexpr Table<u32> SceneHandlerTable{0x0605F498}; // u32 per SceneScriptState
inline constexpr Word<s32> SceneScroll{0x06087814};        // s32

// Logo and title screens.
inline constexpr Word<s32> LogoCountdown{0x0608601C};     // s32, 300 at the set-up
inline constexpr Word<u32> LogoFadeStep{0x06086020};      // u32, 0..17 step the fade
inline constexpr Word<u16> LogoBackColour{0x06086028};    // u16
inline constexpr Word<u32> LogoSequenceCount{0x0608602C}; // u32, correct presses 0..11
inline constexpr Table<u16> LogoFadePercents{0x0605DF58}; // 18 x u16 (game data)
inline constexpr Word<u8> TitleSubState{0x0607887F};      // u8 (also the select screens)
inline constexpr Word<s32> TitleSlide{0x0607885C};        // s32, 16.16 pixels
inline constexpr Word<u16> TitleStripColumn{0x0607886E};  // u16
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
inline constexpr Word<s8> MenuEntry{0x0605D244};             // s8 0..3
inline constexpr Word<u8> MenuBlink{0x0605D242};             // u8, + 1 a frame
inline constexpr Word<u8> MenuRepeat{0x0605D243};            // u8, held Left/Right repeat
inline constexpr Word<u8> OptionsRedraw{0x06085FF1};         // u8
inline constexpr Word<u8> MenuFrozen{0x06085FF5};            // u8
inline constexpr Word<u8> ControllerPage{0x06085FF2};        // u8
inline constexpr Word<u8> OptionsLock{0x06085FF3};           // u8
inline constexpr Word<s32> MirrorCounter{0x0605AA98};        // s32
inline constexpr Table<u32> MenuEntryHandlers{0x0605D250};   // 4 x u32 (game data)
inline constexpr std::uint32_t MenuEntryPlaces = 0x06049AEC; // MenuEntryPlace per entry
struct MenuEntryPlace {
    static constexpr std::uint32_t Size = 2;
    static constexpr Field<u8> Column{0}; // u8
    static constexpr Field<u8> Row{1};    // u8
};
inline constexpr Table<u16> MenuEntryGraphics{0x06049AF4}; // u16 graphic entry per entry
inline constexpr Word<u32> MenuBlankText{0x0605D4EC};      // u32 text address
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
inline constexpr Table<u32> CdTestTitles{0x0605D2B4};    // 2 x u32 text per value
inline constexpr Table<u32> SoundTestNames{0x0605D35C};  // 2 x u32 text per entry
inline constexpr Table<u32> SoundTestWords{0x06049CFC};  // u32 per entry
inline constexpr Table<u32> ControllerPages{0x0605D280}; // u32 per page (game data)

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
    static constexpr Field<s32> Radius{0};       // s32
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
inline constexpr Word<u32> FirstCarLaps{0x06078B1C};        // CarTable + 540
inline constexpr Word<u32> FirstCarCheckpoints{0x06078B30}; // CarTable + 560
inline constexpr Word<u8> FirstCarStateByte3{0x06078903};   // u8, CarTable + 3
using race::ExtensionDisplayTimer; // u32, 40 at an extension (the modes code called it
                                   // ExtensionTimer)
using race::SectionTime; // s32, time at the last one (the modes code called it CheckpointTime)
using race::WrongWayAtCheckpoint; // u32 (the modes code called it SplitStopWord)
inline constexpr Table<u32> CheckpointRecords2{0x0605DDD4}; // 6 x u32 of course 2
inline constexpr Word<u8> SplitActive{0x06087068};          // u8
inline constexpr Word<u16> SplitFrames{0x0608706A};         // u16
inline constexpr Word<u32> SplitRecord{0x0608706C};         // u32
inline constexpr Word<u32> SplitTime{0x06087070};           // u32
inline constexpr Word<u32> SplitCheckpoints{0x06087074};    // u32 per lap
inline constexpr Word<u8> SplitPalette{0x0608707C};         // u8: 9, 10 new record
inline constexpr Word<u8> RecordBlink{0x0605DFEC};          // u8
inline constexpr Word<u8> SplitBlink{0x0605DFED};           // u8
inline constexpr std::uint32_t DigitBlock = 0x0605DFF4;     // a DigitBlockLayout
struct DigitBlockLayout {
    static constexpr Field<s16> Width{0};      // s16
    static constexpr Field<s16> Height{2};     // s16
    static constexpr FieldTable<u16> Cells{4}; // 8 x u16
};
inline constexpr Word<u32> DigitString{0x06087064};           // u32 address
inline constexpr std::uint32_t CheckpointLabels = 0x0605E008; // 14-byte blocks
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
inline constexpr Table<u16> TimeExtensions{0x06048024};     // per course
inline constexpr Table<u16> BaseTimes{0x0604802A};          // rows of 3 by mode
inline constexpr Table<u16> PerLapTimes{0x0604803C};        // rows of 3 by time setting
inline constexpr Table<u16> LapsTable{0x0604805A};          // rows of 3 by mode
inline constexpr Table<u16> SegmentsTable{0x0604806C};      // per course
inline constexpr Table<u16> CarCounts{0x06048072};          // per course
inline constexpr Table<u32> CourseLoaders{0x0605D1BC};      // u32 SH-2 address per course
inline constexpr Table<u32> CourseSecondSetUps{0x0605D1CC}; // u32 SH-2 address per course
inline constexpr Table<u8> CourseTextTracks{0x0605D23C};    // u8 CD track per music choice
inline constexpr Table<u32> DrivingLineOffsets{0x0605D1DC}; // 8 x u32 per course
inline constexpr Table<u8> CourseSequenceBits{0x06048120};  // 7 x u8 bit numbers
inline constexpr Table<s32> SideObjectPosition{0x06048140}; // s32 x, y, z
inline constexpr std::uint32_t RaceColours = 0x0605CDDC;    // 160 bytes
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
inline constexpr Table<u16> Course0Extras{race::ReelC.addr};    // 6 x u16: the reel words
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
inline constexpr Table<u32> SelectSubStates{0x0605AC2C};  // 17 x u32 handler (game data)
inline constexpr Word<s32> SelectCursor{0x0607EADC};      // s32 cursor of the page
inline constexpr Word<u8> CourseCursorCopy{0x0607887E};   // u8
inline constexpr Word<s32> HighlightX{0x06078860};        // s32 16.16
inline constexpr Word<s16> SelectTimer{0x0607887C};       // s16, sub-states 2 to 5
inline constexpr Word<s16> ConfirmTimer{0x0607887A};      // s16, sub-states 10 and 11
inline constexpr Word<s32> PreviewShown{0x06078864};      // s32, 0 when the preview is up
inline constexpr Table<u16> PictureCounters{0x06078870};  // 4 x u16
inline constexpr Word<s32> AnalogHoldOff{0x0605AA9C};     // s32 frames
inline constexpr Word<u16> TurntableAngle{0x06078878};    // u16
inline constexpr Word<s32> SlotAX{0x06078894};            // s32 16.16
inline constexpr Word<s32> SlotBX{0x06078898};            // s32 16.16
inline constexpr Word<s32> TurntableSpeed{0x0607889C};    // s32 16.16 a frame, 0 at rest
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
inline constexpr Table<u16> HighlightColours{0x060447A4};         // u16 per page
inline constexpr Table<s32> HighlightTargets{0x060447A8};         // s32 x 16.16, 4 per page
inline constexpr Table<s32, 16> HighlightY{0x060447B4};           // s32 16.16 per page
inline constexpr Table<s32> HighlightCornersA{0x06044764};        // 4 x (s32 x, s32 y) 16.16
inline constexpr Table<s32> HighlightCornersB{0x06044784};        // 4 x (s32 x, s32 y) 16.16
inline constexpr Table<s32> PicturePlaces{0x060447C8};            // s32 x, y 16.16; 4 per picture
inline constexpr Table<s32> PictureDrifts{0x060447F8};            // s32 x, y; 3 per picture
inline constexpr Table<u32> PictureWidths{0x06044844};            // u32 per mirror step
inline constexpr Table<u32> CourseVoices{0x0604481C};             // u32 per course
inline constexpr Table<u32> TransmissionVoices{0x0604483C};       // u32 per transmission
inline constexpr Table<u32> CourseEntryBlocks{0x0605AC70};        // u32, 3 per entry, 1 per units
inline constexpr Table<u32> CourseModeBlocks{0x0605AB98};         // u32, 3 per entry, 1 per mode
inline constexpr Table<u32> CarNameBlocks{0x0605ABBC};            // 2 x u32 per choice
inline constexpr Table<u32> CarDataLinesA{0x0605AB28};            // u32 text per choice
inline constexpr Table<u32> CarDataLinesB{0x0605AB60};            // u32 text per choice
inline constexpr std::uint32_t PictureColoursChosen = 0x0605D0BC; // 32 bytes per picture
inline constexpr std::uint32_t PictureColoursOther = 0x0605D11C;
inline constexpr std::uint32_t CarPalettes = 0x0605CA9C;       // 64 bytes per choice 0..11
inline constexpr std::uint32_t CoursePageColours = 0x060484EC; // 192 bytes
inline constexpr std::uint32_t PreviewPalettes = 0x0604872C;   // 32 bytes per course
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
inline constexpr Table<u32> SceneActorRoutines{0x0605F5A4}; // u32 per actor type
inline constexpr std::uint32_t SceneSpawnSlots = 15;        // slot 15 is never spawned into
inline constexpr Word<s8> HiddenSelector{0x06087825};       // s8 0..25
inline constexpr Word<u8> HiddenProgress{0x06087826};       // u8 code bytes matched
inline constexpr Word<u8> HiddenFlag{0x06087824};           // u8
inline constexpr Table<u8> HiddenCode{0x0605F526};          // 4 x u8 (game data)
inline constexpr Word<s32> SceneOffsetX{0x06087810};        // s32 16.16
inline constexpr Word<s32> SceneZoomX{0x06087818};          // s32 16.16
inline constexpr Word<s32> SceneZoomY{0x0608781C};          // s32 16.16
inline constexpr Word<s32> SceneZoomFactor{0x06087820};     // s32 16.16
inline constexpr Word<u16> WipeCounter{0x06087828};         // u16
inline constexpr Word<u8> WipeSoundFlag{0x0605F586};        // u8
inline constexpr std::uint32_t WipeTiles = 0x0605F52A;      // 92-byte block (game data)
inline constexpr std::uint32_t WipeTilesSize = 92;
inline constexpr Word<u16> ScreenChangeMode{0x0608780C}; // u16 0..4
// Two sets of eight u16 cycle-pattern words (game data), copied byte by byte.
inline constexpr std::uint32_t ScreenChangePatterns = 0x0605F588;
inline constexpr Table<u32> CaptionLists{0x0605F458};          // u32 line list per caption
inline constexpr Table<u32> CaptionFirstTexts{0x0605F478};     // u32 text per number
inline constexpr std::uint32_t CaptionLaterTexts = 0x0604BD72; // 42 bytes per number
inline constexpr std::uint32_t CaptionGlyph = 0x0605F44E;      // a CaptionGlyphBlock
struct CaptionGlyphBlock {
    static constexpr Field<u16> Width{0};      // u16
    static constexpr Field<u16> Height{2};     // u16
    static constexpr FieldTable<u16> Cells{4}; // 2 x u16
};
// The results window: time block, its cell tables and the two layouts (game data).
inline constexpr std::uint32_t ResultsTimeBlock = 0x0605BC6C; // 36 bytes: w, h, 2 x 8 cells
inline constexpr std::uint32_t ResultsTimeBlockSize = 36;
inline constexpr Table<u16> ResultsUpperCells{0x0605BC90};      // 14 x u16 per time cell code
inline constexpr Table<u16> ResultsLowerCells{0x0605BCAC};      // 14 x u16 per time cell code
inline constexpr std::uint32_t ResultsLayoutMap = 0x06044B84;   // 8 x ResultsLayoutItem
inline constexpr std::uint32_t ResultsLayoutPlain = 0x06044BB4; // race kind 1
struct ResultsLayoutItem {
    static constexpr std::uint32_t Size = 6;
    static constexpr Field<u16> Column{0}; // u16
    static constexpr Field<u16> Row{2};    // u16; the word at +4 is not read
};

} // namespace kel::vtr::modes
