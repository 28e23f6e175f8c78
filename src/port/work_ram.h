// Console addresses of the work-RAM words and records that every area of the game uses: the
// cars and the game state. Each area keeps its own names in its folder: core/core_ram.h,
// race/race_ram.h, modes/modes_ram.h. One name per address across all of them.
#pragma once

#include "port/typed_memory.h"

#include <cstdint>

namespace kel::vtr {

// ---- The cars ----

inline constexpr Word<u32> CurrentCar{0x0607E940};   // u32 address of the car being updated
inline constexpr Word<u32> ViewedCar{0x0607E944};    // u32 address of the player's car
inline constexpr Word<u32> CourseNumber{0x0607EAD8}; // u32, 0..2
inline constexpr std::uint32_t CarTable = 0x06078900;
struct CarRecord {
    static constexpr std::uint32_t Size = 616;
    static constexpr Field<s32> Segment{492};       // s32 course segment
    static constexpr Field<s32> RoadDirection{604}; // s32 road direction under wheel 0
};

// ---- The game state ----

inline constexpr Word<u32> GameState{0x0605AD10};         // u32, 0..31
inline constexpr Word<u32> PreviousGameState{0x0607EBC0}; // u32, state of the last pass
inline constexpr Word<u32> GameStateMask{0x0607EBC4};     // u32, 1 << state
inline constexpr Word<u32> GameFrameCounter{0x0607EBC8};  // u32, passes on real ticks

} // namespace kel::vtr

// The car record as the race keeps it; the race's other names are in race/race_ram.h.

namespace kel::vtr::race {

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

} // namespace kel::vtr::race
