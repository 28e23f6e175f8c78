// The race records and words: every field inside its record and aligned to its width,
// every word in mapped RAM, and no overlaps but the declared aliases.
#include "port/arith.h"
#include "port/work_ram.h"
#include "vtr/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kel::vtr {
namespace {

// Holds the layout checks' view of one record member, taken from the race constants. The tests
// first check each row alone, that it ends within its record and sits on a multiple of its width,
// and then hand the whole list to expect_no_overlaps, which compares the rows pairwise and lets
// declared_alias excuse the pairs known to share bytes. Only listed members are checked, so a new
// record constant needs its own row here to be covered.
struct Field {
    // Besides labelling failures, the name is the key that declared_alias compares, so a row
    // renamed here must also be renamed in the alias list or its permitted overlap starts to fail.
    const char* name;
    u32 offset;
    // Bytes taken by the whole member, so an array gives its full length, as Surfaces does with
    // 16.
    u32 width;
};

using C = race::CarRecord;

// Row order does not matter, because every pair is compared. Narrower views of a field, such as
// YawLow or the two LaneFlags bytes, have rows of their own so that their bounds and alignment are
// tested too; each then needs an entry in the alias list against the field it lies in.
const std::vector<Field> car_fields = {
    {"State", C::State, 4},
    {"Type", C::Type, 4},
    {"DisplaySpeed", C::DisplaySpeed, 4},
    {"Speed", C::Speed, 4},
    {"X", C::X, 4},
    {"Y", C::Y, 4},
    {"Z", C::Z, 4},
    {"Pitch", C::Pitch, 4},
    {"DrawnYaw", C::DrawnYaw, 4},
    {"Roll", C::Roll, 4},
    {"Heading", C::Heading, 4},
    {"SlipDirection", C::SlipDirection, 4},
    {"Yaw", C::Yaw, 4},
    {"YawLow", C::YawLow, 2},
    {"LastX", C::LastX, 4},
    {"LastZ", C::LastZ, 4},
    {"SteerAngle", C::SteerAngle, 4},
    {"FrontWheelAngle", C::FrontWheelAngle, 4},
    {"RearWheelAngle", C::RearWheelAngle, 4},
    {"TurnRateTarget", C::TurnRateTarget, 4},
    {"YawRate", C::YawRate, 4},
    {"FrontLateral", C::FrontLateral, 4},
    {"RearLateral", C::RearLateral, 4},
    {"ThrottleInUse", C::ThrottleInUse, 4},
    {"ThrottleInput", C::ThrottleInput, 4},
    {"Throttle", C::Throttle, 4},
    {"Model", C::Model, 2},
    {"FrontSlideByte", C::FrontSlideByte, 1},
    {"RearSlideByte", C::RearSlideByte, 1},
    {"WallDirection", C::WallDirection, 4},
    {"BrakeInUse", C::BrakeInUse, 4},
    {"BrakeInput", C::BrakeInput, 4},
    {"Brake", C::Brake, 4},
    {"Manual", C::Manual, 2},
    {"Analog", C::Analog, 2},
    {"SteerInput", C::SteerInput, 4},
    {"Steer", C::Steer, 4},
    {"PreviousSteer", C::PreviousSteer, 4},
    {"WobbleTimer", C::WobbleTimer, 4},
    {"HitTimer", C::HitTimer, 4},
    {"Wheelspin", C::Wheelspin, 4},
    {"BlipRpm", C::BlipRpm, 4},
    {"TorqueCurve", C::TorqueCurve, 4},
    {"FrontSlideGain", C::FrontSlideGain, 2},
    {"RearSlideGain", C::RearSlideGain, 2},
    {"SmoothedSteer", C::SmoothedSteer, 4},
    {"HitCountdown", C::HitCountdown, 2},
    {"CarAheadTimer", C::CarAheadTimer, 2},
    {"GearTimer", C::GearTimer, 4},
    {"Gear", C::Gear, 2},
    {"RequestedGear", C::RequestedGear, 2},
    {"Rpm", C::Rpm, 4},
    {"EngineValue", C::EngineValue, 4},
    {"RpmExcess", C::RpmExcess, 4},
    {"FrontBrakeForce", C::FrontBrakeForce, 4},
    {"RearBrakeForce", C::RearBrakeForce, 4},
    {"SlopeForce", C::SlopeForce, 4},
    {"Resistance", C::Resistance, 4},
    {"Acceleration", C::Acceleration, 4},
    {"RollSine", C::RollSine, 4},
    {"RollCosine", C::RollCosine, 4},
    {"FrontGrip", C::FrontGrip, 4},
    {"RearGrip", C::RearGrip, 4},
    {"GripLoss", C::GripLoss, 4},
    {"Drag", C::Drag, 4},
    {"LaneCar", C::LaneCar, 4},
    {"DriveForce", C::DriveForce, 4},
    {"Surfaces", C::Surfaces, 16},
    {"FrontLimit", C::FrontLimit, 4},
    {"RearLimit", C::RearLimit, 4},
    {"RearDemand", C::RearDemand, 4},
    {"WallScrapeTimer", C::WallScrapeTimer, 2},
    {"SkidTimer", C::SkidTimer, 2},
    {"LastTurn", C::LastTurn, 4},
    {"TimeExtensions", C::TimeExtensions, 4},
    {"LaneFlags", C::LaneFlags, 2},
    {"LaneFlagsByte0", C::LaneFlags, 1},
    {"LaneFlagsByte1", C::LaneFlags + 1, 1},
    {"PreviousLaneFlags", C::PreviousLaneFlags, 2},
    {"SlideCounter", C::SlideCounter, 2},
    {"SlideCountdown", C::SlideCountdown, 2},
    {"DriveCutCounter", C::DriveCutCounter, 2},
    {"CounterSteerTimer", C::CounterSteerTimer, 2},
    {"RearHoldTimer", C::RearHoldTimer, 2},
    {"LaunchCutTimer", C::LaunchCutTimer, 2},
    {"LaunchHoldTimer", C::LaunchHoldTimer, 2},
    {"LinePointIndex", C::LinePointIndex, 4},
    {"StepX", C::StepX, 4},
    {"StepZ", C::StepZ, 4},
    {"TargetSpeed", C::TargetSpeed, 4},
    {"TopSpeed", C::TopSpeed, 4},
    {"PlacedPitch", C::PlacedPitch, 4},
    {"PlacedYaw", C::PlacedYaw, 4},
    {"PlacedRoll", C::PlacedRoll, 4},
    {"KeptHeading", C::KeptHeading, 4},
    {"Lift", C::Lift, 4},
    {"ScriptStep", C::ScriptStep, 4},
    {"CrashTimer", C::CrashTimer, 4},
    {"ScriptFlip", C::ScriptFlip, 4},
    {"ScriptFlipByte", C::ScriptFlip, 1},
    {"ScriptCounter", C::ScriptCounter, 4},
    {"PitchOffset", C::PitchOffset, 4},
    {"YawOffset", C::YawOffset, 4},
    {"RollOffset", C::RollOffset, 4},
    {"CrashCount", C::CrashCount, 4},
    {"Lean", C::Lean, 4},
    {"WobbleDirection", C::WobbleDirection, 4},
    {"DrivingLine", C::DrivingLine, 4},
    {"LineIndex", C::LineIndex, 4},
    {"Progress", C::Progress, 4},
    {"Segment", C::Segment, 4},
    {"PreviousSegment", C::PreviousSegment, 4},
    {"Distance", C::Distance, 4},
    {"LateralTarget", C::LateralTarget, 4},
    {"Lateral", C::Lateral, 4},
    {"LaneTimer", C::LaneTimer, 4},
    {"LaneCountdown", C::LaneCountdown, 4},
    {"StartLane", C::StartLane, 4},
    {"Damage", C::Damage, 4},
    {"NearPlace", C::NearPlace, 4},
    {"LapsDone", C::LapsDone, 4},
    {"LastLapTime", C::LastLapTime, 4},
    {"Position", C::Position, 4},
    {"Lap", C::Lap, 4},
    {"LapStartTime", C::LapStartTime, 4},
    {"Checkpoints", C::Checkpoints, 4},
    {"FollowedCar", C::FollowedCar, 4},
    {"CarAhead", C::CarAhead, 4},
    {"CarBehind", C::CarBehind, 4},
    {"BestLap", C::BestLap, 4},
    {"PitPoint", C::PitPoint, 4},
    {"SpinHeading", C::SpinHeading, 4},
    {"SpinTurn", C::SpinTurn, 4},
    {"SpinCountdown", C::SpinCountdown, 2},
    {"SpinAtStart", C::SpinAtStart, 2},
    {"RoadAlignment", C::RoadAlignment, 4},
    {"RoadDirection", C::RoadDirection, 4},
};

// Pairs that may share bytes: the declared aliases.
bool declared_alias(const std::string& a, const std::string& b) {
    // One list serves both the car record and the race words: the first four pairs are car fields,
    // the last three are words in RAM. Names carry no record prefix, so a pair entered here is
    // excused in whichever list both names appear. An entry only permits sharing; nothing here
    // checks that the two really overlap, or by how many bytes.
    static const std::vector<std::pair<std::string, std::string>> aliases = {
        {"Yaw", "YawLow"},
        {"LaneFlags", "LaneFlagsByte0"},
        {"LaneFlags", "LaneFlagsByte1"},
        {"ScriptFlip", "ScriptFlipByte"},
        {"CarSoundState", "CarSoundEngineByte"},
        {"TimeCells", "CameraMode"},
        {"DragTerms", "AutoRpmRatiosPastGear2"},
    };
    // The caller meets each pair once, in list order, while an alias may be written either way
    // round, so both orders are tried.
    for (const auto& [x, y] : aliases)
        if ((a == x && b == y) || (a == y && b == x)) return true;
    // A pair that is not listed is no alias, which makes the caller's expectation fail for it.
    return false;
}

// Works on any row type with name, offset and width, which is why Field and Word share those
// member names. The offsets in one call must count from the same base: one record's start, or the
// console address space for the race words.
template <class List> void expect_no_overlaps(const List& fields) {
    for (size_t i = 0; i < fields.size(); ++i)
        for (size_t j = i + 1; j < fields.size(); ++j) {
            const auto& a = fields[i];
            const auto& b = fields[j];
            // Treats each row as a half-open range, so neighbours that only touch are apart.
            // Counting from the start of LaneFlags, its two bytes are 0..1 and 1..2: 0 < 2 holds
            // but 1 < 1 does not, so they need no alias with each other. LaneFlags itself is 0..2
            // and meets both, hence its two entries in the alias list.
            const bool overlap = a.offset < b.offset + b.width && b.offset < a.offset + a.width;
            if (overlap) {
                // A failed expectation does not end the loops, so one run names every undeclared
                // overlap.
                EXPECT_TRUE(declared_alias(a.name, b.name)) << a.name << " overlaps " << b.name;
            }
        }
}

// Beyond the fields themselves, this ties the record size to the table around it: a changed
// C::Size or CarCountMax shows up in the two address checks at the end.
TEST(RaceLayout, CarRecordFieldsInsideAlignedAndApart) {
    for (const Field& f : car_fields) {
        EXPECT_LE(f.offset + f.width, C::Size) << f.name;
        // Alignment is capped at 4 because wider rows are arrays: the 16 bytes of Surfaces must
        // start on a multiple of 4, not of 16. Rows of width 1 pass at any offset.
        EXPECT_EQ(f.offset % std::min(f.width, 4u), 0u) << f.name << " misaligned";
    }
    expect_no_overlaps(car_fields);
    // The table has no gap after its last car, so a car index of CarCountMax would address
    // CurrentCar itself.
    EXPECT_EQ(CarTable + C::Size * race::CarCountMax, CurrentCar) << "the table ends at CurrentCar";
    EXPECT_EQ(race::SecondCar, CarTable + C::Size);
}

TEST(RaceLayout, SmallRecordsInsideAligned) {
    using T = race::SteerTarget;
    const std::vector<Field> target = {{"X", T::X, 4},
                                       {"Y", T::Y, 4},
                                       {"Z", T::Z, 4},
                                       {"Pitch", T::Pitch, 2},
                                       {"Direction", T::Direction, 2},
                                       {"Roll", T::Roll, 2},
                                       {"YawOffset", T::YawOffset, 2}};
    using L = race::DrivingLinePoint;
    const std::vector<Field> line = {{"X", L::X, 4},
                                     {"Z", L::Z, 4},
                                     {"SpeedFactor", L::SpeedFactor, 4},
                                     {"Pitch", L::Pitch, 2},
                                     {"QuarterDirection", L::QuarterDirection, 2},
                                     {"Roll", L::Roll, 2},
                                     {"YawOffset", L::YawOffset, 2},
                                     {"LateralTarget", L::LateralTarget, 2},
                                     {"LineIndex", L::LineIndex, 2}};
    using S = race::CourseLineSegment;
    // These offsets lie within one point of a segment, so they are checked against PointSize
    // further down and not against the size of the whole segment.
    const std::vector<Field> point = {{"X", S::X, 4},
                                      {"Z", S::Z, 4},
                                      {"Pitch", S::Pitch, 2},
                                      {"QuarterYaw", S::QuarterYaw, 2},
                                      {"Roll", S::Roll, 2}};
    using R = race::StartRecord;
    const std::vector<Field> start = {{"TopSpeed", R::TopSpeed, 4},
                                      {"Line", R::Line, 2},
                                      {"Segment", R::Segment, 2},
                                      {"Lane", R::Lane, 2}};
    // Pairs each field list with the size its rows must fit in. The lists are held by pointer, so
    // they have to stay alive until the loop below is done.
    const std::vector<std::pair<const std::vector<Field>*, u32>> records = {
        {&target, T::Size}, {&line, L::Size}, {&point, S::PointSize}, {&start, R::Size}};
    for (const auto& [fields, size] : records) {
        for (const Field& f : *fields) {
            EXPECT_LE(f.offset + f.width, size) << f.name;
            // No cap is needed as in the car record, since the rows here are single values of 2 or
            // 4 bytes.
            EXPECT_EQ(f.offset % f.width, 0u) << f.name;
        }
        // Called once per record, since offsets of different records would collide by chance. None
        // of the alias names occurs in these four lists, so any overlap fails.
        expect_no_overlaps(*fields);
    }
    // A segment is exactly its points back to back, with no header or padding, so point k starts
    // at PointSize * k.
    EXPECT_EQ(S::PointSize * S::Points, S::Size);
}

// A race word or table: console address, bytes, width of one element.
struct Word {
    const char* name;
    // An absolute console address, named like the member of Field so that expect_no_overlaps
    // accepts both types.
    u32 offset;
    u32 width;
    // Rows that give only three values get 4, so tables of bytes or 16-bit values must state their
    // element width or they are held to 4-byte alignment.
    u32 element = 4;
};

TEST(RaceLayout, RaceWordsMappedAlignedAndApart) {
    using namespace race;
    // A row inside another row's range needs an alias. AutoRpmRatios is therefore split: its first
    // 12 bytes must stay apart from everything, and only the word after them may share bytes with
    // DragTerms. Likewise CameraMode alone may lie in TimeCells, while the other camera words may
    // not. The CarTable row spans all the cars, so a word placed inside a car record fails.
    const std::vector<Word> words = {
        {"CurrentCar", CurrentCar, 4},
        {"ViewedCar", ViewedCar, 4},
        {"SecondCarPointer", SecondCarPointer, 4},
        {"CarCount", CarCount, 4},
        {"SegmentsPerLap", SegmentsPerLap, 4},
        {"CourseNumber", CourseNumber, 4},
        {"CourseLineIndexPointer", CourseLineIndexPointer, 4},
        {"CourseLinePointer", CourseLinePointer, 4},
        {"PlayerPhysicsCars", PlayerPhysicsCars, 1, 1},
        {"RecordedRunRaceFlag", RecordedRunRaceFlag, 1, 1},
        {"RunIndex", RunIndex, 4},
        {"InputSource", InputSource, 2, 2},
        {"RecordedRun", RecordedRun, RecordedRunLastIndex + 2, 1},
        {"MirrorFlag", MirrorFlag, 1, 1},
        {"SteerLeftMask", SteerLeftMask, 2, 2},
        {"SteerRightMask", SteerRightMask, 2, 2},
        {"TransmissionChoice", TransmissionChoice, 4},
        {"CarChoice", CarChoice, 4},
        {"ControllerChoice", ControllerChoice, 2, 2},
        {"ControllerKindCopy", ControllerKindCopy, 2, 2},
        {"PhysicsPhase", PhysicsPhase, 4},
        {"RaceKind", RaceKind, 4},
        {"RollingStart", RollingStart, 4},
        {"DemoDrivingVariant", DemoDrivingVariant, 1, 1},
        {"AlternateVehicle", AlternateVehicle, 1, 1},
        {"ViewedCarCell", ViewedCarCell, 4},
        {"RescueSteps", RescueSteps, 4},
        {"RescueDeltaX", RescueDeltaX, 4},
        {"RescueDeltaZ", RescueDeltaZ, 4},
        {"RescueTurn", RescueTurn, 2, 2},
        {"OffRoadCounter", OffRoadCounter, 4},
        {"PitFlag", PitFlag, 4},
        {"PitEntryLatch", PitEntryLatch, 1, 1},
        {"PitLaneTimer", PitLaneTimer, 4},
        {"LapsToRun", LapsToRun, 4},
        {"RaceTime", RaceTime, 4},
        {"DrivingLineTable", DrivingLineTable, 4},
        {"ButtonPage", ButtonPage, 1, 1},
        {"ModeIndex", ModeIndex, 4},
        {"DifficultyOption", DifficultyOption, 4},
        {"ForcedLevelFlag", ForcedLevelFlag, 4},
        {"CarAheadCopy", CarAheadCopy, 4},
        {"CarBehindCopy", CarBehindCopy, 4},
        {"RaceOrderByDistance", RaceOrderByDistance, 160},
        {"RaceOrderByProgress", RaceOrderByProgress, 160},
        {"RaceOrderWords", RaceOrderWords, 12},
        {"WheelEffectCounters", WheelEffectCounters, 8, 2},
        {"CarSoundState", CarSoundState, 10, 2},
        {"CarSoundEngineByte", CarSoundEngineByte, 1, 1},
        {"SteerTarget", SteerTargetAddress, SteerTarget::Size},
        {"HeightPoints", HeightPoints, 4 * WheelContactSize},
        {"ContactPoints", ContactPoints, 4 * WheelContactSize},
        {"TimeCells", TimeCells, TimeCellsSize, 1},
        {"CameraMode", CameraMode, 4},
        {"CameraTargetMode", CameraTargetMode, 4},
        {"CameraDistance", CameraDistance, 4},
        {"CameraParamA", CameraParamA, 4},
        {"CameraParamB", CameraParamB, 4},
        {"CameraHeight", CameraHeight, 4},
        {"CameraPitchOffset", CameraPitchOffset, 4},
        {"CameraPitch", CameraPitch, 4},
        {"CameraYaw", CameraYaw, 4},
        {"CameraRoll", CameraRoll, 4},
        {"CameraWordF10", CameraWordF10, 4},
        {"CameraWordF14", CameraWordF14, 4},
        {"CameraStartFlag", CameraStartFlag, 4},
        {"PadBlockPort1", PadHeldWord, 8, 2},
        {"ShiftUpMask", ShiftUpMask, 2, 2},
        {"ShiftDownMask", ShiftDownMask, 2, 2},
        {"AccelerateMask", AccelerateMask, 2, 2},
        {"BrakeMask", BrakeMask, 2, 2},
        {"GearMasks", GearMasks, 8, 2},
        {"DownshiftRpm", DownshiftRpm, 16},
        {"UpshiftRpm", UpshiftRpm, 16},
        {"GearRatios", GearRatios, 16},
        {"AutoRpmRatios", AutoRpmRatios, 12},
        {"AutoRpmRatiosPastGear2", AutoRpmRatios + 12, 4},
        {"DragTerms", DragTerms, 20},
        {"EngineStepBounds", EngineStepBounds, 32},
        {"ResponseCurve", ResponseCurve, 1024},
        {"RollingResistance", RollingResistance, 4 * 345},
        {"SurfaceResistance", SurfaceResistance, 4096},
        {"TractionLimits", TractionLimits, 96, 2},
        {"PhysicsPhaseTable", PhysicsPhaseTable, 12},
        {"SpinDecay", SpinDecay, 44},
        {"SlideGainsDigital", SlideGainsDigital, 48, 2},
        {"SlideGainsAnalog", SlideGainsAnalog, 48, 2},
        {"ModelSlideBytes", ModelSlideBytes, 24, 1},
        {"TorqueCurves", TorqueCurves, 48},
        {"StartRecords", StartRecords, StartRecord::Size * CarCountMax},
        {"SpeedLevels", SpeedLevels, 68},
        {"LevelOffsets", LevelOffsets, 15, 1},
        {"ForcedLevels", ForcedLevels, 3, 1},
        {"StartSegmentOffsets", StartSegmentOffsets, 6, 2},
        {"CourseLineIndexTable", CourseLineIndexTable, 4},
        {"CourseLineTable", CourseLineTable, CourseLineSegment::Size},
        {"CarTable", CarTable, C::Size * CarCountMax},
    };
    Machine& m = Machine::instance();
    for (const Word& w : words) {
        // The lookup gets the full width, so a table is asked for with its whole length and not
        // just its first address.
        EXPECT_NE(m.hostPointer(w.offset, w.width), nullptr) << w.name << " not in mapped RAM";
        // Tested against the element, not the width: StartSegmentOffsets takes 6 bytes but only
        // has to start on a multiple of 2.
        EXPECT_EQ(w.offset % w.element, 0u) << w.name << " misaligned";
    }
    // All rows are absolute addresses, so the whole list is compared at once. CarTable and
    // CurrentCar only touch, which counts as apart.
    expect_no_overlaps(words);
}

} // namespace
} // namespace kel::vtr
