// The race records and words: every field inside its record and aligned to its width,
// every word in mapped RAM, and no overlaps but the declared aliases.
#include "port/arith.h"
#include "port/modes/modes_ram.h"
#include "port/race/race_ram.h"
#include "vtr/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kel::vtr {
namespace {

// One row of a record layout: where a member starts, counted in bytes from the start of its
// record, and how many bytes an access to it takes. The checks below see nothing but these
// numbers, so a row must repeat the width the game code really uses.
struct Field {
    // Besides labelling failures, the name is the key that declared_alias compares, so renaming a
    // row that takes part in an alias means renaming it there too.
    const char* name;
    u32 offset;
    u32 width;
};

using C = race::CarRecord;

// The list is kept by hand: a new member of the car record needs its own row here before the
// bounds, alignment and overlap checks apply to it. Offsets come from the record itself, widths
// are typed in. A member that is read both whole and by the byte has a row for each view, such as
// LaneFlags with its two bytes, and each such pair needs an alias entry.
const std::vector<Field> car_fields = {
    {"State", C::State.off, 4},
    {"Type", C::Type.off, 4},
    {"DisplaySpeed", C::DisplaySpeed.off, 4},
    {"Speed", C::Speed.off, 4},
    {"X", C::X.off, 4},
    {"Y", C::Y.off, 4},
    {"Z", C::Z.off, 4},
    {"Pitch", C::Pitch.off, 4},
    {"DrawnYaw", C::DrawnYaw.off, 4},
    {"Roll", C::Roll.off, 4},
    {"Heading", C::Heading.off, 4},
    {"SlipDirection", C::SlipDirection.off, 4},
    {"Yaw", C::Yaw.off, 4},
    {"YawLow", C::YawLow.off, 2},
    {"LastX", C::LastX.off, 4},
    {"LastZ", C::LastZ.off, 4},
    {"SteerAngle", C::SteerAngle.off, 4},
    {"FrontWheelAngle", C::FrontWheelAngle.off, 4},
    {"RearWheelAngle", C::RearWheelAngle.off, 4},
    {"TurnRateTarget", C::TurnRateTarget.off, 4},
    {"YawRate", C::YawRate.off, 4},
    {"FrontLateral", C::FrontLateral.off, 4},
    {"RearLateral", C::RearLateral.off, 4},
    {"ThrottleInUse", C::ThrottleInUse.off, 4},
    {"ThrottleInput", C::ThrottleInput.off, 4},
    {"Throttle", C::Throttle.off, 4},
    {"Model", C::Model.off, 2},
    {"FrontSlideByte", C::FrontSlideByte.off, 1},
    {"RearSlideByte", C::RearSlideByte.off, 1},
    {"WallDirection", C::WallDirection.off, 4},
    {"BrakeInUse", C::BrakeInUse.off, 4},
    {"BrakeInput", C::BrakeInput.off, 4},
    {"Brake", C::Brake.off, 4},
    {"Manual", C::Manual.off, 2},
    {"Analog", C::Analog.off, 2},
    {"SteerInput", C::SteerInput.off, 4},
    {"Steer", C::Steer.off, 4},
    {"PreviousSteer", C::PreviousSteer.off, 4},
    {"WobbleTimer", C::WobbleTimer.off, 4},
    {"HitTimer", C::HitTimer.off, 4},
    {"Wheelspin", C::Wheelspin.off, 4},
    {"BlipRpm", C::BlipRpm.off, 4},
    {"TorqueCurve", C::TorqueCurve.off, 4},
    {"FrontSlideGain", C::FrontSlideGain.off, 2},
    {"RearSlideGain", C::RearSlideGain.off, 2},
    {"SmoothedSteer", C::SmoothedSteer.off, 4},
    {"HitCountdown", C::HitCountdown.off, 2},
    {"CarAheadTimer", C::CarAheadTimer.off, 2},
    {"GearTimer", C::GearTimer.off, 4},
    {"Gear", C::Gear.off, 2},
    {"RequestedGear", C::RequestedGear.off, 2},
    {"Rpm", C::Rpm.off, 4},
    {"EngineValue", C::EngineValue.off, 4},
    {"RpmExcess", C::RpmExcess.off, 4},
    {"FrontBrakeForce", C::FrontBrakeForce.off, 4},
    {"RearBrakeForce", C::RearBrakeForce.off, 4},
    {"SlopeForce", C::SlopeForce.off, 4},
    {"Resistance", C::Resistance.off, 4},
    {"Acceleration", C::Acceleration.off, 4},
    {"RollSine", C::RollSine.off, 4},
    {"RollCosine", C::RollCosine.off, 4},
    {"FrontGrip", C::FrontGrip.off, 4},
    {"RearGrip", C::RearGrip.off, 4},
    {"GripLoss", C::GripLoss.off, 4},
    {"Drag", C::Drag.off, 4},
    {"LaneCar", C::LaneCar.off, 4},
    {"DriveForce", C::DriveForce.off, 4},
    {"Surfaces", C::Surfaces.off, 16},
    {"FrontLimit", C::FrontLimit.off, 4},
    {"RearLimit", C::RearLimit.off, 4},
    {"RearDemand", C::RearDemand.off, 4},
    {"WallScrapeTimer", C::WallScrapeTimer.off, 2},
    {"SkidTimer", C::SkidTimer.off, 2},
    {"LastTurn", C::LastTurn.off, 4},
    {"TimeExtensions", C::TimeExtensions.off, 4},
    {"LaneFlags", C::LaneFlags.off, 2},
    {"LaneFlagsByte0", C::LaneFlags.off, 1},
    {"LaneFlagsByte1", C::LaneFlags.off + 1, 1},
    {"PreviousLaneFlags", C::PreviousLaneFlags.off, 2},
    {"SlideCounter", C::SlideCounter.off, 2},
    {"SlideCountdown", C::SlideCountdown.off, 2},
    {"DriveCutCounter", C::DriveCutCounter.off, 2},
    {"CounterSteerTimer", C::CounterSteerTimer.off, 2},
    {"RearHoldTimer", C::RearHoldTimer.off, 2},
    {"LaunchCutTimer", C::LaunchCutTimer.off, 2},
    {"LaunchHoldTimer", C::LaunchHoldTimer.off, 2},
    {"LinePointIndex", C::LinePointIndex.off, 4},
    {"StepX", C::StepX.off, 4},
    {"StepZ", C::StepZ.off, 4},
    {"TargetSpeed", C::TargetSpeed.off, 4},
    {"TopSpeed", C::TopSpeed.off, 4},
    {"PlacedPitch", C::PlacedPitch.off, 4},
    {"PlacedYaw", C::PlacedYaw, 4},
    {"PlacedRoll", C::PlacedRoll, 4},
    {"KeptHeading", C::KeptHeading.off, 4},
    {"Lift", C::Lift.off, 4},
    {"ScriptStep", C::ScriptStep.off, 4},
    {"CrashTimer", C::CrashTimer.off, 4},
    {"ScriptFlip", C::ScriptFlip.off, 4},
    {"ScriptFlipByte", C::ScriptFlip.off, 1},
    {"ScriptCounter", C::ScriptCounter.off, 4},
    {"PitchOffset", C::PitchOffset.off, 4},
    {"YawOffset", C::YawOffset.off, 4},
    {"RollOffset", C::RollOffset.off, 4},
    {"CrashCount", C::CrashCount.off, 4},
    {"Lean", C::Lean.off, 4},
    {"WobbleDirection", C::WobbleDirection.off, 4},
    {"DrivingLine", C::DrivingLine.off, 4},
    {"LineIndex", C::LineIndex.off, 4},
    {"Progress", C::Progress.off, 4},
    {"Segment", C::Segment.off, 4},
    {"PreviousSegment", C::PreviousSegment.off, 4},
    {"Distance", C::Distance.off, 4},
    {"LateralTarget", C::LateralTarget.off, 4},
    {"Lateral", C::Lateral.off, 4},
    {"LaneTimer", C::LaneTimer.off, 4},
    {"LaneCountdown", C::LaneCountdown.off, 4},
    {"StartLane", C::StartLane.off, 4},
    {"Damage", C::Damage.off, 4},
    {"NearPlace", C::NearPlace.off, 4},
    {"LapsDone", C::LapsDone.off, 4},
    {"LastLapTime", C::LastLapTime.off, 4},
    {"Position", C::Position.off, 4},
    {"Lap", C::Lap.off, 4},
    {"LapStartTime", C::LapStartTime.off, 4},
    {"Checkpoints", C::Checkpoints.off, 4},
    {"FollowedCar", C::FollowedCar.off, 4},
    {"CarAhead", C::CarAhead.off, 4},
    {"CarBehind", C::CarBehind.off, 4},
    {"BestLap", C::BestLap.off, 4},
    {"PitPoint", C::PitPoint.off, 4},
    {"SpinHeading", C::SpinHeading.off, 4},
    {"SpinTurn", C::SpinTurn.off, 4},
    {"SpinCountdown", C::SpinCountdown.off, 2},
    {"SpinAtStart", C::SpinAtStart.off, 2},
    {"RoadAlignment", C::RoadAlignment.off, 4},
    {"RoadDirection", C::RoadDirection.off, 4},
};

// Pairs that may share bytes: the declared aliases.
bool declared_alias(const std::string& a, const std::string& b) {
    // One list serves both the car record rows and the race words, since names are all that is
    // compared. An entry excuses any overlap between its two names, however many bytes they share.
    // The two bytes of LaneFlags each need a pair with the whole, but not with each other, because
    // they sit side by side.
    static const std::vector<std::pair<std::string, std::string>> aliases = {
        {"Yaw", "YawLow"},
        {"LaneFlags", "LaneFlagsByte0"},
        {"LaneFlags", "LaneFlagsByte1"},
        {"ScriptFlip", "ScriptFlipByte"},
        {"CarSoundState", "CarSoundEngineByte"},
        {"TimeCells", "CameraMode"},
        {"DragTerms", "AutoRpmRatiosPastGear2"},
    };
    // Both orders are tried, so each pair is listed once and the rows may stand in either order in
    // the checked list. The names must match exactly.
    for (const auto& [x, y] : aliases)
        if ((a == x && b == y) || (a == y && b == x)) return true;
    // An undeclared pair ends here, which turns its overlap into a test failure.
    return false;
}

// A template, so that it takes Field rows with offsets in a record and Word rows with console
// addresses alike; it needs just name, offset and width. All rows of one call must count from the
// same origin, or the comparison means nothing.
template <class List> void expect_no_overlaps(const List& fields) {
    // The inner loop starts one past the outer, so each pair is compared once and no row is
    // compared with itself. Lists of zero or one row pass without a comparison.
    for (size_t i = 0; i < fields.size(); ++i)
        for (size_t j = i + 1; j < fields.size(); ++j) {
            const auto& a = fields[i];
            const auto& b = fields[j];
            // Both rows are half-open byte ranges, so neighbours may touch. A row at 8 of width 4
            // and one at 12 of width 2 give 8 < 14 but not 12 < 12: no overlap. Move the second to
            // 10 and both tests hold, so the pair is reported.
            const bool overlap = a.offset < b.offset + b.width && b.offset < a.offset + a.width;
            if (overlap) {
                // EXPECT rather than ASSERT lets the loops run on, so one run names every clashing
                // pair instead of stopping at the first.
                EXPECT_TRUE(declared_alias(a.name, b.name)) << a.name << " overlaps " << b.name;
            }
        }
}

// Works on the layout constants alone and touches no console memory, so a failure here points at a
// declaration and not at a game routine.
TEST(RaceLayout, CarRecordFieldsInsideAlignedAndApart) {
    for (const Field& f : car_fields) {
        // The end of a row is exclusive, so a last member that finishes exactly at the record size
        // passes.
        EXPECT_LE(f.offset + f.width, C::Size) << f.name;
        // Alignment is capped at four bytes: Surfaces takes 16 bytes but is read as four 32-bit
        // words, so it needs a multiple of 4, not of 16. A 2-byte row must be even, and a 1-byte
        // row may stand anywhere.
        EXPECT_EQ(f.offset % std::min(f.width, 4u), 0u) << f.name << " misaligned";
    }
    expect_no_overlaps(car_fields);
    // CurrentCar follows the last car directly, so changing the record size or the number of cars
    // without moving the table would make the last car run into that pointer or leave a gap before
    // it.
    EXPECT_EQ(CarTable + C::Size * race::CarCountMax, CurrentCar.addr)
        << "the table ends at CurrentCar";
    // SecondCar is an address constant of its own; it must stay equal to table entry 1, one record
    // size past the start.
    EXPECT_EQ(race::SecondCar, CarTable + C::Size);
}

TEST(RaceLayout, SmallRecordsInsideAligned) {
    using T = race::SteerTarget;
    // Offsets here count from the start of each small record, so the four lists must be checked
    // separately: X at the same offset in two records is no clash.
    const std::vector<Field> target = {{"X", T::X.off, 4},
                                       {"Y", T::Y.off, 4},
                                       {"Z", T::Z.off, 4},
                                       {"Pitch", T::Pitch.off, 2},
                                       {"Direction", T::Direction.off, 2},
                                       {"Roll", T::Roll.off, 2},
                                       {"YawOffset", T::YawOffset.off, 2}};
    using L = race::DrivingLinePoint;
    const std::vector<Field> line = {{"X", L::X.off, 4},
                                     {"Z", L::Z.off, 4},
                                     {"SpeedFactor", L::SpeedFactor.off, 4},
                                     {"Pitch", L::Pitch.off, 2},
                                     {"QuarterDirection", L::QuarterDirection.off, 2},
                                     {"Roll", L::Roll.off, 2},
                                     {"YawOffset", L::YawOffset.off, 2},
                                     {"LateralTarget", L::LateralTarget.off, 2},
                                     {"LineIndex", L::LineIndex.off, 2}};
    using S = race::CourseLineSegment;
    // These rows describe one point of a course-line segment, not the segment, which is why the
    // list is paired with PointSize further down.
    const std::vector<Field> point = {{"X", S::X.off, 4},
                                      {"Z", S::Z.off, 4},
                                      {"Pitch", S::Pitch.off, 2},
                                      {"QuarterYaw", S::QuarterYaw.off, 2},
                                      {"Roll", S::Roll.off, 2}};
    using R = race::StartRecord;
    const std::vector<Field> start = {{"TopSpeed", R::TopSpeed.off, 4},
                                      {"Line", R::Line.off, 2},
                                      {"Segment", R::Segment.off, 2},
                                      {"Lane", R::Lane.off, 2}};
    // Each list is paired with the size it has to fit in. The pairs hold pointers to the local
    // lists, which live until the test ends, so nothing is copied.
    const std::vector<std::pair<const std::vector<Field>*, u32>> records = {
        {&target, T::Size}, {&line, L::Size}, {&point, S::PointSize}, {&start, R::Size}};
    for (const auto& [fields, size] : records) {
        for (const Field& f : *fields) {
            EXPECT_LE(f.offset + f.width, size) << f.name;
            // No row in these records is wider than four bytes, so the width itself is the
            // alignment, without the cap used for the car record.
            EXPECT_EQ(f.offset % f.width, 0u) << f.name;
        }
        // None of the declared alias pairs appears in these records, so any shared byte fails.
        expect_no_overlaps(*fields);
    }
    // The points must fill a segment exactly, with no header and no padding, because point k is
    // addressed as the segment start plus k times PointSize.
    EXPECT_EQ(S::PointSize * S::Points, S::Size);
}

// A race word or table: console address, bytes, width of one element.
struct Word {
    // Looked up in the same alias list as the car fields, so a word must not reuse the name of an
    // aliased car field by accident.
    const char* name;
    u32 offset;
    // The whole span in bytes, so for a table it is the element size times the number of elements;
    // mapping and overlap use this number.
    u32 width;
    // Alignment goes by this instead of the span. GearMasks, for instance, spans 8 bytes of 2-byte
    // masks and needs an even address, not a multiple of 8. Rows that leave it out are held to
    // four bytes.
    u32 element = 4;
};

TEST(RaceLayout, RaceWordsMappedAlignedAndApart) {
    using namespace race;
    // Single words, tables and the car table share one list because they share one address space,
    // so a table that grows into its neighbour shows up as an overlap. Table spans are typed in
    // and must follow the tables. AutoRpmRatiosPastGear2 is the one word directly after the 12
    // bytes of AutoRpmRatios; it falls on DragTerms, which the alias list allows.
    const std::vector<Word> words = {
        {"CurrentCar", CurrentCar.addr, 4},
        {"ViewedCar", ViewedCar.addr, 4},
        {"SecondCarPointer", SecondCarPointer.addr, 4},
        {"CarCount", CarCount.addr, 4},
        {"SegmentsPerLap", SegmentsPerLap.addr, 4},
        {"CourseNumber", CourseNumber.addr, 4},
        {"CourseLineIndexPointer", CourseLineIndexPointer.addr, 4},
        {"CourseLinePointer", CourseLinePointer.addr, 4},
        {"PlayerPhysicsCars", PlayerPhysicsCars.addr, 1, 1},
        {"RecordedRunRaceFlag", RecordedRunRaceFlag.addr, 1, 1},
        {"RunIndex", RunIndex.addr, 4},
        {"InputSource", InputSource.addr, 2, 2},
        {"RecordedRun", RecordedRun, RecordedRunLastIndex + 2, 1},
        {"MirrorFlag", MirrorFlag.addr, 1, 1},
        {"SteerLeftMask", SteerLeftMask.addr, 2, 2},
        {"SteerRightMask", SteerRightMask.addr, 2, 2},
        {"TransmissionChoice", TransmissionChoice.addr, 4},
        {"CarChoice", CarChoice.addr, 4},
        {"ControllerChoice", ControllerChoice.addr, 2, 2},
        {"ControllerKindCopy", ControllerKindCopy.addr, 2, 2},
        {"PhysicsPhase", PhysicsPhase.addr, 4},
        {"RaceKind", RaceKind.addr, 4},
        {"RollingStart", RollingStart.addr, 4},
        {"DemoDrivingVariant", DemoDrivingVariant.addr, 1, 1},
        {"AlternateVehicle", AlternateVehicle.addr, 1, 1},
        {"ViewedCarCell", ViewedCarCell, 4},
        {"RescueSteps", RescueSteps, 4},
        {"RescueDeltaX", RescueDeltaX, 4},
        {"RescueDeltaZ", RescueDeltaZ, 4},
        {"RescueTurn", RescueTurn.addr, 2, 2},
        {"OffRoadCounter", OffRoadCounter, 4},
        {"PitFlag", PitFlag.addr, 4},
        {"PitEntryLatch", PitEntryLatch.addr, 1, 1},
        {"PitLaneTimer", PitLaneTimer.addr, 4},
        {"LapsToRun", LapsToRun.addr, 4},
        {"RaceTime", RaceTime.addr, 4},
        {"DrivingLineTable", DrivingLineTable.addr, 4},
        {"ButtonPage", ButtonPage.addr, 1, 1},
        {"ModeIndex", ModeIndex.addr, 4},
        {"DifficultyOption", DifficultyOption.addr, 4},
        {"ForcedLevelFlag", ForcedLevelFlag.addr, 1, 1},
        {"CarAheadCopy", CarAheadCopy.addr, 4},
        {"CarBehindCopy", CarBehindCopy.addr, 4},
        {"RaceOrderByDistance", RaceOrderByDistance.addr, 160},
        {"RaceOrderByProgress", RaceOrderByProgress.addr, 160},
        {"RaceOrderWords", RaceOrderWords.addr, 12},
        {"WheelEffectCounters", WheelEffectCounters.addr, 8, 2},
        {"CarSoundState", CarSoundState.addr, 10, 2},
        {"CarSoundEngineByte", CarSoundEngineByte.addr, 1, 1},
        {"SteerTarget", SteerTargetAddress, SteerTarget::Size},
        {"HeightPoints", HeightPoints, 4 * WheelContactSize},
        {"ContactPoints", ContactPoints, 4 * WheelContactSize},
        {"TimeCells", TimeCells, TimeCellsSize, 1},
        {"CameraMode", CameraMode.addr, 4},
        {"CameraTargetMode", CameraTargetMode.addr, 4},
        {"CameraDistance", CameraDistance.addr, 4},
        {"CameraParamA", CameraParamA.addr, 4},
        {"CameraParamB", CameraParamB.addr, 4},
        {"CameraHeight", CameraHeight.addr, 4},
        {"CameraPitchOffset", CameraPitchOffset.addr, 4},
        {"CameraPitch", CameraPitch, 4},
        {"CameraYaw", CameraYaw, 4},
        {"CameraRoll", CameraRoll, 4},
        {"CameraWordF10", CameraWordF10.addr, 4},
        {"CameraWordF14", CameraWordF14, 4},
        {"CameraStartFlag", CameraStartFlag.addr, 4},
        {"PadBlockPort1", PadHeldWord, 8, 2},
        {"ShiftUpMask", ShiftUpMask.addr, 2, 2},
        {"ShiftDownMask", ShiftDownMask.addr, 2, 2},
        {"AccelerateMask", AccelerateMask.addr, 2, 2},
        {"BrakeMask", BrakeMask.addr, 2, 2},
        {"GearMasks", GearMasks.addr, 8, 2},
        {"DownshiftRpm", DownshiftRpm.addr, 16},
        {"UpshiftRpm", UpshiftRpm.addr, 16},
        {"GearRatios", GearRatios.addr, 16},
        {"AutoRpmRatios", AutoRpmRatios.addr, 12},
        {"AutoRpmRatiosPastGear2", AutoRpmRatios.addr + 12, 4},
        {"DragTerms", DragTerms.addr, 20},
        {"EngineStepBounds", EngineStepBounds, 32},
        {"ResponseCurve", ResponseCurve.addr, 1024},
        {"RollingResistance", RollingResistance.addr, 4 * 345},
        {"SurfaceResistance", SurfaceResistance.addr, 4096},
        {"TractionLimits", TractionLimits.addr, 96, 2},
        {"PhysicsPhaseTable", PhysicsPhaseTable.addr, 12},
        {"SpinDecay", SpinDecay.addr, 44},
        {"SlideGainsDigital", SlideGainsDigital.addr, 48, 2},
        {"SlideGainsAnalog", SlideGainsAnalog.addr, 48, 2},
        {"ModelSlideBytes", ModelSlideBytes.addr, 24, 1},
        {"TorqueCurves", TorqueCurves.addr, 48},
        {"StartRecords", StartRecords, StartRecord::Size * CarCountMax},
        {"SpeedLevels", SpeedLevels.addr, 68},
        {"LevelOffsets", LevelOffsets.addr, 15, 1},
        {"ForcedLevels", ForcedLevels.addr, 3, 1},
        {"StartSegmentOffsets", StartSegmentOffsets.addr, 6, 2},
        {"CourseLineIndexTable", CourseLineIndexTable, 4},
        {"CourseLineTable", CourseLineTable, CourseLineSegment::Size},
        {"CarTable", CarTable, C::Size * CarCountMax},
    };
    // The mapping question needs the machine object, unlike the record checks above; memory
    // contents are neither read nor changed.
    Machine& m = Machine::instance();
    for (const Word& w : words) {
        // The lookup gets the full span as well as the address, and a null result means the word
        // has no place in mapped RAM.
        EXPECT_NE(m.hostPointer(w.offset, w.width), nullptr) << w.name << " not in mapped RAM";
        EXPECT_EQ(w.offset % w.element, 0u) << w.name << " misaligned";
    }
    // Offsets are absolute console addresses here, so this compares every listed word with every
    // other, the car table included.
    expect_no_overlaps(words);
}

} // namespace
} // namespace kel::vtr
