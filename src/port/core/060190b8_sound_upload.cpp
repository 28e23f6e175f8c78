// Module 0x060190B8..0x060192E8: the sound-data upload. Its posts and channel commands go through
// the game's sound-request code. Also used by the modes.
#include "port/core/060190b8_sound_upload.h"

#include "port/compound_thunks.h"
#include "port/core/06012b58_file_layer.h"
#include "port/core/core_ram.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"
#include "vtr/sound_system.h"

namespace kel::vtr {

namespace {

// Changes the sound bank while the driver is held: f_060190b8 posts run and stop, waits for the
// ready word, runs the bank source it was given, clears the word and posts run again. The routines
// share SoundOffFlag, which the wait raises on a time-out and the next upload clears. While it is
// up, neither the bank source nor the channel commands run.
constexpr uint32_t kDriverStop = 0xAE0005FF;
constexpr uint32_t kDriverRun = 0xAE0001FF;

bool sound_off() {
    return machine()->read32(SoundOffFlag) != 0;
}

void copy_staged_bank(uint32_t from) {
    Machine& m = *machine();
    for (uint32_t i = 0; i < SoundStagingSize; i += 4)
        m.write32(SoundBankArea + i, m.read32(from + i));
}

} // namespace

void copy_first_staged_bank() {
    copy_staged_bank(SoundStagingFirst);
}

void copy_second_staged_bank() {
    copy_staged_bank(SoundStagingSecond);
}

// Makes at most 7 reads with 6 field ends between them, so a word that is already 0xFFFF costs no
// field. The seventh failed read raises the flag without waiting again.
void f_060192e8() {
    Machine& m = *machine();
    for (uint32_t i = 0;; ++i) {
        // The sound side gets its tick before the read, so the first poll can already see its
        // answer.
        sound_field_tick(m.sound);
        if (m.read16(SoundDriverReady) == 0xFFFF) return;
        if (i == kDriverReadyPolls - 1) {
            m.write32(SoundOffFlag, 1);
            return;
        }
        m.vblankIn();
    }
}

void f_060190b8(BankSource source) {
    Machine& m = *machine();
    m.write32(SoundOffFlag, 0); // another chance after an earlier time-out
    post_sound_request(kDriverRun);
    post_sound_request(kDriverStop);
    f_060192e8();
    if (!sound_off()) {
        source();
        // Cleared after the source has run, so the next upload's wait can't end on this one's
        // 0xFFFF.
        m.write16(SoundDriverReady, 0);
    }
    // Posted on a time-out too, when the old bank is still in place.
    post_sound_request(kDriverRun);
}

void f_060192ca() {
    // The flag is read again before each send, so one raised in between stops the remaining
    // commands.
    if (!sound_off()) send_sound_command_if_changed(1, modes::SoundSlotEngine.addr, 0xA07000FF);
    if (!sound_off()) send_sound_command_if_changed(3, modes::SoundSlotGroup2.addr, 0xA27000FF);
    if (!sound_off()) send_sound_command_if_changed(2, modes::SoundSlotGroup1.addr, 0xA17000FF);
}

// The last byte of sound RAM keeps its value.
void f_060192b4() {
    Machine& m = *machine();
    // Byte stores let the loop stop at the odd end address; a wider store there would reach the
    // last byte.
    for (uint32_t a = SoundRamStart; a < 0x25A7FFFF; ++a) m.write8(a, 0);
}

uint32_t entry_060190b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_sound_upload<f_060190b8, f_06012f20>(r4, r5, r6, r7);
}
uint32_t entry_060190f4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_sound_upload<f_060190b8, f_06012f50>(r4, r5, r6, r7);
}
uint32_t entry_0601914c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_sound_upload<f_060190b8, f_06012f58>(r4, r5, r6, r7);
}
uint32_t entry_06019188(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_sound_upload<f_060190b8, f_06012f60>(r4, r5, r6, r7);
}
uint32_t entry_060191e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_sound_upload<f_060190b8, copy_first_staged_bank>(r4, r5, r6, r7);
}
uint32_t entry_06019248(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return thunk_sound_upload<f_060190b8, copy_second_staged_bank>(r4, r5, r6, r7);
}
uint32_t entry_060192b4(uint32_t, uint32_t, uint32_t, uint32_t) {
    f_060192b4();
    return 0;
}
uint32_t entry_060192ca(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060192ca>(r4, r5, r6, r7);
}
uint32_t entry_060192e8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060192e8>(r4, r5, r6, r7);
}

} // namespace kel::vtr
