// Module 0x060349C4..0x06034E58: CD-block calls, peripheral start.
#include "port/mod_060349c4.h"

#include "port/console_memory.h"
#include "port/thunks.h"

namespace kel::vtr {

using namespace mem;

// ---- Peripheral start ----

namespace {

constexpr u32 kCommandSent = 0x06063578;   // u32
constexpr u32 kHandlerSlot = 0x06063580;   // address of the word that gets the handler
constexpr u32 kCommandWord = 0x06063584;   // address of the ORMA command register
constexpr u32 kFlagWord = 0x0606358C;      // address of the ORMA status flag
constexpr u32 kFirstCommand = 0x06059CAD;  // u8
constexpr u32 kSecondCommand = 0x06059CAC; // u8
// The game's routine whose address the start-up stores; it is never reached here.
constexpr u32 kPeripheralHandler = 0x06034F08;

void wait_flag_clear(u32 flag) {
    while ((rd8(flag) & 1) != 0) {
    }
}

} // namespace

u8 f_06034e58() {
    wr32(kCommandSent, 0);
    const u32 flag = rd32(kFlagWord);
    const u32 command = rd32(kCommandWord);
    wait_flag_clear(flag);
    wr8(flag, 1);
    wr8(command, rd8(kFirstCommand));
    wait_flag_clear(flag);
    wr32(rd32(kHandlerSlot), kPeripheralHandler);
    wr8(flag, 1);
    wr8(command, rd8(kSecondCommand));
    wait_flag_clear(flag);
    return static_cast<u8>(rd8(flag) & 1);
}

uint32_t entry_06034e58(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06034e58>(r4, r5, r6, r7);
}

} // namespace kel::vtr
