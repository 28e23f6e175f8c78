#include "app/play.h"

#include "app/crash_report.h"
#include "app/entry.h"
#include "app/file_io.h"
#include "app/frame_log.h"
#include "app/host_audio.h"
#include "app/host_window.h"
#include "app/pacing.h"
#include "app/play_runtime.h"
#include "app/saves.h"
#include "app/settings_menu.h"
#include "app/update_check.h"
#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "gfx/renderer.h"
#include "port/game_run.h"
#include "vtr/fatal.h"
#include "vtr/hooks.h"
#include "vtr/machine.h"
#include "vtr/run.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <system_error>

namespace kel::app {

void print_depth_stats(const gfx::DepthStats& s) {
    if (s.path != 2) {
        std::printf("%s: depth: rov\n", "play");
        return;
    }
    std::printf("%s: depth: fallback; pictures %" PRIu64 ", fragments %" PRIu64
                " (most in a picture %" PRIu64 ", buffer %" PRIu64 "), most in one pixel %" PRIu64
                ", pixels sorted the slow way %" PRIu64 ", pictures over the buffer %" PRIu64 "\n",
                "play", s.pictures, s.fragments, s.mostFragmentsPicture, s.fallbackCapacity,
                s.mostFragmentsPixel, s.slowPixels, s.overflowPictures);
}

PlayHosts default_play_hosts() {
    PlayHosts hosts;
    hosts.openWindow = [](const std::string& title, int32_t width, int32_t height, bool fullscreen,
                          bool hidden, std::string& error) -> std::unique_ptr<HostWindow> {
        auto window = std::make_unique<SdlWindow>();
        if (!open_sdl_window(*window, title, width, height, fullscreen, hidden, error))
            return nullptr;
        return window;
    };
    hosts.openAudio = open_host_audio;
    hosts.program = vtr::game_program();
    return hosts;
}

int play(cd::ChdDisc& disc, const cd::Iso9660& files, const std::vector<std::string>& args,
         PlaySettings ps, const std::vector<std::string>& restart, UpdateCheck& update) {
    return play(disc, files, args, std::move(ps), restart, update, default_play_hosts());
}

int play(cd::ChdDisc& disc, const cd::Iso9660& files, const std::vector<std::string>& args,
         PlaySettings ps, const std::vector<std::string>& restart, UpdateCheck& update,
         const PlayHosts& hosts) {
    // 1. Working values.
    const Settings fileSettings = ps.settings; // for the settings menu
    Settings& run = ps.settings;
    const std::filesystem::path settingsDir = ps.path.parent_path();
    PlayArgs pa;
    pa.savePath = settingsDir / "pellix.sav";
    pa.frameLogPath = run.frame_log;
    vtr::Machine& machine = vtr::Machine::instance();

    // 2. The options; a rejected one ends play before anything else happens.
    std::string error;
    switch (parse_play_options(args, run, pa, error)) {
    case OptionsResult::usage: return print_usage();
    case OptionsResult::fatal: return report_fatal(error);
    case OptionsResult::ok: break;
    }
    machine.stopField = pa.stopField;

    // 3. The update offer: a newer release put in place ends play here with 0.
    if (offer_update(update, ps.path, run, restart)) return 0;

    // 4. Shots need a folder.
    if ((pa.shotEvery > 0 || !pa.shotAt.empty()) && pa.outDir.empty())
        return report_fatal("play: --shot-at and --shot-every need --out");

    // 5. A window size or a hidden window means a window.
    apply_window_options(run, pa);

    // 6.-8. The run's values, the logic rate and the kind of picture.
    const PlayOptions options = make_play_options(run, pa);
    machine.tick = play_logic_rate(run);
    std::printf("play: %s picture\n", picture_kind(run, options).c_str());

    // 9. The seed is never written, so it must not be the save file.
    if (!pa.seedPath.empty() && same_file(pa.seedPath, pa.savePath))
        return report_fatal(
            "play: --save must not be the --saveram seed (the seed is never written)");

    // The save file is this instance's for the whole run: a second instance
    // stops here, before it changes anything.
    ForgetGuardedFiles forgetGuards;
    SaveFileLock saveLock;
    if (!saveLock.lock(pa.savePath, error)) return report_fatal("play: " + error);
    // No other output of the run (frame log, shots) replaces the files it reads.
    guard_file(pa.savePath, file_role::save);
    guard_file(ps.path, file_role::settings);
    guard_file(pa.seedPath, file_role::seed);

    // 10.-11. Saves and hooks. open_saves installs the saves-changed hook only
    // once the saves are loaded, so an unreadable save file is never written over.
    SavesLoaded loaded = SavesLoaded::nothing;
    std::string damage;
    if (!open_saves(pa.savePath, pa.seedPath, loaded, error, &damage)) return report_fatal(error);
    if (!damage.empty()) std::fprintf(stderr, "play: %s\n", damage.c_str());
    std::printf("play: saves %s%s\n", pa.savePath.string().c_str(),
                loaded == SavesLoaded::nothing ? " (new: an empty backup memory)"
                : loaded == SavesLoaded::seed  ? " (new, from the seed)"
                                               : "");
    std::fflush(stdout);
    vtr::crash_context_hook = crash_status_text;
    vtr::crash_folder = (settingsDir / "logs").string();
    install_crash_handlers();

    // 12. The window.
    const int32_t width = pa.windowWidth > 0 ? pa.windowWidth : 320 * run.scale;
    const int32_t height = pa.windowWidth > 0 ? pa.windowHeight : 240 * run.scale;
    std::unique_ptr<HostWindow> window =
        hosts.openWindow("Pellix", width, height, run.fullscreen, pa.hidden, error);
    if (!window) return report_fatal(error);

    // 13. The renderer (on the software adapter with --warp).
    std::unique_ptr<gfx::Renderer> renderer = gfx::create_renderer(pa.warp, error);
    if (!renderer) return report_fatal(error);
    renderer->setTextureFilter(run.texture_filter, run.anisotropy);

    // 14. The host audio; without it the game runs silent.
    std::unique_ptr<HostAudio> audio;
    if (!pa.mute) {
        audio = hosts.openAudio(disc, error);
        if (!audio) std::fprintf(stderr, "play: no sound: %s\n", error.c_str());
    }

    // 15. The frame log.
    std::unique_ptr<FrameLog> frameLog;
    if (!pa.frameLogPath.empty()) {
        const bool beamColumns = run.crt_beam && run.display == 1 && options.resolution != 0;
        frameLog = open_frame_log(pa.frameLogPath, error, beamColumns);
        if (!frameLog) std::fprintf(stderr, "play: %s (no frame log)\n", error.c_str());
    }

    // 16.-17. The runtime and its shots.
    SteadyPaceClock clock;
    auto runtime = std::make_unique<PlayRuntime>(machine, *window, audio.get(), frameLog.get(),
                                                 options, clock, renderer.get());
    if (!pa.outDir.empty() &&
        !runtime->setShots(pa.outDir, std::move(pa.shotAt), pa.shotEvery, error))
        return report_fatal("play: " + error);

    // 18.-19. The settings menu over the file's settings; it writes the file
    // only in a run a player drives, and has no row for geometry.
    const bool mayWrite = !pa.inputLoaded && !pa.hidden && pa.paced && pa.outDir.empty() &&
                          machine.stopField == 0 && pa.settingsShotField == 0;
    auto menu = std::make_unique<SettingsMenu>(ps.path, fileSettings, run, pa.keysSet, mayWrite,
                                               std::vector<std::string>{"geometry"});
    menu->loadFont(files);
    runtime->attachMenu(
        menu.get(), run, [&restart] { return restart_program(restart); }, pa.settingsShotField,
        pa.settingsShotPath, pa.settingsRow);

    // 20. The field hook.
    const InputScript* script = pa.inputLoaded ? &pa.input : nullptr;
    const int64_t offset = pa.inputOffset;
    PlayRuntime& rt = *runtime;
    machine.fieldHook = [&rt, script, offset](vtr::Machine& m) {
        play_on_field(rt, script, offset, m);
    };

    // 21. The game's run until it is stopped.
    const bool stopped = vtr::boot_and_run(machine, disc, files, hosts.program, error);
    // The hook works on objects of this call: nothing may reach them later.
    machine.fieldHook = nullptr;

    // 22. The end report.
    int code = 0;
    if (stopped) {
        std::printf("play: stopped at field %" PRIu64 ", scene %08x\n", machine.fieldCounter,
                    machine.read32(0x0605AD10));
        if (runtime->shotsWritten() > 0)
            std::printf("play: %d frames in %s\n", runtime->shotsWritten(), pa.outDir.c_str());
        if (run.renderer == 1) print_depth_stats(renderer->depthStats());
        std::fflush(stdout);
        // Shots asked for and none taken (no swap chain, say) is no measurement.
        if (std::string why; runtime->noShotTaken(why))
            code = report_fatal("play: no shot could be taken: " + why);
    } else {
        code = report_fatal(error);
    }

    // 23. Shut-down in reverse order of the start-up.
    menu.reset();
    runtime.reset();
    frameLog.reset();
    audio.reset();
    renderer.reset(); // waits for the GPU
    window.reset();
    return code;
}

} // namespace kel::app
