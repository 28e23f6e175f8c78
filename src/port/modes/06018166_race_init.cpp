// Module 0x06018166..0x060190B8: the race initialisation, the course loaders and the
// per-course extras of courses 1 and 2; CD music calls on the machine's drive state, the
// sound start-up and the sound-bank switches.
// Also used by the core and the race.
#include "port/modes/06018166_race_init.h"

#include "port/console_memory.h"
#include "port/core/06003000_main_loop.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/06012b58_file_layer.h"
#include "port/core/060190b8_sound_upload.h"
#include "port/core/0602304c_course_textures.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/0603136e_collision_and_models.h"
#include "port/core/060349c4_cd_calls.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/core_ram.h"
#include "port/modes/060088cc_game_states.h"
#include "port/modes/0600f424_select_screens.h"
#include "port/modes/06012f80_name_entry.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/0601e2b4_saves.h"
#include "port/modes/modes_ram.h"
#include "port/race/060210f6_scenery.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/sound_system.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;
using namespace race;

namespace {

// Prepares a race and holds the CD and sound-bank calls the modes share. f_06018a3c is the centre:
// unless the race is a restart it loads the course files and calls the course's loader by address,
// then it starts the music, fills in laps, checkpoints and time, and shows the layers once set-up
// is finished. The loaders copy tables from the loaded files to fixed work areas. The per-course
// extras then run during the race and change texture records or draw a moving object. State lives
// in the machine's memory, so other code sees the same words. Sound requests depend on
// SoundOffFlag, which a failed driver start sets and a bank switch clears first.
bool sound_off() {
    return rd32(SoundOffFlag) != 0;
}

// Steps 1 to 4 of every bank switch: sound on again, the driver told to stop and to get
// ready, the ready wait, and the bank file loaded unless the wait turned sound off.
void load_sound_bank(u32 name) {
    // The flag is cleared before the wait, so a bank switch gives sound another try even after
    // f_06018ee4 gave up. If the wait sets it again, neither the bank area nor SoundDriverReady is
    // touched.
    wr32(SoundOffFlag, 0);
    post_sound_request(0xAE0001FF);
    post_sound_request(0xAE0005FF);
    f_060192e8();
    if (!sound_off()) {
        f_06012c3c(name, SoundBankArea);
        wr16(SoundDriverReady, 0);
    }
}

u32 course() {
    return rd32(CourseNumber);
}

// The 8-byte TextureTable record of texture id n (location in 8-byte units, size, colour).
u32 texture_entry(u32 id) {
    return TextureEntries + TextureEntry::Size * id;
}

// Course 1 and 2 pick their own entry of a three-entry list; any other number course 0's.
u32 by_course(const u32 (&list)[3]) {
    const u32 c = course();
    return list[c == 1 || c == 2 ? c : 0];
}

// A table entry of a 6-byte row chosen by the low byte of a setting: the row offset is
// formed in 8 bits and sign-extended.
// The row's byte offset is worked out in a byte and sign-extended, as the game does.
u32 row_entry(Table<u16> table, u32 setting, u32 c) {
    // Each row holds three u16 values, one per course. Setting 2 on course 1 reads byte 12 + 2 =
    // 14. The 8-bit offset stays positive up to setting 21 (126); setting 22 gives 132, which
    // becomes -124 and reads before the table.
    const u32 row = as_u32(sext8((6 * (setting & 0xFF)) & 0xFF));
    return rd16(Word<u16>{table.addr + row + 2 * c});
}

// One course loader: the seven course areas, the driving-line pointers, the course texture
// file and the course's texture registration.
struct CourseArea {
    u32 dest, bytes, source;
};
// The copy goes word by word, so each area's byte count has to be a multiple of 4. The texture
// file is loaded before textures() is called.
void load_course(const CourseArea (&areas)[7], u32 course_index, void (*textures)()) {
    for (const CourseArea& a : areas)
        for (u32 k = 0; k < a.bytes; k += 4) wr32(a.dest + k, rd32(a.source + k));
    // The file holds offsets relative to the start of the driving lines; adding DrivingLines turns
    // them into addresses. Each course owns eight of them, so course 2 uses offsets 16 to 23.
    for (u32 i = 0; i < 8; ++i)
        wr32(DrivingLineTable[i], rd32(DrivingLineOffsets[8 * course_index + i]) + DrivingLines);
    f_06012c3c(by_course(CourseTextureFileNames), CourseTextureData);
    textures();
}

// These areas lie back to back: 0x19000 bytes of polygons end exactly at kGroundList, its 0x3000
// bytes end at kGridCells, and those 0x4000 bytes end at kLines. The largest line table, 0xF800
// bytes, stops 0x40 bytes short of kLineIndex. A larger size in a loader would overwrite the
// neighbouring area.
constexpr u32 kGroundPolygons = 0x060A6000, kGroundList = 0x060BF000, kGridCells = 0x060C2000;
constexpr u32 kLineIndex = 0x060D5840, kLines = 0x060C6000;

// Gives f_06023290 the plain void() form that load_course takes.
void course1_textures() {
    f_06023290();
}

// Screen layers of the race.
constexpr u32 kSprites = 0x100, kNbg0 = 4, kNbg1 = 8, kNbg2 = 16, kNbg3 = 32, kRbg0 = 1;

// The course-side object, on the main matrix stack.
void draw_course_side_object() {
    f_06026dbc();
    f_06026e2e(rd32(SideObjectPosition[0]), rd32(SideObjectPosition[1]),
               rd32(SideObjectPosition[2]));
    // Angles wrap at 0x10000, so a stored Y of 0x10000 or 0x20000 draws the same as 0. f_06018320
    // relies on this when it counts past a whole turn.
    f_06026ede((0x38E3 + rd32(SideObjectAngleY)) & 0xFFFF);
    f_06026e94(rd32(SideObjectAngleX) & 0xFFFF);
    const u32 top = rd32(MainMatrixTop);
    transform_model_vertices(top, SideObjectModel, ModelVertexArea, 376);
    f_06031a28(SideObjectPolygons, rd16(race::CourseModelBank), 325);
    // Takes one matrix off the main stack again; without it the stack would grow with each draw.
    wr32(MainMatrixTop, rd32(MainMatrixTop) - Matrix34::Size);
}

} // namespace

// ---- Race and course set-up ----

void f_06018a3c() {
    Machine& m = *machine();
    const u32 choice = rd32(CarChoice);
    wr8(AlternateVehicle, choice >= 10 ? 1 : 0);
    wr8(FollowerShown, choice >= 12 ? 1 : 0);
    const u32 c = course();
    // A restart keeps the course data already in memory and skips all file loads. The sound bank
    // is still reloaded on a restart when InputSource is not 0; on a first start it is loaded once
    // whatever InputSource holds.
    if (rd32(RaceRestartFlag) == 0) {
        f_0600736c();
        f_06012c3c(by_course(FirstCourseFileNames), CourseFileArea);
        f_06012c3c(by_course(SecondCourseFileNames), SecondCourseFileArea);
        // The loader has to run here: the third file is loaded over CourseFileArea, where the
        // first one was, and the common file over CommonArea, which the loader also fills.
        m.call(rd32(CourseLoaders[c]), 0, 0, 0);
        f_06012c3c(by_course(ThirdCourseFileNames), CourseFileArea);
        f_06012c3c(CommonFileName, CommonArea);
        if (rd16(InputSource) == 0) f_06018ff8();
    }
    if (rd16(InputSource) != 0) f_06018ff8();

    const u32 music = rd8(MusicChoice);
    // With state bit 14 clear, track 3 plays without repeat. The other branches pass 15, which the
    // CD block takes as endless repeat.
    if ((rd32(GameStateMask) & (1u << 14)) == 0) {
        f_06018ddc(3, 3, 0);
    } else if (rd8(CourseTextFlag) != 0) {
        const u32 t = rd8(CourseTextTracks[music]);
        f_06018ddc(t, t, 15);
    } else if (rd32(ModeIndex) == 2) {
        // Mode 2 seeks to the chosen track but gives tracks 6 to 9 as the range, where the other
        // modes repeat the one chosen track.
        f_06018e1e(music + 6);
        f_06018ddc(6, 9, 15);
    } else {
        f_06018ddc(music + 6, music + 6, 15);
    }

    const u32 mode = rd32(ModeIndex), time = rd32(TimeSetting);
    wr32(SegmentsPerLap, rd16(SegmentsTable[c]));
    wr32(CourseLineIndexPointer, CourseLineIndexTable);
    wr32(CourseLinePointer, CourseLineTable);
    const u32 checkpoints = CheckpointEntries + CheckpointEntry::Size * c;
    wr32(CheckpointTablePointer, checkpoints);
    const s32 n = add32(as_s32(rd32(checkpoints + CheckpointEntry::Count)), 1);
    // Sets one bit more than the checkpoint count: 5 checkpoints give n = 6 and the mask 0x3F. The
    // limits are tested first because a C++ shift by a negative amount or by 32 is undefined.
    wr32(CheckpointFullMask, n < 0 ? 0u : (n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u));
    wr32(WrongWayAtCheckpoint, 0);
    wr32(CheckpointPassed, 1);
    wr32(LapMarker, 0);
    wr32(LapsCounted, 0);
    wr32(FinalLapFlag, 0);
    const u32 laps = row_entry(LapsTable, mode, c);
    wr32(LapsToRun, laps);
    wr32(CarCount, rd16(CarCounts[c]));
    wr32(TimeExtension, rd16(TimeExtensions[c]));
    // The time setting picks the per-lap row, while the mode picks both the lap count and the base
    // time. With 100 per lap, 3 laps and a base of 50, the race starts with 350.
    wr32(TimeLeft, row_entry(PerLapTimes, time, c) * laps + row_entry(BaseTimes, mode, c));

    // The destination is in VDP1 video RAM; ColourTableLocation counts in units of 8 bytes.
    f_0602761e(0x25C00220 + 8 * rd32(ColourTableLocation), RaceColours, 160);

    f_060149e0();
    // VDP2 does not show a layer of priority 0, so the screen stays blank from this frame until
    // the priorities are set at the end of set-up.
    for (u32 layer : {kSprites, kNbg0, kNbg1, kNbg2, kNbg3, kRbg0}) f_06038bd4(layer, 0);
    wr32(frame::FrameReady, 1);
    f_06026ce0();
    wr32(frame::VblanksThisFrame, 0);
    f_0600a026();

    // Cleared only after the load decision above has used it, so the next initialisation loads
    // everything unless the flag is set again.
    wr32(RaceRestartFlag, 0);
    wr32(ViewedCar, CarTable);

    f_06010994();
    f_060038d4();
    f_060039c8();
    m.call(rd32(CourseSecondSetUps[c]), 0, 0, 0);
    f_060032d4();
    f_06003430();

    const std::pair<u32, u32> priorities[] = {{kSprites, 4}, {kNbg0, 1}, {kNbg1, 0},
                                              {kNbg2, 6},    {kNbg3, 7}, {kRbg0, 0}};
    for (auto [layer, priority] : priorities) f_06038bd4(layer, priority);
    f_06021128();
}

void f_06018738() {
    // Sources overlap because block sizes are fixed, not the size of the data: the 0x18000 bytes
    // of polygons from 0x00240000 run past the grid cells at 0x00246660. The first three sources
    // follow each other exactly, so changing one size moves the next source as well.
    static constexpr CourseArea areas[7] = {
        {kLineIndex, 0x7DC, 0x00200000},    {kLines, 0x3100, 0x002007DC},
        {DrivingLines, 0x4F80, 0x002038DC}, {kGroundPolygons, 0x18000, 0x00240000},
        {kGroundList, 0x3000, 0x0024A660},  {kGridCells, 0x4000, 0x00246660},
        {CommonArea, 0x3000, 0x0024B108},
    };
    load_course(areas, 0, &f_0602304c);
}

void f_06018834() {
    static constexpr CourseArea areas[7] = {
        {kLineIndex, 0xCC8, 0x00200000},    {kLines, 0x7A00, 0x00200CC8},
        {DrivingLines, 0xBD00, 0x002086C8}, {kGroundPolygons, 0x19000, 0x00240000},
        {kGroundList, 0x3000, 0x0025C0B8},  {kGridCells, 0x4000, 0x002580B8},
        {CommonArea, 0x3000, 0x0025DFE8},
    };
    load_course(areas, 1, &course1_textures);
}

void f_06018938() {
    static constexpr CourseArea areas[7] = {
        {kLineIndex, 0x10A0, 0x00200000},    {kLines, 0xF800, 0x002010A0},
        {DrivingLines, 0x17A00, 0x002108A0}, {kGroundPolygons, 0x19000, 0x00240000},
        {kGroundList, 0x3000, 0x0025C598},   {kGridCells, 0x4000, 0x00258598},
        {CommonArea, 0x3000, 0x0025EEA0},
    };
    load_course(areas, 2, &f_06023574);
}

void f_06018634() {
    const u32 c = course();
    if (c == 0)
        for (u32 k = 0; k < 6; ++k) wr16(Course0Extras[k], 0);
    if (c == 1) {
        wr16(SequenceDone, 0);
        wr16(SequenceCount, 0);
    }
    // Both words are cleared for all three courses, so a value left by one course does not reach
    // the next race.
    if (c <= 2) {
        wr16(Texture151Skip, 0);
        wr16(Course1Region, 0);
    }
}

// ---- Course extras ----

u32 f_06018278() {
    const u16 pressed = rd16(frame::PadBlock + frame::PadNew);
    if (rd16(SequenceDone) != 0 || pressed == 0) return 0;
    const u16 count = rd16(SequenceCount);
    const u32 bit = rd8(CourseSequenceBits[count]);
    // Other buttons pressed in the same tick do not spoil a step; only the expected bit is looked
    // at. A miss sets the count to 0 and is not tried as a new first step. The bound on bit keeps
    // the shift defined for any table byte.
    if (bit < 32 && ((pressed >> bit) & 1) != 0)
        wr16(SequenceCount, static_cast<u16>(count + 1));
    else
        wr16(SequenceCount, 0);
    // The seventh hit swaps the picture and colour of one texture record and sets SequenceDone,
    // which makes later calls return at once until f_06018634 clears it.
    if (rd16(SequenceCount) == 7) {
        wr16(SequenceCount, 0);
        wr16(SequenceDone, 1);
        const u32 tex = texture_entry(rd16(SwitchTextureId));
        wr32(tex + TextureEntry::Location, rd32(SwitchPicture));
        wr16(tex + TextureEntry::Colour, 0x0460);
    }
    return 0;
}

void f_06018166() {
    const bool real = is_real_tick();
    if (real) wr16(ExtrasAnimation, static_cast<u16>(rd16(ExtrasAnimation) + 1));
    const u32 laps = rd32(rd32(ViewedCar) + FlowCar::Laps);
    // With 3 laps to run this holds from Laps = 2. The subtraction is unsigned, so 0 laps to run
    // would give 0xFFFFFFFF and hardly ever match.
    const bool final_lap = laps >= rd32(LapsToRun) - 1;
    const u32 base = rd32(final_lap ? AnimPictureFinal.addr : AnimPictureBase.addr);
    const u32 a = texture_entry(rd16(AnimTextureIdA));
    const u32 b = texture_entry(rd16(AnimTextureIdB));
    if (real) {
        // Course 2 compares the u16 counter signed (course 1 unsigned).
        if (sext16(rd16(ExtrasAnimation)) > 5) {
            wr32(a + TextureEntry::Location, base);
            wr32(b + TextureEntry::Location, rd32(AnimPictureB));
            wr16(ExtrasAnimation, 0);
        } else {
            // Five ticks each move the location on by 0x90 units (0x480 bytes), and the sixth goes
            // back to the base, so six pictures cycle. The animation moves on real ticks only,
            // which keeps its speed independent of added subframes.
            wr32(a + TextureEntry::Location, rd32(a + TextureEntry::Location) + 0x90);
            wr32(b + TextureEntry::Location, rd32(b + TextureEntry::Location) + 0x90);
        }
    }
    // The colour changes on the first call of the final lap, but picture A takes its final-lap
    // base only when the cycle next restarts.
    wr16(a + TextureEntry::Colour, final_lap ? 0x056C : 0x0534);
    if ((rd32(GameStateMask) & (1u << 23)) == 0) f_06018320();
}

void f_06018320() {
    const u8 was_in_zone = rd8(SideObjectInZone);
    wr8(SideObjectWasInZone, was_in_zone);
    const u32 car = rd32(CurrentCar);
    // One unsigned test for segments 134 to 159: a segment below 134 wraps to a huge number and
    // fails too. Leaving the range resets angles and stage, so the object starts anew on the next
    // visit.
    if (rd32(car + kel::vtr::CarRecord::Segment) - 134 > 25) {
        wr32(SideObjectAngleX, 0);
        wr32(SideObjectAngleY, 0);
        wr8(SideObjectInZone, 0);
        wr8(SideObjectKeepOpen, 0);
        wr8(SideObjectStage, 0);
        return;
    }
    wr8(SideObjectInZone, 1);
    const u16 x_bit = rd16(frame::PadBlock + frame::PadHeld) & 0x40;
    const bool edge = x_bit != 0 && (rd16(SideObjectXBit) & 0x40) == 0;
    wr16(SideObjectXBit, x_bit);
    // Once set, this holds until the car leaves the zone. Besides the reverse-lap flag, it is set
    // only on the tick of entry, when bit 3 of the car's first word is clear and the low six bits
    // of the half-step counter are 0.
    if (rd8(ReverseLapFlag) != 0 ||
        (was_in_zone == 0 && (rd32(car) & 8) == 0 && (rd32(frame::FrameWaitHalfSteps) & 0x3F) == 0))
        wr8(SideObjectKeepOpen, 1);
    const bool press = rd32(car + FlowCar::DisplaySpeed) == 0 && edge;

    s32 x = get(SideObjectAngleX), y = get(SideObjectAngleY);
    u8 stage = rd8(SideObjectStage);
    const u8 variant = rd8(RaceVariant);
    // Variant 1 needs one press at standstill and then runs by itself: Y by 0x10000, X by 0x8000,
    // Y by another 0x10000, X up to 0x10000, then both at 0. Each limit is stored exactly so that
    // overshoot does not carry into the next stage. Stage 5 ignores further presses.
    if (variant == 1) {
        switch (stage) {
        case 0:
            x = y = 0;
            if (press) stage = 1;
            break;
        case 1:
            y = add32(y, split_tick_step(256));
            if (y >= 0x10000) y = 0x10000, stage = 2;
            break;
        case 2:
            x = add32(x, split_tick_step(512));
            if (x >= 0x8000) x = 0x8000, stage = 3;
            break;
        case 3:
            y = add32(y, split_tick_step(256));
            if (y >= 0x20000) y = 0x20000, stage = 4;
            break;
        case 4:
            x = add32(x, split_tick_step(512));
            if (x >= 0x10000) x = 0, stage = 5;
            break;
        default: x = y = 0; break;
        }
    } else if (variant == 0 && press) {
        if (stage == 0) {
            x = 0;
            y = add32(y, 0x1000);
            if (y >= 0x10000) x = y = 0x8000, stage = 1;
        } else if (stage == 1) {
            x = 0x8000;
            y = add32(y, 0x1000);
            if (y >= 0x18000) x = y = 0, stage = 2;
        } else {
            x = y = 0;
        }
    }
    // Overrides the angles but not the stage, which has already advanced above.
    if (rd8(SideObjectKeepOpen) != 0) x = y = 0x8000;
    wr32(SideObjectAngleX, as_u32(x));
    wr32(SideObjectAngleY, as_u32(y));
    wr8(SideObjectStage, stage);
    draw_course_side_object();
}

// ---- CD music, sound start-up and bank switches ----

void f_06018ddc(u32 first, u32 last, u32 repeat) {
    restore_port_stack keep;
    // The block is built on the machine's stack because the callee takes a machine address: start
    // position at 0, end position at 8, repeat byte at 16. restore_port_stack gives the space back
    // on return. Index 99 is the highest a CD track can have, so the last track plays to its end.
    const u32 b = port_stack_alloc(20);
    wr32(b + 0, kCdPositionTrack);
    wr8(b + 4, static_cast<u8>(first));
    wr8(b + 5, 1);
    wr32(b + 8, kCdPositionTrack);
    wr8(b + 12, static_cast<u8>(last));
    wr8(b + 13, 99);
    wr8(b + 16, static_cast<u8>(repeat));
    f_06034d1c(b);
}

u32 f_06018e70() {
    restore_port_stack keep;
    const u32 b = port_stack_alloc(8);
    wr32(b, 3); // the current position
    f_06034dea(b);
    machine()->cd.status = 1;
    return 0;
}

void f_06018e1e(u32 track) {
    restore_port_stack keep;
    const u32 b = port_stack_alloc(8);
    wr32(b, kCdPositionTrack);
    wr8(b + 4, static_cast<u8>(track));
    wr8(b + 5, 1);
    f_06034dea(b);
    machine()->cd.status = 1;
}

u32 f_06018eac() {
    restore_port_stack keep;
    const u32 b = port_stack_alloc(16);
    f_060349c4(b);
    // The low five bits hold the drive state; the upper three are separate flags in the Saturn CD
    // status byte.
    return rd8(b) & 0x1F;
}

void f_06018ec8() {
    wr8(AudxCdLevelLeft, 0xE0);
    wr8(AudxCdLevelRight, 0xE0);
}

// The wait for the driver's start word is bounded: a driver that never writes it leaves
// the game silent (sound off) instead of hanging.
void f_06018ee4() {
    Machine& m = *machine();
    // SMPC command 7 stops the sound CPU and 6 starts it. It has to be stopped while sound RAM is
    // cleared and the driver is loaded, since it runs from that RAM.
    orma_command(7);
    f_060192b4(); // 0x7FFFF bytes: the last byte of sound RAM keeps its value
    wr16(AudxCommonWord, 0x0200);
    f_06012c3c(DriverFileName, SoundRamStart);
    f_06012c3c(StartupBankName, SoundBankArea);
    orma_command(6);
    bool started = false;
    for (u32 i = 0; i < kDriverStartPolls && !started; ++i) {
        // 0x4F4B is "OK" in ASCII. Each failed poll runs one sound tick, without which the driver
        // would get no time to write the word.
        started = rd16(SoundDriverStartWord) == 0x4F4B;
        if (!started) sound_field_tick(m.sound);
    }
    if (!started) wr32(SoundOffFlag, 1);
    post_sound_request(0xAE0600FF);
    post_sound_request(0xAE0007FF);
    f_06018ec8();
}

void f_06018fa4() {
    load_sound_bank(SelectBankName);
    post_sound_request(0xAE0001FF);
}

void f_06018ff8() {
    load_sound_bank(StartupBankName);
    post_sound_request(0xAE0600FF);
    post_sound_request(0xAE0001FF);
}

void f_06019058() {
    load_sound_bank(SceneBankName);
    post_sound_request(0xAE0001FF);
    post_sound_request(0xAE0600FF);
}

// Entry points by address, in the four-register form. forward is used for the void functions and
// forward_result for those whose value the caller gets back.
uint32_t entry_06018166(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018166>(r4, r5, r6, r7);
}
uint32_t entry_06018278(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06018278>(r4, r5, r6, r7);
}
uint32_t entry_06018320(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018320>(r4, r5, r6, r7);
}
// Reached by address only: nothing but R0 = 0.
uint32_t entry_060185d8(uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
}
uint32_t entry_06018634(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018634>(r4, r5, r6, r7);
}
uint32_t entry_06018738(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018738>(r4, r5, r6, r7);
}
uint32_t entry_06018834(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018834>(r4, r5, r6, r7);
}
uint32_t entry_06018938(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018938>(r4, r5, r6, r7);
}
uint32_t entry_06018a3c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018a3c>(r4, r5, r6, r7);
}
uint32_t entry_06018ddc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018ddc>(r4, r5, r6, r7);
}
uint32_t entry_06018e1e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018e1e>(r4, r5, r6, r7);
}
uint32_t entry_06018e70(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06018e70>(r4, r5, r6, r7);
}
uint32_t entry_06018eac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06018eac>(r4, r5, r6, r7);
}
uint32_t entry_06018ec8(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_06018ec8();
    return 0;
}
uint32_t entry_06018ee4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018ee4>(r4, r5, r6, r7);
}
uint32_t entry_06018fa4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018fa4>(r4, r5, r6, r7);
}
uint32_t entry_06018ff8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018ff8>(r4, r5, r6, r7);
}
uint32_t entry_06019058(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06019058>(r4, r5, r6, r7);
}

} // namespace kel::vtr
