#include "vtr/run.h"

#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "vtr/bios.h"
#include "vtr/boot.h"
#include "vtr/flx.h"
#include "vtr/machine.h"

namespace kel::vtr {

bool boot_and_run(Machine& machine, cd::ChdDisc& disc, const cd::Iso9660& files,
                  const RunProgram& program, std::string& err) {
    machine.mapDevices();
    machine.cd.toc = {}; // entries of tracks this disc lacks must not survive
    cd::build_toc(machine.cd.toc, disc);
    BootInfo info;
    if (!boot_from_disc(machine, disc, files, info, err)) return false;
    if (info.firstReadAddress != kFirstProgramAddress || info.firstProgram != kFirstProgramName) {
        err = "unexpected first program " + info.firstProgram +
              " (this port is for Belvane GTR, USA)";
        return false;
    }
    if (program.registerRoutines) program.registerRoutines(machine);
    if (program.memoInit != nullptr)
        machine.registerRoutine(machine.read32(kBiosMemoInitSlot), program.memoInit,
                                "bios-memo-init");
    flx_source = &disc;
    flx_index = &files;
    // The disc belongs to the caller: FLX lets go of it however the run ends.
    struct DetachDisc {
        ~DetachDisc() {
            flx_source = nullptr;
            flx_index = nullptr;
        }
    } detach;

    std::shared_ptr<const Snapshot> pending;
    for (;;) {
        try {
            if (!pending) {
                if (program.start) program.start();
            } else {
                if (pending->framePoint != kFramePoint)
                    raise_fatal("snapshot: not taken at a frame point");
                pending.reset();
                if (program.resume) program.resume();
            }
            return true;
        } catch (const Machine::StopRun&) {
            return true;
        } catch (const RestoreRun& restore) {
            // A restore without a snapshot has nothing to resume: it ends the run.
            if (!restore.snapshot) return true;
            pending = restore.snapshot;
            restore_snapshot(machine, *pending);
            if (machine.afterRestore) machine.afterRestore(machine);
        }
    }
}

} // namespace kel::vtr
