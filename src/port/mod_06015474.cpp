// Module 0x06015474..0x06016DD8: result actors and their task handlers.
#include "port/mod_06015474.h"

#include "port/mod_060170fc.h"
#include "port/compound_thunks.h"

namespace kel::vtr {

// ---- Task slot free by entry ----

namespace {

void free_task_slot(uint8_t slot) {
    f_060172e4(slot);
}

} // namespace

uint32_t entry_06015474(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_06015474<free_task_slot>(r4, r5, r6, r7);
}

} // namespace kel::vtr
