// The whole game on a synthetic memory image: the game tables, the front-end screens' data,
// the synthetic oval as every course (its course files made from the image) and the
// synthetic Brume driver; every routine runs its real body; a player scripted by the
// GameState presses the pads through a stand-in V-blank-OUT handler. The game test and the
// flow benchmark share it.
#pragma once

#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "fixtures/course_files.h"
#include "fixtures/race_course.h"
#include "fixtures/race_rig.h"
#include "fixtures/screen_memory.h"
#include "fixtures/temp_dir.h"
#include "port/core/06003000_main_loop.h"
#include "port/core/core_ram.h"
#include "port/figure_rig.h"
#include "port/front_data.h"
#include "port/modes/modes_ram.h"
#include "port/modes_rig.h"
#include "port/race/race_ram.h"
#include "vtr/backup.h"
#include "vtr/bios.h"
#include "vtr/flx.h"
#include "vtr/memo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kel::vtr::testing {

namespace flow {

using namespace modes;

// The handler of each GameState, as the game's table holds them.
inline constexpr uint32_t kHandlers[32] = {
    0x060088CC, 0x0600890A, 0x06008938, 0x06008A18, 0x06008CCC, 0x06008D74, 0x06008B04, 0x06008B34,
    0x06008B78, 0x06008B9C, 0x06008BD8, 0x06008BFC, 0x06008E00, 0x06008E48, 0x06008EBC, 0x06009098,
    0x06009290, 0x060092D0, 0x060096DC, 0x06009788, 0x06009A60, 0x06009C48, 0x06009E60, 0x06009F10,
    0x06009CFC, 0x06009D4E, 0x06009DD0, 0x06009E02, 0x06009508, 0x0600955E, 0x06008C14, 0x06008C76,
};

// Zeroed work RAM standing for the course's cell counts and list pointers (4096 cells): the
// course draws no polygons.
inline constexpr uint32_t kEmptyCells = 0x060F0000;
// The course's second set-up routine: the game's routine that does nothing.
inline constexpr uint32_t kNoSecondSetUp = 0x060185D8;
inline constexpr uint32_t kCourseLoaders[3] = {0x06018738, 0x06018834, 0x06018938};
// Free work RAM beyond the course areas (which every course load rewrites): the records
// file's tables and the car scripts.
inline constexpr uint32_t kFlowRankings = 0x060F4000; // 9 tables of 240 bytes
inline constexpr uint32_t kFlowRecordBlocks = 0x060F4900;
inline constexpr uint32_t kCarScripts = 0x060F5000;
inline constexpr uint32_t kClearedRange = 0x060F6000; // the start-up's two cleared ranges
inline constexpr uint32_t kFileSize = 2400;
inline const std::string kSaveName = "RECORDS";
inline constexpr uint64_t kFieldLimit = 100000;

// ---- The player ----

inline constexpr uint16_t kRight = 0x8000, kLeft = 0x4000;

// What the scripted player does: nothing until the first attract demo and the title have
// timed out to the logo; then START on the attract demo (after attractFields) and the title,
// C on the menu's first entry; on the course page Right or Left until the course of this
// round, then C, and C on the car page; the accelerator held through the race; C on the name
// entry; nothing else. A button is newly pressed on every other field, so that each press is
// a new one.
struct Player {
    uint32_t course = 0;         // the course the select screens pick
    uint32_t attractFields = 40; // fields of the attract demo before START
    bool handsOff = false;       // no button ever: the title and the attract demo cycle
    bool logoSeen = false;
    uint64_t fields = 0, inState = 0;
    uint32_t lastState = 0xFFFFFFFF;
};

inline Player& player() {
    static Player p;
    return p;
}

inline uint32_t player_field(uint32_t, uint32_t, uint32_t, uint32_t) {
    Machine& m = *machine();
    Player& p = player();
    const uint32_t state = m.read32(GameState);
    if (state != p.lastState) p.inState = 0;
    p.lastState = state;
    ++p.inState;
    const bool press = (++p.fields & 1) == 0;
    uint16_t held = 0;
    switch (p.handsOff ? 0xFFFFFFFF : state) {
    case 0:
    case 1: p.logoSeen = true; break;
    case 3:
        if (p.logoSeen && p.inState > p.attractFields) held = kStart;
        break;
    case 5:
        if (p.logoSeen) held = kStart;
        break;
    case 7: held = kC; break;
    case 13: {
        // Right or Left on the course page while another course is chosen, else C.
        const uint32_t chosen = m.read32(CourseNumber);
        held = kC;
        if (m.read8(TitleSubState) < 2 && chosen != p.course)
            held = chosen < p.course ? kRight : kLeft;
        break;
    }
    case 27: held = kC; break; // three times the letter under the cursor, then the end
    case 15:
    case 16:
    case 17: held = fixtures::PadAccelerate; break;
    default: break;
    }
    const uint16_t pressable = held & static_cast<uint16_t>(~fixtures::PadAccelerate);
    m.write16(frame::PadBlock + frame::PadHeld,
              press || held == fixtures::PadAccelerate ? held : 0);
    m.write16(frame::PadBlock + frame::PadNew, press ? pressable : 0);
    m.write16(frame::PadBlock + frame::PadPortStride + frame::PadHeld, 0);
    m.write32(frame::VblanksThisFrame, m.read32(frame::VblanksThisFrame) + 1);
    m.write32(frame::FrameReady, 0);
    return 0;
}

// ---- The image and the disc ----

// "C0A.BIN" and the like; a text and a number (appended: GCC's -Wrestrict misreads "C" + n).
inline std::string numbered(const char* text, uint32_t n) {
    std::string out = text;
    out += std::to_string(n);
    return out;
}
inline std::string course_file(uint32_t course, const char* rest) {
    std::string out = numbered("C", course);
    out += rest;
    return out;
}

// The course tables (one lap of the oval on every course, in every mode, with time to spare;
// two cars) and the course file names, for the race set-up's course load.
inline void write_course_tables(Machine& m) {
    for (uint32_t c = 0; c < 3; ++c) {
        m.write32(CourseLoaders[c], kCourseLoaders[c]);
        m.write32(CourseSecondSetUps[c], kNoSecondSetUp);
        for (uint32_t i = 0; i < 8; ++i)
            m.write32(DrivingLineOffsets[8 * c + i], fixtures::driving_line_offset(i));
        // A lap ends when the progress marker has reached the last segment's number.
        m.write16(SegmentsTable[c], fixtures::OvalSegments - 1);
        m.write16(CarCounts[c], 2);
        m.write16(TimeExtensions[c], 600);
        for (uint32_t row = 0; row < 3; ++row) {
            m.write16(LapsTable[3 * row + c], 1);
            m.write16(BaseTimes[3 * row + c], 30000);
        }
        for (uint32_t row = 0; row < 5; ++row) m.write16(PerLapTimes[3 * row + c], 3000);
        fixtures::write_screen_text(FirstCourseFileNames[c], course_file(c, "A.BIN"));
        fixtures::write_screen_text(SecondCourseFileNames[c], course_file(c, "B.BIN"));
        fixtures::write_screen_text(ThirdCourseFileNames[c], course_file(c, "C.BIN"));
        fixtures::write_screen_text(CourseTextureFileNames[c], course_file(c, "TEX.BIN"));
    }
    fixtures::write_screen_text(CommonFileName, "CMN.BIN");
}

// The handler tables of the game's data that the modes and the race reach by index: the pit
// stop's states, the speed animations' holders, the pit crew's figures (the same start poses on
// every course), the title's sub-states, the select screens, the main menu's entries, the
// options' items and controller pages, and the name entry's sub-states.
inline void write_state_tables(Machine& m) {
    const uint32_t pit[5] = {0x0602DC58, 0x0602DD10, 0x0602DE60, 0x0602E078, 0x0602E108};
    for (uint32_t i = 0; i < 5; ++i) m.write32(race::PitHandlerTable[i], pit[i]);
    m.write32(race::SpeedAnimHolders[0], race::AlternateAnimation.addr);
    m.write32(race::SpeedAnimHolders[1], 0x060E8400);
    FigureRig{}.write();
    for (uint32_t c = 1; c < 3; ++c) m.write32(race::FigureStartPoses[c], FigureRig::Poses);
    const uint32_t title[5] = {0x0601D478, 0x0601D4A8, 0x0601D50C, 0x0601D546, 0x0601D568};
    for (uint32_t i = 0; i < 5; ++i) m.write32(TitleSubStates[i], title[i]);
    write_select_data(m);
    select_scene_loaded(m);
    const uint32_t entries[4] = {0x060198A4, 0x060198B8, 0x060198CC, 0x060198D0};
    for (uint32_t i = 0; i < 4; ++i) m.write32(MenuEntryHandlers[i], entries[i]);
    const uint32_t items[8] = {0x06019D14, 0x06019EF0, 0x0601A0F0, 0x0601A7AC,
                               0x0601A80C, 0x0601A940, 0x0601A1A8, 0x0601AAE8};
    for (uint32_t i = 0; i < 8; ++i) m.write32(OptionHandlers[i], items[i]);
    const uint32_t pages[5] = {0x0601A1BA, 0x0601A2BC, 0x0601A344, 0x06024D14, 0x0601A574};
    for (uint32_t i = 0; i < 5; ++i) m.write32(ControllerPages[i], pages[i]);
    const uint32_t entry_steps[8] = {0x06013930, 0x06013948, 0x06013A74, 0x06013A74,
                                     0x06013ADA, 0x06013B04, 0x06013C10, 0x06013C20};
    for (uint32_t i = 0; i < 8; ++i) m.write32(EntrySubStateTable[i], entry_steps[i]);
}

// Every course's files made from the image as it is now (after write_course_tables), so
// that a course load leaves the image as it was.
inline void add_course_files(std::vector<fixtures::IsoFile>& files) {
    for (uint32_t c = 0; c < 3; ++c) {
        const fixtures::CourseFiles f = fixtures::course_files_from_image(c);
        files.push_back({course_file(c, "A.BIN"), f.first});
        files.push_back({course_file(c, "B.BIN"), f.second});
        files.push_back({course_file(c, "C.BIN"), f.third});
        files.push_back({course_file(c, "TEX.BIN"), f.texture});
        if (c == 0) files.push_back({"CMN.BIN", f.common});
    }
}

// The start-up's data: its file names (the sound driver's and its bank's too), the two ranges it
// clears and the word that gets the peripheral handler (0x300 bytes of free work RAM from
// free_ram), the ZRA2 registers of the six colour and priority groups, the peripheral start's words
// (the ORMA flag and command registers, its two commands).
inline void write_startup_data(Machine& m, uint32_t free_ram) {
    fixtures::write_screen_text(TablesFileName, "TBL.BIN");
    fixtures::write_screen_text(HighDataFileName, "HI.BIN");
    fixtures::write_screen_text(GraphicsFileName, "GFX.BIN");
    fixtures::write_screen_text(DriverFileName, "SOUNDS.BIN");
    fixtures::write_screen_text(StartupBankName, "START.BNK");
    m.write32(StartupClearRange1[0], free_ram);
    m.write32(StartupClearRange1[1], free_ram + 0x100);
    m.write32(StartupClearRange2[0], free_ram + 0x100);
    m.write32(StartupClearRange2[1], free_ram + 0x200);
    const uint32_t groups[] = {0x25F800E0, 0x25F800F0, 0x25F800F8,
                               0x25F80100, 0x25F80108, 0x25F80110};
    for (uint32_t i = 0; i < 6; ++i) m.write32(0x0606360C + 4 * i, groups[i]);
    m.write32(0x0606358C, frame::OrmaFlag);
    m.write32(0x06063584, frame::OrmaCommand);
    m.write32(0x06063580, free_ram + 0x200);
    m.write8(0x06059CAD, 0x19);
    m.write8(0x06059CAC, 0x10);
}

// The records file's data: the backup library's vector, the rankings (totals 20,000 to 39,000
// ticks by "Rnn") and the best laps (20,000 ticks) in free work RAM, the file's name and size,
// the library's work words and the internal memory assigned.
inline void write_records_file(Machine& m) {
    m.write32(memo_init_vector_word, 0x1158);
    register_memo(m);
    for (uint32_t k = 0; k < 9; ++k) {
        m.write32(RankingList[2 * k], kFlowRankings + 240 * k);
        for (uint32_t n = 0; n < RankingEntries; ++n) {
            const uint32_t e = kFlowRankings + 240 * k + RankingEntry::Size * n;
            write_text(m, e, numbered("R", 10 + n));
            m.write32(e + RankingEntry::Total, 20000 + 1000 * n);
        }
    }
    for (uint32_t k = 0; k < 6; ++k) {
        m.write32(RecordBlockList[k], kFlowRecordBlocks + 8 * k);
        write_text(m, kFlowRecordBlocks + 8 * k, numbered("BL", k));
        m.write32(kFlowRecordBlocks + 8 * k + RecordBlock::BestLap, 20000);
    }
    fixtures::write_screen_text(SaveNames, kSaveName);
    m.write32(SaveSizes[0], kFileSize);
    m.write32(FreshHeaderWord, SaveBuffer);
    m.write32(LibraryClearWord, 0x060B0000);
    m.write32(MemoWorkWord1, 0x060B4000);
    m.write32(MemoWorkWord2, 0x060B5000);
    m.write32(frame::PeripheralClockOther, 0x060A4CE0);
    m.write8(SaveAssigned[0], 1);
}

// ---- The start-up on a booted disc ----

inline constexpr uint32_t kProgramStart = 0x06003000, kProgramBytes = 0x60700;

// The image of a start-up on a booted synthetic disc: every GameState's handler at `handler`,
// the start-up's data, the records file's words, the probe file's name and the screen library's
// map planes (fixtures::write_screen_data). Written into the machine's image, which keeps what
// lies beyond the program when the disc boots; returns the program's bytes for the disc.
inline std::string write_startup_image(Machine& m, uint32_t handler) {
    for (uint32_t s = 0; s < 32; ++s) m.write32(GameStateHandlerTable[s], handler);
    write_startup_data(m, kClearedRange);
    write_records_file(m);
    fixtures::write_screen_text(ProbeFileName, "APROG.BIN");
    fixtures::write_screen_data();
    std::string out(kProgramBytes, '\0');
    for (uint32_t i = 0; i < kProgramBytes; ++i)
        out[i] = static_cast<char>(m.read8(kProgramStart + i));
    return out;
}

// The sound start-up's files: the synthetic Brume driver and its bank.
inline std::vector<fixtures::IsoFile> sound_startup_files() {
    const std::vector<uint8_t> driver = fixtures::brume_driver_image();
    const std::vector<uint8_t> bank = fixtures::brume_bank();
    return {{"SOUNDS.BIN", std::string(driver.begin(), driver.end())},
            {"START.BNK", std::string(bank.begin(), bank.end())}};
}

class GameFlow {
  public:
    GameFlow() = default;
    GameFlow(const GameFlow&) = delete;
    GameFlow& operator=(const GameFlow&) = delete;
    ~GameFlow() {
        flx_index = nullptr;
        flx_source = nullptr;
    }

    // The disc as a CHD image made by chdman from raw MODE1 sectors (its own choice of
    // codecs, the parity of the data frames dropped and made again when read), in place of
    // the sectors in memory.
    bool chdImage = false;

    // The machine, the image and the disc, on a machine just reset.
    void set_up() {
        Machine& m = *machine();
        fixtures::recorded_calls().clear();
        pad_script() = PadScript{};
        player() = Player{};
        m.mapDevices();
        install_unported_bios_stubs(m);
        install_bios_table(m);
        register_ports(m);
        m.write32(zra2::RegisterBase, zra2::Registers);
        m.registerRoutine(kVblankOutStandIn, &player_field, "flow-player");
        m.registerRoutine(kVblankInStandIn, &vblank_in_stand_in, "vblank-in-stand-in");
        m.vectors[0x40] = kVblankInStandIn;
        m.vectors[0x41] = kVblankOutStandIn;
        m.interruptMask = 0;
        // A wait that never ends stops the run instead of hanging it.
        m.fieldHook = [](Machine& mm) {
            if (mm.fieldCounter > kFieldLimit) throw Machine::StopRun{};
        };
        for (uint32_t t = 1; t <= 20; ++t) m.cd.toc.entries[t] = {1000 * t, 1000 * t + 900};
        backup_device(0) = BackupDevice::internal();
        backup_device(1) = BackupDevice::cartridge();
        write_image(m);
        attach_disc(m);
        start_up(m);
    }

  private:
    static std::string image_bytes(uint32_t at, uint32_t bytes) {
        std::string out(bytes, '\0');
        for (uint32_t i = 0; i < bytes; ++i) out[i] = static_cast<char>(machine()->read8(at + i));
        return out;
    }

    // The game's start-up, as the game's entry runs it before its main loop: the start-up
    // files, the sound driver's start and the records load; then the stand-in V-blank
    // handlers again in place of the game's, as the player presses the pads.
    void start_up(Machine& m) {
        f_060030fc();
        m.vectors[0x40] = kVblankInStandIn;
        m.vectors[0x41] = kVblankOutStandIn;
        m.interruptMask = 0;
    }

    void write_image(Machine& m) {
        write_startup_data(m, kClearedRange);
        fixtures::write_race_tables();
        fixtures::write_oval_course();
        fixtures::write_screen_data();
        write_button_data(m);
        write_records_data(m);
        write_car_scripts(m, kCarScripts);
        for (uint32_t s = 0; s < 32; ++s) m.write32(GameStateHandlerTable[s], kHandlers[s]);
        // Every course's cells empty: both polygon lists of each cell count zero.
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t k = 0; k < 4; ++k)
                m.write32(race::CourseCellHeaders + 16 * c + 4 * k, kEmptyCells);
        // Every direction's window of cells: the 11 x 11 round the focus cell.
        constexpr uint32_t WindowOffset = 0x1000;
        m.write16(race::CourseWindowOffset, WindowOffset);
        for (uint32_t d = 0; d < 16; ++d)
            for (uint32_t i = 0; i < 11; ++i)
                for (uint32_t j = 0; j < 11; ++j)
                    m.write16(race::CourseWindows + WindowOffset + race::CourseWindowSize * d +
                                  2 * (11 * i + j),
                              static_cast<uint16_t>(64 * i + j - 5 * 64 - 5));
        write_state_tables(m);
        write_course_tables(m);
        // The results sequence: the task handlers its steps start (the goal-run task, the
        // finishing-place voice, the after-race menu or the leave; the list end's task frees
        // its slot), its three step lists and the courses' leave routines.
        const uint32_t tasks[][2] = {{1, 0x06015482},
                                     {2, 0x060158DE},
                                     {3, 0x0601503A},
                                     {4, 0x06015150},
                                     {ResultsStepEnd, 0x060172E4}};
        for (const auto& t : tasks) m.write32(frame::TaskHandlerTable[t[0]], t[1]);
        const uint8_t goal_run[] = {1, 30, 0, ResultsStepEnd, 0, 0};
        const uint8_t results[] = {2, 20, 0, 3, 1, 0, ResultsStepEnd, 0, 0};
        for (uint32_t i = 0; i < sizeof goal_run; ++i)
            m.write8(ResultsStepListGoalRun + i, goal_run[i]);
        for (uint32_t i = 0; i < sizeof results; ++i) {
            m.write8(ResultsStepListFinished + i, results[i]);
            m.write8(ResultsStepListPlain + i, results[i]);
        }
        for (uint32_t c = 0; c < 3; ++c) m.write32(CourseLeaveRoutines[c], kNoSecondSetUp);
        // The scene's 2D screen: a text clear, 60 calls later its set-up, the zoom-out and
        // then its end, which marks the race finished for the results.
        const uint32_t actors[][2] = {
            {1, 0x06020B58}, {2, 0x0602052C}, {3, 0x0602070C}, {4, 0x060204B4}};
        for (const auto& a : actors) m.write32(SceneActorRoutines[a[0]], a[1]);
        const uint16_t spawns[][3] = {{4, 60, 0}, {2, 1, 0}, {3, 10, 0}, {1, 0, 0}};
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t w = 0; w < 3; ++w)
                m.write16(SceneSpawnList + 6 * i + 2 * w, spawns[i][w]);
        // The name entry's characters: A to Z, '.', delete and end; no special names.
        for (uint32_t i = 0; i < 26; ++i)
            m.write8(EntryCharacters[i], static_cast<uint8_t>('A' + i));
        m.write8(EntryCharacters[26], '.');
        m.write8(EntryCharacters[27], '}');
        m.write8(EntryCharacters[28], '{');
        m.write8(SpecialNames, 0xFF);
        write_records_file(m);
        // Words the program image holds at its start: the matrix stacks at their first slots,
        // the command table, the second sort half's cursor, the viewed car.
        m.write32(MainMatrixTop, MainMatrixFirst);
        m.write32(SecondMatrixTop, SecondMatrixFirst);
        m.write32(CommandTableBase, 0x25C00000);
        m.write32(SlaveSortCursor, 600);
        m.write32(ViewedCar, CarTable);
        // The file names.
        fixtures::write_screen_text(RecordsTextureFile, "RECORDS.TEX");
        fixtures::write_screen_text(SelectBankName, "SELECT.BNK");
        fixtures::write_screen_text(SceneBankName, "SCENE.BNK");
        fixtures::write_screen_text(NameEntryBankName, "ENTRY.BNK");
    }

    void attach_disc(Machine&) {
        const std::vector<uint8_t> b = fixtures::brume_bank();
        const std::string bank(b.begin(), b.end());
        const std::vector<uint8_t> driver = fixtures::brume_driver_image();
        // The start-up's files: the tables and the high data as the image holds them, the
        // graphics file of the size the start-up copies from.
        std::vector<fixtures::IsoFile> files = {
            {"SOUNDS.BIN", std::string(driver.begin(), driver.end())},
            {"TBL.BIN", image_bytes(0x002F0000, 0x4000)},
            {"HI.BIN", image_bytes(0x060F8000, 0x1000)},
            {"GFX.BIN", std::string(0x50100, '\0')},
            {"START.BNK", bank},
            {"SELECT.BNK", bank},
            {"SCENE.BNK", bank},
            {"ENTRY.BNK", bank},
            {"RECORDS.TEX", std::string(0x8000, '\0')}};
        add_course_files(files);
        std::string iso = fixtures::make_iso(dir_, files, fixtures::boot_ip_bin({}));
        std::string err;
        if (chdImage) {
            fixtures::CueTrack track;
            track.mode = "MODE1/2352";
            track.bin = fixtures::mode1_raw_sectors(iso);
            const auto cue = fixtures::write_cue(dir_, "flow", {track});
            fixtures::chdman_createcd(cue, dir_ / "flow.chd", "");
            chd_ = cd::ChdDisc::open((dir_ / "flow.chd").string(), err);
            if (chd_) index_ = cd::Iso9660::open(*chd_, err);
            flx_source = chd_.get();
        } else {
            source_.emplace(std::move(iso));
            index_ = cd::Iso9660::open(*source_, err);
            flx_source = &*source_;
        }
        flx_index = index_ ? &*index_ : nullptr;
    }

    fixtures::TempDir dir_;
    std::unique_ptr<cd::ChdDisc> chd_;
    std::optional<fixtures::MemorySectors> source_;
    std::optional<cd::Iso9660> index_;
};

// ---- The run ----

struct FlowRun {
    std::vector<uint32_t> states;  // each GameState as it was entered
    std::vector<uint32_t> courses; // CourseNumber at each race set-up (GameState 14)
    std::vector<uint8_t> workRamHigh, workRamLow;
    std::vector<uint8_t> save; // the records file's data in the internal memory
    uint64_t passes = 0, fields = 0;
    bool stuck = false; // a wait ran past kFieldLimit fields
};

// Main loop passes from GameState 2, where the start-up has left the game, until the title
// frame follows the save of the last round (or the pass limit): round r races course r (its select
// screens start on the course of the last attract demo).
inline FlowRun run_game_flow(uint32_t rounds, uint64_t pass_limit) {
    Machine& m = *machine();
    FlowRun r;
    m.write32(GameState, 2);
    uint32_t round = 0;
    player().course = 0;
    try {
        for (; r.passes < pass_limit; ++r.passes) {
            const uint32_t s = m.read32(GameState);
            if (r.states.empty() || r.states.back() != s) {
                if (s == 4 && !r.states.empty() && r.states.back() == 30) player().course = ++round;
                if (s == 5 && round == rounds) break;
                if (s == 14) r.courses.push_back(m.read32(CourseNumber));
                r.states.push_back(s);
            }
            main_loop_pass();
        }
    } catch (const Machine::StopRun&) {
        r.stuck = true;
    }
    r.states.push_back(m.read32(GameState));
    r.fields = m.fieldCounter;
    r.workRamHigh.assign(m.workRamHigh.begin(), m.workRamHigh.end());
    r.workRamLow.assign(m.workRamLow.begin(), m.workRamLow.end());
    auto it = backup_device(0).saves.find(kSaveName);
    if (it != backup_device(0).saves.end()) r.save = it->second.data;
    return r;
}

} // namespace flow

} // namespace kel::vtr::testing
