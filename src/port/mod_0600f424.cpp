// Module 0x0600F424..0x06011F92: front-end select screens and the race's car colours.
#include "port/mod_0600f424.h"

#include "port/console_memory.h"
#include "port/mod_06026ce0.h"
#include "port/thunks.h"
#include "port/work_ram.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

// ---- Car colours of the race ----

// The player's car at +64 (or, for the extra vehicle, one 32-byte row chosen by the course
// and the select screen's row word), the recorded run's car at +256.
void f_06010994() {
    const u32 base = rd32(CommandTableBase) + 8 * rd32(ColourTableLocation);
    if (rd8(AlternateVehicle) == 0) {
        f_0602761e(base + 64, rd32(CarColourEntries + 4 * rd32(CarChoice)), 192);
    } else {
        const u32 row = rd8(ExtraCarColourRows + rd32(CourseNumber)) + rd16(ExtraCarColourRow);
        f_0602761e(base + (row << 5), rd32(ExtraCarColourEntries + 4 * rd32(TransmissionChoice)),
                   32);
    }
    f_0602761e(base + 256, rd32(CarColourEntries + 4 * rd8(RecordedRun + 1)), 192);
}

uint32_t entry_06010994(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06010994>(r4, r5, r6, r7);
}

} // namespace kel::vtr
