// Module 0x06007268..0x06007E08: V-blank-OUT handler, polygon sort, command list, frame end.
// Also used by the race and the modes.

#include "port/core/06007268_sort_and_frame_end.h"

#include "port/capture_hooks.h"
#include "port/console_memory.h"
#include "port/core/06012b58_file_layer.h"
#include "port/core/060170fc_tasks_and_extras.h"
#include "port/core/0602304c_course_textures.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/06038044_frame_pacing.h"
#include "port/core/06039250_controller_library.h"
#include "port/core/core_ram.h"
#include "port/modes/0600f424_select_screens.h"
#include "port/race/06005174_view_and_hud.h"
#include "port/race/0602c494_tyres_and_sort.h"
#include "port/race/06033020_course_map.h"
#include "port/thunks.h"
#include "vtr/subframe.h"

namespace kel::vtr {

using namespace mem;

// ---- Frame end and V-blank-OUT handler ----

namespace {

// Turns a frame's sorted polygons into a list of 32-byte drawing commands and paces the change to
// the next frame. f_060078dc joins the two processors' sort lists, has them sorted, lets
// f_06007bcc emit commands into a staging buffer, copies these behind command 0 and waits.
// Meanwhile the V-blank handler f_06007268 counts fields and grants the frame change once it is
// due and requested. The texture functions fill a table and the memory behind the commands through
// a shared cursor, which f_0600736c resets when a scene is set up. Counters in console RAM tie
// these steps together, so their order matters.
constexpr u32 kSecondHalfFirst = 600; // the second processor's entries start here

// Tested against the previous game state at frame end, to decide whether the machine's frame point
// is set during the wait.
bool frame_point_state(u32 state) {
    switch (state) {
    case 3:
    case 15:
    case 17:
    case 21:
    case 23:
    case 25: return true;
    default: return false;
    }
}

} // namespace

void f_06007268() {
    using namespace frame;
    Machine& m = *machine();
    wr32(VblanksThisFrame, rd32(VblanksThisFrame) + 1);
    wr32(HandlerPhase, 3);
    f_06005198();

    const u32 perFrame = rd8(VblanksPerFrame[rd32(GameState)]);
    // With subframes on, a state paced at three V-blanks per frame may change at every one
    // instead. Other states keep their own number: at 2, the first V-blank does nothing and the
    // second may change.
    const bool everyField = m.subframeOn != 0 && perFrame == 3;
    const s32 due = everyField ? 1 : as_s32(perFrame);
    // The count may exceed `due`: when a request comes late, the change happens at the first
    // V-blank that finds it.
    if (as_s32(rd32(VblanksThisFrame)) >= due && rd32(FrameChangeRequest) != 0) {
        // The ZRA1 device changes frames in this same V-blank-OUT, once the handler returns.
        m.write16(Zra1RegFrameControl, static_cast<u16>(rd16(Zra1FrameControlShadow) | 3));
        wr32(FrameReady, 0);
        // Clearing the request keeps the next V-blank from changing frames again for the same
        // picture.
        wr32(FrameChangeRequest, 0);
        if (everyField) {
            // The index runs 0, 1, 2, 0, and the car masks are reset on each return to 0, once per
            // three changes.
            m.subframeIndex = static_cast<uint8_t>((m.subframeIndex + 1) % 3);
            if (m.subframeIndex == 0) reset_car_masks(0);
        }
    }
    wr32(HandlerPhase, 4);
}

void f_060078dc() {
    using namespace frame;
    Machine& m = *machine();
    const u32 first = rd32(MasterSortCount);
    // The second processor's cursor starts at 600, so subtracting that gives its number of
    // entries: a cursor of 650 means 50.
    const u32 second = rd32(SlaveSortCursor) - kSecondHalfFirst;
    wr32(SlaveSortCursor, second);
    // Closes the gap between the halves. With 200 and 50 entries, 1200 bytes of entries and 100
    // bytes of keys move down to slot 200. Both arrays must move alike so that their slots still
    // correspond; at exactly 600 the halves already touch.
    if (as_s32(first) < as_s32(kSecondHalfFirst)) {
        f_06027630(PolygonSortEntries + 24 * first, PolygonSortEntries + 24 * kSecondHalfFirst,
                   24 * second);
        f_0602761e(PolygonSortKeys[first].addr, PolygonSortKeys[kSecondHalfFirst].addr, 2 * second);
    }
    wr32(MasterSortCount, first + second);
    wr32(SlaveSortCursor, kSecondHalfFirst);
    f_0602c494(first + second, PolygonSortKeys.addr);

    const u32 table = rd32(CommandTableBase);
    // Command 0 goes straight into the table from a template, while the rest are staged. It is
    // counted here, which is why the later copy takes count - 1 commands to table + 32.
    f_0602766c(table, CommandTemplates + 32 * rd16(FirstCommandIndex), 32);
    wr32(CommandWritePointer, CommandStagingBuffer);
    wr32(CommandCountWord, rd32(CommandCountWord) + 1);
    f_06007bcc();
    capture::capture_frame(first);

    wr32(CommandCopyFlag, 1);
    const u32 count = rd32(CommandCountWord);
    // An MXU count of 0 means the whole 1 MB: with no command behind command 0 there is
    // nothing to copy, and starting the transfer would run off the end of work RAM.
    if (as_s32(count) > 1) f_0602766c(table + 32, CommandStagingBuffer, 32 * (count - 1));
    // The end marker follows the last command. With a count of 5, commands 1 to 4 are copied as
    // 128 bytes and the marker lands at table + 160.
    m.write16(table + 32 * count, 0x8000);

    // The new bits are merged into the mask, so requests already pending are kept.
    u32 jobs = rd32(VblankRequestMask) | 0x20000004u;
    if (rd32(RaceKind) == 0) jobs |= 0x08000000u;
    wr32(VblankRequestMask, jobs);
    wr32(CommandCopyFlag, 0);

    if (frame_point_state(rd32(PreviousGameState))) m.framePoint = FramePointAddress;
    // Raised only after the table, its end marker and the requests are complete. The counters are
    // reset after the wait, so the V-blanks spent waiting still belong to this frame.
    wr32(FrameReady, 1);
    f_06026ce0();
    reset_frame_counters();
}

void reset_frame_counters() {
    using namespace frame;
    machine()->framePoint = 0;
    wr32(MasterSortCount, 0);
    wr32(CommandCountWord, 0);
    // The total must be saved before the next line clears it; the handler's pacing then starts
    // again from zero.
    wr32(VblanksLastFrame, rd32(VblanksThisFrame));
    wr32(VblanksThisFrame, 0);
}

uint32_t entry_06007268(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06007268>(r4, r5, r6, r7);
}
uint32_t entry_060078dc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060078dc>(r4, r5, r6, r7);
}

// ---- Drawing section: sort-list merge, command emission, texture table, scene set-up ----

namespace {

constexpr u32 StateMaskWord = 0x0607EBC4;
constexpr u32 OverlayStateBits = (1u << 15) | (1u << 17) | (1u << 21) | (1u << 29);
constexpr u32 MarkerEntry = 0x06078604; // sort-entry record of the rev-counter marker
constexpr u32 EmitFlagWord = 0x06078620;
constexpr u32 EmitPadBitWord = 0x0607861C;
constexpr u32 RaceVariantByte = 0x06085FF4;

// Pointer and count must advance together, because f_060078dc works out the length of its copy
// from the count alone.
void emitted(u32 n) {
    wr32(CommandWritePointer, rd32(CommandWritePointer) + 32 * n);
    wr32(CommandCountWord, rd32(CommandCountWord) + n);
}

u32 command_table() {
    return rd32(CommandTableBase);
}

void copy16(u32 dest, u32 source, u32 bytes) {
    for (u32 i = 0; i < bytes; i += 2) wr16(dest + i, rd16(source + i));
}

} // namespace

void f_06007bcc() {
    wr32(EmitFlagWord, 0);
    wr32(EmitPadBitWord, rd16(PadHeldPort2) & 8);
    const u32 count = rd32(MasterSortCount);
    u32 w = rd32(CommandWritePointer);
    const Run keys(PolygonSortKeys.addr, 2 * count);
    for (u32 i = 0; i < count; ++i) {
        const u32 n = keys.get16(2 * i);
        // The sorted keys are read as entry numbers, so their order becomes the order of the
        // commands. The byte offset is cut to 16 bits, which leaves numbers up to 2730 intact
        // (2730 * 24 = 65520).
        const u32 e = PolygonSortEntries + ((PolygonSortEntry::Size * n) & 0xFFFF);
        if (rd16(e + PolygonSortEntry::TextureId) == 9)
            f_060281b8(e, w, 0x8000);
        else
            f_060280f8(e, w);
        w += 32;
    }
    // The local pointer and the count are stored before the calls below, since f_06007a50 appends
    // at the stored pointer. Its marker thus comes after the polygons in the list.
    wr32(CommandWritePointer, w);
    wr32(CommandCountWord, rd32(CommandCountWord) + count);
    if (rd32(StateMaskWord) & OverlayStateBits) {
        f_060333d8();
        f_06007a50();
    }
    f_06011dc0();
    f_060171ac();
}

void f_06007a50() {
    const u32 car = rd32(ViewedCar);
    s32 rpm = as_s32(rd32(car + 228));
    // The limit fixes the end of the marker's travel. The factor is about 0.819 per revolution: 0
    // gives 0x7000, and 8500 gives 0x7000 + 6963 = 0x8B33.
    if (rpm > 8500) rpm = 8500;
    const u32 angle = (as_u32(mul32(rpm, 0xD1B7)) >> 16) + 0x7000;
    restore_port_stack guard;
    const u32 scratch = port_stack_alloc(8);
    f_06027358(angle, scratch, scratch + 4);
    const s32 s = as_s32(rd32(scratch));
    const s32 c = as_s32(rd32(scratch + 4));
    const s32 y0 = rd8(RaceVariantByte) != 0 ? 36 : 52;
    // Four x, y pairs of a thin diamond turned about the dial centre: tips at radius 151 and 137,
    // sides 2 units off the axis at radius 144. With s = 0 and c = 0x10000 they come to (0,151),
    // (2,144), (0,137) and (-2,144) after the shift.
    const s32 points[8] = {
        mul32(-151, s),
        mul32(151, c),
        sub32(mul32(2, c), mul32(144, s)),
        add32(mul32(2, s), mul32(144, c)),
        mul32(-137, s),
        mul32(137, c),
        sub32(mul32(-2, c), mul32(144, s)),
        sub32(mul32(144, c), mul32(2, s)),
    };
    for (u32 i = 0; i < 8; ++i) {
        // Even indices are x and are centred on 8; odd ones are y and are centred on y0.
        const s32 base = (i & 1) ? y0 : 8;
        wr16(MarkerEntry + 8 + 2 * i, static_cast<u16>(as_u32(add32(asr32(points[i], 16), base))));
    }
    wr16(MarkerEntry + PolygonSortEntry::TextureId, 0xA3FF);
    f_060280c4(MarkerEntry, rd32(CommandWritePointer));
    emitted(1);
}

void f_06007658(u32 id, u32 size, u32 colour, u32 source) {
    id &= 0xFFFF;
    size &= 0xFFFF;
    const u32 cursor = rd32(TextureCursor);
    if (id == 10) wr32(Texture10Address, command_table() + 8 * cursor);
    const u32 e = rd32(TextureEntryCount);
    // The id is mapped to the next entry. Registering an id again redirects it to the new entry,
    // and the old entry stays in the table.
    wr16(TextureIdMap[id], static_cast<u16>(e));
    u32 stored = size;
    if (id >= 13 && id <= 15) {
        // For these three ids the stored low byte is a third of the real one: 0x0460 is stored as
        // 0x0420. The cursor below still advances by the full size.
        stored = ((size & 0xFF) / 3) | (size & 0x3F00);
        wr32(TextureReducedCursor, cursor);
    }
    const u32 entry = TextureEntries + TextureEntry::Size * e;
    wr32(entry + TextureEntry::Location, cursor);
    wr16(entry + TextureEntry::SizeWord, static_cast<u16>(stored));
    wr16(entry + TextureEntry::Colour, static_cast<u16>(colour));
    f_06028654(source, command_table() + 8 * cursor);
    wr32(TextureEntryCount, e + 1);
    // The cursor counts units of 8 bytes. A size of 0x0420 gives 32 * 4 / 2 = 64 units, or 512
    // bytes, so the next texture starts right behind.
    wr32(TextureCursor, cursor + (((size & 0xFF) * ((size >> 8) & 0x3F)) >> 1));
}

// Makes a second id for texture data already in place, with its own colour. Nothing is decoded and
// the cursor stays put, so existing_id must have been registered before.
void f_06007540(u32 new_id, u32 existing_id, u32 colour) {
    const u32 e = rd16(TextureIdMap[existing_id & 0xFFFF]);
    const u32 n = rd32(TextureEntryCount);
    wr16(TextureIdMap[new_id & 0xFFFF], static_cast<u16>(n));
    const u32 from = TextureEntries + TextureEntry::Size * e;
    const u32 to = TextureEntries + TextureEntry::Size * n;
    wr32(to + TextureEntry::Location, rd32(from + TextureEntry::Location));
    wr16(to + TextureEntry::SizeWord, rd16(from + TextureEntry::SizeWord));
    wr16(to + TextureEntry::Colour, static_cast<u16>(colour));
    wr32(TextureEntryCount, n + 1);
}

void f_06007590(u32 record, u32 colour_base) {
    const u32 existing = rd16(record + 2);
    u32 colour = rd16(record + 4);
    // The base applies to textures numbered above 12: with a base of 3, existing id 14 gets 12
    // added and id 12 gets nothing.
    if (existing > 12) colour += 4 * colour_base;
    f_06007540(rd16(record), existing, colour);
}

// Unpacks a record: id at +0, size at +2, colour at +4 and a source offset at +8. Unlike
// f_06007590, it adds the colour base whatever the id.
void f_06007790(u32 record, u32 colour_base, u32 source_base) {
    f_06007658(rd16(record), rd16(record + 2), rd16(record + 4) + 4 * colour_base,
               source_base + rd32(record + 8));
}

void f_0600736c() {
    wr32(TextureEntryCount, 0);
    // In units of 8 bytes this is 74560 bytes into the command table, leaving room for 2330
    // commands in front of the textures.
    wr32(TextureCursor, 9320);
    f_06039250(CommandTableBase.addr);
    set_tv_mode_register(0);
    const u32 third = Zra1SizeTable + Zra1Size::Size * 2;
    set(Zra1FrameWidth, get(third + Zra1Size::Width));
    set(Zra1FrameHeight, get(third + Zra1Size::Height));
    wr16(Zra1HighResolution, 0);
    wr16(Zra1DoubleHeight, 0);
    wr16(Zra1DoubleHeightBeside, 0);
    f_060393fc(0, 0, 0, 351, 223);
    f_06038e54(0xFFFFFFFF);
    f_06012c3c(0x06044960, CommonTextureData);
    const u32 colours = command_table() + 8 * rd32(ColourTableLocation);
    copy16(colours, CommonTextureData, 960);
    // Overwrites bytes 768 to 895 of the 960 just copied, so it has to come second.
    if (rd32(0x0607EAB8) & 1) copy16(colours + 768, 0x06059F78, 128);
    // Three template commands of 32 bytes, matched by the count of 3 and the end marker at +96.
    copy16(command_table(), CommandTemplates, 96);
    wr32(CommandCountWord, 3);
    wr16(command_table() + 96, 0x8000);
    f_0602382c();
    f_06028654(0x002A3457, 0x0606B178);
    wr32(0x060635C4, 1);
    f_06026ce0();
}

u16 f_06007e08(u32 screen, u32 flags) {
    auto x_of = [&](u32 k) { return as_s32(rd32(screen + 8 * k)); };
    auto y_of = [&](u32 k) { return as_s32(rd32(screen + 8 * k + 4)); };
    bool inside[4];
    for (u32 k = 0; k < 4; ++k) {
        const s32 x = x_of(k), y = y_of(k);
        inside[k] = x >= -167 && x <= 167 && y >= -126 && y <= 80;
    }
    // The vertex to move is the first of vertices 0 to 2 with a non-zero flag, otherwise vertex 3.
    u32 i = 3;
    for (u32 k = 0; k < 3; ++k) {
        if (rd16(flags + 2 * k) != 0) {
            i = k;
            break;
        }
    }
    // The two neighbours around the quad; the mask wraps, so vertex 0 has neighbours 3 and 1.
    const u32 o = (i - 1) & 3, t = (i + 1) & 3;
    // When both neighbours are inside, or both outside, the one with the smaller y becomes the
    // target; on a tie it is o.
    if (inside[o] == inside[t]) {
        inside[t] = y_of(t) < y_of(o);
        inside[o] = !inside[t];
    }
    const u32 target = inside[t] ? t : o;
    const s32 tx = x_of(target), ty = y_of(target);
    s32 x = x_of(i), y = y_of(i);
    // Quarter steps toward the target, the test after each step, so a vertex just past the
    // screen edge but inside the clamp range still moves once. The sums wrap in 32 bits as
    // the console's do.
    do {
        // Keeps three quarters of the distance at each step: toward 0, an x of 1000 goes 750, 562,
        // 421, 315 and is then within 405. The loop runs until y is in range too.
        x = asr32(add32(tx, mul32(3, x)), 2);
        y = asr32(add32(ty, mul32(3, y)), 2);
        wr32(screen + 8 * i, as_u32(x));
        wr32(screen + 8 * i + 4, as_u32(y));
    } while (!(x >= -405 && x <= 405 && y >= -405 && y <= 305));
    return static_cast<u16>(i);
}

uint32_t entry_0600736c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0600736c>(r4, r5, r6, r7);
}
uint32_t entry_06007540(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06007540>(r4, r5, r6, r7);
}
uint32_t entry_06007590(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06007590>(r4, r5, r6, r7);
}
uint32_t entry_06007658(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06007658>(r4, r5, r6, r7);
}
uint32_t entry_06007790(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06007790>(r4, r5, r6, r7);
}
uint32_t entry_06007a50(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06007a50>(r4, r5, r6, r7);
}
uint32_t entry_06007bcc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06007bcc>(r4, r5, r6, r7);
}
// Uses forward_result because the index of the moved vertex has to reach the caller; the other
// entries here wrap functions without a result.
uint32_t entry_06007e08(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06007e08>(r4, r5, r6, r7);
}

} // namespace kel::vtr
