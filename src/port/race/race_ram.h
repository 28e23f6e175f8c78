// Console addresses of the race's work-RAM structures and their record layouts: car records,
// course tables, race-wide words, the physics tables, computer cars, order and laps,
// collision, course objects, figures, walls and hit reactions.
#pragma once

#include "port/core/core_ram.h"

#include <cstdint>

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

// Race-wide words (u32 unless noted).
inline constexpr Word<u32> SecondCarPointer{0x0607E948}; // u32 car address
inline constexpr Word<u32> CarCount{0x0607EA98};         // at most 40
inline constexpr Word<u32> SegmentsPerLap{0x0607EA9C};
inline constexpr Word<u32> CourseLineIndexPointer{0x0607EB84};
inline constexpr Word<u32> CourseLinePointer{0x0607EB88};
inline constexpr std::uint32_t CourseLineIndexTable = 0x060D5840; // 4-byte entries
inline constexpr std::uint32_t CourseLineTable = 0x060C6000;      // CourseLineSegment records
inline constexpr Word<u8> PlayerPhysicsCars{0x06078634};          // u8
inline constexpr Word<u8> RecordedRunRaceFlag{0x06078635};        // u8, always 0
inline constexpr Word<u32> RunIndex{0x0607ED88};                  // byte offset into RecordedRun
inline constexpr Word<u16> InputSource{0x0607ED8C};               // u16, non-zero: playback
inline constexpr std::uint32_t RecordedRun = 0x0607ED90;          // 8-byte header, then pairs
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
inline constexpr Word<u32> RaceTime{0x0607EBD0};          // RaceClock
inline constexpr Table<u32> DrivingLineTable{0x06085FD0}; // u32 point address per line
inline constexpr Word<u8> ButtonPage{0x0605D240};         // u8
inline constexpr Word<s32> ModeIndex{0x0605AD00};
inline constexpr Word<s32> DifficultyOption{0x0605AD04};
inline constexpr Word<u8> ForcedLevelFlag{0x06086030};
inline constexpr Word<u32> CarAheadCopy{0x06083264};         // u32
inline constexpr Word<u32> CarBehindCopy{0x06083268};        // u32
inline constexpr Table<u32> RaceOrderByDistance{0x0607E94C}; // 40 u32 car addresses
inline constexpr Table<u32> RaceOrderByProgress{0x0607E9EC}; // 40 u32
inline constexpr Table<u32> RaceOrderWords{0x0607EA8C};      // 3 u32
inline constexpr Table<u16> WheelEffectCounters{0x0605DF4E}; // 4 u16
// CarSoundState: ten bytes, also cleared as five u16; byte 9 is the engine state byte.
inline constexpr Table<u8> CarSoundState{0x0602FD98};
inline constexpr Word<u8> CarSoundEngineByte{CarSoundState[9]}; // u8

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
inline constexpr Word<u16> ShiftUpMask{0x06081888};    // u16
inline constexpr Word<s16> ShiftDownMask{0x0608188A};  // s16, >= 1: sequential shifting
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
inline constexpr Word<u32> LineTargetCount{0x0607EBDC};    // cars on a course-line target
inline constexpr Table<s16> SegmentSpeedTable{0x0605A156}; // s16 per segment (69..98)
inline constexpr Word<u16> CarScriptState{0x06087804};     // u16
inline constexpr Table<s32> DriveTermTable{0x060477EC};    // s32 by display speed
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
inline constexpr Word<u32> MessageVariant{0x06078644}; // 1: the second texts and voice
inline constexpr Word<u16> VoiceCueTimer{0x06086054};  // u16
// The two wrong-way messages: GraphicTable entries 21 (second texts) and 23.
inline constexpr std::uint32_t WrongWayTextA = 0x060637F8;
inline constexpr std::uint32_t WrongWayTextB = 0x06063808;
struct WrongWayText {
    static constexpr Field<u32> Block{0}; // u32 block address
    static constexpr Field<u32> Cell{4};  // u32 cell number
};
inline constexpr std::uint32_t BlankText = 0x0605ACE8;

// ---- Car-to-car collision ----
inline constexpr Table<s32> CarRadiusTable{0x0605BCC8};  // 64 s32 radii by bearing
inline constexpr std::int32_t CrashSpeedGap = 0x1638E;   // computer cars: a hard hit
inline constexpr std::int32_t ContactDistance = 0x4B333; // octagonal distance of a test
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
inline constexpr std::uint32_t MapDirections = 0x06033A8C;   // 16 MapDirection
inline constexpr std::uint32_t MapQuarterCases = 0x0603380C; // jump table of the corner orders
inline constexpr Word<u32> MapSpriteBank{0x0605B734};        // u32, bank byte = >> 6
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
inline constexpr Word<u32> Course1EvenAngle{0x0605BE10}; // u32
inline constexpr Word<u32> Course1OddAngle{0x0605BE14};  // u32
inline constexpr Word<u16> Course1Region{0x0605BE38};    // 4 in segments 75..87
inline constexpr Word<u16> Course1AnimatedA{0x06069B7E}; // u16 entry numbers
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
inline constexpr Table<u32> SceneryLaunchScales{0x06089E08}; // 16.16
inline constexpr Table<u32> SceneryHitRadius{0x06050788};    // u32 16.16 per kind (game data)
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
inline constexpr Table<s8> CourseObjectTicksPerFrame{0x060631B3}; // s8 per kind
inline constexpr Table<s8> CourseObjectFrameCounts{0x060631B7};   // s8 per kind
inline constexpr Word<u32> CourseObjectTimer{0x06083250};         // u32, at most 3780
inline constexpr Word<u8> CourseObjectTimerByte{0x06083254};      // u8, cleared with it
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
inline constexpr Word<u32> SlotBColours{0x06078880};    // + 256, slot B's car
inline constexpr Word<u32> SlotAColours{0x06078884};    // + 64, slot A's car
inline constexpr Table<u32> PictureColours{0x06078888}; // 3 x u32: + 960, + 992, + 1024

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
inline constexpr Table<u32> FigureList{0x060623B0};             // u32 FigureRecord address each
inline constexpr Table<s32> FigureJointOffsets{0x060623C8};     // s32 x3 per joint
inline constexpr Table<u32> FigurePartModels{0x06062464};       // u32 address of 13 s8 each
inline constexpr Table<s32> FigureCourseOffsets{0x060624A4};    // s32 x3 per course
inline constexpr Word<s32> FigureItemA{0x060624C8};             // s32 x, y, z, Z angle
inline constexpr Word<s32> FigureItemB{0x060624D8};             // s32 x, y, z, Z angle
inline constexpr Word<s32> FigureItemC{0x060624E8};             // s32 x, y, z
inline constexpr Table<u32> FigureStartPoses{0x060624F8};       // u32 table address per course
inline constexpr Table<u32> FigureScripts{0x06062624};          // u32 script address per kind
inline constexpr std::uint32_t FigureMotions = 0x060627F8;      // FigureMotion records
inline constexpr Table<u32> FigureOpcodeTable{0x06032334};      // u32 SH-2 address per opcode
inline constexpr std::uint32_t FigurePartMatrices = 0x060818EC; // 13 Matrix34 of other figures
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
inline constexpr Word<u16> CarEffectBank{0x06089E9C};          // u16, bank 56
inline constexpr Word<u16> ObjectModelBank{0x06089E9E};        // u16, bank 57: objects A
inline constexpr std::uint32_t WheelSets = 0x0605A1D5; // 4 bytes per set: 3 models, bank index
// s32 x, y, z of the wheel groups 1, 2 and 3.
inline constexpr Table<s32> WheelOffsets[3] = {{0x06044640}, {0x0604464C}, {0x06044670}};
inline constexpr Table<s8> DamagedPitch{0x06044740};      // s8 per counter value
inline constexpr Table<u8> WheelEffectFrames{0x0605DF56}; // 2 u8: the effects at +x and -x
inline constexpr Word<s16> RearEffectFrame{0x0605DF44};   // s16 0..3
inline constexpr Table<s16> RearEffectModels{0x0605DF46}; // 4 s16 model offsets
inline constexpr Word<u8> FollowerShown{0x0607867C};      // u8
inline constexpr Table<s32> FollowerPosition{0x06078670}; // s32 x, y, z
inline constexpr Table<u8> RivalBankIndices{0x06047FC4};  // u8 per car
inline constexpr Word<u16> NextViewMask{0x06078660};      // u16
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
// A and B are the offsets of wheel groups 2 and 1, passed whole to the transform.
inline constexpr std::uint32_t PointOffsetA = WheelOffsets[1].addr;
inline constexpr std::uint32_t PointOffsetB = WheelOffsets[0].addr;
inline constexpr std::uint32_t PointOffsetC = 0x06044658;
inline constexpr std::uint32_t PointOffsetD = 0x06044664;
inline constexpr std::uint32_t ViewedContactOffsetA = 0x06044688;
inline constexpr std::uint32_t ViewedContactOffsetB = 0x0604467C;
inline constexpr std::uint32_t ViewedContactOffsetC = 0x06044694;
inline constexpr std::uint32_t ViewedContactOffsetD = 0x060446A0;
inline constexpr std::uint32_t BodyCentreOffset = 0x060446AC;
// Words of the wall code in the program area.
inline constexpr Word<u16> WallPushDirection{0x06030FBC}; // u16
inline constexpr Word<u16> WallCallerKind{0x06030FBE};    // u16: 0 player car, 1 computer car
inline constexpr Table<s16> WallWreckSpeeds{0x06030F74};  // s16 by crash count & 15
inline constexpr Table<s16> WallCrashSpeeds{0x06030F98};  // s16 by crash count & 15
inline constexpr Word<u8> CrashSound{0x0607866D};         // u8
// The player's car against another: the front-or-back flag of the last contact and the
// contact sound bytes of CarSoundState.
inline constexpr Word<u16> ContactFrontFlag{0x06031A24};       // u16
inline constexpr Word<u8> SideContactSoundA{CarSoundState[0]}; // u8
inline constexpr Word<u8> SideContactSoundB{CarSoundState[1]}; // u8
inline constexpr Word<u8> CarContactSound{CarSoundState[2]};   // u8
inline constexpr std::int32_t PlayerCrashSpeedGap = 0x42AAA;   // the player's car: a hard hit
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
