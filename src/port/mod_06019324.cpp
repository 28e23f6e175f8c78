// Module 0x06019324..0x0601AAE8: main menu and options. The screens are still to be
// carried over; the output-mode request is built.
#include "port/mod_06019324.h"

#include "port/console_memory.h"
#include "port/mod_0601d5f4.h"
#include "port/thunks.h"
#include "port/work_ram.h"

namespace kel::vtr {

using namespace mem;

void f_0601a73e() {
    post_sound_request(rd8(modes::AudioOutput) != 0 ? 0xAE0007FF : 0xAE0006FF);
}

uint32_t entry_0601a73e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0601a73e>(r4, r5, r6, r7);
}

} // namespace kel::vtr
