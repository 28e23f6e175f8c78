// Runs on a synthetic disc with native test programs in place of the game:
// the preparation steps and their refusals, the stop field, snapshots taken,
// restored and resumed, and the snapshot fatal texts.
#include "machine_test.h"

#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "vtr/flx.h"
#include "vtr/run.h"

#include <memory>
#include <optional>

namespace kel::vtr::testing {
namespace {

using fixtures::BootIp;

// The disc is held by pointer, so its address stays the same when a Disc is moved. Members are
// destroyed in reverse order, so files goes before the chd it was opened from.
struct Disc {
    std::unique_ptr<cd::ChdDisc> chd;
    std::optional<cd::Iso9660> files;
};

// Valid only between SetUpTestSuite and TearDownTestSuite; open_disc dereferences it without a
// check.
fixtures::TempDir* disc_dir = nullptr;

// Writes a disc image named after stem and opens it. The file system is tried only if the image
// opened; a failure is recorded here and leaves the later members empty. Discs made in one suite
// share a folder, so each needs a stem of its own.
Disc open_disc(const std::vector<fixtures::IsoFile>& files, const BootIp& ip,
               const std::string& stem) {
    Disc d;
    std::string err;
    d.chd = cd::ChdDisc::open(fixtures::write_boot_disc(*disc_dir, files, ip, stem).string(), err);
    EXPECT_TRUE(d.chd) << err;
    if (d.chd) d.files = cd::Iso9660::open(*d.chd, err);
    EXPECT_TRUE(d.files) << err;
    return d;
}

const std::string program_bytes = fixtures::pattern_bytes(3000, 5);

class RunTest : public MachineTest {
  protected:
    // Runs once for each suite that uses the class, and the RunDeathTest alias makes a second
    // suite. That is why the teardown also nulls the pointers. The folder must exist before
    // open_disc writes into it.
    static void SetUpTestSuite() {
        disc_dir = new fixtures::TempDir;
        game =
            new Disc(open_disc({{"APROG.BIN", program_bytes}, {"DATA.BIN", "data"}}, {}, "game"));
    }
    static void TearDownTestSuite() {
        // The disc goes before the folder that holds its image.
        delete game;
        delete disc_dir;
        game = nullptr;
        disc_dir = nullptr;
    }
    void TearDown() override {
        // These globals point into a Disc. Clearing them here covers tests whose run did not get
        // to its own cleanup, before the suite deletes the disc.
        flx_index = nullptr;
        flx_source = nullptr;
        MachineTest::TearDown();
    }
    // The default argument is evaluated at each call, so it picks up the disc of the current
    // suite. False means the run was refused and err has the reason.
    bool run(const RunProgram& program, Disc& disc = *game) {
        return boot_and_run(m, *disc.chd, *disc.files, program, err);
    }

    static Disc* game;
    std::string err;
};
Disc* RunTest::game = nullptr;
using RunDeathTest = RunTest;

// Steps fields the way a frame wait does, until something ends the run.
void step_fields_forever() {
    // Has no exit of its own: a call inside the loop must throw or end the process, as happens
    // when the stop field is reached.
    Machine& m = Machine::instance();
    for (;;) {
        m.vblankOut();
        m.vblankIn();
    }
}

TEST_F(RunTest, RefusesAnotherFirstProgram) {
    BootIp elsewhere;
    // The name is the expected one and only the load address differs, so both must match for the
    // disc to be accepted.
    elsewhere.firstRead = 0x06004000;
    Disc moved = open_disc({{"APROG.BIN", program_bytes}}, elsewhere, "moved");
    Disc other = open_disc({{"BOOT.BIN", program_bytes}}, {}, "other");
    BootIp bad_id;
    // Padded with a space to 16 characters, so the text differs but the length does not.
    bad_id.systemId = "NOT A VANTOR IP ";
    Disc not_vantor = open_disc({{"APROG.BIN", program_bytes}}, bad_id, "notvantor");
    bool started = false;
    RunProgram program;
    program.start = [&] { started = true; };
    const std::pair<Disc*, std::string> cases[] = {
        {&moved, "unexpected first program APROG.BIN (this port is for Belvane GTR, USA)"},
        {&other, "unexpected first program BOOT.BIN (this port is for Belvane GTR, USA)"},
        {&not_vantor, "sector 0 of the data track is not a Vantor IP.BIN"},
    };
    for (auto& [disc, text] : cases) {
        // Each case starts from a fresh machine, so one refusal cannot influence the next.
        Machine::resetForTest();
        EXPECT_FALSE(run(program, *disc));
        EXPECT_EQ(err, text);
    }
    // Refusal has to come before the program's entry is called, in each of the three cases.
    EXPECT_FALSE(started);
}

TEST_F(RunTest, PreparesTheMachineBeforeTheEntry) {
    std::vector<std::string> steps;
    RunProgram program;
    program.registerRoutines = [&](Machine& machine) {
        steps.push_back("routines");
        // Registration may rely on low memory being filled in. The word at 0x06000358 holds
        // 0x1158, the address under which memoInit is found later, so code that follows the table
        // reaches the native routine.
        EXPECT_EQ(machine.read32(0x06000358), 0x1158u); // the table is already there
    };
    program.memoInit = [](uint32_t, uint32_t, uint32_t, uint32_t) -> uint32_t { return 0; };
    program.start = [&] {
        steps.push_back("start");
        EXPECT_NE(m.deviceAt(0x05FE0000), nullptr);
        EXPECT_NE(m.cd.toc.entries[1].end, 0u);
        EXPECT_EQ(m.ports.at(0x1158).name, "bios-memo-init");
        EXPECT_EQ(m.ports.at(0x1158).routine, program.memoInit);
        EXPECT_EQ(flx_index, &*game->files);
        EXPECT_EQ(flx_source, game->chd.get());
        // The first file is loaded at 0x06003000 before start is called. The cast to uint8_t is
        // needed because char may be signed: a byte of 0x80 or more would otherwise compare as a
        // negative number.
        for (uint32_t i = 0; i < program_bytes.size(); ++i)
            ASSERT_EQ(m.read8(0x06003000 + i), uint8_t(program_bytes[i]));
    };
    EXPECT_TRUE(run(program)); // a program that returns ends the run
    EXPECT_EQ(steps, (std::vector<std::string>{"routines", "start"}));
    // The disc belongs to the caller and may go away: FLX keeps no pointer to it.
    EXPECT_EQ(flx_index, nullptr);
    EXPECT_EQ(flx_source, nullptr);
}

TEST_F(RunTest, StopFieldOneEndsTheRunAfterTheFirstField) {
    // Set before the run, so the boot steps must leave it alone. Reaching it is a normal end: run
    // returns true.
    m.stopField = 1;
    RunProgram program;
    program.start = step_fields_forever;
    EXPECT_TRUE(run(program)) << err;
    EXPECT_EQ(m.fieldCounter, 1u);
}

// Everything of a snapshot that the test program changes as it runs.
void expect_same_state(const Snapshot& a, const Snapshot& b) {
    // ASSERT, because the loop below indexes both vectors by the size of the first. It leaves only
    // this function, not the test that called it.
    ASSERT_EQ(a.ram.size(), b.ram.size());
    for (size_t i = 0; i < a.ram.size(); ++i)
        EXPECT_TRUE(a.ram[i] == b.ram[i]) << "RAM block " << i;
    EXPECT_EQ(a.devices, b.devices);
    EXPECT_EQ(a.fieldCounter, b.fieldCounter);
    EXPECT_EQ(a.cd.position, b.cd.position);
    EXPECT_EQ(a.cd.remainder, b.cd.remainder);
    EXPECT_EQ(a.sampleRemainder, b.sampleRemainder);
    // Both sound pointers are checked before the next line dereferences them.
    ASSERT_TRUE(a.sound && b.sound);
    EXPECT_EQ(a.sound->output_queue, b.sound->output_queue);
    EXPECT_EQ(a.vectors, b.vectors);
    EXPECT_EQ(a.gameStepCounter, b.gameStepCounter);
    EXPECT_EQ(a.subframeInputs, b.subframeInputs);
    EXPECT_EQ(a.carPairMasks, b.carPairMasks);
    EXPECT_EQ(a.zra1.frameChanges, b.zra1.frameChanges);
    EXPECT_EQ(a.portStackPointer, b.portStackPointer);
}

// A test program: waits at its frame point and changes memory, counters, the
// CD position and the sound queue every field.
void changing_fields_forever() {
    Machine& m = Machine::instance();
    // A snapshot taken with no frame point is refused at resume, so this has to be set before the
    // first field passes. Resuming enters this function again and sets it once more.
    m.framePoint = kFramePoint;
    for (;;) {
        // Written before the field passes, so memory lags the counter by one: when the counter
        // reaches 10, the last value stored is 9.
        m.write32(0x06050000, static_cast<uint32_t>(m.fieldCounter));
        m.write8(0x00200000 + static_cast<uint32_t>(m.fieldCounter), 0xAA);
        m.write16(0x25C00010, static_cast<uint16_t>(m.fieldCounter));
        ++m.gameStepCounter;
        m.subframeInputs.push_back(m.fieldCounter);
        m.carPairMasks[2] ^= 1;
        m.vblankOut();
        m.vblankIn();
    }
}

TEST_F(RunTest, SnapshotRestoredAndResumed) {
    std::shared_ptr<const Snapshot> taken;
    std::optional<Snapshot> after_restore;
    int restores = 0, resumes = 0;
    // The hook sees field 3 and keeps a snapshot, then throws at field 6. The run restores field
    // 3, calls afterRestore, and enters resume, which counts from 3 to the stop field 10. Field 6
    // therefore comes round twice, and without the test on restores the run would go back each
    // time and never end.
    m.fieldHook = [&](Machine& machine) {
        if (machine.fieldCounter == 3 && !taken) {
            taken = std::make_shared<const Snapshot>(capture_snapshot(machine));
            machine.tick = 60; // not part of a snapshot
        }
        if (machine.fieldCounter == 6 && restores == 0) throw RestoreRun{taken};
    };
    m.afterRestore = [&](Machine& machine) {
        ++restores;
        // Captured before resume runs, so it shows the restored state with no further field
        // applied.
        after_restore = capture_snapshot(machine);
    };
    m.stopField = 10;
    RunProgram program;
    program.start = [&] {
        // Only start sets up the CD. The resume function goes straight into the loop and relies on
        // the state the machine has after the restore.
        m.cd.status = 3; // playing: the position moves every field
        m.cd.end = 100000;
        changing_fields_forever();
    };
    program.resume = [&] {
        ++resumes;
        changing_fields_forever();
    };
    EXPECT_TRUE(run(program)) << err;
    ASSERT_TRUE(taken);
    ASSERT_TRUE(after_restore);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(resumes, 1);
    EXPECT_EQ(taken->fieldCounter, 3u);
    expect_same_state(*after_restore, *taken);
    EXPECT_EQ(m.fieldCounter, 10u);
    EXPECT_EQ(m.tick, 60);       // the logic rate stays
    EXPECT_EQ(m.stopField, 10u); // and the stop field
    EXPECT_TRUE(m.fieldHook);    // and the hooks
    // The fields replayed after the restore overwrote the older value; 9 was stored just before
    // the counter became 10.
    EXPECT_EQ(m.read32(0x06050000), 9u);

    // Restoring does not consume the snapshot: the same one again gives the same state.
    restore_snapshot(m, *taken);
    expect_same_state(capture_snapshot(m), *taken);
}

TEST_F(RunTest, RestoreWithoutASnapshotEndsTheRun) {
    RunProgram program;
    // A restore request without a snapshot counts as a normal end: run returns true, and there is
    // nothing to resume.
    program.start = [] { throw RestoreRun{}; };
    EXPECT_TRUE(run(program));
}

TEST_F(RunDeathTest, SnapshotFatalTexts) {
    // The cases below remove a device and index the first one, so the snapshot must be taken with
    // devices mapped.
    m.mapDevices();
    const Snapshot good = capture_snapshot(m);
    Snapshot shorter = good;
    shorter.ram[3].pop_back();
    Snapshot fewer_blocks = good;
    fewer_blocks.ram.pop_back();
    Snapshot fewer_devices = good;
    fewer_devices.devices.pop_back();
    Snapshot longer_device = good;
    longer_device.devices[0].push_back(0);
    // Four mismatches share one text: a short RAM block, a missing block, a missing device and a
    // device image one byte too long. Counts and sizes both have to agree with the running
    // machine.
    for (const Snapshot* s : {&shorter, &fewer_blocks, &fewer_devices, &longer_device})
        EXPECT_EXIT(restore_snapshot(m, *s), ::testing::ExitedWithCode(3),
                    literal("pellix: snapshot: image size changed"));

    // A snapshot without a frame point is restored, then refused.
    EXPECT_EXIT(
        {
            RunProgram program;
            program.start = [] {
                // Zero means no frame point. The order is visible in the output: afterRestore
                // prints its line first, then the refusal follows. If resume were entered all the
                // same, the exit code would be 9 instead of 3.
                Machine::instance().framePoint = 0;
                throw RestoreRun{
                    std::make_shared<const Snapshot>(capture_snapshot(Machine::instance()))};
            };
            program.resume = [] { std::exit(9); };
            Machine::instance().afterRestore = [](Machine&) { std::fprintf(stderr, "restored\n"); };
            run(program);
        },
        ::testing::ExitedWithCode(3), "restored\npellix: snapshot: not taken at a frame point");
}

} // namespace
} // namespace kel::vtr::testing
