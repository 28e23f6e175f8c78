// Module 0x06018166..0x060190B8: CD music calls on the machine's drive state, the sound
// start-up and the sound-bank switches. The race and course set-up routines of the module
// are still to be carried over.
#include "port/mod_06018166.h"

#include "port/console_memory.h"
#include "port/mod_06012b58.h"
#include "port/mod_060190b8.h"
#include "port/mod_0601d5f4.h"
#include "port/mod_0601e2b4.h"
#include "port/mod_060349c4.h"
#include "port/thunks.h"
#include "port/work_ram.h"
#include "vtr/machine.h"
#include "vtr/sound_system.h"

namespace kel::vtr {

using namespace mem;
using namespace modes;

namespace {

bool sound_off() {
    return rd32(SoundOffFlag) != 0;
}

// Steps 1 to 4 of every bank switch: sound on again, the driver told to stop and to get
// ready, the ready wait, and the bank file loaded unless the wait turned sound off.
void load_sound_bank(u32 name) {
    wr32(SoundOffFlag, 0);
    post_sound_request(0xAE0001FF);
    post_sound_request(0xAE0005FF);
    f_060192e8();
    if (!sound_off()) {
        f_06012c3c(name, SoundBankArea);
        wr16(SoundDriverReady, 0);
    }
}

} // namespace

void f_06018ddc(u32 first, u32 last, u32 repeat) {
    restore_port_stack keep;
    const u32 b = port_stack_alloc(20);
    wr32(b + 0, kCdPositionTrack);
    wr8(b + 4, static_cast<u8>(first));
    wr8(b + 5, 1);
    wr32(b + 8, kCdPositionTrack);
    wr8(b + 12, static_cast<u8>(last));
    wr8(b + 13, 99);
    wr8(b + 16, static_cast<u8>(repeat));
    f_06034d1c(b);
}

u32 f_06018e70() {
    restore_port_stack keep;
    const u32 b = port_stack_alloc(8);
    wr32(b, 3); // the current position
    f_06034dea(b);
    machine()->cd.status = 1;
    return 0;
}

void f_06018e1e(u32 track) {
    restore_port_stack keep;
    const u32 b = port_stack_alloc(8);
    wr32(b, kCdPositionTrack);
    wr8(b + 4, static_cast<u8>(track));
    wr8(b + 5, 1);
    f_06034dea(b);
    machine()->cd.status = 1;
}

u32 f_06018eac() {
    restore_port_stack keep;
    const u32 b = port_stack_alloc(16);
    f_060349c4(b);
    return rd8(b) & 0x1F;
}

void f_06018ec8() {
    wr8(AudxCdLevelLeft, 0xE0);
    wr8(AudxCdLevelRight, 0xE0);
}

// The wait for the driver's start word is bounded: a driver that never writes it leaves
// the game silent (sound off) instead of hanging.
void f_06018ee4() {
    Machine& m = *machine();
    orma_command(7);
    f_060192b4(); // 0x7FFFF bytes: the last byte of sound RAM keeps its value
    wr16(AudxCommonWord, 0x0200);
    f_06012c3c(DriverFileName, SoundRamStart);
    f_06012c3c(StartupBankName, SoundBankArea);
    orma_command(6);
    bool started = false;
    for (u32 i = 0; i < kDriverStartPolls && !started; ++i) {
        started = rd16(SoundDriverStartWord) == 0x4F4B;
        if (!started) sound_field_tick(m.sound);
    }
    if (!started) wr32(SoundOffFlag, 1);
    post_sound_request(0xAE0600FF);
    post_sound_request(0xAE0007FF);
    f_06018ec8();
}

void f_06018fa4() {
    load_sound_bank(SelectBankName);
    post_sound_request(0xAE0001FF);
}

void f_06018ff8() {
    load_sound_bank(StartupBankName);
    post_sound_request(0xAE0600FF);
    post_sound_request(0xAE0001FF);
}

void f_06019058() {
    load_sound_bank(SceneBankName);
    post_sound_request(0xAE0001FF);
    post_sound_request(0xAE0600FF);
}

uint32_t entry_06018ddc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018ddc>(r4, r5, r6, r7);
}
uint32_t entry_06018e1e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018e1e>(r4, r5, r6, r7);
}
uint32_t entry_06018e70(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06018e70>(r4, r5, r6, r7);
}
uint32_t entry_06018eac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06018eac>(r4, r5, r6, r7);
}
uint32_t entry_06018ec8(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_06018ec8();
    return 0;
}
uint32_t entry_06018ee4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018ee4>(r4, r5, r6, r7);
}
uint32_t entry_06018fa4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018fa4>(r4, r5, r6, r7);
}
uint32_t entry_06018ff8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06018ff8>(r4, r5, r6, r7);
}
uint32_t entry_06019058(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06019058>(r4, r5, r6, r7);
}

} // namespace kel::vtr
