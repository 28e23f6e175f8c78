// Entry callbacks that do more than forward R4..R7 to one body: they bind
// constants, call several bodies in turn or choose by an argument. Each is a
// template over the bodies it calls, so a module file provides its entry as
//     uint32_t entry_0600dc74(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
//         return thunk_0600dc74<f_060284ae>(r4, r5, r6, r7);
//     }
// and the tests run them over recording fakes.
#pragma once

#include "port/thunks.h"

#include <cstdint>

namespace kel::vtr {

// f_06003000, the game's entry: the start-up, then the main loop (never returns).
template <auto StartUp, auto MainLoop>
uint32_t thunk_06003000(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    const uint32_t regs[4] = {r4, r5, r6, r7};
    call_with_registers(StartUp, regs);
    MainLoop();
    return 0;
}

// f_0600511e: LZSS-decode (R7 & 8) or copy R6 bytes as words from R4 into
// ZRA2 VRAM at R5, in its second half when R7 & 3 is non-zero.
template <auto Lzss, auto CopyWords>
uint32_t thunk_0600511e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    const uint32_t dest = r5 + ((r7 & 3) != 0 ? 0x25E20000u : 0x25E00000u);
    if ((r7 & 8) != 0)
        Lzss(r4, dest);
    else
        CopyWords(dest, r4, r6);
    return 0;
}

// f_060058fa: four race HUD fields in turn.
template <auto A, auto B, auto C, auto D>
uint32_t thunk_060058fa(uint32_t, uint32_t, uint32_t, uint32_t) {
    A();
    B();
    C();
    D();
    return 0;
}

// f_0600dc74: one text line drawn at two places.
template <auto Text> uint32_t thunk_0600dc74(uint32_t, uint32_t, uint32_t, uint32_t) {
    Text(8, 0xABC, 0x60, 0x0605ACE8);
    Text(8, 0xBBC, 0x60, 0x0605ACE8);
    return 0;
}

// Fixed sequences of (screen mask, priority) for the priority-set body.
struct PrioritySet {
    uint32_t mask;
    uint32_t priority;
};

template <auto Priority, std::size_t N> void run_priority_sets(const PrioritySet (&sets)[N]) {
    for (const PrioritySet& s : sets) Priority(s.mask, s.priority);
}

template <auto Priority> uint32_t thunk_06012050(uint32_t, uint32_t, uint32_t, uint32_t) {
    static constexpr PrioritySet sets[] = {{0x10, 7}, {0x08, 6}, {0x100, 5}, {0x20, 3}, {0x04, 1}};
    run_priority_sets<Priority>(sets);
    return 0;
}

template <auto Priority> uint32_t thunk_06012080(uint32_t, uint32_t, uint32_t, uint32_t) {
    static constexpr PrioritySet sets[] = {{0x08, 7}, {0x100, 5}, {0x10, 4}};
    run_priority_sets<Priority>(sets);
    return 0;
}

template <auto Priority> uint32_t thunk_0601209e(uint32_t, uint32_t, uint32_t, uint32_t) {
    static constexpr PrioritySet sets[] = {{0x20, 7}, {0x08, 6}, {0x100, 5}, {0x10, 4}};
    run_priority_sets<Priority>(sets);
    return 0;
}

template <auto Priority> uint32_t thunk_060148fc(uint32_t, uint32_t, uint32_t, uint32_t) {
    static constexpr PrioritySet sets[] = {{0x100, 0}, {0x04, 0}, {0x08, 0},
                                           {0x10, 0},  {0x20, 0}, {0x01, 0}};
    run_priority_sets<Priority>(sets);
    return 0;
}

template <auto Priority> uint32_t thunk_06014994(uint32_t, uint32_t, uint32_t, uint32_t) {
    static constexpr PrioritySet sets[] = {{0x100, 4}, {0x04, 1}, {0x08, 0},
                                           {0x10, 6},  {0x20, 7}, {0x01, 0}};
    run_priority_sets<Priority>(sets);
    return 0;
}

// Named-file loads: the file-load body with (file-name address, destination).
// The names are text in the game's own data at these addresses.
constexpr uint32_t by_variant(uint32_t r4, uint32_t one, uint32_t two, uint32_t other) {
    return r4 == 1 ? one : r4 == 2 ? two : other;
}

template <auto Load> uint32_t thunk_06012d7c(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    Load(by_variant(r4, 0x060448E8, 0x060448F4, 0x06044900), 0x00200000);
    return 0;
}

template <auto Load> uint32_t thunk_06012db4(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    const uint32_t name = by_variant(r4, 0x0604490C, 0x06044928, 0x06044944);
    Load(name, 0x00200000);
    Load(name + 16, 0x00240000);
    return 0;
}

template <auto Load> uint32_t thunk_06012e08(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    Load(by_variant(r4, 0x0604496C, 0x06044978, 0x06044984), 0x002A8000);
    return 0;
}

template <auto Load> uint32_t thunk_06012e6a(uint32_t, uint32_t, uint32_t, uint32_t) {
    Load(0x0604499C, 0x002F0000);
    Load(0x060449A8, 0x060F8000);
    return 0;
}

// The loads of one fixed file to one fixed place.
template <auto Load, uint32_t Name, uint32_t Dest>
uint32_t load_fixed_file(uint32_t, uint32_t, uint32_t, uint32_t) {
    Load(Name, Dest);
    return 0;
}

template <auto Load>
constexpr EntryCallback thunk_06012e00 = &load_fixed_file<Load, 0x06044960, 0x002A0000>;
template <auto Load>
constexpr EntryCallback thunk_06012e62 = &load_fixed_file<Load, 0x06044990, 0x002A0000>;
template <auto Load>
constexpr EntryCallback thunk_06012e7c = &load_fixed_file<Load, 0x060449B4, 0x002F8000>;
template <auto Load>
constexpr EntryCallback thunk_06012e84 = &load_fixed_file<Load, 0x060449BC, 0x25A00000>;
template <auto Load>
constexpr EntryCallback thunk_06012ebc = &load_fixed_file<Load, 0x060449C8, 0x25A03000>;
template <auto Load>
constexpr EntryCallback thunk_06012ec4 = &load_fixed_file<Load, 0x060449C8, 0x00200000>;
template <auto Load>
constexpr EntryCallback thunk_06012edc = &load_fixed_file<Load, 0x060449EC, 0x25A03000>;
template <auto Load>
constexpr EntryCallback thunk_06012f00 = &load_fixed_file<Load, 0x060449EC, 0x0026D000>;
template <auto Load>
constexpr EntryCallback thunk_06012f10 = &load_fixed_file<Load, 0x06044A04, 0x25A03000>;
template <auto Load>
constexpr EntryCallback thunk_06012f20 = &load_fixed_file<Load, 0x06044A1C, 0x25A03000>;
template <auto Load>
constexpr EntryCallback thunk_06012f50 = &load_fixed_file<Load, 0x06044A34, 0x25A03000>;
template <auto Load>
constexpr EntryCallback thunk_06012f58 = &load_fixed_file<Load, 0x06044A40, 0x25A03000>;
template <auto Load>
constexpr EntryCallback thunk_06012f60 = &load_fixed_file<Load, 0x06044A4C, 0x25A03000>;

// f_06014a42: the results spawner, then the task run.
template <auto Spawner, auto TaskRun>
uint32_t thunk_06014a42(uint32_t, uint32_t, uint32_t, uint32_t) {
    Spawner();
    TaskRun();
    return 0;
}

// f_06015474: free task slot R4.
template <auto FreeSlot> uint32_t thunk_06015474(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    FreeSlot(static_cast<uint8_t>(r4));
    return 0;
}

// f_060170fc: CD music (18, 18, 0), then free task slot R4.
template <auto CdPlay, auto FreeSlot>
uint32_t thunk_060170fc(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    CdPlay(18, 18, 0);
    FreeSlot(static_cast<uint8_t>(r4));
    return 0;
}

// f_06017116: CD seek to track 18, then free task slot R4.
template <auto CdSeek, auto FreeSlot>
uint32_t thunk_06017116(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    CdSeek(18);
    FreeSlot(static_cast<uint8_t>(r4));
    return 0;
}

// f_060172bc: every task slot freed and its sprite record cleared.
template <auto FreeSlot, auto ClearRecord>
uint32_t thunk_060172bc(uint32_t, uint32_t, uint32_t, uint32_t) {
    for (uint8_t i = 0; i < 18; ++i) {
        FreeSlot(i);
        ClearRecord(i);
    }
    return 0;
}

// The sound-data uploads: one upload body, each with its own bank source
// (f_060190b8 f_06012f20, f_060190f4 f_06012f50, f_0601914c f_06012f58,
// f_06019188 f_06012f60, f_060191e0 copy_first_staged_bank,
// f_06019248 copy_second_staged_bank).
template <auto Upload, auto BankSource>
uint32_t thunk_sound_upload(uint32_t, uint32_t, uint32_t, uint32_t) {
    Upload(BankSource);
    return 0;
}

// f_060198cc, f_060198d0: the entry action with next state 8 and 10 in place of R4.
template <auto Body, uint32_t R4>
uint32_t with_r4(uint32_t, uint32_t r5, uint32_t r6, uint32_t r7) {
    const uint32_t regs[4] = {R4, r5, r6, r7};
    call_with_registers(Body, regs);
    return 0;
}

template <auto Body> constexpr EntryCallback thunk_060198cc = &with_r4<Body, 8>;
template <auto Body> constexpr EntryCallback thunk_060198d0 = &with_r4<Body, 10>;

// f_0601cdc0, f_0601cefc: the fade step with direction 1 and 0 in place of R4.
template <auto Body> constexpr EntryCallback thunk_0601cdc0 = &with_r4<Body, 1>;
template <auto Body> constexpr EntryCallback thunk_0601cefc = &with_r4<Body, 0>;

// The options value lists: (list, value address, count, captions, positions).
template <auto ValueList> uint32_t thunk_06019bc8(uint32_t, uint32_t, uint32_t, uint32_t) {
    ValueList(0, 0x0605AD00, 3, 0x06049B12, 0x06049B0C);
    return 0;
}

template <auto ValueList> uint32_t thunk_06019db8(uint32_t, uint32_t, uint32_t, uint32_t) {
    ValueList(1, 0x0605AD0C, 5, 0x06049B2C, 0x06049B18);
    return 0;
}

template <auto ValueList> uint32_t thunk_06019fb2(uint32_t, uint32_t, uint32_t, uint32_t) {
    ValueList(2, 0x0605AD04, 5, 0x06049B2C, 0x06049B22);
    return 0;
}

// f_0601b074: R0 = the window set-up with every coordinate given.
template <auto Window> uint32_t thunk_0601b074(uint32_t, uint32_t, uint32_t, uint32_t) {
    return result_to_r0(Window(0, 48, 48, 0, 352, 256, 352, 256));
}

// A body with a constant record of its routine bound before R4..R7
// (button-assignment layouts, model-drawing descriptors, slide parameters).
template <auto Body, const auto& Record>
uint32_t with_record(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    const uint32_t regs[4] = {r4, r5, r6, r7};
    call_with_registers(Body, regs, Record);
    return 0;
}

template <auto Body, const auto& Record>
uint32_t with_record_result(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    const uint32_t regs[4] = {r4, r5, r6, r7};
    return result_to_r0(call_with_registers(Body, regs, Record));
}

// f_060262c0, f_060263ec: group forms with (selection table, count, skipped item R4).
template <auto Body> uint32_t thunk_060262c0(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    Body(0x06060F2C, 10, r4);
    return 0;
}

template <auto Body> uint32_t thunk_060263ec(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    Body(0x0606107C, 8, r4);
    return 0;
}

// f_06026362, f_0602648e: group form words from a selection table.
template <auto Body> uint32_t thunk_06026362(uint32_t, uint32_t, uint32_t, uint32_t) {
    Body(0x06060F2C, 10);
    return 0;
}

template <auto Body> uint32_t thunk_0602648e(uint32_t, uint32_t, uint32_t, uint32_t) {
    Body(0x0606107C, 8);
    return 0;
}

// f_0602dc18: the pit-stop state machine, then the pit-lane car step.
template <auto StateStep, auto PitLaneCarStep>
uint32_t thunk_0602dc18(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    const uint32_t regs[4] = {r4, r5, r6, r7};
    call_with_registers(StateStep, regs);
    PitLaneCarStep();
    return 0;
}

// f_06031a28, f_06031df4: one body with the routine's model descriptor, R4,
// R5 as 16 bits and R6.
template <auto Body, const auto& Descriptor>
uint32_t with_model_descriptor(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t) {
    Body(Descriptor, r4, static_cast<uint16_t>(r5), r6);
    return 0;
}

} // namespace kel::vtr
