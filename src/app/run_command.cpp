/*
 * Carries out the run command: checks the options, prepares the output files, boots the game on
 * the machine and reports once it has stopped. command_run owns one RunState and lends it to the
 * machine's hooks, where run_on_field does the work of a field and on_trap_write counts the
 * watched writes. A write that fails inside the field hook is noted in that state and ends the run
 * with StopRun; command_run turns the note into the exit code after boot_and_run has returned. The
 * hooks hold references to the state, so they have to be taken off before it is destroyed.
 */
#include "app/run_command.h"

#include "app/entry.h"
#include "app/file_io.h"
#include "app/saves.h"
#include "port/game_run.h"
#include "port/race/race_ram.h"
#include "vtr/fatal.h"
#include "vtr/machine.h"
#include "vtr/save_file.h"
#include "vtr/switches.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

namespace kel::app {

namespace {

namespace race = vtr::race;

bool contains(const std::vector<uint64_t>& list, uint64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Every failure of run goes out as one "run: " line through report_fatal.
int fail(const std::string& text) {
    // The prefix is added only when it is missing, so "x" and "run: x" both go out as "run: x".
    return report_fatal(text.rfind("run: ", 0) == 0 ? text : "run: " + text);
}

// Three independent ways to plan a shot. A zero in every or to switches that way off, which also
// keeps the modulo from dividing by zero. The range includes both ends; every = 50 matches fields
// 0, 50, 100.
bool shot_planned(const ShotPlan& plan, uint64_t f) {
    return (plan.every != 0 && f % plan.every == 0) ||
           (plan.to != 0 && plan.from <= f && f <= plan.to) || contains(plan.at, f);
}

// A failed write ends the run: it is reported once the machine has stopped.
[[noreturn]] void write_failed(RunState& s, const std::string& failure) {
    // The text is stored before the throw because StopRun carries none.
    s.writeFailure = failure;
    throw vtr::Machine::StopRun{};
}

// Ends the run when the row just written to the file did not reach it.
void row_written(RunState& s, std::FILE* file, const std::string& name) {
    // Flushing row by row makes a failed write show at the field where it happens, not at the
    // close.
    if (!flush_text_file(file))
        write_failed(s, "cannot write " + s.options.out + "/" + name + ": " + system_reason(errno));
}

// Writes the two work RAMs as wramh_<suffix>.bin and wraml_<suffix>.bin. The suffix is the field
// number, or the pass number with a "p" behind it, so field 120 and pass 120 do not overwrite each
// other.
void dump_work_ram(RunState& s, const std::string& suffix, vtr::Machine& m) {
    for (const auto& [stem, ram] :
         {std::pair{"/wramh_", &m.workRamHigh}, {"/wraml_", &m.workRamLow}}) {
        std::string error;
        if (!write_bytes_file(s.options.out + stem + suffix + ".bin", ram->data(), ram->size(),
                              error))
            write_failed(s, error);
    }
}

// The trap machinery between a write and the code that made it.
bool trap_machinery(const std::string& name) {
    // The parts match anywhere in the name, so "Machine::write" covers write32 as well.
    for (const char* part : {"trap_caller_chain", "on_trap_write", "command_run", "checkWatch",
                             "Machine::write", "MemRef"})
        if (name.find(part) != std::string::npos) return true;
    return false;
}

// A frame line of the stack text reduced to the function's name, without its
// parameter list.
std::string frame_name(std::string line) {
    // Example: "  kel::(anonymous namespace)::step(int) const+0x1c  file" loses its leading
    // blanks, then the file after the double blank, the offset, the anonymous part, " const" and
    // the parameters, and ends as "kel::step". The order matters: " const" and the closing
    // parenthesis are looked for only at the end of the line, so what follows them must be gone
    // first.
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) return "?";
    line.erase(0, start);
    // A frame with a bare address and no name becomes "?". trap_caller_chain does not filter that
    // out, so it takes one of the six places.
    if (line.rfind("0x", 0) == 0) return "?";
    if (size_t file = line.find("  "); file != std::string::npos) line.resize(file);
    if (size_t offset = line.rfind("+0x"); offset != std::string::npos) line.resize(offset);
    const std::string anonymous = "(anonymous namespace)::";
    for (size_t at; (at = line.find(anonymous)) != std::string::npos;)
        line.erase(at, anonymous.size());
    if (line.size() > 6 && line.compare(line.size() - 6, 6, " const") == 0)
        line.resize(line.size() - 6);
    if (!line.empty() && line.back() == ')') {
        int depth = 0;
        // Walks from the back to the parenthesis that opens the parameter list, stepping over
        // nested pairs: "f(void (*)(int))" is cut to "f", not to "f(void (*)".
        for (size_t i = line.size(); i-- > 0;) {
            if (line[i] == ')') ++depth;
            if (line[i] == '(' && --depth == 0) {
                line.resize(i);
                // "X::operator()" without a parameter list loses its own parentheses to the cut
                // and gets them back here; "X::operator()(int)" loses only "(int)".
                if (line.size() >= 8 && line.compare(line.size() - 8, 8, "operator") == 0)
                    line += "()";
                break;
            }
        }
    }
    return line;
}

} // namespace

std::string trap_caller_chain() {
    std::istringstream lines(vtr::stack_text(0));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) names.push_back(frame_name(line));
    // Up to six callers, leaving out the trap machinery and the standard
    // library's call plumbing.
    std::string chain;
    int taken = 0;
    for (const std::string& name : names) {
        if (taken == 6) break;
        // Frames skipped here do not count towards the six.
        if (trap_machinery(name) || name.find("std::") != std::string::npos ||
            name.rfind("__", 0) == 0 || name.rfind("_M_", 0) == 0)
            continue;
        chain += (chain.empty() ? "" : " < ") + name;
        ++taken;
    }
    return chain;
}

// Counts a watched write under its address, size and caller chain, so the same address written
// from two places gets two counts. Writes before trapField are ignored. The mask drops the top
// four address bits, which makes 26012345 and 06012345 one key.
void on_trap_write(RunState& s, vtr::Machine& m, uint32_t address, uint32_t size) {
    if (m.fieldCounter < s.options.trapField) return;
    char key[32];
    std::snprintf(key, sizeof key, "%08x/%u: ", address & 0x0FFFFFFFu, size);
    ++s.trapCounts[key + trap_caller_chain()];
}

void run_on_field(RunState& s, vtr::Machine& m) {
    RunOptions& o = s.options;
    const uint64_t f = m.fieldCounter;

    // The experiments first: they may restart the machine or end the hook.
    if (tripletest_progress(s.triple, m) == HookFlow::end) return;
    // An experiment that answers end has finished with this field: the logs, input and dumps below
    // are skipped for it.
    if (pacetest_progress(s.pace, m) == HookFlow::end) return;
    pacetest_start(s.pace, m);
    if (tripletest_start(s.triple, m) == HookFlow::end) return;

    // A row is the field number and then the watched words in the order of the options; the file
    // has no header.
    if (s.watch && f >= o.watchFrom) {
        std::FILE* out = s.watch.get();
        std::fprintf(out, "%" PRIu64, f);
        for (uint32_t address : o.watch) std::fprintf(out, "\t%08x", peek32(m, address));
        std::fputc('\n', out);
        row_written(s, out, "watch.tsv");
    }

    // A late renderer draws the ZRA1 frames from the "--zra1-from" field on.
    if (s.picturesWanted && !s.pictures.attached && !s.pictures.disabled && f + 1 >= o.zra1From)
        run_attach_renderer(s.pictures, m);

    // sceneSeen tells the first field apart, when lastScene holds nothing real yet: its row has
    // "-" as the old scene.
    const uint32_t scene = peek32(m, vtr::GameState.addr);
    if (!s.sceneSeen || scene != s.lastScene) {
        if (s.scenes) {
            if (s.sceneSeen)
                std::fprintf(s.scenes.get(), "%" PRIu64 "\t%08x\t%08x\n", f, s.lastScene, scene);
            else
                std::fprintf(s.scenes.get(), "%" PRIu64 "\t-\t%08x\n", f, scene);
            row_written(s, s.scenes.get(), "scenes.tsv");
        }
        // An event fires once, on the first entry into its scene seen here: entered at field 1000
        // with a delay of 30, it plans a dump at 1030. The dumps are checked further down, so a
        // delay of 0 still takes effect in this field.
        for (DumpEvent& event : o.dumpEvents)
            if (!event.fired && event.scene == scene) {
                event.fired = true;
                o.dumpAt.push_back(f + event.delay);
            }
        s.sceneSeen = true;
        s.lastScene = scene;
        // Lines the input script up with the scenes: the nth entry into a scene is paired with the
        // nth field the table lists for it. If the table says 500 and the entry comes at 520, the
        // offset is -20 and the script is read at 500. The unsigned subtraction wraps and the cast
        // makes it negative. An entry the table lacks is still counted and leaves the previous
        // offset in force.
        if (InputAlignment& a = o.alignment; a.enabled) {
            char key[12];
            std::snprintf(key, sizeof key, "%08x", scene);
            const uint64_t n = a.seen[key]++;
            if (auto it = a.table.find(key); it != a.table.end() && it->second.size() > n)
                a.offset = static_cast<int64_t>(it->second[n] - f);
        }
    }

    if (!o.script.lines.empty()) {
        const int64_t offset = o.alignment.enabled ? o.alignment.offset : o.inputOffset;
        apply_input_script(o.script, static_cast<int64_t>(f) + offset, m);
    }

    // The values are written again in every field that gets here with this state, so what the game
    // stored there in between is overwritten.
    if (!o.holds.empty() && peek32(m, vtr::GameState.addr) == 17)
        for (const HoldEntry& hold : o.holds) m.write32(hold.address, hold.value);

    // Acts in one single field. 0 means not asked for, so field 0 cannot be chosen.
    if (o.tickFrom != 0 && f == o.tickFrom) m.tick = 60;

    // Pad 1: the driver, then the presses over it; a press holds its word
    // until something else writes pad 1.
    if (s.driver.enabled) {
        // When autodrive_step returns false the word is dropped and pad 1 keeps what it had.
        uint16_t word = 0;
        if (autodrive_step(s.driver, m, word)) m.pads.words[0] = word;
    }
    // Both ends of a press are included, and where two overlap the later entry wins. pacetest_pads
    // comes after driver and presses, so a word it sets is the one that stands.
    for (const PressEntry& press : o.presses)
        if (press.first <= f && f <= press.last) m.pads.words[0] = press.word;
    pacetest_pads(s.pace, m);

    if (s.laps && peek32(m, vtr::GameState.addr) == 17) {
        // The count comes from the game's memory; the cap keeps the index into lastLaps at 39 or
        // below whatever is read.
        const uint32_t cars = std::min<uint32_t>(peek32(m, race::CarCount.addr), 40);
        for (uint32_t i = 0; i < cars; ++i) {
            const uint32_t car = vtr::CarTable + vtr::CarRecord::Size * i;
            const uint32_t laps = peek32(m, car + race::CarRecord::LapsDone);
            // A change to 0 gives no row but is remembered below, so counts of 2, 0, 1 log the 1
            // again as a new lap.
            if (laps != s.lastLaps[i] && laps != 0) {
                std::fprintf(s.laps.get(), "%" PRIu64 "\t%u\t%u\t%d\n", f, i, laps,
                             peek_s32(m, car + race::CarRecord::LastLapTime));
                row_written(s, s.laps.get(), "laps.tsv");
            }
            s.lastLaps[i] = laps;
        }
    }

    // A pass can span several fields; the comparison dumps it only in the first field that shows
    // it. lastPass starts empty, so the very first pass is checked too.
    const uint32_t pass = peek32(m, vtr::GameFrameCounter.addr);
    if (!s.lastPass || pass != *s.lastPass) {
        s.lastPass = pass;
        if (!o.out.empty() && contains(o.dumpAtPass, pass))
            dump_work_ram(s, std::to_string(pass) + "p", m);
    }

    std::string failure;
    // A planned dump takes the picture itself; the else keeps a field that is also a planned shot
    // from being written twice.
    if (!o.out.empty() && contains(o.dumpAt, f)) {
        dump_work_ram(s, std::to_string(f), m);
        if (!dump_chips(o.out, m, failure)) write_failed(s, failure);
        if (!run_shot(s.pictures, m, failure)) write_failed(s, failure);
    } else if (shot_planned(o.shots, f)) {
        if (!run_shot(s.pictures, m, failure)) write_failed(s, failure);
    }
}

int command_run(cd::ChdDisc& disc, const cd::Iso9660& files, const std::vector<std::string>& args) {
    return command_run(disc, files, args, vtr::game_program());
}

int command_run(cd::ChdDisc& disc, const cd::Iso9660& files, const std::vector<std::string>& args,
                const vtr::RunProgram& program) {
    vtr::Machine& m = vtr::Machine::instance();
    ForgetGuardedFiles forgetGuards;
    auto state = std::make_unique<RunState>();
    RunState& s = *state;
    RunOptions& o = s.options;
    std::string error;

    if (args.empty()) return print_usage();
    switch (parse_run_options(args, o, error)) {
    case ParseResult::usage: return print_usage();
    case ParseResult::fatal: return fail(error);
    case ParseResult::ok: break;
    }
    if (o.shotOption && o.out.empty())
        return fail("run: --shot-every, --shot-range and --shot-at need --out");
    // The backup memories' file is checked, locked and made (under a
    // temporary name) before the run, so that a file that cannot be written,
    // or that another instance uses, fails at once.
    std::optional<SaveFileLock> saveramLock;
    AtomicFile saveramOut;
    if (!o.saveramOut.empty()) {
        if (same_file(o.saveramOut, o.saveram))
            return fail("run: --saveram-out must not overwrite the --saveram image");
        saveramLock.emplace();
        if (!saveramOut.open(o.saveramOut, error, false) || !saveramLock->lock(o.saveramOut, error))
            return fail(error);
    }
    guard_file(o.saveram, file_role::saveram);
    // Damage is not a failure: the load succeeded, so the text goes out as a warning and the run
    // continues.
    std::string damage;
    if (!load_save_file(o.saveram, error, nullptr, &damage)) return fail(error);
    if (!damage.empty()) std::fprintf(stderr, "run: %s: %s\n", o.saveram.c_str(), damage.c_str());

    m.stopField = o.fields;
    if (o.tick != 0) m.tick = static_cast<uint8_t>(o.tick);
    if (o.fullStep) m.fullStep = 1;
    if (o.fineGiven) vtr::precise_trig = o.fine;

    s.pictures.folder = o.out;
    // Dumps by pass are not counted here, since they write work RAM only and need no picture.
    s.picturesWanted = o.shotOption || !o.dumpAt.empty() || !o.dumpEvents.empty();
    // With a nonzero zra1From the renderer is left to run_on_field, which attaches it one field
    // ahead: for 100, in the hook of field 99.
    if (s.picturesWanted && o.zra1From == 0) run_attach_renderer(s.pictures, m);

    // The header is flushed at once, so a file that cannot be written is noticed before the game
    // boots.
    auto open = [&](TextFile& file, const std::string& name, const char* header) {
        file = open_text_file(o.out + "/" + name);
        if (file && header) std::fputs(header, file.get());
        return file && flush_text_file(file.get());
    };
    // The error code of the creation is not looked at; what counts is that a folder is there
    // afterwards, so an existing one is fine.
    if (!o.out.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.out, ec);
        if (!std::filesystem::is_directory(o.out, ec)) return fail("cannot write " + o.out);
        if (!open(s.scenes, "scenes.tsv", "frame\told\tnew\n"))
            return fail("cannot write " + o.out + "/scenes.tsv");
    }
    if (!o.watch.empty()) {
        if (o.out.empty()) return fail("run: --watch needs --out");
        if (!open(s.watch, "watch.tsv", nullptr))
            return fail("cannot write " + o.out + "/watch.tsv");
    }
    if (o.tripletest && o.out.empty()) return fail("run: --tripletest needs --out");
    if (o.pacetest) {
        if (o.out.empty() || !o.autodrive || o.tripletest)
            return fail("run: --pacetest needs --out and --autodrive, not --tripletest");
        if (!open(s.pace.file, "pacetest.tsv", kPacetestHeader))
            return fail("run: cannot write pacetest.tsv");
        s.pace.path = o.out + "/pacetest.tsv";
        if (o.pacetestTrace != 0 && !open(s.pace.traceFile, "pacetest_trace.tsv", nullptr))
            return fail("run: cannot write pacetest_trace.tsv");
    }
    if (o.laps) {
        if (o.out.empty()) return fail("run: --laps needs --out");
        if (!open(s.laps, "laps.tsv", "field\tcar\tlap\tw220\n"))
            return fail("run: cannot write laps.tsv");
        if (o.autodrive) open(s.driver.file, "autodrive.tsv", kAutodriveHeader);
    }

    s.driver.enabled = o.autodrive;
    s.driver.params = o.autodriveParams;
    s.triple.enabled = o.tripletest;
    s.triple.startField = o.tripletestFrom;
    s.triple.every = o.tripletestEvery;
    s.triple.scene = o.tripletestScene;
    s.triple.mode = o.tripletestMode;
    s.pace.enabled = o.pacetest;
    s.pace.startField = o.pacetestFrom;
    s.pace.ticks = o.pacetestTicks;
    s.pace.zero = o.pacetestZero;
    s.pace.padOption = o.pacetestPad;
    s.pace.padWord = o.pacetestPadWord;
    s.pace.padReleaseFields = o.pacetestPadRelease;
    s.pace.traceWindows = o.pacetestTrace;
    s.pace.traceOffsets = o.pacetestTraceOffsets;

    // The hooks refer to this command's state: they leave with it.
    struct Unhook {
        // Declared after the state, so it is destroyed first, on an early return as well as on an
        // exception.
        vtr::Machine& m;
        ~Unhook() {
            m.watchLow = m.watchHigh = 0;
            m.writeWatch = nullptr;
            m.fieldHook = nullptr;
            m.afterRestore = nullptr;
            m.keepDisplayCopies = false;
        }
    } unhook{m};
    // The display copies are made only for what reads them: pictures and chip dumps, and the
    // snapshots of the experiments, which keep the ZRA1 frames as they were.
    m.keepDisplayCopies = s.picturesWanted || o.tripletest || o.pacetest;
    if (o.trap) {
        m.watchLow = o.trapLow;
        m.watchHigh = o.trapHigh;
        m.writeWatch = [&s, &m](uint32_t address, uint32_t size) {
            on_trap_write(s, m, address, size);
        };
    }
    m.afterRestore = [&s](vtr::Machine& machine) {
        run_after_restore(s.triple, s.pace, s.driver, machine);
    };
    m.fieldHook = [&s](vtr::Machine& machine) { run_on_field(s, machine); };

    // error speaks for boot_and_run alone; a write that failed inside a hook is known only from
    // writeFailure, hence the second check.
    if (!vtr::boot_and_run(m, disc, files, program, error)) return fail(error);
    if (!s.writeFailure.empty()) return fail(s.writeFailure);

    // Rows reach their files as they are written; a close that fails is a
    // lost file all the same.
    auto close = [&](TextFile& file, const std::string& path) {
        if (!close_text_file(file) && s.writeFailure.empty())
            s.writeFailure = "cannot write " + path + ": " + system_reason(errno);
    };
    close(s.scenes, o.out + "/scenes.tsv");
    close(s.watch, o.out + "/watch.tsv");
    // Leaves before the backup memories are committed, so a run that lost rows does not put its
    // save file in place.
    if (!s.writeFailure.empty()) return fail(s.writeFailure);
    if (!o.saveramOut.empty()) {
        std::vector<uint8_t> bytes;
        if (!vtr::build_save_file(bytes, error)) return fail(error);
        if (!saveramOut.write(bytes.data(), bytes.size(), error) || !saveramOut.commit(error))
            return fail(error);
        std::printf("run: backup memories in %s\n", o.saveramOut.c_str());
    }
    std::printf("run: stopped at field %" PRIu64 ", scene %08x\n", m.fieldCounter,
                peek32(m, vtr::GameState.addr));
    std::fflush(stdout);
    // table doubles as the failure text when the report returns false; an earlier failure is kept,
    // as the first one is what gets reported.
    if (std::string table;
        s.triple.enabled && !tripletest_report(s.triple, o.out, table) && s.writeFailure.empty())
        s.writeFailure = table;
    if (s.pace.enabled) {
        close(s.pace.traceFile, o.out + "/pacetest_trace.tsv");
        close(s.pace.file, s.pace.path);
        std::printf("pacetest: %" PRIu64 " windows of %u ticks in %s\n", s.pace.windowsWritten,
                    s.pace.ticks, s.pace.path.c_str());
    }
    close(s.laps, o.out + "/laps.tsv");
    close(s.driver.file, o.out + "/autodrive.tsv");
    m.watchLow = m.watchHigh = 0;
    m.writeWatch = nullptr;
    for (const auto& [key, count] : s.trapCounts)
        std::printf("trap: %8" PRIu64 "  %s\n", count, key.c_str());
    if (s.pictures.written > 0)
        std::printf("run: %d frames in %s\n", s.pictures.written, o.out.c_str());
    std::fflush(stdout);
    // Failures since the backup memories were committed are reported only now, after the remaining
    // files are closed and the summary is printed.
    if (!s.writeFailure.empty()) return fail(s.writeFailure);
    return 0;
}

} // namespace kel::app
