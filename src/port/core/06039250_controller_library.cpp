// Module 0x06039250..0x0603AB46: ZRA1 command helpers, peripheral and controller library.
// Also used by the race and the modes.

#include "port/core/06039250_controller_library.h"

#include "port/console_memory.h"
#include "port/core/core_ram.h"
#include "port/thunks.h"

namespace kel::vtr {

using namespace mem;
using namespace frame;

// ---- ZRA1 frame-buffer control shadow ----

void f_060394f0(u32 flag) {
    // Only the shadow changes here. The register keeps its old value until something copies the
    // shadow over, as f_06039250 does after clearing it.
    wr16(Zra1FrameControlShadow, flag != 0 ? 16 : 0);
}

// ---- Peripheral and controller library ----

namespace {

constexpr u8 kKindAnalog = 16;
constexpr u8 kKindDigital = 0;
constexpr u8 kKindNone = 255;

// Trigger thresholds of the analog R and L values.
constexpr u8 kTriggerOn = 141; // above: pressed
constexpr u8 kTriggerOff = 85; // at or below: released
// The latch bits sit at the R and L positions of the pad word, so together they are the 0x0088
// that read_host_pads masks out with 0xFF77.
constexpr u16 kLatchR = 0x0080;
constexpr u16 kLatchL = 0x0008;

// Bytes per port record, including the kind byte that f_0603ab46 places. Format 255 has a variable
// length, with one extra byte for the kind in front of the data. An unknown format gives 0, which
// puts every port at the start of the write buffer.
u32 record_size() {
    switch (rd8(PeripheralFormat)) {
    case 0:
    case 226: return 6;
    case 16:
    case 32: return 18;
    case 48: return 10;
    case 225: return 3;
    case 255: return rd8(PeripheralSize255) + 1u;
    default: return 0;
    }
}

// Hysteresis: values 86 to 141 keep the earlier state, so a trigger resting near one threshold
// does not flicker. Going 100, 142, 100, 85 from a released trigger gives released, pressed,
// pressed, released.
u16 update_trigger(u16 latch, u8 value, u16 bit) {
    if (value > kTriggerOn) return latch | bit;
    if (value <= kTriggerOff) return static_cast<u16>(latch & ~bit);
    return latch;
}

// Raw data of the last port and the record at write buffer + 18 x port; a digital pad
// has zero analog values.
void write_pad_record(u16 buttons, bool analog, u8 x, u8 y, u8 r, u8 l) {
    const u32 raw = rd32(PeripheralRawBuffer);
    wr8(raw, static_cast<u8>(buttons >> 8));
    wr8(raw + 1, static_cast<u8>(buttons));
    if (analog) {
        wr8(raw + 2, x);
        wr8(raw + 3, y);
        wr8(raw + 4, r);
        wr8(raw + 5, l);
    } else {
        wr8(raw + 2, 0);
        wr8(raw + 3, 0);
        wr8(raw + 4, 0);
    }
    wr32(PeripheralRawAddress, raw);
    wr32(PeripheralRawNext, raw + 2);
    wr8(PeripheralRawPresent, 1);

    const u32 offset = PeripheralRecordSize * rd32(PeripheralPortIndex);
    const u32 w = rd32(PeripheralWriting) + offset;
    // The handed-over buffer holds this port's record from the previous read, because f_06039808
    // swaps the buffers before it starts a new one. The change fields below depend on that order.
    const u32 p = rd32(PeripheralHandedOver) + offset;
    const u16 ax = analog ? x : 0;
    const u16 ay = analog ? y : 0;
    const u16 ar = analog ? r : 0;
    wr16(w + 0, buttons);
    wr16(w + 2, ax);
    wr16(w + 4, ay);
    wr16(w + 6, ar);
    // Button bits are 0 while pressed, so a bit here is 0 only on the read where the press begins.
    // Going from 0xFFFF to 0xFBFF gives 0xFBFF; holding it gives 0xFBFF OR 0x0400, which is
    // 0xFFFF.
    wr16(w + 8, static_cast<u16>(buttons | ~rd16(p + 0)));
    // The analog changes are previous minus current, wrapped to 16 bits: 128 followed by 130
    // stores 0xFFFE.
    wr16(w + 10, static_cast<u16>(rd16(p + 2) - ax));
    wr16(w + 12, static_cast<u16>(rd16(p + 4) - ay));
    wr16(w + 14, static_cast<u16>(rd16(p + 6) - ar));
}

// The BCD form of a value below 100.
u8 bcd(u64 v) {
    return static_cast<u8>((v / 10) << 4 | (v % 10));
}

} // namespace

// The address follows the port index, so the index must still name the port being filled when a
// record or kind is written.
u32 peripheral_record_address(u32 size) {
    return rd32(PeripheralWriting) + size * rd32(PeripheralPortIndex);
}

void write_digital_pad_record(u16 buttons) {
    write_pad_record(buttons, false, 0, 0, 0, 0);
}

void write_analog_pad_record(u16 buttons, const AnalogPad& pad) {
    write_pad_record(buttons, true, pad.x, pad.y, pad.r, pad.l);
}

void field_clock_bytes(u32 dest) {
    // One field lasts 1001 units, so 60 fields make 60060 units, or 1.001 seconds. The added 554
    // fields start the clock at about 9.2 seconds: a counter of 0 gives a seconds byte of 0x09.
    const u64 t = (machine()->fieldCounter + 554) * 1001; // 1/60000 s since midnight
    // A day is 86400 x 60000 units. The day number is kept apart because the time bytes below wrap
    // with their own remainders.
    const u64 days = t / 5184000000ull;
    wr8(dest + 0, bcd((t / 60000) % 60));
    wr8(dest + 1, bcd((t / 3600000) % 60));
    wr8(dest + 2, bcd((t / 216000000) % 24));
    wr8(dest + 3, bcd((days + 1) % 100));
    // The high digit runs through 0 to 6 with the day, starting at 5, and the low digit stays 1,
    // so the first day gives 0x51.
    wr8(dest + 4, static_cast<u8>(((days + 5) % 7) * 16 + 1));
    wr8(dest + 5, 0x10);
    wr8(dest + 6, 0x20);
}

// An empty record reads as a pad with nothing pressed: button words are all ones because a pressed
// button is 0, and analog values are 0. The kind byte is left alone; f_0603ab46 writes it
// separately.
u32 f_0603a7b0() {
    const u32 a = peripheral_record_address(record_size());
    switch (rd8(PeripheralFormat)) {
    case 0:
    case 226:
        wr16(a, 0xFFFF);
        wr16(a + 2, 0xFFFF);
        break;
    case 16:
        wr16(a, 0xFFFF);
        for (u32 k = 2; k <= 6; k += 2) wr16(a + k, 0);
        wr16(a + 8, 0xFFFF);
        for (u32 k = 10; k <= 14; k += 2) wr16(a + k, 0);
        break;
    case 32:
        wr16(a, 0xFFFF);
        wr16(a + 2, 0xFFFF);
        wr16(a + 4, 0);
        wr16(a + 6, 0);
        wr16(a + 8, 0xFFFF);
        wr16(a + 10, 0xFFFF);
        wr16(a + 12, 0);
        wr16(a + 14, 0);
        break;
    case 48:
        wr16(a, 0xFFFF);
        wr8(a + 2, 0xFF);
        wr8(a + 3, 0xFF);
        wr16(a + 4, 0xFFFF);
        wr8(a + 6, 0xFF);
        wr8(a + 7, 0xFF);
        break;
    case 225:
        wr8(a, 0xFF);
        wr8(a + 1, 0xFF);
        break;
    case 255: {
        const u32 size = rd8(PeripheralSize255);
        // Starts at 1 because byte 0 holds the kind in this format. A size of 0 writes nothing.
        for (u32 k = 1; k <= size; ++k) wr8(a + k, 0xFF);
        break;
    }
    default: break;
    }
    return 0;
}

// The kind follows the data in the fixed formats and comes first in format 255. An unknown format
// returns without writing, as it has no kind place.
void f_0603ab46(u32 kind) {
    u32 place = 0;
    switch (rd8(PeripheralFormat)) {
    case 0:
    case 226: place = 4; break;
    case 16:
    case 32: place = 16; break;
    case 48: place = 8; break;
    case 225: place = 2; break;
    case 255: place = 0; break;
    default: return;
    }
    wr8(peripheral_record_address(record_size()) + place, static_cast<u8>(kind));
}

void f_0603a766() {
    while (rd32(PeripheralPortIndex) < rd16(PeripheralPortCount)) {
        f_0603ab46(kKindNone);
        f_0603a7b0();
        // Advanced last, since both calls above find their record through this index. The loop
        // ends with the index equal to the port count, which f_06039808 takes as a finished read.
        wr32(PeripheralPortIndex, rd32(PeripheralPortIndex) + 1);
    }
}

// Must run before each read: it returns the port index to the first port and clears the clock mark
// so that mode 2 can make the clock bytes again.
void f_0603a6c0() {
    wr8(PeripheralReading, 1);
    for (u32 k = 0; k < 5; ++k) wr8(PeripheralReadFlags[k], 0);
    wr8(PeripheralClockMade, 0);
    wr32(PeripheralPortIndex, 0);
    wr32(PeripheralDone, 0);
    wr32(PeripheralDone2, 0);
    wr8(PeripheralToggle, 0);
}

void read_host_pads() {
    Machine& m = *machine();
    const u8 mode = rd8(PeripheralMode);
    // Only format 16 is handled, because write_pad_record lays out its 18-byte record whatever the
    // format byte says.
    if ((mode != 1 && mode != 2) || rd8(PeripheralFormat) != 16)
        raise_unported(OrmaInterruptHandler);
    // Mode 2 also delivers the clock, once per read. The inverted toggle goes from 0 to 0xFF,
    // which changes the value written to OrmaInput0 at the end from 0x40 to 0xC0.
    if (mode == 2 && rd8(PeripheralClockMade) == 0) {
        field_clock_bytes(rd32(PeripheralClockWritten));
        wr8(PeripheralClockMade, 1);
        wr8(PeripheralToggle, static_cast<u8>(~rd8(PeripheralToggle)));
    }
    u32 output = OrmaOutput;
    // At most two ports are filled. With a larger port count the index stays below it, and
    // f_06039808 then counts the read as unfinished.
    for (u32 i = 0; i < 2 && rd32(PeripheralPortIndex) < rd16(PeripheralPortCount); ++i) {
        const PadWord pad = m.pads.words[i];
        AnalogPad& analog = m.pads.analog[i];
        if (m.pads.connected[i] != 0 && analog.mode != 0) {
            f_0603ab46(kKindAnalog);
            wr8(PeripheralConnected, 0);
            u16 latch = analog.triggerLatch;
            // The latch is kept in the pad's own state between reads; the hysteresis of
            // update_trigger needs this memory.
            latch = update_trigger(latch, analog.r, kLatchR);
            latch = update_trigger(latch, analog.l, kLatchL);
            analog.triggerLatch = latch;
            // The pad's own R and L bits give way to the latched triggers.
            const u16 held = static_cast<u16>((pad & 0xFF77) | latch);
            // Inverted because the records use 0 for pressed, with the low three bits forced to 1.
            // With only R latched, held is 0x0080 and the record gets 0xFF7F.
            write_analog_pad_record(static_cast<u16>(~held | 7), analog);
            output += 16;
        } else if (m.pads.connected[i] != 0) {
            f_0603ab46(kKindDigital);
            wr8(PeripheralConnected, 0);
            write_digital_pad_record(static_cast<u16>(~pad | 7));
            output += 8;
        } else {
            f_0603ab46(kKindNone);
            f_0603a7b0();
            output += 2;
        }
        wr32(PeripheralPortIndex, rd32(PeripheralPortIndex) + 1);
    }
    // The end address moves by 16, 8 or 2 for an analog, digital or absent pad, so an analog pad
    // beside an empty port ends at OrmaOutput + 18.
    wr32(PeripheralOutputEnd, output);
    wr32(PeripheralDone, 1);
    wr8(PeripheralDoneByte, 1);
    wr32(PeripheralDone2, 1);
    wr32(PeripheralPending, 0);
    wr8(PeripheralReading, 0);
    wr8(OrmaInput0, static_cast<u8>((rd8(PeripheralToggle) & 0xC0) | 0x40));
}

u32 f_0603a72c() {
    // A busy device leaves everything untouched, so the caller gets 1 and no new record is written
    // in this call.
    if ((rd8(OrmaFlag) & 1) != 0) return 1;
    wr8(OrmaFlag, 1);
    // The three input registers lie at every second address, hence the step of 2.
    for (u32 k = 0; k < 3; ++k) wr8(OrmaInput0 + 2 * k, rd8(OrmaInputValues[k]));
    wr8(OrmaCommand, 0x10); // the ORMA device answers at once and clears the flag
    if (rd8(PeripheralMode) == 0) raise_unported(OrmaInterruptHandler);
    read_host_pads();
    return 0;
}

u32 f_06039808(u32 slot) {
    const u8 mode = rd8(PeripheralMode);
    if (mode != 1 && mode != 2) {
        wr32(slot, 0);
        return 1;
    }
    // Counts successive busy steps. The third one sets OrmaBusySeen, and the count is put back to
    // 2 so it cannot grow; one step without the bit clears both.
    if ((rd8(OrmaStatus) & 0x10) != 0) {
        const u32 n = rd32(OrmaBusySteps) + 1;
        wr32(OrmaBusySteps, n);
        if (n > 2) {
            wr8(OrmaBusySeen, 1);
            wr32(OrmaBusySteps, n - 1);
        }
    } else {
        wr32(OrmaBusySteps, 0);
        wr8(OrmaBusySeen, 0);
    }
    const u32 skip = rd32(PeripheralSkipCounter);
    // A skipped step leaves slot unwritten, so the caller must keep its earlier pointer. With a
    // skip count of 2, two calls return here and the third does the work.
    if (skip < rd8(PeripheralSkipCount)) {
        wr32(PeripheralSkipCounter, skip + 1);
        return 0;
    }
    wr32(PeripheralSkipCounter, 0);
    // The index still belongs to the previous read. Two unfinished steps are only counted; from
    // the third in a row, the ports left over get empty records before the buffer is handed out.
    if (rd32(PeripheralPortIndex) < rd16(PeripheralPortCount)) {
        const u8 n = static_cast<u8>(rd8(OrmaUnfinishedSteps) + 1);
        wr8(OrmaUnfinishedSteps, n);
        if (n > 2) {
            f_0603a766();
            wr8(OrmaUnfinishedSteps, static_cast<u8>(n - 1));
        }
    } else {
        wr8(OrmaUnfinishedSteps, 0);
    }
    const u32 clock = rd32(PeripheralClockWritten);
    wr32(PeripheralClockWritten, rd32(PeripheralClockOther));
    wr32(PeripheralClockOther, clock);
    // The buffer just filled becomes the one to read, and the older one is filled next. The caller
    // therefore sees the pads as they were at the previous unskipped step.
    wr32(PeripheralSwap, rd32(PeripheralWriting));
    wr32(PeripheralWriting, rd32(PeripheralHandedOver));
    wr32(PeripheralHandedOver, rd32(PeripheralSwap));
    wr32(slot, rd32(PeripheralHandedOver));
    // The reset has to come after the unfinished check, which needs the old port index, and before
    // the new read, which starts from port 0.
    f_0603a6c0();
    return f_0603a72c();
}

uint32_t entry_060394f0(uint32_t r4, uint32_t, uint32_t, uint32_t) {
    f_060394f0(r4);
    return 0;
}
uint32_t entry_06039808(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06039808>(r4, r5, r6, r7);
}
uint32_t entry_0603a6c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603a6c0>(r4, r5, r6, r7);
}
uint32_t entry_0603a72c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0603a72c>(r4, r5, r6, r7);
}
uint32_t entry_0603a766(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603a766>(r4, r5, r6, r7);
}
uint32_t entry_0603a7b0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0603a7b0>(r4, r5, r6, r7);
}
uint32_t entry_0603ab46(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603ab46>(r4, r5, r6, r7);
}

// ---- Peripheral start-up ----

uint32_t f_0603950c(uint32_t mode, uint32_t ports, uint32_t format, uint32_t size, uint32_t buffer,
                    uint32_t skip) {
    Machine& m = *machine();
    for (uint32_t a : {0x20100079u, 0x2010007Bu, 0x2010007Fu, 0x2010007Du}) m.write8(a, 0);
    m.call(m.read32(0x06000300), 0x47, 0x0603990E, 0);
    m.call(m.read32(0x06000344), 0xFFFFFF7F, 0, 0);
    const uint8_t modeByte = static_cast<uint8_t>(mode);
    m.write8(0x060A4CAA, modeByte);
    if (modeByte != 0) {
        if (modeByte == 1) {
            m.write8(0x06063602, 0);
            m.write8(0x06063603, 8);
        } else if (modeByte == 2) {
            m.write8(0x06063602, 1);
            m.write8(0x06063603, 8);
            m.write8(0x060A4CD8, 0);
        }
        const uint8_t sizeByte = static_cast<uint8_t>(size);
        m.write8(0x060A4CAB, static_cast<uint8_t>(skip));
        m.write32(0x060A4CB0, buffer);
        m.write32(0x060A4CB8, 0);
        // Sizes above 15 add the bits 0x50 to the byte set above, so in modes 1 and 2 it goes from
        // 0x08 to 0x58.
        if (sizeByte > 15) m.write8(0x06063603, static_cast<uint8_t>(m.read8(0x06063603) | 0x50));
        m.write32(0x060A4CE8, 0x060A4CD9);
        m.write32(0x060A4C98, 0x060A4CE0);
        m.write32(0x060A4CBC, buffer);
        const uint32_t n = ports & 0xFFFF;
        // The caller's memory holds two record buffers in a row, followed by a further area.
        // Format 16 with 2 ports puts them at offsets 0, 36 and 72. The sizes per port must agree
        // with record_size.
        uint32_t first = 0, second = 0;
        bool set = true;
        switch (static_cast<uint8_t>(format)) {
        case 0:
        case 226:
            first = 6 * n;
            second = 12 * n;
            break;
        case 16:
        case 32:
            first = 18 * n;
            second = 36 * n;
            break;
        case 48:
            first = 10 * n;
            second = 20 * n;
            break;
        case 225:
            first = 3 * n;
            second = 6 * n;
            break;
        case 255:
            first = n * (sizeByte + 1u);
            second = 2 * first;
            break;
        // An unknown format leaves the two derived addresses at their earlier values.
        default: set = false; break;
        }
        if (set) {
            m.write32(0x060A4CC0, buffer + first);
            m.write32(0x060A4CC8, buffer + second);
        }
        m.write32(0x060A4CB4, 0);
        m.write16(0x060A4CAC, static_cast<uint16_t>(n));
        m.write8(0x060A4CAE, sizeByte);
        m.write8(0x060A4CAF, static_cast<uint8_t>(format));
        f_0603a766();
        // The two buffer addresses are exchanged between the f_0603a766 calls, so both buffers
        // start with empty records and the first comparison with a previous record has defined
        // data.
        const uint32_t oldSecond = m.read32(0x060A4CC0);
        m.write32(0x060A4CC4, oldSecond);
        m.write32(0x060A4CC0, m.read32(0x060A4CBC));
        m.write32(0x060A4CBC, oldSecond);
        m.write32(0x060A4CB4, 0);
        f_0603a766();
        f_0603a6c0();
    } else {
        m.write8(0x06063602, 1);
        m.write8(0x06063603, 0);
        m.write8(0x060A4CA8, 0);
    }
    return f_0603a72c();
}

uint32_t entry_0603950c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603950c>(r4, r5, r6, r7);
}

// ---- ZRA1 set-up (drawing section) ----

namespace {

// The index is not checked here; f_0603931c replaces values of 8 and above with 0 before calling.
void frame_size_from_pair(u32 index) {
    const u32 pair = Zra1SizeTable + Zra1Size::Size * index;
    set(Zra1FrameWidth, get(pair + Zra1Size::Width));
    set(Zra1FrameHeight, get(pair + Zra1Size::Height));
}

} // namespace

void set_tv_mode_register(u32 mode) {
    wr16(TvModeShadow, static_cast<u16>(mode));
    wr16(Zra1RegTvMode, static_cast<u16>(mode));
}

u32 f_06039250(u32 base_word) {
    wr16(Zra1FrameControlShadow, 0);
    set_tv_mode_register(0);
    frame_size_from_pair(0);
    wr16(Zra1HighResolution, 0);
    wr16(Zra1DoubleHeight, 0);
    wr16(Zra1DoubleHeightBeside, 0);
    wr16(Zra1RegFrameControl, rd16(Zra1FrameControlShadow));
    wr16(Zra1RegPlotTrigger, 2);
    wr16(Zra1RegEraseColour, 0x8000);
    wr16(Zra1RegEraseTopLeft, 0);
    wr16(Zra1RegEraseBottomRight, 0xFFFF);
    // Replaces the full-range erase corners written just above with those of the frame. It needs
    // the frame size and the cleared resolution flags, so those are set first.
    f_060393fc(0x8000, 0, 0, rd32(Zra1FrameWidth) - 1, rd32(Zra1FrameHeight) - 1);
    wr32(base_word, 0x25C00000);
    wr8(0x25C00000, 0x80);
    wr8(0x25C00001, 0);
    wr32(Zra1ReadyWord, 1);
    return 1;
}

// Modes 1 and 3 set the high-resolution flag. A double_height of 1 doubles the stored height,
// while any non-zero value sets the flag. The erase area is not recomputed; f_060393fc uses the
// new flags when it is next called.
u16 f_0603931c(u32 mode, u32 index, u32 double_height) {
    const u32 m = mode & 7;
    set_tv_mode_register(m);
    frame_size_from_pair(index < 8 ? index : 0);
    if (double_height == 1) wr32(Zra1FrameHeight, rd32(Zra1FrameHeight) * 2);
    wr16(Zra1HighResolution, (m == 1 || m == 3) ? 1 : 0);
    wr16(Zra1DoubleHeight, double_height != 0 ? 8 : 0);
    wr16(Zra1DoubleHeightBeside, 0);
    return static_cast<u16>(m);
}

void f_060393fc(u32 colour, u32 x1, u32 y1, u32 x2, u32 y2) {
    const u32 values[5] = {colour, x1, y1, x2, y2};
    for (u32 i = 0; i < 5; ++i) wr16(Zra1EraseParams[i], static_cast<u16>(values[i]));
    wr16(Zra1RegEraseColour, static_cast<u16>(colour));
    const unsigned s = rd16(Zra1HighResolution) != 0 ? 4 : 3;
    const bool halve = rd16(Zra1DoubleHeight) != 0;
    const u32 top = (halve ? (y1 >> 1) : y1) + (x1 >> s) * 512;
    // The line sits in the low 9 bits and the horizontal unit above them, so lines must stay below
    // 512 after halving. The right edge is exclusive: x2 = 319 and y2 = 223 give 40 x 512 + 223 =
    // 0x50DF, while without the + 1 the unit would be 39.
    const u32 bottom = (halve ? (y2 >> 1) : y2) + ((x2 + 1) >> s) * 512;
    wr16(Zra1EraseTopLeft, static_cast<u16>(top));
    wr16(Zra1EraseBottomRight, static_cast<u16>(bottom));
    wr16(Zra1RegEraseTopLeft, static_cast<u16>(top));
    wr16(Zra1RegEraseBottomRight, static_cast<u16>(bottom));
}

uint32_t entry_06039250(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06039250>(r4, r5, r6, r7);
}
uint32_t entry_0603931c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_0603931c>(r4, r5, r6, r7);
}
uint32_t entry_060393fc(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060393fc>(r4, r5, r6, r7);
}

} // namespace kel::vtr
