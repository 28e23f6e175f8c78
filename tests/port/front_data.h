// Game data of the front-end screens for their tests: the button-assignment screen's function
// records, tables, places and texts; the records screen's tables and page routines; a car
// script of two scripts.
#pragma once

#include "fixtures/screen_memory.h"
#include "port/modes/modes_ram.h"
#include "vtr/machine.h"

#include <cstdint>

namespace kel::vtr::testing {

// ---- Button assignment ----

inline constexpr uint32_t kLiveWords = 0x060C8000;    // u16 per function
inline constexpr uint32_t kWorkingWords = 0x060C8040; // u16 per function
inline constexpr uint32_t kPresets = 0x060C8100;      // 0x80 per code and layout
inline constexpr uint32_t kPadSelection = 0x06060F2C, kAnalogSelection = 0x0606107C;
inline constexpr uint16_t kPadItemBits[10] = {0x1000, 0x2000, 0x0400, 0x0100, 0x0200,
                                              0x0040, 0x0020, 0x0010, 0x0008, 0x0080};
inline constexpr uint16_t kAnalogItemBits[8] = {0x1000, 0x2000, 0x0400, 0x0100,
                                                0x0200, 0x0040, 0x0020, 0x0010};
// Function k's id: two plain ones, group A in its two-function form (138, 139) and its
// four-function form (142..145), group B likewise (140, 141 and 146..149), and none.
inline constexpr uint16_t kFunctionIds[15] = {136, 137, 138, 139, 142, 143, 144, 145,
                                              140, 141, 146, 147, 148, 149, 180};
inline constexpr uint32_t kSavedPad = 0x06060D40, kSavedAnalog = 0x06060D42; // + 4k
// Item i's name is graphic entry 100 + i (110 + i for the analog code), in plane 3; its
// function at column 20 of row 4 + 2i; its connector a '-' at column 12, ending in '>'.
inline uint32_t item_row(uint32_t i) {
    return 4 + 2 * i;
}
inline uint32_t function_offset(uint32_t i) {
    return 2 * 20 + 128 * item_row(i);
}

inline uint32_t preset_table(bool analog, uint32_t layout) {
    return kPresets + (analog ? 0x280 : 0) + 0x80 * layout;
}

inline void write_button_data(Machine& m) {
    using namespace modes;
    for (uint32_t k = 0; k < 15; ++k) {
        const uint32_t r = ButtonFunctions + ButtonFunction::Size * k;
        m.write32(r + ButtonFunction::Live, kLiveWords + 2 * k);
        m.write32(r + ButtonFunction::Working, kWorkingWords + 2 * k);
        m.write16(r + ButtonFunction::Id, kFunctionIds[k]);
        if (k < 14) {
            m.write32(0x06060D7C + 8 * k, kSavedPad + 4 * k);
            m.write32(0x06060D80 + 8 * k, kSavedAnalog + 4 * k);
        }
    }
    for (bool analog : {false, true}) {
        const uint32_t count = analog ? 8 : 10;
        const uint16_t* bits = analog ? kAnalogItemBits : kPadItemBits;
        const uint32_t selection = analog ? kAnalogSelection : kPadSelection;
        const uint32_t pointers = analog ? 0x06061184 : 0x06061170;
        const uint32_t bit_table = analog ? 0x060590A8 : 0x06059094;
        const uint32_t graphics = analog ? 0x0605900C : 0x06058FBC;
        const uint32_t names = analog ? 0x06059074 : 0x0605904C;
        const uint32_t functions = analog ? 0x06059084 : 0x06059060;
        const uint32_t first = analog ? 0x06049CD4 : 0x06049C1E;
        const uint32_t lengths = analog ? 0x06049CCC : 0x06049C14;
        const uint32_t places = analog ? 0x06049C28 : 0x06049B36;
        for (uint32_t i = 0; i < count; ++i) {
            m.write16(bit_table + 2 * i, bits[i]);
            m.write32(graphics + 8 * i, (analog ? 110 : 100) + i);
            m.write32(graphics + 8 * i + 4, 3);
            m.write8(names + 2 * i, 2);
            m.write8(names + 2 * i + 1, static_cast<uint8_t>(item_row(i)));
            m.write8(functions + 2 * i, 20);
            m.write8(functions + 2 * i + 1, static_cast<uint8_t>(item_row(i)));
            m.write8(first + i, static_cast<uint8_t>(i));
            m.write8(lengths + i, 1);
            m.write8(places + 2 * i, 12);
            m.write8(places + 2 * i + 1, static_cast<uint8_t>(item_row(i)));
            // As the game's data sets it up: item i has function i.
            const uint32_t e = selection + 8 * i;
            m.write32(e, kWorkingWords + 2 * i);
            m.write16(e + 4, bits[i]);
            m.write16(e + 6, kFunctionIds[i]);
        }
        // Presets: layout n gives item i function (i + n) % 14; layout 1 leaves item 0 free.
        for (uint32_t n = 0; n < 4; ++n) {
            const uint32_t t = preset_table(analog, n);
            m.write32(pointers + 4 * n, t);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t k = (i + n) % 14;
                const bool free = n == 1 && i == 0;
                m.write32(t + 8 * i, free ? 0 : kLiveWords + 2 * k);
                m.write16(t + 8 * i + 4, bits[i]);
                m.write16(t + 8 * i + 6, free ? 180 : kFunctionIds[k]);
            }
        }
        m.write32(pointers + 16, selection);
    }
    const char* layouts[5] = {"TYPE-A", "TYPE-B", "TYPE-C", "TYPE-D", "CUSTOM"};
    for (uint32_t n = 0; n < 5; ++n)
        fixtures::write_screen_text(ButtonLayoutNames + 8 * n, layouts[n]);
    fixtures::write_screen_text(0x060590B8, "EDIT");
    fixtures::write_screen_text(0x060590E0, "KEEP?");
    fixtures::write_screen_text(0x06059104, "LAYOUT");
    fixtures::write_screen_text(ButtonBlankText, " ");
    fixtures::write_screen_text(0x0605912C, "KEEP");
    fixtures::write_screen_text(0x06059134, "DROP");
    fixtures::write_screen_text(0x0605913C, "____");
    fixtures::write_screen_text(0x06059144, "____");
    fixtures::write_screen_text(0x06049E54, "-");
    fixtures::write_screen_text(0x06049E58, ">");
}

// ---- Records screen ----

inline constexpr uint32_t kRankingTables = 0x060C9000; // 240 bytes per course and mode
inline constexpr uint32_t kRecordBlocks = 0x060C9A00;  // 8 bytes per course
inline constexpr uint32_t kRankTexts = 0x060C9B00;     // 4 bytes per row
inline constexpr uint32_t kRecordsPageRoutines[5] = {0x0601B48C, 0x0601B4D6, 0x0601B566, 0x0601B584,
                                                     0x0601B644};

inline uint32_t ranking_table(uint32_t course, uint32_t mode) {
    return kRankingTables + 240 * (3 * course + mode);
}

// Rankings whose row i of course c, mode m is named "c m i" in letters (A + c, A + m, A + i),
// car i; the best lap of course c by "BLc".
inline void write_records_data(Machine& m) {
    using namespace modes;
    for (uint32_t c = 0; c < 3; ++c) {
        for (uint32_t md = 0; md < 3; ++md) {
            const uint32_t t = ranking_table(c, md);
            m.write32(RankingList[2 * (3 * c + md)], t);
            for (uint32_t i = 0; i < 20; ++i) {
                const uint32_t e = t + RankingEntry::Size * i;
                m.write8(e + 0, static_cast<uint8_t>('A' + c));
                m.write8(e + 1, static_cast<uint8_t>('A' + md));
                m.write8(e + 2, static_cast<uint8_t>('A' + i));
                m.write8(e + 3, 0);
                m.write32(e + RankingEntry::Total, 6000 + i);
                m.write8(e + RankingEntry::Car, static_cast<uint8_t>(i));
            }
        }
        const uint32_t b = kRecordBlocks + 8 * c;
        m.write32(RecordBlockList[2 * c], b);
        fixtures::write_screen_text(b, "BL");
        m.write8(b + 2, static_cast<uint8_t>('0' + c));
        m.write32(b + RecordBlock::BestLap, 3000);
    }
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t at = kRankTexts + 4 * i;
        m.write8(at, static_cast<uint8_t>('0' + (i + 1) / 10));
        m.write8(at + 1, static_cast<uint8_t>('0' + (i + 1) % 10));
        m.write8(at + 2, 0);
        m.write32(RankTexts[i], at);
    }
    for (uint32_t p = 0; p < 5; ++p) m.write32(RecordsPages[p], kRecordsPageRoutines[p]);
    const uint8_t limits[3] = {3, 3, 2};
    for (uint32_t n = 0; n < 3; ++n) {
        m.write8(RecordsChoiceLimits[n], limits[n]);
        m.write8(RecordsEntryColumns[n], 4);
        m.write8(RecordsEntryRows[n], static_cast<uint8_t>(10 + 2 * n));
        m.write8(RecordsLabelColumns[n], static_cast<uint8_t>(8 + 6 * n));
        m.write32(RecordsPictureX[n], 0x400000 * n);
    }
    m.write8(RecordsCourseRow, 20);
    m.write8(RecordsModeRow, 22);
    fixtures::write_screen_text(RecordsListBlank, "___");
    fixtures::write_screen_text(RecordsRowBlank, "___");
    fixtures::write_screen_text(RecordsMarkBlank, "__");
}

// ---- Car script ----

inline constexpr uint32_t kScriptLists = 0x060C4000; // u32 script per number, 16 per list
inline constexpr uint32_t kScripts = 0x060C4400;     // 16 bytes per script
inline constexpr uint32_t kScriptEvents = 0x060C4600;
inline constexpr uint32_t kScriptPlacements = 0x060C4800;
inline constexpr uint32_t kScriptCameraKeys = 0x060C4A00;

// Every course's attract list (and the scene's, 64 bytes on) holds two scripts: script 0
// places two cars and changes car 1 at tick 2, then chains to script 1 at tick 4; script 1
// places three cars and has no due event. The lists, scripts, events, placements and camera
// keys lie at base and after it, as they do from kScriptLists.
inline void write_car_scripts(Machine& m, uint32_t base = kScriptLists) {
    using namespace modes;
    const uint32_t lists = base, scripts = base + (kScripts - kScriptLists),
                   events_at = base + (kScriptEvents - kScriptLists),
                   placements = base + (kScriptPlacements - kScriptLists),
                   camera_keys = base + (kScriptCameraKeys - kScriptLists);
    for (uint32_t c = 0; c < 32; ++c) m.write32(CarScriptLists[c], lists + 64 * (c % 3));
    for (uint32_t l = 0; l < 3; ++l) {
        m.write32(lists + 64 * l, scripts);
        m.write32(lists + 64 * l + 4, scripts + 16);
    }
    for (uint32_t s = 0; s < 2; ++s) {
        const uint32_t at = scripts + 16 * s;
        m.write32(at + CarScript::Cars, 2 + s);
        m.write32(at + CarScript::Events, events_at + 0x100 * s);
        m.write32(at + CarScript::CameraKeys, camera_keys);
        m.write32(at + CarScript::Placements, placements + 0x40 * s);
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t p = placements + 0x40 * s + ScriptPlacement::Size * i;
            m.write16(p + ScriptPlacement::Point, static_cast<uint16_t>(2 * (10 + i) + s));
            m.write16(p + ScriptPlacement::Speed, static_cast<uint16_t>(100 * (i + 1)));
            m.write16(p + ScriptPlacement::Lateral, static_cast<uint16_t>(512 * (i + 1)));
        }
    }
    const uint16_t events[][4] = {{2, 1, 0xFF38, 1500}, {4, 0x8000, 1, 0}};
    for (uint32_t e = 0; e < 2; ++e)
        for (uint32_t w = 0; w < 4; ++w) m.write16(events_at + 8 * e + 2 * w, events[e][w]);
    m.write16(events_at + 0x100, 0xFFFF); // script 1: no event is ever due
    // The routines of the car-script states, as the game's table holds them.
    const uint32_t states[4] = {0x0601FD9C, 0x0601FE20, 0x0601FFA8, 0x06020090};
    for (uint32_t i = 0; i < 4; ++i) m.write32(SceneHandlerTable[i], states[i]);
}

} // namespace kel::vtr::testing
