// Module 0x060088CC..0x0600A474: the game states. The main loop runs the common step, then
// the handler of the current GameState; a set-up builds its screen and sets the next state,
// a frame handler runs one frame and moves on when its conditions are met. A later write
// of GameState in the same pass replaces an earlier one. Countdowns and race times change
// on real ticks only.
// Also used by the core and the race.
#include "port/modes/060088cc_game_states.h"

#include "port/console_memory.h"
#include "port/core/06003000_main_loop.h"
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/06012b58_file_layer.h"
#include "port/core/060170fc_tasks_and_extras.h"
#include "port/core/060190b8_sound_upload.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/06039250_controller_library.h"
#include "port/core/core_ram.h"
#include "port/modes/0600f424_select_screens.h"
#include "port/modes/06012050_race_intro.h"
#include "port/modes/06012f80_name_entry.h"
#include "port/modes/06014a04_results.h"
#include "port/modes/06018166_race_init.h"
#include "port/modes/06019324_menu_and_options.h"
#include "port/modes/0601ab8c_best_records.h"
#include "port/modes/0601b074_records_screen.h"
#include "port/modes/0601c3e4_logo_and_title.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/0601e2b4_saves.h"
#include "port/modes/0601fd74_car_scene.h"
#include "port/modes/060268b0_course_text.h"
#include "port/modes/modes_ram.h"
#include "port/race/06005174_view_and_hud.h"
#include "port/race/0600a474_car_drawing.h"
#include "port/race/0600c302_computer_cars.h"
#include "port/race/0600d266_race_order.h"
#include "port/race/060210f6_scenery.h"
#include "port/race/0602efcc_controls_and_drivetrain.h"
#include "port/race/060321c0_pit_figures.h"
#include "port/race/06033020_course_map.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"

#include <cstring>

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

constexpr u16 kStart = 0x0800, kA = 0x0400, kC = 0x0200, kB = 0x0100;
constexpr u16 kX = 0x0040, kY = 0x0020, kZ = 0x0010;
// Byte offsets into a table of 4-byte plane entries, so plane 2 is at 8 and plane 3 at 12.
constexpr u32 kPlane2 = 8, kPlane3 = 12;
constexpr u32 kFont = 144;
constexpr u32 kDisplayOn = 0x40000000, kDisplayOff = 0x80000000, kTextCopy = 4;

u32 state() {
    return rd32(GameState);
}
void set_state(u32 s) {
    wr32(GameState, s);
}
s32 countdown() {
    return get(ModeCountdown);
}
void set_countdown(s32 v) {
    wr32(ModeCountdown, as_u32(v));
}
// Does not stop at zero. Handlers that test for a negative value therefore run one real tick
// longer than those that test for zero.
void count_down() {
    if (is_real_tick()) set_countdown(sub32(countdown(), 1));
}
u32 course() {
    return rd32(CourseNumber);
}
u32 viewed() {
    return rd32(ViewedCar);
}
u16 pad_new() {
    return rd16(frame::PadBlock + frame::PadNew);
}
u16 pad_held() {
    return rd16(frame::PadBlock + frame::PadHeld);
}
u16 pad2_held() {
    return rd16(frame::PadBlock + frame::PadPortStride + frame::PadHeld);
}
bool start_new() {
    return (pad_new() & kStart) != 0;
}
void template_word(u16 v) {
    wr16(frame::FirstCommandIndex, v);
}
// ORs the bits in, so requests made earlier and still pending are kept.
void request(u32 bits) {
    wr32(frame::VblankRequestMask, rd32(frame::VblankRequestMask) | bits);
}
void cd_track(u32 track, u32 repeat) {
    f_06018ddc(track, track, repeat);
}
bool course_text() {
    return rd8(CourseTextFlag) != 0;
}
void race_view() {
    f_0600bb94();
    f_060053ac(ViewEye.addr, CameraPitch.addr, rd32(CameraDistance));
}
void backdrop_shake_if_any() {
    if (as_s32(rd32(viewed() + FlowCar::Shake)) > 0) f_0600a084();
}
// Only bit 0 is the finish mark; clear_race_finished leaves the other bits as they are.
bool race_finished() {
    return (rd32(RaceFinished) & 1) != 0;
}
void clear_race_finished() {
    wr32(RaceFinished, rd32(RaceFinished) & ~1u);
}
// The race clock stands still during a rolling start and on passes that are not real ticks.
void race_time_step() {
    if (is_real_tick() && rd32(RollingStart) == 0) wr32(RaceTime, rd32(RaceTime) + 1);
}
void start_step() {
    if (course() != 0)
        f_060121a8();
    else
        f_060127e0();
}

// Replay marker of the race states: blinks with bit 2 of the frame counter.
void replay_marker() {
    if (rd16(InputSource) == 0) return;
    // The text shows for four counts and is blanked for the next four.
    const bool on = (rd32(GameFrameCounter) & 4) != 0;
    f_060284ae(kPlane2, 3076, kFont, on ? ReplayTextOn : ReplayTextOff);
}

// A NUL-ended text as map cells (signed character - 0x1000) into plane 2.
void write_cells(u32 text, u32 offset) {
    // The table entry is a pointer to the word that holds the map address, hence two reads. The
    // offset is in bytes and a cell takes two.
    const u32 map = rd32(rd32(MapPlaneWriterBases + kPlane2)) + offset;
    for (u32 i = 0;; ++i) {
        const u8 c = rd8(text + i);
        if (c == 0) return;
        // The character 0x41 becomes 0xF041 once cut to 16 bits.
        wr16(map + 2 * i, static_cast<u16>(sub32(sext8(c), 0x1000)));
    }
}

} // namespace

// FrameReady must be raised before the call, and the V-blank count is zeroed after it so that the
// next frame counts from nothing.
void end_plain_frame() {
    wr32(frame::FrameReady, 1);
    f_06026ce0();
    wr32(frame::VblanksThisFrame, 0);
}

void draw_logo_code_marker() {
    if (rd8(ForcedLevelFlag) == 0) return;
    // With rows of 64 two-byte cells, as in clear_option_highlight, offset 130 is row 1, column 1.
    const u32 map = rd32(rd32(MapPlaneWriterBases + kPlane2)) + 130;
    for (u32 i = 0;; ++i) {
        const u8 c = rd8(LogoCodeText + i);
        if (c == 0) return;
        wr16(map + 2 * i, static_cast<u16>(sub32(sext8(c), 0x1000)));
    }
}

// Rewrites the caption under the cursor, so it has to run before OptionsCursor moves. Column 5 of
// row 10 would give byte offset 2 * (5 + 640) = 1290. The cursor is not range-checked here.
void clear_option_highlight() {
    const u32 i = as_u32(get(OptionsCursor));
    const u32 place = OptionCaptionPlaces + OptionCaptionPlace::Size * i;
    const u32 column = rd8(place + OptionCaptionPlace::Column);
    const u32 row = rd8(place + OptionCaptionPlace::Row);
    f_060284ae(kPlane3, 2 * (column + 64 * row), kFont, rd32(OptionHighlightText));
}

// ---- Screen helpers ----

void f_06009ffc() {
    f_060192ca();
    post_sound_request(0xAE0001FF);
    post_sound_request(0xAE0600FF);
}

// The zero offsets also cover screen 16, the one f_0600a084 moves, so a shake in progress leaves
// no displacement behind.
void f_0600a026() {
    for (u32 p = 0; p < 4; ++p) f_0602853e(4 * p);
    text_buffer_clear();
    for (u32 screens : {4u, 8u, 16u, 32u}) f_06014884(screens, 0, 0);
}

void f_0600a084() {
    const s32 v = as_s32(rd32(viewed() + FlowCar::Shake));
    s32 x = 0;
    // A shake of 2 gives -0x10000 on odd frames and +0x10000 on even ones. A value of 1 gives
    // offset 0; since backdrop_shake_if_any makes no call at 0, that step is what centres the
    // backdrop again.
    if (v > 1) x = (rd32(GameFrameCounter) & 1) != 0 ? mul32(v, -0x8000) : mul32(v, 0x8000);
    f_06014884(16, as_u32(x), 0);
}

void f_0600a0c0() {
    f_06038bd4(0x100, 0);
    end_plain_frame();
    // This call stores the command table address in CommandTableBase, which the 0x8000 write below
    // reads back, so it has to come first. The erase area it sets is then replaced by the full 352
    // by 224 with colour 0.
    f_06039250(CommandTableBase.addr);
    f_060393fc(0, 0, 0, 351, 223);
    wr32(CommandCountWord, 0);
    wr16(rd32(CommandTableBase), 0x8000);
    end_plain_frame();
}

void f_0600a140() {
    Machine& m = *machine();
    wr32(0x25C00000, 0x80000000u);
    for (int pass = 0; pass < 2; ++pass) {
        // Without a host pointer the same 0x40000 bytes are cleared word by word. The clear is
        // done twice, each time followed by a frame end with CommandCopyFlag at zero.
        if (uint8_t* p = m.hostPointer(0x25C80000, 0x40000))
            std::memset(p, 0, 0x40000);
        else
            for (u32 a = 0x25C80000; a < 0x25CC0000; a += 4) wr32(a, 0);
        wr32(frame::CommandCopyFlag, 0);
        end_plain_frame();
    }
}

// Writes the three header bytes only for live input in mode 0, so a replay does not overwrite the
// header of the run it is playing. The result is 0 on both paths.
u32 f_0600a1b8() {
    if (rd16(InputSource) != 0 || rd32(ModeIndex) != 0) return 0;
    wr8(RecordedRun + 0, static_cast<u8>(rd16(ControllerKindCopy)));
    wr8(RecordedRun + 1, static_cast<u8>(rd32(CarChoice)));
    wr8(RecordedRun + 2, static_cast<u8>(rd32(TransmissionChoice)));
    return 0;
}

namespace {

// One entry writes its word as first command index when both the course and the countdown match
// exactly.
struct CameraCut {
    u32 course;
    s32 countdown;
    u16 word;
};

constexpr CameraCut kAttractCuts[] = {
    {0, 196, 3}, {0, 168, 4}, {1, 647, 3}, {1, 625, 4}, {2, 430, 3}, {2, 400, 4},
};
// Order in the table does not matter, because at most one entry fits a given course and countdown.
// On course 2 the words alternate as time falls: 939 gives 3, 920 gives 4, 877 gives 3, 822 gives
// 4, 538 gives 3 and 436 gives 4. Course 0 has no cuts.
constexpr CameraCut kSceneCuts[] = {
    {1, 881, 3}, {1, 850, 4}, {2, 538, 3}, {2, 877, 3},
    {2, 939, 3}, {2, 436, 4}, {2, 822, 4}, {2, 920, 4},
};

// The test is for equality, so a countdown that jumped over a listed value would miss that cut.
// While the countdown rests between real ticks, the same word is simply written again.
template <size_t N> void camera_cuts(const CameraCut (&cuts)[N]) {
    for (const CameraCut& c : cuts)
        if (c.course == course() && c.countdown == countdown()) template_word(c.word);
}

} // namespace

void f_0600a1f6() {
    camera_cuts(kAttractCuts);
}

u32 f_0600a294() {
    camera_cuts(kSceneCuts);
    return 0;
}

// Modes 0 to 3 select words 5 to 8; a higher mode leaves the word as it was.
void f_0600a33c() {
    const u32 mode = rd32(CameraMode);
    if (mode <= 3) template_word(static_cast<u16>(5 + mode));
}

// The CD check and the soft reset. The BIOS routine of table slot 0x0600026C is not
// provided: a CD status of 6 changes nothing, and a soft reset in states 0 to 5 goes to
// the logo as it does from every other state.
void f_0600a392() {
    const u32 status = f_06018eac() & 15;
    // Moving the request from 1 to 2 makes f_06012b58 run once per request, however long the
    // status stays at 1.
    if (rd8(DiscCheckRequest) == 1 && status == 1) {
        f_06012b58();
        wr8(DiscCheckRequest, 2);
    }
    const u16 held = pad_held();
    // Start must be newly pressed while A, B and C are all held. The old state is needed by the
    // tests inside, so state 0 is written last.
    if (start_new() && (held & (kA | kB | kC)) == (kA | kB | kC)) {
        f_06009ffc();
        if (state() > 5) {
            f_0600a1b8();
            if (state() == 23) f_06020bce();
        }
        set_state(0);
    }
}

// ---- Logo, attract, title ----

void f_060088cc() {
    f_06018e70();
    f_0601c978();
    f_06014884(4, 0xFFFF0000u, 0);
    cd_track(2, 0);
    f_060210f6();
    set_state(1);
    end_plain_frame();
}

// Puts back the values a replay or race may have changed, then builds the scene. The countdown of
// 860 or 920 lies above the listed attract cuts, so they all still come up.
void f_06008938() {
    wr16(InputSource, 0);
    wr8(BankReloadFlag, 0);
    wr8(PlayerPhysicsCars, 1);
    wr8(RecordedRunRaceFlag, 0);
    f_06018a3c();
    f_0600eb14();
    f_06033aac();
    f_0600a140();
    if (pad2_held() == 0) f_0600330a();
    wr16(CarScriptState, 0);
    set_countdown(course() == 2 ? 860 : 920);
    wr32(frame::RaceKind, 0);
    f_0601ae80();
    request(kDisplayOn);
    set_state(3);
    end_plain_frame();
    // Written after the frame end, which therefore still ran with the earlier word; several other
    // set-ups use the same order.
    template_word(4);
}

void f_06008a18() {
    count_down();
    f_0600a1f6();
    // Running out moves on to the next course, with 2 wrapping to 0, while Start keeps the course
    // and calls f_06018e70. Both leave for the title without drawing this pass.
    if (countdown() < 0 || start_new()) {
        if (countdown() < 0) {
            const u32 next = course() + 1;
            wr32(CourseNumber, next > 2 ? 0 : next);
        } else {
            f_06018e70();
        }
        set_state(4);
        wr16(CarScriptState, 3);
        return;
    }
    if (course() == 2) f_06033bc8();
    f_0601fd74();
    f_0600de40();
    f_0600a914();
    f_060055bc();
    f_0600338c(as_u32(countdown()), 21);
    f_0600bffc();
    if (countdown() < 581) f_0601aeb6();
    f_060078dc();
}

void f_06008ccc() {
    wr32(MessageVariant, 0);
    zra2_display_off();
    end_plain_frame();
    f_0601d2dc();
    f_06039100(0, 48, 48, 0, 352, 256, 352, 256);
    set_countdown(600);
    wr32(TitleStartWord, 0);
    set_state(5);
    request(kDisplayOn);
    end_plain_frame();
    template_word(3);
    // f_06009e02 raises this flag during name entry. Clearing it here makes the reload happen
    // once, on the next title set-up.
    if (rd8(BankReloadFlag) == 1) {
        f_06018ff8();
        wr8(BankReloadFlag, 0);
    }
}

void f_06008d74() {
    // The second pad must hold exactly this combination; one more button and the test fails.
    if (pad2_held() == 0x1088) wr32(MessageVariant, 2);
    count_down();
    // There is no return here, so f_0601d3c0 and the frame end still run on the pass that leaves
    // for state 0.
    if (countdown() < 0 || (pad_new() & kB) != 0) {
        set_state(0);
        zra2_display_off();
    }
    f_0601d3c0();
    request(kTextCopy);
    end_plain_frame();
}

// ---- Main menu, options, records screen ----

void f_06008b04() {
    f_06018e70();
    set_state(7);
    f_060193f4();
    f_060210f6();
    end_plain_frame();
    template_word(3);
}

void f_06008b34() {
    f_060196a4();
    f_0601950c();
    end_plain_frame();
}

void f_06008b78() {
    set_state(9);
    f_060198e0();
    end_plain_frame();
    template_word(3);
}

void f_06008b9c() {
    f_06019a48();
    f_06019928();
    end_plain_frame();
}

void f_06008bd8() {
    set_state(11);
    f_0601b160();
    end_plain_frame();
    template_word(3);
}

// Stays in state 11 while f_0601b418 gives 0; otherwise the main menu is set up again.
void f_06008bfc() {
    if (f_0601b418() != 0) set_state(6);
}

// ---- Select and race ----

void f_06008e00() {
    f_0600a0c0();
    f_06018fa4();
    set_state(13);
    f_0600ec78();
    f_060210f6();
    request(kDisplayOn);
    end_plain_frame();
    template_word(3);
    f_06018ddc(5, 5, 15);
}

void f_06008e48() {
    if (countdown() < 0) {
        set_state(14);
        end_plain_frame();
    } else {
        f_0600f424();
    }
    // Catches both ways out: the expired countdown above and a state change made inside
    // f_0600f424.
    if (state() != 13) f_06018e70();
}

void f_06008ebc() {
    f_0600a0c0();
    wr32(RunIndex, 8);
    wr8(PlayerPhysicsCars, 1);
    wr8(RecordedRunRaceFlag, 0);
    // Holding a view button during set-up picks the music; if several are held, the lowest index
    // wins. A restart from the pause menu skips this and keeps the earlier choice. The choice also
    // shifts later tracks: 2 gives track 12 at the goal and 16 in the car scene.
    if (rd16(ViewLayoutMark) == 0x8000 && rd32(RaceRestartFlag) == 0 && !course_text()) {
        for (u32 i = 0; i < 4; ++i) {
            if ((rd16(ViewMasks[i]) & pad_held()) != 0) {
                wr8(MusicChoice, static_cast<u8>(i));
                break;
            }
        }
    }
    f_06018a3c();
    f_0601f784();
    // A replay may go one view higher than a live race.
    wr8(HighestView, rd16(InputSource) != 0 ? 4 : 3);
    f_0600eb14();
    // Byte 1 of the header is where f_0600a1b8 stores CarChoice.
    f_06010a5c(rd8(RecordedRun + 1));
    f_06033aac();
    f_060321c0();
    set_countdown(150);
    f_060054ea(rd32(IntroCameraPaths[course()]));
    f_060120c8();
    f_06005788();
    f_0601e100();
    if (course_text()) {
        // The rows start from zero because f_06009098 calls f_060268b0 from its first pass on.
        for (u32 i = 0; i < 4; ++i) wr16(CourseTextRows[i], 0);
        wr32(frame::VblankInCounter, 0);
    }
    set_state(15);
    request(kDisplayOn);
    end_plain_frame();
    template_word(3);
}

void f_06009098() {
    // Start does not end the pass. If the intro finishes in this same pass, the 16 written below
    // replaces the 18.
    if (start_new()) {
        wr32(PauseReturnState, 15);
        set_state(18);
    }
    count_down();
    if (course_text()) f_060268b0(0);
    replay_marker();
    f_060302c6();
    f_0602eff0();
    f_0602f0e8();
    f_0600de54();
    // Course 0 leaves when its rolling start is over and ignores the countdown; the other courses
    // leave when the countdown from 150 reaches exactly 0.
    if (course() == 0) {
        if (rd32(RollingStart) == 0) set_state(16);
    } else {
        f_0600c302();
        if (countdown() == 0) set_state(16);
    }
    if (rd8(AlternateVehicle) != 0)
        f_06034900();
    else
        f_0602f7ea();
    if (course() != 0)
        f_0601228a();
    else
        f_060127e0();
    if (rd8(CameraControl) == 1)
        race_view();
    else
        f_060055bc();
    f_0600bffc();
    draw_logo_code_marker();
    f_060078dc();
}

// Lasts a single pass, as the next state is set at once. Later start steps are made by f_060092d0
// while StartStepFlag is set.
void f_06009290() {
    set_state(17);
    start_step();
    template_word(4);
}

// Of the state writes made here the last one stands, in this order: pause 18, time-out 24, goal
// 20, pit 28. Moving one of these blocks changes which wins when two happen in the same pass.
void f_060092d0() {
    if (start_new()) {
        wr32(PauseReturnState, 17);
        set_state(18);
    }
    f_0600a33c();
    // Time runs down only in variant 0 and after a rolling start. A time-out goes straight to the
    // results, so the best lap that f_06009a60 would have stored is stored here.
    if (is_real_tick() && rd8(RaceVariant) == 0 && rd32(RollingStart) == 0) {
        const s32 left = sub32(as_s32(rd32(TimeLeft)), 1);
        wr32(TimeLeft, as_u32(left));
        if (left < 1) {
            f_060192ca();
            wr32(GoalBestLap, rd32(viewed() + FlowCar::BestLap));
            set_state(24);
        }
    }
    // The clock is not advanced on the finishing pass, so RaceTime keeps the value it had when the
    // finish was marked.
    if (race_finished()) {
        clear_race_finished();
        f_060192ca();
        set_state(20);
        f_06018e70();
    } else {
        race_time_step();
    }
    // VoiceCueTimer is set to 40 as the cue is sent, which holds back a second one while TimeLeft
    // is still 200.
    if (is_real_tick() && rd16(VoiceCueTimer) == 0 && as_s32(rd32(TimeLeft)) == 200) {
        post_sound_request(0xAE1134FF);
        wr16(VoiceCueTimer, 40);
    }
    if (rd8(StartStepFlag) != 0) start_step();
    if (rd32(frame::RaceKind) != 0) {
        f_0601de50();
        if (course() != 0) f_0601dbb8();
    }
    if (course_text()) f_060268b0(0);
    if (rd32(PitFlag) == 1) set_state(28);
    if (course() == 2) f_06033bc8();
    f_0600de70();
    f_0600a914();
    race_view();
    f_0601d9b0();
    f_0600bffc();
    replay_marker();
    draw_logo_code_marker();
    backdrop_shake_if_any();
    f_060078dc();
}

// ---- Pause ----

void f_060096dc() {
    f_06009ffc();
    set_state(19);
    // Kept for the resume branch of f_06009788, which puts it back.
    wr8(CameraControlKept, rd8(CameraControl));
    wr8(CameraControl, 0);
    wr16(PauseFrames, 0);
    // With 64-cell rows, offsets 1180, 1308 and 1564 are rows 9, 10 and 12, all at column 14.
    f_060284ae(kPlane2, 1308, kFont, PauseTitleText);
    write_cells(PauseCellTextA, 1564);
    write_cells(PauseCellTextB, 1180);
    request(kTextCopy);
    end_plain_frame();
    post_sound_request(0xAE0004FF);
}

void f_06009788() {
    if (course_text()) f_060268b0(0);
    const bool replay = rd16(InputSource) != 0;
    // PauseFrames starts at 0 and grows on real ticks, so Start is accepted only after 20 of them.
    if (start_new() && rd16(PauseFrames) > 19) {
        post_sound_request(0xAE0004FF);
        f_060284ae(kPlane2, 1318, kFont, PauseResumeText);
        f_060284ae(kPlane2, 1684, kFont, PauseBlankText);
        f_060284ae(kPlane2, 1948, kFont, PauseCellTextA);
        set_state(rd32(PauseReturnState));
        wr8(CameraControl, rd8(CameraControlKept));
    } else if ((pad_held() & (kX | kY | kZ)) == (kX | kY | kZ)) {
        f_0600a1b8();
        request(kDisplayOff);
        if (replay) {
            wr32(RaceFinished, 1);
            wr16(InputSource, 2);
            set_state(24);
            wr32(frame::FrameReady, 1);
            f_06026ce0();
            wr32(frame::VblanksThisFrame, 0);
        } else {
            wr32(RaceRestartFlag, 1);
            set_state(14);
        }
    } else {
        if (is_real_tick()) wr16(PauseFrames, static_cast<u16>(rd16(PauseFrames) + 1));
        // The item texts show for 16 real ticks and are blank for the next 16, beginning with the
        // text.
        if ((rd16(PauseFrames) & 16) != 0) {
            f_060284ae(kPlane2, 1684, kFont, PauseBlankText);
            f_060284ae(kPlane2, 1940, kFont, PauseBlankText);
        } else {
            f_060284ae(kPlane2, 1684, kFont, PauseItemText);
            f_060284ae(kPlane2, 1948, kFont, replay ? PauseReplayQuitText : PauseRaceQuitText);
        }
    }
    replay_marker();
    draw_logo_code_marker();
    request(kTextCopy);
    end_plain_frame();
}

// ---- Goal, scripted scene, results, name entry ----

void f_06009a60() {
    const u32 c = viewed();
    f_06014a04();
    f_060210f6();
    f_06009ffc();
    cd_track(rd8(MusicChoice) + 10, 0);
    const u32 place = rd32(c + FlowCar::Place);
    wr8(GoalPlace, static_cast<u8>(place));
    wr32(GoalBestLap, rd32(c + FlowCar::BestLap));
    wr32(GoalTotal, rd32(RaceTotal));
    // Unlock bits are ORed in, so earlier ones stay. In variant 1 with DifficultyOption above 1,
    // course 1 gives bit value 2: a win sets it in both CarUnlockA and CarUnlockB, second or third
    // place only in CarUnlockA.
    if (rd32(frame::RaceKind) == 0) {
        if (rd8(AlternateVehicle) != 0 && rd32(ModeIndex) > 1 && place == 0)
            wr8(CarUnlockB, static_cast<u8>(rd8(CarUnlockB) | 8));
        if (rd8(RaceVariant) == 1 && rd32(DifficultyOption) > 1) {
            const u8 bit = static_cast<u8>(shl32(1u, course()));
            if (place < 3) wr8(CarUnlockA, static_cast<u8>(rd8(CarUnlockA) | bit));
            if (place == 0) wr8(CarUnlockB, static_cast<u8>(rd8(CarUnlockB) | bit));
        }
    }
    f_0600a1b8();
    // Bit 3 of the state byte takes precedence and gives 2. Otherwise courses 0 and 1 choose by
    // the car's position, with limits of -72 and -314 in 16.16, both inclusive; course 2 keeps 0.
    u8 choice = 0;
    if ((rd8(c + FlowCar::StateByte3) & 8) != 0)
        choice = 2;
    else if (course() == 0)
        choice = as_s32(rd32(c + FlowCar::Z)) >= -0x480000 ? 1 : 0;
    else if (course() == 1)
        choice = as_s32(rd32(c + FlowCar::X)) <= -0x13A0000 ? 1 : 0;
    wr8(DemoDrivingVariant, choice);
    wr32(c + FlowCar::Word64, 0);
    set_state(21);
    set_countdown(86);
    wr8(CameraControl, 4);
    template_word(4);
}

// None of the lines here sets the state, so leaving 21 depends on the routines called.
void f_06009c48() {
    f_06014f34();
    f_0601712c();
    if (rd32(frame::RaceKind) != 0) {
        f_0601df88();
        if (course() != 0) f_0601dbb8();
    }
    f_0600df66();
    f_0600a914();
    race_view();
    f_0600bffc();
    replay_marker();
    backdrop_shake_if_any();
    f_060078dc();
}

void f_06009e60() {
    f_06019058();
    // Unlike f_0600a026, this leaves plane 0 and screen 4 untouched.
    for (u32 p = 1; p < 4; ++p) f_0602853e(4 * p);
    text_buffer_clear();
    for (u32 screens : {8u, 16u, 32u}) f_06014884(screens, 0, 0);
    f_060032d4();
    set_countdown(1000);
    set_state(23);
    wr16(CarScriptState, 0);
    f_0600eb14();
    f_06033aac();
    template_word(4);
    cd_track(rd8(MusicChoice) + 14, 0);
}

void f_06009f10() {
    // The cuts are tested before the countdown steps, whereas f_06008a18 tests them after.
    f_0600a294();
    count_down();
    if (countdown() < 0) {
        const u32 c = viewed();
        // The place was saved as one byte and is widened with its sign. These values must be back
        // in the car block before the results state starts.
        wr32(c + FlowCar::Place, as_u32(sext8(rd8(GoalPlace))));
        wr32(c + FlowCar::BestLap, rd32(GoalBestLap));
        wr32(RaceTotal, rd32(GoalTotal));
        set_state(24);
        wr16(CarScriptState, 3);
        return;
    }
    // The scene's course-2 routine has no body; the course objects switch as in the race.
    if (course() == 2) f_06033bc8();
    f_0601fd74();
    // Tested after f_0601fd74, which may have changed it. At 3 the pass ends with no scene drawn,
    // while the countdown goes on until it falls below zero.
    if (rd16(CarScriptState) == 3) {
        wr32(frame::CommandCopyFlag, 0);
        wr32(frame::FrameReady, 1);
        f_06026ce0();
        return;
    }
    // Set again on every drawn pass, ahead of the car step that follows.
    wr8(PlayerCarFlags, static_cast<u8>(rd8(PlayerCarFlags) | 0x80));
    f_0600de40();
    f_0600a914();
    f_060055bc();
    f_0600bffc();
    f_060078dc();
}

void f_06009cfc() {
    template_word(3);
    f_06014a74();
    f_06019058();
    f_0600a1b8();
    set_state(25);
    wr8(CameraControl, 6);
    f_060032d4();
    f_060210f6();
    wr32(viewed() + FlowCar::DisplaySpeed, 0);
    request(kDisplayOn);
    end_plain_frame();
}

void f_06009d4e() {
    f_06014d2c();
    // While the results are on hold the view and f_0600bffc are skipped, but f_060078dc still
    // runs.
    if (rd8(ResultsHold) == 0) {
        race_view();
        f_0600bffc();
    }
    f_060078dc();
}

void f_06009dd0() {
    f_060190b8(f_06012f20);
    set_state(27);
    set_countdown(600);
    text_buffer_clear();
    f_06012f80();
    template_word(3);
    cd_track(19, 0);
}

void f_06009e02() {
    if (is_real_tick()) {
        set_countdown(sub32(countdown(), 1));
        // Name entry times out at exactly 0. f_0601389e runs afterwards, and a state it writes
        // would replace the 30.
        if (countdown() == 0) set_state(30);
    }
    f_0601389e();
    // Covers the time-out as well as a state change made in f_0601389e.
    if (state() != 27) f_06018e70();
    wr8(BankReloadFlag, 1);
}

// ---- Pit ----

// A pending race-finished bit goes to the goal; the state is then 29 whatever came first.
void f_06009508() {
    if (race_finished()) {
        clear_race_finished();
        set_state(20);
    } else {
        race_time_step();
    }
    set_state(29);
    f_0600dfd0();
    race_view();
    f_0600c218();
    f_060078dc();
}

// Keeps the race clock running during the stop, as f_060092d0 does, but leaves TimeLeft alone.
void f_0600955e() {
    if (start_new()) {
        wr32(PauseReturnState, 29);
        set_state(18);
    }
    if (race_finished()) {
        clear_race_finished();
        set_state(20);
    } else {
        race_time_step();
    }
    if (course_text()) f_060268b0(0);
    f_0600e060();
    race_view();
    f_0600c218();
    replay_marker();
    draw_logo_code_marker();
    backdrop_shake_if_any();
    f_060078dc();
    // Runs on each pass in which bits 2, 3, 6 and 7 of the damage word are all clear.
    if ((rd32(viewed() + FlowCar::Damage) & 0xCC) == 0)
        f_06028400(4, rd32(DamagePictureBlock), 2304, rd32(DamagePictureCells));
    // The last state write of the pass: once PitFlag is 0 the race resumes, even if 18 or 20 was
    // set above.
    if (rd32(PitFlag) == 0) set_state(17);
}

// ---- Save ----

void f_06008c14() {
    if ((f_0601f8c0() & 0xFF) != 0) {
        set_state(rd8(OptionsExitFlag) != 0 ? 7 : 4);
        wr8(OptionsExitFlag, 0);
    } else {
        set_state(31);
    }
    template_word(3);
}

void f_06008c76() {
    if (f_0601f900() == 0) return;
    // Without the options flag the way leads to the title, with the display turned off and one
    // frame ended first. With it, the main menu is set up again.
    if (rd8(OptionsExitFlag) == 0) {
        set_state(4);
        zra2_display_off();
        wr32(frame::FrameReady, 1);
        f_06026ce0();
    } else {
        set_state(6);
    }
    wr8(OptionsExitFlag, 0);
}

// Fits only handlers that return nothing. f_0600a1b8 and f_0600a294 give a value, so their entries
// are written out below with forward_result.
#define MODES_ENTRY(a)                                                                             \
    uint32_t entry_##a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {                       \
        return forward<f_##a>(r4, r5, r6, r7);                                                     \
    }
MODES_ENTRY(060088cc)
MODES_ENTRY(06008938)
MODES_ENTRY(06008a18)
MODES_ENTRY(06008b04)
MODES_ENTRY(06008b34)
MODES_ENTRY(06008b78)
MODES_ENTRY(06008b9c)
MODES_ENTRY(06008bd8)
MODES_ENTRY(06008bfc)
MODES_ENTRY(06008c14)
MODES_ENTRY(06008c76)
MODES_ENTRY(06008ccc)
MODES_ENTRY(06008d74)
MODES_ENTRY(06008e00)
MODES_ENTRY(06008e48)
MODES_ENTRY(06008ebc)
MODES_ENTRY(06009098)
MODES_ENTRY(06009290)
MODES_ENTRY(060092d0)
MODES_ENTRY(06009508)
MODES_ENTRY(0600955e)
MODES_ENTRY(060096dc)
MODES_ENTRY(06009788)
MODES_ENTRY(06009a60)
MODES_ENTRY(06009c48)
MODES_ENTRY(06009cfc)
MODES_ENTRY(06009d4e)
MODES_ENTRY(06009dd0)
MODES_ENTRY(06009e02)
MODES_ENTRY(06009e60)
MODES_ENTRY(06009f10)
MODES_ENTRY(06009ffc)
MODES_ENTRY(0600a026)
MODES_ENTRY(0600a084)
MODES_ENTRY(0600a0c0)
MODES_ENTRY(0600a140)
MODES_ENTRY(0600a1f6)
MODES_ENTRY(0600a33c)
MODES_ENTRY(0600a392)
#undef MODES_ENTRY

uint32_t entry_0600a1b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0600a1b8>(r4, r5, r6, r7);
}
uint32_t entry_0600a294(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0600a294>(r4, r5, r6, r7);
}

} // namespace kel::vtr
